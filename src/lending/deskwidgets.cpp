#include "lending/deskwidgets.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fberror.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "ui/services/documentservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "lending/deskinput.h"
#include "pupils/qvschueler.h"

#include <QtCore/QCache>
#include <QtCore/QFileInfo>
#include <QtGui/QBackingStore>
#include <QtGui/QPaintEngine>
#include <QtGui/QPaintEvent>
#include <QtGui/QPicture>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <optional>

namespace {

bool isLookChange(QEvent::Type type)
{
    return type == QEvent::PaletteChange || type == QEvent::FontChange || type == QEvent::StyleChange;
}

// What decides a plain cell's picture.
struct CellLook
{
    QString text;
    QFont font;
    QSize size;
    QRgb pen = 0, beneath = 0;
    int alignment = 0, state = 0, features = 0, elideAndDirection = 0, ratio = 1;

    bool operator==(const CellLook &) const = default;
};

size_t qHash(const CellLook &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.size.width(), k.size.height(), k.pen, k.beneath, k.alignment,
                      k.state, k.features, k.elideAndDirection);
}

// The pictures of a view's plain cells, by what decides their look. Laying out a cell's text
// (shaping it with the font) is most of what a view's paint costs; a picture is copied.
class CellPictureDelegate : public QStyledItemDelegate
{
public:
    explicit CellPictureDelegate(QObject *parent) : QStyledItemDelegate(parent), m_pictures(8 * 1024) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const auto *area = qobject_cast<const QAbstractScrollArea *>(opt.widget);
        const QWidget *viewport = area ? area->viewport() : nullptr;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QStyle::State unusual =
            QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Editing;
        const QStyleOptionViewItem::ViewItemFeatures decorated = QStyleOptionViewItem::HasCheckIndicator |
                                                                 QStyleOptionViewItem::HasDecoration |
                                                                 QStyleOptionViewItem::Alternate;
        // Only where the cell's picture is all its own: the view's solid background beneath it,
        // no transformation, whole device pixels.
        const QBrush beneath = viewport ? viewport->palette().brush(viewport->backgroundRole()) : QBrush();
        if (!viewport || !viewport->autoFillBackground() || beneath.style() != Qt::SolidPattern ||
            !beneath.isOpaque() || (opt.state & unusual) || (opt.features & decorated) ||
            opt.backgroundBrush.style() != Qt::NoBrush || !opt.icon.isNull() || opt.rect.isEmpty() ||
            painter->transform().type() > QTransform::TxTranslate || ratio != qRound(ratio)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        if (opt.palette.brush(group, QPalette::Text).style() != Qt::SolidPattern) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const CellLook key{opt.text,
                           opt.font,
                           opt.rect.size(),
                           opt.palette.color(group, QPalette::Text).rgba(),
                           beneath.color().rgba(),
                           int(opt.displayAlignment),
                           int(opt.state),
                           int(opt.features),
                           int(opt.textElideMode) * 2 + int(opt.direction),
                           qRound(ratio)};
        if (const QPixmap *picture = m_pictures.object(key)) {
            painter->drawPixmap(opt.rect.topLeft(), *picture);
            return;
        }
        QPixmap picture(opt.rect.size() * int(ratio));
        picture.setDevicePixelRatio(ratio);
        picture.fill(beneath.color());
        {
            QPainter on(&picture);
            on.setRenderHints(painter->renderHints());
            on.setFont(painter->font());
            QStyleOptionViewItem at = opt;
            at.rect.moveTo(0, 0);
            const QWidget *widget = opt.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawControl(QStyle::CE_ItemViewItem, &at, &on, widget);
        }
        painter->drawPixmap(opt.rect.topLeft(), picture);
        const qint64 kb = qint64(picture.width()) * picture.height() * 4 / 1024 + 1;
        m_pictures.insert(key, new QPixmap(picture), kb);
    }

    // The view's palette, font or style changed: the pictures of the looks before go.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return QStyledItemDelegate::eventFilter(watched, event); // an editor's keys
        if (isLookChange(event->type()))
            m_pictures.clear();
        return false;
    }

private:
    mutable QCache<CellLook, QPixmap> m_pictures; // cost in KiB
};

// What a scroll bar's picture depends on beyond its palette and style (whose changes repaint it
// anyway): its size, state and the places of its parts.
struct DeskScrollBarLook
{
    QRect rect, groove, slider, addLine, subLine, addPage, subPage;
    int orientation = 0, state = 0, active = 0;
    bool upsideDown = false, atMinimum = false, atMaximum = false, empty = false;

