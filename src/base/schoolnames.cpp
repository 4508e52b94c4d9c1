/*
 * Decides which data-folder entries count as schools and whether a text may become a new school
 * folder. IsHiddenSchoolFolder is the shared filter of ListSchoolFolders and CheckSchoolName.
 * IsSchoolNameChar drives both FilterSchoolNameText, which cleans typed text, and CheckSchoolName,
 * which judges the finished name. CheckNewSchoolName adds data-folder tests after CheckSchoolName,
 * and SchoolNameFromBackupDescription chains cleaning, filtering and checking.
 */
#include "base/schoolnames.h"

#include "base/qvfile.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// School lists

bool IsHiddenSchoolFolder(const QString &name)
{
    if (name.startsWith(u'.') || name.startsWith(u'_'))
        return true;
    // Matched as whole names ignoring case: "backup" is hidden, "Backup2" is not.
    for (const char *reserved : {"Backup", "PDF", "Formulare"}) {
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// German order without regard to letter case (umlauts next to their base letter), whatever
// the machine's locale; names equal but for case keep a fixed order.
void sortSchoolNames(QStringList &names)
{
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int c = collator.compare(a, b);
        // Names the collator calls equal are ordered by UTF-16 code units, so "Abc" ('A' is 65)
        // always precedes "abc" ('a' is 97).
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

QStringList ListSchoolFolders(const QString &dataDir)
{
    if (dataDir.isEmpty())
        return {};
    const QDir dir(dataDir);
    if (!dir.exists())
        return {};
    QStringList names;
    // Hidden entries are listed too, so that the single filter below decides what is shown.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : entries) {
        if (!IsHiddenSchoolFolder(name))
            names << name;
    }
    sortSchoolNames(names);
    return names;
}

// ---------------------------------------------------------------------------------------------
// School names

bool IsSchoolNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'_')
        return true;
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return true;
    // Both signs (215 and 247) lie inside the letter ranges below, so they must be refused before
    // the range test. For example 'é' (233) passes and 'À' (192) does not.
    if (u == 0xD7 || u == 0xF7) // multiplication and division sign
        return false;
    return (u >= 196 && u <= 220) || u == 223 || (u >= 228 && u <= 252);
}

QString FilterSchoolNameText(const QString &text)
{
    // Composing first turns "a" plus a combining diaeresis into one "ä" (228), which passes. Left
    // uncomposed, the mark would be dropped and a plain "a" would remain.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (QChar c : composed) {
        if (!IsSchoolNameChar(c))
            continue;
        // Tested against the output, so blanks after dropped leading characters go too: "# Muster"
        // gives "Muster".
        if (c == u' ' && out.isEmpty())
            continue;
        out += c;
    }
    if (out.size() > SchoolNameMaxLength)
        out.truncate(SchoolNameMaxLength);
    return out;
}

QString NormaliseSchoolName(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).trimmed();
}

TQVSchoolNameCheck CheckSchoolName(const QString &text)
{
    const QString name = NormaliseSchoolName(text);
    if (name.isEmpty())
        return TQVSchoolNameCheck::Empty;
    if (name.size() > SchoolNameMaxLength)
        return TQVSchoolNameCheck::TooLong;
    for (QChar c : name) {
        if (!IsSchoolNameChar(c))
            return TQVSchoolNameCheck::BadCharacter;
    }
    if (IsHiddenSchoolFolder(name))
        return TQVSchoolNameCheck::Hidden;
    return TQVSchoolNameCheck::Ok;
}

TQVSchoolNameCheck CheckNewSchoolName(const QString &dataDir, const QString &text)
{
    const TQVSchoolNameCheck check = CheckSchoolName(text);
    if (check != TQVSchoolNameCheck::Ok || dataDir.isEmpty())
        return check;
    const QString name = NormaliseSchoolName(text);
    const QDir dir(dataDir);
    const QString base = QDir::cleanPath(dir.absolutePath());
    // The cleaned parent must be the data folder itself and the last part the unchanged name.
    // "Muster" in "/data" gives "/data/Muster" and passes.
    const QFileInfo target(QDir::cleanPath(dir.absoluteFilePath(name)));
    if (QDir::cleanPath(target.absolutePath()) != base || target.fileName() != name)
        return TQVSchoolNameCheck::OutsideDataDir;
    // Any entry of that name, in any letter case, and also a dangling link, blocks the name:
    // two schools that differ only in case would look the same in the list.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return TQVSchoolNameCheck::Exists;
    }
    // exists() follows links and is false for a dangling one, hence the isSymLink test. This also
    // catches the exact name when the listing above came back empty.
    if (target.exists() || target.isSymLink())
        return TQVSchoolNameCheck::Exists;
    return TQVSchoolNameCheck::Ok;
}

QString SchoolNameCheckText(TQVSchoolNameCheck check)
{
    switch (check) {
    case TQVSchoolNameCheck::Ok:
        return QString();
    case TQVSchoolNameCheck::Empty:
        return QStringLiteral("Bitte geben Sie eine Bezeichnung ein.");
    case TQVSchoolNameCheck::TooLong:
        return QStringLiteral("Die Bezeichnung darf höchstens 40 Zeichen lang sein.");
    case TQVSchoolNameCheck::BadCharacter:
        return QStringLiteral("Erlaubt sind nur Buchstaben, Ziffern, Leerzeichen und der Unterstrich.");
    case TQVSchoolNameCheck::Hidden:
        return QStringLiteral("Diese Bezeichnung ist nicht erlaubt (sie beginnt mit \"_\" oder ist "
                              "für Programmordner reserviert).");
    case TQVSchoolNameCheck::Exists:
        return QStringLiteral("Eine Schule mit dieser Bezeichnung ist bereits vorhanden.");
    case TQVSchoolNameCheck::OutsideDataDir:
        return QStringLiteral("Die Bezeichnung ergibt keinen gültigen Ordner im Datenordner.");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString SchoolNameFromBackupDescription(const QString &description)
{
    const QString before = description.section(u'#', 0, 0).trimmed();
    // CleanFileName turns "/" into "-", which the filter then drops, so "Muster/Schule # ..."
    // becomes "MusterSchule". The final trim removes trailing blanks the filter keeps.
    const QString name = NormaliseSchoolName(FilterSchoolNameText(CleanFileName(before)));
    if (CheckSchoolName(name) != TQVSchoolNameCheck::Ok)
        return QStringLiteral("Wiederherstellung");
    return name;
}
