// The rules of the fee-account windows on a real school, where a window test would not reach
// every case: the booking dialog (a cancelled booking stays cancelled, the category rule only
// on a changed category, "Buchen" and its refusals, the remembered money account), the claim
// payment's amounts and question threshold and the letter variants, the import's reading of a
// damaged file and its preview, and the DTAUS viewer on a file it cannot read.

#include "base/dtaus.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "lending/dtaexportrules.h"
#include "lending/ersatzpflicht.h"
#include "lending/importbuchungen.h"
#include "lending/kontobuchung.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using kxdmtest::Globals;

namespace {

// Connection of the school the data module has open, "Kontoregeln" for every test here.
kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// Turns a German amount such as "7,00" into Money. The parse result is taken with value()
// unchecked, so only well-formed amounts are passed.
Money M(const char *german)
{
    return Money::parse(QString::fromUtf8(german)).value();
}

// The same date, 1 August 2024, is given to every dialog object these tests build.
const QDate kBeginn(2024, 8, 1);

} // namespace

// Runs on one school opened in initTestCase, with no fresh copy per test. Rows that one test
// inserts (pupils, bookings) stay for the tests after it, which is why refusals compare COUNT(*)
// before and after instead of absolute numbers.
class TestAccountRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Lending parameters installed as the global LendingParams for the whole run; the member must
    // outlive every dialog object, so cleanupTestCase clears the global before the object goes
    // away.
    TQVKornalis m_params;
    QTemporaryDir m_files;

