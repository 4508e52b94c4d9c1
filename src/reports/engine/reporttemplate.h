#pragma once
// The report template model: page settings, bands and the objects on them, all measured
// in millimetres. A template is plain data; the layout engine compiles its expressions
// when it prepares a report, so the runner may change conditions, bindings and
// visibility by name before that. The file format (XML, extension ".fr3") is described in
// docs/REPORT_FORMAT.md.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <memory>
#include <vector>

namespace kxreport {

enum class BandType
{
    ReportTitle,
    PageHeader,
    ColumnHeader,
    MasterData,
    DetailData,
    DataHeader, // printed before the rows of a data band (for a detail: per master row)
    DataFooter, // printed after the rows of a data band
    GroupHeader,
    GroupFooter,
    Child, // printed right after its parent band
    ColumnFooter,
    PageFooter,
    ReportSummary
};

enum class ObjectKind
{
    Text,
    Picture,
    Barcode,
    Line,
    Rect,
    CheckBox
};

enum class HAlign
{
    Left,
    Center,
    Right,
    Justify
};

enum class VAlign
{
    Top,
    Center,
    Bottom
};

enum class PictureMode
{
    KeepAspect, // scaled to fit, aspect ratio kept, centred
    Stretch,    // scaled to the object's rectangle
    Center      // unscaled (at 300 dpi), centred, clipped
};

enum class StretchMode
{
    None,   // the object keeps its height
    Actual, // a text grows with its content and pushes the objects below it down
    Max     // grows to the band's final height (table cells, vertical lines)
};

// How a text that does not fit its box is printed (attribute "fit").
enum class TextFit
{
    None,   // as it is: the engine notes it in the warnings, the renderer cuts what lies below the box
    Shrink, // a smaller font, down to the smallest size; what still does not fit is cut visibly
    Cut     // cut visibly at the box's edge: the last line that fits ends with "…"
};

enum class BarcodeType
{
    Code39,
    Code128
};

// What a template of a newer format version holds that this program does not know: its
// unknown attributes and elements, kept as they were read and written back unchanged, so that
// opening and saving such a template in the designer loses nothing. Never drawn.
struct ForeignXml
{
    struct Element
    {
        int position = 0; // known sibling elements before it (bands of the report, objects of a band)
        QString xml;      // the element with everything inside it
        bool operator==(const Element &) const = default;
    };
    QList<QPair<QString, QString>> attributes; // in file order
    std::vector<Element> elements;
    bool isEmpty() const { return attributes.isEmpty() && elements.empty(); }
    bool operator==(const ForeignXml &) const = default;
};

struct FontSpec
{
    QString family = QStringLiteral("Arial");
    double sizePt = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    bool operator==(const FontSpec &) const = default;
};

struct FrameSpec
{
    bool left = false, top = false, right = false, bottom = false;
    double widthMm = 0.2;
    QColor color = Qt::black;
    bool any() const { return left || top || right || bottom; }
    bool operator==(const FrameSpec &) const = default;
};

struct DisplayFormat
{
    enum class Kind
    {
        None,   // the value's own German text
        Number, // FormatFloat pattern
        Date,   // FormatDateTime pattern
        Money,  // "1.234,50 €"
        Amount  // "1.234,50", empty for zero
    };
    Kind kind = Kind::None;
    QString pattern;
    bool operator==(const DisplayFormat &) const = default;
};

struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect; // millimetres, relative to the band's (or label's) top-left corner
    bool visible = true;
    QString visibleExpr; // printed only when this expression is true (empty: always)
    int tag = 0;

    // Text
    QString text; // with [expressions]
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    StretchMode stretch = StretchMode::None;
    TextFit fit = TextFit::None;
    double minFontSizePt = 6; // the smallest size of fit="shrink"
    double paddingMm = 0.5;
    FrameSpec frame;
    QColor fill; // invalid: transparent
    DisplayFormat format;

    // Picture and barcode: static data or a field of a data set
    QByteArray imageData; // encoded image (PNG, JPEG) stored in the template
    QString dataSet;
    QString dataField;
    PictureMode pictureMode = PictureMode::KeepAspect;

    // Barcode (uses `expression` when no data field is bound) and check box
    QString expression;
    BarcodeType barcodeType = BarcodeType::Code39;
    bool showText = true;
    bool checkDigit = false;
    double moduleWidthMm = 0; // 0: the bars fill the object's width

    // Line, rectangle, check box
    double penWidthMm = 0.2;
    QColor penColor = Qt::black;
    bool checked = false; // check box state when it has no expression

