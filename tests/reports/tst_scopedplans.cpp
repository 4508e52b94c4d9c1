// The print-menu statements scoped to one class or one pupil read that class's or pupil's rows
// first and reach the copies, lendings and pre-orders through their pupil index, on a school
// large enough that the engine without index statistics (a school whose tables filled after
// its indexes were made) would otherwise start from the copies, the lending log or the titles,
// and on the same school with statistics. And they print the same rows in the same order as
// the statement over all pupils, filtered to the class or pupil.

#include "support_reportdb.h"

#include "firebird/fbquery.h"
#include "reports/catalog_accounts.h"
#include "reports/catalog_lending.h"
#include "reports/fSchuelerlisteAuswahl.h"
#include "reports/formularprint.h"
#include "reports/usertemplates.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

namespace {

// Adds to the report fixture school 300 pupils (IDs 100 to 399) in ten classes "K0" to "K9"
// of 30, whose names repeat within a class (ties in the name order), every seventh marked;
// 9,000 copies (every third lent, ten to a pupil of whom a pupil holds several of one title,
// every thirtieth retired and still bound to its pupil, some lent long ago and overdue), a
// lending log row for each copy plus a few of pupils deleted since, and 600 pre-orders.
void Grow(kx::db::FbConnection &db)
{
    // Pupil i of 0..299 gets ID 100 + i and class 'K' || MOD(i, 10), so K4 holds i = 4, 14, ...,
    // 294 (IDs 104, 114, ..., 394). The name takes MOD(i, 7), so a class of 30 has at most seven
    // names and several pupils share each one. M is set where MOD(i, 7) = 0, which leaves pupil
    // 104 (i = 4) unmarked.
    db.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 300) DO BEGIN "
        "INSERT INTO Benutzer (ID, Name, Vorname, Klasse, Stufe, Schulform, Geschlecht, Lernmittelpaket, "
        "LMA_Anmeldung, LMA_Zahlbetrag, M, Bankeinzug) VALUES (100 + :i, 'Name' || MOD(:i, 7), "
        "'V' || MOD(:i, 2), 'K' || MOD(:i, 10), 7, 'GY', IIF(MOD(:i, 2) = 0, 'W', 'M'), "
        "IIF(MOD(:i, 3) = 0, 0, 5), MOD(:i, 2) = 0, 100, MOD(:i, 7) = 0, MOD(:i, 4) = 0); "
        "i = i + 1; END END"));
    // Copy i gets ID 2000 + i and title 1 + MOD(i / 7, 4). Status L when MOD(i, 3) = 0 goes to
    // pupil 100 + MOD(i / 3, 300), ten copies each: pupil 104 holds i = 12 + 900k for k = 0..9.
    // Status A when MOD(i, 30) = 1 never meets MOD(i, 3) = 0, and binds one retired copy to each
    // pupil 100 + i / 30. Lent copies with MOD(i, 6) = 0 get the older date. V copies get neither
    // pupil nor date, and A copies get no date.
    db.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 9000) DO BEGIN "
        "INSERT INTO Bestand (ID, TitelID, Status, BenutzerID, Ausleihdatum) VALUES (2000 + :i, "
        "1 + MOD(:i / 7, 4), CASE WHEN MOD(:i, 3) = 0 THEN 'L' WHEN MOD(:i, 30) = 1 THEN 'A' ELSE 'V' END, "
        "CASE WHEN MOD(:i, 3) = 0 THEN 100 + MOD(:i / 3, 300) WHEN MOD(:i, 30) = 1 THEN 100 + :i / 30 END, "
        "CASE WHEN MOD(:i, 3) = 0 THEN IIF(MOD(:i, 6) = 0, DATE '2020-08-03', DATE '2025-08-20') END); "
        "i = i + 1; END END"));
    // Log row i names copy 2000 + MOD(i, 9000) and pupil 100 + MOD(i, 300), alternating Vorgang A
    // and R and spreading the date over 40 days. The last ten rows (i = 9000..9009) point again to
    // copies 2000..2009 but carry pupil 99999, outside the IDs 100 to 399 inserted above.
    db.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 9010) DO BEGIN "
        "INSERT INTO Ausleihe (Datum, Vorgang, BenutzerID, ExemplarID) VALUES (DATE '2024-01-01' + MOD(:i, "
        "40), "
        "IIF(MOD(:i, 2) = 0, 'A', 'R'), IIF(:i < 9000, 100 + MOD(:i, 300), 99999), 2000 + MOD(:i, 9000)); "
        "i = i + 1; END END"));
    // Rows i and i + 300 go to the same pupil, and since 300 is even and divisible by 4 they also
    // share year and title. Pupil 104 (i = 4) gets two rows with the year given for even i and
    // title 1. Pupils with odd i only have pre-orders of the other year.
    db.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 600) DO BEGIN "
        "INSERT INTO Vorbestellungen (Schuljahr, PID, TID) VALUES (IIF(MOD(:i, 2) = 0, 2025, 2024), "
        "100 + MOD(:i, 300), 1 + MOD(:i, 4)); i = i + 1; END END"));
}

