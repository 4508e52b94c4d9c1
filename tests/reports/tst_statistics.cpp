// The statistics on a real school database: leavers ("<AB>") leave the pupil count but stay
// participants while registered, pupils and copies without class or status are counted, the
// account sums per category take income positive and expense negative and leave cancelled
// bookings ("S") out, a period counts both of its days, and the window refreshes when a date
// changes.

#include "firebird/fbconnection.h"
#include "base/money.h"
#include "reports/reportsources.h"
#include "reports/statistics/fStatistik.h"
#include "reports/statistics/statistik.h"
#include "support/dialogscript.h"
#include "support_reportdb.h"
#include "support_rows.h"
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <QtTest/QTest>

namespace {

// Joins each row's text and value with "=" so a whole result compares as one string list, e.g. a
// row with text "Zahlung 100%" and value "1" becomes "Zahlung 100%=1".
QStringList Texts(const QList<TQVStatistik::Zeile> &rows)
{
    QStringList out;
    for (const auto &z : rows)
        out << z.text + QLatin1Char('=') + z.wert;
    return out;
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

    std::unique_ptr<kx::db::FbConnection> m_db;

    void exec(const QString &sql) { m_db->execute(sql); }

private slots:
    void initTestCase()
    {
        m_db = kxreporttest::CreateSchool(QStringLiteral("statistik"));
        // The provider captures this and hands out the raw connection, so report sources must be
        // reset in cleanupTestCase before m_db is released.
        TQVReportSources::SetConnectionProvider([this] { return m_db.get(); });
        // start from registered pupils with known percentages only
        exec(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung = FALSE"));
        struct Booking
        {
            QDate datum;
            const char *kategorie;
            const char *art;
            qint64 cents;
        };
        // January Leihgebühr nets 10000 + 5050 − 2000 = 13050 cents (130,50 €); the 99900 "S"
        // booking is cancelled; Ersatz nets −3000 + 3000 = 0 in January and gains 50000 in March.
        const QList<Booking> bookings = {
            {QDate(2026, 1, 10), "Leihgebühr", "E", 10000}, {QDate(2026, 1, 20), "Leihgebühr", "E", 5050},
            {QDate(2026, 1, 20), "Leihgebühr", "A", 2000},  {QDate(2026, 2, 1), "Leihgebühr", "S", 99900},
            {QDate(2026, 1, 15), "Ersatz", "A", 3000},      {QDate(2026, 1, 16), "Ersatz", "E", 3000},
            {QDate(2026, 3, 1), "Ersatz", "E", 50000},
        };
        // bookings of no pupil and no account number
        for (const Booking &b : bookings)
            kxrows::booking(QVariant(), QString::fromLatin1(b.art), Money::fromCents(b.cents), b.datum)
                .set({"Konto", "Kategorie"}, {QVariant(), QString::fromUtf8(b.kategorie)})
                .insert(*m_db);
    }

    void cleanupTestCase()
    {
        TQVReportSources::ResetAll();
        m_db.reset();
    }

    void leaversAndRegisteredPupils()
    {
        TQVStatistik s(*m_db);
        // Counts are taken as differences from this baseline, so the fixture's own pupils and
        // copies do not need to be known.
        const TQVStatistik::Counts before = s.ReadCounts();
        for (const auto &c : before)
            QVERIFY(c.has_value());
        const QStringList columns = {"ID", "Klasse", "LMA_Anmeldung", "LMA_Zahlbetrag"};
        // 9001 is a registered leaver, 9002 is registered without a class, 9003 has a NULL
        // registration, and 9004 is registered without a percentage.
        kxrows::pupil(QStringLiteral("Abgang")).set(columns, {9001, "<AB>", true, 100}).insert(*m_db);
        kxrows::pupil(QStringLiteral("Ohne Klasse")).set(columns, {9002, QVariant(), true, 50}).insert(*m_db);
        kxrows::pupil(QStringLiteral("Nicht angemeldet")).set(columns, {9003, "7a", QVariant(), 80}).insert(*m_db);
        kxrows::pupil(QStringLiteral("Ohne Satz")).set(columns, {9004, "7a", true, QVariant()}).insert(*m_db);
        kxrows::title(QStringLiteral("Statistik")).id(9100).insert(*m_db);
        // 9101 has no status, 9102 is retired ("A"), and 9103 is lent ("L"); so the copy count
        // rises by two and the lent count by one.
        kxrows::copy(9100, QVariant()).id(9101).insert(*m_db);
        kxrows::copy(9100, QStringLiteral("A")).id(9102).insert(*m_db);
        kxrows::copy(9100, QStringLiteral("L")).id(9103).insert(*m_db);
        const TQVStatistik::Counts after = s.ReadCounts();
        QCOMPARE(*after[TQVStatistik::Titel] - *before[TQVStatistik::Titel], 1);
        QCOMPARE(*after[TQVStatistik::Exemplare] - *before[TQVStatistik::Exemplare], 2); // not the retired one
        QCOMPARE(*after[TQVStatistik::Ausgeliehen] - *before[TQVStatistik::Ausgeliehen], 1);
        // 9002, 9003 and 9004 are pupils; the leaver 9001 is not.
        QCOMPARE(*after[TQVStatistik::Schueler] - *before[TQVStatistik::Schueler], 3); // not the leaver
        // 9001, 9002 and 9004 are registered; 9003 is not, since a NULL registration does not
        // count.
        QCOMPARE(*after[TQVStatistik::Teilnehmer] - *before[TQVStatistik::Teilnehmer], 3); // the leaver too

        // the registered pupils by percentage, highest first; one without a percentage is counted
        QCOMPARE(Texts(s.Zahlungen()),
                 QStringList({"Zahlung 100%=1", "Zahlung 50%=1", "Zahlung ohne Angabe=1"}));
    }

    void accountSums_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("sums");
        QTest::newRow("January: income minus expense, S left out")
            << QDate(2026, 1, 1) << QDate(2026, 1, 31)
            << QStringList({"Ersatz=0,00\u00A0€", "Leihgebühr=130,50\u00A0€"});
        QTest::newRow("both days count") << QDate(2026, 1, 10) << QDate(2026, 1, 10)
                                         << QStringList({"Leihgebühr=100,00\u00A0€"});
        // A category whose only booking in the period is cancelled yields no row at all, not a
        // zero sum.
        QTest::newRow("only a cancelled booking") << QDate(2026, 2, 1) << QDate(2026, 2, 1) << QStringList();
        QTest::newRow("to before from") << QDate(2026, 3, 1) << QDate(2026, 1, 1) << QStringList();
        // A single expense with no income on that day gives a negative sum: 0 − 3000 cents.
        QTest::newRow("a negative sum") << QDate(2026, 1, 15) << QDate(2026, 1, 15)
                                        << QStringList({"Ersatz=-30,00\u00A0€"});
    }

    void accountSums()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, sums);
        TQVStatistik s(*m_db);
        QCOMPARE(Texts(s.Kontosummen(from, to)), sums);
    }

    void windowRefreshesOnADateChange()
    {
        TfrmStatistik w;
        w.Setup(QDate(2026, 1, 1), QDate(2026, 1, 31));
        QCOMPARE(w.windowTitle(), QStringLiteral(" Statistik"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lbEA"))->text(), QStringLiteral("Buchungen"));
        QVERIFY(!w.findChild<QLineEdit *>(QStringLiteral("eSchueler"))->text().isEmpty());
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgKonto"))->rowCount(), 2);
        // Rows are ordered by category, so Ersatz is row 0 and Leihgebühr row 1; column 1 holds
        // the category and column 2 the sum.
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgKonto"))->item(1, 1)->text(), QStringLiteral("Leihgebühr"));
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgKonto"))->item(1, 2)->text(), QStringLiteral("130,50\u00A0€"));
        // Changing the end date alone must refresh the table; Refresh is not called. Ersatz then
        // becomes 0 + 50000 cents = 500,00 €.
        w.findChild<QDateEdit *>(QStringLiteral("eEDatum"))->setDate(QDate(2026, 12, 31));
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgKonto"))->item(0, 2)->text(), QStringLiteral("500,00\u00A0€"));

        // a count that cannot be read keeps its former text; a list shows the error, no crash
        const QString schueler = w.findChild<QLineEdit *>(QStringLiteral("eSchueler"))->text();
        // Renaming these columns makes both the account list and the pupil count fail on the next
        // refresh.
        exec(QStringLiteral("ALTER TABLE Konto ALTER COLUMN Kategorie TO Kat"));
        exec(QStringLiteral("ALTER TABLE Benutzer ALTER COLUMN Klasse TO Klasse2"));
        // The script must exist before Refresh so that it can answer the error message box; one
        // dialog is expected even though two queries fail.
        kxtest::DialogScript error;
        error.press(QStringLiteral("OK"));
        w.Refresh();
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("eSchueler"))->text(), schueler);
        QCOMPARE(error.count(), 1);
        QVERIFY2(error.text(0).contains(QStringLiteral("Statistik")), qPrintable(error.text(0)));
        // The columns are renamed back in reverse order. A failing comparison above returns early
        // and leaves them renamed.
        exec(QStringLiteral("ALTER TABLE Benutzer ALTER COLUMN Klasse2 TO Klasse"));
        exec(QStringLiteral("ALTER TABLE Konto ALTER COLUMN Kat TO Kategorie"));
    }
};

// QTEST_MAIN creates the application object that the widget test needs, then runs every private
// slot in declaration order.
QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
