/*
 * Reads and writes dBase tables with their memo files. TDbfReader::open checks the header and
 * field descriptors and finds the memo file beside the table. next() then steps through the
 * records one at a time, and every accessor converts the current record's bytes by field type.
 * Numbers pass through an exact decimal (parseDecimal, toScaled) and are not converted through
 * floating point. TDbfWriter::create checks a field list and writes a provisional header; the
 * set... calls fill one record buffer, postRecord appends it, and finish writes the real record
 * count and commits table and memo file together. TDbfNameIndex gives both sides case-insensitive
 * field lookup.
 */
#include "base/dbase/dbasefile.h"

#include "base/dbase/dbfcodepage.h"
#include "base/diskfull.h"
#include "base/errortexts.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

#include <cmath>
#include <limits>

namespace {

// The header holds 32 fixed bytes, one 32-byte descriptor per field and the 0x0D end mark, so its
// length is 32 + 32 × fields + 1.
constexpr int kFileHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kFieldListEnd = 0x0D;
constexpr char kEndOfFile = 0x1A;
// Memo blocks are written in 512-byte units, and block 0 holds the memo file's header; the reader
// also treats this as the least start of a dBase memo.
constexpr int kDbtBlockSize = 512;
// With 255 fields the header length is 32 + 32 × 255 + 1 = 8193, inside its 16-bit header field.
constexpr int kMaxWriteFields = 255;
// Records are collected until at least this many bytes are pending, so a chunk can be larger by up
// to one record.
constexpr qsizetype kWriteChunk = 64 * 1024; // records are handed to the file in chunks

using Int128 = __int128;

// Why a file of the writer failed, for the writer's messages (a full disk names the folder).
QString reasonOf(const TQVFileWriter &file)
{
    return file.reasonText();
}

QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// A decimal number read from text: mantissa × 10^exponent.
struct Decimal
{
    // parseDecimal admits at most 36 significant digits, so a mantissa below 10^36 can be
    // multiplied by 10 once more inside 128 bits before toScaled checks the range.
    Int128 mantissa = 0;
    int exponent = 0;
};

bool isBlank(char c)
{
    // NUL bytes count as padding, the same as spaces.
    return c == ' ' || c == '\0';
}

// Plain decimal text as dBase writes it: blanks around, optional sign, digits with one
// decimal point (a comma is taken too), optional exponent. Nothing else.
std::optional<Decimal> parseDecimal(const char *p, qsizetype n)
{
    // Blanks are stripped from both ends before parsing. " -12,50 " gives mantissa -1250 and
    // exponent -2; "." or an empty text gives no value.
    qsizetype i = 0;
    while (i < n && isBlank(p[i]))
        ++i;
    while (n > i && isBlank(p[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    Decimal d;
    int digits = 0;      // all digits seen
    // Leading zeros are not counted: "0007" has one significant digit, while "7.000" has four.
    int significant = 0; // digits counted into the mantissa after leading zeros
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (d.mantissa != 0 || c != '0')
                ++significant;
            // Stops before the mantissa could leave the range that toScaled relies on.
            if (significant > 36)
                return std::nullopt;
            d.mantissa = d.mantissa * 10 + (c - '0');
            // Each digit after the point lowers the exponent by one, so "1.25" is 125 × 10^-2.
            if (point)
                --d.exponent;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Text after the digits is accepted only as an exponent: "1.5e3" gives mantissa 15 and
    // exponent 2. Trailing letters or a bare "e" give no value.
    if (i < n) {
        if (p[i] != 'e' && p[i] != 'E')
            return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < n && (p[i] == '-' || p[i] == '+')) {
            expNegative = p[i] == '-';
            ++i;
        }
        int exp = 0;
        int expDigits = 0;
        for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
            // Four exponent digits at most (up to 9999) keep the sum with the point's exponent far
            // from int overflow.
            if (++expDigits > 4)
                return std::nullopt;
            exp = exp * 10 + (p[i] - '0');
        }
        if (expDigits == 0 || i != n)
            return std::nullopt;
        d.exponent += expNegative ? -exp : exp;
    }
    if (negative)
        d.mantissa = -d.mantissa;
    return d;
}

// Called only with k up to 38; 10^38 still fits a signed 128-bit integer.
Int128 pow10(int k)
{
    Int128 r = 1;
    while (k-- > 0)
        r *= 10;
    return r;
}

// value × 10^scale as a whole number, rounded; no value when out of the 64-bit range.
std::optional<qint64> toScaled(const Decimal &d, int scale, RoundingMode mode)
{
    if (d.mantissa == 0)
        return 0;
    // shift is the power of ten still to apply. For 1.25 (125, -2) at scale 1, the shift is -1.
    const int shift = d.exponent + scale;
    const Int128 limit = std::numeric_limits<qint64>::max();
    Int128 v = d.mantissa;
    // After each multiplication the value is checked against the 64-bit range, so a large exponent
    // such as 1e9999 stops within about 19 steps.
    if (shift >= 0) {
        for (int k = 0; k < shift; ++k) {
            v *= 10;
            if (v > limit || v < -limit - 1)
                return std::nullopt;
        }
    } else {
        const int k = -shift;
        if (k > 38)
            return 0; // |mantissa| < 10^36 is far below half of 10^k
        const Int128 div = pow10(k);
        Int128 q = v / div;
        const Int128 r = v % div;
        // The remainder is compared as twice its absolute value, so exactly half is found without
        // fractions.
        const Int128 twice = (r < 0 ? -r : r) * 2;
        bool away = twice > div;
        // For 125 at shift -1: q = 12, r = 5 and twice equals 10, a tie. HalfEven keeps 12, since
        // 12 is even; HalfAwayFromZero gives 13, and for -125 it gives -13.
        if (twice == div)
            away = mode == RoundingMode::HalfAwayFromZero || (q % 2 != 0);
        if (away)
            q += v < 0 ? -1 : 1;
        v = q;
    }
    if (v > limit || v < -limit - 1)
        return std::nullopt;
    return qint64(v);
}

// The shortest text of the double gives the digits a person sees: 0.1 becomes "0.1", mantissa 1
// and exponent -1, rather than its binary expansion. Infinity and NaN give no value.
std::optional<Decimal> decimalOfDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return parseDecimal(text.constData(), text.size());
}

// Strips blanks (spaces and NULs) from both ends without copying the bytes.
QByteArrayView trimmedBytes(QByteArrayView bytes)
{
    qsizetype b = 0;
    qsizetype e = bytes.size();
    while (b < e && isBlank(bytes[b]))
        ++b;
    while (e > b && isBlank(bytes[e - 1]))
        --e;
    return bytes.sliced(b, e - b);
}

QByteArrayView rightTrimmedBytes(QByteArrayView bytes)
{
    qsizetype e = bytes.size();
    while (e > 0 && isBlank(bytes[e - 1]))
        --e;
    return bytes.first(e);
}

// Callers pass ASCII digits only; parseDbfDate checks this beforehand.
int digitsValue(QByteArrayView t)
{
    int v = 0;
    for (char c : t)
        v = v * 10 + (c - '0');
    return v;
}

// A date field must hold exactly eight digits after trimming: "20211215" gives 15.12.2021, while
// "2021121" or blanks give no date.
std::optional<QDate> parseDbfDate(QByteArrayView raw)
{
    const QByteArrayView t = trimmedBytes(raw);
    if (t.size() != 8)
        return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const QDate date(digitsValue(t.first(4)), digitsValue(t.sliced(4, 2)), digitsValue(t.sliced(6, 2)));
    // Rejects impossible dates such as "20210230" and years below 1, which include "00000000".
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    return date;
}

// Writes the decimal digits of v right-aligned, ending just before `end`; returns the start.
char *writeDigits(char *end, quint64 v, int minDigits = 1)
{
    // Fills from the right: writeDigits(buf + 4, 2021, 4) writes "2021" into buf[0..3], and
    // writeDigits(buf + 6, 5, 2) writes "05".
    char *p = end;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
        --minDigits;
    } while (v != 0 || minDigits > 0);
    return p;
}

// A fold of one UTF-16 unit that agrees with the case-insensitive comparison of QString.
inline char16_t foldUnit(char16_t c)
{
    // ASCII gets a fast path; other units are folded one UTF-16 unit at a time, so surrogate
    // halves are left as they are.
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

bool sameFolded(QStringView a, QStringView b)
{
    // Names of different length never match, because a fold maps one unit to one unit.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && foldUnit(a[i].unicode()) != foldUnit(b[i].unicode()))
            return false;
    }
    return true;
}

