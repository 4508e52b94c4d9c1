// Writing a file whole or not at all, on a small file system of the test's own that runs full:
// the file writer in each of its ways (bytes at hand, a stream that seeks back, a file a library
// writes by name, two files together), and every kind of file the base library writes (text
// blocks as TBS, CSV, Excel and dBase with memo, ini files, files copied or taken from the
// program's resources). An older file stays byte for byte, nothing else is left, and the reason
// is the German full-disk message naming the folder. With room again the same writing succeeds.
// A replaced file keeps what it had (permissions, owner and group, its links and its other
// names), a write-protected one is refused, and every legal name can be written. A run killed
// while it writes a file with several names leaves it old or new, whole, after the next start.

#include "base/diskfull.h"
#include "base/filewriter.h"
#include "base/inifile.h"
#include "base/leftovers.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "base/textblockfiles.h"
#include "resources/resources.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("fuellung"));
    return names;
}

QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writePlain(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Bytes that no file system can compress away.
QByteArray noise(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->generate());
    return data;
}

QList<TQVTextBlockRecord> manyBlocks(int count)
{
    QList<TQVTextBlockRecord> blocks;
    for (int i = 0; i < count; ++i) {
        TQVTextBlockRecord b;
        b.code = QStringLiteral("B%1").arg(i);
        b.text = QStringLiteral("%1 zeigt im Fach Mathematik sehr gute Leistungen. ").arg(i).repeated(8) +
                 QString::number(QRandomGenerator::global()->generate64());
        b.area = QStringLiteral("Mathematik");
        b.rating = i % 6;
        blocks << b;
    }
    return blocks;
}

enum class Way { Whole, Stream, Library, Together };

const std::pair<const char *, Way> kWays[] = {
    {"bytes", Way::Whole}, {"stream", Way::Stream}, {"library", Way::Library}, {"two files", Way::Together}};

// The second file written with `file` together.
QString secondOf(const QString &file)
{
    return QFileInfo(file).absolutePath() + QStringLiteral("/Zweite Datei.dbt");
}

// Writes `bytes` to `file` the given way; for Together the second file (secondOf) with the same bytes.
bool writeByWay(Way way, const QString &file, const QByteArray &bytes, QString *error)
{
    switch (way) {
    case Way::Whole:
        return WriteFileWhole(file, bytes, error);
    case Way::Stream: {
        // the header last, as the dBase writer does: room for it first, then back to the start
        TQVFileWriter w(file);
        const qsizetype head = std::min<qsizetype>(16, bytes.size());
        const bool ok = w.open(QIODevice::WriteOnly) && w.write(QByteArray(head, '\0')) == head &&
                        w.write(bytes.mid(head)) == bytes.size() - head && w.seek(0) &&
                        w.write(bytes.left(head)) == head && w.commit();
        *error = w.errorText();
        return ok;
    }
    case Way::Library: {
        TQVFileWriter w(file);
        if (!w.create()) {
            *error = w.errorText();
            return false;
        }
        // the library opens the name itself and replaces it with a new file of its own
        const QString own = QFileInfo(w.tempFileName()).absolutePath() + QStringLiteral("/.bibliothek-neu");
        QFile f(own);
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
        f.close();
        if (!ok) {
            QFile::remove(own);
            w.fail(ENOSPC);
            *error = w.errorText();
            return false;
        }
        QFile::remove(w.tempFileName());
        QFile::rename(own, w.tempFileName());
        const bool done = w.commit();
        *error = w.errorText();
        return done;
    }
    case Way::Together: {
        TQVFileWriter a(file);
        TQVFileWriter b(secondOf(file));
        if (!a.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly) || a.write(bytes) != bytes.size() ||
            b.write(bytes) != bytes.size()) {
            *error = a.failed() ? a.errorText() : b.errorText();
            return false;
        }
        return TQVFileWriter::CommitTogether({&a, &b}, error);
    }
    }
    return false;
}