// Runs SET STATISTICS on each index whose RDB$SYSTEM_FLAG is null or 0, so the optimizer plans
// with selectivities that reflect the rows Grow added.
void SetStatistics(kx::db::FbConnection &db)
{
    // The names are collected and the metadata query is closed before any SET STATISTICS runs, so
    // no statement executes while that cursor is still open.
    QStringList indexes;
    // TRIM drops the blank padding of the system table's name column, which would otherwise end up
    // inside the SET STATISTICS text.
    kx::db::FbQuery q(db, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) AS N FROM RDB$INDICES "
                                         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    for (q.open(); !q.eof(); q.next())
        indexes << q.field(QStringLiteral("N")).asString();
    q.close();
    for (const QString &ix : indexes)
        db.execute(QStringLiteral("SET STATISTICS INDEX %1").arg(ix));
}

// One way the plan reads a table: "S INDEX (PK_BENUTZER)", "B NATURAL",
// "BENUTZER ORDER IX_BENUTZER_KLASSENNAME".
struct Access
{
    // The alias or table name as the plan prints it, e.g. S or BENUTZER.
    QString table;
    QString how; // NATURAL, INDEX, ORDER
    // For INDEX the listed indexes. For ORDER the navigated index followed by any filter indexes
    // after it. Empty for NATURAL.
    QStringList indexes;
};

// The accesses of the statement's own plan, in the order the engine joins them (the plans of
// its sub-selects come first in the text and are left out).
QList<Access> MainAccesses(const QString &plan)
{
    // Only the last line is kept as the statement's own plan. An empty plan yields no accesses and
    // fails the caller's first check.
    const QStringList lines = plan.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString main = lines.isEmpty() ? QString() : lines.last();
    // Matches a name followed by NATURAL, INDEX (list), or ORDER name with an optional INDEX
    // (list); words like PLAN or JOIN match nothing because none of the three follows them.
    // Example: "PLAN JOIN (S ORDER IX_BENUTZER_KLASSENNAME INDEX (IX_BENUTZER_KLASSENNAME), B
    // INDEX (IX_BESTAND_BENUTZER))" gives S ORDER with the class index twice, then B INDEX with
    // the copies' pupil index.
    static const QRegularExpression re(
        QStringLiteral(R"((\w+) (NATURAL|INDEX \(([^)]*)\)|ORDER (\w+)(?: INDEX \(([^)]*)\))?))"));
    QList<Access> out;
    // globalMatch walks the matches left to right, so the list keeps the join order of the plan
    // text.
    for (auto it = re.globalMatch(main); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Access a;
        a.table = m.captured(1);
        // Only the keyword is kept: "INDEX (PK_BENUTZER)" becomes INDEX.
        a.how = m.captured(2).section(QLatin1Char(' '), 0, 0);
        // captured(3) is the INDEX list. For ORDER, captured(4) is the navigated index and
        // captured(5) the optional filter list, which SkipEmptyParts turns into nothing when it is
        // absent.
        if (a.how == QLatin1String("INDEX"))
            a.indexes = m.captured(3).split(QStringLiteral(", "));
        else if (a.how == QLatin1String("ORDER"))
            a.indexes =
                QStringList{m.captured(4)} + m.captured(5).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        out << a;
    }
    return out;
}

