#pragma once
// The statements of the account, fee and pre-order reports (routines in reportroutines.h).
//
// Rules the statements keep:
// - the account overview counts income ("E") positive and expense ("A") negative; cancelled
//   bookings ("S") and any other kind do not count;
// - the pre-order reports select the school year SJ: the first four characters of the lending
//   parameters' school year as a number ("2026/2027" -> 2026; 0 when they are no number);
// - the leavers' class "<AB>" is compared NULL-safely.

#include "reports/formularprint.h"

#include <QtCore/QDate>
#include <QtCore/QString>

// What the booking dialog hands over (TfrmPrintKontoauszug).
struct TQVKontoAuswahl
{
    QDate von, bis;
    int konto = -1;    // -1: all accounts
    QString kategorie; // empty or "<alle>": all categories
};

// The period of the account reports: a first day that is not set becomes the booking
// period's start (else 1 August of the current school year), a last day that is not set or
// after today becomes today.
QDate KontoPeriodStart(const QDate &from, const QDate &today, const TQVReportLendingValues &lending);
QDate KontoPeriodEnd(const QDate &to, const QDate &today);
// "Buchungszeitraum 01.08.2026 - 13.12.2026"
QString BuchungszeitraumTitel(const QDate &from, const QDate &to);

TQVPrintStatement KontouebersichtStatement(const TQVKontoAuswahl &a);
TQVPrintStatement KontoauszugStatement(const TQVKontoAuswahl &a);
// A pupil ID above 0 selects that pupil's bookings; the leavers' bookings never print.
TQVPrintStatement KontoauszugSchuelerStatement(int benutzerID);
TQVPrintStatement TeilnehmerlisteKontodatenStatement(const TQVPrintScope &scope);

// The school year of the pre-orders.
int PreorderSchoolYear(const QString &lmaSchuljahr);
TQVPrintStatement VorbestellungenUebersichtStatement(int schuljahr);
TQVPrintStatement VorbestellungenListeStatement(int schuljahr, bool sortByClass);
TQVPrintStatement VorbestellungenKlassenlisteStatement(int schuljahr);
// A pupil ID of 0 or more selects that pupil; -1 the scope; below -1 all pupils.
TQVPrintStatement LMRechnungVorbestellungenStatement(int schuljahr, int benutzerID, const TQVPrintScope &scope,
                                                     bool sortByClass);
// The package invoices and fee notices: the pupils with a package.
TQVPrintStatement PaketausleiheRechnungStatement(int benutzerID, const TQVPrintScope &scope, bool sortByClass);
