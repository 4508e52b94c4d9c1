/*
 * Holds the window that writes a DTAUS direct-debit file, the viewer that lists the bookings of
 * such a file, and the printing routine both share. The export window keeps its state in a
 * TQVDTAExport. execute opens it with the lending parameters, the edit fields are copied into it
 * just before Save, and sync redraws the count, sum and save button after every change. A
 * successful save may return a note page, which DtaPrint sends to the default printer; the viewer
 * prints its grid on a printer the user picks. Installing a hook with SetDtaPrintHook redirects
 * all printing.
 */
#include "lending/fDTAExport.h"

#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/workconnection.h"
#include "ui/printsystem.h"
#include "ui/qvmessages.h"
#include "ui/services/services.h"
#include "ui_fDTAExport.h"
#include "ui_fDTATest.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>

namespace {

// Empty until SetDtaPrintHook installs a function; while it is empty, DtaPrint drives a real
// printer.
TQVDtaPrintHook g_printHook;

// Shared by the save and test file dialogs, so both list files whose names start with DTAUS or
// dtaus.
const QString kFilter = QStringLiteral("DTAUS-Datei (DTAUS* dtaus*)");

} // namespace

void SetDtaPrintHook(TQVDtaPrintHook hook)
{
    g_printHook = std::move(hook);
}

void DtaPrint(QWidget *owner, const QString &title, const QString &html, bool askPrinter)
{
    // An installed hook takes over the whole job, including the printer question, so no dialog is
    // shown and no printer is touched here.
    if (g_printHook) {
        g_printHook(owner, title, html, askPrinter);
        return;
    }
    QTextDocument doc;
    doc.setHtml(html);
    std::unique_ptr<QPrinter> printer;
    QString what;
    if (askPrinter) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(title);
        // Cancelling the printer dialog ends printing silently, without a failure message.
        if (!AskForPrinter(owner, *printer))
            return;
        what = QStringLiteral("Der Ausdruck");
    } else {
        // the note goes to the default printer without asking
        what = QStringLiteral("Der Begleitzettel");
        // When no default printer is configured, the info is null and the user gets a failure
        // message naming what could not be printed.
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            ShowPrintFailure(owner, title, NoPrinterText(what));
            return;
        }
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    printer->setDocName(title);
    TQVPrintSystemJob job(*printer);
    QString error;
    // The job must report ready before the document is rendered; if it refuses, its own error text
    // is shown and nothing is printed.
    if (!job.ready(what, &error)) {
        ShowPrintFailure(owner, title, error);
        return;
    }
    doc.print(printer.get());
    // Submitting after rendering can still fail; that error is shown, but the method returns
    // normally either way.
    if (!job.submit(what, &error))
        ShowPrintFailure(owner, title, error);
}

// ---------------------------------------------------------------------------------------------
// Viewer

