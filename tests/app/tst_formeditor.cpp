// The letters and forms of the started program on the sample school "Musterschule": the help
// buttons of the lending and return desks show their information texts; the desks' "Formulare"
// buttons pick the loan contract and the return receipt from the form-letter collection and
// run them through the letter preview; "Briefe und Drucksachen bearbeiten..." picks a sample
// letter that the form-document editor changes through its menus and field windows, saves as
// RTF (read back unchanged) and closes after the save question; "Leeres Blatt" opens an empty
// sheet. The letterhead editor starts from a sample, stores the school's letterhead that the
// letter preview then shows on the first page, and takes an old letterhead file over only when
// it could be read.

#include "app/fmain.h"
#include "app/startup.h"
#include "documents/fQVRTFMessageWPT.h"
#include "documents/fQVWPFormularEdit.h"
#include "documents/fQVWPTReportQY.h"
#include "documents/fWPTextBriefkopf.h"
#include "documents/fWPTextFormularsammlung.h"
#include "documents/wpfielddialogs.h"
#include "documents/wppicturepopup.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "pupils/qvschule.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"
#include "firebird/fbconnection.h"
#include "lending/fAusleihe.h"
#include "lending/fRueckgabe.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wppageview.h"
#include "wp/wppictures.h"
#include "wp/wptablegrid.h"
#include "wp/wpruler.h"
#include "wp/wpunits.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextFrame>
#include <QtGui/QTextBlock>
#include <QtGui/QTextTable>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

namespace {

// Searches only the top-level items and compares column 0 exactly, including case and spaces. It
// returns the first match, or nullptr when no item matches or the tree is empty; child items are
// never visited.
QTreeWidgetItem *TopItem(QTreeWidget *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Collects the column-0 texts of the top-level items in the tree's order. Pick stores this list so
// a test can check which templates the collection showed; an empty tree gives an empty list.
QStringList TopTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// A step that picks the template in the form-letter collection and confirms it.
kxtest::DialogScript::Step Pick(const QString &name, QStringList *shown)
{
    // The name is captured by value and the list by pointer, so the caller's QStringList must
    // outlive the script run that calls this step.
    return [name, shown](QWidget *d) {
        auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
        auto *ok = d->findChild<QPushButton *>(QStringLiteral("btOK"));
        // A dialog without the tree or the OK button is rejected at once instead of being left
        // open with nothing to answer it.
        if (!tree || !ok) {
            qobject_cast<QDialog *>(d)->reject();
            return;
        }
        *shown = TopTexts(tree);
        if (QTreeWidgetItem *item = TopItem(tree, name)) {
            tree->setCurrentItem(item);
            // OK is clicked only if it is enabled once the item is current. When the name is not
            // in the tree, or OK stays disabled, control falls through to the rejection below.
            if (ok->isEnabled()) {
                ok->click();
                return;
            }
        }
        qobject_cast<QDialog *>(d)->reject();
    };
}

// A step that keeps the visible text of the information viewer and closes it with Escape.
kxtest::DialogScript::Step ReadInfo(QString *text)
{
    // The captured text is the window title, a newline, then the body's plain text. The desk test
    // checks that it starts with the program name and " -  Hilfe" followed by that newline, so the
    // title must come first.
    return [text](QWidget *d) {
        if (auto *viewer = qobject_cast<TfrmQVRTFMessageWPT *>(d))
            *text = viewer->windowTitle() + u'\n' + viewer->Document().body()->toPlainText();
        // Escape is sent whether or not the dialog was the information viewer, so an unexpected
        // dialog is still closed and the script goes on.
        QTest::keyClick(d, Qt::Key_Escape);
    };
}

// A step that keeps the plain text of the letter preview's merged document, read through Run(),
// and then rejects whatever dialog it was given.
kxtest::DialogScript::Step ClosePreview(QString *seen)
{
    return [seen](QWidget *d) {
        if (auto *preview = qobject_cast<TfrmQVWPTReportQY *>(d))
            *seen = preview->Run().Document().body()->toPlainText();
        qobject_cast<QDialog *>(d)->reject();
    };
}

// A small picture file.
QString WritePicture(const QString &path)
{
    // A 40 by 20 pixel RGB32 image in a single colour. The path is returned only when saving as
    // PNG succeeds, otherwise an empty string, which every caller checks with QVERIFY.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path, "PNG") ? path : QString();
}

// The centre of a page object in the page view's viewport, as the user sees it.
QPoint PictureCentre(kxwp::PageView *view, int index)
{
    const kxwp::PageLayout *layout = view->pageLayout();
    const kxwp::Document *doc = view->document();
    // Returns (-1, -1) when there is no layout yet or the index is past the end of the page
    // objects.
    if (!layout || index >= doc->pageObjects.size())
        return QPoint(-1, -1);
    // The first page on which the object has a non-empty box is used. The scale is viewport pixels
    // per layout unit: a page drawn 600 pixels wide for a 1200-unit page gives 0.5, so a box
    // centred at (200, 100) maps to 100 and 50 pixels from the page's top left.
    for (int page = 0; page < layout->pageCount(); ++page) {
        const QRectF box = kxwp::PageObjectRect(*layout, doc->pageObjects.at(index), page);
        if (box.isEmpty())
            continue;
        const qreal scale = view->pageRect(page).width() / layout->pageSize().width();
        return view->pageRect(page).topLeft() + (box.center() * scale).toPoint();
    }
    return QPoint(-1, -1);
}

// A step for a dialog whose handling opens further dialogs (the script's next steps answer
// them): the work runs once the dialog's own event loop is up and must end the dialog. A
// dialog without the widget T of that name is refused.
template <typename T>
kxtest::DialogScript::Step Working(kxtest::DialogScript &script, const QString &name,
                                   const std::function<void(QWidget *, T *)> &work)
{
    // The script is captured by reference and must outlive the dialog. The widget is looked up by
    // type and object name among all descendants of the dialog.
    return [&script, name, work](QWidget *d) {
        T *widget = d->findChild<T *>(name);
        if (!widget) {
            qobject_cast<QDialog *>(d)->reject();
            return;
        }
        // The dialog is the timer's context object, so the work is dropped if the dialog is
        // destroyed before the zero-delay timer fires. The guard from script.working lives for as
        // long as work runs, including early returns inside it.
        QTimer::singleShot(0, d, [&script, d, widget, work] {
            const auto busy = script.working(d);
            work(d, widget);
        });
    };
}

// The same for the form-document editor and its page view.
kxtest::DialogScript::Step InEditor(kxtest::DialogScript &script,
                                    const std::function<void(TfrmQVWPFormularEdit *, kxwp::PageView *)> &work)
{
    // The editor's page view has the object name "wpt1". If the dialog is not the form editor,
    // qobject_cast passes a null editor to the work.
    return Working<kxwp::PageView>(script, QStringLiteral("wpt1"), [work](QWidget *d, kxwp::PageView *view) {
        work(qobject_cast<TfrmQVWPFormularEdit *>(d), view);
    });
}

void Act(QWidget *window, const char *action)
{
    // The action is looked up by object name among all descendants of the window, so menu actions
    // of the editor's child widgets are found too.
    window->findChild<QAction *>(QString::fromLatin1(action))->trigger();
}

// The viewport point of a place on a page given in twips from the page's top left corner.
QPoint ViewPoint(kxwp::PageView *view, int page, double xTwips, double yTwips)
{
    // The dots per inch are scaled by the zoom, and 1440 twips make an inch. At 96 dpi and 100 %,
    // a place 1717 twips from the left gives 1717 * 96 / 1440 = 114.47, rounded to 114 pixels
    // right of the page rectangle's left edge.
    const double dpiX = view->logicalDpiX() * view->effectiveZoom() / 100.0;
    const double dpiY = view->logicalDpiY() * view->effectiveZoom() / 100.0;
    const QRect r = view->pageRect(page);
    return r.topLeft() + QPoint(qRound(xTwips * dpiX / 1440), qRound(yTwips * dpiY / 1440));
}

// The viewport point of a column border of the first page's tables (row, column left of it).
QPoint BorderPoint(kxwp::PageView *view, int row, int column)
{
    // Only borders of the first page are searched, and both the row and the column to the left
    // must match exactly. The point lies on the border's x at the middle of its vertical span,
    // converted from layout units to twips and then through ViewPoint.
    for (const auto &b : view->pageLayout()->columnBorders(0)) {
        if (b.row == row && b.column == column)
            return ViewPoint(view, 0, kxwp::LayoutToTwips(b.x), kxwp::LayoutToTwips((b.top + b.bottom) / 2));
    }
    // No border with that row and column gives (-1, -1), which a later press would send outside
    // the page.
    return QPoint(-1, -1);
}

// A right click on the point and a click on an item of the picture menu that opened there;
// the menu's items as shown, empty when no menu opened.
QStringList ChooseFromPictureMenu(QWidget *window, kxwp::PageView *view, const QPoint &at, int item)
{
    // The right button is pressed, the context menu request is sent directly to the viewport, and
    // only then is the button released, so the menu opens while the press is still held.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    // the window system follows a right press with a context menu request
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &request);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    // The picture menu is looked up by object name under the window. QTest::qWaitFor waits up to
    // its default time for it to become visible; if it never opens, the empty list is returned.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("pmnuGraficOptions"));
    if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return {};
    QStringList texts;
    // Separators are skipped, so the list holds only the item texts, in menu order, as they are
    // read before any item is clicked.
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    // The item is found by object name "mnuGrafic" plus the number: item 2 is "mnuGrafic2". It is
    // clicked at the centre of its geometry inside the menu, as a user would.
    QAction *chosen = menu->findChild<QAction *>(QStringLiteral("mnuGrafic%1").arg(item));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    // A menu that is still visible after the click also gives an empty list, although the item
    // texts were already read.
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }))
        return {};
    return texts;
}

// The characters of the body whose boxes (from the caret before and after them on one line)
// meet a page object's box on the first page, and those left and right of it in its height.
struct TextAroundPicture
{
    // over counts characters whose box meets the picture's box; left and right count characters
    // lying wholly to either side of it within its height.
    int over = 0, left = 0, right = 0;
};
// The picture's box is taken on the first page only, and index must be a valid position in the
// page objects, because at() is not checked here.
TextAroundPicture TextAround(kxwp::PageView *view, int index)
{
    TextAroundPicture out;
    const kxwp::PageLayout *layout = view->pageLayout();
    const kxwp::Document *doc = view->document();
    const QRectF box = kxwp::PageObjectRect(*layout, doc->pageObjects.at(index), 0);
    const QString text = doc->body()->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        // Spaces, tabs and line breaks are skipped, so only visible characters are counted.
        if (text.at(i).isSpace())
            continue;
        const QRectF a = layout->caretRect(i), z = layout->caretRect(i + 1);
        // A character's box runs from the caret before it to the caret after it. The pair is
        // skipped when the tops differ by more than 0.01 (the character ends a line) or the second
        // caret is not further right. Carets at x 100 and 108, both with top 50, give a box 8
        // units wide at the caret's height.
        if (qAbs(a.top() - z.top()) > 0.01 || z.left() <= a.left())
            continue;
        const QRectF c(a.left(), a.top(), z.left() - a.left(), a.height());
        out.over += c.intersects(box) ? 1 : 0;
        // The heights must overlap strictly, so a character whose box only touches the picture's
        // top or bottom edge counts neither left nor right.
        if (c.bottom() > box.top() && c.top() < box.bottom()) {
            out.left += c.right() <= box.left() ? 1 : 0;
            out.right += c.left() >= box.right() ? 1 : 0;
        }
    }
    return out;
}

