/*
 * Edits the network database login record in a modal dialog. The constructor fills the engine
 * combo box from TQVDBServerLoginRules and wires its index changes to engineChanged, which shows
 * or hides the access fields and the save button. execute copies the record into the edit fields
 * and runs the dialog. When the dialog is accepted with a usable engine, it replaces the record
 * with what TQVDBServerLoginRules::Accept builds from the typed texts. EditDBServerLogin runs this
 * against the global DBServerLogin.
 */
#include "ui/fQVDBServerLoginDaten.h"

#include "base/version.h"
#include "domain/serverlogin.h"
#include "ui/screenfit.h"
#include "ui/taskdialog.h"

#include "ui_fQVDBServerLoginDaten.h"

TfrmQVDBServerLoginDaten::TfrmQVDBServerLoginDaten(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVDBServerLoginDaten)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(" ") + QStringLiteral(KX_PRODUCT_NAME));
    ui->cbDatenbanksystem->clear();
    ui->cbDatenbanksystem->addItems(TQVDBServerLoginRules::EngineItems());
    connect(ui->cbDatenbanksystem, &QComboBox::currentIndexChanged, this,
            &TfrmQVDBServerLoginDaten::engineChanged);
    ui->cbDatenbanksystem->setCurrentIndex(0);
    // Called directly because the signal is connected after the items are added, so
    // setCurrentIndex(0) on a box already at index 0 emits nothing. Without this call the label,
    // panel and save button would keep their designer state.
    engineChanged(0);
}

TfrmQVDBServerLoginDaten::~TfrmQVDBServerLoginDaten()
{
    delete ui;
}

void TfrmQVDBServerLoginDaten::engineChanged(int index)
{
    const bool usable = TQVDBServerLoginRules::EngineUsable(index);
    ui->lbDatenbanksystem->setText(ui->cbDatenbanksystem->itemText(index));
    ui->pnZugang->setVisible(usable);
    ui->btSpeichern->setEnabled(usable);
}

bool TfrmQVDBServerLoginDaten::execute(TDBServerLogin &login)
{
    ui->eServer->setText(login.Server);
    ui->ePort->setText(QString::number(login.Port));
    ui->eDatenbankname->setText(login.DBName);
    ui->eBenutzername->setText(login.DBUser);
    ui->ePasswort->setText(login.DBPassword);
    if (parentWidget())
        CentreWindowOnScreen(this, parentWidget()->window()->frameGeometry());
    // Usability is checked again after exec, so login is replaced only for a usable engine and
    // stays unchanged otherwise.
    if (exec() != QDialog::Accepted ||
        !TQVDBServerLoginRules::EngineUsable(ui->cbDatenbanksystem->currentIndex()))
        return false;
    login = TQVDBServerLoginRules::Accept(ui->eServer->text(), ui->ePort->text(), ui->eDatenbankname->text(),
                                          ui->eBenutzername->text(), ui->ePasswort->text());
    return true;
}

bool EditDBServerLogin(QWidget *owner)
{
    TfrmQVDBServerLoginDaten dialog(DialogOwnerWindow(owner));
    return dialog.execute(DBServerLogin);
}
