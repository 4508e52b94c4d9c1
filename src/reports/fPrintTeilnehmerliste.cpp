/*
 * Collects the choices for the list of lending participants; Execute rebuilds the lists from the
 * pupil table through Setup on every showing, and Auswahl reads the widgets into one
 * TQVTeilnehmerlisteAuswahl.
 */
#include "reports/fPrintTeilnehmerliste.h"

#include "ui_fPrintTeilnehmerliste.h"

#include "reports/printdialoglists.h"

TfrmPrintTeilnehmerliste::TfrmPrintTeilnehmerliste(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmPrintTeilnehmerliste)
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmPrintTeilnehmerliste::~TfrmPrintTeilnehmerliste()
{
    delete ui;
}

void TfrmPrintTeilnehmerliste::Setup(const QString &aKlasse)
{
    const QString alle = QStringLiteral("<Alle>");
    const QString benutzer = QStringLiteral("Benutzer");
    ui->cbKlassen->clear();
    ui->cbKlassen->addItems(PrintDialogList(benutzer, QStringLiteral("Klasse"), alle));
    // findText gives -1 for an empty or unlisted class, and max turns that into 0: if "7b" is
    // missing from the list, the first entry is selected.
    ui->cbKlassen->setCurrentIndex(std::max(0, int(ui->cbKlassen->findText(aKlasse))));
    ui->cbZahlbetrag->clear();
    ui->cbZahlbetrag->addItems(PrintDialogList(benutzer, QStringLiteral("LMA_Zahlbetrag"), alle));
    ui->cbZahlbetrag->setCurrentIndex(0);
    ui->cbLMPaket->clear();
    ui->cbLMPaket->addItems(PrintDialogList(benutzer, QStringLiteral("Lernmittelpaket"), alle));
    ui->cbLMPaket->setCurrentIndex(0);
    // cbZahlung is not refilled, only reset, and Klassen trennen is checked again on each call.
    ui->cbZahlung->setCurrentIndex(0);
    ui->cbKlassenTrennen->setChecked(true);
}

TQVTeilnehmerlisteAuswahl TfrmPrintTeilnehmerliste::Auswahl() const
{
    TQVTeilnehmerlisteAuswahl a;
    a.klasse = ui->cbKlassen->currentText();
    // The amount and the package go through PrintDialogNumber, while the class and the payment
    // state stay as the shown text.
    a.zahlbetrag = PrintDialogNumber(ui->cbZahlbetrag->currentText());
    a.paket = PrintDialogNumber(ui->cbLMPaket->currentText());
    a.zahlung = ui->cbZahlung->currentText();
    a.klassenTrennen = ui->cbKlassenTrennen->isChecked();
    return a;
}

bool TfrmPrintTeilnehmerliste::Execute(const QString &aKlasse)
{
    Setup(aKlasse);
    return exec() == QDialog::Accepted;
}
