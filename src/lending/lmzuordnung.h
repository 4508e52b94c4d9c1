#pragma once
// Package assignment and fees (TfrmLMZuordnung) without widgets: the filters, the package and
// amount fields, and the bulk changes of the pupils' packages, fees and balances, and the
// pre-orders made from the assigned packages.
//
// The bulk changes are plain routines on a connection: each runs in one transaction (all rows
// or none; an update conflict with another desk runs it again) and returns how many rows it
// changed; database errors reach the caller as kx::db::FbError. TQVLMZuordnung asks, runs them
// and reports through the user prompts (domain/prompts.h); the window only wires its widgets.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {
class FbConnection;
}

// Which pupils an assignment reaches. Empty texts and a grade of 0 or less mean "<Alle>". Every
// value is bound as a parameter; pupils who left (Status "A", or class "<AB>") are never reached.
struct TQVZuordnungFilter
{
    QString schulform;
    int stufe = 0;
    QString klasse;
    QString gruppe;       // Lerngruppe
    QString religion;     // Religionsunterricht
    QString fremdsprache; // found anywhere in Fremdsprachen (case counts)
    bool mik = false;     // only inclusion pupils
};

// The pupil's own fee an assignment stores: without a package (0) the amount at the pupil's
// payment percentage, exactly the amount at 100 % (LMA_Entgelt; no percentage: none); with a
// package none, since the pupil's fee is then the package's (TQVLMPakete::GetLMPaketEntgelt).
// The amount counts to the cent. Returns the pupils changed; -1 (nothing changed) when the
// package does not exist.
qint64 LMPaketZuordnen(kx::db::FbConnection &db, const TQVZuordnungFilter &filter, int paket, Money betrag);
// Every pupil: no package, no own fee.
qint64 LMPaketZuordnungenLoeschen(kx::db::FbConnection &db);
// Every pupil: balance 0, no own fee; the paid marks and the bookings stay.
qint64 SchuelerKontostaendeNullSetzen(kx::db::FbConnection &db);

// The outcome of VorbestellungenAusPaketen.
struct TQVVorbestellungenErzeugt
{
    int pupils = 0;  // pupils with a package that were gone through
    int created = 0; // pre-orders written
    int failed = 0;  // pre-orders the database refused (left out)
    bool cancelled = false; // stopped by the user: nothing was written
};
// For every pupil with a package (leavers included): every plain title ID of the package's
// title list whose title is lent ("A") and that the pupil has not pre-ordered for the school
// year, pre-ordered with that year, kind 1 and the date. Carried-over volumes "(7)" and titles
// of other kinds are never pre-ordered. One transaction; progress(done, total, pupilID) is
// called before each pupil and returns false to stop (then nothing is written).
TQVVorbestellungenErzeugt VorbestellungenAusPaketen(kx::db::FbConnection &db, int schuljahr, const QDate &datum,
                                                    const std::function<bool(int, int, int)> &progress = {});

class TQVLMZuordnung
{
public:
    // The first entry of every filter list.
    static QString Alle(); // "<Alle>"

    // ---- the lists of the filters, each with "<Alle>" first
    QStringList schulformen, stufen, klassen, gruppen, relikurse;

    // ---- state the window shows
    QString eLMPaket = QStringLiteral("0");
    QString lbLMPaketKurzbezeichnung;
    QString lbBetrag;            // the package's full fee
    bool eEntgeltbetragVisible = true; // package 0: the amount is typed
    bool mChange = false;        // an assignment was carried out

    // Fills the filter lists from the open school (empty lists besides "<Alle>" without one).
    void Open();
    // The package field changed: fee at 100 %, short name, which of amount edit and fee shows.
    void PaketChanged(const QString &text);
    // The amount edit as typed: every "." becomes ",".
    static QString EntgeltbetragText(const QString &typed);
    // The amount of the edit: German money, to the cent (half away from zero); 0 when empty or
    // not an amount.
    static Money Betrag(const QString &text);
    // The package field: its number, 0 when it is not one.
    static int PaketNr(const QString &text);
    // The filter of the chosen entries (index 0 = "<Alle>"); the grade only when it is a number
    // above 0.
    TQVZuordnungFilter Filter(int schulform, int stufe, int klasse, int gruppe, int religion,
                              const QString &fremdsprache, bool mik) const;

    // " Ausführen": asks, assigns, reports the number of pupils changed. True when assigned.
    bool Ausfuehren(const TQVZuordnungFilter &filter, const QString &paketText, const QString &betragText);
    // The three additional functions: each asks first; true when done.
    bool ZuordnungenLoeschen();
    bool KontostaendeNull();
    bool VorbestellungenErzeugen();
    // Closing: the note on the pupils' balances after an assignment.
    void Close();

    // The result of the last bulk change (for tests).
    qint64 lastChanged = 0;
    TQVVorbestellungenErzeugt lastVorbestellungen;

private:
    // The question, the change of every pupil, and its count or failure.
    bool resetAll(const QString &heading, const QString &question, const QString &action,
                  const std::function<qint64(kx::db::FbConnection &)> &change, const QString &failure,
                  const QString &done);
    bool refuseReadOnly(const QString &heading);
    void refreshPupils();
};