size_t foldedHash(QStringView name)
{
    // An xor-and-multiply hash over the folded units, so names that sameFolded treats as equal
    // also hash equal, which TDbfNameIndex::find relies on.
    size_t h = 1469598103934665603ull;
    for (QChar ch : name) {
        h ^= foldUnit(ch.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

std::optional<bool> parseLogical(char c)
{
    // Both the T/F and the Y/N spellings are accepted in either case; "?" and anything else give
    // no value.
    switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return std::nullopt;
    }
}

TDbfType typeOfCode(char code, bool foxPro)
{
    // The enum's values are the type code letters themselves, which is why the writer stores
    // char(f.type) as the type code.
    switch (code) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
        return TDbfType(code);
    case 'I':
    case 'Y':
    case 'B':
    case 'T':
        // These codes are taken only in FoxPro tables; elsewhere they are read as Other, which
        // text() decodes like a character field.
        return foxPro ? TDbfType(code) : TDbfType::Other;
    default:
        return TDbfType::Other;
    }
}

// The companion file of fileName with the extension ext (".dbt", ".fpt"), found without
// regard to letter case; empty when there is none.
QString findCompanionBeside(const QString &fileName, const QString &ext)
{
    const QFileInfo info(fileName);
    const QString wanted = info.completeBaseName() + ext;
    const QString exact = info.dir().filePath(wanted);
    // The exact name is tried first, so a matching companion needs no scan of the folder.
    if (QFileInfo::exists(exact))
        return exact;
    // Otherwise the first entry whose name equals the wanted one without regard to case is taken,
    // in the order entryList gives, hidden files included.
    const QStringList entries = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return info.dir().filePath(entry);
    }
    return QString();
}

// The companion file of a table: beside the real table when the name is a symbolic link (or a
// chain of them), where our writer puts it, else beside the name as given.
QString findCompanion(const QString &fileName, const QString &ext)
{
    // The writer puts the memo file beside the link chain's end, so that is searched first.
    const QString real = LinkChainEnd(fileName);
    const QString beside = findCompanionBeside(real, ext);
    // When the name is no link (its real path is its own absolute path), a miss is final and the
    // same folder is not searched twice.
    if (!beside.isEmpty() || real == QFileInfo(fileName).absoluteFilePath())
        return beside;
    return findCompanionBeside(fileName, ext);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDbfNameIndex

void TDbfNameIndex::build(const QList<TDbfField> &fields)
{
    // The table has a power-of-two size of at least 8 and at least twice the field count, so it is
    // never more than half full and every probe reaches an empty slot.
    size_t size = 8;
    while (size < size_t(fields.size()) * 2)
        size *= 2;
    clear();
    m_slots.assign(size, 0);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // A name equal to an earlier one without regard to case is left out, so lookups give the
        // first field of that name.
        if (find(QStringView(fields.at(i).name), fields) >= 0)
            continue; // the first of equal names wins
        // Linear probing: a taken slot moves the search to the next one, wrapping around by the
        // mask.
        size_t slot = foldedHash(fields.at(i).name) & (size - 1);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & (size - 1);
        // Slots hold the field index plus 1, so 0 marks an empty slot.
        m_slots[slot] = int(i) + 1;
    }
}

int TDbfNameIndex::find(QStringView name, const QList<TDbfField> &fields) const
{
    // Before build() has run, or after clear(), every lookup fails.
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    // Probing stops at the first empty slot, which build() guarantees exists.
    for (size_t slot = foldedHash(name) & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const int i = m_slots[slot] - 1;
        if (sameFolded(fields.at(i).name, name))
            return i;
    }
    return -1;
}

int TDbfNameIndex::remember(Seen &seen, const QString &name, const QList<TDbfField> &fields) const
{
    // Stores the asked name with its result (-1 when none) in the given entry.
    const int index = find(QStringView(name), fields);
    seen.name = name;
    seen.index = index;
    return index;
}

void TDbfNameIndex::clear()
{
    // Also resets every cached Seen entry, so no cached index outlives the field list it came
    // from.
    m_slots.clear();
    for (Seen &seen : m_seen)
        seen = Seen();
}

// ---------------------------------------------------------------------------------------------
// TDbfField

TDbfField TDbfField::character(const QString &name, int length)
{
    // Offset and typeCode are set by TDbfWriter::create from the field's place and type; decimals
    // are forced to 0 there for character fields.
    return TDbfField{name, TDbfType::Character, length, 0, 'C', 0};
}

TDbfField TDbfField::numeric(const QString &name, int length, int decimals)
{
    return TDbfField{name, TDbfType::Numeric, length, decimals, 'N', 0};
}

TDbfField TDbfField::floating(const QString &name, int length, int decimals)
{
    return TDbfField{name, TDbfType::Float, length, decimals, 'F', 0};
}

TDbfField TDbfField::date(const QString &name)
{
    // The writer fixes lengths for dates (8 digits, YYYYMMDD), logicals (1) and memos (10),
    // whatever the field says.
    return TDbfField{name, TDbfType::Date, 8, 0, 'D', 0};
}

TDbfField TDbfField::logical(const QString &name)
{
    return TDbfField{name, TDbfType::Logical, 1, 0, 'L', 0};
}

TDbfField TDbfField::memo(const QString &name)
{
    // A memo field holds the number of its first memo block as right-aligned decimal text.
    return TDbfField{name, TDbfType::Memo, 10, 0, 'M', 0};
}

// ---------------------------------------------------------------------------------------------
// TDbfReader

TDbfReader::TDbfReader() = default;

TDbfReader::~TDbfReader()
{
    // Closes both files and resets the table's state.
    close();
}

bool TDbfReader::fail(const QString &message)
{
    // Stores the message for errorString() and returns false, so callers can write "return
    // fail(...)".
    m_error = message;
    return false;
}

