/*
 * Runs the two online jobs behind the update window. The first fetches a signed forms archive and
 * installs it into the template folder. The second fetches a signed update control file, downloads
 * each listed file into a private staging folder and hands that folder to the pending-update store
 * for the updater. Both follow one pattern: the update key of m_settings must be set, a
 * TQVDownload reports progress to the wait window through prepare, and each result ends as a
 * German message. An entry in PROTOKOLL is written only after a download has passed every check.
 * m_settings supplies the URLs, the key and the news page.
 */
#include "app/online/onlineupdates.h"

#include "app/online/pendingupdate.h"
#include "base/filewriter.h"
#include "base/leftovers.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "online/download.h"
#include "online/formsarchive.h"
#include "online/networkerrors.h"
#include "online/programupdate.h"
#include "online/signedtext.h"
#include "online/signing.h"
#include "ui/services/services.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace {

// Used both as the local file name inside the download folder and as the value the ticket's "file"
// field must equal, so renaming it changes the server path and the check together.
const QString kFormsArchiveName = QStringLiteral("KOXA_Formulare.zip");
// Appended to every forms refusal and to the cancel message; like the other Message texts it uses
// <br>, and callers escape the values they insert.
const QString kUnchanged = QStringLiteral("<br><br>Die Formulare bleiben unverändert.");

// Shared by keyMissing and formsRefused, so the missing-key message and every forms refusal carry
// the same title.
QString formsHeading()
{
    return QStringLiteral("Formulardownload fehlgeschlagen");
}

// Shared by keyMissing, updateRefused and the plain update messages as their title.
QString updateHeading()
{
    return QStringLiteral("Online-Update");
}

// The plain message of a forms download that did not arrive (or had nowhere to go): the cause,
// then the network layer's own text as marked detail.
void formsNotDownloaded(const QString &reason, const QString &detail = QString())
{
    // Box gets plain "\n\n" breaks rather than <br>. Each part is left out when empty: a reason
    // "X" with no detail gives the fixed sentence, a blank line, then X.
    Prompts().Box(QStringLiteral("Die ausgewählte Formularsammlung konnte nicht heruntergeladen werden.") +
                      (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason) +
                      (detail.isEmpty() ? QString() : QStringLiteral("\n\n(") + detail + u')'),
                  TQVBoxIcon::Warning);
}

void formsRefused(const QString &text, const QString &detail = QString())
{
    // Warning-level Message whose detail goes in the separate detail argument; text must already
    // be HTML-safe, which is why callers escape what they insert.
    Prompts().Message(formsHeading(), text + kUnchanged, QStringLiteral("W"), QString(), detail);
}

void updateRefused(const QString &text, const QString &detail = QString())
{
    // Same shape as formsRefused, ending with the sentence that the program was not changed.
    Prompts().Message(updateHeading(), text + QStringLiteral("<br><br>Das Programm wurde nicht verändert."),
                      QStringLiteral("W"), QString(), detail);
}

// Why a download failed, in German.
QString downloadFailure(const TQVDownloadResult &r)
{
    // An empty cause falls back to a general sentence about a failed transfer.
    return r.cause.isEmpty() ? QStringLiteral("Die Übertragung vom Server ist fehlgeschlagen.") : r.cause;
}

// The network layer's own text of a failed download, marked as such; empty when it has none.
QString downloadDetail(const TQVDownloadResult &r)
{
    // Insecure results never get a network detail; for all others NetworkDetail turns the error
    // into text, which may be empty.
    return r.status == TQVDownloadStatus::Insecure ? QString() : NetworkDetail(r.error);
}

// The nearest folder of path that exists.
QString existingFolder(const QString &path)
{
    // Starts from the parent folder, since the path is a file target that need not exist yet.
    QString dir = QFileInfo(path).absolutePath();
    // Climbs one level per turn until a folder exists. At the root absolutePath stops changing and
    // the loop breaks, so the root is returned instead of looping. Example: "/opt/p/new/a.dll"
    // with only /opt present goes /opt/p/new, /opt/p, /opt.
    while (!QFileInfo::exists(dir)) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            break;
        dir = up;
    }
    return dir;
}

