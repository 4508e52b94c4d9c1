#pragma once
// The bulk maintenance changes of the main window's menus, without any window: each runs on the
// given connection in one transaction (all rows or none) and tells how many rows it changed.
// The questions, the administrator gate and the confirmations belong to the caller.
//
// Errors of the database reach the caller as kx::db::FbError; nothing is changed then.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
class FbTable;
} // namespace kx::db

struct TQVMaintenanceResult
{
    qint64 changed = 0;  // rows changed
    int refused = 0;     // rows that could not be changed (left as they were)
    QStringList refusedRows; // one text per refused row ("123 Mathematik 5: <reason>")
};

// ---- all pupils (table Benutzer, leavers included)

// "Teilnahme an der Ausleihe" off, paid mark off, payment percentage 100.
TQVMaintenanceResult TeilnahmeEntfernen(kx::db::FbConnection &db);
// "Teilnahme an der Ausleihe" on.
TQVMaintenanceResult TeilnahmeAnkreuzen(kx::db::FbConnection &db);
// Direct-debit mark off.
TQVMaintenanceResult BankeinzugEntfernen(kx::db::FbConnection &db);
// Paid mark off.
TQVMaintenanceResult BezahltEntfernen(kx::db::FbConnection &db);
// Paid mark on for the pupils who pay by direct debit; the others stay as they are.
TQVMaintenanceResult BankeinzugBezahltSetzen(kx::db::FbConnection &db);
// Payment percentage (LMA_Zahlbetrag) of every pupil.
TQVMaintenanceResult EntgeltzahlungSetzen(kx::db::FbConnection &db, int prozent);

// ---- lending log, pre-orders, bookings

// Empties the lending log, makes every copy available (retired ones included) without borrower,
// lending, return or fixed return date, and recounts every title's stock and lendings. The
// result counts the deleted log rows.
TQVMaintenanceResult AusleihvorgaengeLoeschen(kx::db::FbConnection &db);

// The pre-order year of a lending school year: its first four characters as a number
// ("2023/2024" -> 2023), 0 when they are not one.
int VorbestellungJahr(const QString &lmaSchuljahr);
// Deletes the pre-orders of that lending school year (VorbestellungJahr).
TQVMaintenanceResult VorbestellungenLoeschen(kx::db::FbConnection &db, const QString &lmaSchuljahr);

// The date the old-bookings command offers: today's day and month two years earlier; the 29th
// of February becomes the 28th.
QDate AlteBuchungenVorgabe(const QDate &today);
// Deletes the bookings dated before `vor` (bookings of that day stay). An invalid date deletes
// nothing and throws kx::db::FbError (InvalidValue).
TQVMaintenanceResult BuchungenLoeschenVor(kx::db::FbConnection &db, const QDate &vor);

// ---- lending fees of titles

// The lending fee of a title: price × factor / 100 rounded to the cent, halves to the even cent;
// the one-year factor for a lending period below 2 (or none), else the multi-year factor.
// A title without price gets 0.
Money Leihgebuehr(Money kaufpreis, int leihdauer, int faktorE, int faktorM);

// Recalculates the lending fee of every row of the title table (on connection db) as it is open (its filter and
// order: the titles in view), posting through the table so that its rules apply. Runs in one
// transaction; a row that cannot be changed (locked by another workstation, refused by the
// database) is left as it was, counted and named, and the others are written. The table is
// read again afterwards.
TQVMaintenanceResult LeihgebuehrenNeuBerechnen(kx::db::FbConnection &db, kx::db::FbTable &titel, int faktorE,
                                               int faktorM);
