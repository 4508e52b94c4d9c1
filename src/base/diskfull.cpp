#include "base/diskfull.h"

#include "base/errortexts.h"

#include <QtCore/QDir>
#include <QtCore/QFileDevice>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

bool IsDiskFullError(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT;
}

bool IsDiskFullText(const QString &text)
{
    for (int code : {ENOSPC, EDQUOT}) {
        if (text.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive))
            return true;
    }
    // the engine and some libraries write them in English, whatever the machine's language
    return text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive);
}

QString DiskFullText(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QStringLiteral("Der Datenträger ist voll: Im Ordner \"%1\" ist kein Speicherplatz mehr frei. Bitte "
                          "schaffen Sie dort Platz und versuchen Sie es noch einmal.")
        .arg(QDir::toNativeSeparators(folder));
}

QString FileErrorText(const QFileDevice &file)
{
    // the German cause (a full disk: DiskFullText), the system's text only as marked detail
    return FileFailureText(file);
}
