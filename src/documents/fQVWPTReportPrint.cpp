/*
 * Runs the print-range dialog: Print accepts and Cancel rejects, execute reports acceptance, and
 * allRecords and oneJob read the radio choice and the check box afterwards. The print-job check
 * box is visible only while the all-records choice is checked.
 */
#include "documents/fQVWPTReportPrint.h"

#include "domain/qvprog.h"

#include "ui_fQVWPTReportPrint.h"

TfrmQVWPTReportPrint::TfrmQVWPTReportPrint(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVWPTReportPrint)
{
    ui->setupUi(this);
    ui->lbFilter->hide();
    connect(ui->btPrint, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->rbAll, &QRadioButton::toggled, this, [this] { updateJobBox(); });
    connect(ui->rbAktuell, &QRadioButton::toggled, this, [this] { updateJobBox(); });
    // Both radio buttons' toggled signals and this first call keep the job box's visibility in
    // step with the choice.
    updateJobBox();
}

TfrmQVWPTReportPrint::~TfrmQVWPTReportPrint()
{
    delete ui;
}

void TfrmQVWPTReportPrint::updateJobBox()
{
    // the job box belongs to the serial print
    ui->cbPrintjob->setVisible(ui->rbAll->isChecked());
}

bool TfrmQVWPTReportPrint::execute()
{
    setWindowTitle(ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis"));
    return exec() == QDialog::Accepted;
}

bool TfrmQVWPTReportPrint::allRecords() const
{
    return ui->rbAll->isChecked();
}

bool TfrmQVWPTReportPrint::oneJob() const
{
    return ui->cbPrintjob->isChecked();
}
