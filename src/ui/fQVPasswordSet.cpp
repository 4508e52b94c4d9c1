/*
 * Collects a new database password typed twice. Both text fields notify updateOk, which enables OK
 * only while PasswordsMatch holds. execute clears the fields and FPassword, runs the dialog and,
 * on OK, copies the first field into FPassword.
 */
#include "ui/fQVPasswordSet.h"

#include "base/version.h"
#include "domain/qvprog.h"

#include "ui_fQVPasswordSet.h"

TfrmQVPasswordSet::TfrmQVPasswordSet(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVPasswordSet)
{
    ui->setupUi(this);
    setWindowTitle(ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->edPassword1, &QLineEdit::textChanged, this, &TfrmQVPasswordSet::updateOk);
    connect(ui->edPassword2, &QLineEdit::textChanged, this, &TfrmQVPasswordSet::updateOk);
    updateOk();
}

TfrmQVPasswordSet::~TfrmQVPasswordSet()
{
    delete ui;
}

void TfrmQVPasswordSet::updateOk()
{
    ui->btnOK->setEnabled(PasswordsMatch(ui->edPassword1->text(), ui->edPassword2->text()));
}

bool TfrmQVPasswordSet::execute(const QString &ATitel)
{
    ui->lbTitel->setText(ATitel);
    ui->edPassword1->clear();
    ui->edPassword2->clear();
    updateOk();
    ui->edPassword1->setFocus();
    FPassword.clear();
    if (exec() != QDialog::Accepted)
        return false;
    FPassword = ui->edPassword1->text();
    // The fields are emptied after the copy so the typed text remains only in FPassword.
    ui->edPassword1->clear();
    ui->edPassword2->clear();
    return true;
}