bool TDbfReader::open(const QString &fileName)
{
    // A reader can be reopened; the previous table's state is dropped first, while the code page
    // override, the deleted-records choice and the progress callback carry over.
    close();
    // Set before any check, so fileName() names the table even when opening fails.
    m_fileName = fileName;
    const QString name = shown(fileName);
    m_file.setFileName(fileName);
    if (!QFileInfo(fileName).isFile())
        return fail(QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(name));
    if (!m_file.open(QIODevice::ReadOnly)) {
        return fail(FileFailureText(m_file));
    }
    // Errors found after the file was opened close it again, so isOpen() is false after every
    // failed open.
    const auto failClosed = [this](const QString &message) {
        close();
        return fail(message);
    };
    const qint64 fileSize = m_file.size();
    const QByteArray head = m_file.read(kFileHeaderSize);
    if (head.size() < kFileHeaderSize) {
        return failClosed(
            QStringLiteral("Die Datei \"%1\" ist keine dBase-Datei: sie ist kürzer als ein Dateikopf.")
                .arg(name));
    }
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    // Only the listed versions are accepted; FoxPro versions change how types, memo pointers and
    // the memo file are read.
    m_version = h[0];
    switch (m_version) {
    case 0x03: // dBase III/IV without memo
    case 0x83: // dBase III with memo
    case 0x8B: // dBase IV with memo
        break;
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with auto-increment fields
    case 0xF5: // FoxPro 2 with memo
        m_foxPro = true;
        break;
    default:
        return failClosed(QStringLiteral("Die Datei \"%1\" hat das unbekannte dBase-Format 0x%2 und kann "
                                         "nicht gelesen werden.")
                              .arg(name)
                              .arg(m_version, 2, 16, QLatin1Char('0')));
    }
    // The year byte counts from 1900: a byte of 121 gives 2021.
    m_lastUpdate = QDate(1900 + h[1], h[2], h[3]);
    // Little-endian: the 32-bit record count at 4, the 16-bit header length at 8, the 16-bit
    // record length at 10.
    m_recordCount = qFromLittleEndian<quint32>(h + 4);
    m_headerLength = qFromLittleEndian<quint16>(h + 8);
    m_recordLength = qFromLittleEndian<quint16>(h + 10);
    m_languageDriver = h[29];
    // FoxPro tables mark a memo file in bit 0x02 of byte 28.
    const bool foxMemoFlag = (h[28] & 0x02) != 0;

    const QString damaged = QStringLiteral("Die dBase-Datei \"%1\" ist beschädigt: %2").arg(name);
    // The header must hold at least the 32 fixed bytes and the end mark.
    if (m_headerLength < kFileHeaderSize + 1)
        return failClosed(damaged.arg(QStringLiteral("der Dateikopf ist zu kurz.")));
    if (m_headerLength > fileSize)
        return failClosed(damaged.arg(QStringLiteral("der Dateikopf ist länger als die Datei.")));
    if (m_recordLength < 1)
        return failClosed(damaged.arg(QStringLiteral("die Datensatzlänge ist ungültig.")));

    // Field descriptors up to the 0x0D mark (or the end of the header in files that lack it).
    const QByteArray rest = m_file.read(m_headerLength - kFileHeaderSize);
    if (rest.size() != m_headerLength - kFileHeaderSize)
        return failClosed(damaged.arg(QStringLiteral("der Dateikopf kann nicht gelesen werden.")));
    int pos = 0;
    int offset = 1; // byte 0 of a record is the deleted flag
    while (pos < rest.size() && rest[pos] != kFieldListEnd) {
        if (pos + kDescriptorSize > rest.size())
            return failClosed(damaged.arg(QStringLiteral("die Feldliste ist unvollständig.")));
        const auto *fd = reinterpret_cast<const uchar *>(rest.constData() + pos);
        // Names take 11 bytes, cut at the first NUL and trimmed; they stay raw bytes until
        // decodeNames decodes them in the chosen code page.
        QByteArray rawName(reinterpret_cast<const char *>(fd), 11);
        const qsizetype nul = rawName.indexOf('\0');
        if (nul >= 0)
            rawName.truncate(nul);
        rawName = trimmedBytes(rawName).toByteArray();
        TDbfField field;
        field.typeCode = char(fd[11]);
        field.type = typeOfCode(field.typeCode, m_foxPro);
        field.length = fd[16];
        field.decimals = fd[17];
        // A length byte of 44 (0x2C) with decimals 1 gives 44 + 256 = 300 characters.
        if (field.type == TDbfType::Character && field.decimals != 0) {
            // Clipper and FoxPro keep the high byte of long text fields in the decimals.
            field.length += field.decimals * 256;
            field.decimals = 0;
        }
        field.offset = offset;
        // FoxPro system fields (bit 0x01 of the flags byte) still take room in the record, so the
        // offset moves past them, but they are not listed.
        const bool systemField = m_foxPro && (fd[18] & 0x01) != 0;
        // A zero length is refused for system fields too.
        if (field.length == 0) {
            return failClosed(damaged.arg(
                QStringLiteral("das Feld \"%1\" hat die Länge 0.").arg(QString::fromLatin1(rawName))));
        }
        if (rawName.isEmpty() && !systemField)
            return failClosed(damaged.arg(QStringLiteral("ein Feld hat keinen Namen.")));
        // Offsets start at 1, after the deleted flag, and each field must end within the record
        // length.
        offset += field.length;
        if (offset > m_recordLength) {
            return failClosed(damaged.arg(QStringLiteral("die Felder sind länger als die Datensätze.")));
        }
        if (!systemField) {
            m_fields.append(field);
            m_rawNames.append(rawName);
        }
        pos += kDescriptorSize;
    }
    if (m_fields.isEmpty())
        return failClosed(QStringLiteral("Die dBase-Datei \"%1\" enthält keine Felder.").arg(name));
    // Field names are decoded only after all descriptors are read, so setCodePage can decode them
    // again later.
    decodeNames();

    // Extra bytes after the last record, such as the end mark, are ignored by the division: 1000
    // bytes, header 98 and record length 50 give 902 / 50 = 18 records.
    const qint64 available = (fileSize - m_headerLength) / m_recordLength;
    if (m_recordCount > available) {
        return failClosed(QStringLiteral("Die dBase-Datei \"%1\" ist unvollständig: der Dateikopf nennt %2 "
                                         "Datensätze, die Datei enthält nur %3.")
                              .arg(name)
                              .arg(m_recordCount)
                              .arg(available));
    }

    // Memo file.
    bool needMemo = false;
    QString memoExt = QStringLiteral(".dbt");
    // dBase III/IV memo versions use a .dbt file; FoxPro 2 and flagged Visual FoxPro tables use an
    // .fpt file in FoxPro layout.
    if (m_version == 0x83 || m_version == 0x8B) {
        needMemo = true;
    } else if (m_version == 0xF5 || (m_foxPro && foxMemoFlag)) {
        needMemo = true;
        m_foxMemo = true;
        memoExt = QStringLiteral(".fpt");
    }
    if (needMemo) {
        // The error names the expected file beside the table even when the table is a link.
        const QString memoName = findCompanion(fileName, memoExt);
        if (memoName.isEmpty()) {
            return failClosed(QStringLiteral("Die Memodatei \"%1\" zur dBase-Datei fehlt.")
                                  .arg(shown(QFileInfo(fileName).dir().filePath(
                                      QFileInfo(fileName).completeBaseName() + memoExt))));
        }
        m_memo.setFileName(memoName);
        if (!m_memo.open(QIODevice::ReadOnly)) {
            return failClosed(QStringLiteral("Die Memodatei zur dBase-Datei kann nicht gelesen werden. ") +
                              FileFailureText(m_memo));
        }
        m_memoSize = m_memo.size();
        const QByteArray mh = m_memo.read(kDbtBlockSize);
        // A memo header must be at least 32 bytes; a shorter file cannot hold the block size the
        // branches below read.
        if (mh.size() < 32) {
            return failClosed(QStringLiteral("Die Memodatei \"%1\" ist beschädigt: sie ist kürzer als ihr "
                                             "Dateikopf.")
                                  .arg(shown(memoName)));
        }
        const auto *m = reinterpret_cast<const uchar *>(mh.constData());
        // FoxPro stores the block size big-endian at byte 6 (0 is taken as 64), and dBase IV
        // stores it little-endian at byte 20 (below 32 is taken as 512). dBase III always uses
        // 512.
        if (m_foxMemo) {
            m_memoBlockSize = qFromBigEndian<quint16>(m + 6);
            if (m_memoBlockSize == 0)
                m_memoBlockSize = 64;
        } else if (m_version == 0x8B) {
            m_memoBlockSize = qFromLittleEndian<quint16>(m + 20);
            if (m_memoBlockSize < 32)
                m_memoBlockSize = kDbtBlockSize;
        } else {
            m_memoBlockSize = kDbtBlockSize;
        }
    }

    // Puts the file at the first record, since next() reads records one after another from the
    // current position.
    if (!m_file.seek(m_headerLength))
        return failClosed(damaged.arg(QStringLiteral("die Datensätze können nicht gelesen werden.")));
    // One record buffer is reused for every record; fieldBytes points into it.
    m_record.resize(m_recordLength);
    m_error.clear();
    return true;
}

void TDbfReader::close()
{
    m_file.close();
    m_memo.close();
    m_version = 0;
    m_lastUpdate = QDate();
    m_recordCount = 0;
    m_headerLength = 0;
    m_recordLength = 0;
    m_languageDriver = 0;
    // Without an open table, the code page is the override or else 1252; decodeNames chooses again
    // once a table is read.
    m_codePage = m_codePageOverride != 0 ? m_codePageOverride : 1252;
    m_fields.clear();
    m_rawNames.clear();
    m_nameIndex.clear();
    m_foxPro = false;
    m_foxMemo = false;
    m_memoBlockSize = kDbtBlockSize;
    m_memoSize = 0;
    m_next = 0;
    // -1 means there is no current record, and every field accessor then gives its empty result.
    m_current = -1;
    m_cancelled = false;
    m_record.clear();
    m_damagedMemos = 0;
}

bool TDbfReader::isOpen() const
{
    return m_file.isOpen();
}

QString TDbfReader::errorString() const
{
    return m_error;
}

QString TDbfReader::fileName() const
{
    return m_fileName;
}

quint8 TDbfReader::version() const
{
    return m_version;
}

QDate TDbfReader::lastUpdate() const
{
    return m_lastUpdate;
}

qint64 TDbfReader::recordCount() const
{
    return m_recordCount;
}

int TDbfReader::headerLength() const
{
    return m_headerLength;
}

int TDbfReader::recordLength() const
{
    return m_recordLength;
}

bool TDbfReader::hasMemoFile() const
{
    return m_memo.isOpen();
}

quint8 TDbfReader::languageDriver() const
{
    return m_languageDriver;
}

int TDbfReader::fileCodePage() const
{
    // Derived from the language driver byte of the header; it may name a code page that cannot be
    // decoded.
    return dbf::codePageForLanguageDriver(m_languageDriver);
}

int TDbfReader::codePage() const
{
    return m_codePage;
}

bool TDbfReader::setCodePage(int codePage)
{
    // 0 removes the override; an unsupported code page is refused and leaves everything as it was.
    if (codePage != 0 && !dbf::isSupportedCodePage(codePage))
        return false;
    m_codePageOverride = codePage;
    // Field names are decoded again and the name index rebuilt, so lookups by name follow the new
    // code page at once.
    decodeNames();
    return true;
}

