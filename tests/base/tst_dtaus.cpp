// DTAUS files: a small file compared byte for byte with its layout worked out by hand (records
// A, C with extension parts, E, the control sums, the character conversion), read back; the
// block layout of many purpose lines; what the writer refuses; damaged files the reader refuses.

#include "base/dtaus.h"

#include <QtTest/QTest>

namespace {

// Blank filler for text fields that are left empty.
QByteArray B(int n)
{
    return QByteArray(n, ' ');
}

// Zero filler for numeric fields that are left empty.
QByteArray Z(int n)
{
    return QByteArray(n, '0');
}

// A text padded with blanks to its field.
QByteArray F(const char *text, int width)
{
    // The third argument cuts a longer text down to width, as the writer's fixed fields do.
    return QByteArray(text).leftJustified(width, ' ', true);
}

// Sender used by every test: name, account number and bank code, which the reader reports back in
// sender.
TDtausAccount school()
{
    return {QStringLiteral("Schule am Park"), 1234567890, 37050198};
}

// Each purpose line becomes one text; the layouts below show the first in the booking's own field
// and the rest in extension parts.
TDtausBooking booking(const QString &name, qint64 konto, qint64 blz, qint64 cents, const QStringList &lines)
{
    TDtausBooking b;
    b.name = name;
    b.konto = konto;
    b.blz = blz;
    b.betrag = Money::fromCents(cents);
    b.verwendungszweck = lines;
    return b;
}

} // namespace

class TestDtaus : public QObject
{
    Q_OBJECT

private slots:
    void smallFileMatchesItsLayoutByteForByte()
    {
        TDtausWriter w;
        // start comes before add and finish; a false return means the sender was refused.
        QVERIFY(w.start(TDtausKind::Lastschriften, school(), QDate(2026, 9, 7)));
        // A trailing blank on the first purpose line, umlauts and lower case all exercise the
        // character conversion.
        QVERIFY(w.add(booking(QStringLiteral("Müller, Jörg"), 123456, 10020030, 3000,
                              {QStringLiteral("Lernmittelausleihe "), QStringLiteral("S 17"),
                               QStringLiteral("Müller Jörg")})));
        // An amount of 1 cent and a ten-digit account test the smallest amount and a full account
        // field.
        QVERIFY(w.add(booking(QStringLiteral("Weiß-Öztürk & Co"), 9876543210, 50010517, 1,
                              {QStringLiteral("Lernmittelausleihe "), QStringLiteral("S 4"),
                               QStringLiteral("Weiß Ömer")})));
        // finish appends the trailer and returns all records as one byte array.
        const QByteArray file = w.finish();

        // Ü 0x5D, Ö 0x5C, ß 0x7E; small letters in capitals
        const QByteArray a = "0128A" "LK" "37050198" "00000000" + F("SCHULE AM PARK", 27) + "070926" + B(4) +
                             "1234567890" + Z(10) + B(15) + B(8) + B(24) + "1";
        // A C record holds 187 fixed bytes plus 29 per extension part: here 187 + 2 × 29 = 245,
        // padded with 11 blanks to two 128-byte blocks. The "02" at offset 185 is the number of
        // parts, and the first purpose line sits in the fixed field at offset 155.
        const QByteArray c1 = "0245C" + Z(8) + "10020030" + "0000123456" + Z(13) + "05" "000" " " + Z(11) +
                              "37050198" "1234567890" "00000003000" + B(3) + F("M]LLER, J\\RG", 27) + B(8) +
                              F("SCHULE AM PARK", 27) + F("LERNMITTELAUSLEIHE", 27) + "1" + B(2) + "02" + "02" +
                              F("S 17", 27) + "02" + F("M]LLER J\\RG", 27) + B(11);
        const QByteArray c2 = "0245C" + Z(8) + "50010517" + "9876543210" + Z(13) + "05" "000" " " + Z(11) +
                              "37050198" "1234567890" "00000000001" + B(3) + F("WEI~-\\ZT]RK & CO", 27) + B(8) +
                              F("SCHULE AM PARK", 27) + F("LERNMITTELAUSLEIHE", 27) + "1" + B(2) + "02" + "02" +
                              F("S 4", 27) + "02" + F("WEI~ \\MER", 27) + B(11);
        // accounts 123456 + 9876543210, bank codes 10020030 + 50010517, 3000 + 1 cents
        const QByteArray e = "0128E" + B(5) + "0000002" + Z(13) + "00000009876666666" + "00000000060030547" +
                             "0000000003001" + B(51);
        // The header carries the date as day, month and two-digit year, so 7.9.2026 becomes
        // "070926". Header and trailer fill one block each, and each C record here fills two.
        QCOMPARE(a.size(), 128);
        QCOMPARE(c1.size(), 256);
        QCOMPARE(c2.size(), 256);
        QCOMPARE(e.size(), 128);
        // The whole-file comparison also fixes the record order: header, bookings in the order
        // they were added, then trailer.
        QCOMPARE(file, a + c1 + c2 + e);
        QCOMPARE(w.count(), 2);
        // count and sum cover the accepted bookings: 2 of them, 3000 + 1 cents.
        QCOMPARE(w.sum(), Money::fromCents(3001));

        // Texts come back in converted form: capitals, umlauts restored from their bytes and
        // padding removed, so the first purpose line loses its trailing blank.
        const TDtausFile back = ReadDtaus(file);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(back.kind, TDtausKind::Lastschriften);
        QCOMPARE(back.sender.name, QStringLiteral("SCHULE AM PARK"));
        QCOMPARE(back.sender.konto, qint64(1234567890));
        QCOMPARE(back.sender.blz, qint64(37050198));
        QCOMPARE(back.date, QDate(2026, 9, 7));
        QCOMPARE(back.bookings.size(), 2);
        QCOMPARE(back.bookings.at(0).name, QStringLiteral("MÜLLER, JÖRG"));
        QCOMPARE(back.bookings.at(0).konto, qint64(123456));
        QCOMPARE(back.bookings.at(0).blz, qint64(10020030));
        QCOMPARE(back.bookings.at(0).betrag, Money::fromCents(3000));
        QCOMPARE(back.bookings.at(0).verwendungszweck,
                 (QStringList{QStringLiteral("LERNMITTELAUSLEIHE"), QStringLiteral("S 17"), QStringLiteral("MÜLLER JÖRG")}));
        // "ß" comes back as such while the rest of the name stays in capitals.
        QCOMPARE(back.bookings.at(1).name, QStringLiteral("WEIß-ÖZTÜRK & CO"));
        QCOMPARE(back.bookings.at(1).textschluessel, QStringLiteral("05"));
        // trailerCount is optional; value_or(-1) makes a missing count fail the comparison.
        QCOMPARE(back.trailerCount.value_or(-1), 2);
    }

