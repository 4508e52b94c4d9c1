/*
 * A modal search dialog with three inputs, of which at most one holds text. execute prefills the
 * copy number from SuchLMNr, and on OK writes the trimmed inputs back into the three public
 * fields.
 */
#include "catalog/fSuchenLMExemplar.h"

#include "ui_fSuchenLMExemplar.h"

#include <QtWidgets/QPushButton>

TfrmSuchenLMExemplar::TfrmSuchenLMExemplar(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmSuchenLMExemplar>())
{
    m_ui->setupUi(this);
    m_ui->bbButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(m_ui->bbButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->bbButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QLineEdit *edits[] = {m_ui->eLMNr, m_ui->eSerienNr, m_ui->eTitel};
    for (QLineEdit *e : edits) {
        // at most one search text: typing into one input empties the others
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            for (QLineEdit *other : {m_ui->eLMNr, m_ui->eSerienNr, m_ui->eTitel}) {
                if (other != e)
                    other->clear();
            }
        });
        connect(e, &QLineEdit::returnPressed, this, &QDialog::accept);
    }
}

TfrmSuchenLMExemplar::~TfrmSuchenLMExemplar() = default;

bool TfrmSuchenLMExemplar::execute()
{
    m_ui->eLMNr->setText(SuchLMNr);
    m_ui->eLMNr->setFocus();
    // The cursor goes to the end so typing continues the earlier number.
    m_ui->eLMNr->setCursorPosition(int(SuchLMNr.size()));
    if (exec() == QDialog::Accepted) {
        SuchLMTitel = m_ui->eTitel->text().trimmed();
        SuchLMNr = m_ui->eLMNr->text().trimmed();
        SuchSerienNr = m_ui->eSerienNr->text().trimmed();
        return true;
    }
    // Cancel empties SuchLMNr and SuchSerienNr but leaves SuchLMTitel as it was.
    SuchLMNr.clear();
    SuchSerienNr.clear();
    return false;
}
