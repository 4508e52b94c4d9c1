#pragma once
// The texts of text blocks: resolving a block's variables and gender forms for a pupil, the
// line-break rules, the characters of a code, and the variable names of pasted tables. Pure
// functions; the values of the variables come from the caller (the pupil and school records).

#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

// What a block is resolved with: the pupil's gender ("M" in any case is male, every other
// value female) and the variables in the order they are replaced, each name with its "<" ">".
struct TQVTextBlockValues
{
    QString gender;
    QList<std::pair<QString, QString>> variables;
};

// A formatted block (a word-processor or RTF document): format "RTF" or "WPT" (any case), or a
// text that holds "<!WPTools_Format" or "{\rtf1". Such blocks are listed by their code and come
// back from ResolveTextBlockText unchanged.
bool IsFormattedTextBlock(const QString &text, const QString &format = QString());

// The text of a block as the lists show it: the text itself, or for a formatted block
// "[Textblock]" + blanks + the code.
QString TextBlockListText(const QString &code, const QString &text, const QString &format,
                          const QString &blanks = QStringLiteral(" "));

// The block with its variables replaced (each occurrence, letter case counting, in the given
// order), then its gender forms and line breaks resolved. A formatted block comes back
// unchanged.
QString ResolveTextBlockText(const QString &text, const TQVTextBlockValues &values);

// The gender forms "<male/female>": every piece from a "<" to the next ">" that holds a "/" and
// no other "<" becomes its part before the first "/" (male) or after it. Anything else ("a < b",
// "<Name>", a ">" alone) stays as it is, so the pass always ends.
QString ResolveTextBlockGenderForms(const QString &text, bool male);

// Line breaks: CR LF and a lone CR become LF; one final LF is removed; every "#" becomes LF;
// a blank right after an LF is removed (one per line).
QString NormalizeTextBlockLineBreaks(const QString &text);

// The variable names of tables taken over from other programs: "[Vorname]" → "<Schülervorname>",
// "[Nachname]" and "[Name]" → "<Schülername>", "[Folgeklasse]" → "<SchülerNeueStufe>",
// "[Wiederbeginn]" → "<Konferenzdatum>", then every "[" → "<" and "]" → ">".
QString ConvertTableVariables(const QString &text);

// The characters a code may be typed with: digits, the letters A-Z and a-z, "_", the Latin-1
// letters from 0xC4 to 0xDC, 0xDF (ß) and 0xE4 to 0xFC.
bool TextBlockCodeCharAllowed(QChar c);

// The code dialog's input: each of "," "-" "." "/" and every character from code 9 to 42
// (tab, line breaks, blank, "!" to "*") becomes "+", which joins several codes.
QString TextBlockCodeEntry(const QString &typed);
