/*
 * Shows a Document's pages stacked top to bottom with gaps, painting each through a PageLayout and
 * turning viewport points into layout units on a page for hit tests. One QTextCursor edits either
 * the body or a header/footer part; key, input-method and mouse events move or edit through it,
 * and each edit ends in edited(), which lays out again, scrolls to the caret and emits the
 * signals. The zoom mode sets the dots per inch, which set the page's pixel size, the page
 * rectangles and the scroll ranges. Dragging a table column border records a Drag on press and
 * rewrites the table's widths on release.
 */
#include "wp/wppageview.h"

#include "wp/wpfields.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace kxwp {

namespace {

// pageRect and updateScrollBars both count one gap above every page and one below the last, so the
// two must use the same value.
constexpr int kGap = 16; // between pages and around them

} // namespace

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Tracking lets moves without a pressed button reach mouseMoveEvent, which sets the border
    // cursor and reports the hovered field.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
}

PageView::~PageView() = default;

void PageView::setDocument(Document *doc)
{
    m_doc = doc;
    // A fresh layout starts with its own grid-line setting, so the view's setting is handed on to
    // it.
    m_layout.reset(doc ? new PageLayout(*doc) : nullptr);
    if (m_layout)
        m_layout->setShowGridLines(m_showGrid);
    // editedPartChanged is emitted only when a part was being edited, since only then does the
    // edited text change.
    const bool hadPart = m_part.has_value();
    m_part.reset();
    m_cursor = doc ? QTextCursor(doc->body()) : QTextCursor();
    if (hadPart)
        emit editedPartChanged();
    updateScrollBars();
    viewport()->update();
}

void PageView::relayout()
{
    // the part being edited went away (removed, or the document was emptied)
    if (m_part && (!m_doc || m_doc->part(*m_part) != m_cursor.document())) {
        m_part.reset();
        if (m_layout)
            m_layout->setActiveText(nullptr);
        m_cursor = m_doc ? QTextCursor(m_doc->body()) : QTextCursor();
        emit editedPartChanged();
    }
    // The active text was cleared above, so update() never works with a part that no longer
    // belongs to the document.
    if (m_layout)
        m_layout->update();
    updateScrollBars();
    viewport()->update();
}

int PageView::effectiveZoom() const
{
    if (!m_doc || m_zoomMode == ZoomMode::Percent)
        return m_zoom;
    // The fit modes derive the zoom from the viewport: an A4 page of 11906 twips is about 793.7 px
    // wide at 96 dpi, and a viewport 900 px wide leaves 868 px, giving z of about 1.094 and 109
    // percent.
    const int screenDpi = logicalDpiX();
    const qreal pageW = m_doc->page.pageWidth() * qreal(screenDpi) / TwipsPerInch;
    const qreal pageH = m_doc->page.pageHeight() * qreal(logicalDpiY()) / TwipsPerInch;
    // The floor of 50 px keeps a tiny or hidden viewport from giving a zero or negative zoom.
    const qreal availW = qMax(50, viewport()->width() - 2 * kGap);
    const qreal availH = qMax(50, viewport()->height() - 2 * kGap);
    qreal z = availW / pageW;
    if (m_zoomMode == ZoomMode::WholePage)
        z = qMin(z, availH / pageH);
    // WholePage also fits the height, taking the smaller ratio; both modes are clamped to the same
    // 10 to 500 percent as setZoomPercent.
    return qBound(10, int(z * 100), 500);
}

void PageView::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    updateScrollBars();
    viewport()->update();
}

void PageView::setZoomPercent(int percent)
{
    m_zoomMode = ZoomMode::Percent;
    m_zoom = qBound(10, percent, 500);
    updateScrollBars();
    viewport()->update();
}

int PageView::dpiX() const
{
    // The zoomed resolution, e.g. 96 dpi at 150 percent gives 144; the floor of 1 keeps the
    // pixel-to-unit conversions from dividing by zero.
    return qMax(1, logicalDpiX() * effectiveZoom() / 100);
}

int PageView::dpiY() const
{
    return qMax(1, logicalDpiY() * effectiveZoom() / 100);
}

int PageView::pageWidthPx() const
{
    return m_doc ? TwipsToPixels(m_doc->page.pageWidth(), dpiX()) : 0;
}

int PageView::pageHeightPx() const
{
    return m_doc ? TwipsToPixels(m_doc->page.pageHeight(), dpiY()) : 0;
}

