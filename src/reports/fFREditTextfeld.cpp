/*
 * A modal memo editor: setTitle and setText fill the label and the plain-text memo before execute,
 * and text reads the memo back afterwards, with line breaks kept as plain newlines.
 */
#include "reports/fFREditTextfeld.h"

#include "ui_fFREditTextfeld.h"

#include <QtGui/QTextCursor>

TfrmFREditTextfeld::TfrmFREditTextfeld(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmFREditTextfeld)
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFREditTextfeld::~TfrmFREditTextfeld()
{
    delete ui;
}

void TfrmFREditTextfeld::setTitle(const QString &title)
{
    ui->lbTitle->setText(title);
}

void TfrmFREditTextfeld::setText(const QString &text)
{
    ui->eMemo->setPlainText(text);
}

QString TfrmFREditTextfeld::text() const
{
    return ui->eMemo->toPlainText();
}

bool TfrmFREditTextfeld::execute()
{
    ui->eMemo->setFocus();
    // The caret goes to the end so that typing continues after the existing text instead of at its
    // start.
    QTextCursor c = ui->eMemo->textCursor();
    c.movePosition(QTextCursor::End);
    ui->eMemo->setTextCursor(c);
    return exec() == QDialog::Accepted;
}
