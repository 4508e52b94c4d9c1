#include "wp/wplayout.h"

#include "wp/wppictures.h"
#include "wp/wpunits.h"

#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextLayout>
#include <QtGui/QTextTable>

#include <algorithm>

namespace kxwp {

namespace {

constexpr int kMaxPages = 10000;
// The least room the body gets on a page, whatever the header and footer take (1 cm).
constexpr qreal kMinBodyHeight = TwipsToLayout(567);

struct Interval
{
    qreal a, b; // open interval (a, b): no cut inside
};

void CollectTables(QTextFrame *frame, QList<QTextTable *> &out)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(child))
            out << t;
        CollectTables(child, out);
    }
}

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
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal padding = t->format().cellPadding();
    QList<CellBox> out;
    const QRectF frame = layout->frameBoundingRect(t);
    if (frame.bottom() < from || frame.top() > to)
        return out;
    for (int r = 0; r < t->rows(); ++r) {
        // a row far before or after the range is passed by its first cell alone
        const QTextBlock firstOfRow = doc->findBlock(t->cellAt(r, 0).firstPosition());
        if (firstOfRow.isValid()) {
            const QRectF br = layout->blockBoundingRect(firstOfRow);
            const qreal slack = br.height() + 1000;
            if (br.top() > to + slack)
                break;
            if (br.bottom() < from - slack)
                continue;
        }
        const qsizetype rowStart = out.size();
        qreal top = 1e18, bottom = -1e18;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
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
            box.rect = QRectF(QPointF(a.left() - padding, a.top() - padding),
                              QPointF(qMax(a.right(), b.right()) + padding, b.bottom() + padding));
            top = qMin(top, box.rect.top());
            bottom = qMax(bottom, box.rect.bottom());
            out << box;
        }
        for (qsizetype i = rowStart; i < out.size(); ++i) {
            out[i].rect.setTop(top);
            out[i].rect.setBottom(bottom);
        }
    }
    return out;
}

// Dotted lines around the cells of the tables without borders (the painter works in the
// text's layout units).
void DrawTableGrid(QPainter &painter, QTextDocument *doc)
{
    QList<QTextTable *> tables;
    CollectTables(doc->rootFrame(), tables);
    QPen pen(QColor(150, 150, 150), 0, Qt::DotLine);
    pen.setCosmetic(true);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (QTextTable *t : tables) {
        const QTextTableFormat tf = t->format();
        if (tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None)
            continue;
        for (const CellBox &box : CellBoxes(doc, t))
            painter.drawRect(box.rect);
    }
    painter.restore();
}

} // namespace

PageLayout::PageLayout(Document &doc) : m_doc(doc)
{
    update();
}

QSizeF PageLayout::pageSize() const
{
    return QSizeF(TwipsToLayout(m_doc.page.pageWidth()), TwipsToLayout(m_doc.page.pageHeight()));
}

qreal PageLayout::lineTop(const QTextBlock &block, int lineIndex) const
{
    const QTextLayout *tl = block.layout();
    const QRectF br = m_doc.body()->documentLayout()->blockBoundingRect(block);
    return br.top() + tl->lineAt(lineIndex).y() - tl->boundingRect().top();
}

void PageLayout::update()
{
    const qreal width = TwipsToLayout(m_doc.page.contentWidth());
    for (QTextDocument *d : m_doc.textDocuments()) {
        if (d->textWidth() != width)
            d->setTextWidth(width);
    }
    // text objects may show the page count; lay out with the count of the last run
    paginate();
}

