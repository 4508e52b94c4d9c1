/*
 * Splits the body of a word-processor document into pages, lays paragraphs out around pictures,
 * and draws, hit-tests and locates the caret on the resulting pages. update() first sets every
 * text document's width and calls paginate() on Qt's own layout. If there are pictures,
 * flowAroundPictures() lays the paragraphs that meet them out again by hand (the "own" blocks,
 * whose lines are parked at kParkY), and paginate() runs again, repeatedly while page-fixed
 * pictures keep changing the cuts. Each page holds a slice of the body in shifted coordinates:
 * Qt's y plus the extra height that own blocks above it gained, which shiftAt() returns. The
 * painting, hit-testing and caret methods all translate between page, shifted and Qt coordinates
 * through m_pages and m_own.
 */
#include "wp/wplayout.h"

#include "wp/wppictures.h"
#include "wp/wpunits.h"

#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextLayout>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <cmath>

#include <algorithm>

namespace kxwp {

namespace {

// Upper bound on the pages paginate() produces; the page loop stops here even if body text
// remains.
constexpr int kMaxPages = 10000;
// The least room the body gets on a page, whatever the header and footer take (1 cm).
constexpr qreal kMinBodyHeight = TwipsToLayout(567);
// Text keeps this distance from a picture it flows around (0.2 cm), and a piece of a line
// beside a picture narrower than 1 cm stays empty.
constexpr qreal kWrapGap = TwipsToLayout(113.4);
constexpr qreal kMinSegment = TwipsToLayout(567);
// The lines of a paragraph laid out around pictures are kept this far above the text in the
// paragraph's own layout (layout units), out of reach of Qt's drawing and hit testing.
constexpr qreal kParkY = -4000000;
// Page-fixed pictures make room depending on where the pages are cut, and the cuts on the
// room made: laid out again until the pages stay the same, at most this often.
constexpr int kMaxWrapRounds = 5;

// A stretch of shifted body y where no page may end; a cut exactly at a or b is allowed, which is
// why paginate() cuts at a when the page limit falls inside.
struct Interval
{
    qreal a, b; // open interval (a, b): no cut inside
};

// Depth-first: a nested table is appended right after the table or frame that contains it, so the
// list covers every table at every depth below the given frame.
void CollectTables(QTextFrame *frame, QList<QTextTable *> &out)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(child))
            out << t;
        CollectTables(child, out);
    }
}

// A missing header or footer counts as zero height, so paginate() can use the result without
// testing for null.
qreal PartHeight(QTextDocument *doc)
{
    return doc ? doc->size().height() : 0;
}

// A cell of a table and its rectangle in the laid-out text (padding included, the row's
// full height).
struct CellBox
{
    int row = 0, column = 0, columnSpan = 1;
    QRectF rect;
};

// Only the rows that reach into [from, to] (the laid-out text's y) when a range is given.
QList<CellBox> CellBoxes(QTextDocument *doc, QTextTable *t, qreal from = -1e18, qreal to = 1e18)
{
    // Rectangles are in Qt's layout coordinates of this document; callers add their own shift for
    // paragraphs laid out around pictures.
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal padding = t->format().cellPadding();
    QList<CellBox> out;
    const QRectF frame = layout->frameBoundingRect(t);
    // A table entirely outside the range yields an empty list without any per-row work.
    if (frame.bottom() < from || frame.top() > to)
        return out;
    for (int r = 0; r < t->rows(); ++r) {
        // a row far before or after the range is passed by its first cell alone
        const QTextBlock firstOfRow = doc->findBlock(t->cellAt(r, 0).firstPosition());
        // The quick test pads the first block's own height by a further 1000 units, so a row whose
        // cells reach further than its first cell is still examined before it is skipped. Break is
        // valid because rows grow downward.
        if (firstOfRow.isValid()) {
            const QRectF br = layout->blockBoundingRect(firstOfRow);
            const qreal slack = br.height() + 1000;
            if (br.top() > to + slack)
                break;
            if (br.bottom() < from - slack)
                continue;
        }
        // Remembers where this row's boxes begin so that the loop after the cells can stretch them
        // all to a common height.
        const qsizetype rowStart = out.size();
        qreal top = 1e18, bottom = -1e18;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // For a cell covered by a span, cellAt returns the spanning cell, whose row or column
            // differs; skipping it gives each merged cell a single box, taken at its top-left
            // position.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextBlock first = doc->findBlock(cell.firstPosition());
            const QTextBlock last = doc->findBlock(cell.lastPosition());
            if (!first.isValid() || !last.isValid())
                continue;
            const QRectF a = layout->blockBoundingRect(first);
            const QRectF b = layout->blockBoundingRect(last);
            CellBox box;
            box.row = r;
            box.column = c;
            box.columnSpan = cell.columnSpan();
            // The box runs from the first block's top-left to the bottom of the last block and the
            // wider of the two right edges, enlarged by the cell padding on every side.
            box.rect = QRectF(QPointF(a.left() - padding, a.top() - padding),
                              QPointF(qMax(a.right(), b.right()) + padding, b.bottom() + padding));
            top = qMin(top, box.rect.top());
            bottom = qMax(bottom, box.rect.bottom());
            out << box;
        }
        // Every cell of the row gets the row's top and bottom, so a short cell is drawn as tall as
        // the tallest one beside it. Example: cells spanning 10–40 and 10–90 both become 10–90.
        for (qsizetype i = rowStart; i < out.size(); ++i) {
            out[i].rect.setTop(top);
            out[i].rect.setBottom(bottom);
        }
    }
    return out;
}

// Dotted lines around the cells of the tables without borders (the painter works in the
// text's layout units).
void DrawTableGrid(QPainter &painter, QTextDocument *doc, const std::function<qreal(qreal)> &shiftOf = {})
{
    QList<QTextTable *> tables;
    CollectTables(doc->rootFrame(), tables);
    // Width 0 together with a cosmetic pen gives a one-device-pixel line whatever scale the
    // painter has.
    QPen pen(QColor(150, 150, 150), 0, Qt::DotLine);
    pen.setCosmetic(true);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (QTextTable *t : tables) {
        const QTextTableFormat tf = t->format();
        // Tables that draw a visible border of their own are left out; the grid only helps with
        // borderless tables.
        if (tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None)
            continue;
        // shiftOf converts the table's top in Qt's layout into the extra height of the paragraphs
        // laid out around pictures above it, so the grid lines up with the shifted text.
        const qreal dy = shiftOf ? shiftOf(doc->documentLayout()->frameBoundingRect(t).top()) : 0;
        for (const CellBox &box : CellBoxes(doc, t))
            painter.drawRect(box.rect.translated(0, dy));
    }
    painter.restore();
}

} // namespace