// Writes one of the base library's kinds of file with `blocks` entries; true/false with the
// reason in *error (the copy and the resource say only whether).
bool writeBaseFile(const QString &kind, const QString &file, int blocks, QString *error)
{
    if (kind == QLatin1String("tbs"))
        return WriteTbsFile(file, manyBlocks(blocks), error);
    if (kind == QLatin1String("csv"))
        return WriteTextBlocksCsv(file, manyBlocks(blocks), error);
    if (kind == QLatin1String("xlsx"))
        return WriteTextBlocksXlsx(file, manyBlocks(blocks), error);
    if (kind == QLatin1String("dbf"))
        return WriteTextBlocksDbf(file, manyBlocks(blocks), error);
    if (kind == QLatin1String("ini")) {
        TIniFile ini(file);
        bool ok = true;
        for (int i = 0; ok && i < blocks; ++i)
            ok = ini.WriteString(QStringLiteral("Fenster"), QStringLiteral("Breite%1").arg(i),
                                 QString::fromLatin1(noise(64).toHex()));
        *error = ini.WriteErrorText();
        return ok;
    }
    if (kind == QLatin1String("conf")) { // the settings of the user
        TQVSettingsFile conf(file);
        for (int i = 0; i < blocks; ++i)
            conf.setValue(QStringLiteral("Fenster/Breite%1").arg(i), QString::fromLatin1(noise(64).toHex()));
        return conf.commit(error);
    }
    if (kind == QLatin1String("copy")) {
        // the source lies on another disk: only the copy needs room
        QTemporaryDir other;
        const QString from = other.filePath(QStringLiteral("quelle.bin"));
        if (!writePlain(from, noise(blocks * 1024)))
            return false;
        error->clear(); // says only whether
        return CopyFileTo(from, file);
    }
    // a resource replaces a small file of the name
    error->clear(); // says only whether
    return ExportResourceToFile(blocks > 10 ? QStringLiteral("templates/Adressenliste.fr3")
                                            : QStringLiteral("lists/TXT_MEDIENART"),
                                file);
}

// "Schülerliste ..." of exactly `bytes` bytes (umlauts take two), ending ".csv".
QString nameOfBytes(int bytes)
{
    QByteArray name;
    while (name.size() < bytes - 4)
        name += QStringLiteral("Schülerliste über alle Jahrgänge ").toUtf8();
    qsizetype cut = bytes - 4;
    while (cut > 0 && cut < name.size() && (uchar(name.at(cut)) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    while (name.size() < bytes - 4)
        name += 'x';
    return QFile::decodeName(name + ".csv");
}

// Writes in one of the writer's ways (by its row name) or as one of the base library's kinds.
bool writeKind(const QString &kind, const QString &file, const QByteArray &bytes, QString *error)
{
    for (const auto &[name, way] : kWays) {
        if (kind == QLatin1String(name))
            return writeByWay(way, file, bytes, error);
    }
    return writeBaseFile(kind, file, bytes.size() / 1024 + 3, error);
}

struct stat statOf(const QString &file)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(file).constData(), &st);
    return st;
}

const char kWriteArg[] = "--datei-schreiben";

