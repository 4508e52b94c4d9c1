// The lending desk of the started program on the sample school "Musterschule": a pupil with a
// package is loaded, copies are booked, and the desk's print keys run the loan slips for single
// lending (F8), for package lending (F7) and the plain slip (F9) through the report services with
// that pupil's lent copies, each on its own template of the forms folder; before any lending
// the slip is refused with the desk's message and no report runs. The package symbol shows the
// pupil's package in the picker's viewing mode. The name search tells two pupils of one long
// name apart, and the slip's PDF is proposed under the report's name.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "lending/fAusleihe.h"
#include "lending/fLMPaketAuswahl.h"
#include "reports/engine/reportprepared.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

using namespace kxreport;

namespace {

// One report the desk ran: its template and the copies and pupils of its rows.
struct Slip
{
    QString templateFile;
    QString resName;
    QList<int> copies;
    QSet<int> pupils;
    QString texts; // what the prepared report prints
    QString error;
};

QString PreparedTexts(TQVReportSource *rows, const QString &file, const QString &res, QString *error)
{
    TQVReportRun run(rows);
    if (run.Load(file, res, error) != TQVReportRun::LoadResult::Loaded || !run.Bind(error))
        return {};
    std::unique_ptr<PreparedReport> rep = run.Prepare(error);
    if (!rep)
        return {};
    QStringList out;
    for (const PreparedPage &p : rep->pages) {
        for (const PreparedItem &it : p.items) {
            if (it.kind == PreparedItem::Kind::Text)
                out << it.text;
        }
    }
    return out.join(u'\n');
}

// Types the text as the keyboard does, umlauts included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestDeskSlips : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QList<Slip> m_slips;
    TQVReportRoutines::PreviewHook m_hook;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());

        // what the report services hand to the preview, laid out as it would print
        m_hook = [this](const QString &, const QString &file, TQVReportSource *rows, const QString &res) {
                Slip s;
                s.templateFile = file;
                s.resName = res;
                for (bool more = rows && rows->first(); more; more = rows->next()) {
                    s.copies << rows->value(QStringLiteral("ID")).toInt();
                    s.pupils << rows->value(QStringLiteral("BenutzerID")).toInt();
                }
                s.texts = PreparedTexts(rows, file, res, &s.error);
                m_slips << s;
        };
        TQVReportRoutines::SetPreviewHook(m_hook);
    }

    void cleanupTestCase()
    {
        TQVReportRoutines::SetPreviewHook({});
        m_app.end();
    }

    // The desk's name search: two pupils of the same long double name are told apart in the
    // results grid, whose name column takes the grid's width and shows name, first name and
    // class whole. The one clicked is loaded; the slip of his copy, shown in the real preview,
    // proposes its PDF file under the report's name in the home folder (the account has no
    // documents folder).
    void searchTellsNamesApartAndTheSlipIsSavedUnderItsName()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        const int friederike = kxrows::pupil(QStringLiteral("Müller-Lüdenscheidt"))
                                   .set({"Vorname", "Klasse"}, {"Friederike-Charlotte", "7b"})
                                   .insert(db);
        kxrows::pupil(QStringLiteral("Müller-Lüdenscheidt"))
            .set({"Vorname", "Klasse"}, {"Maximilian-Alexander", "10a"})
            .insert(db);
        const int copy = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE Status = 'V'")).toInt();
        QVERIFY(copy > 0);
        TQVReportRoutines::SetPreviewHook({}); // the program's own preview
        const auto hookBack = qScopeGuard([this] { TQVReportRoutines::SetPreviewHook(m_hook); });

        QStringList names;     // as the grid shows them
        QStringList cut;       // the names the name column cannot show whole
        int nameColumnEnd = -1, gridWidth = -1;
        QString loaded, proposedFolder, proposedName;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            auto *search = d->findChild<QLineEdit *>(QStringLiteral("edSuchName"));
            auto *grid = d->findChild<QTableWidget *>(QStringLiteral("dgBenutzer"));
            auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
            auto *close = d->findChild<QPushButton *>(QStringLiteral("btClose"));
            QTimer::singleShot(0, d, [=, &names, &cut, &nameColumnEnd, &gridWidth, &loaded] {
                const auto closeDesk = qScopeGuard([close] { close->click(); });
                typeText(search, QStringLiteral("Müller-Lüd"));
                QVERIFY(grid->isVisible());
                QCoreApplication::sendPostedEvents(); // the grid lays out its columns
                gridWidth = grid->viewport()->width();
                nameColumnEnd = grid->columnViewportPosition(1) + grid->columnWidth(1);
                const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
                for (int r = 0; r < grid->rowCount(); ++r) {
                    const QString text = grid->item(r, 1)->text();
                    names << text;
                    if (grid->fontMetrics().horizontalAdvance(text) + margins > grid->columnWidth(1))
                        cut << text;
                }
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 1)).center());
                loaded = d->findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"))->text();
                QTest::keyClicks(number, QString::number(copy));
                QTest::keyClick(number, Qt::Key_Return);
                QTest::keyClick(number, Qt::Key_F8); // the slip of single lending, in the preview
            });
        });
        script.then([](QWidget *preview) {
            QVERIFY(qobject_cast<TfrmPreviewFR *>(preview));
            QTimer::singleShot(0, preview, [preview] {
                preview->findChild<QToolButton *>(QStringLiteral("btPDF"))->click();
            });
        });
        script.then([&](QWidget *d) {
            auto *fd = qobject_cast<QFileDialog *>(d);
            QVERIFY(fd);
            proposedFolder = fd->directory().absolutePath();
            proposedName = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            fd->reject();
        });
        m_app->MainWindow()->findChild<QAction *>(QStringLiteral("acAusleihe"))->trigger();
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));

        QCOMPARE(names, (QStringList{QStringLiteral("Müller-Lüdenscheidt, Friederike-Charlotte 7b"),
                                     QStringLiteral("Müller-Lüdenscheidt, Maximilian-Alexander 10a")}));
        QCOMPARE(nameColumnEnd, gridWidth);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        QCOMPARE(loaded, QString::number(friederike));
        QCOMPARE(proposedName, QStringLiteral("Leihschein Einzelausleihe.pdf"));
        QCOMPARE(QDir(proposedFolder), QDir(m_app.home()));
        QCOMPARE(db.selectValue(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID = :c"), {{QStringLiteral("c"), copy}})
                     .toInt(),
                 friederike);
    }

    void deskPrintsTheSlipsOfItsPupil()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        // a pupil of package 6 who has nothing lent yet, and two copies on the shelf
        const int pupil = kxrows::pupil(QStringLiteral("Tessendorf"))
                              .set({"Vorname", "Klasse", "Stufe", "Lernmittelpaket", "LMA_Zahlbetrag"},
                                   {"Tilda", "6b", 6, 6, 100})
                              .insert(db);
        QList<int> copies;
        for (int i = 0; i < 2; ++i)
            copies << db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE Status = 'V' AND ID > :after"),
                                     {{QStringLiteral("after"), i == 0 ? 0 : copies.last()}})
                          .toInt();
        QVERIFY(copies.at(0) > 0 && copies.at(1) > copies.at(0));
        const int package6Titles =
            db.selectValue(QStringLiteral("SELECT COUNT(*) FROM LMP_TID l JOIN Titel t ON l.TID = t.ID "
                                          "WHERE l.LMPaket = 6"))
                .toInt();
        QVERIFY(package6Titles > 0);
        QVERIFY(LendingParams->BarcodescannerVerwenden); // Enter books at once

        QList<Slip> beforeLending;
        QString pickerSeen;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmAusleihe *>(d));
            auto *pupilField = d->findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"));
            auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
            auto *close = d->findChild<QPushButton *>(QStringLiteral("btClose"));
            auto *lmp = d->findChild<QToolButton *>(QStringLiteral("imLMP"));
            // typed from the desk's own loop: what it opens reaches the script
            QTimer::singleShot(0, d, [=, this, &beforeLending] {
                const auto closeDesk = qScopeGuard([close] { close->click(); });
                QTest::keyClicks(pupilField, QString::number(pupil));
                QTest::keyClick(pupilField, Qt::Key_Return);
                QTest::keyClick(number, Qt::Key_F8); // nothing lent yet: the desk's message
                beforeLending = m_slips;
                for (int copy : copies) {
                    QTest::keyClicks(number, QString::number(copy));
                    QTest::keyClick(number, Qt::Key_Return);
                }
                QTest::keyClick(number, Qt::Key_F8);
                QTest::keyClick(number, Qt::Key_F7);
                QTest::keyClick(number, Qt::Key_F9);
                QVERIFY(lmp->isVisible());
                lmp->click();
            });
        });
        script.then([](QWidget *message) { qobject_cast<QDialog *>(message)->accept(); });
        script.then([&](QWidget *d) {
            const auto closePicker = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
            QVERIFY(qobject_cast<TfrmLMPaketAuswahl *>(d));
            auto *ok = d->findChild<QPushButton *>(QStringLiteral("btnClose"));
            auto *cancel = d->findChild<QPushButton *>(QStringLiteral("btnCancel"));
            auto *grid = d->findChild<QTableWidget *>(QStringLiteral("dgDaten"));
            auto *titel = d->findChild<QTableWidget *>(QStringLiteral("dbgTitel"));
            pickerSeen = QStringLiteral("%1|%2|%3|%4")
                             .arg(ok->isVisible() ? QStringLiteral("OK sichtbar") : QStringLiteral("OK verborgen"),
                                  cancel->text(), grid->item(grid->currentRow(), 0)->text())
                             .arg(titel->rowCount());
        });
        m_app->MainWindow()->findChild<QAction *>(QStringLiteral("acAusleihe"))->trigger();
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));

        // before any lending: the desk's refusal, no report
        QVERIFY(beforeLending.isEmpty());
        QVERIFY2(script.text(1).contains(QStringLiteral("Es kann kein Leihschein für Tilda Tessendorf gedruckt werden, "
                                                        "da zur Zeit keine Lernmittel ausgeliehen sind.")),
                 qPrintable(script.text(1)));

        // the three slips, each on its own template, with exactly this pupil's two copies
        const QString folder = ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/");
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("Leihschein Einzelausleihe.fr3"), QStringLiteral("Leihschein – Einzelausleihe")},
            {QStringLiteral("Leihschein Paketausleihe.fr3"), QStringLiteral("Leihschein – Paketausleihe")},
            {QStringLiteral("Leihschein.fr3"), QStringLiteral("Tessendorf")},
        };
        QCOMPARE(m_slips.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const Slip &s = m_slips.at(i);
            QCOMPARE(QDir::cleanPath(s.templateFile), QDir::cleanPath(folder + expected.at(i).first));
            QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
            QList<int> printed = s.copies; // the slip orders by title group
            std::sort(printed.begin(), printed.end());
            QCOMPARE(printed, copies);
            QCOMPARE(s.pupils, QSet<int>{pupil});
            QVERIFY2(s.texts.contains(expected.at(i).second), qPrintable(s.texts.left(400)));
            QVERIFY2(s.texts.contains(QStringLiteral("Tessendorf")), qPrintable(s.texts.left(400)));
        }

        // the package symbol shows package 6 with its titles, nothing to choose
        QCOMPARE(pickerSeen, QStringLiteral("OK verborgen|Schließen|6|%1").arg(package6Titles));
    }
};

QTEST_MAIN(TestDeskSlips)
#include "tst_deskslips.moc"
