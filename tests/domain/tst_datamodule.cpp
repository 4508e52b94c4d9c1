// The data module on real embedded databases (and a real server for the network school):
// opening, creating and upgrading a school database, the step codes of a failed opening,
// closing and choosing, and two program instances on one school served by a server.

#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/dmdataservice.h"
#include "firebird/dbhelpers.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"
#include "firebird/schemadefs.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support_fb.h"

#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// The wait texts a successful local opening shows, in this order, right after the "<name> wird
// geöffnet" text; emptyFolderGetsTheWholeLayoutAndOpens compares the whole sequence, so a step
// added, dropped or moved in the data module must be mirrored here.
const QStringList kOpenSteps{
    QStringLiteral("Tabellen erstellen"),        QStringLiteral("Datenbankversion prüfen"),
    QStringLiteral("Datenbanktabellen öffnen"),  QStringLiteral("Schülertabelle öffnen"),
    QStringLiteral("Titeltabelle öffnen"),       QStringLiteral("Exemplartabelle öffnen"),
    QStringLiteral("Daten sortieren"),           QStringLiteral("Programmeinstellungen laden"),
    QStringLiteral("Schuldaten laden"),          QStringLiteral("Ausleihdaten laden"),
    QStringLiteral("Musterformulare erstellen"),
};

