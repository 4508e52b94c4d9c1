// Expressions of report templates: precedence, IIF, formats with German output,
// division by zero and other failures as errors, numbers at the limits of their range.

#include "reports/engine/reportexpr.h"

#include <QtTest/QTest>

#include <limits>

using namespace kxreport;

namespace {

// Evaluation context backed by hash tables: variables by exact name, fields by the lower-cased key
// "ds.field", fixed page, page count and date, and an empty Value for every aggregate.
// variableCalls counts variable lookups so a test can see whether an operand was evaluated.
class MapContext : public EvalContext
{
public:
    QHash<QString, Value> vars;
    QHash<QString, Value> fields; // "ds.field" lower-case
    int variableCalls = 0;

    Value variable(const QString &name) override
    {
        ++variableCalls;
        // A name that is not in the table gives a default-constructed Value.
        return vars.value(name);
    }
    Value field(const QString &ds, const QString &f) override
    {
        // Lower-casing the joined key lets "<Lernmittel.Titel>" find the entry stored as
        // "lernmittel.titel".
        return fields.value((ds + QLatin1Char('.') + f).toLower());
    }
    Value system(SystemValue v) override
    {
        // Page 3 and TotalPages 7 give "Seite 3 von 7", and the date 2024-07-31 gives "31.07.2024"
        // in the rows; any other system value is an empty Value.
        switch (v) {
        case SystemValue::Page:
            return Value::integer(3);
        case SystemValue::TotalPages:
            return Value::integer(7);
        case SystemValue::Date:
            return Value::date(QDate(2024, 7, 31));
        default:
            return Value();
        }
    }
    // No row evaluates an aggregate; SUM only appears in a template that fails to parse.
    Value aggregate(const ExprNode &) override { return Value(); }
};

// Folds the three outcomes into one text so a data row can expect any of them: the value's text,
// "PARSE: " plus the parser's message when ParseExpression returns null, or "ERROR: " plus the
// message of an EvalError. Other exceptions are not caught.
QString evalText(const QString &expr, MapContext &ctx)
{
    QString err;
    ExprPtr e = ParseExpression(expr, &err);
    if (!e)
        return QStringLiteral("PARSE: ") + err;
    try {
        return Evaluate(*e, ctx).toText();
    } catch (const EvalError &ex) {
        return QStringLiteral("ERROR: ") + ex.message();
    }
}

} // namespace

