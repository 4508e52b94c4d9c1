/*
 * Writes and reads DTAUS booking files: a 128-byte record A with the sender, one record C per
 * booking filled out to whole 128-byte blocks, and a 128-byte record E with the count and the sums
 * of accounts, bank codes and cents. On TDtausWriter, start checks the sender and resets the
 * buffer and sums, and add fails unless start succeeded. Each add appends a record C and adds to
 * the sums; finish appends record E. ReadDtaus walks the same offsets through Fields and checks
 * record E against sums it builds itself.
 */
#include "base/dtaus.h"

namespace {

constexpr int kBlock = 128;
// The fixed part of record C fills the first block and 59 bytes of the second. Each extension part
// adds kExtension bytes to the length written in the record's first four bytes.
constexpr int kFixedC = 187;
constexpr int kExtension = 29;
constexpr int kMaxPurposeLines = 14;
constexpr qint64 kMaxCents = 99999999999; // 999.999.999,99

// Appends the number right-aligned in width digits with leading zeros (a longer number keeps
// its leading digits), without a buffer of its own: record C is built for every booking.
void appendDigits(QByteArray &out, qint64 value, int width)
{
    // Digits are collected least significant first. With width 4, 42 gives "0042" and 123456 gives
    // "1234"; a negative value is written as zeros.
    char buf[24];
    int n = 0;
    qint64 v = value < 0 ? 0 : value;
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (n > width) { // too long: the leading digits
        for (int i = 0; i < width; ++i)
            out += buf[n - 1 - i];
        return;
    }
    out.append(width - n, '0');
    while (n > 0)
        out += buf[--n];
}

// The DTAUS character of one letter, 0 when it has none.
char dtausChar(QChar c)
{
    // Lower-case letters are matched through their upper case, so "ä" maps like "Ä" and "b" gives
    // "B".
    const char16_t u = c.toUpper().unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return char(u);
    switch (u) {
    case u' ':
    case u'.':
    case u',':
    case u'&':
    case u'-':
    case u'/':
    case u'+':
    case u'*':
    case u'$':
    case u'%':
        return char(u);
    case u'Ä':
        return 0x5B;
    case u'Ö':
        return 0x5C;
    case u'Ü':
        return 0x5D;
    case u'ß':
    case u'ẞ':
        return 0x7E;
    default:
        return 0;
    }
}

QString checkAccount(const QString &role, qint64 konto, qint64 blz)
{
    if (blz < 10000000 || blz > 99999999)
        return QStringLiteral("Die Bankleitzahl %1 muss aus 8 Ziffern bestehen.").arg(role);
    if (konto < 10 || konto > 9999999999)
        return QStringLiteral("Die Kontonummer %1 muss eine Zahl von 10 bis 9999999999 sein.").arg(role);
    return QString();
}

// Where extension part i (from 0) of record C starts: two parts fit the rest of the second
// block, four each further block.
int partOffset(int i)
{
    if (i < 2)
        return kFixedC + i * kExtension;
    // Parts 0 and 1 start at 187 and 216, part 2 at 256, part 5 at 256 + 3*29 = 343, and part 6 at
    // 384, the start of the fourth block.
    return 2 * kBlock + ((i - 2) / 4) * kBlock + ((i - 2) % 4) * kExtension;
}

// The bytes record C takes in the file: whole blocks.
int physicalSize(int extensions)
{
    // No extension ends at 187, and two end at 216 + 29 = 245; both round up to 256. Three end at
    // 256 + 29 = 285, which takes 384 bytes.
    const int end = extensions == 0 ? kFixedC : partOffset(extensions - 1) + kExtension;
    return (end + kBlock - 1) / kBlock * kBlock;
}

qint64 centsOf(Money m)
{
    return m.rounded(2).raw() / 100;
}

} // namespace

namespace {

// Appends the text in DTAUS characters, cut or filled with blanks to width (0: as long as it is).
void appendText(QByteArray &out, const QString &text, int width)
{
    int written = 0;
    for (QChar c : text) {
        if (width > 0 && written >= width)
            break;
        char d = dtausChar(c);
        // A non-ASCII character without its own DTAUS form is decomposed, so "é" becomes "E"
        // through its base letter. Anything still unmapped is written as a blank.
        if (d == 0 && c.unicode() > 127) {
            // an accented letter: its base letter
            const QString base = QString(c).normalized(QString::NormalizationForm_D);
            d = base.isEmpty() ? 0 : dtausChar(base.at(0));
        }
        out += d ? d : ' ';
        ++written;
    }
    // Width counts characters, each written as one byte, so with width above 0 the result has
    // exactly width bytes.
    if (width > written)
        out.append(width - written, ' ');
}

} // namespace

