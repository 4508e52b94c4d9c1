/*
 * Formats dates and times from patterns in the program's own notation, always with German names
 * and separators. appendFormatted walks the pattern once, left to right. Quoted text and
 * non-letters are copied as they stand. Each run of one letter, in either case, is counted and
 * becomes a specifier. The composite specifiers (ddddd, dddddd, t, tt, c) call appendFormatted
 * again on fixed German patterns, one level deep only. uses12HourClock looks ahead in the pattern
 * to decide how an hour is written. FormatDateTime and FormatDate only check their input and fill
 * in the default pattern "c".
 */
#include "base/dateformat.h"

namespace {

// Indexed by month - 1; GermanMonthName checks that the month is 1..12 before it indexes.
const char16_t *const kMonthNames[12] = {u"Januar",    u"Februar", u"März",     u"April",
                                         u"Mai",       u"Juni",    u"Juli",     u"August",
                                         u"September", u"Oktober", u"November", u"Dezember"};
const char16_t *const kMonthShort[12] = {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
const char16_t *const kDayNames[7] = {u"Montag",  u"Dienstag", u"Mittwoch", u"Donnerstag",
                                      u"Freitag", u"Samstag",  u"Sonntag"};
const char16_t *const kDayShort[7] = {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"};

// The German regional formats that the composite specifiers stand for.
const QString kShortDate = QStringLiteral("dd/mm/yyyy");
const QString kLongDate = QStringLiteral("dddd, d. mmmm yyyy");
const QString kShortTime = QStringLiteral("hh:nn");
const QString kLongTime = QStringLiteral("hh:nn:ss");

// Only the ASCII letters a-z are raised, so a letter such as "ä" never becomes a specifier and is
// copied as text.
QChar upper(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool isAsciiLetter(QChar c)
{
    const QChar u = upper(c);
    return u >= u'A' && u <= u'Z';
}

// Zero-padded to at least width digits but never cut: number(5, 2) gives "05", number(2021, 2)
// gives "2021".
QString number(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

bool startsWithAt(const QString &s, qsizetype pos, QLatin1StringView what)
{
    return QStringView(s).mid(pos).startsWith(what, Qt::CaseInsensitive);
}

// Whether an hour specifier at pos is written on the 12-hour clock: the next "a" outside
// quotes before the next hour specifier starts am/pm, a/p or ampm.
bool uses12HourClock(const QString &pattern, qsizetype pos)
{
    // While this holds a quote character, everything up to the same character again is skipped, so
    // an "a" or "h" in quoted text does not count.
    QChar quote;
    for (qsizetype i = pos; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'a' || c == u'A') {
            // Only the first "a" outside quotes decides. "hh:nn am/pm" gives true, while "hh:nn
            // Abend" stops at the "A" of "Abend" and gives false.
            return startsWithAt(pattern, i, QLatin1StringView("am/pm")) ||
                   startsWithAt(pattern, i, QLatin1StringView("a/p")) ||
                   startsWithAt(pattern, i, QLatin1StringView("ampm"));
        } else if (c == u'h' || c == u'H') {
            return false;
        }
    }
    return false;
}

// depth is 0 for the caller's pattern and 1 inside a composite, which keeps composites from
// expanding again.
void appendFormatted(QString &out, const QString &pattern, const QDate &date, const QTime &time, int depth)
{
    // lastToken is the previous letter specifier. It is not reset by separators or quoted text,
    // which is why characters between the hour and "mm" do not matter.
    QChar lastToken;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == u'\'' || c == u'"') {
            // A quote without its closing partner takes the rest of the pattern as text.
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(pattern).mid(i + 1, stop - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (!isAsciiLetter(c)) {
            if (c == u'/')
                out += u'.';
            else
                out += c; // ':' is the German time separator already
            ++i;
            continue;
        }
        // Counts the run case-insensitively: "yyYY" is one four-letter year run.
        QChar token = upper(c);
        qsizetype count = 1;
        while (i + count < n && upper(pattern.at(i + count)) == token)
            ++count;
        // "hh:mm" gives minutes, while in "hh:nn dd.mm" the second M follows D and stays the
        // month.
        if (token == u'M' && lastToken == u'H')
            token = u'N';
        lastToken = token;

        switch (token.unicode()) {
        case u'Y':
            // One or two letters give year % 100 in two digits (2021 gives "21"); three or more
            // give four digits.
            out += count <= 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            break;
        case u'M':
            // "m" and "mm" pad the month to one or two digits; "mmm" gives the short name and four
            // or more letters give the full name.
            if (count <= 2)
                out += number(date.month(), int(count));
            else
                out += GermanMonthName(date.month(), count == 3);
            break;
        case u'D':
            if (count <= 2)
                out += number(date.day(), int(count));
            else if (count == 3)
                out += GermanDayName(date.dayOfWeek(), true);
            else if (count == 4)
                out += GermanDayName(date.dayOfWeek(), false);
            else if (depth == 0)
                appendFormatted(out, count == 5 ? kShortDate : kLongDate, date, time, depth + 1);
            break;
        case u'H': {
            int hour = time.hour();
            // Looks from just after this hour run. At 14:30 the pattern "h:nn a/p" yields "2:30
            // p". Midnight and noon both show as 12.
            if (uses12HourClock(pattern, i + count)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, count >= 2 ? 2 : 1);
            break;
        }
        case u'N':
            out += number(time.minute(), count >= 2 ? 2 : 1);
            break;
        case u'S':
            out += number(time.second(), count >= 2 ? 2 : 1);
            break;
        case u'Z':
            // Two or more z's give three digits: 5 ms becomes "005".
            out += number(time.msec(), count >= 2 ? 3 : 1);
            break;
        case u'T':
            if (depth == 0)
                appendFormatted(out, count == 1 ? kShortTime : kLongTime, date, time, depth + 1);
            break;
        case u'C':
            if (depth == 0) {
                appendFormatted(out, kShortDate, date, time, depth + 1);
                // FormatDate passes 00:00, so "c" shows only the date there.
                if (time != QTime(0, 0)) {
                    out += u' ';
                    appendFormatted(out, kLongTime, date, time, depth + 1);
                }
            }
            break;
        case u'A': {
            const bool pm = time.hour() >= 12;
            // The letters are taken from the pattern, so their case is kept: "AM/PM" at 15:00
            // copies the two letters after the slash, "PM". A lone "a" is copied as a letter.
            if (startsWithAt(pattern, i, QLatin1StringView("am/pm"))) {
                out += QStringView(pattern).mid(pm ? i + 3 : i, 2);
                count = 5;
            } else if (startsWithAt(pattern, i, QLatin1StringView("a/p"))) {
                out += pattern.at(pm ? i + 2 : i);
                count = 3;
            } else if (startsWithAt(pattern, i, QLatin1StringView("ampm"))) {
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
                count = 4;
            } else {
                out += c;
                count = 1;
            }
            break;
        }
        default:
            // Letters without a meaning are copied one by one.
            out += c;
            // Setting count to 1 means a run such as "xx" is copied one letter per pass, each
            // looked at again.
            count = 1;
            break;
        }
        // Every branch leaves count at the number of pattern characters it consumed.
        i += count;
    }
}

} // namespace

QString FormatDateTime(const QString &pattern, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    QString out;
    // With the empty pattern "c", 15.12.2021 14:30 gives "15.12.2021 14:30:00".
    appendFormatted(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, dateTime.date(), dateTime.time(),
                    0);
    return out;
}

QString FormatDate(const QString &pattern, const QDate &date)
{
    if (!date.isValid())
        return QString();
    QString out;
    // The time is fixed at midnight, so "c" gives the date alone and hour specifiers give 0.
    appendFormatted(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, date, QTime(0, 0), 0);
    return out;
}

QString GermanMonthName(int month, bool shortForm)
{
    // Returns an empty text outside 1..12 instead of indexing out of the table.
    if (month < 1 || month > 12)
        return QString();
    return QString::fromUtf16(shortForm ? kMonthShort[month - 1] : kMonthNames[month - 1]);
}

QString GermanDayName(int dayOfWeek, bool shortForm)
{
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return QString();
    return QString::fromUtf16(shortForm ? kDayShort[dayOfWeek - 1] : kDayNames[dayOfWeek - 1]);
}
