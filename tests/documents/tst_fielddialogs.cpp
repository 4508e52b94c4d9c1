// The field windows and the rules of the form-document editor: the data-field window fresh
// (source "schueler", its first name), a source without names, two insertions one after the
// other, "Feld" for empty names, the check-box sources with their field names, nothing inserted
// into a read-only view; the save dialog's filter by extension and the editor's caption.

#include "documents/fQVWPFormularEdit.h"
#include "documents/mergefields.h"
#include "documents/wpfielddialogs.h"
#include "wp/wpfields.h"
#include "wp/wppageview.h"

#include "support/dialogscript.h"
#include "documents/qvwpt.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Lists each field of the document body as "name/kind", in the order FindFields returns them, so
// that a whole expected sequence such as "Feld/merge" entries can be compared in one QCOMPARE.
QStringList FieldNames(const kxwp::Document &doc)
{
    QStringList out;
    for (const kxwp::FieldRange &f : kxwp::FindFields(doc.body()))
        out << f.name + u'/' + f.kind;
    return out;
}

} // namespace

class TestFieldDialogs : public QObject
{
    Q_OBJECT

private slots:
    // The window is built on a view of an empty document; the test expects the source "schueler"
    // to be preselected with its first field name chosen, and the label to show that name joined
    // to the source by "@".
    void dataFieldWindow()
    {
        kxwp::Document doc;
        kxwp::PageView view;
        view.setDocument(&doc);
        // The window is made on the heap with no parent, so the scope guard deletes it when the
        // function ends, also when a failed QCOMPARE returns early.
        auto *frm = new TfrmWPDatenfeld(nullptr, &view);
        const auto free = qScopeGuard([frm] { delete frm; });
        QCOMPARE(frm->cbDatenquelle->currentText(), QStringLiteral("schueler"));
        const QStringList names = TQVMergeFields::DataFieldNames(QStringLiteral("schueler"));
        QVERIFY(!names.isEmpty());
        QCOMPARE(frm->cbFeldname->currentText(), names.first());
        QCOMPARE(frm->lbFeldname->text(), names.first() + QStringLiteral("@schueler"));
        QPushButton *insert = frm->findChild<QPushButton *>(QStringLiteral("btInsert"));
        // Two clicks in a row must give two separate fields of the same name; the comparison below
        // expects both of them.
        insert->click();
        insert->click();
        // a source without names: an empty list, the field "Feld"
        frm->cbDatenquelle->setCurrentText(QStringLiteral("unbekannt"));
        // Choosing a source with no names empties the name list, and the following insert falls
        // back to "Feld", as DatenfeldName does for a blank name in captions().
        QCOMPARE(frm->cbFeldname->count(), 0);
        insert->click();
        const QString first = names.first() + QStringLiteral("@schueler/merge");
        // The expected order is both fields of the first name, then "Feld", each of kind "merge".
        QCOMPARE(FieldNames(doc), QStringList({first, first, QStringLiteral("Feld/merge")}));
        // Inserting a field must mark the document as modified.
        QVERIFY(doc.isModified());
        // a read-only view takes nothing
        view.setReadOnly(true);
        insert->click();
        // Still three fields: the click on a read-only view adds none.
        QCOMPARE(FieldNames(doc).size(), 3);
    }

    // A fresh form-field window has an empty name, so the first Einfuegen inserts "Feld" of kind
    // "edit"; the button btN then puts "Note_XX@zeugnis" into the name box, and the second insert
    // uses it.
    void formFieldWindow()
    {
        kxwp::Document doc;
        kxwp::PageView view;
        view.setDocument(&doc);
        TfrmWPFormularfeld frm(nullptr, &view);
        QVERIFY(frm.cbFeldname->currentText().isEmpty());
        frm.Einfuegen();
        frm.findChild<QPushButton *>(QStringLiteral("btN"))->click();
        QCOMPARE(frm.cbFeldname->currentText(), QStringLiteral("Note_XX@zeugnis"));
        frm.Einfuegen();
        QCOMPARE(FieldNames(doc), QStringList({QStringLiteral("Feld/edit"), QStringLiteral("Note_XX@zeugnis/edit")}));
    }

