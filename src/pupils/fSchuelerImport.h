#pragma once
// The pupil import "Datenimport - Schülerstammdaten": a source is read into the private staging
// table (pupils/import/pupilstaging.h), shown in the preview, filtered and marked there, and the
// marked rows (or one) are taken into the pupil table (pupils/import/pupiltakeover.h). The rules
// without widgets are in pupils/schuelerimport.h.

#include "pupils/import/pupilstaging.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmSchuelerImport;
}

class TfrmSchuelerImport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuelerImport(QWidget *parent = nullptr);
    ~TfrmSchuelerImport() override;

    // Shows the dialog; true when it was closed with "Schließen" (the chosen source and folder
    // are then kept in the school's settings).
    bool execute(const QString &importFile = QString());

    // What the bottom line counts since the last read.
    int AnzahlImportOK() const { return m_ok; }
    int AnzahlImportFehler() const { return m_refused; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void UpdateAnzeige();
    void btImportFileSelectClick();
    void btAbgangClick();
    void ReadSource(const QString &fileName);
    void FillFilterCombos();
    TQVStagingFilter CurrentFilter() const;
    void LoadPreview();
    void MarkAll(bool mark);
    void ImportRows(bool allMarked);
    void AddNotes(const QStringList &notes);
    void CellChanged(int row, int column);
    void SetBusy(bool busy);
    bool Step(qint64 done, qint64 total);

    Ui::TfrmSchuelerImport *ui;
    std::unique_ptr<TQVPupilStaging> m_staging;
    QString m_importFile;
    QString m_startFolder;
    int m_ok = 0;
    int m_refused = 0;
    bool m_stop = false;
    bool m_filling = false;
    bool m_closedWithButton = false;
    QList<TQVStagingLine> m_lines;
};