void PageLayout::paginate()
{
    const PageSetup &ps = m_doc.page;
    const qreal marginTop = TwipsToLayout(ps.marginTop), marginBottom = TwipsToLayout(ps.marginBottom);
    const qreal headerMargin = TwipsToLayout(ps.headerMargin), footerMargin = TwipsToLayout(ps.footerMargin);
    const qreal pageHeight = TwipsToLayout(ps.pageHeight());
    QTextDocument *body = m_doc.body();
    QAbstractTextDocumentLayout *layout = body->documentLayout();
    const qreal total = body->size().height();

    QTextDocument *firstHeader = m_doc.part(Part::FirstHeader);
    QTextDocument *header = m_doc.part(Part::Header);
    QTextDocument *firstFooter = m_doc.part(Part::FirstFooter);
    QTextDocument *footer = m_doc.part(Part::Footer);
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
    const qreal minAvail = qMax<qreal>(kMinBodyHeight, pageHeight - marginTop - marginBottom);
    for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QTextLayout *tl = b.layout();
        const int lines = tl->lineCount();
        if (lines == 0)
            continue;
        const QRectF br = layout->blockBoundingRect(b);
        for (int i = 0; i < lines; ++i) {
            const qreal top = lineTop(b, i);
            forbidden << Interval{top, top + tl->lineAt(i).height()};
        }
        const QTextBlockFormat bf = b.blockFormat();
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            forced << br.top();
        if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            forced << br.bottom();
        if (bf.boolProperty(PropKeepTogether) && br.height() < minAvail)
            forbidden << Interval{br.top(), br.bottom()};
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
        const qreal padding = t->format().cellPadding() + t->format().border();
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
                forbidden << Interval{top - padding, bottom + padding};
        }
    }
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
                const auto it = std::upper_bound(merged.begin(), merged.end(), limit,
                                                 [](qreal v, const Interval &iv) { return v < iv.a; });
                if (it != merged.begin()) {
                    const Interval &iv = *(it - 1);
                    if (limit > iv.a && limit < iv.b)
                        cut = iv.a;
                }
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
    painter.translate(marginLeft, g.bodyTop - g.sliceStart);
    const QRectF clip(-marginLeft, g.sliceStart, pageWidth, g.sliceEnd - g.sliceStart);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx = context ? *context : plain;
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
        const QRectF br = body->documentLayout()->blockBoundingRect(b);
        if (br.bottom() < g.sliceStart || br.top() > g.sliceEnd)
            continue;
        const QColor color = b.blockFormat().hasProperty(PropBorderColor)
                                 ? b.blockFormat().colorProperty(PropBorderColor)
                                 : QColor(Qt::black);
        painter.setPen(QPen(color, TwipsToLayout(w)));
        painter.setBrush(Qt::NoBrush);
        const qreal dx = TwipsToLayout(40), dy = TwipsToLayout(20);
        painter.drawRect(br.adjusted(-dx, -dy, dx, dy));
    }
    if (screen && m_showGrid)
        DrawTableGrid(painter, body);
    body->documentLayout()->draw(&painter, ctx);
    painter.restore();

    painter.restore();
    painter.save();
    drawPageObjects(false);
    painter.restore();
}

int PageLayout::hitTest(int pageIndex, const QPointF &point) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return -1;
    const PageGeometry &g = m_pages.at(pageIndex);
    const qreal slack = TwipsToLayout(200);
    if (point.y() < g.bodyTop - slack || point.y() > g.bodyBottom + slack)
        return -1;
    qreal y = point.y() - g.bodyTop + g.sliceStart;
    y = qBound(g.sliceStart, y, qMax(g.sliceStart, g.sliceEnd - 0.1));
    const QPointF docPoint(point.x() - TwipsToLayout(m_doc.page.marginLeft), y);
    return m_doc.body()->documentLayout()->hitTest(docPoint, Qt::FuzzyHit);
}

int PageLayout::pageOfPosition(int position) const
{
    int page = 0;
    caretRect(position, &page);
    return page;
}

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
    const QRectF br = body->documentLayout()->blockBoundingRect(block);
    const qreal x = br.left() - tl->boundingRect().left() + line.cursorToX(rel);
    const qreal top = br.top() - tl->boundingRect().top() + line.y();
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

QRectF PageLayout::blockRectOnPage(int position, int *pageIndex) const
{
    QTextDocument *body = m_doc.body();
    const QTextBlock block = body->findBlock(position);
    if (!block.isValid() || m_pages.isEmpty())
        return QRectF();
    const QRectF br = body->documentLayout()->blockBoundingRect(block);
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
    if (point.y() < g.bodyTop && g.header) {
        doc = g.header;
        top = TwipsToLayout(ps.headerMargin);
    } else if (point.y() > g.bodyBottom && g.footer) {
        doc = g.footer;
        top = TwipsToLayout(ps.pageHeight()) - TwipsToLayout(ps.footerMargin) - g.footerHeight;
    }
    if (!doc)
        return false;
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
        for (const CellBox &box : CellBoxes(body, t, g.sliceStart, g.sliceEnd)) {
            if (box.rect.bottom() <= g.sliceStart || box.rect.top() >= g.sliceEnd)
                continue;
            ColumnBorder b;
            b.table = t;
            b.row = box.row;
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
