/*
 * Turns the backup dialog's situation into which pages show and which page opens first, maps the
 * data-folder radio buttons to their codes and back, and builds the HTML texts and Message records
 * the dialogs show. Only a few functions touch disk or the engine: the restore start folder,
 * deleting a school, reading a school's administrator password, and the repair loop. The repair
 * loop calls a caller-supplied step function for steps 1 to 3 and collects their failures, which
 * RepairDoneMessage then turns into a message. RestoreFailure and BackupFailure return a default,
 * empty Message for outcomes they have no text for.
 */
#include "domain/backup/backuprules.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/schema.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "base/qvfile.h"
#include "domain/schoolchoice.h"
#include "firebird/schoolcreate.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {
// The double quote that RestoreQuestionText puts around the backup file's name.
const QChar Q = u'"';
}

TQVDBBackupPages TQVDBBackupRules::Pages(const TQVDBBackupState &s)
{
    // p starts from the struct's defaults: only Speichern visible, first is Speichern, and Löschen
    // is allowed. Only the read-only branch below withdraws Löschen.
    TQVDBBackupPages p;
    const bool named = !s.dbName.isEmpty();
    bool *v = p.visible;
    // With a read-only database the restore page is hidden and deleting is withdrawn. Backing up
    // still depends only on a school having been open.
    if (s.readOnly) {
        v[TQVDBBackupPages::Sichern] = named;
        v[TQVDBBackupPages::Wiederherstellen] = false;
        p.loeschenAllowed = false;
    } else {
        v[TQVDBBackupPages::Sichern] = named;
        v[TQVDBBackupPages::Wiederherstellen] = true;
    }
    v[TQVDBBackupPages::Reparieren] = true;
    // Kennwort needs an open school, write access and the encryption plugin, all three.
    v[TQVDBBackupPages::Kennwort] = named && !s.readOnly && s.cryptAvailable;
    v[TQVDBBackupPages::Speichern] = true;
    // Without a data folder every page except Speichern is hidden; Speichern stays visible.
    if (!s.dataDirExists) {
        v[TQVDBBackupPages::Sichern] = false;
        v[TQVDBBackupPages::Kennwort] = false;
        v[TQVDBBackupPages::Wiederherstellen] = false;
        v[TQVDBBackupPages::Reparieren] = false;
    }
    // A missing school folder, or a data folder just chosen in this dialog, hides the two pages
    // that work on the open school: Sichern and Kennwort.
    if (!s.dbDirExists || s.dataDirChosen) {
        v[TQVDBBackupPages::Sichern] = false;
        v[TQVDBBackupPages::Kennwort] = false;
    }
    // Sichern is preferred when a school was open, else Wiederherstellen. If that page is hidden,
    // the visible page with the lowest index wins. Speichern is visible in every case, so the loop
    // always finds a page. Example: a school open, not read-only, its folder missing: Sichern is
    // hidden, so the loop stops at index 1, Wiederherstellen. With dataDirExists false only
    // Speichern (4) is left.
    const TQVDBBackupPages::Page wanted = named ? TQVDBBackupPages::Sichern : TQVDBBackupPages::Wiederherstellen;
    p.first = TQVDBBackupPages::Speichern;
    if (v[wanted]) {
        p.first = wanted;
    } else {
        for (int i = 0; i < 5; ++i)
            if (v[i]) {
                p.first = TQVDBBackupPages::Page(i);
                break;
            }
    }
    return p;
}

// Button 0 and any number outside 1..3 give an empty code, which is the standard folder.
QString TQVDBBackupRules::DataDirCode(int button)
{
    switch (button) {
    case 1:
        return QStringLiteral("P");
    case 2:
        return QStringLiteral("E");
    case 3:
        return QStringLiteral("A");
    default:
        return QString();
    }
}

// The inverse of DataDirCode, compared case-sensitively, so "p", "", "S" or any other text gives
// button 0.
int TQVDBBackupRules::DataDirButton(const QString &code)
{
    if (code == QLatin1String("P"))
        return 1;
    if (code == QLatin1String("E"))
        return 2;
    if (code == QLatin1String("A"))
        return 3;
    return 0;
}

QStringList TQVDBBackupRules::Databases(const QString &dataDir)
{
    return ListSchoolFolders(dataDir);
}

