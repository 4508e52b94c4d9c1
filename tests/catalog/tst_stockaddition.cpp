// Stock addition on a real school database: automatic numbers after the counter (and past
// numbers own numbers took), counters that start NULL, the receipt booked on one order line,
// own numbers taken or free, a failing row among serial numbers, and the serial list.

#include "catalog/fBestandZugang.h"
#include "catalog/fBestandZugangSNR.h"
#include "catalog/stockaddition.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using kx::db::FbConnection;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;

namespace {

// Every helper and test reaches the database through the connection held by the global data module
// dmData, so they all share the database that initTestCase opened.
FbConnection &db()
{
    return dmData->DataBase();
}

// The purchase price 24.9 set here is the value the window test later expects to find preset into
// a copy's Preis, which it reads back as 24.9000.
int newTitle()
{
    // counters NULL, as titles of the table import arrive
    return kxrows::title(QStringLiteral("Mathematik 5")).set(QStringLiteral("Kaufpreis"), "24.9").insert(db());
}

// Reads the stock and lending counters in two separate queries and joins them as "stock/lending",
// writing NULL for a null column. A title fresh from newTitle therefore reads "NULL/NULL", and
// after five additions it reads "5/0", which shows that the lending counter is set as well.
QString counters(int tid)
{
    const QVariant b = db().selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID = :t"), {{"t", tid}});
    const QVariant a = db().selectValue(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID = :t"), {{"t", tid}});
    return (b.isNull() ? QStringLiteral("NULL") : b.toString()) + u'/' + (a.isNull() ? QStringLiteral("NULL") : a.toString());
}

// Collects the ID of every Bestand row of the title and sorts the IDs in ascending order, so
// comparisons against the numbers an addition returns do not depend on the order of the table.
QList<int> copiesOf(int tid)
{
    QList<int> out;
    kx::db::FbTable t(db(), QStringLiteral("Bestand"));
    t.setFilter(QStringLiteral("TitelID = :t"), {{"t", tid}});
    t.open();
    for (int r = 0; r < t.recordCount(); ++r)
        out << t.cell(r, t.fieldIndex(QStringLiteral("ID"))).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Holds fixed addition inputs so that each written column can be checked against a known value.
// The 2490 cents reappear in the database as the price 24.9000. The default empty order text is
// what OrderNumber maps to -1.
TQVZugangInputs inputs(const QString &order = QString())
{
    TQVZugangInputs in;
    in.datum = QDate(2026, 8, 3);
    // 2490 cents are 24.90, which CAST(Preis AS VARCHAR(20)) renders as 24.9000 in the row check
    // of automaticAdditionCountsAndReceives.
    in.preis = Money::fromCents(2490);
    in.lieferant = QStringLiteral("Schulbuch");
    in.zustand = QStringLiteral("N");
    in.auflage = QStringLiteral("3");
    in.bestellNr = order;
    return in;
}

} // namespace

// Drives TQVBestandZugang and TQVSerialList directly against the database, without opening any
// window.
class TestStockAddition : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the serial files that serialListFromFile writes. Each data row overwrites the same
    // file name.
    QTemporaryDir m_dir;

private slots:
    // Quiets platform warnings, builds the globals and opens the local database "Zugang". When
    // opening fails, shown receives the message, and QVERIFY2 reports it.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QString shown;
        QVERIFY2(Globals::openLocalSilently(QStringLiteral("Zugang"), &shown), qPrintable(shown));
    }

    // Closes the database before it deletes the global PackageList and LendingParams, then resets
    // both pointers to nullptr. This leaves no dangling pointer behind for
    // TestStockAdditionWindow, which main runs next. m_g is released last.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // Runs before every test. Titles are not deleted, so each test makes its own title and checks
    // only by that title's id. Refreshing tbBestand keeps the cached table from holding the rows
    // that were just deleted.
    void init()
    {
        db().execute(QStringLiteral("DELETE FROM Bestand"));
        db().execute(QStringLiteral("DELETE FROM LMBestelldaten"));
        dmData->tbBestand->refresh();
    }

