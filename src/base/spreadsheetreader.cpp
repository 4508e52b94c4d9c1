/*
 * Reads one sheet of an Excel workbook into rows of cell texts. The first bytes of the file choose
 * the reader: one for the zipped XML format (libzip and QXmlStreamReader) or one for the older
 * binary format (freexl). ReadSpreadsheet is the entry point: it resets the result, picks the
 * reader and wraps any reason in the German message that names the file. Both readers list every
 * sheet in sheetNames, take the sheet whose name matches without regard to case (or else the
 * first), and turn each cell into display text, with dates as dd.MM.yyyy. In the zipped format a
 * number's text comes from the number format code of its cell style; the binary reader uses
 * freexl's own texts, and both cap sizes, rows and columns before storing anything.
 */
#include "base/spreadsheetreader.h"
#include "base/errortexts.h"
#include "base/numberformat.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>

#include <cmath>

#include <freexl.h>
#include <zip.h>

namespace {

// Upper bound on the unpacked size of any one part of a .xlsx archive, checked before the part is
// read into memory; a larger part fails the whole read.
constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
// Row and column limits enforced by cellReference and the <row> reader; a reference beyond them
// counts as damage, not as a cell.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Builds the German message from the bare file name (no folder) and the reason.
QString unreadable(const QString &fileName, const QString &why)
{
    return QStringLiteral("Die Datei \"") + QFileInfo(fileName).fileName() +
           QStringLiteral("\" kann nicht als Excel-Tabelle gelesen werden: ") + why;
}

// A day number of the workbook's date system as text.
QString serialDateText(double serial, bool date1904)
{
    // Values that are not finite, are negative or lie above this bound are shown as plain numbers
    // instead of dates, so addDays never gets an out-of-range day count.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)
        return GeneralNumberText(serial);
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = qint64(std::floor(serial));
    const QDate d = base.addDays(days);
    // The fraction of the day is rounded to whole seconds; a fraction of 0.5 gives 43200, which
    // shows as " 12:00:00" after the date.
    const qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    QString text = d.toString(QStringLiteral("dd.MM.yyyy"));
    // Only a time strictly inside the day is appended, so a whole serial, or a fraction that
    // rounds up to a full 86400, shows the date alone.
    if (seconds > 0 && seconds < 86400)
        text += u' ' + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
    return text;
}

// A day fraction as the time of day; with elapsed hours ("[h]:mm") the hours of the whole span.
QString serialTimeText(double serial, const QString &code)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0)
        return GeneralNumberText(serial);
    // Any '[' anywhere in the code makes it an elapsed-hours format.
    const bool elapsed = code.contains(u'[');
    const qint64 all = std::llround(serial * 86400.0);
    // Example: serial 1.25 gives 108000 seconds; with "[h]:mm" that is "30:00", otherwise the
    // remainder 21600 gives "06:00".
    const qint64 seconds = elapsed ? all : all % 86400;
    QString text = QStringLiteral("%1:%2").arg(seconds / 3600, 2, 10, QLatin1Char('0')).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    // Seconds are shown whenever the code contains an s, in either case, anywhere in it.
    if (code.contains(u's', Qt::CaseInsensitive))
        text += QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// A number cell's text by its format code.
QString cellNumberText(double v, const QString &code, bool date1904)
{
    // Date formats are tested before time formats, so a code that both helpers accept is shown as
    // a date.
    if (IsDateFormatCode(code))
        return serialDateText(v, date1904);
    if (IsTimeFormatCode(code))
        return serialTimeText(v, code);
    return FormatCellNumber(v, code);
}

