#pragma once
// Windows on the screen they open on: no larger than its area (what the task bars leave) has
// room for with a title bar and borders, and never partly off its edge. A window that sizes or
// places itself before it is shown goes through these, since the window system tells the size
// of its frame only once the window is shown.

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QRect>

class QWidget;

// What a desktop puts around a window that has not been shown yet: a title bar and borders.
QMargins AssumedWindowFrame();

// The area of the screen the window opens on (its owner's screen, else the primary screen) that
// the task bars leave.
QRect ScreenArea(const QWidget *window);

// Makes the window no larger than the screen's area has room for with its frame (not below the
// window's smallest size); a window that fits keeps its size.
void FitWindowToScreen(QWidget *window);

// Moves the window so that its frame's top-left corner is `frameTopLeft`, pushed back onto the
// screen's area where the frame would reach over its edge.
void PlaceWindowOnScreen(QWidget *window, QPoint frameTopLeft);

// Places the window centred on `rect` (e.g. its owner's geometry), wholly on the screen.
void CentreWindowOnScreen(QWidget *window, const QRect &rect);