private slots:
    // The order matters: the globals first, then LendingParams, then opening the school through
    // the globals.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(QStringLiteral("Kontoregeln")));
    }

    // Teardown runs in reverse order: the database is closed while the globals it was opened with
    // still exist.
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }

    // A stored booking of kind "S" (cancelled) is opened, edited and saved; the kind must survive
    // the save. Changing the category afterwards applies the category's rule.
    void bookingDialogKeepsAStoredKind()
    {
        const int pupil = kxrows::pupil(QStringLiteral("Adler")).insert(db());
        const int cancelled = kxrows::booking(pupil, QStringLiteral("S"), M("7,00"), QDate(2024, 9, 2))
                                  .set({"Kategorie", "Buchungstext", "Konto"}, {"Ausleihentgelt", "Entgelt", 0})
                                  .insert(db());
        TQVKontoBuchung r(&db(), QStringLiteral("Ausleihentgelt"), kBeginn);
        QList<TQVKontoBuchung::Message> messages;
        r.Open(cancelled, -1, &messages);
        QVERIFY(messages.isEmpty());
        QCOMPARE(r.caption, QStringLiteral("Buchung %1").arg(cancelled));
        QCOMPARE(r.art, QStringLiteral("S"));
        QCOMPARE(r.artText(), QStringLiteral("Storniert"));
        QCOMPARE(r.benutzerNr, QString::number(pupil));
        // Opening a stored booking counts as no change, so "Buchen" stays off until Edited()
        // reports one.
        QVERIFY(!r.changed);
        QVERIFY(!r.buchenEnabled());
        r.betrag = QStringLiteral("8,00");
        r.Edited();
        QVERIFY(r.buchenEnabled());
        QVERIFY(r.Save(&messages));
        // Read back from the table: the save kept Art "S" rather than taking the kind the category
        // would give.
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Art FROM Konto WHERE ID=:ID"), {{"ID", cancelled}}).toString(),
                 QStringLiteral("S"));
        // the category changed: its rule sets the kind
        r.SetKategorie(QStringLiteral("Sonstiges"));
        // "Sonstiges" gives an expense "A" with the focus on the receipt number, while
        // "Lernmittelgebühr" gives "E" with the focus on the pupil number.
        QCOMPARE(r.art, QStringLiteral("A"));
        QCOMPARE(r.focus, TQVKontoBuchung::Field::BelegNr);
        r.SetKategorie(QStringLiteral("Lernmittelgebühr"));
        QCOMPARE(r.art, QStringLiteral("E"));
        QCOMPARE(r.focus, TQVKontoBuchung::Field::BenutzerNr);
    }

    // A new booking is refused on save in a fixed order: booking text, then account, then an
    // unknown pupil number. Each refusal leaves the Konto table untouched.
    void bookingDialogRefusals()
    {
        // Clears the remembered account, so the new dialog starts with konto -1.
        TQVKontoBuchung::SetLastKonto(-1);
        TQVKontoBuchung r(&db(), QStringLiteral("Ausleihentgelt"), kBeginn);
        QList<TQVKontoBuchung::Message> m;
        r.Open(-1, -1, &m);
        QCOMPARE(r.caption, QStringLiteral("Buchung - Neu"));
        QCOMPARE(r.art, QStringLiteral("A")); // no category: an expense
        QCOMPARE(r.konto, -1);
        QVERIFY(r.searchPanelVisible());
        r.betrag = QStringLiteral("0,00");
        // With a zero amount "Buchen" is off.
        r.Edited();
        QVERIFY(!r.buchenEnabled());
        r.betrag = QStringLiteral("5,00");
        // Checked without another Edited() call, so buchenEnabled reads the amount as it now
        // stands.
        QVERIFY(r.buchenEnabled());
        // nothing is written while a field is missing
        const int before = db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Konto")).toInt();
        QVERIFY(!r.Save(&m));
        // takeLast removes each refusal, so the next one is again the last message.
        QCOMPARE(m.takeLast().text, QStringLiteral("Bitte geben Sie einen Buchungstext im Feld \"Vorgang\" ein."));
        r.buchungstext = QStringLiteral("Kauf");
        QVERIFY(!r.Save(&m));
        QCOMPARE(m.takeLast().text, QStringLiteral("Bitte wählen Sie ein Konto aus."));
        r.konto = 3;
        r.benutzerNr = QStringLiteral("424242");
        QVERIFY(!r.Save(&m));
        QCOMPARE(m.last().heading, QStringLiteral("Schüler nicht vorhanden"));
        // After the unknown-pupil refusal, "Buchen" stays off even though a valid amount is
        // present; the Edited() call after clearing the number turns it back on.
        QVERIFY(!r.buchenEnabled()); // until the next change
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Konto")).toInt(), before);
        r.benutzerNr.clear();
        r.Edited();
        QVERIFY(r.Save(&m));
        // The accepted save adds exactly one row, and its account 3 becomes the remembered one
        // used by the next dialog.
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Konto")).toInt(), before + 1);
        // the next dialog starts on the account of the last booking
        TQVKontoBuchung next(&db(), QString(), kBeginn);
        // Opened for a new booking with 7 as the second argument, the dialog hides the search
        // panel and locks the pupil fields, and takes account 3 from the last save.
        next.Open(-1, 7, &m);
        QCOMPARE(next.konto, 3);
        QVERIFY(!next.searchPanelVisible());
        QVERIFY(!next.pupilFieldsEnabled());
    }

    // The claim value is 5,00. An empty, zero or non-numeric amount is invalid. 4,99 asks the
    // question, but 4,995 and anything from 5,00 up do not. Both "." and "," are read as the
    // decimal sign, and in "1.234,50" the point is a thousands separator.
    void claimPaymentAmounts_data()
    {
        QTest::addColumn<QString>("betrag");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("question");
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("zero") << "0,00" << false << false;
        QTest::newRow("one cent below") << "4,99" << true << true;
        QTest::newRow("half a cent below") << "4,995" << true << false;
        QTest::newRow("the value") << "5,00" << true << false;
        QTest::newRow("above") << "6,00" << true << false;
        QTest::newRow("a point as decimal sign") << "5.50" << true << false;
        QTest::newRow("a point as decimal sign, below") << "4.50" << true << true;
        QTest::newRow("thousands") << "1.234,50" << true << false;
        QTest::newRow("no number") << "fünf" << false << false;
    }

    void claimPaymentAmounts()
    {
        QFETCH(QString, betrag);
        QFETCH(bool, valid);
        QFETCH(bool, question);
        // sumZeitwert is the value the payment is compared to by PaymentBelowValue.
        // PaymentAmountValid is static and does not see it.
        TQVErsatzpflicht r(&db(), 25, false);
        r.sumZeitwert = M("5,00");
        QCOMPARE(TQVErsatzpflicht::PaymentAmountValid(betrag), valid);
        QCOMPARE(r.PaymentBelowValue(betrag), question);
    }

    // Empty variant files are created in a temporary forms folder. LetterFile returns variant N
    // when "Lernmittel-Ersatz N.tbv" exists. Otherwise it returns the standard file, sets missing
    // and builds a message that lists the variants 1 to N to be created.
    void claimLetterVariants()
    {
        const QString forms = m_files.filePath(QStringLiteral("Formulare"));
        QVERIFY(QDir().mkpath(forms + QStringLiteral("/Briefe und Drucksachen")));
        // The files only need to exist; their content is never read here.
        for (const char *name : {"Lernmittel-Ersatz.tbv", "Lernmittel-Ersatz 2.tbv"}) {
            QFile f(forms + QStringLiteral("/Briefe und Drucksachen/") + QString::fromUtf8(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        bool missing = true;
        QString text;
        QVERIFY(TQVErsatzpflicht::LetterFile(forms, 2, &missing, &text).endsWith(QStringLiteral("/Lernmittel-Ersatz 2.tbv")));
        QVERIFY(!missing);
        // a missing variant: the message, and the standard letter
        QVERIFY(TQVErsatzpflicht::LetterFile(forms, 3, &missing, &text).endsWith(QStringLiteral("/Lernmittel-Ersatz.tbv")));
        QVERIFY(missing);
        QVERIFY(text.startsWith(QStringLiteral("<B>Das Formular \"Lernmittel-Ersatz 3.tbv\" ist nicht vorhanden.</B>")));
        QVERIFY(text.contains(QStringLiteral("\"Lernmittel-Ersatz 1.tbv\"<br>\"Lernmittel-Ersatz 2.tbv\"<br>"
                                             "\"Lernmittel-Ersatz 3.tbv\"<br><br>erstellen")));
    }

    // A damaged XML file gives exactly one message, no rows and no preview page. A readable CSV
    // file fills the preview, which steps through its rows, marks them and books them one at a
    // time.
    void importPreviewAndDamagedFiles()
    {
        TQVImportBuchungen r(&db(), kBeginn);
        QList<TQVImportBuchungen::Message> m;
        const QString damaged = m_files.filePath(QStringLiteral("kaputt.xml"));
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The XML breaks off inside the second <B> element, after one complete booking; even
            // that complete booking is not offered.
            f.write("<QVS-Brennik><Buchungen><B><Empfaenger>A</Empfaenger><Betrag>1.00</Betrag>"
                    "<Buchungsdatum>2024-09-01</Buchungsdatum></B><B><Betrag>2");
        }
        r.ReadFile(damaged, {}, &m);
        QCOMPARE(m.size(), 1);
        QVERIFY(r.rows.isEmpty()); // nothing of a damaged file is offered
        QVERIFY(!r.previewPage);

        const QString csv = m_files.filePath(QStringLiteral("konto.txt"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A header line and two rows. The positive amount is expected as an incoming payment
            // ("Zahlungseingang", kind E), the negative one as an outgoing payment.
            f.write("Datum;Name;Betrag;Buchungstext\n01.09.2024;Eltern;12,00;*\n02.09.2024;Bank;-1,00;*\n");
        }
        m.clear();
        r.ReadFile(csv, {}, &m);
        QVERIFY(m.isEmpty());
        QVERIFY(r.previewPage);
        QCOMPARE(r.rows.size(), 2);
        QCOMPARE(r.buchungstext(), QStringLiteral("Zahlungseingang"));
        // Expected form: the date, four blanks, the kind, two blanks and the amount with the euro
        // sign.
        QCOMPARE(r.vorgangText(), QStringLiteral("01.09.2024    E  12,00 €"));
        r.Next();
        QCOMPARE(r.buchungstext(), QStringLiteral("Zahlungsausgang"));
        r.Next();
        // Next on the last row wraps round to the first.
        QCOMPARE(r.current, 0); // from the last row back to the first
        QVERIFY(!r.takeAllEnabled);
        // takeAllEnabled follows whether any row is marked: marking row 1 turns it on,
        // MarkAll(false) turns it off again.
        r.SetMark(1, true);
        QVERIFY(r.takeAllEnabled);
        r.MarkAll(false);
        QVERIFY(!r.takeAllEnabled);
        // a pupil typed for the row
        const int pupil = kxrows::pupil(QStringLiteral("Vorschau")).set({"Vorname", "Klasse"}, {"Eva", "7c"}).insert(db());
        r.SetBenutzerID(QString::number(pupil));
        QCOMPARE(r.schuelerName(), QStringLiteral("Vorschau, Eva 7c"));
        // Taking over books the current row for the pupil typed in, counts it as OK, flags the row
        // imported and moves on to the next row.
        QVERIFY(r.TakeCurrent(&m));
        QCOMPARE(r.anzahlOK, 1);
        QCOMPARE(r.current, 1);
        QVERIFY(r.rows.at(0).imported);
        // taken over again: counts as failed, nothing written
        r.SetCurrent(0);
        // A row already imported is refused and counted as an error. The database still holds only
        // one booking for the pupil.
        QVERIFY(!r.TakeCurrent(&m));
        QCOMPARE(r.anzahlOK, 1);
        QCOMPARE(r.anzahlFehler, 1);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:P"), {{"P", pupil}}).toInt(),
                 1);
    }

    // A DTAUS file is written with TDtausWriter and then cut short. The viewer reports that it
    // cannot read the file, but still shows the header and the one booking it did read.
    void viewerOnAFileItCannotRead()
    {
        const QString file = m_files.filePath(QStringLiteral("DTAUS9.TXT"));
        TDtausWriter w;
        // The transfer kind chosen here is what the viewer reports as "(Überweisungen)".
        QVERIFY(w.start(TDtausKind::Ueberweisungen, {QStringLiteral("Schule"), 4711, 37050198}, QDate(2026, 1, 5)));
        QVERIFY(w.add({QStringLiteral("Eltern"), 123, 10020030, M("3,00"), {QStringLiteral("Rückzahlung"), QStringLiteral("S 9")}}));
        const QByteArray data = w.finish();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The last 128 bytes of the writer's output are dropped.
            f.write(data.left(data.size() - 128)); // no trailer
        }
        TQVDTATest v;
        v.Load(file);
        QCOMPARE(v.error, QStringLiteral("Datei konnte nicht gelesen werden."));
        QCOMPARE(v.caption, QStringLiteral("Inhalt DTAUS9.TXT"));
        QCOMPARE(v.buchungsart, QStringLiteral("(Überweisungen)"));
        // what was read is shown
        QCOMPARE(v.rows.size(), 1);
        // The two purpose lines come back joined by a blank and in upper case: "Rückzahlung" and
        // "S 9" become "RÜCKZAHLUNG S 9".
        QCOMPARE(v.rows.at(0).verwendungszweck, QStringLiteral("RÜCKZAHLUNG S 9"));
        QCOMPARE(v.anzahlText, QStringLiteral("1 Buchungssätze"));
    }
};

// QTEST_MAIN rather than the GUI-less form, so the application object matches the Qt modules the
// test links.
QTEST_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
