#pragma once
// Reads one worksheet of an Excel workbook into a grid of texts: ".xlsx" (the zip archive with
// its XML parts, read with libzip and QXmlStreamReader; no external entity, DTD or link of a
// part is followed) and ".xls" (the older binary format, through the library freexl).
//
// Cells become texts as a user sees them in an office program in a German locale: a number of
// an ".xlsx" cell as its number format shows it (base/numberformat.h: "00000" keeps the leading
// zero of a post code, "0.00" and "#,##0.00" give "1.234,50", text "@" and "General" the number
// itself), dates "dd.mm.yyyy" (with " hh:mm:ss" when the cell has a time), times alone "hh:mm"
// or "hh:mm:ss", booleans "1"/"0". An ".xls" file gives no number format (the library reads
// none), so its numbers read as "General": whole numbers without decimals, others with a decimal
// comma and at most 15 significant digits. Rows and columns count from 0; a row is as long as
// its last filled cell; missing rows are empty lists.
//
// Every size taken from the file is checked: a part larger than the limit, more rows or
// columns than a sheet can have, a damaged archive or a file of another format gives a German
// error text, never a crash.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TQVSpreadsheet
{
    QStringList sheetNames;
    QList<QStringList> rows; // of the sheet read
};

// Reads the sheet `sheetName` (letter case ignored; empty or not found: the first sheet) of the
// workbook. False with *error set when the file cannot be read.
bool ReadSpreadsheet(const QString &fileName, const QString &sheetName, TQVSpreadsheet &out, QString *error);
