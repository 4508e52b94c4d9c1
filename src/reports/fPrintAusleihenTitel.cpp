/*
 * A dialog for lent copies by title: Setup fills the title and class lists through
 * PrintDialogList, each with "<Alle>", and preselects the given values. Execute shows the dialog
 * and, on OK, TakeChoice copies the selection into TitelID, Klasse and SortID.
 */
#include "reports/fPrintAusleihenTitel.h"

#include "ui_fPrintAusleihenTitel.h"

#include "base/version.h"
#include "reports/printdialoglists.h"

TfrmPrintAusleihenTitel::TfrmPrintAusleihenTitel(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmPrintAusleihenTitel)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(" ") + QStringLiteral(KX_PRODUCT_NAME));
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPrintAusleihenTitel::~TfrmPrintAusleihenTitel()
{
    delete ui;
}

void TfrmPrintAusleihenTitel::SetHeading(const QString &heading)
{
    ui->lbFormular->setText(heading);
}

void TfrmPrintAusleihenTitel::HideKlasse()
{
    ui->lbKlasse->hide();
    ui->cbKlasse->hide();
}

void TfrmPrintAusleihenTitel::Setup(int aTID, const QString &aKlasse)
{
    const QString alle = QStringLiteral("<Alle>");
    ui->cbTitel->clear();
    ui->cbTitel->addItems(PrintDialogList(QStringLiteral("Titel"), QStringLiteral("ID"), alle));
    // A title number that is not in the list makes findText return -1, which max turns into index
    // 0, the first entry.
    ui->cbTitel->setCurrentIndex(std::max(0, int(ui->cbTitel->findText(QString::number(aTID)))));
    ui->cbKlasse->clear();
    ui->cbKlasse->addItems(PrintDialogList(QStringLiteral("Benutzer"), QStringLiteral("Klasse"), alle));
    ui->cbKlasse->setCurrentIndex(aKlasse.isEmpty() ? 0 : std::max(0, int(ui->cbKlasse->findText(aKlasse))));
    ui->cbLMSort->setCurrentIndex(0);
}

void TfrmPrintAusleihenTitel::TakeChoice()
{
    TitelID = PrintDialogNumber(ui->cbTitel->currentText());
    Klasse = ui->cbKlasse->currentText();
    // currentIndex is -1 for an empty sort list, and SortID is then 0.
    SortID = std::max(0, ui->cbLMSort->currentIndex());
}

bool TfrmPrintAusleihenTitel::Execute(int aTID, const QString &aKlasse)
{
    Setup(aTID, aKlasse);
    if (exec() != QDialog::Accepted) {
        // Only Klasse is cleared on cancel; TitelID and SortID keep their earlier values.
        Klasse.clear();
        return false;
    }
    TakeChoice();
    return true;
}
