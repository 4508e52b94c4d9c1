#pragma once
// Reader and writer of the tagged little-endian value stream of the earlier program version
// (the package file "Lernmittelpakete.dat" and the text-block files ".tbs").
//
// Every value starts with one tag byte:
//   0 end of list, 1 start of list,
//   2/3/4 signed integer of 1/2/4 bytes, 19 signed 64-bit integer,
//   6 string: 1 length byte + Windows-1252 bytes, 12 string: 4-byte length + Windows-1252,
//   18 string: 4-byte count + UTF-16LE code units, 20 string: 4-byte length + UTF-8,
//   16 currency: signed 64-bit integer in 1/10000 units.
// Every length read from the data is checked against the bytes that remain. The first
// failure stops the reader: every later read fails as well and error() tells what and where.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

class TaggedStreamReader
{
public:
    enum Tag : quint8
    {
        TagListEnd = 0,
        TagListStart = 1,
        TagInt8 = 2,
        TagInt16 = 3,
        TagInt32 = 4,
        TagString = 6,
        TagLString = 12,
        TagCurrency = 16,
        TagWString = 18,
        TagInt64 = 19,
        TagUtf8String = 20,
    };

    explicit TaggedStreamReader(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_error.isEmpty(); }
    // German description of the first failure with its byte offset; empty while ok.
    QString error() const { return m_error; }
    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    // A string value (tags 6, 12, 18, 20).
    bool readString(QString &value);
    // An integer value of tag 2, 3 or 4.
    bool readInteger(qint32 &value);
    // An integer value of tag 2, 3, 4 or 19.
    bool readInt64(qint64 &value);
    // A currency value in 1/10000 units: tag 16, or an integer value (2, 3, 4, 19) in whole
    // currency units.
    bool readCurrency(qint64 &units);
    bool readListStart() { return expectTag(TagListStart); }
    bool readListEnd() { return expectTag(TagListEnd); }
    // True when the next byte is the end-of-list tag (without consuming it). Fails at the
    // end of the data.
    bool nextIsListEnd(bool &isEnd);

    static QString DecodeWindows1252(QByteArrayView bytes);

private:
    bool fail(const QString &what);
    bool failTag(quint8 tag, qsizetype at);
    bool take(qsizetype n, QByteArrayView &bytes);
    bool readTag(quint8 &tag);
    bool readLength(qint64 &n);
    bool readIntegerPayload(quint8 tag, qint64 &value);
    bool expectTag(quint8 expected);
    template <typename T> bool readLE(T &value);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    QString m_error;
};

// Writer of the same stream. A string is written in its shortest form that the readers of the
// earlier program take: when its UTF-8 form is shorter than two bytes per UTF-16 code unit,
// as UTF-8 (tag 20) if any byte is above 0x7F, else as plain bytes (tag 6 up to 255 bytes,
// tag 12 above); otherwise (also the empty string) as UTF-16LE (tag 18). An integer takes the
// smallest of tags 2, 3 and 4 that holds it.
class TaggedStreamWriter
{
public:
    void writeString(const QString &value);
    void writeInteger(qint32 value);
    void writeListStart() { m_data.append(char(TaggedStreamReader::TagListStart)); }
    void writeListEnd() { m_data.append(char(TaggedStreamReader::TagListEnd)); }

    const QByteArray &data() const { return m_data; }

private:
    void appendLE32(qint32 value);

    QByteArray m_data;
};
