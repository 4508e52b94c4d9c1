/*
 * Writes lists of text blocks as TBS, CSV, Excel and dBase files and reads those formats back as
 * import rows. TBS and CSV are built as bytes and handed to saveBytes(); Excel and dBase go
 * through their own writer objects, which are either finished or aborted. Each reader loads and
 * checks the whole file, collects all rows, and only then hands them to the sink in one
 * AppendAll() call. On a fault it posts a message through the run and returns false. CSV and Excel
 * share tableRows(), which finds the columns by the heading line.
 */
#include "base/textblockfiles.h"

#include "base/dbase/dbasefile.h"
#include "base/dbase/dbfcodepage.h"
#include "base/delimitedtext.h"
#include "base/filewriter.h"
#include "base/qvfile.h"
#include "base/spreadsheetreader.h"
#include "base/tagstream.h"
#include "base/xlsxsheet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// A text-block file is small; anything above this is no such file.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

QString fileNameOnly(const QString &fileName)
{
    return QFileInfo(fileName).fileName();
}

// Messages carry HTML such as <br>, so file names and error texts are escaped before they go in.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Creates the folder that will hold the file; the message names that folder, not the file.
bool makeFolder(const QString &fileName, QString *error)
{
    const QString dir = QFileInfo(fileName).absolutePath();
    if (MakeDir(dir))
        return true;
    if (error)
        *error = QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(dir);
    return false;
}

bool saveBytes(const QString &fileName, const QByteArray &bytes, QString *error)
{
    if (!makeFolder(fileName, error))
        return false;
    return WriteFileWhole(fileName, bytes, error);
}

TQVImportRow rowOf(const TQVTextBlockRecord &b, bool withCollection)
{
    TQVImportRow row;
    row.insert(TextBlockColumn::Code(), b.code);
    row.insert(TextBlockColumn::Text(), b.text);
    row.insert(TextBlockColumn::Area(), b.area);
    row.insert(TextBlockColumn::Rating(), b.rating);
    if (withCollection) {
        row.insert(TextBlockColumn::Collection(), b.collection);
        row.insert(TextBlockColumn::Group(), b.group);
    }
    return row;
}

// An oversized file is reported as one without usable blocks, not as a read error, and none of its
// bytes are read.
bool readWholeFile(const QString &source, QByteArray &bytes, TQVImportRun &run)
{
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly)) {
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.<br><br>%2")
                        .arg(esc(fileNameOnly(source)), esc(f.errorString())));
        return false;
    }
    if (f.size() > kMaxFileSize) {
        run.Message(QStringLiteral("W"), QString(), NoUsableTextBlocksText(source));
        return false;
    }
    bytes = f.readAll();
    return true;
}

// Columns of a table whose first line names them (CSV and Excel).
struct HeaderColumns
{
    // -1 marks a column that the heading line does not name.
    int code = -1, text = -1, area = -1, rating = -1;
};

// Headings are compared trimmed and without letter case, and the first match wins for each column.
// Example: "kz ", "Text", "Text" gives code 0 and text 1; the second "Text" is passed over.
HeaderColumns findColumns(const QStringList &header)
{
    HeaderColumns c;
    for (int i = 0; i < header.size(); ++i) {
        const QString h = header.at(i).trimmed();
        auto is = [&h](const char *name) { return h.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0; };
        if (c.code < 0 && (is("Kürzel") || is("KZ") || is("Code")))
            c.code = i;
        else if (c.text < 0 && is("Text"))
            c.text = i;
        else if (c.area < 0 && (is("Gruppe") || is("Fachbereich") || is("Bereich")))
            c.area = i;
        else if (c.rating < 0 && (is("Wertung") || is("Wertungsstufe")))
            c.rating = i;
    }
    return c;
}

