#pragma once
// The report routines and print dialogs of the reports subsystem that the core, the catalogue and
// the pupils call. Report templates are files below the template folder (ProgEnv->TemplateDir());
// an embedded template whose resource name begins "FR3_" stands in for a missing file.
//
// The reports library registers its implementation with TQVServices::SetReports(). Until then
// TQVReportServicesStub shows the not-available notice for every routine and dialog.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class QWidget;
// The data a report runs over; defined by the report engine.
class TQVReportSource;

// The node that the next print menu opened from the main window preselects. Set by the main
// window's navigation bar and by report routines ("Lernmittellisten").
QString PrintMenuNode();
void SetPrintMenuNode(const QString &node);

// The print menu (TfrmPrint), caption " Drucken".
class IPrintDialog
{
public:
    virtual ~IPrintDialog();
    // aNodeText: the node to preselect; empty selects "Ausleihe". True when closed with OK and a
    // form was chosen.
    virtual bool execute(const QString &aNodeText) = 0;
    virtual QString formular() const = 0;          // the chosen report or template name
    virtual QString formularKategorie() const = 0; // its group
    virtual bool preview() const = 0;              // preview instead of printing
};

// The picker of report templates (TfrmQVFormularAuswahlFR).
class IFormularAuswahlDialog
{
public:
    virtual ~IFormularAuswahlDialog();
    // The folder below which templates are offered; one that does not exist gives "Fehler 202".
    virtual void setRootDir(const QString &rootDir) = 0;
    virtual bool Execute(const QString &aNodeText, const QString &aKlasse) = 0;
    // The chosen file (full path); empty unless closed with OK.
    virtual QString fileName() const = 0;
};

// The copy-range dialog " Drucken" (TfrmLernmittellisteAuswahl).
class ILernmittellisteAuswahlDialog
{
public:
    virtual ~ILernmittellisteAuswahlDialog();
    // A number below 0 is shown empty.
    virtual bool Execute(const QString &formTitle, int titelID, int idVon, int idBis) = 0;
    // The texts typed into the title-number and copy-number fields.
    virtual QString titelIDText() const = 0;
    virtual QString idVonText() const = 0;
    virtual QString idBisText() const = 0;
    // The heading (default "Lernmittelformulare"); set before Execute.
    virtual void setHeading(const QString &heading);
    // The single copy numbers typed, separated by commas ("10,48,45"); empty when none.
    virtual QString druckbereichText() const;
};

// The print-scope dialog (TfrmKlassenSelect).
class IKlassenSelectDialog
{
public:
    virtual ~IKlassenSelectDialog();
    // "M*" marked pupils, "K=" + class, "S=" + typed pupil number, "" all classes; "-1" when
    // not closed with OK.
    virtual QString Execute(const QString &sTitle, const QString &sKlasse, int aSID) = 0;
};

// The report preview and designer (TfrmPreviewFR).
class IReportPreview
{
public:
    virtual ~IReportPreview();
    // Runs the template file (the embedded resource when the file is missing) over the data and
    // shows the preview modally.
    virtual void execute(const QString &title, const QString &templateFile, const QString &resourceName,
                         TQVReportSource *data) = 0;
    // Opens the template file in the report designer when it exists; returns when it is closed.
    virtual void executeEdit(const QString &fileName) = 0;
};

class IReportServices
{
public:
    virtual ~IReportServices();

    // --- dialogs (created per call, owned by the caller) ---
    virtual std::unique_ptr<IPrintDialog> CreatePrint(QWidget *owner) = 0;
    virtual std::unique_ptr<IFormularAuswahlDialog> CreateFormularAuswahl(QWidget *owner) = 0;
    virtual std::unique_ptr<ILernmittellisteAuswahlDialog> CreateLernmittellisteAuswahl(QWidget *owner) = 0;
    // Owned by the application: no owner.
    virtual std::unique_ptr<IKlassenSelectDialog> CreateKlassenSelect() = 0;
    virtual std::unique_ptr<IReportPreview> CreatePreview(QWidget *owner) = 0;
    // The statistics window; true when closed with OK.
    virtual bool Statistik(QWidget *owner) = 0;

