/*
 * Runs the updater. RunUpdater polls until the program's process has ended, applies the staged
 * update with the update key from the online settings, sends the post-update request on success,
 * and then removes the staging folder. ProcessRunning decides from kill(pid, 0) and the state
 * letter in /proc. Each step goes as a timestamped line to WUPDATE.LOG in the program folder, or
 * to the staging folder's log when the first cannot be written. RestartProgram logs whether the
 * restart worked.
 */
#include "updater/updaterrun.h"

#include "base/childprocess.h"
#include "base/filewriter.h"
#include "base/qvfile.h"
#include "base/version.h"
#include "online/download.h"
#include "online/onlinesettings.h"
#include "online/programupdate.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// How long the program may take to end (its closing questions included).
constexpr int kWaitSeconds = 30 * 60;

class Log
{
public:
    Log(const QString &appDir, const QString &staging)
        : m_file(IncludeSlash(appDir) + QStringLiteral("WUPDATE.LOG")),
          m_fallback(IncludeSlash(staging) + QStringLiteral("WUPDATE.LOG"))
    {
    }
    void line(const QString &text)
    {
        const QByteArray l = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text)
                                 .toUtf8() +
                             '\n';
        // the log is rewritten whole with the new line: a full disk leaves it as it was
        for (const QString &file : {m_file, m_fallback}) {
            QFile old(file);
            // A missing or unreadable log reads as empty, so the first line creates the file.
            const QByteArray before = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
            old.close();
            // On a failed write the next path is tried; if both fail, the line is dropped without
            // any error.
            if (WriteFileWhole(file, before + l))
                return;
        }
    }

private:
    QString m_file;
    QString m_fallback;
};

} // namespace

bool ProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks whether the process exists. Any failure other than ESRCH, such as EPERM
    // for a process of another user, still counts as running.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // a zombie has ended: its state letter in /proc is "Z"
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        // The state letter follows the last ')' and a space, because the command name in
        // parentheses may itself contain ')'. Example: in "123 (a) b) Z 1" the last ')' is at
        // index 9 and 'Z' is at 11. 'X' also counts as ended. Without a readable stat file, the
        // kill result alone decides.
        const qsizetype close = s.lastIndexOf(')');
        if (close > 0 && close + 2 < s.size() && (s.at(close + 2) == 'Z' || s.at(close + 2) == 'X'))
            return false;
    }
    return true;
}

TQVUpdaterOutcome RunUpdater(const QString &staging, qint64 pid, const QString &appDir)
{
    TQVUpdaterOutcome out;
    Log log(appDir, staging);
    log.line(QStringLiteral("Update gestartet: ") + QDir::toNativeSeparators(staging));

    // Polls every 100 ms, so kWaitSeconds * 10 rounds make up the 30 minutes. A pid of 0 or less
    // never counts as running, so the wait is skipped.
    for (int waited = 0; ProcessRunning(pid); ++waited) {
        if (waited > kWaitSeconds * 10) {
            out.programEnded = false;
            out.error = QStringLiteral("Das Programm wurde nicht beendet.");
            log.line(out.error);
            return out; // the program still runs: nothing is changed, nothing started
        }
        QThread::msleep(100);
    }

    // The settings are read from the program folder; they supply the update key and the server for
    // the post-update request.
    const TQVOnlineSettings settings = LoadOnlineSettings(appDir);
    const TQVApplyResult applied =
        ApplyStagedUpdate(staging, appDir, settings.updateKey, QStringLiteral(KX_INTERNAL_NAME));
    TQVUpdateJob job;
    // The job is read whatever the outcome, but it is only used for the request's form on success.
    ReadUpdateJob(staging, &job);
    if (applied.ok) {
        out.applied = true;
        log.line(QStringLiteral("Version %1 installiert (%2 Dateien).").arg(applied.version).arg(applied.files));
        TQVDownload request(settings);
        // The short idle timeout limits how long an unreachable server delays the return. A failed
        // send is only logged and leaves the outcome applied.
        request.idleTimeoutSeconds = 20;
        const TQVDownloadResult sent = request.post(settings.downloadUrl(PostUpdatePath()), PostUpdateForm(job));
        log.line(sent.ok() ? QStringLiteral("Rückmeldung gesendet.")
                           : QStringLiteral("Rückmeldung nicht gesendet: ") + sent.error);
    } else {
        out.error = applied.error;
        log.line(QStringLiteral("Update nicht installiert: ") + applied.error);
    }
    // The staging folder is removed after success and failure alike; only the early return above,
    // when the program did not end, keeps it.
    DeleteDirTree(staging);

    return out;
}

bool RestartProgram(const QString &appDir, bool applied)
{
    const QString program = IncludeSlash(appDir) + QStringLiteral("kornalis");
    const QStringList arguments = applied ? QStringList{QStringLiteral("UPDATE")} : QStringList();
    const TQVDetachedStart start = StartDetachedProgram(program, arguments, appDir);
    Log(appDir, QString()).line(start.started() ? QStringLiteral("Programm gestartet.")
                                                : QStringLiteral("Programm nicht gestartet: ") + start.message);
    return start.started();
}