// The mouse moved over a widget (QTest::mouseMove only moves the cursor of the screen).
void MoveMouse(QWidget *w, const QPoint &pos, Qt::MouseButtons buttons)
{
    // The event's own button is Qt::NoButton because no button changes; buttons tells which are
    // held, so Qt::LeftButton makes it a move during a drag. sendEvent delivers it at once, before
    // the call returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A length in twips as ruler pixels at the view's zoom.
int RulerPixels(kxwp::PageView *view, double twips)
{
    // At 96 dpi and 100 % zoom, 1440 twips are 96 pixels; at 200 % the same length is 192 pixels.
    return qRound(twips * view->logicalDpiX() * view->effectiveZoom() / 100.0 / 1440);
}

// A drag on the ruler from one point to another, the mouse moved on the way.
void DragOnRuler(kxwp::Ruler *ruler, const QPoint &from, const QPoint &to)
{
    // The move to the midpoint gives the ruler one move event on the way before it reaches the end
    // point, with the left button reported as held.
    QTest::mousePress(ruler, Qt::LeftButton, {}, from);
    MoveMouse(ruler, (from + to) / 2, Qt::LeftButton);
    MoveMouse(ruler, to, Qt::LeftButton);
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
}

// The grey pixels on the first page as the view shows it (the caret not drawn).
int GreyPixels(kxwp::PageView *view)
{
    view->clearFocus();
    // The viewport is rendered into an image, and only the part of the first page that lies inside
    // that image is scanned.
    const QImage img = view->viewport()->grab().toImage();
    const QRect page = view->pageRect(0).intersected(img.rect());
    int n = 0;
    for (int y = page.top(); y <= page.bottom(); ++y) {
        for (int x = page.left(); x <= page.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts when red is below 245 and green and blue are each within 8 of red.
            // (200, 204, 198) counts, white (255, 255, 255) does not, nor does the dark green of
            // the test pictures; black text would count too.
            if (c.red() < 245 && qAbs(c.red() - c.green()) < 8 && qAbs(c.red() - c.blue()) < 8)
                ++n;
        }
    }
    return n;
}

// The drawn right borders of each row's cells on the first page, in layout units from the left
// edge of the row's first cell.
QList<QList<int>> RowBorders(kxwp::PageView *view)
{
    // QMap keeps the rows sorted by row number, so the result lists the rows top to bottom.
    QMap<int, QList<qreal>> rows;
    QMap<int, qreal> lefts;
    for (const auto &b : view->pageLayout()->columnBorders(0)) {
        // The left edge of the first border seen in a row is kept as that row's origin.
        if (!lefts.contains(b.row))
            lefts[b.row] = b.left;
        rows[b.row] << b.x;
    }
    QList<QList<int>> out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QList<int> row;
        for (qreal x : it.value())
            row << qRound(x - lefts.value(it.key()));
        out << row;
    }
    return out;
}

// One entry per column width constraint: the raw value of a fixed length, -1 for any other kind. A
// table without constraints gives an empty list.
QList<double> ColumnWidths(QTextTable *table)
{
    QList<double> out;
    for (const QTextLength &l : table->format().columnWidthConstraints())
        out << (l.type() == QTextLength::FixedLength ? l.rawValue() : -1);
    return out;
}

} // namespace

// One program, started in initTestCase and ended in cleanupTestCase, serves every test slot, so
// database rows, stored options and template files changed by one test are still there for the
// next. QTest runs the slots in the order they are declared.
class TestFormEditor : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    // Files written by the tests; QTemporaryDir removes the folder when the test object is
    // destroyed.
    QTemporaryDir m_out;

    // The action is looked up by object name on the program's main window and triggered; it opens
    // the desk or editor whose dialogs the current script answers.
    void trigger(const char *name) { m_app->MainWindow()->findChild<QAction *>(QString::fromLatin1(name))->trigger(); }

