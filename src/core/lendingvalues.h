#pragma once
// Value and fee rules of copies and lending packages that need no database.
//
// Amounts are currency values in 1/10000 units (four decimals). All arithmetic is exact
// integer arithmetic; rounding is to the nearest value, halves to the even neighbour.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

// Exact quotient numerator / denominator rounded to the nearest integer, halves to even.
// denominator must be positive.
qint64 DivRoundHalfEven(__int128 numerator, qint64 denominator, bool *overflow = nullptr);

// Current value of a copy: price − lendings × price × depreciation % / 100, rounded to
// whole cents (halves to even), never below 0; 0 when the result cannot be represented.
// Price 19.99 after one lending at 25 % gives 14.99; at 0 % the price rounded to cents.
qint64 GetZeitwert(int ausleihen, qint64 kaufpreis, int abschreibungssatz);

// The share of an amount a pupil pays at a payment percentage: the amount unchanged at
// exactly 100, otherwise amount × percentage / 100 rounded to four decimals (halves to
// even). 12.35 at 33 % gives 4.0755.
qint64 ApplyZahlbetrag(qint64 betrag, int zahlbetrag);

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
