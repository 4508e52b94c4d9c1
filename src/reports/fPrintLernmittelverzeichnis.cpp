/*
 * Builds the title catalogue's parameter dialog by handing InitFilterDialog its filter bindings;
 * each binding names a widget of the form, the table Titel and the column it filters, and the
 * inherited Form supplies the resulting filter.
 */
#include "reports/fPrintLernmittelverzeichnis.h"

#include "ui_fPrintLernmittelverzeichnis.h"

TfrmPrintLernmittelverzeichnis::TfrmPrintLernmittelverzeichnis(QWidget *parent)
    : TQVPrintFilterDialog(parent), ui(new Ui::TfrmPrintLernmittelverzeichnis)
{
    ui->setupUi(this);
    InitFilterDialog({
        {"eFilterSchulform", "Titel", "Schulform"},
        {"eFilterJahrgang", "Titel", "Jahrgang_Von"},
        {"eFilterBeschaffung", "Titel", "Beschaffungsart"},
        {"eFilterVerlagID", "Titel", "VerlagID"},
        {"eFilterFachbereich", "Titel", "Fachbereich"},
        {"eFilterStandort", "Titel", "HauptstandortID"},
        {"eFilterReihe", "Titel", "Reihe"},
        {"eFilterMedienart", "Titel", "Medienart"},
        {"eFilterSprache", "Titel", "Sprache"},
    });
}

TfrmPrintLernmittelverzeichnis::~TfrmPrintLernmittelverzeichnis()
{
    delete ui;
}
