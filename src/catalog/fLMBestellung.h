#pragma once
// The ordering window " Lernmittel" / "Lernmittelbestellung" (TfrmLMBestellung): the order
// headers of the shared order table (their inputs edit its current row), the lines of the
// current order, adding titles, changing and deleting lines, deleting and closing orders,
// printing the order forms and the receipt of a delivery as a stock addition for one line.
// The rules are in TQVBestellung (catalog/orders.h).

#include "catalog/orders.h"
#include "domain/recordbinder.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;
namespace kx::db {
class FbTableModel;
}
namespace Ui {
class TfrmLMBestellung;
}

class TfrmLMBestellung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLMBestellung(QWidget *parent = nullptr);
    ~TfrmLMBestellung() override;

    // True when closed with " Schließen".
    bool execute();
    // Shows the current order: heading, lines, sum, closed state.
    void ShowBestelldaten();

    // The actions (buttons and menus; tests call them too).
    bool NeueBestellung();
    bool Hinzufuegen();
    bool BestellmengeAendern();
    bool TitelLoeschen();
    bool AlleTitelLoeschen();
    bool BestellungLoeschen();
    bool Zugang();
    void Drucken(const QString &formName);

    int BestellungID() const { return m_bestellungID; }
    QList<TQVOrderLine> lines() const { return m_lines; }
    // The line selected in the lines grid, or null.
    const TQVOrderLine *selectedLine() const;
    Ui::TfrmLMBestellung *ui() const { return m_ui.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void loadHeader();
    void bindInputs();
    void setField(const QString &field, const QVariant &value);
    bool postHeader();
    void showClosedState();
    void loadTitlePreview();
    void updateAddButton();
    double discount() const;
    bool closeWindow();

    std::unique_ptr<Ui::TfrmLMBestellung> m_ui;
    TQVRecordBinder m_binder;
    kx::db::FbTableModel *m_orders = nullptr;
    QMenu *m_lineMenu = nullptr;
    QList<TQVOrderLine> m_lines;
    int m_bestellungID = -1;
    bool m_closed = false;
    bool m_loading = false;
    TQVOrderTitle m_titel;
};
