#pragma once
// Value and fee rules of copies and lending packages that need no database.
//
// All arithmetic is exact integer arithmetic on Money; rounding is to the nearest value,
// halves to the even neighbour.

#include "base/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

// Current value of a copy: price − lendings × price × depreciation % / 100, rounded once,
// exactly, to whole cents (halves to even), never below 0; 0 when the result cannot be
// represented. Price 19.99 after one lending at 25 % gives 14.99; at 0 % the price rounded
// to cents.
Money GetZeitwert(int ausleihen, Money kaufpreis, int abschreibungssatz);

// The share of an amount a pupil pays at a payment percentage: the amount unchanged at
// exactly 100, otherwise amount × percentage / 100 rounded to four decimals (halves to
// even); 0 when out of range. 12.35 at 33 % gives 4.0755. The package fee of a pupil is
// ApplyZahlbetrag(LPreis, LMA_Zahlbetrag); a title's lending price in a data line likewise.
Money ApplyZahlbetrag(Money betrag, int zahlbetrag);

// Package numbers: 0 and below no package, 1 to 13 the standard package of that grade
// (titles and fee from the catalogue), above 13 a package the school put together (titles
// from TIDS, fee LPreis).
enum class LMPaketArt
{
    Kein,
    Standard,
    Eigen
};
LMPaketArt LMPaketArtOf(int nr);
inline constexpr int kLastStandardPaket = 13;

// Column widths of the package table.
inline constexpr int kMaxTIDsLength = 250;
inline constexpr int kMaxKZLength = 15;

// One title of a package's title list TIDS.
struct LMPaketTitel
{
    int tid = 0;
    bool mv = false; // a multi-year volume carried over from the previous year: "(7)"

    bool operator==(const LMPaketTitel &) const = default;
};

// The rows of LMP_TID for a title list: every ","-separated part; a part holding "(" loses
// all "(" and ")" and is marked as carried over; parts that are not numbers or below 0 are
// skipped. "1,4,7,5,(7),8" gives six rows, (7) carried over.
QList<LMPaketTitel> ParseTIDs(const QString &tids);

// The plain title IDs of a list (parts that read as a number); carried-over volumes such
// as "(7)" are left out. The data lines of a package follow these.
QList<int> PlainTIDs(const QString &tids);

// True when the title is one of the plain IDs of the list (a carried-over "(7)" never
// matches).
bool ISTitelInTIDs(const QString &tids, int titelID);

// IDs joined by "," (no blanks).
QString JoinTIDs(const QList<int> &ids);

// True when the list fits the TIDS column.
inline bool TIDsFit(const QString &tids)
{
    return tids.size() <= kMaxTIDsLength;
}

// Remark of a standard package row.
QString StandardPaketBemerkung(int stufe);

// The elective flag as it appears in a title data line: "True", "False", empty when NULL.
QString WahltitelText(const QVariant &wahltitel);

// The columns of a title that make up its data line in package lists.
struct LMTitelDaten
{
    QVariant wahltitel; // Boolean or NULL
    QString beschaffungsart;
    QString systematikgruppe;
    int id = 0;
    QString titel;
    QString bestellnummer;
    Money kaufpreis;
    Money verleihpreis;
};

// The data line of a title: eight fields joined by "#": elective flag ("True", "False" or
// empty), acquisition type, subject group, ID, title, order number, purchase price and the
// lending price at the payment percentage, each price in the currency format ("12,35 €")
// when the title's price is above 0.10, else one blank.
QString LMTitelDatenStr(const LMTitelDaten &titel, int zahlbetrag);

// Sorts data lines as the package lists show them: German order ignoring case; equal lines
// stay. Lines that are not elective ("False#", "#") come before elective ones ("True#").
void SortLMTitelDatenList(QStringList &lines);
