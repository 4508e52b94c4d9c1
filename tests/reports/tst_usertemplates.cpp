// User templates and letter runs: the letter statement is chosen by the template's file name
// (never its folder), the dunning letter and the overdue list share one rule (a title without
// lending duration never makes a copy overdue, a passed fixed return date always does), the
// letter statements run on Firebird, and copy labels leave retired copies out.

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "reports/catalog_lending.h"
#include "reports/usertemplates.h"
#include "support_reportdb.h"
#include "support_rows.h"

#include <QtTest/QTest>

namespace {

QStringList Rows(kx::db::FbConnection &db, const TQVPrintStatement &st, const QString &field)
{
    kx::db::FbQuery q(db);
    st.ApplyTo(q);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(field).asString();
    return out;
}

} // namespace


class TestUserTemplates : public QObject
{
    Q_OBJECT

    std::unique_ptr<kx::db::FbConnection> m_db;

private:
    void fill()
    {
        m_db = kxreporttest::CreateSchool(QStringLiteral("usertemplates"));
        kx::db::FbConnection &db = *m_db;
        // a title without lending duration; pupil 62 holds a copy of it since 2020, pupil 42 one
        // whose fixed return date has passed; copy 818 is retired and still bound to pupil 17
        kxrows::title(QStringLiteral("Atlas"))
            .id(9)
            .set({"Systematikgruppe", "Leihdauer", "Beschaffungsart"}, {"EK", 0, "A"})
            .insert(db);
        kxrows::pupil(QStringLiteral("Lang"))
            .id(62)
            .set({"Vorname", "Klasse", "LMA_Zahlbetrag"}, {"Lea", "6b", 100})
            .insert(db);
        const QStringList copyColumns = {"BenutzerID", "Ausleihdatum", "GRDatum"};
        kxrows::copy(9, QStringLiteral("L")).id(900).set(copyColumns, {62, QDate(2020, 1, 1)}).insert(db);
        kxrows::copy(9, QStringLiteral("L"))
            .id(901)
            .set(copyColumns, {42, QDate(2024, 8, 1), QDate(2024, 12, 20)})
            .insert(db);
        kxrows::copy(1, QStringLiteral("A")).id(818).set(copyColumns, {17, QDate(2023, 8, 1)}).insert(db);
    }

private slots:
    void initTestCase()
    {
        try {
            fill();
        } catch (const kx::db::FbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void cleanupTestCase() { m_db.reset(); }

    void letterKindByFileName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TQVBriefArt>("kind");
        using A = TQVBriefArt;
        QTest::newRow("dunning") << "Lernmittel-Rückgabe Mahnung.tbv" << A::Mahnung;
        QTest::newRow("replacement") << "Lernmittel-Ersatz 1.tbv" << A::Ersatz;
        QTest::newRow("fee notice") << "Lernmittelausleihe Gebührenbescheid.tbv" << A::Gebuehrenbescheid;
        QTest::newRow("transfer") << "Überweisung 2026.tbv" << A::Gebuehrenbescheid;
        QTest::newRow("title list") << "Lernmittelliste Eltern.tbv" << A::Lernmittelliste;
        QTest::newRow("general reminder is no dunning") << "Lernmittelausleihe Mahnung.tbv" << A::Allgemein;
        QTest::newRow("folder name does not count")
            << "/schulen/Lernmittelliste/Briefe und Drucksachen/Allgemeiner Elternbrief.tbv" << A::Allgemein;
        QTest::newRow("windows folder does not count")
            << "C:\\Lernmittel-Ersatz\\Briefe und Drucksachen\\Allgemeiner Elternbrief.TBV" << A::Allgemein;
        QTest::newRow("not a letter") << "Telefonliste.fr3" << A::Keine;
    }
    void letterKindByFileName()
    {
        QFETCH(QString, file);
        QFETCH(TQVBriefArt, kind);
        QCOMPARE(BriefArtFromFileName(file), kind);
    }

    // The dunning letter and the overdue list agree on who is late.
    void overdueRuleSharedByListAndLetter()
    {
        const QDate today(2025, 1, 10);
        TQVPrintScope all;
        const QStringList copies = Rows(*m_db, VerspaeteteRueckgabenStatement(all, today), QStringLiteral("ID"));
        QVERIFY2(copies.contains(QStringLiteral("901")), qPrintable(copies.join(u',')));
        QVERIFY2(!copies.contains(QStringLiteral("900")), qPrintable(copies.join(u',')));
        const QStringList pupils = Rows(*m_db, BriefStatement(TQVBriefArt::Mahnung, all, today), QStringLiteral("ID"));
        QVERIFY2(pupils.contains(QStringLiteral("42")), qPrintable(pupils.join(u',')));
        QVERIFY2(!pupils.contains(QStringLiteral("62")), qPrintable(pupils.join(u',')));
        // one row per pupil, also with several late copies
        QCOMPARE(pupils.size(), QSet<QString>(pupils.begin(), pupils.end()).size());
    }

    void letterStatementsRun()
    {
        TQVPrintScope all;
        QCOMPARE(Rows(*m_db, BriefStatement(TQVBriefArt::Ersatz, all, QDate(2025, 1, 10)), QStringLiteral("ID")),
                 QStringList({"17"}));
        // the title-list letter: pupils with a package; "<AB>" compared NULL-safely
        QCOMPARE(Rows(*m_db, BriefStatement(TQVBriefArt::Lernmittelliste, all, QDate()), QStringLiteral("ID")),
                 QStringList({"17"}));
        TQVPrintScope klasse;
        klasse.kind = TQVPrintScope::Kind::Class;
        klasse.klasse = QStringLiteral("5'c");
        QCOMPARE(Rows(*m_db, BriefStatement(TQVBriefArt::Gebuehrenbescheid, klasse, QDate()), QStringLiteral("ID")),
                 QStringList({"51"}));
    }

    // Copy labels: a range prints the copies that are not retired; single numbers win.
    void copyLabels()
    {
        const TQVReportLendingValues lending = kxreporttest::SchoolLending();
        QCOMPARE(Rows(*m_db, CopyLabelStatement(-1, 815, 820, QString(), lending), QStringLiteral("ID")),
                 QStringList({"815", "816", "817", "820"}));
        QCOMPARE(Rows(*m_db, CopyLabelStatement(-1, 815, 820, QStringLiteral("818,x,816"), lending), QStringLiteral("ID")),
                 QStringList({"816"}));
        const QStringList codes = Rows(*m_db, CopyLabelStatement(1, -1, -1, QString(), lending), QStringLiteral("BarcodeLM"));
        QVERIFY2(!codes.isEmpty() && codes.first().startsWith(QStringLiteral("407")), qPrintable(codes.join(u',')));
    }
};

QTEST_MAIN(TestUserTemplates)
#include "tst_usertemplates.moc"
