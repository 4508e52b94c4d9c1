/*
 * Decodes and encodes the tagged value stream laid out in tagstream.h. The reader walks a borrowed
 * byte view with one cursor. Every read goes through take(), which checks the length against what
 * remains, and through fail(), which keeps only the first error, so after a fault each later read
 * returns false at once. Typed reads first read a tag, then the payload that tag selects, and
 * report a wrong tag at its offset. The writer appends to its own byte array and picks the
 * smallest tag for each value.
 */
#include "base/tagstream.h"

#include <QtCore/QtEndian>

namespace {

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes keep their own code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// Bytes below 0x80 and from 0xA0 up keep their value as code point, as in Latin-1; only 0x80 to
// 0x9F go through the table, at index b - 0x80. There is one UTF-16 unit per byte, so the string
// is sized once and filled in place.
QString TaggedStreamReader::DecodeWindows1252(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return s;
}

// Returns false so that callers can write return fail(...). A later failure never overwrites the
// first message, so error() names the fault that stopped the reader.
bool TaggedStreamReader::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

bool TaggedStreamReader::failTag(quint8 tag, qsizetype at)
{
    return fail(QStringLiteral("Unerwarteter Werttyp %1 an Position %2").arg(tag).arg(at));
}

// Hands out the next n bytes as a view into the data and moves the cursor past them. The bound is
// written as n > size - pos so that a large n cannot overflow pos + n. Example: with 10 bytes and
// pos 8, n = 3 fails with offset 8.
bool TaggedStreamReader::take(qsizetype n, QByteArrayView &bytes)
{
    if (!ok())
        return false;
    if (n < 0 || n > m_data.size() - m_pos)
        return fail(QStringLiteral("Unerwartetes Dateiende an Position %1").arg(m_pos));
    bytes = m_data.sliced(m_pos, n);
    m_pos += n;
    return true;
}

template <typename T> bool TaggedStreamReader::readLE(T &value)
{
    QByteArrayView bytes;
    if (!take(sizeof(T), bytes))
        return false;
    value = qFromLittleEndian<T>(bytes.data());
    return true;
}

bool TaggedStreamReader::readTag(quint8 &tag)
{
    return readLE(tag);
}

// A negative length is rejected with the offset of the length field itself, not of the bytes after
// it.
bool TaggedStreamReader::readLength(qint64 &n)
{
    const qsizetype at = m_pos;
    qint32 len = 0;
    if (!readLE(len))
        return false;
    if (len < 0)
        return fail(QStringLiteral("Ungültige Länge %1 an Position %2").arg(len).arg(at));
    n = len;
    return true;
}

bool TaggedStreamReader::expectTag(quint8 expected)
{
    const qsizetype at = m_pos;
    quint8 tag = 0;
    if (!readTag(tag))
        return false;
    return tag == expected ? true : failTag(tag, at);
}

// Looks at the byte under the cursor without moving it, so the list-end tag is still there for
// readListEnd().
bool TaggedStreamReader::nextIsListEnd(bool &isEnd)
{
    if (!ok())
        return false;
    if (atEnd())
        return fail(QStringLiteral("Unerwartetes Dateiende an Position %1").arg(m_pos));
    isEnd = static_cast<quint8>(m_data.at(m_pos)) == TagListEnd;
    return true;
}

bool TaggedStreamReader::readString(QString &value)
{
    // at keeps the offset of the tag, so a wrong tag is reported where it starts.
    const qsizetype at = m_pos;
    quint8 tag = 0;
    if (!readTag(tag))
        return false;
    qint64 n = 0;
    QByteArrayView bytes;
    switch (tag) {
    case TagString: {
        quint8 len = 0;
        if (!readLE(len) || !take(len, bytes))
            return false;
        value = DecodeWindows1252(bytes);
        return true;
    }
    case TagLString:
        if (!readLength(n) || !take(n, bytes))
            return false;
        value = DecodeWindows1252(bytes);
        return true;
    case TagWString: {
        // n counts UTF-16 code units of two bytes; checked in 64 bits against what remains.
        if (!readLength(n))
            return false;
        if (n > (m_data.size() - m_pos) / 2)
            return fail(QStringLiteral("Unerwartetes Dateiende an Position %1").arg(m_pos));
        if (!take(n * 2, bytes))
            return false;
        QString s(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(bytes.data() + 2 * i));
        value = s;
        return true;
    }
    case TagUtf8String:
        if (!readLength(n) || !take(n, bytes))
            return false;
        value = QString::fromUtf8(bytes);
        return true;
    default:
        return failTag(tag, at);
    }
}

// Reads only the payload of an integer tag and widens it to 64 bits with its sign; every caller
// checks the tag first.
bool TaggedStreamReader::readIntegerPayload(quint8 tag, qint64 &value)
{
    switch (tag) {
    case TagInt8: {
        qint8 v = 0;
        if (!readLE(v))
            return false;
        value = v;
        return true;
    }
    case TagInt16: {
        qint16 v = 0;
        if (!readLE(v))
            return false;
        value = v;
        return true;
    }
    case TagInt32: {
        qint32 v = 0;
        if (!readLE(v))
            return false;
        value = v;
        return true;
    }
    case TagInt64:
        return readLE(value);
    default:
        return false;
    }
}

bool TaggedStreamReader::readInteger(qint32 &value)
{
    const qsizetype at = m_pos;
    quint8 tag = 0;
    if (!readTag(tag))
        return false;
    if (tag != TagInt8 && tag != TagInt16 && tag != TagInt32)
        return failTag(tag, at);
    qint64 v = 0;
    if (!readIntegerPayload(tag, v))
        return false;
    value = qint32(v);
    return true;
}

bool TaggedStreamReader::readInt64(qint64 &value)
{
    const qsizetype at = m_pos;
    quint8 tag = 0;
    if (!readTag(tag))
        return false;
    if (tag != TagInt8 && tag != TagInt16 && tag != TagInt32 && tag != TagInt64)
        return failTag(tag, at);
    return readIntegerPayload(tag, value);
}

// A currency tag already carries 1/10000 units, while an integer tag carries whole units and is
// scaled. Example: tag 2 with 5 gives 50000; a 64-bit value above about 9.2 * 10^14 overflows and
// fails.
bool TaggedStreamReader::readCurrency(qint64 &units)
{
    const qsizetype at = m_pos;
    quint8 tag = 0;
    if (!readTag(tag))
        return false;
    if (tag == TagCurrency)
        return readLE(units);
    if (tag != TagInt8 && tag != TagInt16 && tag != TagInt32 && tag != TagInt64)
        return failTag(tag, at);
    qint64 whole = 0;
    if (!readIntegerPayload(tag, whole))
        return false;
    if (qMulOverflow(whole, qint64(10000), &units))
        return fail(QStringLiteral("Betrag zu groß an Position %1").arg(at));
    return true;
}

void TaggedStreamWriter::appendLE32(qint32 value)
{
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    m_data.append(bytes, 4);
}

// Example: "abc" is 3 UTF-8 bytes against 6 and has no high byte, so it gets tag 6 and length byte
// 3. "Maß" is 4 bytes against 6 with a high byte, so it gets tag 20. A character of three UTF-8
// bytes is 3 against 2, so it gets tag 18. The empty string gives 0 < 0, which is false, so it
// gets tag 18 with count 0.
void TaggedStreamWriter::writeString(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    if (utf8.size() < 2 * value.size()) {
        bool high = false;
        for (char c : utf8)
            high = high || (static_cast<unsigned char>(c) & 0x80) != 0;
        if (high) {
            m_data.append(char(TaggedStreamReader::TagUtf8String));
            appendLE32(qint32(utf8.size()));
        } else if (utf8.size() <= 255) {
            m_data.append(char(TaggedStreamReader::TagString));
            m_data.append(char(quint8(utf8.size())));
        } else {
            m_data.append(char(TaggedStreamReader::TagLString));
            appendLE32(qint32(utf8.size()));
        }
        m_data.append(utf8);
        return;
    }
    m_data.append(char(TaggedStreamReader::TagWString));
    // The count is in UTF-16 code units, the number the reader multiplies by two.
    appendLE32(qint32(value.size()));
    for (QChar ch : value) {
        char bytes[2];
        qToLittleEndian<quint16>(ch.unicode(), bytes);
        m_data.append(bytes, 2);
    }
}

// Example: 100 gives tag 2 and one byte, 200 gives tag 3 and two bytes, and 40000 gives tag 4 and
// four bytes.
void TaggedStreamWriter::writeInteger(qint32 value)
{
    if (value >= -128 && value <= 127) {
        m_data.append(char(TaggedStreamReader::TagInt8));
        m_data.append(char(qint8(value)));
    } else if (value >= -32768 && value <= 32767) {
        m_data.append(char(TaggedStreamReader::TagInt16));
        char bytes[2];
        qToLittleEndian<qint16>(qint16(value), bytes);
        m_data.append(bytes, 2);
    } else {
        m_data.append(char(TaggedStreamReader::TagInt32));
        appendLE32(value);
    }
}
