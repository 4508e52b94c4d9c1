#include "base/leftovers.h"

#include "base/qvfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kRunPrefix = QStringLiteral("kornalis-");
const QByteArray kListHead = QByteArrayLiteral("# kornalis: Dateien eines Laufs\n");

// The kinds of RunTempTemplate: nothing else of that form is ever removed.
const QStringList &runKinds()
{
    static const QStringList kinds{QStringLiteral("import"), QStringLiteral("sicherung"), QStringLiteral("bkp"),
                                   QStringLiteral("lernfelder"), QStringLiteral("vorschau"),
                                   QStringLiteral("download"), QStringLiteral("druck"),
                                   QStringLiteral("sperren")};
    return kinds;
}

QString tempRoot(const QString &tempDir)
{
    return tempDir.isEmpty() ? QDir::tempPath() : tempDir;
}

// When the process started, in clock ticks after the system's start; -1 when unknown.
qint64 startTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // the fields after the program's name in parentheses (which may hold blanks itself)
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // field 22 of the line is the start time; the list begins with field 3
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    return ok ? ticks : -1;
}

qint64 myTicks()
{
    static const qint64 ticks = std::max<qint64>(0, startTicks(::getpid()));
    return ticks;
}

// "<pid>-s<start>" of this run.
QString runMark()
{
    return QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-s") + QString::number(myTicks());
}

// This run's life file "kornalis-lauf-<pid>-s<start>" in the temporary folder: made before
// anything else of the run lies there and held with a shared lock (flock) for as long as the run
// lives; the kernel drops the lock however the run ends. Whether a run still works is read from
// its life file: a process number says nothing of a process in another PID namespace (a program
// in a container or a sandbox that shares the temporary folder), whose number is not seen here or
// is another process's, while the lock of its file is the same for everybody.
QString g_lifeFile;
pid_t g_lifeFileOwner = 0;

QString lifeFileName(const QString &mark)
{
    return kRunPrefix + QStringLiteral("lauf-") + mark;
}

void removeLifeFile()
{
    // only the run that made it (not a forked copy of it that ends)
    if (!g_lifeFile.isEmpty() && ::getpid() == g_lifeFileOwner)
        ::unlink(QFile::encodeName(g_lifeFile).constData());
}

void holdLifeFile()
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!g_lifeFile.isEmpty())
        return;
    const QString path = QDir(QDir::tempPath()).filePath(lifeFileName(runMark()));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        return; // the run's things are then told by its process number, as before
    }
    // the descriptor stays open (and locked) until the process ends
    g_lifeFile = path;
    g_lifeFileOwner = ::getpid();
    std::atexit(removeLifeFile);
}

enum class RunLife
{
    Works,
    Ended,
    Unknown, // no life file: a run of an earlier version, told by its process number
};

RunLife lifeOf(const QDir &root, const QString &mark)
{
    const QByteArray path = QFile::encodeName(root.filePath(lifeFileName(mark)));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return RunLife::Unknown;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free ? RunLife::Ended : RunLife::Works;
}

