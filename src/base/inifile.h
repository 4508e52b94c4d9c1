#pragma once
// A plain Windows-style ini file: "[Section]" lines, "Key=Value" lines, ";" and "#" comments.
// Unlike QSettings::IniFormat it keeps values literally (backslashes included), so files
// written by older installations stay readable. Section and key names are compared without
// regard to case. Writing keeps all other sections, keys, comments and blank lines.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TIniFile
{
public:
    // Reads the file at once; a missing or unreadable file reads as empty.
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }
    // True when the file exists but could not be read (a missing file is no error).
    bool ReadError() const { return m_readError; }
    // Why the last write failed, in German (a full disk names the folder); empty after success.
    QString WriteErrorText() const { return m_writeError; }

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    // A value that is not a whole number (after trimming) gives the default.
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    // A number: true when not 0; "true"/"false" are accepted as well; anything else gives the default.
    bool ReadBool(const QString &section, const QString &key, bool def = false) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    // Every "key=value" line of the section, in the file's order (values as ReadString gives
    // them).
    QStringList ReadSectionValues(const QString &section) const;

    // The Write routines change the file on disk at once (atomically); false on a write error.
    // Each takes the file's lock, reads the file again and changes only its own key, so that
    // what other runs wrote in the meantime stays.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    bool DeleteKey(const QString &section, const QString &key);

private:
    struct Line
    {
        QString text;    // the line as read (or written), without its line ending
        QString section; // the section the line belongs to (empty before the first section)
        QString key;     // set for "key=value" lines
    };

    int findKey(const QString &section, const QString &key) const;
    int findSection(const QString &section) const;
    void load();
    // Reads the file again under its lock, applies the change (false: nothing to change) and
    // writes it whole.
    bool change(const std::function<bool()> &apply);

    QString m_fileName;
    QString m_eol = QStringLiteral("\n");
    QList<Line> m_lines;
    bool m_readError = false;
    QString m_readErrorText; // why it could not be read, in German
    QString m_writeError;
};
