#pragma once
// Pages of a document: the body is laid out once in twips and cut into pages at places where
// no line, no table row (rows are not broken across pages) and nothing held together
// (keep-together, keep-with-next, widow and orphan control) is split; a paragraph may force a
// page break before or after it. Each page shows its header and footer (the first page those
// of the first page when the document has them), the page objects and whatever the page hook
// paints.
//
// Text flows around the pictures that ask for it (anchored in a paragraph, or fixed on a page
// with wrap, and not behind the text): after Qt laid the body out, the lines of each top-level
// paragraph that meets such a picture are laid out again here, beside the picture (on both
// sides, or on the side with more room), and the paragraph's extra height pushes everything
// below it down. All positions this class hands out (pages, caret, hits, block rectangles)
// are in these shifted coordinates.

#include "wp/wpdocument.h"

#include <QtCore/QRectF>
#include <QtGui/QAbstractTextDocumentLayout>

#include <functional>

class QPainter;
class QTextTable;

namespace kxwp {

// One page, in layout units (1/96 inch, wpunits.h).
struct PageGeometry
{
    qreal bodyTop = 0;    // where the body starts on the page
    qreal bodyBottom = 0; // where it must end at the latest
    qreal sliceStart = 0; // the part of the laid-out body shown on the page
    qreal sliceEnd = 0;
    QTextDocument *header = nullptr;
    QTextDocument *footer = nullptr;
    qreal headerHeight = 0;
    qreal footerHeight = 0;
};

// What the page hook gets for each painted page. The painter works in device pixels, its
// origin at the page's top left corner.
struct PageHookArgs
{
    QPainter *painter = nullptr;
    QRect pageRect;    // the page in device pixels
    int pageIndex = 0; // 0 for the first page
    int dpiX = 96;     // device pixels per inch
    int dpiY = 96;
    bool screen = true; // painted on the screen, not on paper
    const Document *document = nullptr;
};
using PageHook = std::function<void(const PageHookArgs &args)>;

class PageLayout
{
public:
    explicit PageLayout(Document &doc);

    // Lays the texts out again and cuts the pages (after every change of the document).
    void update();

    Document &document() const { return m_doc; }
    int pageCount() const { return int(m_pages.size()); }
    const PageGeometry &page(int index) const { return m_pages.at(index); }
    // The page size in layout units.
    QSizeF pageSize() const;

    // Paints a page; the painter's origin is the page's top left corner and its unit the
    // device pixel at dpiX and dpiY. On the screen the page is first filled white, and the
    // cursor and selections of context are drawn.
    void paintPage(QPainter &painter, int index, int dpiX, int dpiY, bool screen, const PageHook &hook,
                   const QAbstractTextDocumentLayout::PaintContext *context = nullptr) const;

    // The position of the body at a point of a page (layout units from the page's top left
    // corner), -1 outside the body area.
    int hitTest(int pageIndex, const QPointF &point) const;
    // The page that shows a position of the body, and the caret rectangle there (layout units
    // on the page).
    int pageOfPosition(int position) const;
    QRectF caretRect(int position, int *pageIndex = nullptr) const;
    // The position a line up or down from a position of the body inside a paragraph laid out
    // around pictures (where two lines may stand side by side), the one below the caret's x;
    // -1 where the move leaves such a paragraph or the position lies in none (Qt's own move).
    int positionOnNextRow(int position, bool down) const;
    // The body's rectangle of a block, mapped to its page (layout units), or an empty rectangle.
    QRectF blockRectOnPage(int position, int *pageIndex) const;

    // ---- headers and footers, tables (editing on the screen)
    // The text that gets the cursor and selections of the paint context: the body (nullptr)
    // or one of the parts.
    void setActiveText(QTextDocument *doc) { m_active = doc; }
    QTextDocument *activeText() const { return m_active ? m_active : m_doc.body(); }
    // The part shown on a page at a point (layout units from the page's top left corner):
    // a point above the body's top gives the header, below its bottom the footer; false when
    // the page shows no such part. *position is the position in the part's text.
    bool hitTestPart(int pageIndex, const QPointF &point, Part *part, int *position) const;
    // Dotted lines around the cells of tables without borders, on the screen only.
    void setShowGridLines(bool show) { m_showGrid = show; }
    bool showGridLines() const { return m_showGrid; }
    // The column borders of the body's tables on a page (layout units on the page): the
    // table, the row and the column left of the border, the border's x, the cell's left edge and
    // the border's vertical extent.
    struct ColumnBorder
    {
        QTextTable *table = nullptr;
        int row = 0;
        int column = 0;
        qreal x = 0;
        qreal left = 0; // the cell's left edge
        qreal top = 0, bottom = 0;
    };
    QList<ColumnBorder> columnBorders(int pageIndex) const;

    // The height of the laid-out body, the room made for pictures included.
    qreal bodyHeight() const;

private:
    // A paragraph whose lines were laid out here (around pictures). Its lines are kept far
    // above the text in the paragraph's own layout, where Qt neither draws nor hits them; they
    // are drawn and hit here.
    struct OwnBlock
    {
        int block = -1;   // block number
        qreal docTop = 0; // the block as Qt laid it out
        qreal docHeight = 0;
        qreal top = 0; // where it is shown (shifted coordinates)
        qreal height = 0;
        qreal firstLeft = 0; // Qt's line geometry of the block
        qreal restLeft = 0;
        qreal right = 0;
        qreal lineY0 = 0; // the first line's y in the block's layout as Qt put it
    };
    // A picture the text flows around, in the body's coordinates (x from the left text margin,
    // y shifted), its gap included.
    struct Obstacle
    {
        QRectF box;           // anchored: y from the top of its paragraph
        int anchorBlock = -1; // the paragraph of an anchored picture
    };
    qreal lineTop(const QTextBlock &block, int lineIndex) const;
    QRectF blockRect(const QTextBlock &block) const;
    qreal shiftAt(qreal docY) const;
    const OwnBlock *ownBlock(const QTextBlock &block) const;
    int ownHitTest(const OwnBlock &own, const QPointF &bodyPoint) const;
    void paintOwnBlock(QPainter &painter, const OwnBlock &own,
                       const QAbstractTextDocumentLayout::PaintContext &ctx, const QRectF &clip) const;
    QList<Obstacle> obstacles() const;
    static qreal layOutAround(const QTextBlock &block, const OwnBlock &own, const QList<QRectF> &boxes);
    void flowAroundPictures(const QList<Obstacle> &obstacles);
    void paginate();

    Document &m_doc;
    QList<PageGeometry> m_pages;
    QList<OwnBlock> m_own; // by block number
    qreal m_extra = 0;     // the room made for pictures, in all
    QTextDocument *m_active = nullptr;
    bool m_showGrid = true;
};

} // namespace kxwp
