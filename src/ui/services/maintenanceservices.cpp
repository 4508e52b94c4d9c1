/*
 * Supplies TQVMaintenanceStub, in which every bulk command shows the not-available notice headed
 * by its menu name and returns false. The main window therefore sees no changed rows and does not
 * refresh.
 */
#include "ui/services/maintenanceservices.h"

#include "ui/services/notavailable.h"

IMaintenanceCommands::~IMaintenanceCommands() = default;

namespace {
// Shared body of all ten commands: the notice, then false, meaning no rows were changed.
bool stub(QWidget *owner, const QString &name)
{
    ShowNotAvailable(owner, name);
    return false;
}
} // namespace

bool TQVMaintenanceStub::DeleteTeilnahme(QWidget *owner)
{
    return stub(owner, QStringLiteral("Teilnahmemarkierungen löschen"));
}

bool TQVMaintenanceStub::MarkAllTeilnahme(QWidget *owner)
{
    return stub(owner, QStringLiteral("Teilnahmemarkierungen ankreuzen"));
}

bool TQVMaintenanceStub::DelMarkBankeinzug(QWidget *owner)
{
    return stub(owner, QStringLiteral("Markierungen \"Bankeinzug\" entfernen"));
}

bool TQVMaintenanceStub::MBezahltDelete(QWidget *owner)
{
    return stub(owner, QStringLiteral("Markierungen \"Bezahlt\" entfernen"));
}

bool TQVMaintenanceStub::AlleBankeinzugBezahlt(QWidget *owner)
{
    return stub(owner, QStringLiteral("Bankeinzugteilnehmer auf \"Bezahlt\" setzen"));
}

// The percentage goes into the heading: arg() fills %1 and the second % stays literal, so 100
// gives "Entgeltzahlung auf 100% setzen".
bool TQVMaintenanceStub::Entgeltzahlung(QWidget *owner, int prozent)
{
    return stub(owner, QStringLiteral("Entgeltzahlung auf %1% setzen").arg(prozent));
}

bool TQVMaintenanceStub::DeleteAusleihe(QWidget *owner)
{
    return stub(owner, QStringLiteral("Alle Ausleihvorgänge löschen"));
}

bool TQVMaintenanceStub::VorbestellungenDelete(QWidget *owner)
{
    return stub(owner, QStringLiteral("Alle Vorbestellungen löschen"));
}

bool TQVMaintenanceStub::LMKontoBuchungenDel(QWidget *owner)
{
    return stub(owner, QStringLiteral("Alte Buchungen löschen"));
}

bool TQVMaintenanceStub::AusleihentgelteBerechnen(QWidget *owner)
{
    return stub(owner, QStringLiteral("Leihgebühr neu berechnen"));
}