class TestReportExpr : public QObject
{
    Q_OBJECT
private slots:
    // With US English as the default, "7 / 2" still has to give "3,5" and not "3.5".
    void initTestCase()
    {
        // whatever the machine's locale: the output must stay German
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void evaluates_data()
    {
        // An expected "PARSE" is a marker: evaluates then only checks that parsing failed,
        // whatever the message.
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        // precedence and associativity
        QTest::newRow("mul before add") << "1 + 2 * 3"
                                        << "7";
        QTest::newRow("parentheses") << "(1 + 2) * 3"
                                     << "9";
        QTest::newRow("left assoc sub") << "10 - 4 - 3"
                                        << "3";
        QTest::newRow("unary minus") << "-2 * -3"
                                     << "6";
        QTest::newRow("and binds tighter than or") << "IIF(True or False and False, 'y', 'n')"
                                                   << "y";
        QTest::newRow("comparison below arithmetic") << "IIF(1 + 1 = 2, 'y', 'n')"
                                                     << "y";
        QTest::newRow("comparisons joined by and") << "IIF(1 < 2 and 3 >= 3, 'y', 'n')"
                                                   << "y";
        QTest::newRow("not") << "IIF(not (2 <> 2), 'y', 'n')"
                             << "y";
        // (17 div 5) * 10 + (17 mod 5) = 3 * 10 + 2 = 32, so div and mod bind like * and tighter
        // than +.
        QTest::newRow("div and mod") << "17 div 5 * 10 + 17 mod 5"
                                     << "32";
        // numbers: integer division gives a decimal, no binary floating point in sums
        QTest::newRow("int quotient") << "7 / 2"
                                      << "3,5";
        // Decimals carry four places, as the raw values in ten-thousandths from ParseFixedText
        // show, so 1 / 3 ends at 0,3333.
        QTest::newRow("third rounds at four places") << "1 / 3"
                                                     << "0,3333";
        QTest::newRow("decimal sum exact") << "0.1 + 0.2"
                                           << "0,3";
        // 0.1 + 0.2 must equal 0.3 exactly, which binary doubles would not give.
        QTest::newRow("decimal compare exact") << "IIF(0.1 + 0.2 = 0.3, 'gleich', 'ungleich')"
                                               << "gleich";
        // 12.5 * 80 * 0.01 = 10.00; money prints with two places, a no-break space and the euro
        // sign.
        QTest::newRow("money times percentage") << "Money(12.5) * 80 * 0.01"
                                                << "10,00\u00A0€";
        // 0.125 has a 5 in the third place and is rounded up to 0,13; thousands are grouped with
        // points.
        QTest::newRow("money rounding half away from zero") << "Money(0.125)"
                                                            << "0,13\u00A0€";
        QTest::newRow("negative money") << "-Money(1234.5)"
                                        << "-1.234,50\u00A0€";
        // texts
        QTest::newRow("concatenation") << "'Seite ' + Page + ' von ' + TotalPages"
                                       << "Seite 3 von 7";
        // A doubled quote inside a string literal stands for one quote.
        QTest::newRow("quote in text") << "'Schüler''s'"
                                       << "Schüler's";
        // The text '10' is compared as the number 10; compared as texts, "10" would sort before
        // "9".
        QTest::newRow("text number compares numerically") << "IIF('10' > 9, 'y', 'n')"
                                                          << "y";
        // Copy counts from 1: six characters starting at the fifth, the "s", give "schein".
        QTest::newRow("copy") << "Copy('Leihschein', 5, 6)"
                              << "schein";
        QTest::newRow("length of umlauts") << "Length('Rückgabe')"
                                           << "8";
        // IIF evaluates only the chosen branch
        QTest::newRow("iif skips failing branch") << "IIF(1 = 1, 'ok', 1 / 0)"
                                                  << "ok";
        // variables and fields
        QTest::newRow("variable") << "Schueler.Name"
                                  << "Muster";
        QTest::newRow("field") << "<Lernmittel.Titel>"
                               << "Mathe 5";
        // With "<" directly before a name the parser is expected to read a field reference,
        // leaving "1" and the field with no operator between them; with a blank after it, as in
        // the next row, it is less-than.
        QTest::newRow("field less than") << "IIF(1 <Lernmittel.Anzahl>, 'x', 'y')"
                                         << "PARSE";
        QTest::newRow("less than with blanks") << "IIF(1 < 2, 'x', 'y')"
                                               << "x";
        // formats with German output
        QTest::newRow("FormatFloat grouping") << "FormatFloat('#,##0.00', 1234567.891)"
                                              << "1.234.567,89";
        // '#' digits are optional, so 2.5 keeps one place; patterns write "," for grouping and "."
        // for the decimal point, and the output swaps them.
        QTest::newRow("FormatFloat optional decimals") << "FormatFloat('0.##', 2.5)"
                                                       << "2,5";
        QTest::newRow("FormatFloat integer") << "FormatFloat('000', 7)"
                                             << "007";
        // The optional '#' before the point leaves no leading zero: ",50".
        QTest::newRow("FormatFloat no int digit") << "FormatFloat('#.00', 0.5)"
                                                  << ",50";
        // ';' separates sections: the second, for negatives, supplies its own sign and drops the
        // minus; the third, for zero, may be quoted text alone.
        QTest::newRow("FormatFloat negative section") << "FormatFloat('0.00;(0.00)', -3)"
                                                      << "(3,00)";
        QTest::newRow("FormatFloat zero section") << "FormatFloat('0.00;-0.00;\"nichts\"', 0)"
                                                  << "nichts";
        QTest::newRow("FormatFloat literal suffix") << "FormatFloat('0.0 \"%\"', 12.34)"
                                                    << "12,3 %";
        // -0.25 rounds away from zero to -0,3; -0.01 rounds to zero and is expected without a
        // minus sign.
        QTest::newRow("FormatFloat rounds away from zero") << "FormatFloat('0.0', -0.25)"
                                                           << "-0,3";
        QTest::newRow("FormatFloat minus zero") << "FormatFloat('0.0', -0.01)"
                                                << "0,0";
        // Six places are filled with zeros although the decimal itself holds only four.
        QTest::newRow("FormatFloat more places than a decimal has") << "FormatFloat('0.000000', 1.5)"
                                                                    << "1,500000";
        // dddd and mmmm give German names; in 'd/m/yy' the slash is written as the German
        // separator ".", giving "5.7.25".
        QTest::newRow("FormatDateTime long") << "FormatDateTime('dddd, d. mmmm yyyy', #2024-03-01#)"
                                             << "Freitag, 1. März 2024";
        QTest::newRow("FormatDateTime month year") << "FormatDateTime('mmmm yyyy', #2025-07-15#)"
                                                   << "Juli 2025";
        QTest::newRow("FormatDateTime short") << "FormatDateTime('dd.mm.', #2025-07-05#)"
                                              << "05.07.";
        QTest::newRow("FormatDateTime slash") << "FormatDateTime('d/m/yy', #2025-07-05#)"
                                              << "5.7.25";
        QTest::newRow("Date system value") << "FormatDateTime('dd.mm.yyyy', Date)"
                                           << "31.07.2024";
        // Adding a whole number adds days: 2024-02-28 + 2 = 01.03.2024 because 2024 has a 29
        // February; dates print as dd.mm.yyyy.
        QTest::newRow("date plus days") << "#2024-02-28# + 2"
                                        << "01.03.2024";
        // Subtracting two dates gives days: February 2024 has 29.
        QTest::newRow("days between dates") << "#2024-03-01# - #2024-02-01#"
                                            << "29";
        QTest::newRow("FormatMoney") << "FormatMoney(1234.5)"
                                     << "1.234,50\u00A0€";
        // 0.004 rounds to 0,00 at two places, and FormatAmount is expected to print such an amount
        // as nothing.
        QTest::newRow("FormatAmount zero is empty") << "FormatAmount(0.004)"
                                                    << "";
        // Date literals also accept German day.month.year without zero padding.
        QTest::newRow("date literal German") << "#1.8.2024#"
                                             << "01.08.2024";
        // failures are errors, not crashes
        QTest::newRow("division by zero") << "5 / 0"
                                          << "ERROR: Division durch Null";
        QTest::newRow("money division by zero") << "Money(5) / (1 - 1)"
                                                << "ERROR: Division durch Null";
        QTest::newRow("mod by zero") << "5 mod 0"
                                     << "ERROR: Division durch Null";
        // 2^63 - 1 is the largest 64-bit value, so adding 1 is an overflow error.
        QTest::newRow("overflow") << "9223372036854775807 + 1"
                                  << "ERROR: Zahlenüberlauf";
        QTest::newRow("text is no number") << "'abc' * 2"
                                           << "ERROR: Der Text „abc“ ist keine Zahl.";
        // Unknown functions are rejected at parse time, so no call is attempted.
        QTest::newRow("unknown function") << "System('rm')"
                                          << "PARSE";
        QTest::newRow("missing parenthesis") << "(1 + 2"
                                             << "PARSE";
        QTest::newRow("unterminated text") << "'abc"
                                           << "PARSE";
        QTest::newRow("wrong argument count") << "IIF(1, 2)"
                                              << "PARSE";
        // Two numbers with nothing between them are not an expression.
        QTest::newRow("trailing garbage") << "1 2"
                                          << "PARSE";
    }

    void evaluates()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        MapContext ctx;
        ctx.vars.insert(QStringLiteral("Schueler.Name"), Value::text(QStringLiteral("Muster")));
        ctx.fields.insert(QStringLiteral("lernmittel.titel"), Value::text(QStringLiteral("Mathe 5")));
        ctx.fields.insert(QStringLiteral("lernmittel.anzahl"), Value::integer(4));
        const QString got = evalText(expr, ctx);
        // On failure the actual text is printed, so a wrong message is visible.
        if (expected == QLatin1String("PARSE"))
            QVERIFY2(got.startsWith(QLatin1String("PARSE: ")), qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    // At the limits of the 64-bit numbers every result is right or one of the engine's two
    // errors, never a wrapped-around amount.
    void numbersNeverWrapAround_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        const QString overflow = QStringLiteral("ERROR: Zahlenüberlauf");
        const QString invalid = QStringLiteral("ERROR: Ungültige Zahl");
        // whole numbers
        QTest::newRow("largest minus smallest")
            << "9223372036854775807 - (-9223372036854775807 - 1)" << overflow;
        // Negating -2^63 needs +2^63, one more than the largest whole number; likewise 2^63 - 1 -
        // (-2^63) = 2^64 - 1 cannot be held in 64 bits.
        QTest::newRow("minus the smallest") << "-(-9223372036854775807 - 1)" << overflow;
        QTest::newRow("abs of the smallest") << "Abs(Kleinste)" << overflow;
        QTest::newRow("smallest times -1") << "Kleinste * -1" << overflow;
        QTest::newRow("smallest / -1") << "Kleinste / -1" << overflow;
        QTest::newRow("smallest div -1") << "Kleinste div -1" << overflow;
        // The quotient 2^63 does not fit, but the remainder of any division by -1 is 0, so mod
        // gives 0.
        QTest::newRow("smallest mod -1") << "Kleinste mod -1"
                                         << "0";
        // / always gives a decimal with four places, whose range ends near 922337203685477, so
        // even the largest whole number divided by 1 overflows.
        QTest::newRow("largest / 1") << "9223372036854775807 / 1" << overflow;
        QTest::newRow("large whole number compares") << "IIF(1000000000000000 > 1, 'ja', 'nein')"
                                                     << "ja";
        QTest::newRow("large whole numbers equal")
            << "IIF(1000000000000000 = 999999999999999 + 1, 'ja', 'nein')"
            << "ja";
        QTest::newRow("large whole number formatted") << "FormatFloat('#,##0', 1000000000000000)"
                                                      << "1.000.000.000.000.000";
        QTest::newRow("smallest whole number formatted") << "FormatFloat('0.00', Kleinste)"
                                                         << "-9223372036854775808,00";
        // whole numbers that meet fixed-point numbers: exact where the result fits
        QTest::newRow("large whole number times a half") << "1000000000000000 * 0.5"
                                                         << "500000000000000";
        QTest::newRow("large whole number divided") << "10000000000000000 / 100"
                                                    << "100000000000000";
        QTest::newRow("large whole number plus a decimal") << "1000000000000000 + 0.5" << overflow;
        // Money has the same range, so 10^15 overflows both as a value and when formatted.
        QTest::newRow("money of a large whole number") << "Money(1000000000000000)" << overflow;
        QTest::newRow("money format of a large whole number") << "FormatMoney(1000000000000000)" << overflow;
        // money at its limits
        QTest::newRow("largest money") << "Money(922337203685477.5807)"
                                       << "922.337.203.685.477,58\u00A0€";
        QTest::newRow("smallest money") << "KleinstesGeld"
                                        << "-922.337.203.685.477,58\u00A0€";
        // The smallest money is -922337203685477.5808, one ten-thousandth further from zero than
        // the largest, so negating it or taking Abs overflows; the next row builds the same value
        // by subtraction.
        QTest::newRow("minus the smallest money") << "-KleinstesGeld" << overflow;
        QTest::newRow("minus the smallest money made by hand")
            << "-(Money(-922337203685477) - 0.5808)" << overflow;
        QTest::newRow("abs of the smallest money") << "Abs(KleinstesGeld)" << overflow;
        QTest::newRow("money minus the smallest") << "Money(1) - KleinstesGeld" << overflow;
        // Rounding the largest money to a whole number gives 922337203685478, one beyond the
        // range, while rounding to cents or truncating stays inside.
        QTest::newRow("round the largest money") << "Round(GroesstesGeld)" << overflow;
        QTest::newRow("round the largest money to cents") << "Round(GroesstesGeld, 2)"
                                                          << "922.337.203.685.477,58\u00A0€";
        QTest::newRow("round the smallest money") << "Round(KleinstesGeld)" << overflow;
        QTest::newRow("trunc the largest money") << "Trunc(GroesstesGeld)"
                                                 << "922.337.203.685.477,00\u00A0€";
        QTest::newRow("largest money times 2") << "GroesstesGeld * 2" << overflow;
        QTest::newRow("largest money / 0.5") << "GroesstesGeld / 0.5" << overflow;
        QTest::newRow("largest money + 1 cent") << "GroesstesGeld + 0.01" << overflow;
        // A text is read as a number with the same range, so this string overflows.
        QTest::newRow("money text beyond the range") << "'1000000000000000' * 1" << overflow;
        // real numbers converted to whole or fixed-point numbers
        QTest::newRow("round a huge real number") << "Round(Riesig)" << overflow;
        QTest::newRow("trunc a huge real number") << "Trunc(-Riesig)" << overflow;
        QTest::newRow("round a huge real number to places") << "Round(Riesig, 2)"
                                                            << "1e+300";
        // Knapp is a whole number that fits in 64 bits, so Round gives it digit for digit.
        QTest::newRow("round just below 2^63") << "Round(Knapp)"
                                               << "9223372036854774784";
        // NaN in rounding, arithmetic, comparison or Money is "Ungültige Zahl", not overflow.
        QTest::newRow("trunc NaN") << "Trunc(KeineZahl)" << invalid;
        QTest::newRow("round NaN") << "Round(KeineZahl, 2)" << invalid;
        QTest::newRow("NaN plus one") << "KeineZahl + 1" << invalid;
        QTest::newRow("NaN compared") << "IIF(KeineZahl = 5, 'ja', 'nein')" << invalid;
        QTest::newRow("money of NaN") << "Money(KeineZahl)" << invalid;
        QTest::newRow("money of a huge real number") << "Money(Riesig)" << overflow;
        QTest::newRow("money of a real number beyond the range") << "Money(Ueber)" << overflow;
        QTest::newRow("IntToStr of a huge real number") << "IntToStr(Riesig)" << overflow;
        QTest::newRow("div of a huge real number") << "Riesig div 2" << overflow;
        // 1e300 * 1e300 exceeds the double range and is reported as overflow; infinity minus
        // infinity is NaN and therefore invalid.
        QTest::newRow("real number times itself") << "Riesig * Riesig" << overflow;
        QTest::newRow("infinity minus infinity") << "Unendlich - Unendlich" << invalid;
        // dates moved by days
        QTest::newRow("date minus the smallest") << "#2024-01-01# - Kleinste" << overflow;
        QTest::newRow("date plus the largest") << "#2024-01-01# + 9223372036854775807" << overflow;
        // 4294967297 is 2^32 + 1; the empty result shows the number is not cut to 32 bits, which
        // would turn it into 1.
        QTest::newRow("month of a large number") << "MonthName(4294967297)"
                                                 << "";
    }
    void numbersNeverWrapAround()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        MapContext ctx;
        ctx.vars.insert(QStringLiteral("Kleinste"), Value::integer(std::numeric_limits<qint64>::min()));
        // moneyRaw takes the raw value in ten-thousandths, so these are the smallest and largest
        // money.
        ctx.vars.insert(QStringLiteral("KleinstesGeld"), Value::moneyRaw(std::numeric_limits<qint64>::min()));
        ctx.vars.insert(QStringLiteral("GroesstesGeld"), Value::moneyRaw(std::numeric_limits<qint64>::max()));
        ctx.vars.insert(QStringLiteral("Riesig"), Value::real(1e300));
        ctx.vars.insert(QStringLiteral("Knapp"), Value::real(9223372036854774784.0)); // the double below 2^63
        ctx.vars.insert(QStringLiteral("Ueber"), Value::real(922337203685477.6));
        ctx.vars.insert(QStringLiteral("KeineZahl"), Value::real(std::numeric_limits<double>::quiet_NaN()));
        ctx.vars.insert(QStringLiteral("Unendlich"), Value::real(std::numeric_limits<double>::infinity()));
        QCOMPARE(evalText(expr, ctx), expected);
    }

