// The report designer in the started program on the sample school: "Leihscheine bearbeiten..."
// opens the loan slip of the forms folder in the designer, where the user moves the title by
// 5 mm with the arrow keys, makes its font larger and italic in the inspector, adds a picture
// (the school's logo), undoes and redoes, previews with the school's data and saves; the loan
// slip printed from the print menu then shows the change. "Speichern unter" and "Neues Formular"
// put a new template into the forms folder, which the print menu then lists and runs.
#include "app/fmain.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "reports/designer/designcanvas.h"
#include "reports/designer/fReportDesigner.h"
#include "firebird/fbconnection.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reporttemplate.h"
#include "reports/fQVFormularAuswahlFR.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace kxreport;

namespace {

TQVDesignRef FindObject(const ReportTemplate &t, const QString &name)
{
    for (size_t i = 0; i < t.bands.size(); ++i)
        for (size_t j = 0; j < t.bands[i].objects.size(); ++j)
            if (t.bands[i].objects[j].name == name)
                return {int(i), int(j)};
    return {};
}

const PreparedItem *Item(const PreparedPage &page, const QString &name)
{
    for (const PreparedItem &it : page.items)
        if (it.name == name)
            return &it;
    return nullptr;
}

// Chooses the file in the template picker (the first level of its tree) and confirms.
void PickTemplate(QWidget *d, const QString &fileName)
{
    auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QFileInfo(fileName).completeBaseName())
            tree->setCurrentItem(tree->topLevelItem(i));
    d->findChild<QPushButton *>(QStringLiteral("btOK"))->click();
}

QTreeWidgetItem *FindItem(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchFixedString | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The designer's window as the user sees it, kept in the test's output (and in
// KX_KEEP_REPORT_OUTPUT when that is set).
bool KeepPicture(QWidget *w, const QString &outDir, const QString &name)
{
    const QImage shot = w->grab().toImage();
    bool saved = shot.save(QDir(outDir).filePath(name));
    const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
    if (!keep.isEmpty())
        saved = shot.save(QDir(keep).filePath(name)) && saved;
    return saved && shot.width() > 800;
}

// The red pixels of page 1 of a PDF file, rendered at 50 dpi by a PDF reader (pdftoppm).
int RedPixelsOfPdf(const QString &pdf, const QString &outDir)
{
    QProcess p;
    const QString stem = QDir(outDir).filePath(QStringLiteral("page"));
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, stem});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QImage img(stem + QStringLiteral(".png"));
    if (img.isNull())
        return -1;
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    return red;
}

} // namespace