// "BC12" -> column 54, row 11 (from 0); false for anything else.
bool cellReference(QStringView ref, int &row, int &column)
{
    // Letters are read as a base-26 number with A = 1, so "BC" is 2*26+3 = 55, which is column 54
    // counting from 0.
    qsizetype i = 0;
    qint64 col = 0;
    // Only ASCII letters are taken; the limit check after each letter stops a long run of letters
    // before col can overflow.
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // The reference needs at least one letter and a row number from 1 to kMaxRows, so "12", "A0"
    // and a bare "A" all return false.
    if (i == 0 || !ok || r < 1 || r > kMaxRows)
        return false;
    row = int(r - 1);
    column = int(col - 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// .xlsx

class XlsxArchive
{
public:
    // zip_discard closes an archive opened read-only without writing anything back.
    ~XlsxArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    // On failure m_zip stays null, which the destructor accepts; the libzip error code is not
    // passed on.
    bool open(const QString &fileName, QString *error)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            *error = QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx) oder sie ist beschädigt.");
            return false;
        }
        return true;
    }
    // The part's bytes; false when it is missing (error empty) or cannot be read.
    bool read(const char *name, QByteArray &bytes, QString *error) const
    {
        // Part names are matched without regard to case. A part that is absent, or whose size is
        // unknown, counts as missing: error is cleared so callers can tell it apart from a damaged
        // part.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name, ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            error->clear();
            return false;
        }
        // The size from the archive directory is checked before allocating, so a part that claims
        // more than kMaxPartBytes is refused without being read.
        if (st.size > quint64(kMaxPartBytes)) {
            *error = QStringLiteral("Ein Teil der Arbeitsmappe ist zu groß.");
            return false;
        }
        zip_file_t *f = zip_fopen(m_zip, name, ZIP_FL_NOCASE);
        if (!f) {
            *error = QStringLiteral("Ein Teil der Arbeitsmappe kann nicht gelesen werden.");
            return false;
        }
        bytes.resize(qsizetype(st.size));
        // A part of size zero is not read at all; for any other part, a short read counts as
        // damage.
        const zip_int64_t got = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
        zip_fclose(f);
        if (got != zip_int64_t(st.size)) {
            *error = QStringLiteral("Ein Teil der Arbeitsmappe ist beschädigt.");
            return false;
        }
        return true;
    }

private:
    zip_t *m_zip = nullptr;
};

// Steps through the XML; a document type declaration (and so any entity of it) is refused.
bool readNext(QXmlStreamReader &xml)
{
    // DTD and entity tokens are refused through raiseError, which sets hasError, so every caller's
    // later hasError check reports them as damage.
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::DTD) {
        xml.raiseError(QStringLiteral("DTD nicht erlaubt"));
        return false;
    }
    if (t == QXmlStreamReader::EntityReference) {
        xml.raiseError(QStringLiteral("Entität nicht erlaubt"));
        return false;
    }
    // Returns false at the end of the document as well as on error; callers tell the two apart
    // with hasError.
    return !xml.atEnd() && !xml.hasError();
}

QString xmlError(const QXmlStreamReader &xml)
{
    return QStringLiteral("Die Arbeitsmappe ist beschädigt: ") + XmlFailureText(xml);
}

