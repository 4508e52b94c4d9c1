// Quick lending and quick return on copies of the sample school: the counts and verdicts of
// quick lending with its filters, the pairing of the i-th pupil with the i-th copy, the pupils'
// number of lendings, a second run that lends nothing twice, copies that run out while another
// desk takes them, a cancel between positions, a read-only school; the four modes of quick
// return taking back exactly their copies (the class as it is now) with condition "B" and the
// borrower in the log, and copies another desk took back or lent again meanwhile.

#include "base/qvdate.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbstatementlog.h"
#include "lending/schnellausleihe.h"
#include "lending/schnellrueckgabe.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support_sample.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtTest/QTest>

using namespace kx::db;
using kxdmtest::Globals;

using kxlendtest::db;
using kxlendtest::ids;
using kxlendtest::value;

namespace {

// A pupil of the sample as the filters see him.
struct Pupil
{
    // The religion course is compared for equality and the language list by substring. participant
    // is LMA_Anmeldung and paid is LMA_Bezahlt.
    int id;
    QString religion, languages;
    bool participant, paid;
};

// A class's pupils ordered by ID, the order in which quick lending pairs pupils with copies. The
// tests rebuild their expected selections from this list.
QList<Pupil> classPupils(const QString &klasse)
{
    FbQuery q(db(),
              QStringLiteral("SELECT ID, Religionsunterricht, Fremdsprachen, LMA_Anmeldung, LMA_Bezahlt "
                             "FROM Benutzer WHERE Klasse=:k ORDER BY ID"));
    q.setParam(QStringLiteral("k"), klasse);
    q.open();
    QList<Pupil> out;
    for (; !q.eof(); q.next())
        out << Pupil{q.field(0).asInt(), q.field(1).asString(), q.field(2).asString(), q.field(3).asBool(),
                     q.field(4).asBool()};
    return out;
}

// Every lent copy with its title and its borrower's class now.
struct Lent
{
    // The copy number, its title, its borrower and the borrower's class as it stands now, not at
    // the time of lending.
    int copy, title, borrower;
    QString klasse;
};

// Every copy with status 'L', ordered by number. The LEFT JOIN keeps a lent copy whose borrower
// row is missing, with an empty class.
QList<Lent> lentCopies()
{
    FbQuery q(db(),
              QStringLiteral("SELECT b.ID, b.TitelID, b.BenutzerID, s.Klasse FROM Bestand b "
                             "LEFT JOIN Benutzer s ON s.ID=b.BenutzerID WHERE b.Status='L' ORDER BY b.ID"));
    q.open();
    QList<Lent> out;
    for (; !q.eof(); q.next())
        out << Lent{q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt(), q.field(3).asString()};
    return out;
}

// Every copy's row as text, to see what a run left alone.
QMap<int, QString> copyRows()
{
    // A snapshot of the copy table keyed by copy ID. Comparing two snapshots shows which rows a
    // run changed.
    FbQuery q(db(),
              QStringLiteral("SELECT ID, Status, Zustand, BenutzerID, Ausleihdatum, GRDatum, ANZ_Ausleihen, "
                             "Abgangsdatum FROM Bestand"));
    q.open();
    QMap<int, QString> out;
    for (; !q.eof(); q.next()) {
        QStringList parts;
        // Column 0 (the ID) is the key, so the joined text starts with Status. Split on '|',
        // fields 0 to 4 are status, condition, borrower, lending date and return date; fields 5
        // and 6 are the number of lendings and the leaving date.
        for (int i = 1; i < 8; ++i)
            parts << q.field(i).asString();
        out.insert(q.field(0).asInt(), parts.join(u'|'));
    }
    return out;
}

// The titles' counters agree with their copies.
QString countersOff()
{
    // Lists the titles whose ANZ_Ausleihe differs from their count of 'L' copies, or whose
    // ANZ_Bestand differs from their count of 'V' or 'L' copies, with a NULL counter read as 0.
    // LIST over no rows is NULL, which toString turns into an empty string, so an empty result
    // means every counter agrees.
    return value(QStringLiteral(
                     "SELECT LIST(t.ID) FROM Titel t WHERE "
                     "COALESCE(t.ANZ_Ausleihe, 0) <> (SELECT COUNT(*) FROM Bestand b WHERE "
                     "b.TitelID=t.ID AND b.Status='L') OR COALESCE(t.ANZ_Bestand, 0) <> (SELECT COUNT(*) "
                     "FROM Bestand b WHERE b.TitelID=t.ID AND b.Status IN ('V','L'))"))
        .toString();
}

} // namespace

// QTest runs the slots in the order they are declared. Tests that book call fresh() for their own
// copy of the sample, while the others run on whatever copy the test before them left. For
// example, tooFewCopiesLendNothing uses the copy opened by leaversAreRefused, and
// aReadOnlySchoolLendsNothing uses the one left by aCancelStopsBetweenPositions.
class TestBulkLending : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Made once in initTestCase; every call to fresh() takes a new copy from it.
    kxlendtest::SampleSchools m_samples;
    // Installed as the global LendingParams for the run. openingTakesTheClassesAndTheFeeSetting
    // switches its fee setting on and back off.
    TQVKornalis m_params;

    // Opens a new copy and restores the two settings that single tests change, read-only and fee
    // management, so a test that failed halfway does not leak them into the next one.
    void fresh()
    {
        QString error;
        QVERIFY2(m_samples.openFresh(&error), qPrintable(error));
        ProgEnv->ReadOnly = false;
        m_params.LMAEntgeltverwaltungAUS = false;
    }

    // Quick lending of the title to the class, opened as the window opens it.
    static void openLending(TQVSchnellAusleihe &r, int title, const QString &klasse)
    {
        r.open(title);
        r.cbKlassen = klasse;
        r.CheckAuswahl();
    }

