// A table cell with a width of its own: its row's borders move as laid out, the other rows keep
// theirs, the text stays in its cells, one undo step returns the old table, and the rows' own
// borders survive our format and RTF; an RTF whose rows have different cell borders reads as such.

#include "wp/wpdocument.h"
#include "wp/wpformat.h"
#include "wp/wprtf.h"
#include "wp/wptablegrid.h"
#include "wp/wpunits.h"
#include "support_wp.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;
using namespace kxwptest;

namespace {

using Borders = QList<QList<int>>; // per row: the right borders of its cells, layout units

QString CellName(int row, int column)
{
    return QString(QChar(u'A' + 3 * row + column));
}

// A table of `rows` × 3 cells, 100 units each, without padding, spacing or border, so the laid-out
// boxes meet the borders exactly; short cell texts "A" … so no text widens a column.
QTextTable *MakeTable(Document &doc, int rows = 3)
{
    QTextCursor c(doc.body());
    QTextTableFormat tf;
    tf.setCellPadding(0);
    tf.setCellSpacing(0);
    tf.setBorder(0);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 100),
                                  QTextLength(QTextLength::FixedLength, 100)});
    QTextTable *t = c.insertTable(rows, 3, tf);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < 3; ++k)
            t->cellAt(r, k).firstCursorPosition().insertText(CellName(r, k));
    }
    return t;
}

// The right borders of each row's cells as the document lays them out, relative to the table.
Borders DrawnBorders(QTextTable *t)
{
    QTextDocument *doc = t->document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal left = layout->blockBoundingRect(doc->findBlock(t->cellAt(0, 0).firstPosition())).left();
    Borders out;
    for (int r = 0; r < t->rows(); ++r) {
        QList<int> row;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.column() != c)
                continue;
            const QRectF box = layout->blockBoundingRect(doc->findBlock(cell.firstPosition()));
            row << qRound(box.right() - left);
        }
        out << row;
    }
    return out;
}

QStringList RowTexts(QTextTable *t, int r)
{
    QStringList out;
    for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        if (cell.column() != c)
            continue;
        QTextCursor cc = cell.firstCursorPosition();
        cc.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        out << cc.selectedText().replace(QChar::ParagraphSeparator, u'|');
    }
    return out;
}

const QList<int> kEven{100, 200, 300};

} // namespace

class TestWpTableGrid : public QObject
{
    Q_OBJECT

private slots:
    void oneCellWidth_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<Borders>("borders");
        QTest::addColumn<int>("gridColumns");

