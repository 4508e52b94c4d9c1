/*
 * Turns a cell's number and its format code into the text a German office program shows.
 * splitSections cuts the code at unquoted ";" and parseSection turns each piece into Tokens plus
 * an optional Condition. FormatCellNumber then picks one section, by condition or by sign, and
 * hands the absolute value to formatSection, which lays digits from roundedDigits into the token
 * places. GeneralNumberText is the fallback for "General", "@", fractions and conditional codes
 * where no section fits. BuiltInNumberFormatCode maps style ids to codes, and dateLetters feeds
 * IsDateFormatCode and IsTimeFormatCode so callers can route dates and times elsewhere.
 */
#include "base/numberformat.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cmath>

namespace {

// The output separators; the code itself always spells the decimal point "." and the grouping ",",
// so formatSection translates them here.
const QChar kDecimalComma = u',';
const QChar kThousandsPoint = u'.';

// ---------------------------------------------------------------------------------------------
// The parts of a code

struct Token
{
    enum Kind
    {
        Digit,   // text: "0", "#" or "?"
        Point,   // the decimal point
        // Whether a comma groups, divides or is shown as such is decided in formatSection from its
        // neighbouring tokens, not at parse time.
        Comma,   // thousands separator or divisor
        Percent, // shown as "%", the value times 100
        Exponent, // text: "+" or "-"
        General,
        TextPlace, // "@"
        Slash,     // of a fraction
        Literal,
    };
    Kind kind;
    QString text;
};

// With an empty op, holds is true for any value; "=" and "<>" compare doubles exactly.
struct Condition
{
    QString op; // "<", "<=", ">", ">=", "=", "<>"; empty: none
    double operand = 0;