    // The counter's last value n gives n + 1 as the next automatic number.
    void counterSetsNextNumber()
    {
        // With the identity counter set to 5000, Counter reads back 5000 before any addition. One
        // automatic copy then gets 5001, and the counter has moved to 5001.
        db().setIdentityValue(QStringLiteral("Bestand"), 5000);
        QCOMPARE(TQVBestandZugang::Counter(db()), qint64(5000));
        const int tid = newTitle();
        // The addition object works on the connection, on the data module's Bestand table and on
        // one title id.
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        const TQVZugangResult r = z.AddAutomatic(1, inputs());
        QCOMPARE(r.numbers, QList<int>{5001});
        QCOMPARE(TQVBestandZugang::Counter(db()), qint64(5001));
    }

    // Five copies with order 12: numbered after the counter, every input written, the NULL
    // counter becomes 5 and the order line receives 5 on the addition date.
    void automaticAdditionCountsAndReceives()
    {
        // The counter starts at 100, so the five automatic copies are 101 to 105. The order line
        // asks for 5 at position 1, and the addition fills it exactly.
        db().setIdentityValue(QStringLiteral("Bestand"), 100);
        const int tid = newTitle();
        db().execute(QStringLiteral("INSERT INTO LMBestelldaten (Bestellung_ID, TID, Anzahl, DPos) VALUES (12, :t, 5, 1)"),
                     {{"t", tid}});
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        const TQVZugangResult r = z.AddAutomatic(5, inputs(QStringLiteral("12")));
        QVERIFY2(r.committed, qPrintable(r.error));
        QCOMPARE(r.saved, 5);
        QCOMPARE(r.numbers, (QList<int>{101, 102, 103, 104, 105}));
        QCOMPARE(copiesOf(tid), r.numbers);
        // Both counters started NULL, and the addition sets them to 5 and 0.
        QCOMPARE(counters(tid), QStringLiteral("5/0"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Anzahl_Eingang FROM LMBestelldaten WHERE TID = :t"), {{"t", tid}}).toInt(), 5);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Eingangsdatum FROM LMBestelldaten WHERE TID = :t"), {{"t", tid}}).toDate(),
                 QDate(2026, 8, 3));
        // the inputs and the rules of a new copy
        const QString row = db().selectValue(QStringLiteral(
                                                 "SELECT Status || '|' || Zustand || '|' || Auflage || '|' || LieferantID || '|' || "
                                                 "CAST(Preis AS VARCHAR(20)) || '|' || Zugangsdatum || '|' || ANZ_Ausleihen || '|' || BestellscheinNr "
                                                 "FROM Bestand WHERE ID = 103"))
                                .toString();
        // Status V and the zero in ANZ_Ausleihen are not among the inputs, so they come from the
        // addition itself. The other fields echo inputs() with order "12".
        QCOMPARE(row, QStringLiteral("V|N|3|Schulbuch|24.9000|2026-08-03|0|12"));
    }

    // An own number above the counter: automatic numbering later steps over it.
    void automaticNumbersSkipOwnNumbers()
    {
        // With the counter at 200 and own numbers 202 and 203 already taken, three automatic
        // copies become 201, 204 and 205. The stock counter of 5 counts the two own copies plus
        // the three automatic ones.
        db().setIdentityValue(QStringLiteral("Bestand"), 200);
        const int tid = newTitle();
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        QCOMPARE(z.AddOwnNumber(202, inputs()).numbers, QList<int>{202});
        QCOMPARE(z.AddOwnNumber(203, inputs()).numbers, QList<int>{203});
        const TQVZugangResult r = z.AddAutomatic(3, inputs());
        QCOMPARE(r.failed, 0);
        QCOMPARE(r.numbers, (QList<int>{201, 204, 205}));
        QCOMPARE(counters(tid), QStringLiteral("5/0"));
    }

    // A number that exists already adds nothing and changes no counter; the rules report it.
    void takenOwnNumberAddsNothing()
    {
        const int tid = newTitle();
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        // The order text "0" still saves the copy; the last check shows that 0 lands in
        // BestellscheinNr.
        QCOMPARE(z.AddOwnNumber(815, inputs(QStringLiteral("0"))).saved, 1);
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
        // The recorder collects the messages the rules show, so the duplicate report can be
        // counted and searched.
        RecordingPrompts prompts;
        const TQVZugangResult r = z.AddOwnNumber(815, inputs());
        QCOMPARE(r.saved, 0);
        QCOMPARE(r.failed, 1);
        QCOMPARE(prompts.shown().size(), 1);
        QVERIFY2(prompts.dump().contains(QStringLiteral("Doppelter Eintrag")), qPrintable(prompts.dump()));
        QCOMPARE(copiesOf(tid), QList<int>{815});
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
        // The failed insert must not leave the shared Bestand table in edit mode, where it would
        // block later edits.
        QVERIFY(!dmData->tbBestand->isEditing());
        // order number 0 is written into the copy but books nothing
        QCOMPARE(db().selectValue(QStringLiteral("SELECT BestellscheinNr FROM Bestand WHERE ID = 815")).toInt(), 0);
    }

    // A copy that cannot be saved does not stop the others, their counters and their receipt.
    void failedRowKeepsTheOthersCounted()
    {
        const int tid = newTitle();
        db().execute(QStringLiteral("INSERT INTO LMBestelldaten (Bestellung_ID, TID, Anzahl) VALUES (7, :t, 3)"), {{"t", tid}});
        // From here on, inserting a Bestand row whose SNR1 is DEFEKT fails, so the middle one of
        // the three serials cannot be saved.
        kxschooltest::failInsertsWhere(db(), QStringLiteral("Bestand"), QStringLiteral("SNR1"), QStringLiteral("DEFEKT"));
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        TQVZugangResult r;
        {
            // The braces limit the recorder to the addition call, where exactly one report, for
            // the failed row, is expected.
            RecordingPrompts prompts; // the failed row is reported
            r = z.AddSerials({QStringLiteral("A1"), QStringLiteral("DEFEKT"), QStringLiteral("A2")}, inputs(QStringLiteral("7")));
            QVERIFY2(prompts.shown().size() == 1, qPrintable(prompts.dump()));
        }
        // The failing insert is removed before the checks below, so that a failed check among them
        // does not leave it in place for later tests.
        kxschooltest::removeFailingInsert(db(), QStringLiteral("Bestand"));
        QVERIFY(r.committed);
        QCOMPARE(r.saved, 2);
        QCOMPARE(r.failed, 1);
        // Only the two saved copies are counted, on the title and on the order line for 3 alike.
        // The serials show A1 and A2 in ID order with the failed row left out.
        QCOMPARE(counters(tid), QStringLiteral("2/0"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Anzahl_Eingang FROM LMBestelldaten WHERE TID = :t"), {{"t", tid}}).toInt(), 2);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT LIST(SNR1, ',') FROM (SELECT SNR1 FROM Bestand WHERE TitelID = :t ORDER BY ID)"),
                                  {{"t", tid}})
                     .toString(),
                 QStringLiteral("A1,A2"));
    }

    // A title listed twice in one order: the receipt lands on one line only, the open one.
    void receiptBooksOneLine()
    {
        // Order 9 lists the title twice. The first line, at position 1, has received all 2 it
        // asked for, while the second line, at position 2, still expects 4.
        const int tid = newTitle();
        db().execute(QStringLiteral("INSERT INTO LMBestelldaten (Bestellung_ID, TID, Anzahl, Anzahl_Eingang, DPos) VALUES (9, :t, 2, 2, 1)"),
                     {{"t", tid}});
        db().execute(QStringLiteral("INSERT INTO LMBestelldaten (Bestellung_ID, TID, Anzahl, DPos) VALUES (9, :t, 4, 2)"), {{"t", tid}});
        TQVBestandZugang z(db(), *dmData->tbBestand, tid);
        QCOMPARE(z.AddAutomatic(3, inputs(QStringLiteral("9"))).saved, 3);
        // The three copies land only on the open second line: the first line keeps 2 and the
        // second goes from NULL to 3. COALESCE prints a line that was never booked as 0.
        QCOMPARE(db().selectValue(QStringLiteral("SELECT LIST(COALESCE(Anzahl_Eingang, 0), ',') FROM "
                                                 "(SELECT Anzahl_Eingang FROM LMBestelldaten WHERE Bestellung_ID = 9 ORDER BY DPos)"))
                     .toString(),
                 QStringLiteral("2,3"));
        // a line given by the order window takes it, whatever else is open
        const int first = db().selectValue(QStringLiteral("SELECT ID FROM LMBestelldaten WHERE Bestellung_ID = 9 AND DPos = 1")).toInt();
        TQVZugangInputs in = inputs(QStringLiteral("9"));
        // With bestellLineID given, the full first line is booked anyway, going from 2 to 3.
        in.bestellLineID = first;
        QCOMPARE(z.AddAutomatic(1, in).saved, 1);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Anzahl_Eingang FROM LMBestelldaten WHERE ID = :id"), {{"id", first}}).toInt(), 3);
    }

    // Empty text and non-numeric text both give -1, "0" gives 0, and surrounding blanks are
    // trimmed, so " 12 " gives 12.
    void orderNumberAndLendings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order");
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("text") << QStringLiteral("zwölf") << -1;
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("blanks") << QStringLiteral(" 12 ") << 12;
    }

    void orderNumberAndLendings()
    {
        QFETCH(QString, text);
        QFETCH(int, order);
        QCOMPARE(TQVBestandZugang::OrderNumber(text), order);
        // Lendings are bounded to the range 0 to 500: -3 becomes 0 and 900 becomes 500. These
        // checks do not depend on the data row, so they run once for each of its four rows.
        QCOMPARE(TQVBestandZugang::ClampLendings(-3), 0);
        QCOMPARE(TQVBestandZugang::ClampLendings(900), 500);
    }

    void serialListFromTyping()
    {
        // Typed entries are trimmed and kept in the case they were first entered. A repeat that
        // differs only in case, such as "AB-1" after "ab-1", is rejected, and so is an entry of
        // blanks only. countText gives the entry count as text, and an empty string once the list
        // is cleared.
        TQVSerialList l;
        QVERIFY(l.addTyped(QStringLiteral("ab-1")));
        QVERIFY(!l.addTyped(QStringLiteral("AB-1")));
        QVERIFY(!l.addTyped(QStringLiteral("   ")));
        QVERIFY(l.addTyped(QStringLiteral(" X2 ")));
        QCOMPARE(l.entries(), (QStringList{QStringLiteral("ab-1"), QStringLiteral("X2")}));
        QCOMPARE(l.countText(), QStringLiteral("2"));
        l.clear();
        QCOMPARE(l.countText(), QString());
    }

    void serialListFromFile_data()
    {
        // Unlike typing, file loading keeps duplicates. It skips empty lines, trims spaces and
        // tabs, and honours a UTF-8 or UTF-16 byte order mark.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("duplicates kept") << QByteArray("A1\r\n\r\nA1\r\n") << QStringList{"A1", "A1"};
        QTest::newRow("cp1252") << QByteArray("Gr\xe4t 1\n  \tGer\xe4t 2  \n") << QStringList{"Grät 1", "Gerät 2"};
        QTest::newRow("utf8 bom") << QByteArray("\xef\xbb\xbfGer\xc3\xa4t\n") << QStringList{"Gerät"};
        // The explicit length 8 is needed because the UTF-16 bytes contain NULs, and the
        // constructor without a length stops at the first NUL.
        QTest::newRow("utf16 bom") << QByteArray("\xff\xfe" "A\0" "\n\0" "B\0", 8) << QStringList{"A", "B"};
    }

    void serialListFromFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        const QString path = m_dir.filePath(QStringLiteral("nummern.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TQVSerialList l;
        // The typed "alt" is missing from every expected list, so loadFile replaces the list
        // rather than appending to it.
        l.addTyped(QStringLiteral("alt"));
        QVERIFY(l.loadFile(path));
        QCOMPARE(l.entries(), entries);
    }
};

