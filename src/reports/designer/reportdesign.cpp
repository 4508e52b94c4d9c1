/*
 * Keeps the report template the designer edits, the selection of bands and objects, and the layout
 * that places each band on a canvas measured in millimetres. Every edit goes through Change: it
 * copies the template, applies a lambda to the copy and pushes a Step that holds the whole
 * template and selection from before and after. QUndoStack::push runs the step's redo, which puts
 * the result in place through Restore. Hit tests, rubber-band selection, dragging and aligning
 * convert between canvas positions and band-relative object rects through TQVDesignLayout. Loading
 * or starting a template clears the undo history, saving marks it clean, and the file's time and
 * size are kept so changes made outside can be detected.
 */
#include "reports/designer/reportdesign.h"

#include "base/filewriter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLineF>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QUndoStack>

#include <algorithm>
#include <cmath>

using namespace kxreport;

namespace {

// Upper limit for positions, object sizes and band heights; ChangeBand and KeepInRange clamp to
// it.
constexpr double kMaxMm = 5000;

// Rounds x, y, width and height separately to hundredths of a millimetre through RoundMm, so
// 12.3456 becomes 12.35.
QRectF RoundRect(const QRectF &r)
{
    return QRectF(RoundMm(r.x()), RoundMm(r.y()), RoundMm(r.width()), RoundMm(r.height()));
}

// Positions stay inside what a template may hold (0 to 5000 mm); only lines may have a
// negative width or height.
QRectF KeepInRange(const QRectF &r, ObjectKind kind)
{
    QRectF out = r;
    // moveLeft and moveTop keep the size, so a rect at x = -3 with width 20 is shifted to x = 0
    // and keeps its width of 20.
    out.moveLeft(std::clamp(out.left(), 0.0, kMaxMm));
    out.moveTop(std::clamp(out.top(), 0.0, kMaxMm));
    // A line's rect runs from one end (topLeft) to the other (bottomRight), as HitTest reads it. A
    // negative width or height is what gives the line its direction, so it must not be clamped.
    if (kind != ObjectKind::Line) {
        out.setWidth(std::clamp(out.width(), 0.0, kMaxMm));
        out.setHeight(std::clamp(out.height(), 0.0, kMaxMm));
    }
    return RoundRect(out);
}

// Projects p onto the segment and clamps the parameter to 0..1, so a point beyond an end is
// measured to that end. For a zero-length line t stays 0 and the distance is to p1. Example:
// segment (0,0)-(10,0) and p = (15,3) give t = 1.5, clamped to 1, so q = (10,0) and the distance
// is hypot(5,3) ≈ 5.83.
double DistanceToSegment(const QPointF &p, const QLineF &l)
{
    const QPointF d = l.p2() - l.p1();
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((p.x() - l.x1()) * d.x() + (p.y() - l.y1()) * d.y()) / len2, 0.0, 1.0);
    const QPointF q = l.p1() + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// The order of band types from top to bottom of a page. AddBand inserts a new band before the
// first band of a higher rank. A value not listed gets MasterData's rank 5.
int BandRank(BandType t)
{
    switch (t) {
    case BandType::ReportTitle:
        return 0;
    case BandType::PageHeader:
        return 1;
    case BandType::ColumnHeader:
        return 2;
    case BandType::DataHeader:
        return 3;
    case BandType::GroupHeader:
        return 4;
    case BandType::MasterData:
        return 5;
    case BandType::DetailData:
        return 6;
    case BandType::Child:
        return 7;
    case BandType::DataFooter:
        return 8;
    case BandType::GroupFooter:
        return 9;
    case BandType::ReportSummary:
        return 10;
    case BandType::ColumnFooter:
        return 11;
    case BandType::PageFooter:
        return 12;
    }
    return 5;
}

// The stem of a new band's name. AddBand passes it to UniqueName, which adds a number, e.g.
// "PageHeader1". DataHeader and DataFooter use the shorter stems "Header" and "Footer".
QString BandStem(BandType t)
{
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("ReportTitle");
    case BandType::PageHeader:
        return QStringLiteral("PageHeader");
    case BandType::ColumnHeader:
        return QStringLiteral("ColumnHeader");
    case BandType::MasterData:
        return QStringLiteral("MasterData");
    case BandType::DetailData:
        return QStringLiteral("DetailData");
    case BandType::DataHeader:
        return QStringLiteral("Header");
    case BandType::DataFooter:
        return QStringLiteral("Footer");
    case BandType::GroupHeader:
        return QStringLiteral("GroupHeader");
    case BandType::GroupFooter:
        return QStringLiteral("GroupFooter");
    case BandType::Child:
        return QStringLiteral("Child");
    case BandType::ColumnFooter:
        return QStringLiteral("ColumnFooter");
    case BandType::PageFooter:
        return QStringLiteral("PageFooter");
    case BandType::ReportSummary:
        return QStringLiteral("ReportSummary");
    }
    return QStringLiteral("Band");
}

// Master and detail bands are the bands that data headers, footers, details and pasted objects
// attach to.
bool IsDataBand(const Band &b)
{
    return b.type == BandType::MasterData || b.type == BandType::DetailData;
}

} // namespace

// Rounds to hundredths of a millimetre: 3.14159 → 314.159 → 314 → 3.14. NaN and infinity become 0,
// so such a value never reaches a rect or a band height.
double RoundMm(double mm)
{
    if (!std::isfinite(mm))
        return 0;
    return std::round(mm * 100) / 100;
}

// --- layout ----------------------------------------------------------------------------------