PageLayout::PageLayout(Document &doc) : m_doc(doc)
{
    // The layout is usable right after construction: pages and picture flow are computed here.
    update();
}

QSizeF PageLayout::pageSize() const
{
    // Page size in layout units; the page setup keeps its measures in twips.
    return QSizeF(TwipsToLayout(m_doc.page.pageWidth()), TwipsToLayout(m_doc.page.pageHeight()));
}

// Returns the shifted top of a line. For an own block the stored line y is parked at kParkY plus
// lineY0, so subtracting both and adding own->top gives where it is shown. For other blocks it is
// Qt's block top plus the line's offset inside its layout, plus the shift from own blocks above
// it.
qreal PageLayout::lineTop(const QTextBlock &block, int lineIndex) const
{
    const QTextLayout *tl = block.layout();
    if (const OwnBlock *own = ownBlock(block))
        return own->top + tl->lineAt(lineIndex).y() - kParkY - own->lineY0;
    const QRectF br = m_doc.body()->documentLayout()->blockBoundingRect(block);
    return br.top() + tl->lineAt(lineIndex).y() - tl->boundingRect().top() + shiftAt(br.top());
}

// m_own is built in block order, so it is sorted by block number and a binary search finds the
// entry. Only blocks of the body can be own blocks; any other document, an invalid block or an
// empty list gives null.
const PageLayout::OwnBlock *PageLayout::ownBlock(const QTextBlock &block) const
{
    if (m_own.isEmpty() || !block.isValid() || block.document() != m_doc.body())
        return nullptr;
    const int n = block.blockNumber();
    const auto it =
        std::lower_bound(m_own.begin(), m_own.end(), n, [](const OwnBlock &o, int v) { return o.block < v; });
    return it != m_own.end() && it->block == n ? &*it : nullptr;
}

// Sums the extra height (height − docHeight) of every own block starting above docY in Qt's
// coordinates; the loop stops at the first one at or below it because m_own is in document order.
// Example: own blocks at docTop 100 (docHeight 40, height 70) and 300 (20 → 50): shiftAt(200) =
// 30, shiftAt(400) = 60, shiftAt(100) = 0.
qreal PageLayout::shiftAt(qreal docY) const
{
    qreal shift = 0;
    for (const OwnBlock &o : m_own) {
        if (o.docTop >= docY)
            break;
        shift += o.height - o.docHeight;
    }
    return shift;
}

QRectF PageLayout::blockRect(const QTextBlock &block) const
{
    const QRectF br = m_doc.body()->documentLayout()->blockBoundingRect(block);
    // An own block's lines no longer match Qt's bounding rect, so its rect is rebuilt from the
    // stored left edges, right edge, top and height.
    if (const OwnBlock *own = ownBlock(block))
        return QRectF(qMin(own->firstLeft, own->restLeft), own->top,
                      own->right - qMin(own->firstLeft, own->restLeft), own->height);
    return br.translated(0, shiftAt(br.top()));
}

// Qt's height of the body plus all room added by the own blocks; paginate() cuts pages up to this
// total.
qreal PageLayout::bodyHeight() const
{
    return m_doc.body()->size().height() + m_extra;
}

// Order matters: text widths first, then Qt's layout is restored and paginated, and only then are
// obstacles computed, since page-fixed ones need the page slices.
void PageLayout::update()
{
    const qreal width = TwipsToLayout(m_doc.page.contentWidth());
    for (QTextDocument *d : m_doc.textDocuments()) {
        if (d->textWidth() != width)
            d->setTextWidth(width);
    }
    QTextDocument *body = m_doc.body();
    // Qt lays the paragraphs out anew that were laid out here (by this layout, or by another
    // one of the same document, e.g. for printing)
    bool own = false;
    // A line parked far above the paragraph (below half of kParkY) shows that the block was laid
    // out around pictures, whether by this object or by another PageLayout on the same document.
    for (QTextBlock b = body->begin(); !own && b.isValid(); b = b.next())
        own = b.layout() && b.layout()->lineCount() > 0 && b.layout()->lineAt(0).y() < kParkY / 2;
    m_own.clear();
    m_extra = 0;
    if (own) {
        const bool modified = body->isModified();
        // Forcing Qt to lay the whole body out again brings parked lines back to normal positions
        // before the flow is recomputed; the modified flag is kept as it was, so a relayout does
        // not mark the document as edited.
        body->markContentsDirty(0, body->characterCount());
        body->setModified(modified);
    }
    // text objects may show the page count; lay out with the count of the last run
    paginate();
    const QList<Obstacle> found = obstacles();
    // Without pictures that text flows around, Qt's layout and the first pagination stand as they
    // are.
    if (found.isEmpty())
        return;
    bool pageFixed = false;
    // A page-fixed obstacle has no anchor paragraph (anchorBlock < 0); only those make the result
    // depend on where pages are cut.
    for (const Obstacle &o : found)
        pageFixed = pageFixed || o.anchorBlock < 0;
    // Each round flows text around the pictures and paginates again. Anchored pictures need one
    // round; with page-fixed ones the rounds repeat until every page's slice moves by less than
    // half a unit, at most kMaxWrapRounds times.
    for (int round = 0; round < kMaxWrapRounds; ++round) {
        QList<QPair<qreal, qreal>> slices;
        for (const PageGeometry &g : std::as_const(m_pages))
            slices << qMakePair(g.sliceStart, g.sliceEnd);
        // The first round reuses the obstacles already found; later rounds recompute them because
        // page-fixed boxes are placed by the new slices.
        flowAroundPictures(round == 0 ? found : obstacles());
        paginate();
        if (!pageFixed)
            break;
        bool same = slices.size() == m_pages.size();
        for (qsizetype i = 0; same && i < slices.size(); ++i)
            same = qAbs(slices.at(i).first - m_pages.at(i).sliceStart) < 0.5 &&
                   qAbs(slices.at(i).second - m_pages.at(i).sliceEnd) < 0.5;
        if (same)
            break;
    }
}

