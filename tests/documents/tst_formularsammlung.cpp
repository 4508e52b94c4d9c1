// The form-letter collection: what a folder lists (templates and folders sorted without regard
// to case, "ANPASSEN" left out only at the top), the tree filled lazily when a folder opens,
// the chosen template's full path, "Leeres Blatt" ("Neu"), a folder that disables OK, and the
// preview of the selected template.

#include "documents/fWPTextFormularsammlung.h"
#include "support/dialogscript.h"
#include "wp/wpformat.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include "wp/wppageview.h"

namespace {

// Saves a one-paragraph document in the native format; its text is what the preview is later
// checked for, and a failed save fails the test with the error text.
void WriteTemplate(const QString &path, const QString &text)
{
    kxwp::Document doc;
    QTextCursor(doc.body()).insertText(text);
    QString error;
    QVERIFY2(kxwp::SaveDocumentFile(doc, path, kxwp::FileFormat::Native, &error), qPrintable(error));
}

// The texts of the direct children, in tree order.
QStringList Texts(QTreeWidgetItem *parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

} // namespace

class TestFormularsammlung : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The trailing slash lets file and folder names be appended directly.
    QString root() const { return m_dir.path() + u'/'; }

    // Runs the picker on the folder; the step works on the window and ends it.
    QString run(const std::function<void(TfrmWPTextFormularsammlung *)> &step, bool *result = nullptr)
    {
        // Directory and FileExtension are set before execute; the script's step runs once the
        // dialog is showing and is expected to close it.
        TfrmWPTextFormularsammlung frm;
        frm.Directory = root();
        frm.FileExtension = QStringLiteral("tbv");
        kxtest::DialogScript script;
        script.then([&](QWidget *) { step(&frm); });
        const bool ok = frm.execute();
        if (result)
            *result = ok;
        // FileName is read after execute has returned; the results rows expect it to be empty on
        // cancel.
        return frm.FileName;
    }

private slots:
    // Sets up folders in mixed case, an "ANPASSEN" folder nested below "Zeugnisse", a template
    // whose name has an extra dot, one named "Leeres Blatt", and a .txt file that must not be
    // listed.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir d(m_dir.path());
        for (const char *sub : {"Anpassen", "Zeugnisse", "zusatz", "Zeugnisse/ANPASSEN"})
            QVERIFY(d.mkpath(QString::fromLatin1(sub)));
        WriteTemplate(root() + QStringLiteral("Lernmittel-Ersatz 1.tbv"), QStringLiteral("Ersatz"));
        WriteTemplate(root() + QStringLiteral("brief.v2.tbv"), QStringLiteral("Zweiter Brief"));
        WriteTemplate(root() + QStringLiteral("Anmeldung.tbv"), QStringLiteral("Anmeldung zur Ausleihe"));
        WriteTemplate(root() + QStringLiteral("Leeres Blatt.tbv"), QStringLiteral("kein leeres Blatt"));
        WriteTemplate(root() + QStringLiteral("Zeugnisse/Halbjahr.tbv"), QStringLiteral("Halbjahr"));
        QFile other(root() + QStringLiteral("notiz.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
    }

    void foldersList()
    {
        // With true, "Anpassen" is left out of the top folder whatever its case, but "ANPASSEN"
        // stays listed below "Zeugnisse" with false; names come without the extension and sorted
        // without regard to case.
        const TQVFormularFolder top = ListFormularFolder(root(), QStringLiteral("tbv"), true);
        QCOMPARE(top.templates, QStringList({QStringLiteral("Anmeldung"), QStringLiteral("brief.v2"),
                                             QStringLiteral("Leeres Blatt"), QStringLiteral("Lernmittel-Ersatz 1")}));
        QCOMPARE(top.folders, QStringList({QStringLiteral("Zeugnisse"), QStringLiteral("zusatz")}));
        const TQVFormularFolder deeper = ListFormularFolder(root() + QStringLiteral("Zeugnisse"), QStringLiteral("tbv"), false);
        QCOMPARE(deeper.folders, QStringList({QStringLiteral("ANPASSEN")}));
        QCOMPARE(deeper.templates, QStringList({QStringLiteral("Halbjahr")}));
        // A missing folder gives two empty lists.
        const TQVFormularFolder missing = ListFormularFolder(root() + QStringLiteral("fehlt"), QStringLiteral("tbv"), true);
        QVERIFY(missing.templates.isEmpty() && missing.folders.isEmpty());
    }

    void templateIsChosenWithItsPreview()
    {
        QString preview, tooltip;
        bool okEnabledOnFolder = true, previewOnFolder = true;
        QStringList top, inner;
        bool result = false;
        // The step only records values; the checks run after execute has returned.
        const QString file = run([&](TfrmWPTextFormularsammlung *frm) {
            QTreeWidget *tree = frm->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                top << tree->topLevelItem(i)->text(0);
            // the first node is selected and previewed
            preview = frm->findChild<kxwp::PageView *>(QStringLiteral("wpt"))->document()->body()->toPlainText();
            // a folder: OK off, no preview
            QTreeWidgetItem *folder = tree->topLevelItem(4);
            tree->setCurrentItem(folder);
            okEnabledOnFolder = frm->findChild<QPushButton *>(QStringLiteral("btOK"))->isEnabled();
            previewOnFolder = frm->findChild<kxwp::PageView *>(QStringLiteral("wpt"))->isVisible();
            // Expanding the folder fills its children; child 1 is "Halbjahr", after "ANPASSEN".
            tree->expandItem(folder);
            inner = Texts(folder);
            tree->setCurrentItem(folder->child(1)); // "Halbjahr"
            tooltip = frm->findChild<kxwp::PageView *>(QStringLiteral("wpt"))->toolTip();
            // Return triggers OK, so the dialog ends with the current template chosen.
            QTest::keyClick(tree, Qt::Key_Return); // the default button OK
        }, &result);
        QCOMPARE(top, QStringList({QStringLiteral("Anmeldung"), QStringLiteral("brief.v2"),
                                   QStringLiteral("Leeres Blatt"), QStringLiteral("Lernmittel-Ersatz 1"),
                                   QStringLiteral("Zeugnisse"), QStringLiteral("zusatz")}));
        QVERIFY(preview.contains(QStringLiteral("Anmeldung zur Ausleihe")));
        QVERIFY(!okEnabledOnFolder);
        QVERIFY(!previewOnFolder);
        QCOMPARE(inner, QStringList({QStringLiteral("ANPASSEN"), QStringLiteral("Halbjahr")}));
        QVERIFY(result);
        QCOMPARE(file, root() + QStringLiteral("Zeugnisse/Halbjahr.tbv"));
        // The preview's tooltip is "Vorschau: " followed by the full path.
        QCOMPARE(tooltip, QStringLiteral("Vorschau: ") + file);
    }

    void results_data()
    {
        // The rows expect the "Leeres Blatt" button and a template of that name both to give "Neu"
        // instead of a path, cancel to give false with an empty name, and a name with a further
        // dot to keep it and gain ".tbv".
        QTest::addColumn<int>("action"); // 0 button "Leeres Blatt", 1 cancel, 2 node "Leeres Blatt", 3 dotted name
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("empty sheet button") << 0 << true << QStringLiteral("Neu");
        QTest::newRow("cancel") << 1 << false << QString();
        QTest::newRow("template named Leeres Blatt") << 2 << true << QStringLiteral("Neu");
        QTest::newRow("further dot in the name") << 3 << true << root() + QStringLiteral("brief.v2.tbv");
    }

    void results()
    {
        QFETCH(int, action);
        QFETCH(bool, result);
        QFETCH(QString, fileName);
        // ok starts as the opposite of the expected result, so a match can only come from run
        // writing it.
        bool ok = !result;
        const QString file = run([action](TfrmWPTextFormularsammlung *frm) {
            QTreeWidget *tree = frm->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
            switch (action) {
            case 0:
                frm->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click();
                break;
            case 1:
                frm->findChild<QPushButton *>(QStringLiteral("btCancel"))->click();
                break;
            case 2:
                // In the sorted list, top-level item 2 is "Leeres Blatt" and item 1 is "brief.v2".
                tree->setCurrentItem(tree->topLevelItem(2));
                frm->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
                break;
            default:
                tree->setCurrentItem(tree->topLevelItem(1));
                frm->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
            }
        }, &ok);
        QCOMPARE(ok, result);
        QCOMPARE(file, fileName);
    }
};

// QTEST_MAIN runs each private slot after initTestCase, feeding every "_data" slot's rows to the
// test of the same name.
QTEST_MAIN(TestFormularsammlung)
#include "tst_formularsammlung.moc"
