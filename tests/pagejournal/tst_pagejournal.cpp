// A database page whose write a killed process or a power cut cut short is whole again before the
// next process reads it. A process of this test writes pages of 16 KiB to a file again and again,
// each page stamped in each of its 4 KiB parts with its number and round, and its n-th write is
// cut short with only the first parts written (support/tearpagewrite.cpp, linked beneath the page
// journal): as the kernel leaves a page of a process killed while it copies the write, or as a
// machine that loses its power leaves it, with everything not yet synced lost (the file written
// through to the disk, as the engine's forced writes do). The next opening for writing, as the
// engine opens a school, must find every page whole: the cut page as the process meant to write
// it. An image never goes over a page written after it was taken, by whatever process. A journal
// is the file's own: it has the file's mode, goes with a clean close, is not written into a file
// put in the file's place, is left alone while its writer lives, and one that cannot get its room
// on a full disk is not left behind. Another user who may write the file writes back what a
// killed writer left and then has a journal of its own; a journal of a user who may not write the
// file is never used, and the opening says why it goes without one.

#include "pagejournal/pagejournal.h"
#include "support/testsupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char *const kWriteArg = "--seiten-schreiben";
const char *const kOpenArg = "--oeffnen";
constexpr int kPageSize = 16384;
constexpr int kPart = 4096;
constexpr int kPages = 12;

QByteArray pageOf(quint32 page, quint32 round)
{
    QByteArray bytes(kPageSize, char(round & 0xff));
    for (int part = 0; part < kPageSize / kPart; ++part) {
        std::memcpy(bytes.data() + part * kPart, &page, 4);
        std::memcpy(bytes.data() + part * kPart + 4, &round, 4);
    }
    return bytes;
}

// The round of every page, or -1 for a page whose parts are of different writes.
QList<int> roundsOf(const QString &file)
{
    QFile f(file);
    QList<int> rounds;
    if (!f.open(QIODevice::ReadOnly))
        return rounds;
    for (int page = 0; page < kPages; ++page) {
        const QByteArray bytes = f.read(kPageSize);
        quint32 round = 0;
        std::memcpy(&round, bytes.constData() + 4, 4);
        rounds << (bytes == pageOf(quint32(page), round) ? int(round) : -1);
    }
    return rounds;
}

// argv: --seiten-schreiben <file> [<rounds> [sync]]: writes the pages round after round (forever
// without a number or with 0), says "ready" after the first round; with "sync" through to the
// disk (O_DSYNC, as the engine writes a school with forced writes).
int writeMain(int argc, char **argv)
{
    const bool synced = argc > 4 && qstrcmp(argv[4], "sync") == 0;
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC | (synced ? O_DSYNC : 0));
    if (fd < 0)
        return 2;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 0;
    for (quint32 round = 1; rounds == 0 || int(round) <= rounds; ++round) {
        for (quint32 page = 0; page < kPages; ++page) {
            const QByteArray bytes = pageOf(page, round);
            if (::pwrite(fd, bytes.constData(), kPageSize, off_t(page) * kPageSize) != kPageSize)
                return 3;
        }
        if (round == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    ::close(fd);
    return 0;
}

// argv: --oeffnen <file>: says whether a writer ended without closing the file
// ("left=<kx_pagejournal_left>"), opens the file for writing as the engine does, says how it is
// written and whose journal it has ("schutz=<kx_pagejournal_protection> journal=<owner or -1>"),
// and closes it again.
int openMain(char **argv)
{
    const QByteArray journal = QByteArray(argv[2]) + KX_PAGEJOURNAL_SUFFIX;
    std::printf("left=%d\n", kx_pagejournal_left(argv[2]));
    const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return 2;
    struct stat st{};
    const long owner = ::stat(journal.constData(), &st) == 0 ? long(st.st_uid) : -1L;
    std::printf("schutz=%d journal=%ld\n", kx_pagejournal_protection(argv[2], nullptr), owner);
    std::fflush(stdout);
    ::close(fd);
    return 0;
}

// Writes the pages with the round given as an engine does that runs without this library (an
// administrator's tool on the school): through the system's calls themselves, beneath the
// journal.
bool writeWithoutTheJournal(const QString &file, const QList<int> &pages, quint32 round)
{
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC));
    if (fd < 0)
        return false;
    bool ok = true;
    for (int page : pages) {
        const QByteArray bytes = pageOf(quint32(page), round);
        ok = ok && ::syscall(SYS_pwrite64, fd, bytes.constData(), size_t(kPageSize), off_t(page) * kPageSize) ==
                       kPageSize;
    }
    ::syscall(SYS_close, fd);
    return ok;
}

} // namespace

