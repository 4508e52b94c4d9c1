/*
 * Turns a QTableWidget into a printable A4 page. GridContents copies its headers, cells and
 * alignments, GridPrintHtml writes them as an escaped HTML table, and PrintGrid lays that out in a
 * QTextDocument and shows a print preview. The preview's own pages and the real printout are both
 * painted from the same document, but only the printout goes through a TQVPrintSystemJob.
 */
#include "catalog/gridprint.h"

#include "ui/printsystem.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

namespace {

QString alignOf(int a)
{
    // Right is tested before centre, so a value carrying both prints right; anything else, justify
    // included, prints left.
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

QString cellHtml(const QString &text)
{
    // Escaping comes first so the inserted <br> stays markup; "a\r\nb" becomes "a<br>b".
    return text.toHtmlEscaped().replace(u'\r', QString()).replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

QString GridPrintHtml(const QString &title, const QStringList &headers, const QList<QStringList> &rows,
                      const QList<int> &alignments)
{
    QString html = QStringLiteral("<html><body style=\"font-family: Arial; font-size: 9pt;\"><h3>") +
                   title.toHtmlEscaped() +
                   QStringLiteral("</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    // The header count fixes the columns: a short row gets empty cells, extra cells are dropped,
    // and a missing alignment means left.
    for (int c = 0; c < headers.size(); ++c)
        html += QStringLiteral("<th align=\"") + alignOf(alignments.value(c, Qt::AlignLeft)) + QStringLiteral("\">") +
                cellHtml(headers.at(c)) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < headers.size(); ++c)
            html += QStringLiteral("<td align=\"") + alignOf(alignments.value(c, Qt::AlignLeft)) + QStringLiteral("\">") +
                    cellHtml(row.value(c)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

void GridContents(const QTableWidget &grid, QStringList *headers, QList<QStringList> *rows, QList<int> *alignments)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QTableWidgetItem *h = grid.horizontalHeaderItem(c);
        headers->append(h ? h->text() : QString());
        int align = Qt::AlignLeft;
        // A column takes the alignment of its first existing item from the top; a column without
        // items stays left.
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (const QTableWidgetItem *i = grid.item(r, c)) {
                align = i->textAlignment();
                break;
            }
        }
        alignments->append(align);
    }
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem *i = grid.item(r, c);
            cells << (i ? i->text() : QString());
        }
        rows->append(cells);
    }
}

void PrintGrid(QWidget *owner, const QString &title, const QTableWidget &grid)
{
    QStringList headers;
    QList<QStringList> rows;
    QList<int> alignments;
    GridContents(grid, &headers, &rows, &alignments);
    QTextDocument doc;
    doc.setHtml(GridPrintHtml(title, headers, rows, alignments));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, owner);
    preview.setWindowTitle(title);
    // doc and preview are captured by reference; this holds because exec below blocks until the
    // preview is closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&doc, &preview, title](QPrinter *p) {
        // the preview's own pages are painted as pictures; everything else is the printout
        if (p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture) {
            doc.print(p);
            return;
        }
        const QString what = QStringLiteral("Die Liste");
        // ready is asked before anything is printed and submit after; a false from either shows
        // the error through ShowPrintFailure.
        TQVPrintSystemJob job(*p);
        QString error;
        if (!job.ready(what, &error)) {
            ShowPrintFailure(&preview, title, error);
            return;
        }
        doc.print(p);
        if (!job.submit(what, &error))
            ShowPrintFailure(&preview, title, error);
    });
    preview.exec();
}