// Boxes are in body coordinates without left margin, grown by kWrapGap on every side. Anchored
// boxes stay relative to their paragraph's top and are placed later in flowAroundPictures();
// page-fixed ones are placed into each page's slice here.
QList<PageLayout::Obstacle> PageLayout::obstacles() const
{
    QList<Obstacle> out;
    QTextDocument *body = m_doc.body();
    const qreal width = TwipsToLayout(m_doc.page.contentWidth());
    const qreal marginLeft = TwipsToLayout(m_doc.page.marginLeft);
    // text on the side with more room only: the box reaches to the other edge
    auto oneSide = [&](QRectF box) {
        if (box.left() >= width - box.right())
            box.setRight(1e9);
        else
            box.setLeft(-1e9);
        return box;
    };
    for (const PageObject &o : m_doc.pageObjects) {
        // Pictures behind the text, those with Placement::Page and those without area make no
        // room.
        if (o.behindText || o.placement == Placement::Page || o.width <= 0 || o.height <= 0)
            continue;
        const QRectF box =
            QRectF(TwipsToLayout(o.x), TwipsToLayout(o.y), TwipsToLayout(o.width), TwipsToLayout(o.height))
                .adjusted(-kWrapGap, -kWrapGap, kWrapGap, kWrapGap);
        if (IsParagraphPlacement(o.placement)) {
            // An anchor outside the body's characters leaves the picture out instead of mapping it
            // to a wrong paragraph.
            if (o.anchor < 0 || o.anchor >= body->characterCount())
                continue;
            Obstacle ob;
            ob.anchorBlock = body->findBlock(o.anchor).blockNumber();
            ob.box = o.placement == Placement::Paragraph ? oneSide(box) : box;
            out << ob;
            continue;
        }
        for (int p = 0; p < m_pages.size(); ++p) {
            // page 0 puts the picture on every page; otherwise it is the 1-based page number.
            if (o.page != 0 && o.page != p + 1)
                continue;
            const PageGeometry &g = m_pages.at(p);
            Obstacle ob;
            // Page coordinates to shifted body coordinates: x loses the left margin, and a page's
            // bodyTop corresponds to its sliceStart.
            ob.box = box.translated(-marginLeft, g.sliceStart - g.bodyTop);
            // the room is made on this page only
            ob.box.setTop(qMax(ob.box.top(), g.sliceStart));
            ob.box.setBottom(qMin(ob.box.bottom(), g.sliceEnd));
            if (ob.box.height() > 0)
                out << ob;
        }
    }
    return out;
}

// Lays the lines of a paragraph out beside the pictures' boxes (shifted coordinates) from the
// paragraph's top at own.top; its height.
qreal PageLayout::layOutAround(const QTextBlock &block, const OwnBlock &own, const QList<QRectF> &boxes)
{
    // The layout's lines are replaced by new ones; each line's y is stored as kParkY + own.lineY0
    // + y, and the shown position is recovered from that by lineTop(), paintOwnBlock() and the hit
    // tests.
    QTextLayout *tl = block.layout();
    const QTextBlockFormat bf = block.blockFormat();
    const bool leading = tl->lineCount() > 0 && tl->lineAt(0).leadingIncluded();
    // The distance to the next row follows the paragraph's line-height setting, or the line's
    // natural height for single spacing.
    auto advance = [&](const QTextLine &line) {
        return bf.lineHeightType() == QTextBlockFormat::SingleHeight ? line.height()
                                                                     : bf.lineHeight(line.height(), 1.0);
    };
    // the pieces of [left, own.right] beside the boxes a line at y of height h meets
    auto pieces = [&](qreal left, qreal y, qreal h) {
        // Starts with the line's full span and cuts out every box overlapping the line vertically;
        // pieces narrower than kMinSegment are dropped. Example: span 0–600, box 200–350: pieces
        // 0–200 and 350–600.
        QList<QPair<qreal, qreal>> out{{left, own.right}};
        for (const QRectF &box : boxes) {
            if (box.top() >= y + h || box.bottom() <= y)
                continue;
            QList<QPair<qreal, qreal>> next;
            for (const auto &piece : std::as_const(out)) {
                if (box.right() <= piece.first || box.left() >= piece.second) {
                    next << piece;
                    continue;
                }
                if (box.left() > piece.first)
                    next << qMakePair(piece.first, box.left());
                if (box.right() < piece.second)
                    next << qMakePair(box.right(), piece.second);
            }
            out = next;
        }
        out.removeIf([](const QPair<qreal, qreal> &p) { return p.second - p.first < kMinSegment; });
        return out;
    };
    const QString text = block.text();
    tl->beginLayout();
    qreal y = 0;      // from the paragraph's top
    qreal bottom = 0; // of the lowest line
    bool first = true;
    int guard = 0;
    QTextLine line = tl->createLine();
    // The guard bounds the loop even if no line is ever placed.
    while (line.isValid() && ++guard < 100000) {
        line.setLeadingIncluded(leading);
        const qreal left = first ? own.firstLeft : own.restLeft;
        line.setLineWidth(qMax<qreal>(1, own.right - left));
        qreal h = line.height();
        QList<QPair<qreal, qreal>> free = pieces(left, own.top + y, h);
        // a narrower line may hold other (taller) characters
        for (int k = 0; k < 3 && !free.isEmpty(); ++k) {
            line.setLineWidth(free.first().second - free.first().first);
            if (line.height() <= h + 0.01)
                break;
            h = line.height();
            free = pieces(left, own.top + y, h);
        }
        if (free.isEmpty()) {
            // no room beside the pictures: the line goes below the first one that ends
            qreal next = 1e18;
            for (const QRectF &box : boxes) {
                if (box.top() < own.top + y + h && box.bottom() > own.top + y)
                    next = qMin(next, box.bottom() - own.top);
            }
            // Jumps to the bottom of the lowest-ending box overlapping the row; y + 1 guarantees
            // progress when no box qualifies.
            y = qMax(y + 1, next);
            continue;
        }
        // a word that does not fit a piece beside a picture is not broken: the piece stays empty
        const qreal full = own.right - left;
        // True when the line ends between two letters or digits, i.e. Qt had to split a word to
        // fit the width. Example: in "abcdef" a line of length 3 ends between 'c' and 'd'.
        auto brokenWord = [&](const QTextLine &l) {
            const int end = l.textStart() + l.textLength();
            return end > l.textStart() && end < text.size() && text.at(end - 1).isLetterOrNumber() &&
                   text.at(end).isLetterOrNumber();
        };
        qreal rowHeight = 0;
        bool placed = false;
        // Several lines may share one row, one per piece; a skipped piece leaves the same line to
        // try in the next piece. The loop ends early when the text runs out.
        for (qsizetype i = 0; i < free.size() && line.isValid(); ++i) {
            const qreal w = free.at(i).second - free.at(i).first;
            line.setLineWidth(w);
            // Only narrowed lines are checked; a full-width line may still break a word as Qt
            // does.
            if (w < full - 0.5 && brokenWord(line))
                continue;
            line.setPosition(QPointF(free.at(i).first, kParkY + own.lineY0 + y));
            rowHeight = qMax(rowHeight, advance(line));
            // Rounded up so the returned height covers the whole lowest line.
            bottom = qMax(bottom, y + std::ceil(line.height()));
            placed = true;
            first = false;
            line = tl->createLine();
            if (line.isValid())
                line.setLeadingIncluded(leading);
        }
        // A row where nothing was placed advances by the line's height (at least 1), so the next
        // try is lower.
        y += placed ? rowHeight : qMax<qreal>(1, h);
    }
    tl->endLayout();
    // The bottom of the lowest line, measured from the paragraph's top; the caller keeps at least
    // the paragraph's original height.
    return bottom;
}

