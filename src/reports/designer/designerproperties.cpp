/*
 * Builds the property tables the designer's property editor works from, and checks names,
 * expressions, text templates and image files entered there. Each TQVDesignProperty carries a key,
 * section, label, editing kind and a getter/setter pair working either on a ReportObject or on a
 * Band, so a caller can read and write any property without knowing the field behind it.
 * ObjectProperties and BandProperties put the lists together from shared pieces in a fixed order.
 * SharedObjectProperties narrows them to what several selected kinds have in common. The Check
 * functions return an empty string when the input is acceptable and a German message otherwise,
 * and the image helpers turn a file into stored bytes and a default size in millimetres.
 */
#include "reports/designer/designerproperties.h"

#include "reports/engine/reportexpr.h"
#include "reports/engine/reporttext.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <algorithm>

using namespace kxreport;

namespace {

// Section names written into TQVDesignProperty::section; properties built with the same constant
// end up in the same section, whichever helper made them.
const QString kPos = QStringLiteral("Position und Größe");
const QString kGeneral = QStringLiteral("Allgemein");
const QString kFont = QStringLiteral("Schrift");
const QString kFrame = QStringLiteral("Rahmen und Füllung");
const QString kData = QStringLiteral("Daten");
const QString kBandSection = QStringLiteral("Band");

using ORead = std::function<QVariant(const ReportObject &)>;
using OWrite = std::function<void(ReportObject &, const QVariant &)>;

// Makes an object property: only readObject and writeObject are set here, readBand and writeBand
// are not, which is what separates it from a property made by B. Choices and bounds are added
// afterwards by Choice and Range, which take the property by value and return the changed copy so
// they can wrap an Obj call.
TQVDesignProperty Obj(const QString &key, const QString &section, const QString &label, TQVPropKind kind,
                      ORead read, OWrite write, const QString &hint = QString())
{
    TQVDesignProperty p;
    p.key = key;
    p.section = section;
    p.label = label;
    p.kind = kind;
    p.hint = hint;
    p.readObject = std::move(read);
    p.writeObject = std::move(write);
    return p;
}

// Index i of the list names the enum value whose integer is i, because every Choice getter in this
// file returns int(enum) and every setter casts the index back.
TQVDesignProperty Choice(TQVDesignProperty p, const QStringList &choices)
{
    p.choices = choices;
    return p;
}

// Only records the bounds on the property; none of the setters in this file clamps to them, so a
// value outside the range is written to the object as given.
TQVDesignProperty Range(TQVDesignProperty p, double min, double max)
{
    p.min = min;
    p.max = max;
    return p;
}

// Name, left and top head every object list. moveLeft and moveTop shift the whole rect and keep
// its size: left 10 with width 30, set to 25, gives right edge 55.
QList<TQVDesignProperty> CommonHead()
{
    return {
        Obj(QStringLiteral("name"), kGeneral, QStringLiteral("Name"), TQVPropKind::Name,
            [](const ReportObject &o) { return QVariant(o.name); },
            [](ReportObject &o, const QVariant &v) { o.name = v.toString().trimmed(); },
            QStringLiteral("Über den Namen findet das Programm besondere Felder (\"Bild\", \"BarcodeS\" ...).")),
        Range(Obj(QStringLiteral("left"), kPos, QStringLiteral("Links (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.rect.left()); },
                  [](ReportObject &o, const QVariant &v) { o.rect.moveLeft(v.toDouble()); }),
              0, 5000),
        Range(Obj(QStringLiteral("top"), kPos, QStringLiteral("Oben (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.rect.top()); },
                  [](ReportObject &o, const QVariant &v) { o.rect.moveTop(v.toDouble()); }),
              0, 5000),
    };
}

// setWidth and setHeight keep left and top and move the right or bottom edge. For a line the lower
// bound is -5000, so its rect may get a negative width or height and the end lies left of or above
// the start; every other kind starts at 0.
QList<TQVDesignProperty> Size(bool line)
{
    const double min = line ? -5000 : 0;
    return {
        Range(Obj(QStringLiteral("width"), kPos, QStringLiteral("Breite (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.rect.width()); },
                  [](ReportObject &o, const QVariant &v) { o.rect.setWidth(v.toDouble()); }),
              min, 5000),
        Range(Obj(QStringLiteral("height"), kPos, QStringLiteral("Höhe (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.rect.height()); },
                  [](ReportObject &o, const QVariant &v) { o.rect.setHeight(v.toDouble()); }),
              min, 5000),
    };
}

// Visibility and the group tag close every object list. visibleIf is stored trimmed, so input of
// only spaces becomes the empty expression that the hint describes as always printing.
QList<TQVDesignProperty> CommonTail()
{
    return {
        Obj(QStringLiteral("visible"), kGeneral, QStringLiteral("Sichtbar"), TQVPropKind::Bool,
            [](const ReportObject &o) { return QVariant(o.visible); },
            [](ReportObject &o, const QVariant &v) { o.visible = v.toBool(); }),
        Obj(QStringLiteral("visibleIf"), kGeneral, QStringLiteral("Drucken wenn"), TQVPropKind::Expression,
            [](const ReportObject &o) { return QVariant(o.visibleExpr); },
            [](ReportObject &o, const QVariant &v) { o.visibleExpr = v.toString().trimmed(); },
            QStringLiteral("Ein Ausdruck; leer: immer drucken")),
        Range(Obj(QStringLiteral("tag"), kGeneral, QStringLiteral("Gruppe (Tag)"), TQVPropKind::Integer,
                  [](const ReportObject &o) { return QVariant(o.tag); },
                  [](ReportObject &o, const QVariant &v) { o.tag = v.toInt(); }),
              0, 9999),
    };
}

// Font settings shared by text and barcode objects; the size range of 1 to 200 pt matches the one
// used for the smallest font size of text objects.
QList<TQVDesignProperty> FontProps()
{
    return {
        Obj(QStringLiteral("fontFamily"), kFont, QStringLiteral("Schriftart"), TQVPropKind::FontFamily,
            [](const ReportObject &o) { return QVariant(o.font.family); },
            [](ReportObject &o, const QVariant &v) { o.font.family = v.toString(); }),
        Range(Obj(QStringLiteral("fontSize"), kFont, QStringLiteral("Größe (pt)"), TQVPropKind::Points,
                  [](const ReportObject &o) { return QVariant(o.font.sizePt); },
                  [](ReportObject &o, const QVariant &v) { o.font.sizePt = v.toDouble(); }),
              1, 200),
        Obj(QStringLiteral("bold"), kFont, QStringLiteral("Fett"), TQVPropKind::Bool,
            [](const ReportObject &o) { return QVariant(o.font.bold); },
            [](ReportObject &o, const QVariant &v) { o.font.bold = v.toBool(); }),
        Obj(QStringLiteral("italic"), kFont, QStringLiteral("Kursiv"), TQVPropKind::Bool,
            [](const ReportObject &o) { return QVariant(o.font.italic); },
            [](ReportObject &o, const QVariant &v) { o.font.italic = v.toBool(); }),
        Obj(QStringLiteral("underline"), kFont, QStringLiteral("Unterstrichen"), TQVPropKind::Bool,
            [](const ReportObject &o) { return QVariant(o.font.underline); },
            [](ReportObject &o, const QVariant &v) { o.font.underline = v.toBool(); }),
        Obj(QStringLiteral("fontColor"), kFont, QStringLiteral("Farbe"), TQVPropKind::Color,
            [](const ReportObject &o) { return QVariant(o.font.color); },
            [](ReportObject &o, const QVariant &v) { o.font.color = v.value<QColor>(); }),
    };
}

QList<TQVDesignProperty> FrameProps()
{
    // The member pointer m picks one bool of FrameSpec, and both lambdas capture it by value, so
    // the four sides come from one factory and each reads and writes only its own flag.
    auto side = [](const QString &key, const QString &label, bool FrameSpec::*m) {
        return Obj(key, kFrame, label, TQVPropKind::Bool,
                   [m](const ReportObject &o) { return QVariant(o.frame.*m); },
                   [m](ReportObject &o, const QVariant &v) { o.frame.*m = v.toBool(); });
    };
    // Fill is an OptionalColor; value<QColor>() gives a default, invalid QColor when the variant
    // holds no color, and that value is stored unchanged.
    return {
        side(QStringLiteral("frameLeft"), QStringLiteral("Rahmen links"), &FrameSpec::left),
        side(QStringLiteral("frameTop"), QStringLiteral("Rahmen oben"), &FrameSpec::top),
        side(QStringLiteral("frameRight"), QStringLiteral("Rahmen rechts"), &FrameSpec::right),
        side(QStringLiteral("frameBottom"), QStringLiteral("Rahmen unten"), &FrameSpec::bottom),
        Range(Obj(QStringLiteral("frameWidth"), kFrame, QStringLiteral("Rahmenstärke (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.frame.widthMm); },
                  [](ReportObject &o, const QVariant &v) { o.frame.widthMm = v.toDouble(); }),
              0, 10),
        Obj(QStringLiteral("frameColor"), kFrame, QStringLiteral("Rahmenfarbe"), TQVPropKind::Color,
            [](const ReportObject &o) { return QVariant(o.frame.color); },
            [](ReportObject &o, const QVariant &v) { o.frame.color = v.value<QColor>(); }),
        Obj(QStringLiteral("fill"), kFrame, QStringLiteral("Füllfarbe"), TQVPropKind::OptionalColor,
            [](const ReportObject &o) { return QVariant(o.fill); },
            [](ReportObject &o, const QVariant &v) { o.fill = v.value<QColor>(); }),
    };
}

// Pen width and color for lines, rectangles and check boxes. They use section kFrame, so they are
// grouped with the frame properties of other kinds.
QList<TQVDesignProperty> PenProps()
{
    return {
        Range(Obj(QStringLiteral("penWidth"), kFrame, QStringLiteral("Linienstärke (mm)"), TQVPropKind::Mm,
                  [](const ReportObject &o) { return QVariant(o.penWidthMm); },
                  [](ReportObject &o, const QVariant &v) { o.penWidthMm = v.toDouble(); }),
              0, 10),
        Obj(QStringLiteral("penColor"), kFrame, QStringLiteral("Linienfarbe"), TQVPropKind::Color,
            [](const ReportObject &o) { return QVariant(o.penColor); },
            [](ReportObject &o, const QVariant &v) { o.penColor = v.value<QColor>(); }),
    };
}

// Data source and field for pictures and barcodes, both stored trimmed so surrounding spaces never
// become part of the name.
QList<TQVDesignProperty> DataFieldProps()
{
    return {
        Obj(QStringLiteral("dataSet"), kData, QStringLiteral("Datenquelle"), TQVPropKind::Text,
            [](const ReportObject &o) { return QVariant(o.dataSet); },
            [](ReportObject &o, const QVariant &v) { o.dataSet = v.toString().trimmed(); }),
        Obj(QStringLiteral("dataField"), kData, QStringLiteral("Datenfeld"), TQVPropKind::Text,
            [](const ReportObject &o) { return QVariant(o.dataField); },
            [](ReportObject &o, const QVariant &v) { o.dataField = v.toString().trimmed(); }),
    };
}

} // namespace

// Puts a kind's list together in a fixed order: CommonHead, Size, the kind's own entries, then
// CommonTail. Every kind therefore has name, left, top, width, height, visible, visibleIf and tag,
// and the switch only adds the rest.
QList<TQVDesignProperty> ObjectProperties(ObjectKind kind)
{
    QList<TQVDesignProperty> l = CommonHead();
    // Only a line gets the negative lower bound for width and height.
    l += Size(kind == ObjectKind::Line);
    switch (kind) {
    case ObjectKind::Text:
        // The text is stored untrimmed, unlike names and expressions, so leading and trailing
        // spaces in the content survive.
        l << Obj(QStringLiteral("text"), kGeneral, QStringLiteral("Text"), TQVPropKind::Content,
                 [](const ReportObject &o) { return QVariant(o.text); },
                 [](ReportObject &o, const QVariant &v) { o.text = v.toString(); },
                 QStringLiteral("Ausdrücke in eckigen Klammern: [Schueler.\"Name\"]"));
        l += FontProps();
        // The setter clamps the index to the last choice: 5 becomes 3, the fourth entry.
        l << Choice(Obj(QStringLiteral("halign"), kFont, QStringLiteral("Ausrichtung"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.hAlign)); },
                        [](ReportObject &o, const QVariant &v) { o.hAlign = HAlign(std::clamp(v.toInt(), 0, 3)); }),
                    {QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts"),
                     QStringLiteral("Blocksatz")});
        l << Choice(Obj(QStringLiteral("valign"), kFont, QStringLiteral("Senkrecht"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.vAlign)); },
                        [](ReportObject &o, const QVariant &v) { o.vAlign = VAlign(std::clamp(v.toInt(), 0, 2)); }),
                    {QStringLiteral("oben"), QStringLiteral("mittig"), QStringLiteral("unten")});
        l << Obj(QStringLiteral("wordWrap"), kFont, QStringLiteral("Zeilenumbruch"), TQVPropKind::Bool,
                 [](const ReportObject &o) { return QVariant(o.wordWrap); },
                 [](ReportObject &o, const QVariant &v) { o.wordWrap = v.toBool(); });
        // Same definition as for lines and rectangles below, so the key and kind match and the
        // entry survives in SharedObjectProperties for a mixed selection.
        l << Choice(Obj(QStringLiteral("stretch"), kPos, QStringLiteral("Wachsen"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.stretch)); },
                        [](ReportObject &o, const QVariant &v) { o.stretch = StretchMode(std::clamp(v.toInt(), 0, 2)); }),
                    {QStringLiteral("nein"), QStringLiteral("mit dem Inhalt"), QStringLiteral("bis zur Bandhöhe")});
        l << Choice(
            Obj(
                QStringLiteral("fit"), kFont, QStringLiteral("Zu langer Text"), TQVPropKind::Choice,
                [](const ReportObject &o) { return QVariant(int(o.fit)); },
                [](ReportObject &o, const QVariant &v) { o.fit = TextFit(std::clamp(v.toInt(), 0, 2)); }),
            {QStringLiteral("unverändert"), QStringLiteral("verkleinern, dann kürzen"),
             QStringLiteral("kürzen")});
        // Bounded like the font size, 1 to 200 pt.
        l << Range(Obj(
                       QStringLiteral("minFontSize"), kFont, QStringLiteral("Kleinste Größe (pt)"),
                       TQVPropKind::Points, [](const ReportObject &o) { return QVariant(o.minFontSizePt); },
                       [](ReportObject &o, const QVariant &v) { o.minFontSizePt = v.toDouble(); }),
                   1, 200);
        // Five choices, so the setter clamps to 0..4; the pattern that follows is stored
        // untrimmed.
        l << Choice(Obj(QStringLiteral("format"), kData, QStringLiteral("Anzeigeformat"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.format.kind)); },
                        [](ReportObject &o, const QVariant &v) {
                            o.format.kind = DisplayFormat::Kind(std::clamp(v.toInt(), 0, 4));
                        }),
                    {QStringLiteral("keines"), QStringLiteral("Zahl"), QStringLiteral("Datum"),
                     QStringLiteral("Betrag mit €"), QStringLiteral("Betrag")});
        l << Obj(QStringLiteral("formatPattern"), kData, QStringLiteral("Formatmuster"), TQVPropKind::Text,
                 [](const ReportObject &o) { return QVariant(o.format.pattern); },
                 [](ReportObject &o, const QVariant &v) { o.format.pattern = v.toString(); });
        // Text objects end their own part with the frame and fill settings.
        l += FrameProps();
        break;
    case ObjectKind::Picture:
        // The image is held as raw bytes; ReadDesignImage below produces bytes in this form.
        l << Obj(QStringLiteral("image"), kGeneral, QStringLiteral("Bild"), TQVPropKind::Image,
                 [](const ReportObject &o) { return QVariant(o.imageData); },
                 [](ReportObject &o, const QVariant &v) { o.imageData = v.toByteArray(); });
        // Three modes, clamped to 0..2.
        l << Choice(Obj(QStringLiteral("mode"), kGeneral, QStringLiteral("Darstellung"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.pictureMode)); },
                        [](ReportObject &o, const QVariant &v) {
                            o.pictureMode = PictureMode(std::clamp(v.toInt(), 0, 2));
                        }),
                    {QStringLiteral("Seitenverhältnis behalten"), QStringLiteral("strecken"),
                     QStringLiteral("Originalgröße, zentriert")});
        l += DataFieldProps();
        l += FrameProps();
        break;
    case ObjectKind::Barcode:
        // The expression is stored trimmed, as for check boxes, so both kinds share the key
        // "expression" with the same kind.
        l << Obj(QStringLiteral("expression"), kData, QStringLiteral("Ausdruck"), TQVPropKind::Expression,
                 [](const ReportObject &o) { return QVariant(o.expression); },
                 [](ReportObject &o, const QVariant &v) { o.expression = v.toString().trimmed(); });
        l += DataFieldProps();
        // Two barcode types, so any index above 1 becomes 1.
        l << Choice(Obj(QStringLiteral("barcodeType"), kGeneral, QStringLiteral("Barcodeart"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.barcodeType)); },
                        [](ReportObject &o, const QVariant &v) {
                            o.barcodeType = BarcodeType(std::clamp(v.toInt(), 0, 1));
                        }),
                    {QStringLiteral("Code 39"), QStringLiteral("Code 128")});
        l << Obj(QStringLiteral("showText"), kGeneral, QStringLiteral("Klartext zeigen"), TQVPropKind::Bool,
                 [](const ReportObject &o) { return QVariant(o.showText); },
                 [](ReportObject &o, const QVariant &v) { o.showText = v.toBool(); });
        l << Obj(QStringLiteral("checkDigit"), kGeneral, QStringLiteral("Prüfziffer"), TQVPropKind::Bool,
                 [](const ReportObject &o) { return QVariant(o.checkDigit); },
                 [](ReportObject &o, const QVariant &v) { o.checkDigit = v.toBool(); });
        // Bounded to 0..5 mm; the label names 0 as the fill case.
        l << Range(Obj(QStringLiteral("moduleWidth"), kGeneral, QStringLiteral("Modulbreite (mm, 0: füllen)"),
                       TQVPropKind::Mm, [](const ReportObject &o) { return QVariant(o.moduleWidthMm); },
                       [](ReportObject &o, const QVariant &v) { o.moduleWidthMm = v.toDouble(); }),
                   0, 5);
        l += FontProps();
        break;
    case ObjectKind::Line:
    case ObjectKind::Rect:
        l += PenProps();
        // Only rectangles get a fill, so a selection of a line and a rectangle loses it in
        // SharedObjectProperties.
        if (kind == ObjectKind::Rect)
            l << Obj(QStringLiteral("fill"), kFrame, QStringLiteral("Füllfarbe"), TQVPropKind::OptionalColor,
                     [](const ReportObject &o) { return QVariant(o.fill); },
                     [](ReportObject &o, const QVariant &v) { o.fill = v.value<QColor>(); });
        l << Choice(Obj(QStringLiteral("stretch"), kPos, QStringLiteral("Wachsen"), TQVPropKind::Choice,
                        [](const ReportObject &o) { return QVariant(int(o.stretch)); },
                        [](ReportObject &o, const QVariant &v) { o.stretch = StretchMode(std::clamp(v.toInt(), 0, 2)); }),
                    {QStringLiteral("nein"), QStringLiteral("mit dem Inhalt"), QStringLiteral("bis zur Bandhöhe")});
        break;
    // Check boxes take the expression, a fixed checked state and the pen settings; the hint gives
    // an empty expression as the case where the fixed state applies.
    case ObjectKind::CheckBox:
        l << Obj(QStringLiteral("expression"), kData, QStringLiteral("Ausdruck"), TQVPropKind::Expression,
                 [](const ReportObject &o) { return QVariant(o.expression); },
                 [](ReportObject &o, const QVariant &v) { o.expression = v.toString().trimmed(); },
                 QStringLiteral("Angekreuzt, wenn der Ausdruck wahr ist; leer: fester Zustand"));
        l << Obj(QStringLiteral("checked"), kGeneral, QStringLiteral("Angekreuzt"), TQVPropKind::Bool,
                 [](const ReportObject &o) { return QVariant(o.checked); },
                 [](ReportObject &o, const QVariant &v) { o.checked = v.toBool(); });
        l += PenProps();
        break;
    }
    // Appended after the switch, so it reaches every kind, including any the switch has no case
    // for.
    l += CommonTail();
    return l;
}