        QTest::newRow("wider into the neighbour") << 0 << 150.0 << Borders{kEven, {150, 200, 300}, kEven} << 4;
        QTest::newRow("narrower") << 0 << 60.0 << Borders{kEven, {60, 200, 300}, kEven} << 4;
        QTest::newRow("middle cell") << 1 << 50.0 << Borders{kEven, {100, 150, 300}, kEven} << 4;
        QTest::newRow("onto another row's border") << 0 << 200.0 << Borders{kEven, {160, 200, 300}, kEven} << 4;
        QTest::newRow("past the neighbour stops before its end")
            << 0 << 290.0 << Borders{kEven, {160, 200, 300}, kEven} << 4;
        QTest::newRow("close to its own border stays") << 0 << 101.0 << Borders{kEven, kEven, kEven} << 3;
        QTest::newRow("not below the least width") << 1 << 5.0 << Borders{kEven, {100, 140, 300}, kEven} << 4;
        QTest::newRow("last cell moves the table's edge")
            << 2 << 150.0 << Borders{{100, 200, 350}, {100, 200, 350}, {100, 200, 350}} << 3;
    }

    void oneCellWidth()
    {
        QFETCH(int, column);
        QFETCH(qreal, width);
        QFETCH(Borders, borders);
        QFETCH(int, gridColumns);
        Document doc;
        QTextTable *t = MakeTable(doc);
        QVERIFY(SetCellWidth(t, 1, column, width, 40));
        QCOMPARE(DrawnBorders(t), borders);
        QCOMPARE(t->columns(), gridColumns);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(RowTexts(t, r), (QStringList{CellName(r, 0), CellName(r, 1), CellName(r, 2)}));
        // the cell remembers what it got
        const int drawn = borders.at(1).at(column) - (column ? borders.at(1).at(column - 1) : 0);
        int c = 0;
        for (int k = 0; k < column; ++k)
            c = t->cellAt(1, c).column() + t->cellAt(1, c).columnSpan();
        QCOMPARE(t->cellAt(1, c).format().intProperty(PropCellWidth), qRound(LayoutToTwips(drawn)));
    }

    void bordersComeAndGo()
    {
        // two rows get borders of their own, then one goes back: no grid column is left over
        Document doc;
        QTextTable *t = MakeTable(doc);
        QVERIFY(SetCellWidth(t, 0, 0, 150, 40));
        QVERIFY(SetCellWidth(t, 2, 1, 60, 40));
        QCOMPARE(DrawnBorders(t), (Borders{{150, 200, 300}, kEven, {100, 160, 300}}));
        QCOMPARE(t->columns(), 5);
        QVERIFY(SetCellWidth(t, 0, 0, 100, 40));
        QCOMPARE(DrawnBorders(t), (Borders{kEven, kEven, {100, 160, 300}}));
        QCOMPARE(t->columns(), 4);
        QVERIFY(SetCellWidth(t, 2, 1, 100, 40));
        QCOMPARE(t->columns(), 3);
        QCOMPARE(t->format().columnWidthConstraints().size(), 3);
        QCOMPARE(DrawnBorders(t), (Borders{kEven, kEven, kEven}));
    }

    void formatsTravelWithTheText()
    {
        // the neighbour's paragraphs, its first one's alignment and bold type, its background and
        // an empty cell's paragraph format stay with their cells
        Document doc;
        QTextTable *t = MakeTable(doc);
        QTextCursor n = t->cellAt(1, 1).firstCursorPosition();
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        n.setBlockFormat(right);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        n.setBlockCharFormat(bold);
        n.movePosition(QTextCursor::EndOfBlock);
        n.insertBlock();
        n.insertText(QStringLiteral("zweite"));
        QTextTableCellFormat yellow = t->cellAt(1, 1).format().toTableCellFormat();
        yellow.setBackground(Qt::yellow);
        t->cellAt(1, 1).setFormat(yellow);
        QTextCursor empty = t->cellAt(1, 0).firstCursorPosition();
        empty.setPosition(t->cellAt(1, 0).lastPosition(), QTextCursor::KeepAnchor);
        empty.removeSelectedText();
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        empty.setBlockFormat(centred);

        for (qreal width : {150.0, 40.0}) {
            QVERIFY(SetCellWidth(t, 1, 0, width, 40));
            QCOMPARE(RowTexts(t, 1), (QStringList{QString(), QStringLiteral("E|zweite"), QStringLiteral("F")}));
            const QTextTableCell first = t->cellAt(1, 0);
            QCOMPARE(first.firstPosition(), first.lastPosition());
            QCOMPARE(first.firstCursorPosition().blockFormat().alignment(), Qt::AlignHCenter);
            QCOMPARE(first.format().intProperty(PropCellWidth), qRound(LayoutToTwips(width)));
            const QTextTableCell moved = t->cellAt(1, first.columnSpan());
            const QTextBlock b = doc.body()->findBlock(moved.firstPosition());
            QCOMPARE(b.blockFormat().alignment(), Qt::AlignRight);
            QCOMPARE(b.charFormat().fontWeight(), int(QFont::Bold));
            QCOMPARE(moved.format().background().color(), QColor(Qt::yellow));
        }
    }

    void cellsSpanningRows()
    {
        // a cell over two rows moves its border in both; the neighbours of both rows follow
        Document doc;
        QTextTable *t = MakeTable(doc);
        t->mergeCells(0, 0, 2, 1);
        QVERIFY(SetCellWidth(t, 1, 0, 150, 40));
        QCOMPARE(DrawnBorders(t), (Borders{{150, 200, 300}, {150, 200, 300}, kEven}));
        QCOMPARE(t->cellAt(0, 0).rowSpan(), 2);
        QCOMPARE(RowTexts(t, 1), (QStringList{QStringLiteral("A|D"), QStringLiteral("E"), QStringLiteral("F")}));
        // a neighbour reaching into a row the cell does not: nothing changes
        Document other;
        QTextTable *u = MakeTable(other);
        u->mergeCells(0, 1, 2, 1);
        const QByteArray before = SaveNative(other);
        QVERIFY(!SetCellWidth(u, 1, 0, 150, 40));
        QCOMPARE(SaveNative(other), before);
    }

    void oneUndoStepReturnsTheOldTable()
    {
        Document doc;
        QTextTable *t = MakeTable(doc);
        const QByteArray before = SaveNative(doc);
        QTextCursor edit(doc.body());
        edit.beginEditBlock();
        QVERIFY(SetCellWidth(t, 1, 0, 150, 40));
        edit.endEditBlock();
        QVERIFY(SaveNative(doc) != before);
        doc.body()->undo();
        QVERIFY2(SaveNative(doc) == before, qPrintable(FirstDifference(before, SaveNative(doc))));
        QCOMPARE(DrawnBorders(FirstTable(doc.body())), (Borders{kEven, kEven, kEven}));
    }

    void ownBordersSurviveSaving_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("ours") << QStringLiteral("Brief.tbv");
        QTest::newRow("rtf") << QStringLiteral("Brief.rtf");
    }

    void ownBordersSurviveSaving()
    {
        QFETCH(QString, fileName);
        Document doc;
        QTextTable *t = MakeTable(doc);
        QVERIFY(SetCellWidth(t, 0, 0, 150, 40));
        QVERIFY(SetCellWidth(t, 2, 1, 50, 40));
        const Borders borders = DrawnBorders(t);
        const bool rtf = fileName.endsWith(QStringLiteral(".rtf"));
        const QByteArray bytes = rtf ? SaveRtf(doc) : SaveNative(doc);
        if (rtf) {
            // each row defines its own three cells, as office programs expect, none merged
            const QList<QByteArray> rows = bytes.split('\n');
            int defined = 0;
            for (const QByteArray &line : rows) {
                if (line.startsWith("\\trowd"))
                    ++defined;
            }
            QCOMPARE(defined, 3);
            QCOMPARE(bytes.count("\\cellx"), 9);
            QVERIFY(!bytes.contains("\\clmrg") && !bytes.contains("\\clmgf"));
        }
        Document again;
        QString error;
        QVERIFY2(LoadDocument(again, bytes, fileName, FileFormat::Auto, &error), qPrintable(error));
        QTextTable *u = FirstTable(again.body());
        QVERIFY(u);
        QCOMPARE(DrawnBorders(u), borders);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(RowTexts(u, r), RowTexts(t, r));
        QCOMPARE(u->cellAt(0, 0).format().intProperty(PropCellWidth), t->cellAt(0, 0).format().intProperty(PropCellWidth));
        const QByteArray second = rtf ? SaveRtf(again) : SaveNative(again);
        QVERIFY2(second == bytes, qPrintable(FirstDifference(bytes, second)));
    }

    void earlierFilesShowTheCellsOwnWidth_data()
    {
        ownBordersSurviveSaving_data();
    }

    void earlierFilesShowTheCellsOwnWidth()
    {
        // earlier versions only noted a cell's own width and kept the columns; such a file shows
        // the width now, except for a row's last cell, which keeps the table's edge
        QFETCH(QString, fileName);
        Document doc;
        QTextTable *t = MakeTable(doc);
        for (const auto &[row, column, width] : {std::tuple{1, 0, 150}, std::tuple{2, 2, 50}}) {
            QTextTableCellFormat cf = t->cellAt(row, column).format().toTableCellFormat();
            cf.setProperty(PropCellWidth, qRound(LayoutToTwips(width)));
            t->cellAt(row, column).setFormat(cf);
        }
        const QByteArray bytes = fileName.endsWith(QStringLiteral(".rtf")) ? SaveRtf(doc) : SaveNative(doc);
        Document again;
        QString error;
        QVERIFY2(LoadDocument(again, bytes, fileName, FileFormat::Auto, &error), qPrintable(error));
        QTextTable *u = FirstTable(again.body());
        QVERIFY(u);
        QCOMPARE(DrawnBorders(u), (Borders{kEven, {150, 200, 300}, kEven}));
        QCOMPARE(RowTexts(u, 1), (QStringList{QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")}));
    }

    void rtfRowsWithTheirOwnBorders()
    {
        // an office program writes each row's own \cellx: 2 + 3 cells, both rows end alike
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
                               "\\trowd\\trgaph0\\cellx1440\\cellx5760\r\n"
                               "\\pard\\intbl A\\cell B\\cell\\row\r\n"
                               "\\trowd\\trgaph0\\cellx2880\\cellx4320\\cellx5760\r\n"
                               "\\pard\\intbl C\\cell D\\cell E\\cell\\row\r\n"
                               "\\pard\\par}";
        Document doc;
        QString error;
        QVERIFY2(LoadRtf(doc, rtf, &error), qPrintable(error));
        QTextTable *t = FirstTable(doc.body());
        QVERIFY(t);
        QCOMPARE(t->rows(), 2);
        QCOMPARE(RowTexts(t, 0), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(RowTexts(t, 1), (QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")}));
        const QList<qreal> grid = GridColumnWidths(t);
        QList<int> edges{0};
        qreal x = 0;
        for (qreal w : grid) {
            x += w;
            edges << qRound(LayoutToTwips(x));
        }
        // each row's cells end at its own borders
        auto rowEdges = [&](int r) {
            QList<int> out;
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (cell.column() == c)
                    out << edges.at(c + cell.columnSpan());
            }
            return out;
        };
        QCOMPARE(rowEdges(0), (QList<int>{1440, 5760}));
        QCOMPARE(rowEdges(1), (QList<int>{2880, 4320, 5760}));
    }
};

QTEST_MAIN(TestWpTableGrid)
#include "tst_wptablegrid.moc"