void PageLayout::flowAroundPictures(const QList<Obstacle> &obstacles)
{
    QTextDocument *body = m_doc.body();
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    // Blocks laid out in an earlier round have parked lines, so their geometry can only be taken
    // from the previous list, not read from Qt.
    const QList<OwnBlock> before = m_own;
    auto previous = [&](int number) -> const OwnBlock * {
        const auto it = std::lower_bound(before.begin(), before.end(), number,
                                         [](const OwnBlock &o, int v) { return o.block < v; });
        return it != before.end() && it->block == number ? &*it : nullptr;
    };
    m_own.clear();
    m_extra = 0;
    QHash<int, qreal> tops; // where the paragraphs laid out so far are shown
    // Shown top of the paragraph holding an anchor: taken from this pass if already placed,
    // otherwise from the previous round or Qt's layout plus the room added so far. For paragraphs
    // further down this is an estimate based on the room added above the current one.
    auto topOf = [&](int number) {
        if (const auto it = tops.constFind(number); it != tops.constEnd())
            return *it;
        if (const OwnBlock *o = previous(number))
            return o->docTop + m_extra;
        return layout->blockBoundingRect(body->findBlockByNumber(number)).top() + m_extra;
    };
    // an anchored picture is shown on the page where its paragraph starts
    auto sliceOf = [&](qreal y) {
        // The first page whose slice ends below y (by more than half a unit); past the last page
        // the last slice is used, and without pages the slice is unbounded.
        for (const PageGeometry &g : std::as_const(m_pages)) {
            if (y < g.sliceEnd - 0.5)
                return qMakePair(g.sliceStart, g.sliceEnd);
        }
        return m_pages.isEmpty() ? qMakePair(qreal(0), qreal(1e18))
                                 : qMakePair(m_pages.last().sliceStart, m_pages.last().sliceEnd);
    };
    QTextFrame *root = body->rootFrame();
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        QTextLayout *tl = b.layout();
        // Only visible, laid-out paragraphs directly in the root frame are considered; blocks
        // inside tables keep Qt's layout.
        if (!tl || tl->lineCount() == 0 || !b.isVisible() || body->frameAt(b.position()) != root)
            continue;
        const OwnBlock *was = previous(b.blockNumber());
        OwnBlock own;
        // A block laid out around pictures before stays an own block even if no picture meets it
        // now, because its parked lines must be laid out again.
        if (was) {
            own = *was;
        } else {
            const QTextLine first = tl->lineAt(0);
            own.block = b.blockNumber();
            own.docTop = layout->blockBoundingRect(b).top();
            own.docHeight = tl->boundingRect().height();
            own.firstLeft = first.x();
            // With a single line the indent of further lines is derived by removing the first-line
            // indent from the first line's x.
            own.restLeft = tl->lineCount() > 1 ? tl->lineAt(1).x() : first.x() - b.blockFormat().textIndent();
            own.right = first.x() + first.width();
            own.lineY0 = first.y();
        }
        // The paragraph is shown lower by all room added above it in this pass.
        own.top = own.docTop + m_extra;
        tops.insert(own.block, own.top);
        // the pictures this paragraph may meet, where they are shown now
        QList<QRectF> boxes;
        for (const Obstacle &ob : obstacles) {
            QRectF box = ob.box;
            if (ob.anchorBlock >= 0) {
                // An anchored box is placed relative to its paragraph's shown top and clipped to
                // that paragraph's page, so it does not spill onto the next page.
                const qreal top = ob.anchorBlock == own.block ? own.top : topOf(ob.anchorBlock);
                box.translate(0, top);
                const auto slice = sliceOf(top);
                box.setTop(qMax(box.top(), slice.first));
                box.setBottom(qMin(box.bottom(), slice.second));
            }
            // Boxes ending above the paragraph cannot meet it or anything after it within this
            // paragraph.
            if (box.height() > 0 && box.bottom() > own.top)
                boxes << box;
        }
        bool meets = false;
        for (const QRectF &box : std::as_const(boxes))
            meets = meets || box.top() < own.top + own.docHeight;
        // lists keep Qt's lines (their markers are drawn by Qt)
        if (!was && (!meets || b.textList()))
            continue;
        const qreal height = layOutAround(b, own, boxes);
        // The paragraph never becomes shorter than in Qt's layout, so the shift of the text below
        // never goes negative.
        own.height = qMax(own.docHeight, height);
        m_extra += own.height - own.docHeight;
        m_own << own;
    }
}

