// The exports of pupils, bookings and titles on a real school database. Every file is read
// back by means of the test's own: the pupil XML with the pupil import's reading rules, the
// dBase table with a minimal byte-level parser, the Excel workbooks unpacked with libzip and
// their sheet XML read cell by cell.

#include "base/qvfile.h"
#include "base/xlsxsheet.h"
#include "domain/data.h"
#include "domain/dataexports.h"
#include "domain/dmdataservice.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_rows.h"
#include "support_prompts.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QtEndian>
#include <QtTest/QTest>


#include <clocale>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// ---- the pupil XML, read as the pupil import reads it

struct ImportedPupil
{
    // Stays an invalid QVariant unless the pupil element's own SNR attribute parses as a
    // non-negative whole number, so a test tells "not taken over" from a real number by isValid().
    // For example, "1234567" is stored as that qlonglong, while "A12", "-5" or a missing attribute
    // leave it unset.
    QVariant snr; // invalid when the attribute is missing, not a number or negative
    // Typed values keyed by element name: a QDate for a birth date after the cutoff, an int for
    // Stufe, Lernmittelpaket and LMAZahlbetrag, a bool for the two LMA flags, and a QString for
    // every other element, unknown names included. Bild never lands here.
    QMap<QString, QVariant> values;
    // The photo decoded from Bild; empty when the pupil has no Bild element.
    QByteArray bild;
    // Every child element's name in document order, kept even when its value is dropped from
    // values, so a test can compare the written layout exactly.
    QStringList elementOrder;
    // A second element of the same name overwrites the first text here, while elementOrder lists
    // both.
    QMap<QString, QString> raw; // element texts as written
};

// The whole result of one read. Fields filled before an error stay filled, so a caller checks
// error first.
struct ImportedFile
{
    // The root element's name, recorded without any check so that the test asserts it.
    QString root;
    // Text of the root's Programm child, wherever it stands among the root's children.
    QString programm;
    QString version;
    // Only pupils with a non-empty Name, in file order.
    QList<ImportedPupil> pupils;
    // Empty after a full read; otherwise QFile's open error, "no root", or the XML reader's
    // message.
    QString error;
};

const QStringList kTextElements{
    QStringLiteral("Name"),
    QStringLiteral("Vorname"),
    QStringLiteral("Geschlecht"),
    QStringLiteral("Geburtsort"),
    QStringLiteral("Staat"),
    QStringLiteral("Religion"),
    QStringLiteral("PLZ"),
    QStringLiteral("Ort"),
    QStringLiteral("Strasse"),
    QStringLiteral("Telefon"),
    QStringLiteral("Fax"),
    QStringLiteral("EMail"),
    QStringLiteral("Bemerkung"),
    QStringLiteral("Schulform"),
    QStringLiteral("Klasse"),
    QStringLiteral("Klassenlehrer"),
    QStringLiteral("Religionsunterricht"),
    QStringLiteral("Fremdsprachen"),
    QStringLiteral("EB1Anrede"),
    QStringLiteral("EB1Name"),
    QStringLiteral("EB1Vorname"),
    QStringLiteral("EB2Anrede"),
    QStringLiteral("EB2Name"),
    QStringLiteral("EB2Vorname"),
    QStringLiteral("Kontoinhaber"),
    QStringLiteral("Bank"),
    QStringLiteral("IBAN"),
    QStringLiteral("BIC"),
};

// The reader rules of the program family's pupil XML import: the "Schueler" element holds one
// element per pupil; a pupil without a name is skipped; "SNR" is read as a number (missing,
// not numeric or negative: none); texts, numbers, truth values and dates (only when after
// 30 December 1899) by element; the photo from "Bild" in Base64.
ImportedFile readPupilXml(const QString &fileName)
{
    // Returned as it stands on each early exit, with only error set.
    ImportedFile out;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = f.errorString();
        return out;
    }
    // Streams from the open QFile; both are locals of this function, so the device outlives the
    // reader.
    QXmlStreamReader xml(&f);
    // Skips the prolog to the first element; false means the file holds no element or fails to
    // parse before one.
    if (!xml.readNextStartElement()) {
        out.error = QStringLiteral("no root");
        return out;
    }
    out.root = xml.name().toString();
    // Walks the root's direct children; readNextStartElement returns false at the root's end tag,
    // which ends the loop.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Programm")) {
            out.programm = xml.readElementText();
        } else if (xml.name() == QLatin1String("Programmversion")) {
            out.version = xml.readElementText();
        } else if (xml.name() == QLatin1String("Schueler")) {
            // Each child of Schueler counts as one pupil, whatever its element name.
            while (xml.readNextStartElement()) {
                ImportedPupil p;
                bool ok = false;
                // A missing attribute yields an empty string, for which toLongLong reports ok =
                // false, so the pupil gets no number.
                const qlonglong snr = xml.attributes().value(QLatin1String("SNR")).toLongLong(&ok);
                // A negative number parses with ok = true and is rejected here, so "-5" is treated
                // like a missing one.
                if (ok && snr >= 0)
                    p.snr = snr;
                // readElementText below consumes each child up to its end tag, so this call moves
                // on to the next sibling and returns false at the pupil's end tag.
                while (xml.readNextStartElement()) {
                    const QString name = xml.name().toString();
                    const QString text = xml.readElementText();
                    // Recorded before the value is interpreted, so elements whose value is dropped
                    // still show in the order.
                    p.elementOrder << name;
                    p.raw.insert(name, text);
                    if (name == QLatin1String("Bild")) {
                        // The export breaks the Base64 text into lines; Qt's default Base64
                        // decoding skips characters outside the alphabet, so the line breaks do
                        // not corrupt the bytes.
                        p.bild = QByteArray::fromBase64(text.toLatin1());
                    } else if (name == QLatin1String("Geburtsdatum")) {
                        // The export writes a full ISO date-time such as "2009-03-14T00:00:00Z";
                        // only its date part is kept.
                        const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
                        // The cutoff itself counts as no date: "1899-12-30T00:00:00Z", written for
                        // a pupil without a birth date, gives a date equal to it, not after it, so
                        // no entry is made.
                        if (dt.isValid() && dt.date() > QDate(1899, 12, 30))
                            p.values.insert(name, dt.date());
                    } else if (name == QLatin1String("Stufe") || name == QLatin1String("Lernmittelpaket") ||
                               name == QLatin1String("LMAZahlbetrag")) {
                        // toInt gives 0 for text that is no number, so an empty element reads as
                        // 0.
                        p.values.insert(name, text.toInt());
                    } else if (name == QLatin1String("LMATeilnahme") || name == QLatin1String("LMABezahlt")) {
                        // Only the exact text "true" is true; "True", "1" or an empty element read
                        // as false.
                        p.values.insert(name, text == QLatin1String("true"));
                    } else {
                        p.values.insert(name, text);
                    }
                }
                // A nameless pupil is dropped only after all its children have been read, so the
                // reader stays positioned at the next pupil.
                if (!p.values.value(QStringLiteral("Name")).toString().isEmpty())
                    out.pupils << p;
            }
        } else {
            // Consumes an unknown child with everything nested in it, so its elements are not
            // mistaken for Programm or Schueler.
            xml.skipCurrentElement();
        }
    }
    // A parse error makes readNextStartElement return false and ends the loops early; pupils read
    // before the error are kept.
    if (xml.hasError())
        out.error = xml.errorString();
    return out;
}

// ---- the dBase table, parsed byte by byte

struct DbfColumn
{
    // The field name from the descriptor's first 11 bytes, cut at the first NUL byte.
    QByteArray name;
    // The descriptor's type byte at offset 11, such as 'C', 'N', 'D' or 'L'.
    char type = 0;
    // The field width in bytes from descriptor offset 16; the sum of all widths plus one gives the
    // record length.
    int length = 0;
    int decimals = 0;
};

// The header values the test compares, the column layout and each record's raw bytes; error
// non-empty means the rest is incomplete.
struct DbfFile
{
    // Byte 0 of the main header, returned as read.
    quint8 version = 0;
    // Byte 29 of the main header, returned as read.
    quint8 languageDriver = 0;
    QList<DbfColumn> columns;
    // One list per record and one byte array per column, in column order, with padding kept; each
    // record's leading flag byte is left out.
    QList<QList<QByteArray>> records; // raw field bytes
    // True only when a byte 0x1A directly follows the last record.
    bool endMark = false;
    QString error;
};

