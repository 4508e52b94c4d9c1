/*
 * Shows the DaNiS login dialog prefilled from a TQVDanisLogin and, only on OK, writes the typed
 * values back into it.
 */
#include "pupils/fDanisLogin.h"

#include "ui_fDanisLogin.h"

TfrmDanisLogin::TfrmDanisLogin(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmDanisLogin)
{
    ui->setupUi(this);
    connect(ui->btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDanisLogin::~TfrmDanisLogin()
{
    delete ui;
}

bool TfrmDanisLogin::execute(TQVDanisLogin &login)
{
    ui->edServer->setText(login.server);
    // A port of 0 or less falls back to 3306, the usual MySQL port.
    ui->edPort->setValue(login.port > 0 ? login.port : 3306);
    ui->edDatenbank->setText(login.database);
    ui->edBenutzername->setText(login.user);
    // The password box is emptied before the dialog is shown and again after it is read, so it is
    // never prefilled and does not stay in the widget.
    ui->edKennwort->clear();
    if (exec() != QDialog::Accepted)
        return false;
    // Server, database and user are trimmed; the password is taken exactly as typed.
    login.server = ui->edServer->text().trimmed();
    login.port = ui->edPort->value();
    login.database = ui->edDatenbank->text().trimmed();
    login.user = ui->edBenutzername->text().trimmed();
    login.password = ui->edKennwort->text();
    ui->edKennwort->clear();
    return true;
}
