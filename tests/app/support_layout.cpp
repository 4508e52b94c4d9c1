/*
 * Finds text that a window's widgets cannot show in full. CutContents walks the labels, combo
 * boxes, buttons and table views visible to the window and compares the room each has with what
 * its text needs, by font metrics or size hints. Each table is handed to CutColumns. Every
 * shortfall becomes one German message naming the widget and both pixel counts, so an empty list
 * means nothing was cut.
 */
#include "support_layout.h"

#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionHeader>
#include <QtWidgets/QTableView>

namespace kxapptest {

namespace {

QString shownName(const QWidget *w)
{
    // A widget without an object name is named by its class.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The widest line of a text as the widget's font draws it.
int textWidth(const QWidget *w, const QString &text)
{
    int widest = 0;
    // A text of several lines is as wide as its widest line: "ab\nabcd" measures as "abcd".
    for (const QString &line : text.split(u'\n'))
        widest = qMax(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The text a label shows, without the marks of rich text.
QString shownText(const QLabel *l)
{
    // Rich text is measured by its plain text, without the tags.
    return Qt::mightBeRichText(l->text()) || l->textFormat() == Qt::RichText
               ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
               : l->text();
}

} // namespace

QStringList CutColumns(QTableView *t, bool values, bool edge)
{
    QStringList found;
    // Without a model there is nothing to check, and the list stays empty.
    if (!t->model())
        return found;
    QHeaderView *header = t->horizontalHeader();
    const int columns = t->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (t->isColumnHidden(c))
            continue;
        const int width = t->columnWidth(c);
        const QString heading = t->model()->headerData(c, Qt::Horizontal).toString();
        // the header draws its heading with a margin on either side; the width it asks for
        // (its section's size hint) leaves room for the heading drawn in bold, as a header shows
        // the current row's column, and for the small differences of fonts between machines
        const int headNeed = header->isVisible() ? qMax(header->fontMetrics().horizontalAdvance(heading) +
                                                             2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin),
                                                         header->sectionSizeHint(c))
                                                  : 0;
        // The cast reaches the public base declaration, and the virtual call still lands in
        // QTableView's version. The cell hint is taken one pixel smaller when the grid is shown.
        const int valueNeed = values ? static_cast<QAbstractItemView *>(t)->sizeHintForColumn(c) - (t->showGrid() ? 1 : 0) : 0;
        // The larger need wins: with a header needing 80 and cells needing 95, a width of 90 gives
        // "90 statt 95".
        const int need = qMax(headNeed, valueNeed);
        if (width < need)
            found << QStringLiteral("Spalte „%1“ von %2 ist %3 statt %4 Pixel breit")
                         .arg(heading, shownName(t))
                         .arg(width)
                         .arg(need);
    }
    // Checked only on request: the total column length is compared with the visible viewport
    // width.
    if (edge && header->length() > t->viewport()->width())
        found << QStringLiteral("Spalten von %1 reichen %2 Pixel hinter den Rand")
                     .arg(shownName(t))
                     .arg(header->length() - t->viewport()->width());
    return found;
}

QStringList CutContents(QWidget *window)
{
    QStringList found;
    for (QLabel *l : window->findChildren<QLabel *>()) {
        // Hidden, empty and picture labels are skipped.
        if (!l->isVisibleTo(window) || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        const QString text = shownText(l);
        QFont f = l->font();
        // Any "<b>" in the raw text makes the whole text measured in bold, which is the wider
        // case.
        if (l->text().contains(QLatin1String("<b>")))
            f.setBold(true);
        const QFontMetrics fm(f);
        // The room is the contents rectangle with the label's margin taken off each side.
        const QRect room = l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        if (l->wordWrap()) {
            // a label that wraps its words needs the height of its lines at its width
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                found << QStringLiteral("Feld %1 zeigt „%2“ in %3 von %4 Pixeln Höhe")
                             .arg(shownName(l), text)
                             .arg(l->height())
                             .arg(need);
            continue;
        }
        const QStringList lines = text.split(u'\n');
        // Width counts only the first line plus a positive indent. Height is line count times font
        // height, so 3 lines at 16 px need 48.
        const int need = fm.horizontalAdvance(lines.first()) + qMax(0, l->indent());
        if (room.width() < need)
            found << QStringLiteral("Feld %1 zeigt „%2“ in %3 von %4 Pixeln")
                         .arg(shownName(l), text)
                         .arg(room.width())
                         .arg(need);
        const int height = fm.height() * int(lines.size());
        if (room.height() < height)
            found << QStringLiteral("Feld %1 zeigt „%2“ in %3 von %4 Pixeln Höhe")
                         .arg(shownName(l), text)
                         .arg(room.height())
                         .arg(height);
    }
    for (QComboBox *c : window->findChildren<QComboBox *>()) {
        if (!c->isVisibleTo(window) || c->currentText().isEmpty())
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        // The edit field's rectangle depends on the combo's editable and frame state, so both are
        // copied into the option.
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        // An editable combo gets 4 extra pixels.
        const int need = textWidth(c, c->currentText()) + (c->isEditable() ? 4 : 0);
        if (field.width() < need)
            found << QStringLiteral("Auswahl %1 zeigt „%2“ in %3 von %4 Pixeln")
                         .arg(shownName(c), c->currentText())
                         .arg(field.width())
                         .arg(need);
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        // Buttons are judged only by the width of their minimum size hint.
        if (!b->isVisibleTo(window) || b->text().isEmpty() || b->width() >= b->minimumSizeHint().width())
            continue;
        found << QStringLiteral("Knopf %1 „%2“ ist %3 statt %4 Pixel breit")
                     .arg(shownName(b), b->text())
                     .arg(b->width())
                     .arg(b->minimumSizeHint().width());
    }
    for (QTableView *t : window->findChildren<QTableView *>()) {
        // Each visible table is checked by CutColumns with its default flags.
        if (t->isVisibleTo(window))
            found << CutColumns(t);
    }
    return found;
}

} // namespace kxapptest
