#include "reports/engine/reporttemplate.h"

#include "reports/engine/reportexpr.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cmath>

namespace kxreport {

namespace {

constexpr int kFormatVersion = 1;
constexpr qint64 kMaxTemplateBytes = 32 * 1024 * 1024;
constexpr double kMaxMm = 5000;
const char *const kRoot = "KornalisReport";

struct NamedBandType
{
    const char *name;
    BandType type;
};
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
const NamedKind kKinds[] = {{"Text", ObjectKind::Text},       {"Picture", ObjectKind::Picture},
                            {"Barcode", ObjectKind::Barcode}, {"Line", ObjectKind::Line},
                            {"Rect", ObjectKind::Rect},       {"CheckBox", ObjectKind::CheckBox}};

QString fmtNum(double v)
{
    return QString::number(v, 'g', 12);
}

QString colorText(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// --- reading -----------------------------------------------------------------------------

class Reader
{
public:
    Reader(const QByteArray &xml, const QString &displayName) : m_xml(xml), m_file(displayName) {}

    std::unique_ptr<ReportTemplate> read(QString *error)
    {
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
    bool fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error =
                QStringLiteral("Die Formulardatei „%1“ kann nicht gelesen werden: %2").arg(m_file, what);
        return false;
    }

    bool xmlError()
    {
        return fail(QStringLiteral("Die Datei ist keine gültige XML-Datei (Zeile %1, Spalte %2: %3).")
                        .arg(m_r.lineNumber())
                        .arg(m_r.columnNumber())
                        .arg(m_r.errorString()));
    }

    QString where() const { return QStringLiteral(" (Zeile %1)").arg(m_r.lineNumber()); }

    bool readDocument(ReportTemplate &t)
    {
        m_r.addData(m_xml);
        // the first element decides whether this is one of our templates at all
        while (!m_r.atEnd() && !m_r.isStartElement())
            m_r.readNext();
        if (m_r.hasError() || !m_r.isStartElement()) {
            if (m_r.hasError())
                return fail(QStringLiteral("Die Datei ist keine gültige XML-Datei (Zeile %1, Spalte %2: %3). "
                                           "Vermutlich ist sie kein Formular dieses Programms.")
                                .arg(m_r.lineNumber())
                                .arg(m_r.columnNumber())
                                .arg(m_r.errorString()));
            return fail(QStringLiteral("Die Datei ist leer oder enthält kein Formular."));
        }
        if (m_r.name() != QLatin1String(kRoot))
            return fail(QStringLiteral(
                            "Die Datei ist kein Formular dieses Programms (Wurzelelement „%1“ statt „%2“).")
                            .arg(m_r.name().toString(), QLatin1String(kRoot)));
        m_attrs = m_r.attributes();
        int version = 0;
        if (!intAttr(QStringLiteral("version"), version, kFormatVersion, QStringLiteral("Formular")))
            return false;
        if (version > kFormatVersion || version < 1)
            return fail(QStringLiteral("Die Formatversion %1 wird nicht unterstützt (höchstens %2).")
                            .arg(version)
                            .arg(kFormatVersion));
        QString name = str(QStringLiteral("name"));
        if (!name.isEmpty())
            t.name = name;
        if (!checkAttrs({QStringLiteral("version"), QStringLiteral("name")}, QStringLiteral("Formular")))
            return false;

        while (m_r.readNextStartElement()) {
            const QStringView el = m_r.name();
            m_attrs = m_r.attributes();
            if (el == QLatin1String("Page")) {
                if (!readPage(t.page))
                    return false;
            } else if (el == QLatin1String("Band")) {
                Band b;
                if (!readBand(b))
                    return false;
                t.bands.push_back(std::move(b));
            } else {
                return fail(QStringLiteral("Unbekanntes Element „%1“%2.").arg(el.toString(), where()));
            }
        }
        if (m_r.hasError())
            return xmlError();
        QString verr;
        if (!t.validate(&verr))
            return fail(verr);
        return true;
    }

    QString str(const QString &name) const { return m_attrs.value(name).toString(); }

    bool checkAttrs(std::initializer_list<QString> allowed, const QString &owner)
    {
        for (const QXmlStreamAttribute &a : m_attrs) {
            bool ok = false;
            for (const QString &n : allowed)
                if (a.name() == n)
                    ok = true;
            if (!ok)
                return fail(QStringLiteral("Unbekanntes Attribut „%1“ bei „%2“%3.")
                                .arg(a.name().toString(), owner, where()));
        }
        return true;
    }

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
                        owner))
            return false;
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
        const QSizeF s = p.sizeMm();
        if (p.marginLeftMm + p.marginRightMm >= s.width() - 1 ||
            p.marginTopMm + p.marginBottomMm >= s.height() - 1)
            return fail(QStringLiteral("Die Seitenränder sind größer als die Seite%1.").arg(where()));
        m_r.skipCurrentElement();
        return true;
    }