// Whether the run of that process id and start still works (another user's process counts as
// working when its start cannot be read).
bool runLives(qint64 pid, qint64 ticks)
{
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    if (ticks > 0) {
        const qint64 now = startTicks(pid);
        if (now >= 0)
            return now == ticks;
    }
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

QByteArray encodePath(const QString &path)
{
    QByteArray out;
    for (const char c : QFile::encodeName(path)) {
        if (c == '%' || uchar(c) < 0x20)
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QString decodePath(const QByteArray &field)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(field));
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The run's list, written line by line (each line one write, so that a killed run's list holds
// whole lines) and removed once it notes nothing any more.
class RunList
{
public:
    void add(char op, const QList<QByteArray> &fields)
    {
        QByteArray line(1, op);
        line += fields.join('\t');
        line += '\n';
        write(line);
    }
    void dropWhenEmpty()
    {
        if (m_fd < 0 || !m_temps.isEmpty() || !m_locks.isEmpty() || !m_groups.isEmpty() || !m_inPlace.isEmpty())
            return;
        ::close(m_fd);
        m_fd = -1;
        QFile::remove(m_path);
    }

    QMutex mutex;
    QSet<QString> m_temps;
    QSet<QString> m_locks;
    QSet<int> m_groups;
    QSet<QString> m_inPlace;
    int m_lastGroup = 0;

private:
    void write(const QByteArray &line)
    {
        if (m_fd < 0 && !open())
            return;
        // a full temporary folder: the writing itself goes on
        WriteAllToFd(m_fd, line.constData(), line.size());
    }
    bool open()
    {
        holdLifeFile();
        m_path = QDir(QDir::tempPath()).filePath(kRunPrefix + QStringLiteral("liste-") + runMark());
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return false;
        if (WriteAllToFd(m_fd, kListHead.constData(), kListHead.size()) != 0) {
            ::close(m_fd);
            m_fd = -1;
            QFile::remove(m_path);
            return false;
        }
        return true;
    }

    int m_fd = -1;
    QString m_path;
};

RunList &runList()
{
    // never destroyed: a temporary file may still be forgotten while the program ends
    static RunList *const list = new RunList;
    return *list;
}

// A name of the file writer's form: ".<name>.kx-XXXXXX".
bool isWriterName(const QString &path)
{
    static const QRegularExpression name(QStringLiteral("^\\..+\\.kx-[A-Za-z0-9]{6}$"));
    return name.match(QFileInfo(path).fileName()).hasMatch();
}

struct EntryState
{
    bool exists = false;
    bool isDir = false;
    bool isLink = false;
    uint owner = 0;
};

EntryState entryState(const QString &path)
{
    EntryState s;
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.isDir = S_ISDIR(st.st_mode);
    s.isLink = S_ISLNK(st.st_mode);
    s.owner = st.st_uid;
    return s;
}

bool exists(const QString &path)
{
    return entryState(path).exists;
}

bool renameBack(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes a temporary file or folder of the writer's form that belongs to the user.
bool removeWriterTemp(const QString &path)
{
    const EntryState s = entryState(path);
    if (!s.exists || !isWriterName(path) || s.owner != ::getuid())
        return false;
    if (s.isDir && !s.isLink)
        return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Removes a lock file (QLockFile) that nobody holds: a holder keeps it locked (flock) while it
// lives, and its first line names the holder's process, which must have ended (a file the run
// was killed in before it wrote that line names none).
bool removeFreeLock(const QString &path)
{
    const EntryState s = entryState(path);
    if (!s.exists || s.isDir || s.isLink || s.owner != ::getuid())
        return false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool gone = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        const QByteArray first = QByteArray(buffer, n > 0 ? qsizetype(n) : 0).split('\n').value(0).trimmed();
        bool ok = false;
        const qint64 pid = first.toLongLong(&ok);
        if (!ok || !runLives(pid, 0))
            gone = ::unlink(name.constData()) == 0;
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return gone;
}

// What an ended run's list says.
struct EndedRun
{
    struct InPlace
    {
        int group = 0;
        QString target, fresh, old;
        bool written = false;
    };
    struct Move
    {
        QString staged, target, aside;
    };
    QStringList temps;
    QStringList locks;
    QList<InPlace> inPlace;
    QMap<int, QList<Move>> moves;
    QSet<int> done;
    QSet<int> ended;

    void read(const QByteArray &bytes)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the list's own
            const QByteArray &line = lines.at(i);
            if (line.isEmpty())
                continue;
            const char op = line.at(0);
            const QList<QByteArray> f = line.mid(1).split('\t');
            const QString first = decodePath(f.at(0));
            switch (op) {
            case '+':
                if (!temps.contains(first))
                    temps << first;
                break;
            case '-':
                temps.removeAll(first);
                break;
            case 'L':
                if (!locks.contains(first))
                    locks << first;
                break;
            case 'l':
                locks.removeAll(first);
                break;
            case 'I':
                if (f.size() == 4) {
                    InPlace w;
                    w.group = f.at(0).toInt();
                    w.target = decodePath(f.at(1));
                    w.fresh = decodePath(f.at(2));
                    w.old = decodePath(f.at(3));
                    inPlace.removeIf([&](const InPlace &o) { return o.target == w.target; });
                    inPlace << w;
                }
                break;
            case 'i':
                for (InPlace &w : inPlace) {
                    if (w.target == first)
                        w.written = true;
                }
                break;
            case 'S':
                if (f.size() == 4) {
                    // a later line of the same target: its first name aside was taken
                    QList<Move> &group = moves[f.at(0).toInt()];
                    const Move m{decodePath(f.at(1)), decodePath(f.at(2)), decodePath(f.at(3))};
                    group.removeIf([&](const Move &o) { return o.target == m.target; });
                    group << m;
                }
                break;
            case 'D':
                done.insert(f.at(0).toInt());
                break;
            case 'E':
                ended.insert(f.at(0).toInt());
                break;
            default:
                break;
            }
        }
    }

    // Finishes or undoes the writing the run left half-way; then its temporary files go.
    void finish(QStringList *removed)
    {
        for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
            if (ended.contains(it.key()))
                continue;
            const QList<Move> &group = it.value();
            if (done.contains(it.key())) {
                for (const Move &m : group) {
                    if (!m.aside.isEmpty() && removeWriterTemp(m.aside))
                        *removed << m.aside;
                }
                continue;
            }
            for (auto m = group.crbegin(); m != group.crend(); ++m) {
                const bool staged = exists(m->staged);
                const bool target = exists(m->target);
                const bool aside = !m->aside.isEmpty() && exists(m->aside);
                if (!staged && target && m->aside.isEmpty()) {
                    // a new file that came in: it was not there before the group began
                    if (QFile::remove(m->target))
                        *removed << m->target;
                } else if (aside && (!target || !staged)) {
                    renameBack(m->aside, m->target);
                }
            }
        }
        for (const InPlace &w : std::as_const(inPlace)) {
            if (w.group != 0 && ended.contains(w.group))
                continue;
            const bool forward = w.group == 0 || done.contains(w.group);
            if (forward && w.written)
                continue;
            int error = 0;
            if (forward && exists(w.fresh) && kxrun::CopyIntoPlace(w.fresh, w.target, &error))
                continue;
            if (exists(w.old))
                kxrun::CopyIntoPlace(w.old, w.target, &error);
        }
        for (const QString &t : std::as_const(temps)) {
            if (removeWriterTemp(t))
                *removed << t;
        }
        for (const QString &l : std::as_const(locks)) {
            if (removeFreeLock(l))
                *removed << l;
        }
    }
};

} // namespace