    bool operator==(const DeskScrollBarLook &) const = default;

    // Only the slider moved or changed its length (the pages beside it follow it).
    bool onlySliderDiffers(const DeskScrollBarLook &o) const
    {
        return rect == o.rect && groove == o.groove && addLine == o.addLine && subLine == o.subLine &&
               orientation == o.orientation && state == o.state && active == o.active &&
               upsideDown == o.upsideDown && atMinimum == o.atMinimum && atMaximum == o.atMaximum &&
               empty == o.empty;
    }
};

// A scroll bar that leaves out the repaint of a change of range, page step or value when its
// parts stay where they are shown, and repaints only around the slider when the slider alone
// moved in a style that draws the groove beneath it the same along its whole length (a repaint
// of the whole bar is a fill taller than the raster engine fills at once: it waits for threads).
class DeskListScrollBar : public QScrollBar
{
public:
    explicit DeskListScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override
    {
        if (!m_shown || !isVisible()) {
            QScrollBar::sliderChange(change);
            m_shown.reset();
            return;
        }
        const DeskScrollBarLook now = look();
        if (now == *m_shown)
            return;
        if (now.onlySliderDiffers(*m_shown) && style()->name().compare(u"fusion", Qt::CaseInsensitive) == 0) {
            // The slider looks the same along its length, as the groove does: only the stretches
            // between its old and new ends change (with the lines drawn at its edges).
            update(deskSliderEndsRegion(m_shown->slider, now.slider) & rect());
        } else {
            QScrollBar::sliderChange(change);
        }
        m_shown = now;
    }

    void paintEvent(QPaintEvent *event) override
    {
        // What the screen shows once this paint is done: known for a paint of the whole bar, or
        // of a part this bar asked for with nothing changed since.
        const DeskScrollBarLook now = look();
        if (event->region().contains(rect()))
            m_shown = now;
        else if (m_shown && !(*m_shown == now))
            m_shown.reset();
        QScrollBar::paintEvent(event);
    }

private:
    QRegion deskSliderEndsRegion(const QRect &was, const QRect &is) const
    {
        const int edges = 3; // the slider's outline and shades reach beyond its rectangle
        const bool vertical = orientation() == Qt::Vertical;
        const auto stretch = [&](int a, int b) {
            if (a == b)
                return QRegion();
            const int from = std::min(a, b) - edges, to = std::max(a, b) + edges;
            return QRegion(vertical ? QRect(0, from, width(), to - from + 1)
                                    : QRect(from, 0, to - from + 1, height()));
        };
        return vertical ? stretch(was.top(), is.top()) + stretch(was.bottom(), is.bottom())
                        : stretch(was.left(), is.left()) + stretch(was.right(), is.right());
    }

    DeskScrollBarLook look() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QStyle *s = style();
        const auto part = [&](QStyle::SubControl sc) {
            return s->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this);
        };
        DeskScrollBarLook l;
        l.rect = opt.rect;
        l.groove = part(QStyle::SC_ScrollBarGroove);
        l.slider = part(QStyle::SC_ScrollBarSlider);
        l.addLine = part(QStyle::SC_ScrollBarAddLine);
        l.subLine = part(QStyle::SC_ScrollBarSubLine);
        l.addPage = part(QStyle::SC_ScrollBarAddPage);
        l.subPage = part(QStyle::SC_ScrollBarSubPage);
        l.orientation = int(opt.orientation);
        l.state = int(opt.state);
        l.active = int(opt.activeSubControls);
        l.upsideDown = opt.upsideDown;
        l.atMinimum = opt.sliderValue <= opt.minimum;
        l.atMaximum = opt.sliderValue >= opt.maximum;
        l.empty = opt.minimum >= opt.maximum;
        return l;
    }

    std::optional<DeskScrollBarLook> m_shown;
};

// What decides the picture of a field's panel.
struct FieldPanelLook
{
    QSize size;
    qint64 palette = 0;
    int group = 0, state = 0, lineWidth = 0, midLineWidth = 0, features = 0, frameShape = 0, direction = 0,
        ratio = 1;
    QRgb beneath = 0;

    bool operator==(const FieldPanelLook &) const = default;
};

