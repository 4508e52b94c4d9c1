#pragma once
// Choosing a school database: which folders of the data folder are schools, the list the
// choice dialog shows with its selection rule, the rules for the name of a new school and the
// choice the dialog hands back. The dialogs (fDBSelect, fDBNew) only wire these classes.
//
// A local school is a folder below the data folder holding its database file (see
// schoolcreate.h); a network school is the database of the database server named by the
// server login data.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QValidator>

#include <functional>

// ---------------------------------------------------------------------------------------------
// The one rule of every school list (choice dialog, backup dialog)

// True for folder names that no school list shows: names beginning with "." or "_", and
// "Backup", "PDF" and "Formulare" in any letter case.
bool IsHiddenSchoolFolder(const QString &name);

// The schools of a data folder: the names of its sub-folders (links to folders included)
// without the hidden ones, sorted by name without regard to letter case. Empty when the folder
// does not exist or cannot be read.
QStringList ListSchoolFolders(const QString &dataDir);

// ---------------------------------------------------------------------------------------------
// The list of local schools in the choice dialog

struct TQVSchoolList
{
    QStringList entries;
    int selected = -1;      // the entry selected after filling, -1 for none
    bool okEnabled = false; // the local "OK"
};

// Fills the list from entries and applies the selection rule: with more than one entry the
// first is selected and "OK" enabled; with exactly one entry (or none) nothing is selected and
// "OK" stays disabled until the user picks the entry.
TQVSchoolList BuildSchoolList(const QStringList &entries);
TQVSchoolList BuildSchoolListFromFolder(const QString &dataDir);

// ---------------------------------------------------------------------------------------------
// The choice the dialog hands back

// The server login data of a network school (filled from the stored login data).
struct TQVNetworkLogin
{
    QString server;
    int port = 0;
    QString database;
    QString user;
    QString password;

    // The network "OK" asks for the login data first when one of these is empty.
    bool isComplete() const { return !server.isEmpty() && !user.isEmpty() && !password.isEmpty(); }
};

struct TQVSchoolChoice
{
    QString sessionKind;   // "L" local school, "R" network school; empty: nothing chosen
    QString database;      // local: the school's folder name; network: the server's database name
    QString folder;        // local: data folder + name (no trailing slash); empty for a network school
    TQVNetworkLogin login; // network: the login data the school is opened with

    // An empty database name means that nothing was chosen.
    bool isEmpty() const { return database.isEmpty(); }
    bool isLocal() const { return sessionKind == QLatin1String("L"); }
    bool isNetwork() const { return sessionKind == QLatin1String("R"); }

    static TQVSchoolChoice local(const QString &dataDir, const QString &name);
    static TQVSchoolChoice network(const TQVNetworkLogin &login);
};

// The program's server login record (core/qvdb.h) and the choice: the dialog's result goes
// into the record as the data module reads it. A local school sets kind "L" and the folder
// name; a network school kind "R" and every login field; an empty choice (cancelled) empties
// the database name only.
struct TDBServerLogin;
void ApplySchoolChoice(const TQVSchoolChoice &choice, TDBServerLogin &login);
TQVNetworkLogin NetworkLoginFrom(const TDBServerLogin &login);
void NetworkLoginTo(const TQVNetworkLogin &from, TDBServerLogin &login);

// Where the network "OK" and the button "Einstellungen" get and keep the server login data.
// The choice dialog uses the program's stored login data and its login dialog unless it is
// given other hooks (tests).
struct TQVNetworkLoginHooks
{
    std::function<TQVNetworkLogin()> load;            // the stored login data
    std::function<bool(TQVNetworkLogin &login)> edit; // the login dialog; true when confirmed
    std::function<bool(const TQVNetworkLogin &login)> save;
};

// ---------------------------------------------------------------------------------------------
// The state of the choice dialog, without widgets

enum class TQVDBSelectPage
{
    Local,
    Network,
};

class TQVDBSelectModel
{
public:
    explicit TQVDBSelectModel(const QString &dataDir = QString());

    QString dataDir() const { return m_dataDir; }
    void setDataDir(const QString &dataDir);

