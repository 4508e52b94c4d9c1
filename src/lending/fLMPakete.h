#pragma once
// The package window (TfrmLMPakete): the packages in number order, the data dialog, the
// standard packages 1 to 13, the print menu and the additional functions (rebuild, take-over
// of the old package file). The rules are in TQVLMPaketeWindow (lending/lmpaketewindow.h).

#include "ui/services/lendingservices.h"
#include "lending/lmpaketewindow.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;

namespace kx::db {
class FbTableModel;
}

namespace Ui {
class TfrmLMPakete;
}

class TfrmLMPakete : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmLMPakete(QWidget *owner = nullptr);
    ~TfrmLMPakete() override;

    void setPlacement(const QRect &geometry) override;
    // True when closed with "Schließen" (the title index rebuilt when a package was written).
    bool execute() override;

    TQVLMPaketeWindow &rules() { return m_rules; }

private:
    void bearbeiten();
    void showZusatz(const QPoint &globalPos);
    void print(const std::function<void(int nr)> &routine);
    void syncCurrent();

    std::unique_ptr<Ui::TfrmLMPakete> ui;
    TQVLMPaketeWindow m_rules;
    kx::db::FbTableModel *m_model = nullptr;
    QMenu *m_print = nullptr;
    QMenu *m_zusatz = nullptr;
    QAction *m_alte = nullptr;
};