namespace kxrun {

int NewGroup()
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    return ++l.m_lastGroup;
}

void NoteInPlace(int group, const QString &target, const QString &fresh, const QString &old)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    l.m_inPlace.insert(absolute(target));
    if (group != 0)
        l.m_groups.insert(group);
    l.add('I', {QByteArray::number(group), encodePath(absolute(target)), encodePath(absolute(fresh)),
                encodePath(absolute(old))});
}

void InPlaceFinished(const QString &target)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    if (!l.m_inPlace.remove(absolute(target)))
        return;
    l.add('i', {encodePath(absolute(target))});
    l.dropWhenEmpty();
}

void NoteMove(int group, const QString &staged, const QString &target, const QString &aside)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    l.m_groups.insert(group);
    l.add('S', {QByteArray::number(group), encodePath(absolute(staged)), encodePath(absolute(target)),
                aside.isEmpty() ? QByteArray() : encodePath(absolute(aside))});
}

void GroupDone(int group)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    if (l.m_groups.contains(group))
        l.add('D', {QByteArray::number(group)});
}

void GroupEnded(int group)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    if (!l.m_groups.remove(group))
        return;
    l.add('E', {QByteArray::number(group)});
    l.dropWhenEmpty();
}

bool CopyIntoPlace(const QString &from, const QString &target, int *systemError)
{
    const auto failed = [&](int e) {
        if (systemError)
            *systemError = e;
        return false;
    };
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(errno);
    struct stat st = {};
    if (::fstat(in, &st) != 0) {
        const int e = errno;
        ::close(in);
        return failed(e);
    }
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return failed(e);
    }
    const auto closeBoth = [&](int e) {
        ::close(in);
        ::close(out);
        return e == 0 ? true : failed(e);
    };
    // the room for the new content first: a disk that is full refuses it before a byte changes
    if (st.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        return closeBoth(errno);
    char buffer[64 * 1024];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return closeBoth(errno);
        if (n == 0)
            break;
        if (const int e = WriteAllToFd(out, buffer, n, pos))
            return closeBoth(e);
        pos += n;
    }
    if (::ftruncate(out, pos) != 0 || ::fsync(out) != 0)
        return closeBoth(errno);
    return closeBoth(0);
}

} // namespace kxrun

QString RunTempTemplate(const QString &kind)
{
    Q_ASSERT(runKinds().contains(kind));
    holdLifeFile();
    return QDir(QDir::tempPath()).filePath(kRunPrefix + kind + u'-' + runMark() + QStringLiteral("-XXXXXX"));
}

void NoteRunTempFile(const QString &path)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    const QString abs = absolute(path);
    if (!l.m_temps.contains(abs)) {
        l.m_temps.insert(abs);
        l.add('+', {encodePath(abs)});
    }
}