void TDbfReader::decodeNames()
{
    const int own = fileCodePage();
    // The choice goes in order: the override, then the file's own code page when it is supported,
    // then 1252.
    m_codePage = m_codePageOverride != 0 ? m_codePageOverride : dbf::isSupportedCodePage(own) ? own : 1252;
    const int cp = m_codePage;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        m_fields[i].name = dbf::decode(m_rawNames.at(i), cp);
    m_nameIndex.build(m_fields);
}

const QList<TDbfField> &TDbfReader::fields() const
{
    return m_fields;
}

int TDbfReader::fieldCount() const
{
    return int(m_fields.size());
}

bool TDbfReader::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

int TDbfReader::firstFieldIndex(const QStringList &names) const
{
    // Returns the first of the names that exists, in the list's order, not in the table's order.
    for (const QString &name : names) {
        const int i = fieldIndex(name);
        if (i >= 0)
            return i;
    }
    return -1;
}

void TDbfReader::setIncludeDeleted(bool include)
{
    m_includeDeleted = include;
}

void TDbfReader::setProgress(TDbfProgress progress)
{
    m_progress = std::move(progress);
}

bool TDbfReader::next()
{
    // After a read error or a cancel, next() keeps returning false until rewind() clears the
    // error.
    if (!isOpen() || !m_error.isEmpty())
        return false;
    while (m_next < m_recordCount) {
        if (m_file.read(m_record.data(), m_recordLength) != m_recordLength) {
            m_current = -1;
            return fail(QStringLiteral("Die dBase-Datei \"%1\" kann nicht weitergelesen werden.")
                            .arg(shown(m_fileName)));
        }
        // number is the record's zero-based place in the file, counting deleted records.
        const qint64 number = m_next++;
        // The callback gets the count of records read so far, from 1 up to recordCount, and
        // returning false cancels the read.
        if (m_progress && !m_progress(m_next, m_recordCount)) {
            m_cancelled = true;
            m_current = -1;
            return fail(QStringLiteral("Das Lesen der dBase-Datei wurde abgebrochen."));
        }
        // A record whose first byte is '*' is deleted and is skipped unless deleted records were
        // asked for.
        if (m_includeDeleted || m_record.at(0) != '*') {
            m_current = number;
            return true;
        }
    }
    // The end of the records gives false without an error, which atEnd() tells apart from a
    // failure.
    m_current = -1;
    return false;
}

void TDbfReader::rewind()
{
    if (!isOpen())
        return;
    // Clears the error and the cancel as well, so a failed read can be started again from the
    // first record.
    m_file.seek(m_headerLength);
    m_next = 0;
    m_current = -1;
    m_cancelled = false;
    m_error.clear();
}

bool TDbfReader::atEnd() const
{
    // True at the normal end only: after a read error, atEnd() is false even though next() returns
    // false.
    return !isOpen() || (m_next >= m_recordCount && m_error.isEmpty());
}

bool TDbfReader::wasCancelled() const
{
    return m_cancelled;
}

qint64 TDbfReader::recordNumber() const
{
    return m_current;
}

bool TDbfReader::isDeleted() const
{
    // Only the current record's flag is checked, so this is false when no record is current.
    return m_current >= 0 && m_record.at(0) == '*';
}

QByteArrayView TDbfReader::fieldBytes(int index) const
{
    // Every typed accessor goes through this guard, which gives an empty view with no current
    // record or a bad index (including -1 from an unknown name).
    if (m_current < 0 || index < 0 || index >= m_fields.size())
        return QByteArrayView();
    const TDbfField &f = m_fields.at(index);
    return QByteArrayView(m_record.constData() + f.offset, f.length);
}

QByteArray TDbfReader::raw(int index) const
{
    return fieldBytes(index).toByteArray();
}

QString TDbfReader::memoText(int index) const
{
    const QByteArrayView bytes = fieldBytes(index);
    if (bytes.isEmpty() || !m_memo.isOpen())
        return QString();
    qint64 block = 0;
    // FoxPro stores a 4-byte little-endian block number; other tables store it as decimal text.
    if (m_foxPro && bytes.size() == 4) {
        block = qFromLittleEndian<quint32>(bytes.data());
    } else {
        const QByteArrayView digits = trimmedBytes(bytes);
        if (digits.isEmpty())
            return QString();
        bool ok = false;
        // Text that is not a number, or is negative, counts as a damaged memo; blank text counts
        // as no memo.
        block = digits.toLongLong(&ok);
        if (!ok || block < 0) {
            ++m_damagedMemos;
            return QString();
        }
    }
    // Block 0 is the memo header, so it means the record has no memo.
    if (block == 0)
        return QString();
    // Block 3 with 512-byte blocks starts at byte 1536.
    const qint64 start = block * m_memoBlockSize;
    auto damaged = [this]() {
        ++m_damagedMemos;
        return QString();
    };
    // A dBase memo starting inside the 512-byte header is damaged; FoxPro blocks carry no such
    // floor.
    if (start < kDbtBlockSize && !m_foxMemo)
        return damaged();
    // Each memo block has an 8-byte head that must lie inside the file.
    if (start + 8 > m_memoSize)
        return damaged();
    QFile &memo = m_memo;
    if (!memo.seek(start))
        return damaged();
    const QByteArray head = memo.read(8);
    if (head.size() != 8)
        return damaged();
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    QByteArray data;
    // The FoxPro length (big-endian at byte 4) counts the text only and must fit in the file after
    // the head.
    if (m_foxMemo) {
        const qint64 length = qFromBigEndian<quint32>(h + 4);
        if (length > m_memoSize - start - 8)
            return damaged();
        data = memo.read(length);
        if (data.size() != length)
            return damaged();
    } else if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        // dBase IV block: the length counts the eight bytes of the block header.
        const qint64 length = qFromLittleEndian<quint32>(h + 4);
        if (length < 8 || length - 8 > m_memoSize - start - 8)
            return damaged();
        data = memo.read(length - 8);
        if (data.size() != length - 8)
            return damaged();
    } else {
        // dBase III: the text runs to the 0x1A end mark (normally doubled) or the file's end.
        if (!memo.seek(start))
            return damaged();
        // The search for the end mark is capped at the end of the file, read in 4096-byte pieces.
        const qint64 maxLength = m_memoSize - start;
        while (data.size() < maxLength) {
            const QByteArray chunk = memo.read(std::min<qint64>(4096, maxLength - data.size()));
            if (chunk.isEmpty())
                break;
            const qsizetype end = chunk.indexOf(kEndOfFile);
            if (end >= 0) {
                data.append(chunk.left(end));
                break;
            }
            data.append(chunk);
        }
    }
    // Trailing NUL padding of the block is dropped before the text is decoded.
    while (!data.isEmpty() && data.endsWith('\0'))
        data.chop(1);
    return dbf::decode(data, codePage());
}

bool TDbfReader::isNull(int index) const
{
    // Without a current record, every field counts as null.
    if (m_current < 0 || index < 0 || index >= m_fields.size())
        return true;
    const TDbfField &f = m_fields.at(index);
    const QByteArrayView bytes = fieldBytes(index);
    switch (f.type) {
    case TDbfType::Date: {
        const QByteArrayView t = trimmedBytes(bytes);
        // Blanks and "00000000" both mean an empty date.
        return t.isEmpty() || t == "00000000";
    }
    case TDbfType::Logical:
        return !logical(index).has_value();
    case TDbfType::Memo:
        // Reading whether a memo is null reads the memo itself, damaged memos included in the
        // count.
        return memoText(index).isEmpty();
    case TDbfType::Integer:
    case TDbfType::Currency:
    case TDbfType::Double:
        // Binary numbers have no blank form, so they are never null.
        return false;
    case TDbfType::DateTime:
        return !date(index).has_value();
    default:
        return trimmedBytes(bytes).isEmpty();
    }
}

bool TDbfReader::isNull(const QString &name) const
{
    return isNull(fieldIndex(name));
}

