/*
 * Widget-free rules behind the main window's commands. NavigationTarget and
 * TemplateFolderForCommand look up function-local static tables, which are built once on first
 * call and shared by all later calls. The web-address functions use build-time constants while
 * ProgEnv is null. Otherwise they reread the online settings from the program folder on every
 * call. The remaining functions only format a date or return fixed message texts.
 */
#include "app/maincommands.h"

#include "base/qvfile.h"
#include "base/version.h"
#include "domain/qvprog.h"
#include "online/onlinesettings.h"

#include <QtCore/QFileInfo>

std::optional<TQVNavTarget> NavigationTarget(const QString &panel, const QString &item)
{
    // One navigation row: a panel caption, an item caption and the object name of the action the
    // item runs.
    struct Entry
    {
        const char16_t *panel;
        const char16_t *item;
        const char16_t *command;
    };
    // Several panels map their print item to the same "acPrint" action. Only the node chosen below
    // tells those calls apart.
    static const Entry table[] = {
        {u"Lernmittel", u"Daten", u"acDatenblatt"},
        {u"Lernmittel", u"Zugang", u"mnuLMZugang"},
        {u"Lernmittel", u"Abgang", u"mnuLMAusmustern"},
        {u"Lernmittel", u"Bedarf", u"mnuLMBedarf"},
        {u"Lernmittel", u"Bestellung", u"mnuLMBestellung"},
        {u"Lernmittel", u"Drucken", u"acPrint"},
        {u"Lernmittel", u"Suchen", u"mnuLernmittelSuchen"},
        {u"Schüler", u"Daten", u"acBenutzer"},
        {u"Schüler", u"Drucken", u"acPrint"},
        {u"Schüler", u"Suchen", u"mnuSchuelerSuchen"},
        {u"Konto", u"Buchung", u"mnuKontoBuchen"},
        {u"Konto", u"Übersicht", u"mnuKontoUebersicht"},
        {u"Konto", u"Kontoauszug", u"acPrint"},
        {u"Ausleihe", u"LM-Pakete", u"mnuLMPakete"},
        {u"Ausleihe", u"Vorbestellungen", u"mnuVorbestellungen"},
        {u"Ausleihe", u"Ausleihe", u"acAusleihe"},
        {u"Ausleihe", u"Rückgabe", u"acRueckgabe"},
        {u"Ausleihe", u"Übersicht", u"mnuUAusleihen"},
        {u"Ausleihe", u"LM-Ersatz", u"mnuUErsatzpflicht"},
        {u"Ausleihe", u"Drucken", u"acPrint"},
    };
    // The print-menu node depends only on the panel, so an unknown panel returns before the table
    // is scanned. A known panel with an unlisted item still falls through to nullopt. For example,
    // ("Konto", "Kontoauszug") yields node "Lernmittelkonto" and command "acPrint".
    QString node;
    if (panel == u"Lernmittel")
        node = QStringLiteral("Lernmittelbestand");
    else if (panel == u"Schüler")
        node = QStringLiteral("Schüler - Listen und Etiketten");
    else if (panel == u"Ausleihe")
        node = QStringLiteral("Ausleihe");
    else if (panel == u"Konto")
        node = QStringLiteral("Lernmittelkonto");
    else
        return std::nullopt;
    for (const Entry &e : table) {
        // Comparison is exact and case-sensitive against the displayed captions. The scan is
        // linear, and the first matching row wins.
        if (panel == QStringView(e.panel) && item == QStringView(e.item))
            return TQVNavTarget{node, QString::fromUtf16(e.command)};
    }
    return std::nullopt;
}

QString TemplateFolderForCommand(const QString &command)
{
    // QMap::value returns an empty QString for any command not listed, and that empty result marks
    // it as no template-edit command.
    static const QMap<QString, QString> folders = {
        {QStringLiteral("mnuEditSchuelerlisten"), QStringLiteral("Schueler")},
        {QStringLiteral("mnuEditLernmitteletiketten"), QStringLiteral("Lernmittel")},
        {QStringLiteral("mnuEditLernmittelbestellschein"), QStringLiteral("Lernmittelbestellung")},
        {QStringLiteral("mnuEditLeihscheine"), QStringLiteral("Leihscheine")},
        {QStringLiteral("mnuEditLernmittellisten"), QStringLiteral("Lernmittellisten")},
        {QStringLiteral("mnuEditLernmittelrechnungen"), QStringLiteral("Lernmittelrechnungen")},
    };
    return folders.value(command);
}

