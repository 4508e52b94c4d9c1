#pragma once
// The one interface of the program's import readers (pupils, bookings, titles, text blocks):
// a reader turns a source (a file, or a server for the readers that connect to one) into rows
// of named values and hands each row to a sink; it shows nothing. Whatever it has to tell the
// user (a file it cannot open, a wrong password, rows it left out) goes into the run's message
// list, which the dialog above it shows. Progress and cancel go through one callback, called
// between rows: a cancel stops the reader before its next row, and every row handed over is
// whole.
//
//     TQVImportRun run;
//     run.progress = [&](qint64 done, qint64 total) { wait.progress(done, total); return !wait.cancelled(); };
//     const IImportReader *reader = ImportReaderForFile(readers, fileName);
//     if (reader && reader->Read(fileName, sink, run)) ...
//     for (const TQVImportMessage &m : run.messages) show(m);
//
// What a row's columns are named is the contract between a reader family and its sink (the
// pupil readers fill the columns of the pupil staging table). An invalid QVariant is an empty
// value.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <vector>

using TQVImportRow = QVariantMap;

// A message for the user: kind "I" (information), "W" (warning) or "E" (error), a heading (may
// be empty for a plain message box) and a text (rich text: <b>, <br>).
struct TQVImportMessage
{
    QString kind;
    QString heading;
    QString text;
};

// Where the rows go (the staging table of an import). AppendRow returns false when the row
// could not be kept; the reader counts it as refused and goes on.
class IImportSink
{
public:
    virtual ~IImportSink();
    virtual bool AppendRow(const TQVImportRow &row) = 0;
};

// One run of a reader: the caller's progress callback in, counts and messages out.
struct TQVImportRun
{
    // Called between rows with the source rows done so far and their total (0 when the total
    // is not known); false stops the run.
    std::function<bool(qint64 done, qint64 total)> progress;

    qint64 read = 0;    // source rows looked at
    qint64 staged = 0;  // rows the sink kept
    qint64 skipped = 0; // rows left out by the reader's rules (no name, a repeated header line, ...)
    qint64 refused = 0; // rows the sink could not keep
    bool cancelled = false;
    QList<TQVImportMessage> messages;

    // Asks the callback; sets cancelled when it says stop.
    bool Step(qint64 done, qint64 total);
    // Hands a row to the sink and counts it.
    void Append(IImportSink &sink, const TQVImportRow &row);
    void Message(const QString &kind, const QString &heading, const QString &text);
};

class IImportReader
{
public:
    virtual ~IImportReader();
    // The name of the format in the file dialog's filter, e.g. "CSV/TXT-Datendatei".
    virtual QString FormatName() const = 0;
    // The file patterns, e.g. {"*.csv", "*.txt"}; empty for a reader of a server.
    virtual QStringList Patterns() const = 0;
    // Whether this reader takes the source (by the file's extension; a reader of a server
    // takes an empty source).
    virtual bool CanRead(const QString &source) const;
    // Reads the source into the sink. False when the source could not be read at all (its
    // message is in run.messages); true otherwise, also when it held no rows or the run was
    // cancelled.
    virtual bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) = 0;

    // "CSV/TXT-Datendatei (*.csv *.txt)".
    QString FileFilter() const;
};

using TQVImportReaders = std::vector<std::unique_ptr<IImportReader>>;

// The first reader that takes the file, or nullptr.
IImportReader *ImportReaderForFile(const TQVImportReaders &readers, const QString &fileName);
// The filters of all readers with files, ";;"-separated, for a file dialog.
QString ImportFileFilters(const TQVImportReaders &readers);