void PageLayout::paginate()
{
    // Each page gets a slice of the shifted body; cuts avoid forbidden intervals where possible
    // and forced page breaks always end a page.
    const PageSetup &ps = m_doc.page;
    const qreal marginTop = TwipsToLayout(ps.marginTop), marginBottom = TwipsToLayout(ps.marginBottom);
    const qreal headerMargin = TwipsToLayout(ps.headerMargin), footerMargin = TwipsToLayout(ps.footerMargin);
    const qreal pageHeight = TwipsToLayout(ps.pageHeight());
    QTextDocument *body = m_doc.body();
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    const qreal total = bodyHeight();

    QTextDocument *firstHeader = m_doc.part(Part::FirstHeader);
    QTextDocument *header = m_doc.part(Part::Header);
    QTextDocument *firstFooter = m_doc.part(Part::FirstFooter);
    QTextDocument *footer = m_doc.part(Part::Footer);
    // The first page uses its own header and footer when the document has them. The body starts
    // below both the top margin and the header (header margin + height), whichever is lower.
    // Example: margin 100, header margin 50, header 80 → bodyTop 130. The body keeps at least
    // kMinBodyHeight.
    auto geometry = [&](int index) {
        PageGeometry g;
        g.header = index == 0 && firstHeader ? firstHeader : header;
        g.footer = index == 0 && firstFooter ? firstFooter : footer;
        g.headerHeight = PartHeight(g.header);
        g.footerHeight = PartHeight(g.footer);
        g.bodyTop = qMax<qreal>(marginTop, g.header ? headerMargin + g.headerHeight : 0);
        g.bodyBottom = pageHeight - qMax<qreal>(marginBottom, g.footer ? footerMargin + g.footerHeight : 0);
        if (g.bodyBottom - g.bodyTop < kMinBodyHeight)
            g.bodyBottom = g.bodyTop + kMinBodyHeight;
        return g;
    };

    // where the body must not be cut, and where it must be
    QList<Interval> forbidden;
    QList<qreal> forced;
    // Page height without header or footer; rules that would not fit into it are not added, so
    // they cannot force endless cuts.
    const qreal minAvail = qMax<qreal>(kMinBodyHeight, pageHeight - marginTop - marginBottom);
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QTextLayout *tl = b.layout();
        const int lines = tl->lineCount();
        if (lines == 0)
            continue;
        const QRectF br = blockRect(b);
        for (int i = 0; i < lines; ++i) {
            const qreal top = lineTop(b, i);
            // No page ends inside a line.
            forbidden << Interval{top, top + tl->lineAt(i).height()};
        }
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            forced << br.top();
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            forced << br.bottom();
        // A paragraph kept together that is taller than a page is allowed to break.
        if (bf.boolProperty(PropKeepTogether) && br.height() < minAvail)
            forbidden << Interval{br.top(), br.bottom()};
        // Covers this paragraph from its top to the end of the first line of the next visible
        // laid-out paragraph.
        if (bf.boolProperty(PropKeepWithNext)) {
            QTextBlock n = b.next();
            while (n.isValid() && (!n.isVisible() || n.layout()->lineCount() == 0))
                n = n.next();
            if (n.isValid()) {
                const qreal nb = lineTop(n, 0) + n.layout()->lineAt(0).height();
                if (nb - br.top() < minAvail)
                    forbidden << Interval{br.top(), nb};
            }
        }
        // Orphan rule: the first two lines stay together; widow rule: the last two lines stay
        // together.
        if (m_doc.avoidOrphans && lines >= 2)
            forbidden << Interval{lineTop(b, 0), lineTop(b, 1) + tl->lineAt(1).height()};
        if (m_doc.avoidWidows && lines >= 2)
            forbidden << Interval{lineTop(b, lines - 2),
                                  lineTop(b, lines - 1) + tl->lineAt(lines - 1).height()};
    }
    // table rows are not broken across pages
    QList<QTextTable *> tables;
    CollectTables(body->rootFrame(), tables);
    for (QTextTable *t : tables) {
        // Cells with a row span are left out, so such rows are protected by the other cells only;
        // the border is counted into the padding around the row.
        const qreal padding = t->format().cellPadding() + t->format().border();
        const qreal dy = shiftAt(layout->frameBoundingRect(t).top());
        for (int r = 0; r < t->rows(); ++r) {
            qreal top = 1e18, bottom = -1e18;
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.rowSpan() > 1)
                    continue;
                const QTextBlock first = body->findBlock(cell.firstPosition());
                const QTextBlock last = body->findBlock(cell.lastPosition());
                if (!first.isValid() || !last.isValid())
                    continue;
                top = qMin(top, layout->blockBoundingRect(first).top());
                bottom = qMax(bottom, layout->blockBoundingRect(last).bottom());
            }
            if (top < bottom && bottom - top + 2 * padding < minAvail)
                forbidden << Interval{top - padding + dy, bottom + padding + dy};
        }
    }
    // Sorted by start, then overlapping intervals merge. Intervals under half a unit are dropped,
    // and intervals that only touch stay separate. Example: (10,20),(19,30) → (10,30);
    // (10,20),(20,30) remain two.
    std::sort(forbidden.begin(), forbidden.end(),
              [](const Interval &x, const Interval &y) { return x.a < y.a; });
    QList<Interval> merged;
    for (const Interval &iv : forbidden) {
        if (iv.b - iv.a < 0.5)
            continue;
        if (!merged.isEmpty() && iv.a < merged.last().b - 0.5)
            merged.last().b = qMax(merged.last().b, iv.b);
        else
            merged << iv;
    }
    std::sort(forced.begin(), forced.end());

    m_pages.clear();
    qreal start = 0;
    while (true) {
        PageGeometry g = geometry(int(m_pages.size()));
        const qreal avail = g.bodyBottom - g.bodyTop;
        const qreal limit = start + avail;
        qreal end = -1;
        for (qreal f : forced) {
            // The first forced break lying after the page's start and within its reach ends the
            // page; a break at the very start or at the body's end would make an empty page.
            if (f > start + 0.5 && f <= limit && f < total - 0.5) {
                end = f;
                break;
            }
        }
        if (end < 0) {
            if (limit >= total) {
                end = total;
            } else {
                qreal cut = limit;
                // Finds the last interval starting at or before the limit; if the limit lies
                // inside it, the page ends at its start. Example: start 0, available 700, interval
                // (680,720): the page ends at 680 and the next starts there.
                const auto it = std::upper_bound(merged.begin(), merged.end(), limit,
                                                 [](qreal v, const Interval &iv) { return v < iv.a; });
                if (it != merged.begin()) {
                    const Interval &iv = *(it - 1);
                    if (limit > iv.a && limit < iv.b)
                        cut = iv.a;
                }
                // If that interval begins at the page's start, nothing fits before it, so the page
                // is cut at the limit to keep going.
                if (cut <= start + 0.5)
                    cut = limit; // taller than a page: cut where the page ends
                end = cut;
            }
        }
        g.sliceStart = start;
        g.sliceEnd = end;
        m_pages << g;
        if (end >= total - 0.5 || m_pages.size() >= kMaxPages)
            break;
        start = end;
    }
    // Text objects that show the page count read this value in the next layout run.
    m_doc.paintContext.pageCount = int(m_pages.size());
}

