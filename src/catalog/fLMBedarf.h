#pragma once
// The needs window "Lernmittelbedarf" (TfrmLMBedarf): the registered pupils per package, the
// fee income to expect, the pre-orders of the lending school year and, computed when its page
// is first shown, the need per lending title with the order that covers it. The rules are in
// TQVBedarf (catalog/needs.h).

#include "catalog/needs.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMBedarf;
}

class TfrmLMBedarf : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLMBedarf(QWidget *parent = nullptr);
    ~TfrmLMBedarf() override;

    bool execute();
    // The title needs (once per opening; the page shows them).
    void CalcLMtitel();
    // " Bestellung": the order of the missing copies; its number, or -1.
    int Bestellung();
    // " Drucken": the print preview of the title needs.
    void Drucken();

    const QList<TQVTitleNeed> &needs() const { return m_needs; }
    bool titlesComputed() const { return m_calcTitel; }
    Ui::TfrmLMBedarf *ui() const { return m_ui.get(); }

private:
    void showPackages();
    void showPreOrders();

    std::unique_ptr<Ui::TfrmLMBedarf> m_ui;
    TQVPackageCounts m_counts;
    QList<TQVTitleNeed> m_needs;
    bool m_calcTitel = false;
};
