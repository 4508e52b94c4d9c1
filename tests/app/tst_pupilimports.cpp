// The pupil imports in the started program, as a user meets them: "Schülerdaten importieren..."
// reads a CSV file chosen in the file dialog into the preview, marks and takes the pupils over,
// and keeps the chosen source; its " Abgänger" marks a class as leavers after the question; the
// pasted table takes pasted rows over and saves and reads its Excel file, and reads the post
// codes of another program's workbook as that program shows them; the exchange file is
// written and read back through its menu commands, the reading after the administrator password,
// and a file that another program holds locked is waited for.

#include "app/fmain.h"
#include "base/xlsxsheet.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "domain/sqlitedb.h"
#include "firebird/fbconnection.h"
#include "pupils/fSchuelerAbgang.h"
#include "pupils/fSchuelerImport.h"
#include "pupils/fSchuelerImportTabelle.h"
#include "pupils/import/exchangefile.h"
#include "pupils/schuelertabelle.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_rows.h"
#include "ui/qvmessages.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <xlsxwriter.h>

#include <tuple>

namespace {

const QString kSchool = QStringLiteral("Importschule");

template <class T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Runs the work once the dialog script's step has returned (a step must not wait for a dialog
// of its own: the script's timer does not run while its step runs).
void later(QWidget *dialog, std::function<void()> work)
{
    QTimer::singleShot(0, dialog, std::move(work));
}

// Runs the work as soon as the dialog is ready for it (polled on the event loop): the step of a
// dialog shown again after a question may come before the code after that question has run.
void whenReady(QWidget *dialog, std::function<bool()> ready, std::function<void()> work)
{
    auto *timer = new QTimer(dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, dialog, [timer, ready, work] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        work();
    });
    timer->start();
}

// The file dialog's step: picks the file and confirms.
kxtest::DialogScript::Step chooseFile(const QString &file)
{
    return [file](QWidget *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        if (!fd) {
            qobject_cast<QDialog *>(d)->reject();
            return;
        }
        kxtest::ChooseInFileDialog(fd, file);
    };
}

// The steps from "Aus Excel-Tabelle einlesen..." of the spreadsheet import on: the workbook
// chosen in the file dialog, the first three rows it filled into the grid kept in `loaded`, the
// rows taken over and the window closed.
void readWorkbookAndImport(kxtest::DialogScript &dialogs, const QString &xlsx, QList<QStringList> *loaded)
{
    dialogs.then(chooseFile(xlsx))
        .then([loaded](QWidget *d) {
            *loaded = qobject_cast<TfrmSchuelerImportTabelle *>(d)->GridRows().mid(0, 3);
            later(d, [d] { child<QPushButton>(d, "btnImport")->click(); });
        })
        .press(QStringLiteral("Daten übernehmen"))
        .press(QStringLiteral("OK"))
        .then([](QWidget *d) { child<QPushButton>(d, "btClose")->click(); });
}

} // namespace