    // Without bookings the file is one header block and one trailer block, with zero count and
    // zero sums.
    void emptyFileHasHeaderAndTrailerOnly()
    {
        TDtausWriter w;
        QVERIFY(w.start(TDtausKind::Lastschriften, school(), QDate(2026, 1, 31)));
        const QByteArray file = w.finish();
        QCOMPARE(file.size(), 256);
        QCOMPARE(file.mid(128), "0128E" + B(5) + "0000000" + Z(13) + Z(17) + Z(17) + Z(13) + B(51));
        const TDtausFile back = ReadDtaus(file);
        QVERIFY(back.ok());
        QVERIFY(back.bookings.isEmpty());
    }

    // Two extension parts fill the second block; every further block holds four, never split.
    void extensionPartsKeepToTheirBlocks()
    {
        // Of the 14 lines, the first fills the booking's own purpose field, leaving 13 extension
        // parts.
        QStringList lines;
        for (int i = 1; i <= 14; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        TDtausWriter w;
        QVERIFY(w.start(TDtausKind::Ueberweisungen, school(), QDate(2026, 9, 7)));
        QVERIFY(w.add(booking(QStringLiteral("Kunde"), 4711, 10020030, 100, lines)));
        const QByteArray file = w.finish();
        // Strips header and trailer, leaving the single C record.
        const QByteArray c = file.mid(128, file.size() - 256);
        // 13 parts: 2 in block 2, 4 each in blocks 3 and 4, 3 in block 5
        QCOMPARE(c.size(), 5 * 128);
        QCOMPARE(c.left(4), QByteArray("0564")); // 187 + 13 × 29
        QCOMPARE(c.mid(185, 2), "13");
        // The fixed part ends at 187, so the parts in block 2 start at 187 and 216. The 11 bytes
        // from 245 stay blank because a third 29-byte part would cross the block edge at 256.
        QCOMPARE(c.mid(187, 2 + 27), "02" + F("ZEILE 2", 27));
        QCOMPARE(c.mid(245, 11), B(11));
        QCOMPARE(c.mid(256, 2 + 27), "02" + F("ZEILE 4", 27));
        QCOMPARE(c.mid(256 + 3 * 29, 29), "02" + F("ZEILE 7", 27));
        // Four parts use 116 bytes of a block, leaving 12 blanks before the next block at 384.
        QCOMPARE(c.mid(256 + 4 * 29, 12), B(12));
        QCOMPARE(c.mid(512 + 2 * 29, 29), "02" + F("ZEILE 14", 27));
        // Block 5 at 512 takes parts 12 to 14 and leaves the remaining 41 bytes blank.
        QCOMPARE(c.mid(512 + 3 * 29), B(128 - 3 * 29));
        // Header bytes 5 and 6 carry the kind: Ueberweisungen gives "GK" where Lastschriften gave
        // "LK".
        QCOMPARE(file.mid(5, 2), "GK");

        const TDtausFile back = ReadDtaus(file);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(back.kind, TDtausKind::Ueberweisungen);
        QCOMPARE(back.bookings.size(), 1);
        // Reading joins all 14 lines again, the fixed one first.
        QCOMPARE(back.bookings.at(0).verwendungszweck.size(), 14);
        QCOMPARE(back.bookings.at(0).verwendungszweck.last(), QStringLiteral("ZEILE 14"));
    }

    void textsInTheDtausCharacterSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // In every row each character becomes exactly one byte, which the width check below relies
        // on.
        QTest::newRow("umlauts") << QStringLiteral("äöüÄÖÜß") << QByteArray("[\\][\\]~");
        QTest::newRow("accents to their letter") << QStringLiteral("Café Brontë") << QByteArray("CAFE BRONTE");
        QTest::newRow("allowed symbols") << QStringLiteral(".,&-/+*$%") << QByteArray(".,&-/+*$%");
        QTest::newRow("others as blanks") << QStringLiteral("a_b€c@d\"e") << QByteArray("A B C D E");
    }