TQVDesignLayout TQVDesignLayout::Of(const ReportTemplate &t)
{
    TQVDesignLayout l;
    const QSizeF paper = t.page.sizeMm();
    const double left = t.page.marginLeftMm;
    // Printable width is the paper minus both side margins, but at least 10 mm, so margins wider
    // than the paper still leave room to draw bands. Paper 210 mm wide with margins of 10 and 10
    // gives 190.
    const double width = std::max(10.0, paper.width() - t.page.marginLeftMm - t.page.marginRightMm);
    // Bands are stacked downward from the top margin in template order. Each band takes a caption
    // strip of kCaptionMm, then its own height, then a gap of kGapMm.
    double y = t.page.marginTopMm;
    for (const Band &b : t.bands) {
        BandArea a;
        double x = left, w = width;
        if (b.labels.enabled) {
            // a label band shows one label where the first one lies on the sheet
            x = b.labels.leftMm;
            w = b.labels.labelWidthMm;
        }
        // The caption starts at the left margin. It is widened when a label band reaches past the
        // printable width, so that it covers the whole label.
        a.caption = QRectF(left, y, std::max(width, x + w - left), kCaptionMm);
        y += kCaptionMm;
        // A negative band height counts as 0, both for the band's area and for the stacking.
        a.area = QRectF(x, y, w, std::max(0.0, b.heightMm));
        y += std::max(0.0, b.heightMm) + kGapMm;
        l.bands.push_back(a);
    }
    // The canvas grows past the paper height when the bands together need more room, so every band
    // can be drawn. The paper rect always starts at the origin.
    const double height = std::max(paper.height(), y + t.page.marginBottomMm);
    l.paper = QRectF(0, 0, paper.width(), height);
    // The printable area stretches with the canvas height, which may have grown.
    l.printable = QRectF(left, t.page.marginTopMm, width, height - t.page.marginTopMm - t.page.marginBottomMm);
    return l;
}

int TQVDesignLayout::BandAt(const QPointF &mm) const
{
    // Bands are in top-to-bottom order and the first match wins. A point in a band's caption, or
    // at the height of its area anywhere across the paper width, belongs to that band. Points in
    // the gaps or off the paper give -1.
    for (size_t i = 0; i < bands.size(); ++i) {
        const BandArea &a = bands[i];
        if (a.caption.contains(mm))
            return int(i);
        // the whole width of the page belongs to the band at that height
        if (mm.y() >= a.area.top() && mm.y() <= a.area.bottom() && mm.x() >= paper.left() && mm.x() <= paper.right())
            return int(i);
    }
    return -1;
}

QRectF TQVDesignLayout::ObjectRect(const ReportTemplate &t, const TQVDesignRef &ref) const
{
    // Both the template and this layout are bounds-checked, because they are passed in separately
    // and their band counts could differ. A band ref or an out-of-range ref gives an empty rect.
    if (!ref.isObject() || size_t(ref.band) >= t.bands.size() || size_t(ref.band) >= bands.size())
        return QRectF();
    const Band &b = t.bands[size_t(ref.band)];
    if (size_t(ref.object) >= b.objects.size())
        return QRectF();
    // Object rects are stored relative to their band, so they are moved by the band area's
    // top-left corner. normalized turns a line with a negative size into a positive canvas rect.
    return b.objects[size_t(ref.object)].rect.translated(bands[size_t(ref.band)].area.topLeft()).normalized();
}

// --- undo steps ------------------------------------------------------------------------------

class TQVReportDesign::Step : public QUndoCommand
{
public:
    // One undo step. It holds full copies of the template and selection from before and after, so
    // undo and redo only hand a whole state to Restore and need no reverse logic for each kind of
    // edit.
    Step(TQVReportDesign *design, const QString &text, ReportTemplate before, ReportTemplate after,
         QList<TQVDesignRef> selBefore, QList<TQVDesignRef> selAfter, int mergeKey)
        : QUndoCommand(text), m_design(design), m_before(std::move(before)), m_after(std::move(after)),
          m_selBefore(std::move(selBefore)), m_selAfter(std::move(selAfter)), m_key(mergeKey)
    {
    }
    void undo() override { m_design->Restore(m_before, m_selBefore); }
    void redo() override { m_design->Restore(m_after, m_selAfter); }
    // An id of -1 tells QUndoStack never to merge. Steps that share a non-zero key get that key as
    // id and can be merged.
    int id() const override { return m_key != 0 ? m_key : -1; }
    // The stack offers only a command with the same id. The merged step keeps its own before state
    // and takes the newer after state, so for example a whole drag pushed in small pieces with one
    // key is undone in a single step.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const Step *>(other);
        if (o->m_key != m_key || m_key == 0)
            return false;
        m_after = o->m_after;
        m_selAfter = o->m_selAfter;
        return true;
    }

private:
    TQVReportDesign *m_design;
    ReportTemplate m_before, m_after;
    QList<TQVDesignRef> m_selBefore, m_selAfter;
    int m_key;
};

// --- the document ----------------------------------------------------------------------------

TQVReportDesign::TQVReportDesign(QObject *parent) : QObject(parent), m_undo(new QUndoStack(this))
{
    // At most 200 steps are kept; the stack drops the oldest ones past that.
    m_undo->setUndoLimit(200);
    // The design holds a usable template from construction on: the default one, with data band
    // MasterData1.
    NewTemplate(QStringLiteral("MasterData1"));
}

TQVReportDesign::~TQVReportDesign()
{
    // the undo stack goes with the design's children and would tell the window that the design
    // became clean while the design is already gone
    m_undo->blockSignals(true);
}

// The history is cleared before the template is swapped, so undo can never go back into the
// previous file. RememberDisk reads the new m_file, and the three signals tell the window about
// content, selection and file name.
void TQVReportDesign::ResetTo(ReportTemplate t, const QString &file)
{
    m_undo->clear();
    m_tmpl = std::move(t);
    m_file = file;
    m_selection.clear();
    RememberDisk();
    emit changed();
    emit selectionChanged();
    emit fileChanged();
}