// tableAndIndex: "S PK_BENUTZER", or alternatives "B PK_BENUTZER|V IX_VORBESTELLUNGEN_PID"
bool Reads(const Access &a, const QString &tableAndIndex)
{
    // A '|' means any one alternative is enough, each checked by this same function. "B
    // PK_BENUTZER|V IX_VORBESTELLUNGEN_PID" holds for B read by its key or for V read by its pupil
    // index.
    if (tableAndIndex.contains(QLatin1Char('|'))) {
        const QStringList alternatives = tableAndIndex.split(QLatin1Char('|'));
        return std::any_of(alternatives.cbegin(), alternatives.cend(),
                           [&](const QString &t) { return Reads(a, t); });
    }
    const QString table = tableAndIndex.section(QLatin1Char(' '), 0, 0);
    const QString index = tableAndIndex.section(QLatin1Char(' '), 1, 1);
    // The access must be on that alias, use an index, and list the named index among its indexes.
    // For ORDER this covers both the navigated index and its filter indexes.
    return a.table == table && a.how != QLatin1String("NATURAL") && a.indexes.contains(index);
}

// Every row of the statement as its values, each row one text.
QStringList AllRows(kx::db::FbConnection &db, const TQVPrintStatement &st, const QString &keyColumn,
                    QStringList *keys = nullptr)
{
    // Each row becomes its values joined by '|', with NULL written as <null>, so rows compare as
    // plain text. When keys is given it receives keyColumn's value for each row in the same order,
    // so keys.at(i) belongs to the returned row i.
    kx::db::FbQuery q(db);
    st.ApplyTo(q);
    QStringList out;
    for (q.open(); !q.eof(); q.next()) {
        QStringList values;
        for (int i = 0; i < q.fieldNames().size(); ++i)
            values << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
        out << values.join(QLatin1Char('|'));
        if (keys)
            *keys << q.field(keyColumn).asString();
    }
    return out;
}

// Defaults leave the class empty and the pupil at -1, for scope kinds that need neither.
TQVPrintScope Scope(TQVPrintScope::Kind kind, const QString &klasse = QString(), int pupilID = -1)
{
    TQVPrintScope s;
    s.kind = kind;
    s.klasse = klasse;
    s.pupilID = pupilID;
    return s;
}

const QString kClass = QStringLiteral("K4");
// Pupil 104 is i = 4 in Grow. MOD(4, 10) = 4 puts him in K4, MOD(4, 2) = 0 and MOD(4, 4) = 0 set
// the two flags, and MOD(4, 7) = 4 leaves him unmarked.
constexpr int kPupil = 104; // of class K4, registered for lending, pays by direct debit
const QDate kToday(2025, 9, 1);

// Starts from the pupil-form statement for the school's lending values and lets
// TQVSchuelerlisteAuswahl::BuildSQL add the filter from sel. That filter names either a class
// (byClass with klasse) or a pupil ID as text in sidVon.
TQVPrintStatement Schuelerliste(bool byClass, const QString &klasse, const QString &sid)
{
    TQVSchuelerlisteSelection sel;
    sel.byClass = byClass;
    sel.klasse = klasse;
    sel.sidVon = sid;
    TQVPrintStatement st = PupilFormStatement(kxreporttest::SchoolLending());
    TQVSchuelerlisteAuswahl::BuildSQL(sel, st);
    return st;
}

// The scoped statements, each with the table and index its plan must start with and the one it
// must reach the pupils' rows by (none for a statement over the pupils alone or one that starts
// from the rows' pupil index).
struct PlanCase
{
    const char *name;
    TQVPrintStatement statement;
    // Alias and index the first access must read, possibly several alternatives joined by '|'.
    QString first;
    // Alias and index some access anywhere in the plan must read. An empty value skips that check.
    QString reaching;
};

