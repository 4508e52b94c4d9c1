/*
 * Collects the export choices. execute fills the collection, area and rating lists from the
 * text-block store, each headed by the TBAlle entry, and runs the dialog. speichern then asks for
 * the target file. Only when a file is chosen does it copy the remaining choices into the public
 * fields and accept. The folder of the chosen file is kept in a file-level variable for later runs
 * in the same process.
 */
#include "documents/textblocks/fDLGTBExport.h"

#include "base/qvfile.h"
#include "documents/textblocks/textblockicons.h"
#include "documents/textblocks/textblockrules.h"
#include "domain/textblocks/textblockstore.h"

#include "ui_fDLGTBExport.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace {

QString s_folder; // the folder of the last file chosen in this run

// Turns the collection combo text into an ID; any text that is not a whole number, such as the
// TBAlle entry, gives 0.
int collectionOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TfrmDLGTBExport::TfrmDLGTBExport(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmDLGTBExport)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->chkNurMarkierte, &QCheckBox::toggled, this, [this](bool on) {
        ui->chkNurMarkierte->setIcon(on ? QIcon(TextBlockStarPixmap()) : QIcon());
    });
    connect(ui->btSpeichern, &QPushButton::clicked, this, &TfrmDLGTBExport::speichern);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmDLGTBExport::~TfrmDLGTBExport()
{
    delete ui;
}

void TfrmDLGTBExport::speichern()
{
    SammlungID = collectionOf(ui->cbSammlung->currentText());
    // The first save dialog of a run opens in GetFileDialogDir(); later ones open in the folder of
    // the file last chosen.
    const QString folder = s_folder.isEmpty() ? GetFileDialogDir() : s_folder;
    QFileDialog dlg(this, QStringLiteral("Textbausteindatei speichern unter..."),
                    JoinPath(folder, TBExportFileName(SammlungID)), TBExportFileFilter());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // A file name typed without a suffix gets .tbs appended.
    dlg.setDefaultSuffix(QStringLiteral("tbs"));
    // Cancelling the file dialog keeps the export dialog open; only SammlungID has been
    // overwritten by then.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    ExportFile = dlg.selectedFiles().constFirst();
    s_folder = QFileInfo(ExportFile).absolutePath();
    Fachbereich = ui->cbBereich->currentText().trimmed();
    // The rating is the combo index: 0 is the TBAlle entry, 1 to 9 the ratings of the same number.
    Wertungsstufe = ui->cbWertung->currentIndex();
    NurMarkierte = ui->chkNurMarkierte->isChecked();
    accept();
}

bool TfrmDLGTBExport::execute(const QString &area)
{
    TQVTextbausteine &store = *TextBlockStore;
    Fachbereich = area;
    ui->cbSammlung->clear();
    ui->cbSammlung->addItem(TBAlle());
    ui->cbSammlung->addItems(TBCollectionChoices(store.Sammlungen));
    // Preselects the store's current collection by its number; when no entry matches, the TBAlle
    // entry at index 0 is chosen.
    const int s = ui->cbSammlung->findText(QString::number(store.ASammlungID));
    ui->cbSammlung->setCurrentIndex(s >= 0 ? s : 0);
    ui->lbBereich->setText(store.Gruppenbezeichnung);
    ui->cbBereich->clear();
    ui->cbBereich->addItem(TBAlle());
    ui->cbBereich->addItems(store.Bereiche);
    // An area not in the list falls back to the TBAlle entry, while Fachbereich keeps the given
    // area until speichern overwrites it.
    const int a = ui->cbBereich->findText(area);
    ui->cbBereich->setCurrentIndex(a >= 0 ? a : 0);
    ui->cbWertung->clear();
    ui->cbWertung->addItem(TBAlle());
    for (int i = 1; i <= 9; ++i)
        ui->cbWertung->addItem(QString::number(i));
    ui->chkNurMarkierte->setChecked(false);
    ui->cbBereich->setFocus();
    return exec() == QDialog::Accepted;
}
