/*
 * Gives the lending interfaces their defaulted destructors and supplies TQVLendingDialogsStub,
 * whose factory methods each return a stub holding the owner and the function name that heads its
 * notice. A caller drives a stub like a real window. Setters and setPlacement are accepted and
 * ignored. execute() or Execute() shows the not-available notice through TQVStubBase::notice() and
 * returns false or -1. Accessors read afterwards report that nothing ran, except
 * bookingDateText(), which still gives a well-formed date text.
 */
#include "ui/services/lendingservices.h"

#include "ui/services/notavailable.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

// Callers destroy these objects through std::unique_ptr of the interface type, so each virtual
// destructor needs a definition; they are all defaulted here.
ILendingWindow::~ILendingWindow() = default;
IAusleiheDialog::~IAusleiheDialog() = default;
IRueckgabeDialog::~IRueckgabeDialog() = default;
ISchnellVorgangDialog::~ISchnellVorgangDialog() = default;
IVorbestellungenDialog::~IVorbestellungenDialog() = default;
ILMPaketAuswahlDialog::~ILMPaketAuswahlDialog() = default;
// The default does nothing, so an implementation without a view-only mode need not override it;
// StubLMPaketAuswahl relies on this default.
void ILMPaketAuswahlDialog::setViewOnly(bool) {}
ILMKontoBuchungDialog::~ILMKontoBuchungDialog() = default;
IImportBuchungenDialog::~IImportBuchungenDialog() = default;
ILendingDialogs::~ILendingDialogs() = default;

namespace {

using StubBase = TQVStubBase;

// One class serves every ILendingWindow factory; only the name passed in differs. StubBase is a
// private base, so notice() is reachable only from these overrides.
class StubWindow : public ILendingWindow, StubBase
{
public:
    using StubBase::StubBase;
    // Ignored: no window is shown, so there is nothing to place.
    void setPlacement(const QRect &) override {}
    bool execute() override
    {
        // Notice first, then false, so the caller takes the same path as after a cancelled window.
        notice();
        return false;
    }
};

class StubAusleihe : public IAusleiheDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(int) override
    {
        notice();
        return false;
    }
    // An invalid QDate, which IAusleiheDialog::lendingDate() tells the caller to read as "leave
    // the lending log unchanged".
    QDate lendingDate() const override { return QDate(); } // nothing ran
};

class StubRueckgabe : public IRueckgabeDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(int) override
    {
        notice();
        return false;
    }
    QDate returnDate() const override { return QDate(); } // nothing ran
};

// Shared by quick lending and quick return; the two factories differ only in the notice heading.
class StubSchnellVorgang : public ISchnellVorgangDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute() override
    {
        notice();
        return false;
    }
    QDate date() const override { return QDate(); } // nothing ran
};

class StubVorbestellungen : public IVorbestellungenDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(int) override
    {
        notice();
        return false;
    }
};

class StubLMPaketAuswahl : public ILMPaketAuswahlDialog, StubBase
{
public:
    using StubBase::StubBase;
    // -1 is also the interface's value for a cancelled pick, so callers handle a missing picker
    // exactly like a cancel.
    int Execute(int) override
    {
        notice();
        return -1;
    }
};

class StubLMKontoBuchung : public ILMKontoBuchungDialog, StubBase
{
public:
    using StubBase::StubBase;
    // All presets are dropped, since execute() never shows the fields they would fill.
    void setArt(const QString &) override {}
    void setKategorie(const QString &) override {}
    void setBenutzerNr(const QString &) override {}
    void setPerson(const QString &) override {}
    void setBuchungstext(const QString &) override {}
    void setFocus(Focus) override {}
    void setKlassenText(const QString &) override {}
    bool execute(int, int) override
    {
        notice();
        return false;
    }
    // Unlike the other stubs' dates this is a real value: today, formatted "dd.MM.yyyy" as the
    // interface promises for a new booking, even though execute() returned false.
    QString bookingDateText() const override
    {
        return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    }
};

class StubImportBuchungen : public IImportBuchungenDialog, StubBase
{
public:
    using StubBase::StubBase;
    bool execute(const QString &) override
    {
        notice();
        return false;
    }
};

} // namespace

// The owner is passed through to the stub, so the notice appears over the window that asked for
// the desk.
std::unique_ptr<IAusleiheDialog> TQVLendingDialogsStub::CreateAusleihe(QWidget *owner)
{
    return std::make_unique<StubAusleihe>(owner, QStringLiteral("Ausleihe"));
}

std::unique_ptr<IRueckgabeDialog> TQVLendingDialogsStub::CreateRueckgabe(QWidget *owner)
{
    return std::make_unique<StubRueckgabe>(owner, QStringLiteral("Rückgabe"));
}

std::unique_ptr<ISchnellVorgangDialog> TQVLendingDialogsStub::CreateSchnellAusleihe(QWidget *owner)
{
    return std::make_unique<StubSchnellVorgang>(owner, QStringLiteral("Schnellausleihe"));
}

// Same stub class as quick lending, headed "Schnellrückgabe" instead.
std::unique_ptr<ISchnellVorgangDialog> TQVLendingDialogsStub::CreateSchnellRueckgabe(QWidget *owner)
{
    return std::make_unique<StubSchnellVorgang>(owner, QStringLiteral("Schnellrückgabe"));
}

// This and the next three window factories, and the account overview below, all hand out
// StubWindow with their own heading.
std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateUebersichtAusleihen(QWidget *owner)
{
    return std::make_unique<StubWindow>(owner, QStringLiteral("Übersicht Ausleihen"));
}

std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateErsatzpflicht(QWidget *owner)
{
    return std::make_unique<StubWindow>(owner, QStringLiteral("Übersicht Ersatzansprüche"));
}

std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateLMPakete(QWidget *owner)
{
    return std::make_unique<StubWindow>(owner, QStringLiteral("Lernmittelpakete"));
}

std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateLMZuordnung(QWidget *owner)
{
    return std::make_unique<StubWindow>(owner, QStringLiteral("Lernmittel Schülern zuordnen"));
}

std::unique_ptr<IVorbestellungenDialog> TQVLendingDialogsStub::CreateVorbestellungen(QWidget *owner)
{
    return std::make_unique<StubVorbestellungen>(owner, QStringLiteral("Vorbestellungen"));
}

std::unique_ptr<ILMPaketAuswahlDialog> TQVLendingDialogsStub::CreateLMPaketAuswahl(QWidget *owner)
{
    return std::make_unique<StubLMPaketAuswahl>(owner, QStringLiteral("Lernmittelpaket auswählen"));
}

std::unique_ptr<ILMKontoBuchungDialog> TQVLendingDialogsStub::CreateLMKontoBuchung(QWidget *owner)
{
    return std::make_unique<StubLMKontoBuchung>(owner, QStringLiteral("Buchung Lernmittelkonto"));
}

std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateKontoUebersicht(QWidget *owner)
{
    return std::make_unique<StubWindow>(owner, QStringLiteral("Kontoübersicht"));
}

std::unique_ptr<IImportBuchungenDialog> TQVLendingDialogsStub::CreateImportBuchungen(QWidget *owner)
{
    return std::make_unique<StubImportBuchungen>(owner,
                                                 QStringLiteral("Buchungsdaten aus Onlinebanking einlesen"));
}

// There is no owner to pass, so the stub's QPointer holds null and the notice has no parent
// window.
std::unique_ptr<ILendingWindow> TQVLendingDialogsStub::CreateDTAExport()
{
    return std::make_unique<StubWindow>(nullptr, QStringLiteral("DTA-Datei mit Lastschriftaufträgen"));
}
