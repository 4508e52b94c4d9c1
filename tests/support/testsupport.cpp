/*
 * Helpers for tests that need to steer the environment, the display, the disk and the machine's
 * users around the program under test. They act through environment variables, a tmpfs mount,
 * ownership changes, child processes switched to other ids, and throwaway `xdg-open`/`xdg-email`
 * scripts placed first in PATH. SmallDisk and StandInOpeners tie their setup to the object's
 * lifetime and undo it in their destructors. Several helpers (SmallDisk, OtherUsers, readableBy)
 * only work as root and report that through a return value or an error text rather than aborting.
 */
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kxtest {

SchoolScreen::SchoolScreen()
{
    // The platform is picked when the application starts, so this only has an effect before
    // QApplication exists; an unset variable or plain "offscreen" is the only case changed.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    // The temporary file stays open and alive with this object, so the config file named in the
    // platform string stays on disk for the offscreen plugin to read.
    if (!m_screens.open())
        return;
    m_screens.write(QStringLiteral(R"({"screens":[{"name":"Schule","x":0,"y":0,"width":%1,"height":%2}]})")
                        .arg(area().width())
                        .arg(area().height())
                        .toUtf8());
    m_screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(m_screens.fileName()));
}

QString sourceDir()
{
    return qEnvironmentVariable("KX_TEST_SOURCE_DIR");
}

void pressButtonInNextDialog(const QString &textOrName, int delayMs)
{
    // Polls until a modal dialog is active, then clicks the matching button.
    auto *timer = new QTimer(qApp);
    // A delay of 0 or less falls back to polling every 10 ms; the timer is parented to qApp, so a
    // timer that never finds its button lives until the application ends.
    timer->setInterval(delayMs > 0 ? delayMs : 10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, textOrName]() {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        const auto buttons = w->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            QString t = b->text();
            // Mnemonic markers are dropped before comparing, so "&Ja" matches "Ja".
            t.remove(u'&');
            if (b->objectName() == textOrName || t.trimmed() == textOrName.trimmed()) {
                // The timer is stopped and released before the click, so a click that opens a
                // nested event loop cannot be met by another timeout pressing a button a second
                // time.
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
        }
    });
    timer->start();
}

void redirectHome(const QString &home)
{
    const QDir dir(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    // Test mode moves QStandardPaths' own locations to test folders, independently of the
    // variables set above.
    QStandardPaths::setTestModeEnabled(true);
}

QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // The option is appended after any existing ones, e.g. "halt_on_error=1" becomes
    // "halt_on_error=1:detect_leaks=0".
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("detect_leaks=0"));
    return env;
}

QProcessEnvironment userEnvironment(const QString &home, QProcessEnvironment env)
{
    // mkpath also creates `home` itself; the XDG folders set below are left for the child to
    // create.
    QDir().mkpath(home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.remove(QStringLiteral("KX_FIREBIRD_ROOT"));
    env.remove(QStringLiteral("KX_PROG_DIR"));
    return env;
}

QProcessEnvironment cLocaleEnvironment(QProcessEnvironment env)
{
    // keys() returns a copy, so removing entries while iterating is fine.
    for (const QString &key : env.keys()) {
        if (key.startsWith(QLatin1String("LC_")) || key == QLatin1String("LANGUAGE"))
            env.remove(key);
    }
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}

int freeLocalPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the port is released when `probe` goes out of scope at
    // return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString waitUntilListening(QProcess &process, int port, const QString &name)
{
    // 180000 ms is the three minutes; each pass takes up to about 600 ms (a 500 ms connect attempt
    // plus a 100 ms wait for output).
    const QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        // A server that has exited is reported with whatever output it left unread.
        if (process.state() != QProcess::Running)
            return name + QStringLiteral(" ended: ") + QString::fromLocal8Bit(process.readAll());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(500)) {
            probe.abort();
            return QString();
        }
        process.waitForReadyRead(100); // lets the server start; returns at once on output
    }
    return name + QStringLiteral(" does not answer on port %1").arg(port);
}