// Row 0 of the table is the heading line and is never imported. Without both a code and a text
// column, and also for an empty table, the file gives a note and no row.
bool tableRows(const QString &source, const QList<QStringList> &table, IImportSink &sink, TQVImportRun &run)
{
    const HeaderColumns c = table.isEmpty() ? HeaderColumns() : findColumns(table.first());
    if (c.code < 0 || c.text < 0) {
        run.Message(QStringLiteral("I"), QStringLiteral("Hinweis"), NoUsableTextBlocksText(source));
        return false;
    }
    // A row ends at its last filled cell, and an absent column has index -1, so both cases give an
    // empty text.
    auto cell = [](const QStringList &r, int i) { return i >= 0 && i < r.size() ? r.at(i) : QString(); };
    QList<TQVImportRow> rows;
    for (qsizetype i = 1; i < table.size(); ++i) {
        const QStringList &r = table.at(i);
        TQVTextBlockRecord b;
        b.code = cell(r, c.code).trimmed();
        b.text = cell(r, c.text);
        b.area = cell(r, c.area).trimmed();
        bool ok = false;
        // Example: " 3" gives 3; "drei", an empty cell or a missing rating column gives 0.
        const int rating = cell(r, c.rating).trimmed().toInt(&ok);
        b.rating = ok ? rating : 0;
        // A row with neither a code nor visible text is counted as skipped; the stored text itself
        // is kept untrimmed.
        if (b.code.isEmpty() && b.text.trimmed().isEmpty()) {
            ++run.skipped;
            continue;
        }
        rows << rowOf(b, false);
    }
    run.AppendAll(sink, rows);
    return true;
}

// Every ";" becomes "," first, so a value never splits into two. Example: a value "x starts with a
// quote and becomes """x"; a"b, with no leading quote and no line break, is written as it is.
QString csvValue(const QString &value)
{
    QString v = value;
    v.replace(u';', u',');
    if (v.contains(u'\n') || v.contains(u'\r') || v.startsWith(u'"')) {
        // CR LF is folded to LF before lone CRs become LF, so that one CR LF does not turn into
        // two breaks; then every LF becomes CR LF. Example: a\rb\nc\r\nd ends with three CR LF
        // breaks.
        v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        v.replace(u'\r', u'\n');
        v.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        return u'"' + v + u'"';
    }
    return v;
}

// A dBase field name has at most 10 characters: "Fachbereich" is stored cut to "Fachbereic".
QString dbfAreaField()
{
    return QStringLiteral("Fachbereic");
}

// A line break in a cell of a spreadsheet is a line feed alone.
QString cellText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

} // namespace

QString TbsSignature()
{
    return QStringLiteral("Textbausteine - V1");
}

QString TbsInvalidFormatText()
{
    return QStringLiteral("Ungültiges Format der Textbausteindatei");
}

QString NoUsableTextBlocksText(const QString &fileName)
{
    return QStringLiteral("Die Datei \"") + esc(fileNameOnly(fileName)) +
           QStringLiteral("\" enthält keine verwendbaren Textbausteine.");
}

// Each block is written as three strings, then three integers, the same order in which ParseTbs
// reads them back.
QByteArray TbsBytes(const QList<TQVTextBlockRecord> &blocks)
{
    TaggedStreamWriter w;
    w.writeString(TbsSignature());
    w.writeListStart();
    for (const TQVTextBlockRecord &b : blocks) {
        if (b.area == QLatin1String("*DEL*"))
            continue;
        w.writeString(b.code);
        w.writeString(b.text);
        w.writeString(b.area);
        w.writeInteger(b.rating);
        w.writeInteger(b.gradeFrom);
        w.writeInteger(b.gradeTo);
    }
    w.writeListEnd();
    w.writeString(QStringLiteral("ENDE"));
    return w.data();
}

bool ParseTbs(QByteArrayView data, QList<TQVTextBlockRecord> &blocks, QString *error, bool *wrongSignature)
{
    if (wrongSignature)
        *wrongSignature = false;
    TaggedStreamReader r(data);
    QString signature;
    // If the first string cannot be read or differs from the signature, *wrongSignature is set and
    // the short format message is given instead of the reader's error.
    if (!r.readString(signature) || signature != TbsSignature()) {
        if (wrongSignature)
            *wrongSignature = true;
        if (error)
            *error = TbsInvalidFormatText();
        return false;
    }
    QList<TQVTextBlockRecord> read;
    bool end = false;
    // The loop ends on the list-end tag it looks at, or on the first failed read. A failure leaves
    // end false and the reader not ok, so no block is given and error() names the offset.
    if (r.readListStart()) {
        while (r.nextIsListEnd(end) && !end) {
            TQVTextBlockRecord b;
            if (!r.readString(b.code) || !r.readString(b.text) || !r.readString(b.area) ||
                !r.readInteger(b.rating) || !r.readInteger(b.gradeFrom) || !r.readInteger(b.gradeTo))
                break;
            read << b;
        }
    }
    QString closing;
    // The closing string is read only after a proper list end; a fault while reading it still
    // fails the whole parse.
    if (end && r.readListEnd())
        r.readString(closing);
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return false;
    }
    blocks = read;
    return true;
}