QString TQVDBBackupRules::Caption(const QString &pname, bool portable)
{
    // Both forms start with a space, and the portable one has two spaces before "(P)". Example:
    // pname "X", portable gives " X  (P) - Datensicherung".
    return QStringLiteral(" ") + pname + (portable ? QStringLiteral("  (P) - Datensicherung")
                                                   : QStringLiteral(" - Datensicherung"));
}

QString TQVDBBackupRules::RestoreStartFolder(const QString &backupDir, const QString &dataDir)
{
    // The configured backup folder wins only if it exists as a directory. Otherwise Backup/ in the
    // data folder is used if it exists, else _Backup/ in the data folder, which is returned
    // without checking that it exists.
    if (!backupDir.isEmpty() && QFileInfo(backupDir).isDir())
        return IncludeSlash(backupDir);
    const QString backup = IncludeSlash(dataDir) + QStringLiteral("Backup/");
    if (QFileInfo(backup).isDir())
        return backup;
    return IncludeSlash(dataDir) + QStringLiteral("_Backup/");
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TQVDBBackupRules::BackupCancelledText()
{
    return QStringLiteral("Die Datensicherung wurde abgebrochen. Es wurde keine vollständige Sicherungsdatei "
                          "erstellt.<br><br>Bitte wiederholen Sie den Vorgang oder öffnen Sie den Datenordner im "
                          "Windows-Explorer und sichern Sie die Dateien von Hand");
}

QString TQVDBBackupRules::BackupDoneText(const QString &file, int fileCount, bool closing)
{
    const QFileInfo f(file);
    // File name and folder are shown on separate lines, both HTML-escaped, the folder with the
    // platform's separators. closing only changes the wording before the folder.
    return QStringLiteral("Eine Sicherungsdatei mit dem Namen<br><br><b>") + f.fileName().toHtmlEscaped() +
           QStringLiteral("</b><br><br>") +
           (closing ? QStringLiteral("wurde im Sicherungsordner gespeichert:<br><br><b>")
                    : QStringLiteral("wurde in folgendem Ordner gespeichert:<br><br><b>")) +
           QDir::toNativeSeparators(f.absolutePath()).toHtmlEscaped() + QStringLiteral("</b><br><br>") +
           QStringLiteral("(Die Sicherungsdatei enthält ") + QString::number(fileCount) +
           QStringLiteral(" Einzeldateien)");
}

QString TQVDBBackupRules::RestoreQuestionText(const QString &file, const QString &school, const QString &dataDir)
{
    // Every supplied part (file name, school, folder) is HTML-escaped because the text is rich
    // text with <BR> and <B> tags.
    return QStringLiteral("Die ausgewählte Sicherungsdatei ") + Q + QFileInfo(file).fileName().toHtmlEscaped() + Q +
           QStringLiteral(" enthält die Datenbank mit dem Namen:<BR><BR><B>") + school.toHtmlEscaped() +
           QStringLiteral("</B><BR><BR>") +
           QStringLiteral("Möchten Sie diese Datenbank im aktuellen Datenordner wiederherstellen?<BR><BR>") +
           QStringLiteral("<B>") + QDir::toNativeSeparators(dataDir).toHtmlEscaped() + QStringLiteral("</B><BR><BR>") +
           QStringLiteral("Die Datenbank wird aus der Sicherungsdatei ausgelesen und in den Datenordner "
                          "kopiert.<BR><BR>") +
           QStringLiteral("Falls im Datenordner bereits eine Datenbank mit dem gleichen Namen vorhanden ist, wird "
                          "diese gelöscht und durch die Version aus der Sicherungsdatei ersetzt.");
}

QString TQVDBBackupRules::RestoreDoneText(const QString &dataDir)
{
    return QStringLiteral("Dateien wurden aus der ausgewählten Sicherungsdatei eingelesen und die betreffende "
                          "Datenbank im aktuellen Datenordner wiederhergestellt.<br><br>Über <i>Datei>Schule "
                          "auswählen</i>  können Sie jetzt die Datenbank auswählen und öffnen.<br><br>"
                          "Datenordner:<br><br>") +
           QDir::toNativeSeparators(dataDir).toHtmlEscaped();
}

TQVDBBackupRules::Message TQVDBBackupRules::RestoreFailure(const TQVRestoreOutcome &o)
{
    Message m;
    switch (o.status) {
    // Done keeps the default Message: no heading, text or kind.
    case TQVRestoreStatus::Done:
        break;
    case TQVRestoreStatus::NoData:
        // NoData is the only case shown as a plain box: text only, no heading or kind.
        m.plain = true;
        m.text = QStringLiteral("Die ausgewählte Sicherungsdatei enthält keine verwendbaren Daten.");
        break;
    case TQVRestoreStatus::WrongComment:
    case TQVRestoreStatus::UnsafeEntry:
        // an entry that would leave the data folder makes the archive as unusable as a foreign one
        m.heading = QStringLiteral("Wiederherstellen nicht möglich");
        m.text = QStringLiteral("Die ausgewählte Sicherungsdatei enthält keine gültigen Daten, oder wurde mit einer "
                                "anderen Programmversion erstellt.");
        m.kind = QStringLiteral("I");
        break;
    case TQVRestoreStatus::Cancelled:
        m.heading = QStringLiteral("Wiederherstellung abgebrochen");
        m.text = QStringLiteral("Die Datensicherung wurde nicht vollständig wiederhergestellt und kann nicht verwendet "
                                "werden.");
        m.kind = QStringLiteral("I");
        break;
    case TQVRestoreStatus::Failed:
        m.heading = QStringLiteral("Wiederherstellung fehlgeschlagen");
        // The engine's error text is escaped and appended below the fixed sentence. Failed is the
        // only restore case of kind "W".
        m.text = QStringLiteral("Die Datensicherung konnte nicht wiederhergestellt werden. Die vorhandenen Dateien im "
                                "Datenordner wurden nicht verändert.<br><br>") +
                 o.error.toHtmlEscaped();
        m.kind = QStringLiteral("W");
        break;
    }
    return m;
}

TQVDBBackupRules::Message TQVDBBackupRules::BackupFailure(const TQVBackupOutcome &o, bool closing)
{
    Message m;
    // A cancelled closing backup is a warning with a "Fehler:" heading, while one cancelled from
    // the dialog only informs. Any status other than Cancelled and Failed gives the default
    // Message.
    if (o.status == TQVBackupStatus::Cancelled) {
        m.heading = closing ? QStringLiteral("Fehler: Datensicherung abgebrochen")
                            : QStringLiteral("Datensicherung abgebrochen");
        m.text = BackupCancelledText();
        m.kind = closing ? QStringLiteral("W") : QStringLiteral("I");
    } else if (o.status == TQVBackupStatus::Failed) {
        m.heading = QStringLiteral("Fehler: Datensicherung fehlgeschlagen");
        m.text = QStringLiteral("Die Datensicherung konnte nicht angelegt werden. Es wurde keine Sicherungsdatei "
                                "erstellt.<br><br>") +
                 o.error.toHtmlEscaped();
        m.kind = QStringLiteral("W");
    }
    return m;
}

QString TQVDBBackupRules::RepairQuestionText(const QString &school)
{
    return QStringLiteral("<b>Datenbank: ") + school.toHtmlEscaped() + QStringLiteral("</b><br><br>") +
           QStringLiteral("Die Reparaturfunktion kann Fehler in den Datenbankdateien reparieren oder nach "
                          "Programmupdates erforderliche Änderungen vornehmen.<br><br>") +
           QStringLiteral("Sie können diese Reparaturfunktion jederzeit ausführen und beliebig oft "
                          "wiederholen.<br><br>") +
           QStringLiteral("Beim Einsatz in Netzwerken, sollten vorher alle Verbindungen von anderen Rechnern "
                          "beendet werden.<br><br>") +
           QStringLiteral("Bei großen Datenbanken kann der Vorgang einige Minuten dauern.");
}

QString TQVDBBackupRules::DeleteQuestionText(const QString &school)
{
    return QStringLiteral("<b>Datenbank: ") + school.toHtmlEscaped() + QStringLiteral("</b><br><br>") +
           QStringLiteral("Die Datenbank wird komplett gelöscht.<br><br>") +
           QStringLiteral("Dieser Vorgang kann nicht rückgängig gemacht werden.") +
           QStringLiteral("<BR><BR>Einige Dateien werden erst nach einem Neustart des Programms gelöscht.");
}

QString TQVDBBackupRules::HelpText(const QString &defaultDataDir, const QString &progDir, const QString &documentsDir,
                                   const QString &pname)
{
    // Converts separators and escapes HTML in one step for each path shown.
    auto native = [](const QString &p) { return QDir::toNativeSeparators(p).toHtmlEscaped(); };
    // The program-folder path is built as progDir + "Daten/" and the documents path as
    // documentsDir + pname + "/". defaultDataDir is shown as given.
    return QStringLiteral("Hier können Sie festlegen in welchem Ordner die Datenbankdateien gespeichert werden."
                          "<BR><BR><B>Standardordner (empfohlen)</B><BR>") +
           native(defaultDataDir) + QStringLiteral("<BR><BR>") +
           QStringLiteral("<B>Programmordner (bei USB-Stick-Version)</B><BR>") + native(IncludeSlash(progDir) +
                                                                                         QStringLiteral("Daten/")) +
           QStringLiteral("<BR><BR>") + QStringLiteral(" (nicht bei Festplatteninstallation verwenden)<BR><BR>") +
           QStringLiteral("<B>Eigene Dokumente</B><BR>") +
           native(IncludeSlash(documentsDir) + pname + QStringLiteral("/")) + QStringLiteral("<BR><BR>") +
           QStringLiteral("<B>anderer Ordner</B><BR>") + QStringLiteral("ein beliebiger anderer Ordner<BR><BR>") +
           QStringLiteral("Normalerweise sollten Sie den vom Programm vorgegebenen persönlichen Standardordner "
                          "verwenden.<BR><BR>") +
           QStringLiteral("<B>Wichtig</B><BR>") +
           QStringLiteral("Alle Benutzer benötigen Zugriffsrechte für den ausgewählten Ordner, um Daten speichern zu "
                          "können.") +
           QStringLiteral(" Wenn Sie unter Windows mit eingeschränkten Benutzerrechten arbeiten, sollten Sie den "
                          "Standardordner verwenden") +
           QStringLiteral(" oder vom Administrator entsprechende Berechtigungen einrichten lassen.");
}

// ---------------------------------------------------------------------------------------------
// Repair

TQVDBBackupRules::RepairOutcome
TQVDBBackupRules::RunRepair(const std::function<kx::db::MaintenanceResult(int step)> &step)
{
    RepairOutcome out;
    // Steps run in order 1, 2, 3. A step that fails or throws does not stop the loop.
    for (int i = 1; i <= 3; ++i) {
        // reason stays a null QString unless the step reports failure or throws. Only a non-null
        // reason adds an entry, and an empty one reads "fehlgeschlagen". Example: step 2 throws an
        // FbError with message M while steps 1 and 3 succeed, so failures holds just "Schritt 2
        // von 3 (Reparatur): M".
        QString reason;
        bool damaged = false;
        try {
            const MaintenanceResult r = step(i);
            if (!r.ok())
                reason = r.finalMessage();
            // damaged is taken from the result whether or not the step succeeded. When the step
            // throws, damaged stays false.
            damaged = r.damaged;
        } catch (const FbError &e) {
            reason = e.message();
        } catch (const std::exception &e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        // Step 3 is labelled Optimierung; steps 1 and 2 are labelled Reparatur.
        if (!reason.isNull())
            out.failures << QStringLiteral("Schritt %1 von 3 (%2): %3")
                                .arg(i)
                                .arg(i == 3 ? QStringLiteral("Optimierung") : QStringLiteral("Reparatur"))
                                .arg(reason.isEmpty() ? QStringLiteral("fehlgeschlagen") : reason);
        // A damaged file is not mended by the further steps (they remove no rows); it was told
        // once, with the school's backup.
        if (damaged) {
            // The last entry of failures is overwritten with the damage sentence, always labelled
            // Reparatur, and break skips the remaining steps.
            out.failures.last() = QStringLiteral("Schritt %1 von 3 (Reparatur): Die Datenbankdatei ist beschädigt und "
                                                 "wurde nicht verändert.")
                                      .arg(i);
            break;
        }
    }
    return out;
}

TQVDBBackupRules::Message TQVDBBackupRules::RepairDoneMessage(const QString &school, const RepairOutcome &o)
{
    Message m;
    if (o.ok()) {
        m.heading = QStringLiteral("Datenbankreparatur ausgeführt");
        m.text = QStringLiteral("<b>Datenbank: ") + school.toHtmlEscaped() + QStringLiteral("</b><br><br>") +
                 QStringLiteral("Soweit möglich, wurde die Datenbank repariert und neu geordnet.<br><br>") +
                 QStringLiteral("Beenden Sie jetzt das Programm und starten Sie es anschließend neu.");
        m.kind = QStringLiteral("I");
    } else {
        QStringList lines;
        // Each failure line is escaped on its own, since the lines can carry engine messages, and
        // the lines are then joined with <br>.
        for (const QString &f : o.failures)
            lines << f.toHtmlEscaped();
        m.heading = QStringLiteral("Datenbankreparatur nicht vollständig");
        m.text = QStringLiteral("<b>Datenbank: ") + school.toHtmlEscaped() + QStringLiteral("</b><br><br>") +
                 QStringLiteral("Folgende Schritte der Reparatur sind fehlgeschlagen:<br><br>") +
                 lines.join(QStringLiteral("<br>"));
        m.kind = QStringLiteral("W");
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Deleting

bool TQVDBBackupRules::DeleteSchool(const QString &dataDir, const QString &school, QString *error)
{
    const QString folder = IncludeSlash(dataDir) + school;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The name must be one plain folder name, so folder is a direct subfolder of dataDir. Empty,
    // ".", ".." and names with a slash or backslash are refused with a message before anything is
    // touched.
    if (school.isEmpty() || school.contains(u'/') || school.contains(u'\\') || school == QLatin1String(".") ||
        school == QLatin1String(".."))
        return fail(QStringLiteral("Der Name %1 ist kein Ordner des Datenordners.").arg(school));
    const QString dbFile = SchoolDatabaseFile(folder);
    // Read-only flags in the folder are cleared before both the drop and the tree deletion.
    ClearReadOnlyTree(folder);
    // An existing database file is attached and dropped through the engine. Without one, the
    // folder is deleted directly.
    if (QFileInfo(dbFile).isFile()) {
        FbConnection db(QStringLiteral("SESSION_DELETE"), QStringLiteral("DB_DELETE"));
        try {
            db.attachLocal(dbFile);
            db.dropDatabase();
        } catch (const FbError &e) {
            // The connection is detached before the error is judged, whichever way the judgement
            // goes.
            db.detach();
            // a file that is no database, or a damaged one, goes with the folder the user deletes
            if (e.kind() != FbErrorKind::NotADatabase && !FbErrorIsDamage(e))
                return fail(e.message());
            // a file that is no database is removed with the folder
        }
    }
    // A folder that does not exist counts as deleted, so true also comes back when nothing was
    // there.
    if (QFileInfo::exists(folder) && !DeleteDirTree(folder))
        return fail(QStringLiteral("Der Ordner %1 konnte nicht gelöscht werden.").arg(QDir::toNativeSeparators(folder)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Administrator password of a school

QString TQVDBBackupRules::SchoolAdminPassword(const QString &schoolFolder, bool *ok)
{
    // *ok starts false and is set true only on the two success paths. ok may be null.
    if (ok)
        *ok = false;
    const QString dbFile = SchoolDatabaseFile(schoolFolder);
    if (!QFileInfo(dbFile).isFile()) {
        if (ok)
            *ok = true; // no database: no password
        return QString();
    }
    try {
        FbConnection db(QStringLiteral("SESSION_ADMIN"), QStringLiteral("DB_ADMIN"));
        db.attachLocal(dbFile);
        // The options object is given this local connection, and its open check always answers
        // true, so StoredAdminPassword works through this school's own connection.
        TQVOptions store;
        store.SetConnectionProvider([&db] { return &db; });
        store.DBOpenCheck = [] { return true; };
        const QString stored = StoredAdminPassword(store);
        db.detach();
        if (ok)
            *ok = true;
        // An empty result is ambiguous on its own. *ok tells a read failure (false) apart from a
        // missing database or an empty stored value (true).
        return stored;
    } catch (const FbError &) {
        // On an engine error an empty string comes back with *ok left false.
        return QString();
    }
}
