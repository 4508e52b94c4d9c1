/*
 * Asks for the period, account and category of the account statement; execute refills both lists
 * from the bookings before each showing, and the getters read the widgets afterwards.
 */
#include "reports/fPrintKontoauszug.h"

#include "ui_fPrintKontoauszug.h"

#include "reports/printdialoglists.h"

// Delegates to PrintDialogNumber, so this dialog and the other print dialogs read list entries the
// same way.
int TQVPrintKontoauszug::KontoNummer(const QString &entry)
{
    return PrintDialogNumber(entry);
}

TfrmPrintKontoauszug::TfrmPrintKontoauszug(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmPrintKontoauszug)
{
    ui->setupUi(this);
    // there is no cancel button to see; closing the window cancels
    ui->btnCancel->hide();
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->eADatum->setFocus();
}

TfrmPrintKontoauszug::~TfrmPrintKontoauszug()
{
    delete ui;
}

void TfrmPrintKontoauszug::SetPeriod(const QDate &from, const QDate &to)
{
    ui->eADatum->setDate(from);
    ui->eEDatum->setDate(to);
}

// Both lists are cleared before filling, so repeated calls do not stack entries, and each
// selection goes back to the first entry.
void TfrmPrintKontoauszug::Setup()
{
    const QString alle = QStringLiteral("<alle>");
    ui->eKonto->clear();
    ui->eKonto->addItems(PrintDialogList(QStringLiteral("Konto"), QStringLiteral("Konto"), alle));
    ui->eKonto->setCurrentIndex(0);
    ui->eKategorie->clear();
    ui->eKategorie->addItems(PrintDialogList(QStringLiteral("Konto"), QStringLiteral("Kategorie"), alle));
    ui->eKategorie->setCurrentIndex(0);
}

bool TfrmPrintKontoauszug::execute()
{
    Setup();
    // Focus goes back to the start date on every showing, not only after construction.
    ui->eADatum->setFocus();
    return exec() == QDialog::Accepted;
}

QDate TfrmPrintKontoauszug::DatumVon() const
{
    return ui->eADatum->date();
}

QDate TfrmPrintKontoauszug::DatumBis() const
{
    return ui->eEDatum->date();
}

int TfrmPrintKontoauszug::Konto() const
{
    return TQVPrintKontoauszug::KontoNummer(ui->eKonto->currentText());
}

QString TfrmPrintKontoauszug::Kategorie() const
{
    return ui->eKategorie->currentText();
}