QByteArray DtausText(const QString &text, int width)
{
    QByteArray out;
    out.reserve(width > 0 ? width : text.size());
    appendText(out, text, width);
    return out;
}

QString DtausDecode(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        switch (b) {
        case 0x5B:
            out += u'Ä';
            break;
        case 0x5C:
            out += u'Ö';
            break;
        case 0x5D:
            out += u'Ü';
            break;
        case 0x7E:
            out += u'ß';
            break;
        default:
            // 0x7F and every byte above it, as well as control bytes, read as "?".
            out += (uchar(b) >= 0x20 && uchar(b) < 0x7F) ? QChar(QLatin1Char(b)) : QChar(u'?');
        }
    }
    return out;
}

QString DtausCheckSender(const TDtausAccount &sender)
{
    // The name is checked after conversion, so a name made only of unmappable characters counts as
    // missing.
    if (DtausText(sender.name).trimmed().isEmpty())
        return QStringLiteral("Der Name des Auftraggebers fehlt.");
    return checkAccount(QStringLiteral("des Auftraggebers"), sender.konto, sender.blz);
}

QString DtausCheckBooking(const TDtausBooking &booking)
{
    if (DtausText(booking.name).trimmed().isEmpty())
        return QStringLiteral("Der Name des Kontoinhabers fehlt.");
    const QString account = checkAccount(QStringLiteral("des Kontoinhabers"), booking.konto, booking.blz);
    if (!account.isEmpty())
        return account;
    if (booking.betrag.isNegative() || centsOf(booking.betrag) > kMaxCents)
        return QStringLiteral("Der Betrag muss zwischen 0,00 und 999.999.999,99 liegen.");
    // A booking can have at most 14 lines: the first goes into the fixed part and the rest into at
    // most 13 extension parts, within the 15 that ReadDtaus accepts.
    if (booking.verwendungszweck.size() > kMaxPurposeLines)
        return QStringLiteral("Es sind höchstens %1 Zeilen Verwendungszweck möglich.").arg(kMaxPurposeLines);
    if (booking.textschluessel.size() != 2 || booking.textschluesselErgaenzung.size() != 3)
        return QStringLiteral("Der Textschlüssel ist ungültig.");
    return QString();
}

bool TDtausWriter::start(TDtausKind kind, const TDtausAccount &sender, const QDate &fileDate)
{
    // A failed start also clears the buffer and sums, so a later add is refused and finish returns
    // record E alone.
    m_error = DtausCheckSender(sender);
    m_started = m_error.isEmpty();
    m_data.clear();
    m_count = 0;
    m_sumCents = m_sumKonto = m_sumBlz = 0;
    if (!m_started)
        return false;
    m_kind = kind;
    m_sender = sender;
    m_senderText = DtausText(sender.name, 27);
    QByteArray a;
    a.reserve(kBlock);
    // Record A is built field by field to exactly 128 bytes. An invalid date gives an empty
    // string, which leftJustified pads to "000000".
    a += "0128A";
    a += kind == TDtausKind::Lastschriften ? "LK" : "GK";
    appendDigits(a, sender.blz, 8);
    a.append(8, '0');
    a += m_senderText;
    a += fileDate.toString(QStringLiteral("ddMMyy")).toLatin1().leftJustified(6, '0', true);
    a.append(4, ' ');
    appendDigits(a, sender.konto, 10);
    a.append(10, '0');
    a.append(15, ' ');
    a.append(8, ' '); // no execution date
    a.append(24, ' ');
    a += '1';
    m_data += a;
    return true;
}

