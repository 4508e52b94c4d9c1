#pragma once
// The documents of the word-processor layer: letters, loan contracts and form documents.
//
// A Document is a body (a QTextDocument) with the parts that letters need around it: headers
// and footers for the first page and for all pages, each a QTextDocument of its own; document
// variables (named texts that the page painter and the dialogs read, e.g. "FLZMK"); the page
// setup; page objects (pictures placed on the page, not in the text flow); and the pictures
// the texts show. Every QTextDocument of a Document is laid out in twips (wpunits.h).
//
// Inside the texts live three kinds of objects, each one object character:
// - merge fields: a start marker and an end marker, both carrying the field's name and kind;
//   the field's content is the ordinary text (or table) between them and stays editable;
// - text objects (DATUM, SEITENZAHL, check boxes, ...): their text is computed when they
//   are painted (textObjectText);
// - inline pictures (QTextImageFormat).
// Choice texts are links (anchor href = the comma-separated choices).
//
// Layout features that the layout engine cannot do are kept as properties so that they
// survive saving and loading: hyphenation, exact row heights; keep-with-next, keep-together
// and widow/orphan control are honoured approximately by the pagination (wplayout.h).

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextFormat>

#include <functional>
#include <memory>

class QTextDocument;
class QTextCursor;

namespace kxwp {

// Object types of the object characters.
enum ObjectType
{
    FieldStartObject = QTextFormat::UserObject + 101,
    FieldEndObject = QTextFormat::UserObject + 102,
    TextObject = QTextFormat::UserObject + 103,
};

// User properties of formats.
enum Property
{
    // char formats of the object characters
    PropFieldName = QTextFormat::UserProperty + 1, // QString
    PropFieldKind = QTextFormat::UserProperty + 2, // QString ("merge", "edit")
    PropObjectName = QTextFormat::UserProperty + 3,
    PropObjectParams = QTextFormat::UserProperty + 4,
    PropObjectSource = QTextFormat::UserProperty + 5,
    PropObjectChecked = QTextFormat::UserProperty + 6, // bool: state of a FORMCHECKBOX
    // char formats: the font family as the file names it (drawn with kxfont::DrawingFamily)
    PropFontName = QTextFormat::UserProperty + 7, // QString
                                                       // block formats
    PropKeepWithNext = QTextFormat::UserProperty + 20, // bool
    PropKeepTogether = QTextFormat::UserProperty + 21, // bool
    PropHyphenate = QTextFormat::UserProperty + 22,    // bool: stored only
    PropBorderWidth = QTextFormat::UserProperty + 23,  // int twips: a frame around the paragraph
    PropBorderColor =
        QTextFormat::UserProperty + 24, // QColor
                                        // table cell formats (row values are kept on every cell of the row)
    PropRowMinHeight = QTextFormat::UserProperty + 30,   // int twips
    PropRowExactHeight = QTextFormat::UserProperty + 31, // int twips: stored only
    PropCellWidth = QTextFormat::UserProperty + 32,      // int twips
};

// The kinds of merge fields.
inline QString MergeFieldKind()
{
    return QStringLiteral("merge");
}
inline QString EditFieldKind()
{
    return QStringLiteral("edit");
}

// Page size and margins, in twips. width and height are those of the upright sheet;
// landscape swaps them.
struct PageSetup
{
    int width = 11906; // A4
    int height = 16838;
    bool landscape = false;
    int marginLeft = 1134; // 2 cm
    int marginTop = 1134;
    int marginRight = 1134;
    int marginBottom = 1134;
    int headerMargin = 567; // distance of the header from the top edge
    int footerMargin = 567; // distance of the footer from the bottom edge

    int pageWidth() const { return landscape ? height : width; }
    int pageHeight() const { return landscape ? width : height; }
    int contentWidth() const;
    bool operator==(const PageSetup &o) const = default;
};

// The parts around the body.
enum class Part
{
    FirstHeader, // header of the first page (replaces the header there)
    Header,      // header of every page (of the other pages when there is a first-page one)
    FirstFooter,
    Footer,
};
inline constexpr Part AllParts[] = {Part::FirstHeader, Part::Header, Part::FirstFooter, Part::Footer};

// Where a picture outside the text flow sits. The wrap modes are kept with the picture (files,
// RTF); the layout draws the picture at its place and does not flow the text around it.
enum class Placement
{
    Page,          // fixed on the page, no wrap
    PageWrap,      // fixed on the page, text on both sides
    Paragraph,     // anchored in its paragraph, automatic wrap
    ParagraphWrap, // anchored in its paragraph, text on both sides
};
inline bool IsParagraphPlacement(Placement p)
{
    return p == Placement::Paragraph || p == Placement::ParagraphWrap;
}

// A picture placed on the page, or anchored in a paragraph of the body.
struct PageObject
{
    QString image;    // name of a picture of the document
    int page = 0;     // 1 = first page, ...; 0 = every page (page placements only)
    int x = 0, y = 0; // top left corner from the page's top left edge, twips; anchored: from
                      // the left text margin and the top of the paragraph
    int width = 0;    // twips, of the box the picture fills (turned with the picture)
    int height = 0;   // twips
    bool behindText = true;
    Placement placement = Placement::Page;
    int anchor = -1;  // anchored: a body position in the paragraph (follows edits of the body)
    int rotation = 0; // 0, 90, 180 or 270 degrees clockwise
    bool operator==(const PageObject &o) const = default;
};

// What a text object is.
struct TextObjectInfo
{
    int position = -1;    // of its character
    QString name;         // "DATUM", "CHECKBOX", ...
    QString params;       // e.g. "true" for a ticked check box
    QString source;       // e.g. "[X]#[ ]" for an ANKREUZFELD
    bool checked = false; // the state of a FORMCHECKBOX
};

// What a text object's text may depend on while it is painted.
struct ObjectContext
{
    int page = 1;       // the page being painted (from 1)
    int pageCount = 1;  // pages of the document
    bool screen = true; // painted on the screen (not on paper)
};

// The display of a text object: its text, and optionally another font family for it.
struct ObjectDisplay
{
    QString text;
    QString fontFamily; // empty: the object's own font
    QColor background;  // invalid: none
};

// A named format of the document ("Stilvorlage"). A paragraph style sets the alignment and
// spacing of the paragraphs and the font of their whole text; a character style the font of
// the selected text only. Applying a style copies its values; the text keeps no link to it.
struct Style
{
    QString name;
    bool paragraph = true;
    QString fontName = QStringLiteral("Arial"); // as the file names it (drawn mapped)
    double fontSize = 11;                       // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft; // paragraph styles
    int spaceBefore = 0;                     // twips, paragraph styles
    int spaceAfter = 0;
    bool operator==(const Style &o) const = default;
};

// Applies a style to the cursor's selection (a paragraph style to the paragraphs it touches,
// a character style without a selection to the typing format).
void ApplyStyle(QTextCursor &cursor, const Style &style);

class ObjectHandler;

class Document
{
public:
    Document();
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    QTextDocument *body() const { return m_body.get(); }
    // A part, or nullptr when the document has none.
    QTextDocument *part(Part p) const;
    // The part, created empty when missing.
    QTextDocument *ensurePart(Part p);
    void removePart(Part p);
    // The font of a new document's texts (Arial, 11 pt, drawn with its mapped family).
    static QFont DefaultFont();
    static QString DefaultFontName() { return QStringLiteral("Arial"); }
    // The body, then the parts present, in the order of AllParts.
    QList<QTextDocument *> textDocuments() const;

