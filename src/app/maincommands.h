#pragma once
// The rules behind the main window's commands that need no widgets: where a navigation item
// leads, which template folder a template command edits, the web addresses, and how a dialog's
// date selects a day of the lending log.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// --- navigation bar ---

struct TQVNavTarget
{
    QString printMenuNode; // the node the print menu preselects afterwards
    QString command;       // object name of the action the item runs
};

// The target of item `item` of panel `panel` (captions as shown); nothing for an unknown item.
std::optional<TQVNavTarget> NavigationTarget(const QString &panel, const QString &item);

// --- report templates, letters and loan contracts ---

// The folder below the template folder that a template-edit command edits ("Schueler", ...);
// empty for any other command.
QString TemplateFolderForCommand(const QString &command);
// True for the folders whose templates can be edited only in part ("Leihscheine",
// "Lernmittelrechnungen"): the hint below is shown first.
bool TemplateFolderNeedsInfo(const QString &folder);
QString TemplateEditInfoText();
// The folder of the letter templates, or of the loan contracts.
QString LetterFolder(const QString &templateDir, bool leihvertraege);
// True when `fileName` is a report template the designer edits (".fr3", any letter case).
bool IsReportTemplateFile(const QString &fileName);

// --- web pages (the addresses of the online settings, online/onlinesettings.h) ---

QString WebSiteUrl();
QString HelpSiteUrl();
QString ManualUrl();

// --- lending log ---

// The day chooser's text ("dd.mm.") and the year chooser's text ("yyyy") for a date.
struct TQVLendingLogDay
{
    QString day;
    QString year;
};
TQVLendingLogDay LendingLogDay(const QDate &date);

// The message of the backup command on a network database.
QString NetworkBackupText();
// The message after the network-share tool was started for the open school, which the program
// closed for it.
QString NetworkShareClosedText();