const QList<PlanCase> &PlanCases()
{
    // Built once on first use, so the data function and every test row see the same list and a
    // row's integer selects the right case.
    static const QList<PlanCase> list = [] {
        const TQVReportLendingValues lv = kxreporttest::SchoolLending();
        const TQVPrintScope k = Scope(TQVPrintScope::Kind::Class, kClass);
        const TQVPrintScope p = Scope(TQVPrintScope::Kind::Pupil, QString(), kPupil);
        const QString sByClass = QStringLiteral("S IX_BENUTZER_KLASSENNAME");
        const QString sByKey = QStringLiteral("S PK_BENUTZER");
        const QString copies = QStringLiteral("B IX_BESTAND_BENUTZER");
        const QString pupils = QStringLiteral("BENUTZER IX_BENUTZER_KLASSENNAME");
        const QString pupil = QStringLiteral("BENUTZER PK_BENUTZER");
        QList<PlanCase> cases = {
            {"loan slips, class", LeihscheinStatement(-1, k, lv), sByClass, copies},
            {"loan slips, pupil", LeihscheinStatement(-1, p, lv), sByKey, copies},
            {"loan slip of a pupil ID", LeihscheinStatement(kPupil, TQVPrintScope(), lv), sByKey, copies},
            {"lent by pupils, class", AusleihenSchuelerStatement(k), sByClass, copies},
            {"lent by pupils, pupil", AusleihenSchuelerStatement(p), sByKey, copies},
            {"lent by pupils short, class", AusleihenSchuelerKFStatement(k), sByClass, copies},
            {"lent by pupils short, pupil", AusleihenSchuelerKFStatement(p), sByKey, copies},
            {"lent by titles, class", AusleihenTitelStatement(-1, kClass, 0), sByClass, copies},
            {"lent by titles, class and title", AusleihenTitelStatement(1, kClass, 2), sByClass, copies},
            {"overdue, class", VerspaeteteRueckgabenStatement(k, kToday), sByClass, copies},
            {"overdue, pupil", VerspaeteteRueckgabenStatement(p, kToday), sByKey, copies},
            {"lending overview, class", AusleihenUebersichtStatement(kClass, -1, QDate()), sByClass, copies},
            {"lending overview, class overdue", AusleihenUebersichtStatement(kClass, -1, kToday), sByClass,
             copies},
            {"lending log, class", AusleihprotokollSchuelerStatement(-1, k), sByClass,
             QStringLiteral("A IX_AUSLEIHE_BENUTZER")},
            {"lending log, pupil", AusleihprotokollSchuelerStatement(-1, p),
             QStringLiteral("A IX_AUSLEIHE_BENUTZER"), QStringLiteral("A IX_AUSLEIHE_BENUTZER")},
            {"replacement claims, class", ErsatzanspruecheStatement(kClass, -1), sByClass, copies},
            {"pupil labels, class", SchuelerEtikettenAusleiheStatement(k, lv), sByClass, copies},
            {"pupil labels, pupil", SchuelerEtikettenAusleiheStatement(p, lv), sByKey, copies},
            {"invoices by pre-orders, class", LMRechnungVorbestellungenStatement(2025, -1, k, false),
             QStringLiteral("B IX_BENUTZER_KLASSENNAME"), QStringLiteral("V IX_VORBESTELLUNGEN_PID")},
            {"invoices by pre-orders, pupil", LMRechnungVorbestellungenStatement(2025, -1, p, true),
             QStringLiteral("B PK_BENUTZER"), QStringLiteral("V IX_VORBESTELLUNGEN_PID")},
            // the pupil by the key and his rows by their pupil index, or the other way round
            {"invoice by pre-orders, pupil ID", LMRechnungVorbestellungenStatement(2025, kPupil, k, false),
             QStringLiteral("V IX_VORBESTELLUNGEN_PID|B PK_BENUTZER"),
             QStringLiteral("V IX_VORBESTELLUNGEN_PID")},
            {"account of a pupil", KontoauszugSchuelerStatement(kPupil),
             QStringLiteral("K IX_KONTO_BENUTZER|B PK_BENUTZER"), QStringLiteral("K IX_KONTO_BENUTZER")},
            {"title lists, class", LernmittellisteSchuelerStatement(-1, k, lv, false), pupils, QString()},
            {"title lists, class by class", LernmittellisteSchuelerStatement(-1, k, lv, true), pupils,
             QString()},
            {"title lists, pupil", LernmittellisteSchuelerStatement(-1, p, lv, false), pupil, QString()},
            {"title list, pupil ID", LernmittellisteSchuelerStatement(kPupil, k, lv, false), pupil,
             QString()},
            {"participants, class", TeilnehmerlisteStatement({kClass, -1, -1, QString(), false}), pupils,
             QString()},
            {"bank data, class", TeilnehmerlisteKontodatenStatement(k), pupils, QString()},
            {"bank data, pupil", TeilnehmerlisteKontodatenStatement(p), pupil, QString()},
            {"package invoices, class", PaketausleiheRechnungStatement(-1, k, false),
             QStringLiteral("B IX_BENUTZER_KLASSENNAME"), QString()},
            {"package invoices, pupil", PaketausleiheRechnungStatement(-1, p, false),
             QStringLiteral("B PK_BENUTZER"), QString()},
            {"package invoice, pupil ID", PaketausleiheRechnungStatement(kPupil, k, false),
             QStringLiteral("B PK_BENUTZER"), QString()},
            {"letter title list, class", BriefStatement(TQVBriefArt::Lernmittelliste, k, kToday), pupils,
             QString()},
            {"letter title list, pupil", BriefStatement(TQVBriefArt::Lernmittelliste, p, kToday), pupil,
             QString()},
            {"letter fee notice, pupil", BriefStatement(TQVBriefArt::Gebuehrenbescheid, p, kToday), pupil,
             QString()},
            {"pupil forms, class", Schuelerliste(true, kClass, QString()), pupils, QString()},
            {"pupil forms, pupil ID", Schuelerliste(false, QString(), QString::number(kPupil)), pupil,
             QString()},
        };
        // The raw lines from LentCopiesSql get their SID and Status parameters set by hand. With
        // one pupil fixed, the plan must start from the copies' pupil index and needs no pupil
        // access.
        TQVPrintStatement lentCopies;
        for (const QString &line : TQVReportDbServices::LentCopiesSql())
            lentCopies.Add(line);
        lentCopies.SetParam(QStringLiteral("SID"), kPupil);
        lentCopies.SetParam(QStringLiteral("Status"), QStringLiteral("L"));
        cases.append({"lent copies text of a pupil", lentCopies, copies, QString()});
        return cases;
    }();
    return list;
}

} // namespace

