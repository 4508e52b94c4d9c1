/*
 * Holds the process-wide print-menu node and TQVReportServicesStub. The node is one static string:
 * SetPrintMenuNode() overwrites it and PrintMenuNode() returns it by value. The three
 * list-printing stubs set it to "Lernmittellisten" before their notice. Dialog factories return
 * TQVStubBase stubs whose execute shows the notice, reports failure and leaves empty accessors.
 * Print calls without an owner show the notice with none.
 */
#include "ui/services/reportservices.h"

#include "ui/services/notavailable.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace {
// A function-local static, created on first call, so the node reads as an empty string until
// SetPrintMenuNode() has run.
QString &printMenuNode()
{
    static QString node;
    return node;
}
} // namespace

// Returns a copy, so a later SetPrintMenuNode() does not change text a caller already holds.
QString PrintMenuNode()
{
    return printMenuNode();
}

// Overwrites the node; with several calls the last one wins.
void SetPrintMenuNode(const QString &node)
{
    printMenuNode() = node;
}

IPrintDialog::~IPrintDialog() = default;
IFormularAuswahlDialog::~IFormularAuswahlDialog() = default;
ILernmittellisteAuswahlDialog::~ILernmittellisteAuswahlDialog() = default;
// Default bodies make setHeading() and druckbereichText() optional for implementations; the stub
// overrides only druckbereichText(), again returning empty.
void ILernmittellisteAuswahlDialog::setHeading(const QString &) {}
QString ILernmittellisteAuswahlDialog::druckbereichText() const
{
    return {};
}
IKlassenSelectDialog::~IKlassenSelectDialog() = default;
IReportPreview::~IReportPreview() = default;
IReportServices::~IReportServices() = default;

namespace {

using StubBase = TQVStubBase;

// After the notice, formular() and formularKategorie() give empty text while preview() answers
// true.
class StubPrint : public IPrintDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(const QString &) override
    {
        notice();
        return false;
    }
    QString formular() const override { return {}; }
    QString formularKategorie() const override { return {}; }
    bool preview() const override { return true; }
};

class StubFormularAuswahl : public IFormularAuswahlDialog, StubBase
{
public:
    using StubBase::StubBase;
    void setRootDir(const QString &) override {}
    bool Execute(const QString &, const QString &) override
    {
        notice();
        return false;
    }
    QString fileName() const override { return {}; }
};

class StubLernmittellisteAuswahl : public ILernmittellisteAuswahlDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool Execute(const QString &, int, int, int) override
    {
        notice();
        return false;
    }
    QString titelIDText() const override { return {}; }
    QString idVonText() const override { return {}; }
    QString idBisText() const override { return {}; }
    QString druckbereichText() const override { return {}; }
};

class StubKlassenSelect : public IKlassenSelectDialog, StubBase
{
public:
    using StubBase::StubBase;
    // Returns the text "-1" after the notice, not an empty string, so a caller testing only for
    // empty text does not see a cancel.
    QString Execute(const QString &, const QString &, int) override
    {
        notice();
        return QStringLiteral("-1");
    }
};

class StubPreview : public IReportPreview, StubBase
{
public:
    using StubBase::StubBase;
    // Both entry points only show the notice; the report source pointer is not touched.
    void execute(const QString &, const QString &, const QString &, TQVReportSource *) override { notice(); }
    void executeEdit(const QString &) override { notice(); }
};

// Unlike TQVStubBase::notice(), this helper has no owner to use: the direct print calls take none,
// so the notice is shown with a null parent.
void notice(const QString &name)
{
    ShowNotAvailable(nullptr, name);
}

} // namespace

std::unique_ptr<IPrintDialog> TQVReportServicesStub::CreatePrint(QWidget *owner)
{
    return std::make_unique<StubPrint>(owner, QStringLiteral("Drucken"));
}

std::unique_ptr<IFormularAuswahlDialog> TQVReportServicesStub::CreateFormularAuswahl(QWidget *owner)
{
    return std::make_unique<StubFormularAuswahl>(owner, QStringLiteral("Formular auswählen"));
}

std::unique_ptr<ILernmittellisteAuswahlDialog>
TQVReportServicesStub::CreateLernmittellisteAuswahl(QWidget *owner)
{
    // The list picker shares the heading "Drucken" with the print dialog, so both notices look
    // alike to the user.
    return std::make_unique<StubLernmittellisteAuswahl>(owner, QStringLiteral("Drucken"));
}

std::unique_ptr<IKlassenSelectDialog> TQVReportServicesStub::CreateKlassenSelect()
{
    // CreateKlassenSelect() takes no owner, so this stub is built with nullptr.
    return std::make_unique<StubKlassenSelect>(nullptr, QStringLiteral("Drucken"));
}

std::unique_ptr<IReportPreview> TQVReportServicesStub::CreatePreview(QWidget *owner)
{
    return std::make_unique<StubPreview>(owner, QStringLiteral("Formulareditor"));
}

// Statistik has an owner parameter, so it calls ShowNotAvailable() directly with it instead of the
// owner-less helper, and returns false.
bool TQVReportServicesStub::Statistik(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Statistik"));
    return false;
}

