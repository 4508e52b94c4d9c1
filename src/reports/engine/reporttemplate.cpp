/*
 * Report templates are read from XML and written back to it. Reader works through a
 * QXmlStreamReader: it checks the root element and version, then reads Page and Band elements, and
 * within each band its Labels and object elements. Typed attribute helpers parse and range-check
 * values and fail with a German message that names the attribute and the line. In a template of a
 * newer version, unknown attributes and elements are kept in ForeignXml together with the position
 * they had, and SerializeReportTemplate writes them back in the same place. After reading,
 * ReportTemplate::validate checks names, band references and expressions, and Reader turns the
 * band and object indexes it reports into the line where that element began.
 */
#include "reports/engine/reporttemplate.h"
#include "base/errortexts.h"

#include "base/filewriter.h"
#include "reports/engine/reportexpr.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cmath>

namespace kxreport {

namespace {

// The highest format this code understands. A file with a higher version is read in keep mode, and
// saving writes the higher of this and the template's own version.
constexpr int kFormatVersion = 1;
// 32 MiB, checked on the file size, on the bytes read and in ParseReportTemplate.
constexpr qint64 kMaxTemplateBytes = 32 * 1024 * 1024;
// The default upper bound in millimetres for numAttr. Negated, it is the lower bound for a line's
// width and height.
constexpr double kMaxMm = 5000;
// The root element name that is expected on reading and written on saving.
const char *const kRoot = "KornalisReport";

struct NamedBandType
{
    const char *name;
    BandType type;
};
// Maps XML type names to band types in both directions: readBand looks up a name, and BandTypeName
// looks up a type.
const NamedBandType kBandTypes[] = {
    {"reportTitle", BandType::ReportTitle},    {"pageHeader", BandType::PageHeader},
    {"columnHeader", BandType::ColumnHeader},  {"masterData", BandType::MasterData},
    {"detailData", BandType::DetailData},      {"dataHeader", BandType::DataHeader},
    {"dataFooter", BandType::DataFooter},      {"groupHeader", BandType::GroupHeader},
    {"groupFooter", BandType::GroupFooter},    {"child", BandType::Child},
    {"columnFooter", BandType::ColumnFooter},  {"pageFooter", BandType::PageFooter},
    {"reportSummary", BandType::ReportSummary}};

struct NamedKind
{
    const char *name;
    ObjectKind kind;
};
// Object element names. readBand recognises an object by its element name here, and writeObject
// takes its element name from here.
const NamedKind kKinds[] = {{"Text", ObjectKind::Text},       {"Picture", ObjectKind::Picture},
                            {"Barcode", ObjectKind::Barcode}, {"Line", ObjectKind::Line},
                            {"Rect", ObjectKind::Rect},       {"CheckBox", ObjectKind::CheckBox}};

// 12 significant digits with no trailing zeros: 210 gives "210", and 0.1 + 0.2 gives "0.3" instead
// of a 17-digit tail.
QString fmtNum(double v)
{
    return QString::number(v, 'g', 12);
}

// Opaque colours become #RRGGBB, all others #AARRGGBB; colorAttr reads both forms back through
// QColor::fromString.
QString colorText(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// --- reading -----------------------------------------------------------------------------

class Reader
{
public:
    // `displayName` appears in every message and supplies the template's default name.
    Reader(const QByteArray &xml, const QString &displayName) : m_xml(xml), m_file(displayName) {}

    std::unique_ptr<ReportTemplate> read(QString *error)
    {
        // The default name is the file's complete base name, for example
        // "vorlagen/rechnung.v2.xml" gives "rechnung.v2"; a name attribute on the root replaces
        // it.
        auto t = std::make_unique<ReportTemplate>();
        t->name = QFileInfo(m_file).completeBaseName();
        if (!readDocument(*t)) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        return t;
    }

private:
    // Only the first message is kept, so an outer caller that fails after an inner one does not
    // overwrite the real cause. It always returns false, so callers can write `return fail(...)`.
    bool fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error =
                QStringLiteral("Die Formulardatei „%1“ kann nicht gelesen werden: %2").arg(m_file, what);
        return false;
    }

    bool xmlError()
    {
        return fail(QStringLiteral("Die Datei ist keine gültige XML-Datei: ") + XmlFailureText(m_r));
    }

    // The line of the reader's current token, which is the element whose attributes are being
    // checked.
    QString where() const { return QStringLiteral(" (Zeile %1)").arg(m_r.lineNumber()); }

    bool readDocument(ReportTemplate &t)
    {
        m_r.addData(m_xml);
        // the first element decides whether this is one of our templates at all
        while (!m_r.atEnd() && !m_r.isStartElement())
            m_r.readNext();
        if (m_r.hasError() || !m_r.isStartElement()) {
            if (m_r.hasError())
                return fail(QStringLiteral("Die Datei ist keine gültige XML-Datei: ") + XmlFailureText(m_r) +
                            QStringLiteral(" Vermutlich ist sie kein Formular dieses Programms."));
            return fail(QStringLiteral("Die Datei ist leer oder enthält kein Formular."));
        }
        if (m_r.name() != QLatin1String(kRoot))
            return fail(QStringLiteral(
                            "Die Datei ist kein Formular dieses Programms (Wurzelelement „%1“ statt „%2“).")
                            .arg(m_r.name().toString(), QLatin1String(kRoot)));
        // m_attrs holds the attributes of the element being read; every read function sets it
        // before calling the attribute helpers, which all read from it.
        m_attrs = m_r.attributes();
        int version = 0;
        // A missing version counts as the current one; a value that is not an integer fails.
        if (!intAttr(QStringLiteral("version"), version, kFormatVersion, QStringLiteral("Formular")))
            return false;
        if (version < 1)
            return fail(QStringLiteral("Die Formatversion %1 wird nicht unterstützt.").arg(version));
        // a template of a newer version: what this program does not know is kept, not refused
        m_newer = version > kFormatVersion;
        t.formatVersion = version;
        QString name = str(QStringLiteral("name"));
        if (!name.isEmpty())
            t.name = name;
        if (!checkAttrs({QStringLiteral("version"), QStringLiteral("name")}, QStringLiteral("Formular"),
                        &t.foreign))
            return false;

        // Page and Band may come in any order. A second Page element is read into the same
        // settings, so it overrides what it sets.
        while (m_r.readNextStartElement()) {
            const QStringView el = m_r.name();
            m_attrs = m_r.attributes();
            if (el == QLatin1String("Page")) {
                if (!readPage(t.page))
                    return false;
            } else if (el == QLatin1String("Band")) {
                Band b;
                // The band's line and an empty object-line list are recorded before reading, so
                // both lists stay index-aligned with t.bands for the line lookup below.
                m_bandLines.push_back(int(m_r.lineNumber()));
                m_objectLines.emplace_back();
                if (!readBand(b))
                    return false;
                t.bands.push_back(std::move(b));
            } else if (m_newer) {
                // The position is the number of bands read so far, so the serializer writes the
                // element back just before the band that followed it.
                if (!keepElement(t.foreign, int(t.bands.size())))
                    return false;
            } else {
                return fail(QStringLiteral("Unbekanntes Element „%1“%2.").arg(el.toString(), where()));
            }
        }
        if (m_r.hasError())
            return xmlError();
        QString verr;
        int badBand = -1, badObject = -1;
        // Validation runs only after the whole file is read, because band references may point to
        // bands that come later.
        if (!t.validate(&verr, &badBand, &badObject)) {
            int line = 0;
            // Example: badBand 2 and badObject 0 give the line of the first object in the third
            // band; badObject −1 gives the band's own line.
            if (badBand >= 0 && size_t(badBand) < m_bandLines.size()) {
                line = m_bandLines[size_t(badBand)];
                const std::vector<int> &objects = m_objectLines[size_t(badBand)];
                if (badObject >= 0 && size_t(badObject) < objects.size())
                    line = objects[size_t(badObject)];
            }
            if (line > 0) {
                // The final full stop moves behind the line note: "…ist fehlerhaft." becomes "…ist
                // fehlerhaft (Zeile 12).".
                if (verr.endsWith(QLatin1Char('.')))
                    verr.chop(1);
                verr += QStringLiteral(" (Zeile %1).").arg(line);
            }
            return fail(verr);
        }
        return true;
    }

    // Keeps the current element, with everything inside it, as it was read (templates of a
    // newer format only).
    bool keepElement(ForeignXml &target, int position)
    {
        QString xml;
        QXmlStreamWriter w(&xml);
        // Depth counts start and end tokens from the current start element. For <a><b/></a> it
        // runs 1, 2, 1, 0, and the loop stops on the matching end element, which leaves the reader
        // where readNextStartElement expects it.
        int depth = 0;
        do {
            if (m_r.isStartElement())
                ++depth;
            else if (m_r.isEndElement())
                --depth;
            // indentation is the writer's: kept without it, so that saving again gives the same
            if (!m_r.isWhitespace())
                w.writeCurrentToken(m_r);
            if (depth == 0)
                break;
            m_r.readNext();
        } while (!m_r.atEnd() && !m_r.hasError());
        if (m_r.hasError())
            return xmlError();
        // The serializer replays this text at `position`; 0 is used inside Page, Labels and
        // objects, where such elements go after the known content.
        target.elements.push_back({position, xml});
        return true;
    }

    // Reads the child elements of an element whose content this program does not use: kept in
    // a template of a newer format, an error otherwise.
    bool readUnknownChildren(ForeignXml &target, const QString &owner)
    {
        // Reading child elements here also consumes the owner's end element, so the caller's loop
        // continues with the next sibling.
        while (m_r.readNextStartElement()) {
            if (!m_newer)
                return fail(QStringLiteral("Unbekanntes Element „%1“ bei „%2“%3.")
                                .arg(m_r.name().toString(), owner, where()));
            if (!keepElement(target, 0))
                return false;
        }
        // True when there was no XML error; otherwise the error is recorded and false is returned.
        return !m_r.hasError() || xmlError();
    }

    // A missing attribute gives an empty string, which the text fields take as "not set".
    QString str(const QString &name) const { return m_attrs.value(name).toString(); }

    // Unknown attributes are errors (a typo must not pass silently), except in a template of a
    // newer format, where they are kept in `keep`.
    bool checkAttrs(const QList<QString> &allowed, const QString &owner, ForeignXml *keep)
    {
        // Matching is by local name. A kept attribute keeps its qualified name so it is written
        // back as it was.
        for (const QXmlStreamAttribute &a : m_attrs) {
            bool ok = false;
            for (const QString &n : allowed)
                if (a.name() == n)
                    ok = true;
            if (ok)
                continue;
            if (m_newer && keep) {
                keep->attributes.append({a.qualifiedName().toString(), a.value().toString()});
                continue;
            }
            return fail(QStringLiteral("Unbekanntes Attribut „%1“ bei „%2“%3.")
                            .arg(a.name().toString(), owner, where()));
        }
        return true;
    }

    // A missing attribute leaves `out` unchanged, so the caller's default stays. Bounds are
    // inclusive: with the default range 5000 passes and 5000.1 fails.
    bool numAttr(const QString &name, double &out, const QString &owner, double lo = 0, double hi = kMaxMm)
    {
        if (!m_attrs.hasAttribute(name))
            return true;
        const QString s = str(name).trimmed();
        bool ok = false;
        const double v = s.toDouble(&ok); // always "." as decimal point, whatever the locale
        if (!ok || !std::isfinite(v))
            return fail(QStringLiteral("Ungültiger Zahlenwert „%1“ im Attribut „%2“ von „%3“%4.")
                            .arg(str(name), name, owner, where()));
        if (v < lo || v > hi)
            return fail(
                QStringLiteral("Der Wert %1 im Attribut „%2“ von „%3“ liegt außerhalb von %4 bis %5%6.")
                    .arg(s, name, owner, fmtNum(lo), fmtNum(hi), where()));
        out = v;
        return true;
    }

    // Unlike numAttr, `out` is set to `def` first, so a missing attribute gives `def` and not the
    // previous value. toInt refuses "1.5".
    bool intAttr(const QString &name, int &out, int def, const QString &owner, int lo = -1000000,
                 int hi = 1000000)
    {
        out = def;
        if (!m_attrs.hasAttribute(name))
            return true;
        bool ok = false;
        const int v = str(name).trimmed().toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("Ungültiger Zahlenwert „%1“ im Attribut „%2“ von „%3“%4.")
                            .arg(str(name), name, owner, where()));
        if (v < lo || v > hi)
            return fail(
                QStringLiteral("Der Wert %1 im Attribut „%2“ von „%3“ liegt außerhalb von %4 bis %5%6.")
                    .arg(v)
                    .arg(name, owner)
                    .arg(lo)
                    .arg(hi)
                    .arg(where()));
        out = v;
        return true;
    }