void ForgetRunTempFile(const QString &path)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    const QString abs = absolute(path);
    if (l.m_temps.remove(abs)) {
        l.add('-', {encodePath(abs)});
        l.dropWhenEmpty();
    }
}

void NoteRunLockFile(const QString &path)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    const QString abs = absolute(path);
    if (!l.m_locks.contains(abs)) {
        l.m_locks.insert(abs);
        l.add('L', {encodePath(abs)});
    }
}

void ForgetRunLockFile(const QString &path)
{
    RunList &l = runList();
    QMutexLocker lock(&l.mutex);
    const QString abs = absolute(path);
    if (l.m_locks.remove(abs)) {
        l.add('l', {encodePath(abs)});
        l.dropWhenEmpty();
    }
}

QStringList RemoveLeftoversOfEndedRuns(const QString &tempDir, const QString &sharedMemoryDir)
{
    static const QRegularExpression listName(QStringLiteral("^kornalis-liste-(\\d+)-s(\\d+)$"));
    static const QRegularExpression tempName(QStringLiteral("^kornalis-(%1)-(\\d+)-s(\\d+)-[A-Za-z0-9]{6}$")
                                                 .arg(runKinds().join(u'|')));
    QStringList removed;
    const QDir root(tempRoot(tempDir));
    const uint me = ::getuid();
    const QFileInfoList entries = root.entryInfoList(QStringList{kRunPrefix + u'*'},
                                                     QDir::Dirs | QDir::Files | QDir::Hidden |
                                                         QDir::NoDotAndDotDot | QDir::System);
    const auto ended = [&](const QRegularExpressionMatch &m, int pidAt) {
        const qint64 pid = m.captured(pidAt).toLongLong();
        const qint64 ticks = m.captured(pidAt + 1).toLongLong();
        if (pid == QCoreApplication::applicationPid() && ticks == myTicks())
            return false;
        switch (lifeOf(root, QStringLiteral("%1-s%2").arg(pid).arg(ticks))) {
        case RunLife::Works:
            return false;
        case RunLife::Ended:
            return true;
        case RunLife::Unknown:
            break;
        }
        return !runLives(pid, ticks);
    };
    // the lists first: what they name may lie in the run's temporary folders
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = listName.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || !entry.isFile() || entry.ownerId() != me || !ended(m, 1))
            continue;
        QFile list(entry.absoluteFilePath());
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = list.readAll();
        list.close();
        // a run killed as it began its list left it empty
        const bool empty = bytes.isEmpty() && (entry.permissions() & ~(QFile::ReadUser | QFile::WriteUser)) ==
                                                  (QFile::ReadOwner | QFile::WriteOwner);
        if (!bytes.startsWith(kListHead) && !empty)
            continue; // not a list of the program's
        EndedRun run;
        run.read(bytes);
        run.finish(&removed);
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.absoluteFilePath();
    }
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = tempName.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != me || !ended(m, 2))
            continue;
        const QString path = entry.absoluteFilePath();
        const bool gone = entry.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (gone)
            removed << path;
    }
    // the life files of ended runs, once their things are gone
    static const QRegularExpression lifeName(QStringLiteral("^kornalis-lauf-(\\d+)-s(\\d+)$"));
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = lifeName.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || !entry.isFile() || entry.ownerId() != me || !ended(m, 1))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.absoluteFilePath();
    }
    // the settings copies of earlier versions (see the header)
    static const QRegularExpression oldCopy(
        QStringLiteral("^kornalis-einstellungen-[A-Za-z0-9]{6}(-pruefen)?(\\.lock|\\.[A-Za-z0-9]{6})?$"));
    QStringList oldCopyDirs{root.absolutePath()};
    if (!sharedMemoryDir.isEmpty() && QFileInfo(sharedMemoryDir).isDir())
        oldCopyDirs << QDir(sharedMemoryDir).absolutePath();
    for (const QString &folder : std::as_const(oldCopyDirs)) {
        const QFileInfoList copies = QDir(folder).entryInfoList(
            QStringList{QStringLiteral("kornalis-einstellungen-*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : copies) {
            if (!oldCopy.match(entry.fileName()).hasMatch() || entry.isSymLink() || entry.ownerId() != me)
                continue;
            if (QFile::remove(entry.absoluteFilePath()))
                removed << entry.absoluteFilePath();
        }
    }
    return removed;
}