    bool holds(double v) const
    {
        if (op == QLatin1String("<"))
            return v < operand;
        if (op == QLatin1String("<="))
            return v <= operand;
        if (op == QLatin1String(">"))
            return v > operand;
        if (op == QLatin1String(">="))
            return v >= operand;
        if (op == QLatin1String("="))
            return v == operand;
        if (op == QLatin1String("<>"))
            return v != operand;
        return true;
    }
};

struct Section
{
    QList<Token> tokens;
    Condition condition;
};

// Splits the code at ";" outside quotes, brackets and escapes.
QStringList splitSections(const QString &code)
{
    QStringList out;
    QString current;
    bool inQuote = false;
    bool inBracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        // Quotes and brackets are copied into the section (through the append at the loop's end),
        // so parseSection still sees them; only a ";" outside them splits.
        if (inQuote) {
            inQuote = c != u'"';
        } else if (inBracket) {
            inBracket = c != u']';
        } else if (c == u'"') {
            inQuote = true;
        } else if (c == u'[') {
            inBracket = true;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            current += c;
            current += code.at(++i);
            continue;
        } else if (c == u';') {
            out << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is always appended: an empty code gives one empty section, and "0;" gives
    // two, the second empty.
    out << current;
    return out;
}

void addLiteral(QList<Token> &tokens, const QString &text)
{
    // Empty text adds nothing, and adjacent literals merge into one token, so formatSection sees
    // at most one Literal between other tokens.
    if (text.isEmpty())
        return;
    if (!tokens.isEmpty() && tokens.last().kind == Token::Literal)
        tokens.last().text += text;
    else
        tokens.append({Token::Literal, text});
}

// "[>=100]" -> a condition; "[$€-407]" -> the symbol; colours and other brackets -> nothing.
void bracket(const QString &inner, Section &s)
{
    // "$€-407" has its dash at 2, so mid(1, 1) keeps "€"; with no dash the whole rest after "$" is
    // the symbol, and "$-407" adds nothing.
    if (inner.startsWith(u'$')) {
        const qsizetype dash = inner.indexOf(u'-');
        addLiteral(s.tokens, inner.mid(1, dash < 0 ? -1 : dash - 1));
        return;
    }
    // Two-character operators are tried first, so "[<=5]" is not read as "<" with the operand
    // "=5". Brackets like "[Red]" match nothing and add no token.
    for (const char *op : {"<=", ">=", "<>", "<", ">", "="}) {
        const QString o = QString::fromLatin1(op);
        if (inner.startsWith(o)) {
            bool ok = false;
            const double operand = inner.mid(o.size()).trimmed().toDouble(&ok);
            // An operand that is no number leaves the section without a condition, but the bracket
            // is still consumed.
            if (ok)
                s.condition = {o, operand};
            return;
        }
    }
}

Section parseSection(const QString &text)
{
    Section s;
    // Only the first "." becomes a Point token; later ones fall through to the literal branch and
    // print as a dot.
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            addLiteral(s.tokens, text.mid(i + 1, end < 0 ? -1 : end - i - 1));
            // An unclosed quote takes the rest of the section as literal text and ends the loop.
            i = end < 0 ? text.size() : end;
        } else if (c == u'[') {
            const qsizetype end = text.indexOf(u']', i + 1);
            bracket(text.mid(i + 1, end < 0 ? -1 : end - i - 1), s);
            i = end < 0 ? text.size() : end;
        } else if (c == u'\\') {
            if (i + 1 < text.size())
                addLiteral(s.tokens, text.mid(++i, 1));
        } else if (c == u'_') {
            // "_x" skips x and stands for one blank; at the end of the text it simply ends the
            // loop.
            ++i;
            addLiteral(s.tokens, QStringLiteral(" "));
        } else if (c == u'*') {
            ++i; // filling the cell's width: nothing to show in a text
        } else if (c == u'0' || c == u'#' || c == u'?') {
            s.tokens.append({Token::Digit, QString(c)});
        } else if (c == u'.' && !point) {
            point = true;
            s.tokens.append({Token::Point, QString()});
        } else if (c == u',') {
            s.tokens.append({Token::Comma, QString()});
        } else if (c == u'%') {
            s.tokens.append({Token::Percent, QString()});
        } else if ((c == u'E' || c == u'e') && i + 1 < text.size() &&
                   (text.at(i + 1) == u'+' || text.at(i + 1) == u'-')) {
            // "E" or "e" counts as an exponent only when a sign follows; otherwise it becomes a
            // literal letter.
            s.tokens.append({Token::Exponent, text.mid(++i, 1)});
        } else if (c == u'@') {
            s.tokens.append({Token::TextPlace, QString()});
        } else if (c == u'/') {
            s.tokens.append({Token::Slash, QString()});
        } else if ((c == u'G' || c == u'g') && text.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            s.tokens.append({Token::General, QString()});
            // Together with the loop's increment this skips the remaining six letters of
            // "General".
            i += 6;
        } else {
            addLiteral(s.tokens, QString(c));
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Digits

// The value (not negative, finite) rounded half up to `decimals` places, as the digits before
// and after the point; like the office programs it first takes the value's 15 significant
// digits, so 2.675 rounds to 2.68 although its binary value lies just below. The integer part
// is empty when it is 0.
void roundedDigits(double v, int decimals, QByteArray &intPart, QByteArray &fracPart)
{
    // FormatCellNumber passes absolute values; this guard covers values that "%" scaling or the
    // exponent step pushed past the double range.
    if (!std::isfinite(v) || v < 0)
        v = 0; // a value grown out of range by "%" or an exponent
    // Precision 14 in 'e' form gives 15 significant digits. Example 2.675: "2.67500000000000e+00",
    // digits "267500000000000", point 1; with 2 decimals keep is 3, digits[3] is '5', so "267"
    // becomes "268": int "2", fraction "68".
    const QByteArray e = QByteArray::number(v, 'e', 14); // "d.dddddddddddddde+XX"
    const qsizetype ePos = e.indexOf('e');
    QByteArray digits = e.left(ePos);
    digits.remove(1, 1);
    int point = e.mid(ePos + 1).toInt() + 1; // digits before the point
    // Values below 1 get leading zeros: 0.05 has exponent -2, so point -1 and digits become
    // "005000…" with point 1; one decimal then rounds "00" up to "01", giving int "" and fraction
    // "1".
    if (point < 1) {
        digits.prepend(QByteArray(1 - point, '0'));
        point = 1;
    }
    const int keep = point + decimals;
    // Pads with zeros so digits.at(keep) exists; a padded zero never rounds up.
    if (digits.size() <= keep)
        digits.append(QByteArray(keep - digits.size() + 1, '0'));
    const bool up = digits.at(keep) >= '5';
    digits.truncate(keep);
    // The carry runs left; 9.995 with 2 decimals turns "999" into "000", prepends "1" and moves
    // the point, giving int "10" and fraction "00".
    for (int i = keep - 1; up && i >= 0; --i) {
        if (digits.at(i) == '9') {
            digits[i] = '0';
            if (i == 0) {
                digits.prepend('1');
                ++point;
            }
        } else {
            digits[i] = char(digits.at(i) + 1);
            break;
        }
    }
    intPart = digits.left(point);
    fracPart = digits.mid(point);
    // Leading zeros go, so a zero integer part is empty and the digit places decide whether a "0"
    // is shown.
    qsizetype zeros = 0;
    while (zeros < intPart.size() && intPart.at(zeros) == '0')
        ++zeros;
    intPart.remove(0, zeros);
}

QString grouped(const QByteArray &digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A point goes before every full group of three counted from the right: "1234567" becomes
        // "1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += kThousandsPoint;
        out += QLatin1Char(digits.at(i));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// One section

QString formatSection(double v, const Section &s)
{
    const QList<Token> &t = s.tokens;
    // where the parts of the number lie
    qsizetype pointAt = -1, exponentAt = -1, firstDigit = -1, lastDigit = -1;
    bool general = false, textPlace = false, fraction = false;
    int percents = 0;
    // One scan finds the first and last digit places, the decimal point before any exponent, the
    // first exponent, the "%" count and whether a slash follows a digit place, which marks a
    // fraction.
    for (qsizetype i = 0; i < t.size(); ++i) {
        switch (t.at(i).kind) {
        case Token::Digit:
            if (firstDigit < 0)
                firstDigit = i;
            lastDigit = i;
            break;
        case Token::Point:
            if (exponentAt < 0)
                pointAt = i;
            break;
        case Token::Exponent:
            if (exponentAt < 0)
                exponentAt = i;
            break;
        case Token::Percent:
            ++percents;
            break;
        case Token::General:
            general = true;
            break;
        case Token::TextPlace:
            textPlace = true;
            break;
        case Token::Slash:
            fraction = fraction || (firstDigit >= 0 && firstDigit < i);
            break;
        default:
            break;
        }
    }
    // Each "%" scales again, so "0%%" multiplies by 10000.
    for (int i = 0; i < percents; ++i)
        v *= 100;
    // The number is placed once at the first General, "@" or digit token, already scaled by "%";
    // other digit places vanish, and with none of them it is appended at the end.
    if (general || fraction || (firstDigit < 0 && textPlace)) {
        // the number itself in place of "General" (or "@"); a fraction as the plain number
        QString out;
        bool placed = false;
        for (const Token &k : t) {
            if (k.kind == Token::Literal)
                out += k.text;
            else if (k.kind == Token::Percent)
                out += u'%';
            else if (!placed && (k.kind == Token::General || k.kind == Token::TextPlace || k.kind == Token::Digit)) {
                out += GeneralNumberText(v);
                placed = true;
            }
        }
        return placed ? out : out + GeneralNumberText(v);
    }
    // A section without digit places shows only its literals and "%", never the value.
    if (firstDigit < 0) {
        // literals only ("-" for zero, say)
        QString out;
        for (const Token &k : t)
            out += k.kind == Token::Literal ? k.text : k.kind == Token::Percent ? QStringLiteral("%") : QString();
        return out;
    }
    // the integer part ends at the point, else at the exponent, else after the last digit place
    const qsizetype numberEnd = pointAt >= 0 ? pointAt : (exponentAt >= 0 ? exponentAt : lastDigit + 1);
    // commas: between digit places of the integer part they group, after the last digit place
    // (of the integer or the decimal part) each divides by 1000
    bool grouping = false;
    QList<bool> used(t.size(), false); // grouping or dividing: not shown as such
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i).kind != Token::Comma)
            continue;
        qsizetype before = i - 1;
        while (before >= 0 && t.at(before).kind == Token::Comma)
            --before;
        qsizetype after = i + 1;
        while (after < t.size() && t.at(after).kind == Token::Comma)
            ++after;
        const bool digitBefore = before >= 0 && t.at(before).kind == Token::Digit;
        const bool digitAfter = after < t.size() && t.at(after).kind == Token::Digit;
        // "#,##0" has a digit place on both sides of the comma, before numberEnd, so it groups. A
        // trailing run like "0,," divides once per comma (1234567 becomes 1.234567). Other commas
        // stay visible.
        if (digitBefore && digitAfter && i < numberEnd) {
            grouping = true;
            used[i] = true;
        } else if (digitBefore && !digitAfter && (exponentAt < 0 || i < exponentAt)) {
            used[i] = true;
            v /= 1000;
        }
    }
    const auto isIntDigit = [&](qsizetype i) { return t.at(i).kind == Token::Digit && i < numberEnd; };
    const auto isFracDigit = [&](qsizetype i) {
        return t.at(i).kind == Token::Digit && pointAt >= 0 && i > pointAt && (exponentAt < 0 || i < exponentAt);
    };
    // decimals, the count of fraction places, is the rounding precision; intZeros counts the "0"
    // places that force integer digits.
    int intPlaces = 0, intZeros = 0, decimals = 0, expZeros = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (isIntDigit(i)) {
            ++intPlaces;
            intZeros += t.at(i).text == QLatin1String("0");
        } else if (isFracDigit(i)) {
            ++decimals;
        } else if (t.at(i).kind == Token::Digit && exponentAt >= 0 && i > exponentAt) {
            expZeros += t.at(i).text == QLatin1String("0");
        }
    }
    // the exponent: the mantissa keeps as many integer digits as the code has "0"s there; with a
    // leading "#" the exponent is a multiple of the integer places (engineering notation)
    int exponent = 0;
    QByteArray intDigits, fracDigits;
    // A zero value keeps exponent 0 and a zero mantissa.
    if (exponentAt >= 0 && v != 0) {
        // "##0.0E+0" with 12345: magnitude 4, exponent floor(4/3)*3 = 3, mantissa 12.345, giving
        // "12,3E+3".
        const bool engineering = intPlaces > 1 && firstDigit < numberEnd && t.at(firstDigit).text == QLatin1String("#");
        const int magnitude = int(std::floor(std::log10(v)));
        // Rounding can add an integer digit: "0.00E+00" with 9.999 gives "10,00" at exponent 0, so
        // the second attempt uses exponent 1 and yields "1,00E+01".
        for (int attempt = 0; attempt < 2; ++attempt) {
            exponent = engineering ? int(std::floor(double(magnitude + attempt) / intPlaces)) * intPlaces
                                   : magnitude + attempt - qMax(intZeros, 1) + 1;
            // in two steps, so that neither power leaves the range of doubles
            const int half = exponent / 2;
            roundedDigits(v * std::pow(10.0, -half) * std::pow(10.0, half - exponent), decimals, intDigits, fracDigits);
            if (engineering || intDigits.size() <= qMax(intZeros, 1))
                break;
        }
    } else {
        roundedDigits(v, decimals, intDigits, fracDigits);
    }

