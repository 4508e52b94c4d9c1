#pragma once
// Helpers shared by the tests.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

#include <sys/types.h>

namespace kxtest {

// The folder of the calling test's sources (for fixture files), from KX_TEST_SOURCE_DIR.
QString sourceDir();

// Press the button with the given text (or object name) of the next modal
// dialog that opens, from a timer: drives message boxes headless.
void pressButtonInNextDialog(const QString &textOrName, int delayMs = 0);

// Points HOME and the XDG config and data folders into `home` and switches Qt's standard paths
// to test mode, so a test never touches the real user's settings or folders.
void redirectHome(const QString &home);

// The environment of a child that runs under strace (ptrace): the leak checker of a sanitizer
// build cannot work there and would end the child with an error of its own, so it is off; the
// child's leaks are checked where it runs untraced.
QProcessEnvironment tracedEnvironment();

// A port of 127.0.0.1 that nothing listens on now (one the system hands out, released again),
// for a server a test starts.
int freeLocalPort();

// Waits until the server `process`, which the test started, accepts connections on
// 127.0.0.1:port, as long as it runs and for at most three minutes (a busy machine may take far
// longer than usual). Empty when it does; else why not, the server named `name`.
QString waitUntilListening(QProcess &process, int port, const QString &name);

// `env` for a child that runs as a user of the machine whose home is `home`: HOME, the XDG
// folders and TMPDIR below it (the home and its temporary folder made), and none of the tests'
// engine root or program folder (KX_FIREBIRD_ROOT, KX_PROG_DIR), so the program takes its own
// defaults below the user's folders.
QProcessEnvironment userEnvironment(const QString &home,
                                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// `env` with LANG=C and no other locale setting (LC_*, LANGUAGE): a session outside any UTF-8
// locale.
QProcessEnvironment cLocaleEnvironment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// The value of the line "key=value" in a child's output; empty when there is none.
QString valueOfLine(const QString &out, const QString &key);

// The SHA-256 of a file's bytes; empty when the file cannot be read.
QByteArray fileHash(const QString &file);

// Inverts `count` bytes in the middle of the file (a damaged archive or backup whose
// directory stays readable); false when the file cannot be changed.
bool damageMiddle(const QString &file, int count = 64);

// The contents of one entry of a ZIP file (e.g. "xl/worksheets/sheet1.xml" of an xlsx
// workbook); empty when the file or the entry cannot be read.
QByteArray readZipEntry(const QString &zipFile, const char *entry);

// The screen of a common school computer for the tests that run windows as large as the
// program's editors: 1366 x 768 pixels less a task bar of 40, so 1366 x 728 (the test platform
// draws no title bars; a window must leave room for them itself). Made in a test's main()
// before the application, it gives the offscreen platform that screen (another platform, e.g.
// a developer's X server, is left as it is); it lives as long as the application.
class SchoolScreen
{
public:
    SchoolScreen();
    static QSize area() { return QSize(1366, 768 - 40); }

private:
    QTemporaryFile m_screens;
};

// A small file system of its own for a test of a full disk: a tmpfs of the given size mounted
// on a new folder (the mount needs root, which the CI has), unmounted when the object goes.
// A test that needs one fails (never skips) when it cannot be mounted: error() says why.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const; // the mounted folder, without a trailing "/"
    // Fills the disk with a file of its own ("fuellung") until no byte is left, then frees
    // `leave` bytes of it again. False when the disk did not run full.
    bool fill(qint64 leave = 0);
    // Removes that file: the space is free again.
    void empty();
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// Other users of the machine, for the tests of what a user's files and folders allow another
// user: a user, a group of it and a second member of the group, of ids no account of the machine
// has. Only the superuser can give files and folders to them or run a child process as one of
// them: elsewhere available() is false and a test that needs them skips with skipReason.
struct OtherUsers
{
    static constexpr uid_t owner = 61701;
    static constexpr gid_t group = 61702;
    static constexpr uid_t colleague = 61703;
    // another user of the machine, in none of the test's groups
    static constexpr uid_t stranger = 61704;
    // a third member of the group (beside the owner and the colleague)
    static constexpr uid_t member = 61705;
    static constexpr const char *skipReason =
        "Owners and groups of files can only be given as root; the test needs a user and a group of its own";

    static bool available();
    // Gives the file or folder (not a link's target) to the user and group; false on failure.
    static bool give(const QString &path, uid_t user = owner, gid_t toGroup = group);
    // The same for a folder and everything in it.
    static bool giveTree(const QString &folder, uid_t user = owner, gid_t toGroup = group);
    // Whether `user` may run this test program (every folder of its path open to him): a
    // checkout below a home of 0700 is not. A test that runs itself as the user skips without.
    static bool canRunThisProgram(uid_t user = colleague);
    static constexpr const char *closedProgramReason =
        "The test program cannot be run by another user in this checkout (its folders are closed to others)";
    // For QProcess::setChildProcessModifier: the child becomes `user`, with a private group of
    // the user's number and the shared group as its second (`inGroup`), or ends at once with exit
    // code 97.
    static void become(uid_t user, bool inGroup = true);
};

// Lets every user pass through and list the folders from `folder` up to the system's temporary
// folder (rwxr-xr-x at the least), as on a machine whose home folders are 0755: what is left to
// keep another user out is the file's own permissions.
bool openFoldersToOthers(const QString &folder);

// Whether the user `uid` (with the supplementary groups given, his own group `uid`) can read
// the file: `cat` run as that user. Needs the superuser (OtherUsers::available()); *why says what went wrong when the
// question could not be asked (the answer is false then).
bool readableBy(unsigned uid, const QList<unsigned> &groups, const QString &file, QString *why = nullptr);

// Stand-ins of the desktop's openers "xdg-open" and "xdg-email", first in PATH while the object
// lives (PATH is as before afterwards), so that a test meets the opener it chose whether or not
// the machine has one (xdg-utils is on almost every desktop). Each writes its name and
// arguments as one line ("xdg-open /pfad/Formulare") to calls() and ends with the exit status
// set: 0 (it opened the file), 3 (no program for the kind of file), 4 (the program failed) or any
// other. They lie beside the test program: a temporary folder may be mounted without execute
// permission.
class StandInOpeners
{
public:
    explicit StandInOpeners(int exitStatus = 0);
    ~StandInOpeners();
    StandInOpeners(const StandInOpeners &) = delete;
    StandInOpeners &operator=(const StandInOpeners &) = delete;

    bool isValid() const { return m_valid; }
    // What the openers started from now on end with; false when they could not be written.
    bool setExitStatus(int status);
    QStringList calls() const;

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
    bool m_valid = false;
};

// Whether an opener the program started (document, folder, web page or mail) still runs or
// its end has not been answered yet: its watch "kxDesktopOpener" is below the application
// object until then, and a failure the end brings has been shown once it is gone.
bool desktopOpenerRuns();

} // namespace kxtest
