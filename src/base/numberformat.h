#pragma once
// The number formats of spreadsheet cells: a number of a cell becomes the text that an office
// program in a German locale shows for it with the cell's format code (the codes of Excel
// workbooks, which spell the decimal point "." and the thousands separator "," whatever the
// locale). So 1067 with "00000" (the post-code format) reads "01067", 1234.5 with "#,##0.00"
// "1.234,50", 0.15 with "0%" "15%", 1234.5 with "0.00E+00" "1,23E+03", and a number of a cell
// formatted as text ("@") or as "General" as the number itself with a decimal comma ("1,5").
//
// What a code holds: up to four sections separated by ";" (positive; negative; zero; text, or
// two with conditions such as "[>=1000]"), digit places "0" (always a digit), "#" (a digit when
// there is one) and "?" (a digit or a blank), the decimal point, "," for thousands (or, after
// the last digit place, for dividing by 1000), "%", "E+"/"E-", texts in double quotes, a
// character after "\", "_x" (a blank as wide as x), "*x" (filling, left out), colours and the
// currency of "[$€-407]" (its symbol). A fraction ("# ?/?") is shown as the plain number.
// Dates and times are the caller's (IsDateFormatCode, IsTimeFormatCode).

#include <QtCore/QString>

// The code of a built-in format number of the workbook's styles (0 "General", 1 "0", 2 "0.00",
// 3 "#,##0", 4 "#,##0.00", 9 "0%", 14 the date, 49 "@", ...); the currencies 5 to 8 as a
// German office program shows them (euro). "General" for numbers without a code of their own.
QString BuiltInNumberFormatCode(int id);

// Whether the code shows a date (day, month or year outside quotes, brackets and escapes), or
// a time of day alone (hours, minutes or seconds without a date).
bool IsDateFormatCode(const QString &code);
bool IsTimeFormatCode(const QString &code);

// The number as the code shows it, in German.
QString FormatCellNumber(double value, const QString &code);

// The number as "General" shows it: whole numbers without decimals, others with a decimal comma
// and at most 15 significant digits; empty for what is no finite number.
QString GeneralNumberText(double value);
