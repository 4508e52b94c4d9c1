/*
 * Wraps the concrete report dialogs and the preview window in the interfaces that the service
 * registry hands out, and routes most print commands through one helper. Each dialog adapter holds
 * its dialog by value, so the caller runs Execute or execute and then reads the choices back from
 * the same object. Most Print methods build a TQVReportCall and pass it to TQVReportRoutines::Run,
 * which shows the not-available notice when no routine answers. PrintReportByName,
 * PrintEtikettenTitel and PrintWPTReportQY skip that catalogue and call their targets directly.
 * RegisterReportServices fills the catalogue and then installs these services in TQVServices.
 */
#include "reports/reportservicesimpl.h"

#include "ui/services/notavailable.h"
#include "ui/services/services.h"
#include "ui/services/documentservices.h"
#include "reports/fKlassenSelect.h"
#include "reports/fLernmittellisteAuswahl.h"
#include "ui_fLernmittellisteAuswahl.h"
#include "reports/fPrint.h"
#include "reports/fQVFormularAuswahlFR.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/statistics/fStatistik.h"
#include "reports/titlelabels.h"

#include <QtCore/QPointer>

namespace {

// Builds a new parentless dialog on every Execute, so no choice is carried over from one call to
// the next.
class KlassenSelectDialog : public IKlassenSelectDialog
{
public:
    QString Execute(const QString &sTitle, const QString &sKlasse, int aSID) override
    {
        TfrmKlassenSelect dlg(nullptr);
        return dlg.Execute(sTitle, sKlasse, aSID);
    }
};

// The dialog lives as long as the adapter, so formular() and formularKategorie() return what the
// last execute left in it.
class PrintDialog : public IPrintDialog
{
public:
    explicit PrintDialog(QWidget *owner) : m_dlg(owner) {}
    bool execute(const QString &aNodeText) override { return m_dlg.execute(aNodeText); }
    QString formular() const override { return m_dlg.FFormular(); }
    QString formularKategorie() const override { return m_dlg.FFormularKategorie(); }
    // Every report chosen in the menu opens in the preview, from which the user prints.
    bool preview() const override { return true; }

private:
    TfrmPrint m_dlg;
};

class FormularAuswahlDialog : public IFormularAuswahlDialog
{
public:
    explicit FormularAuswahlDialog(QWidget *owner) : m_dlg(owner) {}
    // Writes the dialog's public RootDir field directly, with no check on the folder.
    void setRootDir(const QString &rootDir) override { m_dlg.RootDir = rootDir; }
    bool Execute(const QString &aNodeText, const QString &aKlasse) override
    {
        return m_dlg.Execute(aNodeText, aKlasse);
    }
    QString fileName() const override { return m_dlg.FileName; }

private:
    TfrmQVFormularAuswahlFR m_dlg;
};

class LernmittellisteAuswahlDialog : public ILernmittellisteAuswahlDialog
{
public:
    explicit LernmittellisteAuswahlDialog(QWidget *owner) : m_dlg(owner) {}
    bool Execute(const QString &formTitle, int titelID, int idVon, int idBis) override
    {
        return m_dlg.Execute(formTitle, titelID, idVon, idBis);
    }
    // Returns the raw texts of the dialog's line edits; the caller parses and validates them.
    QString titelIDText() const override { return m_dlg.ui->eTID->text(); }
    QString idVonText() const override { return m_dlg.ui->eIDVon->text(); }
    QString idBisText() const override { return m_dlg.ui->eIDBis->text(); }
    QString druckbereichText() const override { return m_dlg.ui->eDruckbereich->text(); }
    void setHeading(const QString &heading) override { m_dlg.SetHeading(heading); }

private:
    TfrmLernmittellisteAuswahl m_dlg;
};

// Stores the owner in a QPointer, so an owner destroyed before execute reads as null instead of
// dangling.
class ReportPreview : public IReportPreview
{
public:
    explicit ReportPreview(QWidget *owner) : m_owner(owner) {}
    void execute(const QString &title, const QString &templateFile, const QString &resourceName,
                 TQVReportSource *data) override
    {
        // The preview window is a local, so it is destroyed when execute returns.
        TfrmPreviewFR frm(m_owner);
        // The preview takes the data before the resource name, not in the order this interface
        // receives them.
        frm.execute(title, templateFile, data, resourceName);
    }
    void executeEdit(const QString &fileName) override
    {
        TfrmPreviewFR frm(m_owner);
        frm.executeEdit(fileName);
    }

private:
    QPointer<QWidget> m_owner;
};

// Runs a routine of the catalogue; one that is not available shows the notice.
void Call(const QString &routine, const QString &text = QString(), int number = -1,
          const QDate &from = QDate(), const QDate &to = QDate())
{
    // Callers that have no number pass -1, and callers that have no range leave both dates null.
    TQVReportCall c;
    c.routine = routine;
    c.text = text;
    c.number = number;
    c.from = from;
    c.to = to;
    // A false result means no registered routine ran this name, and the notice names that routine.
    if (!TQVReportRoutines::Run(c))
        ShowNotAvailable(nullptr, routine);
}

} // namespace

