// The booking readers without a database library: text tables, XML and dBase.

#include "base/bookingreader.h"
#include "base/errortexts.h"

#include "base/dbase/dbasefile.h"
#include "base/dbase/dbfcodepage.h"
#include "base/delimitedtext.h"
#include "base/qvdate.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QXmlStreamReader>

#include <algorithm>

IBookingReader::~IBookingReader() = default;

// Trims every text column and cuts it to its staging width; bemerkung is neither trimmed nor cut,
// and dates, amount and IDs are left alone.
void TQVStagedBooking::fitWidths()
{
    auto cut = [](QString &s, int n) {
        s = s.trimmed();
        if (s.size() > n)
            s.truncate(n);
    };
    cut(art, 3);
    cut(vorgang, 4);
    cut(buchungsNr, 16);
    cut(belegNr, 16);
    cut(buchungstext, 180);
    cut(eName, 80);
    cut(vwNr, 12);
    cut(sachkonto, 40);
    cut(unterkonto, 40);
    cut(geldkonto, 40);
    cut(kostenstelle, 40);
    cut(ea, 1);
}

// Zero counts as income: 0,00 gives "E" and stays 0, while -12,50 gives "A" with 12,50.
void KindFromSign(QString &ea, Money &betrag)
{
    ea = betrag.isNegative() ? QStringLiteral("A") : QStringLiteral("E");
    betrag = betrag.abs();
}

