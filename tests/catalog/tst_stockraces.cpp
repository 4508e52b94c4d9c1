// Two workstations on one school at the same moment, as two processes of the data module through
// a Firebird server: one retires copies of a title (one by one, and by range), the other receives
// deliveries of the same title on an order line. Round after round they meet on the same title;
// nothing may be lost: every retirement and every received copy is there, the title's counters
// and the line's received quantity are exact, and the database validates clean afterwards.

#include "catalog/orders.h"
#include "catalog/stockaddition.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "support_desks.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

using namespace kx::db;
using kxdesktest::Desk;

namespace {

const int kRounds = 60;
const QString kSchool = QStringLiteral("Zugangsrennen");
const QString kAlias = QStringLiteral("zugangsrennen");
const QString kServerPassword = QStringLiteral("Stock-Race-3");

FbConnection &db()
{
    return dmData->DataBase();
}

// "Z <title> <order> <count>": a delivery of count copies with automatic numbers, booked on
// the order -> the copies saved (or "0 | error").
QString receive(const QString &line)
{
    if (line.section(u' ', 0, 0) != QLatin1String("Z"))
        return QString(); // not ours
    const int tid = line.section(u' ', 1, 1).toInt();
    TQVBestandZugang z(dmData->DataBase(), *dmData->tbBestand, tid);
    TQVZugangInputs in;
    in.datum = QDate(2026, 8, 20);
    in.zustand = QStringLiteral("N");
    in.bestellNr = line.section(u' ', 2, 2);
    const TQVZugangResult r = z.AddAutomatic(line.section(u' ', 3, 3).toInt(), in);
    return r.error.isEmpty() ? QString::number(r.saved) : QStringLiteral("0 | ") + r.error;
}

} // namespace

class TestStockRaces : public QObject
{
    Q_OBJECT

    kxdesktest::RaceSchool m_school{kSchool, kAlias, kServerPassword};
    int m_series = 0;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY2(m_school.open(), qPrintable(m_school.error()));
    }

    // every committed change of both desks left a sound database
    void cleanupTestCase()
    {
        const QString errors = m_school.close();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void retireBesideReceipt()
    {
        const int series = ++m_series;
        const int tid = kxrows::title(QStringLiteral("Atlas %1").arg(series))
                            .set({"ANZ_Bestand", "ANZ_Ausleihe", "Kaufpreis"}, {0, 0, "20.00"})
                            .insert(db());
        // copies of the retiring desk: one alone per round, one by range every other round
        const int base = 100000 * series;
        for (int i = 0; i < 2 * kRounds; ++i)
            kxrows::copy(tid, QStringLiteral("V")).id(base + i).set(QStringLiteral("ANZ_Ausleihen"), 0).insert(db());
        // the counter far above them, so the deliveries' numbers never meet them
        db().setIdentityValue(QStringLiteral("Bestand"), base + 50000);
        QVERIFY(dmData->LermittelBestandTitelNeuBerechnen(tid));
        const TQVOrderResult order = TQVBestellung::NewOrder(db(), QDate(2026, 5, 1), 0);
        QVERIFY(order.ok);
        QVERIFY(TQVBestellung::AddLine(db(), order.orderID, TQVBestellung::LoadTitle(db(), tid), 1000).ok);

        Desk a, b;
        QString error;
        const kxdesktest::DeskTarget target = m_school.target(true);
        QVERIFY2(a.start(target, &error) && b.start(target, &error), qPrintable(error));
        for (int r = 0; r < kRounds; ++r) {
            const bool range = r % 2 == 1;
            const QString retire = range ? QStringLiteral("B %1 %2 %2").arg(tid).arg(base + kRounds + r)
                                         : QStringLiteral("R %1").arg(base + r);
            a.send(retire);
            b.send(QStringLiteral("Z %1 %2 2").arg(tid).arg(order.orderID));
            const QStringList answers{a.answer(), b.answer()};
            QVERIFY2(answers == QStringList({range ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("2")}),
                     qPrintable(QStringLiteral("round %1: %2").arg(r).arg(answers.join(QStringLiteral(" ; ")))));
        }
        QVERIFY2(a.finish(&error), qPrintable(error));
        QVERIFY2(b.finish(&error), qPrintable(error));

        const QVariantMap p{{QStringLiteral("t"), tid}};
        const int available = db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"), p).toInt();
        const int retired = db().selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='A'"), p).toInt();
        QCOMPARE(retired, kRounds);
        QCOMPARE(available, 2 * kRounds - kRounds + 2 * kRounds);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Bestand FROM Titel WHERE ID=:t"), p).toInt(), available);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=:t"), p).toInt(), 0);
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Anzahl_Eingang FROM LMBestelldaten WHERE Bestellung_ID=:o"),
                                  {{QStringLiteral("o"), order.orderID}})
                     .toInt(),
                 2 * kRounds);
    }
};

int main(int argc, char **argv)
{
    kxdesktest::SetDeskCommands(receive);
    if (kxdesktest::IsDeskCall(argc, argv))
        return kxdesktest::DeskMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestStockRaces test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stockraces.moc"
