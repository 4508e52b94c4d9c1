/*
 * Converts between dBase texts and Unicode for the code pages 437, 850 and 1252, and maps
 * language-driver bytes to code pages and back. Decoding takes each byte's character from a
 * per-page table of the upper half; decode() uses a full 256-entry table built on first use and
 * copies ASCII eight bytes at a time. Encoding looks characters up in a reverse table, also built
 * once per page, writes '?' for characters the page lacks and stops at a byte limit. Every
 * internal lookup treats a code page other than 437 or 850 as 1252.
 */
#include "base/dbase/dbfcodepage.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <vector>

namespace dbf {
namespace {

// Characters of the bytes 0x80..0xFF. The bytes 0x00..0x7F are ASCII in all three pages.
constexpr std::array<char16_t, 128> kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Same layout as kCp437: entry k is the character of byte 0x80 + k.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes Windows leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// number, as the system conversion does.
constexpr std::array<char16_t, 32> kCp1252Low = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// One entry of the table below; the code page may be one this file does not convert, which
// isSupportedCodePage tells apart.
struct LanguageDriver
{
    quint8 id;
    int codePage;
};

// The published table of dBase and FoxPro language-driver bytes.
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},
    {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},   {0x11, 437},   {0x12, 850},
    {0x13, 932},  {0x14, 850},  {0x15, 437},  {0x16, 850},   {0x17, 865},   {0x18, 437},   {0x19, 437},
    {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},
    {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},
    {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},  {0x67, 861},  {0x68, 895},  {0x69, 620},   {0x6A, 737},   {0x6B, 857},   {0x6C, 863},
    {0x78, 950},  {0x79, 949},  {0x7A, 936},  {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},
    {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},
    {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
};

// Null for every page but 437 and 850; decodeByte reads null as 1252.
const char16_t *upperHalf(int codePage)
{
    switch (codePage) {
    case 437:
        return kCp437.data();
    case 850:
        return kCp850.data();
    default:
        return nullptr; // 1252
    }
}

// For 1252 only 0x80..0x9F need a table; from 0xA0 the byte equals its Latin-1 code point, e.g.
// byte 0xE4 gives U+00E4.
char16_t decodeByte(uchar b, int codePage)
{
    if (b < 0x80)
        return b;
    if (const char16_t *table = upperHalf(codePage))
        return table[b - 0x80];
    return b < 0xA0 ? kCp1252Low[b - 0x80] : char16_t(b);
}

// Reverse lookup for one code page: character -> byte, 0 when the page lacks it. A flat table
// of the Basic Multilingual Plane, so that a character costs one load.
class ReverseTable
{
public:
    // Only the bytes 0x80..0xFF are entered, so a stored 0 can only mean "lacks"; encodeInto
    // handles ASCII before it asks. Should two bytes decode to the same character, the higher byte
    // wins. For 1252 the five undefined bytes map back from their control characters. The table
    // takes 64 KiB per page.
    explicit ReverseTable(int codePage) : m_map(0x10000, 0)
    {
        for (int b = 0x80; b <= 0xFF; ++b)
            m_map[decodeByte(uchar(b), codePage)] = uchar(b);
    }
    // Characters above the Basic Multilingual Plane, which encodeInto forms from surrogate pairs,
    // never match and so become '?'.
    uchar find(char32_t ch) const { return ch > 0xFFFF ? 0 : m_map[ch]; }

private:
    std::vector<uchar> m_map;
};

// Each table is built on first use as a function-local static, whose initialization C++ makes
// thread-safe; any unknown page shares the 1252 table.
const ReverseTable &reverseTable(int codePage)
{
    switch (codePage) {
    case 437: {
        static const ReverseTable cp437(437);
        return cp437;
    }
    case 850: {
        static const ReverseTable cp850(850);
        return cp850;
    }
    default: {
        static const ReverseTable cp1252(1252);
        return cp1252;
    }
    }
}

} // namespace

// The pages for which this file holds tables.
bool isSupportedCodePage(int codePage)
{
    return codePage == 437 || codePage == 850 || codePage == 1252;
}

// A linear search of kLanguageDrivers; 0 for a byte not listed. The result can name a page this
// file does not convert, e.g. 0x08 gives 865.
int codePageForLanguageDriver(quint8 languageDriver)
{
    for (const LanguageDriver &ld : kLanguageDrivers) {
        if (ld.id == languageDriver)
            return ld.codePage;
    }
    return 0;
}

