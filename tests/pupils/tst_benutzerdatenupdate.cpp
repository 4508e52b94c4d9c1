// The bulk change of one pupil field: how the typed value is read (dates, amounts with the
// decimal comma, numbers, texts longer than their column), and the change on a real school
// database for one class and for "<alle>" (leavers included), the class "AB" making leavers,
// packages kept from leavers, and a failure that changes nothing.

#include "base/money.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/benutzerdatenupdate.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// Each test starts from the same four pupils written by init, calls the static functions of
// TQVBenutzerdatenUpdate directly and checks the database through the column helper, with no form
// involved. Lesen is tested on its own for parsing, and Ausfuehren for the whole change, which
// both parses and writes. Ausfuehren's result carries ok, an error flag, a message and the count
// of changed rows. The fixed date is passed as "today" to every Ausfuehren call, so leavers made
// by class "AB" get 2025-07-18 as their leaving date whatever day the tests run.
const QDate kToday(2025, 7, 18);

// Turns a parsed value into the text the data rows expect. An invalid variant becomes "NULL", a
// date its ISO form and a Money its own text, so 12.5 reads as "12,50". Anything else uses
// QVariant's conversion, which is why a payment of 80 reads as "80".
QString shown(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == qMetaTypeId<Money>())
        return v.value<Money>().toString();
    return v.toString();
}

} // namespace

