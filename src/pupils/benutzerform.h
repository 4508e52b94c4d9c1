#pragma once
// The rules of the pupil form (TfrmBenutzer): what the header, the pages and the buttons show
// for a pupil row, the lines and sums of the pages "Ausleihen", "Vorbestellungen" and
// "Zahlungen", the return of all the pupil's copies in one step, the picture format, and the
// small texts of the form's actions. No widgets here; the form wires these to its controls.

#include "base/money.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <utility>

namespace kx::db {
class FbConnection;
}

// ---- header and visibility

// The header colour of a gender: "M" RGB(0,128,192), "W" red, any other RGB(64,128,128).
QColor BenutzerHeaderColor(const QString &geschlecht);
// "Name, Vorname  Klasse", or "Neuer Schüler" for a row without a name.
QString BenutzerHeaderLine(const QString &name, const QString &vorname, const QString &klasse);

struct TQVBenutzerStatusInput
{
    bool hasName = false;     // the row's Name is not empty
    bool readOnly = false;    // the school database is read-only
    bool feesOff = false;     // fee management switched off
    bool kontoCheck = false;  // the strict payment check sets the paid mark
    bool bankeinzug = false;  // the row pays by direct debit
    int lernmittelpaket = 0;  // the package in the field (-1: no number)
};

struct TQVBenutzerStatus
{
    QString caption;           // " Datenblatt Schüler" (+ " (schreibgeschützt)")
    bool hauptdatenEnabled = true;
    bool zahlungHidden = false; // " Zahlung", " Ausleihe", " Rückgabe" hidden (read-only)
    bool bezahltEnabled = true; // the paid-mark check box
    bool bankFieldsWhite = false;
    bool feeFieldsVisible = true; // paid mark, percentage, fees, balance and their labels
    bool typedFeeVisible = true;  // LMA_Entgelt typed by hand (no package)
    bool computedFeeVisible = false;
    bool zusatzVisible = true, ausleihenVisible = true, vorbestellungenVisible = true, zahlungenVisible = true;
};

TQVBenutzerStatus BenutzerStatus(const TQVBenutzerStatusInput &in);

// ---- page "Ausleihen"

struct TQVLeihexemplar
{
    int lmNr = 0;
    int titelID = 0;
    QString systematik, titel, snr1;
    QDate ausleihdatum, grDatum;
    int leihdauer = 0; // years
    int anzAusleihen = 0;
    Money kaufpreis, leihpreis; // leihpreis already at the payment percentage
};

struct TQVLeihexemplarZeile
{
    QString lmNr, titel, leihdatum, leihdauer, tid;
    bool faellig = false; // due today or earlier: "Leihdauer" drawn in red
};

TQVLeihexemplarZeile LeihexemplarZeile(const TQVLeihexemplar &e, const QDate &today);

// The pupil's lent copies in copy-number order (status "L"). Errors reach the caller.
QList<TQVLeihexemplar> LoadLeihexemplare(kx::db::FbConnection &db, int benutzerID);
// The sum line of the page; zeitwert gives a copy's current value.
QString LeihexemplareSummenZeile(const QList<TQVLeihexemplar> &list, int zahlbetrag,
                                 const std::function<Money(int ausleihen, Money kaufpreis)> &zeitwert);

// ---- page "Vorbestellungen"

struct TQVVorbestellung
{
    int id = 0, tid = 0;
    QString systematik, titel;
    Money kaufpreis, leihpreis; // the title's fee, not scaled
};

// The integer in the first four characters of the lending year (0 when none).
int VorbestellungSchuljahrNr(const QString &lmaSchuljahr);
QList<TQVVorbestellung> LoadVorbestellungen(kx::db::FbConnection &db, int benutzerID, int schuljahr);
QString VorbestellungenUeberschrift(const QString &lmaSchuljahr);
QString VorbestellungenSummenZeile(const QList<TQVVorbestellung> &list, int zahlbetrag,
                                   const QString &lmaSchuljahr);
// The fee column: the amount, empty when it is 0 or less.
QString VorbestellungLeihgebuehr(Money leihpreis);

// ---- page "Zahlungen"

struct TQVKontoZusammenfassung
{
    QString paket, prozent, entgelt, kontostand, restbetrag, zeitraum;
};

TQVKontoZusammenfassung KontoZusammenfassung(int lernmittelpaket, bool anmeldung, int zahlbetrag, Money entgelt,
                                             Money kontostand, const QString &lmaSchuljahr, const QDate &beginn,
                                             const QDate &ende);

// ---- "Alle": return or retire every copy the pupil holds

enum class TQVRueckgabeArt
{
    Zuruecknehmen, // status "V", condition "B"
    Ausmustern     // status "A", condition "S", retired today, title stock lowered
};

// In one transaction: an "R" row in the lending log with the pupil's number for every lent
// copy, the title counters lowered, the lent copies returned or retired, and the pupil's
// replacement claims (retired copies still bound to the pupil) released without changing
// their status. Nothing is changed when any statement fails (the error reaches the caller).
// Returns the number of copies returned or retired.
int BenutzerRueckgabeAlle(kx::db::FbConnection &db, int benutzerID, TQVRueckgabeArt art, const QDate &today);

QString RueckgabeAlleHeading();
QString RueckgabeAlleText(const QString &headerLine);
QString RueckgabeAlleButtons();

// ---- picture

// The stored pupil picture: 413 x 531 pixels, the picture centred on white (an overhang cut
// off); a picture already 413 wide or 531 high keeps its size. 300 dpi.
QImage NormalizeBenutzerBild(const QImage &source);
// JPEG of that quality (the pupil form: 75).
QByteArray BenutzerBildJpeg(const QImage &image, int quality = 75);
// "Name_Vorname_ddmmyyyy.jpg", cleaned as a file name.
QString BenutzerBildDateiname(const QString &name, const QString &vorname, const QDate &geburtsdatum);

// ---- small actions

// The two codes of the nationality picker's result: the first two comma-separated codes.
std::pair<QString, QString> StaatAusAuswahl(const QString &result);
// The person text of a payment: "Name, Vorname (Klasse)   S ID".
QString ZahlungPersonText(const QString &name, const QString &vorname, const QString &klasse, int id);
QString MailSubject();
QString MailBody(const QString &vorname, const QString &name, const QString &klasse);
// The letters of the print menu: entry captions and template files (below the forms folder).
struct TQVBriefEintrag
{
    QString caption, file;
};
QList<TQVBriefEintrag> BenutzerBriefe();
QString FormularNichtVorhandenText(const QString &path);

