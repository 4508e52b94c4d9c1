#include "ui/fQVPasswordGetSQLite.h"

#include "base/version.h"
#include "domain/sqlitefile.h"
#include "ui/taskdialog.h"

#include "ui_fQVPasswordGetSQLite.h"

#include <QtCore/QFileInfo>

TfrmQVPasswordGetSQLite::TfrmQVPasswordGetSQLite(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVPasswordGetSQLite)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(KX_PRODUCT_NAME));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TfrmQVPasswordGetSQLite::~TfrmQVPasswordGetSQLite()
{
    delete ui;
}

QString TfrmQVPasswordGetSQLite::execute(const QString &fileName)
{
    ui->lbDatei->setText(QFileInfo(fileName).fileName());
    ui->edKennwort->clear();
    ui->edKennwort->setFocus();
    if (exec() != QDialog::Accepted)
        return SQLitePasswordCancelled();
    return ui->edKennwort->text();
}

QString GetSQLitePassword(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile() || SQLiteFileOpens(fileName))
        return QString();
    TfrmQVPasswordGetSQLite prompt(DialogOwnerWindow(nullptr));
    return prompt.execute(fileName);
}
