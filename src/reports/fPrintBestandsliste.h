#pragma once
// The parameter dialog of the list of copies: the title filters of the stock summary and the copy filters (status, edition, number of lendings, location, sorted by lendings). The rules of the filters are in TQVFilterForm
// (printfilterform.h).

#include "reports/printfilterform.h"

namespace Ui {
class TfrmPrintBestandsliste;
}

class TfrmPrintBestandsliste : public TQVPrintFilterDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintBestandsliste(QWidget *parent = nullptr);
    ~TfrmPrintBestandsliste() override;

    // The chosen filters (after Execute, however the dialog was closed).
    TQVBestandslisteFilter Filter() const { return Form().BestandslisteFilter(); }

    Ui::TfrmPrintBestandsliste *ui;
};