QString valueOfLine(const QString &out, const QString &key)
{
    for (const QString &line : out.split(u'\n')) {
        // The '=' is part of the match, so the key "port" finds "port=5" and returns "5", but not
        // "portx=5"; the first matching line wins.
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    // The raw 32-byte digest, not hex.
    return h.result();
}

bool damageMiddle(const QString &file, int count)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // For a 1000-byte file and count 64, bytes 500 to 563 are inverted; near the end of the file
    // fewer bytes may be read, and an empty file yields an empty chunk and false.
    const qint64 middle = f.size() / 2;
    f.seek(middle);
    QByteArray chunk = f.read(count);
    for (char &ch : chunk)
        ch = char(~ch);
    // Seeking back is needed because the read moved the position past the chunk.
    f.seek(middle);
    return !chunk.isEmpty() && f.write(chunk) == chunk.size();
}

QByteArray readZipEntry(const QString &zipFile, const char *entry)
{
    int errorp = 0;
    zip_t *z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &errorp);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, entry, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *zf = zip_fopen(z, entry, 0)) {
            // The buffer is sized from the entry's stated size and then cut to what zip_fread
            // actually returned; a negative count leaves it empty.
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(zf, out.data(), st.size);
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(zf);
        }
    }
    // Reached on every path after a successful open, so the archive is always closed.
    zip_close(z);
    return out;
}

// ---------------------------------------------------------------------------------------------
// SmallDisk

SmallDisk::SmallDisk(qint64 bytes) : m_dir(QDir::tempPath() + QStringLiteral("/kx-kleine-platte-XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    // The tmpfs size is in bytes; mode 0700 keeps the mount point private to its owner, root.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("kx-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_error = QStringLiteral("Ein kleines Dateisystem (tmpfs) kann nicht eingehängt werden (%1); der Test "
                                 "braucht Root-Rechte.")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, so a file still open on the disk does not make the unmount fail;
    // the QTemporaryDir member then removes the empty folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QString SmallDisk::path() const
{
    return m_dir.path();
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path()).constData(), &st) != 0)
        return -1;
    // Space available to unprivileged users, in fragment-size units converted to bytes; -1 when
    // the call fails.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SmallDisk::fill(qint64 leave)
{
    const QByteArray file = QFile::encodeName(path() + QStringLiteral("/fuellung"));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'x');
    bool full = false;
    // Writes 64 KiB blocks until a write fails; only a failure with ENOSPC counts as a full disk.
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
        if (n < block.size()) { // the last bytes that fitted; the next write says ENOSPC
            continue;
        }
    }
    // what is still free below a block goes too
    while (::write(fd, block.constData(), 1) == 1) {
    }
    if (full && leave > 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            full = ::ftruncate(fd, std::max<off_t>(0, st.st_size - off_t(leave))) == 0;
    }
    ::close(fd);
    return full;
}

void SmallDisk::empty()
{
    QFile::remove(path() + QStringLiteral("/fuellung"));
}

bool OtherUsers::available()
{
    return ::geteuid() == 0;
}

bool OtherUsers::give(const QString &path, uid_t user, gid_t toGroup)
{
    // lchown changes a symbolic link itself, not its target.
    return ::lchown(QFile::encodeName(path).constData(), user, toGroup) == 0;
}

bool OtherUsers::giveTree(const QString &folder, uid_t user, gid_t toGroup)
{
    if (!give(folder, user, toGroup))
        return false;
    // Hidden and system entries are included; the walk stops at the first entry that cannot be
    // given away.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!give(it.next(), user, toGroup))
            return false;
    }
    return true;
}

bool OtherUsers::canRunThisProgram(uid_t user)
{
    if (!available())
        return false;
    QProcess probe;
    probe.setWorkingDirectory(QStringLiteral("/"));
    probe.setChildProcessModifier([user] { become(user); });
    // The path is passed as $1 ("sh" fills $0) rather than pasted into the script, so spaces in it
    // cannot break the command; `test -x` fails unless every folder on the way is searchable by
    // the user.
    probe.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("test -x \"$1\""), QStringLiteral("sh"),
                 QCoreApplication::applicationFilePath()});
    return probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void OtherUsers::become(uid_t user, bool inGroup)
{
    // The single supplementary group is either the shared group or the user's private group, whose
    // number equals the user id.
    const gid_t groups[] = {inGroup ? group : gid_t(user)};
    // Groups and gid must be changed before setuid, because after setuid the process no longer has
    // the privilege to change them; exit code 97 marks a failed switch.
    if (::setgroups(1, groups) != 0 || ::setgid(gid_t(user)) != 0 || ::setuid(user) != 0)
        ::_exit(97);
}

