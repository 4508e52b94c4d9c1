// The print scope: reading the scope texts, the scope dialog's start state and results, the
// statements built from a scope with bound parameters (also for a class name with a quote),
// the barcode columns, RunPrintQueryPreview's messages, and the dispatcher of the print menu.

#include "support_reportdb.h"

#include "base/barcode.h"
#include "domain/qvprog.h"
#include "ui/services/notavailable.h"
#include "ui/services/services.h"
#include "firebird/fbquery.h"
#include "reports/fKlassenSelect.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportservicesimpl.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QRadioButton>


namespace {

// Runs `step` on the next modal dialog of the given class once it is shown.
template <class Dialog> void OnNextDialog(std::function<void(Dialog *)> step)
{
    // Polls the top-level widgets every 10 ms. The caller then enters a blocking modal exec(), and
    // this timer fires inside that dialog's event loop. Parenting the timer to qApp keeps it alive
    // after this function returns.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step]() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // qobject_cast also matches subclasses of Dialog. The isVisible check skips instances
            // of that class that exist but are not shown yet, so the step only runs once exec()
            // has put the dialog on screen.
            if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible()) {
                // The timer is stopped and scheduled for deletion before step runs. Clicking OK or
                // closing the dialog inside step can spin the event loop again, and a
                // still-running timer could then find the same dialog a second time.
                timer->stop();
                timer->deleteLater();
                // A failing QCOMPARE inside step returns only from the lambda, not from the
                // calling test. Any actions after it in the lambda are then skipped.
                step(d);
                return;
            }
        }
    });
    timer->start();
}

// Runs a built statement on the test database and returns one field of every row as text, in the
// order the query delivers them. Callers sort the list themselves when the row order is not part
// of what they check.
QStringList Rows(kx::db::FbConnection &db, const TQVPrintStatement &st, const QString &field)
{
    kx::db::FbQuery q(db);
    // ApplyTo puts the statement's SQL and its bound values onto the query, so it must run before
    // open().
    st.ApplyTo(q);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(field).asString();
    return out;
}

} // namespace

// All tests share one school database, built once in initTestCase. The expected pupil, class and
// copy IDs below (pupil 17 with copies 815 to 817, class 5'c with copy 840, and so on) are the
// rows of that fixture.
class TestPrintScope : public QObject
{
    Q_OBJECT

    std::unique_ptr<kx::db::FbConnection> m_db;

private slots:
    void initTestCase()
    {
        m_db = kxreporttest::CreateSchool(QStringLiteral("scope"));
        // The provider hands out the raw pointer owned by m_db. It stays valid only until
        // cleanupTestCase resets m_db.
        TQVReportSources::SetConnectionProvider([this] { return m_db.get(); });
    }

    void cleanupTestCase()
    {
        // The sources are reset and the preview hook cleared before the connection is destroyed,
        // so nothing can still reach the freed connection through the provider.
        TQVReportSources::ResetAll();
        TQVReportRoutines::SetPreviewHook(nullptr);
        m_db.reset();
    }

    void readingTheScope_data()
    {
        // Each row maps a scope text to the kind, pupil ID and class it is read as. The pupil ID
        // is -1 and the class empty wherever the scope does not carry them.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<TQVPrintScope::Kind>("kind");
        QTest::addColumn<int>("pupil");
        QTest::addColumn<QString>("klasse");
        using K = TQVPrintScope::Kind;
        // The empty text, the dialog's cancel answer "-1" and any unknown prefix are all read as
        // All. A cancelled dialog therefore prints everything rather than nothing.
        QTest::newRow("all classes") << "" << K::All << -1 << "";
        QTest::newRow("cancelled prints all") << "-1" << K::All << -1 << "";
        QTest::newRow("any other text") << "X=5a" << K::All << -1 << "";
        QTest::newRow("one pupil") << "S=17" << K::Pupil << 17 << "";
        // A pupil scope whose ID is not a number keeps the Pupil kind but gets pupilID -1. Code
        // reading the scope has to check the ID as well as the kind.
        QTest::newRow("pupil ID that is no number") << "S=abc" << K::Pupil << -1 << "";
        QTest::newRow("empty pupil ID") << "S=" << K::Pupil << -1 << "";
        QTest::newRow("one class") << "K=5a" << K::Class << -1 << "5a";
        // The quote is kept verbatim in the class. Keeping it harmless is left to parameter
        // binding, which the statement tests check.
        QTest::newRow("class with a quote") << "K=5'c" << K::Class << -1 << "5'c";
        QTest::newRow("empty class") << "K=" << K::Class << -1 << "";
        // classes may hold 25 characters: nothing is cut off
        QTest::newRow("long class name")
            << "K=Berufsfachschule Pfleg 1" << K::Class << -1 << "Berufsfachschule Pfleg 1";
        QTest::newRow("marked pupils") << "M*" << K::Marked << -1 << "";
    }