TfrmDTATest::TfrmDTATest(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDTATest>())
{
    ui->setupUi(this);
    // Five columns in the same order as the cells list built for each row in execute; index 3 is
    // the amount.
    ui->sgBuchungen->setColumnCount(5);
    ui->sgBuchungen->setHorizontalHeaderLabels({QStringLiteral("Kontoinhaber"), QStringLiteral("Konto"),
                                                QStringLiteral("BLZ"), QStringLiteral("Betrag"),
                                                QStringLiteral("Verwendungszweck")});
    ui->sgBuchungen->verticalHeader()->setVisible(false);
    ui->sgBuchungen->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btDrucken, &QPushButton::clicked, this,
            [this] { DtaPrint(this, QStringLiteral("Buchungssätze in DTA-Datei"), m_rules.PrintHtml(), true); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmDTATest::~TfrmDTATest() = default;

bool TfrmDTATest::execute(const QString &aFileName)
{
    // Load fills caption, header fields, rows and count even when it reports an error, so after
    // the warning the dialog still opens and shows what was read.
    m_rules.Load(aFileName);
    setWindowTitle(m_rules.caption);
    if (!m_rules.error.isEmpty())
        ShowTaskMessage(this, m_rules.error, m_rules.detail.toHtmlEscaped(), QStringLiteral("W"));
    ui->eBuchungsart->setText(m_rules.buchungsart);
    ui->eAuftraggeberName->setText(m_rules.name);
    ui->eAuftraggeberKonto->setText(m_rules.konto);
    ui->eAuftraggeberBLZ->setText(m_rules.blz);
    ui->sgBuchungen->setRowCount(int(m_rules.rows.size()));
    for (int i = 0; i < m_rules.rows.size(); ++i) {
        const TQVDTATest::Row &r = m_rules.rows.at(i);
        const QStringList cells{r.kontoinhaber, r.konto, r.blz, r.betrag, r.verwendungszweck};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Column 3 holds the amount and is right-aligned as a figure column.
            if (c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->sgBuchungen->setItem(i, c, item);
        }
    }
    ui->sgBuchungen->resizeColumnsToContents();
    ui->eAnzahlBuchungssaetze->setText(m_rules.anzahlText);
    // Only btClose accepts, so the result is true only when that button closed the viewer; closing
    // the window frame rejects and gives false.
    return exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------------------------
// Export

TfrmDTAExport::TfrmDTAExport(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDTAExport>())
{
    ui->setupUi(this);
    // The rules object gets the work connection, or null when none is open.
    m_rules = std::make_unique<TQVDTAExport>(WorkConnectionOrNull());
    connect(ui->cbKlassen, &QComboBox::activated, this, [this] {
        try {
            // An error while switching class is reported, and sync still runs so the display
            // matches whatever state the rules object is left in.
            m_rules->SetKlasse(ui->cbKlassen->currentText());
        } catch (const kx::db::FbError &e) {
            ShowDataError(e);
        }
        sync();
    });
    connect(ui->btnSaveDTA, &QPushButton::clicked, this, [this] { save(); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { test(); });
    connect(ui->btAlleBezahlt, &QPushButton::clicked, this, [this] { markPaid(); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmDTAExport::~TfrmDTAExport() = default;

// The geometry offered by the lending framework is ignored; the dialog keeps the size and place
// from its form.
void TfrmDTAExport::setPlacement(const QRect &)
{
}

bool TfrmDTAExport::execute()
{
    try {
        // Missing lending parameters give an empty principal name, account and bank code. A
        // database error is shown, and the window opens anyway with whatever the rules hold.
        m_rules->Open(LendingParams ? LendingParams->LMKontoInhaber : QString(),
                      LendingParams ? LendingParams->LMKontoNr : QString(),
                      LendingParams ? LendingParams->LMKontoBLZ : QString());
    } catch (const kx::db::FbError &e) {
        ShowDataError(e);
    }
    ui->cbKlassen->addItems(m_rules->klassen);
    ui->eAuftraggeberName->setText(m_rules->auftraggeberName);
    ui->eAuftraggeberKonto->setText(m_rules->auftraggeberKonto);
    ui->eAuftraggeberBLZ->setText(m_rules->auftraggeberBLZ);
    // Count, sum and save button reflect the state after Open before the dialog appears.
    sync();
    return exec() == QDialog::Accepted;
}

void TfrmDTAExport::sync()
{
    ui->eAnzahl->setText(m_rules->anzahlText());
    ui->eSumme->setText(m_rules->summeText());
    // The save button follows the rules' own check, so it stays off while nothing can be exported.
    ui->btnSaveDTA->setEnabled(m_rules->saveEnabled());
}

void TfrmDTAExport::save()
{
    QFileDialog dlg(this, QStringLiteral("DTA-Datei speichern unter..."),
                    m_lastFile.isEmpty() ? QDir::homePath() : QFileInfo(m_lastFile).absolutePath(), kFilter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets .TXT appended.
    dlg.setDefaultSuffix(QStringLiteral("TXT"));
    dlg.selectFile(TQVDTAExport::DefaultFileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().constFirst();
    // The principal fields may have been edited, so they are copied into the rules right before
    // Save, which reads them from there.
    m_rules->auftraggeberName = ui->eAuftraggeberName->text();
    m_rules->auftraggeberKonto = ui->eAuftraggeberKonto->text();
    m_rules->auftraggeberBLZ = ui->eAuftraggeberBLZ->text();
    m_rules->begleitzettel = ui->eBegleitzettel->isChecked();
    TQVDTAExport::SaveResult r;
    try {
        // The busy indicator lasts only as long as Save runs.
        TQVBusy busy;
        r = m_rules->Save(file, QDate::currentDate());
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Die DTA-Datei wurde nicht geschrieben."));
        return;
    }
    // When nothing was written, only the reason is shown; m_lastFile and the display stay
    // unchanged.
    if (!r.written) {
        ShowTaskMessage(this, QStringLiteral("DTA-Datei"), r.error.toHtmlEscaped() +
                                                               QStringLiteral("<br><br>Die DTA-Datei wurde nicht geschrieben."),
                        QStringLiteral("W"));
        return;
    }
    // Remembered so that the next save or test dialog opens in this file's folder.
    m_lastFile = file;
    sync();
    // Refused entries are listed one per line in a warning before the final message, which then
    // also appears as a warning instead of an information.
    if (!r.refused.isEmpty()) {
        QStringList lines;
        for (const QString &s : std::as_const(r.refused))
            lines << s.toHtmlEscaped();
        ShowTaskMessage(this, QStringLiteral("DTA-Datei"), lines.join(QStringLiteral("<br>")), QStringLiteral("W"));
    }
    ShowTaskMessage(this, QStringLiteral("DTA-Datei"), r.finalText, r.refused.isEmpty() ? QStringLiteral("I")
                                                                                        : QStringLiteral("W"));
    // An accompanying note, when Save produced one, goes to the default printer without a printer
    // dialog.
    if (!r.noteHtml.isEmpty())
        DtaPrint(this, QStringLiteral("Begleitzettel"), r.noteHtml, false);
}

void TfrmDTAExport::test()
{
    QFileDialog dlg(this, QStringLiteral("DTA-Datei öffnen"),
                    m_lastFile.isEmpty() ? QDir::homePath() : QFileInfo(m_lastFile).absolutePath(), kFilter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Only existing files can be chosen; the last written file is preselected by its name.
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (!m_lastFile.isEmpty())
        dlg.selectFile(QFileInfo(m_lastFile).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().constFirst();
    // A chosen path that does not exist ends here without a message.
    if (!QFileInfo::exists(file))
        return;
    // The viewer is modal and is destroyed when this method returns; its result is not used.
    TfrmDTATest viewer(this);
    viewer.execute(file);
}

// Asks for confirmation first, and only choice 1 (Ausführen) continues. MarkAllPaid then sets the
// mark on all direct-debit pupils, after which the pupil data is refreshed and count and sum are
// redrawn so they reflect the new marks.
void TfrmDTAExport::markPaid()
{
    // offered whether or not a file was written in this window: the bank collects days later,
    // and its question guards it
    if (AskTaskChoice(
            this, QStringLiteral("Alle Bankeinzugteilnehmer auf \"Bezahlt\" setzen?"),
            QStringLiteral(
                "Möchten Sie bei allen Schülern, die das Entgelt per Bankeinzug bezahlen, die Markierung \"Bezahlt\" "
                "setzen?<br><br>Dieser Schritt ist erforderlich, damit die betreffenden Schüler für die Ausleihe "
                "freigegeben werden und beim nächsten Datenaustausch per DTA-Datei nicht erneut an die Bank geschickt "
                "werden.<br><br>Ob die Beträge tatsächlich abgebucht werden konnten, lässt sich erst später anhand der "
                "Kontoauszüge genau kontrollieren.<br><br>(Dieser Vorgang kann nicht rückgängig gemacht werden. Bitte "
                "zur Sicherheit vorher über \"Datei>Datensicherung>Sichern\" Datensicherung anlegen)"),
            QStringLiteral("Ausführen"), QStringLiteral("Abbrechen")) != 1)
        return;
    try {
        m_rules->MarkAllPaid();
    } catch (const kx::db::FbError &e) {
        // A database error stops here with the note that the mark was not set, so the success
        // sound and both refreshes are skipped.
        ShowDataError(e, QStringLiteral("Die Markierung \"Bezahlt\" wurde nicht gesetzt."));
        return;
    }
    PlayWaveResource(QStringLiteral("signal"));
    ShowTaskMessage(this, QStringLiteral("Markierung \"Bezahlt\" gesetzt"),
                    QStringLiteral("Bei allen Schülern, die das Entgelt per Bankeinzug bezahlen, wurde die Markierung "
                                   "\"Bezahlt\" gesetzt.<br>Diese sind damit für die Ausleihe freigegeben."),
                    QStringLiteral("I"), QStringLiteral("signal"));
    // Reloads the pupil data shown elsewhere, so the new marks appear outside this window too.
    TQVServices::Data().RefreshBenutzer();
    sync();
}
