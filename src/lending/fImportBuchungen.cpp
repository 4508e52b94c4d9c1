/*
 * Imports bank bookings from a data file into the staging list of a TQVImportBuchungen, then lets
 * the user review them, assign pupils and take them into the accounts. The start page chooses
 * format and file; readFile fills the rows, and the preview page then shows them in a grid. sync,
 * syncGrid and syncCurrent copy rule state into the widgets with m_syncing set, so the handlers
 * that write user edits back into the rules skip these programmatic changes. The chosen format and
 * folder are stored in the options when the dialog is closed with its close button.
 */
#include "lending/fImportBuchungen.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/accounts/accountbookings.h"
#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/workconnection.h"
#include "ui/qvmessages.h"
#include "ui_fImportBuchungen.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace {

// The options section under which format and folder are stored.
const QString kProgramm = QStringLiteral("PROGRAMM");

// Grid column indices in header order; ColMImport is hidden.
enum Column
{
    ColM,
    ColMImport,
    ColDatum,
    ColEName,
    ColEA,
    ColBetrag,
    ColSID,
};

} // namespace

TfrmImportBuchungen::TfrmImportBuchungen(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmImportBuchungen>())
{
    ui->setupUi(this);
    m_rules = std::make_unique<TQVImportBuchungen>(WorkConnectionOrNull(),
                                                   LendingParams ? LendingParams->LMABeginn : QDate());
    setWindowTitle(QStringLiteral(" QVS Kornalis"));
    ui->cbDatenformat->addItems(TQVImportBuchungen::Formats());
    ui->cbKontoID->addItems(MoneyAccountNames());
    // The second account is preselected.
    ui->cbKontoID->setCurrentIndex(1);
    QStringList kategorien;
    if (OptionsStore)
        OptionsStore->AuswahldatenSetStringsName(kategorien, QStringLiteral("KT-KATEGORIE"));
    ui->eKategorie->addItems(kategorien);
    ui->dbgDaten->setColumnCount(7);
    ui->dbgDaten->setHorizontalHeaderLabels({QString(), QStringLiteral("MImport"), QStringLiteral("Datum"),
                                             QStringLiteral("Auftraggeber / Empfänger"), QStringLiteral("EA"),
                                             QStringLiteral("Betrag"), QStringLiteral("SID")});
    ui->dbgDaten->setColumnHidden(ColMImport, true);
    ui->dbgDaten->verticalHeader()->setVisible(false);
    ui->dbgDaten->horizontalHeader()->setSectionResizeMode(ColEName, QHeaderView::Stretch);
    ui->dbgDaten->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(ui->cbDatenformat, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Skipped while sync sets the index from the rules, so the value is not written back.
        if (m_syncing)
            return;
        m_rules->format = i;
        sync();
    });
    connect(ui->cbKontoID, &QComboBox::currentIndexChanged, this, [this](int i) { m_rules->konto = i; });
    connect(ui->btImportFileSelect, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->dbgDaten, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Row changes made by syncCurrent or by a grid rebuild are ignored; only a move by the
        // user selects a new current row.
        if (m_syncing || row < 0)
            return;
        m_rules->SetCurrent(row);
        syncCurrent();
    });
    connect(ui->dbgDaten, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only the check column carries a user change; items set by syncGrid arrive here while
        // m_syncing is on.
        if (m_syncing || item->column() != ColM)
            return;
        m_rules->SetMark(item->row(), item->checkState() == Qt::Checked);
        ui->btImportAlle->setEnabled(m_rules->takeAllEnabled);
    });
    // textEdited fires only for typing, not for setText in syncCurrent, so this handler and the
    // other field handlers need no m_syncing guard.
    connect(ui->DBBenutzerID, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_rules->SetBenutzerID(t);
        ui->lbSchuelerName->setText(m_rules->schuelerName());
        if (m_rules->current >= 0) {
            // Blocked so that setting the SID cell text does not enter the itemChanged handler.
            const QSignalBlocker block(ui->dbgDaten);
            const int id = m_rules->rows.at(m_rules->current).benutzerID;
            // An ID of 0 or less shows an empty cell.
            ui->dbgDaten->item(m_rules->current, ColSID)->setText(id > 0 ? QString::number(id) : QString());
        }
    });
    connect(ui->eBuchungstext, &QLineEdit::textEdited, this, [this](const QString &t) { m_rules->SetBuchungstext(t); });
    // currentTextChanged also fires for setCurrentIndex and setEditText in syncCurrent, hence the
    // guard.
    connect(ui->eKategorie, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_rules->SetKategorie(t);
    });
    connect(ui->eEName, &QLineEdit::textEdited, this, [this](const QString &t) { m_rules->SetEName(t); });
    connect(ui->btNext, &QPushButton::clicked, this, [this] {
        m_rules->Next();
        syncCurrent();
    });
    auto markAll = [this](bool marked) {
        // A wait cursor is shown during marking and the grid rebuild, and a beep signals the end.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_rules->MarkAll(marked);
        syncGrid();
        QApplication::restoreOverrideCursor();
        QApplication::beep();
    };
    connect(ui->btMarkAll, &QPushButton::clicked, this, [markAll] { markAll(true); });
    connect(ui->btMarkKein, &QPushButton::clicked, this, [markAll] { markAll(false); });
    connect(ui->btImportEinzel, &QPushButton::clicked, this, [this] { takeCurrent(); });
    connect(ui->btImportAlle, &QPushButton::clicked, this, [this] { takeMarked(); });
}

