#pragma once
// The pre-order window (TfrmVorbestellungen): a pupil by number, card or name, titles by ID, as
// a list or as the pupil's package, the pupil's pre-orders of the lending school year, deleting
// and printing. The rules are in TQVVorbestellungenDesk (lending/vorbestellungen.h).

#include "ui/services/lendingservices.h"
#include "lending/vorbestellungen.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;

namespace Ui {
class TfrmVorbestellungen;
}

class TfrmVorbestellungen : public QDialog, public IVorbestellungenDialog
{
    Q_OBJECT
public:
    explicit TfrmVorbestellungen(QWidget *owner = nullptr);
    ~TfrmVorbestellungen() override;

    // aBenutzerID >= 0 loads that pupil; otherwise the name search is shown.
    bool execute(int aBenutzerID) override;

    TQVVorbestellungenDesk &desk() { return m_desk; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    template <typename Step> void run(Step step);
    void sync();
    void search(const QString &text);
    void pickCurrentHit();
    void deleteSelected();
    void printInvoice();

    std::unique_ptr<Ui::TfrmVorbestellungen> ui;
    TQVVorbestellungenDesk m_desk;
    QMenu *m_print = nullptr;
    QMenu *m_rowMenu = nullptr;
};
