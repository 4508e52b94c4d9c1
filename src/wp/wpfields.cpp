/*
 * Implements merge fields on top of the object characters: InsertField writes a start marker,
 * optional content and an end marker, and FindFields scans the text again on each call to pair
 * markers into FieldRange values, which FieldAt, FieldText and the setters work from. SetFieldText
 * and SetFieldFragment replace what lies between the markers, move the range's end to the end
 * marker's new position, and show or hide the host paragraph. MergeFields asks the handler about
 * each field, works from the last field to the first, and finally shows or hides the paragraphs
 * that the merge emptied or filled.
 */
#include "wp/wpfields.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace kxwp {

namespace {

// Starts from the plain format of base, so a marker placed next to another object character does
// not take over that object's type or properties; only the ordinary character attributes carry
// over.
QTextCharFormat MarkerFormat(const QTextCharFormat &base, int type, const QString &name, const QString &kind)
{
    QTextCharFormat f = PlainCharFormat(base);
    f.setObjectType(type);
    // Bottom alignment is also what the reader sets on every marker it loads, and the writer omits
    // vAlign for object characters, so a different value here would not survive a save and reload.
    f.setVerticalAlignment(QTextCharFormat::AlignBottom);
    f.setProperty(PropFieldName, name);
    f.setProperty(PropFieldKind, kind);
    return f;
}

// Line breaks of merged text become line breaks inside the paragraph.
QString SoftBreaks(QString text)
{
    // The pair "\r\n" is replaced first so that it becomes one separator, not two: "a\r\nb" gives
    // "a", one separator, "b".
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\r', QChar::LineSeparator);
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// The format of the single character at position. The selection ends after it, and charFormat
// reads the character before the cursor position, so this gives that character's own format.
QTextCharFormat FormatOfChar(const QTextDocument *doc, int position)
{
    // QTextCursor needs a non-const document; the cursor only reads here.
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

// True when the block holds nothing but field markers and blanks.
bool OnlyMarkers(const QTextBlock &block)
{
    // An empty block yields true. Fragments of blanks only (trimmed to nothing) count as empty, so
    // a line with markers and spaces still counts as holding only markers.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const int type = frag.charFormat().objectType();
        if (type == FieldStartObject || type == FieldEndObject)
            continue;
        if (!frag.text().trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

void InsertField(QTextCursor &cursor, const QString &name, const QString &kind, const QString &content)
{
    // TypingFormat turns the format of an object character before the cursor into its plain
    // format, so the new field does not start from a marker's or text object's format.
    const QTextCharFormat base = TypingFormat(cursor.charFormat());
    // The edit block makes the whole field one undo step.
    cursor.beginEditBlock();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                      MarkerFormat(base, FieldStartObject, name, kind));
    // Empty content leaves the markers adjacent: a start at 10 gives an end at 11, which is still
    // valid because end > start, with contentStart 11 equal to contentEnd 11.
    if (!content.isEmpty())
        cursor.insertText(SoftBreaks(content), PlainCharFormat(base));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                      MarkerFormat(base, FieldEndObject, name, kind));
    // Restores the plain format so that text typed after the end marker is not given the marker's
    // object format.
    cursor.setCharFormat(base);
    cursor.endEditBlock();
}

// Keeps one open start at a time. A second start before an end replaces the first, so "S1 S2 E"
// gives one field from S2 to E; an end with no open start is ignored, and a start left open at the
// end is dropped.
QList<FieldRange> FindFields(const QTextDocument *doc)
{
    QList<FieldRange> out;
    FieldRange open;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const int type = f.objectType();
            if (type != FieldStartObject && type != FieldEndObject)
                continue;
            // a fragment may hold several markers of the same format
            for (int i = 0; i < frag.length(); ++i) {
                const int pos = frag.position() + i;
                if (type == FieldStartObject) {
                    open = FieldRange();
                    open.start = pos;
                    open.name = f.stringProperty(PropFieldName);
                    open.kind = f.stringProperty(PropFieldKind);
                } else if (open.start >= 0) {
                    open.end = pos;
                    out << open;
                    open = FieldRange();
                }
            }
        }
    }
    return out;
}

// Scans the whole document through FindFields on every call. Both markers are inside the range, so
// a position on the start or on the end marker finds the field.
FieldRange FieldAt(const QTextDocument *doc, int position)
{
    for (const FieldRange &f : FindFields(doc)) {
        if (position >= f.start && position <= f.end)
            return f;
    }
    return FieldRange();
}

// selectedText separates paragraphs and table cells with the paragraph separator; both it and the
// line separator become "\n".
QString FieldText(const QTextDocument *doc, const FieldRange &field)
{
    if (!field.isValid())
        return QString();
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(field.contentStart());
    c.setPosition(field.contentEnd(), QTextCursor::KeepAnchor);
    QString text = c.selectedText();
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The new text takes the plain format of the start marker. Example: start 10, end 15 (content 11
// to 14): the four characters go, "ab" is inserted at 11, the cursor stops at 13, and 13 becomes
// the new end.
void SetFieldText(QTextDocument *doc, FieldRange &field, const QString &text)
{
    if (!field.isValid())
        return;
    const QTextCharFormat format = PlainCharFormat(FormatOfChar(doc, field.start));
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(field.contentStart());
    c.setPosition(field.contentEnd(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    const QString t = SoftBreaks(text);
    if (!t.isEmpty())
        c.insertText(t, format);
    c.endEditBlock();
    field.end = c.position();
    // the paragraph may have been hidden while the field held a table
    QTextBlock b = doc->findBlock(field.start);
    // Hiding alone does not trigger a new layout; markContentsDirty makes the layout see the
    // changed visibility.
    if (!b.isVisible()) {
        b.setVisible(true);
        doc->markContentsDirty(b.position(), b.length());
    }
}

// Replaces the content with a rich fragment; the end is found again afterwards because the
// fragment may contain paragraphs and tables.
void SetFieldFragment(QTextDocument *doc, FieldRange &field, const QTextDocumentFragment &fragment,
                      bool keepParagraphFormat)
{
    if (!field.isValid())
        return;
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(field.contentStart());
    c.setPosition(field.contentEnd(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    // Taken after the removal, when the cursor stands just after the start marker, i.e. in the
    // paragraph that holds the field.
    const QTextBlockFormat host = c.blockFormat();
    c.insertFragment(fragment);
    if (keepParagraphFormat) {
        // the paragraph that now holds the end marker keeps the host paragraph's format
        c.setBlockFormat(host);
    }
    c.endEditBlock();
    // the end marker follows the inserted content
    field.end = c.position();
    // When insertFragment leaves the cursor elsewhere than before the end marker, the range is
    // rebuilt by scanning from the start; if no field is found there, end becomes -1 and the range
    // turns invalid.
    if (FormatOfChar(doc, field.end).objectType() != FieldEndObject) {
        const FieldRange again = FieldAt(doc, field.start);
        field.end = again.isValid() ? again.end : -1;
    }
    // A table splits the paragraph: when the start marker is left alone in its line, that line
    // takes no room (the table stands where the field stood).
    QTextBlock b = doc->findBlock(field.start);
    // The start marker is alone when its paragraph holds only markers and blanks and the next
    // paragraph lies in another frame, as the cells of a table directly following do.
    const bool alone = OnlyMarkers(b) && b.next().isValid() &&
                       doc->frameAt(b.next().position()) != doc->frameAt(b.position());
    // Visibility is only touched when it changes, so a second merge of the same field does not
    // mark the text dirty for nothing.
    if (b.isVisible() == alone) {
        b.setVisible(!alone);
        doc->markContentsDirty(b.position(), b.length());
    }
}

int MergeFields(Document &, QTextDocument *doc, const MergeHandler &handler)
{
    // The modified flag is restored at the end, so merging by itself does not count as an edit.
    const bool modified = doc->isModified();
    // Turning undo off also discards the recorded history, so the merge cannot be undone piece by
    // piece.
    doc->setUndoRedoEnabled(false);
    int changed = 0;
    QList<FieldRange> fields = FindFields(doc);
    // the fields whose paragraphs may be hidden (cursors follow the changes of the text)
    QList<QTextCursor> check;
    // backwards, so that the positions of the fields before stay valid
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        // A copy, because SetFieldText and SetFieldFragment rewrite its end.
        FieldRange field = fields.at(i);
        MergeValue value;
        try {
            handler(field.name, FieldText(doc, field), value);
        } catch (...) {
            continue; // the field keeps its content
        }
        if (value.kind == MergeValue::Kind::Keep)
            continue;
        if (value.kind == MergeValue::Kind::Text) {
            SetFieldText(doc, field,
                         value.options.testFlag(MergeOption::Trim) ? value.text.trimmed() : value.text);
        } else {
            SetFieldFragment(doc, field, value.fragment,
                             value.options.testFlag(MergeOption::IgnoreNewParAttr));
        }
        ++changed;
        if (value.options.testFlag(MergeOption::DeleteEmptyParagraph))
            check << QTextCursor(doc->findBlock(field.start));
    }
    // A paragraph left with nothing but markers takes no room; one that has text again shows.
    for (const QTextCursor &c : check) {
        QTextBlock b = c.block();
        if (!b.isValid())
            continue;
        // A paragraph that holds text again after a later merge is shown again, not only hidden.
        const bool visible = !OnlyMarkers(b);
        if (b.isVisible() != visible) {
            b.setVisible(visible);
            doc->markContentsDirty(b.position(), b.length());
        }
    }
    doc->setUndoRedoEnabled(true);
    doc->setModified(modified);
    return changed;
}

// Merges the body and then each part present, in the order textDocuments gives, and adds up the
// counts.
int MergeFields(Document &document, const MergeHandler &handler)
{
    int changed = 0;
    for (QTextDocument *doc : document.textDocuments())
        changed += MergeFields(document, doc, handler);
    return changed;
}

} // namespace kxwp
