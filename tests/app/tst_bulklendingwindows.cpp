// Quick lending, quick return and the lending overview in the started program on the sample
// school "Musterschule", driven from the main window's menu as a user does: a title typed and a
// class chosen, "Ausführen", the question and the closing message answered; the main window's
// copy table and lending log show the run; the class's copies come back by quick return; the
// overview filters by class, takes all of a pupil's copies back, prints the list through the
// report catalogue and a dunning letter through the letter preview (the missing variant first
// says so); the overdue list gives the day each copy was due, and a pupil with nothing overdue
// gets no dunning letter but a note.

#include "app/fmain.h"
#include "app/startup.h"
#include "documents/fQVWPTReportQY.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "lending/fSchnellAusleihe.h"
#include "lending/fSchnellRueckgabe.h"
#include "lending/fUebersichtAusleihen.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_rows.h"
#include "ui/services/services.h"
#include "wp/wpfields.h"

#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

namespace {

// The open school's connection of the data module; the tests read and write through it, so they
// see what the program's windows have written and the windows see what a test changed.
kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// One value from a query whose named parameters come from the map; for example {{"c", firstCopy}}
// fills the ":c" of "WHERE ID=:c".
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

template <typename T> T *child(QWidget *w, const char *name)
{
    // Looked up by object name; a missing widget is warned about by name before the null pointer
    // reaches the caller, so a renamed widget shows up in the log.
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// Chooses an entry of a combo box as a click does.
void choose(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text);
    // QVERIFY2 only leaves this helper, but the failure is still recorded for the running test.
    QVERIFY2(i >= 0, qPrintable(text));
    combo->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated(), which is the signal a user's click sends;
    // emitting it runs whatever the window connected to a real choice.
    emit combo->activated(i);
}

// Types into a field after emptying it.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Selecting all and pressing Backspace empties the field through key events, so the window
    // reacts to the emptying and then to each typed character, as it would for a user.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The text of the first field with that name in the document's body, or an empty string when no
// field has it.
QString fieldText(kxwp::Document &doc, const QString &name)
{
    for (const kxwp::FieldRange &f : kxwp::FindFields(doc.body())) {
        if (f.name == name)
            return kxwp::FieldText(doc.body(), f);
    }
    return QString();
}

} // namespace

// One started program serves every test function in order on the same school, so later tests see
// what earlier ones did: the copies quick lending gives to class 8a are the ones quick return
// takes back.
class TestBulkLendingProgram : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;

    // The main window's action of that object name, or null when it has none.
    QAction *action(const QString &name) const { return m_app->MainWindow()->findChild<QAction *>(name); }