// Reads the 32-byte main header, then 32-byte field descriptors until the 0x0D byte, checks that
// header and record lengths agree with the descriptors, and then cuts each record into its fields
// by width. Any inconsistency ends the parse with a short error text and no records.
DbfFile parseDbf(const QString &fileName)
{
    DbfFile d;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        d.error = f.errorString();
        return d;
    }
    // The whole file is held in memory; the offsets below index into it directly.
    const QByteArray b = f.readAll();
    // Fewer than 32 bytes cannot hold the main header whose fields are read below.
    if (b.size() < 32) {
        d.error = QStringLiteral("short");
        return d;
    }
    // Read as unsigned so that bytes of 0x80 and above compare as their values, as against 0x0D
    // and 0x1A.
    const auto *u = reinterpret_cast<const uchar *>(b.constData());
    d.version = u[0];
    // Record count, header length and record length are little-endian integers at offsets 4, 8 and
    // 10 of the main header.
    const quint32 count = qFromLittleEndian<quint32>(u + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(u + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(u + 10);
    d.languageDriver = u[29];
    // Field descriptors start right after the 32-byte main header, one every 32 bytes.
    int pos = 32;
    // Starts at 1 for the flag byte that opens each record; columns of widths 6 and 40 give a
    // record length of 47.
    int total = 1;
    // Stops at the 0x0D byte that ends the descriptors, or at the end of the data if it never
    // comes.
    while (pos < b.size() && u[pos] != 0x0D) {
        DbfColumn c;
        c.name = QByteArray(b.constData() + pos, 11);
        // A name such as "SNR" followed by NUL bytes keeps only "SNR"; a name filling all 11 bytes
        // is kept whole.
        c.name.truncate(c.name.indexOf('\0') < 0 ? 11 : c.name.indexOf('\0'));
        c.type = char(u[pos + 11]);
        c.length = u[pos + 16];
        c.decimals = u[pos + 17];
        total += c.length;
        d.columns << c;
        pos += 32;
    }
    // The header must be 32 bytes, plus 32 per column, plus the terminator byte; that is pos + 1.
    // For 28 columns this is 32 + 896 + 1 = 929. Both this and the record length must match, or
    // the file is rejected.
    if (total != recordLength || headerLength != pos + 1) {
        d.error = QStringLiteral("inconsistent header");
        return d;
    }
    for (quint32 r = 0; r < count; ++r) {
        // Records follow the header back to back at fixed length, so record r starts at
        // headerLength + r × recordLength.
        const int start = headerLength + int(r) * recordLength;
        // A record running past the end of the file stops the parse instead of reading beyond the
        // data.
        if (start + recordLength > b.size()) {
            d.error = QStringLiteral("truncated");
            return d;
        }
        QList<QByteArray> fields;
        // Skips the record's flag byte, which the total above counted.
        int off = start + 1;
        for (const DbfColumn &c : d.columns) {
            // mid copies the raw bytes, trailing spaces included, so expectations are built with
            // padded().
            fields << b.mid(off, c.length);
            off += c.length;
        }
        d.records << fields;
    }
    // The byte right after the last record, checked only when the file is long enough to have one.
    d.endMark =
        b.size() > headerLength + int(count) * recordLength && u[headerLength + count * recordLength] == 0x1A;
    return d;
}

// Pads with spaces to the field width and cuts longer text, as a fixed-width character field holds
// it; "5a" at width 8 becomes "5a" followed by six spaces.
QByteArray padded(const QByteArray &text, int width)
{
    return text.leftJustified(width, ' ', true);
}

// ---- the Excel workbooks, unpacked

struct SheetCell
{
    QString value; // the text of a string cell, the number text of a number cell
    // Set for any cell with a v element whose t attribute is not "s"; inline-string cells and
    // cells without a value stay false.
    bool number = false;
    QString format; // number format code of the cell ("" for the general format)

    // The value as a spreadsheet program shows it in full: numbers with their 15 significant
    // digits (the file keeps binary floating-point numbers), texts as they are.
    QString shown() const { return number ? QString::number(value.toDouble(), 'g', 15) : value; }
};

// What readWorkbook takes from an xlsx file: sheet names, the first sheet's cells and row heights.
// error non-empty means the content cannot be relied on.
struct Workbook
{
    // Names in the order of the sheet elements in workbook.xml.
    QStringList sheetNames;
    // A c element without a value is still entered with an empty value, so contains() tells
    // whether the writer emitted the cell at all; the tests use that to check cells left out.
    QMap<QString, SheetCell> cells; // "A1" -> cell of the first sheet
    // Holds only rows that carry an ht attribute.
    QMap<int, double> rowHeights;   // row number (from 1) -> points
    QString error;

    // A reference with no cell gives a default SheetCell: empty value, number false, general
    // format.
    SheetCell at(const QString &ref) const { return cells.value(ref); }
    // The cells of one row as texts, from column A to the last given one.
    QStringList row(int r, int columns) const
    {
        // Cells that are missing contribute an empty string, so an extra trailing QString() in an
        // expected row checks that the column after the last heading is empty.
        QStringList out;
        for (int c = 0; c < columns; ++c)
            out << cells.value(columnName(c) + QString::number(r)).shown();
        return out;
    }
    // Turns a zero-based column index into spreadsheet letters in bijective base 26: 0 gives "A",
    // 25 gives "Z", 26 gives "AA", and 35 becomes 36, whose remainder 9 gives "J" and whose
    // quotient 1 gives "A", so "AJ".
    static QString columnName(int c)
    {
        QString n;
        // c is raised by one first so that letters run from 1 to 26 instead of 0 to 25; each step
        // takes one letter from the right end.
        for (++c; c > 0; c = (c - 1) / 26)
            n.prepend(QChar(u'A' + (c - 1) % 26));
        return n;
    }
};

// Reads the archive's workbook, shared strings, styles and first sheet, resolving each cell's
// shared-string index to text and its style index to a number format code. Only the first sheet's
// XML errors are reported through error.
Workbook readWorkbook(const QString &file)
{
    Workbook w;
    // The two entries every workbook needs; an empty result for either is taken as a file that is
    // not a workbook.
    const QByteArray workbook = kxtest::readZipEntry(file, "xl/workbook.xml");
    const QByteArray sheet = kxtest::readZipEntry(file, "xl/worksheets/sheet1.xml");
    if (workbook.isEmpty() || sheet.isEmpty()) {
        w.error = QStringLiteral("not an xlsx file");
        return w;
    }
    {
        // Collects the name attribute of each sheet element in workbook.xml, in document order.
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet"))
                w.sheetNames << x.attributes().value(QLatin1String("name")).toString();
        }
    }
    // The shared string table in document order; a cell of type "s" holds an index into it.
    QStringList strings;
    {
        QXmlStreamReader x(kxtest::readZipEntry(file, "xl/sharedStrings.xml"));
        QString current;
        // Only t elements inside an si are collected, and all t elements of one si are joined, so
        // a string written as several runs reads as one text.
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                // Appended at the si's end tag, so each string's position in the list equals its
                // index in the file.
                strings << current;
                inSi = false;
            }
        }
    }
    // styles: cellXfs index -> numFmtId -> format code
    QMap<int, QString> formatCodes{{0, QString()},
                                   {1, QStringLiteral("0")},
                                   {2, QStringLiteral("0.00")},
                                   {14, QStringLiteral("builtin-date")}};
    // The numFmtId of each xf inside cellXfs, in order, so a cell's s attribute indexes it
    // directly.
    QList<int> xfFormats;
    {
        QXmlStreamReader x(kxtest::readZipEntry(file, "xl/styles.xml"));
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            // Custom formats are taken wherever numFmt elements appear in the styles part.
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                formatCodes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                   x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
                xfFormats << x.attributes().value(QLatin1String("numFmtId")).toInt();
        }
    }
    QXmlStreamReader x(sheet);
    while (!x.atEnd()) {
        x.readNext();
        // Row heights are taken before the cell check below, because row elements are not c
        // elements and would be skipped by it.
        if (x.isStartElement() && x.name() == QLatin1String("row") &&
            x.attributes().hasAttribute(QLatin1String("ht")))
            w.rowHeights.insert(x.attributes().value(QLatin1String("r")).toInt(),
                                x.attributes().value(QLatin1String("ht")).toDouble());
        if (!x.isStartElement() || x.name() != QLatin1String("c"))
            continue;
        const QString ref = x.attributes().value(QLatin1String("r")).toString();
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        // A missing s attribute reads as 0, the first cellXfs entry.
        const int style = x.attributes().value(QLatin1String("s")).toInt();
        SheetCell c;
        // Style index to format id to code; an unknown style or format id gives an empty code, the
        // same as the general format.
        c.format = formatCodes.value(xfFormats.value(style));
        // Walks the cell's children: v holds the value, is holds inline text, and anything else,
        // such as a formula, is skipped.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("v")) {
                const QString v = x.readElementText();
                // Shared-string cells look up their text; an index outside the table yields an
                // empty value.
                if (type == QLatin1String("s")) {
                    c.value = strings.value(v.toInt());
                } else {
                    // Any type other than "s" keeps the value text unchanged and is flagged as a
                    // number, so "12.5" stays "12.5".
                    c.value = v;
                    c.number = true;
                }
            } else if (x.name() == QLatin1String("is")) {
                // An inline string's text elements are joined into the value; the cell stays
                // non-numeric.
                while (x.readNextStartElement())
                    c.value += x.readElementText();
            } else {
                x.skipCurrentElement();
            }
        }
        // Entered even when no value child was found; see the note on cells.
        w.cells.insert(ref, c);
    }
    // Only the sheet reader's error is reported; problems in the workbook, shared-string or style
    // parts are not.
    if (x.hasError())
        w.error = x.errorString();
    return w;
}