private slots:
    // The sample is created once in the data folder of the globals, then the first copy is opened
    // for the tests that do not call fresh() themselves.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QString error;
        QVERIFY2(m_samples.prepare(m_g->dataDir(), &error), qPrintable(error));
        fresh();
    }
    // The database is closed before LendingParams is cleared and the globals go away.
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }

    // With nobody chosen, the verdict leaves out the copy line. With fewer copies than pupils it
    // asks for new copies to be bought, and with enough copies it points to "Ausführen".
    void verdicts_data()
    {
        QTest::addColumn<int>("pupils");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << 0 << 16 << "0 Schüler\nKeine Ausleihe möglich.";
        QTest::newRow("too few copies")
            << 11 << 3
            << "11 Schüler\n3 verfügbare Lernmittelexemplare\nKeine Ausleihe möglich. Bitte zunächst neue "
               "Lernmittelexemplare kaufen.";
        QTest::newRow("enough")
            << 11 << 11
            << "11 Schüler\n11 verfügbare Lernmittelexemplare\nAusleihe möglich. Bitte auf "
               "\"Ausführen\" klicken.";
    }
    void verdicts()
    {
        QFETCH(int, pupils);
        QFETCH(int, copies);
        QFETCH(QString, text);
        QCOMPARE(TQVSchnellAusleihe::VerdictText(pupils, copies), text);
    }

    // Only German day.month.year input is accepted. Parts may be unpadded, and a two-digit year is
    // read in this century ("9.7.27" gives 9 July 2027). Empty, ISO, a bare year, an impossible
    // day, 31.12.1899 and a missing year all give an invalid QDate.
    void fixedReturnDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("German date") << "09.07.2027" << QDate(2027, 7, 9);
        QTest::newRow("short parts") << "9.7.2027" << QDate(2027, 7, 9);
        QTest::newRow("two-digit year") << "9.7.27" << QDate(2027, 7, 9);
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("year-month-day") << "2027-07-09" << QDate();
        QTest::newRow("bare year") << "2027" << QDate();
        QTest::newRow("no such day") << "31.02.2027" << QDate();
        QTest::newRow("the old zero date") << "31.12.1899" << QDate();
        QTest::newRow("without a year") << "9.7." << QDate();
    }
    void fixedReturnDate()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QCOMPARE(TQVSchnellAusleihe::FixedReturnDate(typed), date);
    }

    // The counts follow each filter: pupils of the class by course, language, participation and
    // payment, copies of the title by edition.
    void countsFollowTheFilters_data()
    {
        // In each row, copies is the expected number of copies of title 20 on the shelf that match
        // the edition: "1" and "0" match all 16, while "2" matches none.
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("religion");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("participants");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("copies");
        QTest::newRow("whole class") << "8a"
                                     << ""
                                     << "" << false << false << "" << 16;
        QTest::newRow("participants") << "8a"
                                      << ""
                                      << "" << true << false << "" << 16;
        QTest::newRow("paid participants") << "8a"
                                           << ""
                                           << "" << true << true << "" << 16;
        QTest::newRow("French anywhere in the list") << "8b"
                                                     << ""
                                                     << "FR" << false << false << "" << 16;
        QTest::newRow("course") << "8b"
                                << "EV"
                                << "" << false << false << "" << 16;
        QTest::newRow("the title's edition") << "8a"
                                             << ""
                                             << "" << true << false << "1" << 16;
        QTest::newRow("another edition") << "8a"
                                         << ""
                                         << "" << true << false << "2" << 0;
        QTest::newRow("edition 0 is any") << "8a"
                                          << ""
                                          << "" << true << false << "0" << 16;
    }
    // Rebuilds the expected pupils from classPupils with the window's rules. Course and language
    // filters apply only when filled, and payment only when asked for. Participation is checked
    // last, so a pupil who fails only that test counts as not participating rather than vanishing.
    void countsFollowTheFilters()
    {
        QFETCH(QString, klasse);
        QFETCH(QString, religion);
        QFETCH(QString, language);
        QFETCH(bool, participants);
        QFETCH(bool, paid);
        QFETCH(QString, edition);
        QFETCH(int, copies);
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        r.open(20); // "Zahlenreise 8", 16 copies of edition 1 on the shelf
        r.cbKlassen = klasse;
        r.cbKlasseReligionsunterricht = religion;
        r.eKlasseFS = language;
        r.cbTeilnehmer = participants;
        r.cbBezahlt = paid;
        r.eAuflage = edition;
        // titleChanged recomputes the selection after all the filters are set, instead of
        // CheckAuswahl.
        r.titleChanged();

        QList<int> expected;
        int notRegistered = 0; // left out by the participation alone
        for (const Pupil &p : classPupils(klasse)) {
            if ((religion.isEmpty() || p.religion == religion) &&
                (language.isEmpty() || p.languages.contains(language)) && (!paid || p.paid)) {
                if (!participants || p.participant)
                    expected << p.id;
                else
                    ++notRegistered;
            }
        }
        // Guards the sample data, so that every row checks a selection that is not empty.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(r.selection.pupils, expected);
        QCOMPARE(r.selection.copies.size(), copies);
        QCOMPARE(r.selection.notParticipating, notRegistered);
        // The label holds the verdict, then the not-participating note after a blank line, but
        // only when someone was left out by participation alone.
        QCOMPARE(r.lbVB, TQVSchnellAusleihe::VerdictText(int(expected.size()), copies) +
                             (notRegistered == 0
                                  ? QString()
                                  : QStringLiteral("\n\n") +
                                        TQVSchnellAusleihe::NotParticipatingText(notRegistered, klasse)));
        // Start is enabled exactly when the copies cover the pupils; with no copy of edition 2 it
        // is off.
        QCOMPARE(r.btStartEnabled, copies >= expected.size());
        QVERIFY(r.lbTitel.endsWith(QStringLiteral("  Zahlenreise 8")));
        // Changing the filters must not show any prompt.
        QVERIFY(prompts.shown().isEmpty());
    }

    // Pupils of the class who hold the title already are counted apart, whatever the other
    // filters say of them, and are neither lent to nor counted as not registered.
    void holdersOfTheTitleAreCountedApart()
    {
        // Pupils at positions 1, 3 and 5 of the ID-ordered class become holders, and pupil 6
        // supplies the course used as a filter.
        fresh();
        const QString klasse = QStringLiteral("8a");
        const QList<Pupil> before = classPupils(klasse);
        QVERIFY(before.size() > 6);
        // three holders: one who would be lent to, one not registered, one of another course
        // who has not paid
        const QList<int> holders{before.at(1).id, before.at(3).id, before.at(5).id};
        const QString course = before.at(6).religion; // the course the filter asks for
        QVERIFY(!course.isEmpty());
        // The first holder is made to pass every filter.
        db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=TRUE, Religionsunterricht=:r, "
                                    "LMA_Bezahlt=TRUE WHERE ID=:p"),
                     {{QStringLiteral("p"), holders.at(0)}, {QStringLiteral("r"), course}});
        // The second holder is not registered.
        db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=FALSE WHERE ID=:p"),
                     {{QStringLiteral("p"), holders.at(1)}});
        // The third holder gets the other course (RK, or EV when the chosen course is RK) and has
        // not paid.
        db().execute(QStringLiteral("UPDATE Benutzer SET Religionsunterricht=:r, LMA_Bezahlt=FALSE "
                                    "WHERE ID=:p"),
                     {{QStringLiteral("p"), holders.at(2)},
                      {QStringLiteral("r"), course == QLatin1String("RK") ? QStringLiteral("EV")
                                                                          : QStringLiteral("RK")}});
        // and one pupil not registered who holds nothing
        db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=FALSE WHERE ID=:p"),
                     {{QStringLiteral("p"), before.at(4).id}});
        // Copies of title 20 on the shelf, in number order. The holders take the first three, so
        // the verdict counts three fewer.
        const QList<int> shelf =
            ids(QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=20 AND Status='V' ORDER BY ID"));
        // TQVLendingBookings on the work connection books the way a desk does; each lending must
        // come back booked.
        TQVLendingBookings desk(WorkConnection());
        for (int i = 0; i < holders.size(); ++i)
            QVERIFY(desk.Lend(shelf.at(i), holders.at(i), QDate(2026, 8, 17)).booked());
        // a holder of another title of the class is no holder of this one
        QVERIFY(desk.Lend(ids(QStringLiteral("SELECT FIRST 1 ID FROM Bestand WHERE TitelID=21 AND "
                                             "Status='V'"))
                              .first(),
                          before.at(0).id, QDate(2026, 8, 17))
                    .booked());

        struct Case
        {
            QString religion, language;
            bool participants, paid;
        };
        // The cases are: no filter; participants only; course plus participants; participants plus
        // paid; English plus paid.
        const QList<Case> cases{{{}, {}, false, false},
                                {{}, {}, true, false},
                                {course, {}, true, false},
                                {{}, {}, true, true},
                                {{}, QStringLiteral("EN"), false, true}};
        const QList<Pupil> pupils = classPupils(klasse);
        for (const Case &c : cases) {
            kxtest::RecordingPrompts prompts;
            TQVSchnellAusleihe r;
            r.open(20);
            r.cbKlassen = klasse;
            r.cbKlasseReligionsunterricht = c.religion;
            r.eKlasseFS = c.language;
            r.cbTeilnehmer = c.participants;
            r.cbBezahlt = c.paid;
            r.CheckAuswahl();
            QList<int> expected;
            int notRegistered = 0;
            for (const Pupil &p : pupils) {
                // Holders are left out before any filter is looked at, so they are neither
                // expected nor counted as not registered.
                if (holders.contains(p.id))
                    continue;
                if ((c.religion.isEmpty() || p.religion == c.religion) &&
                    (c.language.isEmpty() || p.languages.contains(c.language)) && (!c.paid || p.paid)) {
                    if (!c.participants || p.participant)
                        expected << p.id;
                    else
                        ++notRegistered;
                }
            }
            // Names the case in the failure message as course/language/participants/paid.
            const QByteArray which = QStringLiteral("%1/%2/%3/%4")
                                         .arg(c.religion, c.language)
                                         .arg(c.participants)
                                         .arg(c.paid)
                                         .toUtf8();
            QVERIFY2(!expected.isEmpty(), which.constData());
            QCOMPARE(r.selection.pupils, expected);
            QCOMPARE(r.selection.notParticipating, notRegistered);
            QCOMPARE(r.selection.holders, int(holders.size()));
            // Expected label: the verdict with the shelf less the three copies held, then the
            // holders note (always, since there are three holders), then the not-participating
            // note when there is any.
            QCOMPARE(r.lbVB, TQVSchnellAusleihe::VerdictText(int(expected.size()), int(shelf.size()) - 3) +
                                 QStringLiteral("\n\n") + TQVSchnellAusleihe::HoldersText(3, klasse) +
                                 (notRegistered == 0 ? QString()
                                                     : QStringLiteral("\n\n") +
                                                           TQVSchnellAusleihe::NotParticipatingText(
                                                               notRegistered, klasse)));
        }
    }

    // Opening with no title fills the class list ("10a" first, and the first entry is chosen) and
    // the course list (starting with an empty entry). It sets today's date, and it clears "paid
    // only" while fee management is off.
    void openingTakesTheClassesAndTheFeeSetting()
    {
        kxtest::RecordingPrompts prompts;
        m_params.LMAEntgeltverwaltungAUS = true;
        TQVSchnellAusleihe r;
        r.cbBezahlt = true;
        r.open(-1);
        QCOMPARE(r.klassen.first(), QStringLiteral("10a"));
        QVERIFY(r.klassen.contains(QStringLiteral("8a")));
        QCOMPARE(r.cbKlassen, r.klassen.first());
        QCOMPARE(r.religionen.first(), QString());
        QVERIFY(r.religionen.contains(QStringLiteral("EV")));
        QVERIFY(!r.cbBezahlt);
        QCOMPARE(r.dtDate, QDate::currentDate());
        QVERIFY(r.lbTitel.isEmpty());
        QVERIFY(!r.btStartEnabled); // no title: no copies
        // Switched back by hand, since this test does not end with fresh().
        m_params.LMAEntgeltverwaltungAUS = false;
    }

    // Leavers in class "<AB>" are refused in the label and the start button is off; Start itself
    // books nothing either, even with the question answered by the first button.
    void leaversAreRefused()
    {
        fresh();
        kxrows::pupil(QStringLiteral("Abgegangen"))
            .set({"Klasse", "LMA_Anmeldung"}, {"<AB>", true})
            .insert(db());
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 20, QStringLiteral("<AB>"));
        QCOMPARE(r.lbVB, QStringLiteral("Keine Ausleihe an Abgänger möglich. Bitte Klasse auswählen."));
        QVERIFY(!r.btStartEnabled);
        prompts.choose(1);
        r.Start();
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=20 AND Status='L'")).toInt(), 0);
    }

    void tooFewCopiesLendNothing()
    {
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        // Runs without fresh(), on the copy left by leaversAreRefused, where title 20 was not
        // lent.
        openLending(r, 5, QStringLiteral("8a")); // three copies on the shelf
        QCOMPARE(r.selection.copies.size(), 3);
        QVERIFY(!r.btStartEnabled);
        QVERIFY(r.lbVB.contains(QStringLiteral("Bitte zunächst neue Lernmittelexemplare kaufen.")));
    }

    // The i-th pupil (ascending ID) gets the i-th copy (ascending number), with the dates, the
    // log row, the counters and the pupil's number of lendings; the start button then says
    // there is nobody left, and a second run lends nothing twice.
    void aClassGetsTheTitleInOneRun()
    {
        fresh();
        // The shelf copies in number order, which pair one by one with the participants in ID
        // order.
        const QList<int> copies =
            ids(QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=20 AND Status='V' ORDER BY ID"));
        QList<int> pupils;
        // Only participants are expected, since openLending sets no filter and the run lends to
        // the registered pupils only.
        for (const Pupil &p : classPupils(QStringLiteral("8a"))) {
            if (p.participant)
                pupils << p.id;
        }
        QMap<int, int> lendingsBefore;
        for (int p : std::as_const(pupils))
            lendingsBefore[p] =
                value(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"), {{"p", p}})
                    .toInt();
        // A snapshot taken before the run, to prove that only the paired copies change.
        const QMap<int, QString> before = copyRows();

        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 20, QStringLiteral("8a"));
        QVERIFY(r.btStartEnabled);
        r.dtDate = QDate(2026, 8, 17);
        // The return date is given as typed text, so it goes through FixedReturnDate (9 July
        // 2027).
        r.eGRDatum = QStringLiteral("09.07.2027");
        // The first button of the question confirms the run.
        prompts.choose(1);
        r.Start();

        const kxtest::Shown *question = prompts.find(QStringLiteral("Lernmittelausleihe"));
        QVERIFY(question);
        QCOMPARE(question->text,
                 QStringLiteral("Der Titel 20 wird an alle Schüler der Klasse 8a ausgeliehen."));
        QCOMPARE(question->sound, QString());
        const kxtest::Shown *done = prompts.find(QStringLiteral("Ausleihe ausgeführt"));
        QVERIFY2(done, qPrintable(prompts.dump()));
        QCOMPARE(done->text,
                 QStringLiteral("%1 Lernmittel wurden ausgeliehen<br><br>Unter \"Drucken\" können Sie ein "
                                "ausführliches \"Ausleihprotokoll\" und \"Leihscheine\" ausdrucken.")
                     .arg(pupils.size()));
        QCOMPARE(done->kind, QStringLiteral("I"));
        QCOMPARE(done->sound, QStringLiteral("signal"));
        // The wait dialog titled "Lernmittel ausleihen" reports progress starting at 0 and is
        // closed when the run ends.
        QVERIFY(prompts.waitTexts().first().startsWith(QStringLiteral("Lernmittel ausleihen")));
        QVERIFY(!prompts.progress().isEmpty()); // brought up to date ten times a second
        QCOMPARE(prompts.progress().first(), 0);
        QVERIFY(!prompts.waitVisible());

        // Copy i holds pupil i with both dates and exactly one lending; there is one log row 'A'
        // for the pair; and the pupil's Ausleihen is one up from before.
        for (int i = 0; i < pupils.size(); ++i) {
            FbQuery q(db(), QStringLiteral("SELECT BenutzerID, Status, Ausleihdatum, GRDatum, ANZ_Ausleihen "
                                           "FROM Bestand WHERE ID=:c"));
            q.setParam(QStringLiteral("c"), copies.at(i));
            q.open();
            QCOMPARE(q.field(0).asInt(), pupils.at(i));
            QCOMPARE(q.field(1).asString(), QStringLiteral("L"));
            QCOMPARE(q.field(2).asDate(), QDate(2026, 8, 17));
            QCOMPARE(q.field(3).asDate(), QDate(2027, 7, 9));
            QCOMPARE(q.field(4).asInt(), 1);
            QCOMPARE(
                value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE ExemplarID=:c AND Vorgang='A' AND "
                                     "BenutzerID=:p AND Datum=:d"),
                      {{"c", copies.at(i)}, {"p", pupils.at(i)}, {"d", QDate(2026, 8, 17)}})
                    .toInt(),
                1);
            QCOMPARE(
                value(QStringLiteral("SELECT Ausleihen FROM Benutzer WHERE ID=:p"), {{"p", pupils.at(i)}})
                    .toInt(),
                lendingsBefore.value(pupils.at(i)) + 1);
        }
        // nothing else changed: the remaining copies, the non-participants
        const QMap<int, QString> after = copyRows();
        // Every copy not in the paired range is unchanged, field by field.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!copies.mid(0, pupils.size()).contains(it.key()))
                QCOMPARE(after.value(it.key()), it.value());
        }
        // The title's lending counter equals the pupils served, and every title's counters still
        // agree with their copies.
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=20")).toInt(),
                 int(pupils.size()));
        QCOMPARE(countersOff(), QString());

        // the start button follows what is left: nobody (but the class's pupils not registered)
        QVERIFY2(r.lbVB.startsWith(QStringLiteral("0 Schüler\nKeine Ausleihe möglich.")), qPrintable(r.lbVB));
        QVERIFY(!r.btStartEnabled);
        prompts.clear();
        prompts.choose(1);
        r.Start();
        QCOMPARE(prompts.find(QStringLiteral("Ausleihe ausgeführt")), nullptr);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=20 AND Status='L'")).toInt(),
            int(pupils.size()));

        // cancelling the question books nothing either (8b now)
        TQVSchnellAusleihe other;
        openLending(other, 21, QStringLiteral("8b"));
        QVERIFY(other.btStartEnabled);
        prompts.choose(2);
        other.Start();
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=21 AND Status='L'")).toInt(), 0);
    }

    // Another desk lends copies of the title while the run goes on: the run skips them, stops
    // when none is left and says how many pupils got nothing.
    void copiesThatRunOutStopTheRun()
    {
        fresh();
        // A pupil of an otherwise unused class "9z", who borrows the copies the desk takes.
        const int others = kxrows::pupil(QStringLiteral("Nachbar"))
                               .set(QStringLiteral("Klasse"), QStringLiteral("9z"))
                               .insert(db());
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 21, QStringLiteral("8b")); // 15 participants, 16 copies
        QCOMPARE(r.selection.pupils.size(), 15);
        QCOMPARE(r.selection.copies.size(), 16);
        const QList<int> copies = r.selection.copies;
        const QList<int> pupils = r.selection.pupils;
        // The progress callback fires after each position. At two done, before the third pupil is
        // served, the desk takes copy 2 and copies 12 to 15. Pupil 2 then gets copy 3, and pupil i
        // gets copy i+1 up to pupil 10 with copy 11. After that no copy is left: 11 booked, pupils
        // 11 to 14 unserved, and the 5 copies taken were tried and found lent.
        r.onProgress = [&](int done, int) {
            if (done != 2)
                return;
            // the desk takes the third copy and the last four
            TQVLendingBookings desk(WorkConnection());
            for (int c : {copies.at(2), copies.at(12), copies.at(13), copies.at(14), copies.at(15)})
                QVERIFY(desk.Lend(c, others, QDate(2026, 8, 17)).booked());
        };
        prompts.choose(1);
        r.Start();
        QCOMPARE(r.lastRun.booked, 11);
        QVERIFY(r.lastRun.outOfCopies);
        QCOMPARE(r.lastRun.unserved, 4);
        QCOMPARE(r.lastRun.copiesTaken, 5); // tried and found lent
        const kxtest::Shown *done = prompts.find(QStringLiteral("Ausleihe ausgeführt"));
        QVERIFY(done);
        // A run that stops short ends with a warning ("W") instead of an info.
        QCOMPARE(done->kind, QStringLiteral("W"));
        QVERIFY2(done->text.startsWith(QStringLiteral("11 Lernmittel wurden ausgeliehen")),
                 qPrintable(done->text));
        QVERIFY2(done->text.contains(
                     QStringLiteral("Es sind keine verfügbaren Exemplare mehr vorhanden.</b> 4 Schüler "
                                    "haben kein Lernmittel erhalten.")),
                 qPrintable(done->text));
        // the first two pupils have the first two copies, the third pupil the fourth copy
        for (int i : {0, 1})
            QCOMPARE(
                value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=:c"), {{"c", copies.at(i)}})
                    .toInt(),
                pupils.at(i));
        QCOMPARE(value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=:c"), {{"c", copies.at(3)}})
                     .toInt(),
                 pupils.at(2));
        // All five copies the desk took stay with its borrower.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=21 AND BenutzerID=:p"),
                       {{"p", others}})
                     .toInt(),
                 5);
        QCOMPARE(countersOff(), QString());
        // the four left without a copy are what the window now counts
        QCOMPARE(r.lbVB.left(10), QStringLiteral("4 Schüler\n"));
        QVERIFY(!r.btStartEnabled);
    }

    // A desk lends the title to a pupil of the class while the run goes on: the run skips him
    // (he gets no second copy, his number of lendings stays) and names him.
    void aPupilWhoGotTheTitleMeanwhileIsSkipped()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 24, QStringLiteral("9a"));
        const QList<int> pupils = r.selection.pupils;
        const QList<int> copies = r.selection.copies;
        // With more copies than pupils, copies.last() is never among the copies the run pairs, so
        // the desk's lending only makes the last pupil a holder.
        QVERIFY(pupils.size() > 3 && copies.size() > pupils.size());
        const int last = pupils.last();
        const int lendings =
            value(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"), {{"p", last}})
                .toInt();
        // After the first position the desk lends the title to the last chosen pupil; the run
        // reaches him later and has to skip him.
        r.onProgress = [&](int done, int) {
            if (done == 1)
                QVERIFY(TQVLendingBookings(WorkConnection())
                            .Lend(copies.last(), last, QDate(2026, 8, 17))
                            .booked());
        };
        prompts.choose(1);
        r.Start();
        // The skipped pupil is the one entry in problems, so booked is one short of the selection.
        QCOMPARE(r.lastRun.booked, pupils.size() - 1);
        QCOMPARE(r.lastRun.problems.size(), 1);
        QCOMPARE(r.lastRun.problems.first().pupilID, last);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=24 AND BenutzerID=:p"),
                       {{"p", last}})
                     .toInt(),
                 1);
        // His Ausleihen still equals the value read before the run.
        QCOMPARE(
            value(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"), {{"p", last}})
                .toInt(),
            lendings);
        const kxtest::Shown *done = prompts.find(QStringLiteral("Ausleihe ausgeführt"));
        QVERIFY(done);
        QVERIFY2(done->text.contains(QStringLiteral("1 übersprungen:</b><br>SID %1 ").arg(last)),
                 qPrintable(done->text));
        QVERIFY2(done->text.contains(QStringLiteral(": hat bereits ein Exemplar dieses Titels")),
                 qPrintable(done->text));
        QCOMPARE(countersOff(), QString());
    }

    void aCancelStopsBetweenPositions()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 22, QStringLiteral("8c"));
        const QList<int> chosen = r.selection.pupils;
        const int pupils = int(chosen.size());
        QVERIFY(pupils > 3);
        QList<int> lendings;
        for (int p : chosen)
            lendings << value(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"),
                              {{"p", p}})
                            .toInt();
        // "Abbrechen" pressed while the third position is booked
        r.onProgress = [&](int done, int) {
            if (done == 2)
                prompts.cancelWaitAfter(0);
        };
        prompts.choose(1);
        r.Start();
        // The position in progress when the cancel arrives still completes: three are booked and
        // the rest get nothing.
        QCOMPARE(r.lastRun.booked, 3);
        QVERIFY(r.lastRun.cancelled);
        const kxtest::Shown *done = prompts.find(QStringLiteral("Ausleihe ausgeführt"));
        QVERIFY(done);
        QVERIFY2(
            done->text.contains(QStringLiteral("Der Vorgang wurde abgebrochen.</b> %1 Schüler haben kein "
                                               "Lernmittel erhalten.")
                                    .arg(pupils - 3)),
            qPrintable(done->text));
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=22 AND Status='L'")).toInt(), 3);
        // exactly the first three pupils have one lending more
        for (int i = 0; i < pupils; ++i)
            QCOMPARE(value(QStringLiteral("SELECT COALESCE(Ausleihen, 0) FROM Benutzer WHERE ID=:p"),
                           {{"p", chosen.at(i)}})
                         .toInt(),
                     lendings.at(i) + (i < 3 ? 1 : 0));
        QCOMPARE(countersOff(), QString());
        // The first line of the label counts the pupils still without the title.
        QCOMPARE(r.lbVB.left(r.lbVB.indexOf(u'\n')), QStringLiteral("%1 Schüler").arg(pupils - 3));
    }

    // Runs on the copy left by the previous test, without fresh(). ReadOnly is set after the
    // window has opened, so it is Start that refuses. The flag is cleared before the checks, so a
    // failing check cannot leave it set.
    void aReadOnlySchoolLendsNothing()
    {
        kxtest::RecordingPrompts prompts;
        TQVSchnellAusleihe r;
        openLending(r, 23, QStringLiteral("9a"));
        ProgEnv->ReadOnly = true;
        r.Start();
        ProgEnv->ReadOnly = false;
        // Exactly one prompt, a warning, is shown; no question is asked first.
        QCOMPARE(prompts.kinds(), QStringList{QStringLiteral("W")});
        QVERIFY(prompts.shown().first().text.contains(QStringLiteral("schreibgeschützt")));
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=23 AND Status='L'")).toInt(), 0);
    }

    // ---- quick return

    void quickReturnTakesBackExactlyItsCopies_data()
    {
        // Each row gives the mode, the three filter fields and the pupil number, the question
        // expected, its sound (only the pupil mode plays "signal"), and the count of copies the
        // row must return. The test recomputes that count from the lent copies before the run.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("klasseTitel");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("schueler");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("expected");
        const int klasse = int(TQVQuickReturnMode::Klasse), titel = int(TQVQuickReturnMode::Titel),
                  schueler = int(TQVQuickReturnMode::Schueler), alle = int(TQVQuickReturnMode::Alle);
        QTest::newRow("a title")
            << titel << ""
            << "<alle>"
            << "1"
            << ""
            << "Alle ausgeliehenen Lernmittel des Titels TID 1 werden automatisch zurückgenommen."
            << "" << 14;
        QTest::newRow("a class, every title")
            << klasse << "5a"
            << "<alle>"
            << ""
            << ""
            << "Alle ausgeliehenen Lernmittel der Klasse 5a werden automatisch zurückgenommen."
            << "" << 78;
        QTest::newRow("a class, one title")
            << klasse << "5a"
            << "3"
            << ""
            << ""
            << "Alle ausgeliehenen Lernmittel der Klasse 5a werden automatisch "
               "zurückgenommen."
            << "" << 13;
        QTest::newRow("the class of the borrower now")
            << klasse << "5b"
            << "<alle>"
            << ""
            << ""
            << "Alle ausgeliehenen Lernmittel der Klasse 5b werden automatisch zurückgenommen."
            << "" << 6;
        QTest::newRow("a pupil") << schueler << ""
                                 << "<alle>"
                                 << ""
                                 << "1"
                                 << "Alle ausgeliehenen Lernmittel des Schülers \"1\" werden automatisch "
                                    "zurückgenommen."
                                 << "signal" << 6;
        // Pupil 97 holds copy 717 only as a claim (status "A"), so nothing of his is returned.
        QTest::newRow("a pupil with only a claim")
            << schueler << ""
            << "<alle>"
            << ""
            << "97"
            << "Alle ausgeliehenen Lernmittel des Schülers \"97\" werden "
               "automatisch zurückgenommen."
            << "signal" << 0;
        // An empty title field reads as TID -1 in the question and returns nothing.
        QTest::newRow("a title that does not exist")
            << titel << ""
            << "<alle>"
            << ""
            << ""
            << "Alle ausgeliehenen Lernmittel des Titels TID -1 werden "
               "automatisch zurückgenommen."
            << "" << 0;
        // Every lent copy of the sample, 99 of them.
        QTest::newRow("every lent copy") << alle << ""
                                         << "<alle>"
                                         << ""
                                         << ""
                                         << "Alle ausgeliehenen Lernmittel automatisch zurückgenommen."
                                         << "" << 99;
    }
    void quickReturnTakesBackExactlyItsCopies()
    {
        QFETCH(int, mode);
        QFETCH(QString, klasse);
        QFETCH(QString, klasseTitel);
        QFETCH(QString, titel);
        QFETCH(QString, schueler);
        QFETCH(QString, question);
        QFETCH(QString, sound);
        QFETCH(int, expected);
        fresh();
        // pupil 2 moved from 5a to 5b after he got his copies
        db().execute(QStringLiteral("UPDATE Benutzer SET Klasse='5b' WHERE ID=2"));
        const QMap<int, QString> before = copyRows();
        QMap<int, int> borrower;
        QSet<int> chosen;
        for (const Lent &l : lentCopies()) {
            borrower.insert(l.copy, l.borrower);
            const auto m = TQVQuickReturnMode(mode);
            // The expected set follows each mode: every copy, one title, one borrower, or the
            // borrower's present class with either every title or one title.
            const bool hit =
                (m == TQVQuickReturnMode::Alle) ||
                (m == TQVQuickReturnMode::Titel && QString::number(l.title) == titel) ||
                (m == TQVQuickReturnMode::Schueler && QString::number(l.borrower) == schueler) ||
                (m == TQVQuickReturnMode::Klasse && l.klasse == klasse &&
                 (klasseTitel == QLatin1String("<alle>") || QString::number(l.title) == klasseTitel));
            if (hit)
                chosen << l.copy;
        }
        // Guards the sample data: the recomputed set must have the row's count.
        QCOMPARE(int(chosen.size()), expected);

        kxtest::RecordingPrompts prompts;
        TQVSchnellRueckgabe r;
        // With no title, the window opens in class mode with "<alle>" first in the title list.
        r.open(-1);
        QCOMPARE(r.mode, TQVQuickReturnMode::Klasse);
        QCOMPARE(r.tids.first(), QStringLiteral("<alle>"));
        r.cbKlassen = klasse;
        r.eKlasseTID = klasseTitel;
        r.eTitelID = titel;
        r.eSchuelerID = schueler;
        // The fields are set directly and no change handler is called, so the mode stays the row's
        // own.
        r.mode = TQVQuickReturnMode(mode);
        r.dtDate = QDate(2027, 7, 2);
        prompts.choose(1);
        r.Start();

        const kxtest::Shown *asked = prompts.find(QStringLiteral("Lernmittelrückgabe"));
        QVERIFY(asked);
        QCOMPARE(asked->kind, QStringLiteral("Q"));
        QCOMPARE(asked->text, question);
        QCOMPARE(asked->sound, sound);
        // The last prompt shown is the closing info with the number returned.
        const kxtest::Shown &done = prompts.shown().last();
        QCOMPARE(done.heading, QStringLiteral("Lernmittelrückgabe"));
        QCOMPARE(done.kind, QStringLiteral("I"));
        QCOMPARE(
            done.text,
            QStringLiteral(
                "%1 ausgeliehene Lernmittel wurden zurückgenommen und sind jetzt wieder verfügbar."
                "<br><br>Unter \"Drucken\" können Sie ein ausführliches \"Ausleihprotokoll\" ausdrucken.")
                .arg(expected));

        const QMap<int, QString> after = copyRows();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!chosen.contains(it.key())) {
                QCOMPARE(after.value(it.key()), it.value());
                continue;
            }
            // The fields before the run; only their tail (the number of lendings and the leaving
            // date) is compared.
            QStringList was = it.value().split(u'|');
            const QStringList now = after.value(it.key()).split(u'|');
            // status, condition, borrower, lending date, return date; lendings and retirement stay
            QCOMPARE(now.mid(0, 5), (QStringList{"V", "B", "", "", ""}));
            QCOMPARE(now.mid(5), was.mid(5));
            // Each returned copy has one log row 'R', for the borrower it had before and the
            // chosen date.
            QCOMPARE(
                value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE ExemplarID=:c AND Vorgang='R' AND "
                                     "BenutzerID=:p AND Datum=:d"),
                      {{"c", it.key()}, {"p", borrower.value(it.key())}, {"d", QDate(2027, 7, 2)}})
                    .toInt(),
                1);
        }
        // the claim of pupil 97 stays
        QCOMPARE(after.value(717).section(u'|', 0, 2), QStringLiteral("A|V|97"));
        QCOMPARE(countersOff(), QString());
    }

    // Copies another desk took back, or took back and lent to someone else, while the run went
    // on: skipped with their reasons, not counted; the other pupil keeps his copy.
    void copiesChangedMeanwhileAreSkipped()
    {
        fresh();
        const int other = kxrows::pupil(QStringLiteral("Später"))
                              .set(QStringLiteral("Klasse"), QStringLiteral("9z"))
                              .insert(db());
        kxtest::RecordingPrompts prompts;
        TQVSchnellRueckgabe r;
        r.open(-1);
        // titelChanged switches the mode to title, since a title number was typed.
        r.eTitelID = QStringLiteral("2");
        r.titelChanged();
        QCOMPARE(r.mode, TQVQuickReturnMode::Titel);
        QVERIFY(r.lbTitel.endsWith(QStringLiteral("  Zahlenreise 5")));
        const QList<int> lent =
            ids(QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=2 AND Status='L' ORDER BY ID"));
        QCOMPARE(lent.size(), 14);
        // After the first position, the desk returns one copy (condition "N") and returns another
        // and lends it to the "9z" pupil, so the run meets both later and skips them.
        r.onProgress = [&](int done, int) {
            if (done != 1)
                return;
            TQVLendingBookings desk(WorkConnection());
            QVERIFY(desk.Return(lent.at(5), QDate(2027, 7, 1), QStringLiteral("N")).booked());
            QVERIFY(desk.Return(lent.at(9), QDate(2027, 7, 1), QStringLiteral("N")).booked());
            QVERIFY(desk.Lend(lent.at(9), other, QDate(2027, 7, 1)).booked());
        };
        prompts.choose(1);
        r.Start();
        // Fourteen lent copies less the two skipped gives 12 booked and two problems, and the
        // closing message becomes a warning.
        QCOMPARE(r.lastRun.booked, 12);
        QCOMPARE(r.lastRun.problems.size(), 2);
        const kxtest::Shown &done = prompts.shown().last();
        QCOMPARE(done.kind, QStringLiteral("W"));
        QVERIFY2(done.text.startsWith(QStringLiteral("12 ausgeliehene Lernmittel wurden zurückgenommen")),
                 qPrintable(done.text));
        QVERIFY2(done.text.contains(QStringLiteral("2 übersprungen:")), qPrintable(done.text));
        QVERIFY2(done.text.contains(
                     QStringLiteral("(Lernmittel-Nr. %1): wurde inzwischen zurückgenommen").arg(lent.at(5))),
                 qPrintable(done.text));
        QVERIFY2(done.text.contains(
                     QStringLiteral("(Lernmittel-Nr. %1): wurde inzwischen an einen anderen Schüler "
                                    "ausgeliehen")
                         .arg(lent.at(9))),
                 qPrintable(done.text));
        QCOMPARE(
            value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=:c"), {{"c", lent.at(9)}}).toInt(),
            other);
        // The copy the desk returned keeps the desk's condition "N" rather than the "B" a quick
        // return sets.
        QCOMPARE(
            value(QStringLiteral("SELECT Zustand FROM Bestand WHERE ID=:c"), {{"c", lent.at(5)}}).toString(),
            QStringLiteral("N"));
        QCOMPARE(countersOff(), QString());
    }

    // The selections read what they touch: a class's pupils through the index led by the class
    // (the statement driven from them, so that the engine cannot turn it round and walk every copy
    // of the school in number order), a title's and a pupil's copies through their indexes. No
    // statement reads a table whole or walks an index of the key over the school. The copies come
    // in the order of their numbers, the same as the plain statement gives.
    void selectionsReadWhatTheyTouch_data()
    {
        // A scope below 0 selects quick lending. Otherwise the scope is the return mode, and title
        // and pupil are -1 when unused.
        QTest::addColumn<int>("scope"); // below 0: quick lending; else a TQVQuickReturnMode
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("pupil");
        QTest::addColumn<bool>("filters");
        QTest::addColumn<QString>("reference"); // the plain statement of the same copies
        const int klasse = int(TQVQuickReturnMode::Klasse);
        QTest::newRow("lending to a class") << -1 << "8a" << 20 << -1 << false << "";
        QTest::newRow("lending with every filter") << -1 << "8b" << 21 << -1 << true << "";
        // A class with no pupils still has to be read through the class index.
        QTest::newRow("lending to a class of nobody") << -1 << "8q" << 21 << -1 << false << "";
        QTest::newRow("return of a class")
            << klasse << "5a" << -1 << -1 << false
            << "SELECT b.ID, b.BenutzerID FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
               "WHERE b.Status='L' AND s.Klasse='5a' ORDER BY b.ID";
        QTest::newRow("return of a class, one title")
            << klasse << "5a" << 3 << -1 << false
            << "SELECT b.ID, b.BenutzerID FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
               "WHERE b.Status='L' AND s.Klasse='5a' AND b.TitelID=3 ORDER BY b.ID";
        QTest::newRow("return of a class that moved")
            << klasse << "5b" << -1 << -1 << false
            << "SELECT b.ID, b.BenutzerID FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
               "WHERE b.Status='L' AND s.Klasse='5b' ORDER BY b.ID";
        QTest::newRow("return of a title")
            << int(TQVQuickReturnMode::Titel) << "" << 1 << -1 << false
            << "SELECT ID, BenutzerID FROM Bestand WHERE Status='L' AND TitelID=1 ORDER BY ID";
        QTest::newRow("return of a pupil")
            << int(TQVQuickReturnMode::Schueler) << "" << -1 << 1 << false
            << "SELECT ID, BenutzerID FROM Bestand WHERE Status='L' AND BenutzerID=1 ORDER BY ID";
    }
    void selectionsReadWhatTheyTouch()
    {
        QFETCH(int, scope);
        QFETCH(QString, klasse);
        QFETCH(int, title);
        QFETCH(int, pupil);
        QFETCH(bool, filters);
        QFETCH(QString, reference);
        fresh();
        // pupil 2 moved from 5a to 5b after he got his copies
        db().execute(QStringLiteral("UPDATE Benutzer SET Klasse='5b' WHERE ID=2"));
        QList<FbLoggedStatement> ran;
        QList<TQVLentCopy> returned;
        {
            // The log is scoped to the selection call, so it records only the statements the
            // selection ran.
            FbStatementLog log;
            if (scope < 0) {
                TQVQuickLendingFilter f;
                f.titleID = title;
                f.klasse = klasse;
                if (filters) {
                    f.religion = QStringLiteral("EV");
                    f.language = QStringLiteral("FR");
                    f.paidOnly = true;
                }
                // Its result is not used; only the statements it ran are checked.
                QuickLendingSelection(db(), f);
            } else {
                TQVQuickReturnFilter f;
                f.mode = TQVQuickReturnMode(scope);
                f.klasse = klasse;
                // The title goes to both title fields; the mode decides which one the selection
                // reads.
                f.klasseTitleID = title;
                f.titleID = title;
                f.pupilID = pupil;
                returned = QuickReturnSelection(db(), f);
            }
            ran = log.statements();
        }
        QVERIFY(!ran.isEmpty());
        // In a Firebird plan, NATURAL is a full scan of a table and ORDER is a walk along an index
        // for ordering, so neither may appear.
        static const QRegularExpression wholeTable(QStringLiteral("\\b(NATURAL|ORDER)\\b"));
        bool classRead = false;
        for (const FbLoggedStatement &s : std::as_const(ran)) {
            // Each logged statement is prepared again to get the plan it would run with.
            FbQuery q(db(), s.sql);
            const QString plan = q.plan();
            QVERIFY2(!plan.contains(wholeTable), qPrintable(s.sql + QStringLiteral("\n") + plan));
            // Wherever the class index is used, it must be used on alias S, the pupils, so that
            // they lead the plan or its join.
            if (plan.contains(QLatin1String("IX_BENUTZER_KLASSENNAME"))) {
                // the class's pupils lead: first in the plan or its join
                QVERIFY2(plan.contains(QLatin1String("(S INDEX (IX_BENUTZER_KLASSENNAME")),
                         qPrintable(s.sql + QStringLiteral("\n") + plan));
                classRead = true;
            }
        }
        // The class index is used exactly when a class is given.
        QCOMPARE(classRead, !klasse.isEmpty());

        // The lending rows carry no reference statement; only the return selections are compared,
        // pair by pair and in order.
        if (reference.isEmpty())
            return;
        QList<QPair<int, int>> expected, got;
        FbQuery q(db(), reference);
        q.open();
        for (; !q.eof(); q.next())
            expected << qMakePair(q.field(0).asInt(), q.field(1).asInt());
        for (const TQVLentCopy &c : std::as_const(returned))
            got << qMakePair(c.copyID, c.borrowerID);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(got, expected);
    }

    // Each field change sets the mode: a pupil number gives pupil mode, and an unknown pupil
    // clears its label; a class title or a chosen class gives class mode; a title gives title
    // mode.
    void quickReturnFieldsChooseTheirMode()
    {
        kxtest::RecordingPrompts prompts;
        TQVSchnellRueckgabe r;
        // Opening with title 7 fills the title field and its label, but the mode stays class.
        r.open(7);
        QCOMPARE(r.eTitelID, QStringLiteral("7"));
        QVERIFY(r.lbTitel.endsWith(QStringLiteral("  Sprachwerkstatt Deutsch 6")));
        QCOMPARE(r.mode, TQVQuickReturnMode::Klasse);
        r.eSchuelerID = QStringLiteral("1");
        r.schuelerChanged();
        QCOMPARE(r.mode, TQVQuickReturnMode::Schueler);
        QVERIFY(!r.lbSchueler.isEmpty());
        r.eSchuelerID = QStringLiteral("99999");
        r.schuelerChanged();
        QVERIFY(r.lbSchueler.isEmpty());
        r.eKlasseTID = QStringLiteral("45");
        r.klasseTitelChanged();
        QCOMPARE(r.mode, TQVQuickReturnMode::Klasse);
        QVERIFY(r.lbKlasseTitel.endsWith(QStringLiteral("Schulatlas Kontinente")));
        r.eTitelID = QStringLiteral("3");
        r.titelChanged();
        QCOMPARE(r.mode, TQVQuickReturnMode::Titel);
        r.klasseChosen();
        QCOMPARE(r.mode, TQVQuickReturnMode::Klasse);
        // cancelled: nothing
        prompts.choose(2);
        r.Start();
        // Only the question appears; after the cancel nothing is booked or announced.
        QCOMPARE(prompts.shown().size(), 1);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is enough for windows driven through their
// fields and the recorded prompts.
QTEST_GUILESS_MAIN(TestBulkLending)
#include "tst_bulklending.moc"
