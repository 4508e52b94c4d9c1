// The lending overview's rules on copies of the sample school: the pupil list by class, title
// and overdue copies (a due date of today is red in the copy list but not yet overdue for the
// filter), the copy list with its due information and sums, the bulk return's three choices on
// exactly the listed copies (claims and other titles untouched, the log naming the pupil, the
// counters following each choice), one copy through the return desk, and what the print buttons
// hand to the report and letter services (loan slips, dunning letters with the missing-variant
// message, loan contracts, the list).

#include "base/lendingvalues.h"
#include "base/qvtext.h"
#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "lending/uebersichtausleihen.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"
#include "support_sample.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace kx::db;
using kxdmtest::Globals;

using kxlendtest::db;
using kxlendtest::value;

namespace {

// Turns the id list from kxlendtest::ids into a set, so the tests can compare pupils and copies
// without caring about order; duplicate ids collapse into one.
QSet<int> idSet(const QString &sql, const QVariantMap &params = {})
{
    const QList<int> list = kxlendtest::ids(sql, params);
    return QSet<int>(list.begin(), list.end());
}

// What the services were asked to do.
struct Asked
{
    // Every fake service appends one line per call, in call order; tests compare the whole list,
    // so an extra or reordered call fails them.
    QStringList calls;
    // The last file, statement and parameters handed to a report or letter service; a later call
    // overwrites them, and rowsOf runs the statement again to check its merge rows.
    QString file, sql;
    QVariantMap params;
    QString pickerFile; // the form picker's answer; empty: cancelled
    QDate returnDate;   // the return desk's booking date
};
// Shared by every fake and every test: the services create their own fake objects, so the fakes
// can only report back through this global; fresh() and dunningLetters() reset it before each
// check.
Asked g_asked;

// Records each print request as a readable line instead of printing, so printButtonsHandThePupilOn
// can compare the exact sequence of ids, filters and dates.
class FakeReports : public TQVReportServicesStub
{
public:
    void PrintLeihschein(int id, const QString &t) override
    {
        // An empty text still leaves the separating space, which is why the expected line is
        // "Leihschein 3 " with a trailing blank.
        g_asked.calls << QStringLiteral("Leihschein %1 %2").arg(id).arg(t);
    }
    void PrintLeihscheinEinzelausleihe(int id) override
    {
        g_asked.calls << QStringLiteral("Einzel %1").arg(id);
    }
    void PrintLeihscheinPaketausleihe(int id) override
    {
        g_asked.calls << QStringLiteral("Paket %1").arg(id);
    }
    void PrintAusleihenUebersicht(const QString &klasse, int titelID, const QDate &overdueOn) override
    {
        // A null date turns into an empty string, so a list printed without the overdue filter
        // reads "Liste [5a] -1 " with a trailing blank.
        g_asked.calls << QStringLiteral("Liste [%1] %2 %3")
                             .arg(klasse)
                             .arg(titelID)
                             .arg(overdueOn.toString(Qt::ISODate));
    }
    // Keeps file, statement and parameters of the loan contract, so loanContracts can run the
    // statement and see whose rows it merges.
    void PrintWPTReportQY(const QString &file, const QString &sql, const QVariantMap &params,
                          const QString &) override
    {
        g_asked.calls << QStringLiteral("Vertrag");
        g_asked.file = file;
        g_asked.sql = sql;
        g_asked.params = params;
    }
};

class FakeDocuments : public TQVDocumentServicesStub
{
public:
    // The form picker answers from g_asked.pickerFile: execute() fails when it is empty, which the
    // caller sees as a cancelled dialog; setDirectory logs "Ordner " plus the folder it was given.
    class Picker : public IFormularsammlungDialog
    {
    public:
        void setDirectory(const QString &d) override { g_asked.calls << QStringLiteral("Ordner ") + d; }
        void setFileExtension(const QString &) override {}
        void setFormularkopfVisible(bool) override {}
        bool execute() override { return !g_asked.pickerFile.isEmpty(); }
        QString fileName() const override { return g_asked.pickerFile; }
    };
    // Returns a new picker on each call; all of them read the same global, so a test changes the
    // answer by setting pickerFile before the print call.
    std::unique_ptr<IFormularsammlungDialog> CreateFormularsammlung(QWidget *) override
    {
        return std::make_unique<Picker>();
    }
    // Records the dunning letter as "Brief" with its file, statement and parameters;
    // dunningLetters checks which form file was chosen and runs the statement.
    void ExecuteWPTReportQY(const QString &file, const QString &sql, const QVariantMap &params,
                            const QString &) override
    {
        g_asked.calls << QStringLiteral("Brief");
        g_asked.file = file;
        g_asked.sql = sql;
        g_asked.params = params;
    }
};

// The return desk for one copy: the user takes it back with condition "B".
class FakeLending : public TQVLendingDialogsStub
{
public:
    class Desk : public IRueckgabeDialog
    {
    public:
        // Logs the copy, then books a real return on the work connection with g_asked.returnDate
        // and condition "B"; the dialog reports success only when the booking went through, so the
        // overview sees the same result as with the real desk.
        bool execute(int copy) override
        {
            g_asked.calls << QStringLiteral("Rückgabe %1").arg(copy);
            return TQVLendingBookings(WorkConnection())
                .Return(copy, g_asked.returnDate, QStringLiteral("B"))
                .booked();
        }
        QDate returnDate() const override { return g_asked.returnDate; }
    };
    // Hands out a fresh return desk on each call.
    std::unique_ptr<IRueckgabeDialog> CreateRueckgabe(QWidget *) override { return std::make_unique<Desk>(); }
};

// The rows of a statement handed to a service, run on the school.
QList<QVariantMap> rowsOf(const QString &sql, const QVariantMap &params, const QStringList &fields)
{
    // Runs a statement that a fake service received against the sample school, with its
    // parameters, and collects the named columns of each row.
    FbQuery q(db(), sql);
    q.setParams(params);
    q.open();
    QList<QVariantMap> out;
    for (; !q.eof(); q.next()) {
        QVariantMap row;
        for (const QString &f : fields)
            row.insert(f, q.field(f).asInt());
        out << row;
    }
    return out;
}

} // namespace

