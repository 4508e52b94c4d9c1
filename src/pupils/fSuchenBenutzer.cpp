/*
 * Drives the pupil search dialog. Each edit of the search text reruns the search through the
 * connection provider, fills the hit list and preselects the first hit; a click, a double-click or
 * Enter chooses a row. The chosen ID lives in m_selectedID. Select sets it together with the SID
 * and name labels and enables OK, and ClearSelection resets it to -1, empties the labels and
 * disables OK, so OK is enabled exactly while an ID is chosen. execute resets everything first and
 * returns that ID only when the dialog was accepted.
 */
#include "pupils/fSuchenBenutzer.h"

#include "ui_fSuchenBenutzer.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "base/version.h"
#include "pupils/qvschueler.h"

#include <QtWidgets/QMessageBox>

using namespace kx::db;

TfrmSuchenBenutzer::TfrmSuchenBenutzer(QWidget *parent, std::function<FbConnection *()> connection)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSuchenBenutzer>()), m_connection(std::move(connection))
{
    ui->setupUi(this);
    // An empty provider falls back to the pupil loaders' connection, so Suchen always has a
    // provider to call.
    if (!m_connection)
        m_connection = [] { return SchuelerConnection(); };
    connect(ui->edSuchen, &QLineEdit::textEdited, this, [this] { Suchen(); });
    connect(ui->edSuchen, &QLineEdit::returnPressed, this, [this] {
        // Enter takes the list's current row; with no selection OK stays unreachable.
        if (!ui->edSuchen->text().trimmed().isEmpty() && ui->grdSuchen->currentRow() >= 0)
            Select(ui->grdSuchen->currentRow());
        // Enter with no usable selection leaves the dialog open instead of accepting with -1.
        if (m_selectedID >= 0)
            accept();
    });
    connect(ui->grdSuchen, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Select(ui->grdSuchen->row(item)); });
    connect(ui->grdSuchen, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        Select(ui->grdSuchen->row(item));
        if (m_selectedID >= 0 && ui->btOK->isEnabled())
            accept();
    });
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    Reset();
}

TfrmSuchenBenutzer::~TfrmSuchenBenutzer() = default;

int TfrmSuchenBenutzer::execute()
{
    Reset();
    ui->edSuchen->setFocus();
    // Both conditions are needed: closing with "Abbrechen" or the window's close button returns -1
    // even when a row was selected.
    return exec() == QDialog::Accepted && m_selectedID >= 0 ? m_selectedID : -1;
}

void TfrmSuchenBenutzer::Reset()
{
    ui->edSuchen->clear();
    m_treffer.clear();
    ui->grdSuchen->clear();
    ui->grdSuchen->setVisible(false);
    ClearSelection();
}

void TfrmSuchenBenutzer::SetSuchtext(const QString &text)
{
    ui->edSuchen->setText(text);
    Suchen();
}

bool TfrmSuchenBenutzer::OKEnabled() const
{
    return ui->btOK->isEnabled();
}

bool TfrmSuchenBenutzer::ListVisible() const
{
    return !ui->grdSuchen->isHidden();
}

QStringList TfrmSuchenBenutzer::ListEntries() const
{
    QStringList entries;
    for (int i = 0; i < ui->grdSuchen->count(); ++i)
        entries << ui->grdSuchen->item(i)->text();
    return entries;
}

QString TfrmSuchenBenutzer::SIDText() const
{
    return ui->lbSID->text();
}

QString TfrmSuchenBenutzer::NameText() const
{
    return ui->lbName->text();
}

void TfrmSuchenBenutzer::SelectRow(int row)
{
    ui->grdSuchen->setCurrentRow(row);
    Select(row);
}

void TfrmSuchenBenutzer::Suchen()
{
    // Every search starts from an empty, hidden list and no selection. An empty text, a missing or
    // closed connection, a database error or zero hits therefore all leave the list hidden and OK
    // disabled.
    const QString t = ui->edSuchen->text().trimmed();
    ClearSelection();
    ui->grdSuchen->setVisible(false);
    ui->grdSuchen->clear();
    m_treffer.clear();
    if (t.isEmpty())
        return;
    FbConnection *db = m_connection ? m_connection() : nullptr;
    if (!db || !db->isConnected())
        return;
    try {
        m_treffer = TQVSchuelerSuche::Suche(*db, t);
    } catch (const FbError &e) {
        // The database error is shown in a message box; the list stays hidden and nothing is
        // selected.
        ShowError(FbErrorUserText(e));
        return;
    }
    if (m_treffer.isEmpty())
        return;
    for (const TQVSchuelerTreffer &r : std::as_const(m_treffer))
        ui->grdSuchen->addItem(r.Eintrag);
    ui->grdSuchen->setVisible(true);
    ui->grdSuchen->setCurrentRow(0);
    // A first hit with a negative ID is listed but not selected, and OK stays disabled until the
    // user picks a row with an ID.
    if (m_treffer.first().ID >= 0)
        Select(0);
}

void TfrmSuchenBenutzer::Select(int row)
{
    // A row out of range (for example -1 from an empty list) or a hit without an ID clears the
    // selection, so no stale ID survives a new click.
    if (row < 0 || row >= m_treffer.size() || m_treffer.at(row).ID < 0) {
        ClearSelection();
        return;
    }
    const TQVSchuelerTreffer &t = m_treffer.at(row);
    m_selectedID = t.ID;
    ui->lbSID->setText(QStringLiteral("SID ") + QString::number(t.ID));
    ui->lbName->setText(TQVSchuelerSuche::NamensZeile(t));
    ui->btOK->setEnabled(true);
}

void TfrmSuchenBenutzer::ClearSelection()
{
    m_selectedID = -1;
    ui->lbSID->clear();
    ui->lbName->clear();
    ui->btOK->setEnabled(false);
}

void TfrmSuchenBenutzer::ShowError(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral(KX_PRODUCT_NAME), text, QMessageBox::Ok, this);
    box.exec();
}