// The serial number a spreadsheet gives a date.
QString serial(const QDate &d)
{
    // The day count from 30 December 1899; 2 May 2024 gives 45414, and earlier dates give negative
    // numbers.
    return QString::number(QDate(1899, 12, 30).daysTo(d));
}

// 500 bytes with a fixed pattern: since 37 and 256 share no factor, every one of the 256 byte
// values occurs in the first 256 bytes. Their Base64 text is 668 characters, so the XML photo
// spans nine 76-character lines, the last one shorter.
QByteArray photoBytes()
{
    QByteArray b;
    for (int i = 0; i < 500; ++i)
        b.append(char((i * 37 + 11) % 256));
    return b;
}

} // namespace

// One school database filled once in initTestCase serves every test. init resets the pupil and
// title tables' filters and indexes, so each test starts in their default order whatever the
// previous test left.
class TestDataExports : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds every export file of the run; removed when the test object is destroyed.
    QTemporaryDir m_out;
    // Handed to the global LendingParams pointer in initTestCase and cleared from it in
    // cleanupTestCase, so the global never points at it after that.
    TQVKornalis m_params;
    // IDs of the four pupils inserted in initTestCase, used to check cursor positions and the
    // exported ID columns.
    int m_mueller = 0, m_ohneKlasse = 0, m_abgang = 0, m_zeta = 0;
    // IDs of the title with every column set and of the title with only zeros.
    int m_titelVoll = 0, m_titelLeer = 0;

    FbConnection &db() { return dmData->DataBase(); }

    // The keys are column names of Benutzer (with "Name"); a double is an amount.
    int insertPupil(const QVariantMap &values)
    {
        kxrows::Row row(QStringLiteral("Benutzer"));
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Only doubles become money, parsed from their text (12.5 becomes "12.5"); ints,
            // dates, booleans and strings go in unchanged, so "LMA_Zahlbetrag" 50 stays a plain
            // number.
            if (it.value().typeId() == QMetaType::Double)
                row.set(it.key(), *Money::parsePlain(it.value().toString()));
            else
                row.set(it.key(), it.value());
        }
        // The new row's ID, which the tests compare with the table's ID field.
        return row.insert(db());
    }

    QString outFile(const QString &name) const { return m_out.filePath(name); }

