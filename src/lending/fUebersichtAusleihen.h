#pragma once
// The lending overview: the pupils holding lent copies, the chosen pupil's copies, and the
// returns, loan slips, dunning letters, loan contracts and the list print. The rules are in
// TQVUebersichtAusleihen (lending/uebersichtausleihen.h); the window only wires them.

#include "lending/uebersichtausleihen.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;

namespace Ui {
class TfrmUebersichtAusleihen;
}

class TfrmUebersichtAusleihen : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmUebersichtAusleihen(QWidget *owner = nullptr);
    ~TfrmUebersichtAusleihen() override;

    void setPlacement(const QRect &geometry) override;
    bool execute() override;

    TQVUebersichtAusleihen &rules() { return m_rules; }

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    template <typename Step> void run(Step step);
    void sync();
    void syncPupils();
    void syncCopies();
    void popup(QMenu *menu);

    std::unique_ptr<Ui::TfrmUebersichtAusleihen> ui;
    TQVUebersichtAusleihen m_rules;
    QMenu *m_pmnuPrint = nullptr;
    QMenu *m_pmnuPrintLMMahnung = nullptr;
    bool m_syncing = false;
    bool m_open = false;
};
