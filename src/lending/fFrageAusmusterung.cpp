/*
 * Asks whether a copy is retired or kept in use, preselecting the remembered answer, and returns 1
 * or 2, or -1 when cancelled.
 */
#include "lending/fFrageAusmusterung.h"

#include "ui_fFrageAusmusterung.h"

TfrmFrageAusmusterung::TfrmFrageAusmusterung(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmFrageAusmusterung>())
{
    ui->setupUi(this);
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFrageAusmusterung::~TfrmFrageAusmusterung() = default;

int TfrmFrageAusmusterung::execute(const QString &text, int remembered)
{
    ui->lb1->setText(text);
    // Only 2 preselects keep using; any other value preselects retire.
    if (remembered == 2)
        ui->rbWeiterverwendung->setChecked(true);
    else
        ui->rbAusmusterung->setChecked(true);
    if (exec() != QDialog::Accepted)
        return -1;
    return ui->rbAusmusterung->isChecked() ? 1 : 2;
}
