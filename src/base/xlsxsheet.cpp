#include "base/xlsxsheet.h"

#include "base/errortexts.h"

#include "base/filewriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

constexpr int kMaxTextLength = 32767; // characters a cell can hold
const char *const kMoneyFormat = "#,##0.00";
const char *const kIntegerFormat = "0";
const char *const kDateFormat = "dd.mm.yyyy";

// The library prints numbers with the C runtime's printf, whose decimal point follows the
// process locale (a German desktop would write "12,5" into the file, which spreadsheet
// programs then refuse). The workbook is therefore written with the C locale's numbers on
// this thread; the process locale is left alone.
class CNumericLocale
{
public:
    CNumericLocale()
    {
        m_c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_c = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};

} // namespace

int XlsxCloseWorkbook(lxw_workbook *workbook)
{
    CNumericLocale c;
    return workbook_close(workbook);
}

struct TXlsxSheet::Private
{
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *heading = nullptr;
    lxw_format *money = nullptr;
    lxw_format *integer = nullptr;
    lxw_format *date = nullptr;
    QString fileName;
    std::unique_ptr<TQVFileWriter> staged; // the file the library writes, put in place at the end
    QString error;
    QMap<int, int> columnPixels;

    void release()
    {
        if (workbook)
            lxw_workbook_free(workbook);
        workbook = nullptr;
        sheet = nullptr;
        staged.reset(); // an unfinished workbook goes, an older file stays
        columnPixels.clear();
    }
};

TXlsxSheet::TXlsxSheet() : p(std::make_unique<Private>()) {}

TXlsxSheet::~TXlsxSheet()
{
    p->release();
}

bool TXlsxSheet::create(const QString &fileName, const QString &sheetName)
{
    p->release();
    p->error.clear();
    p->fileName = fileName;
    const QFileInfo target(fileName);
    auto fail = [this](const QString &why) {
        p->error = QStringLiteral("Die Excel-Datei \"%1\" kann nicht geschrieben werden: %2")
                       .arg(QDir::toNativeSeparators(p->fileName), why);
        p->release();
        return false;
    };
    if (fileName.isEmpty() || target.fileName().isEmpty())
        return fail(QStringLiteral("Es wurde kein Dateiname angegeben."));
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("Der Ordner existiert nicht."));
    if (target.isDir())
        return fail(QStringLiteral("Unter diesem Namen gibt es einen Ordner."));
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (sheetName.isEmpty() || sheetName.size() > 31 ||
        std::any_of(sheetName.cbegin(), sheetName.cend(), [](QChar c) { return forbidden.contains(c); }))
        return fail(QStringLiteral("Der Tabellenname \"%1\" ist nicht zulässig.").arg(sheetName));

    // The workbook is written beside the target under a name of its own and put in place at the end.
    p->staged = std::make_unique<TQVFileWriter>(fileName);
    if (!p->staged->create()) {
        const QString why = p->staged->errorText();
        p->release();
        p->error = why;
        return false;
    }
    const QByteArray path = QFile::encodeName(p->staged->tempFileName());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    p->workbook = workbook_new_opt(path.constData(), &options);
    if (!p->workbook) {
        return fail(QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden."));
    }
    const QByteArray name = sheetName.toUtf8();
    p->sheet = workbook_add_worksheet(p->workbook, name.constData());
    if (!p->sheet)
        return fail(QStringLiteral("Das Tabellenblatt kann nicht angelegt werden."));

    p->heading = workbook_add_format(p->workbook);
    format_set_bold(p->heading);
    p->money = workbook_add_format(p->workbook);
    format_set_num_format(p->money, kMoneyFormat);
    p->integer = workbook_add_format(p->workbook);
    format_set_num_format(p->integer, kIntegerFormat);
    p->date = workbook_add_format(p->workbook);
    format_set_num_format(p->date, kDateFormat);
    return true;
}

bool TXlsxSheet::isOpen() const
{
    return p->workbook != nullptr;
}

QString TXlsxSheet::errorString() const
{
    return p->error;
}

QString TXlsxSheet::fileName() const
{
    return p->fileName;
}

bool TXlsxSheet::cellError(int row, int column, int code)
{
    if (code == LXW_NO_ERROR)
        return true;
    if (p->error.isEmpty())
        p->error = QStringLiteral("Die Zelle in Zeile %1, Spalte %2 kann nicht geschrieben werden: %3")
                       .arg(row + 1)
                       .arg(column + 1)
                       .arg(XlsxFailureText(code));
    return false;
}

