/*
 * Writes pupil, booking and title data from the database to XML, dBase IV or XLSX files that the
 * user picks. Each TdmData command calls runExport, which checks the connection, asks for a target
 * through askExportFile, runs the writer for the kind and shows a database error, a file error or
 * a success report. The query-based writers replace the SQL of the shared QYAuswahl query, walk it
 * row by row, and close it again through QueryCloser. The table-based writers read an already
 * loaded FbTable through TableColumns. File failures come back in TExportResult.error, and
 * database failures arrive as a thrown FbError.
 */
#include "domain/dataexports.h"

#include "base/dbase/dbasefile.h"
#include "base/diskfull.h"
#include "base/filewriter.h"
#include "base/money.h"
#include "base/qvfile.h"
#include "base/xlsxsheet.h"
#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QXmlStreamWriter>

#include <initializer_list>
#include <iterator>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbQuery;
using kx::db::FbTable;

namespace {

// Class value that openSchuelerQuery binds as :KlasseAB to leave those rows out, so the DBF and
// pupil XLSX exports skip pupils with this class.
const QString KlasseAB = QStringLiteral("<AB>");

// ---- dialogs and reports

struct KindTexts
{
    // Fixed UTF-8 texts per export kind; every use converts them with QString::fromUtf8, which
    // keeps the umlauts in titles and headings intact.
    const char *title;
    const char *fileName;
    const char *filter;
    const char *suffix;
    const char *heading;
    const char *fileKind; // "Eine <fileKind> mit den Daten wurde gespeichert."
};

// The trailing empty set is reached only for a kind value not listed in the switch; it yields
// empty texts, so ExportFileDialog would offer no default name, filter or suffix.
KindTexts textsOf(TExportKind kind)
{
    switch (kind) {
    case TExportKind::SchuelerXML:
        return {"Daten speichern unter...", "Schuelerdaten KOX.xml",
                "XML-Datei (*.xml *.XML)",  "xml",
                "Schülerdaten exportiert",  "XML-Datei"};
    case TExportKind::SchuelerDBF:
        return {"Schülerdaten speichern unter...", "schueler.dbf", "dBase IV-Datei (*.dbf *.DBF)", "dbf",
                "Schülerdaten exportiert",         "dBase-Datei"};
    case TExportKind::SchuelerXLS:
        return {"Schülerdaten speichern unter...", "KOXA_Schülerdaten.xlsx",
                "Excel-Tabelle (*.xlsx)",          "xlsx",
                "Schülerdaten exportiert",         "XLSX-Datei"};
    case TExportKind::BuchungenXLS:
        return {"Buchungen speichern unter...", "KOXA_Buchungen.xlsx", "Excel-Tabelle (*.xlsx)", "xlsx",
                "Buchungsdaten exportiert",     "XLSX-Datei"};
    case TExportKind::TitelXLS:
        return {"Titel speichern unter...", "KOXA_Titel.xlsx", "Excel-Tabelle (*.xlsx)", "xlsx",
                "Titeldaten exportiert",    "XLSX-Datei"};
    }
    return {"", "", "", "", "", ""};
}

// ---- XML

// Characters that XML 1.0 does not allow (control characters other than tab and line
// breaks, lone surrogates, U+FFFE/U+FFFF) would make the file unreadable: they are dropped.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid surrogate pair is copied as one unit and i skips its low half. For example, D83D
        // DE00 stays, while a D83D followed by 'A' falls through and is dropped by the next check.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        // Of the C0 control characters only tab, line feed and carriage return survive; a NUL or a
        // form feed 0x0C is removed.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        out += c;
    }
    return out;
}

// A text element. A carriage return is written as a character reference: raw, the XML reader
// would fold the line breaks of a memo into bare line feeds.
void writeTextElement(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    const QString clean = xmlText(text);
    if (!clean.contains(QLatin1Char('\r'))) {
        xml.writeTextElement(element, clean);
        return;
    }
    xml.writeStartElement(element);
    // Splits on CR and writes a &#13; reference between the parts. For example, "a\r\nb" gives the
    // parts "a" and "\nb" and is written as a&#13;\nb. An empty part, as after a trailing CR,
    // writes no characters but still gets its reference.
    const QStringList parts = clean.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        if (!parts.at(i).isEmpty())
            xml.writeCharacters(parts.at(i));
    }
    xml.writeEndElement();
}

// Breaks the Base64 text into lines of 76 characters joined by line feeds. For example, 100 bytes
// give 136 Base64 characters, split into 76 and 60. Empty input gives an empty string, because the
// loop never runs.
QString base64Lines(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QStringList lines;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines << QString::fromLatin1(b64.mid(i, 76));
    return lines.join(QLatin1Char('\n'));
}