    // --- report routines (a negative ID asks first where the routine can) ---
    // Runs one report of the catalogue; a name ending in ".fr3" runs as a user template, one
    // ending in ".tbv" as a letter.
    virtual void PrintReportByName(const QString &reportName, const QString &groupName, bool preview) = 0;
    // An invalid date: from the start of the lending period to today.
    virtual void PrintAusleihprotokoll(const QDate &date) = 0;
    // Invalid dates: from 1 August of the current school year to today.
    virtual void PrintZugangsliste(const QDate &from, const QDate &to) = 0;
    virtual void PrintAbgangsliste(const QDate &from, const QDate &to) = 0;
    virtual void PrintDatenblattTitel(int titelID) = 0;
    virtual void PrintAusleihenTitel(int titelID) = 0;
    virtual void PrintDatenblattLMExemplar(int exemplarID) = 0;
    virtual void PrintBestellschein(int bestellNr, const QString &formName) = 0;
    // Barcode labels of a title's copies: the template chooser below the forms folder's
    // "Lernmittel", then the copy-range dialog preset with the title, the first copy and
    // 999999; retired copies are left out.
    virtual void PrintEtikettenTitel(int titelID, int exemplarID) = 0;
    virtual void PrintLernmittellisten(const QString &reportName) = 0;
    // The package list and the title lists of one package (the package window's current one);
    // a number of 0 or less lets the user choose.
    virtual void PrintLernmittelpakete(int paketNr) = 0;
    virtual void PrintLernmittellistenPaket(const QString &reportName, int paketNr) = 0;
    virtual void PrintLernmittellisteSchueler(const QString &reportName, int benutzerID) = 0;
    virtual void PrintLeihschein(int benutzerID, const QString &templateName) = 0;
    // The loan slips for single and for package lending (their own templates of "Leihscheine");
    // -1 asks for the pupils.
    virtual void PrintLeihscheinEinzelausleihe(int benutzerID) = 0;
    virtual void PrintLeihscheinPaketausleihe(int benutzerID) = 0;
    virtual void PrintAusleihprotokollSchueler(int benutzerID) = 0;
    virtual void PrintKontoauszugSchueler(int benutzerID) = 0;
    virtual void PrintLMRechnungVorbestellungen(int benutzerID) = 0;
    virtual void PrintLMRechnungPaketausleihe(int benutzerID) = 0;
    virtual void PrintGebuehrenbescheidPaketausleihe(int benutzerID) = 0;
    virtual void PrintLeihscheinvordruckLMPaket(int benutzerID) = 0;
    virtual void PrintVorbestellungenUebersicht() = 0;
    virtual void PrintVorbestellungenListe() = 0;
    virtual void PrintVorbestellungenKlassenliste() = 0;
    // The claims list of a class ("<alle>" or empty: all) and a title (-1: all).
    virtual void PrintErsatzansprueche(const QString &klasse, int titelID) = 0;
    // The account overview; the dates preset its period (invalid: the routine's own).
    virtual void PrintKontouebersicht(const QDate &from, const QDate &to) = 0;
    // The lent copies by pupil as the lending overview lists them: klasse empty for every class,
    // titelID below 0 for every title; a valid overdueOn keeps only the copies overdue on that
    // day ("Leihdauer überschritten", else "Ausleihen nach Schülern").
    virtual void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn) = 0;
    // The letter preview with mail merge: the template (full path of a ".tbv" file) over the
    // rows of the statement. Values go in as bound parameters, e.g.
    // "SELECT * FROM Benutzer WHERE ID=:ID" with {"ID", 17}; never pasted into the text.
    virtual void PrintWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                                  const QString &resourceName) = 0;
};

// Shows the not-available notice for everything; derive from it to replace single parts.
class TQVReportServicesStub : public IReportServices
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
    void PrintVorbestellungenKlassenliste() override;
    void PrintErsatzansprueche(const QString &klasse, int titelID) override;
    void PrintKontouebersicht(const QDate &from, const QDate &to) override;
    void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn) override;
    void PrintWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                          const QString &resourceName) override;
};