// Without the key of the settings nothing downloaded could be checked: nothing is fetched.
bool keyMissing(const TQVOnlineSettings &settings, const QString &heading)
{
    // Only an empty key counts as missing here; whether the key actually verifies is decided later
    // by TQVSignedText::Read or ReadUpdateControl.
    if (!settings.updateKey.isEmpty())
        return false;
    Prompts().Message(heading,
                      QStringLiteral("Es ist kein gültiger Schlüssel zur Prüfung der Downloads eingerichtet. Ohne ihn "
                                     "kann nicht geprüft werden, ob eine Datei vom Hersteller stammt; es wird nichts "
                                     "heruntergeladen.<br><br>Der Schlüssel wird in der Datei <b>") +
                          QDir::toNativeSeparators(OnlineSettingsFile(ProgEnv->ProgDir())).toHtmlEscaped() +
                          QStringLiteral("</b> im Abschnitt [Online] als „Updateschluessel“ eingetragen."),
                      QStringLiteral("W"));
    return true;
}

} // namespace

// Dereferences ProgEnv, so the program environment must exist before this constructor runs.
TQVOnlineUpdates::TQVOnlineUpdates() : m_settings(LoadOnlineSettings(ProgEnv->ProgDir())) {}

TQVOnlineUpdates::TQVOnlineUpdates(const TQVOnlineSettings &settings) : m_settings(settings) {}

QString TQVOnlineUpdates::FormsArchivePath()
{
    // Server-relative paths; downloadUrl of the settings turns them into full URLs.
    return QStringLiteral("/formulare/koxa/") + kFormsArchiveName;
}

QString TQVOnlineUpdates::FormsTicketPath()
{
    // The ticket lies next to the archive under the same name plus ".sig".
    return FormsArchivePath() + QStringLiteral(".sig");
}

QString TQVOnlineUpdates::UpdateControlPath()
{
    return QStringLiteral("/updates/KOXA_update.inf");
}

QString TQVOnlineUpdates::NewsPage() const
{
    return m_settings.webPage(QStringLiteral("/software/kornalis/neuerungen"));
}

