// The package list, the copy object and the current value on a real school database.

#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "support_school.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QTest>

using namespace kx::db;

namespace {

// Parses a plain decimal literal into Money; the text must parse, since the result is dereferenced
// without a check.
Money M(const char *text)
{
    return *Money::parsePlain(QString::fromLatin1(text));
}

// The tagged little-endian stream of the earlier program's package file, written by hand.
class PackageStream
{
public:
    // Appends one type byte; every value writer below starts with its tag, and tags 1 and 0 open
    // and close the package list.
    PackageStream &tag(quint8 t)
    {
        m_bytes.append(char(t));
        return *this;
    }
    // Appends v in little-endian order with sizeof(T) bytes, so the template type sets the width:
    // le<quint8> writes one byte, le<qint32> four.
    template <typename T> PackageStream &le(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        m_bytes.append(buf, sizeof(T));
        return *this;
    }
    // 6: one length byte and Windows-1252 bytes
    PackageStream &str6(const QByteArray &cp1252)
    {
        // The length is a single byte, so at most 255 bytes fit in this form.
        tag(6).le<quint8>(quint8(cp1252.size()));
        m_bytes.append(cp1252);
        return *this;
    }
    // 18: a 4-byte count and UTF-16 code units
    PackageStream &str18(const QString &s)
    {
        // The count is in UTF-16 code units, which QString::size gives; each unit follows as two
        // little-endian bytes.
        tag(18).le<qint32>(qint32(s.size()));
        for (QChar c : s)
            le<quint16>(c.unicode());
        return *this;
    }
    PackageStream &int8(qint8 v) { return tag(2).le(v); }
    PackageStream &int32(qint32 v) { return tag(4).le(v); }
    // Tag 16 carries the fee as an integer of ten-thousandths: 123500 means 12.3500.
    PackageStream &currency(qint64 tenThousandths) { return tag(16).le(tenThousandths); }
    // The header the loader checks first; another text, such as the "V2" one in the bad-file data,
    // is rejected.
    PackageStream &signature() { return str6("QVS Lernmittelpakete - V1"); }
    PackageStream &listStart() { return tag(1); }
    PackageStream &listEnd() { return tag(0); }

    // Returns the path on success and an empty string if the file cannot be opened or fully
    // written, so callers test isEmpty before use.
    QString writeTo(const QString &path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(m_bytes) != m_bytes.size())
            return QString();
        return path;
    }

private:
    QByteArray m_bytes;
};

} // namespace