// A child: writes the bytes of `source` to `file` (with "zusammen" together with its second
// file, which gets them too); says "geschrieben" when it got through.
int writeMain(const QString &file, const QString &source, bool together)
{
    const QByteArray bytes = readFile(source);
    QString error;
    if (!writeByWay(together ? Way::Together : Way::Whole, file, bytes, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    std::printf("geschrieben\n");
    return 0;
}

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT

private slots:
    // The writer's ways, each with an older file of the name, on a disk that has no room at all,
    // room for the first part of the new file only, and with room again.
    void replacesWholeOrNotAtAll_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<qint64>("room");
        for (const auto &[name, way] : kWays) {
            QTest::addRow("%s, no room", name) << way << qint64(0);
            QTest::addRow("%s, room for a part", name) << way << qint64(96 * 1024);
        }
    }
    void replacesWholeOrNotAtAll()
    {
        QFETCH(Way, way);
        QFETCH(qint64, room);
        kxtest::SmallDisk disk(2 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString file = disk.path() + QStringLiteral("/Vorlage.fr3");
        const QByteArray older = noise(8 * 1024);
        const QByteArray newer = noise(256 * 1024);
        QString error;
        QVERIFY2(writeByWay(way, file, older, &error), qPrintable(error));
        QStringList expected = entriesOf(disk.path());
        QVERIFY(disk.fill(room));

        QVERIFY(!writeByWay(way, file, newer, &error));
        QCOMPARE(error, DiskFullText(file));
        QCOMPARE(readFile(file), older);
        if (way == Way::Together)
            QCOMPARE(readFile(secondOf(file)), older);
        QCOMPARE(entriesOf(disk.path()), expected);

        disk.empty();
        QVERIFY2(writeByWay(way, file, newer, &error), qPrintable(error));
        QCOMPARE(readFile(file), newer);
        QCOMPARE(entriesOf(disk.path()), expected);
    }

    // A replaced file keeps its permissions, a new one gets the usual ones, a private one is
    // its owner's alone; a link is written through to its file; a missing folder is named.
    void keepsWhatTheFileWas()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QString error;

        const QString fresh = tmp.filePath(QStringLiteral("neu.txt"));
        QVERIFY2(WriteFileWhole(fresh, "a", &error), qPrintable(error));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);

        const QString shared = tmp.filePath(QStringLiteral("gruppe.txt"));
        QVERIFY(writePlain(shared, "alt"));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0640) == 0);
        QVERIFY2(WriteFileWhole(shared, "neu", &error), qPrintable(error));
        QCOMPARE(::stat(QFile::encodeName(shared).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));

        const QString secret = tmp.filePath(QStringLiteral("geheim.db"));
        QVERIFY2(WriteFileWhole(secret, "x", &error, true), qPrintable(error));
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        const QString link = tmp.filePath(QStringLiteral("verweis.txt"));
        QVERIFY(QFile::link(shared, link));
        QVERIFY2(WriteFileWhole(link, "über den Verweis", &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(shared), QByteArray("über den Verweis"));

        const QString missing = tmp.filePath(QStringLiteral("fehlt/datei.txt"));
        QVERIFY(!WriteFileWhole(missing, "x", &error));
        QVERIFY2(error.contains(QStringLiteral("Ordner \"%1\" ist nicht vorhanden").arg(tmp.filePath(QStringLiteral("fehlt")))),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("(Meldung des Systems: ")), qPrintable(error));

        TQVFileWriter keep(shared);
        keep.setReplace(false);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        QCOMPARE(keep.write("ersetzt"), qint64(7));
        QVERIFY(!keep.commit());
        QCOMPARE(readFile(shared), QByteArray("über den Verweis"));
        QCOMPARE(entriesOf(tmp.path()), (QStringList{QStringLiteral("geheim.db"), QStringLiteral("gruppe.txt"),
                                                     QStringLiteral("neu.txt"), QStringLiteral("verweis.txt")}));
    }

    // Every legal name is written in every way (the temporary file's name is cut short where it
    // would pass the limit); a longer one is refused with the German reason and leaves nothing.
    void longNames_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("bytes");
        for (const auto &[name, way] : kWays) {
            for (const int bytes : {245, 250, 255, 256})
                QTest::addRow("%s, %d bytes", name, bytes) << way << bytes;
        }
    }
    void longNames()
    {
        QFETCH(Way, way);
        QFETCH(int, bytes);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString file = tmp.filePath(nameOfBytes(bytes));
        QCOMPARE(QFile::encodeName(QFileInfo(file).fileName()).size(), bytes);
        QString error;
        if (bytes > 255) {
            QVERIFY(!writeByWay(way, file, "neu", &error));
            QVERIFY2(error.contains(QStringLiteral("Der Dateiname ist zu lang")), qPrintable(error));
            QCOMPARE(entriesOf(tmp.path()), QStringList());
            return;
        }
        QVERIFY2(writeByWay(way, file, "alt", &error), qPrintable(error));
        QVERIFY2(writeByWay(way, file, "neu", &error), qPrintable(error));
        QCOMPARE(readFile(file), QByteArray("neu"));
        QStringList expected{QFileInfo(file).fileName()};
        if (way == Way::Together)
            expected.append(QFileInfo(secondOf(file)).fileName());
        QCOMPARE(entriesOf(tmp.path()), expected);
    }

    // A write-protected file is refused by every way of the writer and every kind of file, with
    // the German reason; it stays as it was.
    void writeProtectedIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const auto &[name, way] : kWays)
            QTest::newRow(name) << QString::fromLatin1(name);
        for (const char *kind : {"tbs", "csv", "xlsx", "dbf", "ini", "conf", "copy", "resource"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void writeProtectedIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString file = tmp.filePath(QStringLiteral("Zeugnis.") + kind.left(4));
        QString error;
        QVERIFY2(writeKind(kind, file, noise(2048), &error), qPrintable(error));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        const QByteArray older = kxtest::fileHash(file);
        const QStringList before = entriesOf(tmp.path());

        QVERIFY(!writeKind(kind, file, noise(8192), &error));
        const QString said = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: Die Datei ist schreibgeschützt.")
                                 .arg(file);
        if (std::any_of(std::begin(kWays), std::end(kWays), [&](const auto &w) { return kind == QLatin1String(w.first); }))
            QCOMPARE(error, said);
        else if (kind != u"copy" && kind != u"resource") // a writer's own sentence with the reason
            QVERIFY2(error.contains(file) && error.contains(QStringLiteral(": Die Datei ist schreibgeschützt.")),
                     qPrintable(error));
        QCOMPARE(kxtest::fileHash(file), older);
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0444));
        QCOMPARE(entriesOf(tmp.path()), before);
    }

    // A link to a link to a file: the file at the chain's end gets the new content, the links
    // stay links. A file with a second name (a hard link): both names are still one file, which
    // has the new content and its permissions.
    void linksAndNamesStay_data()
    {
        QTest::addColumn<Way>("way");
        for (const auto &[name, way] : kWays)
            QTest::newRow(name) << way;
    }
    void linksAndNamesStay()
    {
        QFETCH(Way, way);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("Vorlagen"))) &&
                QDir().mkpath(tmp.filePath(QStringLiteral("Verweise"))));
        const QString real = tmp.filePath(QStringLiteral("Vorlagen/Leihschein.fr3"));
        const QString middle = tmp.filePath(QStringLiteral("Leihschein.fr3"));
        const QString first = tmp.filePath(QStringLiteral("Verweise/Leihschein.fr3"));
        QVERIFY(writePlain(real, "alt"));
        QVERIFY(::symlink("Vorlagen/Leihschein.fr3", QFile::encodeName(middle).constData()) == 0);
        QVERIFY(::symlink("../Leihschein.fr3", QFile::encodeName(first).constData()) == 0);
        QString error;
        QVERIFY2(writeByWay(way, first, "über zwei Verweise", &error), qPrintable(error));
        QVERIFY(QFileInfo(first).isSymLink());
        QVERIFY(QFileInfo(middle).isSymLink());
        QCOMPARE(readFile(real), QByteArray("über zwei Verweise"));
        QCOMPARE(entriesOf(tmp.filePath(QStringLiteral("Vorlagen"))), QStringList{QStringLiteral("Leihschein.fr3")});

        const QString one = tmp.filePath(QStringLiteral("Ausleihe.csv"));
        const QString other = tmp.filePath(QStringLiteral("Vorlagen/Ausleihe.csv"));
        QVERIFY(writePlain(one, "alt"));
        QVERIFY(::chmod(QFile::encodeName(one).constData(), 0640) == 0);
        QVERIFY(::link(QFile::encodeName(one).constData(), QFile::encodeName(other).constData()) == 0);
        QVERIFY2(writeByWay(way, other, "mit zwei Namen", &error), qPrintable(error));
        QCOMPARE(statOf(one).st_ino, statOf(other).st_ino);
        QCOMPARE(statOf(one).st_nlink, nlink_t(2));
        QCOMPARE(statOf(one).st_mode & 07777, mode_t(0640));
        QCOMPARE(readFile(one), QByteArray("mit zwei Namen"));
        QStringList expected{QStringLiteral("Ausleihe.csv"), QStringLiteral("Leihschein.fr3")};
        if (way == Way::Together)
            expected.append(QStringLiteral("Zweite Datei.dbt"));
        QCOMPARE(entriesOf(tmp.filePath(QStringLiteral("Vorlagen"))), expected);
    }

    // A replaced file keeps its owner and group: replaced by the superuser, and by another member
    // of its group in a folder without the setgid bit (the owner then is the one who saved it,
    // which only the superuser could change, but the group can still read and write it).
    void ownerAndGroupStay()
    {
        using kxtest::OtherUsers;
        if (!OtherUsers::available())
            QSKIP(OtherUsers::skipReason);
        // a user and a group of ids no account of the machine has, and a second member of it
        const uid_t owner = OtherUsers::owner;
        const gid_t teachers = OtherUsers::group;
        const uid_t colleague = OtherUsers::colleague;
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        const QString folder = tmp.filePath(QStringLiteral("Formulare"));
        const QString runTemp = tmp.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(runTemp));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 0, teachers) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0770) == 0);
        QVERIFY(::chmod(QFile::encodeName(runTemp).constData(), 01777) == 0);
        const QString file = folder + QStringLiteral("/Leihschein.fr3");
        QVERIFY(writePlain(file, "alt"));
        QVERIFY(::chown(QFile::encodeName(file).constData(), owner, teachers) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0660) == 0);

        QString error;
        QVERIFY2(WriteFileWhole(file, "vom Verwalter", &error), qPrintable(error));
        QCOMPARE(statOf(file).st_uid, owner);
        QCOMPARE(statOf(file).st_gid, teachers);
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0660));

        const QString source = tmp.filePath(QStringLiteral("neu.bin"));
        QVERIFY(writePlain(source, "vom Kollegen"));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), runTemp);
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(tmp.path());
        run.setChildProcessModifier([] { OtherUsers::become(OtherUsers::colleague); });
        run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriteArg), file, source});
        if (!run.waitForStarted())
            QSKIP("The test program cannot be run by another user in this checkout (its folders are closed to others)");
        QVERIFY(run.waitForFinished(60000));
        const QByteArray out = run.readAllStandardOutput() + run.readAllStandardError();
        QVERIFY2(out.contains("geschrieben"), out.constData());
        QCOMPARE(readFile(file), QByteArray("vom Kollegen"));
        QCOMPARE(statOf(file).st_uid, colleague);
        QCOMPARE(statOf(file).st_gid, teachers);
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(0660));
    }

    // A file written into a school's folder (or a folder below it) is no more open than the
    // school's database: the owner keeps its rights, the group gets what the database grants its
    // group where the file is of that group, everybody else what the database grants them. A
    // replaced file keeps what it had within that bound, a copy too. Outside every school's
    // folder (an export) a file gets the user's usual permissions.
    void schoolFilesAreNoMoreOpenThanTheDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("database");
        QTest::addColumn<bool>("databaseOfAnotherGroup");
        QTest::addColumn<int>("older"); // -1: no file of the name yet
        QTest::addColumn<int>("expected");
        for (const auto &[name, way] : kWays) {
            QTest::addRow("%s, new letter, database 0660", name)
                << QString::fromLatin1(name) << "Lindenschule/Briefe" << 0660 << false << -1 << 0640;
            QTest::addRow("%s, new letter, database 0600", name)
                << QString::fromLatin1(name) << "Lindenschule/Briefe" << 0600 << false << -1 << 0600;
        }
        QTest::newRow("new file beside the database 0640") << "bytes" << "Lindenschule" << 0640 << false << -1 << 0640;
        QTest::newRow("replaced 0644, database 0660") << "bytes" << "Lindenschule/Briefe" << 0660 << false << 0644 << 0640;
        QTest::newRow("replaced 0664, database 0664") << "stream" << "Lindenschule/Briefe" << 0664 << false << 0664 << 0664;
        QTest::newRow("replaced 0600, database 0660") << "library" << "Lindenschule/Briefe" << 0660 << false << 0600 << 0600;
        QTest::newRow("replaced 0664 with two names, database 0600") << "hard link" << "Lindenschule/Briefe" << 0600 << false << 0664 << 0600;
        QTest::newRow("copy of a 0644 file, database 0600") << "copy" << "Lindenschule/Bilder" << 0600 << false << -1 << 0600;
        QTest::newRow("resource, database 0600") << "resource" << "Lindenschule/Formulare" << 0600 << false << -1 << 0600;
        QTest::newRow("settings, database 0600") << "conf" << "Lindenschule" << 0600 << false << -1 << 0600;
        QTest::newRow("database of another group") << "bytes" << "Lindenschule/Briefe" << 0660 << true << -1 << 0600;
        QTest::newRow("export, database 0600") << "bytes" << "Export" << 0600 << false << -1 << 0644;
        QTest::newRow("replaced export 0664, database 0600") << "bytes" << "Export" << 0600 << false << 0664 << 0664;
    }
    void schoolFilesAreNoMoreOpenThanTheDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, folder);
        QFETCH(int, database);
        QFETCH(bool, databaseOfAnotherGroup);
        QFETCH(int, older);
        QFETCH(int, expected);
        if (databaseOfAnotherGroup && !kxtest::OtherUsers::available())
            QSKIP("A file's group can only be given to a group of the test as root");
        const mode_t mask = ::umask(022);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString school = tmp.filePath(QStringLiteral("Lindenschule"));
        QVERIFY(QDir().mkpath(tmp.filePath(folder)) && QDir().mkpath(school));
        const QString db = school + QStringLiteral("/schule.fdb");
        QVERIFY(writePlain(db, "Datenbank"));
        QVERIFY(::chmod(QFile::encodeName(db).constData(), mode_t(database)) == 0);
        if (databaseOfAnotherGroup)
            QVERIFY(::chown(QFile::encodeName(db).constData(), 0, kxtest::OtherUsers::group) == 0);

        const QString file = tmp.filePath(folder + QStringLiteral("/Mahnung Müller.tbv"));
        if (older >= 0) {
            QVERIFY(writePlain(file, "alt"));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(older)) == 0);
        }
        QString error;
        if (kind == u"hard link") {
            QVERIFY(::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(tmp.filePath(QStringLiteral("zweiter Name"))).constData()) == 0);
            QVERIFY2(writeByWay(Way::Whole, file, "neu", &error), qPrintable(error));
        } else if (kind == u"copy") {
            const QString source = tmp.filePath(QStringLiteral("foto.jpg"));
            QVERIFY(writePlain(source, "JPEG"));
            QVERIFY(::chmod(QFile::encodeName(source).constData(), 0644) == 0);
            QVERIFY(CopyFileTo(source, file));
        } else {
            QVERIFY2(writeKind(kind, file, "neu", &error), qPrintable(error));
        }
        QCOMPARE(statOf(file).st_mode & 07777, mode_t(expected));
        if (kind == u"two files")
            QCOMPARE(statOf(secondOf(file)).st_mode & 07777, mode_t(expected));
    }

    // A run killed at any of its writes while it writes a file with two names, alone or together
    // with another file: after the next start both names are still one file, which is the old
    // one byte for byte or the new one whole (together: both files old or both new), and nothing
    // else is left.
    void aFileWithTwoNamesKilledAnywhere_data()
    {
        QTest::addColumn<bool>("together");
        QTest::newRow("alone") << false;
        QTest::newRow("together with another file") << true;
    }
    void aFileWithTwoNamesKilledAnywhere()
    {
        QFETCH(bool, together);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is not installed (scripts/packages.txt)");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.filePath(QStringLiteral("Export"));
        const QString runTemp = tmp.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Archiv")) && QDir().mkpath(runTemp));
        const QString file = folder + QStringLiteral("/Ausleihe.csv");
        const QString other = folder + QStringLiteral("/Archiv/Ausleihe.csv");
        const QByteArray older = noise(300 * 1024);
        const QByteArray newer = noise(400 * 1024);
        const QString source = tmp.filePath(QStringLiteral("neu.bin"));
        QVERIFY(writePlain(source, newer));
        QProcessEnvironment env = kxtest::tracedEnvironment();
        env.insert(QStringLiteral("TMPDIR"), runTemp);
        // strace counts each kind of call on its own: each kind is killed at its every call in turn
        const QStringList calls{QStringLiteral("write"),     QStringLiteral("pwrite64"), QStringLiteral("fsync"),
                                QStringLiteral("ftruncate"), QStringLiteral("fallocate"), QStringLiteral("rename"),
                                QStringLiteral("renameat2"), QStringLiteral("unlink"),   QStringLiteral("fchmod")};
        QStringList expected{QStringLiteral("Archiv"), QStringLiteral("Ausleihe.csv")};
        if (together)
            expected << QStringLiteral("Zweite Datei.dbt");
        int oldSeen = 0;
        for (const QString &call : calls) {
            bool through = false;
            for (int n = 1; !through && n <= 500; ++n) {
                QFile::remove(other);
                QVERIFY(writePlain(file, older));
                QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
                if (together)
                    QVERIFY(writePlain(secondOf(file), older));
                QProcess run;
                run.setProcessEnvironment(env);
                QStringList args{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
                                 QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n),
                                 QCoreApplication::applicationFilePath(), QString::fromLatin1(kWriteArg), file, source};
                if (together)
                    args << QStringLiteral("zusammen");
                run.start(strace, args);
                QVERIFY(run.waitForStarted());
                QVERIFY(run.waitForFinished(120000));
                const QByteArray out = run.readAllStandardOutput();
                through = out.contains("geschrieben");
                QVERIFY2(through || !out.contains('\n'), out.constData());

                RemoveLeftoversOfEndedRuns(runTemp, QString());
                const QString at = QStringLiteral("killed at %1 %2").arg(call).arg(n);
                QVERIFY2(statOf(file).st_ino == statOf(other).st_ino, qPrintable(at));
                const QByteArray now = readFile(file);
                QVERIFY2(now == older || now == newer, qPrintable(at));
                if (together)
                    QVERIFY2(readFile(secondOf(file)) == now, qPrintable(at));
                QVERIFY(!through || now == newer);
                if (now == older)
                    ++oldSeen;
                QVERIFY2(entriesOf(folder) == expected, qPrintable(at + u' ' + entriesOf(folder).join(u' ')));
                QCOMPARE(entriesOf(folder + QStringLiteral("/Archiv")), QStringList{QStringLiteral("Ausleihe.csv")});
                QVERIFY2(entriesOf(runTemp).isEmpty(), qPrintable(at + u' ' + entriesOf(runTemp).join(u' ')));
            }
            QVERIFY2(through, qPrintable(call));
        }
        QVERIFY(oldSeen > 0);
    }

    // Every kind of file of the base library on a full disk, replacing an older one.
    void baseFilesOnAFullDisk_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"tbs", "csv", "xlsx", "dbf", "ini", "conf", "copy", "resource"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void baseFilesOnAFullDisk()
    {
        QFETCH(QString, kind);
        kxtest::SmallDisk disk(4 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString folder = disk.path() + QStringLiteral("/Textbausteine");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/Zeugnis.") + kind;

        const auto write = [&](int blocks, QString *error) { return writeBaseFile(kind, file, blocks, error); };
        QString error;
        QVERIFY2(write(3, &error), qPrintable(error));
        const QByteArray older = kxtest::fileHash(file);
        QVERIFY(!older.isEmpty());
        const QStringList before = entriesOf(folder);
        const bool saysWhy = kind != QLatin1String("copy") && kind != QLatin1String("resource");
        QVERIFY(disk.fill(saysWhy && kind != QLatin1String("ini") ? 8 * 1024 : 0));

        QVERIFY(!write(400, &error));
        if (saysWhy)
            QVERIFY2(error.contains(DiskFullText(file)), qPrintable(error));
        QCOMPARE(kxtest::fileHash(file), older);
        QCOMPARE(entriesOf(folder), before);
        QCOMPARE(entriesOf(disk.path()), QStringList{QStringLiteral("Textbausteine")});

        disk.empty();
        QVERIFY2(write(400, &error), qPrintable(error));
        QVERIFY(kxtest::fileHash(file) != older);
        QCOMPARE(entriesOf(folder), before);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], kWriteArg) == 0)
        return writeMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc >= 5 && qstrcmp(argv[4], "zusammen") == 0);
    TestFileWriter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filewriter.moc"