bool WriteTbsFile(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error)
{
    return saveBytes(fileName, TbsBytes(blocks), error);
}

QByteArray TextBlocksCsvBytes(const QList<TQVTextBlockRecord> &blocks)
{
    // The area goes under the heading "Gruppe", one of the names findColumns() accepts for the
    // area, so the file reads back through the CSV reader.
    QString text = QStringLiteral("Kürzel;Text;Gruppe;Wertung\r\n");
    for (const TQVTextBlockRecord &b : blocks) {
        text += csvValue(b.code) + u';' + csvValue(b.text) + u';' + csvValue(b.area) + u';' +
                QString::number(b.rating) + QLatin1String("\r\n");
    }
    return dbf::encode(text, 1252);
}

bool WriteTextBlocksCsv(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error)
{
    return saveBytes(fileName, TextBlocksCsvBytes(blocks), error);
}

bool WriteTextBlocksXlsx(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error)
{
    if (!makeFolder(fileName, error))
        return false;
    TXlsxSheet sheet;
    // The && chain stops at the first call that fails; the loop below then writes nothing, and
    // that call's error is reported.
    bool ok = sheet.create(fileName, QStringLiteral("Textbausteine")) &&
              sheet.writeHeadings({QStringLiteral("KZ"), QStringLiteral("Text"), QStringLiteral("Fachbereich"),
                                   QStringLiteral("Wertung")}) &&
              sheet.setColumnWidthPixels(0, 1, 100) && sheet.setColumnWidthPixels(2, 29, 80) &&
              sheet.setRowHeightPixels(0, 35);
    // Row 0 holds the headings, so blocks start at row 1.
    int row = 1;
    for (const TQVTextBlockRecord &b : blocks) {
        if (!ok)
            break;
        ok = sheet.writeText(row, 0, b.code) && sheet.writeText(row, 1, cellText(b.text)) && sheet.writeText(row, 2, b.area) &&
             sheet.writeInteger(row, 3, b.rating);
        ++row;
    }
    if (ok && sheet.finish())
        return true;
    if (error)
        *error = sheet.errorString();
    sheet.abort();
    return false;
}

bool WriteTextBlocksDbf(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error,
                        qint64 *truncated, qint64 *skipped)
{
    if (!makeFolder(fileName, error))
        return false;
    TDbfWriteOptions options;
    options.codePage = 850;
    options.languageDriver = 0x10;
    TDbfWriter w;
    // The field order fixes the indexes 0 to 8 used by the set calls below.
    if (!w.create(fileName,
                  {TDbfField::logical(QStringLiteral("M")), TDbfField::numeric(QStringLiteral("Sammlung")),
                   TDbfField::numeric(QStringLiteral("Gruppe")), TDbfField::numeric(QStringLiteral("Nummer")),
                   TDbfField::character(dbfAreaField(), 100),
                   TDbfField::character(QStringLiteral("KZ"), 20), TDbfField::numeric(QStringLiteral("Wertung")),
                   TDbfField::character(QStringLiteral("Titel"), 200), TDbfField::memo(QStringLiteral("Text"))},
                  options)) {
        if (error)
            *error = w.errorString();
        return false;
    }
    for (const TQVTextBlockRecord &b : blocks) {
        w.beginRecord();
        w.setLogical(0, b.mark);
        w.setNumber(1, b.collection);
        w.setNumber(2, b.group);
        w.setNumber(3, b.number);
        w.setText(4, b.area);
        w.setText(5, b.code);
        w.setNumber(6, b.rating);
        w.setText(7, b.title);
        w.setText(8, b.text);
        // A record that fails while the writer stays open is dropped and the loop goes on. Once
        // the writer has closed itself the loop stops, and the error is reported below.
        if (!w.postRecord() && !w.isOpen())
            break;
    }
    if (!w.isOpen() || !w.finish()) {
        if (error)
            *error = w.errorString();
        w.abort();
        return false;
    }
    // The counts are set only on success.
    if (truncated)
        *truncated = w.truncatedValues();
    if (skipped)
        *skipped = w.skippedRecords();
    return true;
}

