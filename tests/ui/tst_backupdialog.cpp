// The backup dialog on a data folder with several schools and hidden folders: which pages
// show, the school list and its buttons, the manual backup and the restore through the dialog,
// the repair's report of failed steps, deleting a school behind its own administrator
// password, and the closing backup. The dialog is shown and used as a user does: its pages are
// reached by clicking their tabs, schools and buttons by clicking them.

#include "domain/backup/backuprules.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbdbcrypt.h"
#include "firebird/fberror.h"
#include "firebird/schema.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "ui/fQVDBBackup.h"
#include "ui/fQVDirBackupZIP.h"
#include "ui/fQVPasswordSet.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <zip.h>

using kxdmtest::Globals;
using kxtest::DialogScript;

namespace {

// The parent folders are created first, so makeSchool can write into Formulare/Leihscheine of a
// school folder that has no such folder yet. The result is true only when every byte was written.
bool writeFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Opens the database file with a connection of its own, so no school needs to be open through
// dmData. It counts the rows of BENUTZER. For an encrypted file whose password is not known,
// passwordPageEncryptsTheSchool expects a kx::db::FbError from here.
int pupils(const QString &dbFile)
{
    kx::db::FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
    db.attachLocal(dbFile);
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
}

// The dialog shown beside the test (not modal, so that the dialogs it opens are the modal ones
// a DialogScript answers).
void showDialog(TfrmQVDBBackup &dialog)
{
    dialog.setModal(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

// Clicks the tab of the page; true when the dialog shows that page afterwards.
bool clickTab(TfrmQVDBBackup &dialog, TQVDBBackupPages::Page page)
{
    // The tab index is the page's enum value, and a hidden tab cannot be clicked. The click goes
    // to the centre of the tab, as a user's would. The result is read from the dialog, so a page
    // change the dialog refuses gives false.
    QTabBar *bar = dialog.findChild<QTabWidget *>(QStringLiteral("pcBackup"))->tabBar();
    if (!bar->isTabVisible(page))
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
    return dialog.currentPage() == page;
}

// Clicks a button the user can see and press; false when it is hidden or disabled.
bool clickButton(TfrmQVDBBackup &dialog, const char *name)
{
    // The button is found by its objectName. A missing, hidden or disabled button is not clicked,
    // so QVERIFY(clickButton(...)) also checks that the user could press it.
    auto *button = dialog.findChild<QAbstractButton *>(QLatin1String(name));
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Clicks the school in the list of "Reparieren"; true when it is selected then.
bool clickSchool(TfrmQVDBBackup &dialog, const QString &name)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lbDatabases"));
    // Only an exact match of the shown text counts. The first matching row is clicked at its
    // centre on the viewport. The result checks that the dialog took it as its selection.
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    if (!list->isVisible() || items.isEmpty())
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(items.first()).center());
    return dialog.selectedDatabase() == name;
}

} // namespace

// init() resets every program setting a test may change, and cleanup() removes every folder of the
// data folder. So schools made in one test never show in the next. Globals lives through the whole
// run.
class TestBackupDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the archives and other files the tests write outside the data folder. cleanup() does
    // not touch it, and it is not among the folders the dialog lists.
    QTemporaryDir m_work;
    // The domain's password prompts and messages (the wrong-password warning); the dialog's
    // own messages and questions are real dialogs, answered by a DialogScript.
    std::unique_ptr<kxtest::RecordingPrompts> m_prompts;

    // The titles of the password prompts asked so far.
    QStringList passwordPrompts() const
    {
        // Collects the headings of the recorded prompts of kind "password", in the order they were
        // asked.
        QStringList out;
        for (const kxtest::Shown &s : m_prompts->shown()) {
            if (s.kind == QStringLiteral("password"))
                out << s.heading;
        }
        return out;
    }

    // Paths are built as dataDir() + name, for example dataDir() + "Backup". closingBackup
    // compares such a path with one that ends in '/', so the value ends with a separator.
    QString dataDir() const { return m_g->dataDir(); }

    // A closed school with n pupils and, when given, its own administrator password.
    bool makeSchool(const QString &name, int n, const QString &adminPassword = QString())
    {
        // The school is opened through dmData, and its n pupils are named "Schüler 1" to "Schüler
        // n". The password is stored only as TQVProg::HashPassword's hash, under DATEI/PWAdmin of
        // the school's options. After closing, a form file is written into the school folder, so
        // the school has a file beside its database.
        if (!Globals::openLocal(name))
            return false;
        for (int i = 0; i < n; ++i)
            kxrows::pupil(QStringLiteral("Schüler %1").arg(i + 1)).insert(dmData->DataBase());
        if (!adminPassword.isEmpty())
            OptionsStore->WriteDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"),
                                        TQVProg::HashPassword(adminPassword));
        dmData->DBClose();
        return writeFile(m_g->schoolDir(name) + QStringLiteral("/Formulare/Leihscheine/Leihschein.fr3"), "<r/>");
    }

