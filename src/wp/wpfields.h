#pragma once
// Merge fields: a start and an end marker (object characters carrying the field's name and
// kind) with the field's content between them. The content is ordinary text, a table or
// anything else; the markers stay when the content is replaced, so a template can be merged
// again and again (one letter per row of a query).

#include "wp/wpdocument.h"

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtGui/QTextDocumentFragment>

#include <functional>

class QTextDocument;
class QTextCursor;

namespace kxwp {

struct FieldRange
{
    int start = -1; // position of the start marker
    int end = -1;   // position of the end marker
    QString name;
    QString kind;

    bool isValid() const { return start >= 0 && end > start; }
    // First and last position of the content.
    int contentStart() const { return start + 1; }
    int contentEnd() const { return end; }
};

// Inserts a field at the cursor with that content; the cursor ends after the end marker.
void InsertField(QTextCursor &cursor, const QString &name, const QString &kind = MergeFieldKind(),
                 const QString &content = QString());
// The fields of a document in the order of their start markers. An end marker without start
// (or a start without end) belongs to no field; fields do not nest.
QList<FieldRange> FindFields(const QTextDocument *doc);
// The field whose markers enclose the position (a marker itself counts), or an invalid one.
FieldRange FieldAt(const QTextDocument *doc, int position);
// The plain text of the field's content (line breaks as "\n", tables cell by cell).
QString FieldText(const QTextDocument *doc, const FieldRange &field);

// How a merged value is put in.
enum class MergeOption
{
    Trim = 0x1,                 // blanks around the text are removed
    DeleteEmptyParagraph = 0x2, // a paragraph left with nothing but field markers takes no room
    IgnoreNewParAttr = 0x4,     // a fragment's paragraph formats are not taken over
};
Q_DECLARE_FLAGS(MergeOptions, MergeOption)

// The value of one field in a merge.
struct MergeValue
{
    enum class Kind
    {
        Keep,     // the field keeps its content
        Text,     // plain text ("\n", "\r\n" and "\r" are line breaks)
        Fragment, // rich content, e.g. a table
    };
    Kind kind = Kind::Keep;
    QString text;
    QTextDocumentFragment fragment;
    MergeOptions options;

    void setText(const QString &t)
    {
        kind = Kind::Text;
        text = t;
    }
    void setFragment(const QTextDocumentFragment &f)
    {
        kind = Kind::Fragment;
        fragment = f;
    }
};

// Asked once per field: the field's name and its present content; value starts as Keep.
using MergeHandler = std::function<void(const QString &name, const QString &oldText, MergeValue &value)>;

// Replaces the content of every field of the document's texts (body and parts) whose handler
// gives a value. A handler that throws leaves that field as it was. Returns the number of
// fields changed. The undo history of the texts is cleared.
int MergeFields(Document &document, const MergeHandler &handler);
int MergeFields(Document &document, QTextDocument *doc, const MergeHandler &handler);

// Replaces the content of one field (the range is updated to the new end).
void SetFieldText(QTextDocument *doc, FieldRange &field, const QString &text);
void SetFieldFragment(QTextDocument *doc, FieldRange &field, const QTextDocumentFragment &fragment,
                      bool keepParagraphFormat);

} // namespace kxwp

Q_DECLARE_OPERATORS_FOR_FLAGS(kxwp::MergeOptions)
