#pragma once
// What the user cannot read of a window: texts cut by their widgets, headings and values cut by
// their columns, columns behind a list's edge. Shared by the tests that look at the started
// program's windows as they are shown.

#include <QtCore/QStringList>

class QTableView;
class QWidget;

namespace kxapptest {

// Every visible label, choice, button and list of the window that does not show its whole text:
// a label narrower or lower than its text (its first line; every line of a label that wraps
// none), a choice narrower than its current text, a button below its smallest size, a column
// narrower than its heading or its values, columns reaching behind the list's edge. Each
// finding names the widget and the pixels it has and needs.
QStringList CutContents(QWidget *window);

// The same for one list alone: its columns' headings, with `values` their values too, with
// `edge` columns behind its right edge (a list that scrolls sideways has them by design).
QStringList CutColumns(QTableView *list, bool values = true, bool edge = true);

} // namespace kxapptest