    // Each row holds the format chosen in the combo, the name typed, and the one inserted object
    // as "name|source|params"; the rows expect a trimmed name to be appended after "#" ("##" for
    // the check box) and no suffix when the name is empty.
    void checkBoxSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("object");
        QTest::newRow("check box with name") << QStringLiteral("Check-Box") << QStringLiteral("Anwesend")
                                             << QStringLiteral("FORMCHECKBOX|_Check##Anwesend|false");
        QTest::newRow("square with name") << QStringLiteral("Ankreuzfeld (Quadrat)") << QStringLiteral("Anwesend")
                                          << QStringLiteral("ANKREUZFELD|_QVSAKF#Anwesend|false");
        QTest::newRow("1 or 0, name between blanks") << QStringLiteral("1 oder 0") << QStringLiteral(" Ja ")
                                                     << QStringLiteral("ANKREUZFELD|1#0#Ja|false");
        QTest::newRow("circle without name") << QStringLiteral("Ankreuzfeld (Kreis)") << QString()
                                             << QStringLiteral("ANKREUZFELD|_QVSAKFR|false");
        QTest::newRow("on or off") << QStringLiteral("AN oder AUS") << QString()
                                   << QStringLiteral("ANKREUZFELD|AN#AUS|false");
    }

    void checkBoxSources()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fieldName);
        QFETCH(QString, object);
        kxwp::Document doc;
        kxwp::PageView view;
        view.setDocument(&doc);
        TfrmWPAnkreuzfeld frm(nullptr, &view);
        // The format list holds 15 entries and opens on the square; both are checked before the
        // row's kind is selected.
        QCOMPARE(frm.cbFormatAKF->count(), 15);
        QCOMPARE(frm.cbFormatAKF->currentText(), QStringLiteral("Ankreuzfeld (Quadrat)"));
        frm.cbFormatAKF->setCurrentText(kind);
        frm.eFeldName->setText(fieldName);
        frm.Einfuegen();
        const QList<kxwp::TextObjectInfo> objects = kxwp::TextObjects(doc.body());
        QCOMPARE(objects.size(), 1);
        // Joins the object's three properties with "|" so that a single string compares against
        // the data row.
        QCOMPARE(objects.first().name + u'|' + objects.first().source + u'|' + objects.first().params, object);
    }

    // Rows map a file name to the expected filter index: the extension's case is ignored (".TBV"
    // gives 2), ".htm" and ".html" share 5, and an unknown extension or no name at all gives 1.
    void saveFilterFollowsTheExtension_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::newRow("template") << QStringLiteral("/a/Brief.TBV") << 2;
        QTest::newRow("rtf") << QStringLiteral("Brief.rtf") << 3;
        QTest::newRow("text") << QStringLiteral("Brief.txt") << 4;
        QTest::newRow("web page") << QStringLiteral("Brief.htm") << 5;
        QTest::newRow("web page long") << QStringLiteral("Brief.html") << 5;
        QTest::newRow("sibling list") << QStringLiteral("Liste.vxl") << 8;
        QTest::newRow("word file") << QStringLiteral("Brief.doc") << 1;
        QTest::newRow("new") << QString() << 1;
    }

    void saveFilterFollowsTheExtension()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QCOMPARE(FormularSaveFilterIndex(file), index);
        // The filter string must split into eight entries at ";;", whatever the file.
        QCOMPARE(FormularSaveFilter().split(QStringLiteral(";;")).size(), 8);
    }

    void formBackground()
    {
        QTemporaryDir docDir, imageDir;
        QVERIFY(docDir.isValid() && imageDir.isValid());
        // The files are created empty, since only their names and extensions matter for the
        // picture list.
        for (const QString &f : {docDir.filePath(QStringLiteral("a.jpg")), docDir.filePath(QStringLiteral("b.bmp")),
                                 docDir.filePath(QStringLiteral("c.wmf")), docDir.filePath(QStringLiteral("d.png")),
                                 imageDir.filePath(QStringLiteral("a.jpg"))}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The expected list begins with "<kein>" and leaves d.png out; "a.jpg" occurs twice,
        // matching the two files of that name in the two folders.
        QCOMPARE(WatermarkPictures(docDir.path(), imageDir.path()),
                 QStringList({QStringLiteral("<kein>"), QStringLiteral("b.bmp"), QStringLiteral("c.wmf"),
                              QStringLiteral("a.jpg"), QStringLiteral("a.jpg")}));
        kxwp::Document doc;
        // The file name puts the document into docDir.
        doc.fileName = docDir.filePath(QStringLiteral("brief.tbv"));
        // The fourth HG value "x" is no number: the dialog shows it as "0" and writes back 0,
        // giving "b.bmp;10;20;0;40", while the other values keep their text.
        WPTSetRTFVariable(doc, QStringLiteral("HG"), QStringLiteral("b.bmp;10;20;x;40"));
        // The dialog shows the fourth RM4 value, 0, in eRandU; the step sets it to 7, which is
        // written back as "5;5;5;7".
        WPTSetRTFVariable(doc, QStringLiteral("RM4"), QStringLiteral("5;5;5;0"));
        QStringList shown;
        {
            TfrmQVWPTWatermark dlg(nullptr);
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                auto *w = qobject_cast<TfrmQVWPTWatermark *>(d);
                shown << w->eWasserzeichenFile->currentText() << w->eWasserzeichenX->text()
                      << w->eWasserzeichenB->text() << w->eRandU->text();
                w->eRandU->setText(QStringLiteral("7"));
                w->accept();
            });
            // Execute returns true here because the step accepts the dialog.
            QVERIFY(dlg.Execute(doc, imageDir.path()));
        }
        QCOMPARE(shown, QStringList({QStringLiteral("b.bmp"), QStringLiteral("10"), QStringLiteral("0"),
                                     QStringLiteral("0")}));
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("HG")), QStringLiteral("b.bmp;10;20;0;40"));
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("RM4")), QStringLiteral("5;5;5;7"));
        // "<kein>" and a frame distance of 0 empty both
        TfrmQVWPTWatermark dlg(nullptr);
        kxtest::DialogScript script;
        script.then([](QWidget *d) {
            auto *w = qobject_cast<TfrmQVWPTWatermark *>(d);
            // Index 0 of the picture list is "<kein>", as WatermarkPictures returned above.
            w->eWasserzeichenFile->setCurrentIndex(0);
            w->eRandL->setText(QStringLiteral("0"));
            w->accept();
        });
        QVERIFY(dlg.Execute(doc, imageDir.path()));
        // Both variables are emptied rather than written with zeros.
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("HG")), QString());
        QCOMPARE(WPTGetRTFVariable(doc, QStringLiteral("RM4")), QString());
    }

    void captions()
    {
        // A new form shows "[Neu]", a file shows only its name after two blanks; DatenfeldName
        // trims both parts before joining them with "@", and a blank name gives "Feld" whatever
        // the source.
        QCOMPARE(FormularEditCaption(QString()), QStringLiteral("Formular bearbeiten [Neu]"));
        QCOMPARE(FormularEditCaption(QStringLiteral("/x/Brief 1.tbv")), QStringLiteral("Formular bearbeiten  [Brief 1.tbv]"));
        QCOMPARE(DatenfeldName(QStringLiteral(" Name "), QStringLiteral("schule ")), QStringLiteral("Name@schule"));
        QCOMPARE(DatenfeldName(QStringLiteral("  "), QStringLiteral("schule")), QStringLiteral("Feld"));
        QCOMPARE(FormularfeldName(QStringLiteral(" ")), QStringLiteral("Feld"));
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs each private slot,
// feeding every "_data" slot's rows to the test of the same name.
QTEST_MAIN(TestFieldDialogs)
#include "tst_fielddialogs.moc"
