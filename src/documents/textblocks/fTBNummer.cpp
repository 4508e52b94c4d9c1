/*
 * Asks for one or more text-block codes for a given collection. Each edit is passed through
 * TextBlockCodeEntry and written back only when the mapping changed it. OK is enabled only while
 * the mapped text is not empty. execute resets the field and the button before each showing, so
 * one instance can be shown again, and code() reads the field after the dialog closes.
 */
#include "documents/textblocks/fTBNummer.h"

#include "base/textblocktext.h"

#include "ui_fTBNummer.h"

TfrmTBNummer::TfrmTBNummer(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBNummer)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->edKuerzel, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString mapped = TextBlockCodeEntry(text);
        if (mapped != text) {
            // The cursor position is read before setText, because setText moves the cursor to the
            // end; restoring it lets the user keep typing in the middle of the codes.
            const int pos = ui->edKuerzel->cursorPosition();
            ui->edKuerzel->setText(mapped);
            ui->edKuerzel->setCursorPosition(pos);
        }
        ui->btOK->setEnabled(!mapped.isEmpty());
    });
    connect(ui->edKuerzel, &QLineEdit::returnPressed, this, [this] {
        // Enter on an empty field does nothing, which matches the disabled OK button.
        if (!ui->edKuerzel->text().isEmpty())
            accept();
    });
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTBNummer::~TfrmTBNummer()
{
    delete ui;
}

bool TfrmTBNummer::execute(int collection)
{
    ui->btOK->setEnabled(false);
    ui->edKuerzel->clear();
    ui->edKuerzel->setFocus();
    ui->lbSammlung->setText(QStringLiteral("Bausteinsammlung Nr. ") + QString::number(collection));
    // Even when the dialog is accepted, an empty code counts as no choice.
    return exec() == QDialog::Accepted && !code().isEmpty();
}

QString TfrmTBNummer::code() const
{
    return ui->edKuerzel->text();
}

void TfrmTBNummer::hideHint()
{
    ui->lbHinweis->clear();
}
