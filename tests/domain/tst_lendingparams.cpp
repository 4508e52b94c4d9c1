// The lending parameters and the program's database settings on a real school database.

#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

class TestLendingParams : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    // The options store reads and writes the settings through m_db; m_open stands for whether the
    // database counts as open, which DBOpenCheck reports.
    TQVOptions m_store;
    bool m_open = true;

    // Counts the settings rows of one category, read straight from m_db.
    int rows(const QString &kategorie)
    {
        return m_db
            .selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE KATEGORIE = :k"),
                         {{QStringLiteral("k"), kategorie}})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        kxschooltest::createSchool(m_db, QStringLiteral("params"));
        // The store, the global OptionsStore and the work connection all reach the same m_db, so
        // what one writes the others read.
        m_store.Setup([this]() { return &m_db; });
        m_store.DBOpenCheck = [this]() { return m_open; };
        OptionsStore = &m_store;
        SetWorkConnectionProvider([this]() { return &m_db; });
    }

    void cleanupTestCase()
    {
        // The globals point at this object's members, so they are cleared before the object goes
        // away.
        OptionsStore = nullptr;
        SetWorkConnectionProvider({});
    }

    void init()
    {
        m_open = true;
        // Runs before each test: an empty settings table makes every load start from an empty
        // school, and m_open is reset because one test sets it false.
        m_db.execute(QStringLiteral("DELETE FROM EINSTELLUNGEN"));
    }

    void defaultsBeforeTheFirstLoad()
    {
        // The values of a fresh object differ from what LoadData gives on an empty school: e.g.
        // EntgeltfaktorE 33 here against 40, Abschreibungssatz 100 against 25, MaxAusleihen 0
        // against 3.
        const TQVKornalis p;
        QCOMPARE(p.EntgeltfaktorE, 33);
        QCOMPARE(p.EntgeltfaktorM, 40);
        QCOMPARE(p.Abschreibungssatz, 100);
        QCOMPARE(p.MaxAusleihen, 0);
        QCOMPARE(p.LMASchuljahr, QStringLiteral("2014/2015"));
        QCOMPARE(p.LMABeginn, QDate(2004, 6, 1));
        QCOMPARE(p.LMAEnde, QDate(2005, 5, 31));
        QCOMPARE(p.LMAAnmeldetermin, QDate(2004, 6, 10));
        QCOMPARE(p.LMAZahlungstermin, QDate(2004, 6, 30));
        QCOMPARE(p.LMARueckgabetermin, QDate(2005, 7, 20));
        QCOMPARE(p.Liefertermin, p.Bestelldatum.addDays(7));
        QVERIFY(p.KontoCheck && p.ScannerDirektBuchen && p.BarcodescannerVerwenden);
        QVERIFY(p.LMBemerkungImLeihschein && p.LMAusleihdatumImLeihschein);
        QVERIFY(p.BezeichnungLeihpreis.isEmpty());
        QCOMPARE(p.KennungLM, 4);
        QCOMPARE(p.KennungSL, 3);
        QCOMPARE(p.BestellscheinNr, 1);
        QCOMPARE(p.BestellungRabatt, 12.0);
        QCOMPARE(p.Feld_SNR, QStringLiteral("ID"));
    }

    void loadDefaultsOfAnEmptySchool()
    {
        TQVKornalis p;
        p.LoadData();
        QCOMPARE(p.EntgeltfaktorE, 40);
        QCOMPARE(p.EntgeltfaktorM, 40);
        QCOMPARE(p.Abschreibungssatz, 25);
        QCOMPARE(p.MaxAusleihen, 3);
        QCOMPARE(p.LMAErsatzZahlungsziel, 14);
        QCOMPARE(p.LMASchuljahr, TQVKornalis::CurrentSchoolYear());
        QVERIFY(!p.LMABeginn.isValid());
        QVERIFY(!p.Bestelldatum.isValid());
        QVERIFY(p.KontoCheck && p.ScannerDirektBuchen && p.BarcodescannerVerwenden);
        QCOMPARE(p.BezeichnungLeihpreis, QStringLiteral("Ausleihentgelt"));
        // the condition list is seeded and read
        QCOMPARE(rows(QStringLiteral("LMZUSTAND")), 4);
        QCOMPARE(p.LMZustaende, (QStringList{"N=Neu", "B=Brauchbar", "S=Schaden", "V=Verlust"}));
        // loading writes nothing else
        QCOMPARE(rows(QStringLiteral("Kornalis")), 0);
    }

    void withoutOpenDatabaseTheLoadGivesItsDefaults()
    {
        // With the database reported closed, LoadData still sets the empty-school defaults but
        // seeds and reads no condition list, and SaveData writes nothing.
        m_open = false;
        TQVKornalis p;
        p.LoadData();
        QCOMPARE(p.EntgeltfaktorE, 40);
        QCOMPARE(p.Abschreibungssatz, 25);
        QVERIFY(p.LMZustaende.isEmpty());
        p.SaveData();
        // m_open is restored before counting, so the state matches what init sets for the next
        // test.
        m_open = true;
        QCOMPARE(rows(QStringLiteral("Kornalis")), 0);
    }

    void saveAndLoadRoundTrip()
    {
        TQVKornalis a;
        a.LMASchuljahr = QStringLiteral("2031/2032");
        a.LMABeginn = QDate(2031, 8, 1);
        a.LMAEnde = QDate(2032, 7, 31);
        a.LMAAnmeldetermin = QDate(2031, 6, 1);
        a.LMAZahlungstermin = QDate(2031, 6, 30);
        // An invalid date is saved and comes back invalid, not as some default date.
        a.LMARueckgabetermin = QDate(); // no date
        a.LMAEntgeltverwaltungAUS = true;
        a.LMKontoAUS = true;
        a.LMVorbestellungenAUS = true;
        a.LMAErsatzZahlungsziel = 21;
        a.EntgeltfaktorE = 30;
        a.EntgeltfaktorM = 35;
        a.Abschreibungssatz = 20;
        a.MaxAusleihen = 0;
        a.AusleihArt = 1;
        a.KontoCheck = false;
        a.MJTIDAlleStufen = true;
        a.KennungSchule = 7;
        a.BestellscheinNr = 12;
        a.Bestelldatum = QDate(2031, 3, 3);
        a.Liefertermin = QDate(2031, 4, 4);
        a.LieferantID = QStringLiteral("SCHROEDEL");
        a.LMKontoInhaber = QStringLiteral("Förderverein");
        a.LMKontoNr = QStringLiteral("123");
        a.LMKontoBLZ = QStringLiteral("25050180");
        a.LMKontoBank = QStringLiteral("Sparkasse");
        a.LMKontoIBAN = QStringLiteral("DE02120300000000202051");
        a.LMKontoBIC = QStringLiteral("BYLADEM1001");
        a.ScannerDirektBuchen = false;
        a.LMBemerkungImLeihschein = false;
        a.LMAusleihdatumImLeihschein = false;
        a.BezeichnungLeihpreis = QString(); // stored empty: read back empty, not the default
        a.SaveData();
        // SaveData writes 32 rows in the Kornalis category.
        QCOMPARE(rows(QStringLiteral("Kornalis")), 32);

        TQVKornalis b;
        b.LoadData();
        QCOMPARE(b.LMASchuljahr, a.LMASchuljahr);
        QCOMPARE(b.LMABeginn, a.LMABeginn);
        QCOMPARE(b.LMAEnde, a.LMAEnde);
        QCOMPARE(b.LMAAnmeldetermin, a.LMAAnmeldetermin);
        QCOMPARE(b.LMAZahlungstermin, a.LMAZahlungstermin);
        QVERIFY(!b.LMARueckgabetermin.isValid());
        QVERIFY(b.LMAEntgeltverwaltungAUS && b.LMKontoAUS && b.LMVorbestellungenAUS);
        QCOMPARE(b.LMAErsatzZahlungsziel, 21);
        QCOMPARE(b.EntgeltfaktorE, 30);
        QCOMPARE(b.EntgeltfaktorM, 35);
        QCOMPARE(b.Abschreibungssatz, 20);
        QCOMPARE(b.MaxAusleihen, 0);
        QCOMPARE(b.AusleihArt, 1);
        QVERIFY(!b.KontoCheck);
        QVERIFY(b.MJTIDAlleStufen);
        QCOMPARE(b.KennungSchule, 7);
        QCOMPARE(b.BestellscheinNr, 1); // written, never read back
        QCOMPARE(b.Bestelldatum, a.Bestelldatum);
        QCOMPARE(b.Liefertermin, a.Liefertermin);
        QCOMPARE(b.LieferantID, a.LieferantID);
        QCOMPARE(b.LMKontoInhaber, a.LMKontoInhaber);
        QCOMPARE(b.LMKontoNr, a.LMKontoNr);
        QCOMPARE(b.LMKontoBLZ, a.LMKontoBLZ);
        QCOMPARE(b.LMKontoBank, a.LMKontoBank);
        QCOMPARE(b.LMKontoIBAN, a.LMKontoIBAN);
        QCOMPARE(b.LMKontoBIC, a.LMKontoBIC);
        // BarcodescannerVerwenden was left at its default true on a, yet is expected false after
        // the load, in step with ScannerDirektBuchen.
        QVERIFY(!b.ScannerDirektBuchen && !b.BarcodescannerVerwenden);
        QVERIFY(!b.LMBemerkungImLeihschein && !b.LMAusleihdatumImLeihschein);
        QCOMPARE(b.BezeichnungLeihpreis, QString());
    }

    void barcodesUseTheSchoolCode_data()
    {
        QTest::addColumn<int>("schule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("copy");
        // Rows as the expected results show them: a nine-digit code starting with 4 yields its
        // last digits when its school digits match KennungSchule or KennungSchule is 0, else the
        // whole code is kept as a number; scanner characters are dropped; a letter inside gives 0,
        // and no digits give -1.
        QTest::newRow("any school") << 0 << "400000042" << 42;
        QTest::newRow("any school, foreign code") << 0 << "407000042" << 42;
        QTest::newRow("own code") << 7 << "407000042" << 42;
        QTest::newRow("other school") << 8 << "407000042" << 407000042;
        QTest::newRow("scanner characters") << 0 << "*4-00 000/042+%" << 42;
        QTest::newRow("pupil barcode") << 0 << "300000042" << 300000042;
        QTest::newRow("letter in the number") << 0 << "4000000A2" << 0;
        QTest::newRow("plain number") << 0 << "42" << 42;
        QTest::newRow("letters") << 0 << "abc" << -1;
    }

    void barcodesUseTheSchoolCode()
    {
        QFETCH(int, schule);
        QFETCH(QString, input);
        QFETCH(int, copy);
        TQVKornalis p;
        p.KennungSchule = schule;
        QCOMPARE(p.LMBarcodeStrToNr(input), copy);
    }

    void pupilBarcodes()
    {
        TQVKornalis p;
        // Pupil codes start with 3, then the school code in two digits, then the ID padded to six
        // digits; a seven-digit ID makes the code ten characters long.
        QCOMPARE(p.SchuelerIDToBarcodeStr(123), QStringLiteral("300000123"));
        p.KennungSchule = 7;
        QCOMPARE(p.SchuelerIDToBarcodeStr(123), QStringLiteral("307000123"));
        QCOMPARE(p.SchuelerIDToBarcodeStr(1234567).size(), 10);
        QCOMPARE(TQVKornalis::SchuelerBarcodeStrToNr(QStringLiteral("300000042")), 42);
        QCOMPARE(TQVKornalis::SchuelerBarcodeStrToNr(QStringLiteral("42")), 42);
        QCOMPARE(TQVKornalis::SchuelerBarcodeStrToNr(QStringLiteral("3000000AB")), 0);
        QCOMPARE(TQVKornalis::SchuelerBarcodeStrToNr(QStringLiteral("-")), -1);
    }

    void orderDataLeaveTheLendingYearAlone()
    {
        m_db.execute(QStringLiteral("DELETE FROM LMBESTELLUNGEN"));
        // With no orders the last order number is 0.
        QCOMPARE(LastOrderNumber(), 0);
        m_db.execute(
            QStringLiteral("INSERT INTO LMBESTELLUNGEN (ID, LIEFERANT_ID, BESTELLDATUM, LIEFERTERMIN,"
                           " RABATT, HAUSHALTSJAHR, SCHULJAHR) VALUES (5, 'L1', '2030-02-01', '2030-03-15',"
                           " 5.5, 2030, '2030/2031')"));
        QCOMPARE(LastOrderNumber(), 5);
        TQVKornalis p;
        p.LMASchuljahr = QStringLiteral("2029/2030");
        // Loading order 5 fills the order fields, including BestellSchuljahr, while LMASchuljahr
        // keeps its own value.
        QVERIFY(p.GetBestelldaten(5));
        QCOMPARE(p.LMASchuljahr, QStringLiteral("2029/2030"));
        QCOMPARE(p.BestellSchuljahr, QStringLiteral("2030/2031"));
        QCOMPARE(p.LieferantID, QStringLiteral("L1"));
        QCOMPARE(p.Bestelldatum, QDate(2030, 2, 1));
        QCOMPARE(p.Liefertermin, QDate(2030, 3, 15));
        QCOMPARE(p.BestellungRabatt, 5.5);
        QCOMPARE(p.LMAHaushaltsjahr, 2030);
        QCOMPARE(p.BestellscheinNr, 5);

        // A missing order returns false and resets the order fields: number -1, the current school
        // year, no supplier, no delivery date, no discount.
        QVERIFY(!p.GetBestelldaten(6));
        QCOMPARE(p.BestellscheinNr, -1);
        QCOMPARE(p.BestellSchuljahr, TQVKornalis::CurrentSchoolYear());
        QVERIFY(p.LieferantID.isEmpty());
        QVERIFY(!p.Liefertermin.isValid());
        QCOMPARE(p.BestellungRabatt, 0.0);
        QCOMPARE(p.LMASchuljahr, QStringLiteral("2029/2030"));
    }

    void supplierAddress()
    {
        m_db.execute(QStringLiteral("DELETE FROM LIEFERANTEN"));
        m_db.execute(
            QStringLiteral("INSERT INTO LIEFERANTEN (ID, NAME1, NAME3, STRASSE, HAUSNR, PLZ, ORT)"
                           " VALUES ('L1', 'Buchhandlung Müller', 'Schulservice', 'Markt', '3a', '30159',"
                           " 'Hannover')"));
        m_db.execute(QStringLiteral("INSERT INTO LIEFERANTEN (ID) VALUES ('LEER')"));
        TQVKornalis p;
        // The ID is trimmed before the lookup. The address lines are joined with "\r", street and
        // house number share a line, and so do postcode and place.
        QCOMPARE(p.GetLieferantAnschrift(QStringLiteral(" L1 ")),
                 QStringLiteral("Buchhandlung Müller\rSchulservice\rMarkt 3a\r30159 Hannover"));
        // An unknown ID, a supplier with no name, and a 40-character ID all come back as the ID
        // itself.
        QCOMPARE(p.GetLieferantAnschrift(QStringLiteral("FEHLT")), QStringLiteral("FEHLT"));
        QCOMPARE(p.GetLieferantAnschrift(QStringLiteral("LEER")), QStringLiteral("LEER"));
        QCOMPARE(p.GetLieferantAnschrift(QString(40, u'X')), QString(40, u'X'));
    }

    void titlesAndLentCopies()
    {
        m_db.execute(QStringLiteral("DELETE FROM BESTAND"));
        m_db.execute(QStringLiteral("DELETE FROM TITEL"));
        kxrows::title(QStringLiteral("Mathe")).id(1).set(QStringLiteral("Systematikgruppe"), "MA 7").insert(m_db);
        kxrows::title(QStringLiteral("Deutsch")).id(2).set(QStringLiteral("Systematikgruppe"), "DE 7").insert(m_db);
        kxrows::copy(1, QStringLiteral("L")).id(11).set(QStringLiteral("BenutzerID"), 9).insert(m_db);
        kxrows::copy(2, QStringLiteral("L")).id(12).set(QStringLiteral("BenutzerID"), 9).insert(m_db);
        // an open replacement claim is not lent
        kxrows::copy(2, QStringLiteral("A")).id(13).set(QStringLiteral("BenutzerID"), 9).insert(m_db);
        // Only title 2 was inserted besides 1, so 3 does not exist.
        QVERIFY(TitleIDExists(2));
        QVERIFY(!TitleIDExists(3));
        // Each lent copy reads "Systematikgruppe (copy ID)", joined with ", "; "DE 7 (12)" comes
        // before "MA 7 (11)" although its copy ID is higher, and copy 13 with status "A" is left
        // out.
        QCOMPARE(LentCopiesText(9), QStringLiteral("DE 7 (12), MA 7 (11)"));
        QCOMPARE(LentCopiesText(8), QString());
    }

    // ---- the program's database settings

    void programSettingsRoundTripAndHashTheAdministratorPassword()
    {
        // ProgEnv and LendingParams are globals that saving and loading use; they point at locals
        // here and are restored at the end.
        TQVProg env(QDir::tempPath() + QStringLiteral("/kornalis"));
        TQVProg *oldEnv = ProgEnv;
        ProgEnv = &env;
        TQVKornalis params;
        LendingParams = &params;

        env.PName = QStringLiteral("QVS Kornalis");
        env.PVersion = QStringLiteral("1.24.0.1");
        env.SetPWAdmin(QStringLiteral("alt-klar")); // an old clear-text entry
        env.ProgFarbID = 3;
        env.Farben = 5;
        ProgDataDB().BriefkopfZ1 = QStringLiteral("Schule am Park");
        ProgDataDB().BriefPostanschrift = QStringLiteral("Parkweg 1, 30159 Hannover");
        ProgDataDB().EigenerFormularkopf = true;
        params.EntgeltfaktorE = 31;
        // Saving writes the program's entries under DATEI and the lending parameters under
        // Kornalis.
        SaveProgDataDB();

        const QString stored =
            m_store.ReadDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"), QString());
        // The clear-text password is stored as a "pbkdf2-sha256$" hash that VerifyPassword accepts
        // for the old password.
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(TQVProg::VerifyPassword(stored, QStringLiteral("alt-klar")));
        QCOMPARE(m_store.ReadDBString(QStringLiteral("DATEI"), QStringLiteral("Programm"), QString()),
                 env.PName);
        QCOMPARE(m_store.ReadDBDateTime(QStringLiteral("DATEI"), QStringLiteral("Datum"), QDateTime()).date(),
                 QDate::currentDate());
        QCOMPARE(m_store.ReadDBInteger(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), 0), 31);

        // The values in memory are cleared so the load has to bring each of them back from the
        // database.
        env.SetPWAdmin(QString());
        env.ProgFarbID = 0;
        ProgDataDB() = TQVProgDataDB();
        params.EntgeltfaktorE = 0;
        // The data folder and school file name are what the load builds FormularkopfDatei from:
        // "/daten/" + "Musterschule" + "/Formularkopf.tbv".
        env.FDataDir = QStringLiteral("/daten/");
        env.FAFileName = QStringLiteral("Musterschule");
        // Every prompt the load shows is recorded; none is expected.
        kxtest::RecordingPrompts prompts;
        LoadProgDataDB();
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
        // The load takes over the stored hash as it is, without hashing it again.
        QCOMPARE(env.PWAdmin, stored);
        QCOMPARE(env.ProgFarbID, 3);
        QCOMPARE(env.Farben, 5);
        QCOMPARE(ProgDataDB().BriefkopfZ1, QStringLiteral("Schule am Park"));
        QCOMPARE(ProgDataDB().BriefPostanschrift, QStringLiteral("Parkweg 1, 30159 Hannover"));
        QVERIFY(ProgDataDB().EigenerFormularkopf);
        QCOMPARE(ProgDataDB().FormularkopfDatei, QStringLiteral("/daten/Musterschule/Formularkopf.tbv"));
        QCOMPARE(params.EntgeltfaktorE, 31);
        QCOMPARE(rows(QStringLiteral("STAAT")), 253); // the lists are seeded on the way

        LendingParams = nullptr;
        ProgEnv = oldEnv;
    }
};

QTEST_GUILESS_MAIN(TestLendingParams)
#include "tst_lendingparams.moc"
