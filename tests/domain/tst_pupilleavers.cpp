// The shared leaver update on a real school database: who becomes a leaver for a class, the
// pupils without a class, the marked pupils, everybody and single pupils; what a leaver keeps
// and loses; pupils marked "nicht versetzt" (also an empty mark) and earlier leavers; a
// failure changes nothing.

#include "domain/pupilleavers.h"
#include "domain/tablerules.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

// The date passed to every MakeLeavers call; it reappears as the last field of the `leaver` row
// below.
const QDate kLeaving(2025, 7, 16);

} // namespace

// The school database is created once for the whole test class, and `init` empties only Benutzer.
// Tests therefore share the schema and any database objects a test creates, which is why
// allOrNothing drops its trigger and exception again.
class TestPupilLeavers : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    // "<Klasse> <Status> <Stufe> <Paket> <Entgelt> <Anmeldung> <Bezahlt> <Bankeinzug> <MAB> <NV>
    // <Abgangdatum>" of a pupil, "-" for NULL.
    QString row(int id)
    {
        // Reads eleven columns in a fixed order: index 4 is printed as money, index 10 as an ISO
        // date, boolean columns as 1 or 0 and everything else as text. The loop bound below must
        // stay equal to the number of selected columns.
        FbQuery q(m_db,
                  QStringLiteral("SELECT Klasse, Status, Stufe, Lernmittelpaket, LMA_Entgelt, LMA_Anmeldung, "
                                 "LMA_Bezahlt, Bankeinzug, MAB, NV, Abgangdatum FROM Benutzer WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.open();
        QStringList parts;
        for (int i = 0; i < 11; ++i) {
            const FbValue v = q.field(i);
            if (v.isNull())
                parts << QStringLiteral("-");
            else if (i == 4)
                parts << v.asMoney().toString();
            else if (i == 10)
                parts << v.asDate().toString(Qt::ISODate);
            else if (v.variant().typeId() == QMetaType::Bool)
                parts << (v.asBool() ? QStringLiteral("1") : QStringLiteral("0"));
            else
                parts << v.asString();
        }
        return parts.join(u' ');
    }

    // Inserts a pupil with a complete set of lending values, so that a leaver visibly loses them.
    // Entries in `values` replace the defaults key by key, which is how tests set Klasse, M, NV or
    // Abgangdatum.
    int pupil(const QString &name, const QVariantMap &values)
    {
        QVariantMap v{{QStringLiteral("Status"), QStringLiteral("S")},
                      {QStringLiteral("Stufe"), 5},
                      {QStringLiteral("Lernmittelpaket"), 5},
                      {QStringLiteral("LMA_Entgelt"), QStringLiteral("12.5")},
                      {QStringLiteral("LMA_Anmeldung"), true},
                      {QStringLiteral("LMA_Bezahlt"), true},
                      {QStringLiteral("Bankeinzug"), true},
                      {QStringLiteral("MAB"), false},
                      {QStringLiteral("NV"), false},
                      {QStringLiteral("M"), false}};
        // Inserting over the defaults lets a caller override any default, e.g. M=true for a marked
        // pupil, while keeping the rest.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            v.insert(it.key(), it.value());
        return kxrows::pupil(name).set(v).insert(m_db);
    }

    // Expected row of every new leaver: Klasse "<AB>", Status A, Stufe, Lernmittelpaket and
    // LMA_Entgelt NULL, the three booking switches 0, MAB 1, NV 0 and the leaving date.
    const QString leaver = QStringLiteral("<AB> A - - - 0 0 0 1 0 2025-07-16");
    // Expected row of a default pupil of 5a that was not touched; the 12.5 fee reads back as
    // "12,50" through asMoney.
    const QString stays = QStringLiteral("5a S 5 5 12,50 1 1 1 0 0 -");

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("pupilleavers")); }

    // Pupils are removed before each test so that ids and the counts returned by MakeLeavers only
    // cover pupils created in that test.
    void init() { m_db.execute(QStringLiteral("DELETE FROM Benutzer")); }

    void groups_data()
    {
        // The group number is mapped to a TQVLeaverGroup by the switch in `groups`.
        QTest::addColumn<int>("group");        // 0 class 5a, 1 no class, 2 marked, 3 everybody, 4 pupils
        QTest::addColumn<QString>("expected"); // per pupil: L leaver, = unchanged
        // Only pupils 0 and 1 change: Graf (6) is also in 5a but is marked NV, so he stays.
        QTest::newRow("class") << 0 << "LL=====";
        // OfClass with a null string picks up both the NULL class (3) and the empty class text
        // (4).
        QTest::newRow("without a class") << 1 << "===LL==";
        QTest::newRow("marked") << 2 << "=L===L=";
        // Everybody still skips Graf, so six of seven pupils leave.
        QTest::newRow("everybody") << 3 << "LLLLLL=";
        // The pupil list names Graf, yet NV keeps him out: only 0 and 5 change.
        QTest::newRow("single pupils") << 4 << "L====L=";
    }
    // Pupils: 0 and 1 of 5a (1 marked), 2 of 6b, 3 without class (NULL), 4 with an empty class
    // text, 5 of 7c (marked), 6 of 5a marked "nicht versetzt".
    void groups()
    {
        QFETCH(int, group);
        QFETCH(QString, expected);
        QList<int> ids;
        // The order of the ids matches the character positions in `expected`.
        ids << pupil(QStringLiteral("Albers"), {{QStringLiteral("Klasse"), QStringLiteral("5a")}});
        ids << pupil(QStringLiteral("Bauer"),
                     {{QStringLiteral("Klasse"), QStringLiteral("5a")}, {QStringLiteral("M"), true}});
        ids << pupil(QStringLiteral("Cramer"), {{QStringLiteral("Klasse"), QStringLiteral("6b")}});
        ids << pupil(QStringLiteral("Dietz"), {});
        ids << pupil(QStringLiteral("Ebert"), {});
        // The class is emptied after the insert so that this pupil holds empty text, not NULL, in
        // Klasse.
        m_db.execute(QStringLiteral("UPDATE Benutzer SET Klasse='' WHERE ID=:id"),
                     {{QStringLiteral("id"), ids.last()}});
        ids << pupil(QStringLiteral("Fuchs"),
                     {{QStringLiteral("Klasse"), QStringLiteral("7c")}, {QStringLiteral("M"), true}});
        ids << pupil(QStringLiteral("Graf"),
                     {{QStringLiteral("Klasse"), QStringLiteral("5a")}, {QStringLiteral("NV"), true}});
        // Full rows are taken before the update, so an unchanged pupil must match his own earlier
        // row in every column.
        QStringList before;
        for (int id : std::as_const(ids))
            before << row(id);

        TQVLeaverGroup g;
        switch (group) {
        case 0:
            g = TQVLeaverGroup::OfClass(QStringLiteral("5a"));
            break;
        case 1:
            g = TQVLeaverGroup::OfClass(QString());
            break;
        case 2:
            g = TQVLeaverGroup::MarkedPupils();
            break;
        case 3:
            g = TQVLeaverGroup::Everybody();
            break;
        default:
            g = TQVLeaverGroup::OfPupils({ids.at(0), ids.at(5), ids.at(6)});
            break;
        }
        // MakeLeavers returns how many pupils it changed; for "marked" it must be 2, the count of
        // 'L' in "=L===L=".
        const qint64 changed = MakeLeavers(m_db, g, kLeaving);
        QCOMPARE(changed, qint64(expected.count(u'L')));
        for (int i = 0; i < ids.size(); ++i) {
            if (expected.at(i) == u'L')
                QCOMPARE(row(ids.at(i)), leaver);
            else
                QCOMPARE(row(ids.at(i)), before.at(i));
        }
    }

    // A leaver of the bulk update looks exactly like one saved through the pupil form.
    void sameAsTheSaveRule()
    {
        const int id = pupil(QStringLiteral("Albers"), {{QStringLiteral("Klasse"), QStringLiteral("5a")}});
        MakeLeavers(m_db, TQVLeaverGroup::OfClass(QStringLiteral("5a")), kLeaving);
        // The values a form holds for this pupil; BenutzerBeforePostChanges gives the changes the
        // save rule would make to them as a leaver.
        QVariantMap saved{{QStringLiteral("Klasse"), QStringLiteral("AB")},
                          {QStringLiteral("Stufe"), 5},
                          {QStringLiteral("Lernmittelpaket"), 5},
                          {QStringLiteral("LMA_Anmeldung"), true},
                          {QStringLiteral("LMA_Bezahlt"), true},
                          {QStringLiteral("Bankeinzug"), true}};
        const QVariantMap changes =
            tablerules::BenutzerBeforePostChanges(saved, tablerules::BenutzerPostOptions());
        // Only the columns the save rule touches are compared, each read back from the row the
        // bulk update wrote.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            const QVariant stored = m_db.selectValue(QStringLiteral("SELECT ") + it.key() +
                                                         QStringLiteral(" FROM Benutzer WHERE ID=:id"),
                                                     {{QStringLiteral("id"), id}});
            // An invalid QVariant in the changes means the rule writes NULL, so the stored value
            // must be NULL exactly then.
            QVERIFY2(FbValue(stored).isNull() == !it.value().isValid(), qPrintable(it.key()));
            if (it.value().isValid())
                QCOMPARE(FbValue(stored).asString(), FbValue(it.value()).asString());
        }
    }

    // An earlier leaver keeps his leaving date; an empty "nicht versetzt" mark counts as not set.
    void earlierLeaversAndEmptyMarks()
    {
        // Albers already left in 2020 and is marked; the update must not give him the new date.
        const int old = pupil(QStringLiteral("Albers"), {{QStringLiteral("Klasse"), QStringLiteral("<AB>")},
                                                         {QStringLiteral("Abgangdatum"), QDate(2020, 7, 1)},
                                                         {QStringLiteral("M"), true}});
        const int empty = pupil(QStringLiteral("Bauer"), {{QStringLiteral("Klasse"), QStringLiteral("5a")}});
        // NV is set to NULL after the insert, the empty mark that must count as "not set".
        m_db.execute(QStringLiteral("UPDATE Benutzer SET NV=NULL WHERE ID=:id"),
                     {{QStringLiteral("id"), empty}});
        // Everybody changes one pupil: Bauer becomes a leaver and the earlier leaver is not
        // counted.
        QCOMPARE(MakeLeavers(m_db, TQVLeaverGroup::Everybody(), kLeaving), qint64(1));
        QVERIFY(row(old).endsWith(QStringLiteral("2020-07-01")));
        QCOMPARE(row(empty), leaver);
    }

    // Inside a transaction that rolls back nobody has left; a failing update changes nothing.
    void allOrNothing()
    {
        const int a = pupil(QStringLiteral("Albers"), {{QStringLiteral("Klasse"), QStringLiteral("5a")}});
        const int b = pupil(QStringLiteral("Bauer"), {{QStringLiteral("Klasse"), QStringLiteral("5a")}});
        {
            // The transaction object ends without a commit, so the two changes counted here are
            // rolled back when the block closes.
            FbTransaction tx(m_db);
            QCOMPARE(MakeLeavers(m_db, TQVLeaverGroup::OfClass(QStringLiteral("5a")), kLeaving), qint64(2));
        }
        QCOMPARE(row(a), stays);
        // The trigger fails the update of Bauer only, so Albers can be updated before the error
        // arrives; both rows must still read `stays` afterwards.
        m_db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_ABGANG 'Abgang gesperrt'"));
        m_db.execute(QStringLiteral("CREATE TRIGGER KX_TEST_ABGANG FOR BENUTZER BEFORE UPDATE AS BEGIN "
                                    "IF (NEW.NAME = 'Bauer') THEN EXCEPTION KX_TEST_ABGANG; END"));
        QVERIFY_THROWS_EXCEPTION(FbError,
                                 MakeLeavers(m_db, TQVLeaverGroup::OfClass(QStringLiteral("5a")), kLeaving));
        // Trigger and exception are dropped again because `init` only deletes rows and they would
        // otherwise stay in the shared database.
        m_db.execute(QStringLiteral("DROP TRIGGER KX_TEST_ABGANG"));
        m_db.execute(QStringLiteral("DROP EXCEPTION KX_TEST_ABGANG"));
        QCOMPARE(row(a), stays);
        QCOMPARE(row(b), stays);
    }
};

QTEST_GUILESS_MAIN(TestPupilLeavers)
#include "tst_pupilleavers.moc"
