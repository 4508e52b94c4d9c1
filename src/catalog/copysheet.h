#pragma once
// The copy data sheet without widgets: loading one copy by number or serial number with its
// title, its lending history, and saving the copy's own fields (or only the return date).
//
// Saving writes the copy by statement (the copy table's rules do not apply); a changed status
// recounts the title's counters in the same transaction. A return date stays only on a lent
// copy. Empty texts are stored as NULL. An empty or blank serial number finds nothing.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

struct TQVExemplar
{
    bool found = false;
    int lmNr = -1;
    int titelID = -1;
    QString systematik, titel, verlag, bestellnummer;
    int auflage = 0;   // 0: none
    int leihdauer = 0; // 0: none
    int benutzerID = -1;
    QString status, zustand;
    Money preis;     // the title's purchase price when the copy has none
    Money verleihpreis;
    int anzAusleihen = 0;
    QString lieferant, standort, bemerkung, snr1, snr2;
    QDate zugang, abgang, ausleih, grDatum;
    QByteArray bild;
};

struct TQVExemplarHistoryRow
{
    QDate datum;
    QString vorgang;
    int benutzerID = -1; // -1: no pupil (a return booked without one)
    QString name;        // "Name, Vorname"
};

// The inputs of the page "Daten" as typed.
struct TQVExemplarInputs
{
    QString auflage, lieferant, standort, snr1, snr2, zugang, abgang, preis, anzAusleihen, status, zustand,
        bemerkung, grDatum;
};

class TQVExemplarDaten
{
public:
    // The look-up of a search text: `number` is the text as copy number or copy barcode (-1
    // when it is none); otherwise the trimmed text is the serial number (empty when blank).
    static void ResolveSearch(const QString &text, int number, int *lmNr, QString *serial);

    // By number, or by serial number (SNR1 or SNR2) when lmNr < 0; the first row counts.
    // Errors reach the caller (kx::db::FbError).
    static TQVExemplar Load(kx::db::FbConnection &db, int lmNr, const QString &serial);
    // Newest first; rows without a pupil are listed with an empty name.
    static QList<TQVExemplarHistoryRow> History(kx::db::FbConnection &db, int lmNr);

    // The full save of the editable sheet; the number of rows changed. Errors reach the caller.
    static int Save(kx::db::FbConnection &db, int lmNr, const TQVExemplarInputs &in);
    // The view-only save: the return date of a lent copy only.
    static int SaveRueckgabedatum(kx::db::FbConnection &db, int lmNr, const QString &status, const QString &grDatum);

    static QString TitleBlock(const TQVExemplar &e);
    static QString StatusText(const QString &status);
    static QString Header(const TQVExemplar &e);
};
