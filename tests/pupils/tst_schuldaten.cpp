// The rules of the school data dialog: the head of school split and joined, the school years
// offered, the dates of the current half-year, and the school year's dates in the school's
// ini file.

#include "pupils/schuldaten.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

class TestSchuldaten : public QObject
{
    Q_OBJECT

private slots:
    void headOfSchool_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("anrede");
        QTest::addColumn<QString>("name");
        QTest::newRow("Frau") << "Frau Dr. Muster"
                              << "Frau"
                              << "Dr. Muster";
        QTest::newRow("Herr") << "Herr Meier"
                              << "Herr"
                              << "Meier";
        QTest::newRow("none") << "Dr. Muster"
                              << ""
                              << "Dr. Muster";
        QTest::newRow("Frauke") << "Frauke Lind"
                                << ""
                                << "Frauke Lind";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    // Split and joined again gives the stored text: no leading blank without a salutation.
    void headOfSchool()
    {
        QFETCH(QString, stored);
        QFETCH(QString, anrede);
        QFETCH(QString, name);
        QString a, n;
        TQVSchuldatenRules::LeitungTeilen(stored, &a, &n);
        QCOMPARE(a, anrede);
        QCOMPARE(n, name);
        QCOMPARE(TQVSchuldatenRules::LeitungVerbinden(a, n), stored);
    }

    // From 1999/2000 to four years ahead, like the options dialog; a year outside is kept.
    void schoolYears()
    {
        const QStringList years =
            TQVSchuldatenRules::Schuljahre(QStringLiteral("2025/2026"), QDate(2025, 9, 1));
        QCOMPARE(years.first(), QStringLiteral("1999/2000"));
        QCOMPARE(years.last(), QStringLiteral("2029/2030"));
        QCOMPARE(years.size(), 31);
        QCOMPARE(TQVSchuldatenRules::Schuljahre(QStringLiteral("2041/2042"), QDate(2025, 9, 1)).last(),
                 QStringLiteral("2041/2042"));
        QCOMPARE(TQVSchuldatenRules::Termine().size(), 12);
        QCOMPARE(TQVSchuldatenRules::Bundeslaender().size(), 17);
    }

    void halfYearDates()
    {
        TQVSchule s;
        s.DatZeugnisAusgabeHJ1 = QDate(2026, 1, 30);
        s.DatZeugnisAusgabeHJ2 = QDate(2026, 7, 1);
        s.DatErsterSchultagHJ2 = QDate(2026, 2, 2);
        s.Halbjahr = 2;
        TQVSchuldatenRules::HalbjahrDaten(s);
        QCOMPARE(s.DatZeugnisausgabe, QDate(2026, 7, 1));
        QCOMPARE(s.DatErsterSchultagHJ, QDate(2026, 2, 2));
        s.Halbjahr = 1;
        s.DatZeugnisAusgabeHJ1 = QDate();
        TQVSchuldatenRules::HalbjahrDaten(s);
        QVERIFY(!s.DatZeugnisausgabe.isValid());
    }

    // The dates of each school year are kept apart; a year never saved has none.
    void datesPerSchoolYear()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Schule/schule.ini"));
        TQVSchule s;
        s.Schuljahr = QStringLiteral("2025/2026");
        s.DatEinschulung = QDate(2025, 8, 16);
        s.DatSLEAusgabe = QDate(2026, 6, 19);
        QVERIFY(TQVSchuldatenRules::TermineSpeichern(s, file));
        s.Schuljahr = QStringLiteral("2026/2027");
        s.DatEinschulung = QDate(2026, 8, 15);
        s.DatSLEAusgabe = QDate();
        QVERIFY(TQVSchuldatenRules::TermineSpeichern(s, file));

        TQVSchule read;
        TQVSchuldatenRules::TermineLaden(read, QStringLiteral("2025/2026"), file);
        QCOMPARE(read.DatEinschulung, QDate(2025, 8, 16));
        QCOMPARE(read.DatSLEAusgabe, QDate(2026, 6, 19));
        TQVSchuldatenRules::TermineLaden(read, QStringLiteral("2026/2027"), file);
        QCOMPARE(read.DatEinschulung, QDate(2026, 8, 15));
        QVERIFY(!read.DatSLEAusgabe.isValid());
        TQVSchuldatenRules::TermineLaden(read, QStringLiteral("2019/2020"), file);
        QVERIFY(!read.DatEinschulung.isValid());
        QVERIFY(!TQVSchuldatenRules::TermineSpeichern(s, QString()));
    }
};

QTEST_GUILESS_MAIN(TestSchuldaten)
#include "tst_schuldaten.moc"
