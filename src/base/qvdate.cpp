/*
 * Converts between QDate and German or ISO date texts, and applies the age and school-year rules.
 * Two process-wide values live in function-local statics: the output format used by DateToText,
 * and the reference date that ParseDateInput both reads and moves. Because of that reference,
 * successive quick inputs chain from the last real date. Parsing uses one regular expression for
 * German day.month[.year][ time] and one for ISO, and the ISO one is tried first.
 */
#include "base/qvdate.h"

#include "base/dateformat.h"

#include <QtCore/QRegularExpression>

namespace {

const QString kStandardFormat = QStringLiteral("dd.mm.yyyy");

QString &defaultFormat()
{
    static QString format = kStandardFormat;
    return format;
}

QDate &reference()
{
    // Set to the date of the first call, then moved only by ParseDateInput and
    // SetParseDateInputReference.
    static QDate date = QDate::currentDate();
    return date;
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int toNumber(QStringView s)
{
    // Signs and blanks make a part invalid: "-5" and " 5" give -1, while "05" gives 5.
    return allDigits(s) ? s.toInt() : -1;
}

// A two-digit year in the century window around today's year.
int windowedYear(int twoDigits, const QDate &today)
{
    // Example with today in 2024: base is 1974, so "21" first becomes 1921. That is below 1974, so
    // it moves to 2021. "80" stays 1980, which makes the window 1974 to 2073.
    const int base = today.year() - 50;
    int year = base - base % 100 + twoDigits;
    if (year < base)
        year += 100;
    return year;
}

// Splits "date[ time]" and reads the German date part and the optional time.
bool parseGermanDateTime(const QString &text, bool allowMissingYear, const QDate &today, QDate *date,
                         QTime *time)
{
    // The four-digit alternative comes first, so a three-digit year such as "1.4.202" fails. The
    // year group may be missing, which accepts "1.4" and "1.4.".
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})\s*\.\s*(\d{1,2})\s*(?:\.\s*(\d{4}|\d{2})?)?)"
                       R"((?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    // The default argument, an invalid today, stands for the current date.
    const QDate now = today.isValid() ? today : QDate::currentDate();
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const QString yearText = m.captured(3);
    int year;
    if (yearText.isEmpty()) {
        if (!allowMissingYear)
            return false;
        year = now.year();
    } else if (yearText.size() == 2) {
        year = windowedYear(yearText.toInt(), now);
    } else {
        year = yearText.toInt();
    }
    // QDate rejects days that do not exist, so "31.2.2021" fails here instead of rolling into
    // March.
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    QTime t(0, 0);
    // A time, when present, must be a valid clock time: "1.4.2021 24:00" is rejected as a whole.
    if (m.hasCaptured(4)) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!t.isValid())
            return false;
    }
    if (date)
        *date = d;
    if (time)
        *time = t;
    return true;
}

// "yyyy-mm-dd", optionally with a time "Thh:nn[:ss[.fff]]" and a zone suffix.
QDate parseIsoDate(const QString &text)
{
    // Fraction digits and the zone suffix are matched but not read; only the date is returned.
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2}))"
                       R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return QDate();
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The time is checked only for validity, so "2021-04-01T25:00" gives no date.
    if (m.hasCaptured(4)) {
        const QTime t(m.captured(4).toInt(), m.captured(5).toInt(),
                      m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!t.isValid())
            return QDate();
    }
    return d;
}

} // namespace

bool IsDateSet(const QDate &date)
{
    // A stored 0 of the old serial dates reads as no date, and so does anything earlier.
    return date.isValid() && date > QDate(1899, 12, 30);
}

QString DefaultDateFormat()
{
    return defaultFormat();
}

void SetDefaultDateFormat(const QString &format)
{
    defaultFormat() = format;
}