// The application's style for one field, but the panel of a line edit is copied from pictures
// of it (the panel drawn by the style over the field's own background).
class FieldPanelPictureStyle : public QProxyStyle
{
public:
    explicit FieldPanelPictureStyle(QStyle *base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        const qreal ratio = painter && painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QBrush beneath = widget ? widget->palette().brush(widget->backgroundRole()) : QBrush();
        if (element != PE_PanelLineEdit || !frame || !widget || !widget->autoFillBackground() ||
            beneath.style() != Qt::SolidPattern || !beneath.isOpaque() || widget->testAttribute(Qt::WA_StyleSheet) ||
            painter->transform().type() > QTransform::TxTranslate || ratio != qRound(ratio) ||
            frame->rect != widget->rect()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const FieldPanelLook look{frame->rect.size(),
                                  frame->palette.cacheKey(),
                                  int(frame->palette.currentColorGroup()),
                                  int(frame->state),
                                  frame->lineWidth,
                                  frame->midLineWidth,
                                  int(frame->features),
                                  int(frame->frameShape),
                                  int(frame->direction),
                                  qRound(ratio),
                                  beneath.color().rgba()};
        if (const QPixmap *kept = m_pictures.find(look)) {
            painter->drawPixmap(frame->rect.topLeft(), *kept);
            return;
        }
        QPixmap picture(frame->rect.size() * qRound(ratio));
        picture.setDevicePixelRatio(ratio);
        picture.fill(beneath.color());
        {
            QPainter on(&picture);
            on.setRenderHints(painter->renderHints());
            QStyleOptionFrame at = *frame;
            at.rect.moveTo(0, 0);
            QProxyStyle::drawPrimitive(element, &at, &on, widget);
        }
        painter->drawPixmap(frame->rect.topLeft(), picture);
        m_pictures.add(look, picture);
    }

    // The field's palette or font changed: the pictures of the looks before go.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isLookChange(event->type()))
            m_pictures.clear();
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    mutable DeskRecentLooks<FieldPanelLook, QPixmap> m_pictures{8};
};

// Runs the desk's refresh once after changes of palette, font or style, when every widget of the
// window has taken them (the window hears of a change before its children).
class DeskLookFollower : public QObject
{
public:
    DeskLookFollower(QWidget *window, std::function<void()> refresh)
        : QObject(window), m_refresh(std::move(refresh))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((isLookChange(type) || type == QEvent::ApplicationPaletteChange ||
             type == QEvent::ApplicationFontChange) &&
            !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pending = false;
                    renewEmptyLabels();
                    m_refresh();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A label without text (a place holder with a hint) keeps the size hint of the font it was
    // first laid out with: Qt renews a label's sizes on a font change only for a label that was
    // given a text. Setting its indent renews them.
    void renewEmptyLabels()
    {
        auto *window = static_cast<QWidget *>(parent());
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text().isEmpty() && label->pixmap().isNull())
                label->setIndent(label->indent());
        }
    }

    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace

void PaintDeskFieldPanelFromPictures(QLineEdit *field)
{
    if (!qApp->styleSheet().isEmpty() || field->testAttribute(Qt::WA_StyleSheet))
        return;
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    if (!base)
        return;
    // the window's colour beneath the panel, painted by the field itself
    field->setBackgroundRole(QPalette::Window);
    field->setAutoFillBackground(true);
    auto *style = new FieldPanelPictureStyle(base);
    style->setParent(field);
    field->setStyle(style);
    field->installEventFilter(style);
}

void PaintDeskCellsFromPictures(QAbstractItemView *view)
{
    auto *delegate = new CellPictureDelegate(view);
    view->setItemDelegate(delegate);
    view->installEventFilter(delegate);
}

void FollowDeskLookChanges(QWidget *window, std::function<void()> refresh)
{
    new DeskLookFollower(window, std::move(refresh));
}

void RepaintDeskScrollBarOnlyWhenChanged(QAbstractScrollArea *area)
{
    area->setVerticalScrollBar(new DeskListScrollBar(area));
}

void ApplyScannerSwitch(QCheckBox *tgsw, bool on)
{
    // applied after every key: only what changed (a new style sheet restyles the widget)
    const QSignalBlocker block(tgsw);
    tgsw->setChecked(on);
    tgsw->setText(ScannerSwitchCaption(on));
    if (tgsw->toolTip().isEmpty())
        tgsw->setToolTip(ScannerSwitchHint());
    const QString sheet = on ? QStringLiteral("QCheckBox::indicator { background-color: rgb(0,160,0); }")
                             : QStringLiteral("QCheckBox::indicator { background-color: rgb(255,128,0); }");
    if (tgsw->styleSheet() != sheet)
        tgsw->setStyleSheet(sheet);
}

void RestyleScannerSwitch(QCheckBox *tgsw)
{
    const QString sheet = tgsw->styleSheet();
    tgsw->setStyleSheet(QString());
    tgsw->setStyleSheet(sheet);
}

void ShowDeskPicture(QLabel *label, const QByteArray &jpeg)
{
    // applied after every key: the picture is decoded only when it is another one
    static const char *const kShown = "kxDeskPicture";
    const QVariant shown = label->property(kShown);
    if (shown.isValid() && shown.toByteArray() == jpeg) {
        label->setVisible(!label->pixmap().isNull());
        return;
    }
    label->setProperty(kShown, jpeg);
    QPixmap pixmap;
    if (jpeg.isEmpty() || !pixmap.loadFromData(jpeg)) {
        label->clear();
        label->setVisible(false);
        return;
    }
    label->setPixmap(pixmap.scaled(label->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setVisible(true);
}

QString PickLoanContractForm(QWidget *owner)
{
    auto picker = TQVServices::Documents().CreateFormularsammlung(owner);
    picker->setDirectory(ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/"));
    picker->setFileExtension(QStringLiteral("tbv"));
    picker->setFormularkopfVisible(false);
    if (!picker->execute())
        return QString();
    const QString file = picker->fileName();
    return !file.isEmpty() && QFileInfo::exists(file) ? file : QString();
}

void PrintDeskForm(QWidget *owner, int pupilID, int copyID)
{
    if (pupilID < 0)
        return;
    LoadSchuelerByID(pupilID);
    if (CurrentCopy && copyID > 0)
        CurrentCopy->LoadData(copyID);
    const QString file = PickLoanContractForm(owner);
    if (file.isEmpty())
        return;
    TQVServices::Reports().PrintWPTReportQY(file, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                                            {{QStringLiteral("ID"), pupilID}}, QString());
}

void ShowDeskPupilHits(QTableWidget *grid, const QList<DeskPupilHit> &hits)
{
    grid->setRowCount(int(hits.size()));
    for (int r = 0; r < hits.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(hits.at(r).id)));
        grid->setItem(r, 1, new QTableWidgetItem(hits.at(r).auswahl));
    }
    if (!hits.isEmpty())
        grid->setCurrentCell(0, 0);
    grid->setVisible(!hits.isEmpty());
}

void RunDeskStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const kx::db::FbError &e) {
        if (!dmData || !dmData->HandleConnectionLoss(e))
            ShowDataError(e);
    }
}

