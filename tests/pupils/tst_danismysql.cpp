// The reader of the DaNiS database against a real MariaDB server that the test starts itself
// (a private data folder in a temporary folder, a private socket and a reserved 127.0.0.1
// port) with a small schema of the DaNiS tables: the pupils of the current school year with
// their addresses, contacts, guardians and codes, and the refused login. A server that cannot
// start fails the test.

#include "base/childprocess.h"
#include "pupils/import/danismysql.h"
#include "pupils/import/pupilstaging.h"
#include "support_fb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest/QTest>

#include <unistd.h>

namespace {

const char *const kSchema[] = {
    "CREATE DATABASE danis CHARACTER SET utf8mb4",
    "USE danis",
    "CREATE TABLE schuljahr (Id INT PRIMARY KEY, Bezeichnung VARCHAR(20), Aktuell TINYINT)",
    "CREATE TABLE schulform (Id INT PRIMARY KEY, Kuerzel VARCHAR(20))",
    "CREATE TABLE schulgliederung (Id INT PRIMARY KEY, SchulformID INT)",
    "CREATE TABLE lehrer (Id INT PRIMARY KEY, Kuerzel VARCHAR(10))",
    "CREATE TABLE gruppe (Id INT PRIMARY KEY, Bezeichnung VARCHAR(20), Jahrgangsstufe INT, LehrerId1 INT)",
    "CREATE TABLE konfession (Id INT PRIMARY KEY, Bezeichnung VARCHAR(40))",
    "CREATE TABLE landiso (Id INT PRIMARY KEY, Code VARCHAR(40))",
    "CREATE TABLE ort (Id INT PRIMARY KEY, PLZ VARCHAR(10), Name VARCHAR(60), Ortsteil VARCHAR(60))",
    "CREATE TABLE person (Id INT PRIMARY KEY, IdentNummer VARCHAR(20), Nachname VARCHAR(60), Vornamen VARCHAR(60),"
    " Rufname VARCHAR(60), Geschlecht VARCHAR(10), Geburtsdatum DATE, Geburtsort VARCHAR(60), KonfessionId INT,"
    " StaatsangehoerigkeitId INT)",
    "CREATE TABLE schueler (Id INT PRIMARY KEY, Ersteinschuljahr INT, Aufnahmedatum DATE, VonSchule VARCHAR(60),"
    " Abgangsdatum DATE, NachSchule VARCHAR(60), Fahrschueler TINYINT, Wiederholer VARCHAR(20))",
    "CREATE TABLE jahrgangsdaten (Id INT PRIMARY KEY, SchuelerId INT, GruppeId INT, SchulgliederungId INT, SchuljahrId INT)",
    "CREATE TABLE bild (Id INT PRIMARY KEY, Data BLOB)",
    "CREATE TABLE adresse (Id INT PRIMARY KEY, PersonId INT, Hauptwohnsitz TINYINT, Strasse VARCHAR(60), OPNV VARCHAR(40),"
    " OrtId INT)",
    "CREATE TABLE kontakt (Id INT PRIMARY KEY, PersonId INT, Art INT, Adresse VARCHAR(80))",
    "CREATE TABLE verantwortlicher (Id INT PRIMARY KEY, SchuelerId INT, PersonId INT, Erziehungsberechtigt TINYINT, Art INT)",
    "INSERT INTO schuljahr VALUES (1, '2020/21', 0), (2, '2021/22', 1)",
    "INSERT INTO schulform VALUES (1, 'RS'), (2, 'GS')",
    "INSERT INTO schulgliederung VALUES (1, 1), (2, 2)",
    "INSERT INTO lehrer VALUES (1, 'KÖH')",
    "INSERT INTO gruppe VALUES (1, '5a', 5, 1), (2, '4c', 4, 1)",
    "INSERT INTO konfession VALUES (1, 'katholisch'), (2, 'Islam')",
    "INSERT INTO landiso VALUES (1, 'Deutschland'), (2, 'TR')",
    "INSERT INTO ort VALUES (1, '30159', 'Hannover', 'Mitte')",
    "INSERT INTO person VALUES"
    " (1, 'ID-1', 'Müller', 'Jürgen Paul', 'Jürgen', 'männlich', '2011-04-03', 'Göttingen', 1, 1),"
    " (2, 'ID-2', 'Öztürk', '', 'Ayşe', 'w', '2011-05-06', NULL, 2, 2),"
    " (3, 'ID-3', 'Alt', 'Nur', 'Nur', 'w', '2010-01-01', NULL, NULL, NULL),"
    " (10, NULL, 'Müller', 'Hans', 'Hans', 'm', NULL, NULL, NULL, NULL),"
    " (11, NULL, 'Schmidt-Müller', 'Eva', 'Eva', 'w', NULL, NULL, NULL, NULL)",
    "INSERT INTO schueler VALUES (1, 2017, '2021-08-01', 'GS Mitte', NULL, NULL, 1, '3'),"
    " (2, 2017, NULL, NULL, NULL, NULL, 0, NULL), (3, 2016, NULL, NULL, NULL, NULL, 0, NULL)",
    "INSERT INTO jahrgangsdaten VALUES (1, 1, 1, 1, 2), (2, 2, 1, 1, 2), (3, 3, 2, 2, 1)",
    "INSERT INTO bild VALUES (1, X'FFD8FFE0')",
    "INSERT INTO adresse VALUES (1, 1, 1, 'Ring 2', 'Linie 4', 1), (2, 1, 0, 'Nebenweg 9', NULL, 1)",
    "INSERT INTO kontakt VALUES (1, 1, 0, '0511 1'), (2, 1, 1, 'm@x.de'), (3, 1, 3, '0511 9'), (4, 2, 0, '0511 2')",
    "INSERT INTO verantwortlicher VALUES (1, 1, 10, 1, 1), (2, 1, 11, 1, 0), (3, 2, 11, 0, 0)",
    "CREATE USER 'schule'@'127.0.0.1' IDENTIFIED BY 'Kennwort-1'",
    "GRANT SELECT ON danis.* TO 'schule'@'127.0.0.1'",
};

// Searches the PATH first, then /usr/sbin and /usr/bin, because server programs often lie in sbin
// outside a normal user's PATH; returns an empty string when neither search finds the program.
QString findProgram(const QString &name)
{
    QString p = QStandardPaths::findExecutable(name);
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return p;
}

// Returns at most the last 3000 bytes, or an empty string when the file cannot be opened, so a
// failure message stays short.
QString readLog(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
}

} // namespace

