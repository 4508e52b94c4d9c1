/*
 * Imports pupil photos from a chosen folder through TQVFotoImport. Execute hides the result
 * widgets, reads the last folder from the options store and creates the importer on the pupil
 * connection. It then runs the dialog modally, stores the folder again and drops the importer. The
 * folder button lists the picture files through listFolder and shows the import button when any
 * exist. The import loop works through m_files one file at a time. It shares m_running and m_stop
 * with reject and eventFilter, so Escape can stop it between two files.
 */
#include "pupils/fImportFotosSchueler.h"

#include "ui_fImportFotosSchueler.h"

#include "domain/qveinstellungen.h"
#include "domain/tablerules.h"
#include "firebird/fberror.h"
#include "pupils/fotoimport.h"
#include "pupils/pupilmaintenance.h"
#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace {

// The section and key under which the last picture folder is kept in the database options.
const QString kDatei = QStringLiteral("DATEI");
const QString kBilderordner = QStringLiteral("Bilderordner");

} // namespace

TfrmImportFotosSchueler::TfrmImportFotosSchueler(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmImportFotosSchueler>())
{
    ui->setupUi(this);
    ui->lbHinweis->setText(TQVFotoImport::HinweisText());
    connect(ui->btBilderordner, &QPushButton::clicked, this, &TfrmImportFotosSchueler::btBilderordnerClick);
    connect(ui->btImport, &QPushButton::clicked, this, &TfrmImportFotosSchueler::btImportClick);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmImportFotosSchueler::~TfrmImportFotosSchueler() = default;

bool TfrmImportFotosSchueler::execute()
{
    setWindowTitle(u' ' + PupilDataProgramName());
    ui->lbErgebnis->setVisible(false);
    ui->lbOrdner->setVisible(false);
    ui->lbListe->setVisible(false);
    ui->btImport->setVisible(false);
    ui->pbFortschritt->setVisible(false);
    ui->imgBild->setVisible(false);
    m_imageDir = OptionsStore ? OptionsStore->ReadDBString(kDatei, kBilderordner, QString()) : QString();
    try {
        if (kx::db::FbConnection *db = PupilDataConnection())
            m_import = std::make_unique<TQVFotoImport>(*db);
    } catch (const kx::db::FbError &) {
        m_import.reset();
    }
    if (!m_import) {
        QMessageBox box(QMessageBox::NoIcon, PupilDataProgramName(),
                        QStringLiteral("Fehler beim Öffnen der Schülertabelle"), QMessageBox::Ok, this);
        box.exec();
    }
    // The close button is connected to accept, so ok is true only when the dialog is closed with
    // it. Escape or closing the window goes through reject.
    const bool ok = exec() == QDialog::Accepted;
    // The folder is written back whether or not the dialog was accepted.
    if (OptionsStore && !PupilDataReadOnly())
        OptionsStore->WriteDBString(kDatei, kBilderordner, m_imageDir);
    m_import.reset();
    return ok;
}

void TfrmImportFotosSchueler::reject()
{
    // Escape stops a running import after its current file; the window stays
    if (m_running) {
        m_stop = true;
        return;
    }
    QDialog::reject();
}

bool TfrmImportFotosSchueler::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed application-wide only while an import runs. It swallows Escape, so
    // the key cannot close or reach any window, and only sets the stop flag.
    if (m_running && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_stop = true;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmImportFotosSchueler::listFolder(const QString &folder)
{
    m_files = TQVFotoImport::Bilddateien(folder);
    ui->lbOrdner->setText(QDir::toNativeSeparators(folder));
    ui->lbOrdner->setVisible(true);
    // With an empty folder the import button stays hidden, because btBilderordnerClick hid it
    // before the chooser opened.
    if (m_files.isEmpty()) {
        ui->lbErgebnis->setText(
            QStringLiteral("In diesem Ordner sind keine Bilddateien (JPG, JPEG, BMP, TIF, PNG)."));
        ui->lbErgebnis->setVisible(true);
        return;
    }
    ui->lbErgebnis->setText(QString::number(m_files.size()) + QStringLiteral(" Bilddateien gefunden"));
    ui->lbErgebnis->setVisible(true);
    ui->btImport->setVisible(true);
}

void TfrmImportFotosSchueler::btBilderordnerClick()
{
    // The old listing is cleared first, so cancelling the chooser leaves no stale import button or
    // file list.
    m_files.clear();
    ui->btImport->setVisible(false);
    ui->lbErgebnis->setVisible(false);
    ui->lbOrdner->setVisible(false);
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Bilderordner auswählen"),
                                                             m_imageDir, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    m_imageDir = folder;
    listFolder(folder);
}

void TfrmImportFotosSchueler::btImportClick()
{
    if (PupilDataReadOnly()) {
        QMessageBox box(QMessageBox::NoIcon, PupilDataProgramName(), tablerules::ReadOnlyText(),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (!m_import || m_files.isEmpty())
        return;
    // The bar counts files. For example, with 40 files its range is 0 to 40 and it advances by one
    // after each file, whatever that file's outcome.
    ui->pbFortschritt->setRange(0, int(m_files.size()));
    ui->pbFortschritt->setValue(0);
    ui->pbFortschritt->setVisible(true);
    ui->btBilderordner->setEnabled(false);
    ui->btImport->setEnabled(false);
    ui->btSchliessen->setEnabled(false);
    ui->lbListe->clear();
    ui->lbErgebnis->setVisible(false);
    ui->imgBild->setVisible(true);
    m_running = true;
    m_stop = false;
    // The filter must be removed again after the loop; the flags and buttons are restored in the
    // same place.
    qApp->installEventFilter(this);
    int imported = 0;
    int unmatched = 0;
    int failed = 0;
    QString reason;
    int done = 0;
    for (const QString &file : std::as_const(m_files)) {
        const TQVFotoZeile r = m_import->Importieren(m_imageDir, file);
        switch (r.outcome) {
        case TQVFotoZeile::Imported: {
            ++imported;
            ui->lbListe->addItem(r.zeile);
            QPixmap shown;
            // The preview is loaded from the file itself. A file Qt cannot load clears the preview
            // instead of keeping the previous picture.
            shown.load(QDir(m_imageDir).filePath(file));
            ui->imgBild->setPixmap(shown.isNull() ? QPixmap()
                                                  : shown.scaled(ui->imgBild->size(), Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation));
            break;
        }
        case TQVFotoZeile::Failed:
            ++failed;
            // Only the last failure's reason is kept. For example, with three failures the message
            // shows the count 3 and the reason of the third.
            reason = r.fehler;
            break;
        // Every other outcome counts as a file without a matching pupil, or one that could not be
        // read.
        default:
            ++unmatched;
            break;
        }
        // done includes the file during which Escape was pressed. For example, a stop during file
        // 5 of 40 reports "abgebrochen nach 5 von 40 Dateien".
        ui->pbFortschritt->setValue(++done);
        // the window repaints and Escape is seen between two files
        QCoreApplication::processEvents();
        if (m_stop)
            break;
    }
    qApp->removeEventFilter(this);
    m_running = false;
    ui->btBilderordner->setEnabled(true);
    ui->btImport->setEnabled(true);
    ui->btSchliessen->setEnabled(true);
    ui->pbFortschritt->setVisible(false);
    ui->imgBild->setVisible(false);
    ui->imgBild->clear();
    QApplication::beep();
    // Failed files are left out of this summary and reported separately in the warning below.
    QString text = QString::number(imported) + QStringLiteral(" Bilder importiert");
    if (unmatched > 0)
        text += QStringLiteral(", ") + QString::number(unmatched) +
                QStringLiteral(" Dateien ohne passenden Schüler oder nicht lesbar");
    if (m_stop)
        text += QStringLiteral(" (abgebrochen nach ") + QString::number(done) + QStringLiteral(" von ") +
                QString::number(m_files.size()) + QStringLiteral(" Dateien)");
    ui->lbErgebnis->setText(text);
    ui->lbErgebnis->setVisible(true);
    // The list of imported rows is shown only when at least one picture was imported.
    ui->lbListe->setVisible(ui->lbListe->count() > 0);
    if (failed > 0)
        ShowTaskMessage(this, QStringLiteral("Schülerfotos importieren"),
                        QString::number(failed) +
                            QStringLiteral(" Bilder konnten nicht gespeichert werden.<br><br>") +
                            reason.toHtmlEscaped(),
                        QStringLiteral("W"));
}