// Column positions of a table object, looked up once.
class TableColumns
{
public:
    // Resolves every requested column once and throws an FbError of kind UnknownObject when one is
    // missing, so each writer fails before it creates its file. Keys are stored upper-cased, which
    // makes later lookups case-insensitive.
    TableColumns(const FbTable &table, std::initializer_list<const char *> names) : m_table(table)
    {
        for (const char *n : names) {
            const QString name = QString::fromLatin1(n);
            const int i = table.fieldIndex(name);
            if (i < 0)
                throw FbError(
                    kx::db::FbErrorKind::UnknownObject,
                    QStringLiteral("Die Tabelle %1 hat keine Spalte %2.").arg(table.tableName(), name));
            m_index.insert(name.toUpper(), i);
        }
    }
    // Uses the index stored by the constructor; a name that was never passed there gets QHash's
    // default of 0.
    QVariant value(int row, const char *name) const
    {
        return m_table.cell(row, m_index.value(QString::fromLatin1(name).toUpper()));
    }
    // text and number turn a null or invalid cell into an empty string or 0. isNull lets callers
    // tell such a cell apart from a real 0.
    QString text(int row, const char *name) const
    {
        const QVariant v = value(row, name);
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    }
    qint64 number(int row, const char *name) const
    {
        const QVariant v = value(row, name);
        return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
    }
    bool isNull(int row, const char *name) const
    {
        const QVariant v = value(row, name);
        return !v.isValid() || v.isNull();
    }
    // truth, date and money convert the cell directly, without the null check that text and number
    // make.
    bool truth(int row, const char *name) const { return value(row, name).toBool(); }
    QDate date(int row, const char *name) const { return value(row, name).toDate(); }
    Money money(int row, const char *name) const { return kx::db::FbValue(value(row, name)).asMoney(); }

private:
    // Held by reference, so the table must outlive this object; each writer keeps it only for the
    // length of its call.
    const FbTable &m_table;
    QHash<QString, int> m_index;
};

// Closes the selection query when the export ends, also after an error.
class QueryCloser
{
public:
    explicit QueryCloser(FbQuery &q) : m_q(q) {}
    // Exceptions from close are swallowed, because this destructor can run while an FbError is
    // unwinding the stack, and a second throw there would terminate the program.
    ~QueryCloser()
    {
        try {
            m_q.close();
        } catch (...) {
        }
    }
    // Not copyable, so close runs once per guard.
    QueryCloser(const QueryCloser &) = delete;
    QueryCloser &operator=(const QueryCloser &) = delete;

private:
    FbQuery &m_q;
};

// Day.month.year text, for example 03.03.2010; an invalid date gives an empty cell text.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The pupils who have not left; "IS DISTINCT FROM" keeps those without a class.
void openSchuelerQuery(FbQuery &q)
{
    // Closes the shared query first, since it may still hold an earlier selection, and only then
    // replaces its SQL and parameter.
    q.close();
    q.setSql(QStringList{
        QStringLiteral(
            "SELECT ID, SNR, Name, Vorname, Geschlecht, Geburtsdatum, Geburtsort, Staat, Religion,"),
        QStringLiteral(" Schulform, Stufe, Klasse, NV, Strasse, PLZ, Ort, Telefon, Fax, EMail, Zugangdatum,"),
        QStringLiteral(" Abgangdatum, EB1Anrede, EB1Name, EB1Vorname, EB2Anrede, EB2Name, EB2Vorname,"),
        QStringLiteral(" Lernmittelpaket, LMA_Zahlbetrag, LMA_Anmeldung, LMA_Bezahlt, LMA_Entgelt"),
        QStringLiteral("FROM Benutzer WHERE Klasse IS DISTINCT FROM :KlasseAB"),
        QStringLiteral("ORDER BY Name, Vorname, ID"),
    });
    q.setParam(QStringLiteral("KlasseAB"), KlasseAB);
    // Opened with FbFetch::Incremental; the writers walk it with eof() and next() rather than by
    // record count.
    q.open(kx::db::FbFetch::Incremental);
}

// Only error is set, and ok, rows and skipped keep TExportResult's defaults; runExport shows error
// whenever ok is false.
TExportResult fileError(const QString &text)
{
    TExportResult r;
    r.error = text;
    return r;
}

// Widths of the sheet's columns: every one of count columns 80 pixels except the given ones
// (columns counted from 1).
void setWidths(TXlsxSheet &sheet, int count, std::initializer_list<std::pair<int, int>> exceptions)
{
    // TXlsxSheet takes 0-based columns, hence column - 1. For example, count 15 with {6, 300}
    // gives 80 pixels to columns 0 to 14, then widens column 5 to 300.
    sheet.setColumnWidthPixels(0, count - 1, 80);
    for (const auto &[column, pixels] : exceptions)
        sheet.setColumnWidthPixels(column - 1, column - 1, pixels);
}

// Returns false without writing headings when create fails, and the caller then reads
// sheet.errorString(). Headings fill row 0, which is made 35 pixels high, so data rows start at 1.
bool startSheet(TXlsxSheet &sheet, const QString &fileName, const QString &sheetName,
                const QStringList &headings)
{
    if (!sheet.create(fileName, sheetName))
        return false;
    sheet.writeHeadings(headings);
    sheet.setRowHeightPixels(0, 35);
    return true;
}