bool openFoldersToOthers(const QString &folder)
{
    const QString stop = QDir::cleanPath(QDir::tempPath());
    QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Walks upward and stops before the temporary folder itself: with tempPath /tmp, the folder
    // /tmp/a/b changes /tmp/a/b, then /tmp/a. A folder outside the temporary folder changes
    // nothing and yields true.
    while (dir.size() > stop.size() && dir.startsWith(stop + u'/')) {
        struct stat st = {};
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 ||
            ::chmod(QFile::encodeName(dir).constData(), (st.st_mode & 07777) | 0755) != 0)
            return false;
        dir = QFileInfo(dir).absolutePath();
    }
    return true;
}

bool readableBy(unsigned uid, const QList<unsigned> &groups, const QString &file, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!OtherUsers::available())
        return fail(QStringLiteral("only the superuser can act as another user"));
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    if (cat.isEmpty())
        return fail(QStringLiteral("cat is not installed"));
    QProcess run;
    run.setWorkingDirectory(QStringLiteral("/"));
    run.setChildProcessModifier([uid, groups] {
        std::vector<gid_t> list(groups.cbegin(), groups.cend());
        // The same order as in OtherUsers::become: groups, then gid, then uid.
        if (::setgroups(list.size(), list.data()) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0)
            ::_exit(97);
    });
    run.start(cat, {file});
    if (!run.waitForStarted() || !run.waitForFinished(-1))
        return fail(QStringLiteral("cat did not run: ") + run.errorString());
    // Exit code 97 is the one the child modifier uses when it cannot switch user.
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() == 97)
        return fail(QStringLiteral("cat could not become the user %1").arg(uid));
    if (why)
        *why = QString::fromLocal8Bit(run.readAllStandardError()).trimmed();
    return run.exitCode() == 0;
}

StandInOpeners::StandInOpeners(int exitStatus)
    : m_bin(QCoreApplication::applicationDirPath() + QStringLiteral("/kx-oeffner-XXXXXX")), m_path(qgetenv("PATH"))
{
    m_valid = m_bin.isValid() && setExitStatus(exitStatus);
    // PATH is extended even when the folder or scripts could not be made; isValid() reports that
    // case.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

StandInOpeners::~StandInOpeners()
{
    qputenv("PATH", m_path);
}

bool StandInOpeners::setExitStatus(int status)
{
    if (!m_bin.isValid())
        return false;
    const QString calls = m_bin.filePath(QStringLiteral("aufrufe.txt"));
    // Each call appends the script's base name and its arguments to the log, e.g. "xdg-open
    // /pfad/Formulare".
    const QByteArray script = QStringLiteral("#!/bin/sh\n"
                                             "{ printf '%s' \"${0##*/}\"; printf ' %s' \"$@\"; echo; } >> '%1'\n"
                                             "exit %2\n")
                                  .arg(calls)
                                  .arg(status)
                                  .toUtf8();
    for (const QString &name : {QStringLiteral("xdg-open"), QStringLiteral("xdg-email")}) {
        // written beside and renamed over it: an opener that runs reads its script to the end
        const QString file = m_bin.filePath(name);
        QFile part(file + QStringLiteral(".part"));
        if (!part.open(QIODevice::WriteOnly) || part.write(script) != script.size() ||
            !part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        part.close();
        // rename replaces the old script in one step; an opener already running keeps reading the
        // file it opened.
        if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
            return false;
    }
    return true;
}

QStringList StandInOpeners::calls() const
{
    QFile f(m_bin.filePath(QStringLiteral("aufrufe.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing log (no opener called yet) gives an empty list; empty lines are dropped.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool desktopOpenerRuns()
{
    // Only direct children of the application object are searched; without an application the
    // answer is false.
    return qApp && qApp->findChild<QObject *>(QStringLiteral("kxDesktopOpener"), Qt::FindDirectChildrenOnly);
}

} // namespace kxtest