void PageLayout::paintPage(QPainter &painter, int index, int dpiX, int dpiY, bool screen,
                           const PageHook &hook,
                           const QAbstractTextDocumentLayout::PaintContext *context) const
{
    if (index < 0 || index >= m_pages.size())
        return;
    const PageGeometry &g = m_pages.at(index);
    const PageSetup &ps = m_doc.page;
    // device pixels per layout unit
    const qreal lx = qreal(dpiX) / LayoutDpi;
    const qreal ly = qreal(dpiY) / LayoutDpi;
    const qreal marginLeft = TwipsToLayout(ps.marginLeft);
    const qreal pageWidth = TwipsToLayout(ps.pageWidth());
    const qreal pageHeight = TwipsToLayout(ps.pageHeight());
    const QRect pageRect(0, 0, TwipsToPixels(ps.pageWidth(), dpiX), TwipsToPixels(ps.pageHeight(), dpiY));

    // Text objects drawn on this page read the page number, count and target from the shared paint
    // context.
    m_doc.paintContext.page = index + 1;
    m_doc.paintContext.pageCount = int(m_pages.size());
    m_doc.paintContext.screen = screen;

    painter.save();
    if (screen)
        painter.fillRect(pageRect, Qt::white);

    auto drawPageObjects = [&](bool behind) {
        painter.save();
        painter.scale(lx, ly);
        PaintPageObjects(painter, *this, index, behind);
        painter.restore();
    };
    // Pictures behind the text come first, so everything later paints over them.
    drawPageObjects(true);

    if (hook) {
        PageHookArgs args;
        args.painter = &painter;
        args.pageRect = pageRect;
        args.pageIndex = index;
        args.dpiX = dpiX;
        args.dpiY = dpiY;
        args.screen = screen;
        args.document = &m_doc;
        // The hook gets an unscaled painter and cannot disturb the state the page drawing relies
        // on.
        painter.save();
        hook(args);
        painter.restore();
    }

    painter.scale(lx, ly);
    QAbstractTextDocumentLayout::PaintContext plain;
    plain.palette.setColor(QPalette::Text, Qt::black);
    auto drawPart = [&](QTextDocument *doc, qreal top) {
        if (!doc)
            return;
        painter.save();
        painter.translate(marginLeft, top);
        QAbstractTextDocumentLayout::PaintContext ctx = plain;
        // Cursor and selections are passed only to the header or footer being edited.
        if (context && doc == m_active) {
            ctx.cursorPosition = context->cursorPosition;
            ctx.selections = context->selections;
        }
        ctx.clip = QRectF(-marginLeft, 0, pageWidth, doc->size().height());
        if (screen && m_showGrid)
            DrawTableGrid(painter, doc);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
    };
    drawPart(g.header, TwipsToLayout(ps.headerMargin));
    drawPart(g.footer, pageHeight - TwipsToLayout(ps.footerMargin) - g.footerHeight);

    // the body's slice
    painter.save();
    // Maps the slice's start to the body's top on the page; the clip is in body coordinates.
    painter.translate(marginLeft, g.bodyTop - g.sliceStart);
    const QRectF clip(-marginLeft, g.sliceStart, pageWidth, g.sliceEnd - g.sliceStart);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx = context ? *context : plain;
    // The body shows the cursor and selection only when it, or nothing else, is the active part.
    if (!context || (m_active && m_active != m_doc.body())) {
        ctx.cursorPosition = -1;
        ctx.selections.clear();
    }
    ctx.palette.setColor(QPalette::Text, Qt::black);
    // The layout draws every line that touches its clip, and the painter's clip only hides
    // what lies outside: the first line of the next page, which starts where this slice ends,
    // would go into a PDF page as invisible text. The slice without its edges holds exactly
    // this page's lines.
    constexpr qreal kEdge = 0.5;
    ctx.clip = clip.adjusted(0, kEdge, 0, -kEdge);
    QTextDocument *body = m_doc.body();
    // frames around paragraphs
    for (QTextBlock b = body->findBlock(0); b.isValid(); b = b.next()) {
        const int w = b.blockFormat().intProperty(PropBorderWidth);
        if (w <= 0 || !b.isVisible())
            continue;
        const QRectF br = blockRect(b);
        if (br.bottom() < g.sliceStart || br.top() > g.sliceEnd)
            continue;
        const QColor color = b.blockFormat().hasProperty(PropBorderColor)
                                 ? b.blockFormat().colorProperty(PropBorderColor)
                                 : QColor(Qt::black);
        painter.setPen(QPen(color, TwipsToLayout(w)));
        painter.setBrush(Qt::NoBrush);
        // The frame sits 40 twips to the sides and 20 twips above and below the paragraph's rect.
        const qreal dx = TwipsToLayout(40), dy = TwipsToLayout(20);
        painter.drawRect(br.adjusted(-dx, -dy, dx, dy));
    }
    if (screen && m_showGrid)
        DrawTableGrid(painter, body, [this](qreal y) { return shiftAt(y); });
    // Qt draws the text between the paragraphs laid out here, each stretch moved down by the
    // room made above it; those paragraphs are drawn here
    const QRectF shown = ctx.clip;
    qreal from = -1e18, shift = 0;
    // Walks the gaps between own blocks: each gap is drawn by Qt's layout with its clip moved back
    // into Qt's coordinates and the painter moved down by the room added above; the own block
    // after it is drawn by paintOwnBlock. The final pass (i == size) draws the rest of the body.
    for (qsizetype i = 0; i <= m_own.size(); ++i) {
        const qreal to = i < m_own.size() ? m_own.at(i).docTop : 1e18;
        // The stretch is the clip shifted into Qt's coordinates, limited to Qt's y range between
        // the previous own block's bottom and the next one's top; empty when they do not overlap.
        const QRectF stretch = QRectF(shown.left(), qMax(from, shown.top() - shift), shown.width(),
                                      qMin(to, shown.bottom() - shift) - qMax(from, shown.top() - shift));
        if (stretch.height() > 0) {
            painter.save();
            painter.translate(0, shift);
            QAbstractTextDocumentLayout::PaintContext part = ctx;
            part.clip = stretch;
            body->documentLayout()->draw(&painter, part);
            painter.restore();
        }
        if (i == m_own.size())
            break;
        const OwnBlock &own = m_own.at(i);
        paintOwnBlock(painter, own, ctx, shown);
        from = own.docTop + own.docHeight;
        shift += own.height - own.docHeight;
    }
    painter.restore();

    painter.restore();
    painter.save();
    // Pictures in front of the text are drawn last, from the unscaled painter state.
    drawPageObjects(false);
    painter.restore();
}