namespace {

using BRead = std::function<QVariant(const Band &)>;
using BWrite = std::function<void(Band &, const QVariant &)>;

// Makes a band property: the section is always kBandSection and only readBand and writeBand are
// set, so object and band properties are told apart by which pair is set.
TQVDesignProperty B(const QString &key, const QString &label, TQVPropKind kind, BRead read, BWrite write,
                    const QString &hint = QString())
{
    TQVDesignProperty p;
    p.key = key;
    p.section = kBandSection;
    p.label = label;
    p.kind = kind;
    p.hint = hint;
    p.readBand = std::move(read);
    p.writeBand = std::move(write);
    return p;
}

// A bool field of Band chosen by member pointer, captured by value in both lambdas.
TQVDesignProperty BFlag(const QString &key, const QString &label, bool Band::*m)
{
    return B(key, label, TQVPropKind::Bool, [m](const Band &b) { return QVariant(b.*m); },
             [m](Band &b, const QVariant &v) { b.*m = v.toBool(); });
}

// A string field of Band, stored trimmed; types lands in bandTypes, and is empty unless given, as
// for "parent" and "visibleIf".
TQVDesignProperty BText(const QString &key, const QString &label, TQVPropKind kind, QString Band::*m,
                        QList<BandType> types = {})
{
    TQVDesignProperty p = B(key, label, kind, [m](const Band &b) { return QVariant(b.*m); },
                            [m](Band &b, const QVariant &v) { b.*m = v.toString().trimmed(); });
    p.bandTypes = std::move(types);
    return p;
}

} // namespace