TfrmImportBuchungen::~TfrmImportBuchungen() = default;

bool TfrmImportBuchungen::execute(const QString &aImportFile)
{
    m_rules->importFile = aImportFile;
    if (OptionsStore) {
        // The stored format defaults to 4 and is clamped to 0..4, e.g. a stored 7 becomes 4.
        m_rules->format = std::clamp(OptionsStore->ReadDBInteger(kProgramm, QStringLiteral("ImportFormat"), 4), 0, 4);
        m_rules->folder = OptionsStore->ReadDBString(kProgramm, QStringLiteral("ImportOrdner"), QString());
    }
    ui->pgc->setCurrentWidget(ui->tbsStart);
    sync();
    const bool ok = exec() == QDialog::Accepted;
    // Pupils booked to in this session are refreshed whether or not the dialog was accepted.
    if (dmData && !m_rules->changedPupils.isEmpty()) {
        TQVChangedRows rows; // the main window's pupil rows show the new balances
        rows.pupils = m_rules->changedPupils;
        dmData->RefreshChangedRows(rows);
    }
    // Format and folder are saved only when the dialog closes through the close button, which
    // accepts.
    if (ok && OptionsStore) {
        OptionsStore->WriteDBInteger(kProgramm, QStringLiteral("ImportFormat"), m_rules->format);
        OptionsStore->WriteDBString(kProgramm, QStringLiteral("ImportOrdner"), m_rules->folder);
    }
    return ok;
}

void TfrmImportBuchungen::chooseFile()
{
    QFileDialog dlg(this, QStringLiteral("Datendatei auswählen"), m_rules->folder, TQVImportBuchungen::FileFilter());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.selectNameFilter(TQVImportBuchungen::FormatFilter(m_rules->format));
    // Cancelling the file dialog keeps the previous import file, which is read again if it still
    // exists; the folder changes only with a new choice.
    QString file = m_rules->importFile;
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        file = dlg.selectedFiles().constFirst();
        m_rules->folder = QFileInfo(file).absolutePath();
    }
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    readFile(file);
}

void TfrmImportBuchungen::readFile(const QString &fileName)
{
    // While reading, the close button is labelled Abbrechen and the start page is locked; both are
    // restored after ReadFile.
    ui->btClose->setText(QStringLiteral("Abbrechen"));
    ui->lbWarnung->setVisible(false);
    ui->tbsStart->setEnabled(false);
    QList<TQVImportBuchungen::Message> messages;
    {
        TQVWaitWindow wait(QStringLiteral("Buchungsdaten lesen"), true);
        m_rules->ReadFile(
            fileName,
            [](qint64 done, qint64 total) {
                // Progress is shown every 50 records and at the last one, e.g. at 50, 100 and 123
                // of 123.
                if (done % 50 == 0 || done == total) {
                    Prompts().WaitText(QStringLiteral("Buchungsdaten lesen: ") + QString::number(done));
                    Prompts().WaitProgress(int(done), int(total));
                }
                // Returning false stops the reading when the user cancels the wait window.
                return !Prompts().WaitCancelled();
            },
            &messages);
    }
    ui->btClose->setText(QStringLiteral("Schließen"));
    ui->tbsStart->setEnabled(true);
    // The preview page and grid appear only when the rules ask for them after reading.
    if (m_rules->previewPage) {
        ui->pgc->setCurrentWidget(ui->tbsVorschau);
        syncGrid();
    }
    sync();
    // Messages come after the page update, so they appear over the current state.
    show(messages);
}

void TfrmImportBuchungen::sync()
{
    // The guard covers only the index change, which would otherwise write the format back and call
    // sync again.
    m_syncing = true;
    ui->cbDatenformat->setCurrentIndex(m_rules->format);
    m_syncing = false;
    ui->lbHinweis->setText(TQVImportBuchungen::Hint(m_rules->format));
    ui->lbDateiname->setText(QFileInfo::exists(m_rules->importFile) ? QFileInfo(m_rules->importFile).fileName()
                                                                    : QString());
    ui->lbImportAnzahl->setText(m_rules->importAnzahlText());
    // The count label stays hidden while anzahlOK is 0.
    ui->lbImportAnzahl->setVisible(m_rules->anzahlOK > 0);
    // The warning shows only on the start page.
    ui->lbWarnung->setVisible(ui->pgc->currentWidget() == ui->tbsStart);
    ui->btImportAlle->setEnabled(m_rules->takeAllEnabled);
}

