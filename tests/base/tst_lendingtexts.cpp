/*
 * Data-driven Qt tests that fix the exact strings four text helpers return: copy status labels,
 * supplier address blocks, borrower name lines and combined copy remarks. Each `_data` slot adds
 * named rows of inputs and expected text, and the slot of the same name fetches one row at a time
 * and compares a single call against it. The slots share no state, so their order does not matter.
 */
#include "base/lendingtexts.h"

#include <QtTest/QTest>

class TestLendingTexts : public QObject
{
    Q_OBJECT
private slots:
    void copyStatus_data();
    void copyStatus();
    void supplierAddress_data();
    void supplierAddress();
    void borrowerName_data();
    void borrowerName();
    void copyRemark_data();
    void copyRemark();
};

void TestLendingTexts::copyStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expected");
    // Only the upper-case codes V, L and A become labels; the rows below show that a lower-case,
    // unknown or empty code comes back exactly as given.
    QTest::newRow("V") << "V" << QStringLiteral("verfügbar");
    QTest::newRow("L") << "L"
                       << "ausgeliehen";
    QTest::newRow("A") << "A"
                       << "ausgemustert";
    QTest::newRow("lower case stays") << "l"
                                      << "l";
    QTest::newRow("other") << "X"
                           << "X";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLendingTexts::copyStatus()
{
    QFETCH(QString, status);
    QFETCH(QString, expected);
    QCOMPARE(CopyStatusText(status), expected);
}

void TestLendingTexts::supplierAddress_data()
{
    QTest::addColumn<LieferantAdresse>("adresse");
    QTest::addColumn<QString>("expected");
    // Address lines are separated by a lone carriage return; street and house number share one
    // line, as do postcode and town, each pair joined by a single blank.
    QTest::newRow("full") << LieferantAdresse{"Schulbuch GmbH", "Vertrieb", "Frau Weber", "Hauptstr.", "12a",
                                              "30159",          "Hannover"}
                          << "Schulbuch GmbH\rVertrieb\rFrau Weber\rHauptstr. 12a\r30159 Hannover";
    // An empty field is dropped together with its separator, so the empty department and house
    // number here leave four lines instead of six.
    QTest::newRow("gaps") << LieferantAdresse{"Verlag", "", "Zentrale", "Ring", "", "29221", "Celle"}
                          << "Verlag\rZentrale\rRing\r29221 Celle";
    // The town follows the postcode after a blank; without a postcode it keeps that blank.
    QTest::newRow("no postcode") << LieferantAdresse{"Verlag", "", "", "Ring", "", "", "Celle"}
                                 << "Verlag\rRing Celle";
    // Like the town without a postcode, a house number without a street keeps its leading blank
    // and joins the line before it with no break, giving "Verlag 7".
    QTest::newRow("house number without street")
        << LieferantAdresse{"Verlag", "", "", "", "7", "", ""} << "Verlag 7";
    QTest::newRow("no name") << LieferantAdresse{"", "", "", "", "", "12345", "Ort"} << "12345 Ort";
    // With every field empty, the second argument is returned unchanged, including its leading
    // blank.
    QTest::newRow("all empty gives the ID") << LieferantAdresse{} << " L-7";
}

void TestLendingTexts::supplierAddress()
{
    QFETCH(LieferantAdresse, adresse);
    QFETCH(QString, expected);
    // The suffix " L-7" shows up in the result only in the all-empty row.
    const QString text = LieferantAnschriftText(adresse, QStringLiteral(" L-7"));
    QCOMPARE(text, expected);
    // Every row must also be free of line feeds, because lines are separated by carriage returns
    // only.
    QVERIFY(!text.contains(u'\n'));
}

void TestLendingTexts::borrowerName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("klasse");
    QTest::addColumn<QString>("expected");
    // The borrower text is surname, then a comma and the first name, then the class, then "SID"
    // and the number, each joined by one blank.
    QTest::newRow("full") << "Muster"
                          << "Max"
                          << "7a"
                          << "Muster, Max 7a SID 123";
    QTest::newRow("no class") << "Muster"
                              << "Max"
                              << ""
                              << "Muster, Max SID 123";
    // The comma is written only when both names are present; here the class follows the surname
    // directly.
    QTest::newRow("no first name") << "Muster"
                                   << ""
                                   << "7a"
                                   << "Muster 7a SID 123";
    QTest::newRow("no name") << ""
                             << "Max"
                             << ""
                             << "Max SID 123";
}

void TestLendingTexts::borrowerName()
{
    QFETCH(QString, name);
    QFETCH(QString, vorname);
    QFETCH(QString, klasse);
    QFETCH(QString, expected);
    // The number is fixed at 123 for every row, so each expected text ends in "SID 123".
    QCOMPARE(BenutzerNameText(name, vorname, klasse, 123), expected);
}

void TestLendingTexts::copyRemark_data()
{
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("exemplar");
    QTest::addColumn<QString>("expected");
    // Title and copy remarks are joined by CR LF, unlike the lone CR in supplier addresses; either
    // one alone is returned unchanged, and two empty remarks give an empty string.
    QTest::newRow("both") << "Neuauflage"
                          << "Einband lose"
                          << "Neuauflage\r\nEinband lose";
    QTest::newRow("title only") << "Neuauflage"
                                << ""
                                << "Neuauflage";
    QTest::newRow("copy only") << ""
                               << "Einband lose"
                               << "Einband lose";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

void TestLendingTexts::copyRemark()
{
    QFETCH(QString, titel);
    QFETCH(QString, exemplar);
    QFETCH(QString, expected);
    QCOMPARE(ExemplarBemerkungText(titel, exemplar), expected);
}

QTEST_GUILESS_MAIN(TestLendingTexts)
#include "tst_lendingtexts.moc"
