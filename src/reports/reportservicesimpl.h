#pragma once
// The report services of this library, plugged into the service registry at start-up so that
// the main window and the other subsystems reach the print menu, the template picker, the copy
// dialog, the print-scope dialog, the report preview, the statistics, the dispatcher of the print
// menu and the report routines. Routines that later parts of the
// program bring register with TQVReportRoutines (formularprint.h); until then their calls show
// the not-available notice, as do the dialogs of this interface that are not built yet.

#include "ui/services/reportservices.h"

class TQVReportServices : public TQVReportServicesStub
{
public:
    std::unique_ptr<IPrintDialog> CreatePrint(QWidget *owner) override;
    std::unique_ptr<IFormularAuswahlDialog> CreateFormularAuswahl(QWidget *owner) override;
    std::unique_ptr<ILernmittellisteAuswahlDialog> CreateLernmittellisteAuswahl(QWidget *owner) override;
    std::unique_ptr<IKlassenSelectDialog> CreateKlassenSelect() override;
    std::unique_ptr<IReportPreview> CreatePreview(QWidget *owner) override;
    bool Statistik(QWidget *owner) override;
    void PrintReportByName(const QString &reportName, const QString &groupName, bool preview) override;
    void PrintAusleihprotokoll(const QDate &date) override;
    void PrintZugangsliste(const QDate &from, const QDate &to) override;
    void PrintAbgangsliste(const QDate &from, const QDate &to) override;
    void PrintDatenblattTitel(int titelID) override;
    void PrintAusleihenTitel(int titelID) override;
    void PrintDatenblattLMExemplar(int exemplarID) override;
    void PrintBestellschein(int bestellNr, const QString &formName) override;
    void PrintEtikettenTitel(int titelID, int exemplarID) override;
    void PrintLernmittellisten(const QString &reportName) override;
    void PrintLernmittelpakete(int paketNr) override;
    void PrintLernmittellistenPaket(const QString &reportName, int paketNr) override;
    void PrintLernmittellisteSchueler(const QString &reportName, int benutzerID) override;
    void PrintLeihschein(int benutzerID, const QString &templateName) override;
    void PrintLeihscheinEinzelausleihe(int benutzerID) override;
    void PrintLeihscheinPaketausleihe(int benutzerID) override;
    void PrintAusleihprotokollSchueler(int benutzerID) override;
    void PrintKontoauszugSchueler(int benutzerID) override;
    void PrintLMRechnungVorbestellungen(int benutzerID) override;
    void PrintLMRechnungPaketausleihe(int benutzerID) override;
    void PrintGebuehrenbescheidPaketausleihe(int benutzerID) override;
    void PrintLeihscheinvordruckLMPaket(int benutzerID) override;
    void PrintVorbestellungenUebersicht() override;
    void PrintVorbestellungenListe() override;
    void PrintErsatzansprueche(const QString &klasse, int titelID) override;
    void PrintKontouebersicht(const QDate &from, const QDate &to) override;
    void PrintVorbestellungenKlassenliste() override;
    void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn) override;
    // Hands the letter to the letter preview of the document services.
    void PrintWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                          const QString &resourceName) override;
};

// Registers TQVReportServices and the routines of this library; called once at start-up.
void RegisterReportServices();
