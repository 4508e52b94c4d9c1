/*
 * Implements the value, fee and title-list rules of the header on exact integer arithmetic.
 * Zeitwert multiplies price and factor in 128 bits and rounds once with DivRoundHalfEven, while
 * package fees go through Money::checkedMulDiv. The TIDS helpers split the comma list into IDs and
 * join IDs back. Data lines are eight fields joined by "#" and sorted with a German collator;
 * nothing here keeps state between calls.
 */
#include "base/lendingvalues.h"

#include "base/qvtext.h"

#include <QtCore/QCollator>

#include <limits>

namespace {

// numerator / denominator rounded to the nearest integer, halves to even; denominator > 0.
qint64 DivRoundHalfEven(__int128 numerator, qint64 denominator, bool *overflow)
{
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator; // same sign as the numerator
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // Rounds away from zero when the remainder is more than half the denominator, or exactly half
    // with an odd truncated quotient: 5/2 gives q 2, twice 2 equals 2, q even, stays 2; 7/2 gives
    // q 3, odd, becomes 4; −7/2 becomes −4.
    if (twice > denominator || (twice == denominator && (q % 2) != 0))
        q += numerator < 0 ? -1 : 1;
    // A quotient beyond 64 bits returns 0 and sets the flag when one is given.
    const bool out = q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min();
    if (overflow)
        *overflow = out;
    return out ? 0 : qint64(q);
}

// Prices at or below 10 cents show as a single blank; the threshold is tested on the title's own
// price, while the amount shown may be a scaled one.
const Money kPreisSchwelle = Money::fromCents(10);

QString PreisText(Money shown, Money preis)
{
    return preis > kPreisSchwelle ? CurrencyToText(shown, true, true) : QStringLiteral(" ");
}

} // namespace

Money GetZeitwert(int ausleihen, Money kaufpreis, int abschreibungssatz)
{
    // value = price × (100 − lendings × rate) / 100, in cents: raw × factor / 10^4. One exact
    // rounding: rounding to four decimals first could turn 0.13495 into 0.1350 and then 0.14.
    const __int128 factor = 100 - __int128(ausleihen) * abschreibungssatz;
    bool overflow = false;
    // The denominator equals Scale, so the quotient comes out directly in cents: 19.99 at one
    // lending and 25 % has factor 75, and 1999 × 75 / 100 = 1499.25 rounds to 1499 cents.
    constexpr qint64 kRawPerCent = Money::Scale / 100;
    const qint64 cents = DivRoundHalfEven(__int128(kaufpreis.raw()) * factor, 100 * kRawPerCent, &overflow);
    // A factor of 0 or below (lendings × rate reaching 100) gives cents ≤ 0 and so the default
    // Money, never a negative value.
    if (overflow || cents <= 0 || cents > std::numeric_limits<qint64>::max() / 100)
        return Money();
    return Money::fromCents(cents);
}

Money ApplyZahlbetrag(Money betrag, int zahlbetrag)
{
    if (zahlbetrag == 100)
        return betrag;
    // Overflow yields the default Money instead of a clamped value; the denominator is never 0
    // here.
    return betrag.checkedMulDiv(zahlbetrag, 100, RoundingMode::HalfEven).value_or(Money());
}

LMPaketArt LMPaketArtOf(int nr)
{
    if (nr <= 0)
        return LMPaketArt::Kein;
    return nr <= kLastStandardPaket ? LMPaketArt::Standard : LMPaketArt::Eigen;
}

QList<LMPaketTitel> ParseTIDs(const QString &tids)
{
    QList<LMPaketTitel> result;
    if (tids.isEmpty())
        return result;
    // Each part is a copy so its brackets can be stripped; only "(" marks a carried-over part, so
    // "(7" gives 7 carried while "7)" fails toInt and is skipped.
    for (QString part : tids.split(u',')) {
        LMPaketTitel t;
        if (part.contains(u'(')) {
            part.remove(u'(');
            part.remove(u')');
            t.mv = true;
        }
        bool ok = false;
        t.tid = part.toInt(&ok);
        // Negative numbers are dropped here but kept by PlainTIDs; an empty part from ",," or a
        // trailing comma fails toInt in both.
        if (ok && t.tid >= 0)
            result.append(t);
    }
    return result;
}

QList<int> PlainTIDs(const QString &tids)
{
    QList<int> result;
    if (tids.isEmpty())
        return result;
    for (const QString &part : tids.split(u',')) {
        bool ok = false;
        const int id = part.toInt(&ok);
        // A bracketed part fails toInt, which is how carried-over volumes stay out of the plain
        // list.
        if (ok)
            result.append(id);
    }
    return result;
}

bool ISTitelInTIDs(const QString &tids, int titelID)
{
    return PlainTIDs(tids).contains(titelID);
}

QString JoinTIDs(const QList<int> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (int id : ids)
        parts.append(QString::number(id));
    return parts.join(u',');
}

QString StandardPaketBemerkung(int stufe)
{
    return QStringLiteral("Standardpaket mit allen Lernmitteln der Jahrgangsstufe ") + QString::number(stufe);
}

QString WahltitelText(const QVariant &wahltitel)
{
    // An invalid and a null QVariant both give the empty text; anything else is read through
    // QVariant's toBool.
    if (wahltitel.isNull() || !wahltitel.isValid())
        return {};
    return wahltitel.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}

QString LMTitelDatenStr(const LMTitelDaten &t, int zahlbetrag)
{
    // The lending price shown is the pupil's share, but the 0.10 threshold is checked against the
    // full lending price, so a share below 0.10 still shows when the full price is above it.
    const QStringList fields = {
        WahltitelText(t.wahltitel),
        t.beschaffungsart,
        t.systematikgruppe,
        QString::number(t.id),
        t.titel,
        t.bestellnummer,
        PreisText(t.kaufpreis, t.kaufpreis),
        PreisText(ApplyZahlbetrag(t.verleihpreis, zahlbetrag), t.verleihpreis),
    };
    return fields.join(u'#');
}

void SortLMTitelDatenList(QStringList &lines)
{
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The comparison is strict (< 0), as stable_sort requires; lines the collator finds equal,
    // such as ones differing only in case, keep their input order.
    std::stable_sort(lines.begin(), lines.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}
