// The five pupil deletions on a real school database: exactly the pupils each one names, what
// happens to their copies, lending log and bookings, the title counters, the refusal of a
// pupil who still holds copies, and a failure that deletes nothing.

#include "base/money.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/schuelerloeschen.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

const QDate kToday(2025, 7, 18);

} // namespace

class TestSchuelerLoeschen : public QObject
{
    Q_OBJECT

    FbConnection m_db;
    int m_title = -1;
    // the pupils of init(), by name
    QMap<QString, int> m_ids;
    // copies of init(): lent to Albers (5a), a claim of Bauer (5a), lent to Dietz (<AB>), a claim
    // of Ebert (<AB>), available without a pupil
    int m_lentA = -1, m_claimB = -1, m_lentD = -1, m_claimE = -1, m_free = -1;

    QVariant value(const QString &sql, const QVariantMap &p = {}) { return m_db.selectValue(sql, p); }

    QStringList pupils()
    {
        QStringList names;
        FbQuery q(m_db, QStringLiteral("SELECT Name FROM Benutzer ORDER BY Name"));
        q.open();
        for (; !q.eof(); q.next())
            names << q.field(0).asString();
        return names;
    }

    QString copy(int id)
    {
        FbQuery q(m_db, QStringLiteral(
                            "SELECT Status, Zustand, BenutzerID, Abgangsdatum FROM Bestand WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.open();
        QStringList parts;
        for (int i = 0; i < 4; ++i) {
            const FbValue v = q.field(i);
            parts << (v.isNull() ? QStringLiteral("-")
                                 : (i == 3 ? v.asDate().toString(Qt::ISODate) : v.asString()));
        }
        return parts.join(u' ');
    }

    // Rows of each table the connection has read in table order so far ("TABLE=n"), the
    // engine's own tables left out.
    QMap<QString, qint64> tableOrderReads()
    {
        QMap<QString, qint64> reads;
        FbQuery q(m_db, QStringLiteral(
                            "SELECT TRIM(t.MON$TABLE_NAME), r.MON$RECORD_SEQ_READS FROM MON$TABLE_STATS t"
                            " JOIN MON$ATTACHMENTS a ON a.MON$STAT_ID = t.MON$STAT_ID"
                            " JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID"
                            " WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"
                            " AND t.MON$TABLE_NAME NOT STARTING WITH 'RDB$'"
                            " AND t.MON$TABLE_NAME NOT STARTING WITH 'MON$'"));
        q.open();
        for (; !q.eof(); q.next())
            reads.insert(q.field(0).asString(), q.field(1).asInt64());
        return reads;
    }

    int pupil(const QString &name, const QVariant &klasse, const QVariant &angemeldet)
    {
        const int id =
            kxrows::pupil(name).set({"Klasse", "LMA_Anmeldung"}, {klasse, angemeldet}).insert(m_db);
        m_ids.insert(name, id);
        return id;
    }

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("schuelerloeschen")); }

