/*
 * Builds shared test data for the word-processor tests: PNG bytes of one solid colour, the first
 * differing line of two saved documents, the first top-level table of a text document, and a
 * document that uses each element the save format writes. BuildFullDocument works through one
 * QTextCursor on the body, so each paragraph, list item and table follows the one before. It
 * leaves the table by placing a second cursor just behind it, then fills the header and footer
 * parts. Tests save and reload this document and then find its elements by their order in the
 * body.
 */
#include "support_wp.h"

#include "wp/wpfields.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

using namespace kxwp;

namespace kxwptest {

// Fills an RGB32 image with the colour and encodes it as PNG into an in-memory buffer; the
// header's default size is 8 x 6 pixels.
QByteArray PngBytes(const QColor &color, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

QString FirstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    for (qsizetype i = 0; i < qMax(la.size(), lb.size()); ++i) {
        if (la.value(i) != lb.value(i))
            return QStringLiteral("line %1:\n  %2\n  %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(la.value(i)), QString::fromUtf8(lb.value(i)));
    }
    return QString();
}

QTextTable *FirstTable(QTextDocument *doc)
{
    // Looks only at direct children of the root frame, so a table nested in a cell is never
    // returned. In BuildFullDocument the result is the 3 x 3 table.
    for (QTextFrame *f : doc->rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    }
    return nullptr;
}

void BuildFullDocument(Document &doc)
{
    doc.page.landscape = false;
    doc.page.marginLeft = 1418;
    doc.page.marginTop = 851;
    doc.page.headerMargin = 425;
    doc.avoidWidows = true;
    doc.setVariable(QStringLiteral("FLZMK"), QStringLiteral("10,5;21"));
    doc.setVariable(QStringLiteral("Vorschrift"), QStringLiteral("Nur für den Dienstgebrauch"));
    const QString logo = doc.addImage(PngBytes(Qt::red));
    QVERIFY(!logo.isEmpty());
    doc.pageObjects << PageObject{logo, 1, 567, 567, 1134, 850, true};

    QTextCursor c(doc.body());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    bold.setFontFamilies({QStringLiteral("Arial")});
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(120);
    // A custom block property; the reload test checks that it is still set on the title.
    centred.setProperty(PropKeepWithNext, true);
    c.setBlockFormat(centred);
    c.insertText(QStringLiteral("Leihvertrag  mit  Blanks "), bold);

    QTextBlockFormat tabs;
    // A left tab at 2835, and a delimiter tab at 8000 that lines the following text up on its
    // comma, as with "12,50".
    tabs.setTabPositions({QTextOption::Tab(2835, QTextOption::LeftTab),
                          QTextOption::Tab(8000, QTextOption::DelimiterTab, u',')});
    tabs.setProperty(PropHyphenate, true);
    tabs.setProperty(PropBorderWidth, 15);
    c.insertBlock(tabs, QTextCharFormat());
    c.insertText(QStringLiteral("Name:\t"));
    // A merge field with the preset content "Muster", which FieldText reports after reloading.
    InsertField(c, QStringLiteral("Name@schueler"), MergeFieldKind(), QStringLiteral("Muster"));
    c.insertText(QStringLiteral("\t12,50"));
    // A line separator breaks the line inside the same paragraph, so the reload test finds it in
    // this block's text.
    c.insertText(QString(QChar::LineSeparator));
    QTextCharFormat link;
    link.setAnchor(true);
    // The link target holds commas and double quotes, which must come back unchanged after
    // reloading.
    link.setAnchorHref(QStringLiteral("Hallo,Tach,\"Moin Moin\""));
    link.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("Guten Tag"), link);
    c.setCharFormat(QTextCharFormat());
    // An en dash, umlauts, guillemets and the markup characters &, < and >, which the saved text
    // must keep literally.
    c.insertText(QStringLiteral(" – Äußerst «übel» & <sicher>"));

    QTextBlockFormat list;
    c.insertBlock(list, QTextCharFormat());
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDecimal);
    // createList makes the current block the first item. The block inserted after it joins the
    // same list, which the reload test checks.
    c.createList(lf);
    c.insertText(QStringLiteral("erster Punkt "));
    InsertTextObject(c, QStringLiteral("CHECKBOX"), QStringLiteral("true"));
    InsertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("false"), QStringLiteral("[X]#[ ]"));
    InsertTextObject(c, QStringLiteral("FORMCHECKBOX"));
    // position() - 1 is the FORMCHECKBOX object just inserted, so that object is the one marked
    // checked.
    SetTextObjectChecked(doc.body(), c.position() - 1, true);
    c.insertBlock();
    c.insertText(QStringLiteral("zweiter Punkt"));
    QTextImageFormat img;
    // Refers to the picture by the name addImage returned, so the page object and this inline
    // picture share one stored image.
    img.setName(logo);
    img.setWidth(300);
    img.setHeight(225);
    c.insertImage(img);

    QTextBlockFormat plain;
    // A new block would stay in the list. It is set plain and removed from the list so the table
    // follows an ordinary paragraph.
    c.insertBlock(plain, QTextCharFormat());
    c.setBlockFormat(plain);
    if (c.currentList())
        c.currentList()->remove(c.block());
    QTextTableFormat tf;
    tf.setBorder(10);
    tf.setCellPadding(40);
    tf.setCellSpacing(0);
    tf.setHeaderRowCount(1);
    tf.setAlignment(Qt::AlignHCenter);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 567),
                                  QTextLength(QTextLength::FixedLength, 4000),
                                  QTextLength(QTextLength::PercentageLength, 20)});
    QTextTable *table = c.insertTable(3, 3, tf);
    // Merges the 2 x 2 block of rows 1-2 and columns 1-2, so cell (1, 1) reports a row span and a
    // column span of 2.
    table->mergeCells(1, 1, 2, 2);
    QTextTableCell head = table->cellAt(0, 0);
    QTextTableCellFormat hf = head.format().toTableCellFormat();
    hf.setBackground(QColor(204, 204, 204));
    hf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    hf.setTopBorder(15);
    hf.setTopBorderBrush(QColor(Qt::black));
    // Custom row and cell properties on the header cell; the reload test reads back the exact row
    // height of 454.
    hf.setProperty(PropRowExactHeight, 454);
    hf.setProperty(PropRowMinHeight, 300);
    hf.setProperty(PropCellWidth, 567);
    head.setFormat(hf);
    head.firstCursorPosition().insertText(QStringLiteral("Nr."));
    QTextCursor merged = table->cellAt(1, 1).firstCursorPosition();
    merged.insertText(QStringLiteral("verbunden"));
    QTextCursor inner = table->cellAt(2, 0).firstCursorPosition();
    // A 1 x 2 table nested in cell (2, 0), so that cell is not empty after reloading.
    QTextTable *nested = inner.insertTable(1, 2);
    nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("innen"));

    QTextCursor after(doc.body());
    // One past the table's last position is the start of the paragraph Qt keeps after the table
    // frame; it becomes "Seite 2".
    after.setPosition(table->lastPosition() + 1);
    QTextBlockFormat pageBreak;
    pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // A line height of 150 percent, together with a page break before the paragraph.
    pageBreak.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    pageBreak.setProperty(PropKeepTogether, true);
    after.setBlockFormat(pageBreak);
    after.insertText(QStringLiteral("Seite 2"));

    // Only the first header, the header and the footer are created; the first footer stays absent,
    // which the reload test relies on.
    QTextCursor h(doc.ensurePart(Part::FirstHeader));
    h.insertText(QStringLiteral("Musterschule – Kopf der ersten Seite"));
    QTextCursor h2(doc.ensurePart(Part::Header));
    h2.insertText(QStringLiteral("Seite "));
    InsertTextObject(h2, QStringLiteral("PAGE"));
    QTextCursor f(doc.ensurePart(Part::Footer));
    InsertField(f, QStringLiteral("Schulname1@schule"));
}

} // namespace kxwptest
