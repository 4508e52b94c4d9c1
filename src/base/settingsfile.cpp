#include "base/settingsfile.h"

#include "base/diskfull.h"
#include "base/filewriter.h"
#include "base/leftovers.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "kornalis.settings")

TQVSettingsNotice g_notice = nullptr;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a == b)
        return true;
    // the file holds texts: a number or a mark set reads back as its text
    return a.canConvert<QString>() && b.canConvert<QString>() && a.toString() == b.toString();
}

// Writes a new file of the work folder (a full disk shows already here); 0 or the system's error
// number.
int writeNew(const QString &file, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    if (const int e = WriteAllToFd(fd, bytes.constData(), bytes.size())) {
        ::close(fd);
        return e;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// Why `bytes` bytes cannot be written in the folder of `file` (a full disk, no permission...):
// a file of that size is written there and removed again; 0 when it could be written.
int probeRoom(const QString &file, qint64 bytes)
{
    const QString probe = TQVFileWriter::SideFileName(file, TQVFileWriter::RandomTag());
    NoteRunTempFile(probe);
    const int e = writeNew(probe, QByteArray(qsizetype(std::min<qint64>(bytes, 64 * 1024 * 1024)), ' '));
    ::unlink(QFile::encodeName(probe).constData());
    ForgetRunTempFile(probe);
    return e;
}

// What of a settings file cannot be read: its lines that are neither a section, a key with its
// value, a comment nor empty, and lines with bytes that are no text.
struct IniDamage
{
    QByteArray readable; // the file without them (a section line without "]" mended)
    QStringList missing; // what was lost, for the note
    QStringList readAs;  // section lines read although damaged
    int garbage = 0;     // lines of bytes that are no text
    bool any() const { return !missing.isEmpty() || !readAs.isEmpty() || garbage > 0; }
};

bool isText(const QByteArray &line, QString *text)
{
    for (const char c : line) {
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
            return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(line);
    return !utf8.hasError();
}

QString shortened(const QString &text)
{
    return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
}

QString inSection(const QString &section)
{
    return section.isEmpty() ? QString() : QStringLiteral(" im Abschnitt \"%1\"").arg(section);
}

IniDamage examine(const QByteArray &bytes)
{
    IniDamage d;
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString section;
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        QString text;
        if (!isText(line, &text)) {
            // the key of a value whose bytes are damaged can still be named
            const qsizetype eq = line.indexOf('=');
            QString key;
            if (eq > 0 && isText(line.left(eq), &key) && !key.trimmed().isEmpty() &&
                !key.trimmed().startsWith(u'[') && !key.trimmed().startsWith(u';'))
                d.missing << QStringLiteral("der Wert von \"%1\"%2").arg(shortened(key.trimmed()), inSection(section));
            else
                ++d.garbage;
            continue;
        }
        const QString t = text.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) {
            d.readable += line + '\n';
        } else if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            if (close < 0) {
                section = t.mid(1).trimmed();
                d.readAs << QStringLiteral("Die Zeile \"%1\" ohne schließende Klammer wurde als Abschnitt \"%2\" gelesen.")
                                .arg(shortened(t), section);
                d.readable += '[' + section.toUtf8() + "]\n";
            } else {
                section = t.mid(1, close - 1).trimmed();
                d.readable += line + '\n';
            }
        } else if (!t.contains(u'=')) {
            d.missing << QStringLiteral("\"%1\"%2").arg(shortened(t), inSection(section));
        } else {
            d.readable += line + '\n';
        }
    }
    return d;
}

QString damageNote(const QString &target, const QString &copy, const IniDamage &d)
{
    QString text = QStringLiteral("Die Einstellungsdatei \"%1\" war beschädigt.").arg(native(target));
    QStringList lost = d.missing;
    if (d.garbage == 1)
        lost << QStringLiteral("eine Zeile mit Zeichen, die kein Text sind");
    else if (d.garbage > 1)
        lost << QStringLiteral("%1 Zeilen mit Zeichen, die kein Text sind").arg(d.garbage);
    if (!lost.isEmpty())
        text += QStringLiteral(" Nicht gelesen werden konnten: ") + lost.join(QStringLiteral("; ")) + u'.';
    for (const QString &s : d.readAs)
        text += u' ' + s;
    text += QStringLiteral(" Alle übrigen Einstellungen sind erhalten; was fehlt, hat wieder seinen Standardwert. "
                           "Die beschädigte Datei liegt unverändert als \"%1\" daneben.")
                .arg(native(copy));
    return text;
}