bool TDtausWriter::add(const TDtausBooking &booking)
{
    if (!m_started) {
        m_error = QStringLiteral("Die DTA-Datei wurde nicht begonnen.");
        return false;
    }
    m_error = DtausCheckBooking(booking);
    if (!m_error.isEmpty())
        return false;
    const qint64 cents = centsOf(booking.betrag);
    const QStringList &lines = booking.verwendungszweck;
    // Each line after the first needs one extension part. Three lines give two parts and a length
    // field of 187 + 2*29 = 245.
    const int extensions = lines.isEmpty() ? 0 : int(lines.size()) - 1;
    const qsizetype start = m_data.size();
    QByteArray &c = m_data; // record C goes straight onto the file
    // at() is the offset inside this record C, because m_data already holds record A and the
    // earlier bookings.
    const auto at = [&c, start] { return int(c.size() - start); };
    appendDigits(c, kFixedC + kExtension * extensions, 4);
    c += 'C';
    c.append(8, '0');
    appendDigits(c, booking.blz, 8);
    appendDigits(c, booking.konto, 10);
    c.append(13, '0');
    c += booking.textschluessel.toLatin1();
    c += booking.textschluesselErgaenzung.toLatin1();
    c += ' ';
    c.append(11, '0');
    appendDigits(c, m_sender.blz, 8);
    appendDigits(c, m_sender.konto, 10);
    appendDigits(c, cents, 11);
    c.append(3, ' ');
    appendText(c, booking.name, 27);
    c.append(8, ' ');
    // second block
    c += m_senderText;
    appendText(c, lines.isEmpty() ? QString() : lines.first(), 27);
    c += '1';
    c.append(2, ' ');
    appendDigits(c, extensions, 2);
    for (int i = 1; i < lines.size(); ++i) {
        // After the fixed part at() is 187, so parts 0 and 1 need no padding. Before part 2 at()
        // is 245, and 11 blanks move it to 256.
        c.append(partOffset(i - 1) - at(), ' '); // a part never straddles two blocks
        c += "02";
        appendText(c, lines.at(i), 27);
    }
    // This pads the record to the whole blocks that ReadDtaus derives from the length field.
    c.append(physicalSize(extensions) - at(), ' ');
    ++m_count;
    m_sumCents += cents;
    m_sumKonto += booking.konto;
    m_sumBlz += booking.blz;
    return true;
}

QByteArray TDtausWriter::finish()
{
    QByteArray e;
    e.reserve(kBlock);
    e += "0128E";
    e.append(5, ' ');
    appendDigits(e, m_count, 7);
    e.append(13, '0');
    appendDigits(e, m_sumKonto, 17);
    appendDigits(e, m_sumBlz, 17);
    appendDigits(e, m_sumCents, 13);
    e.append(51, ' ');
    QByteArray out = m_data + e;
    // Further adds are refused until start is called again, and start then clears the buffer.
    m_started = false;
    return out;
}

namespace {

// Reads record fields by position; every read is checked against the record.
class Fields
{
public:
    explicit Fields(QByteArray record) : m_r(std::move(record)) {}
    // A field reaching past the record gives an empty array, which number turns into nullopt and
    // text into an empty string.
    QByteArray raw(int pos, int len) const { return pos + len <= m_r.size() ? m_r.mid(pos, len) : QByteArray(); }
    QString text(int pos, int len) const { return DtausDecode(raw(pos, len)).trimmed(); }
    std::optional<qint64> number(int pos, int len) const
    {
        const QByteArray r = raw(pos, len).trimmed();
        if (r.isEmpty())
            return std::nullopt;
        for (char ch : r) {
            // Only digits are accepted after blanks are trimmed, so a sign or an inner blank makes
            // the field unreadable.
            if (ch < '0' || ch > '9')
                return std::nullopt;
        }
        bool ok = false;
        const qint64 v = r.toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }

private:
    QByteArray m_r;
};

} // namespace

