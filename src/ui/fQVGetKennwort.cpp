/*
 * Asks for a password in a modal dialog. execute shows the title only when one is given, uses
 * defaultText for an empty message, and clears and focuses the field. It returns the typed text
 * after OK and an empty string after cancel, so an empty password and a cancel look the same to
 * the caller.
 */
#include "ui/fQVGetKennwort.h"

#include "ui_fQVGetKennwort.h"

TfrmQVGetKennwort::TfrmQVGetKennwort(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVGetKennwort)
{
    ui->setupUi(this);
}

TfrmQVGetKennwort::~TfrmQVGetKennwort()
{
    delete ui;
}

QString TfrmQVGetKennwort::defaultText()
{
    return QStringLiteral("Die gewünschte Funktion ist nur für Personen mit entsprechender Berechtigung "
                          "verfügbar. Bitte geben Sie das gültige Kennwort ein.");
}

QString TfrmQVGetKennwort::execute(const QString &title, const QString &text)
{
    ui->lbTitel->setText(title);
    ui->lbTitel->setVisible(!title.isEmpty());
    ui->lbText->setText(text.isEmpty() ? defaultText() : text);
    ui->edKennwort->clear();
    ui->edKennwort->setFocus();
    if (exec() != QDialog::Accepted)
        return {};
    return ui->edKennwort->text();
}
