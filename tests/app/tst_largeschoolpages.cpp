// The started program on a school with more rows than the tables read at once: the grids show
// every row's own values wherever they are scrolled to, the title search finds a title far
// down, a copy another desk changed after the opening shows what is stored, and the lending
// log lists its years and days, and the bookings page lists a year in date order with the
// commands acting on the booking chosen.

#include "app/fmain.h"
#include "app/pages/pagedata.h"
#include "app/pages/pagefilters.h"
#include "app/pages/pagegrid.h"
#include "app/qvnavbar.h"
#include "app/startup.h"
#include "base/money.h"
#include "domain/accountoperations.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>

namespace {

const QString kSchool = QStringLiteral("Grosse Schule");
constexpr int kTitles = 700;
constexpr int kCopies = 1500;
constexpr int kBookings = 1500; // of 2024; their numbers run against their dates

// Title n's name; the names run against the numbers, so the title order is not the key order.
QString titleName(int id)
{
    return QStringLiteral("Titel %1").arg(kTitles - id, 4, 10, QLatin1Char('0'));
}

} // namespace

class TestLargeSchoolPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    TfrmMain *m_win = nullptr;

    void openPanel(const QString &caption) { m_win->NavBar()->setOpenPanel(m_win->NavBar()->panelIndex(caption)); }
    void exec(const QString &sql) { dmData->DataBase().execute(sql); }

    // The text of a grid's column (by its field) in a row.
    static QString gridText(QTableView *view, const QString &field, int row)
    {
        auto *model = qobject_cast<TQVGridModel *>(view->model());
        if (!model)
            return QStringLiteral("(no grid model)");
        for (int c = 0; c < model->gridColumns().size(); ++c)
            if (model->gridColumns().at(c).field.compare(field, Qt::CaseInsensitive) == 0)
                return model->text(row, c);
        return QStringLiteral("(no column %1)").arg(field);
    }

