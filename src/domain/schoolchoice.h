#pragma once
// Choosing a school database: the list the choice dialog shows with its selection rule and
// the choice the dialog hands back (the rules of school names: base/schoolnames.h). The
// dialogs (fDBSelect, fDBNew) only wire these classes.
//
// A local school is a folder below the data folder holding its database file (see
// schoolcreate.h); a network school is the database of the database server named by the
// server login data.

#include "base/schoolnames.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// ---------------------------------------------------------------------------------------------
// The list of local schools in the choice dialog

struct TQVSchoolList
{
    QStringList entries;
    int selected = -1;      // the entry selected after filling, -1 for none
    bool okEnabled = false; // the local "OK"
};

// Fills the list from entries and applies the selection rule: with more than one entry the
// preferred one (the school used last, or the one just created) is selected when it is listed,
// else the first, and "OK" is enabled; with exactly one entry (or none) nothing is selected and
// "OK" stays disabled until the user picks the entry.
TQVSchoolList BuildSchoolList(const QStringList &entries, const QString &preferred = QString());
TQVSchoolList BuildSchoolListFromFolder(const QString &dataDir, const QString &preferred = QString());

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

// The program's server login record (domain/serverlogin.h) and the choice: the dialog's result goes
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
    // the data folder again and applies the selection rule with the preferred school; the choice
    // follows the selected entry (or is emptied when none is selected).
    const TQVSchoolList &fill(const QString &preferred = QString());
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