    void init()
    {
        for (const char *t : {"Ausleihe", "Konto", "Bestand", "Titel", "Benutzer"})
            m_db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        m_ids.clear();
        pupil(QStringLiteral("Albers"), QStringLiteral("5a"), true);
        pupil(QStringLiteral("Bauer"), QStringLiteral("5a"), false);
        pupil(QStringLiteral("Cramer"), QStringLiteral("5a"), true);
        pupil(QStringLiteral("Dietz"), QStringLiteral("<AB>"), false);
        pupil(QStringLiteral("Ebert"), QStringLiteral("<AB>"), false);
        pupil(QStringLiteral("Fuchs"), QStringLiteral("<AB>"), QVariant());
        pupil(QStringLiteral("Graf"), QStringLiteral("6b"), true);
        pupil(QStringLiteral("Hahn"), QStringLiteral("6b"), QVariant());
        m_title = kxrows::title(QStringLiteral("Mathematik 5"))
                      .set({"ANZ_Bestand", "ANZ_Ausleihe"}, {3, 2})
                      .insert(m_db);
        auto copy = [&](const QString &status, const QVariant &pupil, const QString &zustand) {
            return kxrows::copy(m_title, status)
                .set(
                    {"BenutzerID", "Zustand", "Abgangsdatum"},
                    {pupil, zustand, status == QLatin1String("A") ? QVariant(QDate(2024, 6, 1)) : QVariant()})
                .insert(m_db);
        };
        m_lentA = copy(QStringLiteral("L"), m_ids.value(QStringLiteral("Albers")), QStringLiteral("B"));
        m_claimB = copy(QStringLiteral("A"), m_ids.value(QStringLiteral("Bauer")), QStringLiteral("V"));
        m_lentD = copy(QStringLiteral("L"), m_ids.value(QStringLiteral("Dietz")), QStringLiteral("B"));
        m_claimE = copy(QStringLiteral("A"), m_ids.value(QStringLiteral("Ebert")), QStringLiteral("V"));
        m_free = copy(QStringLiteral("V"), QVariant(), QStringLiteral("B"));
        for (const QString &name :
             {QStringLiteral("Albers"), QStringLiteral("Cramer"), QStringLiteral("Graf")})
            kxrows::logRow(QStringLiteral("A")).set("BenutzerID", m_ids.value(name)).insert(m_db);
        kxrows::booking(m_ids.value(QStringLiteral("Cramer")), QStringLiteral("E"), Money::fromCents(500),
                        kToday)
            .insert(m_db);
    }

