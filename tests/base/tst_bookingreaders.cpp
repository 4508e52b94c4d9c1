// The booking readers without a database: text tables (header found by "Betrag" or "Soll",
// column aliases where the last one found wins, German amounts, the kind from the sign, debit
// and credit columns, purpose lines, quoted cells, code pages), XML files (a booking without a kind, a
// damaged file) and dBase tables in the program's own and StarMoney's column names.

#include "base/bookingreader.h"
#include "base/dbase/dbasefile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Parses a German amount text with Money::parse and unwraps its result; readersByExtension checks
// that 1,00 gives Money::fromUnits(1).
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

// One staged row in a line that a test compares: date, kind, amount, name, text, pupil, remark.
QString line(const TQVStagedBooking &b)
{
    // The first arg call fills five places at once; benutzerID follows separately because it is no
    // string, and the rows show it as -1 when a booking names no pupil. The amount prints without
    // sign, since the kind E or A carries the direction.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(b.datum.toString(Qt::ISODate), b.ea, b.betrag.toString(), b.eName, b.buchungstext)
        .arg(b.benutzerID)
        .arg(b.bemerkung);
}

QStringList lines(const TQVBookingReadResult &r)
{
    QStringList out;
    for (const TQVStagedBooking &b : r.rows)
        out << line(b);
    return out;
}

} // namespace

class TestBookingReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the fixture into the test's temporary folder, replacing a file of the same name from
    // an earlier row; when the file cannot be opened it returns an empty path, which the reader is
    // then given.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(bytes);
        return path;
    }