// What a school database holds of its layout: tables, columns, indexes, comments, stamps.
QStringList layoutSnapshot(FbConnection &db)
{
    // One string per catalog row, built by four queries that are each fully ordered, so two
    // snapshots of the same layout compare equal as lists and any extra, missing or changed table,
    // column, index or stamp shows up as a difference.
    QStringList out;
    // Runs one query and appends each of its rows as its cells joined by '|', with a NULL cell
    // written as "<null>" so that it differs from an empty string.
    auto add = [&](const QString &sql) {
        FbQuery q(db, sql);
        q.open();
        for (; !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
            out << cells.join(u'|');
        }
    };
    // User tables only, since the system flag is 0 or NULL for them; the description is cast to
    // text so that table comments can be compared like any other cell.
    add(QStringLiteral(
        "SELECT TRIM(R.RDB$RELATION_NAME), CAST(R.RDB$DESCRIPTION AS VARCHAR(200)) FROM RDB$RELATIONS R"
        " WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // Each user column with the domain it is built on, so a changed column type also changes the
    // snapshot.
    add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME), TRIM(RDB$FIELD_SOURCE) FROM "
                       "RDB$RELATION_FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
    // User indexes with their table and unique flag; the catalog's own indexes are left out by the
    // system-flag filter.
    add(QStringLiteral(
        "SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$UNIQUE_FLAG FROM RDB$INDICES"
        " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // The version stamps the schema code keeps per table; opening again must leave them as they
    // were.
    add(QStringLiteral("SELECT TABELLE, MAJOR, MINOR FROM KX_VERSION ORDER BY 1"));
    return out;
}

// Returns the first column of the first row as an int, so it is meant for single-value queries
// such as COUNT(*); a value that does not convert reads as 0.
int count(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    return db.selectValue(sql, params).toInt();
}

// "table|unique|descending|inactive|column,column,..." of an index; empty when there is none.
QString indexLayout(FbConnection &db, const QString &index)
{
    // The join gives one row per indexed column, ordered by its position in the index, so the
    // column list keeps the index's column order; for a non-unique, ascending, active index on
    // columns A and B of table T the result reads "T|0|0|0|A,B".
    FbQuery q(db, QStringLiteral(
                      "SELECT TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0),"
                      " COALESCE(I.RDB$INDEX_TYPE, 0), COALESCE(I.RDB$INDEX_INACTIVE, 0), TRIM(S.RDB$FIELD_NAME)"
                      " FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
                      " WHERE I.RDB$INDEX_NAME = :name ORDER BY S.RDB$FIELD_POSITION"));
    // The name is bound as a parameter and compared as it is, so it must be written the way the
    // catalog stores it, upper case for the names used here.
    q.setParam(QStringLiteral("name"), index);
    q.open();
    QString head;
    QStringList columns;
    // Every row carries the same head values because they belong to the index and not to the
    // column, so overwriting head on each row leaves the right text.
    for (; !q.eof(); q.next()) {
        head = QStringLiteral("%1|%2|%3|%4|").arg(q.field(0).asString()).arg(q.field(1).asInt())
                   .arg(q.field(2).asInt()).arg(q.field(3).asInt());
        columns << q.field(4).asString();
    }
    // No segment rows means the index does not exist; missingIndexIsAdded relies on this empty
    // result to see that a dropped index is really gone.
    return columns.isEmpty() ? QString() : head + columns.join(u',');
}

// A second connection to a local school's file (another workstation, or a repair tool).
std::unique_ptr<FbConnection> attachFile(const QString &file)
{
    // A connection of its own, separate from the data module's, so a test can change or hold the
    // school's file while dmData has it closed or open.
    auto c = std::make_unique<FbConnection>(QStringLiteral("Test"), QStringLiteral("Test"));
    // Throws FbError when the file cannot be attached; the connection goes away with the returned
    // pointer, which ends the attachment.
    c->attachLocal(file);
    return c;
}

// The program's settings for the school "Schule" served on 127.0.0.1:port, logged in as SYSDBA.
void useServedSchool(int port, const QString &password)
{
    // "R" is the remote session kind; init sets "L" for a local school, and networkSchool checks
    // that the opened connection reports "R".
    DBServerLogin.SessionKind = QStringLiteral("R");
    DBServerLogin.Server = QStringLiteral("127.0.0.1");
    DBServerLogin.Port = port;
    DBServerLogin.DBName = QStringLiteral("Schule");
    DBServerLogin.DBUser = QStringLiteral("SYSDBA");
    DBServerLogin.DBPassword = password;
    // Both names become the alias the server publishes, which is also what the data module shows
    // as the school's name while connected through the network.
    ProgEnv->FAFileName = QStringLiteral("Schule");
    ProgEnv->FDataBase = QStringLiteral("Schule");
}

// The work done by the second program instance of twoProcessesShareOneSchool: it opens the
// school through the server (KX_DM_CHILD_PORT), or locally without it.
int childMain()
{
    // Built here and not in main, so the child gets the engine and settings the data module needs
    // before anything is opened.
    Globals g; // same engine root (inherited), own temporary settings
    // The parent passes its data folder, so a local opening by name resolves the same school
    // folder the parent created.
    ProgEnv->FDataDir = qEnvironmentVariable("KX_DM_CHILD_DATADIR");
    const QString school = qEnvironmentVariable("KX_DM_CHILD_SCHOOL");
    // qEnvironmentVariableIntValue gives 0 for a missing or non-numeric value, which selects the
    // local branch below; runChild passes "0" for exactly that.
    const int port = qEnvironmentVariableIntValue("KX_DM_CHILD_PORT");
    RecordingPrompts log;
    bool opened = false;
    if (port > 0) {
        useServedSchool(port, QStringLiteral("Serv3r-Pw"));
        opened = dmData->DBOpen();
    } else {
        opened = Globals::openLocal(school);
    }
    // Exit code 2 with the recorded dialogs: twoProcessesShareOneSchool expects code 2 and an
    // output starting with "open failed: " when a local opening of a served school is refused.
    if (!opened) {
        printf("open failed: %s\n", qPrintable(log.dump()));
        return 2;
    }
    try {
        FbConnection &db = dmData->DataBase();
        // Counts the parent's row before writing its own, so a printed "parents=1" shows that the
        // child saw data the parent had committed.
        const int parents = count(db, QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'Eltern'"));
        dmData->tbBenutzer->append();
        dmData->tbBenutzer->setValue(QStringLiteral("Name"), QStringLiteral("Kind"));
        // Exit code 3 when the new pupil could not be saved; "parents=" is printed only after a
        // successful post, so seeing it in the parent also proves the write.
        if (!dmData->tbBenutzer->post())
            return 3;
        printf("parents=%d\n", parents);
    } catch (const FbError &e) {
        printf("error: %s\n", e.what());
        return 4;
    }
    // Closing before returning leaves no attachment behind when the parent reads the school again.
    dmData->DBClose();
    return 0;
}

// Another program that has a school's file open (KX_DM_HOLD) until its input closes.
int holdMain()
{
    // Only the engine is configured here, without the data module, because this process has to do
    // nothing but keep the file attached.
    kxfbtest::configureEngine(); // same engine root (inherited)
    try {
        FbConnection db;
        db.attachLocal(qEnvironmentVariable("KX_DM_HOLD"));
        // The flush matters: without it "held" could stay in the stdio buffer while the parent
        // waits for it, and the parent's opening would not yet meet an attached file.
        printf("held\n");
        fflush(stdout);
        // Blocks until the parent closes this process's input; the connection is released only
        // when the loop ends and db leaves scope.
        while (getchar() != EOF) {
        }
    } catch (const FbError &e) {
        // An attach that fails gives exit code 2, which upgradeWaitsUntilNobodyElseHasTheSchool
        // catches because it expects 0.
        printf("error: %s\n", e.what());
        return 2;
    }
    return 0;
}

} // namespace

// Each test runs against the one shared dmData, ProgEnv and DBServerLogin, so init puts the hooks
// and login back to a known state and cleanup closes whatever the test left open.
class TestDataModule : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // The names of the loading hooks in the order the data module called them, filled by the
    // lambdas installed in init or by the test itself.
    QStringList m_hooks;
    // Counts schools made so far; newSchool increments it first, giving "Schule1", "Schule2" and
    // so on, so each test gets a folder no other test used.
    int m_schoolNo = 0;

    QString newSchool() { return QStringLiteral("Schule%1").arg(++m_schoolNo); }
    // The path of the database file inside the school's folder, as the data module itself derives
    // it, so tests can attach to it, remove it or change its permissions directly.
    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }
    // Serves the school as "Schule" by a server of the test whose SYSDBA has the password
    // "Serv3r-Pw"; false with the reason when the server did not start.
    bool serve(kxdmtest::Server &server, const QString &school, QString *error)
    {
        // The school is always published under the alias "Schule", which useServedSchool and
        // childMain use as the database name.
        return server.start(QStringLiteral("Schule"), schoolFile(school), QStringLiteral("Serv3r-Pw"), error);
    }
    // Runs childMain in a second program instance on the school: through the server on port, or
    // locally when port is 0. Its output; its exit code in code (-1: it did not end normally).
    QString runChild(const QString &school, int port, int *code)
    {
        // The child exits through childMain because KX_DM_CHILD is set below; its whole output is
        // returned so that failures can be printed next to the check.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KX_DM_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("KX_DM_CHILD_DATADIR"), m_g->dataDir());
        env.insert(QStringLiteral("KX_DM_CHILD_SCHOOL"), school);
        // Port 0 makes the child open the school locally, see childMain.
        env.insert(QStringLiteral("KX_DM_CHILD_PORT"), QString::number(port));
        child.setProcessEnvironment(env);
        // Merged channels put anything the child writes to stderr into the same text the checks
        // read.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        // A crash or a run longer than 60 seconds counts as not ended and gives -1, which no check
        // here accepts.
        const bool ended = child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit;
        *code = ended ? child.exitCode() : -1;
        return QString::fromLocal8Bit(child.readAll());
    }

    // Rewrites the Benutzer table's stamp in the closed school's file through a second connection,
    // making the data module see an older layout at the next opening; the connection ends when db
    // leaves scope, before the caller opens again.
    void setStamp(const QString &name, int major, int minor)
    {
        auto db = attachFile(schoolFile(name));
        SchemaManager(*db)
            .setTableVersion(QStringLiteral("Benutzer"), {major, minor});
    }
    // Reads the Benutzer table's stamp minor directly from the file; 24 after an upgrade matches
    // the version text "1.24" in statusIdentity.
    int stampMinor(const QString &name)
    {
        auto db = attachFile(schoolFile(name));
        return SchemaManager(*db)
            .tableVersion(QStringLiteral("Benutzer"))
            .minor;
    }

private slots:
    // One Globals object lives for the whole run and supplies the data folder and school folders
    // for all tests.
    void initTestCase()
    {
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
    }

    // Released after the last test, once cleanup has closed the school.
    void cleanupTestCase() { m_g.reset(); }

    // Settings and hooks are global, so each test starts with no stored sort orders, a writable
    // school and loading hooks that only record their names.
    void init()
    {
        m_hooks.clear();
        ProgEnv->TitelIndexName.clear();
        ProgEnv->BenutzerIndexName.clear();
        ProgEnv->ReadOnly = false;
        dmData->Hooks = TdmDataHooks();
        // Recording hooks replace the real loading steps, so openings check the order of the steps
        // without loading real settings or forms.
        dmData->Hooks.LoadProgDataDB = [this] { m_hooks << QStringLiteral("LoadProgDataDB"); };
        dmData->Hooks.LoadSchuldaten = [this] { m_hooks << QStringLiteral("LoadSchuldaten"); };
        dmData->Hooks.LoadAusleihdaten = [this] { m_hooks << QStringLiteral("LoadAusleihdaten"); };
        dmData->Hooks.InstallFormTemplates = [this] {
            m_hooks << QStringLiteral("InstallFormTemplates");
            // Returning true reports that the form templates were installed;
            // failingSettingsStepSkipsItsRest throws from this hook instead.
            return true;
        };
        // A fresh login with the local session kind; only the network tests switch to a served
        // school through useServedSchool.
        DBServerLogin = TDBServerLogin();
        DBServerLogin.SessionKind = QStringLiteral("L");
    }

    // DBClose also returns true when nothing is open, as closingClosesEverything checks, so this
    // is harmless after tests that closed already.
    void cleanup() { dmData->DBClose(); }

    // ---- a new school and opening it again

    void emptyFolderGetsTheWholeLayoutAndOpens()
    {
        const QString name = newSchool();
        // An existing but empty folder has no database file and no older table files, so the
        // opening creates the database there.
        QVERIFY(QDir().mkpath(m_g->schoolDir(name))); // the folder the name dialog made
        RecordingPrompts log;
        QVERIFY(Globals::openLocal(name));
        // The recorder collects every dialog; an empty list means neither a warning nor an error
        // was raised while creating the school.
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));

        // The name's opening text followed by all eleven steps: a new school goes through table
        // creation as well as every loading step.
        QCOMPARE(log.waitTexts(), QStringList{name + QStringLiteral(" wird geöffnet")} + kOpenSteps);
        // All four loading hooks run once, in this order, after the tables are open.
        QCOMPARE(m_hooks,
                 (QStringList{QStringLiteral("LoadProgDataDB"), QStringLiteral("LoadSchuldaten"),
                              QStringLiteral("LoadAusleihdaten"), QStringLiteral("InstallFormTemplates")}));
        QVERIFY(QFileInfo::exists(schoolFile(name)));
        QVERIFY(ProgEnv->DBOpen);
        QCOMPARE(ProgEnv->FAFileName, name);
        QCOMPARE(ProgEnv->FDataBase, name);
        // A local school keeps its form templates in a subfolder of its own folder; a network
        // school uses the default data folder instead.
        QCOMPARE(ProgEnv->TemplateDir(), m_g->schoolDir(name) + QStringLiteral("/Formulare/"));
        // The account sort order is always reset by the opening; storedSortOrders shows a stored
        // other value being replaced.
        QCOMPARE(ProgEnv->KontoIndexName, QStringLiteral("ixDatum"));
        QCOMPARE(ProgEnv->DBSessionName, QStringLiteral("QV_Session"));
        QCOMPARE(ProgEnv->DBDataBaseName, QStringLiteral("QV_DataBase"));
        QCOMPARE(dmData->DBDir(), m_g->schoolDir(name));

        // The state the main window shows, derived from the open school.
        const TQVDBOpenState s = dmData->State();
        QVERIFY(s.open);
        QVERIFY(!s.readOnly);
        QVERIFY(!s.network);
        QCOMPARE(s.name, name);
        QCOMPARE(s.folder, m_g->schoolDir(name));
        QCOMPARE(s.caption, QStringLiteral("QVS Kornalis - [%1]").arg(name));
        QVERIFY(DBStatus->Open);
        QVERIFY(dmData->tbBenutzer->isActive() && dmData->tbTitel->isActive() &&
                dmData->tbBestand->isActive());
        // Tables beyond the three main ones stay closed at opening; closingClosesEverything opens
        // tbVerlage itself to check that closing closes it too.
        QVERIFY(!dmData->tbVerlage->isActive()); // opened by the parts that use them

        FbConnection &db = dmData->DataBase();
        // Every table definition exists under its physical name and carries exactly the stamp of
        // its definition, so a new school needs no upgrade.
        for (const kx::schema::TableDef &t : kx::schema::Tables()) {
            QVERIFY2(db.tableExists(t.physicalName), qPrintable(t.name));
            SchemaVersion v = SchemaManager(db).tableVersion(t.name);
            QCOMPARE(QStringLiteral("%1.%2").arg(v.major).arg(v.minor),
                     QStringLiteral("%1.%2").arg(t.major).arg(t.minor));
        }
        // Pins the number of table definitions, so adding a table forces this test and the upgrade
        // tests to be looked at again.
        QCOMPARE(kx::schema::Tables().size(), 14);
        // the settings store works on the opened school
        OptionsStore->WriteDBString(QStringLiteral("Test"), QStringLiteral("Wert"),
                                    QStringLiteral("gesetzt"));
        // A value written into the school's settings reads back while it is open, and reads back
        // again after reopening below.
        QCOMPARE(OptionsStore->ReadDBString(QStringLiteral("Test"), QStringLiteral("Wert"), QString()),
                 QStringLiteral("gesetzt"));
        // Taken before closing, to prove that a second opening of a complete school changes
        // nothing in its layout.
        const QStringList before = layoutSnapshot(db);

        // opening again finds everything and changes nothing
        QVERIFY(dmData->DBClose());
        // After closing, the state, the program flag and the caption all show no school, the
        // caption with the text for choosing one.
        QVERIFY(!dmData->State().open);
        QVERIFY(!ProgEnv->DBOpen);
        QCOMPARE(dmData->State().caption, QStringLiteral("QVS Kornalis - [Schule auswählen]"));
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        // An identical snapshot means the second opening added, dropped or restamped nothing.
        QCOMPARE(layoutSnapshot(dmData->DataBase()), before);
        QCOMPARE(OptionsStore->ReadDBString(QStringLiteral("Test"), QStringLiteral("Wert"), QString()),
                 QStringLiteral("gesetzt"));
    }

    void missingFolderIsCreated()
    {
        const QString name = newSchool();
        // The folder does not exist yet; the opening has to create it and then the database file
        // inside it.
        QVERIFY(!QFileInfo::exists(m_g->schoolDir(name)));
        QVERIFY(Globals::openLocal(name));
        QVERIFY(QFileInfo::exists(schoolFile(name)));
    }

    void missingTableIsAddedAndDataKept()
    {
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        // One pupil and one supplier row, so the check after reopening can tell a recreated empty
        // table from kept data.
        kxrows::pupil(QStringLiteral("Meier")).set(QStringLiteral("Vorname"), "Anna").insert(dmData->DataBase());
        dmData->DataBase().execute(QStringLiteral(
            "INSERT INTO LIEFERANTEN (ID, NAME1) VALUES ('Buchhandlung', 'Buchhandlung Lesezeichen')"));
        dmData->DBClose();
        {
            // The table is dropped while dmData has the school closed; the block ends the second
            // connection before the school is opened again.
            auto db = attachFile(schoolFile(name));
            db->execute(QStringLiteral("DROP TABLE LIEFERANTEN"));
        }
        RecordingPrompts log;
        // Only the missing table is created again, without a message.
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        FbConnection &db = dmData->DataBase();
        QVERIFY(db.tableExists(QStringLiteral("Lieferanten")));
        // The supplier table comes back empty and the pupil is still there: recreating one table
        // leaves the others alone.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM LIEFERANTEN")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'Meier'")), 1);
        QCOMPARE(dmData->tbBenutzer->recordCount(), 1);
        // Opened by hand because the supplier table is not among the tables the opening activates.
        dmData->tbLieferanten->open(); // the table object reads the new table
        QCOMPARE(dmData->tbLieferanten->recordCount(), 0);
    }

    // Every index the layout gained after 1.24 (without a new stamp) that a school lacks is
    // added at its next opening, without a message, on the same table and columns as in a new
    // school; the pupils stay.
    void missingIndexIsAdded_data()
    {
        // Each row drops one of these indexes and expects the opening to create it again
        // unchanged.
        QTest::addColumn<QString>("index");
        for (const char *index :
             {"IX_TITEL_TITEL_ID", "IX_BENUTZER_NAME_ID", "IX_KONTO_BUCHUNGSFOLGE", "IX_BENUTZER_SCHULFORM",
              "IX_TITEL_SYSTEMATIK_ID", "IX_TITEL_VERLAG_ID", "IX_TITEL_JAHRGANGSTUFE_ID",
              "IX_BENUTZER_KLASSE_ID", "IX_TITEL_JAHRGANG", "IX_BENUTZER_KLASSENNAME", "IX_TITEL_SCHULFORM"})
            QTest::newRow(index) << QString::fromLatin1(index);
    }
    void missingIndexIsAdded()
    {
        QFETCH(QString, index);
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        // The layout a new school gets, recorded before dropping the index, is what the opening
        // must restore.
        const QString made = indexLayout(dmData->DataBase(), index);
        QVERIFY2(!made.isEmpty(), qPrintable(index));
        // A pupil with a class, so the check after the rebuild shows that data rows survive the
        // added index.
        kxrows::pupil(QStringLiteral("Meier")).set(QStringLiteral("Klasse"), "5a").insert(dmData->DataBase());
        dmData->DBClose();
        {
            auto db = attachFile(schoolFile(name));
            // Dropped through a second connection while dmData has the school closed; the block
            // ends it before the reopening.
            db->execute(QStringLiteral("DROP INDEX ") + index); // a name of the fixed list above
            QCOMPARE(indexLayout(*db, index), QString());
        }
        RecordingPrompts log;
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        FbConnection &db = dmData->DataBase();
        // Same table, flags and columns in the same order as in a new school.
        QCOMPARE(indexLayout(db, index), made);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM BENUTZER WHERE NAME = 'Meier' AND KLASSE = '5a'")),
                 1);
    }

    // An index the layout gained is added only while no other connection has the school open
    // (another program cannot have it open at all: its opening is refused); until then the school
    // opens as before, without a message.
    void missingIndexWaitsForTheOtherConnections()
    {
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        dmData->DBClose();
        // Counts the catalog rows of that index: 0 while it is missing, 1 after it was added.
        const QString indexCount = QStringLiteral(
            "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_BENUTZER_SCHULFORM'");
        {
            // This second connection stays attached for the whole block, standing in for another
            // workstation that still has the school open.
            auto other = attachFile(schoolFile(name));
            other->execute(QStringLiteral("DROP INDEX IX_BENUTZER_SCHULFORM"));
            // An open read-only transaction on the other connection; the count below runs inside
            // it, keeping the table in use while dmData opens.
            FbTransaction reading(*other, FbIsolation::ReadCommittedReadOnly);
            QCOMPARE(count(*other, QStringLiteral("SELECT COUNT(*) FROM BENUTZER")), 0);
            RecordingPrompts log;
            // The opening still succeeds and shows nothing, but leaves the index missing while the
            // other connection is attached.
            QVERIFY(Globals::openLocal(name));
            QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
            QCOMPARE(count(dmData->DataBase(), indexCount), 0);
            // dmData closes before the other transaction is committed and the block ends, so the
            // next opening finds no other connection.
            dmData->DBClose();
            reading.commit();
        }
        RecordingPrompts log;
        // With nobody else attached, this opening adds the index without a message.
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QCOMPARE(count(dmData->DataBase(), indexCount), 1);
    }

    // ---- the upgrade of an older layout

    void olderStampIsUpgradedAndLeftClosed_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        // True builds the school from an old layout script; false makes a current school and only
        // rewrites its Benutzer stamp.
        QTest::addColumn<bool>("olderLayout"); // a real older layout, or only its stamp
        QTest::newRow("stamp 1.23") << 1 << 23 << false;
        QTest::newRow("stamp 2.0") << 2 << 0 << false;
        QTest::newRow("older layout 1.23") << 1 << 23 << true;
    }
    void olderStampIsUpgradedAndLeftClosed()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, olderLayout);
        const QString name = newSchool();
        // The older layout is built straight into a new database file in the folder, without the
        // data module ever opening it.
        if (olderLayout) {
            QVERIFY(QDir().mkpath(m_g->schoolDir(name)));
            FbConnection db;
            db.createDatabase(schoolFile(name), kxfbtest::fastCreate());
            // The script is found relative to the test sources; without it the test stops at the
            // open check below.
            QFile f(kxtest::sourceDir() + QStringLiteral("/../firebird/fixtures/older_layout_1_23.sql"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            db.executeScript(QString::fromUtf8(f.readAll()));
        } else {
            QVERIFY(Globals::openLocal(name));
            // A pupil written before the stamp is changed, counted after the upgrade to show that
            // data survives it.
            kxrows::pupil(QStringLiteral("Vorher")).insert(dmData->DataBase());
            dmData->DBClose();
            setStamp(name, major, minor);
        }

        // The hooks of the setup opening are dropped, so the check below sees only what the
        // upgrading opening called.
        m_hooks.clear();
        RecordingPrompts log;
        // An opening that upgrades returns false: it runs the upgrade and stops instead of
        // continuing to open the school.
        QVERIFY(!Globals::openLocal(name));
        // Exactly two dialogs: the warning that an upgrade is needed, then the report that it was
        // done.
        QCOMPARE(log.headings(), (QStringList{QStringLiteral("Datenbankupdate erforderlich"),
                                              QStringLiteral("Datenbankupdate ausgeführt")}));
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("W"));
        // The upgrade is shown as two repair steps, the first before the second.
        QVERIFY(log.waitTexts().contains(QStringLiteral("Datenbankreparatur: Schritt 1 von 2")));
        QVERIFY(log.waitTexts().indexOf(QStringLiteral("Datenbankreparatur: Schritt 2 von 2")) >
                log.waitTexts().indexOf(QStringLiteral("Datenbankreparatur: Schritt 1 von 2")));
        // None of the table-opening steps is reached and no loading hook runs, since the opening
        // stops after the upgrade.
        QVERIFY(!log.waitTexts().contains(QStringLiteral("Datenbanktabellen öffnen")));
        QVERIFY(m_hooks.isEmpty());
        // the database stays closed; the name stays so that the user opens it again
        QVERIFY(!dmData->State().open);
        QVERIFY(!dmData->DataBase().isConnected());
        QVERIFY(!ProgEnv->DBOpen);
        // The school's name stays set so the user can open the same school again straight away.
        QCOMPARE(ProgEnv->FAFileName, name);
        // After the upgrade the Benutzer stamp carries minor 24, the minor of the version text
        // "1.24".
        QCOMPARE(stampMinor(name), 24);

        // the next opening shows nothing (the recorder above sees every dialog)
        const qsizetype before = log.shown().size();
        QVERIFY(Globals::openLocal(name));
        QVERIFY2(log.shown().size() == before, qPrintable(log.dump()));
        // Only the stamp-only rows wrote the pupil "Vorher", so only they can count it.
        if (!olderLayout)
            QCOMPARE(count(dmData->DataBase(), QStringLiteral("SELECT COUNT(*) FROM BENUTZER")), 1);
    }

    // Files copied from a read-only medium: the repair makes every file and folder of the
    // school's folder writable for its owner again, subfolders included; run by the upgrade
    // at the opening, or on a closed school whose database file could not even be opened.
    void repairMakesTheSchoolsFilesWritable_data()
    {
        QTest::addColumn<bool>("atOpening");
        QTest::newRow("upgrade at the opening") << true;
        QTest::newRow("repair of a closed school") << false;
    }
    void repairMakesTheSchoolsFilesWritable()
    {
        QFETCH(bool, atOpening);
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        dmData->DBClose();
        setStamp(name, 1, 23);
        const QString dir = m_g->schoolDir(name);
        // A nested folder with a file, so the check covers subfolders and not only the top folder.
        const QString folder = dir + QStringLiteral("/Formulare/Leihscheine");
        const QString form = folder + QStringLiteral("/Leihschein.fr3");
        QVERIFY(QDir().mkpath(folder));
        QFile f(form);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<Formular/>");
        f.close();
        // Read permission for everyone and no write permission, as a copy from a read-only medium
        // leaves it.
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QStringList entries{form, folder};
        // In the closed-school row the database file itself is read-only as well, which keeps it
        // from being opened at all.
        if (!atOpening)
            entries << schoolFile(name); // such a database cannot be opened at all
        // Folders also keep the owner's execute permission so that they can still be entered and
        // their files reached; files get none.
        for (const QString &entry : entries)
            QVERIFY(QFile::setPermissions(entry, readOnly | (QFileInfo(entry).isDir() ? QFile::ExeOwner
                                                                                        : QFile::Permissions())));

        RecordingPrompts log;
        if (atOpening) {
            // The upgrade runs during the opening and returns false as in
            // olderStampIsUpgradedAndLeftClosed; its last dialog is the report that it was done.
            QVERIFY(!Globals::openLocal(name));
            QVERIFY2(log.headings().last() == QStringLiteral("Datenbankupdate ausgeführt"), qPrintable(log.dump()));
        } else {
            // The repair is given the school's folder and runs with no school open; its final
            // message and the dialogs are printed when it fails.
            const MaintenanceResult repair = dmData->DBRepair(dir);
            QVERIFY2(repair.ok(), qPrintable(repair.finalMessage() + log.dump()));
            QVERIFY(!dmData->DataBase().isConnected()); // left closed
        }
        // Every file and folder made read-only above is writable for its owner afterwards.
        for (const QString &entry : entries)
            QVERIFY2(QFileInfo(entry).permissions().testFlag(QFile::WriteOwner), qPrintable(entry));
        // Both ways end with the Benutzer stamp upgraded, and the next opening succeeds.
        QCOMPARE(stampMinor(name), 24);
        QVERIFY(Globals::openLocal(name));
        dmData->DBClose();
    }

    // The upgrade runs only while nobody else has the school open (its changes of the layout
    // fail on tables in use): another program is refused at the opening already, another
    // connection of this program makes the opening stop before the upgrade. Nothing is changed
    // until then; the next opening upgrades.
    void upgradeWaitsUntilNobodyElseHasTheSchool_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::addColumn<QString>("heading");
        // The heading each case expects: another program makes the opening itself fail, another
        // connection of this program stops it before the upgrade.
        QTest::newRow("another program") << true << QStringLiteral("Datenbankfehler: DBOP");
        QTest::newRow("another connection of this program")
            << false << QStringLiteral("Datenbank wird noch benutzt");
    }
    void upgradeWaitsUntilNobodyElseHasTheSchool()
    {
        QFETCH(bool, otherProgram);
        QFETCH(QString, heading);
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        dmData->DBClose();
        setStamp(name, 1, 23);
        QProcess program;
        std::unique_ptr<FbConnection> connection;
        // The other program is this executable run again with KX_DM_HOLD, which makes main run
        // holdMain on the school's file.
        if (otherProgram) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KX_DM_HOLD"), schoolFile(name));
            program.setProcessEnvironment(env);
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(program.waitForStarted(10000));
            // Waits until holdMain has written a whole line, so the opening below starts only
            // after the file is attached; a wait that times out leaves the loop, and the
            // comparison below fails.
            while (!program.canReadLine() && program.waitForReadyRead(60000)) {
            }
            const QString held = QString::fromLocal8Bit(program.readLine()).trimmed();
            QCOMPARE(held, QStringLiteral("held"));
        } else {
            // A second connection inside this process keeps the file attached while the data
            // module opens it.
            connection = attachFile(schoolFile(name));
        }

        {
            // one recorder at a time: two would race for the same dialog
            RecordingPrompts log;
            // The opening fails with a single dialog whose heading depends on the case.
            QVERIFY(!Globals::openLocal(name));
            QCOMPARE(log.headings(), QStringList{heading});
        }
        QVERIFY(!dmData->DataBase().isConnected());

        // Releases the second connection; in the other-program case the pointer is empty and this
        // does nothing.
        connection.reset();
        if (otherProgram) {
            // Closing the other program's input makes holdMain's read see end of file, detach and
            // exit with code 0.
            program.closeWriteChannel();
            QVERIFY(program.waitForFinished(60000));
            QCOMPARE(program.exitCode(), 0);
        }
        // The refused openings changed nothing: the stamp is still the one written by setStamp.
        QCOMPARE(stampMinor(name), 23); // nothing was changed
        RecordingPrompts afterwards;
        // With nobody else attached, this opening upgrades and, as every upgrading opening,
        // returns false.
        QVERIFY(!Globals::openLocal(name)); // now the upgrade runs
        QCOMPARE(afterwards.headings().last(), QStringLiteral("Datenbankupdate ausgeführt"));
        QCOMPARE(stampMinor(name), 24);
    }

    // ---- refused folders and failed steps

    void folderWithForeignTableFilesIsNotGivenAnEmptyDatabase_data()
    {
        QTest::addColumn<QString>("file");
        // Each row leaves a file that is not this program's database, so the folder is taken to
        // belong to other data.
        QTest::newRow("table file of an older version") << QStringLiteral("benutzer.dat");
        QTest::newRow("index file") << QStringLiteral("Titel.IDX");
        QTest::newRow("database file under another name") << QStringLiteral("Gymnasium.fdb");
    }
    void folderWithForeignTableFilesIsNotGivenAnEmptyDatabase()
    {
        QFETCH(QString, file);
        const QString name = newSchool();
        QVERIFY(QDir().mkpath(m_g->schoolDir(name)));
        // The foreign file is the only thing in the folder; no database file of this program
        // exists.
        QFile f(m_g->schoolDir(name) + u'/' + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("alte Tabellendaten");
        f.close();

        RecordingPrompts log;
        // The opening refuses with one error rather than putting an empty database beside the
        // existing files.
        QVERIFY(!Globals::openLocal(name));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: DBOP")});
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("E"));
        QVERIFY2(log.shown().at(0).text.contains(QStringLiteral("kann nicht geöffnet werden")),
                 qPrintable(log.dump()));
        // No database file is created, and the school's names are cleared, unlike the upgrade case
        // where the name stays.
        QVERIFY(!QFileInfo::exists(schoolFile(name)));
        QVERIFY(ProgEnv->FAFileName.isEmpty());
        QVERIFY(ProgEnv->FDataBase.isEmpty());
        QVERIFY(!dmData->State().open);
    }

    void damagedDatabaseFileGivesTheEngineCode()
    {
        const QString name = newSchool();
        QVERIFY(QDir().mkpath(m_g->schoolDir(name)));
        QFile f(schoolFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Forty thousand 'x' bytes are no valid database, so the engine rejects the file at
        // attaching.
        f.write(QByteArray(40000, 'x'));
        f.close();

        RecordingPrompts log;
        QVERIFY(!Globals::openLocal(name));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: DBOP")});
        // The text starts the way OpenErrorText formats an engine error with its code, as
        // openErrorTexts shows.
        QVERIFY2(log.shown().at(0).text.startsWith(QStringLiteral("Datenbankfehler ")),
                 qPrintable(log.dump()));
        QVERIFY(ProgEnv->FAFileName.isEmpty());
    }

    void nameThatLeavesTheDataFolderOpensNothing_data()
    {
        QTest::addColumn<QString>("name");
        // A name pointing to the data folder's parent, a path outside it, or no name at all.
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("path") << QStringLiteral("../Fremd");
        QTest::newRow("empty") << QString();
    }
    void nameThatLeavesTheDataFolderOpensNothing()
    {
        QFETCH(QString, name);
        // The parent folder's listing taken before the attempt; an equal listing afterwards shows
        // that nothing was created outside the data folder.
        const QStringList parentBefore = QDir(m_g->dataDir() + QStringLiteral("..")).entryList();
        RecordingPrompts log;
        QVERIFY(!Globals::openLocal(name));
        // Such a name is refused without any dialog and without connecting.
        QVERIFY(log.shown().isEmpty());
        QVERIFY(!dmData->DataBase().isConnected());
        QCOMPARE(QDir(m_g->dataDir() + QStringLiteral("..")).entryList(), parentBefore);
    }

    void storedSortOrders_data()
    {
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("benutzer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("pupilOrder");
        // The insertion order of the three pupils below, which the test expects when the primary
        // key orders the table.
        const QStringList byId{QStringLiteral("Zander"), QStringLiteral("Abel"), QStringLiteral("Müller")};
        QTest::newRow("both valid") << QStringLiteral("ixTitel") << QStringLiteral("ixName") << true
                                    << QStringList{QStringLiteral("Abel"), QStringLiteral("Müller"),
                                                   QStringLiteral("Zander")};
        QTest::newRow("primary key") << QString() << QString() << true << byId;
        // An index name that does not exist for titles.
        QTest::newRow("bad title order")
            << QStringLiteral("ixGibtEsNicht") << QStringLiteral("ixName") << false << byId;
        // "ixDatum" names the account order, not a pupil order, so it is invalid for the pupil
        // table.
        QTest::newRow("bad pupil order")
            << QStringLiteral("ixTitel") << QStringLiteral("ixDatum") << false << byId;
    }
    void storedSortOrders()
    {
        QFETCH(QString, titel);
        QFETCH(QString, benutzer);
        QFETCH(bool, valid);
        QFETCH(QStringList, pupilOrder);
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        for (const char *n : {"Zander", "Abel", "Müller"})
            kxrows::pupil(QString::fromUtf8(n)).insert(dmData->DataBase());
        dmData->DBClose();

        ProgEnv->TitelIndexName = titel;
        ProgEnv->BenutzerIndexName = benutzer;
        // A stored account order that the opening must replace with "ixDatum" in every row.
        ProgEnv->KontoIndexName = QStringLiteral("ixBenutzer");
        RecordingPrompts log;
        // Valid or not, the stored orders never stop the opening; an invalid one only adds a
        // dialog.
        QVERIFY(Globals::openLocal(name)); // a bad order never stops the opening
        QCOMPARE(ProgEnv->KontoIndexName, QStringLiteral("ixDatum"));
        if (valid) {
            QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
            QCOMPARE(dmData->tbTitel->indexName(), titel);
            QCOMPARE(dmData->tbBenutzer->indexName(), benutzer);
        } else {
            // One TBIX error; both stored orders are then cleared, in the tables and in the
            // settings, even in the row where the title order was valid.
            QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: TBIX")});
            QCOMPARE(log.shown().at(0).kind, QStringLiteral("E"));
            QVERIFY(!log.shown().at(0).text.isEmpty());
            QVERIFY(dmData->tbTitel->indexName().isEmpty());
            QVERIFY(dmData->tbBenutzer->indexName().isEmpty());
            QVERIFY(ProgEnv->TitelIndexName.isEmpty());
            QVERIFY(ProgEnv->BenutzerIndexName.isEmpty());
        }
        // Walks the pupil table in its current order, so the result shows which order the opening
        // applied.
        QStringList order;
        for (dmData->tbBenutzer->first(); !dmData->tbBenutzer->eof(); dmData->tbBenutzer->next())
            order << dmData->tbBenutzer->field(QStringLiteral("Name")).asString();
        QCOMPARE(order, pupilOrder);
    }

    void failingSettingsStepSkipsItsRest_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        // A failing settings step skips the rest of the settings loading but the templates are
        // still installed; in every row the opening ends with the school open.
        QTest::newRow("program settings")
            << QStringLiteral("LoadProgDataDB") << QStringLiteral("Datenbankfehler: DBSU")
            << QStringLiteral("E") << QStringLiteral("Einstellungen kaputt")
            << QStringList{QStringLiteral("LoadProgDataDB"), QStringLiteral("InstallFormTemplates")};
        // When the school data fails, loading the lending data is skipped as well.
        QTest::newRow("school data") << QStringLiteral("LoadSchuldaten")
                                     << QStringLiteral("Datenbankfehler: DBSU") << QStringLiteral("E")
                                     << QStringLiteral("Einstellungen kaputt")
                                     << QStringList{QStringLiteral("LoadProgDataDB"),
                                                    QStringLiteral("LoadSchuldaten"),
                                                    QStringLiteral("InstallFormTemplates")};
        // A failure while installing the templates is a warning with its own text, after all
        // loading steps have run.
        QTest::newRow("templates") << QStringLiteral("InstallFormTemplates")
                                   << QStringLiteral("Datenbankfehler: MF") << QStringLiteral("W")
                                   << QStringLiteral("Fehler beim Erstellen der Musterformulare")
                                   << QStringList{QStringLiteral("LoadProgDataDB"),
                                                  QStringLiteral("LoadSchuldaten"),
                                                  QStringLiteral("LoadAusleihdaten"),
                                                  QStringLiteral("InstallFormTemplates")};
    }
    void failingSettingsStepSkipsItsRest()
    {
        QFETCH(QString, failing);
        QFETCH(QString, code);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        // Records the hook and throws an engine error only for the one named in the row, so the
        // calls list shows how far the loading got.
        auto failAt = [this, failing](const QString &hook) {
            m_hooks << hook;
            if (hook == failing)
                throw FbError(FbErrorKind::Other, QStringLiteral("Einstellungen kaputt"));
        };
        // The lambdas copy failAt, which holds this, so they keep working for as long as the test
        // runs.
        dmData->Hooks.LoadProgDataDB = [=] { failAt(QStringLiteral("LoadProgDataDB")); };
        dmData->Hooks.LoadSchuldaten = [=] { failAt(QStringLiteral("LoadSchuldaten")); };
        dmData->Hooks.LoadAusleihdaten = [=] { failAt(QStringLiteral("LoadAusleihdaten")); };
        dmData->Hooks.InstallFormTemplates = [=] {
            failAt(QStringLiteral("InstallFormTemplates"));
            return true;
        };
        RecordingPrompts log;
        // The opening still succeeds; the failure shows up only as a dialog.
        QVERIFY(Globals::openLocal(newSchool()));
        QCOMPARE(log.headings(), QStringList{code});
        QCOMPARE(log.shown().at(0).kind, kind);
        // For the settings rows the dialog shows the thrown error's own message; the template row
        // has a fixed text.
        QCOMPARE(log.shown().at(0).text, text);
        QCOMPARE(m_hooks, calls);
        QVERIFY(dmData->State().open);
    }

    void readOnlyDatabaseOpensWithMessage120()
    {
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        dmData->DBClose();
        {
            // an index missing on a read-only school is not attempted (it could not be made)
            auto db = attachFile(schoolFile(name));
            db->execute(QStringLiteral("DROP INDEX IX_BENUTZER_SCHULFORM"));
        }
        QProcess gfix;
        // The engine's command-line tool switches the file to read-only mode; an exit code other
        // than 0 stops the test here.
        gfix.start(QStringLiteral("gfix"),
                   {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), schoolFile(name)});
        QVERIFY(gfix.waitForFinished(30000));
        QCOMPARE(gfix.exitCode(), 0);

        RecordingPrompts log;
        QVERIFY(Globals::openLocal(name));
        // Exactly one dialog, the read-only notice; the school opens and all three places report
        // read-only.
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbank schreibgeschützt (Hinweis 120)")});
        QVERIFY(ProgEnv->ReadOnly);
        QVERIFY(dmData->State().readOnly);
        QVERIFY(DBStatus->ReadOnly);
        dmData->DBClose();
        // ReadOnly is cleared by hand as well, since the flag outlives the closed school until
        // init runs again.
        ProgEnv->ReadOnly = false;
        QProcess back;
        // The file is switched back to read-write; this cleanup's exit code is not checked.
        back.start(QStringLiteral("gfix"),
                   {QStringLiteral("-mode"), QStringLiteral("read_write"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), schoolFile(name)});
        QVERIFY(back.waitForFinished(30000));
    }

    // ---- closing and choosing

    void choosingASchool()
    {
        const QString first = newSchool();
        const QString second = newSchool();
        // The second school is created first so that it already exists when it is chosen later;
        // the first one is the one left open.
        QVERIFY(Globals::openLocal(second));
        dmData->DBClose();
        QVERIFY(Globals::openLocal(first));
        // A typed password that must survive a cancelled choice and be cleared by a confirmed one.
        ProgEnv->Password = QStringLiteral("getippt");

        // cancelled: the dialog empties the name, the open school stays open
        dmData->Hooks.SelectDialog = [](const QString &) {
            DBServerLogin.DBName.clear();
            return false;
        };
        // A cancelled choice returns false and leaves the open school, its name and the password
        // as they were.
        QVERIFY(!dmData->DBSelect());
        QVERIFY(dmData->State().open);
        QCOMPARE(ProgEnv->FAFileName, first);
        QCOMPARE(ProgEnv->Password, QStringLiteral("getippt"));

        // chosen: closed, password forgotten, the chosen one opened
        QString shownDir;
        // The hook receives the data folder to list and returns the chosen school through the
        // login's session kind and database name.
        dmData->Hooks.SelectDialog = [&shownDir, second](const QString &dataDir) {
            shownDir = dataDir;
            DBServerLogin.SessionKind = QStringLiteral("L");
            DBServerLogin.DBName = second;
            return true;
        };
        RecordingPrompts log;
        QVERIFY(dmData->DBSelect());
        QCOMPARE(shownDir, m_g->dataDir());
        // The first wait text names the chosen school.
        QCOMPARE(log.waitTexts().value(0), second + QStringLiteral(" öffnen"));
        QVERIFY(dmData->State().open);
        QCOMPARE(ProgEnv->FAFileName, second);
        // The connection points at the chosen school's file, not at the one open before.
        QCOMPARE(dmData->DataBase().target(), schoolFile(second));
        QVERIFY(ProgEnv->Password.isEmpty());
    }

    void closingClosesEverything()
    {
        QVERIFY(Globals::openLocal(newSchool()));
        // A table and a query the opening leaves closed, opened here so that the check covers
        // everything the data module may have open.
        dmData->tbVerlage->open();
        dmData->Qy->setSql(QStringLiteral("SELECT COUNT(*) FROM BENUTZER"));
        dmData->Qy->open();
        // Connected before closing, so the signal emitted by DBClose is caught; at least one
        // emission is required, not exactly one.
        QSignalSpy changed(dmData, &TdmData::DBStateChanged);
        QVERIFY(dmData->DBClose());
        QVERIFY(changed.count() >= 1);
        for (FbTable *t : {dmData->tbTitel, dmData->tbBenutzer, dmData->tbBestand, dmData->tbVerlage})
            QVERIFY(!t->isActive());
        QVERIFY(!dmData->Qy->isOpen());
        QVERIFY(!dmData->DataBase().isConnected());
        QVERIFY(!ProgEnv->DBOpen);
        QVERIFY(!DBStatus->Open);
        // Closing with nothing open still returns true.
        QVERIFY(dmData->DBClose()); // nothing open: still fine
    }

    void backupDialogGetsTheNameOfTheClosedSchool()
    {
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        QString given;
        bool openDuringDialog = true;
        // Records the name the dialog gets and whether the school was still connected at that
        // moment.
        dmData->Hooks.BackupDialog = [&](const QString &dbName) {
            given = dbName;
            openDuringDialog = dmData->DataBase().isConnected();
        };
        // The backup closes the school before its dialog runs and leaves it closed afterwards.
        dmData->DBBackup();
        QCOMPARE(given, name);
        QVERIFY(!openDuringDialog);
        QVERIFY(!dmData->State().open);
    }

    void flushingBuffersOfAnOpenSchool()
    {
        QVERIFY(Globals::openLocal(newSchool()));
        RecordingPrompts log;
        // With a school open, flushing succeeds without any dialog.
        QVERIFY(dmData->DBFlushBuffers());
        QVERIFY(log.shown().isEmpty());
    }

    // ---- two program instances

    // Two programs share a school through a server: each reads what the other wrote while both
    // have it open. A program that opens the served school on the server's computer without the
    // network meanwhile is refused: the message under "Datenbankfehler: DBOP" names the server.
    void twoProcessesShareOneSchool()
    {
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        // A row written locally, before the server starts, which the child must see.
        dmData->tbBenutzer->append();
        dmData->tbBenutzer->setValue(QStringLiteral("Name"), QStringLiteral("Eltern"));
        QVERIFY(dmData->tbBenutzer->post());
        // This program lets go of the file before the server takes it over.
        dmData->DBClose();
        kxdmtest::Server server;
        QString error;
        QVERIFY2(serve(server, name, &error), qPrintable(error));
        // From here on this program is a client of the server, opening the school under its alias.
        useServedSchool(server.port(), QStringLiteral("Serv3r-Pw"));
        QVERIFY(dmData->DBOpen());

        int code = 0;
        // The child opens through the same server while this program stays connected, reads the
        // row written above and adds its own "Kind".
        QString out = runChild(name, server.port(), &code);
        QVERIFY2(code == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("parents=1")), qPrintable(out)); // it read our row

        // and we read its row while we stayed attached
        QVERIFY(dmData->DataBase().isConnected());
        // A refresh makes the table read the child's row, which this connection did not write.
        dmData->tbBenutzer->refresh();
        QVERIFY(dmData->tbBenutzer->locatePrefix(QStringLiteral("Name"), QStringLiteral("Kind")));
        // Two rows: the one written here and the child's.
        QCOMPARE(count(dmData->DataBase(), QStringLiteral("SELECT COUNT(*) FROM BENUTZER")), 2);

        // A child that opens the same file locally while it is served must be refused with exit
        // code 2.
        out = runChild(name, 0, &code);
        QVERIFY2(code == 2, qPrintable(out));
        // Only the start of the text is compared: it names the file and the server's process, and
        // the user name that follows depends on the machine.
        const QString refused =
            QStringLiteral(
                "open failed: [E] Datenbankfehler: DBOP | Die Datenbank %1 wird an diesem Computer von "
                "einem Datenbankserver bereitgestellt (Prozess %2 des Benutzers ")
                .arg(schoolFile(name))
                .arg(server.processId());
        QVERIFY2(out.startsWith(refused), qPrintable(out));
        QVERIFY(dmData->DBClose());
    }

    // ---- a network school

    void networkSchool_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("login accepted") << QStringLiteral("ok");
        QTest::newRow("login refused") << QStringLiteral("refused");
        QTest::newRow("no server") << QStringLiteral("noserver");
    }
    void networkSchool()
    {
        QFETCH(QString, mode);
        // the school the server serves: made by the program as a local school first
        static QString served;
        if (served.isEmpty()) {
            served = newSchool();
            QVERIFY(Globals::openLocal(served));
            kxrows::pupil(QStringLiteral("Netz")).insert(dmData->DataBase());
            dmData->DBClose();
        }
        // Each row starts its own server on the school and stops it at the end.
        kxdmtest::Server server;
        QString error;
        QVERIFY2(serve(server, served, &error), qPrintable(error));

        // "noserver" points at a free port where nothing listens; "refused" keeps the right server
        // but sends a wrong password.
        useServedSchool(mode == QLatin1String("noserver") ? kxdmtest::Server::freePort() : server.port(),
                        mode == QLatin1String("refused") ? QStringLiteral("falsch") : QStringLiteral("Serv3r-Pw"));

        RecordingPrompts log;
        const bool opened = dmData->DBOpen();
        if (mode == QLatin1String("ok")) {
            QVERIFY2(opened, qPrintable(log.dump()));
            QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
            // The opening's first wait text names the server's alias, not the school's folder.
            QCOMPARE(log.waitTexts().first(), QStringLiteral("Schule wird geöffnet"));
            const TQVDBOpenState s = dmData->State();
            QVERIFY(s.open);
            QVERIFY(s.network);
            // A network school's folder is shown as server, port and alias.
            QCOMPARE(s.folder, QStringLiteral("127.0.0.1/%1:Schule").arg(server.port()));
            QCOMPARE(GetSessionKind(dmData->DataBase()), QStringLiteral("R"));
            // A network school uses the templates of the default data folder, since it has no
            // local folder of its own.
            QCOMPARE(ProgEnv->TemplateDir(), ProgEnv->DefaultDataDir() + QStringLiteral("Formulare/"));
            QVERIFY(dmData->tbBenutzer->locatePrefix(QStringLiteral("Name"), QStringLiteral("Netz")));
            QVERIFY(dmData->DBClose());
        } else {
            QVERIFY(!opened);
            QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: DBOP")});
            QCOMPARE(log.shown().at(0).kind, QStringLiteral("E"));
            // Only the message text differs between a wrong login and a missing server; both fail
            // under DBOP and clear the names.
            QCOMPARE(
                log.shown().at(0).text,
                mode == QLatin1String("refused")
                    ? QStringLiteral("Zugangsdaten ungültig")
                    : QStringLiteral("Keine Verbindung zum Datenbankserver möglich. Bitte Zugangsdaten und "
                                     "Netzwerkverbindung kontrollieren."));
            QVERIFY(!dmData->State().open);
            QVERIFY(ProgEnv->FAFileName.isEmpty());
            QVERIFY(ProgEnv->FDataBase.isEmpty());
        }
        server.stop();
    }

    // A desk does not upgrade the layout of a network school (its login has the school's data
    // only): it says where that is done, leaves the school closed and unchanged.
    void networkSchoolWithAnOlderLayoutIsLeftToTheServingMachine()
    {
        const QString served = newSchool();
        QVERIFY(Globals::openLocal(served));
        dmData->DBClose();
        // The stamp is rewritten before the server starts, while the file is still reachable
        // locally.
        setStamp(served, 1, 20);
        kxdmtest::Server server;
        QString error;
        QVERIFY2(serve(server, served, &error), qPrintable(error));
        useServedSchool(server.port(), QStringLiteral("Serv3r-Pw"));

        RecordingPrompts log;
        QVERIFY(!dmData->DBOpen());
        // A single FVS error whose text says the upgrade is done on the machine that serves the
        // school.
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: FVS")});
        QVERIFY2(log.shown().at(0).text.contains(QLatin1String("auf dem Rechner, der die Schule freigibt")),
                 qPrintable(log.dump()));
        QVERIFY(!dmData->State().open);
        server.stop();
        // Read after the server stopped: minor 20 shows that the refused opening changed nothing.
        QCOMPARE(stampMinor(served), 20);
    }

    // At a network desk the school is repaired and optimised on the machine that serves it: the
    // routine refuses under the name of the work (no error of the database), the caller sees
    // the step failed, and the open school stays open.
    void networkSchoolIsRepairedWhereItIsServed_data()
    {
        QTest::addColumn<bool>("repair");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("step");
        // Each row gives the heading of the work and the single step reported as failed.
        QTest::newRow("repair") << true << QStringLiteral("Datenbank reparieren") << QStringLiteral("Prüfung");
        QTest::newRow("optimise") << false << QStringLiteral("Datenbank optimieren") << QStringLiteral("DBO 1");
    }
    void networkSchoolIsRepairedWhereItIsServed()
    {
        QFETCH(bool, repair);
        QFETCH(QString, heading);
        QFETCH(QString, step);
        const QString served = newSchool();
        QVERIFY(Globals::openLocal(served));
        dmData->DBClose();
        kxdmtest::Server server;
        QString error;
        QVERIFY2(serve(server, served, &error), qPrintable(error));
        useServedSchool(server.port(), QStringLiteral("Serv3r-Pw"));
        QVERIFY(dmData->DBOpen());

        RecordingPrompts log;
        // Both routines get the folder the data module reports for the open network school.
        const MaintenanceResult result =
            repair ? dmData->DBRepair(dmData->DBDir()) : dmData->DBOptimize(dmData->DBDir());
        QCOMPARE(log.headings(), QStringList{heading});
        // A warning with a fixed text that says where the work is done, not an error of the
        // database.
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("W"));
        QCOMPARE(log.shown().at(0).text,
                 QStringLiteral("Eine Schule im Netzwerk wird auf dem Rechner repariert und optimiert, der sie "
                                "freigibt: Beenden Sie dort die Netzwerkfreigabe und wählen Sie im Programm "
                                "\"Datei>Datensicherung\", Seite \"Reparieren\"."));
        // The result names exactly one failed step, while the school stays open and networked.
        QCOMPARE(result.failedSteps(), QStringList{step});
        QVERIFY(dmData->State().open);
        QVERIFY(dmData->State().network);
        QVERIFY(dmData->DBClose());
        server.stop();
    }

    void lostServerConnectionIsReportedAndClosed()
    {
        QVERIFY(Globals::openLocal(newSchool()));
        RecordingPrompts log;
        // A lock timeout is not a lost connection: false and no dialog, and the school stays
        // connected.
        QVERIFY(!dmData->HandleConnectionLoss(FbError(FbErrorKind::LockTimeout, QStringLiteral("x"))));
        QVERIFY(log.shown().isEmpty());
        // A lost connection returns true, shows the SRTO warning and leaves the school
        // disconnected.
        QVERIFY(dmData->HandleConnectionLoss(FbError(FbErrorKind::ConnectionLost, QStringLiteral("weg"))));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: SRTO")});
        QCOMPARE(log.shown().at(0).text, QStringLiteral("Verbindung zum Datenbankserver unterbrochen"));
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("W"));
        QVERIFY(!dmData->DataBase().isConnected());
    }

    void dataServiceOfTheMainWindow()
    {
        // The service reports a closed state before any school is opened and works on the global
        // data module.
        TQVDataModuleService svc;
        QVERIFY(!svc.State().open);
        QCOMPARE(svc.DBType(), QStringLiteral("Schule"));
        const QString name = newSchool();
        QVERIFY(Globals::openLocal(name));
        // Inserted directly into the database in the order Zebra, Atlas, so the table sees them
        // only after RefreshTitel.
        for (const char *t : {"Zebra", "Atlas"})
            kxrows::title(QString::fromLatin1(t)).insert(dmData->DataBase());
        svc.RefreshTitel();
        QCOMPARE(dmData->tbTitel->recordCount(), 2);
        const TQVDBState s = svc.State();
        QVERIFY(s.open);
        QVERIFY(!s.network);
        QCOMPARE(s.name, name);
        QCOMPARE(s.folder, m_g->schoolDir(name));

        // a sort order from the menu: kept in the settings, the table read in that order
        svc.SetTitelIndexName(QStringLiteral("ixTitel"));
        // The chosen order is stored in the settings and applied to the title table.
        QCOMPARE(ProgEnv->TitelIndexName, QStringLiteral("ixTitel"));
        // Under the title order the first row is "Atlas", the title inserted second, whose ID the
        // check expects to be 2.
        dmData->tbTitel->first();
        int id = 0;
        QString titel;
        QVERIFY(svc.CurrentTitel(&id, &titel));
        QCOMPARE(titel, QStringLiteral("Atlas"));
        QCOMPARE(id, 2);
        RecordingPrompts log;
        // An unknown order gives the TBIX error and keeps the previous order in the settings,
        // unlike an invalid stored order at opening, which clears it.
        svc.SetTitelIndexName(QStringLiteral("ixGibtEsNicht"));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: TBIX")});
        QCOMPARE(ProgEnv->TitelIndexName, QStringLiteral("ixTitel"));

        // After closing, both current-record queries report -1 and CurrentTitel returns false.
        QVERIFY(svc.DBClose());
        QVERIFY(!svc.State().open);
        QVERIFY(!svc.CurrentTitel(&id, &titel));
        QCOMPARE(id, -1);
        QCOMPARE(svc.CurrentBuchungID(), -1);
    }

    // ---- names and texts

    void openErrorTexts_data()
    {
        QTest::addColumn<int>("kind");
        // The engine's codes of the error; the first is also passed as the error's main code.
        QTest::addColumn<QList<long>>("gds");
        QTest::addColumn<QString>("text");
        // A permission error gets a short text followed by the engine's own message in small
        // print.
        QTest::newRow("no permission")
            << int(FbErrorKind::NoPermission) << QList<long>{335544352L}
            << QStringLiteral("Datenbankfehler - Zugriff verweigert<br><br><small>"
                              "Meldung der Datenbank (335544352): eigener Text</small>");
        // Too many connections gives a fixed text without the engine's message.
        QTest::newRow("too many") << int(FbErrorKind::TooManyConnections) << QList<long>{335544744L}
                                  << QStringLiteral(
                                         "Max. zulässige Anzahl gleichzeitiger Verbindungen zum "
                                         "Datenbankserver überschritten. Bitte warten Sie bis andere "
                                         "Anwender Verbindungen freigeben.");
        // A file that is not a database names the engine's code, a German reason and then the
        // engine's message.
        QTest::newRow("other engine error: a German reason, not only the number")
            << int(FbErrorKind::NotADatabase) << QList<long>{335544323L}
            << QStringLiteral(
                   "Datenbankfehler 335544323: Die Schule konnte nicht geöffnet werden. Die Datei ist "
                   "keine Datenbank dieses Programms oder sie ist beschädigt.<br><br><small>Meldung "
                   "der Datenbank (335544323): eigener Text</small>");
        // "Invalid connection string / Cannot transliterate character between character sets"
        QTest::newRow("a path the engine cannot convert: the reason, not a refused change")
            << int(FbErrorKind::Other) << QList<long>{335544972L, 335544565L}
            << QStringLiteral(
                   "Datenbankfehler 335544972: Die Schule konnte nicht geöffnet werden. Der Pfad der "
                   "Datenbankdatei enthält Zeichen (zum Beispiel Umlaute), die die Datenbank-Engine mit "
                   "der Spracheinstellung des Systems nicht verarbeiten kann. Eine Spracheinstellung "
                   "mit UTF-8 (zum Beispiel de_DE.UTF-8) behebt das.<br><br><small>Meldung der "
                   "Datenbank (335544972): eigener Text</small>");
        // A code with no text of its own still gets a German sentence and the engine's message.
        QTest::newRow("engine error of no known kind")
            << int(FbErrorKind::Other) << QList<long>{335544344L}
            << QStringLiteral(
                   "Datenbankfehler 335544344: Die Schule konnte nicht geöffnet werden. Die "
                   "Datenbank-Engine hat das Öffnen der Datenbank abgelehnt.<br><br><small>Meldung "
                   "der Datenbank (335544344): eigener Text</small>");
        // With no engine codes the error comes from the program, and its own message is the whole
        // text.
        QTest::newRow("error of the program")
            << int(FbErrorKind::IoError) << QList<long>{} << QStringLiteral("eigener Text");
    }
    void openErrorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QList<long>, gds);
        QFETCH(QString, text);
        // gds.value(0, 0L) gives 0 as the main code when the list is empty, as in the last row.
        QCOMPARE(TdmData::OpenErrorText(
                     FbError(FbErrorKind(kind), QStringLiteral("eigener Text"), gds.value(0, 0L), gds)),
                 text);
    }

    void statusIdentity()
    {
        // The fixed identity of the data module's status, with the version text whose minor, 24,
        // the upgrade tests read back from the stamps.
        QCOMPARE(DBStatus->DBTitle, QStringLiteral("Lernmittel"));
        QCOMPARE(DBStatus->DBType, QStringLiteral("Schule"));
        QCOMPARE(DBStatus->DBBackupCode, QStringLiteral("qvs_lernmittel"));
        QCOMPARE(DBStatus->VersionText(), QStringLiteral("1.24"));
        QCOMPARE(DBStatus->RecordCount, 0);
        // -1 means no account is selected.
        QCOMPARE(dmData->BuchungKonto, -1);
    }
};

int main(int argc, char *argv[])
{
    // The second program instance of twoProcessesShareOneSchool, and the program that holds a
    // school in upgradeWaitsUntilNobodyElseHasTheSchool, run this executable again.
    QCoreApplication app(argc, argv);
    // The environment variable decides the role before any test runs, so the child and holding
    // instances never execute the test class.
    if (qEnvironmentVariableIsSet("KX_DM_CHILD"))
        return childMain();
    if (qEnvironmentVariableIsSet("KX_DM_HOLD"))
        return holdMain();
    // Without either variable this process is the test run itself.
    TestDataModule tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_datamodule.moc"