// Name, height, stretch, visible, visibleIf, allowSplit and startNewPage come first for every band
// type; the switch appends what only some types have.
QList<TQVDesignProperty> BandProperties(BandType type)
{
    // The band types passed as bandTypes for every "dataBand" entry below.
    const QList<BandType> dataBands = {BandType::MasterData, BandType::DetailData};
    QList<TQVDesignProperty> l;
    l << B(QStringLiteral("name"), QStringLiteral("Name"), TQVPropKind::Name,
           [](const Band &b) { return QVariant(b.name); },
           [](Band &b, const QVariant &v) { b.name = v.toString().trimmed(); },
           QStringLiteral("Datenbänder werden über ihren Namen mit den Daten verbunden (\"Schueler\", "
                          "\"Lernmittel\" ...)."));
    // Built without Range so its bounds can be set directly: 0 to 5000 mm.
    TQVDesignProperty h = B(QStringLiteral("height"), QStringLiteral("Höhe (mm)"), TQVPropKind::Mm,
                            [](const Band &b) { return QVariant(b.heightMm); },
                            [](Band &b, const QVariant &v) { b.heightMm = v.toDouble(); });
    h.min = 0;
    h.max = 5000;
    l << h;
    l << BFlag(QStringLiteral("stretch"), QStringLiteral("Wächst mit dem Inhalt"), &Band::stretch);
    l << BFlag(QStringLiteral("visible"), QStringLiteral("Sichtbar"), &Band::visible);
    l << BText(QStringLiteral("visibleIf"), QStringLiteral("Drucken wenn"), TQVPropKind::Expression, &Band::visibleExpr);
    l << BFlag(QStringLiteral("allowSplit"), QStringLiteral("Darf umbrechen"), &Band::allowSplit);
    l << BFlag(QStringLiteral("startNewPage"), QStringLiteral("Neue Seite"), &Band::startNewPage);
    switch (type) {
    // Master and detail bands share data source and keepTogether; only a detail band also names
    // its master.
    case BandType::MasterData:
    case BandType::DetailData:
        l << BText(QStringLiteral("dataSet"), QStringLiteral("Datenquelle"), TQVPropKind::Text, &Band::dataSet);
        l << BFlag(QStringLiteral("keepTogether"), QStringLiteral("Zusammenhalten"), &Band::keepTogether);
        // bandTypes limits this entry to MasterData.
        if (type == BandType::DetailData)
            l << BText(QStringLiteral("master"), QStringLiteral("Hauptband"), TQVPropKind::BandName, &Band::master,
                       {BandType::MasterData});
        break;
    // Group headers reuse the key "keepTogether" with a different label, so the key alone does not
    // give the label.
    case BandType::GroupHeader:
        l << BText(QStringLiteral("condition"), QStringLiteral("Bedingung"), TQVPropKind::Expression,
                   &Band::condition);
        l << BText(QStringLiteral("dataBand"), QStringLiteral("Datenband"), TQVPropKind::BandName, &Band::dataBand,
                   dataBands);
        l << BFlag(QStringLiteral("keepTogether"), QStringLiteral("Gruppe zusammenhalten"), &Band::keepTogether);
        l << BFlag(QStringLiteral("resetPageNumbers"), QStringLiteral("Seiten je Gruppe zählen"),
                   &Band::resetPageNumbers);
        l << BFlag(QStringLiteral("repeatOnNewPage"), QStringLiteral("Auf neuer Seite wiederholen"),
                   &Band::repeatOnNewPage);
        break;
    // A footer names its group header, restricted by bandTypes to GroupHeader, and its data band.
    case BandType::GroupFooter:
        l << BText(QStringLiteral("group"), QStringLiteral("Gruppenkopf"), TQVPropKind::BandName, &Band::group,
                   {BandType::GroupHeader});
        l << BText(QStringLiteral("dataBand"), QStringLiteral("Datenband"), TQVPropKind::BandName, &Band::dataBand,
                   dataBands);
        break;
    case BandType::DataHeader:
        l << BText(QStringLiteral("dataBand"), QStringLiteral("Datenband"), TQVPropKind::BandName, &Band::dataBand,
                   dataBands);
        l << BFlag(QStringLiteral("repeatOnNewPage"), QStringLiteral("Auf neuer Seite wiederholen"),
                   &Band::repeatOnNewPage);
        break;
    case BandType::DataFooter:
        l << BText(QStringLiteral("dataBand"), QStringLiteral("Datenband"), TQVPropKind::BandName, &Band::dataBand,
                   dataBands);
        break;
    // "parent" carries no type list, unlike the other band references.
    case BandType::Child:
        l << BText(QStringLiteral("parent"), QStringLiteral("Folgt auf"), TQVPropKind::BandName, &Band::parent);
        break;
    case BandType::PageHeader:
        l << BFlag(QStringLiteral("printOnFirstPage"), QStringLiteral("Auf der ersten Seite"),
                   &Band::printOnFirstPage);
        break;
    case BandType::PageFooter:
        l << BFlag(QStringLiteral("printOnFirstPage"), QStringLiteral("Auf der ersten Seite"),
                   &Band::printOnFirstPage);
        l << BFlag(QStringLiteral("printOnLastPage"), QStringLiteral("Auf der letzten Seite"),
                   &Band::printOnLastPage);
        break;
    // Any other band type keeps only the common entries.
    default:
        break;
    }
    return l;
}