bool TemplateFolderNeedsInfo(const QString &folder)
{
    // Exact, case-sensitive match against the folder names that TemplateFolderForCommand returns.
    return folder == u"Leihscheine" || folder == u"Lernmittelrechnungen";
}

QString TemplateEditInfoText()
{
    return QStringLiteral(
        "- Leihscheine<br>- Lernmittelrechnungen<br>- Gebührenbescheid<br><br>Bei diesen Formularen gibt es "
        "nur "
        "begrenzte Bearbeitungsmöglichkeiten.<br><br>Sie können hier die mitgelieferten Musterformulare mit "
        "dem "
        "Formulareditor bearbeiten und dann wieder unter dem vorgegebenen Dateinamen "
        "speichern.<br><br>Das Erstellen von zusätzlichen eigenen Formularen unter anderen Dateinamen ist "
        "bei "
        "diesen Formulargruppen nicht vorgesehen.");
}

QString LetterFolder(const QString &templateDir, bool leihvertraege)
{
    // Selects one of two fixed subfolders of templateDir and passes the joined path through
    // IncludeSlash.
    return IncludeSlash(JoinPath(templateDir, leihvertraege ? QStringLiteral("Leihverträge")
                                                            : QStringLiteral("Briefe und Drucksachen")));
}

bool IsReportTemplateFile(const QString &fileName)
{
    // QFileInfo::suffix takes the text after the last dot, so "x.y.FR3" matches. A name without a
    // dot gives an empty suffix and false.
    return QFileInfo(fileName).suffix().toLower() == u"fr3";
}

QString WebSiteUrl()
{
    // Without a program environment, the build-time address is returned as is. The settings branch
    // appends '/'.
    if (!ProgEnv)
        return QStringLiteral(KX_WEB_SITE);
    return LoadOnlineSettings(ProgEnv->ProgDir()).webSite + u'/';
}

QString HelpSiteUrl()
{
    return QStringLiteral(KX_HELP_SITE);
}

QString ManualUrl()
{
    const QString path = QStringLiteral("/anleitungen/Kornalis.pdf");
    // The constant path is appended to the build-time server, or handed to the settings'
    // downloadUrl when an environment exists.
    if (!ProgEnv)
        return QStringLiteral(KX_DOWNLOAD_SERVER) + path;
    return LoadOnlineSettings(ProgEnv->ProgDir()).downloadUrl(path).toString();
}

TQVLendingLogDay LendingLogDay(const QDate &date)
{
    // Day 5 of month 3 gives "05.03.", zero-padded with a trailing dot. The year comes out as four
    // digits. An invalid QDate gives two empty strings.
    return {date.toString(QStringLiteral("dd.MM.")), date.toString(QStringLiteral("yyyy"))};
}

QString NetworkBackupText()
{
    return QStringLiteral(
        "Sie arbeiten zur Zeit mit einer Netzwerkdatenbank.<br><br>Führen Sie Datensicherungs- und "
        "Reparaturfunktionen an einem Rechner aus, der direkt auf die Datenbankdateien zugreifen "
        "kann.");
}

QString NetworkShareClosedText()
{
    return QStringLiteral(
        "Die Schule wurde hier geschlossen, damit die Netzwerkfreigabe sie den Arbeitsplätzen bereitstellen "
        "kann: Eine Schuldatenbank lässt sich immer nur in einem Programm zugleich öffnen.<br><br>Auch an "
        "diesem Computer öffnen Sie die Schule jetzt über „Schule auswählen“ als Netzwerkdatenbank, mit den "
        "Zugangsdaten, die die Netzwerkfreigabe anzeigt.");
}
