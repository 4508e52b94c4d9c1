/*
 * Keeps an ini file as its list of lines, each tagged with its section and, for entries, its key,
 * so a write can put back every other line unchanged. load fills the list, findKey and findSection
 * search it without regard to case, and reads use the lines of the last load. Every write goes
 * through change: it takes the file's lock, loads again, applies its edit and writes the whole
 * text back in UTF-8 with the line ending found on reading.
 */
#include "base/inifile.h"

#include "base/errortexts.h"
#include "base/filewriter.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <cerrno>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// The section name of a "[name]" line, or a null string for other lines.
QString sectionOf(const QString &trimmed)
{
    if (trimmed.startsWith(u'[')) {
        const qsizetype end = trimmed.indexOf(u']');
        // Without a closing bracket the line is no section line; text after "]" is ignored, so "[
        // Main ] ;x" gives "Main".
        if (end > 0)
            return trimmed.mid(1, end - 1).trimmed();
    }
    return QString();
}

// Values enclosed in matching quotes lose the quotes, as the Windows ini reader does.
QString unquote(const QString &v)
{
    // Only matching quotes at both ends go: "x" gives x, while "x' stays as it is.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QString decode(const QByteArray &raw)
{
    QByteArray data = raw;
    // A UTF-8 byte order mark is dropped so it does not become part of the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    // A single invalid UTF-8 sequence makes the whole file fall back to Latin-1, one character per
    // byte.
    if (!utf8.hasError())
        return text;
    // Files written by older installations use an 8-bit code page.
    return QString::fromLatin1(data);
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    load();
}

void TIniFile::load()
{
    m_lines.clear();
    m_readError = false;
    m_readErrorText.clear();
    // a link is read at the end of its chain (where the writer writes it), also where no file
    // is there yet
    QString resolved;
    int linkError = 0;
    // The lines come from the file at the end of the link chain; a chain that cannot be followed
    // counts as a read error.
    if (!FollowLinkChain(m_fileName, &resolved, &linkError)) {
        m_readError = true;
        m_readErrorText = TQVFileWriter::ReasonText(m_fileName, linkError);
        return;
    }
    QFile f(resolved);
    // A missing file gives no lines and no error, so the first write creates it.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_readError = true;
        m_readErrorText = FileFailureText(f);
        return;
    }
    const QString text = decode(f.readAll());
    // One CRLF anywhere makes every line be written back with CRLF.
    if (text.contains(QLatin1String("\r\n")))
        m_eol = QStringLiteral("\r\n");
    QStringList rows = text.split(u'\n');
    // Dropping the empty row after a final newline keeps each write, which ends every line with
    // m_eol, from adding a blank line.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    QString section;
    for (QString row : rows) {
        if (row.endsWith(u'\r'))
            row.chop(1);
        Line line{row, QString(), QString()};
        const QString trimmed = row.trimmed();
        const QString sec = sectionOf(trimmed);
        if (!sec.isNull()) {
            section = sec;
            line.section = sec;
        } else {
            line.section = section;
            const qsizetype eq = trimmed.indexOf(u'=');
            // Comments and lines starting with "=" keep an empty key and are never found as
            // entries.
            if (!isComment(trimmed) && eq > 0)
                line.key = trimmed.left(eq).trimmed();
        }
        m_lines.append(line);
    }
}

int TIniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        // Entries also carry a section name, so the header test keeps comments and blank lines
        // from matching.
        if (l.key.isEmpty() && sameName(l.section, section) && !sectionOf(l.text.trimmed()).isNull())
            return i;
    }
    return -1;
}

int TIniFile::findKey(const QString &section, const QString &key) const
{
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (l.key.isEmpty()) {
            // Only header lines change inSection; a section name repeated later is searched too,
            // and the first match in the file wins.
            if (!sectionOf(l.text.trimmed()).isNull())
                inSection = sameName(l.section, section);
            continue;
        }
        if (inSection && sameName(l.key, key))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    const QString &t = m_lines[i].text;
    // Everything after the first "=" is the value: "a = b=c" gives "b=c".
    return unquote(t.mid(t.indexOf(u'=') + 1).trimmed());
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = ReadString(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString s = ReadString(section, key).trimmed();
    bool ok = false;
    // Numbers are tried first, so "2" and "-1" read as true.
    const int v = s.toInt(&ok);
    if (ok)
        return v != 0;
    if (sameName(s, QLatin1String("true")))
        return true;
    if (sameName(s, QLatin1String("false")))
        return false;
    return def;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList out;
    for (const Line &l : m_lines) {
        if (l.key.isEmpty() && !sectionOf(l.text.trimmed()).isNull() &&
            !out.contains(l.section, Qt::CaseInsensitive))
            out << l.section;
    }
    return out;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    QStringList out;
    for (const Line &l : m_lines) {
        if (!l.key.isEmpty() && sameName(l.section, section))
            out << l.key + u'=' + unquote(l.text.mid(l.text.indexOf(u'=') + 1).trimmed());
    }
    return out;
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks would split the entry; they cannot be kept in an ini value.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString text = key + u'=' + v;
    return change([&] {
        // This runs inside change after a fresh load, so the indices fit the file as it is now.
        const int i = findKey(section, key);
        if (i >= 0) {
            m_lines[i].text = text;
            return true;
        }
        const int s = findSection(section);
        if (s < 0) {
            // A new section gets a blank line before it unless the file is empty or already ends
            // with a blank line.
            if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
                m_lines.append(Line{QString(), m_lines.last().section, QString()});
            m_lines.append(Line{u'[' + section + u']', section, QString()});
            m_lines.append(Line{text, section, key});
            return true;
        }
        // After the last entry of the section (comments and blank lines at its end stay behind).
        int insertAt = s + 1;
        // The scan stops at the next header; with only comments after the header, the entry goes
        // right below it.
        for (int j = s + 1; j < m_lines.size() && sectionOf(m_lines[j].text.trimmed()).isNull(); ++j) {
            if (!m_lines[j].key.isEmpty())
                insertAt = j + 1;
        }
        m_lines.insert(insertAt, Line{text, m_lines[s].section, key});
        return true;
    });
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    return change([&] {
        const int i = findKey(section, key);
        if (i < 0)
            return false;
        // Only the first match is removed, so a repeated key in the same section still reads its
        // later copy.
        m_lines.removeAt(i);
        return true;
    });
}

bool TIniFile::change(const std::function<bool()> &apply)
{
    m_writeError.clear();
    // Under the file's lock the file is read again, so that what another run wrote since stays.
    TQVFileLock lock(m_fileName);
    if (!lock.lock(&m_writeError))
        return false;
    load();
    // Never replace a file whose content could not be read; a folder in its place is named.
    if (m_readError) {
        m_writeError = QFileInfo(m_fileName).isDir()
                           ? TQVFileWriter::ErrorText(m_fileName, EISDIR)
                           : QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                 .arg(QDir::toNativeSeparators(m_fileName), m_readErrorText);
        return false;
    }
    // An edit with nothing to change, such as deleting a missing key, writes nothing and reports
    // success.
    if (!apply())
        return true;
    QString text;
    for (const Line &l : std::as_const(m_lines))
        text += l.text + m_eol;
    // The text is written as UTF-8 even when it was read as Latin-1.
    return WriteFileWhole(m_fileName, text.toUtf8(), &m_writeError);
}