// The result is ok only when finish succeeds. rows is the writer's count of data rows, without the
// heading row.
TExportResult finishSheet(TXlsxSheet &sheet, qint64 rows)
{
    if (!sheet.finish())
        return fileError(sheet.errorString());
    TExportResult r;
    r.ok = true;
    r.rows = rows;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialogs and reports

TExportFileDialog ExportFileDialog(TExportKind kind, const QString &startDir)
{
    const KindTexts t = textsOf(kind);
    TExportFileDialog d;
    d.title = QString::fromUtf8(t.title);
    d.startDir = startDir;
    const QString name = QString::fromUtf8(t.fileName);
    // The default names are plain file names already; cleaning keeps them as they are.
    const QString cleaned = CleanFileName(name, false);
    // Falls back to the raw default name if cleaning would leave nothing.
    d.fileName = cleaned.isEmpty() ? name : cleaned;
    d.filter = QString::fromUtf8(t.filter);
    d.defaultSuffix = QString::fromUtf8(t.suffix);
    return d;
}

// An empty choice stays empty, which askExportFile treats as no target. The default suffix is
// added only when the name has none, so "liste" becomes "liste.xlsx" while "liste.csv" is kept as
// it is.
QString ExportTargetFile(const QString &chosen, const TExportFileDialog &dialog)
{
    if (chosen.isEmpty())
        return QString();
    const QFileInfo fi(chosen);
    if (fi.suffix().isEmpty() && !dialog.defaultSuffix.isEmpty())
        return chosen + QLatin1Char('.') + dialog.defaultSuffix;
    return chosen;
}

QString ExportReportHeading(TExportKind kind)
{
    return QString::fromUtf8(textsOf(kind).heading);
}

// Builds the HTML report from the escaped file name and the native folder path. It adds a singular
// or plural line for skipped rows: 1 gives the singular sentence, 3 gives "3 Datensätze konnten
// nicht gespeichert werden.", and 0 adds nothing.
QString ExportReportText(TExportKind kind, const QString &fileName, qint64 skippedRows)
{
    const QFileInfo fi(fileName);
    QString text = QStringLiteral("Eine %1 mit den Daten wurde gespeichert.<br><br><b>")
                       .arg(QString::fromUtf8(textsOf(kind).fileKind)) +
                   fi.fileName().toHtmlEscaped() + QStringLiteral("</b><br><br>im Ordner<b><br><br><b>") +
                   QDir::toNativeSeparators(fi.absolutePath()).toHtmlEscaped() + QStringLiteral("</b>");
    if (skippedRows == 1)
        text += QStringLiteral("<br><br>1 Datensatz konnte nicht gespeichert werden.");
    else if (skippedRows > 1)
        text += QStringLiteral("<br><br>%1 Datensätze konnten nicht gespeichert werden.").arg(skippedRows);
    return text;
}

// Writes a UTC midnight timestamp, for example 2011-05-04T00:00:00Z. An invalid date, such as a
// null birth date, is written as the fixed date 1899-12-30 instead of being left out.
QString ExportXmlDate(const QDate &date)
{
    const QDate d = date.isValid() ? date : QDate(1899, 12, 30);
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00Z");
}

// ---------------------------------------------------------------------------------------------
// Pupils as XML

TExportResult WriteSchuelerXML(FbConnection &db, const FbTable &benutzer, const QString &fileName,
                               const QString &programName, const QString &programVersion)
{
    // All 37 columns are resolved before the file is opened, so a missing column throws before
    // anything is created. Unlike the DBF and XLSX pupil writers, this one writes every row of the
    // loaded table, without the KlasseAB filter.
    const TableColumns col(benutzer, {"ID",
                                      "SNR",
                                      "Name",
                                      "Vorname",
                                      "Geschlecht",
                                      "Geburtsdatum",
                                      "Geburtsort",
                                      "Staat",
                                      "Religion",
                                      "PLZ",
                                      "Ort",
                                      "Strasse",
                                      "Telefon",
                                      "Fax",
                                      "EMail",
                                      "Schulform",
                                      "Stufe",
                                      "Klasse",
                                      "Klassenlehrer",
                                      "Religionsunterricht",
                                      "Fremdsprachen",
                                      "EB1Anrede",
                                      "EB1Name",
                                      "EB1Vorname",
                                      "EB2Anrede",
                                      "EB2Name",
                                      "EB2Vorname",
                                      "Lernmittelpaket",
                                      "LMA_Zahlbetrag",
                                      "LMA_Anmeldung",
                                      "LMA_Bezahlt",
                                      "Kontoinhaber",
                                      "BLZ",
                                      "Bank",
                                      "Kontonummer",
                                      "IBAN",
                                      "BIC"});

    // An open failure returns an error with the native path and the writer's reason; the written
    // data is only kept through the commit() at the end.
    TQVFileWriter file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fileError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2")
                             .arg(QDir::toNativeSeparators(fileName), file.reasonText()));

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    // The root holds the program name and version, an empty Schule element and the Schueler list
    // with one Schuelerdaten element per pupil.
    xml.writeStartElement(QStringLiteral("QVS-Schule"));
    writeTextElement(xml, QStringLiteral("Programm"), programName);
    writeTextElement(xml, QStringLiteral("Programmversion"), programVersion);
    xml.writeEmptyElement(QStringLiteral("Schule"));
    xml.writeStartElement(QStringLiteral("Schueler"));

    // text cleans its value and keeps carriage returns through writeTextElement. number writes 0
    // for a null cell, and truth writes true or false; both use the plain writer.
    auto text = [&](const char *element, int row, const char *column) {
        writeTextElement(xml, QString::fromLatin1(element), col.text(row, column));
    };
    auto number = [&](const char *element, int row, const char *column) {
        xml.writeTextElement(QString::fromLatin1(element), QString::number(col.number(row, column)));
    };
    auto truth = [&](const char *element, int row, const char *column) {
        xml.writeTextElement(QString::fromLatin1(element),
                             col.truth(row, column) ? QStringLiteral("true") : QStringLiteral("false"));
    };

    // Memo and photo of one pupil at a time, all in one read transaction.
    kx::db::FbTransaction tx(db, kx::db::FbIsolation::ReadCommittedReadOnly);
    // One query is reused for every pupil: its ID parameter is rebound before each open and it is
    // closed after each read, so the next open runs for the new ID.
    FbQuery blobs(db, QStringLiteral("SELECT Bemerkung, Bild FROM Benutzer WHERE ID = :ID"));

    qint64 rows = 0;
    const int count = benutzer.recordCount();
    for (int row = 0; row < count; ++row) {
        const qint64 id = col.number(row, "ID");
        blobs.setParam(QStringLiteral("ID"), id);
        blobs.open();
        // If no row comes back for the ID, the memo is empty and no Bild element is written.
        const QString bemerkung = blobs.eof() ? QString() : blobs.field(0).asString();
        const QByteArray bild = blobs.eof() ? QByteArray() : blobs.field(1).asBytes();
        blobs.close();

        xml.writeStartElement(QStringLiteral("Schuelerdaten"));
        xml.writeAttribute(QStringLiteral("ID"), QString::number(id));
        // Attributes get only xmlText cleaning, without the carriage-return references that
        // writeTextElement adds.
        xml.writeAttribute(QStringLiteral("SNR"), xmlText(col.text(row, "SNR")));
        text("Name", row, "Name");
        text("Vorname", row, "Vorname");
        text("Geschlecht", row, "Geschlecht");
        xml.writeTextElement(QStringLiteral("Geburtsdatum"), ExportXmlDate(col.date(row, "Geburtsdatum")));
        text("Geburtsort", row, "Geburtsort");
        text("Staat", row, "Staat");
        text("Religion", row, "Religion");
        text("PLZ", row, "PLZ");
        text("Ort", row, "Ort");
        text("Strasse", row, "Strasse");
        text("Telefon", row, "Telefon");
        text("Fax", row, "Fax");
        text("EMail", row, "EMail");
        writeTextElement(xml, QStringLiteral("Bemerkung"), bemerkung);
        text("Schulform", row, "Schulform");
        number("Stufe", row, "Stufe");
        text("Klasse", row, "Klasse");
        text("Klassenlehrer", row, "Klassenlehrer");
        text("Religionsunterricht", row, "Religionsunterricht");
        text("Fremdsprachen", row, "Fremdsprachen");
        text("EB1Anrede", row, "EB1Anrede");
        text("EB1Name", row, "EB1Name");
        text("EB1Vorname", row, "EB1Vorname");
        text("EB2Anrede", row, "EB2Anrede");
        text("EB2Name", row, "EB2Name");
        text("EB2Vorname", row, "EB2Vorname");
        number("Lernmittelpaket", row, "Lernmittelpaket");
        // Some element names differ from the column names: LMA_Zahlbetrag is written as
        // LMAZahlbetrag, and LMA_Anmeldung as LMATeilnahme.
        number("LMAZahlbetrag", row, "LMA_Zahlbetrag");
        truth("LMATeilnahme", row, "LMA_Anmeldung");
        truth("LMABezahlt", row, "LMA_Bezahlt");
        text("Kontoinhaber", row, "Kontoinhaber");
        text("BLZ", row, "BLZ");
        text("Bank", row, "Bank");
        text("Kontonummer", row, "Kontonummer");
        text("IBAN", row, "IBAN");
        text("BIC", row, "BIC");
        // The photo element is left out entirely when there are no bytes; otherwise it holds
        // Base64 in lines of 76 characters.
        if (!bild.isEmpty())
            xml.writeTextElement(QStringLiteral("Bild"), base64Lines(bild));
        xml.writeEndElement(); // Schuelerdaten
        ++rows;
    }
    xml.writeEndElement(); // Schueler
    xml.writeEndElement(); // QVS-Schule
    xml.writeEndDocument();

    // A stream error or a failed commit returns an error with the writer's reason. Otherwise rows
    // counts every Schuelerdaten element written.
    if (xml.hasError() || !file.commit())
        return fileError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                             .arg(QDir::toNativeSeparators(fileName), file.reasonText()));
    TExportResult r;
    r.ok = true;
    r.rows = rows;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Pupils as dBase IV