QString TDbfReader::text(int index) const
{
    if (m_current < 0 || index < 0 || index >= m_fields.size())
        return QString();
    const TDbfField &f = m_fields.at(index);
    const QByteArrayView bytes = fieldBytes(index);
    switch (f.type) {
    case TDbfType::Character:
    case TDbfType::Other: {
        // Only trailing blanks are dropped, so leading spaces of a text field are kept.
        const QByteArrayView t = rightTrimmedBytes(bytes);
        return dbf::decode(t.data(), t.size(), codePage());
    }
    case TDbfType::Numeric:
    case TDbfType::Float:
        // Numbers are given as the digits stand in the file, trimmed: "   12.50" gives "12.50".
        return QString::fromLatin1(trimmedBytes(bytes));
    case TDbfType::Date: {
        const auto d = date(index);
        // Dates are written German style, dd.MM.yyyy, and an unreadable date gives an empty text.
        return d ? d->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case TDbfType::Logical: {
        const auto b = logical(index);
        return b ? QString(*b ? QStringLiteral("T") : QStringLiteral("F")) : QString();
    }
    case TDbfType::Memo:
        return memoText(index);
    case TDbfType::Integer:
        return bytes.size() == 4 ? QString::number(qFromLittleEndian<qint32>(bytes.data())) : QString();
    case TDbfType::Currency:
        // Currency is passed to Money as its stored integer; scaled() reads the same bytes with
        // four decimal places.
        return bytes.size() == 8 ? Money::fromRaw(qFromLittleEndian<qint64>(bytes.data())).toPlainString()
                                 : QString();
    case TDbfType::Double: {
        if (bytes.size() != 8)
            return QString();
        const double v = qFromLittleEndian<double>(bytes.data());
        // The shortest text that reads back as the same double.
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    case TDbfType::DateTime: {
        const auto d = date(index);
        if (!d || bytes.size() != 8)
            return QString();
        // The second 4 bytes hold milliseconds since midnight; a value outside a day shows as
        // 00:00:00.
        const qint32 ms = qFromLittleEndian<qint32>(bytes.data() + 4);
        const QTime t = QTime::fromMSecsSinceStartOfDay(ms);
        return QDateTime(*d, t.isValid() ? t : QTime(0, 0)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    }
    return QString();
}

QString TDbfReader::text(const QString &name) const
{
    return text(fieldIndex(name));
}

std::optional<qint64> TDbfReader::scaled(int index, int scale, RoundingMode mode) const
{
    // Scales are 0..18, the range toScaled and the writer's number text allow.
    if (m_current < 0 || index < 0 || index >= m_fields.size() || scale < 0 || scale > 18)
        return std::nullopt;
    const TDbfField &f = m_fields.at(index);
    const QByteArrayView bytes = fieldBytes(index);
    std::optional<Decimal> d;
    switch (f.type) {
    case TDbfType::Numeric:
    case TDbfType::Float:
        d = parseDecimal(bytes.data(), bytes.size());
        break;
    case TDbfType::Integer:
        if (bytes.size() == 4)
            d = Decimal{qFromLittleEndian<qint32>(bytes.data()), 0};
        break;
    case TDbfType::Currency:
        if (bytes.size() == 8)
            d = Decimal{qFromLittleEndian<qint64>(bytes.data()), -4};
        break;
    case TDbfType::Double:
        if (bytes.size() == 8)
            d = decimalOfDouble(qFromLittleEndian<double>(bytes.data()));
        break;
    default:
        break;
    }
    if (!d)
        return std::nullopt;
    return toScaled(*d, scale, mode);
}

std::optional<qint64> TDbfReader::scaled(const QString &name, int scale, RoundingMode mode) const
{
    return scaled(fieldIndex(name), scale, mode);
}

std::optional<qint64> TDbfReader::integer(int index) const
{
    // Rounds half to even, the default mode of scaled(): a stored "2.5" gives 2, and "3.5" gives
    // 4.
    return scaled(index, 0);
}

std::optional<qint64> TDbfReader::integer(const QString &name) const
{
    return integer(fieldIndex(name));
}

std::optional<Money> TDbfReader::money(int index) const
{
    // Money values are rounded half to even to Money's decimal places; a text that is no number
    // gives no value.
    const auto v = scaled(index, Money::Decimals, RoundingMode::HalfEven);
    if (!v)
        return std::nullopt;
    return Money::fromRaw(*v);
}

std::optional<Money> TDbfReader::money(const QString &name) const
{
    return money(fieldIndex(name));
}

std::optional<QDate> TDbfReader::date(int index) const
{
    if (m_current < 0 || index < 0 || index >= m_fields.size())
        return std::nullopt;
    const TDbfField &f = m_fields.at(index);
    const QByteArrayView bytes = fieldBytes(index);
    if (f.type == TDbfType::Date)
        return parseDbfDate(bytes);
    if (f.type == TDbfType::DateTime && bytes.size() == 8) {
        // DateTime fields begin with a Julian day number; 0 or less means no date.
        const qint32 julian = qFromLittleEndian<qint32>(bytes.data());
        if (julian <= 0)
            return std::nullopt;
        const QDate d = QDate::fromJulianDay(julian);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<QDate> TDbfReader::date(const QString &name) const
{
    return date(fieldIndex(name));
}

std::optional<bool> TDbfReader::logical(int index) const
{
    if (m_current < 0 || index < 0 || index >= m_fields.size())
        return std::nullopt;
    if (m_fields.at(index).type != TDbfType::Logical)
        return std::nullopt;
    const QByteArrayView t = trimmedBytes(fieldBytes(index));
    if (t.isEmpty())
        return std::nullopt;
    // Only the first non-blank character decides, so "True" and "T" are both true.
    return parseLogical(t.front());
}

std::optional<bool> TDbfReader::logical(const QString &name) const
{
    return logical(fieldIndex(name));
}

qint64 TDbfReader::damagedMemos() const
{
    // Counts every memo found damaged since the table was opened; repeated reads of one memo count
    // again.
    return m_damagedMemos;
}

// ---------------------------------------------------------------------------------------------
// TDbfWriter

TDbfWriter::TDbfWriter() = default;

TDbfWriter::~TDbfWriter()
{
    // A writer destroyed before finish() cancels its files.
    abort();
}

bool TDbfWriter::setError(const QString &message)
{
    // Stores the message and returns false; finish() and postRecord() refuse to go on while it is
    // set.
    m_error = message;
    return false;
}

QByteArray TDbfWriter::fileHeader() const
{
    // Built twice: create() writes it with the count 0, and finish() writes it again over the
    // start with m_written.
    QByteArray h(kFileHeaderSize, '\0');
    auto *p = reinterpret_cast<uchar *>(h.data());
    // Version 0x8B when there is a memo field, so readers look for a dBase IV memo file; otherwise
    // 0x03.
    p[0] = m_memo ? 0x8B : 0x03;
    // The year byte counts from 1900 and is clamped to 0..255, so a year such as 1850 is written
    // as 1900.
    p[1] = uchar(std::clamp(m_options.lastUpdate.year() - 1900, 0, 255));
    p[2] = uchar(m_options.lastUpdate.month());
    p[3] = uchar(m_options.lastUpdate.day());
    qToLittleEndian<quint32>(quint32(m_written), p + 4);
    // Must equal the length create() writes: 32 + 32 × fields + 1.
    qToLittleEndian<quint16>(quint16(kFileHeaderSize + kDescriptorSize * m_fields.size() + 1), p + 8);
    qToLittleEndian<quint16>(quint16(m_recordLength), p + 10);
    p[29] = m_languageDriver;
    return h;
}

bool TDbfWriter::create(const QString &fileName, const QList<TDbfField> &fields,
                        const TDbfWriteOptions &options)
{
    // Any table still being written is cancelled, and all counters start again.
    abort();
    m_error.clear();
    m_written = m_skipped = m_truncated = m_replaced = 0;
    // Block 0 is the memo file's header, so memos start at block 1.
    m_nextMemoBlock = 1;

    if (!dbf::isSupportedCodePage(options.codePage)) {
        return setError(QStringLiteral("Die Codepage %1 kann nicht geschrieben werden (möglich sind 437, "
                                       "850 und 1252).")
                            .arg(options.codePage));
    }
    // A negative languageDriver means the default for the code page.
    quint8 languageDriver = dbf::defaultLanguageDriver(options.codePage);
    if (options.languageDriver >= 0) {
        if (options.languageDriver > 0xFF)
            return setError(
                QStringLiteral("Das Sprachkennzeichen %1 ist ungültig.").arg(options.languageDriver));
        languageDriver = quint8(options.languageDriver);
        const int named = dbf::codePageForLanguageDriver(languageDriver);
        // A driver byte that names a code page must name the one the texts are encoded in; one
        // naming none (0) is taken as it stands.
        if (named != 0 && named != options.codePage) {
            return setError(QStringLiteral("Das Sprachkennzeichen 0x%1 steht für die Codepage %2, die Texte "
                                           "sollen aber in der Codepage %3 geschrieben werden.")
                                .arg(languageDriver, 2, 16, QLatin1Char('0'))
                                .arg(named)
                                .arg(options.codePage));
        }
    }

    if (fields.isEmpty())
        return setError(QStringLiteral("Die Tabelle hat keine Felder."));
    if (fields.size() > kMaxWriteFields)
        return setError(QStringLiteral("Die Tabelle hat mehr als %1 Felder.").arg(kMaxWriteFields));
    // Names are ASCII letters, digits and "_", starting with a letter, so their Latin-1 bytes fit
    // the 11-byte name field with a NUL after them.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    QList<TDbfField> checked;
    bool hasMemo = false;
    // Offsets start at 1 because byte 0 of each record is the deleted flag.
    int offset = 1;
    for (TDbfField f : fields) {
        if (f.name.isEmpty())
            return setError(QStringLiteral("Ein Feld hat keinen Namen."));
        if (f.name.size() > 10)
            return setError(QStringLiteral("Der Feldname \"%1\" ist länger als 10 Zeichen.").arg(f.name));
        if (!validName.match(f.name).hasMatch()) {
            return setError(QStringLiteral("Der Feldname \"%1\" enthält unzulässige Zeichen (erlaubt sind "
                                           "Buchstaben A-Z, Ziffern und \"_\", am Anfang ein Buchstabe).")
                                .arg(f.name));
        }
        // Duplicates are refused without regard to case, as lookups ignore case.
        for (const TDbfField &other : std::as_const(checked)) {
            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                return setError(QStringLiteral("Der Feldname \"%1\" kommt mehrfach vor.").arg(f.name));
        }
        switch (f.type) {
        case TDbfType::Character:
            if (f.length < 1 || f.length > 254) {
                return setError(
                    QStringLiteral("Das Textfeld \"%1\" muss 1 bis 254 Zeichen lang sein.").arg(f.name));
            }
            f.decimals = 0;
            break;
        case TDbfType::Numeric:
        case TDbfType::Float:
            // A field with decimals needs room for the point and a digit in front of it: length 5
            // allows 3 decimals ("1.234") but not 4.
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.length - 2)) {
                return setError(
                    QStringLiteral("Das Zahlenfeld \"%1\" muss 1 bis 20 Stellen haben, davon "
                                   "höchstens 15 Nachkommastellen und Platz für den Dezimalpunkt.")
                        .arg(f.name));
            }
            break;
        case TDbfType::Date:
            f.length = 8;
            f.decimals = 0;
            break;
        case TDbfType::Logical:
            f.length = 1;
            f.decimals = 0;
            break;
        case TDbfType::Memo:
            f.length = 10;
            f.decimals = 0;
            hasMemo = true;
            break;
        default:
            return setError(
                QStringLiteral("Der Feldtyp des Feldes \"%1\" kann nicht geschrieben werden.").arg(f.name));
        }
        // The type code is the enum value, as typeOfCode reads it back.
        f.typeCode = char(f.type);
        f.offset = offset;
        offset += f.length;
        checked.append(f);
    }
    // Record lengths are stored in 16 bits.
    if (offset > 0xFFFF)
        return setError(QStringLiteral("Die Datensätze wären länger als 65535 Bytes."));

    const QString name = shown(fileName);
    // A name that is a symbolic link (or a chain of them) is written at the real table, and the
    // memo file goes beside that table, where every reader looks for it.
    const QString real = LinkChainEnd(fileName);
    // The table is written through a TQVFileWriter for the real file, and the header count is
    // fixed in finish().
    auto file = std::make_unique<TQVFileWriter>(real);
    if (!file->open(QIODevice::WriteOnly)) {
        return setError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2")
                            .arg(name, reasonOf(*file)));
    }
    std::unique_ptr<TQVFileWriter> memo;
    QString memoName;
    if (hasMemo) {
        const QFileInfo info(real);
        // The memo file follows the table's suffix case: "KUNDEN.DBF" gives "KUNDEN.DBT", while
        // "kunden.Dbf" or a suffix without letters gives ".dbt".
        const bool upper = !info.suffix().isEmpty() && info.suffix() == info.suffix().toUpper() &&
                           info.suffix() != info.suffix().toLower();
        memoName = info.dir().filePath(info.completeBaseName() +
                                       (upper ? QStringLiteral(".DBT") : QStringLiteral(".dbt")));
        memo = std::make_unique<TQVFileWriter>(memoName);
        if (!memo->open(QIODevice::WriteOnly)) {
            // When the memo file cannot be opened, the table's writer is cancelled too, and the
            // writer stays closed.
            file->cancel();
            return setError(QStringLiteral("Die Memodatei \"%1\" kann nicht angelegt werden: %2")
                                .arg(shown(memoName), reasonOf(*memo)));
        }
    }

    // The writer's state is set only once both files are open, so a failed create leaves isOpen()
    // false.
    m_fields = checked;
    m_nameIndex.build(m_fields);
    m_pending.resize(0);
    // Room for a full chunk plus one record, since flushing waits until a chunk is reached.
    m_pending.reserve(kWriteChunk + offset);
    m_memoFields.clear();
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).type == TDbfType::Memo)
            m_memoFields.push_back(int(i));
    }
    // One slot per field, used only at memo fields, holding the text to be written at postRecord.
    m_pendingMemos = QList<QString>(m_fields.size());
    m_options = options;
    // Without a given date, the header carries today's date.
    if (!m_options.lastUpdate.isValid())
        m_options.lastUpdate = QDate::currentDate();
    m_languageDriver = languageDriver;
    m_recordLength = offset;
    m_fileName = fileName;
    m_realName = real;
    m_memoName = memoName;
    m_file = std::move(file);
    m_memo = std::move(memo);

    // Header with the count 0 for now; finish() writes the real count.
    QByteArray header = fileHeader();
    // Grows the header with zeros; the descriptors are filled in, and name bytes after a name stay
    // 0.
    header.resize(kFileHeaderSize + kDescriptorSize * m_fields.size() + 1, '\0');
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const TDbfField &f = m_fields.at(i);
        char *fd = header.data() + kFileHeaderSize + kDescriptorSize * i;
        const QByteArray n = f.name.toLatin1();
        memcpy(fd, n.constData(), size_t(n.size()));
        fd[11] = f.typeCode;
        fd[16] = char(f.length);
        fd[17] = char(f.decimals);
    }
    // The 0x0D mark ends the field list, as the reader expects.
    header[header.size() - 1] = kFieldListEnd;
    if (m_file->write(header) != header.size()) {
        const QString why = reasonOf(*m_file);
        abort();
        return setError(
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden (%2).").arg(name, why));
    }
    if (m_memo) {
        QByteArray memoHeader(kDbtBlockSize, '\0');
        // Up to eight bytes of the table's base name at offset 8; the first 4 bytes, the next free
        // block, are written by finish().
        const QByteArray base = QFileInfo(real).completeBaseName().toLatin1().left(8);
        memcpy(memoHeader.data() + 8, base.constData(), size_t(base.size()));
        // The block size at byte 20 is where the reader takes it for version 0x8B.
        qToLittleEndian<quint16>(kDbtBlockSize, memoHeader.data() + 20);
        if (m_memo->write(memoHeader) != memoHeader.size()) {
            const QString why = reasonOf(*m_memo);
            abort();
            return setError(QStringLiteral("Die Memodatei \"%1\" kann nicht geschrieben werden (%2).")
                                .arg(shown(memoName), why));
        }
    }
    // Starts the first record blank.
    clearRecord();
    return true;
}

