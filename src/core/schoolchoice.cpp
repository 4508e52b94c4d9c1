/*
 * Decides which sub-folders of a data folder count as schools, and holds the widget-free state of
 * the school choice dialog. ListSchoolFolders filters folder names through IsHiddenSchoolFolder
 * and sorts them in German order. BuildSchoolList applies the selection rule. TQVDBSelectModel
 * combines both in fill(), follows the user's pick in selectLocal and acceptNetwork, and keeps the
 * result as a TQVSchoolChoice, which ApplySchoolChoice writes into the server login record. Names
 * for new schools are filtered while typed (FilterSchoolNameText, TQVSchoolNameValidator) and
 * checked as a whole (CheckSchoolName, CheckNewSchoolName); both rest on IsSchoolNameChar and
 * IsHiddenSchoolFolder.
 */
#include "core/schoolchoice.h"

#include "core/qvdb.h"
#include "core/qvfile.h"
#include "core/schoolcreate.h"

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
    for (const char *reserved : {"Backup", "PDF", "Formulare"}) {
        // The whole name must match, ignoring case. So "backup" is hidden, while "Backups" or
        // "PDF-Archiv" are listed.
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
        // The collator returns 0 for "schule" and "Schule". The fallback compares UTF-16 code
        // units and puts "Schule" first, so the result does not depend on the input order.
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
    // Hidden entries are read as well; only IsHiddenSchoolFolder decides which names are dropped.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : entries) {
        if (!IsHiddenSchoolFolder(name))
            names << name;
    }
    sortSchoolNames(names);
    return names;
}

TQVSchoolList BuildSchoolList(const QStringList &entries)
{
    TQVSchoolList list;
    list.entries = entries;
    if (entries.size() > 1) {
        list.selected = 0;
        // An empty first entry leaves selected at 0 but keeps OK disabled.
        list.okEnabled = !entries.first().isEmpty();
    }
    return list;
}

TQVSchoolList BuildSchoolListFromFolder(const QString &dataDir)
{
    return BuildSchoolList(ListSchoolFolders(dataDir));
}

// ---------------------------------------------------------------------------------------------
// Choice

TQVSchoolChoice TQVSchoolChoice::local(const QString &dataDir, const QString &name)
{
    TQVSchoolChoice c;
    c.sessionKind = QStringLiteral("L");
    c.database = name;
    if (!name.isEmpty() && !dataDir.isEmpty())
        c.folder = QDir::cleanPath(QDir(dataDir).filePath(name));
    return c;
}

TQVSchoolChoice TQVSchoolChoice::network(const TQVNetworkLogin &login)
{
    TQVSchoolChoice c;
    c.sessionKind = QStringLiteral("R");
    c.database = login.database;
    c.login = login;
    return c;
}

TQVNetworkLogin NetworkLoginFrom(const TDBServerLogin &login)
{
    TQVNetworkLogin n;
    n.server = login.Server;
    n.port = login.Port;
    n.database = login.DBName;
    n.user = login.DBUser;
    n.password = login.DBPassword;
    return n;
}

void NetworkLoginTo(const TQVNetworkLogin &from, TDBServerLogin &login)
{
    login.Server = from.server;
    login.Port = from.port;
    login.DBName = from.database;
    login.DBUser = from.user;
    login.DBPassword = from.password;
}

void ApplySchoolChoice(const TQVSchoolChoice &choice, TDBServerLogin &login)
{
    if (choice.isEmpty()) {
        // Only the database name is emptied; the session kind and server fields already in the
        // record stay as they were.
        login.DBName.clear();
        return;
    }
    if (choice.isNetwork()) {
        // This copies all five login fields, DBName included. DBName is then set again from
        // choice.database, which network() took from the same login.
        NetworkLoginTo(choice.login, login);
        login.SessionKind = QStringLiteral("R");
        login.DBName = choice.database;
        return;
    }
    // A local choice changes only the session kind and database name; the server fields keep their
    // earlier values.
    login.SessionKind = QStringLiteral("L");
    login.DBName = choice.database;
}

TQVDBSelectModel::TQVDBSelectModel(const QString &dataDir) : m_dataDir(dataDir) {}

void TQVDBSelectModel::setDataDir(const QString &dataDir)
{
    m_dataDir = dataDir;
}

const TQVSchoolList &TQVDBSelectModel::fill()
{
    // what an interrupted creation left behind is never listed, and goes now
    RemoveInterruptedSchoolCreations(m_dataDir);
    // Rebuilding m_list discards any earlier selection and OK state.
    m_list = BuildSchoolListFromFolder(m_dataDir);
    if (m_list.selected >= 0)
        m_choice = TQVSchoolChoice::local(m_dataDir, m_list.entries.at(m_list.selected));
    else
        m_choice = TQVSchoolChoice();
    return m_list;
}

void TQVDBSelectModel::selectLocal(int index)
{
    // Any index outside the list, for example -1, clears the selection, disables OK and empties
    // the choice, so no earlier pick survives.
    if (index < 0 || index >= m_list.entries.size()) {
        m_list.selected = -1;
        m_list.okEnabled = false;
        m_choice = TQVSchoolChoice();
        return;
    }
    m_list.selected = index;
    const QString text = m_list.entries.at(index);
    m_choice = TQVSchoolChoice::local(m_dataDir, text);
    m_list.okEnabled = !text.isEmpty();
}