namespace {

// The kind as given, in capitals; a kind that is neither "E" nor "A" counts as none and is
// taken from the sign.
void normaliseKind(QString &ea, Money &betrag)
{
    // Case and blanks of a given kind do not matter, so " e " becomes "E"; the amount is then kept
    // as it stands.
    ea = ea.trimmed().toUpper();
    if (ea != QLatin1String("E") && ea != QLatin1String("A"))
        KindFromSign(ea, betrag);
}

bool hasExtension(const QString &fileName, std::initializer_list<const char *> extensions)
{
    // The suffix is the text after the last dot, compared without case, so "Umsatz.CSV" matches
    // "csv"; a name without a dot matches nothing.
    const QString suffix = QFileInfo(fileName).suffix();
    for (const char *e : extensions) {
        if (suffix.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString fileError(const QString &fileName)
{
    return QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(QFileInfo(fileName).fileName());
}

// ---------------------------------------------------------------------------------------------
// Text tables

// An amount of a cell: German number form ("1.234,50", "-12,50"); the plain form "12.50" is
// not read, as the German number form has no decimal point.
Money amountOf(const QString &text)
{
    // Text that does not parse gives a zero amount, which makes read fall back to Soll and Haben
    // or drop the row.
    return Money::parse(text.trimmed()).value_or(Money());
}

class CsvReader : public IBookingReader
{
public:
    QString fileFilter() const override { return QStringLiteral("CSV/TXT-Datendatei (*.txt *.csv)"); }
    bool canRead(const QString &fileName) const override { return hasExtension(fileName, {"csv", "txt"}); }
    TQVBookingReadResult read(const QString &fileName, const TQVReadProgress &progress) override;

private:
    // Column of each alias of a field, in alias order (-1 for aliases the header lacks).
    struct Field
    {
        // There is one entry per alias, in alias order, so the list size always equals the number
        // of aliases.
        QList<int> columns;
        // The value of the line: the cell of the last alias found, even when it is empty.
        QString value(const QStringList &cells) const
        {
            // With aliases Name;Kontoinhaber in columns 0 and 2, the trimmed cell 2 wins even when
            // cell 0 is filled; a line too short for the column gives an empty text.
            QString v;
            for (int c : columns) {
                if (c >= 0)
                    v = c < cells.size() ? cells.at(c).trimmed() : QString();
            }
            return v;
        }
        bool found() const
        {
            return std::any_of(columns.begin(), columns.end(), [](int c) { return c >= 0; });
        }
    };
    // Each alias binds to the first header column equal to it without case; blank header cells
    // never match.
    static Field field(const QStringList &header, const QString &aliases)
    {
        Field f;
        for (const QString &alias : aliases.split(u';')) {
            int found = -1;
            for (int i = 0; i < header.size(); ++i) {
                if (!header.at(i).isEmpty() && header.at(i).compare(alias, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            }
            f.columns << found;
        }
        return f;
    }
};

// The cells of a line, split at ";" and tab; a cell in double quotes stays whole, so a quoted
// "Meier; Hans" is one name and the later columns keep their places.
QStringList splitLine(const QString &line)
{
    const QList<QStringList> records = SplitDelimitedText(line, QStringLiteral(";\t"));
    // An empty line yields no record and so no cells; only the first record is used, since read
    // has already split the file at line ends.
    return records.isEmpty() ? QStringList() : records.first();
}

TQVBookingReadResult CsvReader::read(const QString &fileName, const TQVReadProgress &progress)
{
    TQVBookingReadResult result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = fileError(fileName);
        return result;
    }
    const QString text = DecodeBookingText(file.readAll());
    // Splitting at LF and then dropping a trailing CR treats LF and CRLF files alike. Trailing
    // empty lines are removed so they are not counted as rows; empty lines inside stay and are
    // later skipped for lack of an amount.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // An empty file gives no rows and no error, so the result counts as complete.
    if (lines.isEmpty())
        return result;

    // the header: the first line naming "Betrag" or "Soll"; line 1 when none or the last one
    int headerLine = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String("Betrag")) || lines.at(i).contains(QLatin1String("Soll"))) {
            headerLine = i;
            break;
        }
    }
    if (headerLine == lines.size() - 1)
        headerLine = 0;
    // Only the first 60 header cells are looked at, so a column further right is never bound to a
    // field.
    QStringList header = splitLine(lines.at(headerLine)).mid(0, 60);
    for (QString &h : header)
        h = h.trimmed();
    // When every header cell is blank, this fixed column order is assumed; the header line itself
    // is still not read as data.
    if (std::all_of(header.begin(), header.end(), [](const QString &h) { return h.isEmpty(); }))
        header = QStringList{QStringLiteral("Datum"),        QStringLiteral("Betrag"),
                             QStringLiteral("Kontoinhaber"), QStringLiteral("Buchungstext"),
                             QStringLiteral("Kategorie"),    QStringLiteral("SID")};

    const Field name =
        field(header, QStringLiteral("Name;AgName1;Kontoinhaber;Empfänger;Auftraggeber;Begünstigter / Auftraggeber"));
    const Field datum = field(header, QStringLiteral("Datum;Buchungsdatum;BuchDatum;Buchungstag"));
    const Field betrag = field(header, QStringLiteral("Betrag;OrigBtg;Betrag (€)"));
    const Field soll = field(header, QStringLiteral("Soll"));
    const Field haben = field(header, QStringLiteral("Haben"));
    const Field ea = field(header, QStringLiteral("EA"));
    const Field sid = field(header, QStringLiteral("SID;id"));
    const Field buchungstext = field(header, QStringLiteral("Buchungstext;Umsatzart;Textschl"));
    const Field belegNr = field(header, QStringLiteral("BelegNr;Belegnummer;BuchungsNr"));
    const Field sachkonto = field(header, QStringLiteral("Sachkonto;Kategorie"));
    const Field unterkonto = field(header, QStringLiteral("Unterkonto;Unterkat"));
    const Field kostenstelle = field(header, QStringLiteral("Kostenstelle;Kostenst"));
    const Field geldkonto = field(header, QStringLiteral("Geldkonto"));
    const Field bemerkung = field(header, QStringLiteral("Bemerkung;Buchungsdetails;Verwendungszweck"));
    QList<Field> vwz;
    for (int i = 1; i <= 14; ++i)
        vwz << field(header, QStringLiteral("VWZ%1").arg(i));

    // Lines above the header are neither read nor counted; total counts every line below it, blank
    // ones too, just as sourceRows does.
    const qint64 total = lines.size() - headerLine - 1;
    for (int i = headerLine + 1; i < lines.size(); ++i) {
        ++result.sourceRows;
        if (progress && !progress(result.sourceRows, total)) {
            result.cancelled = true;
            break;
        }
        const QStringList cells = splitLine(lines.at(i));
        TQVStagedBooking b;
        // This is the line number in the file from 1, counting the lines above the header as well.
        b.sourceRow = i + 1;
        b.eName = name.value(cells);
        if (b.eName == QLatin1String("NAME"))
            b.eName.clear(); // a repeated header line
        b.datum = TextToDate(datum.value(cells));
        // the amount: the text before the first blank of "Betrag"; then a debit, then a credit
        b.ea = ea.value(cells);
        // Only the first word of the Betrag cell counts, so "12,50 EUR" reads as 12,50. The EA
        // column is read first so the debit and credit steps below do not overwrite it.
        b.betrag = amountOf(betrag.value(cells).section(u' ', 0, 0, QString::SectionSkipEmpty));
        // Only when Betrag gave nothing is the debit used, without its sign, marking "A" unless EA
        // gave a kind; Haben then does the same with "E". For example, Soll "-20,00" and no EA
        // give 20,00 and "A".
        if (b.betrag.isZero() && soll.found()) {
            b.betrag = amountOf(soll.value(cells)).abs();
            if (!b.betrag.isZero() && b.ea.isEmpty())
                b.ea = QStringLiteral("A");
        }
        if (b.betrag.isZero() && haben.found()) {
            b.betrag = amountOf(haben.value(cells)).abs();
            if (!b.betrag.isZero() && b.ea.isEmpty())
                b.ea = QStringLiteral("E");
        }
        // A kind still empty or unknown comes from the sign: Betrag "-12,50" without EA gives "A"
        // and 12,50.
        normaliseKind(b.ea, b.betrag);
        bool isNumber = false;
        // A SID that is not a whole number above 0 leaves the row without a pupil (-1).
        const int pupil = sid.value(cells).toInt(&isNumber);
        b.benutzerID = isNumber && pupil > 0 ? pupil : -1;
        b.buchungstext = buchungstext.value(cells);
        b.belegNr = belegNr.value(cells);
        b.sachkonto = sachkonto.value(cells);
        b.unterkonto = unterkonto.value(cells);
        b.kostenstelle = kostenstelle.value(cells);
        b.geldkonto = geldkonto.value(cells);
        b.bemerkung = bemerkung.value(cells);
        // The purpose lines replace Bemerkung only when VWZ1 has text; they are joined without a
        // separator, and VWZ2 onward count for nothing when VWZ1 is empty.
        if (!vwz.first().value(cells).isEmpty()) {
            QString joined;
            for (const Field &f : std::as_const(vwz))
                joined += f.value(cells);
            b.bemerkung = joined;
        }
        // Rows without amount, date or name are skipped but stay counted in sourceRows, so the
        // preview can show fewer rows than were read.
        if (b.betrag.isZero() || !IsDateSet(b.datum) || b.eName.isEmpty())
            continue;
        b.fitWidths();
        result.rows << b;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// XML

class XmlReader : public IBookingReader
{
public:
    QString fileFilter() const override { return QStringLiteral("XML-Datendatei (*.xml)"); }
    bool canRead(const QString &fileName) const override { return hasExtension(fileName, {"xml"}); }
    TQVBookingReadResult read(const QString &fileName, const TQVReadProgress &progress) override;
};

// A decimal of the file: the XML form "12.50", or the German form "12,50".
Money xmlAmount(const QString &text)
{
    const QString t = text.trimmed();
    // The plain form is tried first, then the German one; text neither reads gives zero, and a
    // zero amount drops the booking below.
    if (std::optional<Money> m = Money::parsePlain(t))
        return *m;
    return Money::parse(t).value_or(Money());
}

TQVBookingReadResult XmlReader::read(const QString &fileName, const TQVReadProgress &progress)
{
    TQVBookingReadResult result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = fileError(fileName);
        return result;
    }
    QXmlStreamReader xml(&file);
    // A root other than QVS-Brennik, without a parse error, gives an empty but complete result.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("QVS-Brennik")) {
        if (xml.hasError())
            result.error = QStringLiteral("Die XML-Datei ist fehlerhaft: ") + XmlFailureText(xml);
        return result; // another root: nothing to read
    }
    int element = 0;
    // Top-level elements other than Buchungen are skipped whole; several Buchungen sections are
    // all read, and element keeps counting across them.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Buchungen")) {
            xml.skipCurrentElement();
            continue;
        }
        // Every child of Buchungen is taken as one booking, whatever its name.
        while (xml.readNextStartElement()) {
            ++element;
            ++result.sourceRows;
            // The total is passed as 0 because the stream gives no booking count in advance.
            if (progress && !progress(result.sourceRows, 0)) {
                result.cancelled = true;
                return result;
            }
            TQVStagedBooking b;
            b.sourceRow = element;
            QString sid;
            while (xml.readNextStartElement()) {
                const QStringView n = xml.name();
                // Reads the whole child element, including the text of nested elements, and moves
                // past it. Unknown names are read and dropped, and a repeated name overwrites the
                // earlier value.
                const QString v = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (n == QLatin1String("Empfaenger"))
                    b.eName = v;
                else if (n == QLatin1String("Verwendung"))
                    b.buchungstext = v;
                else if (n == QLatin1String("BuchungsNr"))
                    b.buchungsNr = v;
                else if (n == QLatin1String("BelegNr"))
                    b.belegNr = v;
                else if (n == QLatin1String("EA"))
                    b.ea = v;
                else if (n == QLatin1String("Betrag"))
                    b.betrag = xmlAmount(v);
                else if (n == QLatin1String("Buchungsdatum"))
                    b.datum = TextToDate(v.trimmed());
                else if (n == QLatin1String("BelegDatum"))
                    b.belegdatum = TextToDate(v.trimmed());
                else if (n == QLatin1String("SID"))
                    sid = v;
                else if (n == QLatin1String("Bemerkung"))
                    b.bemerkung = v;
                else if (n == QLatin1String("Sachkonto"))
                    b.sachkonto = v;
                else if (n == QLatin1String("Unterkonto"))
                    b.unterkonto = v;
                else if (n == QLatin1String("Geldkonto"))
                    b.geldkonto = v;
                else if (n == QLatin1String("Kostenstelle"))
                    b.kostenstelle = v;
                else if (n == QLatin1String("VWNr"))
                    b.vwNr = v;
            }
            // On a parse error the half-read booking is dropped; the outer readNextStartElement
            // then stops too, and the error is set below.
            if (xml.hasError())
                break;
            bool isNumber = false;
            const int pupil = sid.trimmed().toInt(&isNumber);
            b.benutzerID = isNumber && pupil > 0 ? pupil : -1;
            // Dates IsDateSet rejects become null dates; unlike the other readers, a booking here
            // needs neither a date nor a name, only a non-zero amount.
            if (!IsDateSet(b.datum))
                b.datum = QDate();
            if (!IsDateSet(b.belegdatum))
                b.belegdatum = QDate();
            normaliseKind(b.ea, b.betrag);
            if (b.betrag.isZero())
                continue;
            b.fitWidths();
            result.rows << b;
        }
    }
    if (xml.hasError())
        result.error = QStringLiteral("Die XML-Datei ist fehlerhaft (Buchung %1): %2").arg(element).arg(XmlFailureText(xml));
    return result;
}

