#pragma once
// The files of text blocks, without the database: the TBS stream of the earlier program version
// (".tbs"), dBase tables with their memo file, the CSV/TXT list and the Excel sheet; written
// from a list of blocks, read through the one import-reader interface (base/importreader.h).
// The collection file ".qvtbs" is an SQLite database: domain/textblocks/textblocksqlite.h.
//
// The readers hand one row per block to the sink, with the columns of TextBlockColumn (a
// column the file does not have is absent from the row). Each reader reads the whole file and
// checks it before it hands over the first row: a damaged file gives its message and no row.
// Writers write the whole file or nothing: the target appears, complete, only at the end.
//
// TBS layout: the string "Textbausteine - V1", a list start, per block the strings code, text
// and area and the integers rating, lowest and highest grade, the list end and the string
// "ENDE" (tagstream.h gives the value forms). Blocks of the area "*DEL*" are not written.

#include "base/importreader.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One block as the files carry it. A number of 0 is "not given" where a file has no column
// for it.
struct TQVTextBlockRecord
{
    bool mark = false;
    int collection = 0; // "SammlungID"
    int group = 0;      // "GruppeID"
    int number = 0;     // "Nummer"
    QString code;       // "KZ"
    QString text;
    QString format; // "RTF" or empty
    QString area;   // "Fachbereich"
    QString title;  // "Titel" (dBase only)
    int rating = 0; // "Wertung" 0..9
    int gradeFrom = 0;
    int gradeTo = 0;
};

// The column names of the rows the text-block readers hand over.
namespace TextBlockColumn {
inline QString Code() { return QStringLiteral("KZ"); }
inline QString Text() { return QStringLiteral("Text"); }
inline QString Area() { return QStringLiteral("Fachbereich"); }
inline QString Rating() { return QStringLiteral("Wertung"); }
inline QString Collection() { return QStringLiteral("SammlungID"); }
inline QString Group() { return QStringLiteral("GruppeID"); }
inline QString Format() { return QStringLiteral("Format"); }
} // namespace TextBlockColumn

// The signature of a TBS file.
QString TbsSignature();
// The message of a file that is no text-block file of this kind ("Ungültiges Format der
// Textbausteindatei").
QString TbsInvalidFormatText();
// The message of a file that holds no usable blocks: "Die Datei "<name>" enthält keine
// verwendbaren Textbausteine."
QString NoUsableTextBlocksText(const QString &fileName);

// The bytes of a TBS file of the blocks.
QByteArray TbsBytes(const QList<TQVTextBlockRecord> &blocks);
// Reads the bytes of a TBS file. False with a German *error on the first fault; *wrongSignature
// tells that the data is no TBS file at all. Blocks are given only when everything was read.
bool ParseTbs(QByteArrayView data, QList<TQVTextBlockRecord> &blocks, QString *error,
              bool *wrongSignature = nullptr);

// The writers. Each creates the folder of the file when missing and replaces an existing file
// only when the new one is complete. False with a German *error.
bool WriteTbsFile(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error);
// Windows-1252, CR LF, ";" between the values code, text, area and rating (a ";" inside a value
// becomes ","), the heading line "Kürzel;Text;Gruppe;Wertung". A value with a line break or a
// leading double quote is put in double quotes (inner quotes doubled), so that the file reads
// back as it was written.
QByteArray TextBlocksCsvBytes(const QList<TQVTextBlockRecord> &blocks);
bool WriteTextBlocksCsv(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error);
// The sheet "Textbausteine" with the headings "KZ", "Text", "Fachbereich", "Wertung"; a line
// break in a cell is written as a line feed.
bool WriteTextBlocksXlsx(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error);
// dBase IV with memo file, language driver 0x10 (code page 850); fields M (L), Sammlung,
// Gruppe, Nummer (N), Fachbereic (the area, C 100: a field name has at most 10 characters),
// KZ (C 20), Wertung (N), Titel (C 200), Text (memo).
// *truncated counts values cut to their field's width; a record that cannot be written is left
// out and counted in *skipped.
bool WriteTextBlocksDbf(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error,
                        qint64 *truncated = nullptr, qint64 *skipped = nullptr);

// The readers.
class TQVTextBlockTbsReader : public IImportReader
{
public:
    QString FormatName() const override { return QStringLiteral("Textbausteindatei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.tbs")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;
};

// Reads the fields SammlungID (or Sammlung), GruppeID (or Gruppe), Fachbereich (or
// Fachbereic), KZ (needed), Text and Wertung.
class TQVTextBlockDbfReader : public IImportReader
{
public:
    QString FormatName() const override { return QStringLiteral("DBF-Datei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.dbf")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;
};

// A CSV/TXT list or an Excel sheet (the sheet "Textbausteine", else the first) whose first line
// names the columns: "Kürzel" or "KZ" and "Text" (needed), "Gruppe", "Fachbereich" or
// "Bereich", "Wertung".
class TQVTextBlockCsvReader : public IImportReader
{
public:
    QString FormatName() const override { return QStringLiteral("CSV-Datei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.csv"), QStringLiteral("*.txt")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;
};

class TQVTextBlockXlsxReader : public IImportReader
{
public:
    QString FormatName() const override { return QStringLiteral("Exceldatei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.xlsx"), QStringLiteral("*.xls")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;
};