    QString out;
    // the integer part: grouped, it stands whole at the first digit place; else its digits
    // fill the places from the right, literals between them staying in place, and the digits
    // beyond the places stand at the first one
    QList<QString> intTexts(t.size());
    // With grouping the whole integer text, padded with zeros to the "0" places, goes into the
    // first digit place: "#,##0" with 0 gives "0".
    if (grouping) {
        QByteArray padded = intDigits;
        if (padded.size() < intZeros)
            padded.prepend(QByteArray(intZeros - padded.size(), '0'));
        intTexts[firstDigit < numberEnd ? firstDigit : 0] = grouped(padded);
    } else {
        // Digits fill places from the right: "00000" with 1067 puts 7, 6, 0, 1, then the leftmost
        // "0" place shows "0", giving "01067"; a "?" place without a digit shows a blank, a "#"
        // place nothing.
        qsizetype next = intDigits.size() - 1;
        qsizetype leftmost = -1;
        for (qsizetype i = numberEnd - 1; i >= 0; --i) {
            if (!isIntDigit(i))
                continue;
            leftmost = i;
            if (next >= 0)
                intTexts[i] = QLatin1Char(intDigits.at(next--));
            else if (t.at(i).text == QLatin1String("0"))
                intTexts[i] = QStringLiteral("0");
            else if (t.at(i).text == QLatin1String("?"))
                intTexts[i] = QStringLiteral(" ");
        }
        // Digits beyond the places go before the leftmost place: "00" with 12345 gives "12345".
        // Without integer places they go before the decimal comma.
        if (next >= 0) {
            const QString rest = QString::fromLatin1(intDigits.left(next + 1));
            if (leftmost >= 0)
                intTexts[leftmost].prepend(rest);
            else
                intTexts[pointAt >= 0 ? pointAt : 0].prepend(rest); // no integer places: before the point
        }
    }
    // the decimal part: trailing zeros of "#" places go, of "?" places become blanks
    QList<QString> fracTexts(t.size());
    {
        // roundedDigits returned exactly one fraction digit per fraction place.
        qsizetype d = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (isFracDigit(i))
                fracTexts[i] = QLatin1Char(fracDigits.at(d++));
        }
        // Trailing zeros are trimmed from the right until a non-zero digit or a "0" place: "0.0#"
        // with 1.5 gives "1,5".
        for (qsizetype i = t.size() - 1; i >= 0; --i) {
            if (!isFracDigit(i))
                continue;
            if (fracTexts.at(i) != QLatin1String("0") || t.at(i).text == QLatin1String("0"))
                break;
            fracTexts[i] = t.at(i).text == QLatin1String("?") ? QStringLiteral(" ") : QString();
        }
    }
    // The exponent is padded to the "0" places after "E": 3 with "E+00" reads "03".
    const QString expText = QString::number(std::abs(exponent)).rightJustified(qMax(expZeros, 1), u'0');
    // Only the first exponent digit place prints the exponent; any further ones print nothing.
    bool expDigitsDone = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token &k = t.at(i);
        switch (k.kind) {
        case Token::Digit:
            if (isIntDigit(i))
                out += intTexts.at(i);
            else if (isFracDigit(i))
                out += fracTexts.at(i);
            else if (!expDigitsDone) {
                out += expText;
                expDigitsDone = true;
            }
            break;
        case Token::Point:
            // The decimal point also carries the integer digits that found no place; a Point token
            // lying after the exponent prints as a plain dot.
            if (i == pointAt) {
                out += intTexts.at(i);
                out += kDecimalComma;
            } else {
                out += u'.';
            }
            break;
        case Token::Comma:
            if (!used.at(i))
                out += u',';
            break;
        case Token::Percent:
            out += u'%';
            break;
        case Token::Exponent:
            // A negative exponent always gets "-"; "+" appears only for "E+".
            out += u'E';
            if (exponent < 0)
                out += u'-';
            else if (k.text == QLatin1String("+"))
                out += u'+';
            break;
        case Token::Literal:
            out += k.text;
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

// Ids neither listed nor in the East Asian date ranges, such as 0 or 23, give "General".
QString BuiltInNumberFormatCode(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral("#,##0 \"€\";-#,##0 \"€\"");
    case 6:
        return QStringLiteral("#,##0 \"€\";[Red]-#,##0 \"€\"");
    case 7:
        return QStringLiteral("#,##0.00 \"€\";-#,##0.00 \"€\"");
    case 8:
        return QStringLiteral("#,##0.00 \"€\";[Red]-#,##0.00 \"€\"");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/??");
    case 14:
        return QStringLiteral("dd.mm.yyyy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("dd.mm.yyyy h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        break;
    }
    // the dates of East Asian locales
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("dd.mm.yyyy");
    return QStringLiteral("General");
}

namespace {

// The date and time letters of the code, outside quotes, brackets, escapes, exponents and the
// word "General"; the brackets of elapsed time ("[h]", "[mm]", "[ss]") count.
QString dateLetters(const QString &code)
{
    QString letters;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // Only elapsed-time brackets count; "[Red]" or "[$€-407]" contribute no letters,
            // though their "e" or "d" would otherwise look like date letters.
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsed.match(inner).hasMatch())
                letters += inner.at(0);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if ((c == u'G' || c == u'g') && code.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if ((c == u'E' || c == u'e') && i + 1 < code.size() && (code.at(i + 1) == u'+' || code.at(i + 1) == u'-')) {
            ++i;
        } else if (QStringLiteral("dDyYmMeEhHsS").contains(c)) {
            letters += c.toLower();
        }
    }
    return letters;
}

} // namespace