    ForeignXml foreign; // parts of a newer format (see ForeignXml)
    bool operator==(const ReportObject &) const = default;
};

struct LabelLayout
{
    bool enabled = false;
    int columns = 1;
    int rows = 1;
    double labelWidthMm = 0;
    double labelHeightMm = 0;
    double gapXMm = 0;
    double gapYMm = 0;
    double leftMm = 0;      // first label's left edge from the paper's left edge
    double topMm = 0;       // first label's top edge from the paper's top edge
    bool downFirst = false; // fill order: across the rows (default) or down the columns
    ForeignXml foreign;
    bool operator==(const LabelLayout &) const = default;
};

struct Band
{
    BandType type = BandType::MasterData;
    QString name;
    double heightMm = 10;
    bool stretch = false; // the band grows to hold its stretched objects
    bool visible = true;
    QString visibleExpr;
    bool allowSplit = false;       // a band taller than the rest of the page continues on the next
    bool keepTogether = false;     // group header: whole group on one page; data band: row with details
    bool startNewPage = false;     // printed at the top of a new page (group header: per group)
    bool resetPageNumbers = false; // group header: Page/TotalPages count per group
    bool repeatOnNewPage = false;  // group header / data header: repeated after a page break
    bool printOnFirstPage = true;  // page header and footer
    bool printOnLastPage = true;   // page footer

    QString dataSet;   // master and detail data bands
    QString master;    // detail data band: its master data band
    QString dataBand;  // group header/footer, data header/footer: the data band they belong to
    QString group;     // group footer: its group header
    QString parent;    // child band: the band it follows
    QString condition; // group header: a new group starts when this value changes

    LabelLayout labels; // master data band printed as a label sheet
    std::vector<ReportObject> objects;
    ForeignXml foreign;
    bool operator==(const Band &) const = default;
};

struct PageSettings
{
    QString paper = QStringLiteral("A4"); // informative; width and height rule
    double widthMm = 210;
    double heightMm = 297;
    bool landscape = false; // width and height are swapped when the paper is upright
    double marginLeftMm = 10, marginTopMm = 10, marginRightMm = 10, marginBottomMm = 10;

    ForeignXml foreign;

    // The page size in the printed orientation.
    QSizeF sizeMm() const;
    bool operator==(const PageSettings &) const = default;
};

class ReportTemplate
{
public:
    QString name; // from the file name or the root's name attribute
    QString sourcePath;
    PageSettings page;
    std::vector<Band> bands;
    // The format version the file was written in; a newer one than this program writes keeps
    // its unknown parts in `foreign` (and in the pages', bands' and objects' own) and is saved
    // under its own version again.
    int formatVersion = 1;
    ForeignXml foreign;

    // Same content (everything but the source path).
    bool sameContent(const ReportTemplate &other) const;
    // Whether parts of a newer format are kept that this program does not print.
    bool hasForeignParts() const;

    // Case-insensitive lookup by name; null when absent.
    Band *findBand(const QString &bandName);
    const Band *findBand(const QString &bandName) const;
    ReportObject *findObject(const QString &objectName);
    const ReportObject *findObject(const QString &objectName) const;
    // The band that holds the object.
    Band *bandOfObject(const QString &objectName);

    // Checks names (unique without regard to case), band relations and every expression;
    // on failure a German message naming the band or object, and (when asked for) the
    // positions of that band and object (-1 when the fault is not an object's).
    bool validate(QString *error, int *badBand = nullptr, int *badObject = nullptr) const;
};

// Loads a template from a file path or a Qt resource path (":/templates/…"). A file that
// is not a report template of ours, or fails to parse or validate, gives null and a German
// message naming the file and the line. A file of a newer format version loads with what this
// program knows; its unknown attributes and elements are kept (ForeignXml).
std::unique_ptr<ReportTemplate> LoadReportTemplate(const QString &path, QString *error);
// The same from bytes; `displayName` names the source in messages.
std::unique_ptr<ReportTemplate> ParseReportTemplate(const QByteArray &xml, const QString &displayName,
                                                    QString *error);
// Writes a template; the result loads back into the same model.
QByteArray SerializeReportTemplate(const ReportTemplate &tmpl);
// Writes the file whole or not at all: into a temporary file beside it, which then replaces
// the file in one step; a failure leaves the old file as it was.
bool SaveReportTemplate(const ReportTemplate &tmpl, const QString &path, QString *error);
// The format version this program writes.
int ReportFormatVersion();

QString BandTypeName(BandType type);
QString ObjectKindName(ObjectKind kind);

} // namespace kxreport