    // Case-insensitive: "TRUE", "true" and "1" are all true. A missing attribute leaves `out` as
    // it was.
    bool boolAttr(const QString &name, bool &out, const QString &owner)
    {
        if (!m_attrs.hasAttribute(name))
            return true;
        const QString s = str(name).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            out = true;
        else if (s == QLatin1String("false") || s == QLatin1String("0"))
            out = false;
        else
            return fail(
                QStringLiteral(
                    "Ungültiger Wahrheitswert „%1“ im Attribut „%2“ von „%3“%4 (erlaubt: true, false).")
                    .arg(str(name), name, owner, where()));
        return true;
    }

    // An empty value or "none" gives an invalid QColor, which the writer takes as "no fill" and so
    // omits.
    bool colorAttr(const QString &name, QColor &out, const QString &owner)
    {
        if (!m_attrs.hasAttribute(name))
            return true;
        const QString s = str(name).trimmed();
        if (s.isEmpty() || s == QLatin1String("none")) {
            out = QColor();
            return true;
        }
        const QColor c = QColor::fromString(s);
        if (!c.isValid())
            return fail(QStringLiteral("Ungültige Farbe „%1“ im Attribut „%2“ von „%3“%4.")
                            .arg(s, name, owner, where()));
        out = c;
        return true;
    }

    // Matching is exact and case-sensitive. The error lists the allowed names in table order, so
    // it always shows every valid choice.
    template <typename E>
    bool enumAttr(const QString &name, E &out, std::initializer_list<std::pair<const char *, E>> values,
                  const QString &owner)
    {
        if (!m_attrs.hasAttribute(name))
            return true;
        const QString s = str(name).trimmed();
        QStringList allowed;
        for (const auto &v : values) {
            if (s == QLatin1String(v.first)) {
                out = v.second;
                return true;
            }
            allowed << QLatin1String(v.first);
        }
        return fail(QStringLiteral("Ungültiger Wert „%1“ im Attribut „%2“ von „%3“%4 (erlaubt: %5).")
                        .arg(s, name, owner, where(), allowed.join(QStringLiteral(", "))));
    }

