// The label-sheet settings: their defaults, and their values kept in the open school database.

#include "support_reportdb.h"

#include "domain/qveinstellungen.h"
#include "reports/qvetiketten.h"

#include <QtTest/QTest>

class TestEtiketten : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        delete OptionsStore;
        OptionsStore = nullptr;
    }

    void defaultsWithoutDatabase()
    {
        TQVEtiketten e;
        e.ROben = 1; // LoadData without a database keeps what the object holds
        e.LoadData();
        e.SaveData(); // and SaveData writes nothing, without failing
        QCOMPARE(e.ROben, 1.0);
        const TQVEtiketten d;
        QCOMPARE(d.ROben, 210.0);
        QCOMPARE(d.RLinks, 100.0);
        QCOMPARE(d.Breite, 960.0);
        QCOMPARE(d.Hoehe, 423.0);
        QCOMPARE(d.Rahmen, false);
        QVERIFY(d.DataFile.isEmpty());
    }

    void valuesSurviveInTheSchoolDatabase()
    {
        auto db = kxreporttest::CreateSchool(QStringLiteral("etiketten"));
        OptionsStore = new TQVOptions();
        OptionsStore->DBOpenCheck = [] { return true; };
        OptionsStore->Setup([&db] { return db.get(); });

        TQVEtiketten fresh;
        fresh.LoadData(); // nothing stored yet: the defaults
        QCOMPARE(fresh.Breite, 960.0);

        TQVEtiketten e;
        e.ROben = 3.5;
        e.RLinks = 5.75;
        e.Breite = 970;
        e.Hoehe = 423.3;
        e.Rahmen = true;
        e.SaveData();

        TQVEtiketten read;
        read.LoadData();
        QCOMPARE(read.ROben, 3.5);
        QCOMPARE(read.RLinks, 5.75);
        QCOMPARE(read.Breite, 970.0);
        QCOMPARE(read.Hoehe, 423.3);
        QCOMPARE(read.Rahmen, true);
        QCOMPARE(OptionsStore->CountEinstellungenKategorie(TQVEtiketten::Kategorie()), 5);
    }
};

QTEST_GUILESS_MAIN(TestEtiketten)
#include "tst_etiketten.moc"
