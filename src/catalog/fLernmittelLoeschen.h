#pragma once
// The deletion window " Daten löschen" (TfrmLernmittelLoeschen) for one title: delete the
// title, the retired copies, a range or all copies of the title, retire a range or the worn-out
// copies. The rules are in TQVLernmittelLoeschen (catalog/stockretirement.h).

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLernmittelLoeschen;
}

class TfrmLernmittelLoeschen : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLernmittelLoeschen(QWidget *parent = nullptr);
    ~TfrmLernmittelLoeschen() override;

    // True only after the title was deleted; "Schließen" gives false.
    bool Execute(int titelID, int exemplarID);
    Ui::TfrmLernmittelLoeschen *ui() const { return m_ui.get(); }

private:
    int from() const;
    int to() const;
    int title() const;

    std::unique_ptr<Ui::TfrmLernmittelLoeschen> m_ui;
    int m_titelID = -1;
};