// The school database is created once in initTestCase and shared by all tests; only the Benutzer
// rows are rebuilt before each one.
class TestBenutzerdatenUpdate : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    // Reads one SQL expression for every pupil, ordered by ID, so the expected lists run Albers,
    // Bauer, Cramer, Dietz. The expression goes into the statement as it stands, which lets a test
    // check several columns at once by concatenation. Since concatenating a NULL yields NULL in
    // SQL, one NULL part turns the whole entry into "-".
    QStringList column(const QString &name)
    {
        QStringList values;
        FbQuery q(m_db, QStringLiteral("SELECT ") + name + QStringLiteral(" FROM Benutzer ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next()) {
            const FbValue v = q.field(0);
            values << (v.isNull()
                           ? QStringLiteral("-")
                           : (v.variant().typeId() == QMetaType::QDate ? v.asDate().toString(Qt::ISODate)
                                                                       : v.asString()));
        }
        return values;
    }

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("datenupdate")); }

    void init()
    {
        // Every test starts from the same rows, whatever an earlier test changed.
        m_db.execute(QStringLiteral("DELETE FROM Benutzer"));
        // 5a, 5a, 6b, a leaver
        for (const auto &[name, klasse] : {std::pair{"Albers", "5a"}, std::pair{"Bauer", "5a"},
                                           std::pair{"Cramer", "6b"}, std::pair{"Dietz", "<AB>"}}) {
            // All four share grade 5, package 3, a NULL fee, a payment of 100 and entry date
            // 2020-08-01, so every difference after a change comes from the change itself; Dietz
            // is the only one in "<AB>".
            kxrows::pupil(QString::fromUtf8(name))
                .set({"Klasse", "Stufe", "Lernmittelpaket", "LMA_Entgelt", "LMA_Zahlbetrag", "LMA_Anmeldung",
                      "Bankeinzug", "MAB", "NV", "Zugangdatum"},
                     {QString::fromUtf8(klasse), 5, 3, QVariant(), 100, true, true, false, false,
                      QDate(2020, 8, 1)})
                .insert(m_db);
        }
    }

    void readingValues_data()
    {
        // feld is the field as offered to the user, text what was typed, ok whether it is accepted
        // and wert the parsed value as shown() renders it.
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("wert");
        QTest::newRow("date iso") << "Abgangdatum"
                                  << "2023-07-31" << true << "2023-07-31";
        QTest::newRow("date german") << "Abgangdatum"
                                     << "31.07.2023" << true << "2023-07-31";
        QTest::newRow("date empty clears") << "Zugangdatum"
                                           << "" << true << "NULL";
        QTest::newRow("date invalid") << "Zugangdatum"
                                      << "31.02.2023" << false << "";
        QTest::newRow("date text") << "Abgangdatum"
                                   << "morgen" << false << "";
        QTest::newRow("fee with comma") << "Entgelt (LM-Paket 0)"
                                        << "12,50" << true << "12,50";
        // The euro sign and the thousands dot are dropped and the amount is padded to two
        // decimals: "1.234,5 €" gives "1.234,50".
        QTest::newRow("fee with euro") << "Entgelt (LM-Paket 0)"
                                       << "1.234,5 €" << true << "1.234,50";
        // Empty input falls back per field: a fee becomes 0,00, a payment 100 and a grade, even a
        // lone blank, 0, while a date or a class is cleared to NULL.
        QTest::newRow("fee empty") << "Entgelt (LM-Paket 0)"
                                   << "" << true << "0,00";
        QTest::newRow("fee invalid") << "Entgelt (LM-Paket 0)"
                                     << "12,5,0" << false << "";
        QTest::newRow("fee negative") << "Entgelt (LM-Paket 0)"
                                      << "-3" << false << "";
        QTest::newRow("payment") << "Zahlung %"
                                 << "80" << true << "80";
        QTest::newRow("payment empty") << "Zahlung %"
                                       << "" << true << "100";
        QTest::newRow("payment text") << "Zahlung %"
                                      << "abc" << false << "";
        QTest::newRow("grade empty") << "Stufe"
                                     << " " << true << "0";
        QTest::newRow("package") << "Lernmittelpaket"
                                 << "7" << true << "7";
        QTest::newRow("class empty") << "Klasse"
                                     << "" << true << "NULL";
        QTest::newRow("class trimmed") << "Klasse"
                                       << " 7a " << true << "7a";
        QTest::newRow("religion too long") << "Religion"
                                           << "EVA" << false << "";
        // 40 characters are accepted and 41 refused, so the teacher's limit lies exactly at 40.
        QTest::newRow("teacher 40") << "Klassenlehrer" << QString(40, u'x') << true << QString(40, u'x');
        QTest::newRow("teacher 41") << "Klassenlehrer" << QString(41, u'x') << false << "";
        // A name outside the offered fields is refused rather than written.
        QTest::newRow("no field") << "Bemerkung"
                                  << "x" << false << "";
    }
    void readingValues()
    {
        QFETCH(QString, feld);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, wert);
        // Only the parser is called; the database is not touched.
        const TQVUpdateWert w = TQVBenutzerdatenUpdate::Lesen(feld, text);
        QCOMPARE(w.ok, ok);
        // On refusal the value is not checked, only that a message explains it.
        if (ok)
            QCOMPARE(shown(w.wert), wert);
        else
            QVERIFY(!w.fehler.isEmpty());
    }

    void fieldList()
    {
        // The list offers twelve fields, and the confirmation text must match word for word, line
        // breaks included.
        QCOMPARE(TQVBenutzerdatenUpdate::Felder().size(), 12);
        QCOMPARE(TQVBenutzerdatenUpdate::Frage(QStringLiteral("5a"), QStringLiteral("Zahlung %"),
                                               QStringLiteral("80")),
                 QStringLiteral(
                     "Möchten Sie die Daten bei allen Schülern der Klasse 5a\nim Feld \"Zahlung %\"\nden "
                     "Wert \"80\" eintragen?\n\n\nKlicken Sie auf NEIN, wenn Sie abbrechen wollen.\nKlicken "
                     "Sie nur auf JA, wenn Sie vorher eine Datensicherung durchgeführt haben."));
    }

    void changes_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spalte");
        QTest::addColumn<QStringList>("werte");
        // geaendert is the number of pupils the call reports as changed.
        QTest::addColumn<int>("geaendert");
        QTest::newRow("payment of 5a") << "5a"
                                       << "Zahlung %"
                                       << "80"
                                       << "LMA_Zahlbetrag" << QStringList{"80", "80", "100", "100"} << 2;
        // "<alle>" includes the leaver, so all four get the date.
        QTest::newRow("leaving date of all, leavers too")
            << "<alle>"
            << "Abgangdatum"
            << "31.07.2023"
            << "Abgangdatum" << QStringList{"2023-07-31", "2023-07-31", "2023-07-31", "2023-07-31"} << 4;
        QTest::newRow("entry date cleared")
            << "6b"
            << "Zugangdatum"
            << ""
            << "Zugangdatum" << QStringList{"2020-08-01", "2020-08-01", "-", "2020-08-01"} << 1;
        QTest::newRow("class emptied") << "5a"
                                       << "Klasse"
                                       << ""
                                       << "Klasse" << QStringList{"-", "-", "6b", "<AB>"} << 2;
        // The fee also sets the package to 0 but skips the leaver. Dietz keeps his NULL fee, which
        // makes his whole entry "-", and the count is 3, not 4.
        QTest::newRow("fee of all, not of leavers")
            << "<alle>"
            << "Entgelt (LM-Paket 0)"
            << "12,50"
            << "LMA_Entgelt || '/' || Lernmittelpaket"
            << QStringList{"12.5000/0", "12.5000/0", "12.5000/0", "-"} << 3;
        QTest::newRow("package clears the fee") << "6b"
                                                << "Lernmittelpaket"
                                                << "7"
                                                << "Lernmittelpaket" << QStringList{"3", "3", "7", "3"} << 1;
        // Leavers cannot get a package: the call still succeeds but changes nobody.
        QTest::newRow("package of leavers refused")
            << "<AB>"
            << "Lernmittelpaket"
            << "7"
            << "Lernmittelpaket" << QStringList{"3", "3", "3", "3"} << 0;
        // Moving the leaver into 9c clears MAB, which changes() set to TRUE first; the other
        // pupils show "n" because init inserted them with MAB false.
        QTest::newRow("a leaver back in a class")
            << "<AB>"
            << "Klasse"
            << "9c"
            << "Klasse || '/' || IIF(MAB, 'j', 'n')" << QStringList{"5a/n", "5a/n", "6b/n", "9c/n"} << 1;
    }
    void changes()
    {
        QFETCH(QString, klasse);
        QFETCH(QString, feld);
        QFETCH(QString, text);
        QFETCH(QString, spalte);
        QFETCH(QStringList, werte);
        QFETCH(int, geaendert);
        // Marks the leaver so the case that moves him back can show MAB being cleared.
        m_db.execute(QStringLiteral("UPDATE Benutzer SET MAB=TRUE WHERE Klasse='<AB>'"));
        const TQVUpdateErgebnis r = TQVBenutzerdatenUpdate::Ausfuehren(m_db, klasse, feld, text, kToday);
        QVERIFY(r.ok);
        QCOMPARE(r.geaendert, qint64(geaendert));
        QCOMPARE(column(spalte), werte);
    }

    // The class "AB" turns the pupils into leavers the way the pupil form does.
    void classAbMakesLeavers()
    {
        // Lower-case "ab" is accepted as the leaver class.
        const TQVUpdateErgebnis r = TQVBenutzerdatenUpdate::Ausfuehren(
            m_db, QStringLiteral("5a"), QStringLiteral("Klasse"), QStringLiteral("ab"), kToday);
        QVERIFY(r.ok);
        QCOMPARE(r.geaendert, qint64(2));
        // Both 5a pupils become "<AB>" with status A, no package, no registration or direct debit,
        // MAB set and kToday as leaving date. Cramer and Dietz read "-" because a NULL part, such
        // as a missing leaving date, nulls the whole expression.
        QCOMPARE(
            column(QStringLiteral("Klasse || '/' || Status || '/' || COALESCE(Lernmittelpaket, 0) || '/' || "
                                  "IIF(LMA_Anmeldung, 'j', 'n') || '/' || IIF(Bankeinzug, 'j', 'n') || '/' "
                                  "|| IIF(MAB, 'j', 'n') || '/' || Abgangdatum")),
            (QStringList{QStringLiteral("<AB>/A/0/n/n/j/2025-07-18"),
                         QStringLiteral("<AB>/A/0/n/n/j/2025-07-18"), QStringLiteral("-"),
                         QStringLiteral("-")}));
    }

    // A refused value writes nothing; a failing statement changes no pupil.
    void refusedAndFailed()
    {
        TQVUpdateErgebnis r =
            TQVBenutzerdatenUpdate::Ausfuehren(m_db, QStringLiteral("<alle>"), QStringLiteral("Abgangdatum"),
                                               QStringLiteral("32.13.2023"), kToday);
        // ok false with error false marks a refused value, as against a database failure.
        QVERIFY(!r.ok);
        QVERIFY(!r.error);
        QVERIFY(r.fehler.contains(QStringLiteral("kein gültiges Datum")));
        // The leaving date stayed NULL for all four.
        QCOMPARE(column(QStringLiteral("Abgangdatum")), (QStringList{"-", "-", "-", "-"}));
        m_db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_UPD 'gesperrt'"));
        // The trigger raises the exception on Cramer's row, third by ID, after the rows of Albers
        // and Bauer would already have been updated.
        m_db.execute(QStringLiteral("CREATE TRIGGER KX_TEST_UPD FOR BENUTZER BEFORE UPDATE AS BEGIN "
                                    "IF (NEW.NAME = 'Cramer') THEN EXCEPTION KX_TEST_UPD; END"));
        r = TQVBenutzerdatenUpdate::Ausfuehren(m_db, QStringLiteral("<alle>"), QStringLiteral("Zahlung %"),
                                               QStringLiteral("50"), kToday);
        // Dropped before the checks, so a failed check cannot leave the trigger behind to break
        // later tests.
        m_db.execute(QStringLiteral("DROP TRIGGER KX_TEST_UPD"));
        m_db.execute(QStringLiteral("DROP EXCEPTION KX_TEST_UPD"));
        QVERIFY(!r.ok);
        QVERIFY(r.error);
        // All four still have 100, so the rows updated before the failure were undone too.
        QCOMPARE(column(QStringLiteral("LMA_Zahlbetrag")), (QStringList{"100", "100", "100", "100"}));
    }
};

// The tests show no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestBenutzerdatenUpdate)
#include "tst_benutzerdatenupdate.moc"