void InsertDeskRows(QTableWidget *grid, int first, int count, const std::function<void()> &fill)
{
    QWidget *viewport = grid->viewport();
    QHeaderView *numbers = grid->verticalHeader();
    // where the rows are: the headers' offsets (a list scrolled to its end keeps its last row at
    // the bottom, so a row added there moves all rows up while the scroll bar's value stays)
    // and the places of the list and its numbers
    const auto place = [&] {
        return QList<QRect>{QRect(grid->horizontalHeader()->offset(), numbers->offset(), 0, 0), viewport->geometry(),
                            numbers->geometry()};
    };
    const QList<QRect> before = place();
    // the view marks the whole list and all numbers while rows come in and it lays out; those
    // marks are left out here and the parts that changed are marked below
    QList<QPair<QWidget *, bool>> quiet{{viewport, viewport->testAttribute(Qt::WA_UpdatesDisabled)},
                                        {numbers->viewport(), numbers->viewport()->testAttribute(Qt::WA_UpdatesDisabled)}};
    for (const auto &[widget, off] : quiet)
        widget->setAttribute(Qt::WA_UpdatesDisabled, true);
    for (int i = 0; i < count; ++i)
        grid->insertRow(first);
    fill();
    grid->doItemsLayout();
    for (const auto &[widget, off] : quiet)
        widget->setAttribute(Qt::WA_UpdatesDisabled, off);
    if (place() != before) {
        viewport->update();
        numbers->viewport()->update();
        return;
    }
    // down to the last row's end: the list only grew, what lies below it stays empty
    const int end = numbers->length() - numbers->offset();
    const int top = std::max(0, first < grid->rowCount() ? grid->rowViewportPosition(first) : end);
    viewport->update(QRect(QPoint(0, top), QPoint(viewport->width() - 1, std::min(end, viewport->height() - 1))));
    QWidget *numbersView = numbers->viewport();
    numbersView->update(
        QRect(QPoint(0, top), QPoint(numbersView->width() - 1, std::min(end, numbersView->height() - 1))));
}