private slots:
    void initTestCase()
    {
        m_ctx = kxapptest::StartProgramInOwnHome(m_home, m_prog);
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        {
            kxtest::DialogScript dialogs; // whatever the first opening has to say
            QVERIFY(kxapptest::CreateSchool(kSchool));
            exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                                "INSERT INTO TITEL (ID, TITEL, BESCHAFFUNGSART, LEIHDAUER) VALUES (:i, 'Titel ' || "
                                "LPAD(%1 - :i, 4, '0'), 'A', 1); i = i + 1; END END")
                     .arg(kTitles));
            exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                                "INSERT INTO BESTAND (ID, TITELID, STATUS, ZUSTAND) VALUES (:i, 1 + MOD(:i, %2), "
                                "'V', '1'); i = i + 1; END END")
                     .arg(kCopies)
                     .arg(kTitles));
            exec(QStringLiteral("INSERT INTO BENUTZER (ID, NAME, KLASSE, STUFE) VALUES (1, 'Abel', '5a', 5)"));
            for (const char *d : {"2023-12-31", "2024-01-02", "2024-01-02", "2024-09-02", "2025-03-01"})
                exec(QStringLiteral("INSERT INTO AUSLEIHE (DATUM, VORGANG, BENUTZERID, EXEMPLARID, TITELID)"
                                    " VALUES ('%1', 'A', 1, 1, 1)")
                         .arg(QLatin1String(d)));
            exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                                "INSERT INTO KONTO (ID, KONTO, DATUM, KATEGORIE, BUCHUNGSTEXT, ART, BETRAG) VALUES "
                                "(:i, 1, DATE '2024-12-31' - MOD(:i, 360), 'LG', 'Buchung ' || :i, 'E', 1); "
                                "i = i + 1; END END")
                     .arg(kBookings));
            exec(QStringLiteral("INSERT INTO KONTO (ID, KONTO, DATUM, KATEGORIE, BUCHUNGSTEXT, ART, BETRAG) "
                                "VALUES (9001, 1, '2025-01-01', 'LG', 'Neujahr', 'E', 2)"));
            QVERIFY(dmData->DBClose());
        }
        ProgEnv->TitelIndexName = QStringLiteral("ixTitel");
        QStringList dialogs;
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &dialogs), qPrintable(dialogs.join(u'\n')));
    }

    void cleanupTestCase()
    {
        m_win = nullptr;
        m_ctx.reset();
    }

    // Rows far apart, read in different blocks, each with its own title; the count names all.
    void titlesGridShowsEveryRow()
    {
        openPanel(QStringLiteral("Lernmittel"));
        auto *view = m_win->findChild<QTableView *>(QStringLiteral("dgLernmittel"));
        QCOMPARE(view->model()->rowCount(), kTitles);
        QVERIFY(m_win->findChild<QLabel *>(QStringLiteral("lbTitelAnzahl"))->text().contains(QString::number(kTitles)));
        // title order: "Titel 0000" (ID 700) first
        for (int row : {kTitles - 1, 0, 350, 64, 63, 500, 499, 1}) {
            view->scrollTo(view->model()->index(row, 0));
            QCOMPARE(gridText(view, QStringLiteral("Titel"), row), titleName(kTitles - row));
        }
    }

    void titleSearchFindsATitleFarDown()
    {
        openPanel(QStringLiteral("Lernmittel"));
        QVERIFY(SucheTitel(*dmData->tbTitel, QStringLiteral("titel 06"), TQVTitelAuswahl()));
        QCOMPARE(dmData->tbTitel->field(QStringLiteral("Titel")).asString(), QStringLiteral("Titel 0600"));
        QCOMPARE(dmData->tbTitel->recNo(), 600);
        QVERIFY(!SucheTitel(*dmData->tbTitel, QStringLiteral("Atlas"), TQVTitelAuswahl()));
    }

    // The opening read no copy's row: one changed by another desk afterwards shows its stored
    // values, and editing it starts from them.
    void copyChangedByAnotherDeskAfterTheOpening()
    {
        kx::db::FbConnection other(QStringLiteral("Andere"), QStringLiteral("Andere"));
        other.attachLocal(dmData->DataBase().target());
        other.execute(QStringLiteral("UPDATE BESTAND SET ZUSTAND = '4' WHERE ID = 1400"));
        kx::db::FbTable &copies = *dmData->tbBestand;
        QCOMPARE(copies.recordCount(), kCopies);
        QVERIFY(copies.locateKey(1400));
        QCOMPARE(copies.field(QStringLiteral("Zustand")).asString(), QStringLiteral("4"));
        copies.edit();
        copies.setValue(QStringLiteral("Zustand"), QStringLiteral("3"));
        QVERIFY(copies.post());
        QCOMPARE(other.selectValue(QStringLiteral("SELECT ZUSTAND FROM BESTAND WHERE ID = 1400")).toString(),
                 QStringLiteral("3"));
    }

    void bookingsPageListsAYearInDateOrder()
    {
        openPanel(QStringLiteral("Konto"));
        auto *years = m_win->findChild<QComboBox *>(QStringLiteral("cbKontoAuswahlJahr"));
        const int y2024 = years->findText(QStringLiteral("2024"));
        QVERIFY(y2024 > 0);
        years->setCurrentIndex(y2024);
        emit years->activated(y2024);
        QCOMPARE(m_win->findChild<QLabel *>(QStringLiteral("lbKontoAnzahl"))->text(),
                 QStringLiteral("%1 Buchungen").arg(kBookings));
        auto *view = m_win->findChild<QTableView *>(QStringLiteral("dgKonto"));
        QCOMPARE(view->model()->rowCount(), kBookings);

        QStringList expected; // the booking numbers in date order
        kx::db::FbQuery q(dmData->DataBase(),
                          QStringLiteral("SELECT ID FROM KONTO WHERE DATUM >= '2024-01-01' AND DATUM < '2025-01-01' "
                                         "ORDER BY DATUM, ID"));
        for (q.open(); !q.eof(); q.next())
            expected << q.field(0).asString();
        QCOMPARE(expected.size(), kBookings);
        // the page starts on the last booking, the one its commands act on
        QCOMPARE(view->currentIndex().row(), kBookings - 1);
        QCOMPARE(QString::number(dmData->tbKonto->field(QStringLiteral("ID")).asInt()), expected.last());
        for (int row : {kBookings - 1, 0, 700, 64, 63, 1200, 3}) {
            view->scrollTo(view->model()->index(row, 0));
            const QString id = gridText(view, QStringLiteral("ID"), row);
            QCOMPARE(id, expected.at(row));
            QCOMPARE(gridText(view, QStringLiteral("Buchungstext"), row), QStringLiteral("Buchung ") + id);
        }
        // a booking chosen in the grid is the one the commands act on
        view->setCurrentIndex(view->model()->index(700, 1));
        QCOMPARE(QString::number(dmData->tbKonto->field(QStringLiteral("ID")).asInt()), expected.at(700));

        // the next year on the same page
        const int y2025 = years->findText(QStringLiteral("2025"));
        years->setCurrentIndex(y2025);
        emit years->activated(y2025);
        QCOMPARE(view->model()->rowCount(), 1);
        QCOMPARE(gridText(view, QStringLiteral("Buchungstext"), 0), QStringLiteral("Neujahr"));
        QCOMPARE(dmData->tbKonto->field(QStringLiteral("ID")).asInt(), 9001);
    }

    // The balance counts every booking up to today, whatever year the page lists; shown again,
    // the page counts what another desk booked, changed or deleted meanwhile. It comes from the
    // kept day sums, which the opening merged (every booking of the school's making added a row).
    void bookingsPageShowsTheBalanceOfToday()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        QVERIFY(KeptBalanceUsable(db));
        const TQVKeptBalanceSize kept = KeptBalanceSize(db);
        QCOMPARE(kept.rows, kept.pairs);
        QCOMPARE(kept.rows, qint64(361));

        auto *label = m_win->findChild<QLabel *>(QStringLiteral("lbKontostand"));
        const QDate today = QDate::currentDate();
        openPanel(QStringLiteral("Lernmittel"));
        openPanel(QStringLiteral("Konto"));
        const QString before = KontostandText(today, Money::fromUnits(kBookings + 2));
        QCOMPARE(label->text(), before);
        auto *years = m_win->findChild<QComboBox *>(QStringLiteral("cbKontoAuswahlJahr"));
        const int y2025 = years->findText(QStringLiteral("2025"));
        years->setCurrentIndex(y2025);
        emit years->activated(y2025);
        QCOMPARE(label->text(), before);

        kx::db::FbConnection other(QStringLiteral("Andere"), QStringLiteral("Andere"));
        other.attachLocal(db.target());
        auto shownAfter = [&](const QString &sql, const QVariantMap &params) {
            other.execute(sql, params);
            openPanel(QStringLiteral("Lernmittel"));
            openPanel(QStringLiteral("Konto"));
            return label->text();
        };
        const QVariantMap none;
        QCOMPARE(shownAfter(QStringLiteral("INSERT INTO KONTO (ID, KONTO, DATUM, KATEGORIE, BUCHUNGSTEXT, ART, BETRAG) "
                                           "VALUES (9002, 1, :d, 'LG', 'Ausgabe', 'A', 5)"),
                            {{QStringLiteral("d"), today}}),
                 KontostandText(today, Money::fromUnits(kBookings + 2 - 5)));
        QCOMPARE(shownAfter(QStringLiteral("UPDATE KONTO SET ART = 'S' WHERE ID = 9002"), none), before);
        // a booking moved past today no longer counts; a changed amount counts as changed
        QCOMPARE(shownAfter(QStringLiteral("UPDATE KONTO SET DATUM = :d WHERE ID = 9001"),
                            {{QStringLiteral("d"), today.addDays(1)}}),
                 KontostandText(today, Money::fromUnits(kBookings)));
        QCOMPARE(shownAfter(QStringLiteral("UPDATE KONTO SET BETRAG = 3 WHERE ID = 1"), none),
                 KontostandText(today, Money::fromUnits(kBookings + 2)));
        QCOMPARE(shownAfter(QStringLiteral("DELETE FROM KONTO WHERE ID IN (1, 9002)"), none),
                 KontostandText(today, Money::fromUnits(kBookings - 1)));
        // as the school was: the other tests see their bookings
        other.execute(QStringLiteral("INSERT INTO KONTO (ID, KONTO, DATUM, KATEGORIE, BUCHUNGSTEXT, ART, BETRAG) "
                                     "VALUES (1, 1, DATE '2024-12-31' - 1, 'LG', 'Buchung 1', 'E', 1)"));
        other.execute(QStringLiteral("UPDATE KONTO SET DATUM = '2025-01-01' WHERE ID = 9001"));
        QCOMPARE(AccountBalance(db, today, -1), Money::fromUnits(kBookings + 2));
    }

    void lendingLogListsItsYearsAndDays()
    {
        openPanel(QStringLiteral("Ausleihe"));
        auto *years = m_win->findChild<QComboBox *>(QStringLiteral("cbAusleihJahre"));
        QStringList items;
        for (int i = 0; i < years->count(); ++i)
            items << years->itemText(i);
        QCOMPARE(items, (QStringList{"2025", "2024", "2023"}));
        years->setCurrentIndex(1);
        emit years->activated(1);
        auto *days = m_win->findChild<QComboBox *>(QStringLiteral("cbAusleihtage"));
        items.clear();
        for (int i = 0; i < days->count(); ++i)
            items << days->itemText(i);
        QCOMPARE(items, (QStringList{"02.09.", "02.01."}));
    }
};

QTEST_MAIN(TestLargeSchoolPages)
#include "tst_largeschoolpages.moc"