bool TDbfWriter::isOpen() const
{
    return m_file != nullptr;
}

QString TDbfWriter::errorString() const
{
    return m_error;
}

const QList<TDbfField> &TDbfWriter::fields() const
{
    return m_fields;
}

int TDbfWriter::fieldIndex(const QString &name) const
{
    return m_nameIndex.find(name, m_fields);
}

void TDbfWriter::clearRecord()
{
    // A blank record: every field not set stays spaces, which the reader treats as null.
    m_record.fill(' ', m_recordLength);
    for (int i : m_memoFields)
        m_pendingMemos[i].clear();
    m_recordFailed = false;
    m_recordTruncated = 0;
    m_recordReplaced = 0;
}

void TDbfWriter::beginRecord()
{
    // Unlike clearRecord, this also forgets the last skipped record's error.
    clearRecord();
    m_recordError.clear();
}

bool TDbfWriter::valueError(int index, const QString &message)
{
    // Only the first error of a record is kept, prefixed with the field's name when the index is
    // valid.
    if (!m_recordFailed) {
        m_recordFailed = true;
        m_recordError = index >= 0 && index < m_fields.size()
                            ? QStringLiteral("Feld \"%1\": %2").arg(m_fields.at(index).name, message)
                            : message;
    }
    return false;
}

bool TDbfWriter::checkIndex(int index)
{
    // A closed writer refuses silently, without a record error.
    if (!isOpen())
        return false;
    if (index < 0 || index >= m_fields.size())
        return valueError(-1, QStringLiteral("Die Tabelle hat kein solches Feld."));
    return true;
}

