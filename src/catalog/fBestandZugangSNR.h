#pragma once
// The serial-number dialog of the stock addition ("Exemplare mit aufgedruckten Seriennummern
// aufnehmen"): collects numbers typed, scanned or read from a text file and adds them through
// the stock-addition window that opened it.

#include "catalog/stockaddition.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmBestandZugangSNR;
}
class TfrmBestandZugang;

class TfrmBestandZugangSNR : public QDialog
{
    Q_OBJECT
public:
    TfrmBestandZugangSNR(TfrmBestandZugang &zugang, QWidget *parent = nullptr);
    ~TfrmBestandZugangSNR() override;

    bool Execute(int aTitelID, const QString &aTitel);
    // The actions (tests call them).
    bool addTyped(const QString &text);
    bool loadFile(const QString &path);
    void chooseFile(); // question, file dialog
    void aufnehmen();  // adds every entry, empties the list and closes
    const TQVSerialList &list() const { return m_list; }
    Ui::TfrmBestandZugangSNR *ui() const { return m_ui.get(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showList();

    std::unique_ptr<Ui::TfrmBestandZugangSNR> m_ui;
    TfrmBestandZugang &m_zugang;
    TQVSerialList m_list;
    QString m_lastDir;
};
