// The page view: clicks and typing land where the user points at every zoom, Tab moves on to
// the next field, a click on a check box reaches the window, and the field under the mouse is
// reported.

#include "documents/qvwpt.h"
#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wppageview.h"
#include "wp/wpunits.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace kxwp;

namespace {

// The viewport point of a body position (the middle of the character's line, just after its
// left edge).
QPoint PointOf(PageView &view, int position)
{
    int page = 0;
    // The caret rectangle is in layout units of its page, and the call also gives back which page
    // that is.
    const QRectF caret = view.pageLayout()->caretRect(position, &page);
    const QRect r = view.pageRect(page);
    // Scale factors from layout units to viewport pixels, taken separately for each axis from the
    // page's pixel rectangle and its size in twips.
    const qreal scaleX = qreal(r.width()) / TwipsToLayout(view.document()->page.pageWidth());
    const qreal scaleY = qreal(r.height()) / TwipsToLayout(view.document()->page.pageHeight());
    // Moving 1.5 units past the caret's left edge puts the point inside the character itself and
    // not on its border with the one before.
    return QPoint(r.left() + qRound((caret.left() + 1.5) * scaleX),
                  r.top() + qRound(caret.center().y() * scaleY));
}

} // namespace

class TestPageView : public QObject
{
    Q_OBJECT

private slots:
    // Zoom levels below, at and above 100 %, so the mapping from point to position is checked at
    // each scale.
    void clickAndTypeAtEveryZoom_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("75 %") << 75;
        QTest::newRow("100 %") << 100;
        QTest::newRow("200 %") << 200;
    }

    void clickAndTypeAtEveryZoom()
    {
        QFETCH(int, zoom);
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Erste Zeile"));
        c.insertBlock();
        c.insertText(QStringLiteral("Liebe Familie Albers"));
        PageView view;
        view.resize(900, 700);
        view.setDocument(&doc);
        view.setZoomPercent(zoom);
        view.show();
        // The view must be shown and exposed before its viewport has real geometry for mouse
        // events.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextBlock second = doc.body()->begin().next();
        // Six characters in is just after "Liebe ", before "Familie".
        const int target = second.position() + 6; // before "Familie"
        // scroll the line into view first
        QTextCursor at(doc.body());
        at.setPosition(target);
        view.setTextCursor(at);
        // The cursor is moved back to the start, so the check that follows can only pass if the
        // click itself moved it.
        view.setTextCursor(QTextCursor(doc.body()));
        const QPoint p = PointOf(view, target);
        // The point has to lie inside the viewport, otherwise the click would miss; on failure the
        // message gives its coordinates.
        QVERIFY2(view.viewport()->rect().contains(p),
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // positionAt has to map the point back to the same position that PointOf started from.
        QCOMPARE(view.positionAt(p), target);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(view.textCursor().position(), target);
        QTest::keyClicks(&view, QStringLiteral("ganze "));
        QCOMPARE(second.text(), QStringLiteral("Liebe ganze Familie Albers"));
        // undo takes the typing back
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        // Only checks that the typed text is gone after undo, without saying how much of it undo
        // took back.
        QVERIFY2(doc.body()->begin().next().text() != QStringLiteral("Liebe ganze Familie Albers"),
                 qPrintable(doc.body()->begin().next().text()));
    }

    void tabMovesToTheNextFieldAndItalicIsNoTab()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Name: "));
        // Each field is inserted with its name and the text it shows.
        InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Albers"));
        c.insertText(QStringLiteral(" Klasse: "));
        InsertField(c, QStringLiteral("Klasse@schueler"), MergeFieldKind(), QStringLiteral("5a"));
        c.insertText(QStringLiteral(" Ende"));
        PageView view;
        view.resize(800, 600);
        view.setDocument(&doc);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setTextCursor(QTextCursor(doc.body()));
        const QList<FieldRange> fields = FindFields(doc.body());
        // Each Tab jumps to where the content of the next field starts, in document order.
        QTest::keyClick(&view, Qt::Key_Tab);
        QCOMPARE(view.textCursor().position(), fields.at(0).contentStart());
        QTest::keyClick(&view, Qt::Key_Tab);
        QCOMPARE(view.textCursor().position(), fields.at(1).contentStart());
        // after the last field Tab is a tab character
        QTextCursor end(doc.body());
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        // With no field after the cursor, Tab inserts a tab character at the end.
        QTest::keyClick(&view, Qt::Key_Tab);
        QVERIFY(doc.body()->toPlainText().endsWith(QStringLiteral("Ende\t")));
        // Ctrl+I makes italic and inserts nothing
        const QString before = doc.body()->toPlainText();
        QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClicks(&view, QStringLiteral("x"));
        QCOMPARE(doc.body()->toPlainText(), before + u'x');
        QVERIFY(doc.body()->lastBlock().begin() != doc.body()->lastBlock().end());
        QTextCursor last(doc.body());
        last.movePosition(QTextCursor::End);
        QVERIFY(last.charFormat().fontItalic());
    }

    void checkBoxClickAndHoveredField()
    {
        Document doc;
        // Installs the text object handlers that the check box object needs.
        WPTInstallTextObjects(doc);
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Ladegerät "));
        InsertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("false"),
                         QStringLiteral("[X]#[ ]"));
        c.insertText(QStringLiteral(" Name: "));
        InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Albers"));
        PageView view;
        view.resize(800, 600);
        view.setDocument(&doc);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<TextObjectInfo> clicked;
        // The callback records each click and toggles the check box on a left click.
        view.objectClicked = [&](const TextObjectInfo &o, Qt::MouseButton b) {
            clicked << o;
            return b == Qt::LeftButton && WPTToggleCheckObject(doc.body(), o);
        };
        const TextObjectInfo box = TextObjects(doc.body()).first();
        // Clicking on the box's own position has to reach the callback.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointOf(view, box.position));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().name, QStringLiteral("ANKREUZFELD"));
        // The toggle turned the parameter from "false" to "true".
        QCOMPARE(TextObjects(doc.body()).first().params, QStringLiteral("true"));
        QCOMPARE(view.textCursor().position(), 0); // the click went to the box, not the text

        // fieldHovered fires when the field under the mouse changes. Moving into the field reports
        // its name; moving onto plain text reports an empty name.
        QSignalSpy hovered(&view, &PageView::fieldHovered);
        const FieldRange f = FindFields(doc.body()).first();
        QTest::mouseMove(view.viewport(), PointOf(view, f.contentStart() + 2));
        QCOMPARE(hovered.size(), 1);
        QCOMPARE(hovered.first().first().toString(), QStringLiteral("Name@schueler"));
        QTest::mouseMove(view.viewport(), PointOf(view, 2));
        QCOMPARE(hovered.size(), 2);
        QCOMPARE(hovered.last().first().toString(), QString());
    }

    // Whole-page zoom is smaller than page-width zoom and makes the page's height fit. Page width
    // fills the viewport to within 50 pixels without going past it, and an explicit percentage
    // replaces either mode.
    void zoomModes()
    {
        Document doc;
        PageView view;
        view.resize(600, 500);
        view.setDocument(&doc);
        view.setZoomMode(PageView::ZoomMode::PageWidth);
        const int width = view.effectiveZoom();
        view.setZoomMode(PageView::ZoomMode::WholePage);
        const int whole = view.effectiveZoom();
        QVERIFY2(whole < width, qPrintable(QStringLiteral("%1 %2").arg(whole).arg(width)));
        QVERIFY(view.pageRect(0).height() <= view.viewport()->height());
        view.setZoomMode(PageView::ZoomMode::PageWidth);
        QVERIFY(view.pageRect(0).width() <= view.viewport()->width());
        QVERIFY(view.pageRect(0).width() > view.viewport()->width() - 50);
        view.setZoomPercent(100);
        QCOMPARE(view.effectiveZoom(), 100);
    }
};

QTEST_MAIN(TestPageView)
#include "tst_pageview.moc"