TDtausFile ReadDtaus(const QByteArray &data)
{
    TDtausFile f;
    qsizetype pos = 0;
    auto skipBreaks = [&] {
        while (pos < data.size() && (data.at(pos) == '\r' || data.at(pos) == '\n'))
            ++pos;
    };
    auto fail = [&](const QString &why) {
        f.error = why;
        return f;
    };
    // Line breaks between records are skipped, so a file with a break after each record reads the
    // same as one without.
    skipBreaks();
    if (data.size() - pos < kBlock || data.mid(pos, 5) != "0128A")
        return fail(QStringLiteral("Die Datei beginnt nicht mit einem DTAUS-Datensatz A."));
    const Fields a(data.mid(pos, kBlock));
    const QByteArray kind = a.raw(5, 2);
    if (kind.size() != 2 || (kind.at(0) != 'L' && kind.at(0) != 'G') || kind.at(1) != 'K')
        return fail(QStringLiteral("Unbekannte Auftragsart \"%1\" im Datensatz A.").arg(QString::fromLatin1(kind)));
    f.kind = kind.at(0) == 'L' ? TDtausKind::Lastschriften : TDtausKind::Ueberweisungen;
    f.sender.blz = a.number(7, 8).value_or(0);
    f.sender.name = a.text(23, 27);
    f.date = QDate::fromString(QString::fromLatin1(a.raw(50, 6)), QStringLiteral("ddMMyy"));
    // Qt reads a two-digit year as 1900 to 1999, so years below 80 move a century on: "010125"
    // gives 1 January 2025.
    if (f.date.isValid() && f.date.year() < 1980)
        f.date = f.date.addYears(100);
    f.sender.konto = a.number(60, 10).value_or(0);
    pos += kBlock;

    qint64 sumCents = 0;
    qint64 sumKonto = 0;
    qint64 sumBlz = 0;
    for (;;) {
        skipBreaks();
        if (data.size() - pos < 5)
            return fail(QStringLiteral("Die Datei endet ohne den Datensatz E."));
        const char type = data.at(pos + 4);
        if (type == 'E') {
            if (data.size() - pos < kBlock)
                return fail(QStringLiteral("Der Datensatz E ist unvollständig."));
            const Fields e(data.mid(pos, kBlock));
            const std::optional<qint64> count = e.number(10, 7);
            // The count is stored even when the checks below fail, so f carries the count that
            // record E states.
            if (count)
                f.trailerCount = int(*count);
            if (!count || *count != f.bookings.size() || e.number(30, 17).value_or(-1) != sumKonto ||
                e.number(47, 17).value_or(-1) != sumBlz || e.number(64, 13).value_or(-1) != sumCents)
                return fail(QStringLiteral("Die Kontrollsummen im Datensatz E stimmen nicht mit den Buchungen überein."));
            return f;
        }
        if (type != 'C')
            return fail(QStringLiteral("Unbekannter Datensatz nach Buchung %1.").arg(f.bookings.size()));
        const std::optional<qint64> length = Fields(data.mid(pos, 4)).number(0, 4);
        // The length must be 187 plus a whole number of 29-byte parts, at most 15. For example,
        // 216 means one part, and 215 is refused.
        if (!length || *length < kFixedC || (*length - kFixedC) % kExtension != 0 ||
            (*length - kFixedC) / kExtension > 15)
            return fail(QStringLiteral("Ungültige Satzlänge in Buchung %1.").arg(f.bookings.size() + 1));
        const int extensions = int((*length - kFixedC) / kExtension);
        const qsizetype size = physicalSize(extensions);
        if (data.size() - pos < size)
            return fail(QStringLiteral("Buchung %1 ist unvollständig.").arg(f.bookings.size() + 1));
        const QByteArray record = data.mid(pos, size);
        const Fields c(record);
        TDtausBooking b;
        b.blz = c.number(13, 8).value_or(0);
        b.konto = c.number(21, 10).value_or(0);
        b.textschluessel = QString::fromLatin1(c.raw(44, 2));
        b.textschluesselErgaenzung = QString::fromLatin1(c.raw(46, 3));
        const std::optional<qint64> cents = c.number(79, 11);
        if (!cents)
            return fail(QStringLiteral("Ungültiger Betrag in Buchung %1.").arg(f.bookings.size() + 1));
        b.betrag = Money::fromCents(*cents);
        b.name = c.text(93, 27);
        b.verwendungszweck << c.text(155, 27);
        // The part count stored at offset 185 must agree with the count derived from the length
        // field.
        if (c.number(185, 2).value_or(-1) != extensions)
            return fail(QStringLiteral("Die Zahl der Erweiterungsteile in Buchung %1 stimmt nicht.")
                            .arg(f.bookings.size() + 1));
        for (int i = 0; i < extensions; ++i) {
            const int at = partOffset(i);
            const QByteArray partKind = c.raw(at, 2);
            const QString text = c.text(at + 2, 27);
            // Part "02" adds a purpose line, "01" continues the name, and "03" is passed over; any
            // other kind fails the read.
            if (partKind == "02")
                b.verwendungszweck << text;
            else if (partKind == "01")
                b.name = QString(b.name + u' ' + text).trimmed();
            else if (partKind != "03")
                return fail(QStringLiteral("Unbekannter Erweiterungsteil in Buchung %1.").arg(f.bookings.size() + 1));
        }
        sumCents += *cents;
        sumKonto += b.konto;
        sumBlz += b.blz;
        f.bookings << b;
        // pos advances by the physical size rather than the length field, because each record C
        // fills whole blocks.
        pos += size;
    }
}
