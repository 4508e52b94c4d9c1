// Numbers of spreadsheet cells read as an office program in a German locale shows them with the
// cell's number format: a post code formatted "00000" keeps its leading zero, fixed decimals
// and thousands come with the German comma and point, percentages, exponents, currencies,
// literal texts, sections for negative numbers and zero, and "General" and text "@" show the
// number itself. The formats are checked on their own and in a workbook written by the Excel
// library, whose styles name custom codes and the built-in format numbers.

#include "base/numberformat.h"
#include "base/spreadsheetreader.h"
#include "base/xlsxsheet.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <xlsxwriter.h>

class TestSpreadsheetNumbers : public QObject
{
    Q_OBJECT

private slots:
    void numberAsItsFormatShowsIt_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *name, double value, const char *code, const char *shown) {
            QTest::newRow(name) << value << QString::fromUtf8(code) << QString::fromUtf8(shown);
        };
        row("post code", 1067, "00000", "01067");
        row("post code, five digits", 30159, "00000", "30159");
        row("post code with a prefix", 1067, "\"D-\"00000", "D-01067");
        row("digits in groups", 1234, "0000 000", "0001 234");
        row("whole", 1067.6, "0", "1068");
        row("more digits than places", 4915112345678, "0", "4915112345678");
        row("two decimals", 1234.5, "0.00", "1234,50");
        row("thousands and decimals", 1234.5, "#,##0.00", "1.234,50");
        row("thousands", 1234567.891, "#,##0", "1.234.568");
        row("thousands of a small number", 0.4, "#,##0", "0");
        row("negative", -1234.5, "#,##0.00", "-1.234,50");
        row("half up as shown", 2.675, "0.00", "2,68");
        row("carried into a new digit", 9.999, "0.00", "10,00");
        row("no integer digit", 0.5, "#.00", ",50");
        row("optional decimals", 12.5, "0.0#", "12,5");
        row("percent", 0.15, "0%", "15%");
        row("percent with decimals", 0.1234, "0.00%", "12,34%");
        row("exponent", 1234.5, "0.00E+00", "1,23E+03");
        row("small exponent", 0.000123, "0.00E+00", "1,23E-04");
        row("exponent rounded up", 9.999, "0.00E+00", "1,00E+01");
        row("engineering", 12345, "##0.0E+0", "12,3E+3");
        row("euro", 1234.5, "#,##0.00 [$€-407]", "1.234,50 €");
        row("euro quoted", 12, "#,##0.00\\ \"€\"", "12,00 €");
        row("negative in red", -5, "#,##0.00;[Red]-#,##0.00", "-5,00");
        row("negative in brackets", -5, "#,##0.00_);(#,##0.00)", "(5,00)");
        row("blank for a bracket", 5, "#,##0.00_);(#,##0.00)", "5,00 ");
        row("zero section", 0, "0.00;-0.00;\"-\"", "-");
        row("thousands divided", 1234, "#,##0,", "1");
        row("millions divided", 1234567, "#,##0.0,,", "1,2");
        row("condition met", 1500, "[>=1000]#,##0;0.0", "1.500");
        row("condition not met", 999.5, "[>=1000]#,##0;0.0", "999,5");
        row("general", 1.5, "General", "1,5");
        row("general whole", 1067, "General", "1067");
        row("general in a text", 3, "\"Klasse \"General", "Klasse 3");
        row("text format", 1067, "@", "1067");
        row("text format with decimals", 2.5, "@", "2,5");
        row("no code", 2.5, "", "2,5");
        row("tiny with an exponent", 4.9e-324, "0.0E+0", "4,9E-324");
        row("huge with thousands", 1e20, "#,##0", "100.000.000.000.000.000.000");
    }
    void numberAsItsFormatShowsIt()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QVERIFY(!IsDateFormatCode(code));
        QCOMPARE(FormatCellNumber(value, code), shown);
    }

    void datesAndTimesAreTold_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date");
        QTest::addColumn<bool>("time");
        QTest::newRow("date") << QStringLiteral("dd.mm.yyyy") << true << false;
        QTest::newRow("month and year") << QStringLiteral("mmm yy") << true << false;
        QTest::newRow("date with a locale") << QStringLiteral("[$-407]d/ mmmm yyyy") << true << false;
        QTest::newRow("date and time") << QStringLiteral("dd.mm.yyyy hh:mm") << true << false;
        QTest::newRow("time") << QStringLiteral("hh:mm") << false << true;
        QTest::newRow("elapsed time") << QStringLiteral("[h]:mm:ss") << false << true;
        QTest::newRow("general") << QStringLiteral("General") << false << false;
        QTest::newRow("exponent") << QStringLiteral("0.00e+00") << false << false;
        QTest::newRow("quoted letters") << QStringLiteral("0 \"Stunden\"") << false << false;
        QTest::newRow("euro") << QStringLiteral("#,##0.00 [$€-407]") << false << false;
    }
    void datesAndTimesAreTold()
    {
        QFETCH(QString, code);
        QFETCH(bool, date);
        QFETCH(bool, time);
        QCOMPARE(IsDateFormatCode(code), date);
        QCOMPARE(IsTimeFormatCode(code), time);
    }

    // A workbook as the office programs write it: custom codes in the styles' number formats,
    // the usual ones by their built-in numbers (libxlsxwriter writes "0.00" as number 2, "@" as
    // 49, "#,##0.00" as 4), dates and times by their codes.
    void workbookCellsReadAsShown()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("Schüler.xlsx"));
        struct Cell
        {
            const char *code; // nullptr: no format of its own ("General")
            int builtIn;      // above 0: the format by its built-in number
            double value;
            const char *shown;
        };
        const QList<Cell> cells{
            {"00000", 0, 1067, "01067"},
            {"00000", 0, 9111, "09111"},
            {"00000", 0, 30159, "30159"},
            {"@", 0, 1067, "1067"},
            {"0.00", 0, 1234.5, "1234,50"},
            {"#,##0.00", 0, 1234.5, "1.234,50"},
            {nullptr, 3, 1234567, "1.234.567"},
            {nullptr, 9, 0.25, "25%"},
            {nullptr, 0, 1.5, "1,5"},
            {nullptr, 0, 1067, "1067"},
            {"dd.mm.yyyy", 0, 45000, "15.03.2023"},
            {nullptr, 14, 45000.5, "15.03.2023 12:00:00"},
            {"hh:mm", 0, 0.5, "12:00"},
            {"#,##0.00 \"€\";[Red]-#,##0.00 \"€\"", 0, -12.5, "-12,50 €"},
        };
        {
            lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
            QVERIFY(wb);
            lxw_worksheet *ws = workbook_add_worksheet(wb, "Schüler");
            QVERIFY(ws);
            for (int i = 0; i < cells.size(); ++i) {
                lxw_format *format = nullptr;
                if (cells.at(i).code || cells.at(i).builtIn > 0) {
                    format = workbook_add_format(wb);
                    if (cells.at(i).code)
                        format_set_num_format(format, cells.at(i).code);
                    else
                        format_set_num_format_index(format, uint8_t(cells.at(i).builtIn));
                }
                QCOMPARE(worksheet_write_number(ws, lxw_row_t(i), 0, cells.at(i).value, format), LXW_NO_ERROR);
            }
            // a post code typed as text stays as it is
            QCOMPARE(worksheet_write_string(ws, lxw_row_t(cells.size()), 0, "01067", nullptr), LXW_NO_ERROR);
            QCOMPARE(XlsxCloseWorkbook(wb), int(LXW_NO_ERROR));
        }
        TQVSpreadsheet sheet;
        QString error;
        QVERIFY2(ReadSpreadsheet(file, QStringLiteral("Schüler"), sheet, &error), qPrintable(error));
        QCOMPARE(sheet.rows.size(), cells.size() + 1);
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(sheet.rows.at(i).value(0), QString::fromUtf8(cells.at(i).shown));
        QCOMPARE(sheet.rows.last().value(0), QStringLiteral("01067"));
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetNumbers)
#include "tst_spreadsheetnumbers.moc"
