/*
 * Exact integer helpers for copy values, payment shares and package title lists. Amounts are in
 * 1/10000 units, and every rounding goes through DivRoundHalfEven. The TID helpers parse, test and
 * join the comma-separated title lists of a package.
 */
#include "core/lendingvalues.h"

#include <limits>

qint64 DivRoundHalfEven(__int128 numerator, qint64 denominator, bool *overflow)
{
    // Division truncates toward zero, so only the remainder's size decides the rounding. For
    // example, 25/10 gives q 2 and twice 10, a tie with an even q, so the result stays 2. For
    // 35/10, q is 3 and odd, so the result becomes 4. For -25/10, q is -2, so it stays -2.
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator; // same sign as the numerator
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > denominator || (twice == denominator && (q % 2) != 0))
        q += numerator < 0 ? -1 : 1;
    // On overflow the result is 0 and the flag, if given, is set.
    const bool out = q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min();
    if (overflow)
        *overflow = out;
    return out ? 0 : qint64(q);
}

qint64 GetZeitwert(int ausleihen, qint64 kaufpreis, int abschreibungssatz)
{
    // value = price × (100 − lendings × rate) / 100; in cents: price units × factor / 10000.
    const __int128 factor = 100 - __int128(ausleihen) * abschreibungssatz;
    bool overflow = false;
    const qint64 cents = DivRoundHalfEven(__int128(kaufpreis) * factor, 10000, &overflow);
    // The last test keeps the ×100 back to 1/10000 units from overflowing.
    if (overflow || cents <= 0 || cents > std::numeric_limits<qint64>::max() / 100)
        return 0;
    return cents * 100;
}

qint64 ApplyZahlbetrag(qint64 betrag, int zahlbetrag)
{
    // Exactly 100 returns the amount without any rounding.
    if (zahlbetrag == 100)
        return betrag;
    bool overflow = false;
    const qint64 v = DivRoundHalfEven(__int128(betrag) * zahlbetrag, 100, &overflow);
    return overflow ? 0 : v;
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
    // Empty parts from ",," or a trailing comma fail toInt and are skipped, so "1,,2" gives two
    // rows.
    for (QString part : tids.split(u',')) {
        LMPaketTitel t;
        if (part.contains(u'(')) {
            part.remove(u'(');
            part.remove(u')');
            t.mv = true;
        }
        bool ok = false;
        t.tid = part.toInt(&ok);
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
    // Unlike ParseTIDs, negative numbers are kept here, while "(7)" fails toInt and is left out.
    for (const QString &part : tids.split(u',')) {
        bool ok = false;
        const int id = part.toInt(&ok);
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
    // Null or invalid gives the empty string. Otherwise the text follows QVariant::toBool.
    if (wahltitel.isNull() || !wahltitel.isValid())
        return {};
    return wahltitel.toBool() ? QStringLiteral("True") : QStringLiteral("False");
}
