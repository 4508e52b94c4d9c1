// The package picker on a real school: the packages in number order, the package it starts on,
// the titles of the current package (a title index row whose title is gone drops out), the
// hidden fee column without fee management, the result of OK and cancel, a school that cannot
// be read, and the two modes through the real window: choosing ("OK" / "Abbrechen", a double
// click chooses) and viewing, as the lending desk shows a pupil's package ("OK" hidden,
// "Abbrechen" captioned "Schließen").

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "lending/fLMPaketAuswahl.h"
#include "lending/lmpaketauswahl.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

using kxdmtest::Globals;

namespace {

kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

int addTitle(const QString &titel)
{
    return kxrows::title(titel).insert(db());
}

void addPackage(int nr, const QString &kz, const QList<int> &tids)
{
    db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, KPreis, LPreis) VALUES (:nr, :kz, 120, 40)"),
                 {{"nr", nr}, {"kz", kz}});
    for (int tid : tids)
        db().execute(QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (:nr, :tid, FALSE)"),
                     {{"nr", nr}, {"tid", tid}});
}

QStringList titles(const TQVLMPaketAuswahl &p)
{
    QStringList out;
    for (const TQVPaketTitelRow &t : p.titel)
        out << t.titel;
    return out;
}

} // namespace

class TestPackagePicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    TQVKornalis m_params;

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(QStringLiteral("Paketwahl")));
        const int deutsch = addTitle(QStringLiteral("Deutsch 7"));
        const int mathe = addTitle(QStringLiteral("Mathematik 7"));
        const int englisch = addTitle(QStringLiteral("Englisch 8"));
        // entered out of order; a title index row whose title no longer exists
        addPackage(8, QStringLiteral("Paket 8"), {englisch});
        addPackage(7, QStringLiteral("Paket 7"), {deutsch, mathe, 999999});
        addPackage(12, QStringLiteral("Oberstufe"), {});
    }
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }
    void init() { m_params.LMAEntgeltverwaltungAUS = false; }

    // The package it starts on, with that package's titles; OK gives its number.
    void startsOnThePresetPackage_data()
    {
        QTest::addColumn<int>("vorgabe");
        QTest::addColumn<int>("nr");
        QTest::addColumn<QStringList>("titel");
        const QStringList sieben{QStringLiteral("Deutsch 7"), QStringLiteral("Mathematik 7")};
        QTest::newRow("preset package") << 8 << 8 << QStringList{QStringLiteral("Englisch 8")};
        QTest::newRow("package without titles") << 12 << 12 << QStringList();
        QTest::newRow("no preset: the first by number") << -1 << 7 << sieben;
        QTest::newRow("unknown number: the first") << 3 << 7 << sieben;
    }
    void startsOnThePresetPackage()
    {
        QFETCH(int, vorgabe);
        QFETCH(int, nr);
        QFETCH(QStringList, titel);
        TQVLMPaketAuswahl p;
        QVERIFY(p.Open(&db(), vorgabe, false));
        QCOMPARE(p.pakete.size(), 3);
        QCOMPARE(p.pakete.at(0).nr, 7);
        QCOMPARE(p.pakete.at(2).nr, 12);
        QCOMPARE(p.Auswahl(), nr);
        QCOMPARE(titles(p), titel);
        QCOMPARE(p.Result(true), nr);
        QCOMPARE(p.Result(false), -1);
    }

    // Moving to another package reads its titles; nothing to choose gives -1 even on OK.
    void currentPackageAndResult()
    {
        TQVLMPaketAuswahl p;
        QVERIFY(p.Open(&db(), 7, false));
        p.SetCurrent(1);
        QCOMPARE(p.Auswahl(), 8);
        QCOMPARE(titles(p), QStringList{QStringLiteral("Englisch 8")});
        p.SetCurrent(5);
        QCOMPARE(p.Auswahl(), -1);
        QVERIFY(p.titel.isEmpty());
        QCOMPARE(p.Result(true), -1);
    }

    // No school to read from: the error the window shows, nothing to choose.
    void noSchoolNoPackages()
    {
        TQVLMPaketAuswahl p;
        QVERIFY(!p.Open(nullptr, 7, false));
        QCOMPARE(p.error, QStringLiteral("Fehler beim Öffnen der Lernmittelpakete"));
        QVERIFY(p.pakete.isEmpty());
        QCOMPARE(p.Result(true), -1);
    }

    // The real window in both modes: buttons, fee column, what closing returns.
    void windowModes_data()
    {
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<bool>("feeOff");
        QTest::addColumn<QString>("close"); // "ok", "cancel", "double click"
        QTest::addColumn<int>("result");
        QTest::newRow("choosing, OK") << false << false << "ok" << 8;
        QTest::newRow("choosing, double click") << false << false << "double click" << 12;
        QTest::newRow("choosing, cancelled") << false << false << "cancel" << -1;
        QTest::newRow("choosing, free of charge") << false << true << "ok" << 8;
        QTest::newRow("viewing, closed") << true << false << "cancel" << -1;
        QTest::newRow("viewing, free of charge") << true << true << "cancel" << -1;
    }
    void windowModes()
    {
        QFETCH(bool, viewOnly);
        QFETCH(bool, feeOff);
        QFETCH(QString, close);
        QFETCH(int, result);
        m_params.LMAEntgeltverwaltungAUS = feeOff;
        TfrmLMPaketAuswahl dlg;
        dlg.setViewOnly(viewOnly);
        bool checked = false;
        QTimer::singleShot(0, &dlg, [&] {
            // a failed check must not leave the window open
            const auto closeAnyway = qScopeGuard([&] {
                if (dlg.isVisible())
                    dlg.reject();
            });
            auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("btnClose"));
            auto *cancel = dlg.findChild<QPushButton *>(QStringLiteral("btnCancel"));
            auto *grid = dlg.findChild<QTableWidget *>(QStringLiteral("dgDaten"));
            auto *titel = dlg.findChild<QTableWidget *>(QStringLiteral("dbgTitel"));
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Lernmittelpaket auswählen"));
            QCOMPARE(ok->isVisible(), !viewOnly);
            QCOMPARE(ok->text(), QStringLiteral("OK"));
            QCOMPARE(cancel->text(), viewOnly ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"));
            QCOMPARE(grid->isColumnHidden(TQVLMPaketAuswahl::kFeeColumn), feeOff);
            QCOMPARE(grid->horizontalHeaderItem(TQVLMPaketAuswahl::kFeeColumn)->text(), QStringLiteral("Leihgebühr"));
            // starts on the preset package with its titles
            QCOMPARE(grid->currentRow(), 1);
            QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("8"));
            QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("40,00"));
            QCOMPARE(titel->rowCount(), 1);
            QCOMPARE(titel->item(0, 1)->text(), QStringLiteral("Englisch 8"));
            // a click on another package shows its titles
            grid->setCurrentCell(0, 1);
            QCOMPARE(titel->rowCount(), 2);
            grid->setCurrentCell(1, 1);
            if (!qEnvironmentVariableIsEmpty("KX_GRAB_DIR"))
                dlg.grab().save(QDir(qEnvironmentVariable("KX_GRAB_DIR"))
                                    .filePath(QStringLiteral("lmpaketauswahl-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
            checked = true;
            if (close == u"ok") {
                ok->click();
            } else if (close == u"cancel") {
                cancel->click();
            } else {
                grid->setCurrentCell(2, 0);
                emit grid->cellDoubleClicked(2, 0);
            }
        });
        QCOMPARE(dlg.Execute(8), result);
        QVERIFY(checked);
    }
};

QTEST_MAIN(TestPackagePicker)
#include "tst_packagepicker.moc"
