#pragma once
// The stock addition " Lernmittel" (TfrmBestandZugang): new copies of one title with automatic
// numbers, own numbers or barcodes, or serial numbers (TfrmBestandZugangSNR). The rules are in
// TQVBestandZugang (catalog/stockaddition.h).

#include "catalog/stockaddition.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmBestandZugang;
}

// What the ordering window hands over for the receipt of one order line.
struct TQVOrderReceipt
{
    int bestellNr = 0;   // the order (0: none)
    int lineID = -1;     // the line that takes the receipt (-1: the first open line of the title)
    int anzahl = 0;      // the open quantity, preset for automatic numbering
    QString lieferant;   // the order's supplier
};

class TfrmBestandZugang : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBestandZugang(QWidget *parent = nullptr);
    ~TfrmBestandZugang() override;

    // True when the window was closed after an automatic addition.
    bool execute(int aTitelID, int aBestellscheinNr);
    bool execute(int aTitelID, const TQVOrderReceipt &receipt);

    // One copy with an automatic number and this serial number (the serial dialog's entries).
    TQVZugangResult ZugangSNR(const QStringList &serials);

    // The actions (the buttons and Enter call them; tests too).
    bool ZugangAuto();      // asks first; closes the window with OK after the addition
    bool ZugangEigeneNr();  // the own number or barcode of the input
    void EingabeNummern();  // the serial dialog

    TQVZugangInputs inputs() const;
    QString titleBlock() const { return m_titleBlock; }
    Ui::TfrmBestandZugang *ui() const { return m_ui.get(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prepare(int titelID, const TQVOrderReceipt &receipt);
    void chooseAuto();
    void chooseOwn();
    void updateZugangButton();
    void showCounter();
    void afterAddition(const TQVZugangResult &r);

    std::unique_ptr<Ui::TfrmBestandZugang> m_ui;
    int m_titelID = -1;
    int m_lineID = -1;
    QString m_titleBlock;
    bool m_auto = false;
};
