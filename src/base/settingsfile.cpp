#include "base/settingsfile.h"

#include "base/filewriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a == b)
        return true;
    // the file holds texts: a number or a mark set reads back as its text
    return a.canConvert<QString>() && b.canConvert<QString>() && a.toString() == b.toString();
}

// A new private file (0600) in the folder; empty name when none can be made.
QString privateFile(const QString &folder)
{
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/kornalis-einstellungen-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(pattern);
}

} // namespace

kxdetail::SettingsCopy::SettingsCopy(const QString &fileName)
{
    // in memory where the system has a folder for it: the copy itself never meets a full disk
    for (const QString &folder : {QStringLiteral("/dev/shm"), QDir::tempPath()}) {
        copyName = QFileInfo(folder).isDir() ? privateFile(folder) : QString();
        if (!copyName.isEmpty())
            break;
    }
    if (copyName.isEmpty()) {
        copyError = TQVFileWriter::ErrorText(QDir::tempPath() + QStringLiteral("/x"), errno ? errno : EIO);
        return;
    }
    // the copy starts as the file is now
    QFile old(fileName);
    if (!old.exists())
        return;
    QFile copy(copyName);
    const QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
    if (old.error() != QFileDevice::NoError || !copy.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) ||
        copy.write(bytes) != bytes.size() || !copy.flush()) {
        copyError = QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden.")
                        .arg(QDir::toNativeSeparators(fileName));
        QFile::remove(copyName);
        copyName.clear();
    }
}

TQVSettingsFile::TQVSettingsFile(const QString &fileName)
    : kxdetail::SettingsCopy(fileName),
      // without a copy the QSettings has no file (commit says why)
      QSettings(copyName, QSettings::IniFormat), m_target(fileName)
{
}

TQVSettingsFile::~TQVSettingsFile()
{
    removeCopy();
}

void TQVSettingsFile::removeCopy()
{
    if (copyName.isEmpty())
        return;
    sync(); // QSettings would write its changes into the copy when it goes: done now
    QFile::remove(copyName);
    copyName.clear();
}

bool TQVSettingsFile::commit(QString *error)
{
    const auto failWith = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (copyName.isEmpty())
        return failWith(copyError.isEmpty() ? TQVFileWriter::ErrorText(m_target, EIO) : copyError);
    sync();
    QFile copy(copyName);
    const QByteArray bytes = status() == QSettings::NoError && copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    copy.close();
    // read back under a name of its own (QSettings keeps what it wrote for the name it wrote)
    const QString check = copyName + QStringLiteral("-pruefen");
    bool whole = status() == QSettings::NoError &&
                 ::link(QFile::encodeName(copyName).constData(), QFile::encodeName(check).constData()) == 0;
    if (whole) {
        {
            const QSettings back(check, QSettings::IniFormat);
            const QStringList keys = allKeys();
            whole = back.status() == QSettings::NoError && back.allKeys().size() == keys.size();
            for (qsizetype i = 0; whole && i < keys.size(); ++i)
                whole = sameValue(back.value(keys.at(i)), value(keys.at(i)));
        }
        QFile::remove(check);
    }
    if (!whole) {
        removeCopy();
        return failWith(QStringLiteral("Die Einstellungen für \"%1\" können nicht zusammengestellt werden; im "
                                       "temporären Ordner \"%2\" ist nicht genug Platz.")
                            .arg(QDir::toNativeSeparators(m_target),
                                 QDir::toNativeSeparators(QFileInfo(copyName).absolutePath())));
    }
    removeCopy();
    TQVFileWriter file(m_target);
    file.setOwnerOnly(m_ownerOnly);
    file.setCreateFolder(true); // as QSettings does for a first settings file
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failWith(file.errorText());
    return true;
}