    bool readPage(PageSettings &p)
    {
        const QString owner = QStringLiteral("Page");
        if (!checkAttrs({QStringLiteral("paper"), QStringLiteral("width"), QStringLiteral("height"),
                         QStringLiteral("orientation"), QStringLiteral("marginLeft"),
                         QStringLiteral("marginTop"), QStringLiteral("marginRight"),
                         QStringLiteral("marginBottom")},
                        owner, &p.foreign))
            return false;
        // A4 and A5 set the size before width and height are read, so explicit width or height
        // attributes override it. Any other paper name keeps the current size.
        if (m_attrs.hasAttribute(QStringLiteral("paper")))
            p.paper = str(QStringLiteral("paper"));
        if (p.paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0) {
            p.widthMm = 210;
            p.heightMm = 297;
        } else if (p.paper.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0) {
            p.widthMm = 148;
            p.heightMm = 210;
        }
        if (!numAttr(QStringLiteral("width"), p.widthMm, owner, 10, 2000) ||
            !numAttr(QStringLiteral("height"), p.heightMm, owner, 10, 2000) ||
            !numAttr(QStringLiteral("marginLeft"), p.marginLeftMm, owner, 0, 500) ||
            !numAttr(QStringLiteral("marginTop"), p.marginTopMm, owner, 0, 500) ||
            !numAttr(QStringLiteral("marginRight"), p.marginRightMm, owner, 0, 500) ||
            !numAttr(QStringLiteral("marginBottom"), p.marginBottomMm, owner, 0, 500) ||
            !enumAttr<bool>(QStringLiteral("orientation"), p.landscape,
                            {{"portrait", false}, {"landscape", true}}, owner))
            return false;
        // Checked on the oriented size. For A4 landscape (297 × 210) left plus right must stay
        // below 296 and top plus bottom below 209.
        const QSizeF s = p.sizeMm();
        if (p.marginLeftMm + p.marginRightMm >= s.width() - 1 ||
            p.marginTopMm + p.marginBottomMm >= s.height() - 1)
            return fail(QStringLiteral("Die Seitenränder sind größer als die Seite%1.").arg(where()));
        return readUnknownChildren(p.foreign, owner);
    }

    bool readBand(Band &b)
    {
        b.name = str(QStringLiteral("name"));
        // Messages name the band by its name, or by "Band" when it has none.
        const QString owner = b.name.isEmpty() ? QStringLiteral("Band") : b.name;
        if (!checkAttrs({QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("height"),
                         QStringLiteral("stretch"), QStringLiteral("visible"), QStringLiteral("visibleIf"),
                         QStringLiteral("allowSplit"), QStringLiteral("keepTogether"),
                         QStringLiteral("startNewPage"), QStringLiteral("resetPageNumbers"),
                         QStringLiteral("repeatOnNewPage"), QStringLiteral("printOnFirstPage"),
                         QStringLiteral("printOnLastPage"), QStringLiteral("dataSet"),
                         QStringLiteral("master"), QStringLiteral("dataBand"), QStringLiteral("group"),
                         QStringLiteral("parent"), QStringLiteral("condition")},
                        owner, &b.foreign))
            return false;
        const QString type = str(QStringLiteral("type"));
        bool found = false;
        // A missing or empty type matches no entry, so a band without a type fails.
        for (const NamedBandType &bt : kBandTypes) {
            if (type == QLatin1String(bt.name)) {
                b.type = bt.type;
                found = true;
            }
        }
        if (!found)
            return fail(QStringLiteral("Unbekannter Bandtyp „%1“ bei „%2“%3.").arg(type, owner, where()));
        // The band height uses the default range of 0 to 5000 mm.
        if (!numAttr(QStringLiteral("height"), b.heightMm, owner) ||
            !boolAttr(QStringLiteral("stretch"), b.stretch, owner) ||
            !boolAttr(QStringLiteral("visible"), b.visible, owner) ||
            !boolAttr(QStringLiteral("allowSplit"), b.allowSplit, owner) ||
            !boolAttr(QStringLiteral("keepTogether"), b.keepTogether, owner) ||
            !boolAttr(QStringLiteral("startNewPage"), b.startNewPage, owner) ||
            !boolAttr(QStringLiteral("resetPageNumbers"), b.resetPageNumbers, owner) ||
            !boolAttr(QStringLiteral("repeatOnNewPage"), b.repeatOnNewPage, owner) ||
            !boolAttr(QStringLiteral("printOnFirstPage"), b.printOnFirstPage, owner) ||
            !boolAttr(QStringLiteral("printOnLastPage"), b.printOnLastPage, owner))
            return false;
        // Expressions and band references are stored as text; validate parses them and resolves
        // the references once all bands are read.
        b.visibleExpr = str(QStringLiteral("visibleIf"));
        b.dataSet = str(QStringLiteral("dataSet"));
        b.master = str(QStringLiteral("master"));
        b.dataBand = str(QStringLiteral("dataBand"));
        b.group = str(QStringLiteral("group"));
        b.parent = str(QStringLiteral("parent"));
        b.condition = str(QStringLiteral("condition"));

        while (m_r.readNextStartElement()) {
            m_attrs = m_r.attributes();
            const QString el = m_r.name().toString();
            // Labels may appear anywhere among the objects, and it does not count as an object, so
            // object positions are not affected.
            if (el == QLatin1String("Labels")) {
                if (!readLabels(b.labels, owner))
                    return false;
                continue;
            }
            bool isObject = false;
            ReportObject o;
            for (const NamedKind &k : kKinds) {
                if (el == QLatin1String(k.name)) {
                    o.kind = k.kind;
                    isObject = true;
                }
            }
            if (!isObject) {
                if (m_newer) {
                    if (!keepElement(b.foreign, int(b.objects.size())))
                        return false;
                    continue;
                }
                return fail(
                    QStringLiteral("Unbekanntes Element „%1“ im Band „%2“%3.").arg(el, owner, where()));
            }
            // The line is recorded before the object is read, so its index matches the object's
            // index in b.objects.
            if (!m_objectLines.empty())
                m_objectLines.back().push_back(int(m_r.lineNumber()));
            if (!readObject(o))
                return false;
            b.objects.push_back(std::move(o));
        }
        return !m_r.hasError() || xmlError();
    }

    bool readLabels(LabelLayout &l, const QString &owner)
    {
        const QString o = owner + QStringLiteral("/Labels");
        if (!checkAttrs({QStringLiteral("columns"), QStringLiteral("rows"), QStringLiteral("width"),
                         QStringLiteral("height"), QStringLiteral("gapX"), QStringLiteral("gapY"),
                         QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("order")},
                        o, &l.foreign))
            return false;
        // The presence of a Labels element alone turns the layout on. Missing columns or rows
        // become 1.
        l.enabled = true;
        if (!intAttr(QStringLiteral("columns"), l.columns, 1, o, 1, 50) ||
            !intAttr(QStringLiteral("rows"), l.rows, 1, o, 1, 200) ||
            !numAttr(QStringLiteral("width"), l.labelWidthMm, o, 1, 2000) ||
            !numAttr(QStringLiteral("height"), l.labelHeightMm, o, 1, 2000) ||
            !numAttr(QStringLiteral("gapX"), l.gapXMm, o, 0, 500) ||
            !numAttr(QStringLiteral("gapY"), l.gapYMm, o, 0, 500) ||
            !numAttr(QStringLiteral("left"), l.leftMm, o, 0, 2000) ||
            !numAttr(QStringLiteral("top"), l.topMm, o, 0, 2000) ||
            !enumAttr<bool>(QStringLiteral("order"), l.downFirst, {{"across", false}, {"down", true}}, o))
            return false;
        // A missing width or height keeps the layout's previous value, so this catches a sheet
        // whose label size was never given.
        if (l.labelWidthMm <= 0 || l.labelHeightMm <= 0)
            return fail(QStringLiteral("Bei „%1“ fehlen Breite und Höhe der Etiketten%2.").arg(o, where()));
        return readUnknownChildren(l.foreign, o);
    }

