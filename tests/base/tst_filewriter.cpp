// Writing a file whole or not at all, on a small file system of the test's own that runs full:
// the file writer in each of its ways (bytes at hand, a stream that seeks back, a file a library
// writes by name, two files together), and every kind of file the base library writes (text
// blocks as TBS, CSV, Excel and dBase with memo, ini files, files copied or taken from the
// program's resources). An older file stays byte for byte, nothing else is left, and the reason
// is the German full-disk message naming the folder. With room again the same writing succeeds.

#include "base/diskfull.h"
#include "base/filewriter.h"
#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "base/textblockfiles.h"
#include "resources/resources.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <sys/stat.h>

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

// Writes `bytes` to `file` the given way; for Together a second file "<file>.2" with the same bytes.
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
        const QString own = w.tempFileName() + QStringLiteral(".neu");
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
        TQVFileWriter b(file + QStringLiteral(".2"));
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
        for (const auto &[name, way] : {std::pair{"bytes", Way::Whole}, std::pair{"stream", Way::Stream},
                                        std::pair{"library", Way::Library}, std::pair{"two files", Way::Together}}) {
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
            QCOMPARE(readFile(file + QStringLiteral(".2")), older);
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

        // true/false with the reason in *error
        const auto write = [&](int blocks, QString *error) -> bool {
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
        };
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

QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
