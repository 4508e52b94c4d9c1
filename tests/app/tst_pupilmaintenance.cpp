// The pupil maintenance windows as the started program runs them on a school of its own,
// reached from the main window's menus: the year-end promotion, the pupil deletion, the bulk
// change of a field, the photo import from a folder, the school data dialog, the webcam entry
// of the pupil form and the button " Datensicherung". Each window is clicked and typed into as
// a user does; what it stored is read back from the database. With KX_KEEP_REPORT_OUTPUT set
// to a folder, a picture of every window is saved there.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "pupils/fBenutzer.h"
#include "pupils/fBenutzerdatenUpdate.h"
#include "pupils/fImportFotosSchueler.h"
#include "pupils/fSchuelerLoeschen.h"
#include "pupils/fSchuldaten.h"
#include "pupils/fVSVersetzung.h"
#include "pupils/pupilservicesimpl.h"
#include "pupils/qvschule.h"
#include "pupils/qvzeugnis.h"
#include "support/dialogscript.h"
#include "support/menuchoice.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_rows.h"
#include "ui/fQVVideoCapture.h"
#include "ui/services/services.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

namespace {

// Name of the school that initTestCase creates, fills through a direct connection and then opens
// from the menu; the database file is also found by this name under the program's data folder.
const QString kSchool = QStringLiteral("Pflegeschule");

// Looks up a control by object name. A missing control ends the whole run with qFatal instead of
// handing back a null pointer that a later step would dereference.
template <typename T> T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Clicks the button once the dialog script's step has returned (a button that opens a message
// of its own must not be clicked inside the step: the script's timer is busy until it returns).
void pressLater(QWidget *dialog, const QString &name)
{
    // The click is queued, so it runs after the current step has returned. The message box that
    // the button opens then reaches the dialog script as its next step.
    QMetaObject::invokeMethod(child<QPushButton>(dialog, name), &QPushButton::click, Qt::QueuedConnection);
}

// A picture of the window for the eye, when asked for.
void keepPicture(QWidget *w, const QString &name)
{
    // With the variable unset or empty nothing is written; otherwise the window is grabbed and
    // saved as "<name>.png" in that folder.
    const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
    if (!keep.isEmpty())
        w->grab().save(QDir(keep).filePath(name + QStringLiteral(".png")));
}

// Ticks a check box the way a mouse does.
void tick(QCheckBox *box)
{
    QVERIFY(box);
    // A left click at the centre of the box, so the toggle goes through the widget's own mouse
    // handling and emits its signals as a user's click would.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

QString messageText(QWidget *d)
{
    // Gives an empty string for any window that is not a QMessageBox, so a step that meets a
    // different window records "" and the later comparison shows the mismatch.
    auto *box = qobject_cast<QMessageBox *>(d);
    return box ? box->text() : QString();
}

} // namespace

// QtTest runs the private slots in declaration order on one school. Later tests see what earlier
// ones changed, e.g. deletion finds 8c still there because promotion ticks only 5a, 6a and 10a.
class TestPupilMaintenance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Program folder handed to StartProgramForOwnSchools; the school's data folder lies under it.
    QTemporaryDir m_prog;
    // Folder that photoImport fills with pictures and chooses in the folder dialog.
    QTemporaryDir m_pictures;
    // Owns the running program and its main window; released in cleanupTestCase.
    std::unique_ptr<TQVAppContext> m_ctx;
    // Main window whose menu actions the tests trigger by object name.
    TfrmMain *m_win = nullptr;
    // Database ID of each seeded pupil by surname as stored, e.g. "Öztürk" with its umlaut, filled
    // in initTestCase.
    QMap<QString, int> m_ids;

    // Null when no action has that object name; callers trigger the result directly.
    QAction *action(const QString &name) const { return m_win->findChild<QAction *>(name); }
    // Connection of the school currently open in the program; init checks before each test that a
    // school is open.
    static kx::db::FbConnection &db() { return dmData->DataBase(); }
    // First value of the query's result, with named parameters bound from p.
    QVariant value(const QString &sql, const QVariantMap &p = {}) { return db().selectValue(sql, p); }
    // Class of a seeded pupil looked up by the ID kept in m_ids, e.g. "Ebert" gives "<AB>" after
    // the promotion.
    QString klasse(const QString &name)
    {
        const QVariant v = value(QStringLiteral("SELECT Klasse FROM Benutzer WHERE ID=:id"),
                                 {{QStringLiteral("id"), m_ids.value(name)}});
        // "-" stands both for a missing row (invalid variant) and for a NULL class, so a deleted
        // pupil and one without a class compare alike.
        return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("-");
    }