void TQVReportServicesStub::PrintReportByName(const QString &, const QString &, bool)
{
    notice(QStringLiteral("Drucken"));
}

void TQVReportServicesStub::PrintAusleihprotokoll(const QDate &)
{
    notice(QStringLiteral("Ausleihprotokoll Lernmittel"));
}

void TQVReportServicesStub::PrintZugangsliste(const QDate &, const QDate &)
{
    notice(QStringLiteral("Zugangsliste"));
}

void TQVReportServicesStub::PrintAbgangsliste(const QDate &, const QDate &)
{
    notice(QStringLiteral("Abgangsliste"));
}

void TQVReportServicesStub::PrintDatenblattTitel(int)
{
    notice(QStringLiteral("Datenblatt Titel"));
}

void TQVReportServicesStub::PrintAusleihenTitel(int)
{
    notice(QStringLiteral("Ausleihen nach Titeln"));
}

void TQVReportServicesStub::PrintDatenblattLMExemplar(int)
{
    notice(QStringLiteral("Datenblatt Lernmittelexemplar"));
}

void TQVReportServicesStub::PrintBestellschein(int, const QString &)
{
    notice(QStringLiteral("Bestellschein"));
}

void TQVReportServicesStub::PrintEtikettenTitel(int, int)
{
    notice(QStringLiteral("Etiketten"));
}

void TQVReportServicesStub::PrintLernmittellisten(const QString &)
{
    // The node is set before the notice, so afterwards PrintMenuNode() gives "Lernmittellisten"
    // even though nothing was printed.
    SetPrintMenuNode(QStringLiteral("Lernmittellisten"));
    notice(QStringLiteral("Lernmittellisten"));
}

void TQVReportServicesStub::PrintLernmittelpakete(int)
{
    notice(QStringLiteral("Lernmittelpakete"));
}

void TQVReportServicesStub::PrintLernmittellistenPaket(const QString &, int)
{
    // Same node and heading as PrintLernmittellisten(); the package and its number are ignored.
    SetPrintMenuNode(QStringLiteral("Lernmittellisten"));
    notice(QStringLiteral("Lernmittellisten"));
}

void TQVReportServicesStub::PrintLernmittellisteSchueler(const QString &, int)
{
    // The third call that moves the node to "Lernmittellisten"; class text and pupil number are
    // ignored.
    SetPrintMenuNode(QStringLiteral("Lernmittellisten"));
    notice(QStringLiteral("Lernmittellisten"));
}

void TQVReportServicesStub::PrintLeihschein(int, const QString &)
{
    notice(QStringLiteral("Leihschein"));
}

void TQVReportServicesStub::PrintLeihscheinEinzelausleihe(int)
{
    notice(QStringLiteral("Leihschein Einzelausleihe"));
}

void TQVReportServicesStub::PrintLeihscheinPaketausleihe(int)
{
    notice(QStringLiteral("Leihschein Paketausleihe"));
}

void TQVReportServicesStub::PrintAusleihprotokollSchueler(int)
{
    notice(QStringLiteral("Ausleihprotokoll Schüler"));
}

void TQVReportServicesStub::PrintKontoauszugSchueler(int)
{
    notice(QStringLiteral("Kontoauszug"));
}

void TQVReportServicesStub::PrintLMRechnungVorbestellungen(int)
{
    // Both invoice prints share the heading "Lernmittelrechnung"; the caller's number is ignored.
    notice(QStringLiteral("Lernmittelrechnung"));
}

void TQVReportServicesStub::PrintLMRechnungPaketausleihe(int)
{
    notice(QStringLiteral("Lernmittelrechnung"));
}

void TQVReportServicesStub::PrintGebuehrenbescheidPaketausleihe(int)
{
    notice(QStringLiteral("Gebührenbescheid"));
}

void TQVReportServicesStub::PrintLeihscheinvordruckLMPaket(int)
{
    notice(QStringLiteral("Leihscheinvordruck"));
}

void TQVReportServicesStub::PrintVorbestellungenUebersicht()
{
    // One of three pre-order prints that all show the same "Vorbestellungen" heading.
    notice(QStringLiteral("Vorbestellungen"));
}

void TQVReportServicesStub::PrintVorbestellungenListe()
{
    notice(QStringLiteral("Vorbestellungen"));
}

void TQVReportServicesStub::PrintErsatzansprueche(const QString &, int)
{
    notice(QStringLiteral("Liste Ersatzansprüche"));
}

void TQVReportServicesStub::PrintKontouebersicht(const QDate &, const QDate &)
{
    notice(QStringLiteral("Kontoübersicht"));
}

void TQVReportServicesStub::PrintVorbestellungenKlassenliste()
{
    notice(QStringLiteral("Vorbestellungen"));
}

void TQVReportServicesStub::PrintAusleihenUebersicht(const QString &, int, const QDate &)
{
    notice(QStringLiteral("Ausleihen nach Schülern"));
}

void TQVReportServicesStub::PrintWPTReportQY(const QString &, const QString &, const QVariantMap &,
                                             const QString &)
{
    // Template, statement, bound parameters and resource name are all ignored; only the notice
    // appears.
    notice(QStringLiteral("Briefe und Drucksachen"));
}