// Builds a template with a title band (heading and date), one master band named masterBand, and a
// page footer with a page counter. The text fields use bracket expressions. The file name stays
// empty, so Save fails until SaveAs gives one.
void TQVReportDesign::NewTemplate(const QString &masterBand)
{
    ReportTemplate t;
    t.name = QStringLiteral("Neues Formular");
    // the defaults for new pages: A4 upright, margins of 10 mm (PageSettings), Arial 10 pt
    // (FontSpec)
    t.page = PageSettings();
    Band title;
    title.type = BandType::ReportTitle;
    title.name = QStringLiteral("ReportTitle1");
    title.heightMm = 15;
    ReportObject heading;
    heading.kind = ObjectKind::Text;
    heading.name = QStringLiteral("MemoTitel");
    heading.rect = QRectF(0, 0, 120, 8);
    heading.font.sizePt = 14;
    heading.font.bold = true;
    heading.text = QStringLiteral("[Auswahl.Titel]");
    title.objects.push_back(heading);
    ReportObject date;
    date.kind = ObjectKind::Text;
    date.name = QStringLiteral("MemoDatum");
    date.rect = QRectF(150, 0, 40, 6);
    date.hAlign = HAlign::Right;
    date.text = QStringLiteral("[Datum]");
    title.objects.push_back(date);
    t.bands.push_back(title);

    Band data;
    data.type = BandType::MasterData;
    // An empty name falls back to MasterData1, so the data band always has a name.
    data.name = masterBand.isEmpty() ? QStringLiteral("MasterData1") : masterBand;
    data.heightMm = 6;
    t.bands.push_back(data);

    Band footer;
    footer.type = BandType::PageFooter;
    footer.name = QStringLiteral("PageFooter1");
    footer.heightMm = 6;
    ReportObject page;
    page.kind = ObjectKind::Text;
    page.name = QStringLiteral("MemoSeite");
    page.rect = QRectF(0, 0, 190, 5);
    page.hAlign = HAlign::Center;
    page.text = QStringLiteral("Seite [Page] von [TotalPages]");
    footer.objects.push_back(page);
    t.bands.push_back(footer);
    ResetTo(std::move(t), QString());
}

bool TQVReportDesign::Load(const QString &file, QString *error)
{
    // On failure the template, the file, the selection and the undo history stay as they were.
    // error is handed on to LoadReportTemplate.
    std::unique_ptr<ReportTemplate> t = LoadReportTemplate(file, error);
    if (!t)
        return false;
    ResetTo(std::move(*t), file);
    return true;
}

bool TQVReportDesign::Serialize(QByteArray *out, QString *error) const
{
    // Messages name the file when there is one, otherwise the template's own name.
    const QString shown = m_file.isEmpty() ? m_tmpl.name : QFileInfo(m_file).fileName();
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Das Formular „%1“ kann nicht gespeichert werden: %2").arg(shown, why);
        return false;
    };
    QString err;
    // Three checks must pass before any bytes are handed out: validate, parsing the bytes back,
    // and comparing the parsed result with the template.
    if (!m_tmpl.validate(&err))
        return fail(err);
    const QByteArray bytes = SerializeReportTemplate(m_tmpl);
    // what is written must load back as it is: the engine prints exactly what the designer showed
    std::unique_ptr<ReportTemplate> back = ParseReportTemplate(bytes, shown, &err);
    if (!back)
        return fail(err);
    // An empty template name is filled with the name the parser returned, so an unnamed template
    // is not reported as different only because of its name.
    ReportTemplate check = m_tmpl;
    if (check.name.isEmpty())
        check.name = back->name;
    if (!back->sameContent(check))
        return fail(QStringLiteral("Die gespeicherte Fassung weicht vom bearbeiteten Formular ab."));
    // out may be null; the call then only checks that the template can be saved.
    if (out)
        *out = bytes;
    return true;
}

bool TQVReportDesign::WriteFile(const QString &file, QString *error)
{
    QByteArray bytes;
    if (!Serialize(&bytes, error))
        return false;
    // a temporary file beside the template that replaces it in one step: the old file stays
    // whole until the new one is complete
    TQVFileWriter f(file);
    // A failure in any of open, a complete write or commit gives the same message, with the native
    // path and the writer's reason.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Die Formulardatei „%1“ kann nicht gespeichert werden: %2")
                         .arg(QDir::toNativeSeparators(file), f.reasonText());
        return false;
    }
    return true;
}

bool TQVReportDesign::Save(QString *error)
{
    // A template from NewTemplate has no file yet and must first go through SaveAs.
    if (m_file.isEmpty()) {
        if (error)
            *error = QStringLiteral("Das Formular hat noch keinen Dateinamen.");
        return false;
    }
    if (!WriteFile(m_file, error))
        return false;
    // Marking the stack clean makes IsModified false. RememberDisk records the file as this save
    // left it, so ChangedOnDisk does not report our own write.
    m_undo->setClean();
    RememberDisk();
    return true;
}

bool TQVReportDesign::SaveAs(const QString &file, QString *error)
{
    const QString oldName = m_tmpl.name;
    // The template takes the file's complete base name, e.g. "Liste.neu.xml" gives "Liste.neu".
    // This change is not an undo step, and it is set back if the write fails.
    const QString newName = QFileInfo(file).completeBaseName();
    if (!newName.isEmpty())
        m_tmpl.name = newName;
    if (!WriteFile(file, error)) {
        m_tmpl.name = oldName;
        return false;
    }
    // m_file changes only after a successful write, so a failed SaveAs leaves the old file as the
    // target of Save.
    m_file = file;
    m_undo->setClean();
    RememberDisk();
    emit fileChanged();
    return true;
}

void TQVReportDesign::RememberDisk()
{
    // With no file, the time is null and the size is -1. A file that does not exist also gets size
    // -1.
    const QFileInfo fi(m_file);
    m_diskTime = m_file.isEmpty() ? QDateTime() : fi.lastModified();
    m_diskSize = m_file.isEmpty() || !fi.exists() ? -1 : fi.size();
}

bool TQVReportDesign::ChangedOnDisk() const
{
    // A file that is missing now counts as changed only if it existed when last remembered (size 0
    // or more). Otherwise any change in modification time or size counts.
    if (m_file.isEmpty())
        return false;
    const QFileInfo fi(m_file);
    if (!fi.exists())
        return m_diskSize >= 0;
    return fi.lastModified() != m_diskTime || fi.size() != m_diskSize;
}

bool TQVReportDesign::IsModified() const
{
    // Taken from the undo stack's clean state, so undoing back to the saved state counts as
    // unmodified again.
    return !m_undo->isClean();
}

const Band *TQVReportDesign::BandAt(int band) const
{
    // Negative or too-large indices give null instead of touching the vector.
    return band >= 0 && size_t(band) < m_tmpl.bands.size() ? &m_tmpl.bands[size_t(band)] : nullptr;
}