    // Removes what interrupted school creations left in the data folder, reads the schools of
    // the data folder again and applies the selection rule; the choice follows the selected
    // entry (or is emptied when none is selected).
    const TQVSchoolList &fill();
    const TQVSchoolList &list() const { return m_list; }

    // The user picked an entry of the local list: kind "L", database = the entry's text; the
    // local "OK" is enabled when that text is not empty.
    void selectLocal(int index);
    bool localOkEnabled() const { return m_list.okEnabled; }

    // The network "OK": reads the stored login data; when address, user or password is empty
    // the login dialog is shown (confirmed: the data are stored; cancelled: false, the dialog
    // stays open). True: the choice is the network school, the dialog closes with OK.
    bool acceptNetwork(const TQVNetworkLoginHooks &hooks);

    // Closing the dialog without OK: nothing is chosen.
    void cancel();

    const TQVSchoolChoice &choice() const { return m_choice; }

    // " Schule auswählen" + "  [Lokal]" / "  [Netzwerk]" while the left panel is shown.
    static QString caption(TQVDBSelectPage page, bool leftPanelShown);
    static QString baseCaption() { return QStringLiteral(" Schule auswählen"); }

private:
    QString m_dataDir;
    TQVSchoolList m_list;
    TQVSchoolChoice m_choice;
};

// ---------------------------------------------------------------------------------------------
// The name of a new school

inline constexpr int SchoolNameMaxLength = 40;

// Characters a school name may hold: blank, digits, A-Z, a-z, "_", the German umlauts and sharp
// s and the other accented Latin-1 letters from "Ä" (196) to "Ü" (220) and from "ä" (228) to
// "ü" (252); the multiplication and division signs of these ranges are not letters and stay out.
bool IsSchoolNameChar(QChar c);

// What typing and pasting leave of a text in the name field: composed characters (NFC),
// every character that is not allowed dropped, leading blanks dropped (a name never starts with
// one), cut to the maximum length. Trailing blanks stay while the user types.
QString FilterSchoolNameText(const QString &text);

enum class TQVSchoolNameCheck
{
    Ok,
    Empty,          // nothing but blanks
    TooLong,        // more than 40 characters
    BadCharacter,   // a character outside the allowed set
    Hidden,         // a name no school list would show ("_alt", "Backup", ...)
    Exists,         // the data folder already has an entry of that name (any letter case)
    OutsideDataDir, // the folder would not lie directly inside the data folder
};

// The name as the school's folder will be called: the text without blanks at both ends.
QString NormaliseSchoolName(const QString &text);

// Checks a name as a whole (after NormaliseSchoolName): not empty, at most 40 characters,
// only allowed characters, not hidden from the school lists.
TQVSchoolNameCheck CheckSchoolName(const QString &name);
// The same, and the name must be free in the data folder and its folder must lie directly
// inside it. An empty dataDir skips these two checks.
TQVSchoolNameCheck CheckNewSchoolName(const QString &dataDir, const QString &name);

// The German hint for a failed check (empty for Ok).
QString SchoolNameCheckText(TQVSchoolNameCheck check);

// The school name that the description of an engine backup names ("Musterschule # Daten-
// banksicherung 01.12.2026 10:15"): the text before the first "#" (the whole text without
// one), trimmed, cleaned as a file name (CleanFileName) and filtered like a typed name; when
// nothing usable is left or the name would be hidden ("_alt", "Backup", ...), the fallback
// "Wiederherstellung". The result always passes CheckSchoolName, so a restore built on it never
// leaves the data folder; whether that school exists already is the caller's question.
QString SchoolNameFromBackupDescription(const QString &description);

// The validator of the name field: it works on the whole text, so pasted text is filtered like
// typed text. Characters that are not allowed are dropped from the text, the text is cut to 40
// characters; the result is Acceptable when CheckNewSchoolName passes, else Intermediate.
class TQVSchoolNameValidator : public QValidator
{
    Q_OBJECT
public:
    explicit TQVSchoolNameValidator(QObject *parent = nullptr);
    TQVSchoolNameValidator(const QString &dataDir, QObject *parent = nullptr);

    void setDataDir(const QString &dataDir) { m_dataDir = dataDir; }
    QString dataDir() const { return m_dataDir; }

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QString m_dataDir;
};