// Returns the properties that every kind in the list has, so one edit can be applied to a mixed
// selection; an empty list gives an empty result.
QList<TQVDesignProperty> SharedObjectProperties(const QList<ObjectKind> &kinds)
{
    if (kinds.isEmpty())
        return {};
    // The result keeps the first kind's entries, including their range and choices: for {Line,
    // Text} width keeps the lower bound -5000, for {Text, Line} it is 0.
    QList<TQVDesignProperty> out = ObjectProperties(kinds.first());
    // With one kind the loop never runs and "name" stays in the list; with two or more, even
    // {Text, Text}, it runs and drops "name".
    for (qsizetype i = 1; i < kinds.size(); ++i) {
        const QList<TQVDesignProperty> other = ObjectProperties(kinds[i]);
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const TQVDesignProperty &p) {
                                     if (p.key == QLatin1String("name"))
                                         return true; // names stay unique: never set on several
                                     // An entry stays only if the other kind has the same key with
                                     // the same editing kind: "stretch" survives Text with Line,
                                     // "expression" survives Barcode with CheckBox.
                                     return std::none_of(other.begin(), other.end(), [&](const TQVDesignProperty &q) {
                                         return q.key == p.key && q.kind == p.kind;
                                     });
                                 }),
                  out.end());
    }
    return out;
}