const ReportObject *TQVReportDesign::ObjectAt(const TQVDesignRef &ref) const
{
    const Band *b = BandAt(ref.band);
    // Band refs (object < 0) and indices past the band's objects give null.
    if (!b || ref.object < 0 || size_t(ref.object) >= b->objects.size())
        return nullptr;
    return &b->objects[size_t(ref.object)];
}

// --- selection -------------------------------------------------------------------------------

QList<TQVDesignRef> TQVReportDesign::SelectedObjects() const
{
    // Keeps the object refs and drops any band ref.
    QList<TQVDesignRef> out;
    for (const TQVDesignRef &r : m_selection)
        if (r.isObject())
            out << r;
    return out;
}

void TQVReportDesign::Select(const QList<TQVDesignRef> &refs)
{
    // Refs that no longer exist are dropped, and duplicates are kept only once.
    QList<TQVDesignRef> valid;
    for (const TQVDesignRef &r : refs) {
        if ((r.isObject() && ObjectAt(r)) || (r.isBand() && BandAt(r.band))) {
            if (!valid.contains(r))
                valid << r;
        }
    }
    // a band is selected alone
    QList<TQVDesignRef> objects;
    for (const TQVDesignRef &r : valid)
        if (r.isObject())
            objects << r;
    // Objects win over bands, and of several bands only the first stays: {band 0, object (1,2)}
    // gives {(1,2)}, and {band 0, band 2} gives {band 0}. The selection is not an undo step.
    if (!objects.isEmpty())
        valid = objects;
    else if (valid.size() > 1)
        valid = {valid.first()};
    // No signal when nothing changed, so listeners do not rebuild for a repeated selection.
    if (valid == m_selection)
        return;
    m_selection = valid;
    emit selectionChanged();
}

void TQVReportDesign::SelectAll()
{
    QList<TQVDesignRef> all;
    // Every object of every band, in band order. With no objects the list is empty, and Select
    // then clears the selection.
    for (int b = 0; b < int(m_tmpl.bands.size()); ++b)
        for (int o = 0; o < int(m_tmpl.bands[size_t(b)].objects.size()); ++o)
            all << TQVDesignRef{b, o};
    Select(all);
}

TQVDesignRef TQVReportDesign::HitTest(const QPointF &mm, double toleranceMm) const
{
    const TQVDesignLayout l = Layout();
    // Bands and objects are searched from last to first, so the object latest in order wins where
    // several overlap.
    for (int b = int(m_tmpl.bands.size()) - 1; b >= 0; --b) {
        const Band &band = m_tmpl.bands[size_t(b)];
        const QPointF origin = l.bands[size_t(b)].area.topLeft();
        for (int o = int(band.objects.size()) - 1; o >= 0; --o) {
            const ReportObject &obj = band.objects[size_t(o)];
            const QRectF r = obj.rect.translated(origin);
            if (obj.kind == ObjectKind::Line) {
                // A line is hit within the tolerance, or within half its pen width when that is
                // larger.
                const double tol = std::max(toleranceMm, obj.penWidthMm / 2);
                if (DistanceToSegment(mm, QLineF(r.topLeft(), r.bottomRight())) <= tol)
                    return {b, o};
                continue;
            }
            const QRectF n = r.normalized();
            // tiny objects stay reachable
            const double growX = n.width() < 2 * toleranceMm ? toleranceMm : 0;
            const double growY = n.height() < 2 * toleranceMm ? toleranceMm : 0;
            if (n.adjusted(-growX, -growY, growX, growY).contains(mm))
                return {b, o};
        }
    }
    // With no object under the point, the band at that place is returned as a band ref; otherwise
    // a default ref.
    const int band = l.BandAt(mm);
    if (band >= 0)
        return {band, -1};
    return {};
}

QList<TQVDesignRef> TQVReportDesign::ObjectsInside(const QRectF &mm) const
{
    const TQVDesignLayout l = Layout();
    const QRectF area = mm.normalized();
    QList<TQVDesignRef> out;
    for (int b = 0; b < int(m_tmpl.bands.size()); ++b) {
        for (int o = 0; o < int(m_tmpl.bands[size_t(b)].objects.size()); ++o) {
            const QRectF r = l.ObjectRect(m_tmpl, {b, o});
            // A rect of zero width or height, such as a straight line, has no area for intersects
            // to find, so a top-left corner inside the selection area also counts.
            if (area.intersects(r) || area.contains(r.topLeft()))
                out << TQVDesignRef{b, o};
        }
    }
    return out;
}

// --- grid ------------------------------------------------------------------------------------

void TQVReportDesign::SetGridMm(double mm)
{
    // The grid stays between 0.1 and 50 mm, so SnapDelta never divides by zero.
    m_gridMm = std::clamp(mm, 0.1, 50.0);
}

double TQVReportDesign::SnapDelta(double mm) const
{
    // With snapping off, values are only rounded to hundredths.
    if (!m_snap)
        return RoundMm(mm);
    // Rounds to the nearest multiple of the grid: with a grid of 2.5, 3.8 / 2.5 = 1.52 → 2 → 5.0.
    return RoundMm(std::round(mm / m_gridMm) * m_gridMm);
}

double TQVReportDesign::SnapPosition(double mm) const
{
    // Positions follow the same rule as distances moved.
    return SnapDelta(mm);
}

// --- changes ---------------------------------------------------------------------------------

void TQVReportDesign::Restore(const ReportTemplate &t, const QList<TQVDesignRef> &selection)
{
    // Called by a Step's undo and redo, including the first redo when the step is pushed.
    // Selection refs that do not exist in the restored template are dropped.
    m_tmpl = t;
    QList<TQVDesignRef> sel;
    for (const TQVDesignRef &r : selection)
        if ((r.isObject() && ObjectAt(r)) || (r.isBand() && BandAt(r.band)))
            sel << r;
    m_selection = sel;
    emit changed();
    emit selectionChanged();
}