private slots:
    void initTestCase()
    {
        // These values hold for the whole run. The proposed archive name begins with
        // PBackupProgCode. The direct TQVZipBackup calls use the literal "qvs_lernmittel", and
        // closingBackup passes PBackupCode into the dialog, so the two must stay equal.
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_work.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        ProgEnv->PBackupCode = QStringLiteral("qvs_lernmittel");
        ProgEnv->PBackupProgCode = QStringLiteral("KOX_");
    }
    void cleanupTestCase() { m_g.reset(); }
    void init()
    {
        // A fresh recorder per test means kinds(), shown() and passwordPrompts() hold only this
        // test's prompts. The settings below undo what earlier tests set: no admin password, a
        // writable school, no remembered school and no backup folder of its own.
        m_prompts = std::make_unique<kxtest::RecordingPrompts>();
        ProgEnv->SetPWAdmin(QString());
        ProgEnv->ReadOnly = false;
        ProgEnv->FAFileName.clear();
        ProgEnv->FDataBase.clear();
        ProgEnv->SetBackupDir(QString());
        // the test's data folder is the "other folder" of the data-folder choice
        ProgEnv->DataDirCode = QStringLiteral("A");
        // Both the chosen folder and the folder in use point to the test's data folder.
        // listAndButtonsOfTheDialog changes them through the dialog.
        ProgEnv->FDataDirA = dataDir();
        ProgEnv->FDataDir = dataDir();
    }
    void cleanup()
    {
        // The recorder ends first. The school is closed before its folder goes, so no school stays
        // open while its files are removed. QDir::Hidden makes sure ".versteckt" is removed too.
        // Files lying directly in the data folder are not removed, only folders.
        m_prompts.reset();
        dmData->DBClose();
        for (const QString &d : QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir(dataDir() + d).removeRecursively();
    }

    // A test of TQVDBBackupRules::Pages alone, with no dialog. "visible" names the shown pages in
    // index order: S for Sichern, W for Wiederherstellen, R for Reparieren, K for Kennwort and P
    // for Speichern. A '-' marks a hidden page. "first" is the page shown first, and "loeschen"
    // says whether deleting is allowed. The rows show the rules. A read-only school loses W, K and
    // deleting. A missing data folder leaves only P. A new folder just chosen behaves like a
    // missing school folder.
    void pages_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dataDirExists");
        QTest::addColumn<bool>("dbDirExists");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("visible"); // S W R K P
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("loeschen");
        const int S = TQVDBBackupPages::Sichern, W = TQVDBBackupPages::Wiederherstellen,
                  R = TQVDBBackupPages::Reparieren, P = TQVDBBackupPages::Speichern;
        QTest::newRow("school open") << false << "Musterschule" << true << true << false << "SWRKP" << S << true;
        QTest::newRow("no school") << false << "" << true << false << false << "-WR-P" << W << true;
        QTest::newRow("read-only school") << true << "Musterschule" << true << true << false << "S-R-P" << S << false;
        QTest::newRow("read-only, no school") << true << "" << true << false << false << "--R-P" << R << false;
        QTest::newRow("data folder missing") << false << "Musterschule" << false << false << false << "----P" << P
                                             << true;
        QTest::newRow("school folder missing") << false << "Musterschule" << true << false << false << "-WR-P" << W
                                               << true;
        QTest::newRow("new data folder chosen") << false << "Musterschule" << true << true << true << "-WR-P" << W
                                                << true;
    }
    void pages()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, name);
        QFETCH(bool, dataDirExists);
        QFETCH(bool, dbDirExists);
        QFETCH(bool, chosen);
        QFETCH(QString, visible);
        QFETCH(int, first);
        QFETCH(bool, loeschen);
        // The dashes only keep the columns readable. "-WR-P" becomes "WRP", the string the loop
        // below builds from p.visible.
        visible.remove(u'-');
        TQVDBBackupState s;
        s.readOnly = readOnly;
        s.dbName = name;
        s.dataDirExists = dataDirExists;
        s.dbDirExists = dbDirExists;
        s.dataDirChosen = chosen;
        // Each visible[i] is tested against letters[i], so the order of "SWRKP" must follow the
        // pages' index order.
        const TQVDBBackupPages p = TQVDBBackupRules::Pages(s);
        QString got;
        const char letters[] = "SWRKP";
        for (int i = 0; i < 5; ++i)
            if (p.visible[i])
                got += QLatin1Char(letters[i]);
        QCOMPARE(got, visible);
        QCOMPARE(int(p.first), first);
        QCOMPARE(p.loeschenAllowed, loeschen);
    }

    // A data folder with two schools and folders no list shows.
    // The choice "<Programmordner>/Daten" of "Speichern" names the folder it makes the data
    // folder, written as this system writes folders.
    void programFolderChoiceNamesItsFolder()
    {
        // An empty name prepares the dialog with no school, like the row "no school".
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QString()));
        showDialog(dialog);
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Speichern));
        auto *choice = dialog.findChild<QAbstractButton *>(QStringLiteral("rbProgramm"));
        QVERIFY(clickButton(dialog, "rbProgramm"));
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Reparieren)); // a page change takes the choice
        QCOMPARE(ProgEnv->DataDirCode, QStringLiteral("P"));
        // The first word of the radio button's text is the folder it names. Replacing
        // "<Programmordner>" with ProgDir() must give the folder now in use. For example,
        // ProgDir() "/opt/kx/" plus "/Daten" becomes "/opt/kx/Daten" after cleanPath.
        const QString named = choice->text().trimmed().section(u' ', 0, 0);
        QCOMPARE(named, QStringLiteral("<Programmordner>/Daten"));
        QCOMPARE(QDir::cleanPath(ProgEnv->DataDir()),
                 QDir::cleanPath(ProgEnv->ProgDir() + named.mid(QStringLiteral("<Programmordner>").size())));
    }

    void listAndButtonsOfTheDialog()
    {
        // The five extra folders hold no school, and the list below must leave them out. They
        // include a hidden one and "Backup", where the manual backup proposes its archives.
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 1));
        QVERIFY(makeSchool(QStringLiteral("Zweite Schule"), 1));
        for (const char *hidden : {"_Alt", "Backup", "PDF", ".versteckt", "formulare"})
            QVERIFY(QDir().mkpath(dataDir() + QLatin1String(hidden)));
        {
            TfrmQVDBBackup dialog;
            QVERIFY(dialog.prepare(QStringLiteral("Musterschule")));
            showDialog(dialog);
            QVERIFY(dialog.pageVisible(TQVDBBackupPages::Sichern));
            QVERIFY(dialog.pageVisible(TQVDBBackupPages::Kennwort));
            QCOMPARE(dialog.currentPage(), TQVDBBackupPages::Sichern);
            QVERIFY(clickTab(dialog, TQVDBBackupPages::Reparieren));
            QCOMPARE(dialog.listedDatabases(), (QStringList{QStringLiteral("Musterschule"), QStringLiteral("Zweite Schule")}));
            // No school is selected yet, so both buttons stay disabled. Selecting one enables both
            // in a writable session.
            QVERIFY(!dialog.buttonEnabled(QStringLiteral("btReparieren")));
            QVERIFY(!dialog.buttonEnabled(QStringLiteral("btLoeschen")));
            QVERIFY(clickSchool(dialog, QStringLiteral("Zweite Schule")));
            QVERIFY(dialog.buttonEnabled(QStringLiteral("btReparieren")));
            QVERIFY(dialog.buttonEnabled(QStringLiteral("btLoeschen")));

            // a new data folder through "...": "Sichern" goes at once, the list is the new folder's
            QTemporaryDir other;
            QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("Fremde Schule"))));
            // AskFolder answers in place of the folder dialog. It returns a temporary folder whose
            // only school folder is "Fremde Schule".
            dialog.AskFolder = [&](QWidget *, const QString &) { return other.path(); };
            QVERIFY(clickTab(dialog, TQVDBBackupPages::Speichern));
            QVERIFY(clickButton(dialog, "btDataDir"));
            // The choice keeps the dialog on Speichern but hides Sichern, because the open school
            // is not in the new folder.
            QCOMPARE(dialog.currentPage(), TQVDBBackupPages::Speichern);
            QVERIFY(!dialog.pageVisible(TQVDBBackupPages::Sichern));
            QVERIFY(clickTab(dialog, TQVDBBackupPages::Reparieren));
            QCOMPARE(dialog.listedDatabases(), QStringList{QStringLiteral("Fremde Schule")});
            QCOMPARE(ProgEnv->DataDirCode, QStringLiteral("A"));
            QCOMPARE(QDir::cleanPath(ProgEnv->DataDir()), QDir::cleanPath(other.path()));
            // The rebuilt list has no selection, so Reparieren is disabled again.
            QVERIFY(!dialog.buttonEnabled(QStringLiteral("btReparieren")));
        }
        // The choice pointed ProgEnv at `other`, which ended with the block. The test's data
        // folder is set back before the next dialogs.
        ProgEnv->FDataDir = dataDir();
        ProgEnv->DataDirCode = QStringLiteral("A");
        ProgEnv->FDataDirA = dataDir();
        {
            // without a school: "Wiederherstellen" first; a read-only school never enables " Löschen"
            ProgEnv->ReadOnly = true;
            TfrmQVDBBackup dialog;
            QVERIFY(dialog.prepare(QString()));
            showDialog(dialog);
            QVERIFY(!dialog.pageVisible(TQVDBBackupPages::Sichern));
            QVERIFY(!dialog.pageVisible(TQVDBBackupPages::Wiederherstellen));
            // This matches the row "read-only, no school", which shows only Reparieren and
            // Speichern and starts on Reparieren. Repairing stays allowed even then; deleting does
            // not.
            QCOMPARE(dialog.currentPage(), TQVDBBackupPages::Reparieren);
            QVERIFY(clickSchool(dialog, QStringLiteral("Musterschule")));
            QVERIFY(dialog.buttonEnabled(QStringLiteral("btReparieren")));
            QVERIFY(!dialog.buttonEnabled(QStringLiteral("btLoeschen")));
        }
        ProgEnv->ReadOnly = false;
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QString()));
        showDialog(dialog);
        // Writable and without a school, the dialog starts on Wiederherstellen. Each of the three
        // tabs can then be reached by clicking it.
        QCOMPARE(dialog.currentPage(), TQVDBBackupPages::Wiederherstellen);
        for (TQVDBBackupPages::Page page : {TQVDBBackupPages::Reparieren, TQVDBBackupPages::Speichern,
                                            TQVDBBackupPages::Wiederherstellen})
            QVERIFY(clickTab(dialog, page));
    }

    // " Sichern" writes and tests the archive; " Wiederherstellen" brings the school back.
    void backupAndRestoreThroughTheDialog()
    {
        // Six pupils give a count that differs from the 0 left after the deletion below.
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 6));
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QStringLiteral("Musterschule")));
        showDialog(dialog);
        QString proposed;
        // The dialog's proposed path is recorded for the checks below. The archive is written
        // under the same name in m_work, so it stays outside the data folder.
        dialog.AskSaveFile = [&](QWidget *, const QString &, const QString &start, const QString &, const QString &) {
            proposed = start;
            return m_work.filePath(QFileInfo(start).fileName());
        };
        {
            DialogScript script;
            script.press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btSichern"));
            // find gives the index of the first dialog whose text holds the words, or -1 if there
            // is none. A failure prints every text the script saw. count() being 1 means no other
            // dialog came up.
            const int done = script.find(QStringLiteral("Datensicherung durchgeführt"));
            QVERIFY2(done >= 0, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY(
                script.text(done).contains(QStringLiteral("(Die Sicherungsdatei enthält 2 Einzeldateien)")));
            QCOMPARE(script.count(), 1);
        }
        // The proposed file is KOX_, then the school's name, then eight digits, '_', four digits
        // and .zip, in the data folder's "Backup".
        QVERIFY(QRegularExpression(QStringLiteral("^KOX_Musterschule_\\d{8}_\\d{4}\\.zip$"))
                    .match(QFileInfo(proposed).fileName())
                    .hasMatch());
        QCOMPARE(QDir::cleanPath(QFileInfo(proposed).absolutePath()), QDir::cleanPath(dataDir() + QStringLiteral("Backup")));
        const QString archive = dialog.lastBackupFile();
        QVERIFY(QFileInfo(archive).isFile());

        // the school loses its pupils, then comes back from the archive
        QVERIFY(Globals::openLocal(QStringLiteral("Musterschule")));
        // The pupils are deleted through dmData, which is closed again before the restore.
        dmData->DataBase().execute(QStringLiteral("DELETE FROM BENUTZER"));
        dmData->DBClose();
        dialog.AskOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return archive; };
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Wiederherstellen));
        {
            DialogScript script;
            // The answers go in order. The question is confirmed with its "Datenbank
            // wiederherstellen" button, then the result is closed with OK. The indexes 0 and 1
            // check that order.
            script.press(QStringLiteral("Datenbank wiederherstellen")).press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            const QString seen = script.texts().join(QStringLiteral("\n---\n"));
            QVERIFY2(script.find(QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?")) == 0,
                     qPrintable(seen));
            QVERIFY2(script.find(QStringLiteral("Wiederherstellung ausgeführt")) == 1, qPrintable(seen));
            QCOMPARE(script.count(), 2);
        }
        // Six pupils again show that the archive replaced the emptied database.
        QCOMPARE(pupils(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule")))), 6);

        // "Abbrechen" pressed while the restore runs: the Part's message, the school as it was
        {
            const QString dbFile = TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule")));
            QVERIFY(Globals::openLocal(QStringLiteral("Musterschule")));
            dmData->DataBase().execute(QStringLiteral("DELETE FROM BENUTZER"));
            dmData->DBClose();
            auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("pbGesamt"));
            auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btAbbrechen"));
            // Abbrechen is clicked at the first value above 0 of the total progress, while the
            // restore runs. The connection is removed right after, so later runs are not
            // cancelled.
            const QMetaObject::Connection c = connect(total, &QProgressBar::valueChanged, cancel, [cancel](int v) {
                if (v > 0)
                    cancel->click();
            });
            DialogScript script;
            script.press(QStringLiteral("Datenbank wiederherstellen")).press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            disconnect(c);
            const int s = script.find(QStringLiteral("Wiederherstellung abgebrochen"));
            QVERIFY2(s == 1, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY2(
                script.lines(s).contains(QStringLiteral("Die Datensicherung wurde nicht vollständig "
                                                        "wiederhergestellt und kann nicht verwendet werden.")),
                qPrintable(script.text(s)));
            QCOMPARE(script.count(), 2);
            // The database still has the 0 pupils it had before, so the cancelled restore left the
            // school as it was.
            QCOMPARE(pupils(dbFile), 0);
        }

        // "Abbrechen" pressed while the backup runs: no archive, the Part's message, the data
        // folder is opened
        {
            auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("pbGesamt"));
            auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btAbbrechen"));
            const QMetaObject::Connection c = connect(total, &QProgressBar::valueChanged, cancel, [cancel](int v) {
                if (v > 0)
                    cancel->click();
            });
            QStringList opened;
            // OpenFolder records the folder instead of opening it. After the cancel, only the data
            // folder is expected there.
            dialog.OpenFolder = [&](const QString &folder) { opened << folder; };
            const QString target = m_work.filePath(QStringLiteral("abgebrochen.zip"));
            dialog.AskSaveFile = [&](QWidget *, const QString &, const QString &, const QString &, const QString &) {
                return target;
            };
            DialogScript script;
            script.press(QStringLiteral("OK"));
            // The last step left the dialog on Wiederherstellen, so Sichern has to be reached by
            // its tab first.
            QVERIFY(clickTab(dialog, TQVDBBackupPages::Sichern));
            QVERIFY(clickButton(dialog, "btSichern"));
            disconnect(c);
            const int s = script.find(QStringLiteral("Datensicherung abgebrochen"));
            QVERIFY2(s == 0, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY2(script.text(s).contains(
                         QStringLiteral("\nDie Datensicherung wurde abgebrochen. Es wurde keine "
                                        "vollständige Sicherungsdatei erstellt.")),
                     qPrintable(script.text(s)));
            QCOMPARE(script.count(), 1);
            QVERIFY(!QFileInfo::exists(target));
            QCOMPARE(opened, QStringList{dataDir()});
        }

        // a foreign archive and a file that is no archive
        const QString foreign = m_work.filePath(QStringLiteral("fremd.zip"));
        {
            int err = 0;
            // Builds an archive with libzip that holds one entry, "Musterschule/notiz.txt" with
            // one byte, and an 8-byte archive comment whose length matches the literal. zip_close
            // writes the file and returns 0 on success. The dialog asks its question first, then
            // refuses the archive with the message at index 1.
            zip_t *za = zip_open(QFile::encodeName(foreign).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
            QVERIFY(za);
            zip_source_t *src = zip_source_buffer(za, "x", 1, 0);
            QVERIFY(zip_file_add(za, "Musterschule/notiz.txt", src, 0) >= 0);
            zip_set_archive_comment(za, "Zarnet 7", 8);
            QCOMPARE(zip_close(za), 0);
        }
        dialog.AskOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return foreign; };
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Wiederherstellen));
        {
            DialogScript script;
            script.press(QStringLiteral("Datenbank wiederherstellen")).press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            const int s = script.find(QStringLiteral("Wiederherstellen nicht möglich"));
            QVERIFY2(s == 1, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY2(script.lines(s).contains(
                         QStringLiteral("Die ausgewählte Sicherungsdatei enthält keine gültigen "
                                        "Daten, oder wurde mit einer anderen Programmversion "
                                        "erstellt.")),
                     qPrintable(script.text(s)));
            QCOMPARE(script.count(), 2);
        }
        const QString noArchive = m_work.filePath(QStringLiteral("kein.zip"));
        // A plain text file under a .zip name gets one message and no question before it. So it is
        // refused before the restore is offered.
        QVERIFY(writeFile(noArchive, "kein Archiv"));
        dialog.AskOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return noArchive; };
        {
            DialogScript script;
            script.press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.lines(0).contains(QStringLiteral("Die ausgewählte Sicherungsdatei enthält keine "
                                                             "verwendbaren Daten.")),
                     qPrintable(script.text(0)));
        }
    }

    // A backup whose own check finds a damaged entry is no backup: it is reported as failed and
    // not left where the user would look for it.
    void backupFailingItsCheckIsNotKept()
    {
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 3));
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QStringLiteral("Musterschule")));
        showDialog(dialog);
        const QString target = m_work.filePath(QStringLiteral("geprueft.zip"));
        dialog.AskSaveFile = [&](QWidget *, const QString &, const QString &, const QString &, const QString &) {
            return target;
        };
        // as soon as the archive is complete beside its target (its check runs next, before it
        // takes the target's name), bytes in the middle of its stored data change
        bool damaged = false;
        auto *total = dialog.findChild<QProgressBar *>(QStringLiteral("pbGesamt"));
        // Runs on every progress change. Once exactly one hidden ".geprueft.zip.kx-*" file exists
        // beside the target, its middle is damaged once. The flag stops later calls, and a failed
        // damage leaves it false, which the QVERIFY below catches.
        const QMetaObject::Connection c = connect(total, &QProgressBar::valueChanged, &dialog, [&] {
            if (damaged)
                return;
            const QStringList written = QDir(m_work.path())
                                            .entryList({QStringLiteral(".geprueft.zip.kx-*")},
                                                       QDir::Files | QDir::Hidden);
            if (written.size() == 1)
                damaged = kxtest::damageMiddle(m_work.filePath(written.first()));
        });
        DialogScript script;
        // Two OK answers are queued: one for the report of faulty files and one for the failure
        // message.
        script.press(QStringLiteral("OK")).press(QStringLiteral("OK"));
        QVERIFY(clickButton(dialog, "btSichern"));
        disconnect(c);
        QVERIFY(damaged);
        const QString seen = script.texts().join(QStringLiteral("\n---\n"));
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.text(0).contains(QStringLiteral("Die Sicherungsdatei enthält fehlerhafte Dateien")),
                 qPrintable(seen));
        QVERIFY2(script.find(QStringLiteral("Fehler: Datensicherung fehlgeschlagen")) == 1, qPrintable(seen));
        QVERIFY(script.find(QStringLiteral("Datensicherung durchgeführt")) < 0);
        // Neither the target nor any hidden file starting ".geprueft.zip." is left behind. The
        // wider pattern also catches leftovers of other kinds, and lastBackupFile() stays empty.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QDir(m_work.path()).entryList({QStringLiteral(".geprueft.zip.*")}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(dialog.lastBackupFile().isEmpty());
    }

    // Replacing an existing school asks for that school's password, not the one of the school
    // that was open last.
    void restoreOverASchoolAsksItsPassword()
    {
        QVERIFY(makeSchool(QStringLiteral("Geschuetzt"), 2, QStringLiteral("eigenes")));
        const QString archive = m_work.filePath(QStringLiteral("geschuetzt.zip"));
        // The archive is written directly with TQVZipBackup::Write, so only the restore goes
        // through the dialog.
        QCOMPARE(int(TQVZipBackup::Write(dataDir(), QStringLiteral("Geschuetzt"), archive,
                                         TQVZipBackup::ManualExtensions(), "qvs_lernmittel")
                         .status),
                 int(TQVBackupStatus::Done));
        // The program's gate gets the hash of another password, as if a different school had been
        // open last.
        ProgEnv->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("anderes")));
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QString()));
        showDialog(dialog);
        dialog.AskOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return archive; };
        // The program's own password is typed for the prompt. For a restore over "Geschuetzt" it
        // is refused: one "Administratorkennwort" prompt, then a warning of kind "W", and no
        // dialog at all.
        m_prompts->type(QStringLiteral("anderes"));
        {
            DialogScript script; // the wrong password ends it before the question
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            QCOMPARE(script.count(), 0);
        }
        QCOMPARE(passwordPrompts(), QStringList{QStringLiteral("Administratorkennwort")});
        QCOMPARE(m_prompts->kinds(),
                 (QStringList{QStringLiteral("password"), QStringLiteral("W")})); // wrong password
        m_prompts->type(QStringLiteral("eigenes"));
        {
            DialogScript script;
            script.press(QStringLiteral("Datenbank wiederherstellen")).press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btWiederherstellen"));
            QVERIFY2(script.find(QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?")) == 0,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY2(script.find(QStringLiteral("Wiederherstellung ausgeführt")) == 1,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        }
    }

    void deleteAsksThatSchoolsPassword()
    {
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 1, QStringLiteral("muster")));
        QVERIFY(makeSchool(QStringLiteral("Zweite"), 1, QStringLiteral("zweite")));
        // Musterschule was open last: its password is the program's gate
        bool read = false;
        // Reads the stored hash from Musterschule's folder and makes it the program's gate. `read`
        // reports that the school's password was found.
        ProgEnv->SetPWAdmin(TQVDBBackupRules::SchoolAdminPassword(m_g->schoolDir(QStringLiteral("Musterschule")), &read));
        QVERIFY(read && !ProgEnv->PWAdmin.isEmpty());
        ProgEnv->FAFileName = QStringLiteral("Musterschule");
        ProgEnv->FDataBase = QStringLiteral("Musterschule");
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QStringLiteral("Musterschule")));
        showDialog(dialog);
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Reparieren));
        QVERIFY(clickSchool(dialog, QStringLiteral("Zweite")));
        // Musterschule's password does not delete Zweite. One prompt and a warning follow, and
        // Zweite's folder stays.
        m_prompts->type(QStringLiteral("muster"));
        {
            DialogScript script; // the wrong password ends it before the question
            QVERIFY(clickButton(dialog, "btLoeschen"));
            QCOMPARE(script.count(), 0);
        }
        QCOMPARE(m_prompts->kinds(),
                 (QStringList{QStringLiteral("password"), QStringLiteral("W")})); // wrong password
        QVERIFY(QFileInfo(m_g->schoolDir(QStringLiteral("Zweite"))).isDir());

        m_prompts->type(QStringLiteral("zweite"));
        {
            DialogScript script;
            script.press(QStringLiteral("Datenbank löschen"));
            QVERIFY(clickButton(dialog, "btLoeschen"));
            QVERIFY2(script.find(QStringLiteral("Datenbank löschen")) == 0,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QVERIFY2(script.find(QStringLiteral("Datenbank konnte nicht gelöscht werden")) < 0,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QCOMPARE(script.count(), 1);
        }
        QVERIFY(!QFileInfo::exists(m_g->schoolDir(QStringLiteral("Zweite"))));
        QCOMPARE(dialog.listedDatabases(), QStringList{QStringLiteral("Musterschule")});
        // Deleting a school other than the remembered one keeps FAFileName.
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Musterschule")); // another school was deleted

        // a school in use elsewhere stays, with the message
        kx::db::FbConnection user(QStringLiteral("Other"), QStringLiteral("Other"));
        user.attachLocal(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule"))));
        QVERIFY(clickSchool(dialog, QStringLiteral("Musterschule")));
        m_prompts->type(QStringLiteral("muster"));
        {
            DialogScript script;
            script.press(QStringLiteral("Datenbank löschen")).press(QStringLiteral("OK"));
            QVERIFY(clickButton(dialog, "btLoeschen"));
            QVERIFY2(script.find(QStringLiteral("Datenbank konnte nicht gelöscht werden")) == 1,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        }
        QVERIFY(QFileInfo(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule")))).isFile());
        user.detach();
        QCOMPARE(pupils(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule")))), 1);

        // Deleting Musterschule again brings only the question and no password prompt. That keeps
        // the total at three prompts.
        QVERIFY(clickSchool(dialog, QStringLiteral("Musterschule")));
        {
            DialogScript script;
            script.press(QStringLiteral("Datenbank löschen"));
            // the program's gate knows the password typed in this run
            QVERIFY(clickButton(dialog, "btLoeschen"));
            QVERIFY2(script.find(QStringLiteral("Datenbank konnte nicht gelöscht werden")) < 0,
                     qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
            QCOMPARE(script.count(), 1);
        }
        QVERIFY(!QFileInfo::exists(m_g->schoolDir(QStringLiteral("Musterschule"))));
        QCOMPARE(passwordPrompts().size(),
                 3); // "muster" for Zweite, "zweite", "muster" once for Musterschule
        QCOMPARE(ProgEnv->FAFileName, QString()); // the remembered school was deleted
        // With the remembered school gone, FAFileName is empty and Sichern is no longer shown.
        QVERIFY(!dialog.pageVisible(TQVDBBackupPages::Sichern));
    }

    // Every step of the repair runs; a failed one is named instead of reporting success.
    void repairNamesTheFailedStep()
    {
        QList<int> ran;
        // RunRepair calls the step callback for steps 1 to 3. Step 2 reports one failure. The
        // outcome holds one text starting "Schritt 2 von 3", and the final message changes its
        // heading to the incomplete one.
        const TQVDBBackupRules::RepairOutcome o = TQVDBBackupRules::RunRepair([&](int step) {
            ran << step;
            kx::db::MaintenanceResult r;
            if (step == 2)
                r.failures << kx::db::MaintenanceFailure{QStringLiteral("R3"), QStringLiteral("Index defekt")};
            return r;
        });
        QCOMPARE(ran, (QList<int>{1, 2, 3}));
        QCOMPARE(o.failures.size(), 1);
        QVERIFY(o.failures.first().startsWith(QStringLiteral("Schritt 2 von 3")));
        const TQVDBBackupRules::Message m = TQVDBBackupRules::RepairDoneMessage(QStringLiteral("X"), o);
        QCOMPARE(m.heading, QStringLiteral("Datenbankreparatur nicht vollständig"));
        QVERIFY(m.text.contains(QStringLiteral("Schritt 2 von 3")));

        // the real repair of a listed school through the dialog, also after a network school
        // was chosen before
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 3));
        // A network login with a port chosen as free is set before the dialog opens. Repairing a
        // listed local school must still work and must leave SessionKind at "R". It is set back to
        // "L" afterwards for the later tests.
        DBServerLogin.SessionKind = QStringLiteral("R");
        DBServerLogin.Server = QStringLiteral("127.0.0.1");
        DBServerLogin.Port = kxdmtest::Server::freePort();
        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QString()));
        showDialog(dialog);
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Reparieren));
        QVERIFY(clickSchool(dialog, QStringLiteral("Musterschule")));
        DialogScript script;
        // The start question is answered with its "Reparaturfunktion starten" button, then the
        // result is closed with OK. The result is expected at index 1.
        script.press(QStringLiteral("Reparaturfunktion starten")).press(QStringLiteral("OK"));
        QVERIFY(clickButton(dialog, "btReparieren"));
        QCOMPARE(DBServerLogin.SessionKind, QStringLiteral("R"));
        DBServerLogin.SessionKind = QStringLiteral("L");
        QVERIFY2(script.find(QStringLiteral("Datenbankreparatur ausgeführt")) == 1,
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(pupils(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Musterschule")))), 3);
    }

    // "Kennwort → Ändern": the new password typed twice encrypts the school; the file then shows
    // none of its pupils and opens only with the password; an empty password removes it again.
    void passwordPageEncryptsTheSchool()
    {
        QVERIFY(makeSchool(QStringLiteral("Kennwortschule"), 3));
        const QString dbFile = TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Kennwortschule")));
        // The raw file is searched for the UTF-8 name of the first pupil. A plain database shows
        // it, an encrypted one does not.
        const QByteArray pupilName = QStringLiteral("Schüler 1").toUtf8();
        auto fileHoldsPupil = [&] {
            QFile f(dbFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(pupilName);
        };
        QVERIFY(fileHoldsPupil());
        auto changePassword = [&](TfrmQVDBBackup &dialog, const QString &password) {
            DialogScript script;
            // The step gets the modal TfrmQVPasswordSet. It types the same password into every
            // line edit, the new one and its repetition. An empty password types nothing, and OK
            // must still be enabled.
            script.then([&](QWidget *w) {
                auto *ask = qobject_cast<TfrmQVPasswordSet *>(w);
                QVERIFY(ask);
                QCOMPARE(ask->findChild<QLabel *>(QStringLiteral("lbTitel"))->text(), QStringLiteral("Passwort ändern"));
                for (QLineEdit *edit : ask->findChildren<QLineEdit *>())
                    QTest::keyClicks(edit, password);
                auto *ok = ask->findChild<QPushButton *>(QStringLiteral("btnOK"));
                QVERIFY(ok && ok->isEnabled());
                QTest::mouseClick(ok, Qt::LeftButton);
            });
            QVERIFY(clickButton(dialog, "btKennwortAendern"));
            QCOMPARE(script.count(), 1);
        };

        TfrmQVDBBackup dialog;
        QVERIFY(dialog.prepare(QStringLiteral("Kennwortschule")));
        showDialog(dialog);
        QVERIFY(clickTab(dialog, TQVDBBackupPages::Kennwort));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbKennwortDB"))->text(), QStringLiteral("Kennwortschule"));
        // Clearing the recorder leaves only this change's message box in texts("box").
        m_prompts->clear();
        changePassword(dialog, QStringLiteral("Geheim-7"));
        QCOMPARE(m_prompts->texts(QStringLiteral("box")),
                 QStringList{QStringLiteral("Das Datenbankkennwort wurde geändert. Daten werden verschlüsselt "
                                            "gespeichert.")});
        QVERIFY(!fileHoldsPupil());
        QCOMPARE(ProgEnv->Password, QStringLiteral("Geheim-7"));
        // Forgetting every known password makes pupils() fail on the encrypted file.
        // isPasswordError tells that failure apart from any other database error. Adding the
        // password back makes the file open with its 3 pupils.
        kx::db::FbDatabaseCrypt::clearPasswords();
        try {
            pupils(dbFile);
            QFAIL("the encrypted school opened without its password");
        } catch (const kx::db::FbError &e) {
            QVERIFY2(kx::db::FbDatabaseCrypt::isPasswordError(e), e.what());
        }
        kx::db::FbDatabaseCrypt::addPassword(QStringLiteral("Geheim-7"));
        QCOMPARE(pupils(dbFile), 3);

        m_prompts->clear();
        // An empty password removes the encryption. The pupil's name is readable in the file
        // again, and it opens with no password known.
        changePassword(dialog, QString());
        QCOMPARE(m_prompts->texts(QStringLiteral("box")), QStringList{QStringLiteral("Das Datenbankkennwort wurde entfernt.")});
        QVERIFY(fileHoldsPupil());
        kx::db::FbDatabaseCrypt::clearPasswords();
        QCOMPARE(pupils(dbFile), 3);
    }

    // The closing backup writes the archive into the data folder's "Backup" while the school is
    // open; a backup folder that is the program folder asks for the file instead.
    void closingBackup_data()
    {
        QTest::addColumn<bool>("programFolder");
        QTest::newRow("data folder's Backup") << false;
        QTest::newRow("backup folder is the program folder") << true;
    }
    void closingBackup()
    {
        QFETCH(bool, programFolder);
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 2));
        // The school stays open, because the closing backup runs while it is in use.
        QVERIFY(Globals::openLocal(QStringLiteral("Musterschule")));
        if (programFolder)
            ProgEnv->SetBackupDir(ProgEnv->ProgDir());
        // An empty result means the dialog must ask for the file, which is what happens when the
        // backup folder is the program folder. Otherwise the archive goes into the data folder's
        // "Backup/".
        QCOMPARE(TfrmQVDirBackupZIP::ClosingBackupFolder(ProgEnv->BackupDir(), dataDir(), ProgEnv->ProgDir()),
                 programFolder ? QString() : dataDir() + QStringLiteral("Backup/"));

        TfrmQVDirBackupZIP dialog;
        QString asked;
        const QString chosen = m_work.filePath(QStringLiteral("gewaehlt.zip"));
        dialog.AskFile = [&](QWidget *, const QString &title, const QString &, const QString &, const QString &) {
            asked = title;
            return chosen;
        };
        // " Sichern" is pressed from a later event: the backup it starts shows its message while
        // the script's step has ended, so that the script answers that message too
        DialogScript script;
        script
            .then([&dialog](QWidget *w) {
                // The first modal window the script sees is the dialog itself, which execute
                // shows. The click is deferred with a zero timer, so this step ends before the
                // backup's message comes up.
                QVERIFY(w == &dialog);
                auto *save = dialog.findChild<QAbstractButton *>(QStringLiteral("btSichern"));
                QVERIFY(save && save->isVisible() && save->text() == QStringLiteral(" Sichern"));
                QTimer::singleShot(0, save, &QAbstractButton::click);
            })
            .press(QStringLiteral("OK"));
        QVERIFY(dialog.execute(dataDir(), QStringLiteral("Musterschule"), ProgEnv->PBackupCode));
        // The school is still open after the closing backup.
        QVERIFY(dmData->State().open);
        QCOMPARE(dialog.lastOutcome().status, TQVBackupStatus::Done);
        if (programFolder) {
            QCOMPARE(asked, QStringLiteral("QVS Sicherungsdatei speichern unter"));
            QCOMPARE(dialog.lastFile(), chosen);
        } else {
            QVERIFY(asked.isEmpty());
            QCOMPARE(QFileInfo(dialog.lastFile()).absolutePath() + u'/', dataDir() + QStringLiteral("Backup/"));
        }
        // The script saw two windows, the dialog and the message that reports the backup.
        QVERIFY2(script.count() == 2 &&
                     script.text(1).contains(QStringLiteral("Datensicherung durchgeführt")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QString error;
        // The archive passes its own check. Restoring it into an empty folder gives
        // Musterschule/schule.fdb with the 2 pupils the open school had.
        QVERIFY2(TQVZipBackup::Test(dialog.lastFile(), &error), qPrintable(error));
        QTemporaryDir restoreInto;
        const TQVRestoreOutcome r = TQVZipBackup::Restore(dialog.lastFile(), restoreInto.path(), "qvs_lernmittel");
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        QCOMPARE(pupils(restoreInto.filePath(QStringLiteral("Musterschule/schule.fdb"))), 2);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots in order.
// initTestCase and cleanupTestCase run once, and init and cleanup run around each test, once for
// each row of the data-driven tests.
QTEST_MAIN(TestBackupDialog)
#include "tst_backupdialog.moc"
