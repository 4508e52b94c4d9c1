/*
 * Builds the list of local schools with its selection rule and turns the user's pick into a choice
 * record, which ApplySchoolChoice copies into the program's server login record. TQVDBSelectModel
 * holds the data folder, the last filled list and the current choice. fill() must run before
 * selectLocal() has entries to pick from. fill(), selectLocal() and cancel() always replace the
 * choice, while acceptNetwork() replaces it only when it returns true. Local choices carry kind
 * "L" and a folder path; network choices carry kind "R" and the login data got through the
 * caller's hooks.
 */
#include "domain/schoolchoice.h"

#include "base/qvfile.h"
#include "domain/serverlogin.h"
#include "firebird/schoolcreate.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <algorithm>

TQVSchoolList BuildSchoolList(const QStringList &entries, const QString &preferred)
{
    TQVSchoolList list;
    list.entries = entries;
    if (entries.size() > 1) {
        // indexOf gives -1 for an unlisted name, and an empty preferred name is treated the same
        // way; max(-1, 0) then falls back to the first entry. Example: with entries {A, B},
        // preferred B gives 1 and preferred C gives 0. With one entry or none, the defaults -1 and
        // false stay.
        const int at = preferred.isEmpty() ? -1 : int(entries.indexOf(preferred));
        list.selected = std::max(at, 0);
        list.okEnabled = !entries.at(list.selected).isEmpty();
    }
    return list;
}

TQVSchoolList BuildSchoolListFromFolder(const QString &dataDir, const QString &preferred)
{
    return BuildSchoolList(ListSchoolFolders(dataDir), preferred);
}

// ---------------------------------------------------------------------------------------------
// Choice

TQVSchoolChoice TQVSchoolChoice::local(const QString &dataDir, const QString &name)
{
    TQVSchoolChoice c;
    c.sessionKind = QStringLiteral("L");
    c.database = name;
    // The folder stays empty when either part is missing. cleanPath removes doubled or trailing
    // separators, so "data/" and "X" give "data/X".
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
    // A cancelled choice clears only the database name and leaves the kind and the server data as
    // they were.
    if (choice.isEmpty()) {
        login.DBName.clear();
        return;
    }
    if (choice.isNetwork()) {
        // NetworkLoginTo overwrites server, port, name, user and password. The name is then set
        // from the choice, which network() took from the same login.
        NetworkLoginTo(choice.login, login);
        login.SessionKind = QStringLiteral("R");
        login.DBName = choice.database;
        return;
    }
    login.SessionKind = QStringLiteral("L");
    login.DBName = choice.database;
}

TQVDBSelectModel::TQVDBSelectModel(const QString &dataDir) : m_dataDir(dataDir) {}

void TQVDBSelectModel::setDataDir(const QString &dataDir)
{
    m_dataDir = dataDir;
}

const TQVSchoolList &TQVDBSelectModel::fill(const QString &preferred)
{
    // what an interrupted creation left behind is never listed, and goes now
    RemoveInterruptedSchoolCreations(m_dataDir);
    // An entry is selected only when there are two or more schools, so with a single school the
    // choice stays empty until selectLocal() is called.
    m_list = BuildSchoolListFromFolder(m_dataDir, preferred);
    if (m_list.selected >= 0)
        m_choice = TQVSchoolChoice::local(m_dataDir, m_list.entries.at(m_list.selected));
    else
        m_choice = TQVSchoolChoice();
    return m_list;
}

void TQVDBSelectModel::selectLocal(int index)
{
    // An index outside the list, such as -1 from a cleared widget or an index from before the last
    // fill(), clears the selection, the OK state and the choice.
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
    // Without a load hook the login starts empty and so is never complete, which forces the edit
    // hook to run.
    TQVNetworkLogin login = hooks.load ? hooks.load() : TQVNetworkLogin();
    if (!login.isComplete()) {
        // Without an edit hook, or when the user cancels, the previous choice is kept and false
        // keeps the dialog open.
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
