#pragma once
// The parameter dialog of the stock summary: eight title filters (no location, no series). The rules of the filters are in TQVFilterForm
// (printfilterform.h).

#include "reports/printfilterform.h"

namespace Ui {
class TfrmPrintBestandsuebersicht;
}

class TfrmPrintBestandsuebersicht : public TQVPrintFilterDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintBestandsuebersicht(QWidget *parent = nullptr);
    ~TfrmPrintBestandsuebersicht() override;

    // The chosen filters (after Execute, however the dialog was closed).
    TQVTitelFilter Filter() const { return Form().TitelFilter(); }

    Ui::TfrmPrintBestandsuebersicht *ui;
};