    void readingTheScope()
    {
        QFETCH(QString, scope);
        QFETCH(TQVPrintScope::Kind, kind);
        QFETCH(int, pupil);
        QFETCH(QString, klasse);
        // ReadPrintScope is the reverse of TQVKlassenSelect::Result: the strings Result produces
        // (K=…, S=…, M*, -1) are the ones parsed here.
        const TQVPrintScope s = ReadPrintScope(scope);
        QCOMPARE(s.kind, kind);
        QCOMPARE(s.pupilID, pupil);
        QCOMPARE(s.klasse, klasse);
    }

    // Columns: the class list, the preset class, the current pupil ID, then the expected radio
    // choice, combo index and ID-field text after Setup. With three classes and no class given,
    // index 1 is preselected. With only two classes, nothing is (index -1).
    void dialogStartState_data()
    {
        QTest::addColumn<QStringList>("klassen");
        QTest::addColumn<QString>("sKlasse");
        QTest::addColumn<int>("sid");
        QTest::addColumn<TQVKlassenSelect::Choice>("choice");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sidText");
        using C = TQVKlassenSelect::Choice;
        const QStringList three = {"5a", "5b", "6a"};
        QTest::newRow("three classes: the second preselected") << three << "" << -1 << C::Alle << 1 << "";
        QTest::newRow("two classes: none preselected")
            << QStringList({"5a", "5b"}) << "" << -1 << C::Alle << -1 << "";
        // A given class selects the Klasse radio and its own entry: "6a" is at index 2 of the
        // list.
        QTest::newRow("class given") << three << "6a" << -1 << C::Klasse << 2 << "";
        // A preset class missing from the list still selects the Klasse radio, but the combo shows
        // no entry (index -1).
        QTest::newRow("class not in the list") << three << "7c" << -1 << C::Klasse << -1 << "";
        QTest::newRow("current pupil") << three << "" << 17 << C::Alle << 1 << "17";
        // Pupil 0 is written into the ID field as "0". Among these rows, only sid -1 leaves the
        // field empty.
        QTest::newRow("pupil 0 is a pupil") << three << "" << 0 << C::Alle << 1 << "0";
    }