    bool stretchAttr(StretchMode &m, const QString &owner)
    {
        // "false" and "none" both mean None, "true" and "actual" both mean Actual. The writer uses
        // "true", so a saved template reads back the same.
        return enumAttr<StretchMode>(QStringLiteral("stretch"), m,
                                     {{"none", StretchMode::None},
                                      {"false", StretchMode::None},
                                      {"true", StretchMode::Actual},
                                      {"actual", StretchMode::Actual},
                                      {"max", StretchMode::Max}},
                                     owner);
    }

    bool readFont(FontSpec &f, const QString &owner)
    {
        // The family is taken as written, without checking that such a font exists.
        if (m_attrs.hasAttribute(QStringLiteral("font")))
            f.family = str(QStringLiteral("font"));
        return numAttr(QStringLiteral("fontSize"), f.sizePt, owner, 1, 400) &&
               boolAttr(QStringLiteral("bold"), f.bold, owner) &&
               boolAttr(QStringLiteral("italic"), f.italic, owner) &&
               boolAttr(QStringLiteral("underline"), f.underline, owner) &&
               colorAttr(QStringLiteral("color"), f.color, owner);
    }

    bool readFrame(FrameSpec &fr, const QString &owner)
    {
        if (m_attrs.hasAttribute(QStringLiteral("frame"))) {
            // Tokens are split on commas and whitespace and applied in order. They only switch
            // sides on, except "none": "none top" leaves just the top side, while "top none"
            // leaves none.
            const QStringList parts =
                str(QStringLiteral("frame"))
                    .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
            for (const QString &p : parts) {
                if (p == QLatin1String("all"))
                    fr.left = fr.top = fr.right = fr.bottom = true;
                else if (p == QLatin1String("none"))
                    fr.left = fr.top = fr.right = fr.bottom = false;
                else if (p == QLatin1String("left"))
                    fr.left = true;
                else if (p == QLatin1String("top"))
                    fr.top = true;
                else if (p == QLatin1String("right"))
                    fr.right = true;
                else if (p == QLatin1String("bottom"))
                    fr.bottom = true;
                else
                    return fail(
                        QStringLiteral("Ungültiger Rahmen „%1“ bei „%2“%3 (erlaubt: all, none, left, top, "
                                       "right, bottom).")
                            .arg(p, owner, where()));
            }
        }
        return numAttr(QStringLiteral("frameWidth"), fr.widthMm, owner, 0, 20) &&
               colorAttr(QStringLiteral("frameColor"), fr.color, owner);
    }

    bool readFormat(DisplayFormat &f, const QString &owner)
    {
        if (!m_attrs.hasAttribute(QStringLiteral("format")))
            return true;
        const QString s = str(QStringLiteral("format"));
        // The split is at the first colon, so a pattern may contain colons: "date:hh:mm" gives the
        // pattern "hh:mm".
        const int colon = s.indexOf(QLatin1Char(':'));
        const QString kind = (colon < 0 ? s : s.left(colon)).trimmed();
        f.pattern = colon < 0 ? QString() : s.mid(colon + 1);
        // Number and date need a pattern, while money and amount must have none; an empty kind or
        // "none" means no format.
        if (kind == QLatin1String("number") && !f.pattern.isEmpty())
            f.kind = DisplayFormat::Kind::Number;
        else if (kind == QLatin1String("date") && !f.pattern.isEmpty())
            f.kind = DisplayFormat::Kind::Date;
        else if (kind == QLatin1String("money") && f.pattern.isEmpty())
            f.kind = DisplayFormat::Kind::Money;
        else if (kind == QLatin1String("amount") && f.pattern.isEmpty())
            f.kind = DisplayFormat::Kind::Amount;
        else if (kind == QLatin1String("none") || kind.isEmpty())
            f.kind = DisplayFormat::Kind::None;
        else
            return fail(QStringLiteral("Ungültiges Anzeigeformat „%1“ bei „%2“%3 (erlaubt: number:Muster, "
                                       "date:Muster, money, amount).")
                            .arg(s, owner, where()));
        if (f.kind == DisplayFormat::Kind::Number) {
            bool ok = false;
            // Formats a zero only to learn whether the pattern contains a digit placeholder; the
            // text produced is discarded.
            FormatNumberPattern(Value::integer(0), f.pattern, &ok);
            if (!ok)
                return fail(QStringLiteral("Das Zahlenformat „%1“ bei „%2“ enthält keine Ziffernstelle%3.")
                                .arg(f.pattern, owner, where()));
        }
        return true;
    }