void TfrmImportBuchungen::syncGrid()
{
    // Every item is created anew; m_syncing keeps the resulting itemChanged and currentCellChanged
    // signals from reaching the rules.
    m_syncing = true;
    const QList<TQVStagedBooking> &rows = m_rules->rows;
    ui->dbgDaten->setRowCount(int(rows.size()));
    const QIcon taken = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (int i = 0; i < rows.size(); ++i) {
        const TQVStagedBooking &b = rows.at(i);
        auto *mark = new QTableWidgetItem;
        // The mark cell is checkable but cannot be edited as text.
        mark->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mark->setCheckState(b.marked ? Qt::Checked : Qt::Unchecked);
        ui->dbgDaten->setItem(i, ColM, mark);
        // The hidden column holds 1 for taken bookings and stays empty otherwise.
        ui->dbgDaten->setItem(i, ColMImport, new QTableWidgetItem(b.imported ? QStringLiteral("1") : QString()));
        ui->dbgDaten->setItem(i, ColDatum, new QTableWidgetItem(DateToText(b.datum, QStringLiteral("dd.mm.yyyy"))));
        auto *name = new QTableWidgetItem(b.eName);
        // Taken bookings get the apply icon beside the name.
        if (b.imported)
            name->setIcon(taken);
        ui->dbgDaten->setItem(i, ColEName, name);
        ui->dbgDaten->setItem(i, ColEA, new QTableWidgetItem(b.ea));
        auto *betrag = new QTableWidgetItem(CurrencyToText(b.betrag, true, true));
        betrag->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->dbgDaten->setItem(i, ColBetrag, betrag);
        ui->dbgDaten->setItem(i, ColSID,
                              new QTableWidgetItem(b.benutzerID > 0 ? QString::number(b.benutzerID) : QString()));
    }
    m_syncing = false;
    ui->btImportAlle->setEnabled(m_rules->takeAllEnabled);
    syncCurrent();
}

void TfrmImportBuchungen::syncCurrent()
{
    m_syncing = true;
    const int row = m_rules->current;
    // The grid moves only when it shows another row; m_syncing keeps this move from calling
    // SetCurrent again.
    if (row >= 0 && ui->dbgDaten->currentRow() != row)
        ui->dbgDaten->setCurrentCell(row, ColDatum);
    const bool has = row >= 0 && row < m_rules->rows.size();
    // Without a current row, an empty booking clears the fields.
    const TQVStagedBooking b = has ? m_rules->rows.at(row) : TQVStagedBooking();
    ui->lbUnsatzVorgang->setText(m_rules->vorgangText());
    ui->dbUmsatzText->setPlainText(b.bemerkung);
    ui->DBBenutzerID->setText(has && b.benutzerID > 0 ? QString::number(b.benutzerID) : QString());
    ui->lbSchuelerName->setText(m_rules->schuelerName());
    ui->eBuchungstext->setText(m_rules->buchungstext());
    // findText gives -1 for a category not in the list, which clears the selection; setEditText
    // then shows the booking's own text anyway.
    ui->eKategorie->setCurrentIndex(ui->eKategorie->findText(b.sachkonto));
    ui->eKategorie->setEditText(b.sachkonto);
    ui->eEName->setText(b.eName);
    m_syncing = false;
}

void TfrmImportBuchungen::show(const QList<TQVImportBuchungen::Message> &messages)
{
    for (const TQVImportBuchungen::Message &m : messages)
        ShowTaskMessage(this, m.heading, m.text, m.kind);
}

void TfrmImportBuchungen::takeCurrent()
{
    // the edits of the current row as they stand
    m_rules->SetBuchungstext(ui->eBuchungstext->text());
    m_rules->SetKategorie(ui->eKategorie->currentText());
    m_rules->SetEName(ui->eEName->text());
    QList<TQVImportBuchungen::Message> messages;
    // TakeCurrent works on the rules' current row, which the edits above have just updated.
    m_rules->TakeCurrent(&messages);
    // The grid is rebuilt first so the taken row shows its icon, then page state and button
    // follow.
    syncGrid();
    sync();
    show(messages);
    // Focus returns to the pupil ID field for the next booking.
    ui->DBBenutzerID->setFocus();
}

void TfrmImportBuchungen::takeMarked()
{
    // The same edit transfer as in takeCurrent, so the current row's last changes are part of the
    // marked import.
    m_rules->SetBuchungstext(ui->eBuchungstext->text());
    m_rules->SetKategorie(ui->eKategorie->currentText());
    m_rules->SetEName(ui->eEName->text());
    QList<TQVImportBuchungen::Message> messages;
    // The preview page is locked while taking and released once the wait window has closed.
    ui->tbsVorschau->setEnabled(false);
    {
        TQVWaitWindow wait(QStringLiteral("Buchungen übernehmen"), true);
        m_rules->TakeMarked(
            [](int done, int total) {
                // Progress is shown every 50 bookings and at the last one; returning false stops
                // the run on cancel.
                if (done % 50 == 0 || done == total)
                    Prompts().WaitProgress(done, total);
                return !Prompts().WaitCancelled();
            },
            &messages);
    }
    ui->tbsVorschau->setEnabled(true);
    syncGrid();
    sync();
    show(messages);
}
