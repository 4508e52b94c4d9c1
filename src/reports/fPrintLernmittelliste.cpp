/*
 * Picks all packages or one package; Result turns the widget state into a single int, and both
 * Execute and CurrentResult use it.
 */
#include "reports/fPrintLernmittelliste.h"

#include "ui_fPrintLernmittelliste.h"

#include "reports/printdialoglists.h"

// Cancel wins over everything: Result(false, true, "7") gives Abgebrochen (-99), and Result(true,
// false, "7") gives -1 and ignores the text; only Result(true, true, text) reads a number.
int TQVPrintLernmittelliste::Result(bool ok, bool einzel, const QString &paketText)
{
    if (!ok)
        return Abgebrochen;
    return einzel ? PrintDialogNumber(paketText) : -1;
}

TfrmPrintLernmittelliste::TfrmPrintLernmittelliste(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmPrintLernmittelliste)
{
    ui->setupUi(this);
    connect(ui->rbEinzel, &QRadioButton::toggled, this, &TfrmPrintLernmittelliste::UpdateEnabled);
    // typing a number chooses the single package
    connect(ui->eAuswahl, &QLineEdit::textEdited, this, [this] { ui->rbEinzel->setChecked(true); });
    connect(ui->btnWeiter, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateEnabled();
}

TfrmPrintLernmittelliste::~TfrmPrintLernmittelliste()
{
    delete ui;
}

void TfrmPrintLernmittelliste::UpdateEnabled()
{
    ui->eAuswahl->setEnabled(ui->rbEinzel->isChecked());
}

void TfrmPrintLernmittelliste::SetHeading(const QString &heading)
{
    ui->lbTitel->setText(heading);
}

void TfrmPrintLernmittelliste::SetPaket(int paket)
{
    // A negative package clears the field; textEdited fires only on user edits, so this does not
    // switch to the single package.
    ui->eAuswahl->setText(paket >= 0 ? QString::number(paket) : QString());
}

int TfrmPrintLernmittelliste::CurrentResult() const
{
    return TQVPrintLernmittelliste::Result(true, ui->rbEinzel->isChecked(), ui->eAuswahl->text());
}

int TfrmPrintLernmittelliste::Execute()
{
    const bool ok = exec() == QDialog::Accepted;
    return TQVPrintLernmittelliste::Result(ok, ui->rbEinzel->isChecked(), ui->eAuswahl->text());
}
