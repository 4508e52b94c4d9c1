#pragma once
// "Datenimport - Textbausteine aus Tabelle einfügen": blocks typed into a table of four columns
// (code, area, text, rating) or pasted from a spreadsheet through the clipboard, then taken
// into the current collection. The columns may be moved; each is found by its heading.

#include "documents/textblocks/textblockrules.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmTBImportTabelle;
}

class QTableWidget;

class TfrmTBImportTabelle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBImportTabelle(QWidget *parent = nullptr);
    ~TfrmTBImportTabelle() override;

    void Execute();

    // The parts of the window (tests call them as the buttons do, without the question).
    QTableWidget *grid() const;
    // Puts the clipboard's table into the grid at the current cell and converts the texts.
    void pasteClipboard();
    // Every row with a text gets the area of the first row.
    void areaForAll();
    // Takes the rows over into the store; the number of blocks stored.
    int takeOver();
    // The area typed last in the area column.
    QString NewCode;

private:
    TQVTBTableColumns findColumns() const;
    QList<QStringList> cells() const;

    Ui::TfrmTBImportTabelle *ui;
    bool m_filling = false;
};