void TQVReportDesign::Change(const QString &text, const std::function<void(ReportTemplate &)> &change,
                             int mergeKey, const QList<TQVDesignRef> *selectionAfter)
{
    // The lambda works on a copy, so m_tmpl still holds the before state that goes into the Step.
    ReportTemplate after = m_tmpl;
    change(after);
    // An edit that changes nothing pushes no step, unless an explicit selection is given; then a
    // step is pushed even for equal content.
    if (after.sameContent(m_tmpl) && !selectionAfter)
        return;
    // push runs redo at once, which puts the change in place through Restore. A mergeKey of 0
    // never merges.
    m_undo->push(new Step(this, text, m_tmpl, std::move(after), m_selection,
                          selectionAfter ? *selectionAfter : m_selection, mergeKey));
}

void TQVReportDesign::ChangeObjects(const QList<TQVDesignRef> &refs, const QString &text,
                                    const std::function<void(ReportObject &)> &change, int mergeKey)
{
    if (refs.isEmpty())
        return;
    Change(
        text,
        [&](ReportTemplate &t) {
            for (const TQVDesignRef &r : refs) {
                // Band refs and out-of-range refs are skipped, so a list with stale refs still
                // changes the valid ones.
                if (!r.isObject() || size_t(r.band) >= t.bands.size())
                    continue;
                Band &b = t.bands[size_t(r.band)];
                if (size_t(r.object) >= b.objects.size())
                    continue;
                ReportObject &o = b.objects[size_t(r.object)];
                change(o);
                // Every changed object is moved back into range and rounded, whatever the lambda
                // did.
                o.rect = KeepInRange(o.rect, o.kind);
            }
        },
        mergeKey);
}

void TQVReportDesign::ChangeBand(int band, const QString &text, const std::function<void(Band &)> &change)
{
    if (!BandAt(band))
        return;
    Change(text, [&](ReportTemplate &t) {
        Band &b = t.bands[size_t(band)];
        change(b);
        // Whatever the lambda sets, the height ends up rounded and between 0 and 5000 mm.
        b.heightMm = std::clamp(RoundMm(b.heightMm), 0.0, kMaxMm);
    });
}

void TQVReportDesign::MoveObjects(const QList<TQVDesignRef> &refs, const QPointF &delta, int mergeKey)
{
    ChangeObjects(
        refs, QStringLiteral("Verschieben"), [&](ReportObject &o) { o.rect.translate(delta); }, mergeKey);
}

void TQVReportDesign::DragObjects(const QList<TQVDesignRef> &refs, const QPointF &delta)
{
    QList<TQVDesignRef> objects;
    for (const TQVDesignRef &r : refs)
        if (ObjectAt(r))
            objects << r;
    // Band refs and stale refs are left out; with no objects or no movement nothing happens.
    if (objects.isEmpty() || (delta.isNull()))
        return;
    const TQVDesignLayout l = Layout();
    // where each object goes
    struct Move
    {
        TQVDesignRef from;
        int toBand;
        QRectF rect; // relative to the target band
    };
    std::vector<Move> moves;
    bool changesBand = false;
    for (const TQVDesignRef &r : objects) {
        const ReportObject &o = *ObjectAt(r);
        const QPointF origin = l.bands[size_t(r.band)].area.topLeft();
        const QRectF canvas = o.rect.translated(origin + delta);
        int target = r.band;
        // the band whose area holds the object's top edge (a line: its upper end)
        const double top = std::min(canvas.top(), canvas.bottom());
        for (size_t b = 0; b < l.bands.size(); ++b) {
            const QRectF &a = l.bands[b].area;
            // A band claims a top edge from its area's top (0.001 allows for rounding) down to
            // half the gap below its bottom. A top edge in a caption or in the lower half of a gap
            // matches no band, and the object stays in its own band.
            if (top >= a.top() - 0.001 && top < a.bottom() + TQVDesignLayout::kGapMm / 2) {
                target = int(b);
                break;
            }
        }
        if (target != r.band)
            changesBand = true;
        // The rect is rebased on the target band. Example: band 1 starts at 40 and band 2 at 60;
        // an object at y = 2 in band 1 dragged down by 19 has its top at 61, so it goes to band 2
        // at y = 1.
        moves.push_back({r, target, canvas.translated(-l.bands[size_t(target)].area.topLeft())});
    }
    // When no object changes band, it is a plain move inside each band.
    if (!changesBand) {
        MoveObjects(objects, delta);
        return;
    }
    QList<TQVDesignRef> after;
    // Every dragged object, including one that stays in its band, is removed and appended at the
    // end of its target band. The other objects keep their order.
    ReportTemplate t = m_tmpl;
    std::vector<std::vector<ReportObject>> kept(t.bands.size());
    std::vector<std::vector<ReportObject>> added(t.bands.size());
    for (size_t b = 0; b < t.bands.size(); ++b) {
        for (size_t o = 0; o < t.bands[b].objects.size(); ++o) {
            bool moving = false;
            for (const Move &m : moves) {
                if (m.from == TQVDesignRef{int(b), int(o)}) {
                    ReportObject copy = t.bands[b].objects[o];
                    copy.rect = KeepInRange(m.rect, copy.kind);
                    added[size_t(m.toBand)].push_back(copy);
                    moving = true;
                }
            }
            if (!moving)
                kept[b].push_back(t.bands[b].objects[o]);
        }
    }
    for (size_t b = 0; b < t.bands.size(); ++b) {
        t.bands[b].objects = kept[b];
        for (ReportObject &o : added[b]) {
            // The refs for the new selection are the positions where the moved objects were
            // appended.
            after << TQVDesignRef{int(b), int(t.bands[b].objects.size())};
            t.bands[b].objects.push_back(std::move(o));
        }
    }
    // The whole rebuilt template replaces the current one as one step, with the moved objects
    // selected.
    Change(
        QStringLiteral("Verschieben"), [&](ReportTemplate &target) { target = t; }, 0, &after);
}

void TQVReportDesign::ResizeObjects(const QList<TQVDesignRef> &refs, const QPointF &delta, int mergeKey)
{
    ChangeObjects(
        refs, QStringLiteral("Größe ändern"),
        [&](ReportObject &o) {
            // The top-left corner stays in place. Non-line objects cannot shrink below 0 because
            // of KeepInRange, while a line may turn to the other side.
            o.rect.setWidth(o.rect.width() + delta.x());
            o.rect.setHeight(o.rect.height() + delta.y());
        },
        mergeKey);
}