private slots:
    void initTestCase()
    {
        // Starting chooses the only school in the data folder; the test functions rely on it being
        // the sample school.
        QVERIFY(m_app.start());
        QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Musterschule"));
    }
    void cleanupTestCase()
    {
        // The hook is cleared before the program ends, so no hook that captured a finished test's
        // locals can be called later.
        TQVReportRoutines::SetPreviewHook({});
        m_app.end();
    }

    void quickLendingFromTheMenu()
    {
        // The registered pupils of 8a in ID order; the order matters because the first participant
        // is expected to get the lowest available copy of title 20.
        const QList<int> participants = [] {
            QList<int> out;
            kx::db::FbQuery q(db(),
                              QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse='8a' AND LMA_Anmeldung "
                                             "ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next())
                out << q.field(0).asInt();
            return out;
        }();
        // The lowest available ("V") copy of title 20, which the run should give to the first
        // participant.
        const int firstCopy =
            value(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE TitelID=20 AND Status='V'")).toInt();
        // the class's pupils who are not registered for lending are named below the verdict
        const int notRegistered =
            value(QStringLiteral(
                      "SELECT COUNT(*) FROM Benutzer WHERE Klasse='8a' AND LMA_Anmeldung IS NOT TRUE"))
                .toInt();
        // The note about unregistered pupils closes the verdict only when there are any; with none
        // the verdict ends after its last line.
        const QString note = notRegistered == 0
                                 ? QString()
                                 : QStringLiteral("\n\n") + TQVSchnellAusleihe::NotParticipatingText(
                                                                notRegistered, QStringLiteral("8a"));
        // pupils of the class who hold the title already get no second copy, and are told
        const int holdersBefore =
            value(QStringLiteral("SELECT COUNT(DISTINCT b.BenutzerID) FROM Bestand b JOIN Benutzer s ON "
                                 "s.ID=b.BenutzerID WHERE s.Klasse='8a' AND b.TitelID=20 AND b.Status='L'"))
                .toInt();
        // With 0 holders nothing is added; with 3 the verdict gains a paragraph starting "3
        // Schüler der Klasse 8a".
        const auto holdersNote = [](int holders) {
            return holders == 0 ? QString()
                                : QStringLiteral("\n\n%1 Schüler der Klasse 8a haben diesen Titel bereits "
                                                 "ausgeliehen und erhalten kein zweites Exemplar.")
                                      .arg(holders);
        };
        QString before, after, title;
        // Starts true, so if the step never reaches the start button the check of !startAfter
        // fails.
        bool startAfter = true;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmSchnellAusleihe *>(d));
            // The work runs from a later event inside the window's own loop, so the question and
            // the closing message the run raises are answered by the script's next steps.
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d); // the run shows the wait window
                auto *close = child<QPushButton>(d, "btClose");
                // The guard closes the window even when a QVERIFY leaves the lambda early, so
                // trigger() comes back and the test can report.
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                typeInto(child<QLineEdit>(d, "eTitelID"), QStringLiteral("20"));
                choose(child<QComboBox>(d, "cbKlassen"), QStringLiteral("8a"));
                // This date is later found as the GRDatum of the first copy.
                QTest::keyClicks(child<QLineEdit>(d, "eGRDatum"), QStringLiteral("09.07.2027"));
                title = child<QLabel>(d, "lbTitel")->text();
                before = child<QLabel>(d, "lbVB")->text();
                QVERIFY(child<QPushButton>(d, "btStart")->isEnabled());
                child<QPushButton>(d, "btStart")->click();
                after = child<QLabel>(d, "lbVB")->text();
                startAfter = child<QPushButton>(d, "btStart")->isEnabled();
                QVERIFY(!child<QProgressBar>(d, "ProgressBar")->isVisible());
            });
        });
        script.press(QStringLiteral("Ausleihe ausführen"));
        script.press(QStringLiteral("OK"));
        action(QStringLiteral("mnuSchnellAusleihe"))->trigger();
        // Three dialogs: the quick lending window, the question "Ausleihe ausführen" and the
        // closing message.
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));

        QVERIFY2(title.endsWith(QStringLiteral("Zahlenreise 8")), qPrintable(title));
        // With 20 participants the verdict reads "20 Schüler\n16 verfügbare
        // Lernmittelexemplare..." followed by the holders' paragraph and the registration note.
        QCOMPARE(before,
                 QStringLiteral("%1 Schüler\n16 verfügbare Lernmittelexemplare\nAusleihe möglich. Bitte auf "
                                "\"Ausführen\" klicken.")
                         .arg(participants.size()) +
                     holdersNote(holdersBefore) + note);
        QVERIFY2(script.text(1).contains(
                     QStringLiteral("Der Titel 20 wird an alle Schüler der Klasse 8a ausgeliehen.")),
                 qPrintable(script.text(1)));
        QVERIFY2(script.text(2).contains(
                     QStringLiteral("%1 Lernmittel wurden ausgeliehen").arg(participants.size())),
                 qPrintable(script.text(2)));
        // every participant holds the title now: the verdict says why nobody is listed
        QCOMPARE(after, QStringLiteral("0 Schüler\nKeine Ausleihe möglich.") +
                            holdersNote(holdersBefore + int(participants.size())) + note);
        QVERIFY(!startAfter);

        // the first participant has the first copy; the main window's copy table shows it
        QCOMPARE(
            value(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID=:c"), {{"c", firstCopy}}).toInt(),
            participants.first());
        QCOMPARE(
            value(QStringLiteral("SELECT GRDatum FROM Bestand WHERE ID=:c"), {{"c", firstCopy}}).toDate(),
            QDate(2027, 7, 9));
        // The main window's copy table is checked only when it is open; the database checks above
        // hold either way.
        kx::db::FbTable *copies = dmData->tbBestand;
        if (copies && copies->isActive()) {
            QVERIFY(copies->locateKey(firstCopy));
            QCOMPARE(copies->field(QStringLiteral("BenutzerID")).asInt(), participants.first());
        }
        // the lending log shows today's lendings
        const TQVAusleiheAuswahl &log = m_app->MainWindow()->AusleiheAuswahl();
        // The log's selection is today's year and day, so the run's lendings are in view.
        QCOMPARE(log.jahr, QString::number(QDate::currentDate().year()));
        QCOMPARE(log.tag, QDate::currentDate().toString(QStringLiteral("dd.MM.")));
    }

    // A class imported with the import's defaults takes no part in the lending ("Teilnahme"
    // unticked, some empty, some off): quick lending lists nobody and says why, how many of the
    // class's pupils are not registered and where to register them; without "Nur Teilnehmer an
    // Ausleihe" the class is listed and nothing is to be said.
    void quickLendingSaysWhyNobodyOfTheClassIsListed()
    {
        const QString klasse = QStringLiteral("10c");
        // More than two pupils are needed so that some end up NULL and one FALSE.
        const int pupils =
            value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse=:k"), {{"k", klasse}}).toInt();
        QVERIFY(pupils > 2);
        // The pupils registered before the test; the guard below sets them back to TRUE on every
        // exit, so later tests see the class as before.
        const QList<int> registered = [&] {
            QList<int> out;
            kx::db::FbQuery q(db(),
                              QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse=:k AND LMA_Anmeldung"));
            q.setParam(QStringLiteral("k"), klasse);
            q.open();
            for (; !q.eof(); q.next())
                out << q.field(0).asInt();
            return out;
        }();
        const auto restore = qScopeGuard([&] {
            for (const int id : registered)
                db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=TRUE WHERE ID=:id"),
                             {{"id", id}});
        });
        // All of the class becomes NULL first, then the pupil with the lowest ID FALSE, so both
        // ways of "not ticked" are present.
        db().execute(QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=NULL WHERE Klasse=:k"),
                     {{"k", klasse}});
        db().execute(
            QStringLiteral("UPDATE Benutzer SET LMA_Anmeldung=FALSE WHERE Klasse=:k AND ID=(SELECT MIN(ID) "
                           "FROM Benutzer WHERE Klasse=:k)"),
            {{"k", klasse}});
        // The title with the most available copies, ties going to the lowest TitelID, so the class
        // is not held back by too few copies.
        const int tid =
            value(QStringLiteral("SELECT FIRST 1 TitelID FROM Bestand WHERE Status='V' GROUP BY TitelID "
                                 "ORDER BY COUNT(*) DESC, TitelID"))
                .toInt();
        const int available =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID=:t AND Status='V'"),
                  {{"t", tid}})
                .toInt();
        QString onlyParticipants, everybody;
        bool startOnlyParticipants = true;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            auto *close = child<QPushButton>(d, "btClose");
            const auto closeWindow = qScopeGuard([close] { close->click(); });
            typeInto(child<QLineEdit>(d, "eTitelID"), QString::number(tid));
            choose(child<QComboBox>(d, "cbKlassen"), klasse);
            // "Nur Teilnehmer an Ausleihe" starts ticked, which is why the first verdict lists
            // nobody.
            QVERIFY(child<QCheckBox>(d, "cbTeilnehmer")->isChecked());
            onlyParticipants = child<QLabel>(d, "lbVB")->text();
            startOnlyParticipants = child<QPushButton>(d, "btStart")->isEnabled();
            // Space on the focused check box toggles it as a key press does, so the verdict is
            // recomputed as it would be for a user.
            child<QCheckBox>(d, "cbTeilnehmer")->setFocus();
            QTest::keyClick(child<QCheckBox>(d, "cbTeilnehmer"), Qt::Key_Space);
            everybody = child<QLabel>(d, "lbVB")->text();
        });
        action(QStringLiteral("mnuSchnellAusleihe"))->trigger();
        QCOMPARE(script.count(), 1);
        // Every pupil of the class is counted as not taking part, the NULL ones and the FALSE one
        // alike.
        QCOMPARE(onlyParticipants,
                 QStringLiteral(
                     "0 Schüler\nKeine Ausleihe möglich.\n\n%1 Schüler der Klasse 10c nehmen nicht an der "
                     "Ausleihe teil: Im Schülerformular ist \"Teilnahme an Lernmittelausleihe\" nicht "
                     "angekreuzt. Ankreuzen lässt es sich dort oder, für alle Schüler, im Menü \"Schüler\" "
                     "unter „Bei allen Schülern \"Teilnahme an Ausleihe\" ankreuzen“.")
                     .arg(pupils));
        QVERIFY(!startOnlyParticipants);
        // Unticked, the whole class and the title's available copies are listed.
        QVERIFY2(everybody.startsWith(QStringLiteral("%1 Schüler\n%2 verfügbare").arg(pupils).arg(available)),
                 qPrintable(everybody));
        QVERIFY2(!everybody.contains(QStringLiteral("nicht an der Ausleihe teil")), qPrintable(everybody));
        // the menu item the note names is the main window's
        QAction *markAll = action(QStringLiteral("mnuMarkAllTeilnahme"));
        // The note names this menu item, so it must exist with that exact text in the "Schüler"
        // menu.
        QVERIFY(markAll);
        QCOMPARE(markAll->text(), QStringLiteral("Bei allen Schülern \"Teilnahme an Ausleihe\" ankreuzen"));
        auto *pupilsMenu = m_app->MainWindow()->findChild<QMenu *>(QStringLiteral("mnuMainSchueler"));
        QVERIFY(pupilsMenu && pupilsMenu->actions().contains(markAll));
        QCOMPARE(pupilsMenu->title(), QStringLiteral("Schüler"));
    }

    void quickReturnFromTheMenu()
    {
        // The copies 8a got from quick lending; the check needs that test to have run first.
        const int lent8a =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                 "WHERE s.Klasse='8a' AND b.Status='L'"))
                .toInt();
        QVERIFY(lent8a > 0);
        // Class 5a must keep its lent copies: only the chosen class is taken back.
        const int lent5a =
            value(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                 "WHERE s.Klasse='5a' AND b.Status='L'"))
                .toInt();
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmSchnellRueckgabe *>(d));
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d); // the run shows the wait window
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                // typing a pupil chooses the pupil mode; choosing a class goes back to the class mode
                QTest::keyClicks(child<QLineEdit>(d, "eSchuelerID"), QStringLiteral("1"));
                QVERIFY(child<QRadioButton>(d, "rbSchueler")->isChecked());
                choose(child<QComboBox>(d, "cbKlassen"), QStringLiteral("8a"));
                QVERIFY(child<QRadioButton>(d, "rbKlasse")->isChecked());
                // "<alle>" means every title of the class is returned, so the count must match all
                // of 8a's lent copies.
                QCOMPARE(child<QComboBox>(d, "eKlasseTID")->currentText(), QStringLiteral("<alle>"));
                child<QPushButton>(d, "btStart")->click();
            });
        });
        script.press(QStringLiteral("Rückgabe ausführen"));
        script.press(QStringLiteral("OK"));
        action(QStringLiteral("mnuSchnellRueckgabe"))->trigger();
        // The quick return window, the question "Rückgabe ausführen" and the closing message.
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.text(1).contains(
                     QStringLiteral("Alle ausgeliehenen Lernmittel der Klasse 8a werden automatisch "
                                    "zurückgenommen.")),
                 qPrintable(script.text(1)));
        QVERIFY2(script.text(2).contains(
                     QStringLiteral("%1 ausgeliehene Lernmittel wurden zurückgenommen").arg(lent8a)),
                 qPrintable(script.text(2)));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                      "WHERE s.Klasse='8a' AND b.Status='L'"))
                     .toInt(),
                 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand b JOIN Benutzer s ON s.ID=b.BenutzerID "
                                      "WHERE s.Klasse='5a' AND b.Status='L'"))
                     .toInt(),
                 lent5a);
    }

    void overdueListAndDunningLetter()
    {
        // class "9q": one pupil holds a copy overdue by its title's lending duration and one
        // past its fixed return date, the other a copy lent today
        const QDate today = QDate::currentDate();
        // A lending duration of 1, which the checks below expect as a due day 365 days after
        // lending.
        const int title = kxrows::title(QStringLiteral("Leihfrist Testband"))
                              .set({"Leihdauer", "Beschaffungsart"}, {1, "A"})
                              .insert(db());
        const int late =
            kxrows::pupil(QStringLiteral("Spätling")).set({"Vorname", "Klasse"}, {"Sina", "9q"}).insert(db());
        const int onTime = kxrows::pupil(QStringLiteral("Pünktlich"))
                               .set({"Vorname", "Klasse"}, {"Paul", "9q"})
                               .insert(db());
        // Lent 400 days ago and due 365 days after that, so the copy was due 35 days ago.
        const QDate lentLongAgo = today.addDays(-400);
        const int byDuration =
            kxrows::copy(title, "L").set({"BenutzerID", "Ausleihdatum"}, {late, lentLongAgo}).insert(db());
        // Its fixed return date of three days ago counts, not its lending day thirty days ago.
        const int byDate =
            kxrows::copy(title, "L")
                .set({"BenutzerID", "Ausleihdatum", "GRDatum"}, {late, today.addDays(-30), today.addDays(-3)})
                .insert(db());
        // Lent today to the other pupil, so it is due in a year and not overdue.
        kxrows::copy(title, "L").set({"BenutzerID", "Ausleihdatum"}, {onTime, today}).insert(db());
        // Without a refresh the overview's class filter would not know the new class "9q".
        TQVServices::Data().RefreshBenutzer(); // the overview's class filter lists "9q"

        QMap<int, QDate> dueShown; // copy -> "Rückgabe bis" of the list
        QString listTitle;
        // The hook takes the place of the preview: it keeps the list's title and, per copy ID, the
        // "Rückgabe bis" date the list would print.
        TQVReportRoutines::SetPreviewHook(
            [&](const QString &, const QString &, TQVReportSource *rows, const QString &) {
                listTitle = ReportState().AuswahlTitel;
                // An empty or missing row source leaves the map empty, since first() or the null
                // test stops the loop.
                for (bool more = rows && rows->first(); more && !rows->eof(); more = rows->next())
                    dueShown.insert(rows->value(QStringLiteral("ID")).toInt(),
                                    rows->value(QStringLiteral("GRDatum")).toDate());
            });
        const auto noHook = qScopeGuard([] { TQVReportRoutines::SetPreviewHook({}); });
        QStringList overdueListed;
        int letterRows = 0;
        QString letterPupil;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmUebersichtAusleihen *>(d));
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                auto *pupils = child<QTableWidget>(d, "sgBenutzer");
                choose(child<QComboBox>(d, "eFilterKlasse"), QStringLiteral("9q"));
                auto *overdue = child<QCheckBox>(d, "cbSchuelerLeihdauerUeberschritten");
                // Ticking the box limits the list to pupils with an overdue copy; only "Spätling"
                // should remain.
                overdue->click();
                for (int r = 0; r < pupils->rowCount(); ++r)
                    overdueListed << pupils->item(r, 1)->text();
                // The list goes to the hook above, not to a dialog, so the script's count does not
                // change.
                child<QPushButton>(d, "btPrint")->click();
                // Unticking brings both pupils back for the letters.
                overdue->click();
                auto *letters = child<QMenu>(d, "pmnuPrintLMMahnung");
                // each pupil in turn: the letter for the overdue one, a note for the other
                for (int r = 0; r < pupils->rowCount(); ++r) {
                    pupils->setCurrentCell(r, 1);
                    letters->actions().at(0)->trigger();
                }
            });
        });
        // the pupils are listed by name: "Pünktlich" before "Spätling"
        script.press(QStringLiteral("OK")); // "Keine Mahnung"
        // The letter preview: its record count and the pupil name in the letter are kept, then it
        // is closed.
        script.then([&](QWidget *w) {
            const auto closePreview = qScopeGuard([w] { qobject_cast<QDialog *>(w)->reject(); });
            auto *frm = qobject_cast<TfrmQVWPTReportQY *>(w);
            QVERIFY(frm);
            letterRows = frm->Run().RecordCount();
            letterPupil = fieldText(frm->Run().Document(), QStringLiteral("Name@schueler"));
        });
        action(QStringLiteral("mnuUAusleihen"))->trigger();
        // Three dialogs: the overview, the note for "Pünktlich" and the preview for "Spätling".
        QVERIFY2(script.count() == 3, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));

        QCOMPARE(overdueListed.size(), 1);
        QVERIFY2(overdueListed.first().startsWith(QStringLiteral("Spätling")),
                 qPrintable(overdueListed.first()));
        QCOMPARE(listTitle, QStringLiteral("Leihdauer überschritten Klasse 9q"));
        // 400 days ago plus 365 days is 35 days ago, the day the copy was due by its duration.
        QCOMPARE(dueShown.value(byDuration), lentLongAgo.addDays(365));
        QCOMPARE(dueShown.value(byDate), today.addDays(-3));
        // Today's copy is not overdue, so only the two late copies are in the list.
        QCOMPARE(dueShown.size(), 2);
        QVERIFY2(script.text(1).contains(QStringLiteral("Keine Mahnung")) &&
                     script.text(1).contains(QStringLiteral("Pünktlich, Paul")),
                 qPrintable(script.text(1)));
        QCOMPARE(letterRows, 1);
        QCOMPARE(letterPupil, QStringLiteral("Spätling"));
    }

    void overviewFromTheMenu()
    {
        // One call of the preview hook: caption, resource name, selection title and number of
        // rows.
        struct Printed
        {
            QString caption, resName, title;
            int rows = 0;
        };
        QList<Printed> printed;
        TQVReportRoutines::SetPreviewHook(
            [&](const QString &caption, const QString &, TQVReportSource *rows, const QString &res) {
                // A missing row source counts as 0 rows.
                printed << Printed{caption, res, ReportState().AuswahlTitel, rows ? rows->rowCount() : 0};
            });
        const auto noHook = qScopeGuard([] { TQVReportRoutines::SetPreviewHook({}); });
        // Pupils of 7b holding at least one copy; the overview lists one row per such pupil.
        const int holders7b =
            value(QStringLiteral("SELECT COUNT(DISTINCT b.BenutzerID) FROM Bestand b JOIN Benutzer s "
                                 "ON s.ID=b.BenutzerID WHERE s.Klasse='7b' AND b.Status='L'"))
                .toInt();
        // the class's copies were due yesterday: the dunning letter has something to ask for
        db().execute(QStringLiteral("UPDATE Bestand b SET GRDatum=:d WHERE b.Status='L' AND EXISTS "
                                    "(SELECT 1 FROM Benutzer s WHERE s.ID=b.BenutzerID AND s.Klasse='7b')"),
                     {{"d", QDate::currentDate().addDays(-1)}});
        int rowsBefore = 0, rowsAfter = 0, copiesShown = 0;
        int pupil = -1;
        QString name, letterPupil;
        int letterRows = 0;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QVERIFY(qobject_cast<TfrmUebersichtAusleihen *>(d));
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d); // its lists show wait windows between the steps
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                auto *pupils = child<QTableWidget>(d, "sgBenutzer");
                choose(child<QComboBox>(d, "eFilterKlasse"), QStringLiteral("7b"));
                rowsBefore = pupils->rowCount();
                // The second pupil in the list is chosen, so 7b must have at least two holders.
                pupils->setCurrentCell(1, 1);
                // Column 0 holds the pupil's ID, which the name label shows as "[SID n]".
                pupil = pupils->item(1, 0)->text().toInt();
                name = child<QLabel>(d, "lbName")->text();
                copiesShown = child<QTableWidget>(d, "sgLernmittel")->rowCount();
                // the dunning letter's third variant is missing: said so, then the standard letter
                auto *menu = child<QMenu>(d, "pmnuPrintLMMahnung");
                menu->actions().at(3)->trigger();
                // all of the pupil's copies back
                child<QPushButton>(d, "btRueckgabeAlle")->click();
                // The pupil has nothing left, so the list has one row fewer.
                rowsAfter = pupils->rowCount();
                // Printing after the return: the list reaches the hook with one pupil fewer.
                child<QPushButton>(d, "btPrint")->click();
            });
        });
        script.press(QStringLiteral("OK")); // "Formular nicht vorhanden"
        script.then([&](QWidget *w) {
            const auto closePreview = qScopeGuard([w] { qobject_cast<QDialog *>(w)->reject(); });
            auto *frm = qobject_cast<TfrmQVWPTReportQY *>(w);
            QVERIFY(frm);
            letterRows = frm->Run().RecordCount();
            letterPupil = fieldText(frm->Run().Document(), QStringLiteral("Name@schueler"));
        });
        script.press(QStringLiteral("Alle zurücknehmen"));
        action(QStringLiteral("mnuUAusleihen"))->trigger();
        // Four dialogs: the overview, "Formular nicht vorhanden", the letter preview and the
        // return question.
        QVERIFY2(script.count() == 4, qPrintable(script.texts().join(QStringLiteral("\n---\n"))));

        QCOMPARE(rowsBefore, holders7b);
        QVERIFY2(name.endsWith(QStringLiteral("  7b  [SID %1]").arg(pupil)), qPrintable(name));
        // The chosen pupil holds exactly one copy.
        QCOMPARE(copiesShown, 1);
        QVERIFY2(script.text(1).contains(QStringLiteral("Formular nicht vorhanden")),
                 qPrintable(script.text(1)));
        QCOMPARE(letterRows, 1);
        QCOMPARE(letterPupil,
                 value(QStringLiteral("SELECT Name FROM Benutzer WHERE ID=:p"), {{"p", pupil}}).toString());
        QVERIFY2(script.text(3).contains(QStringLiteral("Lernmittelrückgabe Schüler")),
                 qPrintable(script.text(3)));
        QCOMPARE(rowsAfter, holders7b - 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=:p AND Status='L'"),
                       {{"p", pupil}})
                     .toInt(),
                 0);
        // The return is logged as one "R" entry in Ausleihe, dated today.
        QCOMPARE(value(QStringLiteral(
                           "SELECT COUNT(*) FROM Ausleihe WHERE BenutzerID=:p AND Vorgang='R' AND Datum=:d"),
                       {{"p", pupil}, {"d", QDate::currentDate()}})
                     .toInt(),
                 1);

        // Only the list reaches the hook; the dunning letter went to its own preview dialog.
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first().resName, QStringLiteral("FR3_LernmittelAusleihenSchueler"));
        QCOMPARE(printed.first().caption, QStringLiteral("Formular "));
        QCOMPARE(printed.first().title, QStringLiteral("Ausleihen nach Schülern Klasse 7b"));
        QCOMPARE(printed.first().rows, holders7b - 1);
    }
};

QTEST_MAIN(TestBulkLendingProgram)
#include "tst_bulklendingwindows.moc"