// One server serves every test function: initTestCase starts it and cleanupTestCase stops it, and
// its data, socket, pid file and log all live in m_dir.
class TestDanisMySql : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Must outlive the test functions, so it is a member rather than a local in initTestCase.
    QProcess m_server;
    // Stays 0 until initTestCase reserves a port; the readers connect to it over TCP.
    int m_port = 0;

    // Resolves a name inside the temporary folder, e.g. "mysql.sock" becomes that folder plus
    // "/mysql.sock".
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Only school form RS is wanted, so pupil 3, whose class belongs to GS, is also outside the
    // filter.
    TQVPupilImportContext context()
    {
        TQVPupilImportContext c;
        c.schulformen = "RS";
        c.schuljahr = "2021/2022";
        return c;
    }

private slots:
    // The order matters: driver and programs are checked, a port is reserved, the data folder is
    // initialised, the server is started, the socket is awaited, and only then is the schema
    // loaded.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QSqlDatabase::isDriverAvailable("QMYSQL"), "the Qt MySQL driver is not installed");
        // Prefers the MariaDB program names and falls back to the MySQL names of older packages.
        const QString server = findProgram("mariadbd").isEmpty() ? findProgram("mysqld") : findProgram("mariadbd");
        const QString install = findProgram("mariadb-install-db").isEmpty() ? findProgram("mysql_install_db")
                                                                             : findProgram("mariadb-install-db");
        QVERIFY2(!server.isEmpty() && !install.isEmpty(), "the MariaDB server is not installed");
        m_port = kxfbtest::ReservePort();
        QVERIFY(m_port > 0);
        // The server refuses to run as root unless --user names root, so root is passed when
        // running as root and otherwise the current user.
        const QString user = geteuid() == 0 ? QStringLiteral("root") : qEnvironmentVariable("USER");
        QProcess init;
        init.setProcessChannelMode(QProcess::MergedChannels);
        // --no-defaults keeps any system option file out. --skip-name-resolve makes grants match
        // the address 127.0.0.1. The normal root method lets the socket login below work without a
        // password.
        init.start(install, {"--no-defaults", "--datadir=" + path("data"), "--user=" + user,
                             "--auth-root-authentication-method=normal", "--skip-test-db", "--skip-name-resolve"});
        // Initialising may take up to three minutes; on failure the message carries the tail of
        // the merged output.
        QVERIFY2(init.waitForFinished(180000) && init.exitCode() == 0, init.readAll().right(3000).constData());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        PrepareChildProcess(m_server); // a school of the test must not stay open in the server
        // Socket, pid file and error log stay inside the temporary folder, and the server listens
        // only on 127.0.0.1. A small buffer pool and no binary log keep the server light.
        m_server.start(server, {"--no-defaults", "--datadir=" + path("data"), "--socket=" + path("mysql.sock"),
                                "--port=" + QString::number(m_port), "--bind-address=127.0.0.1", "--user=" + user,
                                "--skip-name-resolve", "--pid-file=" + path("mysqld.pid"), "--log-error=" + path("error.log"),
                                "--innodb-buffer-pool-size=16M", "--skip-log-bin"});
        // A started process is not yet accepting connections; the loop below waits for that.
        QVERIFY2(m_server.waitForStarted(30000), qPrintable(m_server.errorString()));
        // ready when a connection on the private socket succeeds
        {
            // A named connection can be removed by name at the end without touching the default
            // connection.
            QSqlDatabase root = QSqlDatabase::addDatabase("QMYSQL", "root");
            root.setUserName("root");
            root.setConnectOptions("UNIX_SOCKET=" + path("mysql.sock"));
            // Polls for up to two minutes, and stops early once the server process has exited, so
            // a crashed server does not use up the timeout.
            QTRY_VERIFY2_WITH_TIMEOUT(m_server.state() != QProcess::Running || root.open(), "the server is not ready", 120000);
            // Distinguishes a dead server from a ready one and puts the tail of its error log into
            // the message.
            QVERIFY2(m_server.state() == QProcess::Running, qPrintable(readLog(path("error.log"))));
            QSqlQuery q(root);
            // Each statement must succeed; the message names the statement and the server's error.
            for (const char *sql : kSchema)
                QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(QString::fromUtf8(sql) + ": " + q.lastError().text()));
            // The block ends here so the root handle is gone before removeDatabase; a connection
            // still held elsewhere makes removal warn.
            root.close();
        }
        QSqlDatabase::removeDatabase("root");
    }

    // Ask the server to shut down cleanly first, and kill it only after a minute.
    void cleanupTestCase()
    {
        if (m_server.state() == QProcess::Running) {
            m_server.terminate();
            if (!m_server.waitForFinished(60000))
                m_server.kill();
            // Waits once more after a kill so the process has ended before the QProcess member is
            // destroyed.
            m_server.waitForFinished(10000);
        }
    }

    void pupilsOfTheCurrentYear()
    {
        // Connects over TCP with the read-only user and the reserved port, not over the root
        // socket.
        TQVDanisMySqlReader reader(context(), {"127.0.0.1", m_port, "danis", "schule", "Kennwort-1"});
        QVERIFY(reader.CanRead(QString()));
        TQVPupilStaging staging;
        QVERIFY(staging.Open());
        TQVImportRun run;
        QVERIFY(reader.Read(QString(), staging, run));
        // Any message is a failure; the first one is shown.
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.value(0).text));
        const QList<TQVStagingLine> lines = staging.Lines({});
        QCOMPARE(lines.size(), 2); // not the pupil of last year
        // Relies on the staging order: Müller first, Öztürk second.
        const TQVImportRow m = staging.Row(lines.at(0).id);
        const TQVImportRow o = staging.Row(lines.at(1).id);
        // Null becomes "<null>", so a missing value cannot be confused with an empty string.
        auto v = [](const TQVImportRow &r, const char *c) {
            const QVariant x = r.value(QString::fromLatin1(c));
            return x.isNull() ? QString("<null>") : x.toString();
        };
        QCOMPARE(v(m, "Name"), QString("Müller"));
        QCOMPARE(v(m, "Vorname"), QString("Jürgen Paul"));
        QCOMPARE(v(m, "Rufname"), QString("Jürgen"));
        // The stored value "männlich" arrives as M; "w" becomes W for Öztürk.
        QCOMPARE(v(m, "Geschlecht"), QString("M"));
        QCOMPARE(v(m, "Geburtsdatum"), QString("2011-04-03"));
        // "Deutschland" becomes DE, while the code "TR" stays TR.
        QCOMPARE(v(m, "Staat"), QString("DE"));
        // "katholisch" becomes RK and "Islam" becomes IS.
        QCOMPARE(v(m, "Religion"), QString("RK"));
        QCOMPARE(v(m, "Klasse"), QString("5a"));
        QCOMPARE(v(m, "Stufe"), QString("5"));
        QCOMPARE(v(m, "Schulform"), QString("RS"));
        // The teacher comes from the class's LehrerId1.
        QCOMPARE(v(m, "Klassenlehrer"), QString("KÖH"));
        QCOMPARE(v(m, "Strasse"), QString("Ring 2")); // the main residence
        QCOMPARE(v(m, "Linie"), QString("Linie 4"));
        QCOMPARE(v(m, "PLZ"), QString("30159"));
        QCOMPARE(v(m, "Ortsteil"), QString("Mitte"));
        // Contact Art 0 gives Telefon, 1 gives EMail, 3 gives Fax.
        QCOMPARE(v(m, "Telefon"), QString("0511 1"));
        QCOMPARE(v(m, "EMail"), QString("m@x.de"));
        QCOMPARE(v(m, "Fax"), QString("0511 9"));
        // Person 10 is 'm' and becomes Herr; person 11 is 'w' and becomes Frau, as second
        // guardian.
        QCOMPARE(v(m, "EB1Anrede") + "|" + v(m, "EB1Name") + "|" + v(m, "EB1Vorname"), QString("Herr|Müller|Hans"));
        QCOMPARE(v(m, "EB2Anrede") + "|" + v(m, "EB2Name"), QString("Frau|Schmidt-Müller"));
        QCOMPARE(v(m, "Einschuljahr"), QString("2017"));
        QCOMPARE(v(m, "Zugangdatum"), QString("2021-08-01"));
        QCOMPARE(v(m, "MFahrschueler"), QString("1"));
        QCOMPARE(m.value("Bild").toByteArray(), QByteArray("\xFF\xD8\xFF\xE0", 4));
        // a pupil without first names takes the call name; not a guardian with custody: none
        QCOMPARE(v(o, "Name"), QString("Öztürk"));
        QCOMPARE(v(o, "Vorname"), QString("Ayşe"));
        QCOMPARE(v(o, "Geschlecht"), QString("W"));
        QCOMPARE(v(o, "Staat"), QString("TR"));
        QCOMPARE(v(o, "Religion"), QString("IS"));
        // Pupil 2's only guardian row has Erziehungsberechtigt 0, so no guardian is taken.
        QCOMPARE(v(o, "EB2Name"), QString("<null>"));
        // Person 2 has no adresse rows.
        QCOMPARE(v(o, "Strasse"), QString("<null>"));
    }

    // Same server and user, but the wrong password: Read must fail, stage no rows and report the
    // connection error first.
    void refusedLogin()
    {
        TQVDanisMySqlReader reader(context(), {"127.0.0.1", m_port, "danis", "schule", "falsch"});
        TQVPupilStaging staging;
        QVERIFY(staging.Open());
        TQVImportRun run;
        QVERIFY(!reader.Read(QString(), staging, run));
        QCOMPARE(staging.RowCount(), 0);
        QVERIFY2(run.messages.value(0).text.startsWith("Keine Verbindung zur Datenbank möglich"),
                 qPrintable(run.messages.value(0).text));
    }
};

QTEST_GUILESS_MAIN(TestDanisMySql)
#include "tst_danismysql.moc"
