#pragma once
// What the main window shows for a state of the school database: caption, which menus, menu
// items and navigation items are shown and enabled, the check marks of the sort orders and the
// status bar texts. A plain computation; TfrmMain::ShowDBStatus applies it to the widgets.
// Names are the object names of the window's actions and menus; an item that the result does not
// name keeps its state (the page menus, for example, are shown by the page loaders).

#include "domain/dataservices.h"

#include <QtCore/QDate>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <array>
#include <optional>

struct TQVStatusInput
{
    TQVDBState db;
    QString titelIndexName;    // sort order of the titles ("" = by title ID)
    QString benutzerIndexName; // sort order of the pupils ("" = by pupil ID)
    QDate today;
};

struct TQVStatusView
{
    QString caption;
    bool showStartPage = true;
    bool navBarVisible = false;
    QMap<QString, bool> visible; // actions and menus by object name
    QMap<QString, bool> enabled;
    QMap<QString, bool> checked;        // the sort items
    QMap<QString, bool> navItemVisible; // "Panel/Item", e.g. "Lernmittel/Zugang"
    QMap<QString, bool> navPanelVisible;
    // The five status panels; nullopt keeps the panel's text.
    std::array<std::optional<QString>, 5> statusTexts;
    int statusImage = -1;   // image of panel 4: 4 local, 5 network, -1 none
    QString statusHint;     // hint title of panel 4
    QString schulformLabel; // label of the pupils page's school-form filter; empty: unchanged
};

class TQVDBStatusView
{
public:
    static TQVStatusView Compute(const TQVStatusInput &input);

    // The items a read-only database disables (the writing commands).
    static QStringList WritingCommands();
    // The navigation items a read-only database hides.
    static QStringList WritingNavItems();
};
