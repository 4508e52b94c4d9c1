// The package windows of the started program on the sample school "Musterschule", reached as
// the user reaches them: "Lernmittelpakete zusammenstellen" (the standard packages 1 to 13, a
// package edited in the data dialog, the title index rebuilt on "Schließen"), the package
// assignment (a class gets a package; the main window's pupil table shows it; the note on the
// balances on closing) and the pre-orders from the menu (a pupil found by name, a list of titles)
// and from the pupil form (the pupil loaded at once).

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "firebird/fbconnection.h"
#include "firebird/fbmodel.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "lending/fLMPaketDaten.h"
#include "lending/fLMPakete.h"
#include "lending/fLMZuordnung.h"
#include "lending/fVorbestellungen.h"
#include "pupils/fBenutzer.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

namespace {

kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

template <class T>
T *Child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Runs `steps` from the dialog's own event loop (what they open reaches the script); the
// dialog is closed when a step fails.
void InDialog(QWidget *d, const std::function<void()> &steps, const std::function<void()> &close)
{
    QTimer::singleShot(0, d, [steps, close] {
        auto closing = qScopeGuard(close);
        steps();
    });
}

} // namespace

class TestPackageWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;

    void trigger(const char *action)
    {
        QAction *a = m_ctx->MainWindow()->findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        a->trigger();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramWithOnlySchool(m_prog.path());
        QVERIFY(m_ctx);
    }
    void cleanupTestCase() { m_ctx.reset(); }

    void packagesFromTheMenu()
    {
        const int grades = value(QStringLiteral("SELECT COUNT(DISTINCT Jahrgang_Von) FROM Titel"
                                                " WHERE Jahrgang_Von BETWEEN 1 AND 13"))
                               .toInt();
        QVERIFY(grades > 0);
        const int grade = value(QStringLiteral("SELECT MIN(Jahrgang_Von) FROM Titel WHERE Jahrgang_Von >= 1")).toInt();
        const QString gradeTitles =
            [&] {
                QStringList ids;
                kx::db::FbQuery q(db(), QStringLiteral("SELECT ID FROM Titel WHERE Jahrgang_Von=:g ORDER BY ID"));
                q.setParam(QStringLiteral("g"), grade);
                q.open();
                for (; !q.eof(); q.next())
                    ids << q.field(0).asString();
                return ids.join(u',');
            }();
        const int someTitle = value(QStringLiteral("SELECT MAX(ID) FROM Titel")).toInt();

        QString heading;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmLMPakete *>(d));
            InDialog(
                d,
                [&, d] {
                    heading = d->windowTitle();
                    Child<QPushButton>(d, "btStandard")->click();
                    // the package of the lowest grade chosen in the grid, then " Pakete bearbeiten"
                    auto *grid = Child<QTableView>(d, "dgLMP");
                    int row = -1;
                    for (int r = 0; r < grid->model()->rowCount(); ++r) {
                        if (grid->model()->index(r, 0).data().toString() == QString::number(grade))
                            row = r;
                    }
                    QVERIFY(row >= 0);
                    grid->setCurrentIndex(grid->model()->index(row, 1));
                    Child<QPushButton>(d, "btBearbeiten")->click();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        script.press(QStringLiteral("Pakete 1-13 erstellen"));
        // a window opened over another one is closed from the script's own step, so that the
        // script never sees the window below between the two
        script.then([&](QWidget *d) {
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
            QVERIFY(qobject_cast<TfrmLMPaketDaten *>(d));
            QCOMPARE(Child<QLineEdit>(d, "edNr")->text(), QString::number(grade));
            QCOMPARE(Child<QLineEdit>(d, "edTIDS")->text(), gradeTitles);
            auto *kz = Child<QLineEdit>(d, "edKZ");
            QTest::keyClicks(kz, QStringLiteral("Stufe %1").arg(grade));
            auto *tids = Child<QLineEdit>(d, "edTIDS");
            tids->selectAll();
            QTest::keyClicks(tids, QStringLiteral("%1,(%2)").arg(gradeTitles).arg(someTitle));
            Child<QPushButton>(d, "btPost")->click();
        });
        trigger("mnuLMPakete");
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(u'\n')));
        QCOMPARE(heading, QStringLiteral("Lernmittelausleihe"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP WHERE NR BETWEEN 1 AND 13 AND Bemerkung IS NOT NULL"))
                     .toInt(),
                 grades);
        QCOMPARE(value(QStringLiteral("SELECT KZ FROM LMP WHERE NR=:g"), {{"g", grade}}).toString(),
                 QStringLiteral("Stufe %1").arg(grade));
        // closed with "Schließen": the title index holds the edited list, the carried-over title marked
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LMP_TID WHERE LMPaket=:g AND TID=:t AND MV"),
                       {{"g", grade}, {"t", someTitle}})
                     .toInt(),
                 1);
    }

    void assignmentFromTheMenu()
    {
        const QString klasse = QStringLiteral("5b");
        const int inClass = value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k"), {{"k", klasse}}).toInt();
        const int otherBefore =
            value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket=6 AND Klasse<>:k"), {{"k", klasse}})
                .toInt();
        QVERIFY(inClass > 0);
        const int pupil = value(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE Klasse=:k"), {{"k", klasse}}).toInt();
        const QString fee = QStringLiteral("%1 €").arg(
            kx::db::FbValue(value(QStringLiteral("SELECT LPreis FROM LMP WHERE NR=6"))).asMoney().toString());

        QString shownFee;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmLMZuordnung *>(d));
            InDialog(
                d,
                [&, d] {
                    auto *cb = Child<QComboBox>(d, "cbKlasse");
                    QCOMPARE(cb->currentText(), QStringLiteral("<Alle>"));
                    cb->setCurrentIndex(cb->findText(klasse));
                    auto *paket = Child<QLineEdit>(d, "eLMPaket");
                    paket->selectAll();
                    QTest::keyClicks(paket, QStringLiteral("6"));
                    QVERIFY(!Child<QLineEdit>(d, "eEntgeltbetrag")->isVisible());
                    shownFee = Child<QLabel>(d, "lbBetrag")->text();
                    Child<QPushButton>(d, "btAusfuehren")->click();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        script.press(QStringLiteral("LM-Zuordnung ausführen"));
        script.press(QStringLiteral("OK"));
        script.press(QStringLiteral("OK"));
        trigger("mnuLMZuordnung");
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(script.text(2).contains(QStringLiteral("Zuordnung der Lernmittelpakete wurde durchgeführt.")) &&
                     script.text(2).contains(QStringLiteral("%1 Schüler wurden geändert.").arg(inClass)),
                 qPrintable(script.text(2)));
        QVERIFY2(script.text(3).contains(QStringLiteral("Hinwei zum Lernmittelkonto")), qPrintable(script.text(3)));
        QCOMPARE(shownFee, fee);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k AND Lernmittelpaket=6"
                                      " AND LMA_Entgelt IS NULL"),
                       {{"k", klasse}})
                     .toInt(),
                 inClass);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket=6 AND Klasse<>:k"),
                       {{"k", klasse}})
                     .toInt(),
                 otherBefore);
        // the main window's pupil table shows it
        QVERIFY(dmData->tbBenutzer->locateKey(pupil));
        QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("Lernmittelpaket")).asInt(), 6);
    }

    void preOrdersFromTheMenuAndThePupilForm()
    {
        const int pupil = value(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE Name='Wagner' AND Vorname='Pia'")).toInt();
        QVERIFY(pupil > 0);
        const QString year = LendingParams->LMASchuljahr.left(4);
        const QList<int> lent = [] {
            QList<int> ids;
            kx::db::FbQuery q(db(), QStringLiteral("SELECT FIRST 3 ID FROM Titel WHERE Beschaffungsart='A'"
                                                   " AND Verleihpreis > 0 ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next())
                ids << q.field(0).asInt();
            return ids;
        }();
        QCOMPARE(lent.size(), 3);
        db().execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:p"), {{"p", pupil}});

        QString pupilLine;
        int rows = -1;
        {
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmVorbestellungen *>(d));
            InDialog(
                d,
                [&, d] {
                    QCOMPARE(Child<QLabel>(d, "lbTitel")->text(),
                             QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + LendingParams->LMASchuljahr);
                    auto *search = Child<QLineEdit>(d, "edSuchName");
                    QTest::keyClicks(search, QStringLiteral("Wagner"));
                    auto *hits = Child<QTableWidget>(d, "dgBenutzer");
                    for (int r = 0; r < hits->rowCount(); ++r) {
                        if (hits->item(r, 0)->text() == QString::number(pupil))
                            hits->setCurrentCell(r, 0);
                    }
                    QTest::keyClick(search, Qt::Key_Return);
                    pupilLine = Child<QLabel>(d, "lbBenutzer")->text();
                    auto *title = Child<QLineEdit>(d, "edBuchNr");
                    QTest::keyClicks(title, QStringLiteral("%1,%2").arg(lent[0]).arg(lent[1]));
                    QTest::keyClick(title, Qt::Key_Return);
                    rows = Child<QTableWidget>(d, "sgDaten")->rowCount();
                },
                [d] { Child<QPushButton>(d, "btClose")->click(); });
        });
        trigger("mnuVorbestellungen");
        QVERIFY2(script.count() == 1, qPrintable(script.texts().join(u'\n')));
        }
        QVERIFY2(pupilLine.startsWith(QStringLiteral("Wagner, Pia  5a")), qPrintable(pupilLine));
        QCOMPARE(rows, 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p AND Schuljahr=:y"),
                       {{"p", pupil}, {"y", year.toInt()}})
                     .toInt(),
                 2);

        // from the pupil form: the pupil is there at once, a title typed, shown and booked with Space
        QVERIFY(dmData->tbBenutzer->locateKey(pupil));
        QStringList seen;
        kxtest::DialogScript form;
        form.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmBenutzer *>(d));
            InDialog(
                d, [d] { Child<QPushButton>(d, "btVorbestellung")->click(); },
                [d] { Child<QPushButton>(d, "btSchliessen")->click(); });
        });
        form.then([&](QWidget *d) {
            const auto closing = qScopeGuard([d] { Child<QPushButton>(d, "btClose")->click(); });
            QVERIFY(qobject_cast<TfrmVorbestellungen *>(d));
            QVERIFY(!Child<QLineEdit>(d, "edSuchName")->isVisible());
            seen << Child<QLineEdit>(d, "edBenutzerNr")->text()
                 << QString::number(Child<QTableWidget>(d, "sgDaten")->rowCount());
            // a third title: Enter shows it, Space books it
            auto *title = Child<QLineEdit>(d, "edBuchNr");
            QTest::keyClicks(title, QString::number(lent[2]));
            QTest::keyClick(title, Qt::Key_Return);
            seen << Child<QLabel>(d, "lbTitle")->text().section(QStringLiteral("  "), 1);
            QTest::keyClick(title, Qt::Key_Space);
            seen << QString::number(Child<QTableWidget>(d, "sgDaten")->rowCount());
        });
        trigger("acBenutzer");
        QVERIFY2(form.count() == 2, qPrintable(form.texts().join(u'\n')));
        const QString thirdTitle = value(QStringLiteral("SELECT Titel FROM Titel WHERE ID=:t"), {{"t", lent[2]}}).toString();
        QCOMPARE(seen, (QStringList{QString::number(pupil), QStringLiteral("2"), thirdTitle, QStringLiteral("3")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Vorbestellungen WHERE PID=:p AND Schuljahr=:y"),
                       {{"p", pupil}, {"y", year.toInt()}})
                     .toInt(),
                 3);
    }
};

QTEST_MAIN(TestPackageWindows)
#include "tst_packagewindows.moc"