// Each factory returns a new adapter owned by the caller, so every use gets its own dialog.
std::unique_ptr<IPrintDialog> TQVReportServices::CreatePrint(QWidget *owner)
{
    return std::make_unique<PrintDialog>(owner);
}

std::unique_ptr<IFormularAuswahlDialog> TQVReportServices::CreateFormularAuswahl(QWidget *owner)
{
    return std::make_unique<FormularAuswahlDialog>(owner);
}

std::unique_ptr<ILernmittellisteAuswahlDialog> TQVReportServices::CreateLernmittellisteAuswahl(QWidget *owner)
{
    return std::make_unique<LernmittellisteAuswahlDialog>(owner);
}

bool TQVReportServices::Statistik(QWidget *owner)
{
    TfrmStatistik dlg(owner);
    return dlg.execute();
}

std::unique_ptr<IKlassenSelectDialog> TQVReportServices::CreateKlassenSelect()
{
    return std::make_unique<KlassenSelectDialog>();
}

std::unique_ptr<IReportPreview> TQVReportServices::CreatePreview(QWidget *owner)
{
    return std::make_unique<ReportPreview>(owner);
}

// The leading :: selects the free function; without it the call would recurse into this member.
void TQVReportServices::PrintReportByName(const QString &reportName, const QString &groupName, bool preview)
{
    ::PrintReportByName(reportName, groupName, preview);
}

void TQVReportServices::PrintAusleihprotokoll(const QDate &date)
{
    // A protocol for one day passes the same date as both ends of the range.
    Call(QStringLiteral("PrintAusleihprotokoll"), QString(), -1, date, date);
}

void TQVReportServices::PrintZugangsliste(const QDate &from, const QDate &to)
{
    Call(QStringLiteral("PrintZugangsliste"), QString(), -1, from, to);
}

void TQVReportServices::PrintAbgangsliste(const QDate &from, const QDate &to)
{
    Call(QStringLiteral("PrintAbgangsliste"), QString(), -1, from, to);
}

void TQVReportServices::PrintDatenblattTitel(int titelID)
{
    Call(QStringLiteral("PrintDatenblattTitel"), QString(), titelID);
}

void TQVReportServices::PrintAusleihenTitel(int titelID)
{
    Call(QStringLiteral("PrintAusleihenTitel"), QString(), titelID);
}

void TQVReportServices::PrintDatenblattLMExemplar(int exemplarID)
{
    Call(QStringLiteral("PrintDatenblattLMExemplar"), QString(), exemplarID);
}

void TQVReportServices::PrintBestellschein(int bestellNr, const QString &formName)
{
    // The form name travels in the text slot and the order number in the number slot.
    Call(QStringLiteral("PrintBestellschein"), formName, bestellNr);
}

// Goes straight to the free function, so this report never shows the catalogue's not-available
// notice.
void TQVReportServices::PrintEtikettenTitel(int titelID, int exemplarID)
{
    ::PrintEtikettenTitel(titelID, exemplarID);
}

void TQVReportServices::PrintLernmittellisten(const QString &reportName)
{
    // Uses the same routine as PrintLernmittellistenPaket, with package number 0 for the plain
    // list.
    Call(QStringLiteral("PrintLernmittellisten"), reportName, 0);
}