bool TQVDBSelectModel::acceptNetwork(const TQVNetworkLoginHooks &hooks)
{
    // Without a load hook the login counts as all empty. isComplete then fails, and the edit hook
    // must supply the data.
    TQVNetworkLogin login = hooks.load ? hooks.load() : TQVNetworkLogin();
    if (!login.isComplete()) {
        // Without an edit hook, or when editing is cancelled, the method returns false and
        // m_choice keeps its old value. Stored data that are already complete are used without
        // editing. save runs only after a confirmed edit, and its result is ignored.
        if (!hooks.edit || !hooks.edit(login))
            return false;
        if (hooks.save)
            hooks.save(login);
    }
    m_choice = TQVSchoolChoice::network(login);
    return true;
}

void TQVDBSelectModel::cancel()
{
    m_choice = TQVSchoolChoice();
}

QString TQVDBSelectModel::caption(TQVDBSelectPage page, bool leftPanelShown)
{
    if (!leftPanelShown)
        return baseCaption();
    return baseCaption() +
           (page == TQVDBSelectPage::Local ? QStringLiteral("  [Lokal]") : QStringLiteral("  [Netzwerk]"));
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
    // 0xD7 and 0xF7 lie inside the ranges tested below (215 within 196–220, 247 within 228–252),
    // so they must be rejected first.
    if (u == 0xD7 || u == 0xF7) // multiplication and division sign
        return false;
    // The test looks at single UTF-16 code units. A letter written as base letter plus combining
    // mark fails here, which is why callers compose to NFC first.
    return (u >= 196 && u <= 220) || u == 223 || (u >= 228 && u <= 252);
}

QString FilterSchoolNameText(const QString &text)
{
    // Composing first turns an "a" followed by a combining diaeresis into the single code unit
    // 228, so it is kept whole instead of losing its mark.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (QChar c : composed) {
        if (!IsSchoolNameChar(c))
            continue;
        // A blank is dropped only while nothing has been kept yet, so blanks behind dropped
        // characters vanish too: "#  Muster" becomes "Muster".
        if (c == u' ' && out.isEmpty())
            continue;
        out += c;
    }
    // The cut comes after filtering, so the 40 counts only allowed characters; a trailing blank
    // can remain.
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
    // The first failing check wins. A 41-character name containing "#" gives TooLong, not
    // BadCharacter.
    if (name.isEmpty())
        return TQVSchoolNameCheck::Empty;
    if (name.size() > SchoolNameMaxLength)
        return TQVSchoolNameCheck::TooLong;
    for (QChar c : name) {
        if (!IsSchoolNameChar(c))
            return TQVSchoolNameCheck::BadCharacter;
    }
    // This checks the trimmed name, so " Backup" is hidden like "Backup".
    if (IsHiddenSchoolFolder(name))
        return TQVSchoolNameCheck::Hidden;
    return TQVSchoolNameCheck::Ok;
}

TQVSchoolNameCheck CheckNewSchoolName(const QString &dataDir, const QString &text)
{
    const TQVSchoolNameCheck check = CheckSchoolName(text);
    // A failing basic check is returned unchanged. With an empty dataDir, an Ok name stays Ok
    // without touching the disk.
    if (check != TQVSchoolNameCheck::Ok || dataDir.isEmpty())
        return check;
    const QString name = NormaliseSchoolName(text);
    const QDir dir(dataDir);
    const QString base = QDir::cleanPath(dir.absolutePath());
    const QFileInfo target(QDir::cleanPath(dir.absoluteFilePath(name)));
    // The name is resolved against the data folder. It passes only when the parent of that path is
    // the data folder itself and cleanPath has left the last part equal to the name.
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
    // Reached only for a value outside the enumerators.
    return QString();
}

QString SchoolNameFromBackupDescription(const QString &description)
{
    const QString before = description.section(u'#', 0, 0).trimmed();
    // Filtering keeps at most 40 allowed characters but leaves trailing blanks, which
    // NormaliseSchoolName then trims. After that, only an empty or a hidden name can fail the
    // check.
    const QString name = NormaliseSchoolName(FilterSchoolNameText(CleanFileName(before)));
    if (CheckSchoolName(name) != TQVSchoolNameCheck::Ok)
        return QStringLiteral("Wiederherstellung");
    return name;
}

TQVSchoolNameValidator::TQVSchoolNameValidator(QObject *parent) : QValidator(parent) {}

TQVSchoolNameValidator::TQVSchoolNameValidator(const QString &dataDir, QObject *parent)
    : QValidator(parent), m_dataDir(dataDir)
{
}

QValidator::State TQVSchoolNameValidator::validate(QString &input, int &pos) const
{
    // Filter the text before the cursor and the rest separately, so that the cursor stays
    // behind the last character the user typed or pasted.
    const int cursor = std::clamp(pos, 0, int(input.size()));
    // The filtered prefix's length becomes the new cursor. For "Ab#c" with pos 3, before is "Ab",
    // the text becomes "Abc" and pos becomes 2, where the "#" was.
    const QString before = FilterSchoolNameText(input.left(cursor));
    QString filtered = FilterSchoolNameText(input);
    if (filtered != input) {
        input = filtered;
        pos = std::min(int(before.size()), int(input.size()));
    }
    // Empty or blank-only text is Intermediate, so the field can be cleared while editing. Invalid
    // is never returned: input is changed, never refused.
    if (NormaliseSchoolName(input).isEmpty())
        return Intermediate;
    // With a data folder set, a name that exists already stays Intermediate, so it can never be
    // accepted.
    return CheckNewSchoolName(m_dataDir, input) == TQVSchoolNameCheck::Ok ? Acceptable : Intermediate;
}

void TQVSchoolNameValidator::fixup(QString &input) const
{
    // Unlike validate, this also trims trailing blanks.
    input = NormaliseSchoolName(FilterSchoolNameText(input));
}
