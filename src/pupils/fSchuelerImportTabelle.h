#pragma once
// "Datenimport - Schülerdaten aus Tabelle einfügen": pupils typed into a grid, pasted from a
// spreadsheet or read from an Excel file, then taken into the pupil table in one step. The
// rules without widgets are in pupils/schuelertabelle.h.

#include <QtWidgets/QDialog>

class QMenu;

namespace Ui {
class TfrmSchuelerImportTabelle;
}

class TfrmSchuelerImportTabelle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuelerImportTabelle(QWidget *parent = nullptr);
    ~TfrmSchuelerImportTabelle() override;
    int Execute();

    // The grid's data rows as texts (the rows the dialog shows).
    QList<QStringList> GridRows() const;
    // Pastes tab-separated text from the current cell on (the clipboard's part of the paste).
    void PasteText(const QString &text);

private:
    void CellLeft(int row, int column);
    void NormalizeAll();
    void btImportClipboardClick();
    void KlasseFuerAlle();
    void CopyToClipboard();
    void SaveExcel();
    void LoadExcel();
    void btnImportClick();
    void btHelpClick();
    void setCell(int row, int column, const QString &text);

    Ui::TfrmSchuelerImportTabelle *ui;
    QMenu *m_menu = nullptr;
    QString m_schulform, m_stufe, m_klasse;
    bool m_filling = false;
};
