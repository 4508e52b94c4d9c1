/*
 * Turns the stored text of a text block into what a list or a pupil's document shows.
 * ResolveTextBlockText chains the steps in a fixed order: a check for a formatted document, the
 * caller's variables, a second such check, the gender forms, then the line breaks. The other
 * functions serve the list view, code entry and pasted tables. No state is shared between calls.
 */
#include "base/textblocktext.h"

namespace {

// Used both to mark a block as formatted and, in ResolveTextBlockText, to stop resolving.
bool HoldsDocumentMarker(const QString &text)
{
    return text.contains(QLatin1String("<!WPTools_Format")) || text.contains(QLatin1String("{\\rtf1"));
}

} // namespace

bool IsFormattedTextBlock(const QString &text, const QString &format)
{
    return format.compare(QLatin1String("RTF"), Qt::CaseInsensitive) == 0 ||
           format.compare(QLatin1String("WPT"), Qt::CaseInsensitive) == 0 || HoldsDocumentMarker(text);
}

QString TextBlockListText(const QString &code, const QString &text, const QString &format, const QString &blanks)
{
    if (IsFormattedTextBlock(text, format))
        return QStringLiteral("[Textblock]") + blanks + code;
    return text;
}

QString ResolveTextBlockGenderForms(const QString &text, bool male)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0)
            break;
        out += QStringView(text).mid(i, open - i);
        // the piece ends at the next ">", unless another "<" comes first
        qsizetype close = -1;
        // Stopping at a second "<" lets a later form still resolve: in "a < b <er/sie>" the first
        // "<" meets another "<" first, is kept, and the scan restarts right after it.
        for (qsizetype j = open + 1; j < text.size(); ++j) {
            if (text.at(j) == u'>') {
                close = j;
                break;
            }
            if (text.at(j) == u'<')
                break;
        }
        // The first "/" after the "<" splits the piece. With "<a/b/c>", male gives "a" and female
        // gives "b/c". "<Name>" has no "/" before its ">" and stays as it is.
        const qsizetype slash = close < 0 ? -1 : text.indexOf(u'/', open + 1);
        if (close < 0 || slash < 0 || slash > close) {
            // Only the "<" is copied and the scan moves one character on, so each pass advances.
            out += u'<';
            i = open + 1;
            continue;
        }
        out += male ? QStringView(text).mid(open + 1, slash - open - 1)
                    : QStringView(text).mid(slash + 1, close - slash - 1);
        i = close + 1;
    }
    // The rest after the last resolved piece or the last "<".
    out += QStringView(text).mid(i);
    return out;
}

QString NormalizeTextBlockLineBreaks(const QString &text)
{
    QString s = text;
    // CR LF must become LF before a lone CR does, or it would give two breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(u'\r', u'\n');
    // The final LF is removed before "#" becomes LF, so a closing "#" still gives a break:
    // "Text#\r\n" becomes "Text#\n", then "Text#", then "Text\n".
    if (s.endsWith(u'\n'))
        s.chop(1);
    s.replace(u'#', u'\n');
    // Matches do not overlap, so "\n  " loses only one blank.
    s.replace(QLatin1String("\n "), QLatin1String("\n"));
    return s;
}

QString ResolveTextBlockText(const QString &text, const TQVTextBlockValues &values)
{
    if (HoldsDocumentMarker(text))
        return text;
    QString s = text;
    for (const auto &[name, value] : values.variables) {
        if (!name.isEmpty())
            s.replace(name, value);
    }
    // A variable's value may itself be a formatted document; the text then comes back without
    // gender forms or line-break rules.
    if (HoldsDocumentMarker(s))
        return s;
    // "m" counts as male too, through toUpper.
    s = ResolveTextBlockGenderForms(s, values.gender.toUpper() == QLatin1String("M"));
    return NormalizeTextBlockLineBreaks(s);
}

QString ConvertTableVariables(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("[Vorname]"), QStringLiteral("<Schülervorname>"));
    s.replace(QStringLiteral("[Nachname]"), QStringLiteral("<Schülername>"));
    s.replace(QStringLiteral("[Name]"), QStringLiteral("<Schülername>"));
    s.replace(QStringLiteral("[Folgeklasse]"), QStringLiteral("<SchülerNeueStufe>"));
    s.replace(QStringLiteral("[Wiederbeginn]"), QStringLiteral("<Konferenzdatum>"));
    // Runs after the named replacements, so those get their own names; any other "[X]" becomes
    // "<X>".
    s.replace(u'[', u'<');
    s.replace(u']', u'>');
    return s;
}

bool TextBlockCodeCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' ||
           (u >= 0xC4 && u <= 0xDC) || u == 0xDF || (u >= 0xE4 && u <= 0xFC);
}

QString TextBlockCodeEntry(const QString &typed)
{
    QString s = typed;
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        // The range 9 to 42 also covers the control codes 10 to 31. For example, "a, b" becomes
        // "a++b".
        if (u == u',' || u == u'-' || u == u'.' || u == u'/' || (u >= 9 && u <= 42))
            c = u'+';
    }
    return s;
}
