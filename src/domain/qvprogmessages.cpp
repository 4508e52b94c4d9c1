/*
 * Builds the numbered program messages: ProgramMessage maps a message number to a heading and an
 * HTML body, and fills in the folder, database, program name or first argument where a text names
 * them. CurrentProgramMessageValues collects those values from ProgEnv and the command line.
 * ShowProgramMessage joins the two and passes the result to the user prompts. Every inserted value
 * is HTML-escaped, so a name containing markup characters appears as plain text and cannot change
 * the layout. The table is a pure function of number and values, so a message text can be checked
 * without ProgEnv or a dialog.
 */
#include "domain/qvprogmessages.h"

#include "domain/prompts.h"
#include "domain/qvprog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace {

// toHtmlEscaped turns &, <, > and double quotes into entities, so a folder named "A&B" is inserted
// as "A&amp;B" and is not read as the start of markup in the simple-HTML text.
QString html(const QString &plain)
{
    return plain.toHtmlEscaped();
}

} // namespace

std::optional<TQVProgramMessage> ProgramMessage(int number, const TQVProgramMessageValues &v)
{
    // The double quote used to set names and menu paths apart in the texts; it is added as plain
    // text, not escaped.
    const QString q = QStringLiteral("\"");
    // Built once for all cases but only messages 100, 200 and 201 insert it. Separators are
    // converted before escaping: on Windows "C:/Daten/" becomes "C:\Daten\", and on other systems
    // the path stays as it is.
    const QString dataDir = html(QDir::toNativeSeparators(v.dataDir));
    // Numbers without a case (e.g. 0 or 300) fall through to default. Messages 110 and 111 share a
    // heading but differ in their body: 110 asks for the repair function and 111 announces an
    // automatic step.
    switch (number) {
    case 100:
        return TQVProgramMessage{
            QStringLiteral("Datenbank kann nicht angelegt werden (Fehler 100)"),
            QStringLiteral(
                "Die Datenbank konnte nicht angelegt werden, da Sie keine Berechtigung zum Speichern "
                "von Daten im ausgewählten Datenordner haben.<br><br>") +
                dataDir + QStringLiteral("<br><br>") +
                QStringLiteral("Wenden Sie sich an den Administrator<br>") + QStringLiteral("oder<br>") +
                QStringLiteral(
                    "Wählen Sie unter <i>Datei>Datensicherung>Speichern</i> einen anderen Datenordner<br>") +
                QStringLiteral("(z.B. den vom Programm vorgegebenen Standardordner)") +
                QStringLiteral("oder<br>") +
                QStringLiteral(
                    "Installieren Sie das Programm neu und wählen Sie dabei die Installationsart ") +
                q + QStringLiteral("Standardinstallation auf Festplatte") + q};
    case 110:
        return TQVProgramMessage{
            QStringLiteral("Datenbankupdate erforderlich"),
            QStringLiteral(
                "Nach einem Programmupdate sind Änderungen an den Datenbankdateien erforderlich. Führen "
                "Sie dazu die im Programm eingebaute Reparaturfunktion aus.<br><br> <b>Menüpunkt: "
                "Datei>Datensicherung>Reparieren</b><br><br>Anschließend können Sie die Datenbank "
                "wieder wie gewohnt öffnen.")};
    case 111:
        return TQVProgramMessage{
            QStringLiteral("Datenbankupdate erforderlich"),
            QStringLiteral(
                "Nach einem Programmupdate sind zusätzliche Änderungen an den Datenbankdateien "
                "erforderlich. Diese werden im nächsten Schritt automatisch ausgeführt.<br><br> Je "
                "nach Datenmenge kann der Vorgang mehrere Minuten dauern.<br><br>Anschließend können "
                "Sie die Datenbank wieder wie gewohnt über ") +
                q + QStringLiteral("Datei>Schule auswählen") + q + QStringLiteral(" öffnen.")};
    case 112:
        return TQVProgramMessage{
            QStringLiteral("Datenbankupdate ausgeführt"),
            QStringLiteral(
                "Das automatische Datenbankupdate wurde ausgeführt.<br><br>Sie können die Datenbank "
                "jetzt über ") +
                q + QStringLiteral("Datei>Schule auswählen") + q +
                QStringLiteral(" öffnen und weiterarbeiten.")};
    case 120:
        return TQVProgramMessage{
            QStringLiteral("Datenbank schreibgeschützt (Hinweis 120)"),
            QStringLiteral(
                "<b>Die ausgewählte Datenbank ist schreibgeschützt.<br>Sie können die vorhandenen Daten "
                "anzeigen aber keine neuen Daten eingeben und speichern.</b><br><br>Ein Schreibschutz "
                "kann entstehen, weil der Administrator die Eingabe absichtlich gesperrt hat oder weil "
                "Sie keine Zugriffsrechte für den aktuellen Datenordner besitzen. In diesem Fall können "
                "Sie unter <i>Datei>Datensicherung>Speichern</i> einen anderen <i>Datenordner</i> "
                "auswählen.")};
    case 130:
        return TQVProgramMessage{
            QStringLiteral("Dateneingabe gesperrt (Hinweis 130)"),
            QStringLiteral(
                "<b>Die Datenbankdatei ist gerade von mehreren Benutzern gleichzeitig "
                "geöffnet.</b><br><br>Sie können alle Daten lesen, aber zur Zeit keine Daten eingeben "
                "oder ändern.<br><br>Brechen Sie den Speichervorgang zunächst ab und versuchen Sie es "
                "später erneut.")};
    // Names the database with v.dataBase and the folder with dataDir; both are empty when ProgEnv
    // was null while the values were gathered.
    case 200:
        return TQVProgramMessage{
            QStringLiteral("Datenbank kann nicht geöffnet werden (Fehler 200)"),
            QStringLiteral("Die ausgewählte Datenbank ") + q + html(v.dataBase) + q +
                QStringLiteral(
                    " wurde nicht gefunden, ist beschädigt, durch ein Kennwort geschützt oder konnte aus "
                    "anderen Gründen nicht geöffnet werden.<br><br>") +
                QStringLiteral("Abhilfe:<br><br>") +
                QStringLiteral("•<b> Führen Sie die Reparaturfunktion aus<br>   "
                               "(<i>Datei>Datensicherung>Reparieren</i>)</b><br><br>") +
                QStringLiteral(
                    "• Wählen Sie eine andere Datenbank<br>   (<i>Datei>Schule auswählen</i>)<br><br>") +
                QStringLiteral("• Geben Sie ein gültiges Datenbankkennwort ein<br><br>") +
                QStringLiteral("• Kontrollieren Sie die Netzwerkverbindungen<br><br>") +
                QStringLiteral(
                    "• Ändern Sie den Datenordner<br>   (<i>Datei>Datensicherung>Speichern</i>)<br><br>") +
                QStringLiteral("aktueller Datenordner:<br><br>") + dataDir};
    case 201:
        return TQVProgramMessage{
            QStringLiteral("Datenordner kann nicht angelegt werden (Fehler 201)"),
            QStringLiteral("Der ausgewählte Datenordner ") + q + dataDir + q +
                QStringLiteral(" kann nicht angelegt werden, da Sie keine Zugriffsrechte für diesen Ordner "
                               "besitzen.<br><br>") +
                QStringLiteral(
                    "Wenden Sie sich an den Administrator oder installieren Sie das Programm neu und "
                    "wählen Sie dabei im Installationsprogramm die Installationsart ") +
                q + QStringLiteral("Standardinstallation auf Festplatte") + q + QStringLiteral(".")};
    case 400:
        return TQVProgramMessage{
            QStringLiteral("Achtung Musterdaten (Hinweis 400)"),
            QStringLiteral(
                "Sie arbeiten zur Zeit mit der <b>Musterschule</b>. Verwenden Sie diese Datenbank nur zu "
                "Übungszwecken.<br><br>Legen Sie vor der Eingabe von eigenen Schülerdaten eine neue "
                "Schuldatenbank für Ihre eigene Schule an.<br><br>(Menüpunkt:  Datei>Schule "
                "auswählen>Neue Schule...)")};
    // The heading quotes a fixed text. The body inserts the escaped program name and first
    // argument; with no argument the quotes enclose nothing.
    case 500:
        return TQVProgramMessage{
            QStringLiteral("Hinweis ") + q + QStringLiteral("Programm starten") + q,
            QStringLiteral("Sie haben ") + html(v.progName) +
                QStringLiteral(" durch Doppelklick auf die Datei ") + q + html(v.firstArg) + q +
                QStringLiteral(" gestartet.<br><br>") +
                QStringLiteral(
                    "Das direkte Anzeigen von Zeugnisdateien auf diese Weise ist nicht möglich.<br><br>") +
                QStringLiteral(
                    "Starten Sie das Programm immer durch Klick auf das Programmsymbol im Startmenü oder "
                    "Desktop<br><br>") +
                QStringLiteral(
                    "Die Daten aus Zeugnisdateien lassen sich dann im Programm über die Funktion ") +
                q + QStringLiteral("Austausch>Zeugnisdatei einlesen") + q + QStringLiteral(" einlesen.")};
    // The text shown by the administrator gate after a wrong password; it inserts no values.
    case 510:
        return TQVProgramMessage{
            QStringLiteral("Kennwort ungültig"),
            QStringLiteral(
                "Sie haben ein ungültiges Administratorkennwort eingegeben und dürfen die gewünschte "
                "Funktion nicht ausführen.<br><br>Bitte wenden Sie sich an den Administrator.")};
    // Returning nullopt rather than an empty message lets callers tell an unknown number apart
    // from a real text.
    default:
        return std::nullopt;
    }
}

TQVProgramMessageValues CurrentProgramMessageValues()
{
    // Default-constructed: every field is an empty string until it is filled below, so each value
    // that cannot be read stays empty.
    TQVProgramMessageValues v;
    // Before start-up or after the end ProgEnv is null; the folder, database and name then stay
    // empty instead of being read through a null pointer.
    if (ProgEnv) {
        v.dataDir = ProgEnv->DataDir();
        v.dataBase = ProgEnv->DataBase();
        v.progName = ProgEnv->PName;
    }
    // Element 0 is the program itself. Index 1 is the first user argument: for "prog file.xyz"
    // firstArg is "file.xyz", and for "prog" alone it stays empty.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        v.firstArg = args.at(1);
    return v;
}

void ShowProgramMessage(int number)
{
    // The values are read at each call, so a message shows the data folder and database as they
    // are at that moment, not at start-up.
    const auto msg = ProgramMessage(number, CurrentProgramMessageValues());
    // An unknown number shows nothing and reports nothing to the caller.
    if (!msg)
        return;
    // Passes the kind "W" and an empty string as the last argument; the heading and body go to the
    // prompt unchanged.
    Prompts().Message(msg->heading, msg->text, QStringLiteral("W"), QString());
}