class TestLendingOverview : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // The sample school is reopened from a fresh copy by fresh(), so each test starts from the
    // same bookings.
    kxlendtest::SampleSchools m_samples;
    // m_params and m_copy are installed as the global LendingParams and CurrentCopy; loanContracts
    // checks m_copy after a print.
    TQVKornalis m_params;
    TQVLernmittelexemplar m_copy;

    // Every test that changes bookings calls this first; it also clears what the fakes recorded.
    void fresh()
    {
        QString error;
        QVERIFY2(m_samples.openFresh(&error), qPrintable(error));
        g_asked = Asked();
    }

    // The overview opened, filtered and looked at on `today`.
    static void show(TQVUebersichtAusleihen &r, const QString &klasse, const QString &tid, bool overdue,
                     const QDate &today)
    {
        r.open();
        r.today = today;
        r.eFilterKlasse = klasse;
        r.eFilterTID = tid;
        r.cbSchuelerLeihdauerUeberschritten = overdue;
        r.LoadPupils();
    }
    // Selects the pupil's row by id and reports false when the pupil is not listed, so callers
    // wrap it in QVERIFY.
    static bool choose(TQVUebersichtAusleihen &r, int pupil)
    {
        for (int i = 0; i < r.pupils.size(); ++i) {
            if (r.pupils.at(i).id == pupil) {
                r.selectPupil(i);
                return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        // A rate of 25 feeds the Zeitwert that copyListShowsTheDueInformation expects from
        // GetZeitwert(1, kauf, 25).
        m_params.Abschreibungssatz = 25;
        CurrentCopy = &m_copy;
        QString error;
        QVERIFY2(m_samples.prepare(m_g->dataDir(), &error), qPrintable(error));
        // The fake services are installed once for the whole run; each test reads what they
        // recorded through g_asked.
        TQVServices::SetReports(std::make_unique<FakeReports>());
        TQVServices::SetDocuments(std::make_unique<FakeDocuments>());
        TQVServices::SetLending(std::make_unique<FakeLending>());
        fresh();
    }
    void cleanupTestCase()
    {
        // Services and database go first, and the globals that point at members are cleared before
        // the members are released.
        TQVServices::ResetAll();
        dmData->DBClose();
        CurrentCopy = nullptr;
        LendingParams = nullptr;
        m_g.reset();
    }

    void filtersOfTheOpenSchool()
    {
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        r.open();
        // The class filter begins with "<alle>" and "<AB>" before the class names, and "<alle>" is
        // preselected; with nothing chosen klasse() is empty and titleID() is -1.
        QCOMPARE(r.klassenFilter.mid(0, 2), (QStringList{QStringLiteral("<alle>"), QStringLiteral("<AB>")}));
        QVERIFY(r.klassenFilter.contains(QStringLiteral("10c")));
        QCOMPARE(r.eFilterKlasse, QStringLiteral("<alle>"));
        QCOMPARE(r.tidFilter.first(), QStringLiteral("<alle>"));
        QCOMPARE(r.tidFilter.size(), 49);
        QCOMPARE(r.gruppenLabel, QStringLiteral("Klasse "));
        QCOMPARE(r.klasse(), QString());
        QCOMPARE(r.titleID(), -1);
        // Opening shows two wait texts, pupils first and titles second.
        QCOMPARE(prompts.waitTexts(),
                 (QStringList{QStringLiteral("Schülerdaten laden"), QStringLiteral("Lernmittel laden")}));
    }

    // Which pupils the list shows. "5a", "7b": the class's holders of lent copies (pupil 97 of 7b
    // holds only a replacement claim); "41": the pupil of 6a whose geography book was lent on
    // 20.08.2025 for one year; the 5a copies are due on 09.07.2027.
    void pupilListFollowsTheFilters_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("tid");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("expected");
        // 1 September 2026 lies after pupil 41's due day but before the fixed 5a date, so nobody
        // is overdue yet in the rows that use it.
        const QDate sep(2026, 9, 1);
        QTest::newRow("every pupil with lent copies")
            << "<alle>"
            << "<alle>" << false << sep << QStringList{"5a", "41", "7b"};
        QTest::newRow("a class") << "7b"
                                 << "<alle>" << false << sep << QStringList{"7b"};
        QTest::newRow("leavers") << "<AB>"
                                 << "<alle>" << false << sep << QStringList{};
        QTest::newRow("a title") << "<alle>"
                                 << "5" << false << sep << QStringList{"5a", "41"};
        QTest::newRow("a title and a class") << "7b"
                                             << "45" << false << sep << QStringList{"7b"};
        // Lent on 20.08.2025 for one year, the geography book is due on 20.08.2026; on that very
        // day the overdue filter still leaves it out.
        QTest::newRow("due today is not overdue yet")
            << "<alle>"
            << "<alle>" << true << QDate(2026, 8, 20) << QStringList{};
        QTest::newRow("overdue from the next day")
            << "<alle>"
            << "<alle>" << true << QDate(2026, 8, 21) << QStringList{"41"};
        // 10.07.2027 is the day after the 5a copies' fixed date of 09.07.2027, so the 5a class and
        // pupil 41 are both overdue.
        QTest::newRow("the fixed return date passed")
            << "<alle>"
            << "<alle>" << true << QDate(2027, 7, 10) << QStringList{"5a", "41"};
        // Title 45 with the overdue filter on 01.01.2030 lists nobody, whatever the class entries
        // say.
        QTest::newRow("no lending duration, never overdue")
            << "<alle>"
            << "45" << true << QDate(2030, 1, 1) << QStringList{};
    }
    void pupilListFollowsTheFilters()
    {
        QFETCH(QString, klasse);
        QFETCH(QString, tid);
        QFETCH(bool, overdue);
        QFETCH(QDate, today);
        QFETCH(QStringList, expected);
        QSet<int> want;
        // An entry "41" stands for that pupil alone; a class name stands for every pupil of that
        // class except 97, whose only copy is a replacement claim and is never listed.
        for (const QString &part : expected) {
            if (part == QLatin1String("41"))
                want << 41;
            else
                want += idSet(QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse=:k AND ID<>97"),
                              {{"k", part}});
        }
        // The class rows for title 45 say 7b, but with the overdue filter the atlas lists nobody,
        // so the expectation is emptied here.
        if (tid == QLatin1String("45") && overdue) // the atlas has a duration of six years
            want.clear();
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        show(r, klasse, tid, overdue, today);
        QSet<int> listed;
        for (const TQVOverviewPupil &p : r.pupils)
            listed << p.id;
        QCOMPARE(listed, want);
        // The print button shows only when at least one pupil is listed.
        QCOMPARE(r.btPrintVisible, !want.isEmpty());
        if (want.isEmpty()) {
            // With nobody listed no row is selected, the name label says that nothing is lent, and
            // the copy list and bottom panel are disabled.
            QCOMPARE(r.pupilRow, -1);
            QCOMPARE(r.lbName, QStringLiteral("Keine Lernmittel ausgeliehen"));
            QVERIFY(!r.copiesEnabled && !r.bottomPanel);
            return;
        }
        // The first pupil is selected automatically, and FBenutzerID follows that selection.
        QCOMPARE(r.pupilRow, 0);
        QCOMPARE(r.FBenutzerID, r.pupils.first().id);
        QVERIFY(r.copiesEnabled && r.bottomPanel);
        // "Name, Vorname  Klasse" by name
        FbQuery q(db(), QStringLiteral("SELECT Name, Vorname, Klasse FROM Benutzer WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), r.pupils.first().id);
        q.open();
        QCOMPARE(r.pupils.first().text, q.field(0).asString() + QStringLiteral(", ") + q.field(1).asString() +
                                            QStringLiteral("  ") + q.field(2).asString());
        // with a title filter the copy list shows only that title
        if (tid != QLatin1String("<alle>")) {
            // The copy list of the selected pupil obeys the title filter as well.
            for (const TQVOverviewCopy &c : r.copies)
                QCOMPARE(QString::number(c.titleID), tid);
        }
    }

    // Pupil 41's geography book: red on its due day, which the filter does not count yet; a fixed
    // return date in the future wins over the duration in the list.
    void copyListShowsTheDueInformation()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        // Today is the due day itself, so the copy list already marks the book overdue although
        // the pupil filter would not list it.
        show(r, QStringLiteral("6a"), QStringLiteral("<alle>"), false, QDate(2026, 8, 20));
        QVERIFY(choose(r, 41));
        QCOMPARE(r.copies.size(), 1);
        const TQVOverviewCopy &c = r.copies.first();
        QCOMPARE(c.copyID, 73);
        QCOMPARE(c.titleID, 5);
        // The title text carries two leading blanks before the book's name.
        QVERIFY2(c.titel.contains(QStringLiteral("  Weltblick Erdkunde 5")), qPrintable(c.titel));
        QCOMPARE(c.leihdatum, QStringLiteral("20.08.2025"));
        QCOMPARE(c.leihdauer, QStringLiteral("1  Jahr"));
        QVERIFY(c.overdue);
        FbQuery q(db(), QStringLiteral("SELECT Name, Vorname, LMA_Zahlbetrag FROM Benutzer WHERE ID=41"));
        q.open();
        QCOMPARE(r.lbName, q.field(0).asString() + QStringLiteral(", ") + q.field(1).asString() +
                               QStringLiteral("  6a  [SID 41]"));
        // LMA_Zahlbetrag is a percentage; when it is null the fee sum is empty and the percentage
        // counts as 0, otherwise the fee of 7,80 is scaled by it, e.g. 50 gives 3,90.
        const int pct = q.field(2).isNull() ? 0 : q.field(2).asInt();
        const Money kauf = Money::parse(QStringLiteral("23,40")).value();
        const Money fee =
            q.field(2).isNull() ? Money() : Money::parse(QStringLiteral("7,80")).value().mulDiv(pct, 100);
        // Purchase price 23,40, the scaled fee and the Zeitwert after one year at rate 25 must
        // yield the same line that SumText builds.
        QCOMPARE(r.lbSummeAusleihe,
                 TQVUebersichtAusleihen::SumText(kauf, fee, pct, GetZeitwert(1, kauf, 25)));

        r.today = QDate(2026, 8, 19);
        // LoadCopies re-evaluates the copies with the new date without reloading the pupils; one
        // day before the due day the mark disappears.
        r.LoadCopies();
        QVERIFY(!r.copies.first().overdue);

        // A fixed return date at year end is written straight into the copy's row.
        db().execute(QStringLiteral("UPDATE Bestand SET GRDatum='2026-12-31' WHERE ID=73"));
        show(r, QStringLiteral("<alle>"), QStringLiteral("<alle>"), true, QDate(2026, 9, 1));
        // The overdue filter still lists the pupil because the one-year duration has passed, while
        // the copy list shows the fixed date and does not mark it overdue.
        QVERIFY(choose(r, 41)); // the duration passed: listed
        QCOMPARE(r.copies.first().leihdauer, QStringLiteral("31.12.2026"));
        QVERIFY(!r.copies.first().overdue);
    }

    void sumsLine_data()
    {
        QTest::addColumn<QString>("kauf");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<int>("pct");
        QTest::addColumn<QString>("text");
        // The parts are joined by seven blanks; with a fee percentage of 100 the fee part has no
        // marker.
        QTest::newRow("full fee")
            << "23,40"
            << "7,80" << 100
            << "Summe Kaufpreis: 23,40 €       Summe Leihgebühr: 7,80 €       Summe Zeitwert: 17,55 €";
        // At 50 percent the fee part gets "(Z50%)".
        QTest::newRow("half fee")
            << "23,40"
            << "3,90" << 50
            << "Summe Kaufpreis: 23,40 €       Summe Leihgebühr: 3,90 €  (Z50%)       Summe "
               "Zeitwert: 17,55 €";
        // A zero fee drops the fee part and leaves purchase price and Zeitwert.
        QTest::newRow("no fee") << "23,40"
                                << "0" << 0 << "Summe Kaufpreis: 23,40 €       Summe Zeitwert: 17,55 €";
        // A zero purchase price gives an empty line although a Zeitwert of 17,55 is passed.
        QTest::newRow("nothing") << "0"
                                 << "0" << 100 << "";
    }
    void sumsLine()
    {
        QFETCH(QString, kauf);
        QFETCH(QString, fee);
        QFETCH(int, pct);
        QFETCH(QString, text);
        QCOMPARE(TQVUebersichtAusleihen::SumText(Money::parse(kauf).value(), Money::parse(fee).value(), pct,
                                                 Money::parse(QStringLiteral("17,55")).value()),
                 text);
    }

    // A 7b pupil holds his atlas and an English book with a fixed return date, and a retired
    // copy he must replace: each choice changes the two lent copies only.
    void bulkReturnChangesExactlyTheListedCopies_data()
    {
        // choice is the button index the bulk-return question returns, 1 to 4 in caption order;
        // the other columns are what both lent copies must show afterwards.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("borrowerKept");
        // stockLost is how much ANZ_Bestand of each of the two titles drops.
        QTest::addColumn<int>("stockLost");
        QTest::newRow("all back") << 1 << "V"
                                  << "B" << false << 0;
        QTest::newRow("all retired without claim") << 2 << "A"
                                                   << "S" << false << 1;
        QTest::newRow("all lost with claim") << 3 << "A"
                                             << "V" << true << 1;
        QTest::newRow("cancelled") << 4 << "L"
                                   << "" << true << 0;
    }
    void bulkReturnChangesExactlyTheListedCopies()
    {
        QFETCH(int, choice);
        QFETCH(QString, status);
        QFETCH(QString, condition);
        QFETCH(bool, borrowerKept);
        QFETCH(int, stockLost);
        fresh();
        // The pupil is the lowest borrower id among the lent atlases, title 45.
        const int pupil =
            value(QStringLiteral("SELECT MIN(BenutzerID) FROM Bestand WHERE TitelID=45 AND Status='L'"))
                .toInt();
        const int atlas =
            value(QStringLiteral("SELECT ID FROM Bestand WHERE TitelID=45 AND BenutzerID=:p"), {{"p", pupil}})
                .toInt();
        // The English book is the first copy of title 15 with status "V"; lending it with a fixed
        // date of 09.07.2027 gives the pupil two lent copies of different kinds.
        const int english =
            value(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE TitelID=15 AND Status='V'")).toInt();
        QVERIFY(
            TQVLendingBookings(db()).Lend(english, pupil, QDate(2026, 8, 19), QDate(2027, 7, 9)).booked());
        // A retired copy of title 46 with condition "V" and the pupil as borrower; it is not among
        // the listed copies and must come out of every choice unchanged.
        const int claim = kxrows::copy(46, QStringLiteral("A"))
                              .set({"BenutzerID", "Zustand", "Ausleihdatum", "Abgangsdatum"},
                                   {pupil, "V", QDate(2025, 8, 20), QDate(2026, 3, 1)})
                              .insert(db());
        auto stock = [](int title) {
            return value(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), {{"t", title}}).toInt();
        };
        // Counters before the return, to compare each choice's change afterwards.
        const int atlasStock = stock(45), englishStock = stock(15);
        const int atlasLent = value(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=45")).toInt();

        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        // 30.06.2027 becomes the return date in the log and the retirement date.
        show(r, QStringLiteral("<alle>"), QStringLiteral("<alle>"), false, QDate(2027, 6, 30));
        QVERIFY(choose(r, pupil));
        QCOMPARE(r.copies.size(), 2);
        const QString name = r.FBenutzerName + QStringLiteral(", ") + r.FBenutzerVorname;
        QString heading, content;
        QStringList captions;
        // Replaces the dialog so the test sees heading, text and captions and answers with the
        // row's choice.
        r.askBulkReturn = [&](const QString &h, const QString &c, const QStringList &b) {
            heading = h;
            content = c;
            captions = b;
            return choice;
        };
        r.ReturnAll();
        QCOMPARE(heading, QStringLiteral("Lernmittelrückgabe Schüler"));
        QVERIFY2(content.startsWith(
                     QStringLiteral("<B>Alle von \"%1\" ausgeliehenen Lernmittel werden komplett "
                                    "zurückgenommen oder wegen Schaden/Verlust ausgemustert.</B><br><br>")
                         .arg(name)),
                 qPrintable(content));
        QCOMPARE(captions, (QStringList{"Alle zurücknehmen", "Alle ausmustern ohne Ersatzpflicht",
                                        "Alle Verlust mit Ersatzpflicht", "Abbrechen"}));

        for (int copy : {atlas, english}) {
            FbQuery q(db(), QStringLiteral(
                                "SELECT Status, Zustand, BenutzerID, Ausleihdatum, GRDatum, Abgangsdatum "
                                "FROM Bestand WHERE ID=:c"));
            q.setParam(QStringLiteral("c"), copy);
            q.open();
            QCOMPARE(q.field(0).asString(), status);
            // A cancelled return only has to leave the status at "L".
            if (choice == 4)
                continue;
            QCOMPARE(q.field(1).asString(), condition);
            QCOMPARE(q.field(2).isNull(), !borrowerKept);
            QCOMPARE(q.field(3).isNull(), !borrowerKept);
            // a copy retired without a claim has no return date due any more
            QCOMPARE(q.field(4).isNull(), copy == atlas || choice != 3);
            // Taking copies back leaves no retirement date; both retiring choices set it to the
            // return day.
            QCOMPARE(q.field(5).asDate(), choice == 1 ? QDate() : QDate(2027, 6, 30));
            // Each choice except cancel writes exactly one return entry per copy, naming the pupil
            // and the day, even when the copy is retired.
            QCOMPARE(
                value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE ExemplarID=:c AND Vorgang='R' AND "
                                     "BenutzerID=:p AND Datum=:d"),
                      {{"c", copy}, {"p", pupil}, {"d", QDate(2027, 6, 30)}})
                    .toInt(),
                1);
        }
        // Status, condition and borrower of the claim still read "AV" followed by the pupil id.
        QCOMPARE(value(QStringLiteral("SELECT Status || Zustand || BenutzerID FROM Bestand WHERE ID=:c"),
                       {{"c", claim}})
                     .toString(),
                 QStringLiteral("AV%1").arg(pupil));
        QCOMPARE(stock(45), atlasStock - stockLost);
        QCOMPARE(stock(15), englishStock - stockLost);
        // Every choice except cancel lowers the atlas title's lent count by one.
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=45")).toInt(),
                 atlasLent - (choice == 4 ? 0 : 1));
        if (choice == 4) {
            // A cancel shows no message and leaves the list as it was, with both copies.
            QVERIFY(prompts.shown().isEmpty());
            QCOMPARE(r.copies.size(), 2);
        } else {
            // no message, the signal; the pupil left the list
            QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.dump()));
            // A done return shows no message, plays only the signal sound, and the reloaded list
            // no longer holds the pupil.
            QCOMPARE(prompts.sounds(), QStringList{QStringLiteral("signal")});
            for (const TQVOverviewPupil &p : r.pupils)
                QVERIFY(p.id != pupil);
        }
    }

    // With a title filter only that title's copy of the pupil comes back.
    void bulkReturnKeepsToTheTitleFilter()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        // Pupil 1 of 5a holds six copies, and the title filter 3 shows only one of them.
        show(r, QStringLiteral("5a"), QStringLiteral("3"), false, QDate(2027, 6, 30));
        QVERIFY(choose(r, 1));
        QCOMPARE(r.copies.size(), 1);
        r.askBulkReturn = [](const QString &, const QString &, const QStringList &) { return 1; };
        r.ReturnAll();
        // Five copies stay lent, and no copy of title 3 keeps pupil 1 as its borrower.
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=1 AND Status='L'")).toInt(),
            5);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=1 AND TitelID=3")).toInt(),
            0);
        // With the title filter still on, pupil 1 has nothing left to list and drops out.
        for (const TQVOverviewPupil &p : r.pupils)
            QVERIFY(p.id != 1); // no copy of title 3 left
    }

    void oneCopyThroughTheReturnDesk()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        // The fake desk books with this date, so it has to be set before ReturnOne.
        g_asked.returnDate = QDate(2027, 6, 30);
        TQVUebersichtAusleihen r;
        show(r, QStringLiteral("5a"), QStringLiteral("<alle>"), false, QDate(2027, 6, 30));
        QVERIFY(choose(r, 1));
        QCOMPARE(r.copies.size(), 6);
        // ReturnOne hands only the copy in the selected row to the desk.
        r.copyRow = 2;
        const int copy = r.copies.at(2).copyID;
        r.ReturnOne();
        QCOMPARE(g_asked.calls, QStringList{QStringLiteral("Rückgabe %1").arg(copy)});
        // After the return the copies are reloaded, five are left, and pupil 1 stays selected.
        QCOMPARE(r.copies.size(), 5);
        QCOMPARE(r.FBenutzerID, 1);
    }

    void printButtonsHandThePupilOn()
    {
        fresh();
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        show(r, QStringLiteral("5a"), QStringLiteral("<alle>"), false, QDate(2027, 6, 30));
        QVERIFY(choose(r, 3));
        // Kinds 0, 1 and 2 lead to the general, single-lending and package slips, each with the
        // selected pupil's id.
        for (int kind : {0, 1, 2})
            r.PrintLeihschein(kind);
        // Printed with the shown filters: class "5a", title -1 for "<alle>", and no date while the
        // overdue filter is off.
        r.PrintList();
        // The filters change without LoadPupils; the list print reads them as they are, so today's
        // date goes along once the overdue box is ticked.
        r.eFilterKlasse = QStringLiteral("<AB>");
        r.eFilterTID = QStringLiteral("3");
        r.cbSchuelerLeihdauerUeberschritten = true;
        r.PrintList();
        QCOMPARE(g_asked.calls, (QStringList{"Leihschein 3 ", "Einzel 3", "Paket 3", "Liste [5a] -1 ",
                                             "Liste [<AB>] 3 2027-06-30"}));
    }

    void dunningLetters_data()
    {
        // Empty files stand for the letters; only whether a file exists counts.
        QTest::addColumn<QStringList>("files"); // the letters in the forms folder
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("used"); // empty: no letter
        QTest::addColumn<bool>("missing"); // the message "Formular nicht vorhanden"
        QTest::addColumn<QDate>("day");    // pupil 41's geography book was due on 20 August 2026
        const QString std = QStringLiteral("Lernmittel-Rückgabe Mahnung.tbv");
        const QString one = QStringLiteral("Lernmittel-Rückgabe Mahnung 1.tbv");
        const QDate overdue(2027, 6, 30);
        QTest::newRow("standard") << QStringList{std} << 0 << std << false << overdue;
        QTest::newRow("a variant") << QStringList{std, one} << 1 << one << false << overdue;
        // A missing variant brings up the message and then falls back to the standard letter.
        QTest::newRow("a missing variant") << QStringList{std} << 2 << std << true << overdue;
        // Without any letter there is the message and nothing is printed.
        QTest::newRow("no letter at all") << QStringList{} << 3 << QString() << true << overdue;
        // On the due day nothing is overdue yet, so the pupil gets a "Keine Mahnung" message
        // instead of a letter.
        QTest::newRow("nothing overdue yet")
            << QStringList{std} << 0 << QString() << false << QDate(2026, 8, 20);
    }
    void dunningLetters()
    {
        QFETCH(QStringList, files);
        QFETCH(int, variant);
        QFETCH(QString, used);
        QFETCH(bool, missing);
        QFETCH(QDate, day);
        // Only the recorded calls are reset; the rows of this test leave the bookings unchanged,
        // so the school is not reopened.
        g_asked = Asked();
        const QString folder = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/");
        // The folder is rebuilt for each row so that only that row's letters exist.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        for (const QString &f : files) {
            QFile file(folder + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        show(r, QStringLiteral("6a"), QStringLiteral("<alle>"), false, day);
        QVERIFY(choose(r, 41));
        r.PrintMahnung(variant);
        if (used.isEmpty() && !missing) {
            QCOMPARE(prompts.headings(), QStringList{QStringLiteral("Keine Mahnung")});
            QVERIFY2(prompts.shown().first().text.contains(QStringLiteral("keine Lernmittel, deren Leihfrist "
                                                                          "abgelaufen ist")),
                     qPrintable(prompts.shown().first().text));
        } else if (missing) {
            QCOMPARE(prompts.shown().size(), 1);
            const kxtest::Shown &m = prompts.shown().first();
            QCOMPARE(m.heading, QStringLiteral("Formular nicht vorhanden"));
            QCOMPARE(m.kind, QStringLiteral("W"));
            QCOMPARE(m.sound, QStringLiteral("signal"));
            // The message names the requested variant and lists the three extra file names that
            // may be stored.
            QCOMPARE(
                m.text,
                QStringLiteral(
                    "<B>Das Formular \"Lernmittel-Rückgabe Mahnung %1.tbv\" ist nicht vorhanden.</B>"
                    "<BR><BR>Neben dem Standardformular \"Lernmittel-Rückgabe Mahnung.tbv\" können Sie 3 "
                    "zusätzliche Formulare mit den Dateinamen<br><br>\"Lernmittel-Rückgabe Mahnung "
                    "1.tbv\"<br>\"Lernmittel-Rückgabe Mahnung 2.tbv\"<br>\"Lernmittel-Rückgabe Mahnung "
                    "3.tbv\"<br><br>erstellen und im Formularordner speichern.<br><br>(Schule&gt;"
                    "Formulare anpassen&gt;Briefe und Drucksachen bearbeiten) ")
                    .arg(variant));
        } else {
            QVERIFY(prompts.shown().isEmpty());
        }
        if (used.isEmpty()) {
            QVERIFY(g_asked.calls.isEmpty());
            return;
        }
        QCOMPARE(g_asked.calls, QStringList{QStringLiteral("Brief")});
        QCOMPARE(QDir::cleanPath(g_asked.file), QDir::cleanPath(folder + used));
        // one merge row: the pupil shown
        const QList<QVariantMap> rows = rowsOf(g_asked.sql, g_asked.params, {QStringLiteral("ID")});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("ID")).toInt(), 41);
    }

    void loanContracts()
    {
        fresh();
        // An empty contract file, so the picker has a real file to return.
        const QString contract = ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/Leihvertrag.tbv");
        QVERIFY(QDir().mkpath(QFileInfo(contract).path()));
        {
            QFile f(contract);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        kxtest::RecordingPrompts prompts;
        TQVUebersichtAusleihen r;
        show(r, QStringLiteral("5a"), QStringLiteral("<alle>"), false, QDate(2027, 6, 30));
        QVERIFY(choose(r, 1));
        r.copyRow = 2; // title 3

        // cancelled picker: nothing
        r.PrintLeihvertrag(false);
        QCOMPARE(g_asked.calls.size(), 1);
        QVERIFY(g_asked.calls.first().startsWith(QStringLiteral("Ordner ")));
        QVERIFY(g_asked.calls.first().endsWith(QStringLiteral("Leihverträge/")));

        g_asked = Asked();
        g_asked.pickerFile = contract;
        r.PrintLeihvertrag(false);
        QCOMPARE(g_asked.calls.last(), QStringLiteral("Vertrag"));
        QCOMPARE(g_asked.file, contract);
        // The contract's statement merges one row, pupil 1.
        QCOMPARE(rowsOf(g_asked.sql, g_asked.params, {QStringLiteral("ID")}),
                 (QList<QVariantMap>{{{QStringLiteral("ID"), 1}}}));
        // Printing makes the selected copy's title the current copy's title.
        QCOMPARE(m_copy.TID, r.copies.at(2).titleID);

        // "+": every borrower of the copy's title in the class filter, one row per copy
        g_asked = Asked();
        g_asked.pickerFile = contract;
        r.PrintLeihvertrag(true);
        // With "+" every row pairs a copy of the selected copy's title with its borrower, and PID
        // repeats the pupil's id.
        const QList<QVariantMap> rows =
            rowsOf(g_asked.sql, g_asked.params,
                   {QStringLiteral("PID"), QStringLiteral("LMNr"), QStringLiteral("ID")});
        QSet<int> copies;
        for (const QVariantMap &row : rows) {
            copies << row.value(QStringLiteral("LMNr")).toInt();
            QCOMPARE(row.value(QStringLiteral("ID")), row.value(QStringLiteral("PID")));
        }
        // The copies are exactly those of title 3 held by pupils of class 5a, 14 in the sample
        // school.
        QCOMPARE(copies,
                 idSet(QStringLiteral("SELECT b.ID FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                      "WHERE b.TitelID=3 AND s.Klasse='5a'")));
        QCOMPARE(copies.size(), 14);
    }
};

// The widgets header is included, so QTEST_MAIN runs the tests under a QApplication.
QTEST_MAIN(TestLendingOverview)
#include "tst_lendingoverview.moc"
