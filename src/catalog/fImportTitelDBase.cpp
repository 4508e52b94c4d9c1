/*
 * Lets the user pick a dBase file and a character set, hands the file to TQVTitleDbfImport::Run on
 * the open database and reports the outcome. The file dialog is a replaceable function member that
 * starts in the folder of the last chosen file, kept in a function-local static for the whole run
 * of the program. setFileName keeps the stored path, the shown name and the read button's enabled
 * state in step. DatenEinlesen disables the dialog while importing, feeds the progress bar and the
 * wait prompt from the callback and keeps the result in m_last.
 */
#include "catalog/fImportTitelDBase.h"

#include "domain/data.h"
#include "domain/prompts.h"
#include "ui/qvmessages.h"
#include "ui_fImportTitelDBase.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace {
// The folder of the file chosen last in this dialog (for the run of the program).
QString &lastFolder()
{
    // Empty until a file is first chosen; QDir of an empty path is the current directory, so the
    // first dialog starts there.
    static QString folder;
    return folder;
}
} // namespace

TfrmImportTitelDBase::TfrmImportTitelDBase(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmImportTitelDBase>())
{
    m_ui->setupUi(this);
    // DatenEinlesen compares the current text with "OEM" to set the character-set flag, so these
    // texts must not change.
    m_ui->cbZeichensatz->addItems({QStringLiteral("OEM"), QStringLiteral("ANSI")});
    m_ui->pbFortschritt->hide();
    // Opens in the start folder with "*.dbf" as the name pattern; cancelling returns an empty
    // string.
    FileDialog = [this](const QString &start) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("dBase-Datei öffnen"),
                                            QDir(start).filePath(QStringLiteral("*.dbf")),
                                            QStringLiteral("dBase IV (*.dbf)"));
    };
    connect(m_ui->btDateiAuswahl, &QPushButton::clicked, this, [this] { DateiAuswahl(); });
    connect(m_ui->btEinlesen, &QPushButton::clicked, this, [this] { DatenEinlesen(); });
    connect(m_ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btHilfe, &QPushButton::clicked, this,
            [this] { ShowTaskMessage(this, QStringLiteral(" Hilfe"), TQVTitleDbfImport::HelpText()); });
}

TfrmImportTitelDBase::~TfrmImportTitelDBase() = default;

bool TfrmImportTitelDBase::execute()
{
    // Each execute starts without a file, so "Daten einlesen" stays disabled until one is chosen.
    setFileName(QString());
    const bool ok = exec() == QDialog::Accepted;
    Prompts().WaitHide();
    return ok;
}

void TfrmImportTitelDBase::setFileName(const QString &file)
{
    m_file = file;
    // Only the name part is shown; the full path stays in m_file.
    m_ui->lbDatei->setText(file.isEmpty() ? QString() : QFileInfo(file).fileName());
    m_ui->btEinlesen->setEnabled(!file.isEmpty());
}

void TfrmImportTitelDBase::DateiAuswahl()
{
    // A cancelled choice yields an empty file, and setFileName then leaves the button off.
    m_ui->btEinlesen->setEnabled(false);
    const QString file = FileDialog ? FileDialog(lastFolder()) : QString();
    // Only a real choice moves the start folder; cancelling keeps the previous one.
    if (!file.isEmpty())
        lastFolder() = QFileInfo(file).absolutePath();
    setFileName(file);
}

void TfrmImportTitelDBase::DatenEinlesen()
{
    if (!dmData)
        return;
    // The filter is cleared before the checks, so it is cleared even when nothing is imported.
    dmData->SetDBFilter(QString());
    // No database, no file or a file deleted since choosing ends silently, without a message.
    if (!dmData->State().open || m_file.isEmpty() || !QFileInfo::exists(m_file))
        return;
    // the dialog cannot be used again while the import runs
    setEnabled(false);
    m_ui->pbFortschritt->show();
    {
        // The wait window lives only in this block, so it is gone before the bar hides and a
        // message appears.
        TQVWaitWindow wait(QStringLiteral("Daten einlesen"), true);
        m_last = TQVTitleDbfImport::Run(
            dmData->DataBase(), m_file, m_ui->cbZeichensatz->currentText() == QLatin1String("OEM"),
            [this](int done, int total, const QString &text) {
                // With total 0 the range becomes 0..1 instead of 0..0, which QProgressBar would
                // show as a busy bar.
                m_ui->pbFortschritt->setMaximum(std::max(1, total));
                m_ui->pbFortschritt->setValue(done);
                Prompts().WaitText(text);
                Prompts().WaitProgress(done, total);
                // The callback answers false once the wait prompt reports cancelling.
                return !Prompts().WaitCancelled();
            });
    }
    m_ui->pbFortschritt->hide();
    setEnabled(true);
    // The message lines are HTML-escaped and joined with "<br>", so their text is never read as
    // markup.
    if (m_last.refused) {
        ShowTaskMessage(this, QStringLiteral("Datenimport"),
                        QStringLiteral("Die Datei wurde nicht eingelesen; es wurde nichts verändert.<br><br>") +
                            m_last.messages.join(QStringLiteral("<br>")).toHtmlEscaped(),
                        QStringLiteral("W"));
        return;
    }
    // Without an error object only the fixed sentence is shown.
    if (!m_last.import.ok) {
        ShowTaskMessage(this, QStringLiteral("Datenimport"),
                        QStringLiteral("Die Titel konnten nicht gespeichert werden; es wurde nichts verändert.<br><br>") +
                            (m_last.import.error ? m_last.import.error->message().toHtmlEscaped() : QString()),
                        QStringLiteral("W"));
        return;
    }
    ShowTaskMessage(this, QStringLiteral("Datenimport ausgeführt"), TQVTitleDbfImport::SummaryText(m_last.import));
}