    bool readObject(ReportObject &o)
    {
        o.name = str(QStringLiteral("name"));
        // Messages name an unnamed object by its element name, for example "Text".
        const QString owner = o.name.isEmpty() ? m_r.name().toString() : o.name;
        // Attributes that every kind accepts; the switch below adds those of each kind, and
        // anything else fails checkAttrs.
        QList<QString> allowed = {QStringLiteral("name"),      QStringLiteral("left"),
                                  QStringLiteral("top"),       QStringLiteral("width"),
                                  QStringLiteral("height"),    QStringLiteral("visible"),
                                  QStringLiteral("visibleIf"), QStringLiteral("tag")};
        switch (o.kind) {
        case ObjectKind::Text:
            allowed << QStringLiteral("font") << QStringLiteral("fontSize") << QStringLiteral("bold")
                    << QStringLiteral("italic") << QStringLiteral("underline") << QStringLiteral("color")
                    << QStringLiteral("align") << QStringLiteral("valign") << QStringLiteral("wordWrap")
                    << QStringLiteral("stretch") << QStringLiteral("padding") << QStringLiteral("frame")
                    << QStringLiteral("frameWidth") << QStringLiteral("frameColor") << QStringLiteral("fill")
                    << QStringLiteral("format") << QStringLiteral("fit") << QStringLiteral("minFontSize");
            break;
        case ObjectKind::Picture:
            allowed << QStringLiteral("dataSet") << QStringLiteral("field") << QStringLiteral("mode");
            break;
        case ObjectKind::Barcode:
            allowed << QStringLiteral("dataSet") << QStringLiteral("field") << QStringLiteral("expression")
                    << QStringLiteral("type") << QStringLiteral("showText") << QStringLiteral("checkDigit")
                    << QStringLiteral("moduleWidth") << QStringLiteral("font") << QStringLiteral("fontSize");
            break;
        case ObjectKind::Line:
        case ObjectKind::Rect:
            allowed << QStringLiteral("penWidth") << QStringLiteral("color") << QStringLiteral("fill")
                    << QStringLiteral("stretch");
            break;
        case ObjectKind::CheckBox:
            allowed << QStringLiteral("expression") << QStringLiteral("checked") << QStringLiteral("penWidth")
                    << QStringLiteral("color");
            break;
        }
        if (!checkAttrs(allowed, owner, &o.foreign))
            return false;
        double l = 0, t = 0, w = 0, h = 0;
        const bool isLine = o.kind == ObjectKind::Line;
        // A line's width and height may be negative, down to −5000, so its end can lie left of or
        // above its start; all other kinds need 0 to 5000.
        if (!numAttr(QStringLiteral("left"), l, owner) || !numAttr(QStringLiteral("top"), t, owner) ||
            !numAttr(QStringLiteral("width"), w, owner, isLine ? -kMaxMm : 0) ||
            !numAttr(QStringLiteral("height"), h, owner, isLine ? -kMaxMm : 0) ||
            !boolAttr(QStringLiteral("visible"), o.visible, owner) ||
            !intAttr(QStringLiteral("tag"), o.tag, 0, owner))
            return false;
        o.rect = QRectF(l, t, w, h);
        // These are read for every kind, but checkAttrs has already refused any attribute a kind
        // does not allow, so the others stay empty.
        o.visibleExpr = str(QStringLiteral("visibleIf"));
        o.dataSet = str(QStringLiteral("dataSet"));
        o.dataField = str(QStringLiteral("field"));
        o.expression = str(QStringLiteral("expression"));

        switch (o.kind) {
        case ObjectKind::Text: {
            if (!readFont(o.font, owner) || !readFrame(o.frame, owner) ||
                !colorAttr(QStringLiteral("fill"), o.fill, owner) || !readFormat(o.format, owner) ||
                !boolAttr(QStringLiteral("wordWrap"), o.wordWrap, owner) || !stretchAttr(o.stretch, owner) ||
                !numAttr(QStringLiteral("padding"), o.paddingMm, owner, 0, 50) ||
                !enumAttr<TextFit>(
                    QStringLiteral("fit"), o.fit,
                    {{"none", TextFit::None}, {"shrink", TextFit::Shrink}, {"cut", TextFit::Cut}}, owner) ||
                !numAttr(QStringLiteral("minFontSize"), o.minFontSizePt, owner, 1, 400) ||
                !enumAttr<HAlign>(QStringLiteral("align"), o.hAlign,
                                  {{"left", HAlign::Left},
                                   {"center", HAlign::Center},
                                   {"right", HAlign::Right},
                                   {"justify", HAlign::Justify}},
                                  owner) ||
                !enumAttr<VAlign>(
                    QStringLiteral("valign"), o.vAlign,
                    {{"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}}, owner))
                return false;
            // The text is the element's content. readContent consumes the end element, so no
            // readUnknownChildren follows.
            return readContent(o.text, o.foreign, owner);
        }
        case ObjectKind::Picture: {
            if (!enumAttr<PictureMode>(QStringLiteral("mode"), o.pictureMode,
                                       {{"keepAspect", PictureMode::KeepAspect},
                                        {"stretch", PictureMode::Stretch},
                                        {"center", PictureMode::Center}},
                                       owner))
                return false;
            QString data;
            if (!readContent(data, o.foreign, owner))
                return false;
            // Whitespace is removed first, because the writer wraps the Base64 text into lines. A
            // single invalid character refuses the whole picture.
            data.remove(QRegularExpression(QStringLiteral("\\s+")));
            if (!data.isEmpty()) {
                const auto decoded =
                    QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    return fail(QStringLiteral("Das Bild von „%1“ ist nicht gültig Base64-kodiert%2.")
                                    .arg(owner, where()));
                o.imageData = *decoded;
            }
            return true;
        }
        case ObjectKind::Barcode:
            if (!enumAttr<BarcodeType>(QStringLiteral("type"), o.barcodeType,
                                       {{"code39", BarcodeType::Code39}, {"code128", BarcodeType::Code128}},
                                       owner) ||
                !boolAttr(QStringLiteral("showText"), o.showText, owner) ||
                !boolAttr(QStringLiteral("checkDigit"), o.checkDigit, owner) ||
                !numAttr(QStringLiteral("moduleWidth"), o.moduleWidthMm, owner, 0, 10) ||
                !readFont(o.font, owner))
                return false;
            break;
        case ObjectKind::Line:
        case ObjectKind::Rect:
            if (!stretchAttr(o.stretch, owner) ||
                !numAttr(QStringLiteral("penWidth"), o.penWidthMm, owner, 0, 50) ||
                !colorAttr(QStringLiteral("color"), o.penColor, owner) ||
                !colorAttr(QStringLiteral("fill"), o.fill, owner))
                return false;
            break;
        case ObjectKind::CheckBox:
            if (!boolAttr(QStringLiteral("checked"), o.checked, owner) ||
                !numAttr(QStringLiteral("penWidth"), o.penWidthMm, owner, 0, 50) ||
                !colorAttr(QStringLiteral("color"), o.penColor, owner))
                return false;
            break;
        }
        // Every attribute is handled by now, and any child element is unknown.
        return readUnknownChildren(o.foreign, owner);
    }

    // The text content of an element. Child elements are errors, except in a template of a
    // newer format, where they are kept.
    bool readContent(QString &text, ForeignXml &keep, const QString &owner)
    {
        // In the current format a child element inside the text is an XML error.
        if (!m_newer) {
            text = m_r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            return !m_r.hasError() || xmlError();
        }
        text.clear();
        // In a newer format, characters and entity references are collected as text, child
        // elements are kept at position 0, and the loop stops at this element's own end, because
        // keepElement consumes the nested end tags.
        while (!m_r.atEnd()) {
            m_r.readNext();
            if (m_r.isCharacters() || m_r.isEntityReference())
                text += m_r.text();
            else if (m_r.isStartElement()) {
                if (!keepElement(keep, 0))
                    return false;
            } else if (m_r.isEndElement())
                break;
        }
        Q_UNUSED(owner);
        return !m_r.hasError() || xmlError();
    }

    QByteArray m_xml;
    QString m_file;
    QXmlStreamReader m_r;
    QXmlStreamAttributes m_attrs;
    QString m_error;
    bool m_newer = false;
    std::vector<int> m_bandLines;                // line of each band's element
    std::vector<std::vector<int>> m_objectLines; // line of each object's element, per band
};

// --- writing -----------------------------------------------------------------------------

void writeForeignAttributes(QXmlStreamWriter &w, const ForeignXml &f)
{
    // Kept attributes are written in the order they were read.
    for (const auto &a : f.attributes)
        w.writeAttribute(a.first, a.second);
}

// Writes the kept elements at `position` (all from there on when `rest` is set).
void writeForeignElements(QXmlStreamWriter &w, const ForeignXml &f, int position, bool rest = false)
{
    for (const ForeignXml::Element &e : f.elements) {
        // Example: position 2 without `rest` writes only the elements kept at 2; with `rest` it
        // also writes those after it. That catches elements that stood after the last band or
        // object.
        if (e.position != position && !(rest && e.position > position))
            continue;
        QXmlStreamReader r(e.xml);
        while (!r.atEnd()) {
            r.readNext();
            // Document tokens and whitespace are skipped, so the writer's auto-formatting indents
            // the replayed elements like everything else.
            if (r.isStartDocument() || r.isEndDocument() || r.isWhitespace() || r.hasError())
                continue;
            w.writeCurrentToken(r);
        }
    }
}

void writeFont(QXmlStreamWriter &w, const FontSpec &f)
{
    // Attributes equal to a default FontSpec are left out, and the style flags are written only
    // when set.
    const FontSpec d;
    if (f.family != d.family)
        w.writeAttribute(QStringLiteral("font"), f.family);
    if (f.sizePt != d.sizePt)
        w.writeAttribute(QStringLiteral("fontSize"), fmtNum(f.sizePt));
    if (f.bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
    if (f.italic)
        w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
    if (f.underline)
        w.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
    if (f.color != d.color)
        w.writeAttribute(QStringLiteral("color"), colorText(f.color));
}

void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    QString el;
    for (const NamedKind &k : kKinds)
        if (k.kind == o.kind)
            el = QLatin1String(k.name);
    w.writeStartElement(el);
    const ReportObject d;
    if (!o.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), o.name);
    // The geometry is always written, even when it is zero.
    w.writeAttribute(QStringLiteral("left"), fmtNum(o.rect.left()));
    w.writeAttribute(QStringLiteral("top"), fmtNum(o.rect.top()));
    w.writeAttribute(QStringLiteral("width"), fmtNum(o.rect.width()));
    w.writeAttribute(QStringLiteral("height"), fmtNum(o.rect.height()));
    if (!o.visible)
        w.writeAttribute(QStringLiteral("visible"), QStringLiteral("false"));
    if (!o.visibleExpr.isEmpty())
        w.writeAttribute(QStringLiteral("visibleIf"), o.visibleExpr);
    if (o.tag != 0)
        w.writeAttribute(QStringLiteral("tag"), QString::number(o.tag));
    // Kept attributes come before the kind's own attributes; the reader does not depend on the
    // order of attributes.
    writeForeignAttributes(w, o.foreign);
    // Stretch is written only for the kinds whose reader accepts it, as "true" or "max".
    if (o.stretch != StretchMode::None &&
        (o.kind == ObjectKind::Text || o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect))
        w.writeAttribute(QStringLiteral("stretch"),
                         o.stretch == StretchMode::Max ? QStringLiteral("max") : QStringLiteral("true"));
    switch (o.kind) {
    case ObjectKind::Text: {
        writeFont(w, o.font);
        // Both arrays are indexed by the enum's integer value, and their names are the ones
        // readObject accepts.
        static const char *const ha[] = {"left", "center", "right", "justify"};
        static const char *const va[] = {"top", "center", "bottom"};
        if (o.hAlign != HAlign::Left)
            w.writeAttribute(QStringLiteral("align"), QLatin1String(ha[int(o.hAlign)]));
        if (o.vAlign != VAlign::Top)
            w.writeAttribute(QStringLiteral("valign"), QLatin1String(va[int(o.vAlign)]));
        if (!o.wordWrap)
            w.writeAttribute(QStringLiteral("wordWrap"), QStringLiteral("false"));
        if (o.paddingMm != d.paddingMm)
            w.writeAttribute(QStringLiteral("padding"), fmtNum(o.paddingMm));
        if (o.fit != TextFit::None)
            w.writeAttribute(QStringLiteral("fit"),
                             o.fit == TextFit::Shrink ? QStringLiteral("shrink") : QStringLiteral("cut"));
        if (o.minFontSizePt != d.minFontSizePt)
            w.writeAttribute(QStringLiteral("minFontSize"), fmtNum(o.minFontSizePt));
        // All four sides are written as "all", otherwise the side names separated by spaces;
        // readFrame accepts both.
        if (o.frame.any()) {
            QStringList sides;
            if (o.frame.left && o.frame.top && o.frame.right && o.frame.bottom) {
                sides << QStringLiteral("all");
            } else {
                if (o.frame.left)
                    sides << QStringLiteral("left");
                if (o.frame.top)
                    sides << QStringLiteral("top");
                if (o.frame.right)
                    sides << QStringLiteral("right");
                if (o.frame.bottom)
                    sides << QStringLiteral("bottom");
            }
            w.writeAttribute(QStringLiteral("frame"), sides.join(QLatin1Char(' ')));
        }
        if (o.frame.widthMm != d.frame.widthMm)
            w.writeAttribute(QStringLiteral("frameWidth"), fmtNum(o.frame.widthMm));
        if (o.frame.color != d.frame.color)
            w.writeAttribute(QStringLiteral("frameColor"), colorText(o.frame.color));
        if (o.fill.isValid())
            w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        // Patterns are written after a colon, and readFormat splits them off again at the first
        // colon.
        switch (o.format.kind) {
        case DisplayFormat::Kind::None:
            break;
        case DisplayFormat::Kind::Number:
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("number:") + o.format.pattern);
            break;
        case DisplayFormat::Kind::Date:
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("date:") + o.format.pattern);
            break;
        case DisplayFormat::Kind::Money:
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("money"));
            break;
        case DisplayFormat::Kind::Amount:
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("amount"));
            break;
        }
        // a carriage return is written as a character reference, or XML would turn it into LF
        const QStringList parts = o.text.split(QLatin1Char('\r'));
        // Example: "a\rb" is written as "a", then &#13;, then "b".
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(parts.at(i));
        }
        break;
    }
    case ObjectKind::Picture: {
        if (!o.dataSet.isEmpty())
            w.writeAttribute(QStringLiteral("dataSet"), o.dataSet);
        if (!o.dataField.isEmpty())
            w.writeAttribute(QStringLiteral("field"), o.dataField);
        static const char *const modes[] = {"keepAspect", "stretch", "center"};
        if (o.pictureMode != PictureMode::KeepAspect)
            w.writeAttribute(QStringLiteral("mode"), QLatin1String(modes[int(o.pictureMode)]));
        // Base64 in lines of 76 characters, each line after a newline, plus a closing newline. The
        // reader strips all whitespace before decoding.
        if (!o.imageData.isEmpty()) {
            const QByteArray b64 = o.imageData.toBase64();
            for (int i = 0; i < b64.size(); i += 76) {
                w.writeCharacters(QStringLiteral("\n"));
                w.writeCharacters(QString::fromLatin1(b64.mid(i, 76)));
            }
            w.writeCharacters(QStringLiteral("\n"));
        }
        break;
    }
    case ObjectKind::Barcode:
        if (!o.dataSet.isEmpty())
            w.writeAttribute(QStringLiteral("dataSet"), o.dataSet);
        if (!o.dataField.isEmpty())
            w.writeAttribute(QStringLiteral("field"), o.dataField);
        if (!o.expression.isEmpty())
            w.writeAttribute(QStringLiteral("expression"), o.expression);
        // The type is always written, so a saved barcode does not depend on the reader's default.
        w.writeAttribute(QStringLiteral("type"), o.barcodeType == BarcodeType::Code39
                                                     ? QStringLiteral("code39")
                                                     : QStringLiteral("code128"));
        if (!o.showText)
            w.writeAttribute(QStringLiteral("showText"), QStringLiteral("false"));
        if (o.checkDigit)
            w.writeAttribute(QStringLiteral("checkDigit"), QStringLiteral("true"));
        if (o.moduleWidthMm != 0)
            w.writeAttribute(QStringLiteral("moduleWidth"), fmtNum(o.moduleWidthMm));
        writeFont(w, o.font);
        break;
    case ObjectKind::Line:
    case ObjectKind::Rect:
        if (o.penWidthMm != d.penWidthMm)
            w.writeAttribute(QStringLiteral("penWidth"), fmtNum(o.penWidthMm));
        if (o.penColor != d.penColor)
            w.writeAttribute(QStringLiteral("color"), colorText(o.penColor));
        if (o.fill.isValid())
            w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        break;
    case ObjectKind::CheckBox:
        if (!o.expression.isEmpty())
            w.writeAttribute(QStringLiteral("expression"), o.expression);
        if (o.checked)
            w.writeAttribute(QStringLiteral("checked"), QStringLiteral("true"));
        if (o.penWidthMm != d.penWidthMm)
            w.writeAttribute(QStringLiteral("penWidth"), fmtNum(o.penWidthMm));
        if (o.penColor != d.penColor)
            w.writeAttribute(QStringLiteral("color"), colorText(o.penColor));
        break;
    }
    // Kept child elements of every position go after the known content, where readUnknownChildren
    // and readContent found them.
    writeForeignElements(w, o.foreign, 0, true);
    w.writeEndElement();
}