    void dialogStartState()
    {
        QFETCH(QStringList, klassen);
        QFETCH(QString, sKlasse);
        QFETCH(int, sid);
        QFETCH(TQVKlassenSelect::Choice, choice);
        QFETCH(int, index);
        QFETCH(QString, sidText);
        TfrmKlassenSelect dlg;
        // Setup takes the label text, the preset class, the current pupil ID and the class list,
        // in that order.
        dlg.Setup(QStringLiteral("Klasse auswählen"), sKlasse, sid, klassen);
        QCOMPARE(dlg.Auswahl(), choice);
        // The widgets are looked up by object name. A renamed control makes findChild return null,
        // and these checks then crash instead of failing.
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbKlassen"))->currentIndex(), index);
        QCOMPARE(dlg.findChild<QLineEdit *>(QStringLiteral("eSchuelerID"))->text(), sidText);
        QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lbTitle"))->text(),
                 QStringLiteral("Klasse auswählen"));
        // the class list only for " Klasse", the ID field only for " Schüler (SID)"
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbKlassen"))->isVisibleTo(&dlg),
                 choice == TQVKlassenSelect::Choice::Klasse);
        // Checking the pupil radio switches the visible field at once, without showing the dialog.
        // Visibility therefore follows the radio buttons' toggling, not the show event.
        dlg.findChild<QRadioButton *>(QStringLiteral("rbSchuelerID"))->setChecked(true);
        QVERIFY(!dlg.findChild<QComboBox *>(QStringLiteral("cbKlassen"))->isVisibleTo(&dlg));
        QVERIFY(dlg.findChild<QLineEdit *>(QStringLiteral("eSchuelerID"))->isVisibleTo(&dlg));
    }

    // Result turns the dialog's answer into a scope text. Here the class text "5'c" becomes
    // "K=5'c". The pupil text "17x" is passed through unchecked as "S=17x"; checking the number is
    // left to the reading side.
    void dialogResults_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<TQVKlassenSelect::Choice>("choice");
        QTest::addColumn<QString>("expected");
        using C = TQVKlassenSelect::Choice;
        QTest::newRow("all classes") << true << C::Alle << "";
        QTest::newRow("class") << true << C::Klasse << "K=5'c";
        QTest::newRow("pupil as typed, unchecked") << true << C::SchuelerID << "S=17x";
        QTest::newRow("marked pupils") << true << C::Markierte << "M*";
        // Without OK the answer is "-1" whatever radio is chosen, and ReadPrintScope reads that as
        // All.
        QTest::newRow("closed without OK") << false << C::Klasse << "-1";
    }

    void dialogResults()
    {
        QFETCH(bool, ok);
        QFETCH(TQVKlassenSelect::Choice, choice);
        QFETCH(QString, expected);
        QCOMPARE(TQVKlassenSelect::Result(ok, choice, QStringLiteral("5'c"), QStringLiteral("17x")),
                 expected);
    }

    void askPrintScopeShowsTheDialog()
    {
        // The current-pupil provider feeds the dialog's ID field, which is why the script below
        // expects "42".
        SetCurrentPupilProvider([] { return 42; });
        // OK with " Klasse": the preselected second class of the pupil table
        OnNextDialog<TfrmKlassenSelect>([](TfrmKlassenSelect *d) {
            // The window title is fixed as " Drucken". The text passed to AskPrintScope goes to
            // the label lbTitle instead.
            QCOMPARE(d->windowTitle(), QStringLiteral(" Drucken"));
            QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("eSchuelerID"))->text(), QStringLiteral("42"));
            d->findChild<QRadioButton *>(QStringLiteral("rbKlasse"))->setChecked(true);
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        const QString klasse = AskPrintScope(QStringLiteral("Klasse auswählen"), QString());
        QStringList classes = TQVReportSources::Data().Klassen();
        // The dialog preselects the second class, so the expected scope is "K=" plus entry 1 of
        // the data's class list. QStringList::value yields an empty string if the fixture had
        // fewer than two classes.
        QCOMPARE(klasse, QStringLiteral("K=") + classes.value(1));

        // the close box cancels
        OnNextDialog<TfrmKlassenSelect>([](TfrmKlassenSelect *d) { d->close(); });
        QCOMPARE(AskPrintScope(QStringLiteral("Klasse auswählen"), QString()), QStringLiteral("-1"));
        // Clearing the provider makes CurrentPupilID fall back to -1. This also leaves no provider
        // set for the tests that follow.
        SetCurrentPupilProvider(nullptr);
        QCOMPARE(CurrentPupilID(), -1);
    }

    // --- statements --------------------------------------------------------------------------

    void statementBindsEveryValue_data()
    {
        // Columns: the pupil passed to LeihscheinStatement, the scope text, the expected condition
        // line, the expected parameter names and the expected copy IDs. Every statement binds the
        // two barcode prefixes and Status; each scope adds one parameter of its own.
        QTest::addColumn<int>("pupil");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("copies");
        const QStringList base = {"BarcodePrefixS", "BarcodePrefixLM", "Status"};
        // A pupil of 0 or more from the caller wins over the scope: the condition uses BenutzerID,
        // and pupil 17's three copies come back in the order of their groups.
        QTest::newRow("pupil passed by the caller")
            << 17 << ""
            << "AND (s.ID=:BenutzerID)" << (base + QStringList{"BenutzerID"})
            << QStringList({"816", "817", "815"});
        QTest::newRow("scope: one pupil")
            << -1 << "S=23"
            << "AND (s.ID=:SID)" << (base + QStringList{"SID"}) << QStringList({"1000001", "820"});
        QTest::newRow("scope: one class")
            << -1 << "K=5b"
            << "AND (s.Klasse=:Klasse)" << (base + QStringList{"Klasse"}) << QStringList({"830"});
        QTest::newRow("scope: class with a quote")
            << -1 << "K=5'c"
            << "AND (s.Klasse=:Klasse)" << (base + QStringList{"Klasse"}) << QStringList({"840"});
        // The whole text is bound as a single class name. The SQL text keeps its one condition, no
        // class of that name exists, and so no rows come back.
        QTest::newRow("scope: a quote that would end the text")
            << -1 << "K=5a') OR (1=1"
            << "AND (s.Klasse=:Klasse)" << (base + QStringList{"Klasse"}) << QStringList();
        QTest::newRow("scope: marked pupils")
            << -1 << "M*"
            << "AND (s.M=:Markiert)" << (base + QStringList{"Markiert"}) << QStringList({"840"});
        // With pupil -1 and the cancel answer, no condition line is added, and all eight lent
        // copies of the school are listed.
        QTest::newRow("scope cancelled: all lent copies")
            << -1 << "-1"
            << "" << base << QStringList({"816", "817", "815", "820", "1000001", "830", "840", "850"});
        // A pupil below -1 ignores the scope completely. Even "K=5a" yields the unrestricted
        // statement with all eight copies.
        QTest::newRow("below -1: all, nothing asked")
            << -2 << "K=5a"
            << "" << base << QStringList({"816", "817", "815", "820", "1000001", "830", "840", "850"});
    }

    void statementBindsEveryValue()
    {
        QFETCH(int, pupil);
        QFETCH(QString, scope);
        QFETCH(QString, condition);
        QFETCH(QStringList, params);
        QFETCH(QStringList, copies);
        const TQVPrintStatement st =
            LeihscheinStatement(pupil, ReadPrintScope(scope), kxreporttest::SchoolLending());
        // the values are parameters, never part of the text
        QVERIFY(!st.Sql().contains(QLatin1String("5'c")));
        QVERIFY(!st.Sql().contains(QLatin1String("'L'")));
        QVERIFY(!st.Sql().contains(QLatin1String("5a")));
        // The statement is a list of lines with the scope condition at index 10. Without a
        // condition, the ORDER BY line moves up into that slot. Inserting a line above it shifts
        // this index.
        if (!condition.isEmpty())
            QCOMPARE(st.Lines().at(10), condition);
        else
            QVERIFY(st.Lines().at(10).startsWith(QLatin1String("ORDER BY")));
        // Both lists are sorted because ParamNames follows the order of the placeholders in the
        // text, not the order of the expected list.
        QStringList names = st.ParamNames();
        names.sort();
        params.sort();
        QCOMPARE(names, params);
        // parameters the statement does not hold are not bound
        QCOMPARE(st.BoundParams().keys().size(), params.size());
        // on the school: the copies of the scope; within a pupil in the order of the groups
        QStringList got = Rows(*m_db, st, QStringLiteral("ID"));
        // Lists of up to three copies belong to a single pupil and are compared in order (816,
        // 817, 815 for pupil 17). Longer lists span several pupils, so only their contents are
        // compared. The string sort puts "1000001" before "815" on both sides alike.
        if (copies.size() > 3) {
            got.sort();
            copies.sort();
        }
        QCOMPARE(got, copies);
    }

    void barcodeColumnsOfTheStatement()
    {
        TQVReportLendingValues lending = kxreporttest::SchoolLending();
        // Pupil -2 with a default scope gives the statement over all lent copies, so every barcode
        // case of the fixture appears.
        const TQVPrintStatement st = LeihscheinStatement(-2, TQVPrintScope(), lending);
        // The prefixes follow BarcodePrefix: the kind digit, then the school as two digits. The
        // school-lending values give "3"+"07" for pupils and "4"+"07" for copies.
        QCOMPARE(st.BoundParams().value(QStringLiteral("BarcodePrefixS")).toString(), QStringLiteral("307"));
        QCOMPARE(st.BoundParams().value(QStringLiteral("BarcodePrefixLM")).toString(), QStringLiteral("407"));
        kx::db::FbQuery q(*m_db);
        st.ApplyTo(q);
        q.open();
        // The two barcode columns are collected per copy ID, so the checks below do not depend on
        // row order.
        QHash<int, QStringList> codes;
        for (; !q.eof(); q.next())
            codes[q.field(QStringLiteral("ID")).asInt()] = {q.field(QStringLiteral("BarcodeS")).asString(),
                                                            q.field(QStringLiteral("BarcodeLM")).asString()};
        BarcodeKennung k;
        // The school number must match the "07" in the prefix for LMBarcodeStrToNr to read the
        // copy number back.
        k.kennungSchule = 7;
        // Prefix "307" plus pupil 17 padded to six digits gives "307000017". Copy 815 gives "407"
        // plus "000815".
        QCOMPARE(codes.value(815), QStringList({"307000017", "407000815"}));
        QCOMPARE(LMBarcodeStrToNr(codes.value(815).at(1), k), 815);
        QCOMPARE(SchuelerBarcodeStrToNr(codes.value(815).at(0)), 17);
        // seven digits: no barcode, the row is still there
        QCOMPARE(codes.value(1000001), QStringList({"307000023", ""}));
        // Copy 850 comes with an empty pupil code but a full copy code.
        QCOMPARE(codes.value(850), QStringList({"", "407000850"}));
    }

    void barcodePieces_data()
    {
        QTest::addColumn<int>("kennung");
        QTest::addColumn<int>("schule");
        QTest::addColumn<QString>("prefix");
        // The school is padded to two digits: kind 3 and school 0 give "300", and kind 4 and
        // school 42 give "442".
        QTest::newRow("school 0") << 3 << 0 << "300";
        QTest::newRow("school 7") << 4 << 7 << "407";
        QTest::newRow("school 42") << 4 << 42 << "442";
    }

    void barcodePieces()
    {
        QFETCH(int, kennung);
        QFETCH(int, schule);
        QFETCH(QString, prefix);
        QCOMPARE(BarcodePrefix(kennung, schule), prefix);
    }

    void barcodeColumnTakesOnlyColumnNames()
    {
        // BarcodeColumnLine builds a select-list line ending in "AS BarcodeS," for pupils, or one
        // using :BarcodePrefixLM for copies. It accepts a bare column or a column with one alias.
        QVERIFY(BarcodeColumnLine(QStringLiteral("ID"), TQVBarcodeKind::Schueler)
                    .contains(QLatin1String("AS BarcodeS,")));
        QVERIFY(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar)
                    .contains(QLatin1String(":BarcodePrefixLM")));
        // Anything beyond a column name, with or without one alias (brackets, spaces, two dots),
        // returns an empty string, so such text never reaches the statement.
        QCOMPARE(BarcodeColumnLine(QStringLiteral("ID) FROM Benutzer --"), TQVBarcodeKind::Schueler),
                 QString());
        QCOMPARE(BarcodeColumnLine(QStringLiteral("a.b.c"), TQVBarcodeKind::Schueler), QString());
    }

    void optionalParametersAreSetOnlyWhenPresent()
    {
        TQVPrintStatement st;
        // The two placeholders differ only in case, to test how names are matched.
        st.Add(QStringLiteral("SELECT ID FROM Benutzer WHERE (Klasse=:klasse)"));
        st.Add(QStringLiteral("OR (Klasse=:KLASSE) ORDER BY ID"));
        st.SetParam(QStringLiteral("Klasse"), QStringLiteral("5a"));
        st.SetParam(QStringLiteral("SID"), 17); // not in the statement
        // Placeholders are matched without case and listed once, under the spelling of their first
        // occurrence. The single SetParam("Klasse") therefore binds both, and the unused "SID" is
        // neither listed nor known to HasParam.
        QCOMPARE(st.ParamNames(), QStringList({"klasse"}));
        QVERIFY(st.HasParam(QStringLiteral("KLASSE")));
        QVERIFY(!st.HasParam(QStringLiteral("SID")));
        // Both placeholders get "5a", and the fixture's class 5a holds pupils 17 and 23.
        QCOMPARE(Rows(*m_db, st, QStringLiteral("ID")), QStringList({"17", "23"}));
    }

    void templatePathsStayInTheirFolder()
    {
        QTemporaryDir dir;
        // ProgEnv is a global, so TemplateFilePath reads its template folder from it. It is built
        // inside the temporary directory and must be deleted again below.
        ProgEnv = new TQVProg(QDir(dir.path()).filePath(QStringLiteral("kornalis")));
        ProgEnv->FTemplateDir = dir.path() + QStringLiteral("/Formulare/");
        const QString root = dir.path() + QStringLiteral("/Formulare/Leihscheine/");
        // TemplateFilePath joins the template folder, the forms subfolder and the file name. Path
        // parts in the name, with / or \, are dropped down to the last part, so
        // "../../Anderes.fr3" stays inside Leihscheine/.
        QCOMPARE(TemplateFilePath(TQVFormsFolder::Leihscheine, QStringLiteral("Leihschein.fr3")),
                 root + QStringLiteral("Leihschein.fr3"));
        QCOMPARE(TemplateFilePath(TQVFormsFolder::Leihscheine, QStringLiteral("../../Anderes.fr3")),
                 root + QStringLiteral("Anderes.fr3"));
        QCOMPARE(TemplateFilePath(TQVFormsFolder::Leihscheine, QStringLiteral("..\\x\\Y.fr3")),
                 root + QStringLiteral("Y.fr3"));
        // A name that is only ".." leaves no file name and yields an empty path.
        QCOMPARE(TemplateFilePath(TQVFormsFolder::Leihscheine, QStringLiteral("..")), QString());
        delete ProgEnv;
        // ProgEnv is reset to null after delete, so no later test sees the freed object. Without
        // ProgEnv, the function returns an empty path.
        ProgEnv = nullptr;
        QCOMPARE(TemplateFilePath(TQVFormsFolder::Leihscheine, QStringLiteral("Leihschein.fr3")), QString());
    }

    // --- RunPrintQueryPreview -------------------------------------------------------------

    void previewOfAStatement()
    {
        QString caption, file, res;
        int rows = -1;
        // The hook stands in for the preview window and receives the caption, template file, data
        // source and resource name. The row count is read inside the hook, where the source is
        // handed over.
        TQVReportRoutines::SetPreviewHook(
            [&](const QString &c, const QString &f, TQVReportSource *r, const QString &n) {
                caption = c;
                file = f;
                res = n;
                rows = r->rowCount();
            });
        TQVPrintStatement st = LeihscheinStatement(17, TQVPrintScope(), kxreporttest::SchoolLending());
        RunPrintQueryPreview(st, QStringLiteral("Formular "), QStringLiteral("/x/Leihschein.fr3"),
                             QStringLiteral("FR3_Leihschein"));
        // Pupil 17 has three lent copies, so the preview source holds three rows.
        QCOMPARE(rows, 3);
        QCOMPARE(caption, QStringLiteral("Formular "));
        QCOMPARE(file, QStringLiteral("/x/Leihschein.fr3"));
        QCOMPARE(res, QStringLiteral("FR3_Leihschein"));

        // no rows: the warning with the sound, and no preview
        rows = -1;
        {
            // DialogScript answers the next message box with OK and records its text, so the
            // blocking warning cannot stall the test.
            kxtest::DialogScript empty;
            empty.press(QStringLiteral("OK"));
            // Pupil 99 has no copies. The warning appears, the hook is never called, and rows
            // keeps its -1.
            RunPrintQueryPreview(LeihscheinStatement(99, TQVPrintScope(), kxreporttest::SchoolLending()),
                                 QStringLiteral("Formular "), QString(), QStringLiteral("FR3_Leihschein"));
            QCOMPARE(rows, -1);
            QCOMPARE(empty.count(), 1);
            QVERIFY(empty.text(0).contains(QStringLiteral("Druckvorschau")));
            QVERIFY(empty.text(0).contains(
                QStringLiteral("Es sind keine zur Auswahl passenden Daten vorhanden.")));
        }
        // an error: the warning with the engine's text, and no preview
        {
            TQVPrintStatement bad;
            // A column the table does not have makes the query fail when it opens. The engine's
            // error text ends up in the warning.
            bad.Add(QStringLiteral("SELECT Gibtsnicht FROM Benutzer"));
            kxtest::DialogScript failed;
            failed.press(QStringLiteral("OK"));
            RunPrintQueryPreview(bad, QStringLiteral("Formular "), QString(), QString());
            QCOMPARE(rows, -1);
            QCOMPARE(failed.count(), 1);
            QVERIFY(failed.text(0).contains(QStringLiteral("Druckvorschau")));
            // The column name is compared without case, since the engine's message may not keep
            // the spelling used in the SQL.
            QVERIFY2(failed.text(0).contains(QStringLiteral("GIBTSNICHT"), Qt::CaseInsensitive),
                     qPrintable(failed.text(0)));
        }
        // The hook is cleared so later tests, and the next case's own hook setup, start from no
        // hook.
        TQVReportRoutines::SetPreviewHook(nullptr);
    }

    void loanSlipRoutineAsksTheScope()
    {
        QStringList files;
        int rows = -1;
        TQVReportRoutines::SetPreviewHook(
            [&](const QString &, const QString &f, TQVReportSource *r, const QString &) {
                files << f;
                rows = r->rowCount();
            });
        // AuswahlTitel is cleared first, so the check below proves PrintLeihschein itself sets it.
        ReportState().AuswahlTitel.clear();
        OnNextDialog<TfrmKlassenSelect>([](TfrmKlassenSelect *d) {
            QCOMPARE(d->findChild<QLabel *>(QStringLiteral("lbTitle"))->text(),
                     QStringLiteral("Klasse auswählen"));
            d->findChild<QRadioButton *>(QStringLiteral("rbKlasse"))->setChecked(true);
            // setCurrentText picks the list entry with that text. Class 5'c has one lent copy
            // (840), hence one row.
            d->findChild<QComboBox *>(QStringLiteral("cbKlassen"))->setCurrentText(QStringLiteral("5'c"));
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // A pupil of -1 makes PrintLeihschein ask for the scope; the label shows "Klasse
        // auswählen".
        PrintLeihschein(-1, QString());
        QCOMPARE(rows, 1);
        QCOMPARE(ReportState().AuswahlTitel, QStringLiteral("Leihschein"));
        TQVReportRoutines::SetPreviewHook(nullptr);
    }

    void reportServicesReachTheRoutines()
    {
        // RegisterReportServices connects TQVServices::Reports() to the report routines used
        // below.
        RegisterReportServices();
        int rows = -1;
        TQVReportRoutines::SetPreviewHook([&](const QString &, const QString &, TQVReportSource *r,
                                              const QString &) { rows = r->rowCount(); });
        // the pupil form's loan slip: that pupil's copies, nothing asked
        TQVServices::Reports().PrintLeihschein(23, QString());
        QCOMPARE(rows, 2);
        // the print menu's choice asks the scope first
        rows = -1;
        OnNextDialog<TfrmKlassenSelect>([](TfrmKlassenSelect *d) {
            d->findChild<QRadioButton *>(QStringLiteral("rbKlasse"))->setChecked(true);
            d->findChild<QComboBox *>(QStringLiteral("cbKlassen"))->setCurrentText(QStringLiteral("5b"));
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // The menu path asks for the scope before printing; class 5b holds one copy (830).
        TQVServices::Reports().PrintReportByName(QStringLiteral("Leihschein"), QStringLiteral("Leihscheine"),
                                                 true);
        QCOMPARE(rows, 1);
        TQVReportRoutines::SetPreviewHook(nullptr);
        {
            // a routine that is not registered: the notice
            TQVReportRoutines::Unregister(QStringLiteral("PrintKontoauszugSchueler"));
            kxtest::DialogScript notice;
            notice.press(QStringLiteral("OK"));
            TQVServices::Reports().PrintKontoauszugSchueler(17);
            TQVReportRoutines::RegisterBuiltins();
            QCOMPARE(notice.count(), 1);
            QVERIFY(notice.text(0).contains(NotAvailableText()));
        }
        // the print-scope dialog of the services
        OnNextDialog<TfrmKlassenSelect>([](TfrmKlassenSelect *d) {
            d->findChild<QRadioButton *>(QStringLiteral("rbMarkierte"))->setChecked(true);
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // Execute takes the title, preset class and pupil ID, and returns the same scope text as
        // AskPrintScope; the marked-pupils radio gives "M*".
        QCOMPARE(
            TQVServices::Reports().CreateKlassenSelect()->Execute(QStringLiteral("Schüler"), QString(), -1),
            QStringLiteral("M*"));
        // ResetAll removes the registered services again.
        TQVServices::ResetAll();
    }

    // --- dispatcher -------------------------------------------------------------------------

    void dispatcherRoutes_data()
    {
        // Columns: the menu's report name and group, then the expected routine, text argument and
        // number. An empty routine means the name is not routed at all.
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // The group is checked before the name: any name in Lernmittellisten goes to
        // PrintLernmittellisten with the name as text and number 0.
        QTest::newRow("group first, any name") << "Lernmittelliste Schüler"
                                               << "Lernmittellisten"
                                               << "PrintLernmittellisten"
                                               << "Lernmittelliste Schüler" << 0;
        QTest::newRow("order forms") << "Lernmittelbestellschein A.fr3"
                                     << "Lernmittelbestellung"
                                     << "PrintBestellschein"
                                     << "Lernmittelbestellschein A.fr3" << -1;
        QTest::newRow("title catalogue") << "Lernmittelverzeichnis"
                                         << ""
                                         << "PrintLernmittelverzeichnis"
                                         << "" << -1;
        // The picture variant reuses the catalogue routine and tells it apart only by the text
        // "Bild".
        QTest::newRow("with pictures") << "Lernmittelverzeichnis (mit Bildern)"
                                       << ""
                                       << "PrintLernmittelverzeichnis"
                                       << "Bild" << -1;
        QTest::newRow("packages") << "Lernmittelpakete"
                                  << "Ausleihe"
                                  << "PrintLernmittelpakete"
                                  << "" << 0;
        QTest::newRow("claims") << "Liste Ersatzansprüche"
                                << ""
                                << "PrintErsatzansprueche"
                                << "" << -1;
        QTest::newRow("loan slip") << "Leihschein"
                                   << ""
                                   << "PrintLeihschein"
                                   << "" << -1;
        QTest::newRow("single lending slip") << "Leihschein Einzelausleihe"
                                             << ""
                                             << "PrintLeihscheinEinzelausleihe"
                                             << "" << -1;
        // With the .fr3 suffix in group Leihscheine, the name counts as a template for
        // PrintLeihschein. It does not go to the built-in routine of the same name without the
        // suffix.
        QTest::newRow("template of the same name") << "Leihschein Einzelausleihe.fr3"
                                                   << "Leihscheine"
                                                   << "PrintLeihschein"
                                                   << "Leihschein Einzelausleihe.fr3" << -1;
        QTest::newRow("pre-printed slip, own template") << "Leihscheinvordruck nach LMPaket.fr3"
                                                        << ""
                                                        << "PrintLeihscheinvordruckLMPaket"
                                                        << "" << -1;
        QTest::newRow("return receipt") << "Rückgabebeleg Tablet.fr3"
                                        << ""
                                        << "PrintLeihschein"
                                        << "Rückgabebeleg Tablet.fr3" << -1;
        // The template suffix is matched without case: ".FR3" in another group routes to
        // PrintFormularVorlage with the full file name.
        QTest::newRow("user template, any case") << "Lernmittelverzeichnis.FR3"
                                                 << "Schueler"
                                                 << "PrintFormularVorlage"
                                                 << "Lernmittelverzeichnis.FR3" << -1;
        QTest::newRow("letter") << "Lernmittel-Rückgabe Mahnung.tbv"
                                << "Briefe und Drucksachen"
                                << "PrintBriefVorlage"
                                << "Lernmittel-Rückgabe Mahnung.tbv" << -1;
        // Report names themselves are compared with case: "leihschein" matches nothing, unlike
        // "Leihschein".
        QTest::newRow("names compare with case") << "leihschein"
                                                 << ""
                                                 << ""
                                                 << "" << -1;
        QTest::newRow("nothing else") << "Statistik"
                                      << ""
                                      << ""
                                      << "" << -1;
        QTest::newRow("fee notice") << "Gebührenbescheid Paketausleihe"
                                    << ""
                                    << "PrintGebuehrenbescheidPaketausleihe"
                                    << "" << -1;
        QTest::newRow("pupil labels") << "Schüler-Etiketten Ausleihe 97x42mm (DIN A4 Bogen)"
                                      << ""
                                      << "PrintSchuelerEtikettenAusleihe"
                                      << "" << -1;
    }

    void dispatcherRoutes()
    {
        QFETCH(QString, report);
        QFETCH(QString, group);
        QFETCH(QString, routine);
        QFETCH(QString, text);
        QFETCH(int, number);
        // RouteReportName only maps names. It calls nothing, so these rows need no registered
        // routines or hooks.
        const TQVReportCall c = RouteReportName(report, group);
        QCOMPARE(c.routine, routine);
        QCOMPARE(c.text, text);
        QCOMPARE(c.number, number);
    }

    void dispatcherRunsRegisteredRoutines()
    {
        QList<TQVReportCall> calls;
        // The lambda holds a reference to the local list. It is unregistered before the function
        // returns, so the registry keeps nothing pointing at that list.
        TQVReportRoutines::Register(QStringLiteral("PrintAusleihenSchueler"),
                                    [&](const TQVReportCall &c) { calls << c; });
        PrintReportByName(QStringLiteral("Ausleihen nach Schülern"), QStringLiteral("Ausleihe"), false);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().routine, QStringLiteral("PrintAusleihenSchueler"));
        TQVReportRoutines::Unregister(QStringLiteral("PrintAusleihenSchueler"));

        // a known report whose routine is not there yet: the notice, headed by the report
        {
            kxtest::DialogScript notice;
            notice.press(QStringLiteral("OK"));
            // The router knows the name, but no routine is registered for it now. A notice is
            // shown, headed by the report name, instead of a call.
            PrintReportByName(QStringLiteral("Ausleihen nach Schülern"), QStringLiteral("Ausleihe"), true);
            QCOMPARE(notice.count(), 1);
            QVERIFY(notice.text(0).contains(QStringLiteral("Ausleihen nach Schülern")));
            QVERIFY(notice.text(0).contains(NotAvailableText()));
        }

        // an unknown name: nothing at all
        kxtest::DialogScript none;
        PrintReportByName(QStringLiteral("Statistik"), QString(), true);
        // RunQueuedWork runs deferred work first, so a message queued by the unknown name would be
        // counted. Zero means none was raised at all.
        kxtest::RunQueuedWork();
        QCOMPARE(none.count(), 0);
    }
};

// QTEST_MAIN creates the QApplication that the dialogs, widgets and timers of these tests need.
QTEST_MAIN(TestPrintScope)
#include "tst_printscope.moc"