class TestPageJournal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;

    // A new file of round 0 pages.
    QString newFile(QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = m_dir.filePath(QStringLiteral("schule%1.fdb").arg(++m_file));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        for (int page = 0; page < kPages; ++page)
            f.write(pageOf(quint32(page), 0));
        f.close();
        f.setPermissions(permissions);
        return path;
    }
    static QString journalOf(const QString &file) { return file + QStringLiteral(KX_PAGEJOURNAL_SUFFIX); }

    // The writer killed inside its n-th page write, or the machine going down there.
    static void cutAt(const QString &file, int write, bool powerCut = false)
    {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(powerCut ? QStringLiteral("KX_POWER_CUT_PAGE_WRITE") : QStringLiteral("KX_TEAR_PAGE_WRITE"),
                   QString::number(write));
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kWriteArg), file, QStringLiteral("0"), QStringLiteral("sync")});
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    }

    // Opens the file for writing as the engine does and closes it again.
    static void openAsTheEngine(const QString &file)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    // The rounds a writer cut short at its n-th write leaves, the cut page as it was meant to be.
    static QList<int> roundsAfterTheCut(int write)
    {
        const int round = 1 + (write - 1) / kPages;
        const int cut = (write - 1) % kPages;
        QList<int> expected;
        for (int page = 0; page < kPages; ++page)
            expected << (page <= cut ? round : round - 1);
        return expected;
    }

    // A program of this test run as another user of the machine (kxtest::OtherUsers).
    static void startAs(QProcess &process, uid_t user, bool inGroup, const QStringList &args,
                        const QString &tear = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!tear.isEmpty())
            env.insert(QStringLiteral("KX_TEAR_PAGE_WRITE"), tear);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QStringLiteral("/"));
        process.setChildProcessModifier([user, inGroup] { kxtest::OtherUsers::become(user, inGroup); });
        process.start(QCoreApplication::applicationFilePath(), args);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void pageCutShortIsWholeAtTheNextOpening_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<bool>("byRecovery"); // the program's own call instead of an opening
        QTest::addColumn<bool>("powerCut");
        // (the later ones after the journal's slots were all taken once or more)
        for (bool powerCut : {false, true}) {
            for (int write : {1, 6, 13, 29, 47, 70, 131})
                QTest::addRow("%s at page write %d", powerCut ? "power cut" : "killed", write)
                    << write << (write % 2 == 0) << powerCut;
        }
    }
    void pageCutShortIsWholeAtTheNextOpening()
    {
        QFETCH(int, write);
        QFETCH(bool, byRecovery);
        QFETCH(bool, powerCut);
        const QString file = newFile();
        cutAt(file, write, powerCut);
        QVERIFY(QFileInfo::exists(journalOf(file)));
        if (byRecovery)
            QCOMPARE(kx_pagejournal_recover(QFile::encodeName(file).constData()), 0);
        else
            openAsTheEngine(file);
        // the cut page as it was meant to be, every page before it of that round, after it of the
        // round before
        QCOMPARE(roundsOf(file), roundsAfterTheCut(write));
        QVERIFY(!QFileInfo::exists(journalOf(file)));
    }

    // Between the cut and the next opening an engine without this library writes pages (an
    // administrator's tool, a program of another user that could not take the journal): what it
    // wrote stays, the cut page is whole again where it did not write it.
    void pageWrittenSinceIsNotSetBack_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<bool>("powerCut");
        QTest::addColumn<QList<int>>("writtenSince");
        for (bool powerCut : {false, true}) {
            const char *how = powerCut ? "power cut" : "killed";
            // write 19: page 6 of the second round
            QTest::addRow("%s, the cut page written since", how) << 19 << powerCut << QList<int>{6};
            QTest::addRow("%s, every page written since", how)
                << 19 << powerCut << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            QTest::addRow("%s, other pages written since", how) << 19 << powerCut << QList<int>{0, 5, 7, 11};
        }
    }
    void pageWrittenSinceIsNotSetBack()
    {
        QFETCH(int, write);
        QFETCH(bool, powerCut);
        QFETCH(QList<int>, writtenSince);
        constexpr int kLater = 77;
        const QString file = newFile();
        cutAt(file, write, powerCut);
        QVERIFY(QFileInfo::exists(journalOf(file)));
        QVERIFY(writeWithoutTheJournal(file, writtenSince, kLater));
        openAsTheEngine(file);
        QList<int> expected = roundsAfterTheCut(write);
        for (int page : writtenSince)
            expected[page] = kLater;
        QCOMPARE(roundsOf(file), expected);
        QVERIFY(!QFileInfo::exists(journalOf(file)));
    }

    void journalHasTheFilesModeAndGoesWithACleanClose()
    {
        const QString file = newFile(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const QByteArray page = pageOf(3, 9);
        QCOMPARE(::pwrite(fd, page.constData(), kPageSize, 3 * kPageSize), ssize_t(kPageSize));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(journalOf(file)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        ::close(fd);
        QVERIFY(!QFileInfo::exists(journalOf(file)));
        QCOMPARE(roundsOf(file).at(3), 9);
    }

    // A school put back from a backup in the place of the one a killed process was writing.
    void journalIsNotWrittenIntoAnotherFile()
    {
        const QString file = newFile();
        const QString before = m_dir.filePath(QStringLiteral("vorher.kopie"));
        QVERIFY(QFile::copy(file, before));
        cutAt(file, 5);
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::copy(before, file));
        openAsTheEngine(file);
        QCOMPARE(roundsOf(file), QList<int>(kPages, 0));
        QVERIFY(!QFileInfo::exists(journalOf(file)));
    }

    // On a disk without room for the journal the file is written as it would be without one,
    // and no journal is left to take the room: neither one this opening made nor the empty one
    // the share tool makes for its server.
    void journalWithoutRoomIsNotLeftBehind_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("made at the opening") << false;
        QTest::newRow("made before (empty)") << true;
    }
    void journalWithoutRoomIsNotLeftBehind()
    {
        QFETCH(bool, prepared);
        kxtest::SmallDisk disk(4 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString file = disk.path() + QStringLiteral("/schule.fdb");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int page = 0; page < kPages; ++page)
                f.write(pageOf(quint32(page), 0));
        }
        if (prepared)
            QCOMPARE(kx_pagejournal_prepare(QFile::encodeName(file).constData()), 0);
        QVERIFY(disk.fill(600 * 1024));
        const qint64 room = disk.freeBytes();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC | O_DSYNC);
        QVERIFY(fd >= 0);
        const QByteArray page = pageOf(4, 3);
        QCOMPARE(::pwrite(fd, page.constData(), kPageSize, 4 * kPageSize), ssize_t(kPageSize));
        QCOMPARE(QFileInfo(journalOf(file)).size(), 0); // none, or the empty one as it was
        QCOMPARE(QFileInfo::exists(journalOf(file)), prepared);
        QCOMPARE(disk.freeBytes(), room);
        ::close(fd);
        QCOMPARE(roundsOf(file).at(4), 3);
    }

    // A school file of one user that the members of a group may write (0660, in a folder of the
    // group): one member's writer is cut short, another opens the file. A journal of a user who
    // may write the file is written back and then this opener's own (the same file where the
    // opener may write it, else one the opener makes in its place); one of a user who may not
    // write the file is left as it is, and the opener writes the file without a journal and says
    // so; so it is in a folder the opener may not make a file in.
    void journalOfAnotherUser_data()
    {
        using U = kxtest::OtherUsers;
        QTest::addColumn<int>("writer"); // -1: none
        QTest::addColumn<QString>("journalChange");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("protection");
        QTest::addColumn<int>("journalOwner"); // while the opener has the file
        QTest::addColumn<int>("opener");       // -1: another member (U::member)
        QTest::newRow("journal of a member, the group may write it")
            << int(U::colleague) << QString() << 02770 << KX_PAGEJOURNAL_PROTECTED << int(U::colleague) << -1;
        QTest::newRow("journal of the school's owner")
            << int(U::owner) << QString() << 02770 << KX_PAGEJOURNAL_PROTECTED << int(U::owner) << -1;
        QTest::newRow("journal of a member, the group may only read it")
            << int(U::colleague) << QStringLiteral("0640") << 02770 << KX_PAGEJOURNAL_PROTECTED << int(U::member) << -1;
        QTest::newRow("journal of a user who may not write the school")
            << int(U::colleague) << QStringLiteral("stranger") << 02770 << KX_PAGEJOURNAL_IN_THE_WAY
            << int(U::stranger) << -1;
        QTest::newRow("journal of a member, everybody may write it")
            << int(U::colleague) << QStringLiteral("0666") << 02770 << KX_PAGEJOURNAL_IN_THE_WAY << int(U::colleague) << -1;
        QTest::newRow("folder the opener may not make a file in")
            << -1 << QString() << 02750 << KX_PAGEJOURNAL_FOLDER_CLOSED << -1 << -1;
        // (its own journal in its own group, which gets no right to it)
        QTest::newRow("the school's owner outside the school's group")
            << -1 << QString() << 0770 << KX_PAGEJOURNAL_PROTECTED << int(U::owner) << int(U::owner);
    }
    void journalOfAnotherUser()
    {
        using U = kxtest::OtherUsers;
        QFETCH(int, writer);
        QFETCH(QString, journalChange);
        QFETCH(int, folderMode);
        QFETCH(int, protection);
        QFETCH(int, journalOwner);
        QFETCH(int, opener);
        if (!U::available())
            QSKIP(U::skipReason);
        if (!U::canRunThisProgram())
            QSKIP(U::closedProgramReason);
        QVERIFY(kxtest::openFoldersToOthers(m_dir.path()));
        const QString folder = m_dir.filePath(QStringLiteral("gruppe%1").arg(++m_file));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(U::give(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QString file = folder + QStringLiteral("/schule.fdb");
        QVERIFY(QFile::rename(newFile(), file));
        QVERIFY(U::give(file));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0660) == 0);
        constexpr int kWrite = 19;
        const QByteArray journal = QFile::encodeName(journalOf(file));
        if (writer >= 0) {
            QProcess killed;
            startAs(killed, uid_t(writer), true, {QString::fromLatin1(kWriteArg), file, QStringLiteral("0")},
                    QString::number(kWrite));
            QVERIFY(killed.waitForFinished(120000));
            QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
            struct stat st{};
            QCOMPARE(::stat(journal.constData(), &st), 0);
            QCOMPARE(st.st_uid, uid_t(writer));
            if (journalChange == QLatin1String("stranger"))
                QVERIFY(::chown(journal.constData(), U::stranger, U::stranger) == 0 &&
                        ::chmod(journal.constData(), 0644) == 0);
            else if (!journalChange.isEmpty())
                QVERIFY(::chmod(journal.constData(), mode_t(journalChange.toInt(nullptr, 8))) == 0);
        }
        const QByteArray journalBefore = QFileInfo::exists(journalOf(file)) ? [&] {
            QFile f(journalOf(file));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }() : QByteArray();

        QProcess openerProcess;
        startAs(openerProcess, opener < 0 ? U::member : uid_t(opener), opener < 0, {QString::fromLatin1(kOpenArg), file});
        QVERIFY(openerProcess.waitForFinished(120000));
        const QString said = QString::fromLocal8Bit(openerProcess.readAllStandardOutput());
        QVERIFY2(openerProcess.exitStatus() == QProcess::NormalExit && openerProcess.exitCode() == 0,
                 qPrintable(said + openerProcess.readAllStandardError()));
        const bool used = protection == KX_PAGEJOURNAL_PROTECTED;
        QCOMPARE(kxtest::valueOfLine(said, QStringLiteral("left")), QString::number(writer >= 0 && used ? 1 : 0));
        const QString how = said.section(QStringLiteral("schutz="), 1).section(u'\n', 0, 0);
        QCOMPARE(how, QStringLiteral("%1 journal=%2").arg(protection).arg(journalOwner));
        if (writer < 0)
            return;
        QList<int> expected = roundsAfterTheCut(kWrite);
        if (!used) {
            // not written back: the cut page as the writer left it, the other file unchanged
            expected[(kWrite - 1) % kPages] = -1;
            QFile f(journalOf(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), journalBefore);
        } else {
            QVERIFY(!QFileInfo::exists(journalOf(file)));
        }
        QCOMPARE(roundsOf(file), expected);
    }

    // A writer that lives (here stopped) keeps its journal, and nobody writes into its file.
    void journalOfALiveWriterIsLeftAlone()
    {
        const QString file = newFile();
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriteArg), file});
        while (!writer.canReadLine() && writer.waitForReadyRead(120000)) {
        }
        QCOMPARE(writer.readLine(), QByteArray("ready\n"));
        ::kill(pid_t(writer.processId()), SIGSTOP);
        const QList<int> rounds = roundsOf(file);
        QCOMPARE(kx_pagejournal_recover(QFile::encodeName(file).constData()), 1);
        QVERIFY(QFileInfo::exists(journalOf(file)));
        QCOMPARE(roundsOf(file), rounds);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(60000));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kWriteArg) == 0)
        return writeMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], kOpenArg) == 0)
        return openMain(argv);
    QCoreApplication app(argc, argv);
    TestPageJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagejournal.moc"