void PageLayout::paintOwnBlock(QPainter &painter, const OwnBlock &own,
                               const QAbstractTextDocumentLayout::PaintContext &ctx, const QRectF &clip) const
{
    // Blocks wholly outside the page's clip draw nothing.
    if (own.top > clip.bottom() || own.top + own.height < clip.top())
        return;
    const QTextBlock block = m_doc.body()->findBlockByNumber(own.block);
    const QTextLayout *tl = block.layout();
    if (!tl)
        return;
    const QTextBlockFormat bf = block.blockFormat();
    painter.save();
    if (bf.background().style() != Qt::NoBrush)
        painter.fillRect(blockRect(block), bf.background());
    // Drawing at offset + layout position puts a parked line at own.top + line.y − kParkY −
    // lineY0, the same shown y that lineTop() returns.
    const QPointF offset(0, own.top - tl->position().y() - kParkY - own.lineY0);
    const int pos = block.position(), len = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const QAbstractTextDocumentLayout::Selection &sel : ctx.selections) {
        // Each selection is clamped to this block's range; the ranges are relative to the block's
        // start.
        const int a = qMax(0, sel.cursor.selectionStart() - pos);
        const int b = qMin(len, sel.cursor.selectionEnd() - pos);
        if (b > a) {
            QTextLayout::FormatRange r;
            r.start = a;
            r.length = b - a;
            r.format = sel.format;
            selections << r;
        }
    }
    painter.setPen(ctx.palette.color(QPalette::Text));
    if (selections.isEmpty()) {
        // the lines of this page only: the layout's own drawing also draws a line just above
        // its clip, hidden on the screen but present as text in a PDF file
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const qreal middle = own.top + line.y() - kParkY - own.lineY0 + line.height() / 2;
            // A line is drawn only when its middle lies inside this page's slice.
            if (middle >= clip.top() && middle <= clip.bottom())
                line.draw(&painter, offset + tl->position());
        }
    } else {
        tl->draw(&painter, offset, selections, clip);
    }
    // The cursor is drawn 1 unit wide when it lies in this block.
    if (ctx.cursorPosition >= pos && ctx.cursorPosition < pos + len)
        tl->drawCursor(&painter, offset, ctx.cursorPosition - pos, 1);
    painter.restore();
}

int PageLayout::ownHitTest(const OwnBlock &own, const QPointF &bodyPoint) const
{
    const QTextBlock block = m_doc.body()->findBlockByNumber(own.block);
    const QTextLayout *tl = block.layout();
    // x relative to the layout's origin, as xToCursor expects.
    const qreal x = bodyPoint.x() - tl->position().x();
    // the nearest line: above all in height, then sideways
    int best = -1;
    qreal bestDy = 1e18, bestDx = 1e18;
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine l = tl->lineAt(i);
        const qreal top = own.top + l.y() - kParkY - own.lineY0;
        const qreal dy =
            bodyPoint.y() < top ? top - bodyPoint.y() : qMax<qreal>(0, bodyPoint.y() - top - l.height());
        const qreal dx = x < l.x() ? l.x() - x : qMax<qreal>(0, x - l.x() - l.width());
        // Vertical distance decides first (ties within 0.01); among lines of equal distance, the
        // one closest sideways wins, which separates lines side by side in one row.
        if (dy < bestDy - 0.01 || (dy < bestDy + 0.01 && dx < bestDx)) {
            best = i;
            bestDy = dy;
            bestDx = dx;
        }
    }
    if (best < 0)
        return block.position();
    return block.position() + tl->lineAt(best).xToCursor(x);
}

// Moves the caret up or down inside an own block, where lines beside a picture share a row;
// returns -1 when the block is not an own block or has no row in that direction.
int PageLayout::positionOnNextRow(int position, bool down) const
{
    const QTextBlock block = m_doc.body()->findBlock(position);
    const OwnBlock *own = ownBlock(block);
    if (!own)
        return -1;
    const QTextLayout *tl = block.layout();
    const int rel = position - block.position();
    QTextLine line = tl->lineForTextPosition(rel);
    if (!line.isValid())
        line = tl->lineAt(tl->lineCount() - 1);
    // The caret's x is kept so the target line is chosen beside the same horizontal place.
    const qreal x = line.cursorToX(rel);
    // the lines of the nearest row above or below (lines side by side share their y)
    qreal rowY = down ? 1e18 : -1e18;
    for (int i = 0; i < tl->lineCount(); ++i) {
        const qreal y = tl->lineAt(i).y();
        if (down ? (y > line.y() + 0.01 && y < rowY) : (y < line.y() - 0.01 && y > rowY))
            rowY = y;
    }
    // rowY still at its start value means no row was found.
    if (qAbs(rowY) > 1e17)
        return -1;
    int best = -1;
    qreal bestDx = 1e18;
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine l = tl->lineAt(i);
        if (qAbs(l.y() - rowY) > 0.01)
            continue;
        const qreal dx = x < l.x() ? l.x() - x : qMax<qreal>(0, x - l.x() - l.width());
        if (dx < bestDx) {
            best = i;
            bestDx = dx;
        }
    }
    const QTextLine target = tl->lineAt(best);
    return block.position() + target.xToCursor(x);
}

