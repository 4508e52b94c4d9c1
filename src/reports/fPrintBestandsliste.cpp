/*
 * The list-of-copies dialog sets up its form and hands InitFilterDialog ten filters, each given as
 * a name, "Titel" or "Bestand", and a column. The first seven match those of the stock summary,
 * and the last three (status, lendings, location) are on "Bestand".
 */
#include "reports/fPrintBestandsliste.h"

#include "ui_fPrintBestandsliste.h"

TfrmPrintBestandsliste::TfrmPrintBestandsliste(QWidget *parent)
    : TQVPrintFilterDialog(parent), ui(new Ui::TfrmPrintBestandsliste)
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
        {"eFilterStatus", "Bestand", "Status"},
        {"eFilterAusleihen", "Bestand", "ANZ_Ausleihen"},
        {"eFilterStandort", "Bestand", "StandortID"},
    });
}

TfrmPrintBestandsliste::~TfrmPrintBestandsliste()
{
    delete ui;
}