// Parses an expression without evaluating it. An empty expression counts as valid; a failure
// message names what was checked and its owner.
bool compileCheck(const QString &expr, const QString &owner, const QString &what, QString *error)
{
    if (expr.isEmpty())
        return true;
    QString err;
    if (!ParseExpression(expr, &err)) {
        if (error)
            *error = QStringLiteral("%1 von „%2“ ist fehlerhaft: %3").arg(what, owner, err);
        return false;
    }
    return true;
}

} // namespace

// Landscape puts the longer side first, whatever order is stored: 210 × 297 and 297 × 210 both
// give 297 × 210. Portrait returns the values as they are.
QSizeF PageSettings::sizeMm() const
{
    const double w = widthMm, h = heightMm;
    if (landscape)
        return QSizeF(qMax(w, h), qMin(w, h));
    return QSizeF(w, h);
}

// Case-insensitive and returns the first match. validate makes all names unique regardless of
// case.
Band *ReportTemplate::findBand(const QString &bandName)
{
    for (Band &b : bands)
        if (b.name.compare(bandName, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// The const overloads reuse the non-const search, which changes nothing.
const Band *ReportTemplate::findBand(const QString &bandName) const
{
    return const_cast<ReportTemplate *>(this)->findBand(bandName);
}

ReportObject *ReportTemplate::findObject(const QString &objectName)
{
    for (Band &b : bands)
        for (ReportObject &o : b.objects)
            if (o.name.compare(objectName, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

const ReportObject *ReportTemplate::findObject(const QString &objectName) const
{
    return const_cast<ReportTemplate *>(this)->findObject(objectName);
}

// Finds the band that holds the first object with that name, compared case-insensitively.
Band *ReportTemplate::bandOfObject(const QString &objectName)
{
    for (Band &b : bands)
        for (ReportObject &o : b.objects)
            if (o.name.compare(objectName, Qt::CaseInsensitive) == 0)
                return &b;
    return nullptr;
}

bool ReportTemplate::sameContent(const ReportTemplate &other) const
{
    // Compares name, page settings, bands, format version and kept foreign XML; sourcePath takes
    // no part.
    return name == other.name && page == other.page && bands == other.bands &&
           formatVersion == other.formatVersion && foreign == other.foreign;
}

// True when anything was kept from a newer format: at the root, in the page settings, in a band,
// in its labels or in an object.
bool ReportTemplate::hasForeignParts() const
{
    if (!foreign.isEmpty() || !page.foreign.isEmpty())
        return true;
    for (const Band &b : bands) {
        if (!b.foreign.isEmpty() || !b.labels.foreign.isEmpty())
            return true;
        for (const ReportObject &o : b.objects)
            if (!o.foreign.isEmpty())
                return true;
    }
    return false;
}

// Stops at the first problem. The indexes passed back are those current at that moment; −1 for the
// object means the problem concerns the band itself.
bool ReportTemplate::validate(QString *error, int *badBand, int *badObject) const
{
    int bandIndex = -1, objectIndex = -1;
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        if (badBand)
            *badBand = bandIndex;
        if (badObject)
            *badObject = objectIndex;
        return false;
    };
    QSet<QString> names;
    for (const Band &b : bands) {
        ++bandIndex;
        objectIndex = -1;
        if (b.name.isEmpty())
            return fail(QStringLiteral("Ein Band vom Typ „%1“ hat keinen Namen.").arg(BandTypeName(b.type)));
        // Bands and objects share one set of lower-cased names, so a band "Kopf" and an object
        // "kopf" collide.
        if (names.contains(b.name.toLower()))
            return fail(QStringLiteral("Der Name „%1“ kommt mehrfach vor.").arg(b.name));
        names.insert(b.name.toLower());
        for (const ReportObject &o : b.objects) {
            ++objectIndex;
            // Objects may stay unnamed; only bands need a name.
            if (o.name.isEmpty())
                continue;
            if (names.contains(o.name.toLower()))
                return fail(QStringLiteral("Der Name „%1“ kommt mehrfach vor.").arg(o.name));
            names.insert(o.name.toLower());
        }
    }
    // Resolves a band name and accepts it only when the band has one of the given types.
    auto bandOfType = [&](const QString &n, std::initializer_list<BandType> types) -> const Band * {
        const Band *b = findBand(n);
        if (!b)
            return nullptr;
        for (BandType t : types)
            if (b->type == t)
                return b;
        return nullptr;
    };
    int masters = 0;
    bandIndex = -1;
    for (const Band &b : bands) {
        ++bandIndex;
        objectIndex = -1;
        const QString bn = b.name;
        switch (b.type) {
        case BandType::MasterData:
            ++masters;
            break;
        case BandType::DetailData:
            // A detail band's master must be a master or a detail band, and not the band itself.
            if (!bandOfType(b.master, {BandType::MasterData, BandType::DetailData}))
                return fail(
                    QStringLiteral("Das Detailband „%1“ nennt kein vorhandenes Datenband als Master („%2“).")
                        .arg(bn, b.master));
            if (b.master.compare(bn, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("Das Detailband „%1“ ist sein eigener Master.").arg(bn));
            break;
        case BandType::GroupHeader:
        case BandType::DataHeader:
        case BandType::DataFooter:
            if (!bandOfType(b.dataBand, {BandType::MasterData, BandType::DetailData}))
                return fail(QStringLiteral("Das Band „%1“ nennt kein vorhandenes Datenband („%2“).")
                                .arg(bn, b.dataBand));
            break;
        case BandType::GroupFooter:
            if (!bandOfType(b.group, {BandType::GroupHeader}))
                return fail(QStringLiteral("Der Gruppenfuß „%1“ nennt keinen vorhandenen Gruppenkopf („%2“).")
                                .arg(bn, b.group));
            break;
        case BandType::Child: {
            // A child band needs an existing parent other than itself.
            if (!findBand(b.parent) || b.parent.compare(bn, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("Das Unterband „%1“ nennt kein vorhandenes Band („%2“).")
                                .arg(bn, b.parent));
            // no cycles among child bands
            const Band *p = findBand(b.parent);
            int steps = 0;
            while (p && p->type == BandType::Child && steps++ < 1000)
                p = findBand(p->parent);
            if (steps >= 1000 || !p)
                return fail(QStringLiteral("Die Unterbänder um „%1“ bilden einen Kreis.").arg(bn));
            break;
        }
        default:
            break;
        }
        // A group header with an empty or blank condition fails.
        if (b.type == BandType::GroupHeader && b.condition.trimmed().isEmpty())
            return fail(QStringLiteral("Der Gruppenkopf „%1“ hat keine Bedingung.").arg(bn));
        QString err;
        if (!compileCheck(b.condition, bn, QStringLiteral("Die Bedingung"), &err) ||
            !compileCheck(b.visibleExpr, bn, QStringLiteral("Die Sichtbarkeitsbedingung"), &err))
            return fail(err);
        if (b.labels.enabled && b.type != BandType::MasterData)
            return fail(
                QStringLiteral("Etikettenbögen sind nur bei Masterdatenbändern möglich („%1“).").arg(bn));
        for (const ReportObject &o : b.objects) {
            ++objectIndex;
            // An unnamed object is named by its kind and band in messages, for example "Text in
            // Kopf".
            const QString on =
                o.name.isEmpty() ? ObjectKindName(o.kind) + QStringLiteral(" in ") + bn : o.name;
            if (!compileCheck(o.visibleExpr, on, QStringLiteral("Die Sichtbarkeitsbedingung"), &err))
                return fail(err);
            if (o.kind == ObjectKind::Text) {
                // The text of a Text object is parsed as a template, so that broken placeholders
                // fail on loading.
                if (!ParseTextTemplate(o.text, &err))
                    return fail(QStringLiteral("Der Text von „%1“ ist fehlerhaft: %2").arg(on, err));
            }
            if ((o.kind == ObjectKind::Barcode || o.kind == ObjectKind::CheckBox) &&
                !compileCheck(o.expression, on, QStringLiteral("Der Ausdruck"), &err))
                return fail(err);
        }
    }
    Q_UNUSED(masters);
    return true;
}

std::unique_ptr<ReportTemplate> ParseReportTemplate(const QByteArray &xml, const QString &displayName,
                                                    QString *error)
{
    // The size is checked before any XML is parsed, for callers that pass bytes instead of a path.
    if (xml.size() > kMaxTemplateBytes) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ ist zu groß.").arg(displayName);
        return nullptr;
    }
    Reader r(xml, displayName);
    return r.read(error);
}

std::unique_ptr<ReportTemplate> LoadReportTemplate(const QString &path, QString *error)
{
    QFile f(path);
    // A path that does not exist gets its own message rather than the open failure.
    if (!f.exists()) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ ist nicht vorhanden.").arg(path);
        return nullptr;
    }
    if (f.size() > kMaxTemplateBytes) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ ist zu groß.").arg(path);
        return nullptr;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ kann nicht geöffnet werden: %2")
                         .arg(path, f.errorString());
        return nullptr;
    }
    // Reads at most one byte more than the limit, so a file that grew after the size check is
    // still refused by ParseReportTemplate.
    const QByteArray data = f.read(kMaxTemplateBytes + 1);
    // The path serves as the display name, so the default template name comes from the file name.
    auto t = ParseReportTemplate(data, path, error);
    // sourcePath is set only on success.
    if (t)
        t->sourcePath = path;
    return t;
}

QByteArray SerializeReportTemplate(const ReportTemplate &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Two-space indentation. Whitespace between elements is ignored by the reader and skipped by
    // keepElement, so load and save round-trip unchanged.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    // Never writes a version lower than the one read, so a newer file keeps its version and its
    // kept parts are read back in keep mode.
    w.writeAttribute(QStringLiteral("version"), QString::number(std::max(kFormatVersion, t.formatVersion)));
    if (!t.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), t.name);
    writeForeignAttributes(w, t.foreign);

    const PageSettings &p = t.page;
    w.writeStartElement(QStringLiteral("Page"));
    // Page settings are always written in full, and the explicit width and height override the
    // size the paper name would set.
    w.writeAttribute(QStringLiteral("paper"), p.paper);
    w.writeAttribute(QStringLiteral("width"), fmtNum(p.widthMm));
    w.writeAttribute(QStringLiteral("height"), fmtNum(p.heightMm));
    w.writeAttribute(QStringLiteral("orientation"),
                     p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("marginLeft"), fmtNum(p.marginLeftMm));
    w.writeAttribute(QStringLiteral("marginTop"), fmtNum(p.marginTopMm));
    w.writeAttribute(QStringLiteral("marginRight"), fmtNum(p.marginRightMm));
    w.writeAttribute(QStringLiteral("marginBottom"), fmtNum(p.marginBottomMm));
    writeForeignAttributes(w, p.foreign);
    writeForeignElements(w, p.foreign, 0, true);
    w.writeEndElement();

    // Flags are compared with a default band and written only when they differ.
    const Band d;
    int bandPos = 0;
    for (const Band &b : t.bands) {
        // Root-level kept elements go before the band that followed them on reading, matching the
        // position readDocument recorded.
        writeForeignElements(w, t.foreign, bandPos++);
        w.writeStartElement(QStringLiteral("Band"));
        w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("type"), BandTypeName(b.type));
        w.writeAttribute(QStringLiteral("height"), fmtNum(b.heightMm));
        auto flag = [&](const char *n, bool v, bool def) {
            if (v != def)
                w.writeAttribute(QLatin1String(n), v ? QStringLiteral("true") : QStringLiteral("false"));
        };
        auto text = [&](const char *n, const QString &v) {
            if (!v.isEmpty())
                w.writeAttribute(QLatin1String(n), v);
        };
        flag("stretch", b.stretch, d.stretch);
        flag("visible", b.visible, d.visible);
        text("visibleIf", b.visibleExpr);
        flag("allowSplit", b.allowSplit, d.allowSplit);
        flag("keepTogether", b.keepTogether, d.keepTogether);
        flag("startNewPage", b.startNewPage, d.startNewPage);
        flag("resetPageNumbers", b.resetPageNumbers, d.resetPageNumbers);
        flag("repeatOnNewPage", b.repeatOnNewPage, d.repeatOnNewPage);
        flag("printOnFirstPage", b.printOnFirstPage, d.printOnFirstPage);
        flag("printOnLastPage", b.printOnLastPage, d.printOnLastPage);
        text("dataSet", b.dataSet);
        text("master", b.master);
        text("dataBand", b.dataBand);
        text("group", b.group);
        text("parent", b.parent);
        text("condition", b.condition);
        writeForeignAttributes(w, b.foreign);
        if (b.labels.enabled) {
            const LabelLayout &l = b.labels;
            w.writeStartElement(QStringLiteral("Labels"));
            // Labels are written in full whenever the layout is enabled.
            w.writeAttribute(QStringLiteral("columns"), QString::number(l.columns));
            w.writeAttribute(QStringLiteral("rows"), QString::number(l.rows));
            w.writeAttribute(QStringLiteral("width"), fmtNum(l.labelWidthMm));
            w.writeAttribute(QStringLiteral("height"), fmtNum(l.labelHeightMm));
            w.writeAttribute(QStringLiteral("gapX"), fmtNum(l.gapXMm));
            w.writeAttribute(QStringLiteral("gapY"), fmtNum(l.gapYMm));
            w.writeAttribute(QStringLiteral("left"), fmtNum(l.leftMm));
            w.writeAttribute(QStringLiteral("top"), fmtNum(l.topMm));
            w.writeAttribute(QStringLiteral("order"),
                             l.downFirst ? QStringLiteral("down") : QStringLiteral("across"));
            writeForeignAttributes(w, l.foreign);
            writeForeignElements(w, l.foreign, 0, true);
            w.writeEndElement();
        }
        int objectPos = 0;
        for (const ReportObject &o : b.objects) {
            // A band's kept elements go before the object at the same position; those after the
            // last object follow the loop.
            writeForeignElements(w, b.foreign, objectPos++);
            writeObject(w, o);
        }
        writeForeignElements(w, b.foreign, objectPos, true);
        w.writeEndElement();
    }
    // Root-level kept elements that stood after the last band.
    writeForeignElements(w, t.foreign, bandPos, true);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool SaveReportTemplate(const ReportTemplate &tmpl, const QString &path, QString *error)
{
    const QByteArray bytes = SerializeReportTemplate(tmpl);
    TQVFileWriter f(path);
    // The save succeeds only when open, the full write and commit all succeed; otherwise the
    // message carries the writer's reason.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ kann nicht gespeichert werden: %2")
                         .arg(path, f.reasonText());
        return false;
    }
    return true;
}

int ReportFormatVersion()
{
    return kFormatVersion;
}

// A type not in the table gives an empty string; ObjectKindName behaves the same way for object
// kinds.
QString BandTypeName(BandType type)
{
    for (const NamedBandType &bt : kBandTypes)
        if (bt.type == type)
            return QLatin1String(bt.name);
    return QString();
}

QString ObjectKindName(ObjectKind kind)
{
    for (const NamedKind &k : kKinds)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return QString();
}

} // namespace kxreport
