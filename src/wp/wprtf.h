#pragma once
// RTF for the word-processor layer: a reader and a writer of our own for the part of the
// Rich Text Format that letters use, so that a school can bring a letter from an office
// program and take one there.
//
// Read: text in any of the usual encodings (\'hh in the code page of the font, \uN), fonts,
// character formats (bold, italic, underline, strike, caps, colours, shading, super- and
// subscript), paragraph formats (alignment, indents, spacing, line height, tab stops, keep
// attributes, page breaks, frames, shading), lists (\ls of the list table and the older \pn
// form), tables (cell boundaries, merged cells in both directions, borders, shading, vertical
// alignment, nested tables), PNG, JPEG and device-independent bitmap pictures (inline or as
// shapes), headers and footers (first page and all pages), page size and margins, document
// variables, merge fields, form check boxes, page-number and date fields and hyperlinks, and
// the style sheet's paragraph and character styles as the document's named styles (those the
// writing program hides from its user, and table and section styles, are left out; a
// paragraph's style number adds nothing, as such a paragraph repeats its formats anyway).
// Everything else is skipped: embedded objects, metafiles, footnotes, comments.
//
// The input is untrusted: every group, table and picture is bounded (group depth 200, table
// depth 8, 5000 rows, 200 columns, 16 MB per picture, the file at most 32 MiB as any document),
// numbers are clamped, and nothing outside the file is ever read (linked pictures and
// included files are not followed; a hyperlink is only text).
//
// Written: the same subset, with control words of our own (prefixed "kx", which other programs
// ignore) for what RTF cannot say exactly (fields that span paragraphs, text objects, page
// objects, our table and cell formats), so that a document written here reads back unchanged.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kxwp {

class Document;

// Loads RTF into the (cleared) document. False with the German reason (without the file name)
// when the bytes are no RTF or are damaged; the document is empty then.
bool LoadRtf(Document &doc, const QByteArray &bytes, QString *error);
// The document as RTF (ASCII bytes).
QByteArray SaveRtf(const Document &doc);

} // namespace kxwp
