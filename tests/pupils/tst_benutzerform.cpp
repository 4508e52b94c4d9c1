// The rules of the pupil form on a real school database: returning or retiring all of a
// pupil's copies at once (counters, copies, lending log, replacement claims, all or nothing),
// the lines and sums of the pages "Ausleihen", "Vorbestellungen" and "Zahlungen", what the
// form shows for new rows, read-only schools and fee management off, the stored picture
// format, and the small texts of the actions.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "pupils/benutzerform.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtTest/QTest>

using namespace kx::db;


namespace {

// A fixed "today" makes the due checks and the dates written by the form predictable, so rows can
// expect "2025-03-14" or "14.03.2025" literally.
const QDate kToday(2025, 3, 14);

// Parses a German-format amount such as "2,50" or "3,5" and takes its value directly; it is only
// called with well-formed literals here.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

} // namespace

// One Firebird school database serves the whole run; init() empties the tables and inserts two
// pupils before each test, so tests do not see each other's rows.
class TestBenutzerForm : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    // Used for COUNT(*) queries whose single result is read with toInt().
    QVariant value(const QString &sql, const QVariantMap &p = {}) { return m_db.selectValue(sql, p); }

    // Inserts a title with Systematikgruppe "DE", Kaufpreis 20, Verleihpreis 5 and Leihdauer 1.
    // The two counters are set directly rather than derived from copies, so a test sees exactly
    // how the form changes them.
    int addTitle(const QString &titel, int bestand, int ausleihe)
    {
        return kxrows::title(titel)
            .set({"Systematikgruppe", "Kaufpreis", "Verleihpreis", "Leihdauer", "ANZ_Bestand", "ANZ_Ausleihe"},
                 {"DE", 20, 5, 1, bestand, ausleihe})
            .insert(m_db);
    }

    // A lent copy ("L") gets lending date 2024-08-20 and return date 2025-07-01; a copy with
    // status "A" gets Abgangsdatum 2024-12-01; any other status gets no dates.
    int addCopy(int tid, const QString &status, const QVariant &pupil, const QString &zustand = QStringLiteral("B"))
    {
        const bool lent = status == QLatin1String("L");
        return kxrows::copy(tid, status)
            .set({"Zustand", "BenutzerID", "Ausleihdatum", "GRDatum", "Abgangsdatum"},
                 {zustand, pupil, lent ? QVariant(QDate(2024, 8, 20)) : QVariant(),
                  lent ? QVariant(QDate(2025, 7, 1)) : QVariant(),
                  status == QLatin1String("A") ? QVariant(QDate(2024, 12, 1)) : QVariant()})
            .insert(m_db);
    }

    // Renders one Bestand row as "Status Zustand BenutzerID Ausleihdatum GRDatum Abgangsdatum",
    // with "-" for a null pupil or an invalid date, e.g. "L B 2 2024-08-20 2025-07-01 -". On a
    // mismatch, QCOMPARE then shows the whole row.
    QString copyState(int id)
    {
        FbQuery q(m_db, QStringLiteral("SELECT Status, Zustand, BenutzerID, Ausleihdatum, GRDatum, Abgangsdatum "
                                       "FROM Bestand WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.open();
        auto d = [&](const char *f) {
            const QDate v = q.field(QString::fromLatin1(f)).asDate();
            return v.isValid() ? v.toString(Qt::ISODate) : QStringLiteral("-");
        };
        return QStringList{q.field(QStringLiteral("Status")).asString(), q.field(QStringLiteral("Zustand")).asString(),
                           q.field(QStringLiteral("BenutzerID")).isNull()
                               ? QStringLiteral("-")
                               : q.field(QStringLiteral("BenutzerID")).asString(),
                           d("Ausleihdatum"), d("GRDatum"), d("Abgangsdatum")}
            .join(u' ');
    }

    // Gives "ANZ_Bestand/ANZ_Ausleihe", e.g. "10/1".
    QString titleCounters(int tid)
    {
        FbQuery q(m_db, QStringLiteral("SELECT ANZ_Bestand, ANZ_Ausleihe FROM Titel WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), tid);
        q.open();
        return q.field(0).asString() + u'/' + q.field(1).asString();
    }

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("benutzerform")); }

    // Pupil 1 pays LMA_Zahlbetrag 50; pupil 2 has none set and owns the copies that must stay
    // untouched.
    void init()
    {
        for (const char *t : {"Ausleihe", "Bestand", "Titel", "Benutzer", "Vorbestellungen"})
            m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        kxrows::pupil(QStringLiteral("Albers"))
            .id(1)
            .set({"Vorname", "Klasse", "LMA_Zahlbetrag"}, {"Anna", "5a", 50})
            .insert(m_db);
        kxrows::pupil(QStringLiteral("Bauer")).id(2).set({"Vorname", "Klasse"}, {"Ben", "5a"}).insert(m_db);
    }

    // Returning keeps the stock, retiring lowers it; the pupil's claims are released without
    // their copies coming back; another pupil's copies are not touched; the log names the pupil.
    void returnAllCopies_data()
    {
        // Both rows start from counters 10/3 with two copies lent to pupil 1.
        QTest::addColumn<TQVRueckgabeArt>("art");
        QTest::addColumn<QString>("lent");
        QTest::addColumn<QString>("counters");
        // Returning makes the copies "V B" with pupil and dates cleared and lowers only
        // ANZ_Ausleihe by two (10/3 becomes 10/1).
        QTest::newRow("return") << TQVRueckgabeArt::Zuruecknehmen << "V B - - - -"
                                << "10/1";
        // Retiring makes them "A S" with today as Abgangsdatum and lowers both counters by two
        // (10/3 becomes 8/1).
        QTest::newRow("retire") << TQVRueckgabeArt::Ausmustern << "A S - - - 2025-03-14"
                                << "8/1";
    }
    void returnAllCopies()
    {
        QFETCH(TQVRueckgabeArt, art);
        QFETCH(QString, lent);
        QFETCH(QString, counters);
        const int tid = addTitle(QStringLiteral("Mathe 5"), 10, 3);
        const int a = addCopy(tid, QStringLiteral("L"), 1);
        const int b = addCopy(tid, QStringLiteral("L"), 1);
        // A replacement claim: status "A", Zustand "V", still linked to pupil 1.
        const int claim = addCopy(tid, QStringLiteral("A"), 1, QStringLiteral("V"));
        const int others = addCopy(tid, QStringLiteral("L"), 2);

        // The result counts only the two lent copies; the claim is not counted even though its
        // pupil link is cleared, as the next checks show.
        QCOMPARE(BenutzerRueckgabeAlle(m_db, 1, art, kToday), 2);

        QCOMPARE(copyState(a), lent);
        QCOMPARE(copyState(b), lent);
        // The claim keeps its status and Abgangsdatum; only BenutzerID becomes "-".
        QCOMPARE(copyState(claim), QStringLiteral("A V - - - 2024-12-01"));
        QCOMPARE(copyState(others), QStringLiteral("L B 2 2024-08-20 2025-07-01 -"));
        QCOMPARE(titleCounters(tid), counters);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE Vorgang='R' AND BenutzerID=1 "
                                      "AND Datum=:d AND ExemplarID IN (:a, :b)"),
                       {{QStringLiteral("d"), kToday}, {QStringLiteral("a"), a}, {QStringLiteral("b"), b}})
                     .toInt(),
                 2);
        // Exactly two log rows overall, so neither the claim nor pupil 2's copy was logged.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toInt(), 2);
    }

    // A failing statement in the middle leaves everything as it was.
    void failedReturnChangesNothing()
    {
        const int t1 = addTitle(QStringLiteral("Deutsch 5"), 4, 1);
        const int t2 = addTitle(QStringLiteral("Englisch 5"), 4, 1);
        const int a = addCopy(t1, QStringLiteral("L"), 1);
        const int b = addCopy(t2, QStringLiteral("L"), 1);
        // The exception and trigger exist only inside this test and are dropped again before the
        // state checks.
        m_db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_TITEL 'Titel gesperrt'"));
        // The trigger fires only for the second title, so any change already made for the first
        // title must be undone for the checks below to pass.
        m_db.execute(QStringLiteral("CREATE TRIGGER KX_TEST_TITEL FOR TITEL BEFORE UPDATE AS BEGIN "
                                    "IF (NEW.ID = %1) THEN EXCEPTION KX_TEST_TITEL; END")
                         .arg(t2));
        // Retiring is used because it changes both counters and the copy's status, date and
        // Zustand.
        QVERIFY_THROWS_EXCEPTION(FbError, BenutzerRueckgabeAlle(m_db, 1, TQVRueckgabeArt::Ausmustern, kToday));
        m_db.execute(QStringLiteral("DROP TRIGGER KX_TEST_TITEL"));
        m_db.execute(QStringLiteral("DROP EXCEPTION KX_TEST_TITEL"));
        QCOMPARE(copyState(a), QStringLiteral("L B 1 2024-08-20 2025-07-01 -"));
        QCOMPARE(copyState(b), QStringLiteral("L B 1 2024-08-20 2025-07-01 -"));
        QCOMPARE(titleCounters(t1), QStringLiteral("4/1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toInt(), 0);
    }

    void lentCopiesPage()
    {
        const int tid = addTitle(QStringLiteral("Mathe 5"), 10, 1);
        const int a = addCopy(tid, QStringLiteral("L"), 1);
        // SNR1 shows up as the suffix of the row title.
        m_db.execute(QStringLiteral("UPDATE Bestand SET SNR1='S-7' WHERE ID=:id"), {{QStringLiteral("id"), a}});
        const QList<TQVLeihexemplar> list = LoadLeihexemplare(m_db, 1);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).lmNr, a);
        QCOMPARE(list.at(0).titel, QStringLiteral("Mathe 5"));
        QCOMPARE(list.at(0).leihpreis, M("2,50")); // 5,00 at 50 %
        const TQVLeihexemplarZeile z = LeihexemplarZeile(list.at(0), kToday);
        // Systematik, two spaces, title, " - " and SNR1.
        QCOMPARE(z.titel, QStringLiteral("DE  Mathe 5 - S-7"));
        QCOMPARE(z.leihdatum, QStringLiteral("20.08.2024"));
        QCOMPARE(z.leihdauer, QStringLiteral("01.07.2025"));
        // Not due, because the return date 2025-07-01 lies after kToday.
        QVERIFY(!z.faellig);
        // Pupil 2 has no copies, so the list is empty.
        QVERIFY(LoadLeihexemplare(m_db, 2).isEmpty());
    }

    // A return date, when set, is shown as is and is due from that day on. Without one, the text
    // comes from the Leihdauer in years, and a period of zero gives no text and is never due.
    void lentCopyRow_data()
    {
        QTest::addColumn<QDate>("grDatum");
        QTest::addColumn<int>("leihdauer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("faellig");
        QTest::newRow("return date today is due") << kToday << 1 << "14.03.2025" << true;
        QTest::newRow("return date tomorrow") << kToday.addDays(1) << 1 << "15.03.2025" << false;
        QTest::newRow("one year, not yet due") << QDate() << 1 << "1  Jahr" << false;
        // 2024-08-20 plus 730 days is 2026-08-20, long after kToday.
        QTest::newRow("two years: 730 days after lending")
            << QDate() << 2 << "2  Jahre" << false;
        QTest::newRow("no return date nor period") << QDate() << 0 << "" << false;
    }
    void lentCopyRow()
    {
        QFETCH(QDate, grDatum);
        QFETCH(int, leihdauer);
        QFETCH(QString, text);
        QFETCH(bool, faellig);
        TQVLeihexemplar e;
        e.lmNr = 5;
        e.titel = QStringLiteral("Atlas");
        e.ausleihdatum = QDate(2024, 8, 20);
        e.grDatum = grDatum;
        e.leihdauer = leihdauer;
        const TQVLeihexemplarZeile z = LeihexemplarZeile(e, kToday);
        QCOMPARE(z.leihdauer, text);
        QCOMPARE(z.faellig, faellig);
        // With only titel set, no Systematik prefix and no SNR1 suffix appear.
        QCOMPARE(z.titel, QStringLiteral("Atlas"));
        // 365 days per year after the lending date: due on that day, not before
        if (!grDatum.isValid() && leihdauer == 1) {
            // 2024-08-20 plus 365 days is 2025-08-20, since no 29 February lies in between.
            QVERIFY(!LeihexemplarZeile(e, QDate(2025, 8, 19)).faellig);
            QVERIFY(LeihexemplarZeile(e, QDate(2025, 8, 20)).faellig);
        }
    }

    // Each case uses two identical lines. Lent copies: 2 × 20,00 Kaufpreis = 40,00 and 2 × 2,50 =
    // 5,00 Leihgebühr. Preorders: 2 × 5,00 = 10,00. Sums are joined by seven spaces.
    void sumLines_data()
    {
        QTest::addColumn<int>("zahlbetrag");
        QTest::addColumn<QString>("lent");
        QTest::addColumn<QString>("preorders");
        QTest::newRow("full payment")
            << 100 << "Summe Kaufpreis: 40,00 €       Summe Leihgebühr: 5,00 €       Summe Zeitwert: 30,00 €"
            << "Summe Kaufpreis: 40,00 €       Summe Leihgebühr: 10,00 €";
        // Below a full payment, " (Z50%)" is appended to the Leihgebühr but the amount is not
        // scaled again.
        QTest::newRow("half payment")
            << 50 << "Summe Kaufpreis: 40,00 €       Summe Leihgebühr: 5,00 €  (Z50%)       Summe Zeitwert: 30,00 €"
            << "Summe Kaufpreis: 40,00 €       Summe Leihgebühr: 10,00 €  (Z50%)";
    }
    void sumLines()
    {
        QFETCH(int, zahlbetrag);
        QFETCH(QString, lent);
        QFETCH(QString, preorders);
        TQVLeihexemplar e;
        e.kaufpreis = M("20,00");
        e.leihpreis = M("2,50");
        e.anzAusleihen = 2;
        // Passed in as the Zeitwert rule; the expected 30,00 for two copies lent twice each is 2 ×
        // (20,00·2/4 + 20,00·1/4) = 2 × 15,00.
        const auto zeitwert = [](int n, Money k) { return k.mulDiv(4 - n, 4) + k.mulDiv(1, 4); };
        QCOMPARE(LeihexemplareSummenZeile({e, e}, zahlbetrag, zeitwert), lent);
        TQVVorbestellung v;
        v.kaufpreis = M("20,00");
        v.leihpreis = M("5,00");
        // The school year appears only in the empty-list text, not in the sums.
        QCOMPARE(VorbestellungenSummenZeile({v, v}, zahlbetrag, QStringLiteral("2025/2026")), preorders);
    }

    void emptyPages()
    {
        // With no lines, a fixed message replaces the sums, and the preorder text names the school
        // year.
        QCOMPARE(LeihexemplareSummenZeile({}, 100, {}), QStringLiteral("Keine Lernmittel ausgeliehen"));
        QCOMPARE(VorbestellungenSummenZeile({}, 50, QStringLiteral("2025/2026")),
                 QStringLiteral("Keine Lernmittel für SJ 2025/2026 vorbestellt"));
        // A default Money shows as an empty cell; any other amount gets two decimals and "€", as
        // 3,5 becomes "3,50 €".
        QCOMPARE(VorbestellungLeihgebuehr(Money()), QString());
        QCOMPARE(VorbestellungLeihgebuehr(M("3,5")), QStringLiteral("3,50 €"));
    }

    void preordersOfTheLendingYear()
    {
        const int tid = addTitle(QStringLiteral("Atlas"), 1, 0);
        // The same title is preordered for 2025 and 2024, and only the 2025 row may be loaded.
        m_db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (2025, 1, :t)"),
                     {{QStringLiteral("t"), tid}});
        m_db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (2024, 1, :t)"),
                     {{QStringLiteral("t"), tid}});
        const QList<TQVVorbestellung> list =
            LoadVorbestellungen(m_db, 1, VorbestellungSchuljahrNr(QStringLiteral("2025/2026")));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).tid, tid);
        QCOMPARE(list.at(0).systematik, QStringLiteral("DE"));
        QCOMPARE(list.at(0).leihpreis, M("5,00")); // not scaled by the percentage
        // A text with anything in front of the year maps to 0.
        QCOMPARE(VorbestellungSchuljahrNr(QStringLiteral("SJ 2025")), 0);
        QCOMPARE(VorbestellungenUeberschrift(QStringLiteral("2025/2026")),
                 QStringLiteral("Vorbestellungen für Lernmittelausleihe 2025/2026"));
    }

    void accountSummary()
    {
        // Arguments are package 3, taking part, 50 %, fee 30,00 and balance 12,50. The Restbetrag
        // is 30,00 − 12,50 = 17,50, and the period dates are written without leading zeros.
        const TQVKontoZusammenfassung z = KontoZusammenfassung(3, true, 50, M("30,00"), M("12,50"),
                                                               QStringLiteral("2024/2025"), QDate(2024, 8, 1),
                                                               QDate(2025, 7, 31));
        QCOMPARE(z.paket, QStringLiteral("Lernmittelpaket  3"));
        QCOMPARE(z.prozent, QStringLiteral("50%"));
        QCOMPARE(z.entgelt, QStringLiteral("30,00 €"));
        QCOMPARE(z.kontostand, QStringLiteral("12,50 €"));
        QCOMPARE(z.restbetrag, QStringLiteral("Restbetrag  17,50 €"));
        QCOMPARE(z.zeitraum, QStringLiteral("Aktueller Buchungszeitraum:   2024/2025  (1.8.2024-31.7.2025)"));
        // Package 0 gives a notice instead of the package, and no Restbetrag.
        QCOMPARE(KontoZusammenfassung(0, true, 100, M("5"), M("5"), {}, {}, {}).paket,
                 QStringLiteral("** Kein Lernmittelpaket zugeordnet **"));
        QCOMPARE(KontoZusammenfassung(0, true, 100, M("5"), M("5"), {}, {}, {}).restbetrag, QString());
        // Not taking part overrides the package text, but the Restbetrag is still shown, even when
        // negative: 5 − 6 = −1,00.
        QCOMPARE(KontoZusammenfassung(2, false, 100, M("5"), M("6"), {}, {}, {}).paket,
                 QStringLiteral("Schüler nimmt nicht an Ausleihe teil."));
        QCOMPARE(KontoZusammenfassung(2, false, 100, M("5"), M("6"), {}, {}, {}).restbetrag,
                 QStringLiteral("Restbetrag  -1,00 €"));
    }

    void header()
    {
        QCOMPARE(BenutzerHeaderColor(QStringLiteral("M")), QColor(0, 128, 192));
        QCOMPARE(BenutzerHeaderColor(QStringLiteral("W")), QColor(255, 0, 0));
        // Any value other than "M" or "W", empty included, gets the third colour.
        QCOMPARE(BenutzerHeaderColor(QString()), QColor(64, 128, 128));
        QCOMPARE(BenutzerHeaderLine(QStringLiteral("Albers"), QStringLiteral("Anna"), QStringLiteral("5a")),
                 QStringLiteral("Albers, Anna  5a"));
        // An empty surname marks a row not yet saved, whatever the other fields hold.
        QCOMPARE(BenutzerHeaderLine(QString(), QStringLiteral("Anna"), QStringLiteral("5a")),
                 QStringLiteral("Neuer Schüler"));
    }

    void visibility()
    {
        TQVBenutzerStatusInput in;
        in.hasName = true;
        in.lernmittelpaket = 2;
        TQVBenutzerStatus s = BenutzerStatus(in);
        QCOMPARE(s.caption, QStringLiteral(" Datenblatt Schüler"));
        QVERIFY(s.zahlungenVisible && s.vorbestellungenVisible && s.ausleihenVisible && s.zusatzVisible);
        // With package 2 set, the computed fee is shown instead of the typed one.
        QVERIFY(s.computedFeeVisible && !s.typedFeeVisible);
        // a new row shows "Hauptdaten" only
        in.hasName = false;
        s = BenutzerStatus(in);
        QVERIFY(!s.zahlungenVisible && !s.vorbestellungenVisible && !s.ausleihenVisible && !s.zusatzVisible);
        // fee management off hides the fee fields and the pages of fees
        in = {};
        in.hasName = true;
        in.feesOff = true;
        s = BenutzerStatus(in);
        QVERIFY(!s.feeFieldsVisible && !s.typedFeeVisible && !s.computedFeeVisible);
        // Only the fee pages disappear; the Ausleihen page stays.
        QVERIFY(!s.zahlungenVisible && !s.vorbestellungenVisible && s.ausleihenVisible);
        // read-only school, strict payment check, direct debit
        in = {};
        in.hasName = true;
        in.readOnly = true;
        in.kontoCheck = true;
        in.bankeinzug = true;
        // These four flags are set together, so the checks do not tell which flag causes which
        // result. The typed fee is shown here, unlike in the first case.
        s = BenutzerStatus(in);
        QCOMPARE(s.caption, QStringLiteral(" Datenblatt Schüler (schreibgeschützt)"));
        QVERIFY(!s.hauptdatenEnabled && s.zahlungHidden && !s.bezahltEnabled && s.bankFieldsWhite);
        QVERIFY(s.typedFeeVisible && !s.computedFeeVisible);
    }

    // Every stored picture has 11811 dots per metre, which is 300 dpi. A source with width 413 or
    // height 531 keeps its size. 800×600 is scaled to width 413, giving height 600·413/800 ≈ 310,
    // and centred with (531−310)/2 ≈ 111 white rows above. 100×200 is scaled to height 531, giving
    // width ≈ 266, and centred with (413−266)/2 ≈ 74 white columns on the left.
    void picture_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QRect>("picture"); // where the source's (non-white) pixels end up
        QTest::newRow("413 wide stays") << QSize(413, 300) << QSize(413, 300) << QRect(0, 0, 413, 300);
        QTest::newRow("531 high stays") << QSize(200, 531) << QSize(200, 531) << QRect(0, 0, 200, 531);
        QTest::newRow("landscape: white above and below")
            << QSize(800, 600) << QSize(413, 531) << QRect(0, 111, 413, 310);
        // 600×600 fills the whole 413×531 frame with no white border.
        QTest::newRow("square: middle part") << QSize(600, 600) << QSize(413, 531) << QRect(0, 0, 413, 531);
        QTest::newRow("small portrait: white at the sides")
            << QSize(100, 200) << QSize(413, 531) << QRect(74, 0, 266, 531);
    }
    void picture()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, stored);
        QFETCH(QRect, picture);
        // A solid blue fill tells picture pixels apart from the white padding.
        QImage img(source, QImage::Format_RGB32);
        img.fill(QColor(20, 40, 200));
        const QImage out = NormalizeBenutzerBild(img);
        QCOMPARE(out.size(), stored);
        QCOMPARE(out.dotsPerMeterX(), 11811);
        QCOMPARE(out.dotsPerMeterY(), 11811);
        // inside the picture blue, outside white (one pixel of smoothing at the edges allowed)
        const QPoint inside = picture.center();
        QVERIFY(qBlue(out.pixel(inside)) > 150 && qRed(out.pixel(inside)) < 100);
        // The top margin is only checked where the picture starts below row 1, i.e. the landscape
        // case.
        if (picture.top() > 1)
            QCOMPARE(out.pixelColor(stored.width() / 2, 0), QColor(Qt::white));
        if (picture.left() > 1)
            QCOMPARE(out.pixelColor(0, stored.height() / 2), QColor(Qt::white));
        // Two pixels inside the left edge must already be blue, past the one pixel of smoothing.
        if (picture.left() > 1)
            QVERIFY(qRed(out.pixel(picture.left() + 2, stored.height() / 2)) < 100);
        // stored as JPEG that reads back in the same size and resolution
        const QByteArray jpeg = BenutzerBildJpeg(out);
        // FF D8 is the start-of-image marker every JPEG begins with.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QBuffer buf;
        buf.setData(jpeg);
        QImageReader reader(&buf, "jpeg");
        const QImage back = reader.read();
        QCOMPARE(back.size(), stored);
        // 11811 × 0.0254 ≈ 299.99, which rounds to 300 dpi.
        QCOMPARE(qRound(back.dotsPerMeterX() * 0.0254), 300);
    }

    void smallTexts()
    {
        // Only the first two comma-separated codes are used; a third is dropped, and a single code
        // leaves the second part empty.
        QCOMPARE(StaatAusAuswahl(QStringLiteral("DE,TR")), std::make_pair(QStringLiteral("DE"), QStringLiteral("TR")));
        QCOMPARE(StaatAusAuswahl(QStringLiteral("DE,TR,PL")),
                 std::make_pair(QStringLiteral("DE"), QStringLiteral("TR")));
        QCOMPARE(StaatAusAuswahl(QStringLiteral("PL")), std::make_pair(QStringLiteral("PL"), QString()));
        QCOMPARE(ZahlungPersonText(QStringLiteral("Albers"), QStringLiteral("Anna"), QStringLiteral("5a"), 17),
                 QStringLiteral("Albers, Anna (5a)   S 17"));
        // The lines are separated by CRLF.
        QCOMPARE(MailBody(QStringLiteral("Anna"), QStringLiteral("Albers"), QStringLiteral("5a")),
                 QStringLiteral("Hallo,\r\nAnna Albers, 5a"));
        // The birth date is written as ddMMyyyy.
        QCOMPARE(BenutzerBildDateiname(QStringLiteral("Albers"), QStringLiteral("Anna"), QDate(2011, 8, 5)),
                 QStringLiteral("Albers_Anna_05082011.jpg"));
        // "/" becomes "-" and ":" is removed. An invalid date leaves nothing between the last "_"
        // and ".jpg".
        QCOMPARE(BenutzerBildDateiname(QStringLiteral("Al/bers"), QStringLiteral("An:na"), QDate()),
                 QStringLiteral("Al-bers_Anna_.jpg"));
        QCOMPARE(BenutzerBriefe().size(), 5);
        QCOMPARE(BenutzerBriefe().at(4).file, QStringLiteral("Lernmittelausleihe Mahnung.tbv"));
        // The name is quoted, and "<" and ">" are escaped as HTML entities.
        QVERIFY(RueckgabeAlleText(QStringLiteral("O<B>, A  5a")).contains(QStringLiteral("\"O&lt;B&gt;, A  5a\"")));
    }
};

// The moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestBenutzerForm)
#include "tst_benutzerform.moc"