// Every check runs against two grown schools, one without and one with recomputed index
// statistics, because each state can lead the engine to a different plan.
class TestScopedPlans : public QObject
{
    Q_OBJECT
    std::unique_ptr<kx::db::FbConnection> m_plain; // no index statistics
    // Same rows as m_plain, but SetStatistics has run on it.
    std::unique_ptr<kx::db::FbConnection> m_stats;

private slots:
    void initTestCase()
    {
        // Both schools grow in the same way, so index statistics are the only difference between
        // them.
        m_plain = kxreporttest::CreateSchool(QStringLiteral("grown"));
        Grow(*m_plain);
        m_stats = kxreporttest::CreateSchool(QStringLiteral("grownstats"));
        Grow(*m_stats);
        SetStatistics(*m_stats);
    }

    // Destroys both connections at the end of the run.
    void cleanupTestCase()
    {
        m_plain.reset();
        m_stats.reset();
    }

    void scopedStatementsStartFromTheirPupils_data()
    {
        // Each row carries only the case's position in PlanCases(); the test fetches the case
        // itself.
        QTest::addColumn<int>("index");
        const QList<PlanCase> &cases = PlanCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << i;
    }
    void scopedStatementsStartFromTheirPupils()
    {
        QFETCH(int, index);
        const PlanCase &c = PlanCases().at(index);
        const TQVPrintStatement &statement = c.statement;
        const QString &first = c.first;
        const QString &reaching = c.reaching;
        // Checks each school in order: the plan parsed at all, the first access as expected, the
        // reaching access anywhere, no full scan, and ORDER only along the class index. Each
        // message carries the plan.
        for (kx::db::FbConnection *db : {m_plain.get(), m_stats.get()}) {
            const QString statistics =
                db == m_stats.get() ? QStringLiteral("with") : QStringLiteral("without");
            kx::db::FbQuery q(*db);
            statement.ApplyTo(q);
            const QString plan = q.plan();
            const QList<Access> accesses = MainAccesses(plan);
            const QString where = QStringLiteral("%1 index statistics: %2").arg(statistics, plan);
            QVERIFY2(!accesses.isEmpty(), qPrintable(where));
            QVERIFY2(Reads(accesses.first(), first), qPrintable(where));
            if (!reaching.isEmpty()) {
                QVERIFY2(std::any_of(accesses.cbegin(), accesses.cend(),
                                     [&](const Access &a) { return Reads(a, reaching); }),
                         qPrintable(where));
            }
            for (const Access &a : accesses) {
                // NATURAL reads the whole table, so on the grown school such an access fails the
                // case in any join position.
                QVERIFY2(a.how != QLatin1String("NATURAL"), qPrintable(where));
                // walking an index in its order reads only what the statement's own key bounds:
                // the class's range of the index that leads with the class
                if (a.how == QLatin1String("ORDER"))
                    QVERIFY2(first.endsWith(QLatin1String(" IX_BENUTZER_KLASSENNAME")) &&
                                 a.indexes.first() == QLatin1String("IX_BENUTZER_KLASSENNAME"),
                             qPrintable(where));
            }
        }
    }

