/*
 * Asks for a database password in a modal dialog that stays above other windows. execute names the
 * database, clears and focuses the field, and returns the typed text after acceptance and an empty
 * string otherwise.
 */
#include "ui/fQVPasswordGetDB.h"

#include "base/version.h"

#include "ui_fQVPasswordGetDB.h"

TfrmQVPasswordGetDB::TfrmQVPasswordGetDB(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVPasswordGetDB)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(KX_PRODUCT_NAME));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TfrmQVPasswordGetDB::~TfrmQVPasswordGetDB()
{
    delete ui;
}

QString TfrmQVPasswordGetDB::execute(const QString &databaseName)
{
    ui->lbDatenbank->setText(QStringLiteral("Datenbank: ") + databaseName);
    ui->edKennwort->clear();
    ui->edKennwort->setFocus();
    if (exec() != QDialog::Accepted)
        return {};
    return ui->edKennwort->text();
}