bool TQVTextBlockTbsReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    QByteArray bytes;
    if (!readWholeFile(source, bytes, run))
        return false;
    QList<TQVTextBlockRecord> blocks;
    QString error;
    bool wrongSignature = false;
    // ParseTbs fills blocks only on success, so a damaged file hands no row to the sink.
    if (!ParseTbs(bytes, blocks, &error, &wrongSignature)) {
        if (wrongSignature)
            run.Message(QStringLiteral("W"), QString(), TbsInvalidFormatText());
        else
            run.Message(QStringLiteral("W"), QStringLiteral("Textbausteindatei beschädigt"),
                        QStringLiteral("Die Textbausteindatei \"%1\" ist beschädigt; es wurde kein Baustein "
                                       "übernommen.<br><br>%2")
                            .arg(esc(fileNameOnly(source)), esc(error)));
        return false;
    }
    QList<TQVImportRow> rows;
    for (const TQVTextBlockRecord &b : blocks)
        rows << rowOf(b, false);
    run.AppendAll(sink, rows);
    return true;
}

bool TQVTextBlockDbfReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    TDbfReader r;
    if (!r.open(source)) {
        run.Message(QStringLiteral("W"), QString(), esc(r.errorString()));
        return false;
    }
    // KZ is the one field needed; every other field is optional and, when absent, is left out of
    // each row.
    const int code = r.fieldIndex(QStringLiteral("KZ"));
    if (code < 0) {
        run.Message(QStringLiteral("I"), QStringLiteral("Hinweis"), NoUsableTextBlocksText(source));
        return false;
    }
    // In each list the ID name comes first and the short name after.
    const int collection = r.firstFieldIndex({QStringLiteral("SammlungID"), QStringLiteral("Sammlung")});
    const int group = r.firstFieldIndex({QStringLiteral("GruppeID"), QStringLiteral("Gruppe")});
    const int area = r.firstFieldIndex({QStringLiteral("Fachbereich"), dbfAreaField()});
    const int text = r.fieldIndex(QStringLiteral("Text"));
    const int rating = r.fieldIndex(QStringLiteral("Wertung"));
    QList<TQVImportRow> rows;
    while (r.next()) {
        TQVImportRow row;
        row.insert(TextBlockColumn::Code(), r.text(code).trimmed());
        if (text >= 0)
            row.insert(TextBlockColumn::Text(), r.text(text));
        if (area >= 0)
            row.insert(TextBlockColumn::Area(), r.text(area).trimmed());
        if (rating >= 0)
            row.insert(TextBlockColumn::Rating(), int(r.integer(rating).value_or(0)));
        if (collection >= 0)
            row.insert(TextBlockColumn::Collection(), int(r.integer(collection).value_or(0)));
        if (group >= 0)
            row.insert(TextBlockColumn::Group(), int(r.integer(group).value_or(0)));
        rows << row;
    }
    // The loop ends when next() returns false; atEnd() tells the end of the table from a fault,
    // and on a fault the rows read so far are dropped.
    if (!r.atEnd()) {
        run.Message(QStringLiteral("W"), QString(), esc(r.errorString()));
        return false;
    }
    run.AppendAll(sink, rows);
    return true;
}

bool TQVTextBlockCsvReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    QByteArray bytes;
    if (!readWholeFile(source, bytes, run))
        return false;
    // The text is split on ";" after DecodeText() has turned the bytes into text.
    return tableRows(source, SplitDelimitedText(DecodeText(bytes), QStringLiteral(";")), sink, run);
}

bool TQVTextBlockXlsxReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    TQVSpreadsheet sheet;
    QString error;
    // The sheet "Textbausteine" is asked for; if it is missing, the first sheet is read.
    if (!ReadSpreadsheet(source, QStringLiteral("Textbausteine"), sheet, &error)) {
        run.Message(QStringLiteral("W"), QString(), esc(error));
        return false;
    }
    return tableRows(source, sheet.rows, sink, run);
}
