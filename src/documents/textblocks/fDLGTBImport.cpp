/*
 * Shows where an imported file goes and exposes the choices through getters read after execute
 * returns. collection parses the collection field, area turns the first combo entry into an empty
 * string, and deleteFirst reads the check box. execute resets the area choice and the delete box
 * on every run.
 */
#include "documents/textblocks/fDLGTBImport.h"

#include "documents/textblocks/textblockrules.h"
#include "domain/textblocks/textblockstore.h"

#include "ui_fDLGTBImport.h"

#include <QtCore/QFileInfo>

TfrmDLGTBImport::TfrmDLGTBImport(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmDLGTBImport)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->btWeiter, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDLGTBImport::~TfrmDLGTBImport()
{
    delete ui;
}

bool TfrmDLGTBImport::execute(const QString &file, const QString &displayName)
{
    TQVTextbausteine &store = *TextBlockStore;
    ui->lbDatei->setText(QStringLiteral("aus Datei: ") +
                         (displayName.isEmpty() ? QFileInfo(file).fileName() : displayName));
    // The suggested collection text comes from TBImportCollectionText, given the shown name if
    // there is one (else the file path) and the store's current collection.
    ui->edSammlung->setText(TBImportCollectionText(displayName.isEmpty() ? file : displayName, store.ASammlungID));
    ui->lbBereich->setText(store.Gruppenbezeichnung);
    ui->cbBereich->clear();
    ui->cbBereich->addItem(QStringLiteral("<Angaben aus Datei übernehmen>"));
    ui->cbBereich->addItems(store.Bereiche);
    ui->cbBereich->setCurrentIndex(0);
    ui->chkLoeschen->setChecked(false);
    return exec() == QDialog::Accepted;
}

int TfrmDLGTBImport::collection() const
{
    bool ok = false;
    // Blank or non-numeric text gives 0; e.g. " 12 " gives 12.
    const int n = ui->edSammlung->text().trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString TfrmDLGTBImport::area() const
{
    const QString a = ui->cbBereich->currentText().trimmed();
    // Any text containing '<', such as the first entry, yields an empty area.
    return a.contains(u'<') ? QString() : a;
}

bool TfrmDLGTBImport::deleteFirst() const
{
    return ui->chkLoeschen->isChecked();
}