bool TDbfWriter::putBytes(int index, QByteArrayView bytes)
{
    const TDbfField &f = m_fields.at(index);
    char *dst = m_record.data() + f.offset;
    // A value longer than the field is cut to the field's length here without notice; callers
    // check lengths first where it matters.
    const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
    // Numbers and memo block numbers are right-aligned; text, dates and logicals are left-aligned.
    // An empty view blanks the field.
    const bool rightAligned =
        f.type == TDbfType::Numeric || f.type == TDbfType::Float || f.type == TDbfType::Memo;
    const qsizetype pad = f.length - n;
    // An empty value has no data pointer at all (memcpy must never be given a null source).
    if (rightAligned) {
        memset(dst, ' ', size_t(pad));
        if (n > 0)
            memcpy(dst + pad, bytes.data(), size_t(n));
    } else {
        if (n > 0)
            memcpy(dst, bytes.data(), size_t(n));
        memset(dst + n, ' ', size_t(pad));
    }
    return true;
}

// The number scaledValue / 10^scale as plain decimal text with exactly `scale` decimals.
bool TDbfWriter::putNumber(int index, qint64 scaledValue, int scale, bool asText)
{
    const TDbfField &f = m_fields.at(index);
    // The magnitude is taken in unsigned arithmetic, so the lowest qint64 value has a magnitude
    // too.
    const quint64 abs = scaledValue < 0 ? 0 - quint64(scaledValue) : quint64(scaledValue);
    char buf[48];
    char *end = buf + sizeof buf;
    char *p = end;
    // 12345 at scale 2: the remainder 45 is written as two digits, then ".", then 123, giving
    // "123.45"; -5 at scale 2 gives "-0.05".
    if (scale > 0) {
        quint64 div = 1;
        for (int k = 0; k < scale; ++k)
            div *= 10;
        p = writeDigits(end, abs % div, scale);
        *--p = '.';
        p = writeDigits(p, abs / div);
    } else {
        p = writeDigits(end, abs);
    }
    if (scaledValue < 0)
        *--p = '-';
    const qsizetype n = end - p;
    // A number that does not fit is refused, never cut.
    if (n > f.length) {
        if (asText)
            return valueError(index, QStringLiteral("Die Zahl passt nicht in %1 Zeichen.").arg(f.length));
        return valueError(index, QStringLiteral("Die Zahl %1 passt nicht in %2 Stellen.")
                                     .arg(QString::fromLatin1(p, n))
                                     .arg(f.length));
    }
    return putBytes(index, QByteArrayView(p, n));
}

bool TDbfWriter::setScaled(int index, qint64 scaledValue, int scale)
{
    if (!checkIndex(index))
        return false;
    if (scale < 0 || scale > 18)
        return valueError(index, QStringLiteral("Ungültige Zahl der Nachkommastellen."));
    const TDbfField &f = m_fields.at(index);
    // A number set into a memo field drops any pending memo text, and the field is then refused
    // below.
    if (f.type == TDbfType::Memo)
        m_pendingMemos[index].clear();
    // A text field takes the number as its plain text, left-aligned.
    if (f.type == TDbfType::Character)
        return putNumber(index, scaledValue, scale, true);
    if (f.type != TDbfType::Numeric && f.type != TDbfType::Float)
        return valueError(index, QStringLiteral("Das Feld nimmt keine Zahl auf."));
    // A value of another scale is rounded half away from zero: 12345 at scale 3 into 2 decimals
    // gives 1235, written "12.35".
    const auto v = scale == f.decimals
                       ? std::optional<qint64>(scaledValue)
                       : toScaled(Decimal{scaledValue, -scale}, f.decimals, RoundingMode::HalfAwayFromZero);
    if (!v)
        return valueError(index, QStringLiteral("Die Zahl ist zu groß."));
    return putNumber(index, *v, f.decimals, false);
}

bool TDbfWriter::setScaled(const QString &name, qint64 scaledValue, int scale)
{
    return setScaled(fieldIndex(name), scaledValue, scale);
}

bool TDbfWriter::setNumber(int index, qint64 value)
{
    return setScaled(index, value, 0);
}

bool TDbfWriter::setNumber(const QString &name, qint64 value)
{
    return setNumber(fieldIndex(name), value);
}

bool TDbfWriter::setMoney(int index, Money value)
{
    return setScaled(index, value.raw(), Money::Decimals);
}

bool TDbfWriter::setMoney(const QString &name, Money value)
{
    return setMoney(fieldIndex(name), value);
}

bool TDbfWriter::setText(int index, const QString &value)
{
    if (!checkIndex(index))
        return false;
    const TDbfField &f = m_fields.at(index);
    switch (f.type) {
    case TDbfType::Character: {
        bool cut = false;
        char *dst = m_record.data() + f.offset;
        // The bytes written are padded with blanks, and the cut flag counts the value as
        // truncated.
        const qsizetype n =
            dbf::encodeInto(value, m_options.codePage, dst, f.length, &m_recordReplaced, &cut);
        memset(dst + n, ' ', size_t(f.length - n));
        if (cut)
            ++m_recordTruncated;
        return true;
    }
    case TDbfType::Memo:
        // The field stays blank until postRecord writes the memo and puts its block number there.
        putBytes(index, QByteArrayView());
        m_pendingMemos[index] = value;
        return true;
    case TDbfType::Numeric:
    case TDbfType::Float: {
        const QByteArray latin = value.toLatin1();
        // Blank text makes the number null.
        if (trimmedBytes(latin).isEmpty())
            return setNull(index);
        const auto d = parseDecimal(latin.constData(), latin.size());
        // Text is rounded half away from zero to the field's decimals: "12,345" in a 2-decimal
        // field gives "12.35".
        const auto v = d ? toScaled(*d, f.decimals, RoundingMode::HalfAwayFromZero) : std::nullopt;
        if (!v)
            return valueError(index, QStringLiteral("\"%1\" ist keine Zahl.").arg(value));
        return setScaled(index, *v, f.decimals);
    }
    case TDbfType::Date: {
        const QString t = value.trimmed();
        if (t.isEmpty())
            return setNull(index);
        // The forms yyyy-MM-dd, yyyyMMdd and dd.MM.yyyy are tried in that order.
        QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            return valueError(index, QStringLiteral("\"%1\" ist kein Datum.").arg(value));
        return setDate(index, d);
    }
    case TDbfType::Logical: {
        const QString t = value.trimmed();
        // "?" is the dBase mark for an unknown logical and gives a blank field.
        if (t.isEmpty() || t == QLatin1String("?"))
            return setNull(index);
        const auto b = parseLogical(t.at(0).toLatin1());
        if (!b)
            return valueError(index, QStringLiteral("\"%1\" ist kein Wahrheitswert.").arg(value));
        return setLogical(index, *b);
    }
    default:
        return valueError(index, QStringLiteral("Das Feld nimmt keinen Text auf."));
    }
}

bool TDbfWriter::setText(const QString &name, const QString &value)
{
    return setText(fieldIndex(name), value);
}

bool TDbfWriter::setDate(int index, const QDate &value)
{
    if (!checkIndex(index))
        return false;
    if (m_fields.at(index).type != TDbfType::Date)
        return valueError(index, QStringLiteral("Das Feld nimmt kein Datum auf."));
    // A null date blanks the field; an invalid one that is not null is refused below.
    if (value.isNull())
        return setNull(index);
    // Four digits hold the years 1..9999 only.
    if (!value.isValid() || value.year() < 1 || value.year() > 9999)
        return valueError(index, QStringLiteral("Das Datum liegt außerhalb der Jahre 1 bis 9999."));
    int y = 0, m = 0, d = 0;
    value.getDate(&y, &m, &d);
    char buf[8];
    // Writes YYYYMMDD, e.g. 05.01.2021 gives "20210105".
    writeDigits(buf + 4, quint64(y), 4);
    writeDigits(buf + 6, quint64(m), 2);
    writeDigits(buf + 8, quint64(d), 2);
    return putBytes(index, QByteArrayView(buf, 8));
}

bool TDbfWriter::setDate(const QString &name, const QDate &value)
{
    return setDate(fieldIndex(name), value);
}

bool TDbfWriter::setLogical(int index, bool value)
{
    if (!checkIndex(index))
        return false;
    if (m_fields.at(index).type != TDbfType::Logical)
        return valueError(index, QStringLiteral("Das Feld nimmt keinen Wahrheitswert auf."));
    return putBytes(index, value ? QByteArrayView("T", 1) : QByteArrayView("F", 1));
}

bool TDbfWriter::setLogical(const QString &name, bool value)
{
    return setLogical(fieldIndex(name), value);
}

bool TDbfWriter::setNull(int index)
{
    if (!checkIndex(index))
        return false;
    // Nulling a memo field also drops its pending text, so no memo block is written.
    if (m_fields.at(index).type == TDbfType::Memo)
        m_pendingMemos[index].clear();
    return putBytes(index, QByteArrayView());
}