void TQVReportDesign::SetObjectRect(const TQVDesignRef &ref, const QRectF &rect)
{
    // Even a rect set directly passes through KeepInRange inside ChangeObjects.
    ChangeObjects({ref}, QStringLiteral("Größe ändern"), [&](ReportObject &o) { o.rect = rect; });
}

void TQVReportDesign::SetBandHeight(int band, double heightMm)
{
    // A negative height becomes 0; ChangeBand then rounds it and caps it at 5000 mm.
    ChangeBand(band, QStringLiteral("Bandhöhe ändern"), [&](Band &b) { b.heightMm = std::max(0.0, heightMm); });
}

TQVDesignRef TQVReportDesign::AddObject(int band, ReportObject object)
{
    // An invalid band gives a default ref and adds nothing.
    if (!BandAt(band))
        return {};
    // The name is replaced when it is empty or matches any band or object name, so pasting or
    // inserting never creates a second object with the same name.
    if (object.name.isEmpty() || m_tmpl.findBand(object.name) || m_tmpl.findObject(object.name))
        object.name = UniqueName(ObjectStem(object.kind));
    object.rect = KeepInRange(object.rect, object.kind);
    // The new object is appended, so its index is the band's current object count. Because a
    // selection is passed, Change always pushes the step, and the returned ref is valid.
    const QList<TQVDesignRef> sel{TQVDesignRef{band, int(m_tmpl.bands[size_t(band)].objects.size())}};
    Change(
        QStringLiteral("%1 einfügen").arg(KindText(object.kind)),
        [&](ReportTemplate &t) { t.bands[size_t(band)].objects.push_back(object); }, 0, &sel);
    return sel.first();
}

void TQVReportDesign::DeleteSelection()
{
    const QList<TQVDesignRef> objects = SelectedObjects();
    const QList<TQVDesignRef> none;
    // Objects are deleted first; Select never keeps objects and a band selected together.
    if (!objects.isEmpty()) {
        Change(
            objects.size() == 1 ? QStringLiteral("%1 löschen").arg(Describe(objects.first()))
                                : QStringLiteral("%1 Objekte löschen").arg(objects.size()),
            [&](ReportTemplate &t) {
                // Each band is rebuilt with only the objects not selected, because erasing by
                // index one after another would shift the later indices.
                for (size_t b = 0; b < t.bands.size(); ++b) {
                    std::vector<ReportObject> keep;
                    for (size_t o = 0; o < t.bands[b].objects.size(); ++o)
                        if (!objects.contains(TQVDesignRef{int(b), int(o)}))
                            keep.push_back(t.bands[b].objects[o]);
                    t.bands[b].objects = std::move(keep);
                }
            },
            0, &none);
        return;
    }
    // A band is deleted only when it is the single selected item, and its objects go with it. In
    // both cases the selection afterwards is empty.
    if (m_selection.size() == 1 && m_selection.first().isBand()) {
        const int band = m_selection.first().band;
        Change(
            QStringLiteral("%1 löschen").arg(Describe(m_selection.first())),
            [&](ReportTemplate &t) { t.bands.erase(t.bands.begin() + band); }, 0, &none);
    }
}

int TQVReportDesign::AddBand(BandType type)
{
    Band b;
    b.type = type;
    b.name = UniqueName(BandStem(type));
    // A new data band is 6 mm tall; every other new band is 10 mm.
    b.heightMm = type == BandType::MasterData || type == BandType::DetailData ? 6 : 10;
    const std::vector<Band> &bands = m_tmpl.bands;
    // the band the new one relates to: the selected one when it fits, else the first that does
    int selected = -1;
    // An object ref also carries its band, so selecting an object picks its band here.
    if (!m_selection.isEmpty())
        selected = m_selection.first().band;
    auto pick = [&](const std::function<bool(const Band &)> &fits) -> int {
        if (selected >= 0 && size_t(selected) < bands.size() && fits(bands[size_t(selected)]))
            return selected;
        for (size_t i = 0; i < bands.size(); ++i)
            if (fits(bands[i]))
                return int(i);
        return -1;
    };
    int at = -1; // insert before this band (-1: by rank)
    switch (type) {
    case BandType::DetailData: {
        const int master = pick(IsDataBand);
        if (master >= 0) {
            b.master = bands[size_t(master)].name;
            // A detail band goes directly after its master, past detail and child bands that
            // already follow it. [Title, Master, Detail, PageFooter] with Master picked gives
            // position 3, before the page footer.
            at = master + 1;
            while (size_t(at) < bands.size() &&
                   (bands[size_t(at)].type == BandType::DetailData || bands[size_t(at)].type == BandType::Child))
                ++at;
        }
        break;
    }
    case BandType::DataHeader:
    case BandType::GroupHeader: {
        const int data = pick(IsDataBand);
        if (data >= 0) {
            b.dataBand = bands[size_t(data)].name;
            // Headers go directly above their data band.
            at = data;
            if (type == BandType::DataHeader) {
                // the data header stands above the group headers of its band
                while (at > 0 && bands[size_t(at - 1)].type == BandType::GroupHeader &&
                       bands[size_t(at - 1)].dataBand.compare(b.dataBand, Qt::CaseInsensitive) == 0)
                    --at;
            }
        }
        break;
    }
    case BandType::DataFooter:
    case BandType::GroupFooter: {
        if (type == BandType::GroupFooter) {
            const int header = pick([](const Band &x) { return x.type == BandType::GroupHeader; });
            if (header >= 0)
                b.group = bands[size_t(header)].name;
        }
        int data = -1;
        if (type == BandType::DataFooter)
            data = pick(IsDataBand);
        else if (const Band *g = m_tmpl.findBand(b.group)) {
            if (const Band *d = m_tmpl.findBand(g->dataBand))
                data = int(d - bands.data());
        }
        if (type == BandType::DataFooter && data >= 0)
            b.dataBand = bands[size_t(data)].name;
        if (data >= 0) {
            // Footers go after the data band, past its detail, child and data-footer bands, and a
            // group footer also past existing group footers.
            at = data + 1;
            while (size_t(at) < bands.size() &&
                   (bands[size_t(at)].type == BandType::DetailData || bands[size_t(at)].type == BandType::Child ||
                    bands[size_t(at)].type == BandType::DataFooter ||
                    (type == BandType::GroupFooter && bands[size_t(at)].type == BandType::GroupFooter)))
                ++at;
        }
        break;
    }
    case BandType::Child: {
        // A child band attaches to the selected band, or else to the last band; in an empty
        // template it has no parent.
        const int parent = selected >= 0 && size_t(selected) < bands.size() ? selected : int(bands.size()) - 1;
        if (parent >= 0) {
            b.parent = bands[size_t(parent)].name;
            at = parent + 1;
        }
        break;
    }
    default:
        break;
    }
    // Without a related band the rank decides: the new band goes before the first band of a higher
    // rank, or at the end. Adding a PageHeader (rank 1) to [ReportTitle, MasterData] puts it at 1.
    if (at < 0) {
        at = int(bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            if (BandRank(bands[i].type) > BandRank(type)) {
                at = int(i);
                break;
            }
        }
    }
    // A new master band gets a default-constructed LabelLayout.
    if (type == BandType::MasterData)
        b.labels = LabelLayout();
    // The new band is selected afterwards, and its index is returned.
    const QList<TQVDesignRef> sel{TQVDesignRef{at, -1}};
    Change(
        QStringLiteral("Band „%1“ einfügen").arg(b.name),
        [&](ReportTemplate &t) { t.bands.insert(t.bands.begin() + at, b); }, 0, &sel);
    return at;
}