    // Runs only on m_plain. Each scoped statement must return exactly the rows of its unscoped
    // counterpart whose key column is in keys, in the same order, so scoping changes neither
    // content nor sort.
    void scopedRowsAreTheRowsOfAllPupilsFiltered()
    {
        const TQVReportLendingValues lv = kxreporttest::SchoolLending();
        const TQVPrintScope all;
        const TQVPrintScope k = Scope(TQVPrintScope::Kind::Class, kClass);
        const TQVPrintScope p = Scope(TQVPrintScope::Kind::Pupil, QString(), kPupil);
        // Checked against the IDs with M set read below. Among the grown pupils these are the ones
        // with MOD(i, 7) = 0, such as 100 and 107.
        const TQVPrintScope m = Scope(TQVPrintScope::Kind::Marked);
        const QString pupil = QString::number(kPupil);
        QStringList marked;
        {
            // IDs are read as text in ID order so they compare directly with the key values
            // AllRows returns.
            kx::db::FbQuery q(*m_plain, QStringLiteral("SELECT ID FROM Benutzer WHERE M ORDER BY ID"));
            for (q.open(); !q.eof(); q.next())
                marked << q.field(0).asString();
        }
        // More than one marked pupil is needed so the marked scope really spans several pupils.
        QVERIFY(marked.size() > 1);
        struct Case
        {
            const char *name;
            TQVPrintStatement scoped;
            TQVPrintStatement unscoped;
            // Column of the unscoped result whose value decides whether a row is expected.
            const char *keyColumn;
            QStringList keys; // the rows of the unscoped statement whose key is one of these
        };
        const QList<Case> cases = {
            {"loan slips, class",
             LeihscheinStatement(-1, k, lv),
             LeihscheinStatement(-2, all, lv),
             "Klasse",
             {kClass}},
            {"loan slips, pupil",
             LeihscheinStatement(-1, p, lv),
             LeihscheinStatement(-2, all, lv),
             "BenutzerID",
             {pupil}},
            {"loan slips, marked", LeihscheinStatement(-1, m, lv), LeihscheinStatement(-2, all, lv),
             "BenutzerID", marked},
            {"loan slip of a pupil ID",
             LeihscheinStatement(kPupil, all, lv),
             LeihscheinStatement(-2, all, lv),
             "BenutzerID",
             {pupil}},
            {"lent by pupils, class",
             AusleihenSchuelerStatement(k),
             AusleihenSchuelerStatement(all),
             "Klasse",
             {kClass}},
            {"lent by pupils, pupil",
             AusleihenSchuelerStatement(p),
             AusleihenSchuelerStatement(all),
             "SID",
             {pupil}},
            {"lent by pupils short, class",
             AusleihenSchuelerKFStatement(k),
             AusleihenSchuelerKFStatement(all),
             "Klasse",
             {kClass}},
            {"lent by pupils short, marked", AusleihenSchuelerKFStatement(m),
             AusleihenSchuelerKFStatement(all), "ID", marked},
            {"lent by titles, class",
             AusleihenTitelStatement(-1, kClass, 2),
             AusleihenTitelStatement(-1, QString(), 2),
             "Klasse",
             {kClass}},
            {"lent by titles, class and title",
             AusleihenTitelStatement(3, kClass, 1),
             AusleihenTitelStatement(3, QString(), 1),
             "Klasse",
             {kClass}},
            {"overdue, class",
             VerspaeteteRueckgabenStatement(k, kToday),
             VerspaeteteRueckgabenStatement(all, kToday),
             "Klasse",
             {kClass}},
            {"overdue, pupil",
             VerspaeteteRueckgabenStatement(p, kToday),
             VerspaeteteRueckgabenStatement(all, kToday),
             "SID",
             {pupil}},
            {"lending overview, class overdue",
             AusleihenUebersichtStatement(kClass, -1, kToday),
             AusleihenUebersichtStatement(QString(), -1, kToday),
             "Klasse",
             {kClass}},
            {"lending overview, class and title",
             AusleihenUebersichtStatement(kClass, 2, QDate()),
             AusleihenUebersichtStatement(QString(), 2, QDate()),
             "Klasse",
             {kClass}},
            {"lending log, class",
             AusleihprotokollSchuelerStatement(-1, k),
             AusleihprotokollSchuelerStatement(0, all),
             "Klasse",
             {kClass}},
            {"lending log, marked", AusleihprotokollSchuelerStatement(-1, m),
             AusleihprotokollSchuelerStatement(0, all), "BenutzerID", marked},
            {"replacement claims, class",
             ErsatzanspruecheStatement(kClass, -1),
             ErsatzanspruecheStatement(QString(), -1),
             "Klasse",
             {kClass}},
            {"pupil labels, class",
             SchuelerEtikettenAusleiheStatement(k, lv),
             SchuelerEtikettenAusleiheStatement(all, lv),
             "Klasse",
             {kClass}},
            {"pupil labels, pupil",
             SchuelerEtikettenAusleiheStatement(p, lv),
             SchuelerEtikettenAusleiheStatement(all, lv),
             "SID",
             {pupil}},
            {"invoices by pre-orders, class",
             LMRechnungVorbestellungenStatement(2025, -1, k, false),
             LMRechnungVorbestellungenStatement(2025, -2, all, false),
             "Klasse",
             {kClass}},
            {"invoices by pre-orders, pupil",
             LMRechnungVorbestellungenStatement(2025, -1, p, true),
             LMRechnungVorbestellungenStatement(2025, -2, all, true),
             "SID",
             {pupil}},
            {"title lists, class",
             LernmittellisteSchuelerStatement(-1, k, lv, false),
             LernmittellisteSchuelerStatement(-1, all, lv, false),
             "Klasse",
             {kClass}},
            {"title list, pupil ID",
             LernmittellisteSchuelerStatement(kPupil, all, lv, true),
             LernmittellisteSchuelerStatement(-1, all, lv, true),
             "ID",
             {pupil}},
            {"package invoices, class",
             PaketausleiheRechnungStatement(-1, k, false),
             PaketausleiheRechnungStatement(-2, all, false),
             "Klasse",
             {kClass}},
            {"package invoices, pupil",
             PaketausleiheRechnungStatement(-1, p, false),
             PaketausleiheRechnungStatement(-2, all, false),
             "SID",
             {pupil}},
            {"bank data, pupil",
             TeilnehmerlisteKontodatenStatement(p),
             TeilnehmerlisteKontodatenStatement(all),
             "ID",
             {pupil}},
            {"letter title list, pupil",
             BriefStatement(TQVBriefArt::Lernmittelliste, p, kToday),
             BriefStatement(TQVBriefArt::Lernmittelliste, all, kToday),
             "ID",
             {pupil}},
            {"letter fee notice, pupil",
             BriefStatement(TQVBriefArt::Gebuehrenbescheid, p, kToday),
             BriefStatement(TQVBriefArt::Gebuehrenbescheid, all, kToday),
             "ID",
             {pupil}},
            {"pupil forms, pupil ID",
             Schuelerliste(false, QString(), pupil),
             Schuelerliste(true, QStringLiteral("<Alle>"), QString()),
             "ID",
             {pupil}},
        };
        for (const Case &c : cases) {
            // No key list is passed here, so the empty key column is never read.
            const QStringList scoped = AllRows(*m_plain, c.scoped, QString());
            QStringList keys;
            // Example: for "lent by pupils, class" an unscoped row whose Klasse reads K4 is kept
            // and every other row is dropped.
            const QStringList unscoped =
                AllRows(*m_plain, c.unscoped, QString::fromLatin1(c.keyColumn), &keys);
            // Filtering keeps the unscoped order, so a scoped statement that returns the same rows
            // in a different order still fails.
            QStringList expected;
            for (int i = 0; i < unscoped.size(); ++i) {
                if (c.keys.contains(keys.at(i)))
                    expected << unscoped.at(i);
            }
            // An empty expected list would let an empty scoped result pass, so each case must have
            // matching rows on the grown school.
            QVERIFY2(!expected.isEmpty(), c.name);
            QVERIFY2(scoped == expected, qPrintable(QStringLiteral("%1: %2 rows, expected %3")
                                                        .arg(QLatin1String(c.name))
                                                        .arg(scoped.size())
                                                        .arg(expected.size())));
        }
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot of
// TestScopedPlans.
QTEST_MAIN(TestScopedPlans)
#include "tst_scopedplans.moc"
