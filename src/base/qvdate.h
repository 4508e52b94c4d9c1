#pragma once
// Date helpers: conversions between dates and German texts, the quick date input of the
// entry fields, ages and the school-year rules (a school year runs from 1 August to
// 31 July; half-year 1 is August to January, half-year 2 February to July).
//
// "No date" is an invalid QDate. Dates on or before 30.12.1899 (the zero of the old date
// serials) count as no date too. Texts are German whatever the machine's locale.

#include <QtCore/QDate>
#include <QtCore/QString>

// True for a real date (valid and after 30.12.1899).
bool IsDateSet(const QDate &date);

// The default format of DateToText (a pattern of base/dateformat.h), initially "dd.mm.yyyy".
QString DefaultDateFormat();
void SetDefaultDateFormat(const QString &format);
// The default date format of a federal state: "d.m.yyyy" for "MV", "dd.mm.yyyy" otherwise.
// Reading a school's data calls SetDefaultDateFormat(DateFormatForState(code)).
QString DateFormatForState(const QString &stateCode);

// The date in the given pattern; an empty pattern uses DefaultDateFormat() (or "dd.mm.yyyy"
// when that is empty). Empty text when the date is not set.
QString DateToText(const QDate &date, const QString &format = QString());

// Lenient German short date: day and month with one or two digits, separated by ".",
// and a year with two or four digits; "1.4.21", "01.04.2021", "1.4.2021", "1.4." and
// (with allowMissingYear) "1.4" for the year of today. Two-digit years fall in the century
// window [year of today - 50, year of today + 49]. Blanks around the parts are allowed.
// Invalid date for anything else and for days that do not exist ("31.02.2021").
// today defaults to the current date; tests may pass a fixed one.
QDate ParseGermanDate(const QString &text, bool allowMissingYear = true, const QDate &today = QDate());

// True when text is a German date, optionally followed by a time "hh:nn" or "hh:nn:ss",
// or an ISO date "yyyy-mm-dd" (optionally with "Thh:nn[:ss]").
bool IsDateTimeText(const QString &text);

// A date from text: "yyyy-mm-dd" (also with a time part "yyyy-mm-ddThh:nn:ss") read
// directly; a whole number > 0 gives 1 January of that year (beyond 9999: no date);
// otherwise the lenient German date (a time after it is ignored). No date for an empty or
// invalid text.
QDate TextToDate(const QString &text);

// The quick date input of the entry fields, relative to a reference date that starts as
// today and follows every date this routine produces:
//   "," is read as "."; a text with "." is read by TextToDate when IsDateTimeText accepts it;
//   " " or "0" the reference date; "+" / "-" the reference day plus / minus one within the
//   reference month (no date beyond its ends); "dd" a day of the reference month,
//   "ddmm" a day and month of the reference year, "ddmmyy" a date in 2000 + yy,
//   "ddmmyyyy" a full date. Parts must be digits and not 0; anything else gives no date.
//   Only a real date (IsDateSet) becomes the new reference.
QDate ParseDateInput(const QString &text);
QDate ParseDateInputReference();
void SetParseDateInputReference(const QDate &date);

// Completed years between the two dates (calendar age: the year count goes up on the
// birthday; someone born on 29 February goes up on 1 March in common years).
// The order of the dates does not matter; -1 when either date is not set.
int CalendarAge(const QDate &birthDate, const QDate &refDate);
// CalendarAge as decimal text; empty when either date is not set.
QString AgeText(const QDate &birthDate, const QDate &refDate);
// The age reached in the calendar year: year - year of birth; year 0 means the current
// year. Empty when the birth date is not set.
QString BirthdayAgeText(int year, const QDate &birthDate);
// The same day and month years later as "dd.mm.yyyy"; empty when the date is not set,
// years <= 0, or the day does not exist then (29 February into a common year).
QString AddYearsText(int years, const QDate &date);

// 1 January of the date's year; no date when the date is not set.
QDate FirstDayOfYear(const QDate &date);
// The school year holding the date, "2021" + separator + "2022"; empty when not set.
QString SchoolYearText(const QString &separator, const QDate &date);
// 1 for August to January, 2 for February to July, 0 when the date is not set.
int SchoolHalfYear(const QDate &date);
// 1 August that begins the date's school year; no date when the date is not set.
QDate SchoolYearStart(const QDate &date);
// The number formed by the first four characters ("2021/2022" -> 2021); 0 when they are
// no number.
int YearOfText(const QString &text);
