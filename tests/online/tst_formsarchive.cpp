// Installing a forms archive into a forms folder: the complete folder tree of the archive, files
// of the same name replaced and all others kept, names of the old DOS code page; and every
// archive that must change nothing: names that leave the folder, links, a damaged entry, no
// archive at all, a linked subfolder that points elsewhere, a file that cannot be replaced, a
// write-protected template, a forms folder on a disk that runs full.

#include "base/diskfull.h"
#include "online/formsarchive.h"
#include "support/testsupport.h"
#include "support_online.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using kxonlinetest::ZipEntry;

using kxonlinetest::FileTree;
using kxonlinetest::WriteFile;
using kxonlinetest::ReadFile;

namespace {

QString writeZip(const QString &dir, const QList<ZipEntry> &entries)
{
    const QString file = QDir(dir).filePath(QStringLiteral("KOXA_Formulare.zip"));
    const QByteArray zip = kxonlinetest::MakeZip(entries);
    return !zip.isEmpty() && WriteFile(file, zip) ? file : QString();
}

} // namespace

class TestFormsArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_forms;
    QString m_download;
    QMap<QString, QByteArray> m_before;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_forms = QDir(m_dir.path()).filePath(QStringLiteral("Schule/Formulare/"));
        m_download = QDir(m_dir.path()).filePath(QStringLiteral("download"));
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_forms) && QDir().mkpath(m_download));
        QVERIFY(WriteFile(m_forms + QStringLiteral("Leihscheine/Leihschein.fr3"), "alt"));
        QVERIFY(WriteFile(m_forms + QStringLiteral("Eigene/Meins.fr3"), "eigenes"));
        m_before = FileTree(m_forms);
    }

    void installsTheTreeAndKeepsOtherFiles()
    {
        const QString zip = writeZip(m_download, {{"Leihscheine/Leihschein.fr3", "neu"},
                                                  {"Schülerlisten/Klassen/Liste.fr3", "liste"},
                                                  {"Leere Gruppe/", {}, ZipEntry::Folder},
                                                  {"./Briefe//Mahnung.tbv", "mahnung"}});
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::Done));
        QCOMPARE(r.files, 3);
        const QMap<QString, QByteArray> after = FileTree(m_forms);
        const QMap<QString, QByteArray> expected{{QStringLiteral("Leihscheine/Leihschein.fr3"), "neu"},
                                                 {QStringLiteral("Eigene/Meins.fr3"), "eigenes"},
                                                 {QStringLiteral("Schülerlisten/Klassen/Liste.fr3"), "liste"},
                                                 {QStringLiteral("Briefe/Mahnung.tbv"), "mahnung"}};
        QCOMPARE(after, expected); // no staging folder or old copy is left either
        QVERIFY(QFileInfo(m_forms + QStringLiteral("Leere Gruppe")).isDir());
    }

    void readsOldDosNames()
    {
        // "Schüler.fr3" and "Bücher/Übersicht.fr3" as an old packer stored them (code page 437/850)
        const QString zip = writeZip(m_download, {{"Sch\x81ler.fr3", "a", ZipEntry::File, true},
                                                  {"B\x81" "cher/\x9a" "bersicht.fr3", "b", ZipEntry::File, true}});
        QCOMPARE(int(TQVFormsArchive::Install(zip, m_forms).status), int(TQVArchiveStatus::Done));
        QVERIFY(QFileInfo::exists(m_forms + QStringLiteral("Schüler.fr3")));
        QVERIFY(QFileInfo::exists(m_forms + QStringLiteral("Bücher/Übersicht.fr3")));
    }

    void refusedArchivesChangeNothing_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        const ZipEntry good{"Leihscheine/Leihschein.fr3", "neu"};
        QTest::newRow("parent folder") << QList<ZipEntry>{good, {"../ausserhalb.fr3", "x"}}
                                       << int(TQVArchiveStatus::UnsafeName) << "../ausserhalb.fr3";
        QTest::newRow("climbs deeper in") << QList<ZipEntry>{good, {"Briefe/../../../x.fr3", "x"}}
                                          << int(TQVArchiveStatus::UnsafeName) << "Briefe/../../../x.fr3";
        QTest::newRow("absolute") << QList<ZipEntry>{good, {"/tmp/kx-absolut.fr3", "x"}}
                                  << int(TQVArchiveStatus::UnsafeName) << "/tmp/kx-absolut.fr3";
        QTest::newRow("backslashes") << QList<ZipEntry>{good, {"..\\..\\x.fr3", "x"}}
                                     << int(TQVArchiveStatus::UnsafeName) << "..\\..\\x.fr3";
        QTest::newRow("drive") << QList<ZipEntry>{good, {"C:/Windows/x.fr3", "x"}}
                               << int(TQVArchiveStatus::UnsafeName) << "C:/Windows/x.fr3";
        QTest::newRow("control character") << QList<ZipEntry>{good, {"a\nb.fr3", "x"}}
                                           << int(TQVArchiveStatus::UnsafeName) << "a\nb.fr3";
        QTest::newRow("link") << QList<ZipEntry>{good, {"Briefe", "/etc", ZipEntry::Link}}
                              << int(TQVArchiveStatus::UnsafeName) << "Briefe";
        QTest::newRow("same file twice") << QList<ZipEntry>{good, {"Leihscheine/./Leihschein.fr3", "zwei"}}
                                         << int(TQVArchiveStatus::UnsafeName) << "Leihscheine/./Leihschein.fr3";
    }
    void refusedArchivesChangeNothing()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const QString zip = writeZip(m_download, entries);
        QVERIFY(!zip.isEmpty());
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.detail, detail);
        QCOMPARE(FileTree(m_forms), m_before);
        QVERIFY(!QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("ausserhalb.fr3"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kx-absolut.fr3")));
    }

    void damagedEntryChangesNothing()
    {
        QByteArray big;
        for (int i = 0; i < 200000; ++i)
            big += char('a' + (i * 7919) % 26);
        const QString zip = writeZip(m_download, {{"Leihscheine/Leihschein.fr3", "neu"}, {"Gross.fr3", big}});
        QVERIFY(kxtest::damageMiddle(zip));
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::Damaged));
        QCOMPARE(FileTree(m_forms), m_before);
    }

    // A forms folder on a full disk: the archive is fine, the folder is full, and the user is
    // told so (not "beschädigt ... Unknown error", which would send him to download again).
    void aFullFolderIsNamedNotTheArchive()
    {
        kxtest::SmallDisk disk(1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString forms = disk.path() + QStringLiteral("/Formulare/");
        QVERIFY(QDir().mkpath(forms + QStringLiteral("Briefe")));
        QVERIFY(WriteFile(forms + QStringLiteral("Briefe/Mahnung.tbv"), "alt"));
        const QMap<QString, QByteArray> before = FileTree(forms);
        QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
        for (quint32 i = 0; i < quint32(big.size()); ++i)
            big[i] = char('a' + (i * 7919u) % 26u);
        const QString zip = writeZip(m_download, {{"Briefe/Mahnung.tbv", "neu"}, {"Neu/Gross.bin", big}});
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::WriteFailed));
        QCOMPARE(r.cause, DiskFullText(forms));
        QVERIFY2(r.detail.startsWith(QStringLiteral("Neu/Gross.bin")), qPrintable(r.detail));
        QCOMPARE(FileTree(forms), before);
    }

    // A checksum that does not match is the archive's fault, said in German.
    void aWrongChecksumIsDamage()
    {
        const QString zip = writeZip(m_download, {{"Leihscheine/Leihschein.fr3", QByteArray(5000, 'q')}});
        QByteArray bytes = ReadFile(zip);
        // the stored CRC of the only entry, in its local header and in the central directory alike
        const qsizetype local = bytes.indexOf("PK\x03\x04");
        const qsizetype central = bytes.indexOf("PK\x01\x02");
        QVERIFY(local >= 0 && central > local);
        bytes[local + 14] = char(bytes[local + 14] ^ 0x5a);
        bytes[central + 16] = char(bytes[central + 16] ^ 0x5a);
        QVERIFY(WriteFile(zip, bytes));
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::Damaged));
        QVERIFY2(r.cause.startsWith(QStringLiteral("Die Prüfsumme eines Eintrags stimmt nicht")),
                 qPrintable(r.cause + QStringLiteral(" / ") + r.detail));
        QCOMPARE(FileTree(m_forms), m_before);
    }

    void notAnArchive()
    {
        const QString file = QDir(m_download).filePath(QStringLiteral("KOXA_Formulare.zip"));
        QVERIFY(WriteFile(file, "<html>Wartungsarbeiten</html>"));
        QCOMPARE(int(TQVFormsArchive::Install(file, m_forms).status), int(TQVArchiveStatus::NotAnArchive));
        QCOMPARE(FileTree(m_forms), m_before);
    }

    // A subfolder of the forms folder that is a link to elsewhere takes no file out of it.
    void linkedSubfolderIsNotFollowed()
    {
        const QString outside = QDir(m_dir.path()).filePath(QStringLiteral("anderswo"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, m_forms + QStringLiteral("Verweis")));
        const QString zip = writeZip(m_download, {{"Verweis/x.fr3", "x"}});
        QCOMPARE(int(TQVFormsArchive::Install(zip, m_forms).status), int(TQVArchiveStatus::UnsafeName));
        QVERIFY(QDir(outside).isEmpty());
    }

    // When one file cannot be put in place, the ones before it go back.
    void aFileThatCannotBeReplacedUndoesTheRest()
    {
        QVERIFY(QDir().mkpath(m_forms + QStringLiteral("Briefe/Mahnung.tbv")));
        const QString zip = writeZip(m_download, {{"Leihscheine/Leihschein.fr3", "neu"}, {"Briefe/Mahnung.tbv", "x"}});
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::WriteFailed));
        QCOMPARE(FileTree(m_forms), m_before);
    }

    // A template that is write-protected is never replaced: nothing of the archive goes in, and
    // the reason names the file.
    void aWriteProtectedTemplateChangesNothing()
    {
        const QString protectedFile = m_forms + QStringLiteral("Leihscheine/Leihschein.fr3");
        QVERIFY(QFile::setPermissions(protectedFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString zip = writeZip(m_download, {{"Neu/Vorlage.fr3", "x"}, {"Leihscheine/Leihschein.fr3", "neu"}});
        const TQVArchiveResult r = TQVFormsArchive::Install(zip, m_forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::WriteFailed));
        QVERIFY2(r.detail.contains(protectedFile) && r.detail.contains(QStringLiteral("schreibgeschützt")),
                 qPrintable(r.detail));
        QCOMPARE(FileTree(m_forms), m_before);
        QCOMPARE(QDir(m_forms).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Eigene"), QStringLiteral("Leihscheine")}));
    }

    // A forms folder whose disk runs full while the archive is unpacked: nothing of the forms
    // folder changes and the reason is the full disk in that folder, not a damaged archive.
    void aFullDiskChangesNothing()
    {
        kxtest::SmallDisk disk(2 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString forms = disk.path() + QStringLiteral("/Formulare/");
        QVERIFY(WriteFile(forms + QStringLiteral("Leihscheine/Leihschein.fr3"), "alt"));
        const QMap<QString, QByteArray> before = FileTree(forms);
        QByteArray big(768 * 1024, Qt::Uninitialized);
        for (char &c : big)
            c = char(QRandomGenerator::global()->generate()); // nothing to compress
        const QString zip = writeZip(m_download, {{"Leihscheine/Leihschein.fr3", "neu"}, {"Neu/Gross.bin", big}});
        QVERIFY(!zip.isEmpty());
        QVERIFY(disk.fill(64 * 1024));

        const TQVArchiveResult r = TQVFormsArchive::Install(zip, forms);
        QCOMPARE(int(r.status), int(TQVArchiveStatus::WriteFailed));
        QCOMPARE(r.cause, DiskFullText(forms));
        QVERIFY2(r.detail.startsWith(QStringLiteral("Neu/Gross.bin")), qPrintable(r.detail));
        QCOMPARE(FileTree(forms), before);
        QCOMPARE(QDir(forms).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Leihscheine")});
    }
};

QTEST_GUILESS_MAIN(TestFormsArchive)
#include "tst_formsarchive.moc"