private slots:
    void initTestCase()
    {
        // Every export writes into this folder, so an unusable temporary folder makes the rest
        // meaningless.
        QVERIFY(m_out.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        // Set before any export runs, because the pupil sheet's barcode column is built from
        // m_params.Kennung().
        m_params.KennungSchule = 7;
        LendingParams = &m_params;
        // Opens or creates the local school that every test in this class reads and writes.
        QVERIFY(Globals::openLocal(QStringLiteral("Exporte")));

        // Fills every column the exports write, with umlauts and ß for the CP850 check, a remark
        // with CR LF and markup characters, a control character that XML cannot hold, and a
        // 500-byte photo.
        const QVariantMap mueller{
            {QStringLiteral("Name"), QStringLiteral("Müller")},
            {QStringLiteral("Vorname"), QStringLiteral("Jürgen")},
            {QStringLiteral("SNR"), QStringLiteral("1234567")},
            {QStringLiteral("Geschlecht"), QStringLiteral("M")},
            {QStringLiteral("Geburtsdatum"), QDate(2009, 3, 14)},
            {QStringLiteral("Geburtsort"), QStringLiteral("Köln")},
            {QStringLiteral("Staat"), QStringLiteral("DE")},
            {QStringLiteral("Religion"), QStringLiteral("RK")},
            {QStringLiteral("Schulform"), QStringLiteral("GY")},
            {QStringLiteral("Stufe"), 5},
            {QStringLiteral("Klasse"), QStringLiteral("5a")},
            {QStringLiteral("NV"), true},
            {QStringLiteral("Strasse"), QStringLiteral("Große Straße 1")},
            {QStringLiteral("PLZ"), QStringLiteral("50667")},
            {QStringLiteral("Ort"), QStringLiteral("Köln")},
            {QStringLiteral("Telefon"), QStringLiteral("0221 123")},
            {QStringLiteral("Fax"), QStringLiteral("0221 124")},
            {QStringLiteral("EMail"), QStringLiteral("j@example.org")},
            {QStringLiteral("Bemerkung"), QStringLiteral("Zeile 1\r\nZeile 2 & <b>\x01Ä")},
            {QStringLiteral("Zugangdatum"), QDate(2019, 8, 1)},
            {QStringLiteral("Klassenlehrer"), QStringLiteral("Frau Öz")},
            {QStringLiteral("Religionsunterricht"), QStringLiteral("KR")},
            {QStringLiteral("Fremdsprachen"), QStringLiteral("E,F")},
            {QStringLiteral("EB1Anrede"), QStringLiteral("Herr")},
            {QStringLiteral("EB1Name"), QStringLiteral("Müller")},
            {QStringLiteral("EB1Vorname"), QStringLiteral("Hans")},
            {QStringLiteral("EB2Anrede"), QStringLiteral("Frau")},
            {QStringLiteral("EB2Name"), QStringLiteral("Müller-Lüdenscheidt")},
            {QStringLiteral("EB2Vorname"), QStringLiteral("Grete")},
            {QStringLiteral("Lernmittelpaket"), 2},
            {QStringLiteral("LMA_Zahlbetrag"), 50},
            {QStringLiteral("LMA_Anmeldung"), true},
            {QStringLiteral("LMA_Bezahlt"), false},
            {QStringLiteral("LMA_Entgelt"), 12.5},
            {QStringLiteral("Kontoinhaber"), QStringLiteral("Hans Müller")},
            {QStringLiteral("BLZ"), QStringLiteral("37010050")},
            {QStringLiteral("Bank"), QStringLiteral("Postbank")},
            {QStringLiteral("Kontonummer"), QStringLiteral("12345")},
            {QStringLiteral("IBAN"), QStringLiteral("DE02370100500000012345")},
            {QStringLiteral("BIC"), QStringLiteral("PBNKDEFF")},
            {QStringLiteral("Bild"), photoBytes()},
        };
        m_mueller = insertPupil(mueller);
        // No class, no date of birth, no photo, no numbers: still a pupil who has not left.
        m_ohneKlasse = insertPupil({{QStringLiteral("Name"), QStringLiteral("Ohneklasse")},
                                    {QStringLiteral("Vorname"), QStringLiteral("Olga")}});
        // Its class "<AB>" is all that sets it apart in this data; the XML export includes it,
        // while the dBase and pupil sheet exports leave it out.
        m_abgang = insertPupil({{QStringLiteral("Name"), QStringLiteral("Abgang")},
                                {QStringLiteral("Vorname"), QStringLiteral("Anna")},
                                {QStringLiteral("Klasse"), QStringLiteral("<AB>")},
                                {QStringLiteral("SNR"), QStringLiteral("77")}});
        // "A12" is no number, so the XML reader leaves its SNR unset; a fee of 0.0 is inserted as
        // money and the paid flag set, for the pupil sheet's empty-fee and paid-mark checks.
        m_zeta = insertPupil({{QStringLiteral("Name"), QStringLiteral("Zeta")},
                              {QStringLiteral("Vorname"), QStringLiteral("Zoe")},
                              {QStringLiteral("Klasse"), QStringLiteral("6b")},
                              {QStringLiteral("SNR"), QStringLiteral("A12")},
                              {QStringLiteral("LMA_Entgelt"), 0.0},
                              {QStringLiteral("LMA_Bezahlt"), true}});

        // Sets every column of the title sheet; the rental price has four decimals to check that
        // the sheet keeps full precision.
        m_titelVoll = kxrows::title(QStringLiteral("Mathematik 5"))
                          .set({"Untertitel", "Systematikgruppe", "Bestellnummer", "Auflage", "Verfasser", "VerlagID",
                                "Beschaffungsart", "Schulform", "Jahrgang_Von", "Leihdauer", "ANZ_Bestand",
                                "ANZ_Ausleihe", "ANZ_Bestellungen"},
                               {"Übungsheft", "MA", "978-3-12", 3, "Gauß", "Klett", "L", "GY", 5, 2, 12, 3, 5})
                          .set(QStringLiteral("Kaufpreis"), *Money::parsePlain(QStringLiteral("24.95")))
                          .set(QStringLiteral("Verleihpreis"), *Money::parsePlain(QStringLiteral("8.2345")))
                          .insert(db());
        // Only zeros and no other details, so the sheet shows mostly empty cells, and the
        // ANZ_BESTAND > 0 filter drops this title.
        m_titelLeer = kxrows::title(QStringLiteral("Atlas"))
                          .set({"Kaufpreis", "ANZ_Bestand", "ANZ_Bestellungen"}, {0, 0, 0})
                          .insert(db());

        // Inserts one booking; Belegnummer is "B-" plus the first three characters of the text, so
        // "Leihgebühr Müller" gives "B-Lei".
        auto booking = [&](const QVariant &konto, const QVariant &date, const QString &text,
                           const QVariant &pupil, const QString &art, const QString &amount) {
            // An invalid date QVariant converts to a null QDate, which gives the booking without a
            // date.
            kxrows::booking(pupil, art, *Money::parsePlain(amount), date.toDate())
                .set({"Konto", "Belegnummer", "Kategorie", "Buchungstext"},
                     {konto, QStringLiteral("B-") + text.left(3), "Entgelt", text})
                .insert(db());
        };
        // Account 1, dated 1 March 2024, for Müller, with an amount of four decimals.
        booking(1, QDate(2024, 3, 1), QStringLiteral("Leihgebühr Müller"), m_mueller, QStringLiteral("E"),
                QStringLiteral("12.3456"));
        // The newest booking, negative, with no pupil at all (an invalid QVariant).
        booking(2, QDate(2024, 5, 2), QStringLiteral("Kauf Atlas"), QVariant(), QStringLiteral("A"),
                QStringLiteral("-199.99"));
        // The oldest dated booking, with pupil 0 and amount 0; the sheet leaves its amount cell
        // out.
        booking(2, QDate(2023, 1, 9), QStringLiteral("Storniert"), 0, QStringLiteral("S"),
                QStringLiteral("0"));
        // No account and no date, for Zeta; it sorts after all dated bookings.
        booking(QVariant(), QVariant(), QStringLiteral("Ohne Datum"), m_zeta, QStringLiteral("E"),
                QStringLiteral("1"));

        // The rows were inserted through the connection, so the tables are refreshed to see them.
        dmData->tbBenutzer->refresh();
        dmData->tbTitel->refresh();
    }

    void cleanupTestCase()
    {
        // Closed before the pointer is cleared and the globals reset, so nothing that runs during
        // the close meets a null LendingParams.
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }

    void init()
    {
        // Tests set filters and indexes on these tables; resetting them here keeps one test's
        // state out of the next.
        dmData->tbBenutzer->clearFilter();
        dmData->tbBenutzer->setIndexName(QString());
        dmData->tbTitel->clearFilter();
        dmData->tbTitel->setIndexName(QString());
    }

    // ---- pupils as XML

    void xmlIsReadBackByTheImportRules()
    {
        // The name index gives the order the XML must follow; positioning on Zeta lets the test
        // check that the export restores the current row.
        dmData->tbBenutzer->setIndexName(QStringLiteral("ixName"));
        dmData->tbBenutzer->locateKey(m_zeta);
        const QString file = outFile(QStringLiteral("schueler.xml"));
        const TExportResult r = WriteSchuelerXML(db(), *dmData->tbBenutzer, file,
                                                 QStringLiteral("QVS Kornalis"), QStringLiteral("1.2.3"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // All four pupils are counted, the one who has left included.
        QCOMPARE(r.rows, qint64(4));
        QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("ID")).asInt(), m_zeta); // current row kept

        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // A child of the root on its own line with two spaces shows that the writer indents its
        // output.
        QVERIFY(bytes.contains("\n  <Programm>")); // indented

        const ImportedFile in = readPupilXml(file);
        QVERIFY2(in.error.isEmpty(), qPrintable(in.error));
        QCOMPARE(in.root, QStringLiteral("QVS-Schule"));
        QCOMPARE(in.programm, QStringLiteral("QVS Kornalis"));
        QCOMPARE(in.version, QStringLiteral("1.2.3"));
        // the table's order (by name), pupils who have left included
        QStringList names;
        for (const ImportedPupil &p : in.pupils)
            names << p.values.value(QStringLiteral("Name")).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("Abgang"), QStringLiteral("Müller"),
                                     QStringLiteral("Ohneklasse"), QStringLiteral("Zeta")}));

        // Index 1 in name order, after "Abgang".
        const ImportedPupil &m = in.pupils.at(1);
        QCOMPARE(m.elementOrder, (QStringList{QStringLiteral("Name"),
                                              QStringLiteral("Vorname"),
                                              QStringLiteral("Geschlecht"),
                                              QStringLiteral("Geburtsdatum"),
                                              QStringLiteral("Geburtsort"),
                                              QStringLiteral("Staat"),
                                              QStringLiteral("Religion"),
                                              QStringLiteral("PLZ"),
                                              QStringLiteral("Ort"),
                                              QStringLiteral("Strasse"),
                                              QStringLiteral("Telefon"),
                                              QStringLiteral("Fax"),
                                              QStringLiteral("EMail"),
                                              QStringLiteral("Bemerkung"),
                                              QStringLiteral("Schulform"),
                                              QStringLiteral("Stufe"),
                                              QStringLiteral("Klasse"),
                                              QStringLiteral("Klassenlehrer"),
                                              QStringLiteral("Religionsunterricht"),
                                              QStringLiteral("Fremdsprachen"),
                                              QStringLiteral("EB1Anrede"),
                                              QStringLiteral("EB1Name"),
                                              QStringLiteral("EB1Vorname"),
                                              QStringLiteral("EB2Anrede"),
                                              QStringLiteral("EB2Name"),
                                              QStringLiteral("EB2Vorname"),
                                              QStringLiteral("Lernmittelpaket"),
                                              QStringLiteral("LMAZahlbetrag"),
                                              QStringLiteral("LMATeilnahme"),
                                              QStringLiteral("LMABezahlt"),
                                              QStringLiteral("Kontoinhaber"),
                                              QStringLiteral("BLZ"),
                                              QStringLiteral("Bank"),
                                              QStringLiteral("Kontonummer"),
                                              QStringLiteral("IBAN"),
                                              QStringLiteral("BIC"),
                                              QStringLiteral("Bild")}));
        QCOMPARE(m.snr, QVariant(qlonglong(1234567)));
        QCOMPARE(m.values.value(QStringLiteral("Vorname")).toString(), QStringLiteral("Jürgen"));
        QCOMPARE(m.values.value(QStringLiteral("Geburtsdatum")).toDate(), QDate(2009, 3, 14));
        // The raw text shows the full ISO date-time written for a date, midnight UTC.
        QCOMPARE(m.raw.value(QStringLiteral("Geburtsdatum")), QStringLiteral("2009-03-14T00:00:00Z"));
        QCOMPARE(m.values.value(QStringLiteral("Strasse")).toString(), QStringLiteral("Große Straße 1"));
        // line breaks and markup survive; a control character XML cannot hold is dropped
        QCOMPARE(m.values.value(QStringLiteral("Bemerkung")).toString(),
                 QStringLiteral("Zeile 1\r\nZeile 2 & <b>Ä"));
        QCOMPARE(m.values.value(QStringLiteral("Stufe")).toInt(), 5);
        QCOMPARE(m.values.value(QStringLiteral("Lernmittelpaket")).toInt(), 2);
        QCOMPARE(m.values.value(QStringLiteral("LMAZahlbetrag")).toInt(), 50);
        QCOMPARE(m.values.value(QStringLiteral("LMATeilnahme")).toBool(), true);
        QCOMPARE(m.raw.value(QStringLiteral("LMABezahlt")), QStringLiteral("false"));
        QCOMPARE(m.values.value(QStringLiteral("EB2Name")).toString(), QStringLiteral("Müller-Lüdenscheidt"));
        QCOMPARE(m.values.value(QStringLiteral("IBAN")).toString(), QStringLiteral("DE02370100500000012345"));
        QCOMPARE(m.bild, photoBytes());
        // The written Base64 is split at line feeds; every line except the last must be exactly 76
        // characters, and the last at most 76.
        const QStringList lines = m.raw.value(QStringLiteral("Bild")).split(u'\n');
        QVERIFY(lines.size() > 1);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(i + 1 == lines.size() ? lines.at(i).size() <= 76 : lines.at(i).size() == 76,
                     qPrintable(lines.at(i)));

        // a pupil with nothing but a name: every element is written, no photo, the zero date
        const ImportedPupil &o = in.pupils.at(2);
        // The pupil with only a name still gets every element in the same order, except Bild,
        // which is left out without a photo.
        QCOMPARE(o.elementOrder, m.elementOrder.mid(0, m.elementOrder.size() - 1));
        QCOMPARE(o.raw.value(QStringLiteral("Geburtsdatum")), QStringLiteral("1899-12-30T00:00:00Z"));
        QVERIFY(!o.values.contains(QStringLiteral("Geburtsdatum")));
        QCOMPARE(o.raw.value(QStringLiteral("Stufe")), QStringLiteral("0"));
        QCOMPARE(o.raw.value(QStringLiteral("LMATeilnahme")), QStringLiteral("false"));
        QCOMPARE(o.raw.value(QStringLiteral("Klasse")), QString());
        QVERIFY(!o.snr.isValid());
        QVERIFY(o.bild.isEmpty());
        // an SNR that is no number is not taken over
        QVERIFY(!in.pupils.at(3).snr.isValid());
    }

    // Only the rows the table's filter leaves are written; with class 5a that is Müller alone.
    void xmlFollowsTheTablesFilter()
    {
        // The filter is a parameterized SQL condition; init clears it before the next test.
        dmData->tbBenutzer->setFilter(QStringLiteral("KLASSE = :k"),
                                      {{QStringLiteral("k"), QStringLiteral("5a")}});
        const QString file = outFile(QStringLiteral("gefiltert.xml"));
        const TExportResult r = WriteSchuelerXML(db(), *dmData->tbBenutzer, file,
                                                 QStringLiteral("QVS Kornalis"), QStringLiteral("1"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportedFile in = readPupilXml(file);
        QCOMPARE(in.pupils.size(), 1);
        QCOMPARE(in.pupils.at(0).values.value(QStringLiteral("Name")).toString(), QStringLiteral("Müller"));
    }

    // ---- pupils as dBase IV

    void dbaseFileHasTheLayoutAndCp850Texts()
    {
        const QString file = outFile(QStringLiteral("schueler.dbf"));
        // The dBase export reads through the module's query, not through the pupil table.
        const TExportResult r = WriteSchuelerDBF(*dmData->QYAuswahl, file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.skipped, qint64(0));
        // The query is closed again after the export.
        QVERIFY(!dmData->QYAuswahl->isOpen());

        const DbfFile d = parseDbf(file);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.version, quint8(0x03));
        QCOMPARE(d.languageDriver, quint8(0x10));
        QVERIFY(d.endMark);
        QStringList layout;
        // Gives the layout as "name type width", with widths only for C, D and L columns, so N
        // columns compare by type; their widths are checked in the loop below.
        for (const DbfColumn &c : d.columns)
            layout << QStringLiteral("%1 %2%3")
                          .arg(QString::fromLatin1(c.name), QChar::fromLatin1(c.type))
                          .arg(c.type == 'C' || c.type == 'D' || c.type == 'L' ? QString::number(c.length)
                                                                               : QString());
        QCOMPARE(layout, (QStringList{QStringLiteral("SID N"),          QStringLiteral("SNR C6"),
                                      QStringLiteral("Name C40"),       QStringLiteral("Vorname C40"),
                                      QStringLiteral("Geschlecht C1"),  QStringLiteral("Gebdatum D8"),
                                      QStringLiteral("Gebort C40"),     QStringLiteral("Staat C4"),
                                      QStringLiteral("Religion C4"),    QStringLiteral("Schulform C6"),
                                      QStringLiteral("Stufe N"),        QStringLiteral("Klasse C8"),
                                      QStringLiteral("Strasse C40"),    QStringLiteral("PLZ C8"),
                                      QStringLiteral("Ort C40"),        QStringLiteral("Ortsteil C40"),
                                      QStringLiteral("Telefon C40"),    QStringLiteral("EMail C40"),
                                      QStringLiteral("EB1Anrede C8"),   QStringLiteral("EB1Name C40"),
                                      QStringLiteral("EB1Vorname C40"), QStringLiteral("EB2Anrede C8"),
                                      QStringLiteral("EB2Name C40"),    QStringLiteral("EB2Vorname C40"),
                                      QStringLiteral("LMPaket N"),      QStringLiteral("LMAZahlung N"),
                                      QStringLiteral("LMATeiln L1"),    QStringLiteral("LMABezahlt L1")}));
        // Every numeric column must have no decimals and room for at least 10 digits.
        for (const DbfColumn &c : d.columns) {
            if (c.type == 'N')
                QVERIFY2(c.decimals == 0 && c.length >= 10, c.name.constData());
        }

        // pupils who have not left, by name; the pupil without a class is there
        QCOMPARE(d.records.size(), 3);
        // Record index first, then the column index in layout order: 0 SID, 1 SNR, 2 Name, 5
        // Gebdatum, and so on.
        auto field = [&](int record, int column) { return d.records.at(record).at(column); };
        QCOMPARE(field(0, 2), padded("M\x81ller", 40)); // CP850: ü = 0x81
        QCOMPARE(field(1, 2), padded("Ohneklasse", 40));
        QCOMPARE(field(2, 2), padded("Zeta", 40));
        // Trimming removes the left padding of the numeric field, so only the digits are compared.
        QCOMPARE(field(0, 0).trimmed(), QByteArray::number(m_mueller));
        QVERIFY(field(0, 0).endsWith(QByteArray::number(m_mueller))); // numbers right-aligned
        QCOMPARE(field(0, 1), QByteArray("123456")); // the pupil number cut to six characters
        QCOMPARE(field(0, 3), padded("J\x81rgen", 40));
        // Dates are written as eight digits, year, month and day.
        QCOMPARE(field(0, 5), QByteArray("20090314"));
        QCOMPARE(field(0, 6), padded("K\x94ln", 40));                     // ö = 0x94
        QCOMPARE(field(0, 12), padded("Gro\xE1\x65 Stra\xE1\x65 1", 40)); // ß = 0xE1
        QCOMPARE(field(0, 10).trimmed(), QByteArray("5"));
        QCOMPARE(field(0, 11), padded("5a", 8));
        QCOMPARE(field(0, 15), padded("", 40)); // Ortsteil stays empty
        QCOMPARE(field(0, 22), padded("M\x81ller-L\x81\x64\x65nscheidt", 40));
        QCOMPARE(field(0, 24).trimmed(), QByteArray("2"));
        QCOMPARE(field(0, 25).trimmed(), QByteArray("50"));
        QCOMPARE(field(0, 26), QByteArray("T"));
        QCOMPARE(field(0, 27), QByteArray("F"));
        // the pupil with nothing set: blank date and numbers, false marks
        QCOMPARE(field(1, 5), QByteArray(8, ' '));
        QCOMPARE(field(1, 10).trimmed(), QByteArray());
        QCOMPARE(field(1, 11), padded("", 8));
        QCOMPARE(field(1, 26), QByteArray("F"));
        QCOMPARE(field(2, 27), QByteArray("T"));
    }

    void dbaseReportNamesDroppedRows_data()
    {
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("tail");
        QTest::newRow("none") << qint64(0) << QStringLiteral("</b>");
        QTest::newRow("one") << qint64(1)
                             << QStringLiteral("</b><br><br>1 Datensatz konnte nicht gespeichert werden.");
        QTest::newRow("some") << qint64(3)
                              << QStringLiteral("</b><br><br>3 Datensätze konnten nicht gespeichert werden.");
    }

    // The report text HTML-escapes the file name, so "a<b>.dbf" is shown as "a&lt;b&gt;.dbf", and
    // gives the folder separately; it ends after the folder when nothing was dropped, and
    // otherwise with a sentence in the singular or plural form.
    void dbaseReportNamesDroppedRows()
    {
        QFETCH(qint64, skipped);
        QFETCH(QString, tail);
        const QString text =
            ExportReportText(TExportKind::SchuelerDBF, QStringLiteral("/daten/a<b>.dbf"), skipped);
        QVERIFY(text.startsWith(QStringLiteral("Eine dBase-Datei mit den Daten wurde gespeichert.<br><br><b>"
                                               "a&lt;b&gt;.dbf</b><br><br>im Ordner<b><br><br><b>/daten")));
        QVERIFY2(text.endsWith(tail), qPrintable(text));
    }

    // ---- Excel sheets

    void pupilSheet()
    {
        const QString file = outFile(QStringLiteral("schueler.xlsx"));
        // The school code is passed in explicitly; the barcode column is built from it.
        const TExportResult r = WriteSchuelerXLSX(*dmData->QYAuswahl, file, m_params.Kennung());
        QVERIFY2(r.ok, qPrintable(r.error));
        const Workbook w = readWorkbook(file);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QCOMPARE(w.sheetNames, QStringList{QStringLiteral("Schülerdaten")});
        // 38 columns are read and the last must be empty, which confirms that exactly 37 headings
        // are written.
        QCOMPARE(w.row(1, 38), (QStringList{QStringLiteral("SID"),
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
                                            QString()}));
        QCOMPARE(w.rowHeights.value(1), 26.25); // 35 pixels

        // rows 2..4: Müller, Ohneklasse, Zeta; the pupil who has left is not there
        QCOMPARE(w.at(QStringLiteral("C2")).value, QStringLiteral("Müller"));
        QCOMPARE(w.at(QStringLiteral("C3")).value, QStringLiteral("Ohneklasse"));
        QCOMPARE(w.at(QStringLiteral("C4")).value, QStringLiteral("Zeta"));
        // No cell in column A of row 5, so there is no fourth data row.
        QVERIFY(!w.cells.contains(QStringLiteral("A5")));

        const SheetCell sid = w.at(QStringLiteral("A2"));
        QVERIFY(sid.number);
        QCOMPARE(sid.value, QString::number(m_mueller));
        // The pupil ID is a number cell in the integer format.
        QCOMPARE(sid.format, QStringLiteral("0"));
        // The sheet keeps the full pupil number, unlike the six characters of the dBase file.
        QCOMPARE(w.at(QStringLiteral("B2")).value, QStringLiteral("1234567"));
        QCOMPARE(w.at(QStringLiteral("F2")).value, QStringLiteral("14.03.2009")); // date as text
        QVERIFY(!w.at(QStringLiteral("F2")).number);
        QCOMPARE(w.at(QStringLiteral("K2")).value, QStringLiteral("5"));
        // A true flag is written as the text "X"; a false one leaves the cell out, as AI2 shows
        // below.
        QCOMPARE(w.at(QStringLiteral("M2")).value, QStringLiteral("X"));
        QCOMPARE(w.at(QStringLiteral("X2")).value, QStringLiteral("01.08.2019"));
        // Letters follow Workbook::columnName: Z is index 25, Abgangdatum; X is 23, Zugangdatum;
        // AF to AK are LM-Paket to Barcode-Nr.
        QVERIFY(!w.cells.contains(QStringLiteral("Z2")));  // no leaving date
        QVERIFY(!w.cells.contains(QStringLiteral("AE2"))); // "Klassenlehrer" stays empty
        QCOMPARE(w.at(QStringLiteral("AF2")).value, QStringLiteral("2"));
        QCOMPARE(w.at(QStringLiteral("AG2")).value, QStringLiteral("50"));
        QCOMPARE(w.at(QStringLiteral("AH2")).value, QStringLiteral("X"));
        QVERIFY(!w.cells.contains(QStringLiteral("AI2")));
        const SheetCell fee = w.at(QStringLiteral("AJ2"));
        QVERIFY(fee.number);
        QCOMPARE(fee.value, QStringLiteral("12.5"));
        QCOMPARE(fee.format, QStringLiteral("#,##0.00"));
        // The barcode text is "307" followed by the pupil ID padded with zeros to six digits; ID 1
        // would give "307000001".
        QCOMPARE(w.at(QStringLiteral("AK2")).value,
                 QStringLiteral("307%1").arg(m_mueller, 6, 10, QLatin1Char('0')));
        // the pupil without anything: no date, no grade, no fee; the fee 0 of Zeta is left out
        QVERIFY(!w.cells.contains(QStringLiteral("F3")));
        QVERIFY(!w.cells.contains(QStringLiteral("K3")));
        QVERIFY(!w.cells.contains(QStringLiteral("AJ4")));
        QCOMPARE(w.at(QStringLiteral("AI4")).value, QStringLiteral("X"));
    }

    void bookingSheet()
    {
        const QString file = outFile(QStringLiteral("buchungen.xlsx"));
        const TExportResult r = WriteBuchungenXLSX(*dmData->QYAuswahl, file);
        QVERIFY2(r.ok, qPrintable(r.error));
        const Workbook w = readWorkbook(file);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QCOMPARE(w.sheetNames, QStringList{QStringLiteral("Buchungen")});
        // 13 columns with the last one empty confirm that there are 12 headings.
        QCOMPARE(
            w.row(1, 13),
            (QStringList{QStringLiteral("ID"), QStringLiteral("Datum"), QStringLiteral("Kategorie"),
                         QStringLiteral("Beleg-Nr"), QStringLiteral("Konto"), QStringLiteral("Buchungstext"),
                         QStringLiteral("E/A"), QStringLiteral("Betrag"), QStringLiteral("Schüler (SID)"),
                         QStringLiteral("Schüler (Name)"), QStringLiteral("Schüler (Vorname)"),
                         QStringLiteral("Schüler (Klasse)"), QString()}));
        // newest first; the booking without a date last
        QCOMPARE(w.at(QStringLiteral("F2")).value, QStringLiteral("Kauf Atlas"));
        QCOMPARE(w.at(QStringLiteral("F3")).value, QStringLiteral("Leihgebühr Müller"));
        QCOMPARE(w.at(QStringLiteral("F4")).value, QStringLiteral("Storniert"));
        QCOMPARE(w.at(QStringLiteral("F5")).value, QStringLiteral("Ohne Datum"));

        // Booking dates, unlike pupil dates, are true date cells: the day serial with a dd.mm.yyyy
        // format.
        const SheetCell date = w.at(QStringLiteral("B2"));
        QVERIFY(date.number);
        QCOMPARE(date.value, serial(QDate(2024, 5, 2)));
        QCOMPARE(date.format, QStringLiteral("dd.mm.yyyy"));
        QVERIFY(!w.cells.contains(QStringLiteral("B5")));
        QCOMPARE(w.at(QStringLiteral("H2")).value, QStringLiteral("-199.99"));
        QCOMPARE(w.at(QStringLiteral("H2")).format, QStringLiteral("#,##0.00"));
        // Compared through shown(), which uses 15 significant digits, so all four decimals must
        // survive.
        QCOMPARE(w.at(QStringLiteral("H3")).shown(), QStringLiteral("12.3456"));
        QVERIFY(!w.cells.contains(QStringLiteral("H4"))); // amount 0
        // the teaching-material account's booking without pupil: SID 0, no names
        QCOMPARE(w.at(QStringLiteral("I2")).value, QStringLiteral("0"));
        QVERIFY(!w.cells.contains(QStringLiteral("J2")));
        QCOMPARE(w.at(QStringLiteral("I4")).value, QStringLiteral("0"));
        QCOMPARE(w.row(3, 12).mid(8), (QStringList{QString::number(m_mueller), QStringLiteral("Müller"),
                                                   QStringLiteral("Jürgen"), QStringLiteral("5a")}));
        QCOMPARE(w.at(QStringLiteral("E3")).value, QStringLiteral("1"));
        QCOMPARE(w.at(QStringLiteral("G3")).value, QStringLiteral("E"));
        QCOMPARE(w.at(QStringLiteral("D3")).value, QStringLiteral("B-Lei"));
    }

    // A date the file format cannot hold as a date (before 1900) must not fail the export.
    void bookingBefore1900IsWrittenAsText()
    {
        // Inserted only for this test and deleted again below, so the other tests see the four
        // bookings from initTestCase.
        const int id = kxrows::booking(QVariant(), QStringLiteral("E"), Money::fromUnits(1), QDate(1850, 1, 1))
                           .set(QStringLiteral("Buchungstext"), "Uralt")
                           .insert(db());
        const QString file = outFile(QStringLiteral("buchungen-alt.xlsx"));
        const TExportResult r = WriteBuchungenXLSX(*dmData->QYAuswahl, file);
        // Deleted before any assertion, so a failing check that returns early still leaves the
        // table as the other tests expect.
        db().execute(QStringLiteral("DELETE FROM Konto WHERE ID = :id"), {{QStringLiteral("id"), id}});
        QVERIFY2(r.ok, qPrintable(r.error));
        const Workbook w = readWorkbook(file);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        // the oldest dated booking comes last before the one without a date
        QCOMPARE(w.at(QStringLiteral("F5")).value, QStringLiteral("Uralt"));
        QCOMPARE(w.at(QStringLiteral("B5")).number, false);
        QCOMPARE(w.at(QStringLiteral("B5")).value, QStringLiteral("01.01.1850"));
    }

    void titleSheet()
    {
        dmData->tbTitel->setIndexName(QStringLiteral("ixTitel"));
        dmData->tbTitel->locateKey(m_titelVoll);
        const QString file = outFile(QStringLiteral("titel.xlsx"));
        const TExportResult r = WriteTitelXLSX(*dmData->tbTitel, file);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The export restores the table's current row after walking it.
        QCOMPARE(dmData->tbTitel->field(QStringLiteral("ID")).asInt(), m_titelVoll);
        const Workbook w = readWorkbook(file);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        QCOMPARE(w.sheetNames, QStringList{QStringLiteral("Titel")});
        QCOMPARE(
            w.row(1, 18),
            (QStringList{QStringLiteral("ID"), QStringLiteral("Systematik"), QStringLiteral("Bestellnummer"),
                         QStringLiteral("Titel"), QStringLiteral("Untertitel"), QStringLiteral("Auflage"),
                         QStringLiteral("Verfasser"), QStringLiteral("Verlag"),
                         QStringLiteral("Beschaffungsart"), QStringLiteral("Schulform"),
                         QStringLiteral("Stufe"), QStringLiteral("Leihdauer"), QStringLiteral("Kaufpreis"),
                         QStringLiteral("Leihgebühr"), QStringLiteral("Gesamtbestand"),
                         QStringLiteral("Ausgeliehen"), QStringLiteral("Bestellmenge"), QString()}));
        // by title: "Atlas" before "Mathematik 5"
        QCOMPARE(w.row(2, 17),
                 (QStringList{QString::number(m_titelLeer), QString(), QString(), QStringLiteral("Atlas"),
                              QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                              QStringLiteral("0"), QString(), QString(), QString(), QString(), QString()}));
        QCOMPARE(w.row(3, 17),
                 (QStringList{QString::number(m_titelVoll), QStringLiteral("MA"), QStringLiteral("978-3-12"),
                              QStringLiteral("Mathematik 5"), QStringLiteral("Übungsheft"),
                              QStringLiteral("3"), QStringLiteral("Gauß"), QStringLiteral("Klett"),
                              QStringLiteral("L"), QStringLiteral("GY"), QStringLiteral("5"),
                              QStringLiteral("2"), QStringLiteral("24.95"), QStringLiteral("8.2345"),
                              QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("5")}));
        QCOMPARE(w.at(QStringLiteral("M3")).format, QStringLiteral("#,##0.00"));
        QCOMPARE(w.at(QStringLiteral("N3")).format, QStringLiteral("#,##0.00"));
        // The stock count uses the integer format; both prices use the money format.
        QCOMPARE(w.at(QStringLiteral("O3")).format, QStringLiteral("0"));
    }

    void titleSheetFollowsTheTablesFilter()
    {
        // ANZ_BESTAND > 0 drops Atlas, whose stock is 0.
        dmData->tbTitel->setFilter(QStringLiteral("ANZ_BESTAND > :n"), {{QStringLiteral("n"), 0}});
        const QString file = outFile(QStringLiteral("titel-gefiltert.xlsx"));
        const TExportResult r = WriteTitelXLSX(*dmData->tbTitel, file);
        QVERIFY2(r.ok, qPrintable(r.error));
        const Workbook w = readWorkbook(file);
        QCOMPARE(w.at(QStringLiteral("D2")).value, QStringLiteral("Mathematik 5"));
        // No cell in column A of row 3, so only one data row was written.
        QVERIFY(!w.cells.contains(QStringLiteral("A3")));
    }

    // Under a locale with a decimal comma (a German desktop) the amounts must still be
    // written with the file format's decimal point.
    void amountsIgnoreTheDecimalCommaOfTheLocale()
    {
        // A temporary locale folder is built because the tests cannot count on a decimal-comma
        // locale being installed.
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        QFile def(locales.filePath(QStringLiteral("komma.def")));
        QVERIFY(def.open(QIODevice::WriteOnly));
        // A locale source that defines only the numeric category, with a comma as decimal point
        // and a period as thousands separator.
        def.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n");
        def.close();
        QProcess localedef;
        // -c makes localedef write its output despite warnings; the ASCII character map keeps the
        // definition small. Without the tool or its output the test is skipped below.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), def.fileName(), QStringLiteral("-f"),
                         QStringLiteral("ANSI_X3.4-1968"), locales.filePath(QStringLiteral("kx_KOMMA"))});
        if (!localedef.waitForFinished(20000) ||
            !QFileInfo::exists(locales.filePath(QStringLiteral("kx_KOMMA"))))
            QSKIP("localedef cannot build a test locale here");
        // Saved so that the environment can be put back after the export; a null value means the
        // variable was not set.
        const QByteArray previousPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        // Copied into a QByteArray because the string setlocale returns may be overwritten by the
        // next setlocale call.
        const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "kx_KOMMA"))
            QSKIP("the test locale cannot be set");
        // Proves that C formatting now uses the comma, so the test really runs under the decimal
        // comma.
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        const bool comma = QByteArray(probe) == "1,50";

        const QString file = outFile(QStringLiteral("komma.xlsx"));
        const TExportResult r = WriteTitelXLSX(*dmData->tbTitel, file);
        // Locale and LOCPATH are restored before any assertion, so a failing check cannot leave
        // the process in the comma locale.
        std::setlocale(LC_NUMERIC, previous.constData());
        if (previousPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", previousPath);
        QVERIFY(comma);
        QVERIFY2(r.ok, qPrintable(r.error));
        const Workbook w = readWorkbook(file);
        QVERIFY2(w.error.isEmpty(), qPrintable(w.error));
        // primary order: "Mathematik 5" in row 2
        QCOMPARE(w.at(QStringLiteral("M2")).value, QStringLiteral("24.95"));
        QCOMPARE(w.at(QStringLiteral("N2")).shown(), QStringLiteral("8.2345"));
    }

    // A workbook that fails keeps the file it was to replace, and leaves nothing behind.
    void failedSheetKeepsTheOldFile()
    {
        // A separate folder, so that the file listing at the end sees only what this test and the
        // writer left in it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("alt.xlsx"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alte Daten");
        }
        TXlsxSheet sheet;
        QVERIFY(sheet.create(file, QStringLiteral("Titel")));
        QVERIFY(sheet.writeText(1, 0, QStringLiteral("neu")));
        // Row 2,000,000 is beyond the row limit of the xlsx format, so the write is refused and
        // the sheet fails.
        QVERIFY(!sheet.writeText(2000000, 0, QStringLiteral("zu viele Zeilen")));
        // After a failed write, finish() must fail too and must not replace the existing file.
        QVERIFY(!sheet.finish());
        QVERIFY(sheet.errorString().contains(QStringLiteral("alt.xlsx")));
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("alte Daten"));
        // Hidden files are listed as well, so no temporary file from the failed sheet may be left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("alt.xlsx")});

        TXlsxSheet badName;
        // A slash is not allowed in a sheet name, so create() fails before any file is touched.
        QVERIFY(!badName.create(file, QStringLiteral("a/b")));
        // A folder that does not exist fails create(), and the error text names the folder.
        QVERIFY(!badName.create(dir.filePath(QStringLiteral("fehlt/x.xlsx")), QStringLiteral("Titel")));
        QVERIFY(badName.errorString().contains(QStringLiteral("Ordner")));
    }

    // ---- the commands of the data module

    void commands_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("fileKind");
        // Each row gives the export kind, the file dialog's heading, its suggested file name and
        // filter, and the heading and file kind named in the final report.
        QTest::newRow("pupils xml") << int(TExportKind::SchuelerXML)
                                    << QStringLiteral("Daten speichern unter...")
                                    << QStringLiteral("Schuelerdaten KOX.xml") << QStringLiteral("*.xml")
                                    << QStringLiteral("Schülerdaten exportiert")
                                    << QStringLiteral("XML-Datei");
        QTest::newRow("pupils dbase")
            << int(TExportKind::SchuelerDBF) << QStringLiteral("Schülerdaten speichern unter...")
            << QStringLiteral("schueler.dbf") << QStringLiteral("*.dbf")
            << QStringLiteral("Schülerdaten exportiert") << QStringLiteral("dBase-Datei");
        QTest::newRow("pupils excel")
            << int(TExportKind::SchuelerXLS) << QStringLiteral("Schülerdaten speichern unter...")
            << QStringLiteral("KOXA_Schülerdaten.xlsx") << QStringLiteral("*.xlsx")
            << QStringLiteral("Schülerdaten exportiert") << QStringLiteral("XLSX-Datei");
        QTest::newRow("bookings") << int(TExportKind::BuchungenXLS)
                                  << QStringLiteral("Buchungen speichern unter...")
                                  << QStringLiteral("KOXA_Buchungen.xlsx") << QStringLiteral("*.xlsx")
                                  << QStringLiteral("Buchungsdaten exportiert")
                                  << QStringLiteral("XLSX-Datei");
        QTest::newRow("titles") << int(TExportKind::TitelXLS) << QStringLiteral("Titel speichern unter...")
                                << QStringLiteral("KOXA_Titel.xlsx") << QStringLiteral("*.xlsx")
                                << QStringLiteral("Titeldaten exportiert") << QStringLiteral("XLSX-Datei");
    }

    void commands()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(QString, heading);
        QFETCH(QString, fileKind);
        TQVDataModuleService service;
        // Maps the row's kind to the service command it runs; each case returns that command's
        // result.
        auto run = [&] {
            switch (TExportKind(kind)) {
            case TExportKind::SchuelerXML:
                return service.DBExportSchuelerToXML();
            case TExportKind::SchuelerDBF:
                return service.DBExportSchuelerToDBF();
            case TExportKind::SchuelerXLS:
                return service.DBExportSchuelerToXLS();
            case TExportKind::BuchungenXLS:
                return service.DBExportBuchungenToXLS();
            case TExportKind::TitelXLS:
                return service.DBExportTitelToXLS();
            }
        };

        QTemporaryDir dir;
        // cancelled: nothing written, nothing shown but the file dialog
        {
            // No answer is typed, so the file dialog counts as cancelled and the command must stop
            // there.
            RecordingPrompts log;
            run();
            QCOMPARE(log.kinds(), QStringList{QStringLiteral("file")});
            const kxtest::Shown &asked = log.shown().at(0);
            QCOMPARE(asked.heading, title);
            // Only the suggested file name is compared; the folder depends on earlier dialogs.
            QCOMPARE(QFileInfo(asked.text).fileName(), fileName);
            QVERIFY2(asked.detail.contains(filter), qPrintable(asked.detail));
        }

        // a name without extension gets the export's one; the report names file and folder
        {
            // An answer without an extension; the command must add the export's extension.
            const QString answer = dir.filePath(QStringLiteral("export"));
            RecordingPrompts log;
            log.type(answer);
            run();
            // The filter minus its leading "*" gives the extension: "*.xml" becomes ".xml", so
            // "export" is written as "export.xml".
            const QString written = answer + filter.mid(1);
            QVERIFY(QFileInfo::exists(written));
            QCOMPARE(log.kinds(), (QStringList{QStringLiteral("file"), QStringLiteral("I")}));
            const kxtest::Shown &report = log.shown().at(1);
            QCOMPARE(report.heading, heading);
            QVERIFY2(report.text.contains(fileKind), qPrintable(report.text));
            QVERIFY(report.text.contains(QFileInfo(written).fileName()));
        }

        // a file that cannot be written is reported as an error
        {
            // The folder "fehlt" is never created, so writing fails and must be reported as an
            // error, with no file left.
            const QString answer = dir.filePath(QStringLiteral("fehlt/export") + filter.mid(1));
            RecordingPrompts log;
            log.type(answer);
            run();
            QCOMPARE(log.kinds(), (QStringList{QStringLiteral("file"), QStringLiteral("E")}));
            QVERIFY(!QFileInfo::exists(answer));
        }

        // without an open school nothing is asked
        {
            RecordingPrompts log;
            // Set back before the assertion, so a failure cannot leave the school marked closed
            // for the next test.
            ProgEnv->DBOpen = false;
            run();
            ProgEnv->DBOpen = true;
            QVERIFY2(log.shown().isEmpty(), qPrintable(log.dump()));
        }
    }

    void dbaseDialogStartsInTheFolderUsedLast()
    {
        QTemporaryDir dir;
        RecordingPrompts log;
        // Three answers for the three file dialogs below, all in the same temporary folder.
        for (int i = 0; i < 3; ++i)
            log.type(dir.filePath(QStringLiteral("s.dbf")));
        dmData->DBExportSchuelerToDBF();
        dmData->DBExportSchuelerToDBF();
        dmData->DBExportSchuelerToXLS();
        QStringList starts;
        for (const kxtest::Shown &s : log.shown()) {
            if (s.kind == QLatin1String("file"))
                starts << QFileInfo(s.text).absolutePath();
        }
        // Each of the three commands shows exactly one file dialog.
        QCOMPARE(starts.size(), 3);
        // The second dBase dialog starts in the folder of the first dBase answer.
        QCOMPARE(starts.at(1), QFileInfo(dir.path()).absoluteFilePath());
        // the others start in the documents folder (the home folder while there is none)
        QCOMPARE(starts.at(2), QFileInfo(GetFileDialogDir()).absoluteFilePath());
    }
};

// Runs the tests with a non-GUI application object, since the exports and the recorded prompts
// need no window system.
QTEST_GUILESS_MAIN(TestDataExports)
#include "tst_dataexports.moc"