bool TXlsxSheet::writeHeadings(const QStringList &headings)
{
    bool ok = true;
    for (int c = 0; c < headings.size(); ++c) {
        if (headings.at(c).isEmpty())
            continue;
        if (!isOpen())
            return false;
        const QByteArray utf8 = headings.at(c).toUtf8();
        ok = cellError(0, c,
                       worksheet_write_string(p->sheet, 0, lxw_col_t(c), utf8.constData(), p->heading)) &&
             ok;
    }
    return ok;
}

bool TXlsxSheet::setColumnWidthPixels(int firstColumn, int lastColumn, int pixels)
{
    if (!isOpen() || firstColumn < 0 || lastColumn < firstColumn || lastColumn >= LXW_COL_MAX || pixels < 0)
        return false;
    // Kept per column and set one column at a time at the end: overlapping column ranges
    // would give a sheet that spreadsheet programs call damaged.
    for (int c = firstColumn; c <= lastColumn; ++c)
        p->columnPixels.insert(c, pixels);
    return true;
}

bool TXlsxSheet::setRowHeightPixels(int row, int pixels)
{
    if (!isOpen() || pixels < 0)
        return false;
    return cellError(row, 0, worksheet_set_row_pixels(p->sheet, lxw_row_t(row), uint32_t(pixels), nullptr));
}

bool TXlsxSheet::writeText(int row, int column, const QString &text)
{
    if (!isOpen() || row < 0 || column < 0)
        return false;
    if (text.isEmpty())
        return true;
    const QByteArray utf8 = (text.size() > kMaxTextLength ? text.left(kMaxTextLength) : text).toUtf8();
    return cellError(
        row, column,
        worksheet_write_string(p->sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr));
}

bool TXlsxSheet::writeInteger(int row, int column, qint64 value)
{
    if (!isOpen() || row < 0 || column < 0)
        return false;
    // Whole numbers up to 2^53 are exact in the file's number type.
    return cellError(
        row, column,
        worksheet_write_number(p->sheet, lxw_row_t(row), lxw_col_t(column), double(value), p->integer));
}

bool TXlsxSheet::writeMoney(int row, int column, Money value)
{
    if (!isOpen() || row < 0 || column < 0)
        return false;
    // The file stores numbers as binary floating point: the exact decimal text is turned into
    // the nearest such number here, at the file's edge, and nowhere else.
    bool ok = false;
    const double number = value.toPlainString(Money::Decimals).toDouble(&ok);
    if (!ok)
        return cellError(row, column, LXW_ERROR_PARAMETER_VALIDATION);
    return cellError(row, column,
                     worksheet_write_number(p->sheet, lxw_row_t(row), lxw_col_t(column), number, p->money));
}

bool TXlsxSheet::writeDate(int row, int column, const QDate &date)
{
    if (!isOpen() || row < 0 || column < 0)
        return false;
    if (date.isNull())
        return true;
    // The file format counts days from 1900: other dates are written as their text.
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return writeText(row, column, date.toString(QStringLiteral("dd.MM.yyyy")));
    lxw_datetime dt = {date.year(), date.month(), date.day(), 0, 0, 0.0};
    return cellError(row, column,
                     worksheet_write_datetime(p->sheet, lxw_row_t(row), lxw_col_t(column), &dt, p->date));
}

bool TXlsxSheet::finish()
{
    if (!isOpen()) {
        if (p->error.isEmpty())
            p->error = QStringLiteral("Die Excel-Datei ist nicht geöffnet.");
        return false;
    }
    auto fail = [this](const QString &why) {
        const QString cause = p->error.isEmpty() ? why : p->error;
        p->error = QStringLiteral("Die Excel-Datei \"%1\" kann nicht geschrieben werden: %2")
                       .arg(QDir::toNativeSeparators(p->fileName), cause);
        p->release();
        return false;
    };
    if (!p->error.isEmpty())
        return fail(p->error);
    for (auto it = p->columnPixels.cbegin(); it != p->columnPixels.cend(); ++it) {
        const lxw_error rc = worksheet_set_column_pixels(p->sheet, lxw_col_t(it.key()), lxw_col_t(it.key()),
                                                         uint32_t(it.value()), nullptr);
        if (rc != LXW_NO_ERROR)
            return fail(XlsxFailureText(rc));
    }
    lxw_workbook *wb = p->workbook;
    p->workbook = nullptr; // closing frees it, whatever the result
    p->sheet = nullptr;
    errno = 0;
    const int rc = XlsxCloseWorkbook(wb);
    if (rc != LXW_NO_ERROR) // the library's text names its zip step only; the system says why
        return fail(XlsxFailureText(rc, errno, p->fileName));
    if (!p->staged->commit()) {
        const QString why = p->staged->errorText();
        p->release();
        p->error = why;
        return false;
    }
    p->release();
    return true;
}

void TXlsxSheet::abort()
{
    p->release();
}