// A name beside the file that is not taken: "<name>.beschädigt", then "...-2" and so on.
QString damagedCopyName(const QString &target)
{
    const QFileInfo fi(target);
    for (int n = 1; n < 1000; ++n) {
        const QString tag = QStringLiteral(".beschädigt") + (n == 1 ? QString() : u'-' + QString::number(n));
        const QString name = fi.absoluteFilePath() + tag;
        QString cut = name;
        if (QFile::encodeName(fi.fileName() + tag).size() > 255) {
            // a name that would be too long loses the end of the file's name
            const QString side = TQVFileWriter::SideFileName(target, tag);
            cut = QFileInfo(side).absolutePath() + u'/' + QFileInfo(side).fileName().mid(1);
        }
        if (!QFileInfo::exists(cut) && !QFileInfo(cut).isSymLink())
            return cut;
    }
    return fi.absoluteFilePath() + QStringLiteral(".beschädigt");
}

} // namespace

void SetSettingsNotice(TQVSettingsNotice notice)
{
    g_notice = notice;
}

// ---------------------------------------------------------------------------------------------

TQVFileLock::TQVFileLock(const QString &fileName)
    : m_file(QFileInfo(fileName).absoluteFilePath()), m_name(LockFileName(fileName))
{
}

TQVFileLock::~TQVFileLock()
{
    unlock();
}

QString TQVFileLock::LockFileName(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const QString plain = fi.absoluteFilePath() + QStringLiteral(".lock");
    if (QFile::encodeName(fi.fileName() + QStringLiteral(".lock")).size() <= 255)
        return plain;
    return TQVFileWriter::SideFileName(fileName, QStringLiteral(".lock"));
}

bool TQVFileLock::lock(QString *error)
{
    if (m_lock)
        return true;
    NoteRunLockFile(m_name);
    auto lock = std::make_unique<QLockFile>(m_name);
    if (lock->tryLock(30000)) {
        m_lock = std::move(lock);
        return true;
    }
    const QLockFile::LockError why = lock->error();
    lock.reset();
    ForgetRunLockFile(m_name);
    if (!error)
        return false;
    switch (why) {
    case QLockFile::LockFailedError:
        *error = QStringLiteral("Die Datei \"%1\" wird gerade von einem anderen Programm geändert; bitte versuchen "
                                "Sie es gleich noch einmal.")
                     .arg(native(m_file));
        break;
    case QLockFile::PermissionError:
        *error = TQVFileWriter::ErrorText(m_file, EACCES);
        break;
    default: {
        // the lock file could not be written: the folder says why
        const int e = probeRoom(m_file, 256);
        *error = TQVFileWriter::ErrorText(m_file, e != 0 ? e : EIO);
        break;
    }
    }
    return false;
}

void TQVFileLock::unlock()
{
    if (!m_lock)
        return;
    m_lock->unlock();
    m_lock.reset();
    ForgetRunLockFile(m_name);
}

// ---------------------------------------------------------------------------------------------

TQVSettingsFile::TQVSettingsFile(const QString &fileName) : m_target(fileName) {}

QString TQVSettingsFile::fullKey(const QString &key) const
{
    return m_groups.isEmpty() ? key : m_groups.join(u'/') + u'/' + key;
}

void TQVSettingsFile::beginGroup(const QString &prefix)
{
    m_groups << prefix;
}

void TQVSettingsFile::endGroup()
{
    if (!m_groups.isEmpty())
        m_groups.removeLast();
}

void TQVSettingsFile::setValue(const QString &key, const QVariant &value)
{
    m_changes.append({fullKey(key), value, false});
}

void TQVSettingsFile::remove(const QString &key)
{
    m_changes.append({fullKey(key), QVariant(), true});
}

