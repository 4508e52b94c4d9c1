/*
 * Tests the German date helpers: pattern formatting, date texts, parsing of German and ISO input,
 * the quick date input with its remembered reference, ages, year offsets and school years.
 * initTestCase sets an English default locale so the German names and separators are shown not to
 * follow the locale. init resets the process-wide default date format and the quick-input
 * reference before each test function, because several tests change them and later results depend
 * on them. Data-driven tests pair a _data table with a slot that fetches each row and checks one
 * function.
 */
#include "base/dateformat.h"
#include "base/qvdate.h"

#include <QtTest/QTest>

namespace {
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}
// Builds a UTC value so formatting sees no time-zone shift.
QDateTime dt(int y, int m, int day, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, day), QTime(h, min, s, ms), Qt::UTC);
}
} // namespace

class TestQvDate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Names, separators and parsing must be German whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs before every test function; without it the formats set in defaultDateFormatFollowsState
    // and addYearsText and the references set in parseDateInput would leak into later tests.
    void init()
    {
        SetDefaultDateFormat(QStringLiteral("dd.mm.yyyy"));
        SetParseDateInputReference(d(2021, 3, 15));
    }

    // --- format patterns --------------------------------------------------------------

    void formatDateTime_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        // dec is Wednesday 15 December 2021 at 14:30:05.007, with 7 ms to show padding to "007";
        // jan is Tuesday 5 January 2021.
        const QDateTime dec = dt(2021, 12, 15, 14, 30, 5, 7);
        const QDateTime jan = dt(2021, 1, 5, 14, 30);
        // In these patterns n means minutes and mm means the month.
        QTest::newRow("file stamp") << "yyyymmdd_hhnn" << dec << "20211215_1430";
        QTest::newRow("month name") << "mmmm yyyy" << dec << "Dezember 2021";
        QTest::newRow("short german") << "d.m.yyyy" << jan << "5.1.2021";
        // A three-letter year still prints four digits.
        QTest::newRow("yyy is four digits") << "dd.mm.yyy hh:nn" << jan << "05.01.2021 14:30";
        QTest::newRow("standard") << "dd.mm.yyyy" << jan << "05.01.2021";
        QTest::newRow("two-digit year") << "dd.mm.yy" << jan << "05.01.21";
        QTest::newRow("umlaut month") << "mmmm" << dt(2021, 3, 1, 0, 0) << "März";
        QTest::newRow("short month") << "mmm" << dec << "Dez";
        QTest::newRow("day names") << "ddd dddd" << dec << "Mi Mittwoch";
        QTest::newRow("long date") << "dddd, d. mmmm yyyy" << jan << "Dienstag, 5. Januar 2021";
        // m directly after an hour token means minutes, even across a blank, but a day token in
        // between turns it back into the month: "hh dd mm" gives 14 15 12.
        QTest::newRow("m after hh is minutes") << "hh:mm" << dec << "14:30";
        QTest::newRow("m after h across blank") << "hh mm" << dec << "14 30";
        QTest::newRow("m after a day is month again") << "hh dd mm" << dec << "14 15 12";
        QTest::newRow("short numbers") << "h:n:s" << dt(2021, 1, 5, 9, 5, 3) << "9:5:3";
        QTest::newRow("seconds") << "hh:nn:ss" << dec << "14:30:05";
        QTest::newRow("milliseconds") << "ss.zzz" << dec << "05.007";
        QTest::newRow("upper case") << "DD.MM.YYYY" << dec << "15.12.2021";
        // A slash in the pattern is written as the German dot.
        QTest::newRow("slash is the date separator") << "dd/mm/yyyy" << dec << "15.12.2021";
        // Quoted text is copied without its quotes, and an unclosed quote copies the rest of the
        // pattern.
        QTest::newRow("single-quoted literal") << "'Stand: 'dd.mm.yyyy" << dec << "Stand: 15.12.2021";
        QTest::newRow("double-quoted literal") << "\"dd mm\" yyyy" << dec << "dd mm 2021";
        QTest::newRow("unclosed quote runs to end") << "yyyy 'mm" << dec << "2021 mm";
        QTest::newRow("other characters kept") << "yyyy-mm-dd_" << dec << "2021-12-15_";
        // Five d's print the short date and six d's the long date, each built from the German
        // standard forms.
        QTest::newRow("short date specifier") << "ddddd" << jan << "05.01.2021";
        QTest::newRow("long date specifier") << "dddddd" << jan << "Dienstag, 5. Januar 2021";
        // c gives date and long time, but at exactly midnight only the date.
        QTest::newRow("composite with time") << "c" << dec << "15.12.2021 14:30:05";
        QTest::newRow("composite at midnight") << "c" << dt(2021, 12, 15, 0, 0) << "15.12.2021";
        // An empty pattern gives date and time with seconds here.
        QTest::newRow("empty pattern") << "" << jan << "05.01.2021 14:30:00";
        QTest::newRow("short and long time") << "t|tt" << dec << "14:30|14:30:05";
        // am/pm switches to the 12-hour clock: 14 becomes 2 and hour 0 becomes 12; the marker
        // keeps the case written in the pattern, and a/p gives a single letter.
        QTest::newRow("12-hour clock") << "h:nn am/pm" << dec << "2:30 pm";
        QTest::newRow("12-hour midnight") << "hh:nn AM/PM" << dt(2021, 1, 5, 0, 15) << "12:15 AM";
        QTest::newRow("a/p") << "h a/p" << dt(2021, 1, 5, 9, 0) << "9 a";
        // Letters without a meaning, such as K and w, are copied unchanged.
        QTest::newRow("letters without meaning") << "dd. Kw" << dec << "15. Kw";
        QTest::newRow("leap day") << "dddd d.m.yyyy" << dt(2024, 2, 29, 0, 0) << "Donnerstag 29.2.2024";
        // An invalid value formats as empty text.
        QTest::newRow("invalid value") << "dd.mm.yyyy" << QDateTime() << "";
    }
    void formatDateTime()
    {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(FormatDateTime(pattern, value), text);
    }

    void formatDate()
    {
        QCOMPARE(FormatDate(QStringLiteral("dddd, d. mmmm yyyy"), d(2021, 12, 15)),
                 QStringLiteral("Mittwoch, 15. Dezember 2021"));
        // A date alone is formatted as midnight, so time tokens print zeros.
        QCOMPARE(FormatDate(QStringLiteral("dd.mm.yyyy hh:nn"), d(2021, 12, 15)),
                 QStringLiteral("15.12.2021 00:00"));
        QCOMPARE(FormatDate(QStringLiteral("dd.mm.yyyy"), QDate()), QString());
        // Month 0 has no name; day 7 gives Sunday, as in QDate::dayOfWeek.
        QCOMPARE(GermanMonthName(0), QString());
        QCOMPARE(GermanDayName(7), QStringLiteral("Sonntag"));
    }

    // --- date texts -------------------------------------------------------------------

    void dateToText_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("default format") << d(2021, 1, 5) << ""
                                        << "05.01.2021";
        QTest::newRow("given format") << d(2021, 1, 5) << "d. mmmm yyyy"
                                      << "5. Januar 2021";
        QTest::newRow("no date") << QDate() << ""
                                 << "";
        // 30 December 1899 is treated like no date and gives empty text, while the next day
        // formats normally.
        QTest::newRow("zero date") << d(1899, 12, 30) << ""
                                   << "";
        QTest::newRow("first real date") << d(1899, 12, 31) << ""
                                         << "31.12.1899";
    }
    void dateToText()
    {
        QFETCH(QDate, date);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(DateToText(date, format), text);
    }

    void defaultDateFormatFollowsState()
    {
        // MV gets the short form d.m.yyyy; other states and an empty state get dd.mm.yyyy, and an
        // empty default format also falls back to dd.mm.yyyy.
        QCOMPARE(DateFormatForState(QStringLiteral("MV")), QStringLiteral("d.m.yyyy"));
        QCOMPARE(DateFormatForState(QStringLiteral("BY")), QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(DateFormatForState(QString()), QStringLiteral("dd.mm.yyyy"));
        SetDefaultDateFormat(DateFormatForState(QStringLiteral("MV")));
        QCOMPARE(DateToText(d(2021, 1, 5)), QStringLiteral("5.1.2021"));
        SetDefaultDateFormat(QString());
        QCOMPARE(DateToText(d(2021, 1, 5)), QStringLiteral("05.01.2021"));
    }

    void parseGermanDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowMissingYear");
        QTest::addColumn<QDate>("expected");
        // Two-digit years fall in 1971 to 2070: 71 gives 1971 and 70 gives 2070, while three-digit
        // years are rejected.
        QTest::newRow("short parts, two-digit year") << "1.4.21" << true << d(2021, 4, 1);
        QTest::newRow("full") << "12.05.2021" << true << d(2021, 5, 12);
        QTest::newRow("one-digit parts, four-digit year") << "1.4.2021" << true << d(2021, 4, 1);
        QTest::newRow("blanks") << " 1. 4. 2021 " << true << d(2021, 4, 1);
        // Impossible calendar days give an invalid date rather than rolling into the next month.
        QTest::newRow("31 February") << "31.02.2021" << true << QDate();
        QTest::newRow("29 February in a leap year") << "29.02.2020" << true << d(2020, 2, 29);
        QTest::newRow("29 February in a common year") << "29.02.2021" << true << QDate();
        QTest::newRow("month 13") << "1.13.2021" << true << QDate();
        QTest::newRow("day 0") << "0.1.2021" << true << QDate();
        // A missing year is taken from the reference passed as the third argument, here 2021, and
        // only when allowMissingYear is true.
        QTest::newRow("missing year") << "1.4" << true << d(2021, 4, 1);
        QTest::newRow("missing year, trailing dot") << "1.4." << true << d(2021, 4, 1);
        QTest::newRow("missing year not allowed") << "1.4" << false << QDate();
        QTest::newRow("two-digit year of last century") << "01.04.85" << true << d(1985, 4, 1);
        QTest::newRow("window start") << "1.1.71" << true << d(1971, 1, 1);
        QTest::newRow("window end") << "1.1.70" << true << d(2070, 1, 1);
        QTest::newRow("three-digit year") << "1.4.021" << true << QDate();
        // Only dots separate parts; slashes, ISO text and a trailing time are all rejected.
        QTest::newRow("slashes") << "1/4/2021" << true << QDate();
        QTest::newRow("ISO is not a German date") << "2021-04-01" << true << QDate();
        QTest::newRow("letters") << "a.b.c" << true << QDate();
        QTest::newRow("empty") << "" << true << QDate();
        QTest::newRow("with time") << "1.4.2021 10:00" << true << QDate();
    }
    void parseGermanDate()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowMissingYear);
        QFETCH(QDate, expected);
        QCOMPARE(ParseGermanDate(text, allowMissingYear, d(2021, 3, 15)), expected);
    }

    void isDateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("date") << "12.05.2021" << true;
        QTest::newRow("short date") << "1.4.21" << true;
        QTest::newRow("date and time") << "12.05.2021 14:30" << true;
        QTest::newRow("date and time with seconds") << "12.05.2021 14:30:59" << true;
        // The time part is checked as well, so hour 25 fails the whole text.
        QTest::newRow("hour 25") << "12.05.2021 25:00" << false;
        QTest::newRow("ISO date") << "2021-05-03" << true;
        QTest::newRow("ISO date and time") << "2021-05-03T14:30:00" << true;
        QTest::newRow("ISO 30 February") << "2021-02-30" << false;
        QTest::newRow("time only") << "14:30" << false;
        QTest::newRow("year only") << "2021" << false;
        QTest::newRow("31 February") << "31.02.2021" << false;
        // Month-first order with slashes is not accepted.
        QTest::newRow("English order") << "05/12/2021" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isDateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(IsDateTimeText(text), accepted);
    }

    void textToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("ISO") << "2021-05-03" << d(2021, 5, 3);
        QTest::newRow("ISO with time") << "2021-05-03T14:30:00" << d(2021, 5, 3);
        // With a zone offset the date part as written is returned.
        QTest::newRow("ISO with zone") << "2021-05-03T23:30:00+02:00" << d(2021, 5, 3);
        QTest::newRow("ISO invalid day") << "2021-02-30" << QDate();
        // An invalid time makes the whole ISO text invalid, not just its time.
        QTest::newRow("ISO invalid time") << "2021-05-03T24:30:00" << QDate();
        // A bare year gives 1 January; 0 and years above 9999 are rejected.
        QTest::newRow("year") << "2021" << d(2021, 1, 1);
        QTest::newRow("year beyond 9999") << "10000" << QDate();
        QTest::newRow("zero") << "0" << QDate();
        QTest::newRow("letters") << "abc" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("German") << "03.05.2021" << d(2021, 5, 3);
        QTest::newRow("German short") << "3.5.21" << d(2021, 5, 3);
        QTest::newRow("German with time") << "03.05.2021 14:30" << d(2021, 5, 3);
        QTest::newRow("blanks around") << " 03.05.2021 " << d(2021, 5, 3);
        QTest::newRow("German 31 April") << "31.04.2021" << QDate();
    }
    void textToDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        QCOMPARE(TextToDate(text), expected);
    }

    void textToDateMissingYearIsThisYear()
    {
        // Without an explicit reference a missing year means the current year, so the expected
        // date is computed at run time.
        QCOMPARE(TextToDate(QStringLiteral("1.4.")), QDate(QDate::currentDate().year(), 4, 1));
    }

    // --- quick date input -------------------------------------------------------------

    void parseDateInput_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QDate>("expected");
        const QDate ref = d(2021, 3, 15);
        // Quick input: "0" or a blank means the reference, + and - step one day, 1 or 2 digits
        // give a day in the reference month, 4 digits ddmm, 6 digits ddmmyy and 8 digits ddmmyyyy;
        // dotted or comma forms are parsed as full dates.
        QTest::newRow("0 is the reference") << ref << "0" << ref;
        QTest::newRow("blank is the reference") << ref << " " << ref;
        QTest::newRow("plus") << ref << "+" << d(2021, 3, 16);
        QTest::newRow("minus") << ref << "-" << d(2021, 3, 14);
        QTest::newRow("day") << ref << "12" << d(2021, 3, 12);
        QTest::newRow("day and month") << ref << "0104" << d(2021, 4, 1);
        QTest::newRow("two-digit year") << ref << "010422" << d(2022, 4, 1);
        QTest::newRow("four-digit year") << ref << "01042023" << d(2023, 4, 1);
        // Year 00 and year 0000 are rejected rather than mapped to a century.
        QTest::newRow("year 00") << ref << "010400" << QDate();
        QTest::newRow("year 0000") << ref << "01040000" << QDate();
        QTest::newRow("commas") << ref << "12,05,2021" << d(2021, 5, 12);
        QTest::newRow("dots") << ref << "12.05.2021" << d(2021, 5, 12);
        QTest::newRow("short dots") << ref << "1.4.21" << d(2021, 4, 1);
        QTest::newRow("dots, 31 February") << ref << "31.02.2021" << QDate();
        // Odd digit counts such as 1 or 5 characters fit no form and fail.
        QTest::newRow("one character") << ref << "1" << QDate();
        QTest::newRow("five characters") << ref << "12345" << QDate();
        QTest::newRow("empty") << ref << "" << QDate();
        QTest::newRow("day 0") << ref << "00" << QDate();
        QTest::newRow("month 0") << ref << "0100" << QDate();
        QTest::newRow("not digits") << ref << "1a" << QDate();
        QTest::newRow("31 February") << ref << "3102" << QDate();
        QTest::newRow("day 31 in a 30-day month") << d(2021, 4, 10) << "31" << QDate();
        QTest::newRow("29 February 2024") << ref << "290224" << d(2024, 2, 29);
        QTest::newRow("29 February 2023") << ref << "290223" << QDate();
        // + and - stay inside the reference month: + on 31 March or on 28 February 2021 fails,
        // while 28 February 2024 steps to the 29th.
        QTest::newRow("plus on the 31st") << d(2021, 3, 31) << "+" << QDate();
        QTest::newRow("plus on 28 February") << d(2021, 2, 28) << "+" << QDate();
        QTest::newRow("plus on 28 February of a leap year") << d(2024, 2, 28) << "+" << d(2024, 2, 29);
        QTest::newRow("minus on the 1st") << d(2021, 3, 1) << "-" << QDate();
        QTest::newRow("ISO is not a quick input") << ref << "2021-05-03" << QDate();
        // A date before 1900 is returned; the slot's IsDateSet check decides whether it becomes
        // the new reference.
        QTest::newRow("date before 1900 is no reference") << ref << "01011890" << d(1890, 1, 1);
    }
    void parseDateInput()
    {
        QFETCH(QDate, reference);
        QFETCH(QString, input);
        QFETCH(QDate, expected);
        SetParseDateInputReference(reference);
        // The reference is set per row because each successful input replaces it.
        QCOMPARE(ParseDateInput(input), expected);
        // A real date becomes the new reference; a failed input keeps the old one.
        QCOMPARE(ParseDateInputReference(), IsDateSet(expected) ? expected : reference);
    }

    // Each valid result becomes the reference for the next input: 0104 gives 1 April 2021, + gives
    // the 2nd, 12 the 12th; xyz fails and keeps it, 0 returns it, 010422 moves to 2022 so 15 gives
    // 15 April 2022, and a dotted date moves it again before - steps back one day.
    void parseDateInputFollowsLastDate()
    {
        SetParseDateInputReference(d(2021, 3, 15));
        QCOMPARE(ParseDateInput(QStringLiteral("0104")), d(2021, 4, 1));
        QCOMPARE(ParseDateInput(QStringLiteral("+")), d(2021, 4, 2));
        QCOMPARE(ParseDateInput(QStringLiteral("12")), d(2021, 4, 12));
        QCOMPARE(ParseDateInput(QStringLiteral("xyz")), QDate());
        QCOMPARE(ParseDateInput(QStringLiteral("0")), d(2021, 4, 12));
        QCOMPARE(ParseDateInput(QStringLiteral("010422")), d(2022, 4, 1));
        QCOMPARE(ParseDateInput(QStringLiteral("15")), d(2022, 4, 15));
        QCOMPARE(ParseDateInput(QStringLiteral("3.5.2020")), d(2020, 5, 3));
        QCOMPARE(ParseDateInput(QStringLiteral("-")), d(2020, 5, 2));
    }

    // --- ages -------------------------------------------------------------------------

    void ageText_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("ref");
        QTest::addColumn<QString>("age");
        const QDate born = d(2000, 5, 10);
        // The age counts completed years, and the birthday itself already counts: 20 on 10 May
        // 2020, 19 the day before.
        QTest::newRow("on the birthday") << born << d(2020, 5, 10) << "20";
        QTest::newRow("the day before the birthday") << born << d(2020, 5, 9) << "19";
        QTest::newRow("two days before") << born << d(2020, 5, 8) << "19";
        QTest::newRow("seventh birthday") << born << d(2007, 5, 10) << "7";
        QTest::newRow("day before seventh") << born << d(2007, 5, 9) << "6";
        QTest::newRow("March birthday on 28 February") << d(2010, 3, 1) << d(2021, 2, 28) << "10";
        QTest::newRow("March birthday on 1 March") << d(2010, 3, 1) << d(2021, 3, 1) << "11";
        // A 29 February birth counts in common years from 1 March, so 28 February 2021 gives 12
        // and 1 March gives 13; in leap years it counts on the 29th.
        QTest::newRow("leap-day birth, 28 Feb common year") << d(2008, 2, 29) << d(2021, 2, 28) << "12";
        QTest::newRow("leap-day birth, 1 Mar common year") << d(2008, 2, 29) << d(2021, 3, 1) << "13";
        QTest::newRow("leap-day birth, 28 Feb leap year") << d(2008, 2, 29) << d(2024, 2, 28) << "15";
        QTest::newRow("leap-day birth, 29 Feb leap year") << d(2008, 2, 29) << d(2024, 2, 29) << "16";
        QTest::newRow("same day") << born << born << "0";
        // Swapped dates give the same age, and a missing date on either side gives empty text.
        QTest::newRow("dates swapped") << d(2020, 5, 10) << born << "20";
        QTest::newRow("no birth date") << QDate() << d(2020, 5, 10) << "";
        QTest::newRow("no reference date") << born << QDate() << "";
    }
    void ageText()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, ref);
        QFETCH(QString, age);
        QCOMPARE(AgeText(birth, ref), age);
    }

    void birthdayAgeText()
    {
        // Gives the age reached within the given year whatever the day: 2021 - 2000 = 21 even for
        // a 31 December birth; year 0 means the current year.
        QCOMPARE(BirthdayAgeText(2021, d(2000, 12, 31)), QStringLiteral("21"));
        QCOMPARE(BirthdayAgeText(0, d(2000, 5, 10)), QString::number(QDate::currentDate().year() - 2000));
        QCOMPARE(BirthdayAgeText(2021, QDate()), QString());
    }

    void addYearsText_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Empty when the target day does not exist, as 29 February 2019, when the year count is
        // zero or negative, or without a date.
        QTest::newRow("leap day into a common year") << 3 << d(2016, 2, 29) << "";
        QTest::newRow("leap day into a leap year") << 4 << d(2016, 2, 29) << "29.02.2020";
        QTest::newRow("ordinary") << 1 << d(2021, 1, 5) << "05.01.2022";
        QTest::newRow("zero years") << 0 << d(2021, 1, 5) << "";
        QTest::newRow("negative years") << -1 << d(2021, 1, 5) << "";
        QTest::newRow("no date") << 1 << QDate() << "";
    }
    void addYearsText()
    {
        QFETCH(int, years);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        // Fixed format, whatever the default date format.
        SetDefaultDateFormat(QStringLiteral("d.m.yyyy"));
        QCOMPARE(AddYearsText(years, date), text);
    }

    // --- school years -----------------------------------------------------------------

    void schoolYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("halfYear");
        QTest::addColumn<QDate>("start");
        // A school year starts on 1 August and its second half on 1 February, so 31 July still
        // belongs to the second half of the year before.
        QTest::newRow("31 July") << d(2021, 7, 31) << "2020/2021" << 2 << d(2020, 8, 1);
        QTest::newRow("1 August") << d(2021, 8, 1) << "2021/2022" << 1 << d(2021, 8, 1);
        QTest::newRow("31 December") << d(2021, 12, 31) << "2021/2022" << 1 << d(2021, 8, 1);
        QTest::newRow("1 January") << d(2022, 1, 1) << "2021/2022" << 1 << d(2021, 8, 1);
        // January is still the first half.
        QTest::newRow("15 January") << d(2022, 1, 15) << "2021/2022" << 1 << d(2021, 8, 1);
        QTest::newRow("31 January") << d(2022, 1, 31) << "2021/2022" << 1 << d(2021, 8, 1);
        QTest::newRow("1 February") << d(2022, 2, 1) << "2021/2022" << 2 << d(2021, 8, 1);
        QTest::newRow("29 February") << d(2024, 2, 29) << "2023/2024" << 2 << d(2023, 8, 1);
        QTest::newRow("no date") << QDate() << "" << 0 << QDate();
        // No date and the 1899 zero date give empty text, half year 0 and no start date.
        QTest::newRow("zero date") << d(1899, 12, 30) << "" << 0 << QDate();
    }
    void schoolYear()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QFETCH(int, halfYear);
        QFETCH(QDate, start);
        QCOMPARE(SchoolYearText(QStringLiteral("/"), date), text);
        QCOMPARE(SchoolHalfYear(date), halfYear);
        QCOMPARE(SchoolYearStart(date), start);
        // Only rows with a school year: YearOfText on that text returns the start year, and the
        // separator argument replaces the slash.
        if (!text.isEmpty()) {
            QCOMPARE(YearOfText(text), start.year());
            QCOMPARE(SchoolYearText(QStringLiteral("-"), date), QString(text).replace(u'/', u'-'));
        }
    }

    void firstDayOfYear()
    {
        QCOMPARE(FirstDayOfYear(d(2021, 12, 15)), d(2021, 1, 1));
        QCOMPARE(FirstDayOfYear(QDate()), QDate());
    }

    void yearOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year");
        // The digits before the slash are read as they stand, so "21" stays 21 with no century
        // added; any non-digit in that part gives 0, as does empty text.
        QTest::newRow("school year") << "2021/2022" << 2021;
        QTest::newRow("year") << "2021" << 2021;
        QTest::newRow("short") << "21" << 21;
        QTest::newRow("letters") << "abcd" << 0;
        QTest::newRow("letter inside") << "20a1/2022" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void yearOfText()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QCOMPARE(YearOfText(text), year);
    }
};

QTEST_GUILESS_MAIN(TestQvDate)
#include "tst_qvdate.moc"
