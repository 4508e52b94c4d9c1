/*
 * The stock-summary dialog sets up its form and hands InitFilterDialog seven filters, all on
 * "Titel": Schulform, Jahrgang_Von, Beschaffungsart, VerlagID, Fachbereich, Medienart and Sprache.
 * The destructor deletes the form.
 */
#include "reports/fPrintBestandsuebersicht.h"

#include "ui_fPrintBestandsuebersicht.h"

TfrmPrintBestandsuebersicht::TfrmPrintBestandsuebersicht(QWidget *parent)
    : TQVPrintFilterDialog(parent), ui(new Ui::TfrmPrintBestandsuebersicht)
{
    ui->setupUi(this);
    InitFilterDialog({
        {"eFilterSchulform", "Titel", "Schulform"},
        {"eFilterJahrgang", "Titel", "Jahrgang_Von"},
        {"eFilterBeschaffung", "Titel", "Beschaffungsart"},
        {"eFilterVerlagID", "Titel", "VerlagID"},
        {"eFilterFachbereich", "Titel", "Fachbereich"},
        {"eFilterMedienart", "Titel", "Medienart"},
        {"eFilterSprache", "Titel", "Sprache"},
    });
}

TfrmPrintBestandsuebersicht::~TfrmPrintBestandsuebersicht()
{
    delete ui;
}
