#pragma once
// The parameter dialog of the title catalogue: ten title filters (title number, school form, grade, kind, publisher, subject, main location, series, media type, language). The rules of the filters are in TQVFilterForm
// (printfilterform.h).

#include "reports/printfilterform.h"

namespace Ui {
class TfrmPrintLernmittelverzeichnis;
}

class TfrmPrintLernmittelverzeichnis : public TQVPrintFilterDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintLernmittelverzeichnis(QWidget *parent = nullptr);
    ~TfrmPrintLernmittelverzeichnis() override;

    // The chosen filters (after Execute, however the dialog was closed).
    TQVTitelFilter Filter() const { return Form().TitelFilter(); }

    Ui::TfrmPrintLernmittelverzeichnis *ui;
};
