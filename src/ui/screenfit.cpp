/*
 * Keeps top-level windows inside the free area of their owner's screen, counting the window frame.
 * ScreenArea picks the screen and FrameOf the frame margins, real ones once the window is shown
 * and assumed ones before that. FitWindowToScreen caps the size and PlaceWindowOnScreen pushes the
 * frame's corner back inside; CentreWindowOnScreen only works out a centred corner and leaves the
 * pushing back to PlaceWindowOnScreen.
 */
#include "ui/screenfit.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace {

// The frame the window has, once shown; else what a desktop commonly puts around a window.
QMargins FrameOf(const QWidget *window)
{
    if (window->isVisible() && window->windowHandle()) {
        const QMargins m = window->windowHandle()->frameMargins();
        // A shown window whose window system reports zero margins on every side still gets the
        // assumed frame.
        if (!m.isNull())
            return m;
    }
    return AssumedWindowFrame();
}

} // namespace

QMargins AssumedWindowFrame()
{
    return QMargins(8, 40, 8, 8);
}

QRect ScreenArea(const QWidget *window)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : window;
    const QScreen *screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void FitWindowToScreen(QWidget *window)
{
    const QRect area = ScreenArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = FrameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    // Example: an area of 1920x1040 with margins 8,40,8,8 leaves 1904x992, so a 1200x1100 window
    // becomes 1200x992; the minimum size wins over the room.
    const QSize fitting = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (fitting != window->size())
        window->resize(fitting);
}

void PlaceWindowOnScreen(QWidget *window, QPoint frameTopLeft)
{
    const QRect area = ScreenArea(window);
    if (!area.isEmpty()) {
        const QSize frame = window->size().grownBy(FrameOf(window));
        // Example: an area from 0 to 1919 and a frame 816 wide take x 1500 down to 1104; a frame
        // wider than the area ends at the left edge.
        frameTopLeft.setX(qMax(area.left(), qMin(frameTopLeft.x(), area.right() + 1 - frame.width())));
        frameTopLeft.setY(qMax(area.top(), qMin(frameTopLeft.y(), area.bottom() + 1 - frame.height())));
    }
    window->move(frameTopLeft);
}

void CentreWindowOnScreen(QWidget *window, const QRect &rect)
{
    const QSize frame = window->size().grownBy(FrameOf(window));
    PlaceWindowOnScreen(window, rect.center() - QPoint(frame.width() / 2, frame.height() / 2));
}