    // A pupil who holds a copy, or whose only copy is a replacement claim, is refused; one
    // without copies goes with his lending log, his bookings stay.
    void currentPupil()
    {
        const int albers = m_ids.value(QStringLiteral("Albers"));
        TQVLoeschErgebnis r = TQVSchuelerLoeschen::Schueler(m_db, albers);
        QCOMPARE(r.outcome, TQVLoeschErgebnis::Refused);
        QCOMPARE(r.exemplare, qint64(1));
        QCOMPARE(TQVSchuelerLoeschen::Schueler(m_db, m_ids.value(QStringLiteral("Bauer"))).outcome,
                 TQVLoeschErgebnis::Refused);
        const int cramer = m_ids.value(QStringLiteral("Cramer"));
        r = TQVSchuelerLoeschen::Schueler(m_db, cramer);
        QCOMPARE(r.outcome, TQVLoeschErgebnis::Done);
        QCOMPARE(r.geloescht, qint64(1));
        QVERIFY(!pupils().contains(QStringLiteral("Cramer")));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE BenutzerID=:id"),
                       {{QStringLiteral("id"), cramer}})
                     .toInt(),
                 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID=:id"),
                       {{QStringLiteral("id"), cramer}})
                     .toInt(),
                 1);
        QCOMPARE(TQVSchuelerLoeschen::Schueler(m_db, cramer).outcome, TQVLoeschErgebnis::NotFound);
        QCOMPARE(pupils().size(), 7);
    }

    // A class: its pupils go; their lent copies are retired and, like the claims, released; no
    // copy keeps a pupil who does not exist; their log goes, bookings stay; the title counted.
    void wholeClass()
    {
        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::Klasse(m_db, QStringLiteral("5a"), kToday);
        QVERIFY(r.done());
        QCOMPARE(r.geloescht, qint64(3));
        QCOMPARE(pupils(),
                 (QStringList{QStringLiteral("Dietz"), QStringLiteral("Ebert"), QStringLiteral("Fuchs"),
                              QStringLiteral("Graf"), QStringLiteral("Hahn")}));
        QCOMPARE(copy(m_lentA), QStringLiteral("A S - 2025-07-18"));
        QCOMPARE(copy(m_claimB), QStringLiteral("A V - 2024-06-01"));
        QCOMPARE(copy(m_lentD), QStringLiteral("L B %1 -").arg(m_ids.value(QStringLiteral("Dietz"))));
        QCOMPARE(copy(m_free), QStringLiteral("V B - -"));
        QCOMPARE(value(QStringLiteral(
                           "SELECT COUNT(*) FROM Bestand s WHERE s.BenutzerID IS NOT NULL AND NOT EXISTS "
                           "(SELECT 1 FROM Benutzer b WHERE b.ID = s.BenutzerID)"))
                     .toInt(),
                 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Konto")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand || '/' || ANZ_Ausleihe FROM Titel")).toString(),
                 QStringLiteral("2/1"));
        // the leavers as a class; an empty class deletes nothing
        QCOMPARE(TQVSchuelerLoeschen::Klasse(m_db, QStringLiteral("<AB>"), kToday).geloescht, qint64(3));
        QCOMPARE(copy(m_lentD), QStringLiteral("A S - 2025-07-18"));
        QCOMPARE(copy(m_claimE), QStringLiteral("A V - 2024-06-01"));
        QCOMPARE(TQVSchuelerLoeschen::Klasse(m_db, QString(), kToday).geloescht, qint64(0));
        QCOMPARE(pupils(), (QStringList{QStringLiteral("Graf"), QStringLiteral("Hahn")}));
    }

    // Deleting a class reads its pupils through the index led by the class and their copies,
    // log rows and pre-orders through theirs: no table is read whole, so one class costs the
    // same in a school of any size.
    void wholeClassReadsNoTableWhole()
    {
        const QMap<QString, qint64> before = tableOrderReads();
        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::Klasse(m_db, QStringLiteral("5a"), kToday);
        QVERIFY(r.done());
        QCOMPARE(r.geloescht, qint64(3));
        const QMap<QString, qint64> after = tableOrderReads();
        QStringList scanned;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (it.value() > before.value(it.key()))
                scanned << it.key() + u'=' + QString::number(it.value() - before.value(it.key()));
        QVERIFY2(scanned.isEmpty(), qPrintable(scanned.join(u' ')));
    }

    // Non-participants: not ticked or never set, except pupils with copies, who are counted.
    void nonParticipants()
    {
        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::Nichtteilnehmer(m_db);
        QVERIFY(r.done());
        QCOMPARE(pupils(),
                 (QStringList{QStringLiteral("Albers"), QStringLiteral("Bauer"), QStringLiteral("Cramer"),
                              QStringLiteral("Dietz"), QStringLiteral("Ebert"), QStringLiteral("Graf")}));
        QCOMPARE(r.geloescht, qint64(2));
        QCOMPARE(r.behalten, qint64(3));
        QCOMPARE(TQVSchuelerLoeschen::DoneText(r),
                 QStringLiteral("2 Schüler gelöscht.\n\n3 Schüler mit ausgeliehenen Lernmitteln oder "
                                "Ersatzansprüchen wurden nicht gelöscht."));
    }

    // Without lendings: every pupil to whom no copy is bound, although copies without a pupil
    // exist (a NOT IN over the copies' pupils would delete nobody).
    void withoutLendings()
    {
        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::OhneAusleihen(m_db);
        QVERIFY(r.done());
        QCOMPARE(r.geloescht, qint64(4));
        QCOMPARE(pupils(), (QStringList{QStringLiteral("Albers"), QStringLiteral("Bauer"),
                                        QStringLiteral("Dietz"), QStringLiteral("Ebert")}));
        QCOMPARE(TQVSchuelerLoeschen::DoneText(r), QStringLiteral("4 Schüler gelöscht."));
    }

    // Every deletion takes the lending log of the pupils it deletes, and only theirs: no log
    // row is left of a pupil who no longer exists, the kept pupils keep all of theirs.
    void logRowsGoWithTheirPupils_data()
    {
        QTest::addColumn<int>("deletion");
        QTest::addColumn<qint64>("deleted");
        QTest::newRow("current pupil") << 0 << qint64(1);
        QTest::newRow("class") << 1 << qint64(3);
        QTest::newRow("non-participants") << 2 << qint64(2);
        QTest::newRow("without lendings") << 3 << qint64(4);
    }
    void logRowsGoWithTheirPupils()
    {
        QFETCH(int, deletion);
        QFETCH(qint64, deleted);
        for (int id : std::as_const(m_ids))
            kxrows::logRow(QStringLiteral("R")).set("BenutzerID", id).insert(m_db);
        kxrows::logRow(QStringLiteral("Z")).insert(m_db); // a stock addition, of no pupil
        for (int id : std::as_const(m_ids))
            m_db.execute(QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art, Datum) "
                                        "VALUES (2026, :PID, :TID, 1, DATE '2026-11-09')"),
                         {{QStringLiteral("PID"), id}, {QStringLiteral("TID"), m_title}});
        // the pre-orders by their pupil's name; "weg <ID>" for a pupil who does not exist
        auto preOrdersOf = [this] {
            QMap<QString, int> rows;
            FbQuery q(m_db, QStringLiteral("SELECT k, COUNT(*) FROM (SELECT COALESCE(b.Name, 'weg ' || v.PID) "
                                           "AS k FROM Vorbestellungen v LEFT JOIN Benutzer b ON b.ID = v.PID) "
                                           "GROUP BY k"));
            q.open();
            for (; !q.eof(); q.next())
                rows.insert(q.field(0).asString(), q.field(1).asInt());
            return rows;
        };
        QMap<QString, int> expectedPreOrders = preOrdersOf();
        auto logOf = [this] {
            QMap<QString, int> rows;
            // by the pupil's name; "weg <ID>" for a pupil who does not exist
            FbQuery q(
                m_db,
                QStringLiteral(
                    "SELECT k, COUNT(*) FROM (SELECT CASE WHEN b.ID IS NOT NULL THEN b.Name "
                    "WHEN a.BenutzerID IS NULL THEN '(kein Schüler)' ELSE 'weg ' || a.BenutzerID END AS k "
                    "FROM Ausleihe a LEFT JOIN Benutzer b ON b.ID = a.BenutzerID) GROUP BY k"));
            q.open();
            for (; !q.eof(); q.next())
                rows.insert(q.field(0).asString(), q.field(1).asInt());
            return rows;
        };
        QMap<QString, int> expected = logOf();
        TQVLoeschErgebnis r;
        switch (deletion) {
        case 0:
            r = TQVSchuelerLoeschen::Schueler(m_db, m_ids.value(QStringLiteral("Cramer")));
            break;
        case 1:
            r = TQVSchuelerLoeschen::Klasse(m_db, QStringLiteral("5a"), kToday);
            break;
        case 2:
            r = TQVSchuelerLoeschen::Nichtteilnehmer(m_db);
            break;
        default:
            r = TQVSchuelerLoeschen::OhneAusleihen(m_db);
            break;
        }
        QVERIFY(r.done());
        QCOMPARE(r.geloescht, deleted);
        const QStringList kept = pupils();
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
            if (!kept.contains(it.key())) {
                expected.remove(it.key());
                expectedPreOrders.remove(it.key());
            }
        }
        QCOMPARE(logOf(), expected);
        QCOMPARE(preOrdersOf(), expectedPreOrders);
        QCOMPARE(int(kept.size()), 8 - int(deleted));
    }

    // A failing delete in the middle of a class deletion changes nothing at all.
    void failureDeletesNothing()
    {
        m_db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_DEL 'Schüler gesperrt'"));
        m_db.execute(QStringLiteral("CREATE TRIGGER KX_TEST_DEL FOR BENUTZER BEFORE DELETE AS BEGIN "
                                    "IF (OLD.NAME = 'Cramer') THEN EXCEPTION KX_TEST_DEL; END"));
        const TQVLoeschErgebnis r = TQVSchuelerLoeschen::Klasse(m_db, QStringLiteral("5a"), kToday);
        m_db.execute(QStringLiteral("DROP TRIGGER KX_TEST_DEL"));
        m_db.execute(QStringLiteral("DROP EXCEPTION KX_TEST_DEL"));
        QCOMPARE(r.outcome, TQVLoeschErgebnis::Failed);
        QVERIFY(r.error);
        QCOMPARE(pupils().size(), 8);
        QCOMPARE(copy(m_lentA), QStringLiteral("L B %1 -").arg(m_ids.value(QStringLiteral("Albers"))));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Ausleihe")).toInt(), 3);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand || '/' || ANZ_Ausleihe FROM Titel")).toString(),
                 QStringLiteral("3/2"));
    }
};

QTEST_GUILESS_MAIN(TestSchuelerLoeschen)
#include "tst_schuelerloeschen.moc"
