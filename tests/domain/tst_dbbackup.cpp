// The engine backup ".bkp" of a school database: writing it from an open school, reading
// its information, restoring it into the data folder, and the restores that must not happen
// (unusable target names, damaged files, a school in use, a failed restore).

#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/enginebackup.h"
#include "firebird/fbconnection.h"
#include "firebird/fbservices.h"
#include "firebird/fbtable.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_fb.h"
#include "support_rows.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QTest>

#include <zip.h>

#include <sys/stat.h>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

int pupils(const QString &file)
{
    FbConnection db(QStringLiteral("Test"), QStringLiteral("Test"));
    db.attachLocal(file);
    return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENUTZER")).toInt();
}

// A ZIP file with the given entries (name -> content), written with libzip.
bool writeZip(const QString &file, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        if (!src || zip_file_add(za, e.first.constData(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

QStringList stagingFolders(const QString &dataDir)
{
    return QDir(dataDir).entryList({QStringLiteral("_Wiederherstellung*")}, QDir::Dirs | QDir::Hidden);
}

} // namespace

class TestDbBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    QTemporaryDir m_work;
    int m_no = 0;

    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }

    // A closed school with n pupils.
    QString makeSchool(const QString &name, int n)
    {
        if (!Globals::openLocal(name))
            return QString();
        for (int i = 0; i < n; ++i)
            kxrows::pupil(QStringLiteral("Schüler %1").arg(i + 1)).insert(dmData->DataBase());
        dmData->DBClose();
        return schoolFile(name);
    }

    // A ".bkp" with the description, holding the gbak backup of a database file (or other bytes).
    QString makeBackup(const QString &description, const QString &dbFile,
                       const QByteArray &fbkBytes = QByteArray())
    {
        const QString fbk = m_work.filePath(QStringLiteral("quelle%1.fbk").arg(++m_no));
        if (fbkBytes.isEmpty()) {
            FbServices().backup(dbFile, fbk);
        } else {
            QFile f(fbk);
            if (!f.open(QIODevice::WriteOnly))
                return QString();
            f.write(fbkBytes);
        }
        TQVEngineBackupInfo info;
        info.description = description;
        info.created = QDateTime(QDate(2024, 2, 1), QTime(10, 0));
        info.tables = QStringList{QStringLiteral("BENUTZER")};
        const QString bkp = m_work.filePath(QStringLiteral("sicherung%1.bkp").arg(m_no));
        QString error;
        if (!TQVEngineBackupFile::Write(bkp, fbk, info, dbFile, &error))
            qWarning() << error;
        return bkp;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
    }

    void cleanupTestCase() { m_g.reset(); }

    void init()
    {
        ProgEnv->SetBackupDir(QString());
        ProgEnv->FDataDir = m_g->dataDir();
    }

    void cleanup() { dmData->DBClose(); }

    void namesOfTheBackup()
    {
        const QDateTime when(QDate(2024, 5, 3), QTime(14, 7, 55));
        QCOMPARE(
            TdmData::EngineBackupFileName(QStringLiteral("/daten/Backup"), QStringLiteral("Gymnasium"), when),
            QStringLiteral("/daten/Backup/KOXA_Gymnasium_20240503-1407.bkp"));
        QCOMPARE(TdmData::EngineBackupDescription(QStringLiteral("Gymnasium"), when),
                 QStringLiteral("Gymnasium # Datenbanksicherung 03.05.2024 14:07"));
    }

    void restoreTargetNames_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("target"); // empty: refused
        QTest::newRow("backup of the program")
            << QStringLiteral("Musterschule # Datenbanksicherung 03.05.2024 14:30")
            << QStringLiteral("Musterschule");
        QTest::newRow("without #") << QStringLiteral("  Gymnasium Süd  ") << QStringLiteral("Gymnasium Süd");
        QTest::newRow("first # counts")
            << QStringLiteral("Real_schule 2 # a # b") << QStringLiteral("Real_schule 2");
        QTest::newRow("empty") << QString() << QStringLiteral("Wiederherstellung");
        QTest::newRow("nothing before #")
            << QStringLiteral(" # Datenbanksicherung") << QStringLiteral("Wiederherstellung");
        QTest::newRow("parent folder") << QStringLiteral(".. # Datenbanksicherung") << QString();
        QTest::newRow("data folder itself") << QStringLiteral(". # x") << QString();
        QTest::newRow("path out of the data folder") << QStringLiteral("../../Fremd # x") << QString();
        QTest::newRow("absolute path") << QStringLiteral("/etc/cron.d # x") << QString();
        QTest::newRow("hidden backup folder") << QStringLiteral("backup # x") << QString();
        QTest::newRow("hidden forms folder") << QStringLiteral("Formulare") << QString();
        QTest::newRow("leading underscore") << QStringLiteral("_alt # x") << QString();
        QTest::newRow("too long") << QString(41, u'a') << QString();
        QTest::newRow("longest allowed") << QString(40, u'a') << QString(40, u'a');
    }
    void restoreTargetNames()
    {
        QFETCH(QString, description);
        QFETCH(QString, target);
        QString why;
        QCOMPARE(TdmData::RestoreTargetName(description, &why), target);
        QCOMPARE(why.isEmpty(), !target.isEmpty());
    }

    void backupAndRestoreRoundTrip()
    {
        const QString name = QStringLiteral("Realschule");
        QVERIFY(!makeSchool(name, 3).isEmpty());
        QVERIFY(Globals::openLocal(name));

        RecordingPrompts log;
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(dmData->DataBaseBackup());
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        QString file = TdmData::EngineBackupFileName(m_g->dataDir() + QStringLiteral("Backup"), name, before);
        if (!QFileInfo::exists(file))
            file = TdmData::EngineBackupFileName(m_g->dataDir() + QStringLiteral("Backup"), name, after);
        QVERIFY2(QFileInfo::exists(file),
                 qPrintable(QDir(m_g->dataDir() + QStringLiteral("Backup")).entryList().join(u',')));

        TQVEngineBackupInfo info;
        QVERIFY(TQVEngineBackupFile::ReadInfo(file, info));
        QVERIFY(info.description == TdmData::EngineBackupDescription(name, before) ||
                info.description == TdmData::EngineBackupDescription(name, after));
        QVERIFY(info.tables.contains(QStringLiteral("BENUTZER")));
        QCOMPARE(info.layoutVersion, QStringLiteral("1.24"));
        QVERIFY(info.created.isValid());

        // later changes are undone by the restore, after the question
        dmData->DataBase().execute(QStringLiteral("DELETE FROM BENUTZER"));
        dmData->DBClose();
        QCOMPARE(pupils(schoolFile(name)), 0);
        // the school's file as its administrator keeps it (closed to others; of another owner and
        // a group of the staff where the test may give them): the restored one has the same
        const bool root = kxtest::OtherUsers::available();
        const QByteArray dbPath = QFile::encodeName(schoolFile(name));
        if (root)
            QVERIFY(::chown(dbPath.constData(), kxtest::OtherUsers::owner, kxtest::OtherUsers::group) == 0);
        QVERIFY(::chmod(dbPath.constData(), 0640) == 0);
        log.choose(1);
        QVERIFY(dmData->DataBaseRestore(file));
        struct stat kept = {};
        QCOMPARE(::stat(dbPath.constData(), &kept), 0);
        QCOMPARE(kept.st_mode & 07777, mode_t(0640));
        if (root) {
            QCOMPARE(kept.st_uid, uid_t(kxtest::OtherUsers::owner));
            QCOMPARE(kept.st_gid, gid_t(kxtest::OtherUsers::group));
        }
        QCOMPARE(log.headings(),
                 QStringList{QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?")});
        QCOMPARE(pupils(schoolFile(name)), 3);
        QCOMPARE(dmData->LastRestoreFolder(), m_g->schoolDir(name));
        QVERIFY(stagingFolders(m_g->dataDir()).isEmpty());
        QVERIFY(Globals::openLocal(name));
        QCOMPARE(dmData->tbBenutzer->recordCount(), 3);
    }

    void backupIntoTheChosenBackupFolder()
    {
        const QString name = QStringLiteral("Grundschule");
        QVERIFY(Globals::openLocal(name));
        const QString dir = m_work.filePath(QStringLiteral("Sicherungen/neu"));
        ProgEnv->SetBackupDir(dir);
        QVERIFY(dmData->DataBaseBackup());
        const QStringList files =
            QDir(dir).entryList({QStringLiteral("KOXA_Grundschule_*.bkp")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^KOXA_Grundschule_\\d{8}-\\d{4}\\.bkp$"))
                    .match(files.first())
                    .hasMatch());
    }

    void backupWithoutSchoolOrFolder()
    {
        // no school: nothing happens
        ProgEnv->FAFileName.clear();
        RecordingPrompts log;
        QVERIFY(!dmData->DataBaseBackup());
        QVERIFY(log.shown().isEmpty());

        // a backup folder that cannot be made
        QVERIFY(Globals::openLocal(QStringLiteral("Hauptschule")));
        QFile blocker(m_work.filePath(QStringLiteral("eine Datei")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ProgEnv->SetBackupDir(blocker.fileName() + QStringLiteral("/Backup"));
        QVERIFY(!dmData->DataBaseBackup());
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Fehler Datensicherung")});
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("I"));
        QVERIFY(log.shown().at(0).text.contains(QStringLiteral("Ausgewählter Sicherungsordner:")));

        // a school whose database file is gone: the engine's failure is reported, no file stays
        dmData->DBClose();
        ProgEnv->SetBackupDir(QString());
        ProgEnv->FAFileName = QStringLiteral("Verschwunden");
        ProgEnv->FDataBase = QStringLiteral("Verschwunden");
        QVERIFY(!dmData->DataBaseBackup());
        QCOMPARE(log.shown().size(), 2);
        QCOMPARE(log.shown().at(1).kind, QStringLiteral("box"));
        QVERIFY(
            log.shown().at(1).text.startsWith(QStringLiteral("Fehler beim Anlegen der Datenbanksicherung")));
        QVERIFY(QDir(m_g->dataDir() + QStringLiteral("Backup"))
                    .entryList({QStringLiteral("KOXA_Verschwunden*")}, QDir::Files)
                    .isEmpty());
    }

    void restoreIntoANewSchool()
    {
        const QString source = makeSchool(QStringLiteral("Quelle"), 2);
        const QString bkp =
            makeBackup(QStringLiteral("Musterschule # Datenbanksicherung 01.02.2024 10:00"), source);
        RecordingPrompts log;
        QVERIFY(dmData->DataBaseRestore(bkp));
        QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump())); // nothing replaced: no question
        QCOMPARE(pupils(schoolFile(QStringLiteral("Musterschule"))), 2);
        QVERIFY(Globals::openLocal(QStringLiteral("Musterschule")));
    }

    void unusableTargetIsRefused_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("parent folder") << QStringLiteral(".. # Datenbanksicherung 01.02.2024 10:00");
        QTest::newRow("path") << QStringLiteral("../../Fremd # Datenbanksicherung");
        QTest::newRow("hidden name") << QStringLiteral("Backup # Datenbanksicherung");
    }
    void unusableTargetIsRefused()
    {
        QFETCH(QString, description);
        const QString source = makeSchool(QStringLiteral("Quelle2"), 1);
        const QString bkp = makeBackup(description, source);
        const QStringList dataBefore =
            QDir(m_g->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList parentBefore = QDir(m_g->dataDir() + QStringLiteral("..")).entryList();
        RecordingPrompts log;
        QVERIFY(!dmData->DataBaseRestore(bkp));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Wiederherstellen nicht möglich")});
        QCOMPARE(log.shown().at(0).kind, QStringLiteral("W"));
        QCOMPARE(QDir(m_g->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataBefore);
        QCOMPARE(QDir(m_g->dataDir() + QStringLiteral("..")).entryList(), parentBefore);
    }

    void failedRestoreLeavesTheSchoolUntouched_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("backup entry is no gbak file") << QStringLiteral("garbage");
        QTest::newRow("backup entry fails its checksum") << QStringLiteral("checksum");
        QTest::newRow("question cancelled") << QStringLiteral("cancel");
        QTest::newRow("school open at another workstation") << QStringLiteral("inuse");
    }
    void failedRestoreLeavesTheSchoolUntouched()
    {
        QFETCH(QString, damage);
        const QString name = QStringLiteral("Gesamtschule%1").arg(++m_no);
        const QString file = makeSchool(name, 4);
        QVERIFY(!file.isEmpty());
        const QString description = name + QStringLiteral(" # Datenbanksicherung 01.02.2024 10:00");
        QString bkp;
        if (damage == QLatin1String("garbage")) {
            bkp = makeBackup(description, QString(), QByteArray(300000, 'g'));
        } else {
            const QString other = makeSchool(QStringLiteral("Andere%1").arg(m_no), 1);
            bkp = makeBackup(description, other);
            if (damage == QLatin1String("checksum")) {
                // change bytes inside the compressed gbak entry (the information entry comes first)
                QFile f(bkp);
                QVERIFY(f.open(QIODevice::ReadWrite));
                const qint64 at = f.size() / 2;
                f.seek(at);
                QByteArray b = f.read(16);
                for (char &c : b)
                    c = char(~c);
                f.seek(at);
                f.write(b);
            }
        }
        const QByteArray hash = kxtest::fileHash(file);
        std::unique_ptr<FbConnection> other;
        if (damage == QLatin1String("inuse")) {
            other = std::make_unique<FbConnection>(QStringLiteral("X"), QStringLiteral("X"));
            other->attachLocal(file);
        }

        RecordingPrompts log;
        if (damage != QLatin1String("cancel"))
            log.choose(1);
        QVERIFY(!dmData->DataBaseRestore(bkp));
        QCOMPARE(log.shown().at(0).heading,
                 QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?"));
        if (damage == QLatin1String("cancel")) {
            QCOMPARE(log.shown().size(), 1);
        } else {
            QCOMPARE(log.shown().size(), 2);
            QCOMPARE(log.shown().at(1).kind, QStringLiteral("box"));
            QVERIFY2(log.shown().at(1).text.startsWith(
                         QStringLiteral("Fehler beim Wiederherstellen der Datenbank")),
                     qPrintable(log.dump()));
        }
        other.reset();
        if (damage == QLatin1String("inuse")) // attaching writes the header page: compare the rows
            QVERIFY(log.shown().at(1).text.contains(QStringLiteral("anderen Arbeitsplatz")));
        else
            QCOMPARE(kxtest::fileHash(file), hash);
        QCOMPARE(pupils(file), 4);
        QVERIFY(stagingFolders(m_g->dataDir()).isEmpty());
        QVERIFY(dmData->LastRestoreFolder().isEmpty());
    }

    void notAnEngineBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << QStringLiteral("text");
        QTest::newRow("zip without information") << QStringLiteral("noinfo");
        QTest::newRow("information is no JSON") << QStringLiteral("badjson");
        QTest::newRow("information of another format") << QStringLiteral("otherformat");
        QTest::newRow("information too large") << QStringLiteral("large");
        QTest::newRow("no gbak entry") << QStringLiteral("nodb");
        QTest::newRow("cut off file") << QStringLiteral("truncated");
    }
    void notAnEngineBackup()
    {
        QFETCH(QString, kind);
        const QString file = m_work.filePath(QStringLiteral("fremd-%1.bkp").arg(kind));
        const QByteArray goodInfo =
            R"({"format":"kornalis-bkp","description":"Fremd # x","created":"2024-02-01T10:00:00"})";
        if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Das ist keine Sicherung.");
        } else if (kind == QLatin1String("noinfo")) {
            QVERIFY(writeZip(file, {{"datenbank.fbk", "x"}}));
        } else if (kind == QLatin1String("badjson")) {
            QVERIFY(writeZip(file, {{"sicherung.json", "{kaputt"}, {"datenbank.fbk", "x"}}));
        } else if (kind == QLatin1String("otherformat")) {
            QVERIFY(writeZip(
                file, {{"sicherung.json",
                        R"({"format":"anderes","description":"Fremd","created":"2024-02-01T10:00:00"})"},
                       {"datenbank.fbk", "x"}}));
        } else if (kind == QLatin1String("large")) {
            QVERIFY(writeZip(
                file, {{"sicherung.json", goodInfo + QByteArray(300 * 1024, ' ')}, {"datenbank.fbk", "x"}}));
        } else if (kind == QLatin1String("nodb")) {
            QVERIFY(writeZip(file, {{"sicherung.json", goodInfo}}));
        } else {
            const QString good =
                makeBackup(QStringLiteral("Fremd # x"), makeSchool(QStringLiteral("Quelle3"), 1));
            QFile in(good);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(in.read(in.size() / 2));
        }
        const QStringList dataBefore =
            QDir(m_g->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        RecordingPrompts log;
        QVERIFY(!dmData->DataBaseRestore(file));
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.shown().at(0).text,
                 QStringLiteral("Die ausgewählte Datensicherung enthält keine verwendbaren Daten"));
        QCOMPARE(QDir(m_g->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataBefore);
    }

    void missingFileDoesNothing()
    {
        RecordingPrompts log;
        QVERIFY(!dmData->DataBaseRestore(m_work.filePath(QStringLiteral("gibt-es-nicht.bkp"))));
        QVERIFY(log.shown().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDbBackup)
#include "tst_dbbackup.moc"
