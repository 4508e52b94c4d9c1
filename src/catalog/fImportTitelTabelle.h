#pragma once
// The table import of titles "Datenimport - Titeldaten aus Tabelle einfügen"
// (TfrmImportTitelTabelle): a 13-column grid filled by hand or pasted from the clipboard, taken
// over into the school's titles. The rules are in TQVTitleTable (catalog/titletable.h).

#include "catalog/titletable.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;
namespace Ui {
class TfrmImportTitelTabelle;
}

class TfrmImportTitelTabelle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportTitelTabelle(QWidget *parent = nullptr);
    ~TfrmImportTitelTabelle() override;

    bool Execute();
    // "Einfügen aus Zwischenablage": asks, then pastes the clipboard's table at the current
    // cell (the grid grows when the rows do not fit).
    bool Einfuegen();
    // "Daten in Zwischenablage kopieren".
    void Kopieren();
    // "Übernehmen": asks, writes, shows the protocol.
    bool Uebernehmen();
    // The paste itself (the clipboard's text) at the row and column given; the number of rows
    // left out because the grid cannot grow beyond TQVTitleTable::kMaxRows (the rows of the
    // text go to pasted).
    int PasteText(const QString &text, int row, int column, int *pasted = nullptr);
    // The grid's cells, row by row (every row, empty ones too).
    QList<QStringList> cells() const;
    const TQVTitleImportResult &lastResult() const { return m_last; }
    Ui::TfrmImportTitelTabelle *ui() const { return m_ui.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmImportTitelTabelle> m_ui;
    QMenu *m_menu = nullptr;
    TQVTitleImportResult m_last;
};