void TQVReportDesign::Align(const QList<TQVDesignRef> &refs, TQVDesignAlign how)
{
    // The first ref is the one the others follow; with fewer than two refs there is nothing to
    // align.
    if (refs.size() < 2)
        return;
    const TQVDesignLayout l = Layout();
    // Alignment works on canvas rects, so objects in different bands line up on the page.
    // Reference left at 30 and another object at 42 give dx = -12.
    const QRectF ref = l.ObjectRect(m_tmpl, refs.first());
    Change(QStringLiteral("Ausrichten"), [&](ReportTemplate &t) {
        for (int i = 1; i < refs.size(); ++i) {
            const TQVDesignRef &r = refs.at(i);
            if (!ObjectAt(r))
                continue;
            ReportObject &o = t.bands[size_t(r.band)].objects[size_t(r.object)];
            const QRectF cur = l.ObjectRect(m_tmpl, r);
            double dx = 0, dy = 0;
            switch (how) {
            case TQVDesignAlign::Left:
                dx = ref.left() - cur.left();
                break;
            case TQVDesignAlign::HCenter:
                dx = ref.center().x() - cur.center().x();
                break;
            case TQVDesignAlign::Right:
                dx = ref.right() - cur.right();
                break;
            case TQVDesignAlign::Top:
                dy = ref.top() - cur.top();
                break;
            case TQVDesignAlign::VCenter:
                dy = ref.center().y() - cur.center().y();
                break;
            case TQVDesignAlign::Bottom:
                dy = ref.bottom() - cur.bottom();
                break;
            }
            o.rect.translate(dx, dy);
            o.rect = KeepInRange(o.rect, o.kind);
        }
    });
}

void TQVReportDesign::SameSize(const QList<TQVDesignRef> &refs, TQVDesignSize what)
{
    // Only the first object's band-relative size is used. Width changes only the width, Height
    // only the height, anything else both.
    if (refs.size() < 2 || !ObjectAt(refs.first()))
        return;
    const QRectF ref = ObjectAt(refs.first())->rect;
    Change(QStringLiteral("Gleiche Größe"), [&](ReportTemplate &t) {
        for (int i = 1; i < refs.size(); ++i) {
            const TQVDesignRef &r = refs.at(i);
            if (!ObjectAt(r))
                continue;
            ReportObject &o = t.bands[size_t(r.band)].objects[size_t(r.object)];
            if (what != TQVDesignSize::Height)
                o.rect.setWidth(ref.width());
            if (what != TQVDesignSize::Width)
                o.rect.setHeight(ref.height());
            o.rect = KeepInRange(o.rect, o.kind);
        }
    });
}

void TQVReportDesign::SetPage(const PageSettings &page)
{
    Change(QStringLiteral("Seite einrichten"), [&](ReportTemplate &t) {
        // The page's foreign part survives, so settings from the page dialog do not wipe it.
        const ForeignXml keep = t.page.foreign;
        t.page = page;
        t.page.foreign = keep;
    });
}

// --- clipboard -------------------------------------------------------------------------------

QString TQVReportDesign::ClipboardMimeType()
{
    return QStringLiteral("application/x-kornalis-report-objects");
}

QByteArray TQVReportDesign::CopySelection() const
{
    // Returns empty bytes when no object is selected.
    const QList<TQVDesignRef> objects = SelectedObjects();
    if (objects.isEmpty())
        return QByteArray();
    ReportTemplate t;
    t.name = QStringLiteral("Zwischenablage");
    Band b;
    b.type = BandType::MasterData;
    b.name = QStringLiteral("Zwischenablage");
    for (const TQVDesignRef &r : objects) {
        ReportObject o = *ObjectAt(r);
        // Copies carry no foreign data.
        o.foreign = ForeignXml();
        // The band grows to reach the lowest edge of any copy (top or bottom, for lines pointing
        // upward), so the copies fit inside the band they are saved in.
        b.heightMm = std::max(b.heightMm, std::max(o.rect.top(), o.rect.bottom()));
        b.objects.push_back(std::move(o));
    }
    t.bands.push_back(std::move(b));
    return SerializeReportTemplate(t);
}