// The window, driven as the user does (its buttons and inputs by name).
class TestStockAdditionWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the CSV file that serialDialogAddsEntries writes.
    QTemporaryDir m_dir;

    // Looks a widget up by its object name, the way the window tests reach buttons and inputs
    // without access to the form's members.
    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        return w.findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    // Opens a separate database, "ZugangFenster", and loads the lending parameters. The school
    // code 7 is the "07" inside the barcode that barcodeAddsOwnNumber scans. The check for at
    // least two conditions is there because conditionIsRemembered selects index 1.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QString shown;
        QVERIFY2(Globals::openLocalSilently(QStringLiteral("ZugangFenster"), &shown), qPrintable(shown));
        LendingParams->LoadData();
        LendingParams->KennungSchule = 7;
        QVERIFY(LendingParams->LMZustaende.size() >= 2);
    }

    // Closes the database first, then deletes the global PackageList and LendingParams and resets
    // them to nullptr, and releases the globals last, in the same order as the first class.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // The copy barcode of the school (kind 4, school 07, number 000815) adds copy 815.
    void barcodeAddsOwnNumber()
    {
        // execute runs the window modally, and the zero timer fires inside its event loop once the
        // window is up. Choosing own numbers hides the Zugang button, because each scan followed
        // by Return adds its copy at once; the field is then emptied for the next scan.
        const int tid = newTitle();
        TfrmBestandZugang f;
        QTimer::singleShot(0, &f, [&] {
            child<QRadioButton>(f, "rbEigene")->click();
            QVERIFY(!child<QPushButton>(f, "btZugang")->isVisible());
            auto *nr = child<QLineEdit>(f, "eEigeneLMNummer");
            QTest::keyClicks(nr, QStringLiteral("407000815"));
            QTest::keyClick(nr, Qt::Key_Return);
            QCOMPARE(child<QLabel>(f, "lbEigeneNrErgebnis")->text(), QStringLiteral("LM 815\n aufgenommen"));
            QCOMPARE(nr->text(), QString());
            // letters are not taken
            QTest::keyClicks(nr, QStringLiteral("8a1"));
            QCOMPARE(nr->text(), QStringLiteral("81"));
            f.reject();
        });
        // Rejecting makes execute return false, yet copy 815 remains stored, because the scan
        // itself saved it.
        QVERIFY(!f.execute(tid, 0));
        QCOMPARE(copiesOf(tid), QList<int>{815});
        QCOMPARE(counters(tid), QStringLiteral("1/0"));
        // the price was preset from the title and written
        QCOMPARE(db().selectValue(QStringLiteral("SELECT CAST(Preis AS VARCHAR(20)) FROM Bestand WHERE ID = 815")).toString(),
                 QStringLiteral("24.9000"));
    }

    // "Zugang" waits for a quantity above 0; the question, then n copies and the window closes.
    void automaticAdditionThroughWindow()
    {
        // The script's first step receives the window; the press then answers the confirmation
        // question that the delayed click raises.
        const int tid = newTitle();
        TfrmBestandZugang f;
        DialogScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w == &f);
                auto *zugang = child<QPushButton>(f, "btZugang");
                child<QRadioButton>(f, "rbAuto")->click();
                // Zugang stays disabled with no quantity and with 0, and becomes enabled at 3.
                QVERIFY(!zugang->isEnabled());
                QTest::keyClicks(child<QLineEdit>(f, "eAnzahl"), QStringLiteral("0"));
                QVERIFY(!zugang->isEnabled());
                child<QLineEdit>(f, "eAnzahl")->setText(QStringLiteral("3"));
                QVERIFY(zugang->isEnabled());
                // Saves a screenshot only when KX_GRAB_DIR is set; otherwise the step skips it.
                if (!qEnvironmentVariableIsEmpty("KX_GRAB_DIR"))
                    f.grab().save(QDir(qEnvironmentVariable("KX_GRAB_DIR"))
                                      .filePath(QStringLiteral("bestandzugang.png")));
                // from a later event, so that the script answers the question it asks
                QTimer::singleShot(0, zugang, &QPushButton::click);
            })
            .press(QStringLiteral("Lernmittel aufnehmen"));
        // Here execute returns true, because confirming the addition closes the window as
        // accepted.
        QVERIFY(f.execute(tid, 0));
        // The script counts two dialogs, the window and the question. The question's lines carry
        // "Lernmittelzugang", and its text names the quantity 3.
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.lines(1).contains(QStringLiteral("Lernmittelzugang")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.text(1).contains(
                     QStringLiteral("Möchten Sie 3 Exemplare des Titels in den Bestand aufnehmen?")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(copiesOf(tid).size(), 3);
        QCOMPARE(counters(tid), QStringLiteral("3/0"));
    }

    // The chosen condition is remembered in the school's settings.
    void conditionIsRemembered()
    {
        // The first window changes the condition and is rejected, yet the setting is already
        // stored. A second window then starts with that same index.
        const int tid = newTitle();
        {
            TfrmBestandZugang f;
            QTimer::singleShot(0, &f, [&] {
                child<QComboBox>(f, "eZustand")->setCurrentIndex(1);
                f.reject();
            });
            f.execute(tid, 0);
        }
        // The default of 0 passed here would hide a value that was never written, so the check
        // expects exactly 1.
        QCOMPARE(OptionsStore->ReadDBInteger(QStringLiteral("LERNMITTEL"), QStringLiteral("Zustand Zugang"), 0), 1);
        TfrmBestandZugang f;
        QTimer::singleShot(0, &f, [&] {
            QCOMPARE(child<QComboBox>(f, "eZustand")->currentIndex(), 1);
            f.reject();
        });
        f.execute(tid, 0);
    }

    // The serial dialog reads a file and adds one copy per entry through the window.
    void serialDialogAddsEntries()
    {
        // Of the four file lines, one is empty, so loading yields three entries, as the count
        // label "3" confirms.
        const int tid = newTitle();
        const QString path = m_dir.filePath(QStringLiteral("geraete.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("G-1\nG-2\n\nG-3\n");
        file.close();
        TfrmBestandZugang f;
        QTimer::singleShot(0, &f, [&] {
            // The serial dialog is given the window f, and it adds copies through that window.
            TfrmBestandZugangSNR snr(f, &f);
            // Aufnehmen stays disabled while the list is empty.
            QVERIFY(!child<QPushButton>(snr, "btAufnehmen")->isEnabled());
            QVERIFY(snr.loadFile(path));
            QCOMPARE(child<QLabel>(snr, "lbAnzahl")->text(), QStringLiteral("3"));
            QVERIFY(snr.addTyped(QStringLiteral("G-4")));
            // "g-4" is rejected as a repeat of "G-4" that differs only in case.
            QVERIFY(!snr.addTyped(QStringLiteral("g-4")));
            QVERIFY(child<QPushButton>(snr, "btAufnehmen")->isEnabled());
            // Adding empties the list. The four copies then carry G-1 to G-4 in ID order, and the
            // title counts 4.
            snr.aufnehmen();
            QCOMPARE(snr.list().entries().size(), 0);
            f.reject();
        });
        f.execute(tid, 0);
        QCOMPARE(copiesOf(tid).size(), 4);
        QCOMPARE(counters(tid), QStringLiteral("4/0"));
        QCOMPARE(db().selectValue(QStringLiteral("SELECT LIST(SNR1, ',') FROM (SELECT SNR1 FROM Bestand WHERE TitelID = :t ORDER BY ID)"),
                                  {{"t", tid}})
                     .toString(),
                 QStringLiteral("G-1,G-2,G-3,G-4"));
    }
};

// Runs both test classes under one QApplication, which the widgets need. The exit codes are ORed
// together, so the result is nonzero if either class fails. Each block destroys its test object
// before the next class starts.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestStockAddition t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestStockAdditionWindow t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_stockaddition.moc"