// ---------------------------------------------------------------------------------------------
// dBase

class DbfReader : public IBookingReader
{
public:
    QString fileFilter() const override { return QStringLiteral("dBase-Datei (*.dbf)"); }
    bool canRead(const QString &fileName) const override { return hasExtension(fileName, {"dbf"}); }
    TQVBookingReadResult read(const QString &fileName, const TQVReadProgress &progress) override;
};

TQVBookingReadResult DbfReader::read(const QString &fileName, const TQVReadProgress &progress)
{
    TQVBookingReadResult result;
    TDbfReader r;
    if (!r.open(fileName)) {
        result.error = r.errorString();
        return result;
    }
    // Files that do not name their code page come from DOS-era programs: OEM (850).
    if (r.fileCodePage() == 0)
        r.setCodePage(850);
    // Each field is looked up under the program's own dBase name and StarMoney's name, so both
    // kinds of export are read with one set of indexes.
    auto first = [&r](const char *own, const char *starMoney) {
        return r.firstFieldIndex({QString::fromLatin1(own), QString::fromLatin1(starMoney)});
    };
    auto one = [&r](const char *name) { return r.fieldIndex(QString::fromLatin1(name)); };
    const int fName = first("EMPFAENGER", "AgName1");
    const int fVerwendung = one("VERWENDUNG");
    const int fVwz1 = one("VWZ1");
    const int fBetrag = one("BETRAG");
    const int fEA = one("EA");
    const int fDatum = first("DATUM", "BuchDatum");
    const int fBelegNr = one("BELEGNR");
    const int fSID = one("SID");
    const int fSachkonto = first("SACHKONTO", "Kategorie");
    const int fUnterkonto = first("UNTERKONTO", "Unterkat");
    const int fGeldkonto = one("GELDKONTO");
    const int fKostenstelle = first("KSTELLE", "Kostenst");
    QList<int> vwz;
    for (int i = 1; i <= 13; ++i)
        vwz << r.fieldIndex(QStringLiteral("VWZ%1").arg(i));

    // A field the file lacks (index below 0) reads as an empty text.
    auto text = [&r](int f) { return f >= 0 ? r.text(f).trimmed() : QString(); };
    const qint64 total = r.recordCount();
    while (r.next()) {
        ++result.sourceRows;
        if (progress && !progress(result.sourceRows, total)) {
            result.cancelled = true;
            return result;
        }
        TQVStagedBooking b;
        b.sourceRow = int(r.recordNumber()) + 1;
        b.eName = text(fName);
        // Without VERWENDUNG but with VWZ1, the text becomes "*" so the row passes the empty-text
        // check below; with neither field, every row is skipped.
        b.buchungstext = fVerwendung >= 0 ? text(fVerwendung) : (fVwz1 >= 0 ? QStringLiteral("*") : QString());
        b.betrag = fBetrag >= 0 ? r.money(fBetrag).value_or(Money()) : Money();
        b.ea = text(fEA);
        if (fDatum >= 0) {
            const std::optional<QDate> d = r.date(fDatum);
            // When r.date yields no date, the field's text is parsed as a date instead.
            b.datum = d ? *d : TextToDate(text(fDatum));
        }
        b.belegNr = text(fBelegNr);
        bool isNumber = false;
        const int pupil = text(fSID).toInt(&isNumber);
        b.benutzerID = isNumber && pupil > 0 ? pupil : -1;
        b.sachkonto = text(fSachkonto);
        b.unterkonto = text(fUnterkonto);
        b.geldkonto = text(fGeldkonto);
        b.kostenstelle = text(fKostenstelle);
        // The purpose fields are joined untrimmed, so padding blanks between them stay; VWZ2
        // onward are read only when a VWZ1 field exists.
        if (fVwz1 >= 0) {
            for (int f : std::as_const(vwz)) {
                if (f >= 0)
                    b.bemerkung += r.text(f);
            }
        }
        normaliseKind(b.ea, b.betrag);
        // A dBase booking needs name, text, amount and date; a skipped record still counts in
        // sourceRows.
        if (b.eName.isEmpty() || b.buchungstext.isEmpty() || b.betrag.isZero() || !IsDateSet(b.datum))
            continue;
        b.fitWidths();
        result.rows << b;
    }
    // next() also stops at a damaged record; the message names the record after the last one
    // counted.
    if (!r.atEnd() && !r.wasCancelled())
        result.error = QStringLiteral("Datensatz %1: %2").arg(result.sourceRows + 1).arg(r.errorString());
    return result;
}

} // namespace

QString DecodeBookingText(const QByteArray &bytes)
{
    // A byte-order mark decides the encoding and is removed before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d.decode(bytes.mid(2));
    }
    // Stateless makes hasError cover the whole input, so any invalid sequence sends the bytes to
    // Windows-1252. A lone byte 0xFC for ü is one such case, while plain ASCII passes as UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError())
        return asUtf8;
    return dbf::decode(bytes, 1252);
}

// Each call returns a new reader; the readers keep no state, so one reader can read several files.
std::unique_ptr<IBookingReader> CreateCsvBookingReader()
{
    return std::make_unique<CsvReader>();
}

std::unique_ptr<IBookingReader> CreateXmlBookingReader()
{
    return std::make_unique<XmlReader>();
}

std::unique_ptr<IBookingReader> CreateDbfBookingReader()
{
    return std::make_unique<DbfReader>();
}
