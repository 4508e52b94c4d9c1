/*
 * Runs data-driven Qt tests on the text helpers of base/qvtext.h: each *_data slot adds named rows
 * of inputs and expected results, and its partner slot fetches one row at a time with QFETCH and
 * compares the helper's output. The helpers split separator lists into 1-based tokens, join texts
 * with optional separators and prefixes, build count and fallback texts, format money amounts, and
 * pick or classify gender forms. initTestCase runs first and fixes the default locale for every
 * row.
 */
#include "base/qvtext.h"

#include <QtTest/QTest>

class TestQvText : public QObject
{
    Q_OBJECT
private slots:
    // With US English as the default, the currency rows still expect comma decimals and dot
    // grouping, so they pass only if CurrencyToText does not take its separators from this
    // default.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Token indexes are 1-based: index 0, negatives and any index past the last part give an empty
    // string, as does an empty part between or after separators.
    void getToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("token");
        QTest::newRow("last of three") << "A;B;C" << 3 << "C";
        QTest::newRow("beyond the last") << "A;B;C" << 4 << "";
        QTest::newRow("empty last part") << "A;" << 2 << "";
        QTest::newRow("single") << "A" << 1 << "A";
        QTest::newRow("first") << "A;B;C" << 1 << "A";
        QTest::newRow("middle") << "A;B;C" << 2 << "B";
        QTest::newRow("empty middle part") << "A;;B" << 2 << "";
        QTest::newRow("after empty part") << "A;;B" << 3 << "B";
        QTest::newRow("index zero") << "A;B" << 0 << "";
        QTest::newRow("negative index") << "A;B" << -1 << "";
        QTest::newRow("empty text") << "" << 1 << "";
        QTest::newRow("code and label") << "BY;Bayern" << 2 << "Bayern";
        QTest::newRow("umlauts") << "Ä;Öl;Übung" << 3 << "Übung";
    }
    void getToken()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, token);
        QCOMPARE(GetToken(text, u';', index), token);
    }

    void getTokenLongText()
    {
        // Longer texts than the usual list lines are split the same way.
        QStringList parts;
        // Teil1 to Teil200 give 9×5 + 90×6 + 101×7 = 1292 characters plus 199 separators, 1491 in
        // all, well past 255; index 201 is one past the end and must give an empty string.
        for (int i = 1; i <= 200; ++i)
            parts << QStringLiteral("Teil%1").arg(i);
        const QString text = parts.join(u'|');
        QVERIFY(text.size() > 255);
        QCOMPARE(TokenCount(text, u'|'), 200);
        QCOMPARE(GetToken(text, u'|', 200), QStringLiteral("Teil200"));
        QCOMPARE(GetToken(text, u'|', 201), QString());
    }

    // The count is 0 only for empty text; otherwise it is the number of separators plus one, so
    // "A;" and a lone ";" both count 2.
    void tokenCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one") << "A" << 1;
        QTest::newRow("empty middle") << "A;;B" << 3;
        QTest::newRow("trailing separator") << "A;" << 2;
        QTest::newRow("only separator") << ";" << 2;
    }
    void tokenCount()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(TokenCount(text, u';'), count);
    }

    // The prefix goes before the second text, and the separator only between two non-empty texts:
    // an empty first gives "Nr. Anna", an empty second drops both separator and prefix.
    void joinTexts_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("joined");
        QTest::newRow("both") << "Müller"
                              << "Anna"
                              << "Müller, Nr. Anna";
        QTest::newRow("no second") << "Müller"
                                   << ""
                                   << "Müller";
        QTest::newRow("no first") << ""
                                  << "Anna"
                                  << "Nr. Anna";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void joinTexts()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, joined);
        QCOMPARE(JoinTexts(first, second, QStringLiteral(", "), QStringLiteral("Nr. ")), joined);
    }

    // The separator goes between prefix and text only when both are present; either one alone
    // comes back unchanged.
    void joinTextsBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("joined");
        QTest::newRow("both") << "5a"
                              << "Klasse"
                              << "Klasse 5a";
        QTest::newRow("no prefix") << "5a"
                                   << ""
                                   << "5a";
        QTest::newRow("no text") << ""
                                 << "Klasse"
                                 << "Klasse";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void joinTextsBefore()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QString, joined);
        QCOMPARE(JoinTextsBefore(text, prefix, QStringLiteral(" ")), joined);
    }

    // CountText takes the singular only for exactly 1, so 0 and -1 take the plural. IntToStrOrText
    // swaps in the text only for 0. IntToStrMin shows the text for values below the minimum, so 4
    // against 5 gives "-".
    void numberTexts()
    {
        QCOMPARE(CountText(1, QStringLiteral("Exemplar"), QStringLiteral("Exemplare")),
                 QStringLiteral("1 Exemplar"));
        QCOMPARE(CountText(0, QStringLiteral("Exemplar"), QStringLiteral("Exemplare")),
                 QStringLiteral("0 Exemplare"));
        QCOMPARE(CountText(1234, QStringLiteral("Exemplar"), QStringLiteral("Exemplare")),
                 QStringLiteral("1234 Exemplare")); // no thousands separator in counts
        QCOMPARE(CountText(-1, QStringLiteral("Tag"), QStringLiteral("Tage")), QStringLiteral("-1 Tage"));
        QCOMPARE(IntToStrOrText(0, QStringLiteral("keine")), QStringLiteral("keine"));
        QCOMPARE(IntToStrOrText(-7, QStringLiteral("keine")), QStringLiteral("-7"));
        QCOMPARE(IntToStrMin(4, 5, QStringLiteral("-")), QStringLiteral("-"));
        QCOMPARE(IntToStrMin(5, 5, QStringLiteral("-")), QStringLiteral("5"));
        QCOMPARE(IfThenText(true, QStringLiteral("ja"), QStringLiteral("nein")), QStringLiteral("ja"));
        QCOMPARE(IfThenText(false, QStringLiteral("ja"), QStringLiteral("nein")), QStringLiteral("nein"));
    }

    // The rows show raw amounts in ten-thousandths of the shown unit: 125000 gives 12,50. Cents
    // round half away from zero, so 1250 (0.125) gives 0,13, -1250 gives -0,13 and 50 gives 0,01,
    // while 49 rounds to zero. A zero result prints nothing unless showZero is set, and then
    // without a minus sign, as -40 shows.
    void currencyToText_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<bool>("showZero");
        QTest::addColumn<bool>("showSymbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("below half a cent") << Q_INT64_C(40) << false << false << "";
        QTest::newRow("twelve fifty") << Q_INT64_C(125000) << false << false << "12,50";
        QTest::newRow("thousands") << Q_INT64_C(12345000) << false << false << "1.234,50";
        QTest::newRow("negative") << Q_INT64_C(-12345000) << false << false << "-1.234,50";
        QTest::newRow("half cent rounds away") << Q_INT64_C(1250) << false << false << "0,13";
        QTest::newRow("negative half cent") << Q_INT64_C(-1250) << false << false << "-0,13";
        QTest::newRow("exactly half a cent is shown") << Q_INT64_C(50) << false << false << "0,01";
        QTest::newRow("just below half a cent") << Q_INT64_C(49) << false << false << "";
        QTest::newRow("negative just below") << Q_INT64_C(-49) << false << false << "";
        QTest::newRow("zero") << Q_INT64_C(0) << false << false << "";
        QTest::newRow("zero shown") << Q_INT64_C(0) << true << false << "0,00 €";
        QTest::newRow("tiny shown as zero") << Q_INT64_C(-40) << true << true << "0,00 €";
        QTest::newRow("symbol") << Q_INT64_C(12345000) << false << true << "1.234,50 €";
        QTest::newRow("negative symbol") << Q_INT64_C(-125000) << true << true << "-12,50 €";
        QTest::newRow("showZero leaves others alone") << Q_INT64_C(125000) << true << false << "12,50";
    }
    void currencyToText()
    {
        QFETCH(qint64, raw);
        QFETCH(bool, showZero);
        QFETCH(bool, showSymbol);
        QFETCH(QString, text);
        QCOMPARE(CurrencyToText(Money::fromRaw(raw), showZero, showSymbol), text);
    }

    // Called without flags, CurrencyToText gives the same results as the rows with both flags
    // false.
    void currencyToTextDefaults()
    {
        QCOMPARE(CurrencyToText(Money::fromRaw(40)), QString());
        QCOMPARE(CurrencyToText(Money::fromRaw(125000)), QStringLiteral("12,50"));
    }

    // Only W, in either case, takes the part after the separator; any other gender, empty
    // included, takes the part before it. Text without a separator comes back whole, and
    // "Schüler/" with W gives the empty second part.
    void genderForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("result");
        QTest::newRow("female") << "Schüler/Schülerin"
                                << "W"
                                << "Schülerin";
        QTest::newRow("female lower case") << "Schüler/Schülerin"
                                           << "w"
                                           << "Schülerin";
        QTest::newRow("male") << "Schüler/Schülerin"
                              << "M"
                              << "Schüler";
        QTest::newRow("other gender takes first") << "Schüler/Schülerin"
                                                  << ""
                                                  << "Schüler";
        QTest::newRow("no separator") << "Kind"
                                      << "W"
                                      << "Kind";
        QTest::newRow("female without second part") << "Schüler/"
                                                    << "W"
                                                    << "";
    }
    void genderForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, gender);
        QFETCH(QString, result);
        QCOMPARE(GenderForm(text, gender, u'/'), result);
    }

    // Blanks are trimmed and case is ignored; the listed words, digits and signs map to M, and
    // everything else falls back to W, including the empty string and "nicht männlich", so a male
    // word counts only as the whole text.
    void genderToMW_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mw");
        QTest::newRow("junge with blanks") << " junge "
                                           << "M";
        QTest::newRow("M") << "M"
                           << "M";
        QTest::newRow("m") << "m"
                           << "M";
        QTest::newRow("Mann") << "Mann"
                              << "M";
        QTest::newRow("kerl") << "kerl"
                              << "M";
        QTest::newRow("BO>") << "BO>"
                             << "M";
        QTest::newRow("boy") << "boy"
                             << "M";
        QTest::newRow("er") << "Er"
                            << "M";
        QTest::newRow("1") << "1"
                           << "M";
        QTest::newRow("+") << "+"
                           << "M";
        QTest::newRow("Adam") << "Adam"
                              << "M";
        QTest::newRow("männlich") << "Männlich"
                                  << "M";
        QTest::newRow("j") << "J"
                           << "M";
        QTest::newRow("Mädchen") << "Mädchen"
                                 << "W";
        QTest::newRow("w") << "w"
                           << "W";
        QTest::newRow("empty") << ""
                               << "W";
        QTest::newRow("2") << "2"
                           << "W";
        QTest::newRow("männlich inside a word") << "nicht männlich"
                                                << "W";
    }
    void genderToMW()
    {
        QFETCH(QString, text);
        QFETCH(QString, mw);
        QCOMPARE(GenderToMW(text), mw);
    }

    // The words an import file may hold: male and female words as codes, anything else none.
    void genderCodeOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // Unlike GenderToMW, unknown words give an empty code instead of W, and a phrase holding
        // both a female and a male word gets none. addRow builds each row's name from its word, so
        // the 20 rows keep distinct names.
        for (const char *male : {"M", "m", "Junge", " JUNGE ", "männlich", "Mann", "j"})
            QTest::addRow("male %s", male) << QString::fromUtf8(male) << "M";
        for (const char *female : {"W", "w", "Mädchen", "MÄDCHEN", "weiblich", "Frau", "2"})
            QTest::addRow("female %s", female) << QString::fromUtf8(female) << "W";
        // Spelling ä as a followed by a combining diaeresis must still give W.
        QTest::newRow("decomposed Mädchen") << QString("Ma\u0308dchen") << "W";
        for (const char *none : {"", "divers", "x", "nicht männlich", "Mädchen und Junge"})
            QTest::addRow("none: %s", none) << QString::fromUtf8(none) << "";
    }
    void genderCodeOf()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(GenderCodeOf(text), code);
    }
};

// Generates a main with a QCoreApplication that runs each private slot, once per data row.
QTEST_GUILESS_MAIN(TestQvText)
#include "tst_qvtext.moc"
