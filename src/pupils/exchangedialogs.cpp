/*
 * Runs the two exchange-file commands of the main window around ExportExchangeFile and
 * ImportExchangeFile. Each command checks that a database is open, asks for a file in a non-native
 * file dialog, shows a cancellable wait window during the work, and turns the result into a task
 * message. waitStep is the progress callback that both pass on: it updates the wait window and
 * returns false once the user cancels. Import also refuses a read-only database, asks for the
 * file's password, and keeps a lock-wait window alive only for the duration of the import call.
 */
#include "pupils/exchangedialogs.h"

#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/sqlitedb.h"
#include "domain/sqlitefile.h"
#include "pupils/import/exchangefile.h"
#include "ui/fQVPasswordGetSQLite.h"
#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace {

// Returning false asks the running export or import to stop.
bool waitStep(int done, int total)
{
    WaitInfoSetProgress(done, total);
    return !WaitInfoCancelled();
}

// Falls back to a fixed name when no program environment exists.
QString programName()
{
    return ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis");
}

} // namespace

bool ExportAustauschdateiDialog(QWidget *owner, const QString &schulform, int stufe, const QString &klasse)
{
    // Without an open database, nothing is shown and false is returned.
    if (!dmData || !dmData->State().open)
        return false;
    QFileDialog dlg(owner, QStringLiteral("Datenaustauschdatei speichern"),
                    QDir(GetFileDialogDir()).filePath(QStringLiteral("KOXA_Schuelerdaten.qvsdat")),
                    QStringLiteral("QVS Austauschdatei (*.qvsdat)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets ".qvsdat".
    dlg.setDefaultSuffix(QStringLiteral("qvsdat"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString file = dlg.selectedFiles().constFirst();
    TQVExchangeFileInfo info;
    info.programName = programName();
    info.programVersion = ProgEnv ? ProgEnv->PVersion : QString();
    info.databaseName = dmData->State().name;
    ShowWaitInfo(QStringLiteral("Datenaustauschdatei wird erstellt"), true);
    // The main window's filters (Schulform, Stufe, Klasse) choose which pupils go into the file.
    const TQVExchangeExportResult r = ExportExchangeFile(dmData->DataBase(), file, {schulform, stufe, klasse}, info, waitStep);
    // The wait window is hidden before any message, so it does not cover the report.
    HideWaitInfo();
    if (!r.ok) {
        QString text = r.error;
        // The technical detail is escaped and appended in small print only when there is one.
        if (!r.detail.isEmpty())
            text += QStringLiteral("<br><br><small>") + r.detail.toHtmlEscaped() + QStringLiteral("</small>");
        ShowTaskMessage(owner, QStringLiteral("Datenexport nicht ausgeführt"), text, QStringLiteral("E"), QStringLiteral("error"));
        return false;
    }
    ShowTaskMessage(owner, QStringLiteral("Datenexport ausgeführt"),
                    QStringLiteral("Die Daten wurden in eine QVS Datenaustauschdatei gespeichert.<br><br><b>") +
                        QDir::toNativeSeparators(file).toHtmlEscaped() + QStringLiteral("</b><br><br>") +
                        QStringLiteral("In anderen QVS Programmen können Sie diese über die Importfunktion einlesen."));
    return true;
}

bool ImportAustauschdateiDialog(QWidget *owner)
{
    if (!dmData || !dmData->State().open)
        return false;
    if (dmData->State().readOnly) {
        ShowTaskMessage(owner, QStringLiteral("Datenimport nicht möglich"),
                        QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich."),
                        QStringLiteral("W"));
        return false;
    }
    QFileDialog dlg(owner, QStringLiteral("Datenaustauschdatei öffnen"), GetFileDialogDir(),
                    QStringLiteral("QVS Austauschdatei (*.qvsdat *.ka7dat *.kadat);;QVS Austauschdatei (*.qvsdat);;"
                                   "KA Austauschdatei (*.ka7dat *.kadat)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString file = dlg.selectedFiles().constFirst();
    // The dialog demands an existing file, but the file may still vanish before this check.
    if (!QFileInfo::exists(file))
        return false;
    // a file that another program holds locked is waited for a few seconds
    const QString password = GetSQLitePassword(file);
    // Two special answers of GetSQLitePassword are tested. Cancel ends without a message; the
    // in-use answer reports that the file is used elsewhere.
    if (password == SQLitePasswordCancelled())
        return false;
    if (password == SQLiteFileInUseAnswer()) {
        ShowTaskMessage(owner, QStringLiteral("Datenimport nicht möglich"), SQLiteFileInUseText(file).toHtmlEscaped(),
                        QStringLiteral("W"));
        return false;
    }
    ShowWaitInfo(QStringLiteral("Schülerdaten einlesen"), true);
    TQVExchangeImportResult r;
    {
        // The lock-wait window exists only inside this block, so it is gone before the wait window
        // is hidden and before any report.
        TQVSQLiteLockWaitWindow lockWait(file);
        r = ImportExchangeFile(dmData->DataBase(), file, password, ProgEnv ? ProgEnv->PCode : QString(), waitStep,
                               lockWait.callback());
    }
    HideWaitInfo();
    // The outcomes are tested in order: not opened, cancelled, failed, then success. The first
    // three return false, and their messages state that the pupils are unchanged.
    if (!r.opened) {
        ShowTaskMessage(owner, QStringLiteral("Datenimport nicht möglich"), r.error.toHtmlEscaped(), QStringLiteral("W"));
        return false;
    }
    if (r.takeOver.cancelled) {
        ShowTaskMessage(owner, QStringLiteral("Datenimport abgebrochen"),
                        QStringLiteral("Der Datenimport wurde abgebrochen. Es wurden keine Schülerdaten eingelesen; die "
                                       "Schülerdaten sind unverändert."),
                        QStringLiteral("W"));
        return false;
    }
    if (r.takeOver.failed) {
        ShowTaskMessage(owner, QStringLiteral("Datenimport fehlgeschlagen"),
                        QStringLiteral("Die Schülerdaten konnten nicht eingelesen werden; die Schülerdaten sind "
                                       "unverändert.<br><br>") +
                            r.takeOver.error + QStringLiteral("<br><small>") + r.takeOver.detail.toHtmlEscaped() +
                            QStringLiteral("</small>"),
                        QStringLiteral("E"), QStringLiteral("error"));
        return false;
    }
    QString text = QStringLiteral("Aus der ausgewählten Datendatei wurden Schülerdaten eingelesen.<br><br>") +
                   QString::number(r.takeOver.inserted) + QStringLiteral(" Schüler wurden neu eingefügt<br>") +
                   QString::number(r.takeOver.updated) + QStringLiteral(" Schüler wurden aktualisiert");
    // Refused rows are mentioned only when there are some.
    if (r.takeOver.refused > 0)
        text += QStringLiteral("<br>") + QString::number(r.takeOver.refused) +
                QStringLiteral(" Datensätze wurden nicht übernommen");
    text += TakeOverNotesHtml(r.takeOver.notes);
    // Notes from the takeover turn the success message into a warning.
    ShowTaskMessage(owner, QStringLiteral("Schülerdaten eingelesen"), text,
                    r.takeOver.notes.isEmpty() ? QStringLiteral("I") : QStringLiteral("W"));
    return true;
}
