/*
 * Pure text helpers with no shared state. GetToken walks separator positions and GenderForm reuses
 * it to pick a part. GenderToMW supplies the male word list that GenderCodeOf falls back on, while
 * the joining, counting and money functions each build one result from their arguments alone.
 */
#include "base/qvtext.h"
#include <QtCore/QStringList>

QString GetToken(const QString &text, QChar separator, int index)
{
    if (index < 1)
        return QString();
    // Skips index-1 separators, each one found moving start just past it. With "A;B" and index 4
    // the second search fails, so the result is empty rather than the last part.
    qsizetype start = 0;
    for (int part = 1; part < index; ++part) {
        const qsizetype pos = text.indexOf(separator, start);
        if (pos < 0)
            return QString();
        start = pos + 1;
    }
    // With no further separator the part runs to the end. GetToken("A;B;C", ';', 2) searches from
    // 2, finds ';' at 3 and returns mid(2, 1) = "B".
    const qsizetype end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

int TokenCount(const QString &text, QChar separator)
{
    if (text.isEmpty())
        return 0;
    // Every separator adds one part, even at the ends, so ";" counts as two empty parts.
    return int(text.count(separator)) + 1;
}

QString JoinTexts(const QString &first, const QString &second, const QString &separator,
                  const QString &secondPrefix)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return secondPrefix + second;
    return first + separator + secondPrefix + second;
}

QString JoinTextsBefore(const QString &text, const QString &prefix, const QString &separator)
{
    if (prefix.isEmpty())
        return text;
    if (text.isEmpty())
        return prefix;
    return prefix + separator + text;
}

QString CountText(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 1)
        return QStringLiteral("1 ") + singular;
    return QString::number(count) + u' ' + plural;
}

QString IntToStrOrText(qint64 value, const QString &text)
{
    return value == 0 ? text : QString::number(value);
}

QString IntToStrMin(qint64 value, qint64 min, const QString &text)
{
    return value < min ? text : QString::number(value);
}

QString IfThenText(bool flag, const QString &textIfTrue, const QString &textIfFalse)
{
    return flag ? textIfTrue : textIfFalse;
}

QString CurrencyToText(Money value, bool showZero, bool showSymbol)
{
    static const QString euro = QStringLiteral(" \u20AC");
    if (value.abs() < Money::fromRaw(50)) { // |value| < 0.005
        // The zero text always carries the euro sign, whether showSymbol is set or not.
        if (showZero)
            return Money().toString(2) + euro;
        return QString();
    }
    const QString text = value.toString(2);
    return showSymbol ? text + euro : text;
}

QString GenderForm(const QString &text, const QString &gender, QChar separator)
{
    if (!text.contains(separator))
        return text;
    // Only "W", in either case, selects the second part. With three parts "a/b/c" a female gender
    // still gets "b".
    const bool female = gender.compare(QLatin1String("W"), Qt::CaseInsensitive) == 0;
    return GetToken(text, separator, female ? 2 : 1);
}

QString GenderToMW(const QString &text)
{
    static const QStringList maleUpper = {
        QStringLiteral("M"),   QStringLiteral("JUNGE"), QStringLiteral("MANN"), QStringLiteral("KERL"),
        QStringLiteral("BO>"), QStringLiteral("BOY"),   QStringLiteral("ER"),   QStringLiteral("1"),
        QStringLiteral("+"),   QStringLiteral("ADAM"),
    };
    const QString t = text.trimmed();
    // The list is upper case, so this comparison ignores case. An empty text matches nothing and
    // gives "W".
    if (maleUpper.contains(t.toUpper()))
        return QStringLiteral("M");
    const QString lower = t.toLower();
    if (lower == QStringLiteral("männlich") || lower == QStringLiteral("j"))
        return QStringLiteral("M");
    return QStringLiteral("W");
}

QString GenderCodeOf(const QString &text)
{
    static const QStringList femaleLower = {
        QStringLiteral("w"),    QStringLiteral("weiblich"), QStringLiteral("mädchen"), QStringLiteral("frau"),
        QStringLiteral("girl"), QStringLiteral("sie"),      QStringLiteral("2"),       QStringLiteral("-"),
        QStringLiteral("eva"),
    };
    // NFC makes a decomposed "mädchen" equal the composed list entry. The empty check comes first
    // because GenderToMW would call an empty text "W".
    const QString t = text.normalized(QString::NormalizationForm_C).trimmed();
    if (t.isEmpty())
        return QString();
    if (femaleLower.contains(t.toLower()))
        return QStringLiteral("W");
    // GenderToMW gives "W" for every unknown word, so only its "M" answer is taken here.
    if (GenderToMW(t) == QLatin1String("M"))
        return QStringLiteral("M");
    return QString();
}