QRect PageView::pageRect(int pageIndex) const
{
    const int w = pageWidthPx();
    const int h = pageHeightPx();
    const int totalW = w + 2 * kGap;
    // A page that fits with its gaps is centred and ignores the horizontal scroll bar; a wider one
    // starts one gap in and scrolls.
    const int x =
        totalW < viewport()->width() ? (viewport()->width() - w) / 2 : kGap - horizontalScrollBar()->value();
    // Page i starts after i pages and gaps: at a height of 1123 px the third page (index 2) lies
    // at 16 + 2 * 1139 = 2294 before scrolling.
    const int y = kGap + pageIndex * (h + kGap) - verticalScrollBar()->value();
    return QRect(x, y, w, h);
}

void PageView::updateScrollBars()
{
    if (!m_layout) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    const int pages = m_layout->pageCount();
    // The height matches pageRect's stacking: a gap above each page and one after the last.
    const int totalH = kGap + pages * (pageHeightPx() + kGap);
    const int totalW = pageWidthPx() + 2 * kGap;
    verticalScrollBar()->setRange(0, qMax(0, totalH - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, qMax(0, totalW - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    emit viewChanged();
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The offsets are ignored because pageRect reads the scroll bar values on each paint, so the whole
// viewport is simply repainted.
void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    emit viewChanged();
}

void PageView::paintEvent(QPaintEvent *)
{
    if (!m_layout)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // -1 hides the caret when the view lacks focus or is read-only; the selection is still drawn.
    ctx.cursorPosition = hasFocus() && !m_readOnly ? m_cursor.position() : -1;
    if (m_cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = m_cursor;
        sel.format.setBackground(palette().highlight());
        sel.format.setForeground(palette().highlightedText());
        ctx.selections << sel;
    }
    for (int i = 0; i < m_layout->pageCount(); ++i) {
        const QRect r = pageRect(i);
        if (!r.intersects(viewport()->rect()))
            continue;
        // The shadow is painted first, 3 px down and right, so the page covers all of it but a
        // strip along its right and bottom edges.
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 60));
        p.save();
        p.translate(r.topLeft());
        // The painter's origin is moved to the page's corner, as paintPage expects, and restored
        // for the next page.
        m_layout->paintPage(p, i, dpiX(), dpiY(), true, pageHook, &ctx);
        p.restore();
    }
}

int PageView::pageAt(const QPoint &viewportPoint, QPointF *units) const
{
    if (!m_layout)
        return -1;
    for (int i = 0; i < m_layout->pageCount(); ++i) {
        const QRect r = pageRect(i);
        if (!r.contains(viewportPoint))
            continue;
        *units = QPointF(qreal(viewportPoint.x() - r.left()) * LayoutDpi / dpiX(),
                         qreal(viewportPoint.y() - r.top()) * LayoutDpi / dpiY());
        return i;
    }
    return -1;
}

int PageView::positionAt(const QPoint &viewportPoint) const
{
    QPointF units;
    const int page = pageAt(viewportPoint, &units);
    return page < 0 ? -1 : m_layout->hitTest(page, units);
}

void PageView::setTextCursor(const QTextCursor &cursor)
{
    m_cursor = cursor;
    ensureCursorVisible();
    viewport()->update();
    emit cursorPositionChanged();
}

void PageView::ensureCursorVisible()
{
    // The view scrolls only for the body's caret; while a part is edited the caret is left
    // wherever it is.
    if (!m_layout || m_part)
        return;
    int page = 0;
    const QRectF caret = m_layout->caretRect(m_cursor.position(), &page);
    if (caret.isNull())
        return;
    const QRect r = pageRect(page);
    // The caret's layout units become viewport pixels; the scroll adds a gap of margin and moves
    // only vertically.
    const int y = r.top() + qRound(caret.top() * dpiY() / LayoutDpi);
    const int h = qRound(caret.height() * dpiY() / LayoutDpi);
    if (y < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + y - kGap);
    else if (y + h > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + y + h - viewport()->height() + kGap);
}

void PageView::changeParagraphs(const std::function<void(QTextBlockFormat &format)> &change)
{
    if (m_readOnly || m_cursor.isNull())
        return;
    QTextDocument *text = m_cursor.document();
    const QTextBlock last = text->findBlock(m_cursor.selectionEnd());
    QTextCursor edit(m_cursor);
    edit.beginEditBlock();
    // Walks from the block holding the selection's start to the one holding its end, both
    // included; with no selection only the caret's block changes.
    for (QTextBlock b = text->findBlock(m_cursor.selectionStart()); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        change(f);
        // The new format is set through a cursor on the block alone, and beginEditBlock makes the
        // whole walk one undo step.
        QTextCursor(b).setBlockFormat(f);
        if (b == last)
            break;
    }
    edit.endEditBlock();
    edited();
}

void PageView::edited()
{
    relayout();
    ensureCursorVisible();
    emit contentsEdited();
    emit cursorPositionChanged();
}

bool PageView::moveToNextField(bool backwards)
{
    if (!m_doc)
        return false;
    // Only the edited text is searched, so in a header the move stays in the header.
    const QList<FieldRange> fields = FindFields(editedText());
    const int pos = m_cursor.position();
    if (!backwards) {
        for (const FieldRange &f : fields) {
            // The comparison is strict, so a caret already at a field's content goes on to the
            // next field; at the last field the move fails and nothing wraps.
            if (f.contentStart() > pos) {
                m_cursor.setPosition(f.contentStart());
                return true;
            }
        }
    } else {
        // The backward search takes the last field starting before the caret; it updates nothing
        // itself, the callers call edited().
        for (qsizetype i = fields.size() - 1; i >= 0; --i) {
            if (fields.at(i).contentStart() < pos) {
                m_cursor.setPosition(fields.at(i).contentStart());
                return true;
            }
        }
    }
    return false;
}

bool PageView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the text
}

