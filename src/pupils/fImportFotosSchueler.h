#pragma once
// The photo import "Schülerfotos importieren" (TfrmImportFotosSchueler): " Bilderordner
// auswählen" lists the picture files of a folder, " Datenimport starten" stores each picture
// in the pupil its file names and lists what it stored; Escape stops after the current file
// (rules in fotoimport.h). The folder is kept in the setting "DATEI" / "Bilderordner".

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmImportFotosSchueler;
}

class TQVFotoImport;

class TfrmImportFotosSchueler : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportFotosSchueler(QWidget *parent = nullptr);
    ~TfrmImportFotosSchueler() override;

    // Shows the dialog modally; true when closed with "&Schließen".
    bool execute();

    // The picture files listed (tests).
    QStringList Dateien() const { return m_files; }

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btBilderordnerClick();
    void btImportClick();
    void listFolder(const QString &folder);

    std::unique_ptr<Ui::TfrmImportFotosSchueler> ui;
    std::unique_ptr<TQVFotoImport> m_import;
    QString m_imageDir;
    QStringList m_files;
    bool m_running = false;
    bool m_stop = false;
};
