// The pre-order window on a real school: the pupil's line, a title by ID (a title of any kind),
// lists ("3,5,7", "3-7") and the package (lent titles only, carried-over volumes never), the
// duplicate message, the titles a list or package leaves out named with their reasons (and no
// confirmation when it books nothing), the sums line and its "Keine Lernmittel ..." form, deleting one entry
// or all of the year (earlier years stay), a copy label (its title) and a pupil card in the title field, the
// name search (leavers left out, a nine-letter name is a name), a read-only school, and the key flow through
// the real window.

#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "lending/fVorbestellungen.h"
#include "lending/vorbestellungen.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// Returns the connection held by the global data module, valid between openLocal and DBClose.
FbConnection &db()
{
    return dmData->DataBase();
}

} // namespace

// One school with six titles, package 20 and three pupils is built once; init empties only
// Vorbestellungen, so every slot starts without pre-orders.
class TestPreOrders : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Installed as LendingParams; init sets the school year that labels and stored years come
    // from.
    TQVKornalis m_params;
    // a1 and a2 are lent titles with both prices, a3 is lent with no lending price, mv is the
    // atlas held carried-over in package 20, k is type K, and free has no prices at all.
    int m_a1 = 0, m_a2 = 0, m_a3 = 0, m_mv = 0, m_k = 0, m_free = 0;
    // m_pupil pays 50 percent and has package 20; m_other pays 100 percent with no class and no
    // package.
    int m_pupil = 0, m_other = 0;

    // "TID@year" of the pupil's pre-orders, in TID order.
    QStringList preOrders(int pupil)
    {
        QStringList out;
        FbQuery q(db(), QStringLiteral("SELECT TID, Schuljahr FROM Vorbestellungen WHERE PID=:p ORDER BY TID, Schuljahr"));
        q.setParam(QStringLiteral("p"), pupil);
        q.open();
        for (; !q.eof(); q.next())
            out << QStringLiteral("%1@%2").arg(q.field(0).asInt()).arg(q.field(1).asInt());
        return out;
    }
    // Year 2026 by default, the year a booking gets while the school year is "2026/2027".
    QString at(int tid, int year = 2026) { return QStringLiteral("%1@%2").arg(tid).arg(year); }
    // The titles in the desk's row order, which is by title group.
    static QList<int> tids(const TQVVorbestellungenDesk &d)
    {
        QList<int> out;
        for (const TQVVorbestellungRow &r : d.rows)
            out << r.tid;
        return out;
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(QStringLiteral("Vorbestellung")));
        const QStringList cols{"Systematikgruppe", "Beschaffungsart", "Kaufpreis", "Verleihpreis"};
        m_a1 = kxrows::title(QStringLiteral("Deutsch 8")).set(cols, {"D8", "A", "21.00", "5.25"}).insert(db());
        m_a2 = kxrows::title(QStringLiteral("Mathematik 8")).set(cols, {"M8", "A", "30.00", "7.50"}).insert(db());
        m_a3 = kxrows::title(QStringLiteral("Biologie 8")).set(cols, {"B8", "A", "19.00", QVariant()}).insert(db());
        m_mv = kxrows::title(QStringLiteral("Atlas")).set(cols, {"AT", "A", "40.00", "4.00"}).insert(db());
        m_k = kxrows::title(QStringLiteral("Arbeitsheft 8")).set(cols, {"AH", "K", "9.90", QVariant()}).insert(db());
        m_free = kxrows::title(QStringLiteral("Formelsammlung")).set(cols, {"FS", "A", QVariant(), QVariant()}).insert(db());
        // Package 20 lists a1, the carried-over atlas, the type K workbook, a2 and a3.
        db().execute(QStringLiteral("INSERT INTO LMP (NR, TIDS) VALUES (20, :tids)"),
                     {{"tids", QStringLiteral("%1,(%2),%3,%4,%5").arg(m_a1).arg(m_mv).arg(m_k).arg(m_a2).arg(m_a3)}});
        m_pupil = kxrows::pupil(QStringLiteral("Schneider"))
                      .set({"Vorname", "Klasse", "LMA_Zahlbetrag", "Lernmittelpaket"}, {"Ida", "8b", 50, 20})
                      .insert(db());
        m_other = kxrows::pupil(QStringLiteral("Schmidt")).set({"Vorname", "LMA_Zahlbetrag"}, {"Ole", 100}).insert(db());
        // Status "A" marks a leaver, whom the name search leaves out.
        kxrows::pupil(QStringLiteral("Schubert")).set({"Vorname", "Klasse", "Status"}, {"Uwe", "<AB>", "A"}).insert(db());
    }
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }
    void init()
    {
        ProgEnv->ReadOnly = false;
        m_params.LMASchuljahr = QStringLiteral("2026/2027");
        m_params.KennungSchule = 0;
        // Only this year's and earlier years' pre-orders are cleared; titles and pupils stay.
        db().execute(QStringLiteral("DELETE FROM Vorbestellungen"));
    }

    void pupilTitlesListsAndPackage()
    {
        kxtest::RecordingPrompts prompts;
        TQVVorbestellungenDesk d;
        d.open(m_pupil);
        QCOMPARE(d.lbTitel, QStringLiteral("Vorbestellungen für Lernmittelausleihe 2026/2027"));
        QCOMPARE(d.lbBenutzer, QStringLiteral("Schneider, Ida  8b\r\nLeihgebühr Zahlung 50%"));
        QCOMPARE(d.eLMPaketNr, QStringLiteral("20"));
        QVERIFY(d.pnAusleihe && d.paketVisible);
        QCOMPARE(d.lbSummeAusleihe, QStringLiteral("Keine Lernmittel für SJ 2026/2027 vorbestellt"));

        // a single title of any kind: Enter shows it, Space books it
        d.edBuchNr = QString::number(m_k);
        // Enter on a single number only shows the title; the booking happens on Space, and no
        // message is shown for it.
        d.titleEnter();
        QCOMPARE(d.lbTitle, QStringLiteral("AH  Arbeitsheft 8"));
        QVERIFY(d.btBuchenEnabled);
        d.space();
        QVERIFY(d.lbOK);
        QVERIFY(!d.btBuchenEnabled);
        QVERIFY(d.edBuchNr.isEmpty());
        QCOMPARE(preOrders(m_pupil), QStringList{at(m_k)});
        // the same again: the message, nothing written
        d.edBuchNr = QString::number(m_k);
        d.titleEnter();
        // Booking the same title again shows an information message and writes nothing.
        d.BookTitle();
        QCOMPARE(prompts.headings(), QStringList{"Achtung"});
        QCOMPARE(prompts.shown().first().text, QStringLiteral("Titel %1 ist bereits vorbestellt.").arg(m_k));
        QCOMPARE(prompts.shown().first().kind, QStringLiteral("I"));
        QCOMPARE(preOrders(m_pupil).size(), 1);

        // a list takes lent titles only; "-" counts as ","; what it leaves out is named with
        // the reason beside the confirmation of what it booked
        const QString notLent = QStringLiteral(": Beschaffungsart \"K\" (vorbestellt werden nur Titel der "
                                               "Beschaffungsart A=Ausleihe)");
        // The workbook is refused for its kind although it is already booked: the list names the
        // kind as the reason, not the duplicate.
        d.edBuchNr = QStringLiteral("%1-%2").arg(m_a1).arg(m_k);
        d.titleEnter();
        QVERIFY(d.lbOK);
        QCOMPARE(preOrders(m_pupil), (QStringList{at(m_a1), at(m_k)}));
        QCOMPARE(prompts.shown().last().heading, QStringLiteral("Nicht alle Titel vorbestellt"));
        QCOMPARE(prompts.shown().last().text,
                 QStringLiteral("1 Titel vorbestellt.<br><br>Nicht vorbestellt:<br>Titel ") +
                     QString::number(m_k) + notLent);
        // a1 is already booked, free is booked, "x" is skipped without a reason, and 999999 is
        // named as unknown.
        d.edBuchNr = QStringLiteral("%1,%2,x,999999").arg(m_a1).arg(m_free);
        d.titleEnter();
        QCOMPARE(preOrders(m_pupil), (QStringList{at(m_a1), at(m_k), at(m_free)}));
        QCOMPARE(prompts.shown().last().text,
                 QStringLiteral(
                     "1 Titel vorbestellt.<br><br>Nicht vorbestellt:<br>Titel %1: ist bereits vorbestellt."
                     "<br>Titel 999999: Einen Titel mit dieser Nummer gibt es nicht.")
                     .arg(m_a1));
        // the package: its lent titles, not the carried-over one
        d.BookPaket();
        QVERIFY(d.eLMPaketNr.isEmpty());
        QCOMPARE(preOrders(m_pupil), (QStringList{at(m_a1), at(m_a2), at(m_a3), at(m_k), at(m_free)}));
        QCOMPARE(prompts.shown().last().text,
                 QStringLiteral(
                     "2 Titel vorbestellt.<br><br>Nicht vorbestellt:<br>Titel %1: ist bereits vorbestellt."
                     "<br>Titel %2")
                         .arg(m_a1)
                         .arg(m_k) +
                     notLent);
        // nothing left to book: no confirmation, and the reason
        d.lbOK = true;
        d.edBuchNr = QStringLiteral("%1,%2").arg(m_a2).arg(m_k);
        d.titleEnter();
        QVERIFY(!d.lbOK);
        QCOMPARE(prompts.shown().last().heading, QStringLiteral("Nichts vorbestellt"));
        QCOMPARE(prompts.shown().last().text,
                 QStringLiteral(
                     "Es wurde kein Titel vorbestellt.<br><br>Titel %1: ist bereits vorbestellt.<br>Titel %2")
                         .arg(m_a2)
                         .arg(m_k) +
                     notLent);
        // the package button with an empty field books nothing and says so
        d.lbOK = true;
        d.BookPaket();
        QVERIFY(!d.lbOK);
        QCOMPARE(prompts.shown().last().text,
                 QStringLiteral("Es wurde kein Titel vorbestellt.<br><br>Bitte geben Sie "
                                "die Nummer eines Lernmittelpakets ein."));
        QCOMPARE(preOrders(m_pupil).size(), 5);
        // One duplicate notice plus five list or package messages; the Space booking added none.
        QCOMPARE(prompts.shown().size(), 6);

        // the list, by title group, full fees; the sums note the percentage
        QCOMPARE(tids(d), (QList<int>{m_k, m_a3, m_a1, m_free, m_a2}));
        QCOMPARE(d.rows.at(2).leihgebuehr, QStringLiteral("5,25 €"));
        QCOMPARE(d.rows.at(1).leihgebuehr, QString());
        // Purchase 9,90 + 19,00 + 21,00 + 30,00 = 79,90; lending 5,25 + 7,50 = 12,75 at full fee,
        // with the 50 percent only noted as "(Z50%)".
        QCOMPARE(d.lbSummeAusleihe, QStringLiteral("Summe Kaufpreis: 79,90 €       Summe Leihgebühr: 12,75 €  (Z50%)"));
        // A null lending sum drops its part and 100 percent adds no "(Z...)" note; the fourth
        // argument shows in neither result.
        QCOMPARE(VorbestellungSummenText(Money::fromUnits(10), Money(), 100, QStringLiteral("x")),
                 QStringLiteral("Summe Kaufpreis: 10,00 €"));
        QCOMPARE(VorbestellungSummenText(Money::fromUnits(10), Money::fromUnits(2), 100, QStringLiteral("x")),
                 QStringLiteral("Summe Kaufpreis: 10,00 €       Summe Leihgebühr: 2,00 €"));
    }

    void titlesWithoutPricesSayNothingIsPreOrdered()
    {
        TQVVorbestellungenDesk d;
        d.open(m_other);
        QCOMPARE(d.lbBenutzer, QStringLiteral("Schmidt, Ole"));
        QVERIFY(d.eLMPaketNr.isEmpty());
        d.edBuchNr = QString::number(m_free);
        d.titleEnter();
        // The title is booked, but with no prices both sums are zero and the line keeps its "Keine
        // Lernmittel" form.
        d.BookTitle();
        QCOMPARE(d.rows.size(), 1);
        QCOMPARE(d.lbSummeAusleihe, QStringLiteral("Keine Lernmittel für SJ 2026/2027 vorbestellt"));
    }

    void deleteOneOrAllOfTheYear()
    {
        // Two years of two titles each; the desk shows only the 2026 pair.
        for (int year : {2025, 2026})
            for (int tid : {m_a1, m_a2})
                db().execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art) VALUES (:y, :p, :t, 1)"),
                             {{"y", year}, {"p", m_pupil}, {"t", tid}});
        TQVVorbestellungenDesk d;
        d.open(m_pupil);
        QCOMPARE(tids(d), (QList<int>{m_a1, m_a2}));
        kxtest::RecordingPrompts prompts;
        // Answer 3 deletes nothing (two rows stay), answer 1 deletes the one entry, answer 2
        // deletes the rest of the year.
        prompts.choose(3).choose(1).choose(2);
        d.Delete(0);
        QCOMPARE(d.rows.size(), 2);
        d.Delete(0);
        QCOMPARE(tids(d), QList<int>{m_a2});
        d.Delete(0);
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(prompts.kinds(), (QStringList{"M", "M", "M"}));
        QCOMPARE(prompts.shown().first().heading, QStringLiteral("Vorbestellungen löschen?"));
        // the earlier year's pre-orders stay
        QCOMPARE(preOrders(m_pupil), (QStringList{at(m_a1, 2025), at(m_a2, 2025)}));
    }

    void codesInTheTitleField()
    {
        const int copy = kxrows::copy(m_a2, "V").insert(db());
        kxtest::RecordingPrompts prompts;
        TQVVorbestellungenDesk d;
        d.open(m_pupil);
        // a copy's label pre-orders that copy's title at once
        d.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        d.titleEnter();
        QCOMPARE(preOrders(m_pupil), QStringList{at(m_a2)});
        QVERIFY(d.lbOK);
        // a label without copy is refused
        d.edBuchNr = LendingParams->LMIDToBarcodeStr(999999);
        d.titleEnter();
        QCOMPARE(prompts.headings(), QStringList{"Ungültige Nummer"});
        QCOMPARE(preOrders(m_pupil).size(), 1);
        // a pupil card switches the pupil
        d.edBuchNr = LendingParams->SchuelerIDToBarcodeStr(m_other);
        d.titleEnter();
        QCOMPARE(d.FPID, m_other);
        QVERIFY(d.edBuchNr.isEmpty());
        // "+" goes to the next pupil
        d.plusKey();
        QCOMPARE(d.FPID, -1);
        QVERIFY(!d.pnAusleihe);
        QCOMPARE(d.focus, TQVVorbestellungenDesk::Field::Pupil);
        // the pupil field: a card, a number, a copy label
        d.edBenutzerNr = LendingParams->SchuelerIDToBarcodeStr(m_pupil);
        d.pupilEnter();
        QCOMPARE(d.FPID, m_pupil);
        // A copy label in the pupil field is not a pupil: the field is cleared.
        d.edBenutzerNr = LendingParams->LMIDToBarcodeStr(copy);
        d.pupilEnter();
        QVERIFY(d.edBenutzerNr.isEmpty());
        // A number that matches no pupil clears the current pupil and returns focus to the pupil
        // field.
        d.edBenutzerNr = QStringLiteral("12345678");
        d.pupilEnter();
        QCOMPARE(d.FPID, -1);
        QVERIFY(!d.pnAusleihe);
        QCOMPARE(d.focus, TQVVorbestellungenDesk::Field::Pupil);
        // A comma is a list separator in the title field only.
        QVERIFY(TQVVorbestellungenDesk::TitleKeyAccepted(u','));
        QVERIFY(!TQVVorbestellungenDesk::PupilKeyAccepted(u','));
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // A pupil without a class keeps the space before the empty class.
        QTest::newRow("beginning of the name") << "Sch" << QStringList{"Schmidt, Ole ", "Schneider, Ida 8b"};
        // Nine letters are searched as a name and not taken for a number or card.
        QTest::newRow("nine letters are a name") << "Schneider" << QStringList{"Schneider, Ida 8b"};
        QTest::newRow("a leaver is not listed") << "Schub" << QStringList{};
        // "%" matches only itself, so nothing is found.
        QTest::newRow("wildcards are letters") << "Sch%" << QStringList{};
        QTest::newRow("empty") << "  " << QStringList{};
    }
    void nameSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        TQVVorbestellungenDesk d;
        d.open(-1);
        QStringList out;
        for (const auto &hit : d.SearchSchueler(text))
            out << hit.auswahl;
        QCOMPARE(out, found);
    }
    void nameSearchByNumberOrCard()
    {
        TQVVorbestellungenDesk d;
        d.open(-1);
        // A pupil card resolves to exactly that pupil, as does a plain pupil number below.
        const auto hits = d.SearchSchueler(LendingParams->SchuelerIDToBarcodeStr(m_pupil));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().id, m_pupil);
        QCOMPARE(d.SearchSchueler(QString::number(m_other)).first().id, m_other);
        d.pickSearchHit(m_other);
        QCOMPARE(d.FPID, m_other);
    }

    void readOnlySchoolRefuses()
    {
        // A read-only school warns once and writes nothing.
        ProgEnv->ReadOnly = true;
        kxtest::RecordingPrompts prompts;
        TQVVorbestellungenDesk d;
        d.open(m_pupil);
        d.edBuchNr = QString::number(m_a1);
        d.titleEnter();
        d.BookTitle();
        QCOMPARE(prompts.kinds(), QStringList{"W"});
        QVERIFY(preOrders(m_pupil).isEmpty());
    }

    // The window as the user meets it: a name typed in the search, Enter picks the pupil, a list
    // typed in the title field (letters refused), Enter books it, the row's delete.
    void keyFlowThroughTheWindow()
    {
        kxtest::RecordingPrompts prompts;
        // Answer 1 is the one for the single row's delete further down.
        prompts.choose(1);
        TfrmVorbestellungen w;
        QStringList seen;
        QTimer::singleShot(0, &w, [&] {
            // Rejects the window if a check fails so execute returns; dismissed before the regular
            // close.
            auto closing = qScopeGuard([&] { w.reject(); });
            auto *search = w.findChild<QLineEdit *>(QStringLiteral("edSuchName"));
            auto *title = w.findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
            auto *grid = w.findChild<QTableWidget *>(QStringLiteral("sgDaten"));
            QVERIFY(search->isVisible());
            QVERIFY(!w.findChild<QWidget *>(QStringLiteral("pnAusleihe"))->isVisible());
            QTest::keyClicks(search, QStringLiteral("Schnei"));
            QVERIFY(w.findChild<QTableWidget *>(QStringLiteral("dgBenutzer"))->isVisible());
            QTest::keyClick(search, Qt::Key_Return);
            seen << w.findChild<QLabel *>(QStringLiteral("lbBenutzer"))->text();
            // The letter after a1 empties the field, so only ",a2" typed after it remains.
            QTest::keyClicks(title, QStringLiteral("%1a,%2").arg(m_a1).arg(m_a2));
            QCOMPARE(title->text(), QStringLiteral(",%1").arg(m_a2)); // the letter emptied the field
            title->clear();
            QTest::keyClicks(title, QStringLiteral("%1,%2").arg(m_a1).arg(m_a2));
            QTest::keyClick(title, Qt::Key_Return);
            QCOMPARE(grid->rowCount(), 2);
            QVERIFY(w.findChild<QLabel *>(QStringLiteral("lbOK"))->isVisible());
            // Purchase 21,00 + 30,00 = 51,00; lending 5,25 + 7,50 = 12,75.
            seen << w.findChild<QLabel *>(QStringLiteral("lbSummeAusleihe"))->text();
            // Row 0 is a1, since D8 sorts before M8, so only a2 is left.
            grid->setCurrentCell(0, 1);
            w.findChild<QPushButton *>(QStringLiteral("btDeleteEintrag"))->click();
            QCOMPARE(grid->rowCount(), 1);
            closing.dismiss();
            w.findChild<QPushButton *>(QStringLiteral("btClose"))->click();
        });
        // Closing with btClose makes execute return true.
        QVERIFY(w.execute(-1));
        QCOMPARE(seen, (QStringList{"Schneider, Ida  8b\r\nLeihgebühr Zahlung 50%",
                                    "Summe Kaufpreis: 51,00 €       Summe Leihgebühr: 12,75 €  (Z50%)"}));
        QCOMPARE(preOrders(m_pupil), QStringList{at(m_a2)});
    }
};

QTEST_MAIN(TestPreOrders)
#include "tst_preorders.moc"