class TestReportDesigner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_out;
    std::unique_ptr<TQVAppContext> m_ctx;

    // The loan slip run over the school's rows by the print menu's preview path, exported to
    // a PDF file: the prepared pages.
    std::unique_ptr<PreparedReport> m_lastRun;
    QString m_lastFile;

    QAction *action(const QString &name) const
    {
        return m_ctx->MainWindow()->findChild<QAction *>(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_out.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(m_ctx);
        QStringList shown;
        QVERIFY2(kxapptest::ChooseOnlySchool(*m_ctx, &shown), qPrintable(shown.join(u'\n')));
        // every preview of this test: the runner prepares the rows it is given
        TQVReportRoutines::SetPreviewHook([this](const QString &, const QString &file, TQVReportSource *rows,
                                                 const QString &res) {
            m_lastFile = file;
            TQVReportRun run(rows);
            QString error;
            if (run.Load(file, res, &error) == TQVReportRun::LoadResult::Loaded && run.Bind(&error))
                m_lastRun = run.Prepare(&error);
            if (!m_lastRun)
                qWarning("%s", qPrintable(error));
        });
    }

    void cleanupTestCase()
    {
        TQVReportRoutines::SetPreviewHook({});
        m_ctx.reset();
    }

    void editTheLoanSlipAndPrintIt()
    {
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/Leihschein.fr3");
        QVERIFY(QFileInfo(file).isFile());
        QString err;
        const auto before = LoadReportTemplate(file, &err);
        QVERIFY2(before, qPrintable(err));
        const TQVDesignRef titleRef = FindObject(*before, QStringLiteral("MemoTitel"));
        QVERIFY(titleRef.isObject());
        const ReportObject title = before->bands[size_t(titleRef.band)].objects[size_t(titleRef.object)];

        // a red logo of 300 x 150 pixels
        const QString logo = m_out.filePath(QStringLiteral("logo.png"));
        QImage img(300, 150, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(logo));

        QStringList steps;
        kxtest::DialogScript script;
        script.press(QStringLiteral("OK")) // the note on the loan slips and invoices
            .then([&](QWidget *d) { PickTemplate(d, file); })
            .then([&](QWidget *d) {
                auto *designer = qobject_cast<TfrmReportDesigner *>(d);
                if (!designer) {
                    steps << QStringLiteral("kein Designer: ") + d->windowTitle();
                    d->close();
                    return;
                }
                steps << designer->windowTitle();
                if (!KeepPicture(designer, m_out.path(), QStringLiteral("designer-leihschein.png")))
                    steps << QStringLiteral("kein Bild des Designers");
                TQVReportDesign &design = designer->Design();
                TQVDesignCanvas *canvas = designer->Canvas();

                // a click on the title selects it
                const QRectF r = design.Layout().ObjectRect(design.Template(), titleRef);
                canvas->ensureVisible(r);
                QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->ViewPoint(r.center()));
                if (design.Selection() != QList<TQVDesignRef>{titleRef}) {
                    steps << QStringLiteral("Titel nicht ausgewählt");
                    d->close();
                    return;
                }
                // five steps of the 1 mm grid to the right: one undo step
                for (int i = 0; i < 5; ++i)
                    QTest::keyClick(canvas, Qt::Key_Right);
                steps << QStringLiteral("Schritte %1").arg(design.UndoStack()->count());

                // the font in the inspector
                auto *size = designer->findChild<QDoubleSpinBox *>(QStringLiteral("prop_fontSize"));
                auto *italic = designer->findChild<QCheckBox *>(QStringLiteral("prop_italic"));
                if (!size || !italic) {
                    steps << QStringLiteral("keine Schrift im Inspektor");
                    d->close();
                    return;
                }
                size->setValue(20);
                italic->setChecked(true);

                // the logo into the title's band
                designer->AskImageFile = [&] { return logo; };
                designer->Action(QStringLiteral("actBild"))->trigger();
                const int objectsWithLogo = int(design.Template().bands[size_t(titleRef.band)].objects.size());
                designer->Action(QStringLiteral("actRueckgaengig"))->trigger();
                const int objectsUndone = int(design.Template().bands[size_t(titleRef.band)].objects.size());
                designer->Action(QStringLiteral("actWiederholen"))->trigger();
                steps << QStringLiteral("Objekte %1/%2/%3")
                             .arg(objectsUndone)
                             .arg(objectsWithLogo)
                             .arg(design.Template().bands[size_t(titleRef.band)].objects.size());

                // the preview with the school's data runs the unsaved template
                designer->Action(QStringLiteral("actVorschau"))->trigger();
                steps << QStringLiteral("Vorschau %1").arg(m_lastRun && m_lastRun->pageCount() > 0 ? QStringLiteral("mit Seiten") : QStringLiteral("leer"));

                designer->Action(QStringLiteral("actSpeichern"))->trigger();
                steps << (design.IsModified() ? QStringLiteral("ungespeichert") : QStringLiteral("gespeichert"));
                designer->Action(QStringLiteral("actSchliessen"))->trigger();
            });
        action(QStringLiteral("mnuEditLeihscheine"))->trigger();
        QCOMPARE(script.count(), 3);
        QCOMPARE(steps, (QStringList{QStringLiteral("Formular bearbeiten - Leihschein.fr3"),
                                     QStringLiteral("Schritte 1"), QStringLiteral("Objekte %1/%2/%2")
                                                                       .arg(before->bands[size_t(titleRef.band)].objects.size())
                                                                       .arg(before->bands[size_t(titleRef.band)].objects.size() + 1),
                                     QStringLiteral("Vorschau mit Seiten"), QStringLiteral("gespeichert")}));

        // the file: the title 5 mm further right in 20 pt italic, the logo beside it
        const auto after = LoadReportTemplate(file, &err);
        QVERIFY2(after, qPrintable(err));
        const ReportObject &moved = after->bands[size_t(titleRef.band)].objects[size_t(titleRef.object)];
        QCOMPARE(moved.rect, title.rect.translated(5, 0));
        QCOMPARE(moved.font.sizePt, 20.0);
        QVERIFY(moved.font.italic && !title.font.italic);
        const ReportObject &pic = after->bands[size_t(titleRef.band)].objects.back();
        QCOMPARE(pic.kind, ObjectKind::Picture);
        QCOMPARE(pic.rect.size(), QSizeF(50.8, 25.4));
        QVERIFY(!pic.imageData.isEmpty());

        // the print menu's loan slip of all pupils, as a PDF file
        m_lastRun.reset();
        kxtest::DialogScript print;
        print.then([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); }); // the scope: all pupils
        PrintReportByName(QStringLiteral("Leihschein"), QStringLiteral("Ausleihe"), true);
        QVERIFY(m_lastRun);
        QCOMPARE(QFileInfo(m_lastFile).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        const PreparedPage &page = m_lastRun->pages.at(0);
        const PreparedItem *t = Item(page, QStringLiteral("MemoTitel"));
        QVERIFY(t);
        QCOMPARE(t->font.sizePt, 20.0);
        QVERIFY(t->font.italic);
        const double left = before->page.marginLeftMm + title.rect.left() + 5;
        QVERIFY2(qAbs(t->rect.left() - left) < 0.01, qPrintable(QString::number(t->rect.left())));
        bool image = false;
        for (const PreparedItem &it : page.items)
            image = image || (it.kind == PreparedItem::Kind::Image && !it.image.isNull());
        QVERIFY(image);

        const QString pdf = m_out.filePath(QStringLiteral("Leihschein.pdf"));
        QString perr;
        QVERIFY2(ExportPdf(*m_lastRun, pdf, QStringLiteral("Leihschein"), QString(), &perr), qPrintable(perr));
        QVERIFY(kxdoctest::PdfPageTexts(pdf).value(0).contains(QStringLiteral("Leihschein für Lernmittel")));
        // the logo is printed: a red area of about 50 x 25 mm (at 50 dpi about 100 x 50 pixels)
        QVERIFY2(RedPixelsOfPdf(pdf, m_out.path()) > 3000, "no logo on the printed page");
    }

    // A template saved under a new name in the loan-slip folder of the forms folder: the
    // changed loan slip ("Speichern unter...") and a template begun with "Neues Formular" (a
    // data field from the data tree in its data band, saved with "Speichern"). The print menu
    // lists it under "Ausleihe" and runs it over the loan slips of all pupils; the loan slip it
    // was made from stays as it was. A name with a further "." is refused, as the print menu
    // could not run it.
    void newTemplateRunsFromThePrintMenu_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QString>("name");
        QTest::newRow("Leihschein unter neuem Namen") << false << QStringLiteral("Leihschein Schuljahr 2026");
        QTest::newRow("Neues Formular") << true << QStringLiteral("Ausgabebeleg");
    }

    void newTemplateRunsFromThePrintMenu()
    {
        QFETCH(bool, fresh);
        QFETCH(QString, name);
        const QString slip = ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/Leihschein.fr3");
        const QByteArray slipBytes = FileBytes(slip);
        QVERIFY(!slipBytes.isEmpty());
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/") + name + QStringLiteral(".fr3");
        QVERIFY(!QFileInfo::exists(file));
        const QString marker = QStringLiteral("Eigenes Formular %1").arg(fresh ? 1 : 2);

        QStringList steps;
        QString fieldObject, fieldName;
        {
        kxtest::DialogScript script;
        script.press(QStringLiteral("OK")) // the note on the loan slips and invoices
            .then([&](QWidget *d) { PickTemplate(d, slip); })
            .then([&](QWidget *d) {
                auto *designer = qobject_cast<TfrmReportDesigner *>(d);
                if (!designer) {
                    d->close();
                    return;
                }
                TQVReportDesign &design = designer->Design();
                if (fresh) {
                    designer->Action(QStringLiteral("actNeu"))->trigger();
                    steps << designer->windowTitle();
                    // a click and a double click on a field of the data tree put it into the data
                    // band
                    auto *data = designer->findChild<QTreeWidget *>(QStringLiteral("tvDaten"));
                    QTreeWidgetItem *field = FindItem(data, QStringLiteral("Titel"));
                    if (!field) {
                        steps << QStringLiteral("kein Datenfeld Titel");
                        d->close();
                        return;
                    }
                    fieldName = field->text(0);
                    data->scrollToItem(field);
                    const QPoint at = data->visualItemRect(field).center();
                    QTest::mouseClick(data->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(data->viewport(), Qt::LeftButton, {}, at);
                    const QList<TQVDesignRef> sel = design.Selection();
                    if (sel.size() == 1 && design.ObjectAt(sel.first())) {
                        steps << design.BandAt(sel.first().band)->name + QStringLiteral(": ") +
                                     design.ObjectAt(sel.first())->text;
                        fieldObject = design.ObjectAt(sel.first())->name;
                    }
                }
                const TQVDesignRef title = FindObject(design.Template(), QStringLiteral("MemoTitel"));
                design.ChangeObjects({title}, QStringLiteral("Text ändern"),
                                     [&](ReportObject &o) { o.text = marker; });
                // a name with a further "." first: refused with a message (the next step)
                designer->AskSaveFile = [&](const QString &folder) {
                    return QDir(folder).filePath(QStringLiteral("Leihschein 2.0.fr3"));
                };
                QMetaObject::invokeMethod(designer->Action(QStringLiteral("actSpeichernUnter")), &QAction::trigger,
                                          Qt::QueuedConnection);
            })
            .press(QStringLiteral("OK")) // the refused name
            .then([&](QWidget *d) {
                auto *designer = qobject_cast<TfrmReportDesigner *>(d);
                if (!designer) {
                    d->close();
                    return;
                }
                designer->AskSaveFile = [&](const QString &folder) {
                    steps << QDir(folder).dirName();
                    return QDir(folder).filePath(name);
                };
                designer->Action(fresh ? QStringLiteral("actSpeichern") : QStringLiteral("actSpeichernUnter"))
                    ->trigger();
                steps << designer->windowTitle();
                designer->Action(QStringLiteral("actSchliessen"))->trigger();
            });
        action(QStringLiteral("mnuEditLeihscheine"))->trigger();
        QCOMPARE(script.count(), 5);
        QVERIFY2(script.text(3).contains(QStringLiteral("„Leihschein 2.0.fr3“")), qPrintable(script.text(3)));
        }
        QStringList expected;
        if (fresh)
            expected << QStringLiteral("Formular bearbeiten - Neues Formular")
                     << QStringLiteral("Lernmittel: [<Lernmittel.%1>]").arg(fieldName);
        expected << QStringLiteral("Leihscheine") << QStringLiteral("Formular bearbeiten - %1.fr3").arg(name);
        QCOMPARE(steps.join(u'|'), expected.join(u'|'));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/Leihschein 2.0.fr3")));
        QCOMPARE(FileBytes(slip), slipBytes);

        // the print menu lists the new template under "Ausleihe" and runs it
        m_lastRun.reset();
        m_lastFile.clear();
        QStringList listed;
        kxtest::DialogScript print;
        print
            .then([&](QWidget *d) {
                auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
                for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
                    if (tree->topLevelItem(i)->text(0) == QLatin1String("Ausleihe"))
                        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                            listed << tree->topLevelItem(i)->child(j)->text(0);
                if (QTreeWidgetItem *entry = tree ? FindItem(tree, name) : nullptr)
                    tree->setCurrentItem(entry);
                d->findChild<QPushButton *>(QStringLiteral("btPrint"))->click();
            })
            .then([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); }); // the scope: all pupils
        action(QStringLiteral("acPrint"))->trigger();
        QCOMPARE(print.count(), 2);
        QVERIFY2(listed.contains(name), qPrintable(listed.join(u'|')));
        QVERIFY(m_lastRun && m_lastRun->pageCount() > 0);
        QCOMPARE(QFileInfo(m_lastFile).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

        const QString pdf = m_out.filePath(name + QStringLiteral(".pdf"));
        QString perr;
        QVERIFY2(ExportPdf(*m_lastRun, pdf, name, QString(), &perr), qPrintable(perr));
        QVERIFY2(kxdoctest::PdfPageTexts(pdf).value(0).contains(marker),
                 qPrintable(kxdoctest::PdfPageTexts(pdf).value(0)));
        if (fresh) {
            // the data band: one line for every lent copy, with its title
            QStringList titles;
            for (const PreparedPage &page : m_lastRun->pages)
                for (const PreparedItem &it : page.items)
                    if (it.name == fieldObject)
                        titles << it.text;
            kx::db::FbConnection &db = dmData->DataBase();
            QCOMPARE(titles.size(), db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON "
                                                                  "(b.BenutzerID=s.ID) WHERE b.Status='L'"))
                                        .toInt());
            QVERIFY(!titles.isEmpty());
            QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Titel WHERE Titel=:t"),
                                    {{QStringLiteral("t"), titles.first()}})
                         .toInt(),
                     1);
        }
    }

    // The question on closing a changed template ("Das Formular „…“ wurde geändert") ends with
    // "Abbrechen" when the user presses Escape or its close box: the designer stays open with
    // its change; "Verwerfen" then closes it, the file untouched.
    void closeQuestionAnswersEscapeAndCloseBoxWithAbbrechen()
    {
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/Leihschein.fr3");
        const QByteArray bytes = FileBytes(file);
        QVERIFY(!bytes.isEmpty());
        QStringList steps;
        kxtest::DialogScript script;
        // ends a question as the user does: Escape, or the close box; a question that stays open
        // is noted and answered with its button "Abbrechen", so that the test goes on
        auto dismiss = [&steps](bool closeBox) {
            return [&steps, closeBox](QWidget *d) {
                if (closeBox)
                    d->close();
                else
                    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
                if (!d->isVisible())
                    return;
                steps << QStringLiteral("Frage offen");
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("Abbrechen"))
                        b->click();
            };
        };
        script.press(QStringLiteral("OK")) // the note on the loan slips and invoices
            .then([&](QWidget *d) { PickTemplate(d, file); })
            .then([&](QWidget *d) {
                auto *designer = qobject_cast<TfrmReportDesigner *>(d);
                if (!designer) {
                    d->close();
                    return;
                }
                QTimer::singleShot(0, designer, [&, designer] {
                    const auto busy = script.working(designer);
                    TQVReportDesign &design = designer->Design();
                    const TQVDesignRef title = FindObject(design.Template(), QStringLiteral("MemoTitel"));
                    design.ChangeObjects({title}, QStringLiteral("Text ändern"),
                                         [](ReportObject &o) { o.text = QStringLiteral("Geändert"); });
                    QTest::keyClick(designer, Qt::Key_Escape);
                    steps << (designer->isVisible() ? QStringLiteral("offen") : QStringLiteral("geschlossen"));
                    designer->close();
                    steps << (designer->isVisible() ? QStringLiteral("offen") : QStringLiteral("geschlossen"));
                    steps << (design.IsModified() ? QStringLiteral("geändert") : QStringLiteral("ungeändert"));
                    designer->Action(QStringLiteral("actSchliessen"))->trigger();
                });
            })
            .then(dismiss(false))
            .then(dismiss(true))
            .press(QStringLiteral("Verwerfen"));
        action(QStringLiteral("mnuEditLeihscheine"))->trigger();
        QCOMPARE(script.count(), 6);
        QVERIFY2(script.text(3).contains(QStringLiteral("Das Formular „Leihschein.fr3“ wurde geändert.")),
                 qPrintable(script.text(3)));
        QCOMPARE(steps.join(u'|'), QStringLiteral("offen|offen|geändert"));
        QCOMPARE(FileBytes(file), bytes);
    }
};

// The editors open as large as the screen of a school computer allows.
int main(int argc, char **argv)
{
    const kxtest::SchoolScreen screen;
    QApplication app(argc, argv);
    TestReportDesigner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reportdesigner.moc"
