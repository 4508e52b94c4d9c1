// The rules of every pupil import: the defaults of a new row and the clean-up of an imported
// row (pupil number, leavers, marks, dates, entry year and date, fee fields, rows without a
// name), each applied only to the columns the import's table has.

#include "base/money.h"
#include "pupils/importrules.h"

#include <QtTest/QTest>

namespace {

// A fixed date makes "left today" and "leaves tomorrow" independent of the clock.
const QDate kToday(2025, 3, 14);

// Parses an amount written the German way, e.g. "0,05". Only well-formed amounts are passed here,
// and the parse result is taken directly.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

} // namespace

// Tests the two rule functions on QVariantMap rows without any database.
class TestImportRules : public QObject
{
    Q_OBJECT

private slots:
    void defaultsOfANewRow()
    {
        QVariantMap row{{QStringLiteral("Name"), QStringLiteral("Albers")},
                        {QStringLiteral("GESCHLECHT"), QVariant()},
                        {QStringLiteral("Staat"), QVariant()},
                        {QStringLiteral("Schulform"), QVariant()},
                        {QStringLiteral("NV"), QVariant()}};
        // The third argument lists school forms; the first one, RS, becomes the default. The
        // columns named in the second argument get false, and M is added even though the row
        // lacked it.
        SetImportDefaults(row, {QStringLiteral("NV"), QStringLiteral("M")}, QStringLiteral("RS, HS"));
        QCOMPARE(row.value(QStringLiteral("GESCHLECHT")).toString(), QStringLiteral("M"));
        QCOMPARE(row.value(QStringLiteral("Staat")).toString(), QStringLiteral("DE"));
        QCOMPARE(row.value(QStringLiteral("Schulform")).toString(), QStringLiteral("RS"));
        QCOMPARE(row.value(QStringLiteral("NV")), QVariant(false));
        QCOMPARE(row.value(QStringLiteral("M")), QVariant(false));
        QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("Albers"));
        // a table without those columns gets none of them
        QVariantMap bare{{QStringLiteral("Name"), QStringLiteral("Albers")}};
        // An empty column list and a row with only Name: the keys stay as they were.
        SetImportDefaults(bare, {}, QStringLiteral("GS"));
        QCOMPARE(bare.keys(), QStringList{QStringLiteral("Name")});
    }

    // Each row gives the input, the program name, the columns to check, and whether
    // NormalizeImportRecord keeps the row.
    void cleanUp_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QVariantMap>("expected"); // the columns to compare
        QTest::addColumn<bool>("stored");
        // The fee rules apply under this program; QVSZEUG keeps the fee fields as they are.
        const QString kox = QStringLiteral("QVSKOXA1");
        // An invalid QVariant as expected value means the column must be absent or null.
        const QVariant null;
        // Adds a Name so that only the rule under test can drop the row.
        auto base = [](QVariantMap more) {
            more.insert(QStringLiteral("Name"), QStringLiteral("Albers"));
            return more;
        };
        // Non-numeric text or 0 as the pupil number becomes null, while 4711 is kept.
        QTest::newRow("pupil number text") << base({{"SNR", "12a"}}) << kox << QVariantMap{{"SNR", null}} << true;
        QTest::newRow("pupil number 0") << base({{"SNR", "0"}}) << kox << QVariantMap{{"SNR", null}} << true;
        QTest::newRow("pupil number kept") << base({{"SNR", "4711"}}) << kox << QVariantMap{{"SNR", "4711"}} << true;
        // Class "ab" becomes "<AB>" with MAB set, clears Stufe and the package, and resets both
        // lending flags.
        QTest::newRow("class ab") << base({{"Klasse", "ab"}, {"MAB", false}, {"Stufe", 7}, {"LMA_Anmeldung", true},
                                           {"LMA_Bezahlt", true}, {"Lernmittelpaket", 3}})
                                  << kox
                                  << QVariantMap{{"Klasse", "<AB>"}, {"MAB", true}, {"Stufe", null},
                                                 {"LMA_Anmeldung", false}, {"LMA_Bezahlt", false},
                                                 {"Lernmittelpaket", null}}
                                  << true;
        QTest::newRow("empty marks") << base({{"NV", null}, {"MIK", null}, {"M", true}}) << kox
                                     << QVariantMap{{"NV", false}, {"MIK", false}, {"M", true}} << true;
        // Stufe 0, the text "---" and the date 1899-12-30 each become null.
        QTest::newRow("grade, qualification, birth date")
            << base({{"Stufe", 0}, {"Abschluss", "---"}, {"Geburtsdatum", QDate(1899, 12, 30)}}) << kox
            << QVariantMap{{"Stufe", null}, {"Abschluss", null}, {"Geburtsdatum", null}} << true;
        // A missing year is taken from the date (2018-08-02 gives 2018); a missing date becomes 1
        // August of the year (2019 gives 2019-08-01). A negative year with no date leaves both
        // null.
        QTest::newRow("entry year from the entry date")
            << base({{"Einschuljahr", 0}, {"Einschuldatum", QDate(2018, 8, 2)}}) << kox
            << QVariantMap{{"Einschuljahr", 2018}, {"Einschuldatum", QDate(2018, 8, 2)}} << true;
        QTest::newRow("entry date from the entry year")
            << base({{"Einschuljahr", 2019}, {"Einschuldatum", null}}) << kox
            << QVariantMap{{"Einschuljahr", 2019}, {"Einschuldatum", QDate(2019, 8, 1)}} << true;
        QTest::newRow("neither entry year nor date")
            << base({{"Einschuljahr", -3}, {"Einschuldatum", null}}) << kox
            << QVariantMap{{"Einschuljahr", null}, {"Einschuldatum", null}} << true;
        // A leaving date equal to today counts as left; tomorrow does not change the class.
        QTest::newRow("left today") << base({{"Klasse", "9a"}, {"Abgangdatum", kToday}, {"MAB", false}}) << kox
                                    << QVariantMap{{"Klasse", "<AB>"}, {"MAB", true}} << true;
        QTest::newRow("leaves tomorrow") << base({{"Klasse", "9a"}, {"Abgangdatum", kToday.addDays(1)}}) << kox
                                         << QVariantMap{{"Klasse", "9a"}} << true;
        // A leaving date given as dd.MM.yyyy text is read too.
        QTest::newRow("leaving date as German text")
            << base({{"Klasse", "9a"}, {"Abgangdatum", "01.02.2025"}}) << kox << QVariantMap{{"Klasse", "<AB>"}}
            << true;
        QTest::newRow("zero joining date") << base({{"Zugangdatum", QDate(1899, 12, 30)}}) << kox
                                           << QVariantMap{{"Zugangdatum", null}} << true;
        // Zahlbetrag -1 becomes 100 and a fee of 0,05 is cleared, while 0,10 and 50 stay.
        QTest::newRow("negative percentage, tiny fee")
            << base({{"LMA_Zahlbetrag", -1}, {"LMA_Entgelt", QVariant::fromValue(M("0,05"))}}) << kox
            << QVariantMap{{"LMA_Zahlbetrag", 100}, {"LMA_Entgelt", null}} << true;
        QTest::newRow("fee of ten cents kept")
            << base({{"LMA_Zahlbetrag", 50}, {"LMA_Entgelt", QVariant::fromValue(M("0,10"))}}) << kox
            << QVariantMap{{"LMA_Zahlbetrag", 50}, {"LMA_Entgelt", QVariant::fromValue(M("0,10"))}} << true;
        QTest::newRow("other program keeps the fee fields")
            << base({{"LMA_Zahlbetrag", -1}, {"LMA_Entgelt", QVariant::fromValue(M("0,05"))}})
            << QStringLiteral("QVSZEUG")
            << QVariantMap{{"LMA_Zahlbetrag", -1}, {"LMA_Entgelt", QVariant::fromValue(M("0,05"))}} << true;
        // A name of only blanks, or no Name column at all, makes the function return false.
        QTest::newRow("no name") << QVariantMap{{"Name", "  "}, {"Vorname", "Anna"}} << kox << QVariantMap{}
                                 << false;
        QTest::newRow("no name column") << QVariantMap{{"Vorname", "Anna"}} << kox << QVariantMap{} << false;
    }
    void cleanUp()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, program);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, stored);
        // The return value says whether the row is stored; the row itself is changed in place.
        QCOMPARE(NormalizeImportRecord(row, kToday, program), stored);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant got = row.value(it.key());
            if (!it.value().isValid()) {
                // Accepts both a missing key and a null value.
                QVERIFY2(!got.isValid() || got.isNull(), qPrintable(it.key() + u'=' + got.toString()));
            } else if (it.value().canConvert<Money>() && it.value().typeId() == qMetaTypeId<Money>()) {
                // Money values are compared as Money, not by their text.
                QCOMPARE(got.value<Money>(), it.value().value<Money>());
            } else {
                // Everything else is compared as text, so the int 2018 matches "2018" and dates
                // match in ISO form.
                QCOMPARE(got.toString(), it.value().toString());
            }
        }
    }
};

QTEST_MAIN(TestImportRules)
#include "tst_importrules.moc"