void PageView::copy()
{
    if (!m_cursor.hasSelection())
        return;
    const QTextDocumentFragment frag = m_cursor.selection();
    auto *mime = new QMimeData;
    QString text = frag.toPlainText();
    // The plain text drops object replacement characters (markers and text objects), which mean
    // nothing outside the document; the HTML keeps everything.
    text.remove(QChar::ObjectReplacementCharacter);
    mime->setText(text);
    mime->setHtml(frag.toHtml());
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void PageView::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return;
    // HTML is preferred so formatting survives; paste() does not lay out, its caller calls
    // edited().
    if (mime->hasHtml())
        m_cursor.insertFragment(QTextDocumentFragment::fromHtml(mime->html()));
    else if (mime->hasText())
        m_cursor.insertText(mime->text());
}

void PageView::keyPressEvent(QKeyEvent *e)
{
    if (!m_doc) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const QTextCursor::MoveMode mode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    // Cursor moves keep the anchor with Shift, extending the selection, and scroll the caret into
    // view.
    auto move = [&](QTextCursor::MoveOperation op) {
        m_cursor.movePosition(op, mode);
        ensureCursorVisible();
        viewport()->update();
        emit cursorPositionChanged();
    };
    // Copy, select-all and the movement keys come before the read-only check, so a read-only view
    // can still be navigated and copied from.
    if (e == QKeySequence::Copy) {
        copy();
        return;
    }
    if (e == QKeySequence::SelectAll) {
        m_cursor.select(QTextCursor::Document);
        viewport()->update();
        return;
    }
    if (e->key() == Qt::Key_Escape && m_part) {
        setEditedPart(std::nullopt);
        return;
    }
    if (e->key() == Qt::Key_F6 && e->modifiers() == Qt::NoModifier) {
        // F6 toggles whether a border drag resizes one cell or the whole grid column.
        setResizeOneCell(!m_oneCell);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left:
        move(e->modifiers() & Qt::ControlModifier ? QTextCursor::PreviousWord : QTextCursor::Left);
        return;
    case Qt::Key_Right:
        move(e->modifiers() & Qt::ControlModifier ? QTextCursor::NextWord : QTextCursor::Right);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // beside a picture two lines may stand side by side: the layout knows the next row
        const int to = m_layout && m_cursor.document() == m_doc->body()
                           ? m_layout->positionOnNextRow(m_cursor.position(), e->key() == Qt::Key_Down)
                           : -1;
        if (to < 0) {
            move(e->key() == Qt::Key_Down ? QTextCursor::Down : QTextCursor::Up);
            return;
        }
        m_cursor.setPosition(to, mode);
        ensureCursorVisible();
        viewport()->update();
        emit cursorPositionChanged();
        return;
    }
    case Qt::Key_Home:
        move(e->modifiers() & Qt::ControlModifier ? QTextCursor::Start : QTextCursor::StartOfLine);
        return;
    case Qt::Key_End:
        move(e->modifiers() & Qt::ControlModifier ? QTextCursor::End : QTextCursor::EndOfLine);
        return;
    case Qt::Key_PageDown:
        // Page Up and Page Down only scroll; the caret stays where it was.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    default:
        break;
    }
    // Every key below this point edits, so a read-only view hands it to the base class.
    if (m_readOnly) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    if (e == QKeySequence::Undo || e == QKeySequence::Redo) {
        // Qt puts the caret where the step changed the text; a step that changed only formats
        // (a paragraph's indents, a font) leaves the caret and the selection where they were
        QTextDocument *text = editedText();
        const QString before = text->toPlainText();
        const int anchor = m_cursor.anchor();
        const int position = m_cursor.position();
        if (e == QKeySequence::Undo)
            text->undo(&m_cursor);
        else
            text->redo(&m_cursor);
        if (text->toPlainText() == before) {
            m_cursor.setPosition(anchor);
            m_cursor.setPosition(position, QTextCursor::KeepAnchor);
        }
        edited();
        return;
    }
    if (e == QKeySequence::Cut) {
        copy();
        m_cursor.removeSelectedText();
        edited();
        return;
    }
    if (e == QKeySequence::Paste) {
        paste();
        edited();
        return;
    }
    if (e == QKeySequence::Bold || e == QKeySequence::Italic || e == QKeySequence::Underline) {
        QTextCharFormat f;
        const QTextCharFormat cur = m_cursor.charFormat();
        if (e == QKeySequence::Bold)
            f.setFontWeight(cur.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        else if (e == QKeySequence::Italic)
            f.setFontItalic(!cur.fontItalic());
        else
            f.setFontUnderline(!cur.fontUnderline());
        m_cursor.mergeCharFormat(f);
        edited();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
        m_cursor.deletePreviousChar();
        edited();
        return;
    case Qt::Key_Delete:
        m_cursor.deleteChar();
        edited();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return inserts a line separator, a line break inside the paragraph; a plain Return
        // starts a new block.
        if (shift)
            m_cursor.insertText(QString(QChar::LineSeparator));
        else
            m_cursor.insertBlock();
        edited();
        return;
    case Qt::Key_Tab:
        // Tab moves on to the next field; without one it is a tab character
        if (!moveToNextField(false))
            m_cursor.insertText(QStringLiteral("\t"));
        edited();
        return;
    case Qt::Key_Backtab:
        // edited() runs even when no field was found, so the views and signals stay in step with
        // the caret.
        moveToNextField(true);
        edited();
        return;
    default:
        break;
    }
    const QString text = e->text();
    // Control combinations that also carry printable text are not typed but passed to the base
    // class.
    if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
        // The character format is replaced by what TypingFormat derives from the current one
        // before the text goes in.
        m_cursor.setCharFormat(TypingFormat(m_cursor.charFormat()));
        m_cursor.insertText(text);
        edited();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void PageView::inputMethodEvent(QInputMethodEvent *e)
{
    // Only committed text is inserted; preedit text is not shown, and the event is accepted either
    // way.
    if (!m_readOnly && m_doc && !e->commitString().isEmpty()) {
        m_cursor.insertText(e->commitString());
        edited();
    }
    e->accept();
}

void PageView::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (!m_doc)
        return;
    // Over a column border of the body a left press starts a drag and does nothing else; the
    // resize happens on release.
    if (e->button() == Qt::LeftButton && !m_readOnly && !m_part) {
        const PageLayout::ColumnBorder border = columnBorderAt(e->position().toPoint());
        if (border.table) {
            m_drag = Drag{border.table, border.row, border.column, e->position().toPoint().x()};
            return;
        }
    }
    if (m_part) {
        // while a header or footer is edited, only its own text takes clicks
        Part part;
        int partPos = -1;
        if (e->button() == Qt::LeftButton && partAt(e->position().toPoint(), &part, &partPos) && part == *m_part) {
            m_cursor.setPosition(partPos, (e->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor
                                                                               : QTextCursor::MoveAnchor);
            m_selecting = true;
            viewport()->update();
            emit cursorPositionChanged();
        }
        return;
    }
    const int pos = positionAt(e->position().toPoint());
    if (pos < 0)
        return;
    // a click on the object itself (the hit test gives the position before or after it)
    for (int candidate : {pos, pos - 1}) {
        const TextObjectInfo obj = TextObjectAt(m_doc->body(), candidate);
        if (obj.position < 0 || !objectClicked)
            continue;
        int page = 0;
        const QRectF before = m_layout->caretRect(obj.position, &page);
        const QRectF after = m_layout->caretRect(obj.position + 1);
        const QRect r = pageRect(page);
        const qreal x = qreal(e->position().x() - r.left()) * LayoutDpi / dpiX();
        // The click counts as on the object when its x lies between the caret before and after it,
        // with 1.5 units of slack either side; a handler returning true has changed the document,
        // so it is laid out again.
        if (x >= before.left() - 1.5 && x <= after.left() + 1.5) {
            if (objectClicked(obj, e->button())) {
                relayout();
                return;
            }
        }
    }
    // Only the left button moves the caret; other buttons reach objects only.
    if (e->button() != Qt::LeftButton)
        return;
    m_cursor.setPosition(pos, (e->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor
                                                                   : QTextCursor::MoveAnchor);
    m_selecting = true;
    viewport()->update();
    emit cursorPositionChanged();
}

void PageView::mouseMoveEvent(QMouseEvent *e)
{
    // During a border drag nothing follows the mouse; the new width is applied once, on release.
    if (m_drag)
        return;
    if (!m_readOnly && !m_part && !m_selecting)
        viewport()->setCursor(columnBorderAt(e->position().toPoint()).table ? Qt::SplitHCursor : Qt::IBeamCursor);
    if (m_part) {
        Part part;
        int partPos = -1;
        if (m_selecting && partAt(e->position().toPoint(), &part, &partPos) && part == *m_part) {
            m_cursor.setPosition(partPos, QTextCursor::KeepAnchor);
            viewport()->update();
        }
        return;
    }
    const int pos = positionAt(e->position().toPoint());
    if (m_selecting && pos >= 0) {
        m_cursor.setPosition(pos, QTextCursor::KeepAnchor);
        viewport()->update();
    }
    QString name;
    if (pos >= 0 && m_doc)
        name = FieldAt(m_doc->body(), pos).name;
    // fieldHovered is emitted only on a change, with an empty name once the mouse leaves a field
    // or the body.
    if (name != m_hovered) {
        m_hovered = name;
        emit fieldHovered(name);
    }
}

void PageView::mouseReleaseEvent(QMouseEvent *e)
{
    m_selecting = false;
    if (m_drag)
        finishDrag(e->position().toPoint().x());
}

void PageView::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (!m_doc)
        return;
    Part part;
    int partPos = -1;
    // A double click on a header or footer area enters that part (if not already in it) and
    // selects the word there.
    if (partAt(e->position().toPoint(), &part, &partPos)) {
        if (m_part != part)
            setEditedPart(part);
        m_cursor.setPosition(partPos);
        m_cursor.select(QTextCursor::WordUnderCursor);
        viewport()->update();
        emit cursorPositionChanged();
        return;
    }
    const int pos = positionAt(e->position().toPoint());
    if (pos < 0)
        return;
    // A double click on the body while a part is edited leaves the part and only places the caret.
    if (m_part) {
        setEditedPart(std::nullopt);
        m_cursor.setPosition(pos);
        viewport()->update();
        emit cursorPositionChanged();
        return;
    }
    m_cursor.setPosition(pos);
    m_cursor.select(QTextCursor::WordUnderCursor);
    viewport()->update();
}

QTextDocument *PageView::editedText() const
{
    if (!m_doc)
        return nullptr;
    if (m_part) {
        // A part that does not exist falls back to the body.
        if (QTextDocument *d = m_doc->part(*m_part))
            return d;
    }
    return m_doc->body();
}

void PageView::setEditedPart(std::optional<Part> part)
{
    if (!m_doc)
        return;
    // ensurePart gives the part's text, creating it when needed; the layout is updated because the
    // active text decides where the cursor and selections are painted.
    QTextDocument *text = part ? m_doc->ensurePart(*part) : m_doc->body();
    m_part = part;
    if (m_layout) {
        m_layout->setActiveText(part ? text : nullptr);
        m_layout->update();
    }
    m_cursor = QTextCursor(text);
    // A part's caret starts at its end, the body's at its start.
    if (part)
        m_cursor.movePosition(QTextCursor::End);
    m_selecting = false;
    updateScrollBars();
    viewport()->update();
    emit editedPartChanged();
    emit cursorPositionChanged();
}

bool PageView::partAt(const QPoint &viewportPoint, Part *part, int *position) const
{
    QPointF units;
    const int page = pageAt(viewportPoint, &units);
    return page >= 0 && m_layout->hitTestPart(page, units, part, position);
}

void PageView::setShowGridLines(bool show)
{
    m_showGrid = show;
    if (m_layout)
        m_layout->setShowGridLines(show);
    viewport()->update();
}

void PageView::setResizeOneCell(bool on)
{
    // Setting the same value again emits nothing.
    if (m_oneCell == on)
        return;
    m_oneCell = on;
    emit resizeOneCellChanged(on);
}

PageLayout::ColumnBorder PageView::columnBorderAt(const QPoint &viewportPoint) const
{
    constexpr int kGrip = 3; // pixels either side of a border
    QPointF units;
    const int page = pageAt(viewportPoint, &units);
    if (page < 0)
        return {};
    // The grip is 3 screen pixels at any zoom: at 192 dpi it is 1.5 layout units; the first border
    // within it and within the border's vertical extent wins.
    const qreal grip = qreal(kGrip) * LayoutDpi / dpiX();
    for (const PageLayout::ColumnBorder &b : m_layout->columnBorders(page)) {
        if (units.y() >= b.top && units.y() <= b.bottom && qAbs(units.x() - b.x) <= grip)
            return b;
    }
    return {};
}

void PageView::finishDrag(int viewportX)
{
    const Drag drag = *m_drag;
    // The drag is cleared first, so every early return below leaves no drag behind.
    m_drag.reset();
    QTextTable *table = drag.table.data();
    // The table may have gone since the press, and a release at the starting x changes nothing.
    if (!table || !m_layout || viewportX == drag.startX)
        return;
    const qreal delta = qreal(viewportX - drag.startX) * LayoutDpi / dpiX();
    // 227 twips in layout units (1440 twips and 96 units per inch) is about 15.1 units.
    const qreal minWidth = TwipsToLayout(227); // 4 mm
    const QTextTableCell cell = table->cellAt(drag.row, drag.column);
    if (!cell.isValid())
        return;
    // the grid columns' widths as laid out now
    const QList<qreal> grid = GridColumnWidths(table);
    QTextCursor edit(table->document());
    edit.beginEditBlock();
    if (m_oneCell) {
        // this cell's right border moves, its neighbour in the row takes up the difference
        qreal w = 0;
        // The cell's current width is the sum of the grid columns it spans.
        for (int k = cell.column(); k < cell.column() + cell.columnSpan(); ++k)
            w += grid.at(k);
        SetCellWidth(table, drag.row, drag.column, w + delta, minWidth);
    } else {
        // the grid border at the cell's right moves in every row that has it: the grid column
        // left of it grows at the cost of the one right of it
        const int border = cell.column() + cell.columnSpan();
        const int c = border - 1;
        QList<qreal> widths = grid;
        // d never shrinks column c below the minimum, or below its own width if already narrower:
        // at a width of 100 and delta -120, d = max(-120, 15.1 - 100) = -84.9.
        qreal d = qMax(delta, qMin(minWidth, widths.at(c)) - widths.at(c));
        if (border < widths.size())
            d = qMin(d, widths.at(border) - qMin(minWidth, widths.at(border))); // the neighbour gives the room
        widths[c] += d;
        if (border < widths.size())
            widths[border] -= d;
        SetGridColumnWidths(table, widths);
        // a cell width kept by a cell at the border follows it
        for (int r = 0; r < table->rows(); ++r) {
            for (int k = 0; k < table->columns(); ++k) {
                QTextTableCell at = table->cellAt(r, k);
                const int end = at.column() + at.columnSpan();
                // Each cell is visited once, at its top-left grid position, and only if it ends at
                // the moved border or starts there.
                if (at.row() != r || at.column() != k || (end != border && at.column() != border))
                    continue;
                QTextTableCellFormat cf = at.format().toTableCellFormat();
                // Only cells that already carry a width are rewritten, in twips from the new grid
                // widths of their span.
                if (!cf.hasProperty(PropCellWidth))
                    continue;
                qreal w = 0;
                for (int g = at.column(); g < end; ++g)
                    w += widths.at(g);
                cf.setProperty(PropCellWidth, int(std::lround(LayoutToTwips(w))));
                at.setFormat(cf);
            }
        }
    }
    edit.endEditBlock();
    // The edit block makes the drag one undo step; edited() lays out again and emits the signals.
    edited();
}

} // namespace kxwp
