#pragma once
// What the desk windows share on the screen: the scanner switch's look, the picture view, the
// hits of the name search, and the loan-contract / return-receipt print for a pupil and a copy.

#include "lending/deskinput.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

#include <functional>

class QCheckBox;
class QLineEdit;
class QAbstractItemView;
class QAbstractScrollArea;
class QTableWidget;
class QWidget;

// Caption, hint and thumb colour of the scanner switch (green on, orange off).
void ApplyScannerSwitch(QCheckBox *tgsw, bool on);
// The scanner switch styled anew from the palette and font of the moment (its style sheet keeps
// those it was styled with).
void RestyleScannerSwitch(QCheckBox *tgsw);
// Runs `refresh` once the window and its widgets have taken a change of palette, font or style,
// their own or the application's: a desk then renews what it set up from the looks of the
// moment (the scanner switch, the list's column widths), as a desk opened now has them. Changes
// that come together (a palette and a font) refresh once.
void FollowDeskLookChanges(QWidget *window, std::function<void()> refresh);
// Shows the JPEG in the label, or hides the label when there is none.
void ShowDeskPicture(QLabel *label, const QByteArray &jpeg);
// Lets the user pick a form of the forms folder's "Leihverträge" (letterhead box hidden): the
// chosen file when it exists, else empty.
QString PickLoanContractForm(QWidget *owner);
// Loads the pupil and the copy into the letter records, lets the user pick a form of the
// forms folder's "Leihverträge" and opens it in the letter preview for the pupil.
void PrintDeskForm(QWidget *owner, int pupilID, int copyID);
// The hits of a desk's name search in its grid (ID, name), the first one current; the grid is
// shown only while it has rows.
void ShowDeskPupilHits(QTableWidget *grid, const QList<DeskPupilHit> &hits);
// Lets the view paint its plain cells (text only, not selected, focused or hovered) from pictures
// kept of them: a cell painted again with the same text, size and colours (a booking moves the
// rows below it down) is copied instead of laid out and drawn anew. The cells look exactly as
// the view's own painting draws them; any other cell is painted by it as before.
void PaintDeskCellsFromPictures(QAbstractItemView *view);
// Gives the view's vertical scroll bar one that repaints itself only when what it shows changes
// (its parts' places, its state): a list growing by a row changes its range, but the bar often
// looks the same, and a repaint of the whole bar costs more than the row.
void RepaintDeskScrollBarOnlyWhenChanged(QAbstractScrollArea *area);
// Lets the field paint its panel (the frame and the field's ground around the text) from
// pictures kept of it: a style draws a line edit's panel from antialiased outlines, which costs
// more than the rest of the field's repaint after a scan clears it. The field fills its own
// background with the window's colour (what lies beneath it on the desks), so the picture is
// complete; the text, its cursor and its selection are drawn as before. The field looks
// exactly as before. Only in a window without style sheets.
void PaintDeskFieldPanelFromPictures(QLineEdit *field);
// Inserts `count` rows into the list at row `first`, lets `fill` set their cells, and lays the
// list out at once (the view would do it from a timer and paint the whole list once more). Only
// the rows from `first` to the last one and their numbers are repainted: the rows above stay on
// the screen as they are, and the space below the rows stays empty. Should the layout move the
// rows (the list's offset or the numbers' width changed), all of it is repainted.
void InsertDeskRows(QTableWidget *grid, int first, int count, const std::function<void()> &fill);
// Runs one step of a desk; a database error is shown (or handled as a lost
// connection) instead of leaving the window.
void RunDeskStep(const std::function<void()> &step);

// The last few looks a desk's widget has shown, each with what it kept of it (sizes, a picture),
// the latest first; the oldest is forgotten beyond `most`.
template <typename Look, typename Kept> class DeskRecentLooks
{
public:
    explicit DeskRecentLooks(qsizetype most) : m_most(most) {}
    // What is kept of the look, which becomes the latest; null when it is not among them.
    Kept *find(const Look &look)
    {
        for (qsizetype i = 0; i < m_looks.size(); ++i) {
            if (m_looks.at(i).first == look) {
                m_looks.move(i, 0);
                return &m_looks.first().second;
            }
        }
        return nullptr;
    }
    void clear() { m_looks.clear(); }
    Kept &add(Look look, Kept kept)
    {
        if (m_looks.size() >= m_most)
            m_looks.removeLast();
        m_looks.prepend({std::move(look), std::move(kept)});
        return m_looks.first().second;
    }

private:
    qsizetype m_most;
    QList<QPair<Look, Kept>> m_looks;
};

// A label of a desk that remembers the sizes its texts need. The window's layout asks a label
// for its size hints and, when it wraps its words, for its height at a width, several times in
// every pass, and passes again whenever anything in the window changes (a scan shows a title, a
// sum, a mark); a plain label lays its text out anew for each question and forgets it with the
// next text. The same few texts come back scan after scan (the titles of a package, its sums),
// so the sizes of the last texts are kept. A label that fills its own background with a solid
// colour (`autoFillBackground`) and shows plain text also keeps the pictures of its last looks:
// laying out and drawing a text costs more than copying its picture, and the picture is what the
// label itself painted on the window, so it looks exactly the same.
class DeskLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A palette, font or style changed: what was kept of the looks before goes.
    void changeEvent(QEvent *event) override;

private:
    // everything a label's sizes depend on
    struct Look
    {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0, indent = 0, alignment = 0, format = 0, frame = 0, minimumWidth = 0, maximumWidth = 0,
            direction = 0, dpi = 0;
        bool wrap = false;

        bool operator==(const Look &) const = default;
    };
    struct Sizes
    {
        QSize hint, minimum;
        bool hinted = false;
        QList<QPair<int, int>> heights; // width, height; the last few asked
    };
    // everything the label's picture depends on
    struct PictureLook
    {
        Look look;
        QSize size;
        qint64 palette = 0;
        int group = 0, frameStyle = 0, lineWidth = 0, midLineWidth = 0, ratio = 1;
        QRgb background = 0;
        bool enabled = false;

        bool operator==(const PictureLook &) const = default;
    };
    Look look() const;
    Sizes &sizesNow() const;
    mutable DeskRecentLooks<Look, Sizes> m_sizes{32};
    DeskRecentLooks<PictureLook, QPixmap> m_pictures{8};
};