DeskLabel::Look DeskLabel::look() const
{
    return Look{.text = text(),
                .font = font(),
                .contents = contentsMargins(),
                .margin = margin(),
                .indent = indent(),
                .alignment = int(alignment()),
                .format = int(textFormat()),
                .frame = frameWidth(),
                .minimumWidth = minimumWidth(),
                .maximumWidth = maximumWidth(),
                .direction = int(layoutDirection()),
                .dpi = logicalDpiY(),
                .wrap = wordWrap()};
}

DeskLabel::Sizes &DeskLabel::sizesNow() const
{
    Look now = look();
    if (Sizes *kept = m_sizes.find(now))
        return *kept;
    return m_sizes.add(std::move(now), Sizes{});
}

QSize DeskLabel::minimumSizeHint() const
{
    Sizes &sizes = sizesNow();
    if (!sizes.hinted) {
        // the label's own hints, computed together for the text it shows now
        sizes.minimum = QLabel::minimumSizeHint();
        sizes.hint = QLabel::sizeHint();
        sizes.hinted = true;
    }
    return sizes.minimum;
}

QSize DeskLabel::sizeHint() const
{
    Sizes &sizes = sizesNow();
    if (!sizes.hinted)
        (void)minimumSizeHint();
    return sizes.hint;
}

int DeskLabel::heightForWidth(int width) const
{
    Sizes &sizes = sizesNow();
    for (const auto &[w, h] : std::as_const(sizes.heights)) {
        if (w == width)
            return h;
    }
    const int height = QLabel::heightForWidth(width);
    if (sizes.heights.size() >= 4)
        sizes.heights.removeFirst();
    sizes.heights.append({width, height});
    return height;
}

void DeskLabel::changeEvent(QEvent *event)
{
    if (isLookChange(event->type())) {
        m_pictures.clear();
        m_sizes.clear();
    }
    QLabel::changeEvent(event);
}

void DeskLabel::paintEvent(QPaintEvent *event)
{
    const QBrush background = palette().brush(backgroundRole());
    const qreal ratio = devicePixelRatioF();
    const Qt::TextInteractionFlags unusual =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByKeyboard | Qt::TextEditable;
    // Pictures only of what the label alone decides: its own solid background beneath, plain
    // text (no pixmap, movie, picture, rich text or selection that change with the mouse), no
    // style sheet, whole device pixels.
    if (!autoFillBackground() || background.style() != Qt::SolidPattern || !background.isOpaque() ||
        testAttribute(Qt::WA_StyleSheet) || !pixmap().isNull() || movie() || !picture().isNull() ||
        (textInteractionFlags() & unusual) ||
        (textFormat() != Qt::PlainText && (textFormat() == Qt::RichText || Qt::mightBeRichText(text()))) ||
        ratio != qRound(ratio) || size().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    PictureLook now{.look = look(),
                    .size = size(),
                    .palette = palette().cacheKey(),
                    .group = int(palette().currentColorGroup()),
                    .frameStyle = frameStyle(),
                    .lineWidth = lineWidth(),
                    .midLineWidth = midLineWidth(),
                    .ratio = qRound(ratio),
                    .background = background.color().rgba(),
                    .enabled = isEnabled()};
    if (const QPixmap *picture = m_pictures.find(now)) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, *picture);
        return;
    }
    QLabel::paintEvent(event);
    // The picture is what the label has just painted over its background, read back from the
    // window's picture when all of it was painted there (not into another device, as a grab).
    QBackingStore *store = backingStore();
    if (!store || !event->region().contains(rect()))
        return;
    QPainter painter(this);
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!target || target != store->paintDevice() || target->devType() != QInternal::Image)
        return;
    const QImage &window = *static_cast<const QImage *>(target);
    const QRect at = painter.deviceTransform().mapRect(QRectF(rect())).toAlignedRect();
    if (at.size() != size() * qRound(ratio) || !window.rect().contains(at))
        return;
    QImage own = window.copy(at);
    own.setDevicePixelRatio(ratio);
    m_pictures.add(std::move(now), QPixmap::fromImage(std::move(own)));
}