    void textsInTheDtausCharacterSet()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(DtausText(text), bytes);
        // With a width, the result is cut to that many bytes or padded with blanks, so "ab"
        // becomes "AB  ".
        QCOMPARE(DtausText(text, 4), bytes.left(4));
        QCOMPARE(DtausText(QStringLiteral("ab"), 4), QByteArray("AB  "));
    }

    void writerRefusesWhatTheLayoutCannotHold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("konto");
        QTest::addColumn<qint64>("blz");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("why");
        // Each row spoils one field of an otherwise valid booking; why is a word the error text
        // must contain.
        QTest::newRow("bank code of 7 digits") << QStringLiteral("Eltern") << qint64(4711) << qint64(1002003) << qint64(100) << 3
                                               << QStringLiteral("Bankleitzahl");
        QTest::newRow("no bank code") << QStringLiteral("Eltern") << qint64(4711) << qint64(0) << qint64(100) << 3 << QStringLiteral("Bankleitzahl");
        QTest::newRow("account below 10") << QStringLiteral("Eltern") << qint64(9) << qint64(10020030) << qint64(100) << 3
                                          << QStringLiteral("Kontonummer");
        // 10000000000 has 11 digits, one more than the 10-digit account field.
        QTest::newRow("account of 11 digits") << QStringLiteral("Eltern") << qint64(10000000000) << qint64(10020030) << qint64(100)
                                              << 3 << QStringLiteral("Kontonummer");
        QTest::newRow("no name") << QStringLiteral(" ") << qint64(4711) << qint64(10020030) << qint64(100) << 3 << QStringLiteral("Name");
        QTest::newRow("name without a DTAUS character") << QStringLiteral("€€") << qint64(4711) << qint64(10020030) << qint64(100)
                                                        << 3 << QStringLiteral("Name");
        QTest::newRow("negative amount") << QStringLiteral("Eltern") << qint64(4711) << qint64(10020030) << qint64(-1) << 3
                                         << QStringLiteral("Betrag");
        // 100000000000 cents needs 12 digits, one more than the 11-digit amount field.
        QTest::newRow("amount too large") << QStringLiteral("Eltern") << qint64(4711) << qint64(10020030) << qint64(100000000000)
                                          << 3 << QStringLiteral("Betrag");
        // The extension test shows 14 lines are accepted; 15 are refused.
        QTest::newRow("15 purpose lines") << QStringLiteral("Eltern") << qint64(4711) << qint64(10020030) << qint64(100) << 15
                                          << QStringLiteral("Verwendungszweck");
    }

    void writerRefusesWhatTheLayoutCannotHold()
    {
        QFETCH(QString, name);
        QFETCH(qint64, konto);
        QFETCH(qint64, blz);
        QFETCH(qint64, cents);
        QFETCH(int, lines);
        QFETCH(QString, why);
        QStringList purpose;
        for (int i = 0; i < lines; ++i)
            purpose << QStringLiteral("Z");
        TDtausWriter w;
        QVERIFY(w.start(TDtausKind::Lastschriften, school(), QDate(2026, 9, 7)));
        // A valid booking added first shows that a refusal leaves earlier bookings in place.
        QVERIFY(w.add(booking(QStringLiteral("Vorher"), 4711, 10020030, 500, {QStringLiteral("A")})));
        QVERIFY(!w.add(booking(name, konto, blz, cents, purpose)));
        QVERIFY2(w.error().contains(why), qPrintable(w.error()));
        // the refused booking is not in the file; the others are
        const TDtausFile back = ReadDtaus(w.finish());
        QVERIFY(back.ok());
        QCOMPARE(back.bookings.size(), 1);

        TDtausAccount s = school();
        s.name = name;
        s.konto = konto;
        s.blz = blz;
        // The same name, account and bank code are tried as a sender. Only the rows aimed at those
        // three fields must be refused there, since amount and purpose lines do not concern the
        // sender.
        const bool senderRefused = !DtausCheckSender(s).isEmpty();
        QCOMPARE(senderRefused, why == QLatin1String("Name") || why == QLatin1String("Kontonummer") ||
                                    why == QLatin1String("Bankleitzahl"));
        if (senderRefused) {
            TDtausWriter w2;
            // start refuses such a sender as well, so no file begins with it.
            QVERIFY(!w2.start(TDtausKind::Lastschriften, s, QDate(2026, 9, 7)));
        }
    }

    void readerRefusesDamagedFiles_data()
    {
        // Builds a valid two-booking file to damage. The first booking has one extension part (216
        // bytes in two blocks), the second has none.
        TDtausWriter w;
        w.start(TDtausKind::Lastschriften, school(), QDate(2026, 9, 7));
        w.add(booking(QStringLiteral("Eins"), 4711, 10020030, 100, {QStringLiteral("A"), QStringLiteral("B")}));
        w.add(booking(QStringLiteral("Zwei"), 4712, 10020030, 200, {QStringLiteral("A")}));
        const QByteArray good = w.finish();
        QTest::addColumn<QByteArray>("data");
        // bookingsRead is how many bookings the reader has collected before it stops.
        QTest::addColumn<int>("bookingsRead");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("not DTAUS") << QByteArray(300, 'x') << 0;
        // The first C record ends at 384, so a cut at 484 falls 100 bytes into the second.
        QTest::newRow("cut in the second booking") << good.left(128 + 256 + 100) << 1;
        QTest::newRow("no trailer") << good.left(good.size() - 128) << 2;
        QByteArray sum = good;
        // The trailer's bank-code sum occupies offsets 47 to 63 of the E record, so offset 50
        // changes one of its digits.
        sum[sum.size() - 128 + 50] = '9'; // the sum of the bank codes
        QTest::newRow("wrong control sum") << sum << 2;
        QByteArray length = good;
        // 200 is not 187 plus a multiple of 29, so no record can have that length, and no booking
        // is read.
        length.replace(128, 4, "0200");
        QTest::newRow("impossible record length") << length << 0;
        QByteArray count = good;
        // The first booking's part count becomes 7, while its length still says one part (187 + 29
        // = 216).
        count.replace(128 + 185, 2, "07");
        QTest::newRow("extension count against length") << count << 0;
    }

    void readerRefusesDamagedFiles()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, bookingsRead);
        const TDtausFile f = ReadDtaus(data);
        // A failure always comes with an error text, and bookings read before the damage stay in
        // the result.
        QVERIFY(!f.ok());
        QVERIFY(!f.error.isEmpty());
        QCOMPARE(f.bookings.size(), bookingsRead);
    }

    void readerSkipsLineBreaksBetweenRecords()
    {
        TDtausWriter w;
        w.start(TDtausKind::Lastschriften, school(), QDate(2026, 9, 7));
        w.add(booking(QStringLiteral("Eins"), 4711, 10020030, 100, {QStringLiteral("A")}));
        const QByteArray file = w.finish();
        // Puts CR LF after each record, the way a file saved as text may look; the reader must
        // still find each record at its block boundary.
        const QByteArray withBreaks = file.left(128) + "\r\n" + file.mid(128, 256) + "\r\n" + file.mid(384) + "\r\n";
        const TDtausFile f = ReadDtaus(withBreaks);
        QVERIFY2(f.ok(), qPrintable(f.error));
        QCOMPARE(f.bookings.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDtaus)
#include "tst_dtaus.moc"