QString DateFormatForState(const QString &stateCode)
{
    if (stateCode.trimmed().compare(QLatin1String("MV"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("d.m.yyyy");
    return kStandardFormat;
}

QString DateToText(const QDate &date, const QString &format)
{
    if (!IsDateSet(date))
        return QString();
    QString pattern = format;
    if (pattern.isEmpty())
        pattern = defaultFormat();
    if (pattern.isEmpty())
        pattern = kStandardFormat;
    return FormatDate(pattern, date);
}

QDate ParseGermanDate(const QString &text, bool allowMissingYear, const QDate &today)
{
    QDate d;
    QTime t;
    // Any colon means a time part, which this function refuses; TextToDate instead ignores the
    // time.
    if (text.contains(u':'))
        return QDate();
    if (!parseGermanDateTime(text, allowMissingYear, today, &d, &t))
        return QDate();
    return d;
}

bool IsDateTimeText(const QString &text)
{
    const QString t = text.trimmed();
    if (parseIsoDate(t).isValid())
        return true;
    return parseGermanDateTime(t, true, QDate(), nullptr, nullptr);
}

QDate TextToDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    const QDate iso = parseIsoDate(t);
    if (iso.isValid())
        return iso;
    // A bare number is a year: "2021" gives 1.1.2021, while "0" and "12345" give no date.
    if (allDigits(t)) {
        bool ok = false;
        const qlonglong year = t.toLongLong(&ok);
        if (!ok || year <= 0 || year > 9999)
            return QDate();
        return QDate(int(year), 1, 1);
    }
    QDate d;
    if (!parseGermanDateTime(t, true, QDate(), &d, nullptr))
        return QDate();
    return d;
}

QDate ParseDateInputReference()
{
    return reference();
}

void SetParseDateInputReference(const QDate &date)
{
    reference() = date;
}

QDate ParseDateInput(const QString &input)
{
    QString text = input;
    // Example: "1,4,21" is read as "1.4.21".
    text.replace(u',', u'.');
    const QDate ref = reference();
    QDate result;
    if (text.contains(u'.')) {
        if (IsDateTimeText(text))
            result = TextToDate(text);
    } else if (text == QLatin1String(" ") || text == QLatin1String("0")) {
        result = ref;
    } else if (text == QLatin1String("+") || text == QLatin1String("-")) {
        // The day moves only inside the reference month. With reference 31.01.2024, "+" builds day
        // 32, which is an invalid date, so the result is no date and the reference stays.
        const int day = ref.day() + (text == QLatin1String("+") ? 1 : -1);
        result = QDate(ref.year(), ref.month(), day);
    } else {
        const QStringView s(text);
        int day = -1, month = -1, year = -1;
        // Example with reference 15.06.2024: "05" gives 5.6.2024, "0503" gives 5.3.2024, "050321"
        // gives 5.3.2021 and "05032019" gives 5.3.2019.
        switch (s.size()) {
        case 2:
            day = toNumber(s);
            month = ref.month();
            year = ref.year();
            break;
        case 4:
            day = toNumber(s.left(2));
            month = toNumber(s.mid(2, 2));
            year = ref.year();
            break;
        case 6: {
            day = toNumber(s.left(2));
            month = toNumber(s.mid(2, 2));
            const int yy = toNumber(s.mid(4, 2));
            // Year "00" counts as missing, so "050300" gives no date.
            year = yy > 0 ? 2000 + yy : -1;
            break;
        }
        case 8:
            day = toNumber(s.left(2));
            month = toNumber(s.mid(2, 2));
            year = toNumber(s.mid(4, 4));
            break;
        default:
            break;
        }
        if (day > 0 && month > 0 && year > 0)
            result = QDate(year, month, day);
    }
    // Only a real date moves the reference, so after a failed input the next "+" still counts from
    // the last good date.
    if (IsDateSet(result))
        reference() = result;
    return result;
}

int CalendarAge(const QDate &birthDate, const QDate &refDate)
{
    if (!IsDateSet(birthDate) || !IsDateSet(refDate))
        return -1;
    const QDate from = qMin(birthDate, refDate);
    const QDate to = qMax(birthDate, refDate);
    int years = to.year() - from.year();
    // Example: born 29.02.2000. On 28.02.2021 the months match and 28 < 29, giving 20; on
    // 01.03.2021 the later month gives 21.
    if (to.month() < from.month() || (to.month() == from.month() && to.day() < from.day()))
        --years;
    return years;
}

QString AgeText(const QDate &birthDate, const QDate &refDate)
{
    const int age = CalendarAge(birthDate, refDate);
    return age < 0 ? QString() : QString::number(age);
}

QString BirthdayAgeText(int year, const QDate &birthDate)
{
    if (!IsDateSet(birthDate))
        return QString();
    // Day and month are ignored: year 2024 with birth date 31.12.2000 gives 24.
    if (year == 0)
        year = QDate::currentDate().year();
    return QString::number(year - birthDate.year());
}

QString AddYearsText(int years, const QDate &date)
{
    if (!IsDateSet(date) || years <= 0)
        return QString();
    // Built from its parts, so 29 February moved into a common year is invalid and gives empty
    // text.
    const QDate later(date.year() + years, date.month(), date.day());
    if (!later.isValid())
        return QString();
    return FormatDate(kStandardFormat, later);
}

QDate FirstDayOfYear(const QDate &date)
{
    if (!IsDateSet(date))
        return QDate();
    return QDate(date.year(), 1, 1);
}

static int schoolYearStartYear(const QDate &date)
{
    // August or later starts the school year in the same calendar year: 15.09.2022 gives 2022,
    // while 15.03.2022 gives 2021.
    return date.month() >= 8 ? date.year() : date.year() - 1;
}

QString SchoolYearText(const QString &separator, const QDate &date)
{
    if (!IsDateSet(date))
        return QString();
    const int start = schoolYearStartYear(date);
    return QString::number(start) + separator + QString::number(start + 1);
}

int SchoolHalfYear(const QDate &date)
{
    if (!IsDateSet(date))
        return 0;
    // January belongs to the first half of the school year that began the previous August.
    return (date.month() >= 8 || date.month() == 1) ? 1 : 2;
}

QDate SchoolYearStart(const QDate &date)
{
    if (!IsDateSet(date))
        return QDate();
    return QDate(schoolYearStartYear(date), 8, 1);
}

int YearOfText(const QString &text)
{
    bool ok = false;
    // Only the first four characters count: "21/22" tries "21/2" and gives 0.
    const int year = text.left(4).toInt(&ok);
    return ok ? year : 0;
}
