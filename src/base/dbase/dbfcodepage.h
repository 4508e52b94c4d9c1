#pragma once
// Single-byte code pages of dBase files and the language-driver byte in their header.
//
// The program reads code pages 437 (US DOS), 850 (western European DOS, the "OEM" code page
// of German Windows) and 1252 (Windows "ANSI") and writes 850 and 1252 (437 as well). The
// tables are our own: the system converters substitute unmappable characters silently and
// swap some control bytes, which a file format with counted replacements cannot use.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace dbf {

// True for the code pages this module converts: 437, 850 and 1252.
bool isSupportedCodePage(int codePage);

// The code page a language-driver byte names (the published dBase/FoxPro table, e.g.
// 0x01 -> 437, 0x02 -> 850, 0x03 -> 1252, 0x10 -> 850 "German OEM", 0x57 -> 1252);
// 0 for the byte 0 ("not given") and for bytes the table does not know.
int codePageForLanguageDriver(quint8 languageDriver);

// The plain language-driver byte of a supported code page: 437 -> 0x01, 850 -> 0x02,
// 1252 -> 0x03; 0 for any other code page.
quint8 defaultLanguageDriver(int codePage);

// Bytes in the code page to text. Unsupported code pages are read as 1252.
QString decode(const char *data, qsizetype size, int codePage);
inline QString decode(const QByteArray &bytes, int codePage)
{
    return decode(bytes.constData(), bytes.size(), codePage);
}

// Text to bytes in the code page: one byte per character; characters the code page lacks
// become '?' and their number is added to *replaced. With maxBytes >= 0 the result is cut after
// maxBytes bytes and only the characters kept are counted; *cut tells whether text was lost.
// Unsupported code pages are written as 1252.
QByteArray encode(QStringView text, int codePage, qsizetype maxBytes = -1, qsizetype *replaced = nullptr,
                  bool *cut = nullptr);
// The same into a caller's buffer of at least maxBytes bytes, without allocating: returns the
// bytes written (at most maxBytes).
qsizetype encodeInto(QStringView text, int codePage, char *out, qsizetype maxBytes,
                     qsizetype *replaced = nullptr, bool *cut = nullptr);

} // namespace dbf