void TQVReportServices::PrintLernmittelpakete(int paketNr)
{
    Call(QStringLiteral("PrintLernmittelpakete"), QString(), paketNr);
}

// Differs from PrintLernmittellisten only in the number, for example package 7 instead of 0.
void TQVReportServices::PrintLernmittellistenPaket(const QString &reportName, int paketNr)
{
    Call(QStringLiteral("PrintLernmittellisten"), reportName, paketNr);
}

void TQVReportServices::PrintLernmittellisteSchueler(const QString &reportName, int benutzerID)
{
    Call(QStringLiteral("PrintLernmittellisteSchueler"), reportName, benutzerID);
}

void TQVReportServices::PrintLeihschein(int benutzerID, const QString &templateName)
{
    Call(QStringLiteral("PrintLeihschein"), templateName, benutzerID);
}

void TQVReportServices::PrintLeihscheinEinzelausleihe(int benutzerID)
{
    Call(QStringLiteral("PrintLeihscheinEinzelausleihe"), QString(), benutzerID);
}

void TQVReportServices::PrintLeihscheinPaketausleihe(int benutzerID)
{
    Call(QStringLiteral("PrintLeihscheinPaketausleihe"), QString(), benutzerID);
}

void TQVReportServices::PrintAusleihprotokollSchueler(int benutzerID)
{
    Call(QStringLiteral("PrintAusleihprotokollSchueler"), QString(), benutzerID);
}

void TQVReportServices::PrintKontoauszugSchueler(int benutzerID)
{
    Call(QStringLiteral("PrintKontoauszugSchueler"), QString(), benutzerID);
}

void TQVReportServices::PrintLMRechnungVorbestellungen(int benutzerID)
{
    Call(QStringLiteral("PrintLMRechnungVorbestellungen"), QString(), benutzerID);
}

void TQVReportServices::PrintLMRechnungPaketausleihe(int benutzerID)
{
    Call(QStringLiteral("PrintLMRechnungPaketausleihe"), QString(), benutzerID);
}

void TQVReportServices::PrintGebuehrenbescheidPaketausleihe(int benutzerID)
{
    Call(QStringLiteral("PrintGebuehrenbescheidPaketausleihe"), QString(), benutzerID);
}

void TQVReportServices::PrintLeihscheinvordruckLMPaket(int benutzerID)
{
    Call(QStringLiteral("PrintLeihscheinvordruckLMPaket"), QString(), benutzerID);
}

void TQVReportServices::PrintVorbestellungenUebersicht()
{
    Call(QStringLiteral("PrintVorbestellungenUebersicht"));
}

void TQVReportServices::PrintErsatzansprueche(const QString &klasse, int titelID)
{
    // The class goes in the text slot and the title ID in the number slot.
    Call(QStringLiteral("PrintErsatzansprueche"), klasse, titelID);
}

void TQVReportServices::PrintKontouebersicht(const QDate &from, const QDate &to)
{
    Call(QStringLiteral("PrintKontouebersicht"), QString(), -1, from, to);
}

void TQVReportServices::PrintVorbestellungenListe()
{
    Call(QStringLiteral("PrintVorbestellungenListe"));
}

void TQVReportServices::PrintVorbestellungenKlassenliste()
{
    Call(QStringLiteral("PrintVorbestellungenKlassenliste"));
}

void TQVReportServices::PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn)
{
    // The overdue date is passed as both ends of the range.
    Call(QStringLiteral("PrintAusleihenUebersicht"), klasse, titelID, overdueOn, overdueOn);
}

void RegisterReportServices()
{
    // The routines are registered before the services become reachable through TQVServices.
    TQVReportRoutines::RegisterBuiltins();
    TQVServices::SetReports(std::make_unique<TQVReportServices>());
}

void TQVReportServices::PrintWPTReportQY(const QString &templateFile, const QString &sql,
                                         const QVariantMap &params, const QString &resourceName)
{
    // Hands the letter to the document services; this call does not go through the routine
    // catalogue.
    TQVServices::Documents().ExecuteWPTReportQY(templateFile, sql, params, resourceName);
}
