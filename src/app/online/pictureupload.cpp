/*
 * Builds and runs a picture upload over FTPS: it filters the folder name, collects the files and
 * builds the target from the FTP settings. The transfer runs on a worker thread while the calling
 * thread keeps events going for the wait window.
 */
#include "app/online/pictureupload.h"

#include "online/networkerrors.h"

#include "base/qvfile.h"
#include "domain/prompts.h"
#include "domain/qvftp.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <atomic>
#include <thread>

QString FilterUploadDirName(const QString &typed)
{
    // Each character of this set becomes "_": "Klasse 5ä" becomes "Klasse_5_".
    static const QString refused = QStringLiteral(" \"#$%&*+,./:;<>?\\{}~§ÄÖÜßäöü");
    QString out = typed;
    for (QChar &c : out) {
        if (refused.contains(c))
            c = u'_';
    }
    return out;
}

QList<TQVFtpsItem> PictureUploadItems(const QString &uploadDir)
{
    QStringList files;
    FindFiles(uploadDir, QStringLiteral("*.*"), files);
    QList<TQVFtpsItem> items;
    for (const QString &f : std::as_const(files))
        items.append({f, QFileInfo(f).fileName()});
    return items;
}

TQVFtpsTarget PictureUploadTarget(const TQVFtp &settings, const QString &folderName, const QString &certificateFile)
{
    TQVFtpsTarget t;
    t.host = settings.FTPHost;
    t.user = settings.FTPUserID;
    t.password = settings.FTPPassword;
    t.passive = settings.FTPPassive;
    // The trimmed name follows the normalised subfolder directly, so NormalizeSubDir is what
    // supplies any separator.
    t.folder = TQVFtp::NormalizeSubDir(settings.FTPSubDir) + folderName.trimmed();
    t.certificateFile = certificateFile;
    return t;
}

TQVFtpsResult RunPictureUpload(const TQVFtpsTarget &target, const QList<TQVFtpsItem> &items)
{
    std::atomic<int> file{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    TQVFtpsResult result;
    const int count = int(items.size());

    TQVWaitWindow wait(QStringLiteral("Bilder hochladen"), true);
    // The worker writes result and the three atomics; the calling thread reads only the atomics
    // until join, and reads result after it.
    std::thread worker([&] {
        result = FtpsUpload(target, items, [&](int index, int, qint64, qint64) {
            file = index;
            return !stop;
        });
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    // Every 100 ms the wait window shows the current file and progress; a cancel sets stop, which
    // the upload callback returns as false.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
            return;
        }
        Prompts().WaitText(QStringLiteral("Bilder hochladen (Datei %1 von %2)").arg(file + 1).arg(count));
        Prompts().WaitProgress(file, count);
        if (Prompts().WaitCancelled())
            stop = true;
    });
    tick.start();
    // If the worker has already finished, the loop is not entered, because a quit issued before
    // exec would not end it; a finish after this check is caught by the next tick.
    if (!done)
        loop.exec();
    worker.join();
    return result;
}

QString UploadFailureText(const TQVFtpsResult &result)
{
    // An empty cause falls back to a general sentence; the network detail is added in parentheses
    // only when NetworkDetail gives text.
    QString text = result.cause.isEmpty() ? QStringLiteral("Die Übertragung zum Server ist fehlgeschlagen.")
                                          : result.cause;
    const QString detail = NetworkDetail(result.detail);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n(") + detail + u')';
    return text;
}