// The inverse of codePageForLanguageDriver for the supported pages: 0x01, 0x02 and 0x03 map back
// to 437, 850 and 1252.
quint8 defaultLanguageDriver(int codePage)
{
    switch (codePage) {
    case 437:
        return 0x01;
    case 850:
        return 0x02;
    case 1252:
        return 0x03;
    default:
        return 0;
    }
}

namespace {

// All 256 characters of a code page, for decoding with one load per byte.
struct FullTable
{
    // The ASCII half is filled in too, so that decode() needs no branch per byte.
    explicit FullTable(int codePage)
    {
        for (int b = 0; b < 256; ++b)
            chars[size_t(b)] = decodeByte(uchar(b), codePage);
    }
    std::array<char16_t, 256> chars{};
};

const char16_t *fullTable(int codePage)
{
    switch (codePage) {
    case 437: {
        static const FullTable t(437);
        return t.chars.data();
    }
    case 850: {
        static const FullTable t(850);
        return t.chars.data();
    }
    default: {
        static const FullTable t(1252);
        return t.chars.data();
    }
    }
}

} // namespace

// A first pass ORs all bytes together. When no byte has its top bit set, the Latin-1 conversion
// gives the same result, and an empty input returns an empty text. Otherwise every byte becomes
// exactly one UTF-16 unit, so the result has the input's length.
QString decode(const char *data, qsizetype size, int codePage)
{
    uchar high = 0;
    for (qsizetype i = 0; i < size; ++i)
        high |= uchar(data[i]);
    if (high < 0x80)
        return QString::fromLatin1(data, size); // plain ASCII reads the same in every code page
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const char16_t *table = fullTable(codePage);
    qsizetype i = 0;
    while (i < size) {
        // eight ASCII bytes at a time, which is most of a German text
        if (i + 8 <= size) {
            // memcpy reads the eight bytes without an unaligned load. When the word holds a byte
            // of 0x80 or more, only one byte is decoded and the word test runs again from the next
            // byte.
            quint64 word;
            memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                for (int k = 0; k < 8; ++k)
                    out[i + k] = uchar(data[i + k]);
                i += 8;
                continue;
            }
        }
        out[i] = table[uchar(data[i])];
        ++i;
    }
    return result;
}

// Writes at most maxBytes bytes and returns how many it wrote. A surrogate pair becomes one
// character and one byte; a lone surrogate is missing from every table and becomes '?'. The count
// in replaced is added to, while cut is overwritten. Example: "Müller" in 850 with maxBytes 3
// writes 'M', the 850 byte of ü and 'l', and sets cut.
qsizetype encodeInto(QStringView text, int codePage, char *out, qsizetype maxBytes, qsizetype *replaced, bool *cut)
{
    const ReverseTable &table = reverseTable(codePage);
    qsizetype n = 0;
    qsizetype lost = 0;
    bool wasCut = false;
    const char16_t *p = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t ch = p[i];
        qsizetype step = 1;
        if (QChar::isHighSurrogate(ch) && i + 1 < size && QChar::isLowSurrogate(p[i + 1])) {
            ch = QChar::surrogateToUcs4(char16_t(ch), p[i + 1]);
            step = 2;
        }
        // The test comes before a byte is written, so a text that fills exactly maxBytes is not
        // counted as cut.
        if (n >= maxBytes) {
            wasCut = true;
            break;
        }
        if (ch < 0x80) {
            out[n++] = char(ch);
        } else if (uchar b = table.find(ch)) {
            out[n++] = char(b);
        } else {
            out[n++] = '?';
            ++lost;
        }
        i += step;
    }
    if (replaced)
        *replaced += lost;
    if (cut)
        *cut = wasCut;
    return n;
}

// Each UTF-16 unit yields at most one byte, so the buffer never needs more than text.size() bytes.
// A negative maxBytes means no limit. Example: maxBytes 10 with a four-character text allocates 4
// bytes.
QByteArray encode(QStringView text, int codePage, qsizetype maxBytes, qsizetype *replaced, bool *cut)
{
    const qsizetype room = maxBytes >= 0 ? std::min<qsizetype>(maxBytes, text.size()) : text.size();
    QByteArray out(room, Qt::Uninitialized);
    bool wasCut = false;
    const qsizetype n = encodeInto(text, codePage, out.data(), room, replaced, &wasCut);
    out.truncate(n);
    // a text longer than the room only counts as cut when a byte limit was given
    if (cut)
        *cut = maxBytes >= 0 && wasCut;
    return out;
}

} // namespace dbf
