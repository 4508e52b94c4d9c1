/*
 * Runs the rename dialog for one area. execute fills the combo box with the store's areas and
 * selects the given old name. The button state is recomputed whenever either field changes. Only a
 * click on Ausführen copies the trimmed names into BezeichnungAlt and BezeichnungNeu.
 */
#include "documents/textblocks/fBereichRename.h"

#include "documents/textblocks/textblockrules.h"
#include "domain/textblocks/textblockstore.h"

#include "ui_fBereichRename.h"

TfrmBereichRename::TfrmBereichRename(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmBereichRename)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Picking an old name from the list empties the new-name field, so a name typed for another
    // area is not carried over.
    connect(ui->cbAlt, &QComboBox::activated, this, [this](int) {
        ui->edNeu->clear();
        ui->edNeu->setFocus();
        updateButton();
    });
    connect(ui->cbAlt, &QComboBox::currentTextChanged, this, &TfrmBereichRename::updateButton);
    connect(ui->edNeu, &QLineEdit::textChanged, this, &TfrmBereichRename::updateButton);
    connect(ui->btAusfuehren, &QPushButton::clicked, this, [this] {
        BezeichnungAlt = ui->cbAlt->currentText().trimmed();
        BezeichnungNeu = ui->edNeu->text().trimmed();
        accept();
    });
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmBereichRename::~TfrmBereichRename()
{
    delete ui;
}

void TfrmBereichRename::updateButton()
{
    ui->btAusfuehren->setEnabled(TBRenameAllowed(ui->cbAlt->currentText(), ui->edNeu->text()));
}

bool TfrmBereichRename::execute(const QString &oldName)
{
    ui->lbTitel->setText(TextBlockStore->Gruppenbezeichnung + QStringLiteral(" umbenennen"));
    // A cancelled run leaves BezeichnungAlt as oldName and BezeichnungNeu empty.
    BezeichnungAlt = oldName;
    BezeichnungNeu.clear();
    ui->cbAlt->clear();
    ui->cbAlt->addItems(TextBlockStore->Bereiche);
    // An oldName missing from the store's areas is put at index 0 so it can still be selected;
    // e.g. areas [A, B] with oldName C become [C, A, B].
    if (ui->cbAlt->findText(oldName) < 0)
        ui->cbAlt->insertItem(0, oldName);
    ui->cbAlt->setCurrentIndex(ui->cbAlt->findText(oldName));
    ui->edNeu->clear();
    updateButton();
    ui->edNeu->setFocus();
    return exec() == QDialog::Accepted;
}
