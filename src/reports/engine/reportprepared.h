#pragma once
// Prepared pages: the laid-out report as pages of positioned primitives in millimetres.
// The model stays changeable after layout (delete a page, replace a text, toggle a check
// box); renderers and exporters draw whatever it holds at that moment.

#include "reports/engine/reportbarcode.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reporttext.h"

#include <QtCore/QLineF>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <memory>
#include <vector>

namespace kxreport {

struct PreparedItem
{
    enum class Kind
    {
        Text,
        Line,
        Rect,
        Image,
        Barcode,
        CheckBox
    };
    Kind kind = Kind::Text;
    QString name;     // the template object's name (may be empty)
    int parentId = 0; // the printed band instance the item belongs to
    QRectF rect;      // millimetres on the page

    // Text
    QString text;
    std::vector<TextLine> lines;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    double paddingMm = 0.5;
    FrameSpec frame;
    QColor fill;
    TextFit fit = TextFit::None; // how a text that does not fit is printed; `font` is the size drawn
    double minFontSizePt = 6;    // the smallest size of TextFit::Shrink
    double fitSizePt = 0;        // the text's own size, from which it is fitted again (0: font's)

    // Line (from the rect's top-left to its bottom-right), rectangle, check box
    double penWidthMm = 0.2;
    QColor penColor = Qt::black;

    // Image
    QImage image;
    PictureMode pictureMode = PictureMode::KeepAspect;

    // Barcode
    BarcodePattern barcode;
    bool showText = true;
    double moduleWidthMm = 0;

    // Check box
    bool checked = false;
    int tag = 0;

    QLineF line() const { return QLineF(rect.topLeft(), rect.bottomRight()); }
};

struct PreparedPage
{
    QSizeF sizeMm;
    std::vector<PreparedItem> items;
    bool modified = false;
};

// The changes and look-ups on one page that the preview offers (PreparedReport and PageSpool
// apply them to their pages).
// Breaks the text of a text item into its lines within its rectangle, fitted as the item's
// `fit` asks (FitReportText, from the text's own size).
void LayOutItemText(PreparedItem &it);
// Sets the text of an item and breaks it again within its rectangle; false when it is no text.
bool SetPageItemText(PreparedPage &page, int item, const QString &text);
// Toggles a check box. With a tag above 0 the boxes of the same tag within the same band
// instance act as a group of which at most one is ticked: they are cleared first, then the
// clicked box takes the opposite of its former state.
bool TogglePageCheckBox(PreparedPage &page, int item);
// The topmost item under a point (millimetres), -1 when there is none.
int PageHitTest(const PreparedPage &page, const QPointF &mm);
// Items of a page with the given object name (case ignored).
std::vector<int> FindPageItems(const PreparedPage &page, const QString &objectName);

// Pages by their number, for the preview, printing and the exports: the pages of a report
// held in memory (PreparedReport) or kept in a file (PageSpool, reportspool.h).
class PageSource
{
public:
    PageSource() = default;
    PageSource(const PageSource &) = default;
    PageSource &operator=(const PageSource &) = default;
    virtual ~PageSource() = default;

    virtual int pageCount() const = 0;
    virtual QSizeF pageSize(int page) const = 0;
    // The page, valid as long as the pointer is held; null for a page that does not exist or
    // cannot be read back.
    virtual std::shared_ptr<const PreparedPage> page(int page) const = 0;
};

class PreparedReport : public PageSource
{
public:
    std::vector<PreparedPage> pages;
    QString title;        // PDF title
    QString creator;      // PDF creator
    QStringList warnings; // German notes gathered while preparing (unknown names, bad barcodes)

    int pageCount() const override { return int(pages.size()); }
    QSizeF pageSize(int page) const override;
    // The page itself, not a copy (the pointer does not own it).
    std::shared_ptr<const PreparedPage> page(int page) const override;

    // Removes a page; false for an invalid index.
    bool deletePage(int page);
    // Sets the text of an item and breaks it again within its rectangle.
    bool setItemText(int page, int item, const QString &text);
    // Replaces the text of every text item of the named object (name compared without
    // case) on one page, or on all pages for page -1; returns how many were changed.
    int replaceText(const QString &objectName, const QString &text, int page = -1);
    // Toggles a check box. With a tag above 0 the boxes of the same tag within the same
    // band instance act as a group of which at most one is ticked: they are cleared first,
    // then the clicked box takes the opposite of its former state.
    bool toggleCheckBox(int page, int item);
    // The topmost item under a point (millimetres), -1 when there is none.
    int hitTest(int page, const QPointF &mm) const;
    // Items of a page with the given object name (case ignored).
    std::vector<int> findItems(int page, const QString &objectName) const;

    // A readable dump of all pages, one line per item (for tests and diagnostics).
    QString dump() const;
};

} // namespace kxreport
