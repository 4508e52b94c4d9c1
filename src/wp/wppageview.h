#pragma once
// The page view of a document: its pages one below the other as they will be printed, with
// zoom (a percentage, the page width or the whole page), and editing of the body or of one of
// its headers and footers: typing, deleting, moving the caret with keys and mouse, selecting,
// copy and paste, undo; table column borders can be dragged. A click on
// a text object and the field under the mouse are reported to the window, which decides what
// they mean.

#include "wp/wplayout.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextTable>
#include <QtWidgets/QAbstractScrollArea>

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kxwp {

class PageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode
    {
        Percent,
        PageWidth,
        WholePage,
    };

    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    // The document shown (not owned); nullptr shows nothing.
    void setDocument(Document *doc);
    Document *document() const { return m_doc; }
    // Lays the document out again (after it was changed from outside, e.g. by a merge).
    void relayout();
    PageLayout *pageLayout() const { return m_layout.get(); }

    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomPercent(int percent); // 10..500, switches to ZoomMode::Percent
    // The percentage in use (also for the page width and whole-page modes).
    int effectiveZoom() const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    QTextCursor textCursor() const { return m_cursor; }
    void setTextCursor(const QTextCursor &cursor);

    // Painted on every page (fold marks, frames, notes).
    PageHook pageHook;
    // A left or right click on a text object: true when the window handled it (the caret then
    // stays where it was).
    std::function<bool(const TextObjectInfo &object, Qt::MouseButton button)> objectClicked;

    // The body position at a point of the viewport, -1 outside the text of a page.
    int positionAt(const QPoint &viewportPoint) const;
    // Where a page is drawn in the viewport.
    QRect pageRect(int pageIndex) const;

    // ---- headers and footers
    // The text being edited: the body (nullopt) or a header or footer of the document, which
    // is created when missing. The caret goes to the end of that text. A double click in a
    // header or footer shown on a page edits it; Escape or a double click in the body returns.
    void setEditedPart(std::optional<Part> part);
    std::optional<Part> editedPart() const { return m_part; }
    QTextDocument *editedText() const;

    // ---- tables
    // Dotted lines around the cells of tables without borders (on the screen only).
    void setShowGridLines(bool show);
    bool showGridLines() const { return m_showGrid; }
    // Dragging a column border of a table (the mouse cursor changes over one) changes the
    // width of the column; with this option (F6 switches it) only the width of the dragged
    // cell (kept as its cell width), the columns stay as they are.
    void setResizeOneCell(bool on);
    bool resizeOneCell() const { return m_oneCell; }
    // The column borders under a viewport point (within a few pixels), or an empty border.
    PageLayout::ColumnBorder columnBorderAt(const QPoint &viewportPoint) const;

    // ---- paragraphs
    // Changes the format of every paragraph of the selection (or the caret's paragraph) in the
    // edited text as one undo step; nothing when read-only.
    void changeParagraphs(const std::function<void(QTextBlockFormat &format)> &change);

signals:
    // The zoom, the size or the scroll position changed: where the pages are drawn moved.
    void viewChanged();
    // The merge field under the mouse changed (empty name: none).
    void fieldHovered(const QString &name);
    void cursorPositionChanged();
    void contentsEdited();
    void editedPartChanged();
    void resizeOneCellChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    int dpiX() const;
    int dpiY() const;
    int pageWidthPx() const;
    int pageHeightPx() const;
    void updateScrollBars();
    void ensureCursorVisible();
    void edited();
    bool moveToNextField(bool backwards);
    void copy();
    void paste();
    QString m_hovered;

    Document *m_doc = nullptr;
    std::unique_ptr<PageLayout> m_layout;
    QTextCursor m_cursor;
    ZoomMode m_zoomMode = ZoomMode::Percent;
    int m_zoom = 100;
    bool m_readOnly = false;
    bool m_selecting = false;
    std::optional<Part> m_part;
    bool m_showGrid = true;
    bool m_oneCell = false;
    // a column border being dragged
    struct Drag
    {
        QPointer<QTextTable> table;
        int row = 0;
        int column = 0;
        int startX = 0; // viewport pixels
    };
    std::optional<Drag> m_drag;
    void finishDrag(int viewportX);
    // The page under a viewport point (-1: none) and the point in layout units on it.
    int pageAt(const QPoint &viewportPoint, QPointF *units) const;
    bool partAt(const QPoint &viewportPoint, Part *part, int *position) const;
};

} // namespace kxwp
