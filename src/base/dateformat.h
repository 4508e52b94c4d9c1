#pragma once
// Date and time format patterns in the program's own notation, always with German names
// and separators, whatever the machine's locale. Patterns may come from data (settings,
// school files), so they are interpreted here instead of being converted by hand.
//
// Specifiers (letters in any case):
//   d     day without leading zero        dd    day with two digits
//   ddd   short day name ("Mo")           dddd  day name ("Montag")
//   ddddd short date ("05.01.2021")       dddddd long date ("Dienstag, 5. Januar 2021")
//   m     month without leading zero      mm    month with two digits
//   mmm   short month name ("Dez")        mmmm  month name ("Dezember")
//   y, yy two-digit year                  yyy, yyyy  four-digit year
//   h, hh hour (24 h; 12 h when the pattern holds am/pm, a/p or ampm)
//   n, nn minute                          s, ss second
//   z, zzz millisecond                    t, tt short / long time ("14:30", "14:30:05")
//   c     short date and, unless midnight, long time
//   am/pm, a/p, ampm  the half of the day
//   m or mm after an hour specifier (other characters between them allowed) means minutes.
//   '/' gives the date separator ".", ':' the time separator ":".
//   Text in single or double quotes is copied as it stands; other characters too.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>

// FormatDateTime("yyyymmdd_hhnn", 15.12.2021 14:30) == "20211215_1430".
// An empty pattern means "c". An invalid date-time gives an empty text.
QString FormatDateTime(const QString &pattern, const QDateTime &dateTime);
// The same for a date (time 00:00). An invalid date gives an empty text.
QString FormatDate(const QString &pattern, const QDate &date);

// German month names for month 1..12 ("Dezember", short "Dez"); empty outside the range.
QString GermanMonthName(int month, bool shortForm = false);
// German day names for Qt's day of week 1 (Monday) .. 7 (Sunday) ("Montag", short "Mo").
QString GermanDayName(int dayOfWeek, bool shortForm = false);