bool TQVSettingsFile::commit(QString *error)
{
    m_repairNote.clear();
    const auto failWith = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString target = QFileInfo(m_target).absoluteFilePath();
    if (m_target.isEmpty())
        return failWith(QStringLiteral("Es ist kein Dateiname angegeben."));
    const QString folder = QFileInfo(target).absolutePath();
    if (!MakeDir(folder)) // as QSettings does for a first settings file
        return failWith(TQVFileWriter::ErrorText(target, QFileInfo::exists(folder) ? EACCES : ENOENT));

    QString note;
    {
        TQVFileLock lock(target);
        QString why;
        if (!lock.lock(&why))
            return failWith(why);

        // the file as it is now, with what other runs wrote; a link is read (and written) at the
        // end of its chain, also where no file is there yet
        QString resolved;
        int linkError = 0;
        if (!FollowLinkChain(target, &resolved, &linkError))
            return failWith(TQVFileWriter::ErrorText(target, linkError));
        if (QFileInfo(resolved).isDir())
            return failWith(TQVFileWriter::ErrorText(target, EISDIR));
        QByteArray current;
        QFile file(resolved);
        const bool existed = file.exists();
        if (existed) {
            if (file.open(QIODevice::ReadOnly))
                current = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return failWith(QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2")
                                    .arg(native(target), FileErrorText(file)));
            file.close();
        }

        TQVWorkFolder work(target);
        if (!work.ok())
            return failWith(TQVFileWriter::ErrorText(target, work.systemError()));
        qint64 estimate = current.size() + 4096;
        for (const Change &c : std::as_const(m_changes))
            estimate += 4 * (c.key.size() + c.value.toString().size() + c.value.toByteArray().size()) + 16;
        const auto notWritten = [&] { return failWith(TQVFileWriter::ErrorText(target, probeRoom(target, estimate))); };

        QString base = work.file(QStringLiteral("datei.ini"));
        if (const int e = writeNew(base, current))
            return failWith(TQVFileWriter::ErrorText(target, e));
        const IniDamage damage = examine(current);
        bool damaged = damage.any();
        {
            const QSettings original(base, QSettings::IniFormat);
            if (original.status() == QSettings::FormatError)
                damaged = true;
        }
        if (damaged) {
            // what could be read, written anew
            const QString readable = work.file(QStringLiteral("lesbar.ini"));
            if (const int e = writeNew(readable, damage.readable))
                return failWith(TQVFileWriter::ErrorText(target, e));
            base = work.file(QStringLiteral("werte.ini"));
            const QSettings from(readable, QSettings::IniFormat);
            QSettings to(base, QSettings::IniFormat);
            const QStringList keys = from.allKeys();
            for (const QString &k : keys)
                to.setValue(k, from.value(k));
            to.sync();
            if (to.status() != QSettings::NoError)
                return notWritten();
        }

        // this object's changes on what the file holds
        QStringList keys;
        QVariantList values;
        {
            QSettings s(base, QSettings::IniFormat);
            for (const Change &c : std::as_const(m_changes)) {
                if (c.remove)
                    s.remove(c.key);
                else
                    s.setValue(c.key, c.value);
            }
            s.sync();
            if (s.status() != QSettings::NoError)
                return notWritten();
            keys = s.allKeys();
            for (const QString &k : std::as_const(keys))
                values << s.value(k);
        }
        QFile merged(base);
        const QByteArray bytes = merged.open(QIODevice::ReadOnly) ? merged.readAll() : QByteArray();
        if (merged.error() != QFileDevice::NoError)
            return notWritten();
        merged.close();
        // read back under a name of its own (QSettings keeps what it wrote for the name it wrote)
        const QString check = work.file(QStringLiteral("pruefen.ini"));
        if (writeNew(check, bytes) != 0)
            return notWritten();
        {
            const QSettings back(check, QSettings::IniFormat);
            bool whole = back.status() == QSettings::NoError && back.allKeys().size() == keys.size();
            for (qsizetype i = 0; whole && i < keys.size(); ++i)
                whole = sameValue(back.value(keys.at(i)), values.at(i));
            if (!whole)
                return notWritten();
        }

        if (!damaged && existed && bytes == current)
            return true; // nothing to change
        if (!damaged && !existed && m_changes.isEmpty())
            return true;
        TQVFileWriter out(target);
        out.setOwnerOnly(m_ownerOnly);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return failWith(out.errorText());
        if (damaged) {
            // the damaged file stays beside it as it was, put in place together with the new one
            const QString copyName = damagedCopyName(target);
            TQVFileWriter copy(copyName);
            copy.setOwnerOnly(true);
            copy.setReplace(false);
            if (!copy.open(QIODevice::WriteOnly) || copy.write(current) != current.size())
                return failWith(copy.errorText());
            QString together;
            if (!TQVFileWriter::CommitTogether({&out, &copy}, &together))
                return failWith(together);
            note = damageNote(target, copyName, damage);
        } else if (!out.commit()) {
            return failWith(out.errorText());
        }
    }
    // said once the lock is given back: the user may take his time to read it
    if (!note.isEmpty()) {
        m_repairNote = note;
        const QString heading = QStringLiteral("Einstellungen beschädigt");
        if (g_notice)
            g_notice(heading, note);
        else
            qCWarning(lcSettings).noquote() << heading << "|" << note;
    }
    return true;
}