bool TDbfWriter::setNull(const QString &name)
{
    return setNull(fieldIndex(name));
}

bool TDbfWriter::setValue(int index, const QVariant &value)
{
    if (!checkIndex(index))
        return false;
    // An invalid or null variant blanks the field, whatever its type.
    if (!value.isValid() || value.isNull())
        return setNull(index);
    // Checked before the switch, since Money has no built-in type id.
    if (value.metaType() == QMetaType::fromType<Money>())
        return setMoney(index, value.value<Money>());
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return setLogical(index, value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return setNumber(index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above the largest qint64 are refused instead of wrapping.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return valueError(index, QStringLiteral("Die Zahl ist zu groß."));
        return setNumber(index, qint64(value.toULongLong()));
    case QMetaType::QDate:
        return setDate(index, value.toDate());
    case QMetaType::QDateTime:
        // Only the date part of a date-time is written.
        return setDate(index, value.toDateTime().date());
    case QMetaType::QString:
        return setText(index, value.toString());
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating-point values are refused outright.
        return valueError(index, QStringLiteral("Gleitkommazahlen werden nicht geschrieben."));
    default:
        return valueError(index, QStringLiteral("Werte des Typs %1 werden nicht geschrieben.")
                                     .arg(QString::fromLatin1(value.typeName())));
    }
}

bool TDbfWriter::setValue(const QString &name, const QVariant &value)
{
    return setValue(fieldIndex(name), value);
}

QByteArray TDbfWriter::writeMemo(const QString &text)
{
    // The whole text is encoded, with replaced characters counted for the current record.
    const QByteArray data = dbf::encode(text, m_options.codePage, -1, &m_recordReplaced);
    const qint64 total = qint64(data.size()) + 8;
    // The length counts the 8-byte head too: 1000 bytes give 1008, rounded up to 2 blocks, so 1024
    // bytes are written.
    const qint64 blocks = (total + kDbtBlockSize - 1) / kDbtBlockSize;
    // Both the length and the block numbers must fit in 32 bits.
    if (total > std::numeric_limits<quint32>::max() ||
        qint64(m_nextMemoBlock) + blocks > std::numeric_limits<quint32>::max()) {
        setError(QStringLiteral("Die Memodatei \"%1\" würde zu groß.").arg(shown(m_memoName)));
        return QByteArray();
    }
    // Each memo starts with FF FF 08 00 and the little-endian length, the layout the reader takes
    // as a dBase IV block.
    QByteArray block(blocks * kDbtBlockSize, '\0');
    block[0] = char(0xFF);
    block[1] = char(0xFF);
    block[2] = char(0x08);
    block[3] = char(0x00);
    qToLittleEndian<quint32>(quint32(total), block.data() + 4);
    memcpy(block.data() + 8, data.constData(), size_t(data.size()));
    if (m_memo->write(block) != block.size()) {
        setError(QStringLiteral("Die Memodatei \"%1\" kann nicht geschrieben werden (%2).")
                     .arg(shown(m_memoName), reasonOf(*m_memo)));
        return QByteArray();
    }
    // The number of this memo's first block, returned as decimal text for the 10-byte field; an
    // empty result means failure, with m_error set.
    const quint32 number = m_nextMemoBlock;
    m_nextMemoBlock += quint32(blocks);
    return QByteArray::number(number);
}

bool TDbfWriter::postRecord()
{
    if (!isOpen())
        return setError(QStringLiteral("Es ist keine dBase-Datei zum Schreiben geöffnet."));
    if (!m_error.isEmpty()) // an earlier write failed: the file is lost anyway
        return false;
    // The record count is stored in 32 bits, so the table takes no more records.
    if (!m_recordFailed && m_written >= qint64(std::numeric_limits<quint32>::max()))
        valueError(-1, QStringLiteral("Die Tabelle kann keine weiteren Datensätze aufnehmen."));
    // A record with an error is counted as skipped and blanked, but its message is kept for
    // recordError().
    if (m_recordFailed) {
        ++m_skipped;
        const QString why = m_recordError;
        clearRecord();
        m_recordError = why;
        return false;
    }
    // Memos are written only for records that are posted, so skipped records leave no blocks;
    // empty texts write nothing.
    for (int i : m_memoFields) {
        if (m_pendingMemos.at(i).isEmpty())
            continue;
        const QByteArray pointer = writeMemo(m_pendingMemos.at(i));
        // A failed memo write sets m_error, so the whole table is lost.
        if (pointer.isEmpty())
            return false;
        putBytes(int(i), pointer);
    }
    // The record counts as written only after it is queued and any due flush has succeeded.
    m_pending.append(m_record);
    if (m_pending.size() >= kWriteChunk && !flushRecords())
        return false;
    // Only posted records add to the truncated and replaced totals.
    ++m_written;
    m_truncated += m_recordTruncated;
    m_replaced += m_recordReplaced;
    clearRecord();
    m_recordError.clear();
    return true;
}

bool TDbfWriter::flushRecords()
{
    // Nothing pending is no error.
    if (m_pending.isEmpty())
        return true;
    const bool written = m_file->write(m_pending) == m_pending.size();
    m_pending.resize(0); // keeps its room for the next chunk
    if (!written) {
        return setError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden (%2).")
                            .arg(shown(m_fileName), reasonOf(*m_file)));
    }
    return true;
}

bool TDbfWriter::appendRecord(const QVariantList &values)
{
    beginRecord();
    // The record is marked failed but its values are still set; postRecord then skips it.
    if (values.size() > m_fields.size())
        valueError(-1, QStringLiteral("Der Datensatz hat mehr Werte als die Tabelle Felder."));
    // Fields without a value stay blank.
    for (qsizetype i = 0; i < values.size() && i < m_fields.size(); ++i)
        setValue(int(i), values.at(i));
    return postRecord();
}

QString TDbfWriter::recordError() const
{
    return m_recordError;
}

qint64 TDbfWriter::recordsWritten() const
{
    return m_written;
}

qint64 TDbfWriter::skippedRecords() const
{
    return m_skipped;
}

qint64 TDbfWriter::truncatedValues() const
{
    return m_truncated;
}

qint64 TDbfWriter::replacedCharacters() const
{
    return m_replaced;
}

bool TDbfWriter::finish()
{
    if (!isOpen())
        return setError(QStringLiteral("Es ist keine dBase-Datei zum Schreiben geöffnet."));
    // After an earlier failure, finish cancels the files and keeps the first error message.
    if (!m_error.isEmpty()) {
        const QString why = m_error;
        abort();
        m_error = why;
        return false;
    }
    const QString name = shown(m_fileName);
    auto failWrite = [this](const QString &message) {
        abort();
        return setError(message);
    };
    // Pending records must be written before the end mark.
    if (!flushRecords()) {
        const QString why = m_error;
        abort();
        m_error = why;
        return false;
    }
    // End mark, then the header with the record count.
    const QByteArray header = fileHeader();
    // The 0x1A end mark follows the last record; then the header is written again over the start
    // with the real count.
    if (m_file->write(&kEndOfFile, 1) != 1 || !m_file->seek(0) || m_file->write(header) != header.size())
        return failWrite(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden (%2).")
                             .arg(name, reasonOf(*m_file)));
    if (m_memo) {
        char next[4];
        // The memo file's first 4 bytes hold the next free block, little-endian.
        qToLittleEndian<quint32>(m_nextMemoBlock, next);
        if (!m_memo->seek(0) || m_memo->write(next, 4) != 4) {
            return failWrite(QStringLiteral("Die Memodatei \"%1\" kann nicht geschrieben werden (%2).")
                                 .arg(shown(m_memoName), reasonOf(*m_memo)));
        }
    }
    // The table and its memo file replace the older ones together.
    QList<TQVFileWriter *> files{m_file.get()};
    if (m_memo)
        files.append(m_memo.get());
    QString why;
    // Both files are committed by one call, with the cause in why when it fails.
    if (!TQVFileWriter::CommitTogether(files, &why))
        return failWrite(why);
    // A table written without memos must not keep the memo file of the table it replaced.
    if (!m_memo) {
        // The memo file of the table just replaced does not belong to the new one.
        const QString stale = findCompanionBeside(m_realName, QStringLiteral(".dbt"));
        if (!stale.isEmpty())
            QFile::remove(stale);
    }
    // Releasing both writers makes isOpen() false; a new create() is needed for another table.
    m_file.reset();
    m_memo.reset();
    return true;
}

void TDbfWriter::abort()
{
    // The pending records are dropped and both writers cancelled; m_error is left as it was.
    m_pending.clear();
    if (m_file)
        m_file->cancel();
    if (m_memo)
        m_memo->cancel();
    m_file.reset();
    m_memo.reset();
}