// point is in page layout units; returns a body position or -1 outside the body area (with 200
// twips slack) or for a bad page index.
int PageLayout::hitTest(int pageIndex, const QPointF &point) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return -1;
    const PageGeometry &g = m_pages.at(pageIndex);
    const qreal slack = TwipsToLayout(200);
    if (point.y() < g.bodyTop - slack || point.y() > g.bodyBottom + slack)
        return -1;
    qreal y = point.y() - g.bodyTop + g.sliceStart;
    // Clamped into the slice, just above its end, so a click in the page's margin finds text of
    // this page and not the next.
    y = qBound(g.sliceStart, y, qMax(g.sliceStart, g.sliceEnd - 0.1));
    const qreal x = point.x() - TwipsToLayout(m_doc.page.marginLeft);
    qreal shift = 0;
    // A point inside an own block is resolved there; otherwise the room of the own blocks passed
    // is subtracted to reach Qt's coordinates.
    for (const OwnBlock &own : m_own) {
        if (y < own.top)
            break;
        if (y < own.top + own.height)
            return ownHitTest(own, QPointF(x, y));
        shift += own.height - own.docHeight;
    }
    return m_doc.body()->documentLayout()->hitTest(QPointF(x, y - shift), Qt::FuzzyHit);
}

int PageLayout::pageOfPosition(int position) const
{
    // The page is a by-product of caretRect; invalid positions give page 0.
    int page = 0;
    caretRect(position, &page);
    return page;
}

// The caret's rectangle on its page, in page layout units, 1 unit wide and the line's height; an
// empty rect with page 0 when the block has no laid-out lines or there are no pages.
QRectF PageLayout::caretRect(int position, int *pageIndex) const
{
    QTextDocument *body = m_doc.body();
    const QTextBlock block = body->findBlock(position);
    if (pageIndex)
        *pageIndex = 0;
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0 || m_pages.isEmpty())
        return QRectF();
    const QTextLayout *tl = block.layout();
    const int rel = position - block.position();
    QTextLine line = tl->lineForTextPosition(rel);
    if (!line.isValid())
        line = tl->lineAt(tl->lineCount() - 1);
    qreal x = 0, top = 0;
    if (const OwnBlock *own = ownBlock(block)) {
        x = tl->position().x() + line.cursorToX(rel);
        top = own->top + line.y() - kParkY - own->lineY0;
    } else {
        const QRectF br = body->documentLayout()->blockBoundingRect(block);
        x = br.left() - tl->boundingRect().left() + line.cursorToX(rel);
        top = br.top() - tl->boundingRect().top() + line.y() + shiftAt(br.top());
    }
    // The page is the first one whose slice ends below the line's top; a line past every slice
    // belongs to the last page.
    int page = int(m_pages.size()) - 1;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (top < m_pages.at(i).sliceEnd - 0.5) {
            page = i;
            break;
        }
    }
    if (pageIndex)
        *pageIndex = page;
    const PageGeometry &g = m_pages.at(page);
    return QRectF(TwipsToLayout(m_doc.page.marginLeft) + x, g.bodyTop + top - g.sliceStart, 1, line.height());
}

// The paragraph's shifted rect moved onto the page holding its top, in page layout units.
QRectF PageLayout::blockRectOnPage(int position, int *pageIndex) const
{
    QTextDocument *body = m_doc.body();
    const QTextBlock block = body->findBlock(position);
    if (!block.isValid() || m_pages.isEmpty())
        return QRectF();
    const QRectF br = blockRect(block);
    int page = int(m_pages.size()) - 1;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (br.top() < m_pages.at(i).sliceEnd - 0.5) {
            page = i;
            break;
        }
    }
    if (pageIndex)
        *pageIndex = page;
    const PageGeometry &g = m_pages.at(page);
    return br.translated(TwipsToLayout(m_doc.page.marginLeft), g.bodyTop - g.sliceStart);
}

bool PageLayout::hitTestPart(int pageIndex, const QPointF &point, Part *part, int *position) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return false;
    const PageGeometry &g = m_pages.at(pageIndex);
    const PageSetup &ps = m_doc.page;
    QTextDocument *doc = nullptr;
    qreal top = 0;
    // Above the body means the header, below it the footer; a page without that part gives false.
    if (point.y() < g.bodyTop && g.header) {
        doc = g.header;
        top = TwipsToLayout(ps.headerMargin);
    } else if (point.y() > g.bodyBottom && g.footer) {
        doc = g.footer;
        top = TwipsToLayout(ps.pageHeight()) - TwipsToLayout(ps.footerMargin) - g.footerHeight;
    }
    if (!doc)
        return false;
    // Finds which part this page's header or footer document is, since first-page variants share
    // the layout.
    for (Part p : AllParts) {
        if (m_doc.part(p) == doc) {
            if (part)
                *part = p;
            break;
        }
    }
    const QPointF docPoint(point.x() - TwipsToLayout(ps.marginLeft),
                           qBound<qreal>(0, point.y() - top, qMax<qreal>(0, doc->size().height() - 0.1)));
    if (position)
        *position = qMax(0, doc->documentLayout()->hitTest(docPoint, Qt::FuzzyHit));
    return true;
}

// Right edges of the table cells shown on this page, in page layout units, with the cell's top and
// bottom clipped to the slice.
QList<PageLayout::ColumnBorder> PageLayout::columnBorders(int pageIndex) const
{
    QList<ColumnBorder> out;
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return out;
    const PageGeometry &g = m_pages.at(pageIndex);
    QTextDocument *body = m_doc.body();
    QList<QTextTable *> tables;
    CollectTables(body->rootFrame(), tables);
    const qreal dx = TwipsToLayout(m_doc.page.marginLeft);
    const qreal dy = g.bodyTop - g.sliceStart;
    for (QTextTable *t : tables) {
        const qreal shift = shiftAt(body->documentLayout()->frameBoundingRect(t).top());
        // The range is moved into Qt's coordinates for CellBoxes, and the boxes are moved back by
        // the same shift.
        for (CellBox box : CellBoxes(body, t, g.sliceStart - shift, g.sliceEnd - shift)) {
            box.rect.translate(0, shift);
            if (box.rect.bottom() <= g.sliceStart || box.rect.top() >= g.sliceEnd)
                continue;
            ColumnBorder b;
            b.table = t;
            b.row = box.row;
            // For a cell spanning columns, the border belongs to the last column it covers.
            b.column = box.column + box.columnSpan - 1;
            b.x = box.rect.right() + dx;
            b.left = box.rect.left() + dx;
            b.top = qMax(box.rect.top(), g.sliceStart) + dy;
            b.bottom = qMin(box.rect.bottom(), g.sliceEnd) + dy;
            out << b;
        }
    }
    return out;
}

} // namespace kxwp