    PageSetup page;

    // ---- document variables (names compared exactly; an empty value removes the variable)
    QString variable(const QString &name) const { return m_variables.value(name); }
    void setVariable(const QString &name, const QString &value);
    const QMap<QString, QString> &variables() const { return m_variables; }

    // ---- pictures
    // Adds a picture from its file bytes (any format Qt reads) and returns its name; an empty
    // name (and the reason in *error) when the bytes are no picture. A name that is given is
    // kept when it is free.
    QString addImage(const QByteArray &bytes, QString *error = nullptr, const QString &name = QString());
    QByteArray imageData(const QString &name) const { return m_images.value(name); }
    QStringList imageNames() const { return m_images.keys(); }
    // Registers the pictures of another document here (same names), e.g. after its text was
    // copied in.
    void copyImagesFrom(const Document &other);

    QList<PageObject> pageObjects;

    // The document's styles, names unique (compared without case).
    QList<Style> styles;

    // ---- format options of the whole document
    bool avoidWidows = false;
    bool avoidOrphans = false;

    // The file the document was loaded from or saved to last.
    QString fileName;

    // Empties body, parts, variables, pictures and page objects; the page setup becomes the
    // default.
    void clear();
    bool isModified() const;
    void setModified(bool modified);

    // ---- display (not stored)
    // Shows the merge-field markers ("[" and "]"); hidden they take no room.
    bool showFieldMarkers() const { return m_showMarkers; }
    void setShowFieldMarkers(bool show);
    // The text of a text object while it is laid out and painted; without it a text object
    // shows its name.
    std::function<ObjectDisplay(const TextObjectInfo &object, const ObjectContext &context)> textObjectText;
    // The context of the page being painted (set by the painter).
    ObjectContext paintContext;
    // Lays every text out again (after the display of objects changed).
    void invalidateLayout();

    // Prepares a QTextDocument for this layer: laid out in twips, no document margin, the
    // handlers of the object characters of this document registered. Used for the parts and
    // for documents built on the side.
    void prepare(QTextDocument *doc) const;
    // The same for a document that belongs to no Document (objects then show their name).
    static void prepareStandalone(QTextDocument *doc);

private:
    void registerImage(QTextDocument *doc, const QString &name) const;

    std::unique_ptr<ObjectHandler> m_handler;
    std::unique_ptr<QTextDocument> m_body;
    std::unique_ptr<QTextDocument> m_parts[4];
    QMap<QString, QString> m_variables;
    QMap<QString, QByteArray> m_images;
    bool m_showMarkers = true;
};

// ---- text objects

// Inserts a text object at the cursor.
void InsertTextObject(QTextCursor &cursor, const QString &name, const QString &params = QString(),
                      const QString &source = QString());
// The text object at a position (its character), or an info with position -1.
TextObjectInfo TextObjectAt(const QTextDocument *doc, int position);
QList<TextObjectInfo> TextObjects(const QTextDocument *doc);
// Changes the parameter text or the form check-box state of the object at that position.
void SetTextObjectParams(QTextDocument *doc, int position, const QString &params);
void SetTextObjectChecked(QTextDocument *doc, int position, bool checked);

// Font families. A family named in a file is drawn with kxfont::DrawingFamily (metric-compatible
// fonts the program installs, the same on every machine) and written back under the name the
// file gave it. FontFamilyName gives the name to write, empty when the format names none.
void SetFontFamilyName(QTextCharFormat &format, const QString &name);
QString FontFamilyName(const QTextCharFormat &format);
void SetDefaultFontFamilyName(QTextDocument *doc, const QString &name);
QString DefaultFontFamilyName(const QTextDocument *doc);

// The character format of an object character without its object properties: the format
// that text typed or merged at its place gets.
QTextCharFormat PlainCharFormat(const QTextCharFormat &format);
// The format text typed after a character of that format gets: the format itself, or for an
// object character its plain format.
QTextCharFormat TypingFormat(const QTextCharFormat &format);

} // namespace kxwp
