// The year-end promotion's rules: the grade of a class name, the proposals and their order, and
// runs on a real school database (higher grades first, leavers first, the marked pupils,
// pupils "nicht versetzt", rows left out, a failure that changes nothing).

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/versetzung.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtTest/QTest>

using namespace kx::db;

namespace {

const QDate kLeaving(2025, 7, 16);

TQVVersetzungZeile Row(const QString &klasse, const QString &neu, const QString &stufe, bool vs, bool ab,
                       const QString &schulform = QStringLiteral("GY"), const QString &lehrer = QString())
{
    TQVVersetzungZeile z;
    z.klasse = klasse;
    z.neueKlasse = neu;
    z.stufe = stufe;
    z.schulform = schulform;
    z.klassenlehrer = lehrer;
    z.mitHaken = true;
    z.vs = vs;
    z.ab = ab;
    return z;
}

} // namespace

class TestVersetzung : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    // "Klasse/Stufe/Schulform/Klassenlehrer/NV" of a pupil ("-" for NULL).
    QString pupilRow(int id)
    {
        FbQuery q(m_db, QStringLiteral(
                            "SELECT Klasse, Stufe, Schulform, Klassenlehrer, NV FROM Benutzer WHERE ID=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.open();
        QStringList parts;
        for (int i = 0; i < 5; ++i)
            parts << (q.field(i).isNull() ? QStringLiteral("-") : q.field(i).asString());
        return parts.join(u'/');
    }

    // Pupil rows the connection has read so far: in table order and through an index.
    QPair<qint64, qint64> pupilReads()
    {
        FbQuery q(m_db,
                  QStringLiteral(
                      "SELECT r.MON$RECORD_SEQ_READS, r.MON$RECORD_IDX_READS FROM MON$TABLE_STATS t"
                      " JOIN MON$ATTACHMENTS a ON a.MON$STAT_ID = t.MON$STAT_ID"
                      " JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID"
                      " WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND t.MON$TABLE_NAME = 'BENUTZER'"));
        q.open();
        return q.eof() ? qMakePair(qint64(0), qint64(0))
                       : qMakePair(q.field(0).asInt64(), q.field(1).asInt64());
    }

    int pupil(const QString &name, const QString &klasse, int stufe, bool nv = false, bool m = false)
    {
        return kxrows::pupil(name)
            .set({"Klasse", "Stufe", "Schulform", "Klassenlehrer", "NV", "M"},
                 {klasse, stufe, "GY", "Frau Alt", nv, m})
            .insert(m_db);
    }

private slots:
    void initTestCase() { kxschooltest::createSchool(m_db, QStringLiteral("versetzung")); }

    void init() { m_db.execute(QStringLiteral("DELETE FROM Benutzer")); }

    void gradeOfAClass_data()
    {
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<int>("stufe");
        QTest::newRow("10a") << "10a" << 10;
        QTest::newRow("5b") << "5b" << 5;
        QTest::newRow("13") << "13" << 13;
        QTest::newRow("Q1") << "Q1" << 0;
        QTest::newRow("E-Phase") << "E-Phase" << 0;
        QTest::newRow("05c") << "05c" << 5;
        QTest::newRow("empty") << "" << 0;
    }
    void gradeOfAClass()
    {
        QFETCH(QString, klasse);
        QFETCH(int, stufe);
        QCOMPARE(TQVVersetzungRules::KlasseToStufe(klasse), stufe);
    }

    // Proposals: every occurrence of the grade's digits moves up, grade 13 gets none, names
    // without a leading number keep their name and get grade 1, each class keeps the school
    // form of its pupils (none where they have none); sorted by the new grade, the row "<M>"
    // last. Nothing is proposed as changed.
    void proposals()
    {
        const QList<TQVVersetzungZeile> rows = TQVVersetzungRules::Vorschlaege(
            {QStringLiteral("10b"), QStringLiteral("5a"), QStringLiteral("13"), QStringLiteral("6a"),
             QStringLiteral("Q1"), QStringLiteral("1a1")},
            {{QStringLiteral("10b"), QStringLiteral("GY")},
             {QStringLiteral("5a"), QStringLiteral("RS")},
             {QStringLiteral("6a"), QStringLiteral("GE")},
             {QStringLiteral("13"), QStringLiteral("GY")},
             {QStringLiteral("1a1"), QStringLiteral("GS")}});
        QStringList shown;
        for (const TQVVersetzungZeile &z : rows) {
            shown << z.klasse + u'>' + z.neueKlasse + u'/' + z.stufe + u'/' + z.schulform +
                         (z.mitHaken ? QStringLiteral("/x") : QString());
            QVERIFY(!z.schulformGeaendert());
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("13>//"), QStringLiteral("Q1>Q1/1//x"),
                                     QStringLiteral("1a1>2a2/2/GS/x"), QStringLiteral("5a>6a/6/RS/x"),
                                     QStringLiteral("6a>7a/7/GE/x"), QStringLiteral("10b>11b/11/GY/x"),
                                     QStringLiteral("<M>>///x")}));
        QVERIFY(rows.last().istMarkiert());
    }

    // The school form of a class is the one most of its pupils have; pupils without one are
    // not counted, equally frequent ones go by the alphabet; classes whose pupils have none,
    // and the leavers, have none.
    void schoolFormsOfClasses()
    {
        auto add = [this](const char *name, const char *klasse, const QVariant &schulform) {
            kxrows::pupil(QString::fromUtf8(name))
                .set({"Klasse", "Schulform"}, {QString::fromUtf8(klasse), schulform})
                .insert(m_db);
        };
        add("Albers", "7a", QStringLiteral("GE"));
        add("Bauer", "7a", QStringLiteral("GY"));
        add("Cramer", "7a", QStringLiteral("GE"));
        add("Dietz", "7a", QVariant());
        add("Ebert", "7a", QVariant());
        add("Fuchs", "7a", QVariant());
        add("Graf", "8b", QStringLiteral("RS"));
        add("Hahn", "8b", QStringLiteral("GY"));
        add("Iske", "9c", QVariant());
        add("Jahn", "<AB>", QStringLiteral("GE"));
        const QHash<QString, QString> forms = TQVVersetzungRules::SchulformenDerKlassen(m_db);
        QCOMPARE(forms, (QHash<QString, QString>{{QStringLiteral("7a"), QStringLiteral("GE")},
                                                 {QStringLiteral("8b"), QStringLiteral("GY")}}));
    }

    // A school form the user left as proposed is not written: in a class of several school
    // forms every pupil keeps his own. One the user changed goes to every pupil of the class.
    void schoolFormWrittenOnlyWhereChanged()
    {
        auto add = [this](const char *name, const char *klasse, const char *schulform) {
            return kxrows::pupil(QString::fromUtf8(name))
                .set({"Klasse", "Stufe", "Schulform"},
                     {QString::fromUtf8(klasse), 7, QString::fromUtf8(schulform)})
                .insert(m_db);
        };
        const int ge1 = add("Albers", "7a", "GE");
        const int ge2 = add("Bauer", "7a", "GE");
        const int gy = add("Cramer", "7a", "GY");
        const int rs = add("Dietz", "7b", "RS");
        QList<TQVVersetzungZeile> rows = TQVVersetzungRules::Vorschlaege(
            {QStringLiteral("7a"), QStringLiteral("7b")}, TQVVersetzungRules::SchulformenDerKlassen(m_db));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).schulform, QStringLiteral("GE"));
        rows[0].vs = true;
        rows[1].vs = true;
        rows[1].schulform = QStringLiteral("GY"); // changed by the user
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        QVERIFY(r.ok);
        QCOMPARE(pupilRow(ge1), QStringLiteral("8a/8/GE/-/false"));
        QCOMPARE(pupilRow(ge2), QStringLiteral("8a/8/GE/-/false"));
        QCOMPARE(pupilRow(gy), QStringLiteral("8a/8/GY/-/false"));
        QCOMPARE(pupilRow(rs), QStringLiteral("8b/8/GY/-/false"));
    }

    // 5a -> 6a and 6a -> 7a in one run: the pupils of 6a move first, so the classes stay apart,
    // whatever the order of the rows; teacher and school form follow; "nicht versetzt" stays.
    void higherGradesMoveFirst()
    {
        const int a = pupil(QStringLiteral("Albers"), QStringLiteral("5a"), 5);
        const int b = pupil(QStringLiteral("Bauer"), QStringLiteral("6a"), 6);
        const int nv = pupil(QStringLiteral("Cramer"), QStringLiteral("5a"), 5, true);
        const QList<TQVVersetzungZeile> rows{
            Row(QStringLiteral("5a"), QStringLiteral("6a"), QStringLiteral("6"), true, false,
                QStringLiteral("RS"), QStringLiteral("Herr Neu")),
            Row(QStringLiteral("6a"), QStringLiteral("7a"), QStringLiteral("7"), true, false)};
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        QVERIFY(r.ok);
        QCOMPARE(pupilRow(a), QStringLiteral("6a/6/RS/Herr Neu/false"));
        QCOMPARE(pupilRow(b), QStringLiteral("7a/7/GY/-/false"));
        QCOMPARE(pupilRow(nv), QStringLiteral("5a/5/GY/Frau Alt/true"));
        QCOMPARE(r.versetzt, qint64(2));
        QCOMPARE(r.zeilen, (QStringList{QStringLiteral("Klasse 6a  versetzt nach  7a / 7 / GY / "),
                                        QStringLiteral("Klasse 5a  versetzt nach  6a / 6 / RS / Herr Neu")}));
    }

    // Leavers first: a class ticked for both leaves; the marked pupils of any class leave;
    // a row without a new class is left out; the new class "AB" means leaving too.
    void leaversAndMarkedPupils()
    {
        const int a = pupil(QStringLiteral("Albers"), QStringLiteral("10a"), 10);
        const int b = pupil(QStringLiteral("Bauer"), QStringLiteral("7b"), 7, false, true);
        const int c = pupil(QStringLiteral("Cramer"), QStringLiteral("8c"), 8);
        const int d = pupil(QStringLiteral("Dietz"), QStringLiteral("9a"), 9);
        const int nv = pupil(QStringLiteral("Ebert"), QStringLiteral("10a"), 10, true);
        const int old = pupil(QStringLiteral("Fuchs"), QStringLiteral("<AB>"), 0, false, true);
        TQVVersetzungZeile marked =
            Row(TQVVersetzungRules::MarkierteText(), QString(), QString(), false, true);
        const QList<TQVVersetzungZeile> rows{
            Row(QStringLiteral("8c"), QString(), QStringLiteral("9"), true, false),
            Row(QStringLiteral("9a"), QStringLiteral("ab"), QStringLiteral("10"), true, false),
            Row(QStringLiteral("10a"), QStringLiteral("11a"), QStringLiteral("11"), true, true), marked};
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        QVERIFY(r.ok);
        QCOMPARE(pupilRow(a), QStringLiteral("<AB>/-/GY/Frau Alt/false"));
        QCOMPARE(pupilRow(b), QStringLiteral("<AB>/-/GY/Frau Alt/false"));
        QCOMPARE(pupilRow(c), QStringLiteral("8c/8/GY/Frau Alt/false"));
        QCOMPARE(pupilRow(d), QStringLiteral("<AB>/-/GY/Frau Alt/false"));
        QCOMPARE(pupilRow(nv), QStringLiteral("10a/10/GY/Frau Alt/true"));
        QCOMPARE(m_db.selectValue(QStringLiteral("SELECT Abgangdatum FROM Benutzer WHERE ID=:id"),
                                  {{QStringLiteral("id"), old}}),
                 QVariant());
        QCOMPARE(r.abgaenger, qint64(3));
        QCOMPARE(r.versetzt, qint64(0));
        // the leavers from the last row up, then the promotions (10a finds nobody left)
        QCOMPARE(r.zeilen, (QStringList{QStringLiteral("Klasse 10a  Abgang am 16.07.2025"),
                                        QStringLiteral("Klasse <M>  Abgang am 16.07.2025"),
                                        QStringLiteral("Klasse 10a  versetzt nach  11a / 11 / GY / "),
                                        QStringLiteral("Klasse 9a  Abgang am 16.07.2025")}));
    }

    // The marked pupils promoted to a typed class, keeping their school form when none was
    // typed; a row without a tick changes nothing.
    void markedPupilsPromoted()
    {
        const int a = pupil(QStringLiteral("Albers"), QStringLiteral("5a"), 5, false, true);
        const int b = pupil(QStringLiteral("Bauer"), QStringLiteral("5a"), 5);
        const QList<TQVVersetzungZeile> rows{
            Row(QStringLiteral("5a"), QStringLiteral("6a"), QStringLiteral("6"), false, false),
            Row(TQVVersetzungRules::MarkierteText(), QStringLiteral("Förder"), QStringLiteral("x"), true,
                false, QString())};
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        QVERIFY(r.ok);
        QCOMPARE(pupilRow(a), QStringLiteral("Förder/0/GY/-/false"));
        QCOMPARE(pupilRow(b), QStringLiteral("5a/5/GY/Frau Alt/false"));
    }

    // The promotion of a class finds its pupils through the index led by the class, with or
    // without a school form written (only the one row of the marked pupils reads every pupil).
    void promotionFindsTheClassThroughItsIndex_data()
    {
        QTest::addColumn<bool>("mitSchulform");
        QTest::newRow("keeping the school forms") << false;
        QTest::newRow("with a school form") << true;
    }
    void promotionFindsTheClassThroughItsIndex()
    {
        QFETCH(bool, mitSchulform);
        FbQuery q(m_db, TQVVersetzungRules::PromotionStatement(false, mitSchulform));
        const QString plan = q.plan();
        QVERIFY2(plan.contains(QLatin1String("INDEX (IX_BENUTZER_KLASSENNAME")), qPrintable(plan));
        QVERIFY2(!plan.contains(QLatin1String("NATURAL")), qPrintable(plan));
    }

    // A run reads the pupils of the rows it runs and no others: each class (leavers included)
    // through an index, never the whole table once per class; the result is the same.
    void runReadsTheTickedClassesOnly()
    {
        int all = 0;
        for (int stufe = 5; stufe <= 9; ++stufe)
            for (const char *buchstabe : {"a", "b", "c", "d"})
                for (int i = 0; i < 3; ++i, ++all)
                    pupil(QStringLiteral("Schüler%1").arg(all),
                          QString::number(stufe) + QLatin1String(buchstabe), stufe);
        const QList<TQVVersetzungZeile> rows{
            Row(QStringLiteral("7c"), QStringLiteral("8x"), QStringLiteral("8"), true, false),
            Row(QStringLiteral("8b"), QStringLiteral("9x"), QStringLiteral("9"), true, false,
                QStringLiteral("RS")),
            Row(QStringLiteral("9a"), QStringLiteral("10a"), QStringLiteral("10"), false, true)};
        const QPair<qint64, qint64> before = pupilReads();
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        const QPair<qint64, qint64> after = pupilReads();
        QVERIFY(r.ok);
        QCOMPARE(r.versetzt, qint64(6));
        QCOMPARE(r.abgaenger, qint64(3));
        QCOMPARE(after.first - before.first, qint64(0));
        QVERIFY2(after.second - before.second < all,
                 qPrintable(QString::number(after.second - before.second)));
        FbQuery q(m_db,
                  QStringLiteral("SELECT Klasse, COUNT(*) FROM Benutzer GROUP BY Klasse ORDER BY Klasse"));
        q.open();
        QStringList classes;
        for (; !q.eof(); q.next())
            classes << q.field(0).asString() + u'=' + q.field(1).asString();
        QCOMPARE(classes.join(u' '),
                 QStringLiteral("<AB>=3 5a=3 5b=3 5c=3 5d=3 6a=3 6b=3 6c=3 6d=3 7a=3 7b=3 "
                                "7d=3 8a=3 8c=3 8d=3 8x=3 9b=3 9c=3 9d=3 9x=3"));
    }

    // A statement that fails in the middle of the run leaves every pupil where he was.
    void failureChangesNothing()
    {
        const int a = pupil(QStringLiteral("Albers"), QStringLiteral("6a"), 6);
        const int b = pupil(QStringLiteral("Bauer"), QStringLiteral("5a"), 5);
        m_db.execute(QStringLiteral("CREATE EXCEPTION KX_TEST_VS 'Versetzung gesperrt'"));
        m_db.execute(QStringLiteral("CREATE TRIGGER KX_TEST_VS FOR BENUTZER BEFORE UPDATE AS BEGIN "
                                    "IF (NEW.NAME = 'Bauer') THEN EXCEPTION KX_TEST_VS; END"));
        const QList<TQVVersetzungZeile> rows{
            Row(QStringLiteral("5a"), QStringLiteral("6a"), QStringLiteral("6"), true, false),
            Row(QStringLiteral("6a"), QStringLiteral("7a"), QStringLiteral("7"), true, false)};
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(m_db, rows, kLeaving);
        m_db.execute(QStringLiteral("DROP TRIGGER KX_TEST_VS"));
        m_db.execute(QStringLiteral("DROP EXCEPTION KX_TEST_VS"));
        QVERIFY(!r.ok);
        QVERIFY(r.error);
        QVERIFY(r.zeilen.isEmpty());
        QCOMPARE(pupilRow(a), QStringLiteral("6a/6/GY/Frau Alt/false"));
        QCOMPARE(pupilRow(b), QStringLiteral("5a/5/GY/Frau Alt/false"));
    }
};

QTEST_GUILESS_MAIN(TestVersetzung)
#include "tst_versetzung.moc"