bool TQVReportDesign::Paste(const QByteArray &data, QString *error)
{
    QString err;
    std::unique_ptr<ReportTemplate> t = ParseReportTemplate(data, QStringLiteral("Zwischenablage"), &err);
    // Objects from every band of the clipboard template are taken, in order. Unparsable data and a
    // template without objects fail the same way.
    std::vector<ReportObject> objects;
    if (t)
        for (const Band &b : t->bands)
            for (const ReportObject &o : b.objects)
                objects.push_back(o);
    if (objects.empty()) {
        if (error)
            *error = QStringLiteral("Die Zwischenablage enthält keine Formularobjekte.");
        return false;
    }
    // Target band: the band of the first selected item, else the first data band, else band 0.
    int band = -1;
    if (!m_selection.isEmpty())
        band = m_selection.first().band;
    if (!BandAt(band)) {
        // The loop condition band < 0 stops it at the first data band.
        for (size_t i = 0; i < m_tmpl.bands.size() && band < 0; ++i)
            if (IsDataBand(m_tmpl.bands[i]))
                band = int(i);
    }
    if (!BandAt(band))
        band = m_tmpl.bands.empty() ? -1 : 0;
    if (band < 0) {
        if (error)
            *error = QStringLiteral("Das Formular hat noch kein Band, in das eingefügt werden kann.");
        return false;
    }
    // pasted over their originals, the copies are moved aside
    const Band &target = m_tmpl.bands[size_t(band)];
    bool covers = false;
    // If any copy has the same kind and rect as an object in the target band, all copies move 5 mm
    // right and down, so pasting in place does not hide them.
    for (const ReportObject &o : objects)
        for (const ReportObject &x : target.objects)
            if (x.kind == o.kind && x.rect == o.rect)
                covers = true;
    // Names are compared without regard to case, against every band and object name.
    QSet<QString> used;
    for (const Band &b : m_tmpl.bands) {
        used.insert(b.name.toLower());
        for (const ReportObject &o : b.objects)
            used.insert(o.name.toLower());
    }
    QList<TQVDesignRef> sel;
    const int first = int(target.objects.size());
    for (ReportObject &o : objects) {
        if (covers)
            o.rect.translate(5, 5);
        o.rect = KeepInRange(o.rect, o.kind);
        // A clashing name loses its trailing digits and is counted from 1: with Memo3 taken, the
        // stem Memo gives Memo1, Memo2 and so on, up to the first free name.
        if (o.name.isEmpty() || used.contains(o.name.toLower())) {
            QString stem = o.name;
            stem.remove(QRegularExpression(QStringLiteral("\\d+$")));
            if (stem.isEmpty())
                stem = ObjectStem(o.kind);
            int n = 1;
            QString name;
            do {
                name = stem + QString::number(n++);
            } while (used.contains(name.toLower()));
            o.name = name;
        }
        // Each name is added to the used set, so two pasted objects never get the same name.
        used.insert(o.name.toLower());
        // The copies are appended in order, so their refs follow the band's former object count.
        sel << TQVDesignRef{band, first + int(sel.size())};
    }
    Change(
        QStringLiteral("Einfügen"),
        [&](ReportTemplate &t2) {
            for (const ReportObject &o : objects)
                t2.bands[size_t(band)].objects.push_back(o);
        },
        0, &sel);
    return true;
}

// --- names -----------------------------------------------------------------------------------

QString TQVReportDesign::UniqueName(const QString &stem) const
{
    // Counts from 1 and returns the first name that is neither a band name nor an object name,
    // e.g. Memo1, then Memo2.
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!m_tmpl.findBand(name) && !m_tmpl.findObject(name))
            return name;
    }
}

// The stem for names of new objects; UniqueName and Paste add the number.
QString TQVReportDesign::ObjectStem(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("Memo");
    case ObjectKind::Picture:
        return QStringLiteral("Picture");
    case ObjectKind::Barcode:
        return QStringLiteral("Barcode");
    case ObjectKind::Line:
        return QStringLiteral("Line");
    case ObjectKind::Rect:
        return QStringLiteral("Rect");
    case ObjectKind::CheckBox:
        return QStringLiteral("CheckBox");
    }
    return QStringLiteral("Object");
}

// German names of object kinds, used in undo texts such as "Linie einfügen".
QString TQVReportDesign::KindText(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("Textfeld");
    case ObjectKind::Picture:
        return QStringLiteral("Bild");
    case ObjectKind::Barcode:
        return QStringLiteral("Barcode");
    case ObjectKind::Line:
        return QStringLiteral("Linie");
    case ObjectKind::Rect:
        return QStringLiteral("Rechteck");
    case ObjectKind::CheckBox:
        return QStringLiteral("Kontrollkästchen");
    }
    return QStringLiteral("Objekt");
}

// German captions of the band types, used by Describe.
QString TQVReportDesign::BandTypeText(BandType type)
{
    switch (type) {
    case BandType::ReportTitle:
        return QStringLiteral("Berichtstitel");
    case BandType::PageHeader:
        return QStringLiteral("Seitenkopf");
    case BandType::ColumnHeader:
        return QStringLiteral("Spaltenkopf");
    case BandType::MasterData:
        return QStringLiteral("Stammdaten");
    case BandType::DetailData:
        return QStringLiteral("Detaildaten");
    case BandType::DataHeader:
        return QStringLiteral("Datenkopf");
    case BandType::DataFooter:
        return QStringLiteral("Datenfuß");
    case BandType::GroupHeader:
        return QStringLiteral("Gruppenkopf");
    case BandType::GroupFooter:
        return QStringLiteral("Gruppenfuß");
    case BandType::Child:
        return QStringLiteral("Unterband");
    case BandType::ColumnFooter:
        return QStringLiteral("Spaltenfuß");
    case BandType::PageFooter:
        return QStringLiteral("Seitenfuß");
    case BandType::ReportSummary:
        return QStringLiteral("Berichtsende");
    }
    return QStringLiteral("Band");
}

QString TQVReportDesign::Describe(const TQVDesignRef &ref) const
{
    // Used in undo texts. An object is named by its kind and name, a band by its name and type; an
    // invalid ref gives an empty string.
    if (const ReportObject *o = ObjectAt(ref)) {
        if (o->name.isEmpty())
            return KindText(o->kind);
        return QStringLiteral("%1 „%2“").arg(KindText(o->kind), o->name);
    }
    if (const Band *b = BandAt(ref.band))
        return QStringLiteral("Band „%1“ (%2)").arg(b->name, BandTypeText(b->type));
    return QString();
}
