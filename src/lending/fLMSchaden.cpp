/*
 * Asks, after a damaged or lost return, whether to retire or retire with a replacement claim.
 * Execute preselects the replacement claim each time, runs modally and maps the checked radio
 * button to 1 or 2, or -1 when cancelled. F4 and F5 set their button and close with a signal
 * sound. Space closes with the current choice.
 */
#include "lending/fLMSchaden.h"

#include "ui/qvmessages.h"
#include "ui_fLMSchaden.h"

#include <QtGui/QKeyEvent>

TfrmLMSchaden::TfrmLMSchaden(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmLMSchaden>())
{
    ui->setupUi(this);
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmLMSchaden::~TfrmLMSchaden() = default;

int TfrmLMSchaden::Execute()
{
    ui->rbErsatzpflicht->setChecked(true);
    if (exec() != QDialog::Accepted)
        return -1;
    // Any state other than rbAusmustern checked counts as the replacement claim, 2.
    return ui->rbAusmustern->isChecked() ? 1 : 2;
}

void TfrmLMSchaden::closeWithOk()
{
    // The sound plays only for keyboard closes; the OK button accepts silently.
    PlayWaveResource(QStringLiteral("signal"));
    accept();
}

void TfrmLMSchaden::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F4:
        ui->rbAusmustern->setChecked(true);
        closeWithOk();
        return;
    case Qt::Key_F5:
        ui->rbErsatzpflicht->setChecked(true);
        closeWithOk();
        return;
    case Qt::Key_Space:
        closeWithOk();
        return;
    default:
        QDialog::keyPressEvent(event); // Escape cancels
    }
}