class TestPackages : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    TQVKornalis m_params;
    TQVLMPakete m_pakete;
    kxtest::RecordingPrompts m_prompts; // the plain boxes the domain shows
    QStringList boxes() const { return m_prompts.texts(QStringLiteral("box")); }
    QTemporaryDir m_dir;

    // Inserts a title with ID id, Systematik "S<id>" unless given, order number "B-<id>", purchase
    // and lending price from decimal text, acquisition kind, grade range von..bis and an elective
    // flag taken from wahl.
    void title(int id, const char *kauf, const char *leih, const QString &art, int von, int bis,
               const QVariant &wahl = QVariant(), const QString &systematik = QString())
    {
        kxrows::title(QStringLiteral("Titel %1").arg(id))
            .id(id)
            .set({"Systematikgruppe", "Bestellnummer", "Kaufpreis", "Verleihpreis", "Beschaffungsart",
                  "Jahrgang_Von", "Jahrgang_Bis", "Wahltitel"},
                 {systematik.isEmpty() ? QStringLiteral("S%1").arg(id) : systematik, QStringLiteral("B-%1").arg(id),
                  QString::fromLatin1(kauf), QString::fromLatin1(leih), art, von, bis, wahl})
            .insert(m_db);
    }
    // Inserts a package row; tids is the comma list of title IDs, a parenthesised ID marking the
    // carried-over volume, and lpreis is decimal text.
    void paket(int nr, const QString &tids, const char *lpreis, const QString &kz = QString())
    {
        m_db.execute(QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, LPREIS) VALUES (:n, :kz, :t, :l)"),
                     {{QStringLiteral("n"), nr},
                      {QStringLiteral("kz"), kz},
                      {QStringLiteral("t"), tids},
                      {QStringLiteral("l"), QString::fromLatin1(lpreis)}});
    }
    // "NR:TIDS:LPreis:KZ" of every package
    QStringList packages()
    {
        // Each line joins number, title list, fee at four decimals and mark, in package-number
        // order so comparisons are stable.
        FbQuery q(m_db, QStringLiteral("SELECT NR, TIDS, LPREIS, KZ FROM LMP ORDER BY NR"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(q.field(0).asString(), q.field(1).asString(),
                            Money::fromRaw(q.field(2).asScaled(4)).toPlainString(), q.field(3).asString());
        return out;
    }
    // "LMPaket/TID[/MV]" of every LMP_TID row
    QStringList lmpTid()
    {
        // Sorted by package, title and MV flag, so "15/7" comes before "15/7/MV".
        FbQuery q(m_db, QStringLiteral("SELECT LMPAKET, TID, MV FROM LMP_TID ORDER BY LMPAKET, TID, MV"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << QStringLiteral("%1/%2%3")
                       .arg(q.field(0).asInt())
                       .arg(q.field(1).asInt())
                       .arg(q.field(2).asBool() ? QStringLiteral("/MV") : QString());
        return out;
    }

private slots:
    // Creates the school database once and makes it the work connection, with m_params as
    // LendingParams, both reached globally by the domain classes; cleanupTestCase undoes both.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        kxschooltest::createSchool(m_db, QStringLiteral("packages"));
        SetWorkConnectionProvider([this]() { return &m_db; });
        LendingParams = &m_params;
    }

    void cleanupTestCase()
    {
        LendingParams = nullptr;
        SetWorkConnectionProvider({});
    }

    // Resets the two parameters tests change and empties the tables, then seeds five titles: 1 (A,
    // grades 5-6, elective), 4 (A, 4-6, not elective), 5 (A, 5-5), 7 (A, 6-7) and 8 (K, 5-5, not
    // elective).
    void init()
    {
        m_prompts.clear();
        m_params.MJTIDAlleStufen = false;
        m_params.Abschreibungssatz = 25;
        for (const char *t : {"LMP_TID", "LMP", "BESTAND", "BENUTZER", "TITEL"})
            m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Lending price 4.0755 is 12.35 × 33 %, the same figure the fee rows below expect.
        title(1, "12.35", "4.0755", QStringLiteral("A"), 5, 6, true);
        title(4, "20.00", "8.00", QStringLiteral("A"), 4, 6, false);
        title(5, "19.99", "1.00", QStringLiteral("A"), 5, 5);
        title(7, "100.00", "33.00", QStringLiteral("A"), 6, 7);
        title(8, "50.00", "7.50", QStringLiteral("K"), 5, 5, false);
    }

    // ---- fees and values

    void packageFeeForAPupil_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<int>("zahlbetrag");
        QTest::addColumn<QString>("fee");
        // The fee is LPREIS times zahlbetrag percent at four decimals: 12.35 × 33 % = 4.0755
        // exactly, while 0.0005 × 50 % = 0.00025 rounds to even 0.0002; an unknown package gives
        // 0.
        QTest::newRow("100 % unchanged") << 14 << 100 << "12.3500";
        QTest::newRow("33 % to four decimals") << 14 << 33 << "4.0755";
        QTest::newRow("half to even") << 15 << 50 << "0.0002"; // 0.00025
        QTest::newRow("0 %") << 14 << 0 << "0.0000";
        QTest::newRow("no such package") << 99 << 100 << "0.0000";
    }

    void packageFeeForAPupil()
    {
        QFETCH(int, nr);
        QFETCH(int, zahlbetrag);
        QFETCH(QString, fee);
        paket(14, QStringLiteral("1,4"), "12.35");
        paket(15, QStringLiteral("5"), "0.0005");
        QCOMPARE(m_pakete.GetLMPaketEntgelt(nr, zahlbetrag).toPlainString(), fee);
    }

    void packageFeeFromTheCatalogue_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<bool>("alleStufen");
        QTest::addColumn<QString>("fee");
        // grade 5: titles 1 (5-6, A), 5 (5-5, A); 4 (4-6, A) only with every grade; 7 (6-7) never;
        // 8 is bought ("K") and never counts
        QTest::newRow("grade 5, first grade only") << 5 << false << "5.0755";
        QTest::newRow("grade 5, every grade") << 5 << true << "13.0755";
        QTest::newRow("own package: stored LPreis") << 14 << false << "12.3500";
        QTest::newRow("grade without titles") << 12 << false << "0.0000";
        QTest::newRow("no package") << 0 << true << "0.0000";
    }

    void packageFeeFromTheCatalogue()
    {
        QFETCH(int, nr);
        QFETCH(bool, alleStufen);
        QFETCH(QString, fee);
        paket(14, QStringLiteral("1,4"), "12.35");
        m_params.MJTIDAlleStufen = alleStufen;
        QCOMPARE(m_pakete.CalcLMPaketEntgelt(nr).toPlainString(), fee);
    }

    // With 25 % a year the value falls linearly: 19.99 after one year is 14.9925, kept as 14.99;
    // 20.00 after two years is 10.00; after four nothing is left and after nine it stays at zero.
    // At 0 % the price keeps two decimals, so 12.345 ends as 12.34.
    void currentValue()
    {
        QCOMPARE(m_params.GetZeitwert(1, M("19.99")), M("14.99"));
        QCOMPARE(m_params.GetZeitwert(2, M("20.00")), M("10.00"));
        QCOMPARE(m_params.GetZeitwert(4, M("20.00")), Money());
        QCOMPARE(m_params.GetZeitwert(9, M("20.00")), Money()); // never below 0
        m_params.Abschreibungssatz = 0;
        QCOMPARE(m_params.GetZeitwert(3, M("12.345")), M("12.34"));
    }

    // ---- title lists

    void titleListWithACarriedOverVolume()
    {
        // Title 7 appears plain and as "(7)", the carried-over volume; membership ignores the
        // parentheses.
        paket(15, QStringLiteral("1,4,7,5,(7),8"), "9.99");
        for (int t : {1, 4, 5, 7, 8})
            QVERIFY2(m_pakete.ISTitelInPaket(t, 15), qPrintable(QString::number(t)));
        QVERIFY(!m_pakete.ISTitelInPaket(2, 15));
        QVERIFY(!m_pakete.ISTitelInPaket(1, 99));

        // FillLMPDaten expands the lists into LMP_TID, where "(7)" gives a second row for 7 with
        // MV set.
        QVERIFY(m_pakete.FillLMPDaten());
        QCOMPARE(lmpTid(), (QStringList{"15/1", "15/4", "15/5", "15/7", "15/7/MV", "15/8"}));
        // Both totals count title 7 twice: purchase 12.35+20.00+100.00+19.99+100.00+50.00 =
        // 302.34, lending 4.0755+8.00+33.00+1.00+33.00+7.50 = 86.5755.
        QCOMPARE(m_pakete.CalcLMPaketGesamtKPreis(15).toPlainString(), QStringLiteral("302.3400"));
        QCOMPARE(m_pakete.CalcLMPaketGesamtLPreis(15).toPlainString(), QStringLiteral("86.5755"));

        QStringList lines;
        // One "#"-separated line per distinct title, five here with title 7 once, starting with
        // the elective flag.
        QVERIFY(m_pakete.GetLMTitelDatenList(15, lines, 100));
        QCOMPARE(lines.size(), 5);
        // not elective first ("False" and empty), then elective ("True")
        QVERIFY2(lines.last().startsWith(QStringLiteral("True#A#S1#1#Titel 1#B-1#")),
                 qPrintable(lines.last()));
        QVERIFY2(lines.first().startsWith(QStringLiteral("#A#S5#5#")), qPrintable(lines.first()));

        // Package 0 yields false and an empty list, so the call clears lines even when it finds
        // nothing.
        QVERIFY(!m_pakete.GetLMTitelDatenList(0, lines, 100));
        QVERIFY(lines.isEmpty());
    }

    // Without a package row the list comes from the catalogue: titles starting in grade 5 in ID
    // order, bought title 8 included; with MJTIDAlleStufen title 4 (grades 4-6) joins. A stored
    // package returns its TIDS as stored, and -1 gives an empty string.
    void standardPackageTitleIDs()
    {
        QCOMPARE(m_pakete.GetTIDsLMPaket(5), QStringLiteral("1,5,8"));
        m_params.MJTIDAlleStufen = true;
        QCOMPARE(m_pakete.GetTIDsStufe(5), QStringLiteral("1,4,5,8"));
        paket(20, QStringLiteral("(7),8"), "1.00");
        QCOMPARE(m_pakete.GetTIDsLMPaket(20), QStringLiteral("(7),8"));
        QCOMPARE(m_pakete.GetTIDsLMPaket(-1), QString());
    }

    // ---- the standard package of a grade

    void standardPackageIsRecreatedFromTheNewTitleList()
    {
        // Old package 5 has another list and the mark "alt"; the rebuild must replace the row, not
        // merge with it.
        paket(5, QStringLiteral("99"), "1.00", QStringLiteral("alt"));
        // a stale LMP_TID must not decide the purchase total
        m_db.execute(QStringLiteral("INSERT INTO LMP_TID (LMPAKET, TID) VALUES (5, 7)"));
        QVERIFY(m_pakete.FillLMPDatenStufe(5));
        QVERIFY(boxes().isEmpty());
        FbQuery q(m_db,
                  QStringLiteral("SELECT TIDS, KZ, KPREIS, LPREIS, BEMERKUNG, STUFE FROM LMP WHERE NR = 5"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field(0).asString(), QStringLiteral("1,5,8"));
        QVERIFY(q.field(1).isNull());
        // The purchase total includes bought title 8, while lending 5.0755 counts only kind A
        // titles 1 and 5 (4.0755 + 1.00); the stale LMP_TID entry for 7 plays no part.
        QCOMPARE(Money::fromRaw(q.field(2).asScaled(4)), M("82.34")); // 12.35 + 19.99 + 50.00
        QCOMPARE(Money::fromRaw(q.field(3).asScaled(4)), M("5.0755"));
        // BEMERKUNG is read as bytes and decoded as UTF-8.
        QCOMPARE(QString::fromUtf8(q.field(4).asBytes()),
                 QStringLiteral("Standardpaket mit allen Lernmitteln der Jahrgangsstufe 5"));
        QCOMPARE(q.field(5).asInt(), 5);

        // a grade without titles changes nothing
        QVERIFY(!m_pakete.FillLMPDatenStufe(11));
        QCOMPARE(packages().size(), 1);
    }

    // Sixty five-digit IDs need 60 × 5 digits plus 59 commas, 359 characters, which TIDS cannot
    // take; the rebuild reports that length through UeberlaufText and leaves package 9 as it was.
    void standardPackageOverflowIsReportedAndTheOldPackageStays()
    {
        for (int id = 10000; id < 10060; ++id)
            title(id, "1.00", "0.50", QStringLiteral("A"), 9, 9);
        paket(9, QStringLiteral("10000"), "3.00");
        QVERIFY(!m_pakete.FillLMPDatenStufe(9));
        QCOMPARE(boxes(), QStringList{TQVLMPakete::UeberlaufText(9, 60 * 6 - 1)});
        QCOMPARE(packages(), QStringList{QStringLiteral("9:10000:3.0000:")});
    }

    void standardPackageFailingInsertKeepsTheOldPackage()
    {
        paket(5, QStringLiteral("1"), "2.00");
        // The helper makes the insert of the new package 5 fail; it is removed before any check,
        // because a failing QVERIFY returns at once and would leave it in place for later tests.
        kxschooltest::failInsertsWhere(m_db, QStringLiteral("LMP"), QStringLiteral("TIDS"),
                                       QStringLiteral("1,5,8"));
        const bool written = m_pakete.FillLMPDatenStufe(5);
        kxschooltest::removeFailingInsert(m_db, QStringLiteral("LMP"));
        QVERIFY(!written);
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().startsWith(QStringLiteral("Datenbankfehler LMP 558: ")),
                 qPrintable(boxes().first()));
        // The old row survives the failed rebuild with its list and fee.
        QCOMPARE(packages(), QStringList{QStringLiteral("5:1:2.0000:")});
    }

    // ---- the legacy package file

    void legacyFileIsTakenOver()
    {
        // Package 16 exists before the load and is absent after it, so taking over the file
        // replaces the whole package list.
        paket(16, QStringLiteral("4"), "1.00", QStringLiteral("vorher"));
        // Each entry is a number (int8 or int32), a "titles|mark" string in either string form,
        // and a fee as currency or as whole units; a trailing string follows the list end.
        PackageStream s;
        s.signature().listStart();
        s.int8(5).str6("1,5|Klasse 5").currency(50000);              // a standard package: skipped
        s.int32(14).str6("1,4,(7)|Franz\xF6sisch").currency(123500); // Windows-1252, fee in 1/10000
        s.int8(20).str18(QStringLiteral("5,8|Wahl €")).int8(9);      // UTF-16, fee in whole units
        s.int32(21).str18(QStringLiteral("|leer")).int8(1);          // no title list: skipped
        s.listEnd().str6("Ende");
        const QString file = s.writeTo(m_dir.filePath(QStringLiteral("Lernmittelpakete.dat")));
        QVERIFY(!file.isEmpty());

        QVERIFY(m_pakete.LoadFromFile(file));
        // 123500 ten-thousandths give 12.3500 and the integer 9 gives 9.0000; the Windows-1252 and
        // UTF-16 marks both come back as the same text.
        QCOMPARE(packages(), (QStringList{"14:1,4,(7):12.3500:Französisch", "20:5,8:9.0000:Wahl €"}));
        // "(7)" in package 14 becomes a row for 7 with MV set.
        QCOMPARE(lmpTid(), (QStringList{"14/1", "14/4", "14/7/MV", "20/5", "20/8"}));
        QCOMPARE(boxes(), QStringList{QStringLiteral(
                                 "Lernmittelpakete wurden aus älterer Programmversion übernommen.")});
        QVERIFY(QFileInfo::exists(file)); // the file stays
    }

    // Three broken files: a different signature, an entry with the unknown tag 7, and one that
    // stops after a title string, with no fee or list end.
    void badLegacyFileLeavesThePackages_data()
    {
        QTest::addColumn<QString>("file");
        PackageStream wrongSignature;
        wrongSignature.str6("QVS Lernmittelpakete - V2").listStart().listEnd().str6("x");
        PackageStream unknownType;
        unknownType.signature().listStart().int8(14).str6("1|a").tag(7).le<qint32>(0).listEnd().str6("x");
        PackageStream truncated;
        truncated.signature().listStart().int8(14).str6("1|a");
        QTest::newRow("wrong signature")
            << wrongSignature.writeTo(m_dir.filePath(QStringLiteral("wrong.dat")));
        QTest::newRow("unknown type byte")
            << unknownType.writeTo(m_dir.filePath(QStringLiteral("unknown.dat")));
        QTest::newRow("file ends early") << truncated.writeTo(m_dir.filePath(QStringLiteral("cut.dat")));
    }

    // Package 14 and its LMP_TID rows are built first, so the check covers both tables staying as
    // they were after the rejected load.
    void badLegacyFileLeavesThePackages()
    {
        QFETCH(QString, file);
        QVERIFY(!file.isEmpty());
        paket(14, QStringLiteral("1,4"), "2.00", QStringLiteral("bleibt"));
        QVERIFY(m_pakete.FillLMPDaten());
        const QStringList before = packages();
        const QStringList beforeTid = lmpTid();
        QVERIFY(!m_pakete.LoadFromFile(file));
        QCOMPARE(boxes(), QStringList{QStringLiteral("Ungültiges Format der Lernmittelpaket-Datei")});
        QCOMPARE(packages(), before);
        QCOMPARE(lmpTid(), beforeTid);
    }

    // The same 359-character limit as the rebuild, now in a UTF-16 string; the load fails with
    // UeberlaufText for package 30 and the existing package stays.
    void legacyTitleListTooLongForTheTable()
    {
        paket(14, QStringLiteral("1,4"), "2.00", QStringLiteral("bleibt"));
        QStringList ids;
        for (int i = 0; i < 60; ++i)
            ids << QString::number(10000 + i);
        PackageStream s;
        s.signature()
            .listStart()
            .int8(30)
            .str18(ids.join(u',') + QStringLiteral("|lang"))
            .int8(1)
            .listEnd()
            .str6("x");
        const QString file = s.writeTo(m_dir.filePath(QStringLiteral("long.dat")));
        QVERIFY(!m_pakete.LoadFromFile(file));
        QCOMPARE(boxes(), QStringList{TQVLMPakete::UeberlaufText(30, 60 * 6 - 1)});
        QCOMPARE(packages(), QStringList{QStringLiteral("14:1,4:2.0000:bleibt")});
    }

    // Two entries share number 15; the whole load is refused with one box naming 15, and package
    // 14 stays.
    void legacyFileWithATwiceUsedNumberChangesNothing()
    {
        paket(14, QStringLiteral("1,4"), "2.00", QStringLiteral("bleibt"));
        PackageStream s;
        s.signature().listStart();
        s.int8(15).str6("1|a").int8(1);
        s.int8(15).str6("4|b").int8(2);
        s.listEnd().str6("x");
        const QString file = s.writeTo(m_dir.filePath(QStringLiteral("twice.dat")));
        QVERIFY(!m_pakete.LoadFromFile(file));
        QCOMPARE(boxes(),
                 QStringList{QStringLiteral("Fehler beim Einlesen des alten Lernmittelpakets 15")});
        QCOMPARE(packages(), QStringList{QStringLiteral("14:1,4:2.0000:bleibt")});
    }

    void missingLegacyFileDoesNothing()
    {
        paket(14, QStringLiteral("1,4"), "2.00");
        // A missing file gives false without a box and leaves the packages untouched.
        QVERIFY(!m_pakete.LoadFromFile(m_dir.filePath(QStringLiteral("fehlt.dat"))));
        QVERIFY(boxes().isEmpty());
        QCOMPARE(packages().size(), 1);
    }

    // ---- the copy object

    void copyWithItsTitleAndBorrower()
    {
        // Copy 42 of title 1 is lent to pupil 123 with dates and a note; copy 43 of title 5 has no
        // borrower.
        m_db.execute(
            QStringLiteral("UPDATE TITEL SET UNTERTITEL = 'Band 1', REIHE = 'Reihe', BEMERKUNG = 'Titelnotiz'"
                           " WHERE ID = 1"));
        kxrows::pupil(QStringLiteral("Muster")).id(123).set({"Vorname", "Klasse"}, {"Max", "7a"}).insert(m_db);
        kxrows::copy(1, QStringLiteral("L"))
            .id(42)
            .set({"BenutzerID", "SNR1", "SNR2", "Ausleihdatum", "GRDatum", "Bemerkung"},
                 {123, "S-1", "Z-2", QDate(2024, 8, 20), QDate(2025, 7, 15), "Knick"})
            .insert(m_db);
        kxrows::copy(5, QStringLiteral("V")).id(43).insert(m_db);

        TQVLernmittelexemplar copy;
        QVERIFY(copy.LoadData(42));
        QCOMPARE(copy.LernmittelNr, 42);
        QCOMPARE(copy.TID, 1);
        QCOMPARE(copy.Titel, QStringLiteral("Titel 1"));
        QCOMPARE(copy.Untertitel, QStringLiteral("Band 1"));
        QCOMPARE(copy.Reihe, QStringLiteral("Reihe"));
        QCOMPARE(copy.Systematik, QStringLiteral("S1"));
        QCOMPARE(copy.SerienNr, QStringLiteral("S-1"));
        QCOMPARE(copy.ZusatzNr, QStringLiteral("Z-2"));
        QCOMPARE(copy.Kaufpreis, M("12.35"));
        QCOMPARE(copy.Leihpreis, M("4.0755"));
        QCOMPARE(copy.Ausleihdatum, QDate(2024, 8, 20));
        QCOMPARE(copy.Rueckgabedatum, QDate(2025, 7, 15));
        // The title's note and the copy's note are joined by CRLF.
        QCOMPARE(copy.Bemerkung, QStringLiteral("Titelnotiz\r\nKnick"));
        // Surname, first name, class and pupil ID; a copy without borrower gives an empty string.
        QCOMPARE(copy.GetBenutzerName(42), QStringLiteral("Muster, Max 7a SID 123"));
        QCOMPARE(copy.GetBenutzerName(43), QString());

        // A missing copy returns false and resets the object: numbers to -1, texts empty, prices
        // zero, so nothing of copy 42 stays.
        QVERIFY(!copy.LoadData(44));
        QCOMPARE(copy.LernmittelNr, -1);
        QCOMPARE(copy.TID, -1);
        QVERIFY(copy.Titel.isEmpty());
        QCOMPARE(copy.Kaufpreis, Money());
    }
};

QTEST_GUILESS_MAIN(TestPackages)
#include "tst_packages.moc"