class TestPupilImports : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_files;
    std::unique_ptr<TQVAppContext> m_ctx;
    TfrmMain *m_win = nullptr;

    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }
    static kx::db::FbConnection &db() { return dmData->DataBase(); }
    QVariant value(const QString &sql) { return db().selectValue(sql); }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_files.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramForOwnSchools(m_prog.path());
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        kxtest::DialogScript dialogs; // whatever the first opening has to say
        QVERIFY(kxapptest::CreateSchool(kSchool));
    }

    void cleanupTestCase()
    {
        m_win = nullptr;
        m_ctx.reset();
    }

    void init()
    {
        QVERIFY(dmData && dmData->State().open);
        ProgEnv->SetPWAdmin(QString());
        db().execute(QStringLiteral("DELETE FROM Benutzer"));
    }

    void csvFileThroughTheImportDialog()
    {
        const int stored = kxrows::pupil(QStringLiteral("ALBERS"))
                               .set({"Vorname", "Geburtsdatum", "Klasse", "Telefon"},
                                    {"tim", QDate(2012, 2, 1), "5a", "0511 7"})
                               .insert(db());
        const QString csv = m_files.filePath(QStringLiteral("schueler.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("Name;Vorname;Geburtsdatum;Klasse;Telefon;Geschlecht\r\n"
                                   "Albers;Tim;01.02.2012;6a;;\r\n"
                                   "Brandt;Lea;03.04.2012;6b;0511 8;Mädchen\r\n"
                                   "Celik;Can;05.06.2012;6b;;divers\r\n"
                                   "Dorn;Ida;;6b;;\r\n")
                        .toUtf8());
        }
        int previewRows = -1;
        int previewAfterFilter = -1;
        QString bottomLine;
        QStringList notes;
        bool notesShown = false;
        kxtest::DialogScript dialogs;
        dialogs
            .then([](QWidget *d) {
                QVERIFY(qobject_cast<TfrmSchuelerImport *>(d));
                // the XML source chosen: the file is still read as CSV, by its extension
                child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(1);
                QCOMPARE(child<QPushButton>(d, "btImportFileSelect")->text(),
                         QStringLiteral(" Datei auswählen"));
                later(d, [d] { child<QPushButton>(d, "btImportFileSelect")->click(); });
            })
            .then(chooseFile(csv))
            .then([&](QWidget *d) {
                later(d, [&, d] {
                    auto *grid = child<QTableWidget>(d, "dbgDaten");
                    previewRows = grid->rowCount();
                    // "Alle" for class 6b only, then every marked pupil taken over
                    auto *klasse = child<QComboBox>(d, "cbKlasse");
                    klasse->setCurrentText(QStringLiteral("6b"));
                    previewAfterFilter = grid->rowCount();
                    child<QPushButton>(d, "btMarkAll")->click();
                    child<QPushButton>(d, "btImportAlle")->click();
                    // then the first row of all alone, its gender typed into the preview as a word
                    klasse->setCurrentIndex(0);
                    grid->item(0, 4)->setText(QStringLiteral("Junge"));
                    grid->setCurrentCell(0, 2);
                    child<QPushButton>(d, "btImportEinzel")->click();
                    // taking it over again is refused
                    grid->setCurrentCell(0, 2);
                    child<QPushButton>(d, "btImportEinzel")->click();
                    bottomLine = child<QLabel>(d, "lbUebernommen")->text();
                    auto *list = child<QListWidget>(d, "lstMeldungen");
                    notesShown = list->isVisible();
                    for (int i = 0; i < list->count(); ++i)
                        notes << list->item(i)->text();
                    child<QPushButton>(d, "btClose")->click();
                });
            });
        action(QStringLiteral("mnuSchuelerdatenImport"))->trigger();
        QCOMPARE(dialogs.count(), 3);
        QCOMPARE(previewRows, 4);
        QCOMPARE(previewAfterFilter, 3);
        // Brandt and Celik new; Dorn without a birth date refused; Albers updated, his stored
        // telephone kept; the second try of Albers refused
        QCOMPARE(bottomLine, QStringLiteral("Übernommen: 3 Datensätze, nicht übernommen: 2"));
        // the message list says why rows were not taken over and which value was left empty
        QVERIFY(notesShown);
        QCOMPARE(notes, (QStringList{
                            QStringLiteral("Celik, Can: Geschlecht \u201Edivers\u201C ist weder männlich noch weiblich; das "
                                           "Feld bleibt leer."),
                            QStringLiteral("Dorn, Ida: nicht übernommen, das Geburtsdatum fehlt."),
                            QStringLiteral("Albers, Tim: nicht übernommen, der Schüler wurde bereits übernommen."),
                        }));
        // the gender word of the file as the program's code, never cut to its first letter
        QCOMPARE(value(QStringLiteral("SELECT Geschlecht FROM Benutzer WHERE Name = 'Brandt'")).toString(),
                 QStringLiteral("W"));
        QVERIFY(value(QStringLiteral("SELECT Geschlecht FROM Benutzer WHERE Name = 'Celik'")).isNull());
        QCOMPARE(value(QStringLiteral("SELECT Geschlecht FROM Benutzer WHERE Name = 'Albers'")).toString(),
                 QStringLiteral("M"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer")).toInt(), 3);
        QCOMPARE(
            value(QStringLiteral("SELECT Name || '|' || Klasse || '|' || Telefon FROM Benutzer WHERE ID = ") +
                  QString::number(stored))
                .toString(),
            QStringLiteral("Albers|6a|0511 7"));
        QCOMPARE(value(QStringLiteral("SELECT LMA_Zahlbetrag FROM Benutzer WHERE Name = 'Celik'")).toInt(),
                 100);
        // closed with "Schließen": the source and the folder are kept
        QCOMPARE(
            OptionsStore->ReadDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat_S"), -1), 1);
        QCOMPARE(OptionsStore->ReadDBString(QStringLiteral("PROGRAMM"), QStringLiteral("ImportOrdner_S"),
                                            QString()),
                 m_files.path());
    }

    void leaversFromTheImportDialog()
    {
        for (const char *name : {"A", "B"})
            kxrows::pupil(QString::fromLatin1(name))
                .set({"Vorname", "Klasse", "NV"}, {"x", "10a", name[0] == 'B'})
                .insert(db());
        kxrows::pupil(QStringLiteral("C")).set({"Vorname", "Klasse"}, {"x", "9a"}).insert(db());
        QStringList classes, result;
        kxtest::DialogScript dialogs;
        dialogs.then([](QWidget *d) { later(d, [d] { child<QPushButton>(d, "btAbgang")->click(); }); })
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmSchuelerAbgang *>(d));
                auto *sg = child<QTableWidget>(d, "sg");
                for (int r = 0; r < sg->rowCount(); ++r) {
                    classes << sg->item(r, 0)->text();
                    if (sg->item(r, 0)->text() == QLatin1String("10a"))
                        sg->item(r, 1)->setCheckState(Qt::Checked);
                }
                later(d, [d] { child<QPushButton>(d, "btExecute")->click(); });
            })
            .then([](QWidget *d) {
                // "Ja" (the caption of the installed language)
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::Yes)->click();
            })
            .then([&](QWidget *d) {
                auto *list = child<QListWidget>(d, "MList");
                whenReady(
                    d,
                    [d] {
                        return child<QWidget>(d, "ProgressBar")->isHidden();
                    }, // hidden when the run has ended
                    [&, d, list] {
                        for (int i = 0; i < list->count(); ++i)
                            result << list->item(i)->text();
                        child<QPushButton>(d, "btClose2")->click();
                    });
            })
            .then([](QWidget *d) { qobject_cast<QDialog *>(d)->reject(); }); // the close box: nothing kept
        OptionsStore->WriteDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat_S"), 2);
        action(QStringLiteral("mnuSchuelerdatenImport"))->trigger();
        QVERIFY2(dialogs.count() == 5, qPrintable(dialogs.texts().join(QStringLiteral("\n----\n"))));
        QVERIFY2(dialogs.text(2).contains(QStringLiteral("Möchten Sie den Abgang (AB) jetzt durchführen?")),
                 qPrintable(dialogs.text(2)));
        QCOMPARE(classes, (QStringList{QStringLiteral("10a"), QStringLiteral("9a"), QStringLiteral("<M>")}));
        QCOMPARE(result, QStringList{QStringLiteral("Klasse 10a  Abgang am ") +
                                     QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                                     QStringLiteral(" (1 Schüler)")});
        QCOMPARE(value(QStringLiteral("SELECT LIST(Name || ':' || Klasse, ',') FROM (SELECT Name, Klasse "
                                      "FROM Benutzer ORDER BY Name)"))
                     .toString(),
                 QStringLiteral("A:<AB>,B:10a,C:9a"));
        QCOMPARE(
            OptionsStore->ReadDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat_S"), -1), 2);
    }

    void pastedTableAndItsExcelFile()
    {
        kxrows::pupil(QStringLiteral("Albers"))
            .set({"Vorname", "Geburtsdatum", "Ort"}, {"Tim", QDate(2012, 1, 1), "Celle"})
            .insert(db());
        QGuiApplication::clipboard()->setText(QStringLiteral("Albers\tTim\tjunge\t1.2.2012\n"
                                                             "Brandt\tLea\tMädchen\t\"03.04.2012\"\n"
                                                             "Ohne\tGeschlecht\t\t05.06.2012\n"));
        const QString xlsx = m_files.filePath(QStringLiteral("Schülertabelle.xlsx"));
        QList<QStringList> saved, loaded;
        kxtest::DialogScript dialogs;
        dialogs
            .then([](QWidget *d) {
                QVERIFY(qobject_cast<TfrmSchuelerImportTabelle *>(d));
                auto *sg = child<QTableWidget>(d, "sg");
                QCOMPARE(sg->rowCount(), 499);
                // a class typed in the first row goes to the names typed below it
                sg->setCurrentCell(0, 2);
                sg->setItem(0, 2, new QTableWidgetItem(QStringLiteral("5c")));
                sg->setCurrentCell(0, 3);
                later(d, [d] { child<QPushButton>(d, "btImportClipboard")->click(); });
            })
            .press(QStringLiteral("Inhalt aus Zwischenablage übernehmen"))
            .then([&](QWidget *d) {
                auto *sg = child<QTableWidget>(d, "sg");
                sg->setCurrentCell(1, 3);
                sg->setCurrentCell(2, 3);
                sg->setCurrentCell(3, 0);
                saved = qobject_cast<TfrmSchuelerImportTabelle *>(d)->GridRows().mid(0, 3);
                later(d, [d] { child<QMenu>(d, "pmGrid")->actions().at(4)->trigger(); });
            })
            .then(chooseFile(xlsx))
            .then(
                [&](QWidget *d) { later(d, [d] { child<QMenu>(d, "pmGrid")->actions().at(5)->trigger(); }); });
        readWorkbookAndImport(dialogs, xlsx, &loaded);
        action(QStringLiteral("mnuImportSchuelerTabelle"))->trigger();
        QCOMPARE(dialogs.count(), 10);
        QCOMPARE(saved.value(0).mid(0, 7),
                 (QStringList{QString(), QString(), QStringLiteral("5c"), QStringLiteral("Albers"),
                              QStringLiteral("Tim"), QStringLiteral("M"), QStringLiteral("01.02.2012")}));
        QCOMPARE(saved.value(1).value(2), QStringLiteral("5c"));
        QCOMPARE(saved.value(1).value(5), QStringLiteral("W"));
        QCOMPARE(loaded, saved);
        QVERIFY2(
            dialogs.text(8).contains(QStringLiteral("Schüler eingefügt: 1<br>Schüler aktualisiert: 1")) ||
                dialogs.text(8).contains(QStringLiteral("Schüler eingefügt: 1")),
            qPrintable(dialogs.text(8)));
        // Albers found by name and first name: birth date corrected, the empty place cell empties Ort
        QCOMPARE(value(QStringLiteral(
                           "SELECT Geburtsdatum || '|' || Klasse || '|' || COALESCE(Ort, '-') FROM Benutzer "
                           "WHERE Name = 'Albers'"))
                     .toString(),
                 QStringLiteral("2012-02-01|5c|-"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer")).toInt(), 2);
    }

    // A workbook of the secretary's office program: the post codes are numbers shown by the
    // format "00000", the birth dates date cells. Read through "Aus Excel-Tabelle einlesen..."
    // and taken over, every pupil keeps the post code the office program shows, leading zero
    // included.
    void excelPostCodesKeepTheirLeadingZero()
    {
        const QString xlsx = m_files.filePath(QStringLiteral("Sekretariat.xlsx"));
        const QList<std::tuple<const char *, const char *, double>> pupils{
            {"Albers", "Tim", 1067},    // Dresden
            {"Brandt", "Lea", 9111},    // Chemnitz
            {"Celik", "Can", 30159},    // Hannover
        };
        {
            lxw_workbook *wb = workbook_new(QFile::encodeName(xlsx).constData());
            QVERIFY(wb);
            lxw_worksheet *ws = workbook_add_worksheet(wb, "Schüler");
            lxw_format *postCode = workbook_add_format(wb);
            format_set_num_format(postCode, "00000");
            lxw_format *date = workbook_add_format(wb);
            format_set_num_format(date, "dd.mm.yyyy");
            const QStringList headers = SchuelerTabelleHeaders();
            for (int c = 0; c < headers.size(); ++c)
                worksheet_write_string(ws, 0, lxw_col_t(c), headers.at(c).toUtf8().constData(), nullptr);
            for (int r = 0; r < pupils.size(); ++r) {
                const auto &[name, first, plz] = pupils.at(r);
                const lxw_row_t row = lxw_row_t(r + 1);
                worksheet_write_string(ws, row, TabKlasse, "5a", nullptr);
                worksheet_write_string(ws, row, TabName, name, nullptr);
                worksheet_write_string(ws, row, TabVorname, first, nullptr);
                worksheet_write_string(ws, row, TabGeschlecht, "w", nullptr);
                lxw_datetime birth = {2012, 2, uint8_t(r + 1), 0, 0, 0};
                worksheet_write_datetime(ws, row, TabGeburtsdatum, &birth, date);
                QCOMPARE(worksheet_write_number(ws, row, TabPLZ, plz, postCode), LXW_NO_ERROR);
            }
            QCOMPARE(XlsxCloseWorkbook(wb), int(LXW_NO_ERROR));
        }
        QList<QStringList> loaded;
        kxtest::DialogScript dialogs;
        dialogs.then([](QWidget *d) {
            QVERIFY(qobject_cast<TfrmSchuelerImportTabelle *>(d));
            later(d, [d] { child<QMenu>(d, "pmGrid")->actions().at(5)->trigger(); });
        });
        readWorkbookAndImport(dialogs, xlsx, &loaded);
        action(QStringLiteral("mnuImportSchuelerTabelle"))->trigger();
        QVERIFY2(dialogs.count() == 6, qPrintable(dialogs.texts().join(QStringLiteral("\n----\n"))));
        QCOMPARE(loaded.value(0).value(TabPLZ), QStringLiteral("01067"));
        QCOMPARE(loaded.value(0).value(TabGeburtsdatum), QStringLiteral("01.02.2012"));
        QVERIFY2(dialogs.text(4).contains(QStringLiteral("Schüler eingefügt: 3")), qPrintable(dialogs.text(4)));
        QCOMPARE(value(QStringLiteral("SELECT LIST(Name || ':' || PLZ, ',') FROM (SELECT Name, PLZ FROM Benutzer "
                                      "ORDER BY Name)"))
                     .toString(),
                 QStringLiteral("Albers:01067,Brandt:09111,Celik:30159"));
    }

    // An exchange file that another program holds locked (it writes to it: SQLite's exclusive
    // lock, here of a second connection) is waited for with the wait window: let go while the
    // import waits, the pupils are read; kept, the import says after a few seconds that another
    // program uses the file. No password is asked for the locked file.
    void exchangeFileInUseIsWaitedFor_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("let go while waited for") << true;
        QTest::newRow("kept") << false;
    }
    void exchangeFileInUseIsWaitedFor()
    {
        QFETCH(bool, released);
        kxrows::pupil(QStringLiteral("Albers"))
            .set({"Vorname", "Geburtsdatum", "Klasse"}, {"Tim", QDate(2012, 1, 1), "5a"})
            .insert(db());
        const QString file = m_files.filePath(QStringLiteral("Gesperrt.qvsdat"));
        QFile::remove(file);
        TQVExchangeFileInfo info;
        info.programName = QStringLiteral("Kornalis");
        QVERIFY2(ExportExchangeFile(db(), file, {}, info).ok, "no exchange file");
        db().execute(QStringLiteral("DELETE FROM Benutzer"));

        TSQLiteDb other;
        QVERIFY(other.open(file, TSQLiteDb::ReadWrite));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // the other program lets go once the import waits for the file, as the wait window says
        QString waitText;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString text = WaitInfoText();
            if (!WaitInfoVisible() || !text.contains(QStringLiteral("anderen Programm")))
                return;
            waitText = text;
            watch.stop();
            if (released)
                QVERIFY(other.exec(QStringLiteral("COMMIT")));
        });
        watch.start();
        kxtest::DialogScript dialogs;
        dialogs.then(chooseFile(file)).press(QStringLiteral("OK"));
        action(QStringLiteral("mnuImportSchuelerQVSAustausch"))->trigger();
        watch.stop();
        QCOMPARE(waitText, QStringLiteral("Die Datei „Gesperrt.qvsdat“ wird von einem anderen Programm verwendet. "
                                          "Es wird gewartet, bis sie frei ist."));
        QVERIFY2(dialogs.count() == 2, qPrintable(dialogs.texts().join(QStringLiteral("\n----\n"))));
        if (released) {
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("1 Schüler wurden neu eingefügt")),
                     qPrintable(dialogs.text(1)));
            QCOMPARE(value(QStringLiteral("SELECT LIST(Name) FROM Benutzer")).toString(), QStringLiteral("Albers"));
        } else {
            QCOMPARE(dialogs.lines(1).value(1), QStringLiteral("Datenimport nicht möglich"));
            QVERIFY2(dialogs.text(1).contains(QStringLiteral(
                         "Die Datei „Gesperrt.qvsdat“ wird von einem anderen Programm verwendet. Bitte "
                         "schließen Sie sie dort und versuchen Sie es dann noch einmal.")),
                     qPrintable(dialogs.text(1)));
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer")).toInt(), 0);
            QVERIFY(other.exec(QStringLiteral("COMMIT")));
        }
    }

    void exchangeFileThroughTheMenu()
    {
        kxrows::pupil(QStringLiteral("Albers"))
            .set({"Vorname", "Geburtsdatum", "Klasse"}, {"Tim", QDate(2012, 1, 1), "5a"})
            .insert(db());
        kxrows::pupil(QStringLiteral("Weg"))
            .set({"Vorname", "Geburtsdatum", "Klasse"}, {"Ida", QDate(2010, 1, 1), "<AB>"})
            .insert(db());
        const QString file = m_files.filePath(QStringLiteral("KOXA_Schuelerdaten.qvsdat"));
        {
            kxtest::DialogScript dialogs;
            dialogs.then(chooseFile(file)).press(QStringLiteral("OK"));
            action(QStringLiteral("mnuExportSchuelerQVSAustausch"))->trigger();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(1).contains(QStringLiteral("Datenexport ausgeführt")),
                     qPrintable(dialogs.text(1)));
        }
        db().execute(QStringLiteral("DELETE FROM Benutzer"));
        ProgEnv->SetPWAdmin(QStringLiteral("geheim"));
        {
            kxtest::DialogScript dialogs;
            dialogs.answer(QStringLiteral("geheim")).then(chooseFile(file)).press(QStringLiteral("OK"));
            action(QStringLiteral("mnuImportSchuelerQVSAustausch"))->trigger();
            QCOMPARE(dialogs.count(), 3);
            QVERIFY2(dialogs.text(2).contains(QStringLiteral("1 Schüler wurden neu eingefügt")),
                     qPrintable(dialogs.text(2)));
        }
        QCOMPARE(value(QStringLiteral("SELECT LIST(Name) FROM Benutzer")).toString(),
                 QStringLiteral("Albers"));

        // a name longer than its column, as another program wrote it: the first import stores it
        // cut and says so, the second finds that pupil again instead of adding him twice
        const QString longName = QStringLiteral("Müller-Lüdenscheidt-Wolkenkuckucksheimer-Überlänge");
        {
            TSQLiteDb exchange;
            QVERIFY(exchange.open(file, TSQLiteDb::ReadWrite));
            TSQLiteStatement rename(exchange, QStringLiteral("UPDATE Schueler SET Name = ?"));
            rename.bind(1, longName);
            rename.step();
            QVERIFY(!rename.failed());
        }
        ProgEnv->SetPWAdmin(QString());
        for (const char *expected : {"1 Schüler wurden neu eingefügt<br>0 Schüler wurden aktualisiert",
                                     "0 Schüler wurden neu eingefügt<br>1 Schüler wurden aktualisiert"}) {
            kxtest::DialogScript dialogs;
            dialogs.then(chooseFile(file)).press(QStringLiteral("OK"));
            action(QStringLiteral("mnuImportSchuelerQVSAustausch"))->trigger();
            QCOMPARE(dialogs.count(), 2);
            QVERIFY2(dialogs.text(1).contains(QString::fromUtf8(expected)), qPrintable(dialogs.text(1)));
            QVERIFY2(dialogs.text(1).contains(longName.left(40) +
                                              QStringLiteral(", Tim: Der Name ist länger als 40 Zeichen und wurde gekürzt.")),
                     qPrintable(dialogs.text(1)));
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Name = '") + longName.left(40) +
                       QStringLiteral("'"))
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestPupilImports)
#include "tst_pupilimports.moc"