// The text of an element with runs (<si>, <is>): every <t> below it, phonetic runs left out.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    // The loop ends at the end tag with the same name as the element it was called on, so the
    // caller's reader then stands on </si> or </is>.
    const QString end = xml.name().toString();
    // Depth of open <rPh> elements; a <t> inside them is phonetic and is skipped, even when the
    // elements are nested.
    int depthPh = 0;
    while (readNext(xml)) {
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++depthPh;
            else if (xml.name() == QLatin1String("t") && depthPh == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --depthPh;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// Reads workbook.xml for the sheet list and resolves the chosen sheet's part through the
// relationships. It then loads the shared strings and style codes, and only after that walks the
// sheet's cells, because cell texts depend on both.
bool readXlsx(const QString &fileName, const QString &sheetName, TQVSpreadsheet &out, QString *error)
{
    XlsxArchive zip;
    if (!zip.open(fileName, error))
        return false;
    QByteArray bytes;
    if (!zip.read("xl/workbook.xml", bytes, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx).");
        return false;
    }
    // sheets and the date system
    QList<QPair<QString, QString>> sheets; // name, relation id
    bool date1904 = false;
    {
        QXmlStreamReader xml(bytes);
        while (readNext(xml)) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("sheet")) {
                QString rid;
                // The relation id attribute is found by its local name, so its namespace prefix
                // does not matter; if there are several, the last one wins.
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                }
                sheets.append({xml.attributes().value(QLatin1String("name")).toString(), rid});
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                // Only "1" or "true" switch to the 1904 date system.
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            }
        }
        if (xml.hasError()) {
            *error = xmlError(xml);
            return false;
        }
    }
    if (sheets.isEmpty()) {
        *error = QStringLiteral("Die Arbeitsmappe enthält kein Tabellenblatt.");
        return false;
    }
    for (const auto &s : sheets)
        out.sheetNames << s.first;
    // The first sheet is used when no name is given or none matches; among sheets with equal
    // names, the first one is taken.
    int chosen = 0;
    for (int i = 0; i < sheets.size(); ++i) {
        if (!sheetName.isEmpty() && sheets.at(i).first.compare(sheetName, Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
    }
    // the sheet's part
    QString target;
    // A relationships part that is missing or unreadable does not stop the read: target stays
    // empty and the position-based name below is used.
    if (zip.read("xl/_rels/workbook.xml.rels", bytes, error)) {
        QXmlStreamReader xml(bytes);
        while (readNext(xml)) {
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == sheets.at(chosen).second)
                target = xml.attributes().value(QLatin1String("Target")).toString();
        }
    }
    // Targets that begin with '/' are archive paths; all others are relative to xl/, so
    // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
    if (target.startsWith(u'/'))
        target = target.mid(1);
    else if (!target.isEmpty())
        target = QStringLiteral("xl/") + target;
    // A target that is empty or contains ".." falls back to the sheet's position; the third sheet,
    // for example, gives "xl/worksheets/sheet3.xml".
    if (target.isEmpty() || target.contains(QLatin1String("..")))
        target = QStringLiteral("xl/worksheets/sheet") + QString::number(chosen + 1) + QStringLiteral(".xml");
    // shared strings
    QStringList shared;
    // Shared strings are optional: a missing part leaves the list empty, but a part that exists
    // and cannot be read fails the whole read.
    if (zip.read("xl/sharedStrings.xml", bytes, error)) {
        QXmlStreamReader xml(bytes);
        while (readNext(xml)) {
            // Each <si> is one entry, indexed from 0 in file order, which matches the numbers in
            // cells of type "s".
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                shared << richText(xml);
        }
        if (xml.hasError()) {
            *error = xmlError(xml);
            return false;
        }
    } else if (!error->isEmpty()) {
        return false;
    }
    // styles: the number format code of each cell format
    QStringList styleCodes;
    if (zip.read("xl/styles.xml", bytes, error)) {
        // Custom codes keyed by format id; an xf entry finds only the numFmt entries that come
        // before it in the file.
        QHash<int, QString> customCodes;
        QXmlStreamReader xml(bytes);
        bool inCellXfs = false;
        while (readNext(xml)) {
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("numFmt")) {
                    customCodes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                       xml.attributes().value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    // Each xf inside cellXfs is one style index, in order. Its code is the custom
                    // code for its id if there is one, otherwise the built-in code for that id.
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    styleCodes << customCodes.value(id, BuiltInNumberFormatCode(id));
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        if (xml.hasError()) {
            *error = xmlError(xml);
            return false;
        }
    } else if (!error->isEmpty()) {
        return false;
    }
    // the cells
    if (!zip.read(target.toUtf8().constData(), bytes, error)) {
        // A missing sheet part gets its own message; a part that exists but cannot be read keeps
        // the reason given by the reader.
        if (error->isEmpty())
            *error = QStringLiteral("Das Tabellenblatt fehlt in der Arbeitsmappe.");
        return false;
    }
    QXmlStreamReader xml(bytes);
    // Row for cells that have no reference of their own. Each <row r="..."> with an in-range
    // number sets it; any other value leaves it unchanged.
    int nextRow = 0;
    while (readNext(xml)) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            nextRow = ok && r >= 1 && r <= kMaxRows ? r - 1 : nextRow;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        int row = nextRow;
        int column = -1;
        const QStringView ref = xml.attributes().value(QLatin1String("r"));
        // A cell without an r attribute keeps column -1 and is placed below; an r that cannot be
        // parsed fails the read.
        if (!ref.isEmpty() && !cellReference(ref, row, column)) {
            *error = QStringLiteral("Die Arbeitsmappe ist beschädigt (Zellbezug ") + ref.toString() + u')';
            return false;
        }
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        // A missing s attribute reads as 0, so such a cell uses the first cell format when one
        // exists.
        const int style = xml.attributes().value(QLatin1String("s")).toInt();
        QString value;
        bool haveInline = false;
        // Reads the cell's children up to </c>, taking the <v> value or an inline <is> rich text
        // and passing over any other children.
        while (readNext(xml)) {
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    value = richText(xml);
                    haveInline = true;
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        // A parse error ends the cell loop; it is reported after the loop.
        if (xml.hasError())
            break;
        // A cell without a reference takes the current length of its row as its column, so such
        // cells fill the row left to right.
        if (column < 0) {
            const QStringList &last = row < out.rows.size() ? out.rows.at(row) : QStringList();
            column = int(last.size());
            if (column >= kMaxColumns)
                continue;
        }
        QString text;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.toInt(&ok);
            // A shared-string index that is not a number or is out of range gives empty text, and
            // empty cells are not stored.
            text = ok && i >= 0 && i < shared.size() ? shared.at(i) : QString();
        } else if (type == QLatin1String("inlineStr") || haveInline || type == QLatin1String("str") ||
                   type == QLatin1String("e")) {
            text = value;
        } else if (type == QLatin1String("b")) {
            // A boolean cell becomes "1" only for the value 1 and "0" for anything else.
            text = value.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (type == QLatin1String("d")) {
            // A date cell keeps only its date, as dd.MM.yyyy, and drops the time; text that does
            // not parse stays as written.
            const QDateTime dt = QDateTime::fromString(value.left(19), Qt::ISODate);
            text = dt.isValid() ? dt.date().toString(QStringLiteral("dd.MM.yyyy")) : value;
        } else if (!value.isEmpty()) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok)
                text = value;
            else
                text = cellNumberText(v, style >= 0 && style < styleCodes.size() ? styleCodes.at(style)
                                                                               : QStringLiteral("General"),
                                      date1904);
        }
        // Empty cells add neither rows nor columns, so rows can differ in length and out.rows can
        // end before the last row of the sheet.
        if (text.isEmpty())
            continue;
        // Rows and columns are padded with empty entries so that row and column are valid indexes.
        while (out.rows.size() <= row)
            out.rows.append(QStringList());
        QStringList &cells = out.rows[row];
        while (cells.size() <= column)
            cells.append(QString());
        cells[column] = text;
        nextRow = row + 1;
    }
    if (xml.hasError()) {
        *error = xmlError(xml);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// .xls

class XlsHandle
{
public:
    ~XlsHandle()
    {
        if (handle)
            freexl_close(handle);
    }
    // The freexl handle, filled by freexl_open and closed by the destructor when set.
    const void *handle = nullptr;
};

bool readXls(const QString &fileName, const QString &sheetName, TQVSpreadsheet &out, QString *error)
{
    XlsHandle xls;
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), &xls.handle);
    // A password-protected workbook gets its own reason; any other failure to open is reported as
    // not a workbook or damaged.
    if (rc != FREEXL_OK || !xls.handle) {
        *error = rc == FREEXL_BIFF_OBFUSCATED ? QStringLiteral("Die Arbeitsmappe ist mit einem Kennwort geschützt.")
                                              : QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xls) oder sie ist beschädigt.");
        return false;
    }
    unsigned int count = 0;
    // A sheet count that cannot be fetched, or is zero, means there is no usable sheet; a count
    // above 65535 would not fit the unsigned short loop index.
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 65535) {
        *error = QStringLiteral("Die Arbeitsmappe enthält kein Tabellenblatt.");
        return false;
    }
    unsigned int mode = 0;
    const bool date1904 = freexl_get_info(xls.handle, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK &&
                          mode == FREEXL_BIFF_DATEMODE_1904;
    (void)date1904; // freexl gives dates as texts already
    // Defaults to the first sheet; every sheet's name is listed whether or not it matches.
    unsigned short chosen = 0;
    for (unsigned short i = 0; i < count; ++i) {
        const char *name = nullptr;
        const QString n = freexl_get_worksheet_name(xls.handle, i, &name) == FREEXL_OK && name
                              ? QString::fromUtf8(name)
                              : QString();
        out.sheetNames << n;
        if (!sheetName.isEmpty() && chosen == 0 && n.compare(sheetName, Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle, chosen) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("Das Tabellenblatt kann nicht gelesen werden.");
        return false;
    }
    // Dimensions beyond these bounds are treated as damage before any cell is read.
    if (rows > 65536 || columns > 256) {
        *error = QStringLiteral("Das Tabellenblatt ist beschädigt.");
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        int last = -1;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            QString text;
            // A cell that freexl cannot deliver becomes an empty entry, which keeps the later
            // cells in their columns.
            if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK) {
                cells << text;
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                // Doubles use general number text; this format consults no format code.
                text = GeneralNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                const QString iso = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                const QDate d = QDate::fromString(iso.left(10), QStringLiteral("yyyy-MM-dd"));
                text = d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : iso;
                // A date-time keeps its time after the date unless the time is midnight; an ISO
                // text whose time part is "08:30:00" gives the date, a space and "08:30:00".
                if (v.type == FREEXL_CELL_DATETIME && iso.size() > 11 && iso.mid(11) != QLatin1String("00:00:00"))
                    text += u' ' + iso.mid(11);
                break;
            }
            default:
                break;
            }
            cells << text;
            // last tracks the rightmost non-empty column, and each row is cut after it, so a row
            // with no text becomes an empty list.
            if (!text.isEmpty())
                last = c;
        }
        cells = cells.mid(0, last + 1);
        out.rows << cells;
    }
    // Trailing empty rows are dropped, while empty rows between filled ones stay as empty lists.
    while (!out.rows.isEmpty() && out.rows.constLast().isEmpty())
        out.rows.removeLast();
    return true;
}

} // namespace

bool ReadSpreadsheet(const QString &fileName, const QString &sheetName, TQVSpreadsheet &out, QString *error)
{
    // out is reset first, so nothing from an earlier call survives.
    out = TQVSpreadsheet();
    QString why;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = unreadable(fileName, f.errorString());
        return false;
    }
    // Only the first bytes decide the reader; the file name's extension plays no part.
    const QByteArray magic = f.read(8);
    f.close();
    bool ok = false;
    // A file starting with "PK" goes to the zip reader and the second signature goes to freexl;
    // any other file is refused without opening either library.
    if (magic.startsWith("PK"))
        ok = readXlsx(fileName, sheetName, out, &why);
    else if (magic.startsWith("\xD0\xCF\x11\xE0"))
        ok = readXls(fileName, sheetName, out, &why);
    else
        why = QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe.");
    if (!ok) {
        // On failure only rows are cleared, so sheet names found before the failure stay in out;
        // the readers always receive why and can write their reason without a null check.
        out.rows.clear();
        if (error)
            *error = unreadable(fileName, why);
    }
    return ok;
}
