// The pupil search on a real school database: surname beginnings as typed, pupil numbers and
// scanned cards (nine characters are always a card), quotes and wildcard characters in
// names, pupils without first name or class, leavers, and what the dialog shows and returns.

#include "firebird/fbconnection.h"
#include "pupils/fSuchenBenutzer.h"
#include "pupils/qvschueler.h"
#include "pupils/schuelersuche.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

using namespace kx::db;

class TestSchuelerSuche : public QObject
{
    Q_OBJECT

    FbConnection m_db;

    // Collects the Eintrag text of each hit in the order Suche returns them, so every comparison
    // below checks the order of the list as well as its content.
    QStringList entries(const QString &text)
    {
        QStringList out;
        for (const TQVSchuelerTreffer &t : TQVSchuelerSuche::Suche(m_db, text))
            out << t.Eintrag;
        return out;
    }

private slots:
    void initTestCase()
    {
        // Every test here reads from this one database on m_db, so it must be built and filled
        // before any slot runs.
        kxschooltest::createSchool(m_db, QStringLiteral("suche"));
        InitSchuldatenDB(QStringLiteral("QVSKOXA1"));
        // A null QVariant is stored for a missing first name or class, which is how Nolte gets
        // neither.
        auto add = [&](int id, const QString &name, const QVariant &vorname, const QVariant &klasse) {
            kxrows::pupil(name).id(id).set({"Vorname", "Klasse"}, {vorname, klasse}).insert(m_db);
        };
        add(3, QStringLiteral("Müller"), QStringLiteral("Max"), QStringLiteral("5a"));
        add(4, QStringLiteral("Mügge"), QStringLiteral("Mia"), QStringLiteral("6b"));
        add(5, QStringLiteral("Mayer"), QStringLiteral("Tom"), QStringLiteral("5a"));
        add(6, QStringLiteral("Schneider"), QStringLiteral("Sina"), QStringLiteral("7c"));
        add(7, QStringLiteral("O'Neill"), QStringLiteral("Liam"), QStringLiteral("8a"));
        add(8, QStringLiteral("Nolte"), QVariant(), QVariant());
        add(9, QStringLiteral("Abel"), QStringLiteral("Anna"), QStringLiteral("<AB>"));
        add(10, QStringLiteral("M%ller"), QStringLiteral("Percy"), QStringLiteral("9a"));
        // Id 123 lets both the plain number "123" and the card "312000123" rows expect Zander.
        add(123, QStringLiteral("Zander"), QStringLiteral("Zoe"), QStringLiteral("10a"));
        // The search code takes its connection from this provider. cleanupTestCase sets it back to
        // nullptr.
        SetSchuelerConnectionProvider([this] { return &m_db; });
    }

    void cleanupTestCase() { SetSchuelerConnectionProvider(nullptr); }

    void searchRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Mügge comes before Müller, so the hits are sorted by name and not by id.
        QTest::newRow("beginning of surnames") << "Mü" << QStringList{"Mügge, Mia 6b", "Müller, Max 5a"};
        QTest::newRow("letter case counts") << "mü" << QStringList{};
        QTest::newRow("blanks around the text") << "  Mü  " << QStringList{"Mügge, Mia 6b", "Müller, Max 5a"};
        QTest::newRow("pupil number") << "123" << QStringList{"Zander, Zoe 10a"};
        QTest::newRow("unknown number") << "999" << QStringList{};
        // Nine characters are always read as a card. So "Schneider" finds nothing, while the eight
        // letters "Schneide" still find her by surname.
        QTest::newRow("scanned pupil card") << "312000123" << QStringList{"Zander, Zoe 10a"};
        QTest::newRow("nine letters are a card") << "Schneider" << QStringList{};
        QTest::newRow("eight letters are a name") << "Schneide" << QStringList{"Schneider, Sina 7c"};
        QTest::newRow("quote in the surname") << "O'N" << QStringList{"O'Neill, Liam 8a"};
        // The missing first name and class leave their blanks in the entry.
        QTest::newRow("no first name nor class") << "Nol" << QStringList{"Nolte,  "};
        QTest::newRow("leavers are listed") << "Abel" << QStringList{"Abel, Anna <AB>"};
        // Percent matches only itself. No surname begins with "M_", so an underscore that matched
        // any character would wrongly find Müller or Mügge.
        QTest::newRow("percent is no wildcard") << "M%" << QStringList{"M%ller, Percy 9a"};
        QTest::newRow("underscore is no wildcard") << "M_" << QStringList{};
        // Blanks alone are trimmed to an empty text, which lists nothing.
        QTest::newRow("empty text") << "   " << QStringList{};
    }
    void searchRules()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(entries(text), expected);
    }

    // The dialog preselects the first pupil listed and returns it with OK.
    void dialogSelectsTheFirstPupil()
    {
        TfrmSuchenBenutzer dlg(nullptr, [this] { return &m_db; });
        dlg.Reset();
        QVERIFY(!dlg.OKEnabled());
        dlg.SetSuchtext(QStringLiteral("Mü"));
        QVERIFY(dlg.ListVisible());
        QCOMPARE(dlg.ListEntries(), (QStringList{"Mügge, Mia 6b", "Müller, Max 5a"}));
        // The first row is selected without a click. The name label below puts two blanks before
        // the class, unlike the list entry.
        QCOMPARE(dlg.SelectedID(), 4);
        QCOMPARE(dlg.SIDText(), QStringLiteral("SID 4"));
        QCOMPARE(dlg.NameText(), QStringLiteral("Mügge, Mia  6b"));
        QVERIFY(dlg.OKEnabled());
        dlg.SelectRow(1);
        QCOMPARE(dlg.SelectedID(), 3);

        // With a delay of zero the lambda runs only once execute has started its modal loop. The
        // search is changed and OK pressed there, so execute returns Zander's id 123.
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.findChild<QLineEdit *>(QStringLiteral("edSuchen"))->setText(QString());
            dlg.SetSuchtext(QStringLiteral("Zan"));
            dlg.findChild<QPushButton *>(QStringLiteral("btOK"))->click();
        });
        QCOMPARE(dlg.execute(), 123);
    }

    // An unknown number or a cleared text leave nothing to choose.
    void nothingToChoose()
    {
        TfrmSuchenBenutzer dlg(nullptr, [this] { return &m_db; });
        dlg.SetSuchtext(QStringLiteral("Mü"));
        QVERIFY(dlg.OKEnabled());
        dlg.SetSuchtext(QStringLiteral("999"));
        QVERIFY(!dlg.ListVisible());
        QVERIFY(!dlg.OKEnabled());
        // -1 stands for no pupil chosen. SIDText is empty then.
        QCOMPARE(dlg.SelectedID(), -1);
        QCOMPARE(dlg.SIDText(), QString());
        dlg.SetSuchtext(QStringLiteral("Mü"));
        // Clearing the text after a search with hits hides the list again and empties the name.
        dlg.SetSuchtext(QString());
        QVERIFY(!dlg.ListVisible());
        QVERIFY(!dlg.OKEnabled());
        QCOMPARE(dlg.NameText(), QString());

        // Cancel returns -1 even though "Mü" has just listed pupils.
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.SetSuchtext(QStringLiteral("Mü"));
            dlg.findChild<QPushButton *>(QStringLiteral("btAbbrechen"))->click();
        });
        QCOMPARE(dlg.execute(), -1);
    }
};

QTEST_MAIN(TestSchuelerSuche)
#include "tst_schuelersuche.moc"