    void shortCircuitSkipsRightOperand()
    {
        MapContext ctx;
        // Boolean false prints as "Nein"; variableCalls staying 0 shows Schueler.Name was never
        // looked up, so "and" stops after a false left operand.
        QCOMPARE(evalText(QStringLiteral("False and Schueler.Name = 'x'"), ctx), QStringLiteral("Nein"));
        QCOMPARE(ctx.variableCalls, 0);
    }

    void parseErrorsAreGerman()
    {
        QString err;
        QVERIFY(!ParseExpression(QStringLiteral("Foo("), &err));
        // For the syntax error only the gist of the message is checked; the unknown-function
        // message is checked word for word, with the name in German quotes.
        QVERIFY2(err.contains(QStringLiteral("Ausdruck")) || err.contains(QStringLiteral("Klammer")),
                 qPrintable(err));
        QVERIFY(!ParseExpression(QStringLiteral("ShellExecute('x')"), &err));
        QCOMPARE(err, QStringLiteral("Unbekannte Funktion „ShellExecute“."));
    }

    // Square brackets embed an expression; a bracket inside a string literal does not end it, and
    // everything outside, line breaks included, is copied as it stands.
    void textTemplates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Leihschein"
                               << "Leihschein";
        QTest::newRow("embedded") << "Name: [Schueler.Name]!"
                                  << "Name: Muster!";
        QTest::newRow("bracket in string") << "[']' + 'x']"
                                           << "]x";
        // The expression '[' gives "[", then "1]" is copied as text: "[1]".
        QTest::newRow("literal bracket") << "['[']1]"
                                         << "[1]";
        // Copy of "[ab]" from the second character for two characters gives "ab".
        QTest::newRow("nested") << "[Copy('[ab]', 2, 2)]"
                                << "ab";
        QTest::newRow("line breaks kept") << "A\r\nB[' ']"
                                          << "A\r\nB ";
    }

    void textTemplates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString err;
        auto t = ParseTextTemplate(text, &err);
        QVERIFY2(t, qPrintable(err));
        MapContext ctx;
        ctx.vars.insert(QStringLiteral("Schueler.Name"), Value::text(QStringLiteral("Muster")));
        QString out;
        // The parts come in order; each either holds an expression, evaluated here against the
        // context, or a literal copied as is.
        for (const auto &p : t->parts)
            out += p.expr ? Evaluate(*p.expr, ctx).toText() : p.literal;
        QCOMPARE(out, expected);
    }

    void unmatchedBracketIsAnError()
    {
        QString err;
        // The bracket opened before SUM is never closed, and the error names "]".
        QVERIFY(!ParseTextTemplate(QStringLiteral("Summe [SUM(<a.b>)"), &err));
        QVERIFY2(err.contains(QStringLiteral("„]“")), qPrintable(err));
    }

    void parsesGermanAndPlainNumberTexts_data()
    {
        // raw is the value in ten-thousandths: "1.234,56" gives 12345600.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<bool>("valid");
        QTest::newRow("german") << "1.234,56" << qint64(12345600) << true;
        // A single point with no comma is read as the decimal point: 1234.5 gives 12345000.
        QTest::newRow("plain") << "1234.5" << qint64(12345000) << true;
        QTest::newRow("money text") << "12,50\u00A0€" << qint64(125000) << true;
        QTest::newRow("negative") << "-0,0001" << qint64(-1) << true;
        // 0,00005 is half a ten-thousandth and rounds up to raw 1.
        QTest::newRow("rounds fifth decimal") << "0,00005" << qint64(1) << true;
        // "1.23" has a group of two digits after the point, so the text is rejected.
        QTest::newRow("bad grouping") << "1.23,5" << qint64(0) << false;
        QTest::newRow("letters") << "12a" << qint64(0) << false;
    }

    void parsesGermanAndPlainNumberTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, raw);
        QFETCH(bool, valid);
        // The result tests false for a rejected text, so it is only dereferenced when valid.
        const auto v = ParseFixedText(text);
        QCOMPARE(bool(v), valid);
        if (valid)
            QCOMPARE(*v, raw);
    }
};

QTEST_GUILESS_MAIN(TestReportExpr)
#include "tst_reportexpr.moc"