private slots:
    void initTestCase()
    {
        // A failure here stops QTest from running any of the test slots.
        QVERIFY(m_out.isValid());
        QVERIFY(m_app.start());
    }

    void cleanupTestCase() { m_app.end(); }

    void desksShowHelpAndPrintTheirForms()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        // A new pupil in class 7a; insert returns the new row's ID, which is later typed into the
        // lending desk as the user number.
        const int pupil = kxrows::pupil(QStringLiteral("Formwald"))
                              .set({"Vorname", "Klasse", "Stufe"}, {"Fiona", "7a", 7})
                              .insert(db);
        // The copy with the smallest ID whose Status is 'V'. The test needs one such row in the
        // sample data; the check below fails otherwise.
        const int copy = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE Status = 'V'")).toInt();
        QVERIFY(copy > 0);

        // ---- the lending desk: help, a lending, the loan contract
        QString help;
        QStringList contracts;
        QString contract;
        {
            kxtest::DialogScript script;
            // Step 1 is the lending desk itself. Its work is deferred to the desk's own event loop
            // because the help button, the number fields and the contract button open further
            // dialogs, which steps 2 to 4 answer.
            script.then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmAusleihe *>(d));
                QTimer::singleShot(0, d, [=, &script] {
                    const auto busy = script.working(d);
                    auto *close = d->findChild<QPushButton *>(QStringLiteral("btClose"));
                    // The close button is clicked when the lambda leaves, also after a failed
                    // QVERIFY returns early, so the desk never stays open.
                    const auto closeDesk = qScopeGuard([close] { close->click(); });
                    d->findChild<QPushButton *>(QStringLiteral("btHelp"))->click();
                    auto *pupilField = d->findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"));
                    auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
                    // The pupil number is typed and confirmed with Return before the copy number,
                    // in the order the desk's fields are filled.
                    QTest::keyClicks(pupilField, QString::number(pupil));
                    QTest::keyClick(pupilField, Qt::Key_Return);
                    QTest::keyClicks(number, QString::number(copy));
                    QTest::keyClick(number, Qt::Key_Return);
                    // Opens the form-letter collection (step 3); confirming a template there opens
                    // the letter preview (step 4).
                    d->findChild<QPushButton *>(QStringLiteral("btLeihvertrag"))->click();
                });
            });
            script.then(ReadInfo(&help));
            script.then(Pick(QStringLiteral("Leihvertrag mobiles Endgerät"), &contracts));
            script.then(ClosePreview(&contract));
            trigger("acAusleihe");
            // Four dialogs in all: desk, information text, collection and preview. On a different
            // count the texts of all dialogs seen are printed.
            QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        }
        QVERIFY2(help.startsWith(ProgEnv->PName + QStringLiteral(" -  Hilfe\n")), qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("Lernmittel ausleihen")));
        // templates in their order, the extension not shown
        QCOMPARE(contracts, QStringList({QStringLiteral("Leihvertrag mobiles Endgerät"),
                                         QStringLiteral("Leihvertrag mobiles Endgerät - Verlängerung"),
                                         QStringLiteral("Rückgabebeleg mobiles Endgerät")}));
        QVERIFY2(contract.contains(QStringLiteral("Fiona")) && contract.contains(QStringLiteral("Formwald")),
                 qPrintable(contract));
        // After the lending, the copy's BenutzerID names the new pupil.
        QCOMPARE(db.selectValue(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID = :id"),
                                {{QStringLiteral("id"), copy}})
                     .toInt(),
                 pupil);

        // ---- the return desk: help, the return, the return receipt
        QString returnHelp;
        QStringList forms;
        QString receipt;
        {
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmRueckgabe *>(d));
                // The same deferral as at the lending desk; this desk's close button has the
                // object name "btnClose".
                QTimer::singleShot(0, d, [=, &script] {
                    const auto busy = script.working(d);
                    auto *close = d->findChild<QPushButton *>(QStringLiteral("btnClose"));
                    const auto closeDesk = qScopeGuard([close] { close->click(); });
                    d->findChild<QPushButton *>(QStringLiteral("btHelp"))->click();
                    auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
                    QTest::keyClicks(number, QString::number(copy));
                    QTest::keyClick(number, Qt::Key_Return);
                    auto *form = d->findChild<QPushButton *>(QStringLiteral("btLeihvertrag"));
                    // The form button must be visible once the copy number has been entered; it is
                    // clicked only then.
                    QVERIFY(form->isVisible());
                    form->click();
                });
            });
            script.then(ReadInfo(&returnHelp));
            script.then(Pick(QStringLiteral("Rückgabebeleg mobiles Endgerät"), &forms));
            script.then(ClosePreview(&receipt));
            trigger("acRueckgabe");
            // Again four dialogs: desk, information text, collection and preview.
            QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        }
        QVERIFY2(returnHelp.contains(QStringLiteral("Lernmittel zurücknehmen")), qPrintable(returnHelp));
        QVERIFY2(receipt.contains(QStringLiteral("Rückgabebeleg")) && receipt.contains(QStringLiteral("Formwald")),
                 qPrintable(receipt));
    }

    void editorChangesASampleLetterThroughItsMenus()
    {
        const QString folder = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/");
        const QString rtf = m_out.filePath(QStringLiteral("Mahnung.rtf"));
        QStringList letters;
        QString caption, fieldShown, savedCaption, afterCancel;
        QByteArray saved;
        // italicAfterTab starts true and stillOpen false, so a check on a value the work never set
        // fails instead of passing.
        bool stillOpen = false, boldAfterCtrlB = false, italicAfterTab = true;
        kxtest::DialogScript script;
        script.then(Pick(QStringLiteral("Lernmittel-Rückgabe Mahnung"), &letters));
        script.then([&](QWidget *d) {
            auto *editor = qobject_cast<TfrmQVWPFormularEdit *>(d);
            if (!editor) {
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            // The caption is read at once, before the work is deferred to the editor's own loop.
            caption = editor->windowTitle();
            QTimer::singleShot(0, editor, [&, editor] {
                const auto busy = script.working(editor);
                auto act = [editor](const char *name) {
                    editor->findChild<QAction *>(QString::fromLatin1(name))->trigger();
                };
                auto *view = editor->findChild<kxwp::PageView *>(QStringLiteral("wpt1"));
                QTextCursor c = view->textCursor();
                // The caret goes to the document's end and Return starts a new paragraph, so the
                // additions follow the sample's text.
                c.movePosition(QTextCursor::End);
                view->setTextCursor(c);
                QTest::keyClick(view, Qt::Key_Return);
                // Ctrl+B on a selection; Tab types a tab and never toggles italic
                QTest::keyClicks(view, QStringLiteral("Fett"));
                // Four Shift+Left presses select the four letters just typed.
                for (int i = 0; i < 4; ++i)
                    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
                QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
                // End collapses the selection at its end, so the caret's format is that of the
                // bold text. The second Ctrl+B switches bold off before Tab is pressed.
                QTest::keyClick(view, Qt::Key_End);
                boldAfterCtrlB = view->textCursor().charFormat().fontWeight() >= QFont::Bold;
                QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
                QTest::keyClick(view, Qt::Key_Tab);
                italicAfterTab = view->textCursor().charFormat().fontItalic();
                QTest::keyClick(view, Qt::Key_Return);
                QTest::keyClicks(view, QStringLiteral("Schule: "));
                // a data field of the school
                act("mnuDatenfeld");
                // The field window is not one of the script's steps: once the action returns, it
                // is found as a child of the editor and filled directly, then inserted with its
                // own button.
                auto *data = editor->findChild<TfrmWPDatenfeld *>();
                data->cbDatenquelle->setCurrentText(QStringLiteral("schule"));
                data->cbFeldname->setCurrentText(QStringLiteral("Schulname1"));
                fieldShown = data->lbFeldname->text();
                data->findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
                // a check box "1 oder 0" with a field name, a date field, a document variable
                act("mnuAnkreuzfelder");
                auto *box = editor->findChild<TfrmWPAnkreuzfeld *>();
                box->cbFormatAKF->setCurrentText(QStringLiteral("1 oder 0"));
                // The name is given with spaces around it; the saved check box's parameters later
                // show the name as "Ja".
                box->eFeldName->setText(QStringLiteral(" Ja "));
                box->findChild<QPushButton *>(QStringLiteral("btInsert"))->click();
                act("mnuTF_DATUM");
                // The document-variable dialog is step 3 and the paragraph-control dialog step 4;
                // each is answered while its action is still running.
                act("mnuDokumentvariable"); // answered below
                act("mnuAbsatzkontrolle");  // answered below
                // saved as RTF under a new name
                editor->AskSaveFile = [&](const QString &, const QString &, const QString &, int) { return rtf; };
                act("mnuSaveAs");
                savedCaption = editor->windowTitle();
                // The native form of the document just saved, compared later with the RTF file
                // read back.
                saved = kxwp::SaveNative(editor->Document());
                // changed again: closing asks; "Abbrechen" keeps the editor open
                QTest::keyClicks(view, QStringLiteral("x"));
                act("mnuClose");
                stillOpen = editor->isVisible();
                afterCancel = editor->windowTitle();
                act("mnuClose");
            });
        });
        script.then([](QWidget *d) {
            d->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("Vorschrift"));
            d->findChild<QLineEdit *>(QStringLiteral("edWert"))->setText(QStringLiteral("Nur intern"));
            qobject_cast<QDialog *>(d)->accept();
        });
        script.then([](QWidget *d) {
            // The paragraph-control dialog's check box "cbAKKeepN" is switched on before it is
            // accepted.
            d->findChild<QCheckBox *>(QStringLiteral("cbAKKeepN"))->setChecked(true);
            qobject_cast<QDialog *>(d)->accept();
        });
        script.press(QStringLiteral("Abbrechen"));
        script.press(QStringLiteral("Nicht speichern"));
        trigger("mnuEditDrucksachen");
        // Six dialogs: collection, editor, document variable, paragraph control and the two save
        // questions. script.text(4), counted from 0, is the first save question.
        QVERIFY2(script.count() == 6, qPrintable(script.texts().join(u'\n')));

        QVERIFY(letters.contains(QStringLiteral("Lernmittel-Rückgabe Mahnung")));
        QCOMPARE(caption, QStringLiteral("Formular bearbeiten  [Lernmittel-Rückgabe Mahnung.tbv]"));
        QCOMPARE(fieldShown, QStringLiteral("Schulname1@schule"));
        QCOMPARE(savedCaption, QStringLiteral("Formular bearbeiten  [Mahnung.rtf]"));
        QVERIFY(stillOpen);
        QVERIFY(boldAfterCtrlB);
        QVERIFY(!italicAfterTab);
        QVERIFY(script.text(4).contains(QStringLiteral("Änderungen an der Formulardatei speichern?")));

        // the RTF file reads back as the editor had it
        kxwp::Document back;
        QString error;
        // Auto lets the loader choose the format. Comparing native serialisations means the RTF
        // round trip must keep everything the native format stores.
        QVERIFY2(kxwp::LoadDocumentFile(back, rtf, kxwp::FileFormat::Auto, &error), qPrintable(error));
        QCOMPARE(kxwp::SaveNative(back), saved);
        QStringList names;
        for (const kxwp::FieldRange &f : kxwp::FindFields(back.body()))
            names << f.name;
        QVERIFY2(names.contains(QStringLiteral("Schulname1@schule")), qPrintable(names.join(u',')));
        QStringList objects;
        for (const kxwp::TextObjectInfo &o : kxwp::TextObjects(back.body()))
            objects << o.name + u'|' + o.source + u'|' + o.params;
        // The check box's name, its source and its parameters joined with "|"; the date field has
        // neither source nor parameters.
        QVERIFY2(objects.contains(QStringLiteral("ANKREUZFELD|1#0#Ja|false")), qPrintable(objects.join(u',')));
        QVERIFY(objects.contains(QStringLiteral("DATUM||")));
        QVERIFY(back.body()->toPlainText().contains(QStringLiteral("Fett\t")));
        QCOMPARE(back.variable(QStringLiteral("Vorschrift")), QStringLiteral("Nur intern"));
        // the sample letter itself is unchanged ("Nicht speichern")
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("Lernmittel-Rückgabe Mahnung.tbv")));
        kxwp::Document original;
        // The sample must still load and must not contain the "Schule: " line typed in the editor.
        QVERIFY(kxwp::LoadDocumentFile(original, folder + QStringLiteral("Lernmittel-Rückgabe Mahnung.tbv"),
                                       kxwp::FileFormat::Auto, &error));
        QVERIFY(!original.body()->toPlainText().contains(QStringLiteral("Schule: ")));
    }

    // "Formular speichern unter..." on a document opened from a file starts in the file's folder
    // with the file's own name, whatever its extension: saving without changing the name
    // replaces the file (after the overwrite question) instead of writing a second file beside
    // it.
    void saveAsOffersTheOpenedFilesOwnName_data()
    {
        // Both names differ from the sample's ".tbv", one only in the case of the extension.
        QTest::addColumn<QString>("name");
        QTest::newRow("upper-case extension") << QStringLiteral("Brief.TBV");
        QTest::newRow("other extension") << QStringLiteral("Brief.dat");
    }
    void saveAsOffersTheOpenedFilesOwnName()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(name);
        // A copy of a sample letter under the row's name in a fresh folder that holds nothing
        // else.
        QVERIFY(QFile::copy(ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/Allgemeiner Elternbrief.tbv"),
                            file));
        // Adds the owner's write permission, which replacing the file below needs.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
        QStringList letters;
        QString offeredName, offeredFolder;
        kxtest::DialogScript script;
        // A sample is picked only to get an editor; "Öffnen" then loads the copy through the file
        // dialog of step 3.
        script.then(Pick(QStringLiteral("Lernmittel-Rückgabe Mahnung"), &letters));
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            Act(editor, "mnuOpen"); // the file chosen below
            QTextCursor c = view->textCursor();
            c.movePosition(QTextCursor::End);
            view->setTextCursor(c);
            QTest::keyClicks(view, QStringLiteral("Neu gespeichert"));
            Act(editor, "mnuSaveAs"); // the name kept below
            Act(editor, "mnuClose");
        }));
        // Step 3 chooses the copy in the open dialog; step 4 is the save dialog and step 5 its
        // overwrite question.
        script.then([&](QWidget *d) { kxtest::ChooseInFileDialog(d, file); });
        script.then([&](QWidget *d) {
            auto *fd = qobject_cast<QFileDialog *>(d);
            QVERIFY(fd);
            offeredName = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            offeredFolder = fd->directory().absolutePath();
            // saved as offered, the way the dialog's button does it
            QMetaObject::invokeMethod(fd, [fd] { static_cast<QDialog *>(fd)->accept(); }, Qt::QueuedConnection);
        });
        script.then([](QWidget *d) {
            // the file dialog's overwrite question
            auto *box = qobject_cast<QMessageBox *>(d);
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        trigger("mnuEditDrucksachen");
        // Five dialogs: collection, editor, open dialog, save dialog and overwrite question; no
        // save question comes at closing because the document was just saved.
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(offeredName, name);
        QCOMPARE(offeredFolder, QDir(dir.path()).absolutePath());
        // Exactly one file remains in the folder, under its own name, so no second file was
        // written beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        kxwp::Document back;
        QString error;
        QVERIFY2(kxwp::LoadDocumentFile(back, file, kxwp::FileFormat::Auto, &error), qPrintable(error));
        QVERIFY(back.body()->toPlainText().contains(QStringLiteral("Neu gespeichert")));
    }

    // Headers and footers: the dialog offers the four parts, deletes one after a question and
    // puts the caret into the first page's header; typing and text fields go there; Escape and
    // double clicks move between the header and the body; "Seite einrichten" sets the
    // header's distance and keeps the margins; the file keeps the header.
    void editorEditsHeadersAndFootersOnThePage()
    {
        const QString file = m_out.filePath(QStringLiteral("Kopf.tbv"));
        QStringList letters, partsShown;
        // No value in an optional means the body is being edited; FirstHeader means the first
        // page's header.
        std::optional<kxwp::Part> afterDialog, afterEscape, afterHeaderClick, afterBodyClick;
        kxtest::DialogScript script;
        script.then(Pick(QStringLiteral("Lernmittel-Rückgabe Mahnung"), &letters));
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            // Step 3 lists the four parts, deletes one after the question of step 4 and opens the
            // first one, which puts the caret into the first page's header.
            Act(editor, "mnuKopfFusszeile"); // answered below
            afterDialog = view->editedPart();
            // Typed while the header is being edited, so this text and the date field go into the
            // header.
            QTest::keyClick(view, Qt::Key_Return);
            QTest::keyClicks(view, QStringLiteral("Kopftext erste Seite "));
            Act(editor, "mnuTF_DATUM");
            QTest::keyClick(view, Qt::Key_Escape);
            afterEscape = view->editedPart();
            // After Escape the caret is back in the body; the saved body must then start with
            // "Rumpf ".
            QTest::keyClicks(view, QStringLiteral("Rumpf "));
            const kxwp::PageSetup ps = editor->Document().page;
            // 300 twips right of the left margin and 120 below the header distance lands in the
            // header; 600 below the top margin lands in the body.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                               ViewPoint(view, 0, ps.marginLeft + 300, ps.headerMargin + 120));
            afterHeaderClick = view->editedPart();
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                               ViewPoint(view, 0, ps.marginLeft + 300, ps.marginTop + 600));
            afterBodyClick = view->editedPart();
            // Step 5 sets the header distance to 1.5 in the page setup; the check below compares
            // it with 1.5 cm in twips.
            Act(editor, "mnuSeiteEinrichten"); // the header's distance, answered below
            editor->AskSaveFile = [&](const QString &, const QString &, const QString &, int) { return file; };
            Act(editor, "mnuSaveAs");
            Act(editor, "mnuClose");
        }));
        script.then(Working<QListWidget>(script, QStringLiteral("lbBereiche"), [&](QWidget *d, QListWidget *list) {
            for (int i = 0; i < list->count(); ++i)
                partsShown << list->item(i)->text();
            // Row 3 is "Fußzeile alle Seiten". Its delete button asks first (step 4); row 0 is
            // then opened for editing.
            list->setCurrentRow(3);
            d->findChild<QPushButton *>(QStringLiteral("btLoeschen"))->click(); // asks first
            list->setCurrentRow(0);
            d->findChild<QPushButton *>(QStringLiteral("btBearbeiten"))->click();
        }));
        script.press(QStringLiteral("Löschen"));
        script.then([](QWidget *d) {
            if (auto *h = d->findChild<QDoubleSpinBox *>(QStringLiteral("eHeader")))
                h->setValue(1.5);
            qobject_cast<QDialog *>(d)->accept();
        });
        trigger("mnuEditDrucksachen");
        // Five dialogs: collection, editor, parts list, delete question and page setup. Closing
        // asks nothing because the document was saved just before.
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(partsShown, (QStringList{QStringLiteral("Kopfzeile erste Seite"),
                                          QStringLiteral("Kopfzeile alle Seiten  (keine)"),
                                          QStringLiteral("Fußzeile erste Seite  (keine)"),
                                          QStringLiteral("Fußzeile alle Seiten")}));
        QVERIFY(script.text(3).contains(QStringLiteral("Fußzeile alle Seiten löschen?")));
        QCOMPARE(afterDialog, std::optional(kxwp::Part::FirstHeader));
        QCOMPARE(afterEscape, std::nullopt);
        QCOMPARE(afterHeaderClick, std::optional(kxwp::Part::FirstHeader));
        QCOMPARE(afterBodyClick, std::nullopt);

        kxwp::Document back;
        QString error;
        QVERIFY2(kxwp::LoadDocumentFile(back, file, kxwp::FileFormat::Auto, &error), qPrintable(error));
        QTextDocument *header = back.part(kxwp::Part::FirstHeader);
        QVERIFY(header);
        QVERIFY2(header->toPlainText().contains(QStringLiteral("Kopftext erste Seite")),
                 qPrintable(header->toPlainText()));
        QStringList objects;
        for (const kxwp::TextObjectInfo &o : kxwp::TextObjects(header))
            objects << o.name;
        QVERIFY(objects.contains(QStringLiteral("DATUM")));
        // The deleted footer for all pages is not in the file.
        QVERIFY(!back.part(kxwp::Part::Footer));
        // the page setup changed the header's distance and kept the margins of the sample
        QCOMPARE(back.page.headerMargin, kxwp::CmToTwips(1.5));
        QCOMPARE(back.page.marginLeft, 1417);
        QCOMPARE(back.page.marginTop, 2551);
        QVERIFY(back.body()->toPlainText().startsWith(QStringLiteral("Rumpf ")));
        QVERIFY(!back.body()->toPlainText().contains(QStringLiteral("Kopftext")));
    }

    // The ruler above the page: dragging the left-indent marker indents the caret's paragraph
    // (one undo step, which leaves the caret where it was), a click adds a left tab stop that a
    // drag off the ruler removes again; the box at the left end chooses the kind of stop a click
    // adds, each drawn with its own mark; the markers follow the caret into other paragraphs and
    // the header, the zoom and scrolling.
    void rulerChangesIndentsAndTabsOfTheCaretsParagraph()
    {
        // The -1 and -2 defaults keep unfilled values from passing: caretAfterUndo starts at -2
        // and caretBefore at -1, so if neither were set they would still differ.
        struct Seen
        {
            double indentTwips = -1, firstTwips = -1;
            bool modified = false;
            double afterUndoTwips = -1, indentBefore = -1, firstBefore = -1;
            QList<double> tabsTwips, tabsAfterRemove;
            QList<int> tabTypes;
            int caretBefore = -1, caretAfterUndo = -2;
            QList<int> kindsAdded, kindsOfBox;
            QList<double> kindTabsTwips;
            QChar decimalDelimiter;
            bool marksDiffer = false;
            double headerRightTwips = -1, bodyRightTwips = -1;
            bool followsCaret = false, followsZoom = false, followsScroll = false;
            QString info;
        } seen;
        // Layout units are converted to twips and rounded, so they compare exactly with the
        // whole-twip lengths that CmToTwips returns.
        const auto twips = [](qreal units) { return std::round(kxwp::LayoutToTwips(units)); };
        kxtest::DialogScript script;
        QStringList letters;
        script.then(Pick(QStringLiteral("Lernmittel-Rückgabe Mahnung"), &letters));
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            auto *ruler = editor->findChild<kxwp::Ruler *>(QStringLiteral("wpRuler1"));
            // Without the ruler, the reason is kept and the editor closed; the first check below
            // then fails and prints it.
            if (!ruler) {
                seen.info = QStringLiteral("no ruler");
                Act(editor, "mnuClose");
                return;
            }
            const kxwp::PageSetup ps = editor->Document().page;
            // A click into the body puts the caret into a paragraph. The QTextBlock is a handle,
            // so later reads of its block format see the current format.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              ViewPoint(view, 0, ps.marginLeft + 300, ps.marginTop + 600));
            const QTextBlock block = view->textCursor().block();
            const double firstBefore = twips(block.blockFormat().textIndent());
            const double indentBefore = twips(block.blockFormat().leftMargin());
            // Four pixels above the ruler's bottom edge, where the drags and clicks below press.
            // textLeft is the ruler's x of the text's left edge before any change.
            const int low = ruler->height() - 4;
            const int textLeft = *ruler->textLeftX();

            // the left-indent marker dragged to 2 cm
            DragOnRuler(ruler, QPoint(*ruler->markerX(kxwp::Ruler::Marker::Left), low),
                        QPoint(textLeft + RulerPixels(view, kxwp::CmToTwips(2.0)), low));
            seen.indentTwips = twips(block.blockFormat().leftMargin());
            seen.firstTwips = twips(block.blockFormat().textIndent());
            seen.modified = editor->Document().isModified();
            seen.caretBefore = view->textCursor().position();
            // A single Ctrl+Z must restore the indent of before the drag and leave the caret where
            // it was.
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            seen.afterUndoTwips = twips(block.blockFormat().leftMargin());
            seen.caretAfterUndo = view->textCursor().position();
            seen.indentBefore = indentBefore;
            seen.firstBefore = firstBefore;

            // a click at 5 cm adds a left tab stop, dragged off the ruler it goes again
            const QPoint at5(textLeft + RulerPixels(view, kxwp::CmToTwips(5.0)), low);
            QTest::mouseClick(ruler, Qt::LeftButton, {}, at5);
            for (const QTextOption::Tab &t : block.blockFormat().tabPositions()) {
                seen.tabsTwips << twips(t.position);
                seen.tabTypes << int(t.type);
            }
            // The drag ends 40 pixels below the ruler's bottom edge, off the ruler, which removes
            // the stop.
            DragOnRuler(ruler, at5, at5 + QPoint(0, ruler->height() + 40));
            for (const QTextOption::Tab &t : block.blockFormat().tabPositions())
                seen.tabsAfterRemove << twips(t.position);

            // the box turns to centred, right and decimal stops, which clicks at 6, 8 and 10 cm
            // add; a fourth click on the box comes back to left stops
            const QPoint box = ruler->tabKindBox().center();
            QList<int> marks;
            // The loop runs for 6, 8 and 10 cm. Each pass first clicks the box, which turns the
            // kind on (centred, right, decimal), then clicks the position, so each stop gets the
            // kind just chosen.
            for (int cm = 6; cm <= 10; cm += 2) {
                QTest::mouseClick(ruler, Qt::LeftButton, {}, box);
                seen.kindsOfBox << int(ruler->tabKind());
                const int x = textLeft + RulerPixels(view, kxwp::CmToTwips(cm));
                QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(x, low));
                marks << x;
            }
            // The fourth click on the box; the kinds seen are centred, right, decimal and left, in
            // that order.
            QTest::mouseClick(ruler, Qt::LeftButton, {}, box);
            seen.kindsOfBox << int(ruler->tabKind());
            for (const QTextOption::Tab &t : block.blockFormat().tabPositions()) {
                seen.kindTabsTwips << twips(t.position);
                seen.kindsAdded << int(t.type);
                if (t.type == QTextOption::DelimiterTab)
                    seen.decimalDelimiter = t.delimiter;
            }
            // Strips 15 pixels wide, from 7 left to 7 right of each click, cover the marks; they
            // must differ from each other in pairs.
            const QImage shown = ruler->grab().toImage();
            QList<QImage> markImages;
            for (const int x : marks)
                markImages << shown.copy(x - 7, 0, 15, ruler->height());
            seen.marksDiffer = markImages.size() == 3 && markImages.at(0) != markImages.at(1) &&
                               markImages.at(1) != markImages.at(2) && markImages.at(0) != markImages.at(2);

            // the caret in another paragraph with a different indent: the marker moves there
            DragOnRuler(ruler, QPoint(*ruler->markerX(kxwp::Ruler::Marker::Left), low),
                        QPoint(textLeft + RulerPixels(view, kxwp::CmToTwips(3.0)), low));
            const int indented = *ruler->markerX(kxwp::Ruler::Marker::Left);
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            const QTextBlockFormat last = view->textCursor().blockFormat();
            seen.followsCaret = view->textCursor().block() != block &&
                                indented != *ruler->markerX(kxwp::Ruler::Marker::Left) &&
                                *ruler->markerX(kxwp::Ruler::Marker::Left) ==
                                    textLeft + RulerPixels(view, kxwp::LayoutToTwips(last.leftMargin()));

            // the header being edited: the right marker changes its paragraph, not the body's
            Act(editor, "mnuKopfFusszeile"); // answered below
            if (view->editedPart()) {
                const QTextBlock headerBlock = view->textCursor().block();
                const int textRight = *ruler->markerX(kxwp::Ruler::Marker::Right); // no indent yet
                // The right marker is dragged 1 cm to the left, giving the header paragraph a
                // right indent of 1 cm while the body paragraph keeps 0.
                DragOnRuler(ruler, QPoint(textRight, low),
                            QPoint(textRight - RulerPixels(view, kxwp::CmToTwips(1.0)), low));
                seen.headerRightTwips = twips(headerBlock.blockFormat().rightMargin());
                seen.bodyRightTwips = twips(block.blockFormat().rightMargin());
                QTest::keyClick(view, Qt::Key_Escape);
            }

            // the zoom and the horizontal scroll bar move the scale with the page
            editor->findChild<QPushButton *>(QStringLiteral("btZoomSeite"))->click();
            // The viewport's top-left corner in ruler coordinates. After the zoom change the
            // text's left edge must equal that origin plus the page's left edge plus the left
            // margin in pixels, and must differ from before.
            const QPoint origin = ruler->mapFromGlobal(view->viewport()->mapToGlobal(QPoint(0, 0)));
            seen.followsZoom = *ruler->textLeftX() ==
                                   origin.x() + view->pageRect(0).left() + RulerPixels(view, ps.marginLeft) &&
                               *ruler->textLeftX() != textLeft;
            // At 400 % the page is wider than the view, so the horizontal scroll bar can move;
            // scrolling 50 pixels must shift the scale 50 pixels to the left.
            view->setZoomPercent(400);
            const int before = *ruler->textLeftX();
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 50);
            seen.followsScroll = *ruler->textLeftX() == before - 50;

            // Closing asks because the document changed; step 4 answers "Nicht speichern".
            Act(editor, "mnuClose"); // answered below
        }));
        script.then(
            Working<QListWidget>(script, QStringLiteral("lbBereiche"), [&](QWidget *d, QListWidget *list) {
                list->setCurrentRow(0);
                d->findChild<QPushButton *>(QStringLiteral("btBearbeiten"))->click();
            }));
        script.press(QStringLiteral("Nicht speichern"));
        trigger("mnuEditDrucksachen");
        // Checked first, so a missing ruler or an unfinished work prints its reason and the
        // dialogs seen.
        QVERIFY2(seen.indentTwips >= 0, qPrintable(seen.info + script.texts().join(u'\n')));
        QCOMPARE(seen.indentTwips, double(kxwp::CmToTwips(2.0)));
        QVERIFY(seen.modified);
        QCOMPARE(seen.firstTwips, seen.firstBefore);
        QCOMPARE(seen.afterUndoTwips, seen.indentBefore);
        QCOMPARE(seen.caretAfterUndo, seen.caretBefore);
        QCOMPARE(seen.tabsTwips, QList<double>{double(kxwp::CmToTwips(5.0))});
        QCOMPARE(seen.tabTypes, QList<int>{int(QTextOption::LeftTab)});
        QVERIFY(seen.tabsAfterRemove.isEmpty());
        QCOMPARE(seen.kindsOfBox, (QList<int>{int(QTextOption::CenterTab), int(QTextOption::RightTab),
                                              int(QTextOption::DelimiterTab), int(QTextOption::LeftTab)}));
        QCOMPARE(seen.kindTabsTwips,
                 (QList<double>{double(kxwp::CmToTwips(6.0)), double(kxwp::CmToTwips(8.0)),
                                double(kxwp::CmToTwips(10.0))}));
        QCOMPARE(seen.kindsAdded, (QList<int>{int(QTextOption::CenterTab), int(QTextOption::RightTab),
                                              int(QTextOption::DelimiterTab)}));
        QCOMPARE(seen.decimalDelimiter, QChar(u','));
        QVERIFY(seen.marksDiffer);
        QVERIFY(seen.followsCaret);
        QCOMPARE(seen.headerRightTwips, double(kxwp::CmToTwips(1.0)));
        QCOMPARE(seen.bodyRightTwips, 0.0);
        QVERIFY(seen.followsZoom);
        QVERIFY(seen.followsScroll);
    }

    // Tables: the grid lines of a table without borders show on the screen until
    // "Gitterlinien anzeigen" is switched off; dragging a column border widens the column at
    // the cost of its neighbour; after F6 a drag moves only the dragged cell's border in its
    // row, drawn so, undone in one step; the width in "Tabelleneigenschaften" does the same.
    void tablesShowGridLinesAndResizeColumnsOrOneCell()
    {
        // -1 and the initial values of the flags are chosen so that a value the work never set
        // fails its check.
        int gridOn = -1, gridOff = -1;
        Qt::CursorShape overBorder = Qt::ArrowCursor;
        QList<double> before, afterDrag;
        QList<QList<int>> bordersBefore, bordersAfterCell, bordersUndone, bordersAgain, bordersAfterProperties,
            bordersAfterRowDrag;
        int cellWidth = -1;
        bool otherCellWidth = true, oneCell = false;
        QString status;
        QByteArray saved;
        double moved = 0;
        int propertiesWidth = -1;
        kxtest::DialogScript script;
        // Step 1 answers the form collection with its empty-sheet button, which opens the editor
        // with a new document.
        script.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click(); });
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            // At 100 % zoom, moved is 40 screen pixels expressed in layout units: with a layout
            // dpi twice the screen's, 40 pixels would be 80 units.
            view->setZoomPercent(100);
            moved = 40.0 * kxwp::LayoutDpi / view->logicalDpiX(); // 40 pixels in layout units
            // Step 3 sets three columns. If no table holds the caret afterwards, the editor is
            // closed and the later checks fail.
            Act(editor, "mnuTableInsert"); // three columns, answered below
            QTextTable *table = view->textCursor().currentTable();
            if (!table)
                return Act(editor, "mnuClose");
            // a table without borders, as templates have them
            QTextTableFormat tf = table->format();
            tf.setBorder(0);
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            table->setFormat(tf);
            view->relayout();
            // With the table's border off, only the grid lines drawn for the screen make grey
            // pixels on an empty page; after switching them off the count must be 0.
            gridOn = GreyPixels(view);
            Act(editor, "mnuGridlines");
            gridOff = GreyPixels(view);
            Act(editor, "mnuGridlines");
            // GreyPixels took the focus away; it is given back so the key presses below reach the
            // view.
            view->setFocus();

            before = ColumnWidths(table);
            // The border between the first and second column of the first row. Moving over it
            // without a button must show the split cursor; the press, a move with the button held
            // and the release drag it 40 pixels right.
            const QPoint border = BorderPoint(view, 0, 0);
            MoveMouse(view->viewport(), border, Qt::NoButton);
            overBorder = view->viewport()->cursor().shape();
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, border);
            MoveMouse(view->viewport(), border + QPoint(40, 0), Qt::LeftButton);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, border + QPoint(40, 0));
            afterDrag = ColumnWidths(table);

            // F6 switches to moving a single cell's border, which the editor's status bar part 2
            // shows.
            QTest::keyClick(view, Qt::Key_F6);
            oneCell = view->resizeOneCell();
            status = editor->StatusText(2);
            bordersBefore = RowBorders(view);
            // The border right of the second cell in the second row is pressed and released 30
            // pixels further left, with no move event in between.
            auto dragCellBorder = [&] {
                const QPoint cellBorder = BorderPoint(view, 1, 1);
                QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cellBorder);
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cellBorder - QPoint(30, 0));
            };
            dragCellBorder();
            bordersAfterCell = RowBorders(view);
            // The undo is followed by a relayout before the borders are read again.
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            view->relayout();
            bordersUndone = RowBorders(view);
            dragCellBorder();
            bordersAgain = RowBorders(view);
            // Only the dragged cell gets a width property; the cell above it must have none.
            cellWidth = table->cellAt(1, 1).format().intProperty(kxwp::PropCellWidth);
            otherCellWidth = table->cellAt(0, 1).format().hasProperty(kxwp::PropCellWidth);
            // the width in "Tabelleneigenschaften" too changes only the cell
            QTextCursor inCell = table->cellAt(0, 0).firstCursorPosition();
            view->setTextCursor(inCell);
            Act(editor, "mnuTableProperties"); // answered below
            bordersAfterProperties = RowBorders(view);
            propertiesWidth = table->cellAt(0, 0).format().intProperty(kxwp::PropCellWidth);
            // without F6 again, a border that only the first row has moves there alone
            QTest::keyClick(view, Qt::Key_F6);
            const QTextTableCell middle = table->cellAt(0, kxwp::CellColumnInRow(table, 0, 1));
            // The border right of the cell's last spanned column: a cell at column 1 spanning two
            // columns gives border column 2.
            const QPoint rowBorder = BorderPoint(view, 0, middle.column() + middle.columnSpan() - 1);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowBorder);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowBorder + QPoint(40, 0));
            bordersAfterRowDrag = RowBorders(view);
            // The native form at this point; it is loaded below and must save to the same bytes.
            saved = kxwp::SaveNative(editor->Document());
            Act(editor, "mnuClose"); // answered below
        }));
        script.then([](QWidget *d) {
            d->findChild<QSpinBox *>(QStringLiteral("eSpalten"))->setValue(3);
            qobject_cast<QDialog *>(d)->accept();
        });
        script.then([](QWidget *d) {
            d->findChild<QDoubleSpinBox *>(QStringLiteral("eCellWidth"))->setValue(3);
            qobject_cast<QDialog *>(d)->accept();
        });
        // Step 5 answers the save question at closing.
        script.press(QStringLiteral("Nicht speichern"));
        trigger("mnuEditLeihvertraege");
        // Five dialogs: collection, editor, table dialog, properties dialog and save question.
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));

        QVERIFY2(gridOn > 50, qPrintable(QString::number(gridOn)));
        QCOMPARE(gridOff, 0);
        QCOMPARE(overBorder, Qt::SplitHCursor);
        // the column grew by 40 pixels (at 100 % layout units are pixels), its neighbour shrank
        QCOMPARE(afterDrag.size(), 3);
        QVERIFY2(afterDrag.at(0) > 0 && afterDrag.at(1) > 0, qPrintable(QString::number(afterDrag.at(0))));
        // The three columns start equal, so column 0 growing by moved and column 1 shrinking by it
        // leaves them 2 * moved apart: widths 200 and 40 units moved give 240 and 160, 80 apart.
        // The tolerance is 6.
        QVERIFY2(qAbs(afterDrag.at(0) - afterDrag.at(1) - 2 * moved) < 6,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(afterDrag.at(0)).arg(afterDrag.at(1)).arg(moved)));
        QVERIFY(oneCell);
        QVERIFY2(status.contains(QStringLiteral("einzelne Zelle")), qPrintable(status));
        // only the dragged cell's border moved, in its row; its neighbour starts there
        QCOMPARE(bordersBefore.size(), 2);
        QCOMPARE(bordersAfterCell.size(), 2);
        QCOMPARE(bordersAfterCell.at(0), bordersBefore.at(0));
        QCOMPARE(bordersAfterCell.at(1).size(), 3);
        QCOMPARE(bordersAfterCell.at(1).at(0), bordersBefore.at(1).at(0));
        QCOMPARE(bordersAfterCell.at(1).at(2), bordersBefore.at(1).at(2));
        // The 30-pixel drag is three quarters of the 40 pixels in moved, so the border moved left
        // by 0.75 * moved: 30 units when moved is 40.
        QVERIFY2(qAbs(bordersBefore.at(1).at(1) - bordersAfterCell.at(1).at(1) - moved * 0.75) < 3,
                 qPrintable(QStringLiteral("%1 %2").arg(bordersBefore.at(1).at(1)).arg(bordersAfterCell.at(1).at(1))));
        QCOMPARE(bordersUndone, bordersBefore);
        QCOMPARE(bordersAgain, bordersAfterCell);
        const double cellLayout = kxwp::TwipsToLayout(cellWidth);
        // The cell's stored width in layout units must lie between 15 below and 5 above the second
        // column's width less that 0.75 * moved.
        QVERIFY2(cellLayout > afterDrag.at(1) - moved * 0.75 - 15 && cellLayout < afterDrag.at(1) - moved * 0.75 + 5,
                 qPrintable(QStringLiteral("%1 %2").arg(cellWidth).arg(afterDrag.at(1))));
        QVERIFY(!otherCellWidth);
        // the first cell of the first row is 3 cm wide, the other row keeps its borders
        QCOMPARE(propertiesWidth, kxwp::CmToTwips(3));
        QCOMPARE(bordersAfterProperties.size(), 2);
        QCOMPARE(bordersAfterProperties.at(1), bordersAfterCell.at(1));
        QCOMPARE(bordersAfterProperties.at(0).at(2), bordersAfterCell.at(0).at(2));
        QVERIFY2(qAbs(bordersAfterProperties.at(0).at(0) - kxwp::TwipsToLayout(kxwp::CmToTwips(3))) < 2,
                 qPrintable(QString::number(bordersAfterProperties.at(0).at(0))));
        QCOMPARE(bordersAfterRowDrag.size(), 2);
        QCOMPARE(bordersAfterRowDrag.at(1), bordersAfterProperties.at(1));
        QCOMPARE(bordersAfterRowDrag.at(0).at(0), bordersAfterProperties.at(0).at(0));
        QCOMPARE(bordersAfterRowDrag.at(0).at(2), bordersAfterProperties.at(0).at(2));
        QVERIFY2(qAbs(bordersAfterRowDrag.at(0).at(1) - bordersAfterProperties.at(0).at(1) - moved) < 2,
                 qPrintable(QStringLiteral("%1 %2").arg(bordersAfterRowDrag.at(0).at(1)).arg(bordersAfterProperties.at(0).at(1))));
        kxwp::Document back;
        QString why;
        QVERIFY2(kxwp::LoadDocument(back, saved, QString(), kxwp::FileFormat::Native, &why), qPrintable(why));
        // A cursor at the start of the body may lie before the table, so the blocks are searched
        // until one lies inside a table.
        QTextTable *table = QTextCursor(back.body()).currentTable();
        for (QTextBlock b = back.body()->begin(); !table && b.isValid(); b = b.next())
            table = QTextCursor(b).currentTable();
        QVERIFY(table);
        // the second cell of the second row, wherever the grid has it now
        QCOMPARE(table->cellAt(1, kxwp::CellColumnInRow(table, 1, 1)).format().intProperty(kxwp::PropCellWidth), cellWidth);
        QCOMPARE(kxwp::SaveNative(back), saved);
    }

    // Styles: "Schriftarten" opens the list of the document's styles; a new paragraph style
    // and a character style are made (a name already taken is refused), the paragraph style
    // is applied to the selection and the styles are stored with the document, in our format
    // and in RTF.
    void stylesAreMadeAppliedAndStored_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("our format") << QStringLiteral("Stile.tbv");
        QTest::newRow("rtf") << QStringLiteral("Stile.rtf");
    }

    void stylesAreMadeAppliedAndStored()
    {
        QFETCH(QString, fileName);
        const QString file = m_out.filePath(fileName);
        QStringList listed;
        Qt::Alignment align;
        bool bold = false;
        double size = 0;
        kxtest::DialogScript script;
        script.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click(); });
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            // Two paragraphs are typed; Ctrl+Home and Shift+End then select the first line, to
            // which the new paragraph style is applied.
            QTest::keyClicks(view, QStringLiteral("Betreffzeile"));
            QTest::keyClick(view, Qt::Key_Return);
            QTest::keyClicks(view, QStringLiteral("Text"));
            QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
            // Opens the style list (step 3). Its two "Neu" clicks open the paragraph-style dialog
            // (step 4) and the character-style dialog (step 5, with its refusal message as step
            // 6); then the first style is applied.
            editor->findChild<QPushButton *>(QStringLiteral("btSchriftarten"))->click(); // below
            const QTextCursor c = view->textCursor();
            // The selection's format is read right after the style list closes, before the list is
            // opened again through the menu (step 7).
            align = c.blockFormat().alignment();
            bold = c.charFormat().fontWeight() >= QFont::Bold;
            size = c.charFormat().fontPointSize();
            Act(editor, "mnuStilvorlagen"); // below
            editor->AskSaveFile = [&](const QString &, const QString &, const QString &, int) { return file; };
            Act(editor, "mnuSaveAs");
            Act(editor, "mnuClose");
        }));
        // the list: two new styles, then the first applied
        script.then(Working<QListWidget>(script, QStringLiteral("lbStilvorlagen"), [&](QWidget *d, QListWidget *list) {
            d->findChild<QPushButton *>(QStringLiteral("btNeu"))->click();
            d->findChild<QPushButton *>(QStringLiteral("btNeu"))->click();
            list->setCurrentRow(0);
            d->findChild<QPushButton *>(QStringLiteral("btZuweisen"))->click();
        }));
        script.then([](QWidget *d) {
            d->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("Betreff"));
            d->findChild<QCheckBox *>(QStringLiteral("cbFett"))->setChecked(true);
            d->findChild<QDoubleSpinBox *>(QStringLiteral("sbGroesse"))->setValue(14);
            // Index 1 of the alignment box; the checks below expect centred text.
            d->findChild<QComboBox *>(QStringLiteral("cbAusrichtung"))->setCurrentIndex(1);
            qobject_cast<QDialog *>(d)->accept();
        });
        script.then(Working<QLineEdit>(script, QStringLiteral("edName"), [&](QWidget *d, QLineEdit *name) {
            // " betreff " differs from the existing "Betreff" only in case and surrounding spaces,
            // and is still refused with a message that step 6 confirms; the dialog stays open for
            // the next name.
            name->setText(QStringLiteral(" betreff "));
            qobject_cast<QDialog *>(d)->accept(); // refused, the message below
            name->setText(QStringLiteral("Hinweis"));
            // Index 1 of the kind box makes a character style, which the list shows as
            // "(Zeichen)".
            d->findChild<QComboBox *>(QStringLiteral("cbArt"))->setCurrentIndex(1);
            d->findChild<QCheckBox *>(QStringLiteral("cbKursiv"))->setChecked(true);
            qobject_cast<QDialog *>(d)->accept();
        }));
        script.press(QStringLiteral("OK"));
        script.then([&](QWidget *d) {
            if (auto *list = d->findChild<QListWidget *>(QStringLiteral("lbStilvorlagen"))) {
                for (int i = 0; i < list->count(); ++i)
                    listed << list->item(i)->text();
            }
            qobject_cast<QDialog *>(d)->reject();
        });
        trigger("mnuEditLeihvertraege");
        // Seven dialogs: collection, editor, style list, the two new-style dialogs, the refusal
        // message and the list opened again. script.text(5), counted from 0, is the refusal.
        QVERIFY2(script.count() == 7, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(script.text(5).contains(QStringLiteral("Eine Stilvorlage „Betreff“ gibt es schon.")),
                 qPrintable(script.text(5)));
        QCOMPARE(listed, (QStringList{QStringLiteral("Betreff  (Absatz)"), QStringLiteral("Hinweis  (Zeichen)")}));
        QCOMPARE(align & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(bold);
        QCOMPARE(size, 14.0);

        kxwp::Document back;
        QString error;
        QVERIFY2(kxwp::LoadDocumentFile(back, file, kxwp::FileFormat::Auto, &error), qPrintable(error));
        QCOMPARE(back.styles.size(), 2);
        QCOMPARE(back.styles.at(0).fontSize, 14.0);
        QCOMPARE(back.styles.at(0).name, QStringLiteral("Betreff"));
        QVERIFY(back.styles.at(0).paragraph && back.styles.at(0).bold);
        QCOMPARE(back.styles.at(0).alignment, Qt::AlignHCenter);
        QVERIFY(!back.styles.at(1).paragraph && back.styles.at(1).italic);
        const QTextBlock first = back.body()->begin();
        QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // The second paragraph keeps left alignment, so the style went only to the selected
        // paragraph.
        QCOMPARE(back.body()->begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
    }

    // The editor paints the marks of the page variables on every paint of its page, also long
    // after it was made: the frame ("RM") and the yellow address field ("ADF") of a template.
    void editorPaintsThePageMarksOfItsTemplate()
    {
        // A template written into the template folder so that the collection offers it; the guard
        // removes it when the test ends.
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/Rahmenbrief.tbv");
        kxwp::Document doc;
        doc.body()->setPlainText(QStringLiteral("Sehr geehrte Eltern,"));
        doc.setVariable(QStringLiteral("RM"), QStringLiteral("100"));
        doc.setVariable(QStringLiteral("ADF"), QStringLiteral("2;4,5"));
        QString error;
        QVERIFY2(kxwp::SaveDocumentFile(doc, file, kxwp::FileFormat::Native, &error), qPrintable(error));
        const auto removeFile = qScopeGuard([file] { QFile::remove(file); });

        QStringList letters;
        int yellow = -1, dark = -1;
        kxtest::DialogScript script;
        script.then(Pick(QStringLiteral("Rahmenbrief"), &letters));
        script.then([&](QWidget *d) {
            if (auto *editor = qobject_cast<TfrmQVWPFormularEdit *>(d)) {
                auto *view = editor->findChild<kxwp::PageView *>(QStringLiteral("wpt1"));
                // Without the focus the caret is not drawn into the image.
                view->clearFocus();
                // painted twice: the second paint comes long after the window was made
                view->viewport()->grab();
                const QImage img = view->viewport()->grab().toImage();
                const QRect page = view->pageRect(0).intersected(img.rect());
                yellow = dark = 0;
                for (int y = page.top(); y <= page.bottom(); ++y) {
                    for (int x = page.left(); x <= page.right(); ++x) {
                        const QColor c = img.pixelColor(x, y);
                        // A pixel counts as yellow when red and green are above 230 and blue below
                        // 200, and as dark when all three channels are below 60; any other pixel
                        // counts as neither.
                        if (c.red() > 230 && c.green() > 230 && c.blue() < 200) // drawn thin: pale
                            ++yellow;
                        else if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                            ++dark;
                    }
                }
            }
            qobject_cast<QDialog *>(d)->reject(); // unchanged: closes without a question
        });
        trigger("mnuEditDrucksachen");
        QVERIFY2(script.count() == 2, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(letters.contains(QStringLiteral("Rahmenbrief")), qPrintable(letters.join(u',')));
        QVERIFY2(yellow > 50, qPrintable(QString::number(yellow)));
        // the frame 1 cm inside the page edges, more than the short text alone draws
        QVERIFY2(dark > 400, qPrintable(QString::number(dark)));
    }

    void emptySheetOpensTheEditorEmpty()
    {
        QString caption;
        int characters = -1;
        kxtest::DialogScript script;
        script.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click(); });
        script.then([&](QWidget *d) {
            if (auto *editor = qobject_cast<TfrmQVWPFormularEdit *>(d)) {
                caption = editor->windowTitle();
                // An empty QTextDocument has a character count of 1, the final paragraph
                // separator, so 1 means nothing was typed or loaded.
                characters = editor->Document().body()->characterCount();
            }
            qobject_cast<QDialog *>(d)->reject(); // unchanged: closes without a question
        });
        trigger("mnuEditLeihvertraege");
        QVERIFY2(script.count() == 2, qPrintable(script.texts().join(u'\n')));
        // The caption of a new document has a single space before the bracket.
        QCOMPARE(caption, QStringLiteral("Formular bearbeiten [Neu]"));
        QCOMPARE(characters, 1);
    }

    void letterheadEditorStoresTheSchoolsLetterhead()
    {
        const QString kat = QStringLiteral("BRIEFKOPF-WPT");
        const QString name = QStringLiteral("Standardkopf");
        // The stored letterhead entry is emptied and the own-letterhead flag switched off, so the
        // editor starts without a letterhead of the school.
        OptionsStore->WriteDBBLB(kat, name, QString());
        ProgDataDB().EigenerFormularkopf = false;
        const QString school = SchoolData->schulname1;
        QVERIFY(!school.isEmpty());

        // a sample with its logo, stored with " Speichern"
        QString caption;
        int images = -1;
        bool table = false;
        {
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                auto *frm = qobject_cast<TfrmWPTextBriefkopf *>(d);
                if (!frm) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                caption = frm->windowTitle();
                auto *samples = frm->findChild<QComboBox *>(QStringLiteral("cbMusterkopf"));
                samples->setFocus();
                // End in the focused combo box chooses its last sample. That sample must bring one
                // image and one table, the single child frame of the body's root frame.
                QTest::keyClick(samples, Qt::Key_End);
                images = int(frm->Document().imageNames().size());
                table = frm->Document().body()->rootFrame()->childFrames().size() == 1;
                frm->findChild<QCheckBox *>(QStringLiteral("cbEigenerFormularkopf"))->setChecked(true);
                frm->findChild<QPushButton *>(QStringLiteral("btSpeichern"))->click();
            });
            trigger("mnuEditFormularKopf");
            QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
        }
        // The caption names the current state's name in brackets.
        QCOMPARE(caption, QStringLiteral("Briefkopf [") + TQVServices::Data().State().name + u']');
        QCOMPARE(images, 1);
        QVERIFY(table);
        QVERIFY(ProgDataDB().EigenerFormularkopf);
        // The stored letterhead holds the school-name field, not the name itself; the name appears
        // only when a letter is merged.
        QVERIFY(OptionsStore->ReadDBBLB(kat, name, QString()).contains(QStringLiteral("Schulname1@schule")));

        // a letter shows it, merged, on its first page
        QString header;
        {
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                if (auto *preview = qobject_cast<TfrmQVWPTReportQY *>(d)) {
                    if (QTextDocument *h = preview->Run().Document().part(kxwp::Part::FirstHeader))
                        header = h->toPlainText();
                }
                qobject_cast<QDialog *>(d)->reject();
            });
            // A sample letter run with the query for user 1. Its preview is the script's only step
            // and reads the merged header of the first page.
            TQVServices::Documents().ExecuteWPTReportQY(
                ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/Allgemeiner Elternbrief.tbv"),
                QStringLiteral("SELECT * FROM Benutzer WHERE ID = :ID"), {{QStringLiteral("ID"), 1}}, QString());
            QCOMPARE(script.count(), 1);
        }
        QVERIFY2(header.contains(school), qPrintable(header));

        // the title bar's close changes nothing; "Abbrechen" takes the check box only
        const QString stored = OptionsStore->ReadDBBLB(kat, name, QString());
        // Both passes uncheck the box and clear the sheet. Rejecting through the title bar keeps
        // the flag true; "Abbrechen" makes it false. In both passes the stored letterhead stays as
        // it was.
        for (const bool viaCancel : {false, true}) {
            kxtest::DialogScript script;
            script.then([viaCancel](QWidget *d) {
                d->findChild<QCheckBox *>(QStringLiteral("cbEigenerFormularkopf"))->setChecked(false);
                d->findChild<QPushButton *>(QStringLiteral("btClear"))->click();
                if (viaCancel)
                    d->findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click();
                else
                    qobject_cast<QDialog *>(d)->reject();
            });
            trigger("mnuEditFormularKopf");
            QCOMPARE(script.count(), 1);
            QCOMPARE(ProgDataDB().EigenerFormularkopf, !viaCancel);
            QCOMPARE(OptionsStore->ReadDBBLB(kat, name, QString()), stored);
        }
    }

    void oldLetterheadFileIsTakenOverOnlyWhenReadable_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");
        kxwp::Document doc;
        QTextCursor(doc.body()).insertText(QStringLiteral("Alter Kopf der Schule"));
        // A readable file in the native format; the "old format" row's bytes are not read by the
        // editor, so it expects nothing shown.
        QTest::newRow("readable") << kxwp::SaveNative(doc) << QStringLiteral("Alter Kopf der Schule");
        QTest::newRow("old format") << QByteArray("<!WPTools_Format V=518/>\n<StandardFont wpcss=\"\"/>")
                                    << QString();
    }

    void oldLetterheadFileIsTakenOverOnlyWhenReadable()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        const QString kat = QStringLiteral("BRIEFKOPF-WPT");
        const QString name = QStringLiteral("Standardkopf");
        // The stored letterhead is emptied so that only the old file can fill it. The file is
        // written to the program's letterhead path and removed by the guard at the end.
        OptionsStore->WriteDBBLB(kat, name, QString());
        const QString path = ProgDataDB().FormularkopfDatei;
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();
        const auto removeFile = qScopeGuard([path] { QFile::remove(path); });
        QString text, storedAtOnce;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            if (auto *frm = qobject_cast<TfrmWPTextBriefkopf *>(d))
                text = frm->Document().body()->toPlainText();
            // Read while the editor is still open: a readable old file is stored as soon as the
            // editor opens, an unreadable one leaves the stored entry empty.
            storedAtOnce = OptionsStore->ReadDBBLB(kat, name, QString());
            qobject_cast<QDialog *>(d)->reject();
        });
        trigger("mnuEditFormularKopf");
        QCOMPARE(script.count(), 1);
        QCOMPARE(text.trimmed(), shown);
        QCOMPARE(storedAtOnce.contains(QStringLiteral("Alter Kopf der Schule")), !shown.isEmpty());
        if (shown.isEmpty())
            QVERIFY(storedAtOnce.isEmpty());
    }

    // An empty sheet gets a picture fixed on its page (Delete removes it), which the mouse moves
    // and the picture menu anchors in the paragraph, puts behind the text, turns and saves as a
    // file; the document keeps all of it; made a character of the text it leaves the page.
    void editorChangesAFreePictureThroughItsMenu()
    {
        const QString png = WritePicture(m_out.filePath(QStringLiteral("Logo.png")));
        QVERIFY(!png.isEmpty());
        const QString saved = m_out.filePath(QStringLiteral("Bildbrief.tbv"));
        const QString pictureFile = m_out.filePath(QStringLiteral("Logo-Kopie"));
        kxwp::PageObject inserted, dragged, anchored, behind, turned;
        QString openTitle, openFilter, saveFilter, anchorText;
        QStringList items;
        int expectedDx = 0, expectedDy = 0, imagesAsCharacter = -1, objectsAsCharacter = -1;
        bool selectedAfterInsert = false, removedWithDelete = false, keptWhileTyping = false;
        QList<kxwp::PageObject> droppedObjects;
        const QString notAPicture = m_out.filePath(QStringLiteral("Notiz.txt"));
        {
            QFile note(notAPicture);
            // The nine bytes "kein Bild" make a file that is not a picture, dropped on the page
            // below.
            QVERIFY(note.open(QIODevice::WriteOnly) && note.write("kein Bild") == 9);
        }
        kxtest::DialogScript script;
        script.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click(); });
        script.then([&](QWidget *d) {
            auto *editor = qobject_cast<TfrmQVWPFormularEdit *>(d);
            if (!editor) {
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            QTimer::singleShot(0, editor, [&, editor] {
                const auto busy = script.working(editor);
                // The editor is closed however the work ends; the save question that follows is
                // step 5, "Nicht speichern".
                const auto close = qScopeGuard([editor] {
                    editor->findChild<QAction *>(QStringLiteral("mnuClose"))->trigger();
                });
                auto act = [editor](const char *name) {
                    editor->findChild<QAction *>(QString::fromLatin1(name))->trigger();
                };
                auto *view = editor->findChild<kxwp::PageView *>(QStringLiteral("wpt1"));
                kxwp::Document &doc = editor->Document();
                QTest::keyClicks(view, QStringLiteral("Sehr geehrte Eltern,"));
                // nothing selected yet: the position item asks for a picture first
                act("mnuPicturePosition");
                // Replacing AskOpenFile keeps the file dialog closed; the lambda records the title
                // and filter it was called with and returns the PNG.
                editor->AskOpenFile = [&](const QString &title, const QString &, const QString &filter) {
                    openTitle = title;
                    openFilter = filter;
                    return png;
                };
                // one placed wrongly is removed with Delete
                act("mnuPictureFree");
                // The first picture is still selected right after its insertion, so Delete removes
                // it and the page objects list is empty again.
                QTest::keyClick(view, Qt::Key_Delete);
                removedWithDelete = doc.pageObjects.isEmpty();
                act("mnuPictureFree");
                if (doc.pageObjects.size() != 1)
                    return;
                inserted = doc.pageObjects.at(0);
                auto *popup = editor->findChild<TWPPicturePopup *>();
                // The picture popup's tool must report the new object, index 0, as selected.
                selectedAfterInsert = popup->tool()->selected() == kxwp::PictureRef{0, -1};
                // typing goes on in the text: Backspace then takes the typed letter, not the picture
                QTest::keyClicks(view, QStringLiteral("x"));
                QTest::keyClick(view, Qt::Key_Backspace);
                keptWhileTyping = doc.pageObjects.size() == 1 &&
                                  doc.body()->toPlainText() == QStringLiteral("Sehr geehrte Eltern,");
                // dragged by 40 and 30 pixels
                const QPoint from = PictureCentre(view, 0);
                const qreal scale = view->pageRect(0).width() / view->pageLayout()->pageSize().width();
                expectedDx = qRound(kxwp::LayoutToTwips(40 / scale));
                expectedDy = qRound(kxwp::LayoutToTwips(30 / scale));
                QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
                QTest::mouseMove(view->viewport(), from + QPoint(20, 15));
                QTest::mouseMove(view->viewport(), from + QPoint(40, 30));
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + QPoint(40, 30));
                dragged = doc.pageObjects.at(0);
                // anchored in the paragraph, behind the text, turned
                items = ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 2);
                anchored = doc.pageObjects.value(0);
                // qMax keeps a negative anchor from being passed to findBlock.
                anchorText = doc.body()->findBlock(qMax(anchored.anchor, 0)).text();
                // Item 6 puts the picture behind the text, item 7 turns it by 90 degrees, item 8
                // saves the picture through the popup's AskSaveFile.
                ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 6);
                behind = doc.pageObjects.value(0);
                ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 7);
                turned = doc.pageObjects.value(0);
                popup->AskSaveFile = [&](const QString &, const QString &, const QString &filter) {
                    saveFilter = filter;
                    return pictureFile;
                };
                ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 8);
                editor->AskSaveFile = [&](const QString &, const QString &, const QString &, int) { return saved; };
                // Saved before the picture becomes a character, so the file keeps the anchored,
                // turned picture behind the text.
                act("mnuSaveAs");
                // a character of the text: off the page, into the paragraph
                ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 1);
                objectsAsCharacter = int(doc.pageObjects.size());
                // files dropped on the page: the picture is fixed where it was dropped, the
                // text file is refused
                const QPoint drop = view->pageRect(0).topLeft() + QPoint(30, 40);
                QMimeData mime;
                mime.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(notAPicture)});
                QDragEnterEvent enter(drop, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &enter);
                QDropEvent dropped(QPointF(drop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &dropped);
                droppedObjects = doc.pageObjects;
                // Counts image fragments in every block of the body: the picture turned into a
                // character of the text.
                imagesAsCharacter = 0;
                for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
                    for (auto it = b.begin(); !it.atEnd(); ++it)
                        imagesAsCharacter += it.fragment().charFormat().isImageFormat() ? 1 : 0;
                }
            });
        });
        script.press(QStringLiteral("OK"));
        script.press(QStringLiteral("OK"));
        script.press(QStringLiteral("Nicht speichern"));
        trigger("mnuEditLeihvertraege");
        // Five dialogs: collection, editor, the two messages answered with "OK" and the save
        // question.
        QVERIFY2(script.count() == 5, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(script.text(2).contains(QStringLiteral("Bitte zunächst Bild durch Anklicken auswählen")),
                 qPrintable(script.text(2)));

        QCOMPARE(openTitle, QStringLiteral("Grafikdatei auswählen"));
        QVERIFY2(openFilter.startsWith(QStringLiteral("Grafikdateien (")), qPrintable(openFilter));
        QCOMPARE(inserted.placement, kxwp::Placement::Page);
        QCOMPARE(inserted.page, 1);
        QVERIFY(!inserted.behindText);
        QVERIFY(inserted.width > 0 && inserted.height > 0);
        QVERIFY(selectedAfterInsert);
        QVERIFY(removedWithDelete);
        QVERIFY(keptWhileTyping);
        QVERIFY2(qAbs(dragged.x - inserted.x - expectedDx) <= 1 && qAbs(dragged.y - inserted.y - expectedDy) <= 1,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(inserted.x).arg(inserted.y).arg(dragged.x).arg(dragged.y)));
        QCOMPARE(items, QStringList({QStringLiteral("Bildposition: als Zeichen im Text"),
                                     QStringLiteral("Bildposition: im Absatz - Umbruch automatisch"),
                                     QStringLiteral("Bildposition: im Absatz - Umbruch rechts und links"),
                                     QStringLiteral("Bildposition: fest auf Seite - kein Umbruch"),
                                     QStringLiteral("Bildposition: fest auf Seite - Umbruch rechts und links"),
                                     QStringLiteral("Bild unter Text"), QStringLiteral("Bild 90 Grad drehen"),
                                     QStringLiteral("Bild speichern unter...")}));
        QCOMPARE(anchored.placement, kxwp::Placement::Paragraph);
        QCOMPARE(anchorText, QStringLiteral("Sehr geehrte Eltern,"));
        QVERIFY(!anchored.behindText && behind.behindText);
        QCOMPARE(turned.rotation, 90);
        // A turn by 90 degrees swaps the picture's width and height.
        QCOMPARE(QSize(turned.width, turned.height), QSize(behind.height, behind.width));
        QCOMPARE(saveFilter, QStringLiteral("png Datei (*.png)"));
        // The chosen name gets ".png" added, matching the filter offered; the copy must equal the
        // original file byte for byte.
        QFile copy(pictureFile + QStringLiteral(".png"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile original(png);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original.readAll());
        QVERIFY2(script.text(3).contains(QStringLiteral("Bild einfügen")), qPrintable(script.text(3)));
        QCOMPARE(droppedObjects.size(), 1);
        QCOMPARE(droppedObjects.at(0).page, 1);
        QCOMPARE(droppedObjects.at(0).placement, kxwp::Placement::Page);
        QVERIFY(droppedObjects.at(0).x > 0 && droppedObjects.at(0).y > 0);
        QCOMPARE(objectsAsCharacter, 0);
        QCOMPARE(imagesAsCharacter, 1);

        // the saved form keeps the anchored, turned picture behind the text
        kxwp::Document back;
        QString error;
        QVERIFY2(kxwp::LoadDocumentFile(back, saved, kxwp::FileFormat::Auto, &error), qPrintable(error));
        QCOMPARE(back.pageObjects.size(), 1);
        const kxwp::PageObject &o = back.pageObjects.at(0);
        QCOMPARE(o.placement, kxwp::Placement::Paragraph);
        QCOMPARE(back.body()->findBlock(o.anchor).text(), QStringLiteral("Sehr geehrte Eltern,"));
        QVERIFY(o.behindText);
        QCOMPARE(o.rotation, 90);
        QCOMPARE(QList<int>({o.x, o.y, o.width, o.height}), QList<int>({turned.x, turned.y, turned.width, turned.height}));
    }

    // A picture fixed on the page lies over the typed text; through its menu it gets "Umbruch
    // rechts und links" and the text moves out of its box to both sides of it; dragged
    // elsewhere, the text flows around it there.
    void textFlowsAroundAPictureChosenToWrap()
    {
        const QString png = WritePicture(m_out.filePath(QStringLiteral("Wappen.png")));
        QVERIFY(!png.isEmpty());
        TextAroundPicture noWrap, wrapped, moved;
        QRectF clicked, lineDown, pictureBox;
        kxwp::Placement placement = kxwp::Placement::Page;
        kxtest::DialogScript script;
        script.then([](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("btLeeresBlatt"))->click(); });
        script.then(InEditor(script, [&](TfrmQVWPFormularEdit *editor, kxwp::PageView *view) {
            const auto close = qScopeGuard([editor] { Act(editor, "mnuClose"); });
            kxwp::Document &doc = editor->Document();
            // The sentence typed four times fills enough lines for the picture to lie over text.
            QTest::keyClicks(view, QStringLiteral("Die Lernmittel werden am ersten Schultag ausgegeben und "
                                                  "am letzten Schultag wieder eingesammelt. ")
                                       .repeated(4));
            editor->AskOpenFile = [&](const QString &, const QString &, const QString &) { return png; };
            Act(editor, "mnuPictureFree");
            if (doc.pageObjects.size() != 1)
                return;
            // into the middle of the text
            const QPoint from = PictureCentre(view, 0);
            // The picture is dragged a third of the page's width to the right and 4 pixels down,
            // into the middle of the text.
            const QPoint to = from + QPoint(view->pageRect(0).width() / 3, 4);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(view->viewport(), (from + to) / 2);
            QTest::mouseMove(view->viewport(), to);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
            noWrap = TextAround(view, 0);
            // Item 5 gives wrapping on both sides while the picture stays fixed on the page.
            ChooseFromPictureMenu(editor, view, PictureCentre(view, 0), 5);
            placement = doc.pageObjects.value(0).placement;
            wrapped = TextAround(view, 0);
            // a click left of the picture and a line down stay left of it
            const kxwp::PageLayout *layout = view->pageLayout();
            const QRectF box = kxwp::PageObjectRect(*layout, doc.pageObjects.at(0), 0);
            const qreal scale = view->pageRect(0).width() / layout->pageSize().width();
            // 15 layout units left of the picture's box and 3 below its top, scaled to pixels; the
            // caret that click places and the caret one line down must both stay left of the
            // picture.
            const QPoint left = view->pageRect(0).topLeft() +
                                (QPointF(box.left() - 15, box.top() + 3) * scale).toPoint();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, left);
            clicked = layout->caretRect(view->textCursor().position());
            QTest::keyClick(view, Qt::Key_Down);
            lineDown = layout->caretRect(view->textCursor().position());
            pictureBox = box;
            const QPoint at = PictureCentre(view, 0);
            // A second drag, 40 pixels left and 20 down, after which the text must again flow
            // around the picture.
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseMove(view->viewport(), at + QPoint(-20, 10));
            QTest::mouseMove(view->viewport(), at + QPoint(-40, 20));
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at + QPoint(-40, 20));
            moved = TextAround(view, 0);
        }));
        script.press(QStringLiteral("Nicht speichern"));
        trigger("mnuEditLeihvertraege");
        // Three dialogs: collection, editor and the save question.
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(noWrap.over > 0, "the picture does not lie over the text");
        QCOMPARE(placement, kxwp::Placement::PageWrap);
        QCOMPARE(wrapped.over, 0);
        QVERIFY(wrapped.left > 5 && wrapped.right > 5);
        QVERIFY(clicked.right() < pictureBox.left() && clicked.bottom() > pictureBox.top());
        QVERIFY(lineDown.right() < pictureBox.left());
        QVERIFY2(lineDown.top() > clicked.top() && lineDown.top() <= clicked.bottom() + 1,
                 qPrintable(QStringLiteral("%1 -> %2").arg(clicked.top()).arg(lineDown.top())));
        QCOMPARE(moved.over, 0);
        QVERIFY(moved.left > 5 && moved.right > 5);
    }

    // In the letterhead editor a right click on a picture opens the picture menu (not the format
    // menu); the chosen position is stored with the letterhead, and letters show the picture on
    // their first page.
    // "Leeren" leaves the word "Briefkopf" with the caret after it: what the user types next
    // follows the word. Nothing is stored ("Abbrechen").
    void letterheadClearedTypesAfterTheWord()
    {
        const QString stored = OptionsStore->ReadDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"),
                                                       QString());
        QString typed;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            auto *frm = qobject_cast<TfrmWPTextBriefkopf *>(d);
            // "Abbrechen" is clicked however the step ends, also after a failed QVERIFY.
            const auto cancel =
                qScopeGuard([d] { d->findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click(); });
            QVERIFY(frm);
            // Clearing leaves the word "Briefkopf" with the caret after it, so the typed text
            // joins it as "BriefkopfNeu".
            QTest::mouseClick(frm->findChild<QPushButton *>(QStringLiteral("btClear")), Qt::LeftButton);
            QTest::keyClicks(frm->findChild<kxwp::PageView *>(QStringLiteral("wpt")), QStringLiteral("Neu"));
            typed = frm->Document().body()->toPlainText();
        });
        trigger("mnuEditFormularKopf");
        QCOMPARE(script.count(), 1);
        QCOMPARE(typed, QStringLiteral("BriefkopfNeu"));
        QCOMPARE(OptionsStore->ReadDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"), QString()),
                 stored);
    }

    void letterheadEditorOpensThePictureMenu()
    {
        const QString kat = QStringLiteral("BRIEFKOPF-WPT");
        const QString name = QStringLiteral("Standardkopf");
        const QString before = OptionsStore->ReadDBBLB(kat, name, QString());
        const bool own = ProgDataDB().EigenerFormularkopf;
        // The stored letterhead and the own-letterhead flag are written back when the test ends,
        // whatever the result.
        const auto restore = qScopeGuard([&] {
            OptionsStore->WriteDBBLB(kat, name, before);
            ProgDataDB().EigenerFormularkopf = own;
        });
        const QString png = WritePicture(m_out.filePath(QStringLiteral("Kopflogo.png")));
        QStringList items;
        bool formatMenuShown = true;
        kxwp::PageObject chosen;
        {
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                auto *frm = qobject_cast<TfrmWPTextBriefkopf *>(d);
                if (!frm) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                // "Speichern" is clicked when the step ends, also on early returns, so the chosen
                // position is stored.
                const auto save = qScopeGuard(
                    [frm] { frm->findChild<QPushButton *>(QStringLiteral("btSpeichern"))->click(); });
                frm->findChild<QCheckBox *>(QStringLiteral("cbEigenerFormularkopf"))->setChecked(true);
                frm->findChild<QPushButton *>(QStringLiteral("btClear"))->click();
                auto *popup = frm->findChild<TWPPicturePopup *>();
                // The popup asks for the picture through its AskOpenFile, which returns the PNG
                // written above.
                popup->AskOpenFile = [&](const QString &, const QString &) { return png; };
                auto *insert = frm->findChild<QMenu *>(QStringLiteral("pmnuBildEinfuegen"));
                // The insert menu's item is found by its text and triggered.
                for (QAction *a : insert->actions()) {
                    if (a->text() == QStringLiteral("frei verschiebbar auf Seite"))
                        a->trigger();
                }
                auto *view = frm->findChild<kxwp::PageView *>(QStringLiteral("wpt"));
                if (frm->Document().pageObjects.size() != 1)
                    return;
                // Item 5 of the picture menu gives wrapping on both sides on the page; the format
                // menu must not be visible at the same time.
                items = ChooseFromPictureMenu(frm, view, PictureCentre(view, 0), 5);
                formatMenuShown = frm->findChild<QMenu *>(QStringLiteral("pmnuFormat"))->isVisible();
                chosen = frm->Document().pageObjects.at(0);
            });
            trigger("mnuEditFormularKopf");
            QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
        }
        QCOMPARE(items.size(), 8);
        QVERIFY(!formatMenuShown);
        QCOMPARE(chosen.placement, kxwp::Placement::PageWrap);
        kxwp::Document stored;
        QString error;
        // The stored letterhead is native text, loaded from its UTF-8 bytes.
        QVERIFY2(kxwp::LoadDocument(stored, OptionsStore->ReadDBBLB(kat, name, QString()).toUtf8(), QString(),
                                    kxwp::FileFormat::Native, &error),
                 qPrintable(error));
        QCOMPARE(stored.pageObjects.size(), 1);
        QCOMPARE(stored.pageObjects.at(0).placement, kxwp::Placement::PageWrap);

        QList<kxwp::PageObject> inLetter;
        kxtest::DialogScript preview;
        preview.then([&](QWidget *d) {
            if (auto *frm = qobject_cast<TfrmQVWPTReportQY *>(d))
                inLetter = frm->Run().Document().pageObjects;
            qobject_cast<QDialog *>(d)->reject();
        });
        // A sample letter merged for user 1; its preview must carry the letterhead's picture on
        // page 1 with the chosen placement.
        TQVServices::Documents().ExecuteWPTReportQY(
            ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/Allgemeiner Elternbrief.tbv"),
            QStringLiteral("SELECT * FROM Benutzer WHERE ID = :ID"), {{QStringLiteral("ID"), 1}}, QString());
        QCOMPARE(preview.count(), 1);
        QCOMPARE(inLetter.size(), 1);
        QCOMPARE(inLetter.at(0).page, 1);
        QCOMPARE(inLetter.at(0).placement, kxwp::Placement::PageWrap);
    }
};

// The editors open as large as the screen of a school computer allows.
int main(int argc, char **argv)
{
    // The screen object is made before QApplication and lives until the tests have run.
    const kxtest::SchoolScreen screen;
    QApplication app(argc, argv);
    TestFormEditor test;
    // Sets the source path that QFINDTESTDATA uses; qExec then runs the test slots in declaration
    // order.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_formeditor.moc"