    bool readBand(Band &b)
    {
        b.name = str(QStringLiteral("name"));
        const QString owner = b.name.isEmpty() ? QStringLiteral("Band") : b.name;
        if (!checkAttrs({QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("height"),
                         QStringLiteral("stretch"), QStringLiteral("visible"), QStringLiteral("visibleIf"),
                         QStringLiteral("allowSplit"), QStringLiteral("keepTogether"),
                         QStringLiteral("startNewPage"), QStringLiteral("resetPageNumbers"),
                         QStringLiteral("repeatOnNewPage"), QStringLiteral("printOnFirstPage"),
                         QStringLiteral("printOnLastPage"), QStringLiteral("dataSet"),
                         QStringLiteral("master"), QStringLiteral("dataBand"), QStringLiteral("group"),
                         QStringLiteral("parent"), QStringLiteral("condition")},
                        owner))
            return false;
        const QString type = str(QStringLiteral("type"));
        bool found = false;
        for (const NamedBandType &bt : kBandTypes) {
            if (type == QLatin1String(bt.name)) {
                b.type = bt.type;
                found = true;
            }
        }
        if (!found)
            return fail(QStringLiteral("Unbekannter Bandtyp „%1“ bei „%2“%3.").arg(type, owner, where()));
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
            if (!isObject)
                return fail(
                    QStringLiteral("Unbekanntes Element „%1“ im Band „%2“%3.").arg(el, owner, where()));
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
                        o))
            return false;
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
        if (l.labelWidthMm <= 0 || l.labelHeightMm <= 0)
            return fail(QStringLiteral("Bei „%1“ fehlen Breite und Höhe der Etiketten%2.").arg(o, where()));
        m_r.skipCurrentElement();
        return true;
    }

    bool stretchAttr(StretchMode &m, const QString &owner)
    {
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
        const int colon = s.indexOf(QLatin1Char(':'));
        const QString kind = (colon < 0 ? s : s.left(colon)).trimmed();
        f.pattern = colon < 0 ? QString() : s.mid(colon + 1);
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
        const QString owner = o.name.isEmpty() ? m_r.name().toString() : o.name;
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
                    << QStringLiteral("format");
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
        for (const QXmlStreamAttribute &a : m_attrs) {
            if (!allowed.contains(a.name().toString()))
                return fail(QStringLiteral("Unbekanntes Attribut „%1“ bei „%2“%3.")
                                .arg(a.name().toString(), owner, where()));
        }
        double l = 0, t = 0, w = 0, h = 0;
        const bool isLine = o.kind == ObjectKind::Line;
        if (!numAttr(QStringLiteral("left"), l, owner) || !numAttr(QStringLiteral("top"), t, owner) ||
            !numAttr(QStringLiteral("width"), w, owner, isLine ? -kMaxMm : 0) ||
            !numAttr(QStringLiteral("height"), h, owner, isLine ? -kMaxMm : 0) ||
            !boolAttr(QStringLiteral("visible"), o.visible, owner) ||
            !intAttr(QStringLiteral("tag"), o.tag, 0, owner))
            return false;
        o.rect = QRectF(l, t, w, h);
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
            o.text = m_r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_r.hasError())
                return xmlError();
            return true;
        }
        case ObjectKind::Picture: {
            if (!enumAttr<PictureMode>(QStringLiteral("mode"), o.pictureMode,
                                       {{"keepAspect", PictureMode::KeepAspect},
                                        {"stretch", PictureMode::Stretch},
                                        {"center", PictureMode::Center}},
                                       owner))
                return false;
            QString data = m_r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_r.hasError())
                return xmlError();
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
        m_r.skipCurrentElement();
        return true;
    }

    QByteArray m_xml;
    QString m_file;
    QXmlStreamReader m_r;
    QXmlStreamAttributes m_attrs;
    QString m_error;
};

// --- writing -----------------------------------------------------------------------------

