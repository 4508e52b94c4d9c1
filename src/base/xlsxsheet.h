#pragma once
// A plain data sheet in an Excel workbook (.xlsx), written with libxlsxwriter: one workbook,
// one sheet, a heading row, typed cells (text, whole number, amount with two decimals, date),
// column widths and row heights in pixels.
//
// The file appears only when finish() succeeds: the workbook is written beside the target
// under a temporary name and then renamed over it, so a failed export never leaves a half
// written file and never destroys the file it was meant to replace. Errors come back as
// German texts for the caller's message; nothing is shown here.
//
//     TXlsxSheet sheet;
//     if (!sheet.create(fileName, "Titel")) return sheet.errorString();
//     sheet.writeHeadings({"ID", "Titel"});
//     sheet.writeInteger(1, 0, 17);
//     sheet.writeMoney(1, 1, Money::fromCents(1250));
//     if (!sheet.finish()) return sheet.errorString();
//
// Rows and columns count from 0 (row 0 is the heading row of writeHeadings).

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

struct lxw_workbook;

// workbook_close() of libxlsxwriter with the C locale's decimal point on this thread: the
// library prints numbers with printf, so under a German locale it would write "12,5" into
// the file. Every workbook of the program is closed through this. Returns the lxw_error.
int XlsxCloseWorkbook(lxw_workbook *workbook);

class TXlsxSheet
{
public:
    TXlsxSheet();
    ~TXlsxSheet(); // discards an unfinished workbook
    TXlsxSheet(const TXlsxSheet &) = delete;
    TXlsxSheet &operator=(const TXlsxSheet &) = delete;

    // Starts a workbook for fileName with one sheet of that name (at most 31 characters,
    // none of []:*?/\). False with errorString() when the sheet name is not allowed or the
    // workbook cannot be started.
    bool create(const QString &fileName, const QString &sheetName);
    bool isOpen() const;
    QString errorString() const;
    QString fileName() const;

    // Row 0: the headings, bold, from column 0 on.
    bool writeHeadings(const QStringList &headings);
    // Widths and heights in screen pixels.
    bool setColumnWidthPixels(int firstColumn, int lastColumn, int pixels);
    bool setRowHeightPixels(int row, int pixels);

    // Cells. An empty text or a null date writes nothing (the cell stays empty). Texts longer
    // than a cell can hold (32767 characters) are cut.
    bool writeText(int row, int column, const QString &text);
    // A whole number, shown without decimals.
    bool writeInteger(int row, int column, qint64 value);
    // An amount, shown with two decimals. The file keeps binary floating-point numbers: the
    // cell holds the one nearest to the amount, which a spreadsheet shows (with its 15
    // significant digits) as exactly the amount.
    bool writeMoney(int row, int column, Money value);
    // A date cell shown as "dd.mm.yyyy"; a date before 1900 or after 9999, which the file format
    // cannot hold as a date, is written as the text "dd.mm.yyyy".
    bool writeDate(int row, int column, const QDate &date);

    // Writes the workbook and puts it in place of fileName. False with errorString() when a
    // cell could not be written before or the file cannot be written; the target is then
    // unchanged. The object is closed afterwards either way.
    bool finish();
    // Discards the workbook; the target stays as it was.
    void abort();

private:
    struct Private;
    std::unique_ptr<Private> p;
    bool cellError(int row, int column, int code);
};