TExportResult WriteSchuelerDBF(FbQuery &query, const QString &fileName)
{
    // The 28 field definitions, in file order; entry i must match sources[i] below, whose length
    // the static_assert fixes at 28. The names stay within the 10-character dBase limit, so
    // Geburtsdatum becomes Gebdatum and Lernmittelpaket becomes LMPaket.
    const QList<TDbfField> fields{
        TDbfField::numeric(QStringLiteral("SID")),
        TDbfField::character(QStringLiteral("SNR"), 6),
        TDbfField::character(QStringLiteral("Name"), 40),
        TDbfField::character(QStringLiteral("Vorname"), 40),
        TDbfField::character(QStringLiteral("Geschlecht"), 1),
        TDbfField::date(QStringLiteral("Gebdatum")),
        TDbfField::character(QStringLiteral("Gebort"), 40),
        TDbfField::character(QStringLiteral("Staat"), 4),
        TDbfField::character(QStringLiteral("Religion"), 4),
        TDbfField::character(QStringLiteral("Schulform"), 6),
        TDbfField::numeric(QStringLiteral("Stufe")),
        TDbfField::character(QStringLiteral("Klasse"), 8),
        TDbfField::character(QStringLiteral("Strasse"), 40),
        TDbfField::character(QStringLiteral("PLZ"), 8),
        TDbfField::character(QStringLiteral("Ort"), 40),
        TDbfField::character(QStringLiteral("Ortsteil"), 40),
        TDbfField::character(QStringLiteral("Telefon"), 40),
        TDbfField::character(QStringLiteral("EMail"), 40),
        TDbfField::character(QStringLiteral("EB1Anrede"), 8),
        TDbfField::character(QStringLiteral("EB1Name"), 40),
        TDbfField::character(QStringLiteral("EB1Vorname"), 40),
        TDbfField::character(QStringLiteral("EB2Anrede"), 8),
        TDbfField::character(QStringLiteral("EB2Name"), 40),
        TDbfField::character(QStringLiteral("EB2Vorname"), 40),
        TDbfField::numeric(QStringLiteral("LMPaket")),
        TDbfField::numeric(QStringLiteral("LMAZahlung")),
        TDbfField::logical(QStringLiteral("LMATeiln")),
        TDbfField::logical(QStringLiteral("LMABezahlt")),
    };
    TDbfWriteOptions options;
    options.codePage = 850;
    options.languageDriver = 0x10; // German OEM (code page 850)

    // create runs before the query is touched, so a bad path returns with the shared query
    // unchanged.
    TDbfWriter dbf;
    if (!dbf.create(fileName, fields, options))
        return fileError(dbf.errorString());

    // The guard is set up before the query opens, so the query is closed on every return and also
    // when an FbError is thrown.
    QueryCloser closer(query);
    openSchuelerQuery(query);
    // Source column of each dBase column (empty: left empty).
    static const char *const sources[] = {
        "ID",
        "SNR",
        "Name",
        "Vorname",
        "Geschlecht",
        "Geburtsdatum",
        "Geburtsort",
        "Staat",
        "Religion",
        "Schulform",
        "Stufe",
        "Klasse",
        "Strasse",
        "PLZ",
        "Ort",
        "",
        "Telefon",
        "EMail",
        "EB1Anrede",
        "EB1Name",
        "EB1Vorname",
        "EB2Anrede",
        "EB2Name",
        "EB2Vorname",
        "Lernmittelpaket",
        "LMA_Zahlbetrag",
        "LMA_Anmeldung",
        "LMA_Bezahlt",
    };
    static_assert(std::size(sources) == 28);
    for (; !query.eof(); query.next()) {
        dbf.beginRecord();
        for (int i = 0; i < int(std::size(sources)); ++i) {
            // An empty source name leaves the field blank, as for Ortsteil, which has no column in
            // the query.
            if (!*sources[i])
                continue;
            const kx::db::FbValue v = query.field(QString::fromLatin1(sources[i]));
            // The dBase field type, not the database value, picks the setter. A null Stufe leaves
            // the numeric field unset, while a null LMA_Bezahlt is written as false.
            switch (fields.at(i).type) {
            case TDbfType::Logical:
                dbf.setLogical(i, v.asBool()); // an unset mark counts as false
                break;
            case TDbfType::Numeric:
                if (!v.isNull())
                    dbf.setNumber(i, v.asInt64());
                break;
            case TDbfType::Date:
                dbf.setDate(i, v.asDate());
                break;
            default:
                dbf.setText(i, v.asString());
                break;
            }
        }
        // A failed post with the writer still open does not stop the loop. Only a closed writer
        // ends the export with its error string.
        if (!dbf.postRecord() && !dbf.isOpen())
            return fileError(dbf.errorString()); // the file itself failed
    }
    // rows and skipped come from the writer's own counts, not from the loop, so records it refused
    // appear in the skipped line of the report.
    if (!dbf.finish())
        return fileError(dbf.errorString());
    TExportResult r;
    r.ok = true;
    r.rows = dbf.recordsWritten();
    r.skipped = dbf.skippedRecords();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Excel sheets

TExportResult WriteSchuelerXLSX(FbQuery &query, const QString &fileName, const BarcodeKennung &kennung)
{
    // 37 headings. Columns such as Staat 2, Ortsteil, Telefon 2 and 3, Einschuldatum, Abschluss
    // and Klassenlehrer stay empty, because nothing below writes them.
    static const QStringList headings{
        QStringLiteral("SID"),
        QStringLiteral("SNR"),
        QStringLiteral("Name"),
        QStringLiteral("Vorname"),
        QStringLiteral("Geschlecht"),
        QStringLiteral("Geburtsdatum"),
        QStringLiteral("Staat"),
        QStringLiteral("Staat 2"),
        QStringLiteral("Religion"),
        QStringLiteral("Schulform"),
        QStringLiteral("Stufe"),
        QStringLiteral("Klasse"),
        QStringLiteral("NV"),
        QStringLiteral("Strasse"),
        QStringLiteral("PLZ"),
        QStringLiteral("Ort"),
        QStringLiteral("Ortsteil"),
        QStringLiteral("Telefon"),
        QStringLiteral("Telefon 2"),
        QStringLiteral("Telefon 3"),
        QStringLiteral("Fax"),
        QStringLiteral("E-Mail"),
        QStringLiteral("Einschuldatum"),
        QStringLiteral("Zugangdatum"),
        QStringLiteral("Zugangschule"),
        QStringLiteral("Abgangdatum"),
        QStringLiteral("Abgangschule"),
        QStringLiteral("Schulempfehlung"),
        QStringLiteral("Abschluss"),
        QStringLiteral("Ausbildungsberuf"),
        QStringLiteral("Klassenlehrer"),
        QStringLiteral("LM-Paket"),
        QStringLiteral("LMA-Zahlung"),
        QStringLiteral("LMA-Teilnahme"),
        QStringLiteral("LMA-Bezahlt"),
        QStringLiteral("LMA-Entgelt"),
        QStringLiteral("Barcode-Nr."),
    };
    TXlsxSheet sheet;
    if (!startSheet(sheet, fileName, QStringLiteral("Schülerdaten"), headings))
        return fileError(sheet.errorString());
    // Widths are set for 40 columns although 37 are used. The exceptions are 1-based, so {14, 200}
    // widens Strasse and {25, 200} and {27, 200} widen the two school columns.
    setWidths(sheet, 40,
              {{3, 100}, {4, 100}, {14, 200}, {16, 200}, {17, 200}, {25, 200}, {27, 200}, {18, 150}});

    QueryCloser closer(query);
    openSchuelerQuery(query);
    const QString x = QStringLiteral("X");
    int row = 0;
    for (; !query.eof(); query.next()) {
        // row is incremented first, so the first pupil lands in row 1 under the headings and the
        // final value equals the number of pupils written.
        ++row;
        // The helpers take 1-based column numbers, matching the heading order, and subtract one.
        // Direct writeText and writeInteger calls use 0-based indices, so writeText(row, 5, ...)
        // fills column 6, Geburtsdatum.
        auto f = [&](const char *name) { return query.field(QString::fromLatin1(name)); };
        auto text = [&](int column, const char *name) {
            sheet.writeText(row, column - 1, f(name).asString());
        };
        auto integer = [&](int column, const char *name) {
            if (!f(name).isNull())
                sheet.writeInteger(row, column - 1, f(name).asInt64());
        };
        // Writes X for a set flag and leaves the cell empty otherwise.
        auto mark = [&](int column, const char *name) {
            if (f(name).asBool())
                sheet.writeText(row, column - 1, x);
        };
        // The ID read as int fills column 1 and also feeds the barcode text that is built from it
        // with kennung.
        const int id = f("ID").asInt();
        sheet.writeInteger(row, 0, id);
        text(2, "SNR");
        text(3, "Name");
        text(4, "Vorname");
        text(5, "Geschlecht");
        sheet.writeText(row, 5, dateText(f("Geburtsdatum").asDate()));
        text(7, "Staat");
        text(9, "Religion");
        text(10, "Schulform");
        integer(11, "Stufe");
        text(12, "Klasse");
        mark(13, "NV");
        text(14, "Strasse");
        text(15, "PLZ");
        text(16, "Ort");
        text(18, "Telefon");
        text(21, "Fax");
        text(22, "EMail");
        sheet.writeText(row, 23, dateText(f("Zugangdatum").asDate()));
        sheet.writeText(row, 25, dateText(f("Abgangdatum").asDate()));
        integer(32, "Lernmittelpaket");
        integer(33, "LMA_Zahlbetrag");
        mark(34, "LMA_Anmeldung");
        mark(35, "LMA_Bezahlt");
        // Only a positive fee is written; zero or a negative amount leaves LMA-Entgelt empty.
        const Money entgelt = f("LMA_Entgelt").asMoney();
        if (entgelt.isPositive())
            sheet.writeMoney(row, 35, entgelt);
        sheet.writeText(row, 36, SchuelerIDToBarcodeStr(id, kennung));
    }
    return finishSheet(sheet, row);
}

TExportResult WriteBuchungenXLSX(FbQuery &query, const QString &fileName)
{
    // 12 headings, each filled below; widths are set for 15 columns.
    static const QStringList headings{
        QStringLiteral("ID"),
        QStringLiteral("Datum"),
        QStringLiteral("Kategorie"),
        QStringLiteral("Beleg-Nr"),
        QStringLiteral("Konto"),
        QStringLiteral("Buchungstext"),
        QStringLiteral("E/A"),
        QStringLiteral("Betrag"),
        QStringLiteral("Schüler (SID)"),
        QStringLiteral("Schüler (Name)"),
        QStringLiteral("Schüler (Vorname)"),
        QStringLiteral("Schüler (Klasse)"),
    };
    TXlsxSheet sheet;
    if (!startSheet(sheet, fileName, QStringLiteral("Buchungen"), headings))
        return fileError(sheet.errorString());
    setWidths(sheet, 15, {{3, 100}, {5, 100}, {6, 300}});

    QueryCloser closer(query);
    query.close();
    // The LEFT JOIN keeps bookings without a pupil, and their pupil columns are written as
    // asString returns them. Rows are ordered newest date first, with the higher ID first within a
    // day.
    query.setSql(QStringList{
        QStringLiteral("SELECT k.ID, k.Datum, k.Kategorie, k.Belegnummer, k.Konto, k.Buchungstext, k.Art,"),
        QStringLiteral(
            " k.Betrag, k.BenutzerID, s.Name AS SName, s.Vorname AS SVorname, s.Klasse AS SKlasse"),
        QStringLiteral("FROM Konto k"),
        QStringLiteral("LEFT JOIN Benutzer s ON k.BenutzerID = s.ID"),
        QStringLiteral("ORDER BY k.Datum DESC, k.ID DESC"),
    });
    query.open(kx::db::FbFetch::Incremental);
    int row = 0;
    for (; !query.eof(); query.next()) {
        ++row;
        auto f = [&](const char *name) { return query.field(QString::fromLatin1(name)); };
        sheet.writeInteger(row, 0, f("ID").asInt64());
        sheet.writeDate(row, 1, f("Datum").asDate());
        sheet.writeText(row, 2, f("Kategorie").asString());
        sheet.writeText(row, 3, f("Belegnummer").asString());
        // A null account leaves the cell empty instead of writing 0.
        if (!f("Konto").isNull())
            sheet.writeInteger(row, 4, f("Konto").asInt64());
        sheet.writeText(row, 5, f("Buchungstext").asString());
        sheet.writeText(row, 6, f("Art").asString());
        const Money betrag = f("Betrag").asMoney();
        // A zero amount leaves Betrag empty.
        if (!betrag.isZero())
            sheet.writeMoney(row, 7, betrag);
        sheet.writeInteger(row, 8, f("BenutzerID").asInt64()); // 0 for a booking without pupil
        sheet.writeText(row, 9, f("SName").asString());
        sheet.writeText(row, 10, f("SVorname").asString());
        sheet.writeText(row, 11, f("SKlasse").asString());
    }
    return finishSheet(sheet, row);
}

TExportResult WriteTitelXLSX(const FbTable &titel, const QString &fileName)
{
    static const QStringList headings{
        QStringLiteral("ID"),          QStringLiteral("Systematik"),   QStringLiteral("Bestellnummer"),
        QStringLiteral("Titel"),       QStringLiteral("Untertitel"),   QStringLiteral("Auflage"),
        QStringLiteral("Verfasser"),   QStringLiteral("Verlag"),       QStringLiteral("Beschaffungsart"),
        QStringLiteral("Schulform"),   QStringLiteral("Stufe"),        QStringLiteral("Leihdauer"),
        QStringLiteral("Kaufpreis"),   QStringLiteral("Leihgebühr"),   QStringLiteral("Gesamtbestand"),
        QStringLiteral("Ausgeliehen"), QStringLiteral("Bestellmenge"),
    };
    // Column names differ from the headings: Verleihpreis fills Leihgebühr and Jahrgang_Von fills
    // Stufe. A missing column throws before the sheet is created.
    const TableColumns col(titel, {"ID", "Systematikgruppe", "Bestellnummer", "Titel", "Untertitel",
                                   "Auflage", "Verfasser", "VerlagID", "Beschaffungsart", "Schulform",
                                   "Jahrgang_Von", "Leihdauer", "Kaufpreis", "Verleihpreis", "ANZ_Bestand",
                                   "ANZ_Ausleihe", "ANZ_Bestellungen"});
    TXlsxSheet sheet;
    if (!startSheet(sheet, fileName, QStringLiteral("Titel"), headings))
        return fileError(sheet.errorString());
    setWidths(sheet, 40, {{2, 100}, {3, 100}, {4, 250}, {5, 250}, {7, 250}, {8, 250}});

    const int count = titel.recordCount();
    // Table rows are 0-based, while sheet rows start at 1 below the headings, hence row = r + 1.
    for (int r = 0; r < count; ++r) {
        const int row = r + 1;
        auto text = [&](int column, const char *name) {
            sheet.writeText(row, column - 1, col.text(r, name));
        };
        auto integer = [&](int column, const char *name) {
            if (!col.isNull(r, name))
                sheet.writeInteger(row, column - 1, col.number(r, name));
        };
        // positive leaves counts of 0 or less empty, including a null read as 0. integer, by
        // contrast, writes any non-null value, 0 included.
        auto positive = [&](int column, const char *name) {
            if (col.number(r, name) > 0)
                sheet.writeInteger(row, column - 1, col.number(r, name));
        };
        auto amount = [&](int column, const char *name) {
            const Money m = col.money(r, name);
            if (!m.isZero())
                sheet.writeMoney(row, column - 1, m);
        };
        integer(1, "ID");
        text(2, "Systematikgruppe");
        text(3, "Bestellnummer");
        text(4, "Titel");
        text(5, "Untertitel");
        integer(6, "Auflage");
        text(7, "Verfasser");
        text(8, "VerlagID");
        text(9, "Beschaffungsart");
        text(10, "Schulform");
        integer(11, "Jahrgang_Von");
        sheet.writeInteger(row, 11, col.number(r, "Leihdauer")); // 0 when empty
        amount(13, "Kaufpreis");
        amount(14, "Verleihpreis");
        positive(15, "ANZ_Bestand");
        positive(16, "ANZ_Ausleihe");
        positive(17, "ANZ_Bestellungen");
    }
    // The table's record count is passed as rows, because every record gets a sheet row.
    return finishSheet(sheet, count);
}

// ---------------------------------------------------------------------------------------------
// The commands of the data module

namespace {

QString askExportFile(TdmData &dm, TExportKind k)
{
    QString start = GetFileDialogDir();
    if (k == TExportKind::SchuelerDBF && !dm.ExportDir.isEmpty() && QFileInfo(dm.ExportDir).isDir())
        start = dm.ExportDir;
    const TExportFileDialog d = ExportFileDialog(k, start);
    const QString startFile = QDir(d.startDir).filePath(d.fileName);
    const QString chosen = Prompts().SaveFileName(d.title, startFile, d.filter, d.defaultSuffix);
    const QString target = ExportTargetFile(chosen, d);
    if (!target.isEmpty())
        dm.ExportDir = QFileInfo(target).absolutePath();
    return target;
}

void runExport(TdmData &dm, TExportKind k)
{
    // Does nothing unless the program environment reports an open database and the connection is
    // live; no target is asked for in that case.
    if (!ProgEnv || !ProgEnv->DBOpen || !dm.DataBase().isConnected())
        return;
    const QString target = askExportFile(dm, k);
    if (target.isEmpty())
        return;

    TExportResult result;
    try {
        // The busy indicator lasts only for the writer call. The XML export also shows a wait
        // window around its run.
        TQVBusy busy;
        switch (k) {
        case TExportKind::SchuelerXML: {
            TQVWaitWindow wait{QString()};
            result =
                WriteSchuelerXML(dm.DataBase(), *dm.tbBenutzer, target, ProgEnv->PName, ProgEnv->PVersion);
            break;
        }
        case TExportKind::SchuelerDBF:
            result = WriteSchuelerDBF(*dm.QYAuswahl, target);
            break;
        case TExportKind::SchuelerXLS:
            result = WriteSchuelerXLSX(*dm.QYAuswahl, target,
                                       LendingParams ? LendingParams->Kennung() : BarcodeKennung());
            break;
        case TExportKind::BuchungenXLS:
            result = WriteBuchungenXLSX(*dm.QYAuswahl, target);
            break;
        case TExportKind::TitelXLS:
            result = WriteTitelXLSX(*dm.tbTitel, target);
            break;
        }
    } catch (const FbError &e) {
        // A lost connection is left to HandleConnectionLoss and ends the command without a further
        // message; any other FbError is reported as a failed read with its message.
        if (dm.HandleConnectionLoss(e))
            return;
        Prompts().Message(
            QStringLiteral("Datenbankfehler"),
            QStringLiteral("Die Daten konnten nicht gelesen werden, die Datei wurde nicht gespeichert."
                           "<br><br>") +
                e.message().toHtmlEscaped(),
            QStringLiteral("E"), QStringLiteral("error"));
        return;
    }
    // A file failure is shown with the writer's text, escaped for the rich-text prompt.
    if (!result.ok) {
        Prompts().Message(QStringLiteral("Export nicht möglich"), result.error.toHtmlEscaped(),
                        QStringLiteral("E"), QStringLiteral("error"));
        return;
    }
    // The report takes the skipped count, which of these writers only the DBF export sets.
    Prompts().Message(ExportReportHeading(k), ExportReportText(k, target, result.skipped),
                    QStringLiteral("I"), QStringLiteral("signal"));
}

} // namespace

// Each of these commands runs the shared export flow for one fixed kind.
void TdmData::DBExportSchuelerToXML()
{
    runExport(*this, TExportKind::SchuelerXML);
}

void TdmData::DBExportSchuelerToDBF()
{
    runExport(*this, TExportKind::SchuelerDBF);
}

void TdmData::DBExportSchuelerToXLS()
{
    runExport(*this, TExportKind::SchuelerXLS);
}

void TdmData::DBExportBuchungenToXLS()
{
    runExport(*this, TExportKind::BuchungenXLS);
}

void TdmData::DBExportTitelToXLS()
{
    runExport(*this, TExportKind::TitelXLS);
}