void writeFont(QXmlStreamWriter &w, const FontSpec &f)
{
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
    if (o.stretch != StretchMode::None &&
        (o.kind == ObjectKind::Text || o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect))
        w.writeAttribute(QStringLiteral("stretch"),
                         o.stretch == StretchMode::Max ? QStringLiteral("max") : QStringLiteral("true"));
    switch (o.kind) {
    case ObjectKind::Text: {
        writeFont(w, o.font);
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
    w.writeEndElement();
}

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

QSizeF PageSettings::sizeMm() const
{
    const double w = widthMm, h = heightMm;
    if (landscape)
        return QSizeF(qMax(w, h), qMin(w, h));
    return QSizeF(w, h);
}

Band *ReportTemplate::findBand(const QString &bandName)
{
    for (Band &b : bands)
        if (b.name.compare(bandName, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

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

Band *ReportTemplate::bandOfObject(const QString &objectName)
{
    for (Band &b : bands)
        for (ReportObject &o : b.objects)
            if (o.name.compare(objectName, Qt::CaseInsensitive) == 0)
                return &b;
    return nullptr;
}

bool ReportTemplate::validate(QString *error) const
{
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    QSet<QString> names;
    for (const Band &b : bands) {
        if (b.name.isEmpty())
            return fail(QStringLiteral("Ein Band vom Typ „%1“ hat keinen Namen.").arg(BandTypeName(b.type)));
        if (names.contains(b.name.toLower()))
            return fail(QStringLiteral("Der Name „%1“ kommt mehrfach vor.").arg(b.name));
        names.insert(b.name.toLower());
        for (const ReportObject &o : b.objects) {
            if (o.name.isEmpty())
                continue;
            if (names.contains(o.name.toLower()))
                return fail(QStringLiteral("Der Name „%1“ kommt mehrfach vor.").arg(o.name));
            names.insert(o.name.toLower());
        }
    }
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
    for (const Band &b : bands) {
        const QString bn = b.name;
        switch (b.type) {
        case BandType::MasterData:
            ++masters;
            break;
        case BandType::DetailData:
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
        if (b.type == BandType::GroupHeader && b.condition.trimmed().isEmpty())
            return fail(QStringLiteral("Der Gruppenkopf „%1“ hat keine Bedingung.").arg(bn));
        if (!compileCheck(b.condition, bn, QStringLiteral("Die Bedingung"), error) ||
            !compileCheck(b.visibleExpr, bn, QStringLiteral("Die Sichtbarkeitsbedingung"), error))
            return false;
        if (b.labels.enabled && b.type != BandType::MasterData)
            return fail(
                QStringLiteral("Etikettenbögen sind nur bei Masterdatenbändern möglich („%1“).").arg(bn));
        for (const ReportObject &o : b.objects) {
            const QString on =
                o.name.isEmpty() ? ObjectKindName(o.kind) + QStringLiteral(" in ") + bn : o.name;
            if (!compileCheck(o.visibleExpr, on, QStringLiteral("Die Sichtbarkeitsbedingung"), error))
                return false;
            if (o.kind == ObjectKind::Text) {
                QString err;
                if (!ParseTextTemplate(o.text, &err))
                    return fail(QStringLiteral("Der Text von „%1“ ist fehlerhaft: %2").arg(on, err));
            }
            if ((o.kind == ObjectKind::Barcode || o.kind == ObjectKind::CheckBox) &&
                !compileCheck(o.expression, on, QStringLiteral("Der Ausdruck"), error))
                return false;
        }
    }
    Q_UNUSED(masters);
    return true;
}

std::unique_ptr<ReportTemplate> ParseReportTemplate(const QByteArray &xml, const QString &displayName,
                                                    QString *error)
{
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
    const QByteArray data = f.read(kMaxTemplateBytes + 1);
    auto t = ParseReportTemplate(data, path, error);
    if (t)
        t->sourcePath = path;
    return t;
}

QByteArray SerializeReportTemplate(const ReportTemplate &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    w.writeAttribute(QStringLiteral("version"), QString::number(kFormatVersion));
    if (!t.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), t.name);

    const PageSettings &p = t.page;
    w.writeStartElement(QStringLiteral("Page"));
    w.writeAttribute(QStringLiteral("paper"), p.paper);
    w.writeAttribute(QStringLiteral("width"), fmtNum(p.widthMm));
    w.writeAttribute(QStringLiteral("height"), fmtNum(p.heightMm));
    w.writeAttribute(QStringLiteral("orientation"),
                     p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("marginLeft"), fmtNum(p.marginLeftMm));
    w.writeAttribute(QStringLiteral("marginTop"), fmtNum(p.marginTopMm));
    w.writeAttribute(QStringLiteral("marginRight"), fmtNum(p.marginRightMm));
    w.writeAttribute(QStringLiteral("marginBottom"), fmtNum(p.marginBottomMm));
    w.writeEndElement();

    const Band d;
    for (const Band &b : t.bands) {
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
        if (b.labels.enabled) {
            const LabelLayout &l = b.labels;
            w.writeStartElement(QStringLiteral("Labels"));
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
            w.writeEndElement();
        }
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool SaveReportTemplate(const ReportTemplate &tmpl, const QString &path, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(SerializeReportTemplate(tmpl)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ kann nicht gespeichert werden: %2")
                         .arg(path, f.errorString());
        return false;
    }
    return true;
}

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
