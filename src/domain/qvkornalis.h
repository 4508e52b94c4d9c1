#pragma once
// The lending parameters of the open school: school year and booking period of the lending
// fees, fee percentages, depreciation, deadlines, the switches of fee management, account and
// pre-orders, lending-slip options, barcode scanner and school code, the lending fund's bank
// account, and the header of the order being printed. One instance, LendingParams, created by
// the start-up; loaded from the settings category "Kornalis" after every opening of a school
// database and saved there by the options dialog and a few other dialogs.
//
// Two sets of defaults: the values the object is created with (before any school was opened)
// and the defaults of the load (a school that has stored nothing). They differ on purpose:
// EntgeltfaktorE 33 / 40, Abschreibungssatz 100 / 25, MaxAusleihen 0 / 3, ...
//
// The unit routines below (TitleIDExists, ...) run on the work connection (workconnection.h);
// their statement errors reach the caller as kx::db::FbError.

#include "base/barcode.h"
#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TQVKornalis
{
public:
    // The values before the first load.
    TQVKornalis();

    // The settings category of the lending parameters.
    static QString Kategorie() { return QStringLiteral("Kornalis"); }

    // ---- stored in category "Kornalis" (key in brackets)
    QString LMASchuljahr;                   // "Schuljahr": school year of the lending period
    QDate LMABeginn;                        // "Anfang": start of the booking period
    QDate LMAEnde;                          // "Ende"
    QDate LMAAnmeldetermin;                 // "Anmeldetermin"
    QDate LMAZahlungstermin;                // "Zahlungstermin"
    QDate LMARueckgabetermin;               // "Rueckgabetermin"
    bool LMAEntgeltverwaltungAUS = false;   // "EntgeltverwaltungAUS": lending is free of charge
    bool LMKontoAUS = false;                // "KontoverwaltungAUS": no payment management
    bool LMVorbestellungenAUS = false;      // "VorbestellungenAUS": no pre-orders
    int LMAErsatzZahlungsziel = 14;         // "LMErsatzZahlungsziel": days to pay a replacement
    int EntgeltfaktorE = 33;                // "Entgeltfaktor": fee of one-year volumes, % of price
    int EntgeltfaktorM = 40;                // "EntgeltfaktorM": fee of multi-year volumes, %
    int Abschreibungssatz = 100;            // "Abschreibungssatz": depreciation per lending, %
    int MaxAusleihen = 0;                   // "AnzahlAusleihen": lendings before the retire hint; 0 off
    int AusleihArt = 0;                     // "AusleihArt": 0 single, 1 package lending
    bool KontoCheck = true;                 // "Kontocheck": strict payment check
    bool MJTIDAlleStufen = false;           // "MJTitelAlleStufen": multi-year titles in every grade
    int KennungSchule = 0;                  // "Schulkennung": school code in barcodes, 0 any
    QDate Bestelldatum;                     // "Bestelldatum": date of the order being printed
    QDate Liefertermin;                     // "Liefertermin"
    QString LieferantID;                    // "Lieferant"
    int BestellscheinNr = 1;                // written as "BestellscheinNr", never read back
    QString LMKontoInhaber;                 // "LMKontoInhaber": the lending fund's account
    QString LMKontoNr;                      // "LMKontoNr"
    QString LMKontoBLZ;                     // "LMKontoBLZ"
    QString LMKontoBank;                    // "LMKontoBank"
    QString LMKontoIBAN;                    // "LMKontoIBAN"
    QString LMKontoBIC;                     // "LMKontoBIC"
    bool ScannerDirektBuchen = true;        // "ScannerAutoRgb": a scanned copy is booked at once
    bool LMBemerkungImLeihschein = true;    // "BMLeihschein"
    bool LMAusleihdatumImLeihschein = true; // "ADTLeihschein"
    QString BezeichnungLeihpreis;           // "BZLeihpreis": the word for the lending price

    // ---- not stored
    int KennungLM = 4;              // kind digit of copy barcodes
    int KennungSL = 3;              // kind digit of pupil barcodes
    double BestellungRabatt = 12.0; // discount % of the order being printed
    int LMAHaushaltsjahr = 0;       // budget year of that order
    // The school year of the order being printed (GetBestelldaten); the order form shows it.
    // Kept apart from LMASchuljahr, which stays the lending year.
    QString BestellSchuljahr;
    bool BarcodescannerVerwenden = true; // the desks' scanner flag: ScannerDirektBuchen at load
    QString Feld_SNR;                    // the pupil-number field of the desks: "ID"
    QStringList LMZustaende;             // copy conditions, lines "code=label" of "LMZUSTAND"
    QString DataFile;                    // not used

    // Reads every key in the fixed order with the load defaults, seeds "LMZUSTAND" when it is
    // empty, fills LMZustaende and sets BarcodescannerVerwenden. Without an open database the
    // values become the load defaults and the list stays empty. Errors of the list statements
    // reach the caller (kx::db::FbError).
    void LoadData();
    // Writes the 32 stored values in the fixed order (nothing without an open database).
    void SaveData();

    // ---- barcodes (base/barcode.h with this object's kind digits and school code)
    BarcodeKennung Kennung() const;
    static QString TrimBarcodeStr(const QString &aBarcodeStr);
    static int SchuelerBarcodeStrToNr(const QString &aBarcodeStr);
    QString SchuelerIDToBarcodeStr(int aSID) const;
    QString LMIDToBarcodeStr(int aLMNr) const;
    int LMBarcodeStrToNr(const QString &aBarcodeStr) const;

    // ---- the order being printed
    // Resets the order fields (supplier empty, order date today, the order's school year
    // today's, budget year this year, form number -1, discount 0, no delivery date) and fills
    // them from the order; true when it exists. LMASchuljahr is never changed.
    bool GetBestelldaten(int ABestellungID);
    // The supplier's postal address, lines separated by CR; the ID as given when there is no
    // such supplier or the address is empty.
    QString GetLieferantAnschrift(const QString &ALieferantID);

    // Current value of a copy at this school's depreciation (base/lendingvalues.h).
    Money GetZeitwert(int Ausleihen, Money Kaufpreis) const;

    // Today's school year "yyyy/yyyy".
    static QString CurrentSchoolYear();
};

// The one set of lending parameters (null before the start-up creates it and after the end).
extern TQVKornalis *LendingParams;

// ---- unit routines
// True when table Titel has a row with this ID.
bool TitleIDExists(int titleID);
// The highest ID of LMBestellungen, 0 when the table is empty.
int LastOrderNumber();
// The copies lent to the pupil: "Systematikgruppe (copy number)" joined by ", ", ordered by
// subject group and copy number; empty when the pupil holds none.
QString LentCopiesText(int pupilID);
// CopyStatusText ("verfügbar", "ausgeliehen", "ausgemustert"): base/lendingtexts.h.