void TQVOnlineUpdates::WriteProtokoll(const QString &text)
{
    // Without an options store, a program environment or an open database there is no log to write
    // to; the call then does nothing and reports nothing.
    if (!OptionsStore || !ProgEnv || !ProgEnv->DBOpen)
        return;
    // The section is PROTOKOLL, the key is the current minute in yyyy-MM-dd hh:mm form, and the
    // value is the text.
    OptionsStore->WriteDBString(QStringLiteral("PROTOKOLL"),
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")), text);
}

void TQVOnlineUpdates::prepare(TQVDownload &download, const QString &text)
{
    Prompts().WaitShow(text, true);
    // Starts with both values 0, the same pair the callback reports while the total is unknown.
    Prompts().WaitProgress(0, 0);
    download.progress = [](qint64 done, qint64 total) {
        // Percent of a known total: 512 of 2048 bytes gives 25 of 100; a total of 0 or less
        // reports 0 of 0. The return value tells the download whether to go on, so a cancel in the
        // wait window stops it, and callers then see the status Cancelled.
        Prompts().WaitProgress(total > 0 ? int(done * 100 / total) : 0, total > 0 ? 100 : 0);
        return !Prompts().WaitCancelled();
    };
}

bool TQVOnlineUpdates::DownloadForms()
{
    // Forms belong to the open school's template folder; without an open database nothing is
    // fetched and no message appears.
    if (!ProgEnv || !ProgEnv->DBOpen)
        return false;
    if (keyMissing(m_settings, formsHeading()))
        return false;
    const QString forms = ProgEnv->TemplateDir();
    // a private download folder: nobody else can put a file where the program reads
    // (of this run: what a killed download left goes at the next start)
    QTemporaryDir downloadDir(RunTempTemplate(QStringLiteral("download")));
    // Every check runs before any network traffic. An empty forms folder, an invalid temporary
    // folder, and a folder that cannot be created or written to all end in this one message naming
    // the forms folder.
    if (forms.isEmpty() || !downloadDir.isValid() || !MakeDir(forms) || !CanWriteInDir(forms)) {
        formsNotDownloaded(QStringLiteral("In den Formularordner kann nicht geschrieben werden: ") +
                           QDir::toNativeSeparators(forms));
        return false;
    }
    // The archive lives in downloadDir, which QTemporaryDir removes when the function returns,
    // whatever the outcome.
    const QString archive = IncludeSlash(downloadDir.path()) + kFormsArchiveName;

    TQVDownload download(m_settings);
    prepare(download, QStringLiteral("Formularsammlung herunterladen"));
    QByteArray ticketBytes;
    // The ticket comes first, capped at TQVSignedText::MaxSize bytes.
    const TQVDownloadResult ticketResult =
        download.get(m_settings.downloadUrl(FormsTicketPath()), &ticketBytes, TQVSignedText::MaxSize);
    TQVDownloadResult archiveResult;
    // A 404 for the ticket still lets the archive be fetched, so the later checks can report "no
    // signature on the server" rather than a transfer failure. Any other ticket failure skips the
    // archive and leaves archiveResult default.
    if (ticketResult.ok() || ticketResult.httpStatus == 404) {
        TQVFileWriter out(archive);
        // If the file cannot be opened, the get is skipped and archiveResult keeps its default
        // value.
        if (out.open(QIODevice::WriteOnly))
            archiveResult = download.get(m_settings.downloadUrl(FormsArchivePath()), &out, TQVFormsArchive::MaxBytes);
        // The commit is tried only when writing did not fail and the user did not cancel; a failed
        // commit turns the result into Failed.
        if (!out.failed() && archiveResult.status != TQVDownloadStatus::Cancelled && !out.commit())
            archiveResult.status = TQVDownloadStatus::Failed;
        // A writer failure replaces the network error with the writer's own text, so the message
        // names the disk problem.
        if (out.failed())
            archiveResult.error = out.errorText();
    }
    // Hidden before any message, so no message opens over the wait window.
    Prompts().WaitHide();

    // A cancel of either fetch outranks every other outcome and shows only the cancel message.
    for (const TQVDownloadResult *r : std::initializer_list<const TQVDownloadResult *>{&ticketResult, &archiveResult}) {
        if (r->status == TQVDownloadStatus::Cancelled) {
            Prompts().Message(QStringLiteral("Formulardownload abgebrochen"),
                              QStringLiteral("Der Download wurde abgebrochen.") + kUnchanged, QStringLiteral("I"));
            return false;
        }
    }
    // Incomplete archives pass on, to be refused below as damaged. Other failures blame the
    // archive when the ticket arrived or was missing (404), and the ticket otherwise.
    if (!archiveResult.ok() && archiveResult.status != TQVDownloadStatus::Incomplete) {
        const TQVDownloadResult &failed =
            ticketResult.ok() || ticketResult.httpStatus == 404 ? archiveResult : ticketResult;
        formsNotDownloaded(downloadFailure(failed), downloadDetail(failed));
        return false;
    }
    // An archive that arrived without a ticket is never installed.
    if (!ticketResult.ok()) {
        formsRefused(QStringLiteral("Zur Formularsammlung gibt es auf dem Server keine Signatur. Ohne sie ist nicht "
                                    "sicher, dass die Formulare vom Hersteller stammen; sie wurden nicht installiert."));
        return false;
    }
    // Read checks the signature against the update key. NoSignature gets its own message; every
    // other invalid state falls to the next test.
    const TQVSignedText ticket = TQVSignedText::Read(ticketBytes, m_settings.updateKey);
    if (ticket.status() == TQVSignedStatus::NoSignature) {
        formsRefused(QStringLiteral("Die Formularsammlung ist nicht signiert. Ohne Signatur ist nicht sicher, dass die "
                                    "Formulare vom Hersteller stammen; sie wurden nicht installiert."));
        return false;
    }
    // A valid signature alone is not enough: the ticket must be of kind forms, for this program's
    // code and for this archive name, so a signed ticket of another product or file is refused.
    if (!ticket.isValid() || ticket.value(QStringLiteral("kind")) != u"forms" ||
        ticket.value(QStringLiteral("product")) != ProgEnv->PCode ||
        ticket.value(QStringLiteral("file")) != kFormsArchiveName) {
        formsRefused(QStringLiteral("Die Signatur der Formularsammlung ist ungültig. Die Formulare stammen nicht "
                                    "sicher vom Hersteller und wurden nicht installiert."));
        return false;
    }
    bool sizeOk = false;
    // A size field that is not a number leaves sizeOk false, which refuses the archive below.
    const qint64 size = ticket.value(QStringLiteral("size")).toLongLong(&sizeOk);
    qint64 received = -1;
    // Hashes the file as written on disk, so what gets installed is exactly what was checked;
    // received receives its length.
    const QByteArray hash = Sha256OfFile(archive, &received);
    // One refusal covers an incomplete transfer, an unreadable size, a length mismatch and a hash
    // mismatch; the download's cause is appended in every case.
    if (archiveResult.status == TQVDownloadStatus::Incomplete || !sizeOk || received != size ||
        hash != QByteArray::fromHex(ticket.value(QStringLiteral("sha256")).toLatin1())) {
        formsRefused(QStringLiteral("Die heruntergeladene Formularsammlung ist unvollständig oder beschädigt und "
                                    "wurde nicht installiert.<br><br>") +
                         downloadFailure(archiveResult).toHtmlEscaped(),
                     downloadDetail(archiveResult));
        return false;
    }

    TQVArchiveResult installed;
    {
        // The busy state lasts only for Install and ends before any message below.
        TQVBusy busy;
        installed = TQVFormsArchive::Install(archive, forms);
    }
    // Every status except Done shows its refusal and returns; only Done reaches the success
    // message and the log entry.
    switch (installed.status) {
    case TQVArchiveStatus::Done:
        break;
    case TQVArchiveStatus::NotAnArchive:
        formsRefused(QStringLiteral("Die heruntergeladene Datei ist kein gültiges ZIP-Archiv."));
        return false;
    case TQVArchiveStatus::UnsafeName:
        formsRefused(QStringLiteral("Die Formularsammlung enthält einen unzulässigen Dateinamen, der aus dem "
                                    "Formularordner hinausführen würde: <b>") +
                     installed.detail.toHtmlEscaped() + QStringLiteral("</b><br><br>Sie wurde nicht installiert."));
        return false;
    case TQVArchiveStatus::TooLarge:
        formsRefused(QStringLiteral("Die Formularsammlung ist zu groß und wurde nicht installiert."));
        return false;
    case TQVArchiveStatus::Damaged:
        formsRefused(QStringLiteral("Die Formularsammlung ist beschädigt und wurde nicht installiert.") +
                         (installed.cause.isEmpty() ? QString()
                                                    : QStringLiteral("<br><br>") + installed.cause.toHtmlEscaped()),
                     installed.detail);
        return false;
    case TQVArchiveStatus::WriteFailed:
        // the archive is fine: the forms folder could not take it (a full disk, no permission)
        formsRefused(QStringLiteral("Die Formulare konnten nicht in den Formularordner geschrieben werden.") +
                         (installed.cause.isEmpty() ? QString()
                                                    : QStringLiteral("<br><br>") + installed.cause.toHtmlEscaped()),
                     installed.detail);
        return false;
    }
    Prompts().Message(QStringLiteral("Formulardownload ausgeführt"),
                      QStringLiteral("Die Formularsammlung wurde heruntergeladen und im Programm installiert."),
                      QStringLiteral("I"));
    WriteProtokoll(QStringLiteral("Formularupdate ausgeführt"));
    return true;
}

TQVProgramUpdateOutcome TQVOnlineUpdates::ProgramUpdate()
{
    // Without the program environment there are no folders or version to compare, so it returns
    // silently.
    if (!ProgEnv)
        return TQVProgramUpdateOutcome::Nothing;
    if (keyMissing(m_settings, updateHeading()))
        return TQVProgramUpdateOutcome::Nothing;
    TQVProg &env = *ProgEnv;
    // Captured once and used for the version comparison, the offer, the update job and the log
    // entry.
    const QString oldVersion = env.PVersion;

    // the backup first, as the update may change the school's program
    const TQVDBState state = TQVServices::Data().State();
    // Offered only with a data module and an open, non-network database; answer 1 is the backup
    // button and any other answer goes on without one. The backup runs before the server is
    // contacted, so it is made even when no newer version turns up.
    if (dmData && state.open && !state.network &&
        Prompts().Choice(QStringLiteral("Datensicherung anlegen"),
                         QStringLiteral("Vor dem Start des Programmupdates wird eine automatische Datensicherung "
                                        "angelegt."),
                         QStringLiteral("Datensicherung anlegen"), QStringLiteral("Ohne Datensicherung weiter")) == 1)
        dmData->DataBaseBackup();

    TQVDownload download(m_settings);
    prepare(download, QStringLiteral("Verbindung zum Updateserver"));
    QByteArray controlBytes;
    const TQVDownloadResult fetched =
        download.get(m_settings.downloadUrl(UpdateControlPath()), &controlBytes, TQVSignedText::MaxSize);
    Prompts().WaitHide();
    // A cancel ends silently, with no message.
    if (fetched.status == TQVDownloadStatus::Cancelled)
        return TQVProgramUpdateOutcome::Nothing;
    if (!fetched.ok()) {
        Prompts().Message(updateHeading(),
                          QStringLiteral("Konnte den Updateserver nicht erreichen.<br><br>") +
                              downloadFailure(fetched).toHtmlEscaped(),
                          QStringLiteral("W"), QString(), downloadDetail(fetched));
        return TQVProgramUpdateOutcome::Nothing;
    }
    // Checks the signature with the update key and the product against env.PCode; every status
    // other than Valid returns below.
    const TQVControlRead read = ReadUpdateControl(controlBytes, m_settings.updateKey, env.PCode);
    switch (read.status) {
    case TQVControlStatus::Valid:
        break;
    case TQVControlStatus::NoSignature:
    case TQVControlStatus::BadSignature:
        updateRefused(QStringLiteral("Die Updatedatei des Servers ist nicht gültig signiert. Es wurde nichts "
                                     "heruntergeladen."));
        return TQVProgramUpdateOutcome::Nothing;
    case TQVControlStatus::WrongProduct:
        updateRefused(QStringLiteral("Die Updatedatei des Servers gehört zu einem anderen Programm."));
        return TQVProgramUpdateOutcome::Nothing;
    case TQVControlStatus::Malformed:
        updateRefused(QStringLiteral("Die Updatedatei des Servers ist nicht lesbar."), read.detail);
        return TQVProgramUpdateOutcome::Nothing;
    }
    const TQVUpdateControl &control = read.control;
    // An equal or older server version ends here with the "no new version" message.
    if (CompareVersions(control.version, oldVersion) <= 0) {
        Prompts().Message(updateHeading(), QStringLiteral("Keine neue Version verfügbar."), QStringLiteral("I"));
        return TQVProgramUpdateOutcome::Nothing;
    }
    QString offer = QStringLiteral("Version <b>") + control.version.toHtmlEscaped() +
                    QStringLiteral("</b> ist verfügbar (installiert ist Version ") + oldVersion.toHtmlEscaped() +
                    QStringLiteral(").");
    // Each info line of the control file is appended, escaped, below the version sentence.
    for (const QString &line : control.info)
        offer += QStringLiteral("<br>") + line.toHtmlEscaped();
    // Only the first button, "Update installieren", goes on.
    if (Prompts().Choice(QStringLiteral("Neue Version verfügbar"), offer, QStringLiteral("Update installieren"),
                         QStringLiteral("Abbrechen")) != 1)
        return TQVProgramUpdateOutcome::Nothing;

    // where the files go, and whether this user may put them there
    const TQVUpdateFolders folders{env.ProgDir(), env.DataDir(), env.DBOpen ? env.TemplateDir() : QString()};
    // The whole list is checked before anything is downloaded, so a rejected target (an empty
    // resolve) or a folder without write permission stops the update before any data is
    // transferred.
    for (const TQVUpdateFile &f : control.files) {
        const QString target = ResolveUpdateTarget(f.target, folders);
        if (target.isEmpty()) {
            updateRefused(QStringLiteral("Die Updatedatei nennt ein unzulässiges Ziel."), f.target);
            return TQVProgramUpdateOutcome::Nothing;
        }
        // Write permission is tested on the nearest folder that exists, because the target's own
        // folder may not exist yet.
        const QString folder = existingFolder(target);
        if (!CanWriteInDir(folder)) {
            updateRefused(QStringLiteral("Das Programmupdate muss von einem Benutzer ausgeführt werden, der in den "
                                         "Programmordner schreiben darf (Administrator).<br><br>Kein Schreibrecht: ") +
                          QDir::toNativeSeparators(folder).toHtmlEscaped());
            return TQVProgramUpdateOutcome::Nothing;
        }
    }
    const QString updater = env.ProgDir() + UpdaterProgramName();
    // The updater must be present and executable before any file is downloaded.
    if (!QFileInfo(updater).isExecutable()) {
        updateRefused(QStringLiteral("Das Updateprogramm fehlt im Programmordner."), QDir::toNativeSeparators(updater));
        return TQVProgramUpdateOutcome::Nothing;
    }

    // the files into a private staging folder, each checked against the control file
    QTemporaryDir staging(GetTempDir() + QStringLiteral("Download_KOXA_Update-XXXXXX"));
    if (!staging.isValid() || !MakeDir(IncludeSlash(staging.path()) + QStringLiteral("dateien"))) {
        updateRefused(QStringLiteral("Im temporären Ordner kann nicht geschrieben werden."));
        return TQVProgramUpdateOutcome::Nothing;
    }
    {
        QString why;
        // The control bytes are stored in the staging folder exactly as received, next to the
        // files they list.
        if (!WriteFileWhole(StagedControlFile(staging.path()), controlBytes, &why)) {
            updateRefused(QStringLiteral("Im temporären Ordner kann nicht geschrieben werden."), why);
            return TQVProgramUpdateOutcome::Nothing;
        }
    }
    const int count = int(control.files.size());
    // Opens the wait window again and installs a fresh progress callback on the same download for
    // the file phase.
    prepare(download, QStringLiteral("Update herunterladen"));
    // Files are fetched in the order of the control file, and index i names each staged copy.
    for (int i = 0; i < count; ++i) {
        const TQVUpdateFile &f = control.files.at(i);
        Prompts().WaitText(QStringLiteral("Update herunterladen (Datei %1 von %2)").arg(i + 1).arg(count));
        const QString staged = StagedUpdateFile(staging.path(), i);
        TQVDownloadResult r;
        QString notWritten; // the disk, not the download, failed
        {
            TQVFileWriter out(staged);
            if (out.open(QIODevice::WriteOnly))
                r = download.get(m_settings.downloadUrl(QStringLiteral("/updates/") + f.source), &out, f.size);
            // Unlike the forms archive, the commit is tried only on a successful transfer; a
            // failed commit makes the result Failed.
            if (r.ok() && !out.commit())
                r.status = TQVDownloadStatus::Failed;
            if (out.failed())
                notWritten = r.error = out.errorText();
        }
        if (r.status == TQVDownloadStatus::Cancelled) {
            Prompts().WaitHide();
            // Returning drops the staging folder, since autoRemove is still on.
            return TQVProgramUpdateOutcome::Nothing;
        }
        qint64 size = -1;
        // A failed transfer skips hashing, so size stays -1 and the hash empty, and the check
        // below always refuses.
        const QByteArray hash = r.ok() ? Sha256OfFile(staged, &size) : QByteArray();
        // Messages in order of priority: a disk failure first, then a file that arrived but is
        // wrong, too large or incomplete, then a general transfer failure. For example, a complete
        // file with a wrong hash is ok(), so it gets the "damaged" sentence with no cause added.
        if (!r.ok() || size != f.size || hash != f.sha256) {
            Prompts().WaitHide();
            if (!notWritten.isEmpty())
                updateRefused(notWritten.toHtmlEscaped());
            else if (r.ok() || r.status == TQVDownloadStatus::TooLarge || r.status == TQVDownloadStatus::Incomplete)
                updateRefused(QStringLiteral("Die heruntergeladene Datei %1 ist unvollständig oder beschädigt.")
                                      .arg(f.source.toHtmlEscaped()) +
                                  (r.ok() ? QString() : QStringLiteral("<br><br>") + downloadFailure(r).toHtmlEscaped()),
                              downloadDetail(r));
            else
                updateRefused(QStringLiteral("Die Updatedateien konnten nicht heruntergeladen werden.<br><br>") +
                                  downloadFailure(r).toHtmlEscaped(),
                              downloadDetail(r));
            return TQVProgramUpdateOutcome::Nothing;
        }
    }
    Prompts().WaitHide();
    // The job records the data folder, the template folder (empty without an open school), the
    // program name and the old version.
    const TQVUpdateJob job{env.DataDir(), folders.templateDir, env.PName, oldVersion};
    if (!WriteUpdateJob(staging.path(), job)) {
        updateRefused(QStringLiteral("Im temporären Ordner kann nicht geschrieben werden."));
        return TQVProgramUpdateOutcome::Nothing;
    }
    // From here on the staging folder outlives this function; SetPendingUpdate keeps it and
    // deletes any previous pending folder.
    staging.setAutoRemove(false);
    SetPendingUpdate(staging.path(), env.ProgDir());
    // Logged as soon as the update is staged, before the user chooses between ending now and
    // later.
    WriteProtokoll(QStringLiteral("Programmupdate gestartet (alte Version: ") + oldVersion + u')');

    const int answer = Prompts().Choice(
        QStringLiteral("Update bereit"),
        QStringLiteral("Das Update auf Version <b>") + control.version.toHtmlEscaped() +
            QStringLiteral("</b> wurde heruntergeladen und geprüft. Es wird installiert, sobald das Programm beendet "
                           "ist; danach startet das Programm neu."),
        QStringLiteral("Programm jetzt beenden"), QStringLiteral("Später"));
    // Answer 1 asks to end now; any other answer leaves the staged update for a normal end.
    return answer == 1 ? TQVProgramUpdateOutcome::QuitNow : TQVProgramUpdateOutcome::Later;
}
