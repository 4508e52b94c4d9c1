#pragma once
// The table window of the text blocks, "Textbausteinsammlung bearbeiten": the blocks of one
// collection filtered by area and rating, with new, edit, copy, delete, mark, move, rename,
// import, export and print. Commands that change blocks ask for the administrator password and
// are disabled in a read-only school; marking and the sample collection ask for neither.

#include <QtWidgets/QDialog>

#include <functional>

class QMenu;
class QMenuBar;
class QTableWidget;

namespace Ui {
class TfrmTBTabelle;
}

class TfrmTBTabelle : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBTabelle(QWidget *parent = nullptr);
    ~TfrmTBTabelle() override;

    // Prepares and shows the window modally.
    void execute();
    // Prepares the window without showing it (the steps of execute before the modal loop).
    void prepare();

    QTableWidget *grid() const;
    QMenuBar *menuBar() const { return m_menuBar; }
    QString statusText() const;
    // The ID of the block of the selected row; -1 when none.
    int FTBID = -1;
    // The sample collection in the program folder (may not exist: the embedded one is used).
    QString FMusterbausteindatei;

    // Reloads the grid from the filter boxes.
    void loadGrid();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillFilters();
    bool takeSelected();
    bool writable(bool askPassword);
    void cmdNew();
    void cmdEdit();
    void cmdCopy();
    void cmdDelete(bool ask);
    void cmdMark();
    void cmdImportFile();
    void cmdImportTable();
    void cmdImportSample();
    void cmdExport();
    void cmdRenameArea();
    void cmdMove();
    void cmdDeleteCollection();
    void cmdDeleteArea();
    void cmdDeleteMarked();
    void cmdPrint();
    void selectLevel(int level);
    void afterEdit(bool saved);
    void runGuarded(const std::function<void()> &work);

    Ui::TfrmTBTabelle *ui;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_mnuBearbeiten = nullptr;
    QMenu *m_mnuImport = nullptr;
    QMenu *m_mnuLoeschen = nullptr;
    QString m_openFolder;
    bool m_ctrlRelease = false;
};
