#include "base/leftovers.h"

#include "base/filewriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("kornalis-");
const QString kListKind = QStringLiteral("liste");

QMutex s_listLock;
QStringList s_noted; // this run's temporary files outside the temporary folder

QString tempRoot(const QString &tempDir)
{
    return tempDir.isEmpty() ? QDir::tempPath() : tempDir;
}

QString listFile(const QString &tempDir, qint64 pid)
{
    return QDir(tempRoot(tempDir)).filePath(kPrefix + kListKind + u'-' + QString::number(pid));
}

// Writes this run's list whole (or removes it when empty); called with s_listLock held.
void writeList()
{
    const QString file = listFile(QString(), QCoreApplication::applicationPid());
    if (s_noted.isEmpty()) {
        QFile::remove(file);
        return;
    }
    TQVFileWriter out(file);
    out.setOwnerOnly(true);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(s_noted.join(u'\n').toUtf8() + '\n');
    out.commit();
}

// Whether the process still runs (another user's process counts as running).
bool processLives(qint64 pid)
{
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

// A temporary file that a run writes beside a target: a hidden name ending in ".tmp", or the
// file writer's ".<name>.kx-XXXXXX".
bool looksLikeRunTempFile(const QString &path)
{
    static const QRegularExpression writerName(QStringLiteral("^\\..+\\.kx-[A-Za-z0-9]{6}$"));
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(u'.') &&
           (name.endsWith(QLatin1String(".tmp")) || writerName.match(name).hasMatch());
}

} // namespace

QString RunTempTemplate(const QString &kind)
{
    return QDir(QDir::tempPath())
        .filePath(kPrefix + kind + u'-' + QString::number(QCoreApplication::applicationPid()) +
                  QStringLiteral("-XXXXXX"));
}

void NoteRunTempFile(const QString &path)
{
    QMutexLocker lock(&s_listLock);
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (!s_noted.contains(abs)) {
        s_noted << abs;
        writeList();
    }
}

void ForgetRunTempFile(const QString &path)
{
    QMutexLocker lock(&s_listLock);
    if (s_noted.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        writeList();
}

QStringList RemoveLeftoversOfEndedRuns(const QString &tempDir)
{
    static const QRegularExpression name(QStringLiteral("^kornalis-([a-z]+)-(\\d+)(-.+)?$"));
    QStringList removed;
    const QDir root(tempRoot(tempDir));
    const uint me = ::getuid();
    const qint64 myPid = QCoreApplication::applicationPid();
    const QFileInfoList entries =
        root.entryInfoList(QStringList{kPrefix + u'*'}, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot |
                                                            QDir::System);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != me)
            continue;
        // a folder or file of a run always has the template's suffix after the pid; the list none
        if ((m.captured(1) == kListKind) != m.captured(3).isEmpty())
            continue;
        const qint64 pid = m.captured(2).toLongLong();
        if (pid == myPid || processLives(pid))
            continue;
        const QString path = entry.absoluteFilePath();
        if (m.captured(1) == kListKind) {
            // the files a killed run had beside its targets
            QFile list(path);
            if (list.open(QIODevice::ReadOnly)) {
                const QStringList files = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
                for (const QString &file : files) {
                    const QFileInfo fi(file);
                    if (looksLikeRunTempFile(file) && fi.isFile() && !fi.isSymLink() && fi.ownerId() == me &&
                        QFile::remove(file))
                        removed << file;
                }
            }
            list.close();
        }
        const bool gone = entry.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (gone)
            removed << path;
    }
    return removed;
}