// "mmm-yy" holds "y" and is a date; "mm:ss" gives "mmss", where "m" stands beside "s" as minutes,
// so it is no date.
bool IsDateFormatCode(const QString &code)
{
    const QString l = dateLetters(code);
    if (l.contains(u'd') || l.contains(u'y') || l.contains(u'e'))
        return true;
    // "m" alone is the month; next to hours or seconds it is the minute
    return l.contains(u'm') && !l.contains(u'h') && !l.contains(u's');
}

// "[h]:mm:ss" gives "hmmss": no date letter, "m" beside "h", and "h" present, so it is a time;
// "0.00E+00" has no letters and is neither.
bool IsTimeFormatCode(const QString &code)
{
    const QString l = dateLetters(code);
    return !IsDateFormatCode(code) && (l.contains(u'h') || l.contains(u's'));
}

QString FormatCellNumber(double value, const QString &code)
{
    // NaN and infinities show as empty text.
    if (!std::isfinite(value))
        return QString();
    if (code.trimmed().isEmpty())
        return GeneralNumberText(value); // a format without a code
    const QStringList texts = splitSections(code);
    QList<Section> sections;
    for (const QString &text : texts)
        sections << parseSection(text);
    // the section for the value: by conditions where the code has them, else by the sign
    int chosen = 0;
    bool signShown = false; // the section shows the sign itself
    // Only the first two sections' conditions matter; a condition in a later section makes no
    // difference.
    const bool conditional = !sections.at(0).condition.op.isEmpty() ||
                             (sections.size() > 1 && !sections.at(1).condition.op.isEmpty());
    if (conditional) {
        chosen = -1;
        // The first of the first two sections whose condition holds wins; otherwise the first
        // section without a condition is taken. "[>=1000]#,##0;0.0" with 500 uses the second
        // section: "500,0".
        for (int i = 0; i < qMin<qsizetype>(2, sections.size()) && chosen < 0; ++i) {
            if (!sections.at(i).condition.op.isEmpty() && sections.at(i).condition.holds(value))
                chosen = i;
        }
        if (chosen < 0) {
            for (int i = 0; i < sections.size() && chosen < 0; ++i) {
                if (sections.at(i).condition.op.isEmpty())
                    chosen = i;
            }
        }
        // Every section carries a condition and none holds.
        if (chosen < 0)
            return GeneralNumberText(value);
    } else if (value < 0 && sections.size() > 1) {
        // A negative section shows its own sign, so "#,##0;(#,##0)" turns -5 into "(5)"; in every
        // other case a "-" is prepended after formatting, as "0.00" does with -1.5, giving
        // "-1,50".
        chosen = 1;
        signShown = true;
    } else if (value == 0 && sections.size() > 2) {
        chosen = 2;
    }
    // The section always formats the absolute value; the sign is handled here.
    QString text = formatSection(std::fabs(value), sections.at(chosen));
    if (value < 0 && !signShown)
        text.prepend(u'-');
    return text;
}

QString GeneralNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Whole numbers below 10^15 print without decimals via qint64: 12.0 gives "12".
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        return QString::number(qint64(value));
    // Fifteen significant digits in 'g' form, then the decimal comma: 0.1 + 0.2 gives "0,3"; from
    // 10^15 on, the exponent form applies, as in "1e+15".
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', kDecimalComma);
    return text;
}
