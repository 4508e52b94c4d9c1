// ZIP backups of a school: the archive's name, comment and entries, the round trip into an
// empty data folder and over an existing school, a backup taken while another connection
// writes, and the restores that must leave every file as it was (cancel, damaged archive,
// foreign comment, entries leaving the data folder). Backups and restored files are no more
// open than the school's database (read as another local user where the test runs as root),
// and a replaced backup keeps its owner and group.

#include "domain/backup/zipbackup.h"
#include "domain/data.h"
#include "firebird/enginebackup.h"
#include "firebird/fbconnection.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "domain/qvprog.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <zip.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const QByteArray kCode("qvs_lernmittel");

// Every file below a folder with the hash of its content (relative path -> hash).
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files.insert(QDir(dir).relativeFilePath(f), kxtest::fileHash(f));
    }
    return files;
}

struct stat statOf(const QString &file)
{
    struct stat st = {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st;
}

bool writeFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int pupils(const QString &dbFile)
{
    FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
    db.attachLocal(dbFile);
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
}

struct ArchiveContent
{
    QByteArray comment;
    QStringList names;
};

ArchiveContent readArchive(const QString &file)
{
    ArchiveContent c;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!za)
        return c;
    int len = 0;
    const char *com = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
    c.comment = QByteArray(com, len);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        c.names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return c;
}

// A ZIP file of our own making: entries (name -> content) and a comment.
bool writeZip(const QString &file, const QList<QPair<QByteArray, QByteArray>> &entries, const QByteArray &comment)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        if (!src || zip_file_add(za, e.first.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW) < 0) {
            zip_discard(za);
            return false;
        }
    }
    zip_set_archive_comment(za, comment.constData(), zip_uint16_t(comment.size()));
    return zip_close(za) == 0;
}

// Writes pairs of rows, each pair in one transaction, until stopped: a consistent copy holds
// only whole pairs.
class Writer : public QThread
{
public:
    explicit Writer(QString file) : m_file(std::move(file)) {}
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    QString error;

protected:
    void run() override
    {
        try {
            FbConnection db(QStringLiteral("Writer"), QStringLiteral("Writer"));
            db.attachLocal(m_file);
            for (int i = 0; !stop; ++i) {
                FbTransaction t(db);
                for (int k = 0; k < 2; ++k)
                    kxrows::pupil(QStringLiteral("Paar %1").arg(i))
                        .set(QStringLiteral("Vorname"), QString::number(k))
                        .insert(db);
                t.commit();
                ++committed;
            }
        } catch (const FbError &e) {
            error = e.message();
        }
    }

private:
    QString m_file;
};

} // namespace

class TestZipBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    QTemporaryDir m_work;
    int m_no = 0;

    QString dataDir() const { return m_g->dataDir(); }

    // A closed school with n pupils and some files of its own.
    bool makeSchool(const QString &name, int n)
    {
        if (!Globals::openLocal(name))
            return false;
        for (int i = 0; i < n; ++i)
            kxrows::pupil(QStringLiteral("Schüler %1").arg(i + 1)).insert(dmData->DataBase());
        dmData->DBClose();
        const QString dir = m_g->schoolDir(name) + u'/';
        return writeFile(dir + QStringLiteral("Formulare/Leihscheine/Leihschein Müller.fr3"), "<report/>") &&
               writeFile(dir + QStringLiteral("Bilder/logo.png"), "PNG") &&
               writeFile(dir + QStringLiteral("notiz.txt"), "Notiz") &&
               writeFile(dir + QStringLiteral("anderes.xyz"), "nicht gesichert");
    }

    QString newArchive() { return m_work.filePath(QStringLiteral("sicherung%1.zip").arg(++m_no)); }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_work.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
    }
    void cleanupTestCase() { m_g.reset(); }
    void cleanup()
    {
        dmData->DBClose();
        for (const QString &d : QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir(dataDir() + d).removeRecursively();
    }

    void namesAndExtensions()
    {
        QCOMPARE(TQVZipBackup::ArchiveFileName(QStringLiteral("KOX_"), QStringLiteral("Musterschule"),
                                               QDateTime(QDate(2021, 12, 15), QTime(14, 30))),
                 QStringLiteral("KOX_Musterschule_20211215_1430.zip"));
        const QStringList manual = TQVZipBackup::ManualExtensions();
        QCOMPARE(manual.size(), 21);
        QVERIFY(manual.contains(QStringLiteral("*.fdb")));
        QStringList closing = manual;
        closing.removeAll(QStringLiteral("*.png"));
        QCOMPARE(TQVZipBackup::ClosingExtensions(), closing);
    }

    // The archive of a school, restored into an empty data folder and over the school itself.
    void backupAndRestoreRoundTrip()
    {
        QVERIFY(makeSchool(QStringLiteral("Lindenschule"), 7));
        const QString archive = newArchive();
        const TQVBackupOutcome b = TQVZipBackup::Write(dataDir(), QStringLiteral("Lindenschule"), archive,
                                                       TQVZipBackup::ManualExtensions(), kCode);
        QCOMPARE(int(b.status), int(TQVBackupStatus::Done));
        QCOMPARE(b.fileCount, 4);
        const ArchiveContent c = readArchive(archive);
        QCOMPARE(c.comment, kCode);
        QCOMPARE(QSet<QString>(c.names.cbegin(), c.names.cend()),
                 (QSet<QString>{QStringLiteral("Lindenschule/schule.fdb"),
                                QStringLiteral("Lindenschule/Formulare/Leihscheine/Leihschein Müller.fr3"),
                                QStringLiteral("Lindenschule/Bilder/logo.png"),
                                QStringLiteral("Lindenschule/notiz.txt")}));
        QString error;
        QVERIFY2(TQVZipBackup::Test(archive, &error), qPrintable(error));

        // into an empty data folder
        QTemporaryDir other;
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, other.path(), kCode);
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        QCOMPARE(r.schoolFolder, other.path() + QStringLiteral("/Lindenschule"));
        QCOMPARE(pupils(other.filePath(QStringLiteral("Lindenschule/schule.fdb"))), 7);
        QCOMPARE(readFile(other.filePath(QStringLiteral("Lindenschule/Formulare/Leihscheine/Leihschein Müller.fr3"))),
                 QByteArray("<report/>"));
        QVERIFY(QDir(other.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden) ==
                QStringList{QStringLiteral("Lindenschule")});

        // over the existing school: same-named files replaced, other files kept
        const QString dir = m_g->schoolDir(QStringLiteral("Lindenschule")) + u'/';
        QVERIFY(Globals::openLocal(QStringLiteral("Lindenschule")));
        dmData->DataBase().execute(QStringLiteral("DELETE FROM BENUTZER"));
        dmData->DBClose();
        QVERIFY(writeFile(dir + QStringLiteral("notiz.txt"), "geändert"));
        QVERIFY(writeFile(dir + QStringLiteral("Formulare/eigenes.fr3"), "eigenes"));
        const TQVRestoreOutcome r2 = TQVZipBackup::Restore(archive, dataDir(), kCode);
        QVERIFY2(r2.status == TQVRestoreStatus::Done, qPrintable(r2.error));
        QCOMPARE(readFile(dir + QStringLiteral("notiz.txt")), QByteArray("Notiz"));
        QCOMPARE(readFile(dir + QStringLiteral("Formulare/eigenes.fr3")), QByteArray("eigenes"));
        QCOMPARE(readFile(dir + QStringLiteral("anderes.xyz")), QByteArray("nicht gesichert"));
        QVERIFY(Globals::openLocal(QStringLiteral("Lindenschule")));
        QCOMPARE(dmData->DataBase().selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt(), 7);
        dmData->DBClose();
        // no staging folder stays behind
        QCOMPARE(QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Lindenschule")});
    }

    void closingBackupLeavesOutPictures()
    {
        QVERIFY(makeSchool(QStringLiteral("Eichenschule"), 1));
        const QString archive = newArchive();
        const TQVBackupOutcome b = TQVZipBackup::Write(dataDir(), QStringLiteral("Eichenschule"), archive,
                                                       TQVZipBackup::ClosingExtensions(), kCode);
        QCOMPARE(int(b.status), int(TQVBackupStatus::Done));
        const QStringList names = readArchive(archive).names;
        QVERIFY(!names.contains(QStringLiteral("Eichenschule/Bilder/logo.png")));
        QVERIFY(names.contains(QStringLiteral("Eichenschule/schule.fdb")));
    }

    // The database is copied while another connection commits pairs of rows: the restored
    // school validates and holds whole pairs only.
    void backupWhileAnotherConnectionWrites()
    {
        QVERIFY(makeSchool(QStringLiteral("Ahornschule"), 0));
        QVERIFY(Globals::openLocal(QStringLiteral("Ahornschule"))); // the program keeps it open too
        Writer writer(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Ahornschule"))));
        writer.start();
        while (writer.committed < 20 && writer.isRunning())
            QThread::yieldCurrentThread();
        const QString archive = newArchive();
        const TQVBackupOutcome b = TQVZipBackup::Write(dataDir(), QStringLiteral("Ahornschule"), archive,
                                                       TQVZipBackup::ManualExtensions(), kCode);
        const int before = writer.committed;
        // the writer went on while the copy was taken, and goes on afterwards
        while (writer.committed < before + 20 && writer.isRunning())
            QThread::yieldCurrentThread();
        writer.stop = true;
        writer.wait();
        QVERIFY2(writer.error.isEmpty(), qPrintable(writer.error));
        QVERIFY2(b.status == TQVBackupStatus::Done, qPrintable(b.error));
        dmData->DBClose();

        QTemporaryDir other;
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, other.path(), kCode);
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        const QString restored = other.filePath(QStringLiteral("Ahornschule/schule.fdb"));
        const QStringList errors = kxfbtest::ValidationErrors(restored);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
        db.attachLocal(restored);
        const int rows = db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
        QVERIFY(rows >= 40);
        QCOMPARE(rows % 2, 0);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT NAME FROM BENUTZER GROUP BY NAME "
                                               "HAVING COUNT(*) <> 2)"))
                     .toInt(),
                 0);
        db.detach();
        // the live school is back to normal: no delta file, still writable
        QVERIFY(!QFileInfo::exists(TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Ahornschule"))) +
                                   QStringLiteral(".delta")));
        QVERIFY(Globals::openLocal(QStringLiteral("Ahornschule")));
        kxrows::pupil(QStringLiteral("danach")).insert(dmData->DataBase());
    }

    void cancelledBackupLeavesNoArchive()
    {
        QVERIFY(makeSchool(QStringLiteral("Birkenschule"), 3));
        const QString archive = newArchive();
        QVERIFY(writeFile(archive, "alte Datei"));
        int calls = 0;
        TQVBackupMonitor m;
        m.progress = [&](int, int total) {
            if (total > 0)
                ++calls;
        };
        m.cancelRequested = [&] { return calls > 0; };
        const TQVBackupOutcome b = TQVZipBackup::Write(dataDir(), QStringLiteral("Birkenschule"), archive,
                                                       TQVZipBackup::ManualExtensions(), kCode, m);
        QCOMPARE(int(b.status), int(TQVBackupStatus::Cancelled));
        // the file of that name is left as it was, and nothing else
        const auto oldFileOnly = [&] {
            QFile f(archive);
            return f.open(QIODevice::ReadOnly) && f.readAll() == "alte Datei" &&
                   QDir(QFileInfo(archive).absolutePath())
                           .entryList(QDir::Files | QDir::Hidden)
                           .filter(QStringLiteral("sicherung%1").arg(m_no)) ==
                       QStringList{QFileInfo(archive).fileName()};
        };
        QVERIFY(oldFileOnly());

        // a folder without any file of the list stores nothing: counted as cancelled
        QDir().mkpath(dataDir() + QStringLiteral("Leer"));
        const TQVBackupOutcome e =
            TQVZipBackup::Write(dataDir(), QStringLiteral("Leer"), archive, TQVZipBackup::ManualExtensions(), kCode);
        QCOMPARE(int(e.status), int(TQVBackupStatus::Cancelled));
        QVERIFY(oldFileOnly());
    }

    void entryPaths_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "Schule/schule.fdb" << "Schule/schule.fdb";
        QTest::newRow("backslashes") << "Schule\\Formulare\\a.fr3" << "Schule/Formulare/a.fr3";
        QTest::newRow("dot") << "Schule/./a.txt" << "Schule/a.txt";
        QTest::newRow("parent") << "Schule/../../etc/passwd" << "";
        QTest::newRow("parent backslash") << "..\\Andere\\schule.fdb" << "";
        QTest::newRow("absolute") << "/tmp/x" << "";
        QTest::newRow("drive") << "C:\\Windows\\x" << "";
    }
    void entryPaths()
    {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QCOMPARE(TQVZipBackup::SafeEntryPath(entry), path);
    }

    // Restores that must not change anything: the data folder with its school is compared
    // file by file before and after.
    void refusedRestoreLeavesEverythingUntouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("cancel midway") << "cancel" << int(TQVRestoreStatus::Cancelled);
        QTest::newRow("damaged archive") << "damaged" << int(TQVRestoreStatus::Failed);
        QTest::newRow("foreign comment") << "comment" << int(TQVRestoreStatus::WrongComment);
        QTest::newRow("no comment") << "nocomment" << int(TQVRestoreStatus::WrongComment);
        QTest::newRow("file swap failing half-way") << "swap" << int(TQVRestoreStatus::Failed);
        QTest::newRow("entry leaving the data folder") << "parent" << int(TQVRestoreStatus::UnsafeEntry);
        QTest::newRow("no archive") << "noarchive" << int(TQVRestoreStatus::NoData);
        QTest::newRow("first entry without folder") << "nofolder" << int(TQVRestoreStatus::NoData);
        QTest::newRow("database that does not open") << "baddb" << int(TQVRestoreStatus::Failed);
    }
    void refusedRestoreLeavesEverythingUntouched()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 5));
        const QString archive = newArchive();
        if (kind == QLatin1String("cancel") || kind == QLatin1String("damaged")) {
            // many entries, so that a cancel falls in the middle
            const QString dir = m_g->schoolDir(QStringLiteral("Musterschule")) + u'/';
            for (int i = 0; i < 30; ++i)
                QVERIFY(writeFile(dir + QStringLiteral("Formulare/f%1.fr3").arg(i), QByteArray(4000, char('a' + i % 26))));
            QCOMPARE(int(TQVZipBackup::Write(dataDir(), QStringLiteral("Musterschule"), archive,
                                             TQVZipBackup::ManualExtensions(), kCode)
                             .status),
                     int(TQVBackupStatus::Done));
            for (int i = 0; i < 30; ++i)
                QVERIFY(writeFile(dir + QStringLiteral("Formulare/f%1.fr3").arg(i), "lokal geändert"));
            if (kind == QLatin1String("damaged")) {
                // change bytes in the middle of the stored data (not in the directory)
                QFile f(archive);
                QVERIFY(f.open(QIODevice::ReadWrite));
                const qint64 size = f.size();
                f.seek(size / 2);
                QByteArray chunk = f.read(64);
                for (char &ch : chunk)
                    ch = char(~ch);
                f.seek(size / 2);
                f.write(chunk);
            }
        } else if (kind == QLatin1String("comment")) {
            QVERIFY(writeZip(archive, {{"Musterschule/notiz.txt", "fremd"}}, "Zarnet 7"));
        } else if (kind == QLatin1String("nocomment")) {
            QVERIFY(writeZip(archive, {{"Musterschule/notiz.txt", "ohne Kennung"}}, QByteArray()));
            QVERIFY(readArchive(archive).comment.isEmpty());
        } else if (kind == QLatin1String("swap")) {
            // the first file is swapped in, the second cannot be put where the school has a file
            // of the folder's name: everything swapped so far goes back
            QVERIFY(writeFile(m_g->schoolDir(QStringLiteral("Musterschule")) + QStringLiteral("/Ordner"), "eine Datei"));
            QVERIFY(writeZip(archive, {{"Musterschule/notiz.txt", "neu"}, {"Musterschule/Ordner/brief.txt", "neu"}},
                             kCode));
        } else if (kind == QLatin1String("parent")) {
            QVERIFY(writeZip(archive,
                             {{"Musterschule/notiz.txt", "neu"}, {"Musterschule/../../ausserhalb.txt", "böse"}},
                             kCode));
        } else if (kind == QLatin1String("noarchive")) {
            QVERIFY(writeFile(archive, "kein Archiv"));
        } else if (kind == QLatin1String("nofolder")) {
            QVERIFY(writeZip(archive, {{"notiz.txt", "neu"}, {"Musterschule/notiz.txt", "neu"}}, kCode));
        } else if (kind == QLatin1String("baddb")) {
            QVERIFY(writeZip(archive, {{"Musterschule/notiz.txt", "neu"}, {"Musterschule/schule.fdb", "kaputt"}},
                             kCode));
        }
        const QString top = QFileInfo(m_g->dataDir()).absolutePath() + QStringLiteral("/..");
        const QMap<QString, QByteArray> before = snapshot(QDir::cleanPath(top));

        TQVBackupMonitor m;
        int progressCalls = 0;
        m.progress = [&](int, int) { ++progressCalls; };
        m.cancelRequested = [&] { return kind == QLatin1String("cancel") && progressCalls > 10; };
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, dataDir(), kCode, m);
        QCOMPARE(int(r.status), status);
        if (kind == QLatin1String("cancel"))
            QVERIFY(progressCalls > 10);
        if (kind == QLatin1String("damaged")) {
            // the cause in German; libzip's own text only behind its mark
            const qsizetype mark = r.error.indexOf(QStringLiteral("Meldung des Archivs"));
            for (const char *english : {"CRC error", "Read error", "Zip archive inconsistent", "Premature end"}) {
                const qsizetype at = r.error.indexOf(QLatin1String(english));
                QVERIFY2(at < 0 || (mark >= 0 && at > mark), qPrintable(r.error));
            }
            QVERIFY2(!r.error.isEmpty(), qPrintable(r.error));
        }
        // every file of the data folder and around it is as it was (the archive included)
        QCOMPARE(snapshot(QDir::cleanPath(top)), before);
        QCOMPARE(QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Musterschule")});
    }

    // A folder of the school that links to elsewhere does not take restored files there.
    void linkedFolderIsNotFollowed()
    {
        QVERIFY(makeSchool(QStringLiteral("Musterschule"), 1));
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), m_g->schoolDir(QStringLiteral("Musterschule")) + QStringLiteral("/Vorlagen")));
        const QString archive = newArchive();
        QVERIFY(writeZip(archive, {{"Musterschule/notiz.txt", "neu"}, {"Musterschule/Vorlagen/brief.txt", "hinaus"}},
                         kCode));
        const QMap<QString, QByteArray> before = snapshot(m_g->schoolDir(QStringLiteral("Musterschule")));
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, dataDir(), kCode);
        QCOMPARE(int(r.status), int(TQVRestoreStatus::UnsafeEntry));
        QVERIFY(QDir(outside.path()).isEmpty());
        QCOMPARE(snapshot(m_g->schoolDir(QStringLiteral("Musterschule"))), before);
    }

    // Entries of other folders are not restored; the school's are.
    void onlyTheNamedSchoolIsRestored()
    {
        QVERIFY(makeSchool(QStringLiteral("Andere"), 2));
        const QMap<QString, QByteArray> other = snapshot(m_g->schoolDir(QStringLiteral("Andere")));
        const QString archive = newArchive();
        QVERIFY(writeZip(archive, {{"Neue\\Formulare\\brief.txt", "neu"}, {"Andere/notiz.txt", "überschrieben"}},
                         kCode));
        const TQVZipBackupInfo info = TQVZipBackup::Inspect(archive);
        QCOMPARE(info.schoolName, QStringLiteral("Neue"));
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, dataDir(), kCode);
        QVERIFY2(r.status == TQVRestoreStatus::Done, qPrintable(r.error));
        QCOMPARE(r.fileCount, 1);
        QCOMPARE(readFile(m_g->schoolDir(QStringLiteral("Neue")) + QStringLiteral("/Formulare/brief.txt")),
                 QByteArray("neu"));
        QCOMPARE(snapshot(m_g->schoolDir(QStringLiteral("Andere"))), other);
    }

    // ---- how open the files are

    // A backup holds the school's data: another user of the machine reads it no more than the
    // school's database, though every folder on the way is open to him (as on a machine whose
    // homes are 0755). A member of the database's group reads it where the database grants its
    // group (the engine makes a school's database 0660); a stranger does not. The manual and
    // the closing backup and the engine's backup, each into the data folder's "Backup".
    void anotherUserReadsNoBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("manual backup") << QStringLiteral("manual");
        QTest::newRow("closing backup") << QStringLiteral("closing");
        QTest::newRow("engine backup") << QStringLiteral("engine");
    }
    void anotherUserReadsNoBackup()
    {
        QFETCH(QString, kind);
        if (!kxtest::OtherUsers::available())
            QSKIP("Only the superuser can read a file as another local user of the machine");
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        const QString school = QStringLiteral("Ahornschule");
        QVERIFY(makeSchool(school, 2));
        const QString db = TdmData::DatabaseFile(m_g->schoolDir(school));
        QCOMPARE(statOf(db).st_mode & 07777, mode_t(0660));
        const QString folder = dataDir() + QStringLiteral("Backup/");
        QVERIFY(QDir().mkpath(folder));
        QString file;
        if (kind == u"engine") {
            QVERIFY(Globals::openLocal(school));
            QVERIFY(dmData->DataBaseBackup());
            dmData->DBClose();
            const QStringList found = QDir(folder).entryList({QStringLiteral("*.bkp")}, QDir::Files);
            QCOMPARE(found.size(), 1);
            file = folder + found.first();
        } else {
            file = folder + TQVZipBackup::ArchiveFileName(QStringLiteral("KOX_"), school, QDateTime::currentDateTime());
            const TQVBackupOutcome b =
                TQVZipBackup::Write(dataDir(), school, file,
                                    kind == u"manual" ? TQVZipBackup::ManualExtensions() : TQVZipBackup::ClosingExtensions(),
                                    kCode);
            QCOMPARE(int(b.status), int(TQVBackupStatus::Done));
        }
        QVERIFY(kxtest::openFoldersToOthers(folder));
        QString said;
        QVERIFY2(!kxtest::readableBy(kxtest::OtherUsers::stranger, {}, file, &said), "a stranger read the backup");
        QVERIFY2(said.contains(QLatin1String("Permission denied")), qPrintable(said));
        QVERIFY2(kxtest::readableBy(kxtest::OtherUsers::colleague, {unsigned(statOf(db).st_gid)}, file, &said),
                 qPrintable(said));
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0640));
    }

    // A backup that replaces an older one of its name keeps that one's owner and group, and its
    // permissions as far as the school's database allows them: a database of the backup's group
    // that everyone may read leaves every mode as it was; one closed to others or to its group
    // takes that right from the backup too.
    void replacedBackupKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("database");
        QTest::addColumn<int>("older");
        QTest::addColumn<int>("expected");
        for (const char *kind : {"ZIP", "engine"}) {
            for (const int mode : {0640, 0644, 0664})
                QTest::addRow("%s, 0%o, database 0664", kind, mode) << QString::fromLatin1(kind) << 0664 << mode << mode;
            QTest::addRow("%s, 0644, database 0660", kind) << QString::fromLatin1(kind) << 0660 << 0644 << 0640;
            QTest::addRow("%s, 0664, database 0600", kind) << QString::fromLatin1(kind) << 0600 << 0664 << 0600;
        }
    }
    void replacedBackupKeepsOwnerAndGroup()
    {
        QFETCH(QString, kind);
        QFETCH(int, database);
        QFETCH(int, older);
        QFETCH(int, expected);
        if (!kxtest::OtherUsers::available())
            QSKIP("Owners and groups of files can only be given as root; the test needs a user and a group of its own");
        const QString school = QStringLiteral("Kastanienschule");
        QVERIFY(makeSchool(school, 1));
        const QString db = TdmData::DatabaseFile(m_g->schoolDir(school));
        QVERIFY(::chown(QFile::encodeName(db).constData(), 0, kxtest::OtherUsers::group) == 0);
        QVERIFY(::chmod(QFile::encodeName(db).constData(), mode_t(database)) == 0);
        const QString file = m_work.filePath(kind == u"ZIP" ? QStringLiteral("KOX_Kastanienschule.zip")
                                                           : QStringLiteral("KOXA_Kastanienschule.bkp"));
        QVERIFY(writeFile(file, "ältere Sicherung"));
        QVERIFY(::chown(QFile::encodeName(file).constData(), kxtest::OtherUsers::owner, kxtest::OtherUsers::group) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(older)) == 0);

        if (kind == u"ZIP") {
            const TQVBackupOutcome b =
                TQVZipBackup::Write(dataDir(), school, file, TQVZipBackup::ManualExtensions(), kCode);
            QVERIFY2(b.status == TQVBackupStatus::Done, qPrintable(b.error));
            QCOMPARE(readArchive(file).comment, kCode);
        } else {
            const QString fbk = m_work.filePath(QStringLiteral("kastanien.fbk"));
            FbServices().backup(db, fbk);
            TQVEngineBackupInfo info;
            info.description = school;
            info.created = QDateTime::currentDateTime();
            QString error;
            QVERIFY2(TQVEngineBackupFile::Write(file, fbk, info, db, &error), qPrintable(error));
            QFile::remove(fbk);
            QVERIFY(TQVEngineBackupFile::ReadInfo(file, info));
        }
        QCOMPARE(statOf(file).st_uid, uid_t(kxtest::OtherUsers::owner));
        QCOMPARE(statOf(file).st_gid, gid_t(kxtest::OtherUsers::group));
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(expected));
        QFile::remove(file);
    }

    // A restored school is no more open than its database: a new school's files get no more
    // than a new database (0660); over an existing school every file keeps what the one it
    // replaces had (the database its owner, group and mode), and a file new to the school gets
    // no more than the school's database allows.
    void restoredFilesAreNoMoreOpenThanTheDatabase()
    {
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        const QString school = QStringLiteral("Ulmenschule");
        QVERIFY(makeSchool(school, 2));
        const QString archive = newArchive();
        QCOMPARE(int(TQVZipBackup::Write(dataDir(), school, archive, TQVZipBackup::ManualExtensions(), kCode).status),
                 int(TQVBackupStatus::Done));
        const QStringList files{QStringLiteral("schule.fdb"), QStringLiteral("notiz.txt"), QStringLiteral("Bilder/logo.png"),
                                QStringLiteral("Formulare/Leihscheine/Leihschein Müller.fr3")};

        QTemporaryDir other;
        QVERIFY(other.isValid());
        const TQVRestoreOutcome fresh = TQVZipBackup::Restore(archive, other.path(), kCode);
        QVERIFY2(fresh.status == TQVRestoreStatus::Done, qPrintable(fresh.error));
        for (const QString &f : files)
            QCOMPARE(QStringLiteral("%1 %2").arg(f).arg(statOf(fresh.schoolFolder + u'/' + f).st_mode & 07777, 0, 8),
                     QStringLiteral("%1 640").arg(f));

        // the school changed meanwhile: a closed database (of another owner and group where the
        // test may give them), a private note, and the logo gone
        const QString dir = m_g->schoolDir(school) + u'/';
        const bool root = kxtest::OtherUsers::available();
        if (root)
            QVERIFY(::chown(QFile::encodeName(dir + files[0]).constData(), kxtest::OtherUsers::owner, kxtest::OtherUsers::group) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir + files[0]).constData(), 0640) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir + files[1]).constData(), 0600) == 0);
        QVERIFY(QFile::remove(dir + files[2]));
        const TQVRestoreOutcome over = TQVZipBackup::Restore(archive, dataDir(), kCode);
        QVERIFY2(over.status == TQVRestoreStatus::Done, qPrintable(over.error));
        QCOMPARE(pupils(dir + files[0]), 2);
        QCOMPARE(statOf(dir + files[0]).st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(statOf(dir + files[0]).st_uid, uid_t(kxtest::OtherUsers::owner));
            QCOMPARE(statOf(dir + files[0]).st_gid, gid_t(kxtest::OtherUsers::group));
        }
        QCOMPARE(statOf(dir + files[1]).st_mode & 07777, mode_t(0600));
        // a file new to the school, and one replaced: no rights for a group that is not the
        // database's (where the test gave the database another one)
        QCOMPARE(statOf(dir + files[2]).st_mode & 07777, mode_t(root ? 0600 : 0640));
        QCOMPARE(statOf(dir + files[3]).st_mode & 07777, mode_t(root ? 0600 : 0640));
    }

    // A school that another connection has open is not replaced.
    void schoolInUseIsNotReplaced()
    {
        QVERIFY(makeSchool(QStringLiteral("Buchenschule"), 4));
        const QString archive = newArchive();
        QCOMPARE(int(TQVZipBackup::Write(dataDir(), QStringLiteral("Buchenschule"), archive,
                                         TQVZipBackup::ManualExtensions(), kCode)
                         .status),
                 int(TQVBackupStatus::Done));
        const QString dbFile = TdmData::DatabaseFile(m_g->schoolDir(QStringLiteral("Buchenschule")));
        FbConnection user(QStringLiteral("Other"), QStringLiteral("Other"));
        user.attachLocal(dbFile);
        kxrows::pupil(QStringLiteral("offen")).insert(user);
        const QMap<QString, QByteArray> before = snapshot(m_g->schoolDir(QStringLiteral("Buchenschule")));
        const TQVRestoreOutcome r = TQVZipBackup::Restore(archive, dataDir(), kCode);
        QCOMPARE(int(r.status), int(TQVRestoreStatus::Failed));
        QVERIFY(r.error.contains(QLatin1String("verwendet")));
        // the open database file changes under its user; its rows tell that it was not replaced
        QMap<QString, QByteArray> after = snapshot(m_g->schoolDir(QStringLiteral("Buchenschule")));
        QMap<QString, QByteArray> expected = before;
        after.remove(QStringLiteral("schule.fdb"));
        expected.remove(QStringLiteral("schule.fdb"));
        QCOMPARE(after, expected);
        user.detach();
        QCOMPARE(pupils(dbFile), 5);
    }
};

QTEST_MAIN(TestZipBackup)
#include "tst_zipbackup.moc"