private slots:
    // Each row is a whole file and the lines of the bookings expected to survive; rows without
    // date, without name or with a zero amount are left out, as the repeated-header row shows.
    void csvTables_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("header after two title lines")
            << QByteArray("Umsätze Girokonto\nZeitraum 2025\nBuchungstag;Empfänger;Verwendungszweck;Betrag\n"
                          "03.02.2025;Eltern Meier;Entgelt Tim 5a;25,00\n")
            << QStringList{"2025-02-03|E|25,00|Eltern Meier||-1|Entgelt Tim 5a"};
        // Name and Empfänger are both name columns; Empfänger comes later and wins, so the second
        // row, with an empty Empfänger, has no name and yields nothing even though Name holds a
        // value.
        QTest::newRow("the last alias found wins, even empty")
            << QByteArray("Datum;Name;Empfänger;Betrag\n01.03.2025;Alt;Neu;10,00\n02.03.2025;Alt;;11,00\n")
            << QStringList{"2025-03-01|E|10,00|Neu||-1|"};
        // Without a kind column a negative amount becomes kind A, printed without its sign.
        QTest::newRow("negative amount without kind")
            << QByteArray("Datum;Name;Betrag\n04.03.2025;Bank;-12,50\n")
            << QStringList{"2025-03-04|A|12,50|Bank||-1|"};
        QTest::newRow("amount with a currency word")
            << QByteArray("Datum;Name;Betrag\n05.03.2025;Eltern;1.234,56 EUR\n")
            << QStringList{"2025-03-05|E|1.234,56|Eltern||-1|"};
        // The lower-case a is read as kind A and SID 17 becomes the pupil; BelegNr does not appear
        // in the compared line.
        QTest::newRow("kind given, pupil and text")
            << QByteArray("Datum;Name;Betrag;EA;SID;Buchungstext;BelegNr\n06.03.2025;Eltern;20,00;a;17;Gebühr;K-1\n")
            << QStringList{"2025-03-06|A|20,00|Eltern|Gebühr|17|"};
        QTest::newRow("a repeated header line and rows without date, amount or name")
            << QByteArray("Datum;Name;Betrag\nDatum;NAME;Betrag\n;Eltern;5,00\n07.03.2025;Eltern;0,00\n"
                          "07.03.2025;;5,00\n07.03.2025;Eltern;5,00\n")
            << QStringList{"2025-03-07|E|5,00|Eltern||-1|"};
        // An amount in Soll gives kind A and one in Haben kind E; the empty cell of the other
        // column does not count.
        QTest::newRow("debit and credit columns")
            << QByteArray("Buchungstag;Auftraggeber;Soll;Haben\n08.03.2025;Verlag;12,00;\n09.03.2025;Eltern;;30,00\n")
            << QStringList{"2025-03-08|A|12,00|Verlag||-1|", "2025-03-09|E|30,00|Eltern||-1|"};
        // VWZ1 to VWZ3 are trimmed and joined with no separator, so the remark becomes
        // EntgeltTim5a and the Bemerkung cell alt is dropped.
        QTest::newRow("purpose lines replace the remark")
            << QByteArray("Datum;AgName1;Betrag;Bemerkung;VWZ1;VWZ2;VWZ3\n10.03.2025;Meier;8,00;alt;Entgelt ;Tim ;5a\n")
            << QStringList{"2025-03-10|E|8,00|Meier||-1|EntgeltTim5a"}; // cells are trimmed
        QTest::newRow("tabs and quotes")
            << QByteArray("\"Datum\"\t\"Kontoinhaber\"\t\"Betrag\"\n\"11.03.2025\"\t\"Eltern\"\t\"3,50\"\n")
            << QStringList{"2025-03-11|E|3,50|Eltern||-1|"};
        // In the first data line the semicolon inside a quoted cell stays part of it; the second
        // line is tab-separated, keeps a tab inside quotes and reads a doubled quote as one quote
        // character.
        QTest::newRow("a quoted cell keeps its separator")
            << QByteArray("Buchungstag;Empfänger;Verwendungszweck;Betrag\n"
                          "\"02.09.2024\";\"Meier; Hans\";\"12,00 Rate\";\"30,00\"\n"
                          "\"03.09.2024\"\t\"Roth\tEva\"\t\"Rate \"\"Mai\"\"\"\t\"5,00\"\n")
            << QStringList{"2024-09-02|E|30,00|Meier; Hans||-1|12,00 Rate",
                           "2024-09-03|E|5,00|Roth\tEva||-1|Rate \"Mai\""};
        // The first line ;; holds no header word, so the reader takes standard column names: date,
        // amount, name, text, a fifth cell that the compared line does not show, then the pupil.
        QTest::newRow("no header: the first line, and its standard names when empty")
            << QByteArray(";;\n12.03.2025;4,00;Eltern Kurz;Entgelt;Ausleihentgelt;9\n")
            << QStringList{"2025-03-12|E|4,00|Eltern Kurz|Entgelt|9|"};
    }

    void csvTables()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        const QString file = write(QStringLiteral("umsatz.csv"), text);
        // An empty progress function is passed, so nothing can cancel the read; complete() must
        // hold or the reader's error text is printed.
        const TQVBookingReadResult r = CreateCsvBookingReader()->read(file, {});
        QVERIFY2(r.complete(), qPrintable(r.error));
        QCOMPARE(lines(r), expected);
    }

    void csvCodePages()
    {
        // the same table as UTF-8 with and without its mark, UTF-16 and Windows-1252
        const QString table = QStringLiteral("Datum;Empfänger;Betrag\n01.04.2025;Jürgen Weiß;7,00\n");
        // The UTF-16 variant is the string's raw 16-bit code units behind the FF FE mark, size() *
        // 2 of them in bytes; every variant must give the same single line.
        const QList<QByteArray> files{
            table.toUtf8(), "\xEF\xBB\xBF" + table.toUtf8(),
            QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(table.utf16()), table.size() * 2),
            table.toLatin1() /* the same bytes as 1252 for these letters */};
        for (const QByteArray &bytes : files) {
            const QString file = write(QStringLiteral("umsatz.txt"), bytes);
            const TQVBookingReadResult r = CreateCsvBookingReader()->read(file, {});
            QCOMPARE(lines(r), QStringList{QStringLiteral("2025-04-01|E|7,00|Jürgen Weiß||-1|")});
        }
        // 0x80 and 0x84 are characters only in Windows-1252, not in Latin-1, so the expected € and
        // „ show that DecodeBookingText reads such bytes as 1252.
        QCOMPARE(DecodeBookingText("\x80 \x84"), QStringLiteral("€ „"));
    }

    void readersStopWhenCancelled()
    {
        QByteArray text = "Datum;Name;Betrag\n";
        for (int i = 0; i < 10; ++i)
            text += "01.05.2025;Eltern;1,00\n";
        const QString file = write(QStringLiteral("lang.csv"), text);
        const TQVBookingReadResult r =
            CreateCsvBookingReader()->read(file, [](qint64 done, qint64 total) {
                // Reading goes on while the callback returns true; it allows done up to 4 only
                // when total is 10, so with ten rows the next call stops the read, cancelled is
                // set and the four rows read so far stay in the result.
                return total == 10 && done <= 4;
            });
        QVERIFY(r.cancelled);
        QCOMPARE(r.rows.size(), 4);
    }

    void xmlFiles()
    {
        // The first booking carries every field and a time on its booking date; the second has no
        // kind and a negative amount; the third has no date and an amount of 0.00001 and must
        // yield no row. Amounts here use a decimal point but print with a comma.
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QVS-Brennik><Buchungen>"
            "<Buchung><Empfaenger>Eltern Roth</Empfaenger><Verwendung>Entgelt</Verwendung><EA>E</EA>"
            "<Betrag>25.50</Betrag><Buchungsdatum>2025-02-03T00:00:00</Buchungsdatum><SID>12</SID>"
            "<BelegDatum>2025-02-04</BelegDatum><Sachkonto>Ausleihentgelt</Sachkonto><BelegNr>A-7</BelegNr></Buchung>"
            "<Buchung><Empfaenger>Verlag</Empfaenger><Verwendung>Kauf</Verwendung>"
            "<Betrag>-40.00</Betrag><Buchungsdatum>2025-02-05</Buchungsdatum></Buchung>"
            "<Buchung><Empfaenger>Null</Empfaenger><Betrag>0.00001</Betrag></Buchung>"
            "</Buchungen></QVS-Brennik>";
        const TQVBookingReadResult r = CreateXmlBookingReader()->read(write(QStringLiteral("b.xml"), xml), {});
        QVERIFY2(r.complete(), qPrintable(r.error));
        // the booking without a kind takes it from its sign
        QCOMPARE(lines(r), (QStringList{QStringLiteral("2025-02-03|E|25,50|Eltern Roth|Entgelt|12|"),
                                        QStringLiteral("2025-02-05|A|40,00|Verlag|Kauf|-1|")}));
        QCOMPARE(r.rows.at(0).belegdatum, QDate(2025, 2, 4));
        QCOMPARE(r.rows.at(0).sachkonto, QStringLiteral("Ausleihentgelt"));
        QCOMPARE(r.rows.at(0).belegNr, QStringLiteral("A-7"));

        // another root: nothing, and no complaint
        const TQVBookingReadResult other =
            CreateXmlBookingReader()->read(write(QStringLiteral("o.xml"), "<Andere><Buchungen/></Andere>"), {});
        // A root other than QVS-Brennik reads as complete and empty, with no error.
        QVERIFY(other.complete());
        QVERIFY(other.rows.isEmpty());

        // a damaged file names the booking where it broke
        const TQVBookingReadResult damaged = CreateXmlBookingReader()->read(
            write(QStringLiteral("d.xml"), "<QVS-Brennik><Buchungen><Buchung><Betrag>1.00</Betrag></Buchung>"
                                           "<Buchung><Betrag>2.00</Betr"),
            {});
        // The second booking is cut inside its Betrag tag, and the error text must name Buchung 2.
        QVERIFY(!damaged.error.isEmpty());
        QVERIFY2(damaged.error.contains(QStringLiteral("Buchung 2")), qPrintable(damaged.error));
    }

    void dbaseTables()
    {
        // the program's own column names
        const QString own = m_dir.filePath(QStringLiteral("buchungen.dbf"));
        {
            // The writer lives only inside this block, so finish() has completed the file before
            // the reader opens it.
            TDbfWriter w;
            QVERIFY(w.create(own, {TDbfField::character(QStringLiteral("EMPFAENGER"), 40),
                                   TDbfField::character(QStringLiteral("VERWENDUNG"), 60),
                                   TDbfField::numeric(QStringLiteral("BETRAG"), 12, 2),
                                   TDbfField::character(QStringLiteral("EA"), 1), TDbfField::date(QStringLiteral("DATUM")),
                                   TDbfField::character(QStringLiteral("SID"), 8),
                                   TDbfField::character(QStringLiteral("KSTELLE"), 10)}));
            auto add = [&w](const char *name, const char *text, qint64 cents, const char *ea, QDate d, const char *sid) {
                w.beginRecord();
                w.setText(QStringLiteral("EMPFAENGER"), QString::fromUtf8(name));
                w.setText(QStringLiteral("VERWENDUNG"), QString::fromUtf8(text));
                w.setScaled(QStringLiteral("BETRAG"), cents, 2);
                w.setText(QStringLiteral("EA"), QString::fromUtf8(ea));
                w.setDate(QStringLiteral("DATUM"), d);
                w.setText(QStringLiteral("SID"), QString::fromUtf8(sid));
                w.setText(QStringLiteral("KSTELLE"), QStringLiteral(" LM "));
                w.postRecord();
            };
            add("Eltern Kaya", "Entgelt", 2500, "a", QDate(2025, 3, 1), "44");
            // A negative amount with an empty EA gives kind A and 10,00; the SID x is no number,
            // so the pupil stays -1.
            add("Eltern Bach", "Entgelt", -1000, "", QDate(2025, 3, 2), "x");
            // The rows without a name and without a date must be dropped, leaving two of the four.
            add("", "ohne Name", 500, "E", QDate(2025, 3, 3), "");
            add("Eltern Ohne", "ohne Datum", 500, "E", QDate(), "");
            QVERIFY(w.finish());
        }
        TQVBookingReadResult r = CreateDbfBookingReader()->read(own, {});
        QVERIFY2(r.complete(), qPrintable(r.error));
        QCOMPARE(lines(r), (QStringList{QStringLiteral("2025-03-01|A|25,00|Eltern Kaya|Entgelt|44|"),
                                        QStringLiteral("2025-03-02|A|10,00|Eltern Bach|Entgelt|-1|")}));
        // The KSTELLE value written as " LM " comes back trimmed in kostenstelle.
        QCOMPARE(r.rows.at(0).kostenstelle, QStringLiteral("LM"));

        // StarMoney's names: the purpose lines become the remark, the text "*"
        const QString star = m_dir.filePath(QStringLiteral("starmoney.dbf"));
        {
            TDbfWriter w;
            QVERIFY(w.create(star, {TDbfField::character(QStringLiteral("AgName1"), 27),
                                    TDbfField::numeric(QStringLiteral("Betrag"), 12, 2),
                                    TDbfField::date(QStringLiteral("BuchDatum")),
                                    TDbfField::character(QStringLiteral("Kategorie"), 20),
                                    TDbfField::character(QStringLiteral("VWZ1"), 27),
                                    TDbfField::character(QStringLiteral("VWZ2"), 27)}));
            w.beginRecord();
            // The trailing blank of the name is dropped, while the leading blank of VWZ2 survives
            // the dBase read, so the joined remark keeps one space between the two purpose lines,
            // unlike the trimmed CSV purpose cells.
            w.setText(QStringLiteral("AgName1"), QStringLiteral("Jürgen Öz "));
            w.setScaled(QStringLiteral("Betrag"), 3000, 2);
            w.setDate(QStringLiteral("BuchDatum"), QDate(2025, 4, 2));
            w.setText(QStringLiteral("Kategorie"), QStringLiteral("Ausleihentgelt"));
            w.setText(QStringLiteral("VWZ1"), QStringLiteral("Entgelt Lina"));
            w.setText(QStringLiteral("VWZ2"), QStringLiteral(" 7b"));
            w.postRecord();
            QVERIFY(w.finish());
        }
        r = CreateDbfBookingReader()->read(star, {});
        QVERIFY2(r.complete(), qPrintable(r.error));
        QCOMPARE(lines(r), QStringList{QStringLiteral("2025-04-02|E|30,00|Jürgen Öz|*|-1|Entgelt Lina 7b")});
        // The Kategorie column ends up in sachkonto.
        QCOMPARE(r.rows.at(0).sachkonto, QStringLiteral("Ausleihentgelt"));

        // a damaged table is refused with the reader's reason
        QFile f(star);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The record is 122 bytes long, so cutting 40 removes the end marker and the tail of the
        // only record; the reader must refuse the table with a reason and deliver no rows.
        f.resize(f.size() - 40);
        f.close();
        r = CreateDbfBookingReader()->read(star, {});
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.rows.isEmpty());
    }

    void readersByExtension()
    {
        // canRead goes by extension, regardless of case and folder; .db is not taken for .dbf.
        QVERIFY(CreateCsvBookingReader()->canRead(QStringLiteral("/a/Umsatz.TXT")));
        QVERIFY(CreateCsvBookingReader()->canRead(QStringLiteral("b.csv")));
        QVERIFY(!CreateCsvBookingReader()->canRead(QStringLiteral("b.dbf")));
        QVERIFY(CreateXmlBookingReader()->canRead(QStringLiteral("b.XML")));
        QVERIFY(CreateDbfBookingReader()->canRead(QStringLiteral("b.DBF")));
        QVERIFY(!CreateDbfBookingReader()->canRead(QStringLiteral("b.db")));
        QVERIFY(M("1,00") == Money::fromUnits(1));
    }
};

QTEST_GUILESS_MAIN(TestBookingReaders)
#include "tst_bookingreaders.moc"
