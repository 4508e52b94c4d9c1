/*
 * Shows an import's result as a modal dialog with a plain-text message line above a list of
 * protocol lines, closed with acceptance by "OK".
 */
#include "catalog/fImportMessage.h"

#include "ui_fImportMessage.h"

TfrmImportMessage::TfrmImportMessage(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmImportMessage>())
{
    m_ui->setupUi(this);
    m_ui->lbMessage->setTextFormat(Qt::PlainText);
    connect(m_ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmImportMessage::~TfrmImportMessage() = default;

void TfrmImportMessage::setMessage(const QString &text)
{
    // The text is copied before each "\r" becomes "\n", so the caller's string stays unchanged and
    // the plain-text label breaks the line there.
    m_ui->lbMessage->setText(QString(text).replace(u'\r', u'\n'));
}

void TfrmImportMessage::setProtocol(const QStringList &lines)
{
    m_ui->lbProtokoll->clear();
    m_ui->lbProtokoll->addItems(lines);
}

bool TfrmImportMessage::execute()
{
    return exec() == QDialog::Accepted;
}