// Returns an empty string when the name may be used. Band and object names share one namespace and
// are compared without regard to case.
QString CheckDesignName(const ReportTemplate &t, const QString &name, const QString &currentName)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("Der Name darf nicht leer sein.");
    // ASCII letters only: "_x1" passes, "1x" and "Größe" do not.
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ok.match(n).hasMatch())
        return QStringLiteral("Der Name „%1“ darf nur Buchstaben ohne Umlaute, Ziffern und „_“ enthalten "
                              "und nicht mit einer Ziffer beginnen.")
            .arg(n);
    // Keeping the item's own name, in any case, passes before the scan, so "abc" with current name
    // "ABC" is accepted rather than reported as taken; an empty currentName never matches, since n
    // is not empty here.
    if (n.compare(currentName, Qt::CaseInsensitive) == 0)
        return QString();
    // Scans every band and every object in it and stops at the first match.
    for (const Band &b : t.bands) {
        if (b.name.compare(n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Der Name „%1“ ist schon vergeben.").arg(n);
        for (const ReportObject &o : b.objects)
            if (o.name.compare(n, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Der Name „%1“ ist schon vergeben.").arg(n);
    }
    return QString();
}

// Empty or whitespace-only input is accepted without parsing; otherwise the parser's message is
// added to the text.
QString CheckDesignExpression(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return QString();
    QString err;
    if (!ParseExpression(expression, &err))
        return QStringLiteral("Der Ausdruck ist fehlerhaft: %1").arg(err);
    return QString();
}

// Unlike expressions there is no empty shortcut: the whole text, even an empty one, goes through
// ParseTextTemplate.
QString CheckDesignContent(const QString &text)
{
    QString err;
    if (!ParseTextTemplate(text, &err))
        return QStringLiteral("Der Text ist fehlerhaft: %1").arg(err);
    return QString();
}

// A fixed list of six family names, not the fonts installed on the system.
QStringList DesignFontFamilies()
{
    return {QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New"),
            QStringLiteral("Verdana"), QStringLiteral("Tahoma"), QStringLiteral("Calibri")};
}

// data must point to a buffer, while pixels and error may be null. On success data holds either
// the file's own bytes or a PNG made from them.
bool ReadDesignImage(const QString &file, QByteArray *data, QSize *pixels, QString *error)
{
    // Writes the message only when error is not null and always returns false, so each check can
    // return fail(...) directly.
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    // Messages show only the file name, not the full path.
    const QString shown = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Die Bilddatei „%1“ kann nicht gelesen werden: %2").arg(shown, f.errorString()));
    // Checked before reading: 16 MiB is 16,777,216 bytes, and a larger file is never loaded.
    if (f.size() > 16 * 1024 * 1024)
        return fail(QStringLiteral("Die Bilddatei „%1“ ist größer als 16 MB.").arg(shown));
    const QByteArray bytes = f.readAll();
    // Decoding from a buffer over the bytes already read keeps those exact bytes available for
    // storing without reading the file a second time.
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // format() is asked before read(); QImageReader detects the format from the content, so a
    // wrong file extension does not matter.
    const QByteArray format = reader.format();
    const QImage img = reader.read();
    if (img.isNull())
        return fail(QStringLiteral("Die Datei „%1“ ist kein Bild, das gelesen werden kann.").arg(shown));
    // The size is reported before the format branch, so it is set even when the PNG conversion
    // below fails.
    if (pixels)
        *pixels = img.size();
    // PNG and JPEG are kept byte for byte; any other readable format is re-encoded as PNG.
    if (format == "png" || format == "jpeg" || format == "jpg") {
        *data = bytes;
        return true;
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // Encodes into the in-memory buffer over png; only a failed save returns false at this step.
    if (!img.save(&out, "PNG"))
        return fail(QStringLiteral("Das Bild „%1“ kann nicht umgewandelt werden.").arg(shown));
    *data = png;
    return true;
}

// Gives a default size in mm for a new picture from its pixel size.
QSizeF DesignImageSize(const QSize &pixels)
{
    // A size with a zero or negative side yields 40 × 30 mm.
    if (pixels.isEmpty())
        return QSizeF(40, 30);
    // 25.4 mm per inch: 600 × 300 px gives 101.6 × 50.8 mm.
    double w = pixels.width() * 25.4 / 150, h = pixels.height() * 25.4 / 150;
    // Capped at 1, so an image is never enlarged, and shrunk so neither side exceeds 80 mm while
    // keeping the aspect ratio: min(1, 0.787, 1.575) = 0.787 turns 101.6 × 50.8 into 80 × 40.
    const double scale = std::min({1.0, 80 / w, 80 / h});
    // Rounded to 0.01 mm.
    return QSizeF(std::round(w * scale * 100) / 100, std::round(h * scale * 100) / 100);
}