    // Closes and opens the school again, so the reads that follow come from what was stored and
    // not from the objects in memory. The script takes whatever the opening shows, and its texts
    // become the failure message.
    void reopen()
    {
        kxtest::DialogScript dialogs;
        QVERIFY(dmData->DBClose());
        QVERIFY2(dmData->DBOpen(), qPrintable(dialogs.texts().join(u'\n')));
    }

private slots:
    // The order matters: home is redirected before the program starts, the school is created and
    // closed, pupils are written through a connection of the test's own, and only then is the
    // school opened from the menu, so the program reads those rows.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_pictures.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramForOwnSchools(m_prog.path());
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        // The pupil services must be the dialog-showing implementation, otherwise the menu entries
        // would open no windows for the script to drive.
        QVERIFY(dynamic_cast<TQVPupilDialogs *>(&TQVServices::Pupils()));
        {
            // The script answers whatever dialogs creating the school shows.
            kxtest::DialogScript dialogs;
            QVERIFY(kxapptest::CreateSchool(kSchool));
            QVERIFY(dmData->DBClose());
        }
        // Connection of the test's own, attached locally to the school's database file found by
        // school name in the data folder.
        kx::db::FbConnection c(QStringLiteral("Test"), QStringLiteral("Test"));
        c.attachLocal(TdmData::DatabaseFile(QDir(ProgEnv->DataDir()).filePath(kSchool)));
        // One seeded pupil. An invalid geb is stored as NULL; nv is written to the NV column that
        // the promotion test relies on to keep Dietz in 6a.
        struct P
        {
            const char *name, *vorname, *klasse;
            int stufe;
            bool nv;
            QDate geb;
        };
        // Eleven pupils, two per class except 7b. Albers' birth date and Öztürk's names match the
        // picture files of photoImport.
        const P pupils[] = {
            {"Albers", "Anna", "5a", 5, false, QDate(2014, 3, 5)},
            {"Bauer", "Ben", "5a", 5, false, QDate(2014, 1, 9)},
            {"Cramer", "Clara", "6a", 6, false, QDate()},
            {"Dietz", "Dana", "6a", 6, true, QDate()},
            {"Ebert", "Emil", "10a", 10, false, QDate()},
            {"Fuchs", "Finn", "10a", 10, false, QDate()},
            {"Graf", "Greta", "8c", 8, false, QDate()},
            {"Hahn", "Hugo", "8c", 8, false, QDate()},
            {"Iske", "Ida", "9d", 9, false, QDate()},
            {"Jahn", "Jan", "9d", 9, false, QDate()},
            {"Öztürk", "Jörg", "7b", 7, false, QDate(2013, 5, 1)},
        };
        // Every pupil gets Schulform "GY", LMA_Anmeldung true, Lernmittelpaket equal to its Stufe
        // and LMA_Zahlbetrag 100; the ID returned by insert is kept by surname.
        for (const P &p : pupils) {
            m_ids.insert(QString::fromUtf8(p.name),
                         kxrows::pupil(QString::fromUtf8(p.name))
                             .set({"Vorname", "Klasse", "Stufe", "NV", "Geburtsdatum", "Schulform",
                                   "LMA_Anmeldung", "Lernmittelpaket", "LMA_Zahlbetrag"},
                                  {QString::fromUtf8(p.vorname), QString::fromUtf8(p.klasse), p.stufe, p.nv,
                                   p.geb.isValid() ? QVariant(p.geb) : QVariant(), "GY", true, p.stufe, 100})
                             .insert(c));
        }
        // One title with a stock count of 2 and a lending count of 1, matching the two copies
        // below: one tied to Graf of class 8c by BenutzerID, one without a borrower. The deletion
        // test expects "1/0" afterwards.
        const int tid = kxrows::title(QStringLiteral("Mathematik 8"))
                            .set({"ANZ_Bestand", "ANZ_Ausleihe"}, {2, 1})
                            .insert(c);
        kxrows::copy(tid, QStringLiteral("L"))
            .set("BenutzerID", m_ids.value(QStringLiteral("Graf")))
            .insert(c);
        kxrows::copy(tid, QStringLiteral("V")).insert(c);
        // Detached before the program opens the same file from its menu.
        c.detach();
        QStringList shown;
        // On failure, the texts of the dialogs the opening showed become the message.
        QVERIFY2(kxapptest::OpenSchoolFromMenu(*m_ctx, kSchool, &shown), qPrintable(shown.join(u'\n')));
    }

    void cleanupTestCase()
    {
        // The pointer is cleared before the context is reset, because the context owns the window.
        m_win = nullptr;
        m_ctx.reset();
    }

    void init()
    {
        // Every test needs the school open. The administrator password is cleared, so menus that
        // check it open directly unless a test sets one, as deletion does.
        QVERIFY(dmData && dmData->State().open);
        ProgEnv->SetPWAdmin(QString());
    }

    // "Versetzung/Abgang...": 5a and 6a move up (6a first, so they stay apart), 10a leaves, the
    // pupil "nicht versetzt" stays; the results are listed and the grid is gone.
    void promotion()
    {
        QStringList klassen, results;
        bool gridHidden = false;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                // The dialog's class is needed for CheckBox(row, column), which returns the check
                // box in a cell of the grid.
                auto *dlg = qobject_cast<TfrmVSVersetzung *>(d);
                QVERIFY(dlg);
                d->resize(760, 520);
                auto *grid = child<QTableWidget>(d, QStringLiteral("sgVersetzung"));
                // Each row as "from>to", e.g. "5a>6a"; the "<M>" row has an empty target and gives
                // "<M>>".
                for (int r = 0; r < grid->rowCount(); ++r)
                    klassen << grid->item(r, 0)->text() + u'>' + grid->item(r, 1)->text();
                // Row index of a class in column 0, or -1 when no row has it.
                auto row = [grid](const QString &k) {
                    for (int r = 0; r < grid->rowCount(); ++r) {
                        if (grid->item(r, 0)->text() == k)
                            return r;
                    }
                    return -1;
                };
                // Column 5 is ticked for 5a and 6a and column 6 for 10a; the expected results show
                // the first as a move up and the second as leaving.
                tick(dlg->CheckBox(row(QStringLiteral("5a")), 5));
                tick(dlg->CheckBox(row(QStringLiteral("6a")), 5));
                tick(dlg->CheckBox(row(QStringLiteral("10a")), 6));
                // Column 3 holds the school form, which appears in the result lines as "/ GY /".
                grid->item(row(QStringLiteral("5a")), 3)->setText(QStringLiteral("GY"));
                grid->item(row(QStringLiteral("6a")), 3)->setText(QStringLiteral("GY"));
                // a teacher typed for 5a
                const int r5 = row(QStringLiteral("5a"));
                // The teacher cell is edited through the grid's own editor and committed with
                // Return, as a user types it, so the grid's commit path stores the text.
                grid->setCurrentCell(r5, 4);
                grid->editItem(grid->item(r5, 4));
                auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->model()->index(r5, 4)));
                QVERIFY(editor);
                QTest::keyClicks(editor, QStringLiteral("Frau Neu"));
                QTest::keyClick(editor, Qt::Key_Return);
                keepPicture(d, QStringLiteral("versetzung"));
                // Ausführen asks "Versetzung und Abgang jetzt ausführen?", which becomes the
                // script's second step, answered with the "Ausführen" press below.
                pressLater(d, QStringLiteral("btAusfuehren"));
            })
            .press(QStringLiteral("Ausführen"))
            .then([&](QWidget *d) {
                // After the run the same window returns as third step with the grid panel hidden
                // and the result list filled.
                gridHidden = !child<QWidget>(d, QStringLiteral("pnGrid"))->isVisible();
                auto *list = child<QListWidget>(d, QStringLiteral("lbErgebnis"));
                for (int i = 0; i < list->count(); ++i)
                    results << list->item(i)->text();
                keepPicture(d, QStringLiteral("versetzung-ergebnis"));
                child<QPushButton>(d, QStringLiteral("btSchliessen"))->click();
            });
        action(QStringLiteral("mnuVersetzung"))->trigger();
        // Three steps: the promotion window, the question, and the window again with its results.
        QCOMPARE(dialogs.count(), 3);
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("Versetzung und Abgang jetzt ausführen?")),
                 qPrintable(dialogs.text(1)));
        // Each proposed target is the next grade with the same letter, e.g. 9d to 10d and 10a to
        // 11a.
        QCOMPARE(klassen,
                 (QStringList{QStringLiteral("5a>6a"), QStringLiteral("6a>7a"), QStringLiteral("7b>8b"),
                              QStringLiteral("8c>9c"), QStringLiteral("9d>10d"), QStringLiteral("10a>11a"),
                              QStringLiteral("<M>>")}));
        QVERIFY(gridHidden);
        const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        // The classes are handled from the highest down: 10a, then 6a, then 5a. 6a's pupils have
        // moved to 7a before 5a's arrive in 6a, so the two groups do not merge. Each line reads
        // class / grade / school form / teacher, and 6a's teacher is empty.
        QCOMPARE(results, (QStringList{QStringLiteral("Klasse 10a  Abgang am ") + date,
                                       QStringLiteral("Klasse 6a  versetzt nach  7a / 7 / GY / "),
                                       QStringLiteral("Klasse 5a  versetzt nach  6a / 6 / GY / Frau Neu")}));
        // Albers and Bauer moved 5a to 6a, and Cramer 6a to 7a without being carried further.
        QCOMPARE(klasse(QStringLiteral("Albers")), QStringLiteral("6a"));
        QCOMPARE(klasse(QStringLiteral("Bauer")), QStringLiteral("6a"));
        QCOMPARE(klasse(QStringLiteral("Cramer")), QStringLiteral("7a"));
        // Dietz, marked NV, stays in 6a; Ebert of the leaving class 10a now has the class "<AB>".
        QCOMPARE(klasse(QStringLiteral("Dietz")), QStringLiteral("6a"));
        QCOMPARE(klasse(QStringLiteral("Ebert")), QStringLiteral("<AB>"));
        // The teacher typed for 5a is stored with its pupils.
        QCOMPARE(value(QStringLiteral("SELECT Klassenlehrer FROM Benutzer WHERE ID=:id"),
                       {{QStringLiteral("id"), m_ids.value(QStringLiteral("Albers"))}})
                     .toString(),
                 QStringLiteral("Frau Neu"));
        // Fuchs left with 10a, so his LMA_Anmeldung, seeded true, is cleared.
        QVERIFY(!value(QStringLiteral("SELECT LMA_Anmeldung FROM Benutzer WHERE ID=:id"),
                       {{QStringLiteral("id"), m_ids.value(QStringLiteral("Fuchs"))}})
                     .toBool());
        // the main window lists the new classes
        QVERIFY(!dmData->SetKlassen().contains(QStringLiteral("5a")));
    }

    // "Versetzung/Abgang..." proposes for each class the school form its pupils have (the most
    // frequent one; none where they have none), never the first of the list; a school form left
    // as proposed is not written, so a class of several forms keeps them, and one the user
    // picks goes to the whole class. Afterwards every pupil's row is as before but for what the
    // promotion changes.
    void promotionKeepsTheSchoolFormsOfThePupils()
    {
        // A pupil added for this test; a null schulform is stored as NULL.
        struct P
        {
            const char *name, *klasse, *schulform;
        };
        // 2g has two GE and one GY, so GE is the most frequent; 3k has none; 4r has only RS.
        const P added[] = {{"Gesamt1", "2g", "GE"},  {"Gesamt2", "2g", "GE"},  {"Gesamt3", "2g", "GY"},
                           {"Ohne1", "3k", nullptr}, {"Ohne2", "3k", nullptr}, {"Real1", "4r", "RS"},
                           {"Real2", "4r", "RS"}};
        // Expected new class per ID: the first character plus one and the rest kept, e.g. "2g" to
        // "3g", "4r" to "5r". This holds for the one-digit grades used here.
        QMap<int, QString> newClass;
        for (const P &p : added) {
            const int id =
                kxrows::pupil(QString::fromUtf8(p.name))
                    .set({"Klasse", "Stufe", "Schulform", "NV"},
                         {QString::fromUtf8(p.klasse), QString::fromUtf8(p.klasse).left(1).toInt(),
                          p.schulform ? QVariant(QString::fromUtf8(p.schulform)) : QVariant(), false})
                    .insert(db());
            newClass.insert(id, QString::number(QString::fromUtf8(p.klasse).left(1).toInt() + 1) +
                                    QString::fromUtf8(p.klasse).mid(1));
        }
        // every column of every pupil as text ("-" for NULL)
        using Rows = QMap<int, QMap<QString, QString>>;
        // Snapshot of the whole Benutzer table: rows keyed by ID, columns by the names the query
        // reports (upper case, as used below), NULL shown as "-".
        auto table = [] {
            Rows rows;
            kx::db::FbQuery q(db(), QStringLiteral("SELECT * FROM Benutzer ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next()) {
                QMap<QString, QString> row;
                for (const QString &f : q.fieldNames())
                    row.insert(f, q.field(f).isNull() ? QStringLiteral("-") : q.field(f).asString());
                rows.insert(q.field(QStringLiteral("ID")).asInt(), row);
            }
            return rows;
        };
        // Taken after the inserts, so it covers these pupils and those left by earlier tests.
        const Rows before = table();

        QMap<QString, QString> proposed;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                auto *dlg = qobject_cast<TfrmVSVersetzung *>(d);
                QVERIFY(dlg);
                auto *grid = child<QTableWidget>(d, QStringLiteral("sgVersetzung"));
                // The proposed school form of each class, read from column 3 before anything is
                // changed.
                for (int r = 0; r < grid->rowCount(); ++r)
                    proposed.insert(grid->item(r, 0)->text(), grid->item(r, 3)->text());
                for (int r = 0; r < grid->rowCount(); ++r) {
                    const QString k = grid->item(r, 0)->text();
                    // Only the three added classes are ticked for moving up; all other pupils must
                    // come out unchanged.
                    if (k == QLatin1String("2g") || k == QLatin1String("3k") || k == QLatin1String("4r"))
                        tick(dlg->CheckBox(r, 5));
                    if (k != QLatin1String("4r"))
                        continue;
                    // "GY" picked for 4r in the school form's drop-down list
                    grid->setCurrentCell(r, 3);
                    // The editor of the school form cell is a combo box that opens on the proposal
                    // "RS"; "GY" is picked and committed with Return.
                    grid->editItem(grid->item(r, 3));
                    auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(grid->model()->index(r, 3)));
                    QVERIFY(combo);
                    QCOMPARE(combo->currentText(), QStringLiteral("RS"));
                    combo->setCurrentIndex(combo->findText(QStringLiteral("GY")));
                    QTest::keyClick(combo, Qt::Key_Return);
                }
                // Queued for the same reason as in promotion: the question it opens is the next
                // step.
                pressLater(d, QStringLiteral("btAusfuehren"));
            })
            .press(QStringLiteral("Ausführen"))
            .then([&](QWidget *d) { child<QPushButton>(d, QStringLiteral("btSchliessen"))->click(); });
        action(QStringLiteral("mnuVersetzung"))->trigger();
        QCOMPARE(dialogs.count(), 3);
        // 2g is offered its most frequent form, 3k nothing rather than the first entry of the
        // list, 4r its only form "RS", and the "<M>" row nothing.
        QCOMPARE(proposed.value(QStringLiteral("2g")), QStringLiteral("GE"));
        QCOMPARE(proposed.value(QStringLiteral("3k")), QString());
        QCOMPARE(proposed.value(QStringLiteral("4r")), QStringLiteral("RS"));
        QCOMPARE(proposed.value(QStringLiteral("<M>")), QString());

        const Rows after = table();
        // No pupil was added or removed.
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QMap<QString, QString> expected = it.value();
            // A promoted pupil's expected row gets its new class, the grade as text (e.g. "3"),
            // and a NULL teacher since none was typed. SCHULFORM changes only for 5r, where GY was
            // picked. 3g keeps GE and GY side by side and 4k keeps NULL, because a proposal left
            // as it is is not written.
            if (newClass.contains(it.key())) {
                const QString k = newClass.value(it.key());
                expected.insert(QStringLiteral("KLASSE"), k);
                expected.insert(QStringLiteral("STUFE"), k.left(1));
                expected.insert(QStringLiteral("KLASSENLEHRER"), QStringLiteral("-"));
                if (k == QLatin1String("5r"))
                    expected.insert(QStringLiteral("SCHULFORM"), QStringLiteral("GY"));
            }
            const QMap<QString, QString> &got = after.value(it.key());
            // Every column is compared, so a column the promotion should not touch still has to
            // equal its value from before.
            for (auto f = expected.cbegin(); f != expected.cend(); ++f)
                QVERIFY2(got.value(f.key()) == f.value(),
                         qPrintable(QStringLiteral("pupil %1, %2: %3 instead of %4")
                                        .arg(it.key())
                                        .arg(f.key(), got.value(f.key()), f.value())));
        }
    }

    // "Schüler löschen...", behind the administrator's password: class 8c goes (its lent copy
    // retired and released). " Datensicherung" offers the school's ZIP backup also where the
    // password is set.
    void deletion()
    {
        // The stored password is the hash; the first step answers the password question with the
        // plain text.
        ProgEnv->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("Chef")));
        QString done;
        QString backupHeading;
        kxtest::DialogScript dialogs;
        // Seven steps: the password, the deletion window, the backup window, the deletion window
        // again, the question, the result message, and the deletion window once more.
        dialogs.answer(QStringLiteral("Chef"))
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmSchuelerLoeschen *>(d));
                keepPicture(d, QStringLiteral("schueler-loeschen"));
                // The backup window opens as a step of its own after this step has returned.
                pressLater(d, QStringLiteral("btDatensicherung"));
            })
            .then([&](QWidget *d) {
                // The backup can be started even though the password is set; "Weiter" goes back to
                // the deletion window without one.
                backupHeading = d->windowTitle();
                QVERIFY(child<QPushButton>(d, QStringLiteral("btSichern"))->isEnabled());
                child<QPushButton>(d, QStringLiteral("btWeiter"))->click();
            })
            .then([&](QWidget *d) {
                auto *box = child<QComboBox>(d, QStringLiteral("cbKlasse"));
                box->setCurrentIndex(box->findText(QStringLiteral("8c")));
                // The button asks "Alle Schüler der Klasse 8c löschen?" as the fifth step.
                pressLater(d, QStringLiteral("btDeleteKlasse"));
            })
            .press(QStringLiteral("Löschen"))
            .then([&](QWidget *d) {
                // "2 Schüler gelöscht.": Graf and Hahn.
                done = messageText(d);
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::Ok)->click();
            })
            .then([&](QWidget *d) {
                // The deleted class is no longer offered.
                QCOMPARE(child<QComboBox>(d, QStringLiteral("cbKlasse"))->findText(QStringLiteral("8c")), -1);
                child<QPushButton>(d, QStringLiteral("btSchliessen"))->click();
            });
        action(QStringLiteral("mnuDeleteSchueler"))->trigger();
        QCOMPARE(dialogs.count(), 7);
        QVERIFY2(backupHeading.endsWith(QStringLiteral(" - Datensicherung")), qPrintable(backupHeading));
        QVERIFY2(dialogs.text(4).contains(QStringLiteral("Alle Schüler der Klasse 8c löschen?")),
                 qPrintable(dialogs.text(4)));
        QCOMPARE(done, QStringLiteral("2 Schüler gelöscht."));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse='8c'")).toInt(), 0);
        // Graf's copy no longer has a borrower, and the title's counts went from 2/1 to 1/0.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID IS NOT NULL")).toInt(),
                 0);
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Bestand || '/' || ANZ_Ausleihe FROM Titel")).toString(),
                 QStringLiteral("1/0"));
    }

    // "Schülerdaten ändern...": an amount that is no amount is refused, then "12,50" is written
    // as the fee of class 9d.
    void bulkChange()
    {
        QString question, done;
        kxtest::DialogScript dialogs;
        // Six steps: the window, the refusal, the window again, the question, the result message,
        // and the window once more.
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmBenutzerdatenUpdate *>(d));
                // Ausführen starts disabled when the window opens.
                QVERIFY(!child<QPushButton>(d, QStringLiteral("btAusfuehren"))->isEnabled());
                auto *klassen = child<QComboBox>(d, QStringLiteral("cbKlasse"));
                // "<alle>" heads the class list; 9d is picked from it.
                QCOMPARE(klassen->itemText(0), QStringLiteral("<alle>"));
                klassen->setCurrentIndex(klassen->findText(QStringLiteral("9d")));
                auto *feld = child<QComboBox>(d, QStringLiteral("cbDatenfeld"));
                feld->setCurrentIndex(feld->findText(QStringLiteral("Entgelt (LM-Paket 0)")));
                // "12,5x" is no amount: the message "ist kein gültiger Betrag" is answered with OK
                // and the window comes back.
                QTest::keyClicks(child<QLineEdit>(d, QStringLiteral("edNeuerEintrag")),
                                 QStringLiteral("12,5x"));
                keepPicture(d, QStringLiteral("schuelerdaten-aendern"));
                pressLater(d, QStringLiteral("btAusfuehren"));
            })
            .press(QStringLiteral("OK"))
            .then([&](QWidget *d) {
                auto *edit = child<QLineEdit>(d, QStringLiteral("edNeuerEintrag"));
                edit->clear();
                // Typed with a decimal comma, as the window expects amounts.
                QTest::keyClicks(edit, QStringLiteral("12,50"));
                pressLater(d, QStringLiteral("btAusfuehren"));
            })
            .then([&](QWidget *d) {
                question = messageText(d);
                keepPicture(d, QStringLiteral("schuelerdaten-aendern-frage"));
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::Yes)->click();
            })
            .then([&](QWidget *d) {
                done = messageText(d);
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::Ok)->click();
            })
            .then([&](QWidget *d) { child<QPushButton>(d, QStringLiteral("btSchliessen"))->click(); });
        action(QStringLiteral("mnuSchuelerdatenUpdate"))->trigger();
        QCOMPARE(dialogs.count(), 6);
        QVERIFY2(dialogs.text(1).contains(QStringLiteral("ist kein gültiger Betrag")),
                 qPrintable(dialogs.text(1)));
        QVERIFY2(
            question.startsWith(QStringLiteral("Möchten Sie die Daten bei allen Schülern der Klasse 9d")),
            qPrintable(question));
        QCOMPARE(done,
                 QStringLiteral("Schülerdaten wurden bei allen Schülern der ausgewählten Klasse geändert.\n\n"
                                "Geänderte Schüler: 2"));
        // Iske and Jahn: the fee is stored with four decimals, and choosing "Entgelt (LM-Paket 0)"
        // also sets Lernmittelpaket, seeded as 9, to 0.
        QCOMPARE(value(QStringLiteral("SELECT LIST(LMA_Entgelt || '/' || Lernmittelpaket, ' ') FROM Benutzer "
                                      "WHERE Klasse='9d'"))
                     .toString(),
                 QStringLiteral("12.5000/0 12.5000/0"));
    }

    // "Schülerfotos importieren...": the folder chosen in the folder dialog, its pictures
    // listed and stored 200 pixels high; Escape stops after the current file.
    void photoImport()
    {
        // 600×800 scaled to 200 pixels high keeps the ratio: 600 × 200 / 800 = 150, hence the
        // stored size 150×200.
        QImage img(600, 800, QImage::Format_RGB32);
        img.fill(QColor(120, 160, 200));
        // Matches Albers by surname, first name and the seeded birth date 05.03.2014.
        QVERIFY(img.save(QDir(m_pictures.path()).filePath(QStringLiteral("Albers_Anna_05032014.jpg"))));
        // Matched to Öztürk, Jörg despite the lower case and the "surname, first name" form.
        // "Unbekannt_Uwe" matches no pupil.
        QVERIFY(img.save(QDir(m_pictures.path()).filePath(QStringLiteral("öztürk, jörg.png"))));
        QVERIFY(img.save(QDir(m_pictures.path()).filePath(QStringLiteral("Unbekannt_Uwe.jpg"))));
        QStringList listed, lines;
        QString result, stopped;
        kxtest::DialogScript dialogs;
        dialogs
            .then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmImportFotosSchueler *>(d));
                // The import button stays hidden until a folder is chosen.
                QVERIFY(!child<QPushButton>(d, QStringLiteral("btImport"))->isVisible());
                keepPicture(d, QStringLiteral("fotoimport"));
                // The folder dialog that this button opens is the script's second step.
                pressLater(d, QStringLiteral("btBilderordner"));
            })
            .then([&](QWidget *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Bilderordner auswählen"));
                kxtest::ChooseInFileDialog(d, m_pictures.path());
            })
            .then([&](QWidget *d) {
                // Files in sorted order; "öztürk" comes after "Unbekannt".
                listed = qobject_cast<TfrmImportFotosSchueler *>(d)->Dateien();
                // Escape while the first picture is stored: the import stops after it
                QCoreApplication::postEvent(d,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                child<QPushButton>(d, QStringLiteral("btImport"))->click();
                stopped = child<QLabel>(d, QStringLiteral("lbErgebnis"))->text();
                QVERIFY(d->isVisible());
                // A second click goes through all three files: Albers and Öztürk are stored,
                // Unbekannt is counted as without a pupil.
                child<QPushButton>(d, QStringLiteral("btImport"))->click();
                result = child<QLabel>(d, QStringLiteral("lbErgebnis"))->text();
                auto *list = child<QListWidget>(d, QStringLiteral("lbListe"));
                for (int i = 0; i < list->count(); ++i)
                    lines << list->item(i)->text();
                keepPicture(d, QStringLiteral("fotoimport-ergebnis"));
                child<QPushButton>(d, QStringLiteral("btSchliessen"))->click();
            });
        action(QStringLiteral("mnuImportSchuelerFotos"))->trigger();
        QCOMPARE(dialogs.count(), 3);
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("Albers_Anna_05032014.jpg"), QStringLiteral("Unbekannt_Uwe.jpg"),
                              QStringLiteral("öztürk, jörg.png")}));
        QCOMPARE(stopped, QStringLiteral("1 Bilder importiert (abgebrochen nach 1 von 3 Dateien)"));
        QCOMPARE(result,
                 QStringLiteral("2 Bilder importiert, 1 Dateien ohne passenden Schüler oder nicht lesbar"));
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("Albers, Anna 05.03.2014"), QStringLiteral("öztürk, jörg")}));
        QImage stored;
        QVERIFY(stored.loadFromData(value(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=:id"),
                                          {{QStringLiteral("id"), m_ids.value(QStringLiteral("Öztürk"))}})
                                        .toByteArray()));
        QCOMPARE(stored.size(), QSize(150, 200));
        // The chosen folder is kept in the DATEI section as "Bilderordner".
        QCOMPARE(
            OptionsStore->ReadDBString(QStringLiteral("DATEI"), QStringLiteral("Bilderordner"), QString()),
            m_pictures.path());
    }

    // "Schuldaten...": every page edits the school record; OK stores it so that it is there
    // after the next opening, with the dates of the school year in the school's folder.
    void schoolData()
    {
        {
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *d) {
                // The dialog has four pages; each is filled and pictured in turn.
                QVERIFY(qobject_cast<TfrmSchuldaten *>(d));
                auto *pages = child<QTabWidget>(d, QStringLiteral("pgcSchuldaten"));
                QCOMPARE(pages->count(), 4);
                child<QLineEdit>(d, QStringLiteral("edName1"))
                    ->setText(QStringLiteral("Gesamtschule am See"));
                child<QLineEdit>(d, QStringLiteral("edOrt"))->setText(QStringLiteral("Bremen"));
                auto *land = child<QComboBox>(d, QStringLiteral("cbBundesland"));
                // Picking the state code "HB" shows its name in the label next to it.
                land->setCurrentIndex(land->findText(QStringLiteral("HB")));
                QCOMPARE(child<QLabel>(d, QStringLiteral("lbLand"))->text(), QStringLiteral("Bremen"));
                keepPicture(d, QStringLiteral("schuldaten-hauptdaten"));
                pages->setCurrentIndex(1);
                child<QComboBox>(d, QStringLiteral("cbLeitung"))->setCurrentIndex(0);
                child<QLineEdit>(d, QStringLiteral("edLeitungName"))->setText(QStringLiteral("Dr. Muster"));
                keepPicture(d, QStringLiteral("schuldaten-zusatzdaten"));
                pages->setCurrentIndex(2);
                child<QLineEdit>(d, QStringLiteral("edBriefkopfZ1"))
                    ->setText(QStringLiteral("Gesamtschule am See"));
                keepPicture(d, QStringLiteral("schuldaten-briefe"));
                pages->setCurrentIndex(3);
                auto *years = child<QComboBox>(d, QStringLiteral("eSchuljahr"));
                // The year list starts at 1999/2000 and opens on the school's current year.
                QCOMPARE(years->itemText(0), QStringLiteral("1999/2000"));
                QCOMPARE(years->currentText(), SchoolData->Schuljahr);
                auto *grid = child<QTableWidget>(d, QStringLiteral("sgTermine"));
                // Twelve date rows; row 4 is "Einschulung".
                QCOMPARE(grid->rowCount(), 12);
                QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("Einschulung"));
                grid->setCurrentCell(4, 1);
                grid->item(4, 1)->setText(QStringLiteral("15.08.2026"));
                // Row 6 is given a date and then cleared with Delete, so after reopening it reads
                // empty.
                grid->item(6, 1)->setText(QStringLiteral("29.01.2027"));
                grid->setCurrentCell(6, 1);
                QTest::keyClick(grid, Qt::Key_Delete);
                // the conference and the issue of the second half-year, the current one
                child<QComboBox>(d, QStringLiteral("eHalbjahr"))->setCurrentIndex(1);
                grid->item(7, 1)->setText(QStringLiteral("24.06.2027"));
                grid->item(8, 1)->setText(QStringLiteral("02.07.2027"));
                keepPicture(d, QStringLiteral("schuldaten-termine"));
                // Queued, so the dialog closes after the step has returned.
                pressLater(d, QStringLiteral("btOK"));
            });
            action(QStringLiteral("acSchuldaten"))->trigger();
            QCOMPARE(dialogs.count(), 1);
        }
        // the report card being written takes the place and the current half-year's dates
        QVERIFY(CurrentCertificate);
        // The place typed in edOrt and the second half-year's dates reach the report card right
        // after OK.
        QCOMPARE(CurrentCertificate->Ausstellungsort, QStringLiteral("Bremen"));
        QCOMPARE(CurrentCertificate->Konferenzdatum, QDate(2027, 6, 24));
        QCOMPARE(CurrentCertificate->Ausstellungsdatum, QDate(2027, 7, 2));

        // Reopened, so the values below come from storage.
        reopen();
        QCOMPARE(SchoolData->schulname1, QStringLiteral("Gesamtschule am See"));
        QCOMPARE(SchoolData->bundesland, QStringLiteral("HB"));
        QCOMPARE(SchoolData->LeitungName, QStringLiteral("Dr. Muster"));
        QCOMPARE(SchoolData->BriefkopfZ1, QStringLiteral("Gesamtschule am See"));

        QString einschulung, ausgabe;
        kxtest::DialogScript again;
        again.then([&](QWidget *d) {
            auto *grid = child<QTableWidget>(d, QStringLiteral("sgTermine"));
            // Row 4 was set and row 6 cleared before storing; Abbrechen closes without storing
            // again.
            einschulung = grid->item(4, 1)->text();
            ausgabe = grid->item(6, 1)->text();
            child<QPushButton>(d, QStringLiteral("btAbbrechen"))->click();
        });
        action(QStringLiteral("acSchuldaten"))->trigger();
        QCOMPARE(again.count(), 1);
        QCOMPARE(einschulung, QStringLiteral("15.08.2026"));
        QCOMPARE(ausgabe, QString());
        QVERIFY(QFileInfo::exists(QDir(dmData->State().folder).filePath(QStringLiteral("schule.ini"))));
    }

    // The school data kept in the user's settings as well: the dialog stores as it does from
    // the menu, and the user's settings then give the same school.
    void schoolDataInTheUserSettings()
    {
        {
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *d) {
                child<QLineEdit>(d, QStringLiteral("edName1"))->setText(QStringLiteral("Oberschule Nord"));
                pressLater(d, QStringLiteral("btOK"));
            });
            // Returns true when the dialog is closed with OK and false with Abbrechen, as checked
            // below.
            QVERIFY(TQVSchule::ShowDialogReg(m_win));
            QCOMPARE(dialogs.count(), 1);
        }
        QCOMPARE(SchoolData->schulname1, QStringLiteral("Oberschule Nord"));
        // A fresh object loaded from the user's settings gives the same name and place as
        // SchoolData.
        TQVSchule kept;
        kept.LoadDataReg();
        QCOMPARE(kept.schulname1, QStringLiteral("Oberschule Nord"));
        QCOMPARE(kept.ort, SchoolData->ort);

        kxtest::DialogScript cancelled;
        cancelled.then([&](QWidget *d) {
            child<QLineEdit>(d, QStringLiteral("edName1"))->setText(QStringLiteral("Verworfen"));
            child<QPushButton>(d, QStringLiteral("btAbbrechen"))->click();
        });
        QVERIFY(!TQVSchule::ShowDialogReg(m_win));
        QCOMPARE(cancelled.count(), 1);
        // The name typed before Abbrechen, "Verworfen", was not stored.
        kept.LoadDataReg();
        QCOMPARE(kept.schulname1, QStringLiteral("Oberschule Nord"));
    }

    // The pupil form's "Bild von Webcam aufnehmen...": without a camera a message says so; with
    // one the webcam window opens (here it finds no camera to start and is closed).
    void webcamFromThePupilForm()
    {
        // One round without a camera and one with. The provider decides what the program takes as
        // available and is reset after each round.
        for (const bool camera : {false, true}) {
            SetVideoCaptureAvailableProvider([camera] { return camera; });
            QString shownTitle;
            kxtest::DialogScript dialogs;
            dialogs.then([&](QWidget *d) {
                QVERIFY(qobject_cast<TfrmBenutzer *>(d));
                QWidget *picture = child<QWidget>(d, QStringLiteral("imgBild"));
                // from the form's own event loop: what the menu entry opens reaches the script
                QTimer::singleShot(0, picture, [&dialogs, d, picture] {
                    auto busy = dialogs.working(d);
                    // Picks this entry when the context menu appears; chosen() reports whether it
                    // did.
                    kxtest::NextMenuChoice webcam(QStringLiteral("Bild von Webcam aufnehmen..."));
                    // A right click on the picture opens its context menu.
                    QTest::mouseClick(picture, Qt::RightButton, {}, QPoint(5, 5));
                    QVERIFY(webcam.chosen());
                });
            });
            if (camera) {
                dialogs.then([&](QWidget *d) {
                    QVERIFY(qobject_cast<TfrmQVVideoCapture *>(d));
                    shownTitle = child<QLabel>(d, QStringLiteral("lbInfo"))->text();
                    keepPicture(d, QStringLiteral("webcam"));
                    child<QPushButton>(d, QStringLiteral("btSchliessen"))->click();
                });
            } else {
                // Without a camera, the message saying so is answered with OK.
                dialogs.press(QStringLiteral("OK"));
            }
            // The last step of each round closes the pupil form.
            dialogs.then([](QWidget *d) { child<QPushButton>(d, QStringLiteral("btSchliessen"))->click(); });
            action(QStringLiteral("acBenutzer"))->trigger();
            SetVideoCaptureAvailableProvider({});
            // Three steps in each round: the pupil form, the message or webcam window, and the
            // pupil form again.
            QCOMPARE(dialogs.count(), 3);
            if (camera)
                QCOMPARE(shownTitle, QStringLiteral("Es ist keine Kamera angeschlossen."));
            else
                QVERIFY2(dialogs.text(1).contains(QStringLiteral("keine Kamera angeschlossen")),
                         qPrintable(dialogs.text(1)));
        }
    }
};

// Creates the application and runs the private slots in declaration order.
QTEST_MAIN(TestPupilMaintenance)
#include "tst_pupilmaintenance.moc"
