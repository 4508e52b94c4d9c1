#pragma once
// Text tables: the CSV/TXT files of the imports and the tab-separated text of the clipboard.
//
// Decoding: a byte-order mark names the encoding (UTF-8, UTF-16 LE/BE); without one, bytes that
// are valid UTF-8 are read as UTF-8, anything else as Windows-1252 (the code page of older
// programs). Splitting is quote-aware: a cell in double quotes may hold separators, line
// breaks and doubled quotes (""), so a quoted "Müller; Anna" stays one cell and a quoted cell
// of a spreadsheet may run over several lines.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TQVTextEncoding
{
    Utf8Bom,
    Utf8,
    Utf16LE,
    Utf16BE,
    Windows1252,
};

// The encoding of the bytes (see above).
TQVTextEncoding DetectTextEncoding(const QByteArray &bytes);
// The bytes as text, without the byte-order mark.
QString DecodeText(const QByteArray &bytes, TQVTextEncoding *encoding = nullptr);

// Splits text into records of cells. separators: the characters that end a cell (";" and tab
// for the CSV files, tab for the clipboard). A line break outside quotes ends a record
// ("\r\n", "\n" or "\r"); empty lines give no record. Quotes count only at the start of a cell;
// a quote inside an unquoted cell is kept as it is. Cells are not trimmed.
QList<QStringList> SplitDelimitedText(const QString &text, const QString &separators);

// The separator of a CSV file, judged by its first line outside quoted cells: tab when the
// line has tabs (and not more semicolons than tabs), else ";" when it has one, else "," when
// it has one, else ";". Only that character splits the file's lines, so a ";" inside a cell of
// a tab-separated file stays in its cell.
QString CsvSeparatorsForHeader(const QString &firstLine);

// Cells as a line of tab-separated text for the clipboard: a cell with a tab, a line break or a
// quote is put in quotes (inner quotes doubled).
QString JoinTabSeparated(const QList<QStringList> &rows);
