// The rules of the shared tables on a real school database: the values of new rows, the
// rules before saving, the questions and refusals before deleting (answered both ways), the
// all-or-nothing deletes of a title with its copies and of a pupil with the lending log, the
// duplicate-key message, and a second workstation changing or holding the same row.

#include "base/money.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "domain/qvprogmessages.h"
#include "domain/tablerules.h"
#include "domain/prompts.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "support_dm.h"
#include "support_rows.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

#include <deque>
#include <functional>

using namespace kx::db;
using namespace tablerules;
using kxdmtest::Globals;

namespace {

// One dialog the rules showed.
struct Seen
{
    // Message fills this from the heading, AskYesNo and Box from the window title, and an empty
    // window title becomes "QVS Kornalis", so every summary line starts with a heading.
    QString heading; // task message: its heading; message box: its window title
    QString text;    // task message: its content; message box: its text
    // Message stores any kind other than W or E as "I", Choice and MultiChoice always store "Q",
    // and only a box with TQVBoxIcon::None leaves it empty; tests read the text instead of the
    // heading when the icon is empty.
    QString icon;    // "I", "W", "E", "Q" or "" (message box without icon)
};

// Stands in for the user prompts while it lives: answers the questions the rules ask, in
// order, and keeps what each message and question showed. A queued step may do something first
// (e.g. the other workstation commits) and then answers with its caption ("Yes", "No" or a
// button's caption). A question without a queued step gets its cancel answer; a queued step no
// question took fails the test.
class Dialogs : public IUserPrompts
{
public:
    // Keeps the prompts that were registered before and installs itself, so while this object
    // lives every question the rules ask lands here. A Dialogs made inside the scope of another
    // one puts the outer one back when it ends.
    Dialogs() : m_previous(RegisteredUserPrompts()) { SetUserPrompts(this); }
    // The registration is put back only when it still points here, so a later Dialogs that
    // replaced this one is not undone. Steps still queued at the end fail the test, because the
    // rules then asked fewer questions than the test expected.
    ~Dialogs() override
    {
        if (RegisteredUserPrompts() == this)
            SetUserPrompts(m_previous);
        if (!m_steps.empty())
            QTest::qFail(qPrintable(QStringLiteral("unused answer \"%1\"").arg(m_steps.front().caption)),
                         __FILE__, __LINE__);
    }
    // Not copyable: the registration points at this object, and a copy would check the
    // registration and the queued steps a second time in its own destructor.
    Dialogs(const Dialogs &) = delete;
    Dialogs &operator=(const Dialogs &) = delete;

    // Queues one answer. The optional action runs only when a question takes the step, just before
    // the caption is returned, so another workstation can commit while the question is open.
    // Returns *this so several presses can be chained.
    Dialogs &press(const QString &caption, std::function<void()> before = {})
    {
        m_steps.push_back({caption, std::move(before)});
        return *this;
    }
    // The typed text of the password prompts.
    QString password;
    // Each dialog in the order shown, including questions that were answered by default.
    const QList<Seen> &seen() const { return m_seen; }
    // Joins heading and text with " | " and drops the icon, so a whole run of dialogs can be
    // compared with one QStringList such as "QVS Kornalis | <text>".
    QStringList summary() const
    {
        QStringList out;
        for (const Seen &s : m_seen)
            out << s.heading + QStringLiteral(" | ") + s.text;
        return out;
    }

    // A task message asks nothing, so no queued step is used. The last two arguments are ignored.
    void Message(const QString &heading, const QString &text, const QString &kind, const QString &,
                 const QString &) override
    {
        const QString icon = kind == QStringLiteral("W") || kind == QStringLiteral("E") ? kind
                                                                                       : QStringLiteral("I");
        m_seen << Seen{heading, text, icon};
    }
    // Returns 1 when the queued caption is the action, and 2 when it is the cancel caption or
    // nothing was queued. Any other caption fails the test and returns 0. Example: with action
    // "Titel löschen" and cancel "Nicht löschen", pressing "Nicht löschen" gives 2.
    int Choice(const QString &heading, const QString &text, const QString &action, const QString &cancel,
               const QString &) override
    {
        m_seen << Seen{heading, text, QStringLiteral("Q")};
        const QString c = answer();
        return c == action ? 1 : c == cancel || c.isEmpty() ? 2 : unknown(c);
    }
    // The buttons arrive as one "|"-separated string and the answer is the 1-based position of the
    // pressed caption. With nothing queued the last button is chosen. Example: buttons "A|B|C" and
    // press("B") give 2; no press gives 3.
    int MultiChoice(const QString &heading, const QString &text, const QString &buttons,
                    const QString &) override
    {
        m_seen << Seen{heading, text, QStringLiteral("Q")};
        const QString c = answer();
        const QStringList captions = buttons.split(u'|');
        const int i = int(captions.indexOf(c));
        return i >= 0 ? i + 1 : c.isEmpty() ? int(captions.size()) : unknown(c);
    }
    // A box only informs, so it records the dialog and takes no queued step.
    void Box(const QString &text, TQVBoxIcon icon, const QString &title) override
    {
        m_seen << Seen{boxTitle(title), text, iconLetter(icon)};
    }
    // Only "Yes" confirms. An empty queue means "No", and a caption other than Yes or No fails the
    // test but still returns false.
    bool AskYesNo(const QString &text, TQVBoxIcon icon, const QString &title) override
    {
        m_seen << Seen{boxTitle(title), text, iconLetter(icon)};
        const QString c = answer();
        if (c != QStringLiteral("Yes") && c != QStringLiteral("No") && !c.isEmpty())
            unknown(c);
        return c == QStringLiteral("Yes");
    }
    // The wait, busy, sound and file prompts are inert: nothing is recorded, waits are never
    // cancelled, and file or folder prompts return an empty name.
    void WaitShow(const QString &, bool) override {}
    void WaitText(const QString &) override {}
    void WaitProgress(int, int) override {}
    bool WaitCancelled() override { return false; }
    void WaitHide() override {}
    std::optional<QString> WaitShownText() override { return std::nullopt; }
    void WaitPaint() override {}
    void BusyBegin() override {}
    void BusyEnd() override {}
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString FolderName(const QString &, const QString &) override { return QString(); }
    void Sound(const QString &) override {}
    void Beep() override {}
    // The password prompt is not recorded as a dialog and takes no queued step; it returns
    // whatever the test put in password. That is why the title delete with a password still sees
    // exactly one dialog.
    QString Password(const QString &, const QString &) override { return password; }
    QString DBPassword(const QString &) override { return QString(); }

private:
    // A queued answer: the caption to return and an optional action to run first.
    struct Step
    {
        QString caption;
        std::function<void()> before;
    };

    // Supplies the window title the tests expect when a box is shown without one.
    static QString boxTitle(const QString &title)
    {
        return title.isEmpty() ? QStringLiteral("QVS Kornalis") : title;
    }
    // Maps the box icon to the letters Message uses, so tests compare both kinds of dialog the
    // same way; TQVBoxIcon::None gives "".
    static QString iconLetter(TQVBoxIcon icon)
    {
        switch (icon) {
        case TQVBoxIcon::Information:
            return QStringLiteral("I");
        case TQVBoxIcon::Warning:
            return QStringLiteral("W");
        case TQVBoxIcon::Critical:
            return QStringLiteral("E");
        case TQVBoxIcon::Question:
            return QStringLiteral("Q");
        case TQVBoxIcon::None:
            break;
        }
        return QString();
    }
    // The caption of the next queued step (after its action), or "" when none is queued.
    QString answer()
    {
        // An empty queue gives "", which each question treats as its cancel or "No" answer.
        if (m_steps.empty())
            return QString();
        // The step is copied out and popped before its action runs, so an action that causes
        // another question (for example a second save) gets the next step and not this one.
        Step step = m_steps.front();
        m_steps.pop_front();
        if (step.before)
            step.before();
        return step.caption;
    }
    // qFail records the failure but does not leave the calling method. The 0 returned matches no
    // button, and the rules continue with it.
    static int unknown(const QString &caption)
    {
        QTest::qFail(qPrintable(QStringLiteral("no button \"%1\"").arg(caption)), __FILE__, __LINE__);
        return 0;
    }

    // Restored in the destructor when this object is still the registered one.
    IUserPrompts *m_previous = nullptr;
    std::deque<Step> m_steps;
    QList<Seen> m_seen;
};

// The single connection of the data module that every table and helper here uses.
FbConnection &db()
{
    return dmData->DataBase();
}

// Reads the first value of a query as an int; a missing or null value gives 0.
int count(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params).toInt();
}

// Inserts straight into the database through the row builder, bypassing the table rules under
// test. Returns the value insert gives, which the tests use as the row ID. Open tables see the row
// only after refreshAll.
int addTitle(const QString &titel)
{
    return kxrows::title(titel).insert(db());
}

// With no borrower a null QVariant is set, leaving BenutzerID empty. Copies with status "L" or "A"
// and a borrower are the lendings and replacement claims that the delete rules count.
int addCopy(int titelID, const QString &status, const QVariant &benutzerID = QVariant())
{
    return kxrows::copy(titelID, status).set(QStringLiteral("BenutzerID"), benutzerID).insert(db());
}

// An empty first name and an invalid date are passed as null variants rather than as an empty
// string or an invalid date, so the duplicate check sees empty columns.
int addPupil(const QString &name, const QString &vorname = QString(), const QDate &geb = QDate())
{
    return kxrows::pupil(name)
        .set(QStringLiteral("Vorname"), vorname.isEmpty() ? QVariant() : QVariant(vorname))
        .set(QStringLiteral("Geburtsdatum"), geb.isValid() ? QVariant(geb) : QVariant())
        .insert(db());
}

// Rows written through db() bypass the open tables, so each active table is reread to show them
// before a test locates a row. Tables that are not open are skipped, because refreshing them would
// fail.
void refreshAll()
{
    for (FbTable *t :
         {dmData->tbTitel, dmData->tbBestand, dmData->tbBenutzer, dmData->tbVerlage, dmData->tbLieferanten}) {
        if (t->isActive())
            t->refresh();
    }
}

// Makes the delete of the rows whose text column has that value fail in the engine.
void failDeletesWhere(const QString &table, const QString &column, const QString &value)
{
    // Exceptions cannot be created twice, so the catalog is checked first, and every call shares
    // the one exception. CREATE OR ALTER lets a repeated call replace the trigger of the same
    // table. Example: ("Titel", "Titel", "Unlöschbar") gives trigger KX_TEST_DEL_TITEL, which
    // raises when OLD.Titel = 'Unlöschbar'.
    if (!db().selectValue(
                 QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'KX_TEST_LOESCHEN'"))
             .isValid())
        db().execute(QStringLiteral("CREATE EXCEPTION KX_TEST_LOESCHEN 'Löschen verhindert'"));
    db().execute(QStringLiteral("CREATE OR ALTER TRIGGER KX_TEST_DEL_%1 FOR %1 BEFORE DELETE AS BEGIN"
                                " IF (OLD.%2 = '%3') THEN EXCEPTION KX_TEST_LOESCHEN; END")
                     .arg(table.toUpper(), column, value));
}

// Builds a Money value from plain text. The parse result is dereferenced as it stands, so the text
// must be a valid amount.
QVariant money(const char *plain)
{
    return QVariant::fromValue(*Money::parsePlain(QLatin1String(plain)));
}

// A stored value for comparisons: empty is "<leer>", amounts in the plain form.
QString stored(const QVariant &v)
{
    // A null value of any type gives "<leer>". Decimals and Money give the plain form with two
    // places, so 0.5 becomes "0.50". Booleans give "ja" or "nein", and anything else gives its
    // string form.
    const FbValue f(v);
    if (f.isNull())
        return QStringLiteral("<leer>");
    if (v.typeId() == qMetaTypeId<FbDecimal>() || v.typeId() == qMetaTypeId<Money>())
        return f.asMoney().toPlainString(2);
    if (v.typeId() == QMetaType::Bool)
        return f.asBool() ? QStringLiteral("ja") : QStringLiteral("nein");
    return f.asString();
}

// The stored values of one row, as "FIELD=value" in the order asked.
QStringList storedRow(const QString &table, int id, const QStringList &fields)
{
    // One query per field, with the field and table names put into the SQL text and only the ID
    // bound. The order of the result follows fields, so it can be compared with an expected list
    // directly.
    QStringList out;
    for (const QString &f : fields) {
        const QVariant v = db().selectValue(QStringLiteral("SELECT %1 FROM %2 WHERE ID = :id").arg(f, table),
                                            {{QStringLiteral("id"), id}});
        out << f + u'=' + stored(v);
    }
    return out;
}

// Sets "FIELD=value" pairs on the edited row; "<leer>" clears, "M:" marks an amount, "B:" a
// truth value, "D:" an ISO date, "I:" a number.
void setValues(FbTable &t, const QStringList &pairs)
{
    // section(u'=', 1) keeps everything after the first "=", so a value may itself contain "=".
    // Text without a known prefix is set as it is: "Kontonummer= 12 345 6" sets the string with
    // its blanks, and "Jahrgang_Von=I:7" sets the int 7.
    for (const QString &p : pairs) {
        const QString field = p.section(u'=', 0, 0);
        const QString value = p.section(u'=', 1);
        if (value == QLatin1String("<leer>"))
            t.clearValue(field);
        else if (value.startsWith(QLatin1String("M:")))
            t.setValue(field, QVariant::fromValue(*Money::parsePlain(value.mid(2))));
        else if (value.startsWith(QLatin1String("B:")))
            t.setValue(field, value.mid(2) == QLatin1String("ja"));
        else if (value.startsWith(QLatin1String("D:")))
            t.setValue(field, QDate::fromString(value.mid(2), Qt::ISODate));
        else if (value.startsWith(QLatin1String("I:")))
            t.setValue(field, value.mid(2).toInt());
        else
            t.setValue(field, value);
    }
}

// Field names of "FIELD=value" pairs in their order, so storedRow asks exactly for the fields an
// expected list names.
QStringList fieldsOf(const QStringList &pairs)
{
    QStringList out;
    for (const QString &p : pairs)
        out << p.section(u'=', 0, 0);
    return out;
}

} // namespace

// The data module's tables, with their rules, run against a local database opened once for all
// tests. Each test writes its own rows and reads results back through SQL.
class TestTableRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;

private slots:
    // The global objects must exist before the database opens. The Dialogs object answers any
    // prompt shown while opening with its default answer, and it ends before the tests run.
    // Verlage and Lieferanten are opened here so that refreshAll and the tests can use them.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        PackageList = new TQVLMPakete();
        Dialogs dialogs;
        QVERIFY(Globals::openLocal(QStringLiteral("Regeln")));
        dmData->tbVerlage->open();
        dmData->tbLieferanten->open();
        // a held row is reported at once instead of after the wait
        db().setLockTimeout(0);
    }

    // Closes the database first, then deletes the globals in the reverse order of their creation.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // Several tests change the strict payment check, read-only mode and the administrator
    // password, so each test starts from the same state. refreshAll lets the tables show rows that
    // earlier tests wrote through SQL.
    void init()
    {
        LendingParams->KontoCheck = true;
        ProgEnv->ReadOnly = false;
        ProgEnv->SetPWAdmin(QString());
        refreshAll();
    }

    // The date is taken before the rows are added, so the date defaults are checked as "today or
    // later" and still pass if midnight passes during the test.
    void newRowsGetTheirDefaults()
    {
        const QDate before = QDate::currentDate();
        FbTable &titel = *dmData->tbTitel;
        QVERIFY(titel.append());
        QCOMPARE(titel.value(QStringLiteral("Medienart")).toString(), QStringLiteral("Buch"));
        QCOMPARE(titel.value(QStringLiteral("Beschaffungsart")).toString(), QStringLiteral("K"));
        QCOMPARE(titel.field(QStringLiteral("Wahltitel")).asBool(), false);
        // Wahltitel must be a stored false, not an empty value that only reads as false.
        QVERIFY(!titel.field(QStringLiteral("Wahltitel")).isNull());
        for (const char *f : {"ANZ_Bestand", "ANZ_Ausleihe", "ANZ_Bestellungen"})
            QCOMPARE(titel.value(QLatin1String(f)), QVariant(0));
        QVERIFY(titel.field(QStringLiteral("Einfuehrungsdatum")).asDate() >= before);
        // Cancelled, so nothing of this test reaches the database.
        titel.cancel();

        FbTable &bestand = *dmData->tbBestand;
        QVERIFY(bestand.append());
        QCOMPARE(bestand.value(QStringLiteral("Status")).toString(), QStringLiteral("V"));
        QCOMPARE(bestand.value(QStringLiteral("ANZ_Ausleihen")), QVariant(0));
        QVERIFY(bestand.field(QStringLiteral("Zugangsdatum")).asDate() >= before);
        bestand.cancel();

        FbTable &benutzer = *dmData->tbBenutzer;
        QVERIFY(benutzer.append());
        QCOMPARE(benutzer.value(QStringLiteral("Geschlecht")).toString(), QStringLiteral("M"));
        QCOMPARE(benutzer.field(QStringLiteral("LMA_Zahlbetrag")).asInt(), 100);
        for (const char *f : {"MAB", "MIK", "NV", "Mahnung", "LMA_Anmeldung", "LMA_Bezahlt", "Bankeinzug"}) {
            // Each flag is checked for both a non-null value and false, and the flag name is shown
            // on failure.
            QVERIFY2(!benutzer.field(QLatin1String(f)).isNull(), f);
            QVERIFY2(!benutzer.field(QLatin1String(f)).asBool(), f);
        }
        QCOMPARE(benutzer.field(QStringLiteral("Lernmittelpaket")).asInt(), 0);
        QCOMPARE(benutzer.field(QStringLiteral("LMA_Entgelt")).asMoney(), Money());
        QVERIFY(!benutzer.field(QStringLiteral("Kontostand")).isNull());
        QVERIFY(benutzer.field(QStringLiteral("Zugangdatum")).asDate() >= before);
        benutzer.cancel();
    }

    // ---- before save

    void titleSaveRules_data()
    {
        // Pairs as for setValues; each expected field is read back from the saved row.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("fee only for lending titles")
            << QStringList{"Beschaffungsart=K", "Verleihpreis=M:2.00"} << QStringList{"Verleihpreis=<leer>"};
        QTest::newRow("fee below 0,50 dropped")
            << QStringList{"Beschaffungsart=A", "Verleihpreis=M:0.49"} << QStringList{"Verleihpreis=<leer>"};
        QTest::newRow("fee of 0,50 kept")
            << QStringList{"Beschaffungsart=A", "Verleihpreis=M:0.50"} << QStringList{"Verleihpreis=0,50"};
        // The expected values follow last grade = first grade + period − 1, with an empty value
        // counting as 0: 7 and 2 give 8, 7 and 1 give 7, 5 alone gives 4, and nothing gives -1.
        // B_JG shows a range only when the last grade differs from the first.
        QTest::newRow("two-year title")
            << QStringList{"Jahrgang_Von=I:7", "Leihdauer=I:2"} << QStringList{"JAHRGANG_BIS=8", "B_JG=7-8"};
        QTest::newRow("one-year title")
            << QStringList{"Jahrgang_Von=I:7", "Leihdauer=I:1"} << QStringList{"JAHRGANG_BIS=7", "B_JG=7"};
        QTest::newRow("no period: last grade one below first")
            << QStringList{"Jahrgang_Von=I:5"} << QStringList{"Leihdauer=<leer>", "JAHRGANG_BIS=4", "B_JG=5"};
        QTest::newRow("nothing: last grade -1, no range shown")
            << none << QStringList{"Jahrgang_Von=<leer>", "JAHRGANG_BIS=-1", "B_JG=<leer>"};
        // Values below 1 are cleared before the last grade is worked out, so the result is the
        // same as for no input at all.
        QTest::newRow("grade and period below 1 cleared")
            << QStringList{"Jahrgang_Von=I:0", "Leihdauer=I:-2"}
            << QStringList{"Jahrgang_Von=<leer>", "Leihdauer=<leer>", "JAHRGANG_BIS=-1", "B_JG=<leer>"};
        QTest::newRow("no orders stored as empty, optional mark never empty")
            << QStringList{"Wahltitel=<leer>"} << QStringList{"ANZ_Bestellungen=<leer>", "Wahltitel=nein"};
        QTest::newRow("optional title stays optional")
            << QStringList{"Wahltitel=B:ja", "ANZ_Bestellungen=I:3"}
            << QStringList{"ANZ_Bestellungen=3", "Wahltitel=ja"};
    }

    // Appends through the table so that its save rules run, and sets a title text first.
    void titleSaveRules()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        FbTable &t = *dmData->tbTitel;
        QVERIFY(t.append());
        t.setValue(QStringLiteral("Titel"), QStringLiteral("Regeltitel"));
        setValues(t, typed);
        QVERIFY(t.post());
        const int id = t.field(QStringLiteral("ID")).asInt();
        QStringList got;
        for (const QString &f : fieldsOf(expected)) {
            // B_JG is taken from the table's current row rather than from the database, and an
            // empty shown value counts as "<leer>".
            if (f == QLatin1String("B_JG")) {
                const QString shown = t.value(f).toString();
                got << f + u'=' + (shown.isEmpty() ? QStringLiteral("<leer>") : shown);
            } else {
                got << storedRow(QStringLiteral("Titel"), id, {f});
            }
        }
        for (QString &e : expected)
            e.replace(u',', u'.'); // amounts come back in the plain form
        QCOMPARE(got, expected);
    }

    // "<heute>" stands for the date of the test run and is replaced before comparing.
    void copySaveRules_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");
        // A lent status needs a borrower: without one the copy is saved as available and its
        // leaving date is cleared.
        QTest::newRow("lent without borrower is available")
            << QStringList{"Status=L", "Abgangsdatum=D:2020-01-01"}
            << QStringList{"Status=V", "Abgangsdatum=<leer>"};
        QTest::newRow("lent with borrower stays lent")
            << QStringList{"Status=L", "BenutzerID=I:5"} << QStringList{"Status=L", "BenutzerID=5"};
        QTest::newRow("retired gets today")
            << QStringList{"Status=A"} << QStringList{"Status=A", "Abgangsdatum=<heute>"};
        QTest::newRow("retired keeps its date") << QStringList{"Status=A", "Abgangsdatum=D:2021-07-31"}
                                                << QStringList{"Status=A", "Abgangsdatum=2021-07-31"};
        QTest::newRow("edition below 1 cleared")
            << QStringList{"Auflage=I:0"} << QStringList{"Auflage=<leer>"};
        QTest::newRow("edition kept") << QStringList{"Auflage=I:3"} << QStringList{"Auflage=3"};
    }

    // Each row adds its own title directly and refreshes, so the new copy has a valid TitelID.
    void copySaveRules()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        const int tid = addTitle(QStringLiteral("Exemplarregeln"));
        refreshAll();
        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.append());
        t.setValue(QStringLiteral("TitelID"), tid);
        setValues(t, typed);
        // Read before the save, for the "<heute>" rows.
        const QDate today = QDate::currentDate();
        QVERIFY(t.post());
        for (QString &e : expected)
            e.replace(QStringLiteral("<heute>"), today.toString(Qt::ISODate));
        QCOMPARE(
            storedRow(QStringLiteral("Bestand"), t.field(QStringLiteral("ID")).asInt(), fieldsOf(expected)),
            expected);
    }

    // Amounts are typed with "M:" and compared in the plain form once the commas are replaced. The
    // fee of package 20 is 40, from the row pupilSaveRules puts into LMP.
    void pupilSaveRules_data()
    {
        QTest::addColumn<bool>("kontoCheck");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");
        // 29.995 against a fee of 30.00 counts as paid, while 29.99 does not: the difference
        // allowed lies between half a cent and a cent.
        QTest::newRow("balance half a cent short is paid")
            << true << QStringList{"LMA_Entgelt=M:30.00", "Kontostand=M:29.995"}
            << QStringList{"LMA_Bezahlt=ja"};
        QTest::newRow("balance a cent short is not paid")
            << true << QStringList{"LMA_Entgelt=M:30.00", "Kontostand=M:29.99", "LMA_Bezahlt=B:ja"}
            << QStringList{"LMA_Bezahlt=nein"};
        QTest::newRow("no fee is not paid")
            << true << QStringList{"LMA_Entgelt=M:0", "Kontostand=M:50"} << QStringList{"LMA_Bezahlt=nein"};
        QTest::newRow("exempt and registered is paid")
            << true << QStringList{"LMA_Entgelt=M:30.00", "LMA_Zahlbetrag=I:0", "LMA_Anmeldung=B:ja"}
            << QStringList{"LMA_Bezahlt=ja"};
        QTest::newRow("exempt but not registered is not paid")
            << true << QStringList{"LMA_Entgelt=M:30.00", "LMA_Zahlbetrag=I:0"}
            << QStringList{"LMA_Bezahlt=nein"};
        QTest::newRow("without the strict check the mark stays as typed")
            << false << QStringList{"LMA_Entgelt=M:30.00", "LMA_Bezahlt=B:ja"}
            << QStringList{"LMA_Bezahlt=ja"};
        // The package fee replaces the typed fee: 40 at a payment percentage of 50 gives 20, which
        // the balance of 20 reaches. With the default payment of 100, the full 40 applies, and
        // 39.99 falls short.
        QTest::newRow("package fee at the payment percentage, typed fee dropped")
            << true
            << QStringList{"Lernmittelpaket=I:20", "LMA_Entgelt=M:99", "LMA_Zahlbetrag=I:50",
                           "Kontostand=M:20"}
            << QStringList{"LMA_Entgelt=<leer>", "LMA_Bezahlt=ja"};
        QTest::newRow("package fee not reached")
            << true << QStringList{"Lernmittelpaket=I:20", "Kontostand=M:39.99"}
            << QStringList{"LMA_Bezahlt=nein"};
        // Class "ab" is stored as the text "<AB>". The pupil gets status A, grade, package,
        // registration, paid mark and direct debit are cleared, and MAB is kept.
        QTest::newRow("class ab: the pupil has left")
            << true << QStringList{"Klasse=ab",
                                   "Stufe=I:9",
                                   "Lernmittelpaket=I:20",
                                   "LMA_Anmeldung=B:ja",
                                   "Kontostand=M:100",
                                   "Bankeinzug=B:ja",
                                   "MAB=B:ja"}
            << QStringList{
                   "Klasse=<AB>",        "Status=A",         "Stufe=<leer>",    "Lernmittelpaket=<leer>",
                   "LMA_Anmeldung=nein", "LMA_Bezahlt=nein", "Bankeinzug=nein", "MAB=ja"};
        QTest::newRow("another class clears the leaver mark")
            << true << QStringList{"Klasse=7a", "Status=S", "MAB=B:ja"}
            << QStringList{"Klasse=7a", "Status=S", "MAB=nein"};
        QTest::newRow("no class: not left")
            << true << QStringList{"Status=S", "MAB=B:ja", "Bankeinzug=B:ja"}
            << QStringList{"Klasse=<leer>", "Status=S", "MAB=nein", "Bankeinzug=ja"};
        // Run without the strict check, so only the removal of blanks is tested.
        QTest::newRow("blanks removed from bank numbers")
            << false << QStringList{"Kontonummer= 12 345 6", "BLZ=100 200 30"}
            << QStringList{"Kontonummer=123456", "BLZ=10020030"};
    }

    void pupilSaveRules()
    {
        QFETCH(bool, kontoCheck);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        // Package 20 is added only when it is missing, since the database is shared by all rows
        // and tests.
        if (!count(QStringLiteral("SELECT COUNT(*) FROM LMP WHERE NR = 20")))
            db().execute(QStringLiteral("INSERT INTO LMP (NR, KZ, LPreis) VALUES (20, 'P20', 40)"));
        LendingParams->KontoCheck = kontoCheck;
        FbTable &t = *dmData->tbBenutzer;
        QVERIFY(t.append());
        // Counts across data rows, so every pupil gets its own name ("Regel 1", "Regel 2", …) and
        // the duplicate check never refuses one.
        static int pupilNo = 0;
        t.setValue(QStringLiteral("Name"), QStringLiteral("Regel %1").arg(++pupilNo));
        setValues(t, typed);
        QVERIFY(t.post());
        for (QString &e : expected)
            e.replace(u',', u'.');
        QCOMPARE(
            storedRow(QStringLiteral("Benutzer"), t.field(QStringLiteral("ID")).asInt(), fieldsOf(expected)),
            expected);
    }

    void paidMarkFollowsTheValuesBeingSaved()
    {
        // stored: a fee of 100 that the balance does not reach; saved: a fee of 10 that it does
        const int id = addPupil(QStringLiteral("Zahler"));
        db().execute(
            QStringLiteral("UPDATE Benutzer SET LMA_Entgelt = 100, Kontostand = 10, LMA_Zahlbetrag = 100,"
                           " Lernmittelpaket = 0, LMA_Bezahlt = FALSE WHERE ID = :id"),
            {{QStringLiteral("id"), id}});
        refreshAll();
        FbTable &t = *dmData->tbBenutzer;
        QVERIFY(t.locateKey(id));
        // locateKey must find the row first; edit and post then work on that current row.
        t.edit();
        t.setValue(QStringLiteral("LMA_Entgelt"), money("10"));
        QVERIFY(t.post());
        QCOMPARE(storedRow(QStringLiteral("Benutzer"), id, {QStringLiteral("LMA_Bezahlt")}),
                 QStringList{QStringLiteral("LMA_Bezahlt=ja")});
        // and back: raising the fee in the same save takes the mark away
        t.edit();
        t.setValue(QStringLiteral("LMA_Entgelt"), money("10.01"));
        QVERIFY(t.post());
        QCOMPARE(storedRow(QStringLiteral("Benutzer"), id, {QStringLiteral("LMA_Bezahlt")}),
                 QStringList{QStringLiteral("LMA_Bezahlt=nein")});
    }

    // The message puts in the first name and the date as typed. When both are missing their places
    // stay empty, which leaves two blanks after the comma and after "geb.".
    void duplicatePupilIsNotSaved_data()
    {
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QDate>("geb");
        QTest::addColumn<QString>("message");
        QTest::newRow("with date of birth")
            << QStringLiteral("Anna") << QDate(2010, 3, 4)
            << QStringLiteral("Doppelt, Anna geb. 04.03.2010 ist in der Datenbank bereits vorhanden.");
        QTest::newRow("without date of birth and first name")
            << QString() << QDate()
            << QStringLiteral("Doppelt,  geb.  ist in der Datenbank bereits vorhanden.");
    }

    // Old rows named "Doppelt" are deleted first, so exactly one exists before the refused save.
    void duplicatePupilIsNotSaved()
    {
        QFETCH(QString, vorname);
        QFETCH(QDate, geb);
        QFETCH(QString, message);
        db().execute(QStringLiteral("DELETE FROM Benutzer WHERE Name = 'Doppelt'"));
        addPupil(QStringLiteral("Doppelt"), vorname, geb);
        refreshAll();
        FbTable &t = *dmData->tbBenutzer;
        const int rows = t.recordCount();

        auto typeIn = [&](const QDate &date) {
            QVERIFY(t.append());
            t.setValue(QStringLiteral("Name"), QStringLiteral("Doppelt"));
            if (!vorname.isEmpty())
                t.setValue(QStringLiteral("Vorname"), vorname);
            if (date.isValid())
                t.setValue(QStringLiteral("Geburtsdatum"), date);
        };
        {
            Dialogs dialogs;
            typeIn(geb);
            QVERIFY(!t.post());
            // A refused duplicate leaves no half-added row: the table is back in browse mode with
            // the old row count.
            QCOMPARE(t.state(), FbTable::State::Browse); // the new row is gone
            QCOMPARE(t.recordCount(), rows);
            QCOMPARE(dialogs.summary(), QStringList{QStringLiteral("QVS Kornalis | ") + message});
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Name = 'Doppelt'")), 1);

        // another date of birth is another pupil
        Dialogs dialogs;
        typeIn(QDate(2011, 5, 6));
        QVERIFY(t.post());
        QVERIFY(dialogs.seen().isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Name = 'Doppelt'")), 2);
    }

    void overLongPupilNameIsCutBeforeTheDuplicateCheck()
    {
        // 44 characters; the column holds 40. Writing cuts the name, so the duplicate check must
        // compare the cut name too (the uncut one made the engine refuse the check in English).
        const QString longName = QStringLiteral("Müller-Lüdenscheidt-Schwarzenberg-Hohenauer");
        // The form the engine stores: the first 40 characters.
        const QString stored = longName.left(40);
        db().execute(QStringLiteral("DELETE FROM Benutzer WHERE Name STARTING WITH 'Müller-Lüdenscheidt'"));
        refreshAll();
        FbTable &t = *dmData->tbBenutzer;
        auto typeIn = [&](const QString &name) {
            QVERIFY(t.append());
            t.setValue(QStringLiteral("Name"), name);
            t.setValue(QStringLiteral("Vorname"), QStringLiteral("Anna"));
            t.setValue(QStringLiteral("Geburtsdatum"), QDate(2010, 3, 4));
        };
        {
            // The first save must pass with no dialog, since no pupil with this name exists after
            // the delete.
            Dialogs dialogs;
            typeIn(longName);
            QVERIFY(t.post());
            QVERIFY(dialogs.seen().isEmpty());
        }
        QCOMPARE(db().selectValue(QStringLiteral("SELECT Name FROM Benutzer WHERE Name STARTING WITH "
                                                 "'Müller-Lüdenscheidt'"))
                     .toString(),
                 stored);
        // the same long name again, and a name that differs only after the 40th character
        for (const QString &again : {longName, stored + QStringLiteral("XYZ")}) {
            Dialogs dialogs;
            typeIn(again);
            QVERIFY(!t.post());
            QCOMPARE(dialogs.summary(),
                     QStringList{QStringLiteral("QVS Kornalis | ") + stored +
                                 QStringLiteral(", Anna geb. 04.03.2010 ist in der Datenbank bereits vorhanden.")});
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Name STARTING WITH 'Müller-Lüdenscheidt'")),
                 1);
    }

    // A missing short name refuses the save, but the new row stays in insert mode so it can be
    // completed, unlike the duplicate pupil, whose row is dropped.
    void supplierNeedsItsShortName()
    {
        FbTable &t = *dmData->tbLieferanten;
        QVERIFY(t.append());
        t.setValue(QStringLiteral("Name1"), QStringLiteral("Buchhandlung"));
        {
            Dialogs dialogs;
            QVERIFY(!t.post());
            // The message text is compared exactly as the rules produce it, including its single
            // quote mark.
            QCOMPARE(dialogs.summary(),
                     QStringList{
                         QStringLiteral("QVS Kornalis | Feld \"Kurzbezeichnung muss eingetragen werden.")});
        }
        QCOMPARE(t.state(), FbTable::State::Insert);
        // The short name is the ID column; once it is set, the same row saves.
        t.setValue(QStringLiteral("ID"), QStringLiteral("BUCH"));
        QVERIFY(t.post());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Lieferanten WHERE ID = 'BUCH'")), 1);
    }

    // Adding a publisher saves the pending title edit first, and so does closing the titles table;
    // both are checked against the database.
    void editedTitleIsSavedBeforeAPublisherIsAddedAndBeforeClosing()
    {
        const int tid = addTitle(QStringLiteral("Vorher"));
        refreshAll();
        FbTable &titel = *dmData->tbTitel;
        QVERIFY(titel.locateKey(tid));
        titel.edit();
        titel.setValue(QStringLiteral("Titel"), QStringLiteral("Mit neuem Verlag"));
        // append on another table must leave the title in browse mode with the edit saved, not
        // cancelled.
        QVERIFY(dmData->tbVerlage->append());
        QCOMPARE(titel.state(), FbTable::State::Browse);
        QCOMPARE(storedRow(QStringLiteral("Titel"), tid, {QStringLiteral("Titel")}),
                 QStringList{QStringLiteral("Titel=Mit neuem Verlag")});
        dmData->tbVerlage->cancel();

        titel.edit();
        titel.setValue(QStringLiteral("Titel"), QStringLiteral("Beim Schließen"));
        // Closing and reopening the table, then reading through SQL, shows the edit reached the
        // database and did not just stay in the table.
        titel.close();
        titel.open();
        QCOMPARE(storedRow(QStringLiteral("Titel"), tid, {QStringLiteral("Titel")}),
                 QStringList{QStringLiteral("Titel=Beim Schließen")});
    }

    // ---- before delete

    void titleDelete_data()
    {
        QTest::addColumn<int>("lent");
        QTest::addColumn<int>("claims"); // retired copies that keep their pupil
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("typedPassword"); // empty: no administrator password set
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("shown"); // heading (task message) or text (message box)
        // Any lending or replacement claim refuses the delete before any question is asked.
        QTest::newRow("copies lent: refused")
            << 2 << 0 << false << QString() << QString() << false << QStringLiteral("Fehler Titel löschen");
        QTest::newRow("one copy lent: refused")
            << 1 << 0 << false << QString() << QString() << false << QStringLiteral("Fehler Titel löschen");
        QTest::newRow("only a replacement claim: refused")
            << 0 << 1 << false << QString() << QString() << false << QStringLiteral("Fehler Titel löschen");
        QTest::newRow("question declined") << 0 << 0 << false << QString() << QStringLiteral("Nicht löschen")
                                           << false << QStringLiteral("Titel wirklich löschen?");
        QTest::newRow("question confirmed") << 0 << 0 << false << QString() << QStringLiteral("Titel löschen")
                                            << true << QStringLiteral("Titel wirklich löschen?");
        // Read-only mode refuses before the question and reports its text in a box without an
        // icon.
        QTest::newRow("read-only database") << 0 << 0 << true << QString() << QString() << false << ReadOnlyText();
        // A wrong password shows program message 510; no question follows.
        QTest::newRow("wrong administrator password")
            << 0 << 0 << false << QStringLiteral("falsch") << QString() << false
            << ProgramMessage(510, CurrentProgramMessageValues())->heading;
        QTest::newRow("administrator password given")
            << 0 << 0 << false << QStringLiteral("geheim") << QStringLiteral("Titel löschen") << true
            << QStringLiteral("Titel wirklich löschen?");
    }

    // The title gets one available and one retired copy without a pupil, plus the lent copies and
    // claims of the row, so copies is 2 + lent + claims. Example: lent 2 gives 4 copies and a
    // warning naming 2 lendings or claims.
    void titleDelete()
    {
        QFETCH(int, lent);
        QFETCH(int, claims);
        QFETCH(bool, readOnly);
        QFETCH(QString, typedPassword);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, shown);

        const int tid = addTitle(QStringLiteral("Zum Löschen"));
        const int other = addTitle(QStringLiteral("Bleibt"));
        const int pupil = addPupil(QStringLiteral("Leser"));
        addCopy(tid, QStringLiteral("V"));
        addCopy(tid, QStringLiteral("A"));
        for (int i = 0; i < lent; ++i)
            addCopy(tid, QStringLiteral("L"), pupil);
        for (int i = 0; i < claims; ++i)
            addCopy(tid, QStringLiteral("A"), pupil);
        // A copy of another title and a lending log row of this title check that the delete
        // removes only this title's copies.
        addCopy(other, QStringLiteral("V"));
        kxrows::logRow(QStringLiteral("A"))
            .set(QStringLiteral("TitelID"), tid)
            .set(QStringLiteral("BenutzerID"), pupil)
            .insert(db());
        const int copies = 2 + lent + claims;
        ProgEnv->ReadOnly = readOnly;
        // An administrator password is set only when the row types one; its hash is stored as the
        // rules expect it. The typed text is returned by Dialogs.Password.
        if (!typedPassword.isEmpty()) {
            ProgEnv->SetPWAdmin(TQVProg::HashPassword(QStringLiteral("geheim")));
        }
        refreshAll();

        FbTable &t = *dmData->tbTitel;
        QVERIFY(t.locateKey(tid));
        Dialogs dialogs;
        dialogs.password = typedPassword;
        if (!answer.isEmpty())
            dialogs.press(answer);
        // With no queued answer the question is never asked in the refusing rows. Had it been
        // asked, it would be declined by default, so deleted would still be false.
        QCOMPARE(t.remove(), deleted);

        QCOMPARE(dialogs.seen().size(), 1);
        const Seen &s = dialogs.seen().first();
        // The icon tells a task message, whose heading is checked, from a box without an icon,
        // whose text is checked.
        QCOMPARE(s.icon.isEmpty() ? s.text : s.heading, shown);
        if (lent + claims > 0) {
            QCOMPARE(s.icon, QStringLiteral("W"));
            QVERIFY2(s.text.contains(QStringLiteral("da noch %1 Ausleihen oder Ersatzansprüche").arg(lent + claims)),
                     qPrintable(s.text));
        }
        const QVariantMap t1{{QStringLiteral("t"), tid}};
        // A confirmed delete removes the title and all its copies together; a refused one leaves
        // both.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Titel WHERE ID = :t"), t1), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID = :t"), t1),
                 deleted ? 0 : copies);
        // After a delete the row can no longer be located in the table.
        QCOMPARE(t.locateKey(tid), !deleted);
        // other titles' copies and the lending log stay
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID = :t"),
                       {{QStringLiteral("t"), other}}),
                 1);
        // The lending log of the deleted title is kept in every row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE TitelID = :t"), t1), 1);
    }

    void copyDeleteAsksYesOrNo()
    {
        // The copy is lent to a pupil, which shows that copy deletes do not refuse lent copies the
        // way title deletes do.
        const int tid = addTitle(QStringLiteral("Exemplar löschen"));
        const int lentCopy = addCopy(tid, QStringLiteral("L"), addPupil(QStringLiteral("Halter")));
        refreshAll();
        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.locateKey(lentCopy));
        // The copy ID is put into the question text.
        const QString question =
            QStringLiteral("Kornalis | Möchten das Lernmittel-Exemplar \"%1\" wirklich aus der "
                           "Datenbank löschen?\n\n(Klicken Sie auf NEIN, wenn Sie abbrechen "
                           "möchten)")
                .arg(lentCopy);
        {
            Dialogs dialogs;
            dialogs.press(QStringLiteral("No"));
            // "No" keeps the copy, and the question is shown with the question icon.
            QVERIFY(!t.remove());
            QCOMPARE(dialogs.summary(), QStringList{question});
            QCOMPARE(dialogs.seen().first().icon, QStringLiteral("Q"));
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE ID = :i"),
                       {{QStringLiteral("i"), lentCopy}}),
                 1);
        Dialogs dialogs;
        dialogs.press(QStringLiteral("Yes")); // a lent copy is not refused here
        QVERIFY(t.remove());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE ID = :i"),
                       {{QStringLiteral("i"), lentCopy}}),
                 0);
    }

    // Deleting a copy recounts its title in the same transaction; a recount that fails keeps
    // the copy.
    void copyDeleteRecountsItsTitle_data()
    {
        QTest::addColumn<QString>("deleted"); // status of the copy deleted
        QTest::addColumn<QString>("others");  // statuses of the title's other copies
        QTest::addColumn<bool>("recountFails");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("counters"); // "ANZ_Bestand/ANZ_Ausleihe" afterwards
        // Remaining copies are counted as ANZ_Bestand = available plus lent and ANZ_Ausleihe =
        // lent. Example: deleting a lent copy beside V, A and L leaves V and L in stock and one
        // lent, "2/1". A retired copy is not counted.
        QTest::newRow("the last copy") << "V" << "" << false << true << "0/0";
        QTest::newRow("a lent copy beside others") << "L" << "V,A,L" << false << true << "2/1";
        QTest::newRow("a retired copy") << "A" << "V" << false << true << "1/0";
        // The copy delete and the recount succeed or fail together, so the copy stays and the
        // counters keep the 9/9 written before.
        QTest::newRow("recount refused: the copy stays") << "V" << "" << true << false << "9/9";
    }

    void copyDeleteRecountsItsTitle()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, others);
        QFETCH(bool, recountFails);
        QFETCH(bool, gone);
        QFETCH(QString, counters);

        // The title's name decides whether the trigger below refuses its update.
        const QString name = recountFails ? QStringLiteral("Unzählbar") : QStringLiteral("Gezählt");
        const int tid = addTitle(name);
        const int pupil = addPupil(QStringLiteral("Zähler"));
        // Lent copies are given the pupil, because a lent copy without a borrower is saved as
        // available.
        const int copy = addCopy(tid, deleted, deleted == QLatin1String("L") ? QVariant(pupil) : QVariant());
        for (const QString &status : others.split(u',', Qt::SkipEmptyParts))
            addCopy(tid, status, status == QLatin1String("L") ? QVariant(pupil) : QVariant());
        // counters that only a recount puts right
        db().execute(QStringLiteral("UPDATE Titel SET ANZ_Bestand = 9, ANZ_Ausleihe = 9 WHERE ID = :t"),
                     {{QStringLiteral("t"), tid}});
        if (recountFails) {
            // The exception is created only when the catalog lacks it. The trigger refuses any
            // update of the title "Unzählbar", which includes the recount of its counters.
            if (!db().selectValue(QStringLiteral(
                                      "SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'KX_TEST_ZAEHLEN'"))
                     .isValid())
                db().execute(QStringLiteral("CREATE EXCEPTION KX_TEST_ZAEHLEN 'Zählen verhindert'"));
            db().execute(QStringLiteral("CREATE OR ALTER TRIGGER KX_TEST_UPD_TITEL FOR TITEL BEFORE UPDATE AS"
                                        " BEGIN IF (OLD.TITEL = 'Unzählbar') THEN EXCEPTION KX_TEST_ZAEHLEN; END"));
        }
        refreshAll();

        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.locateKey(copy));
        {
            // "Yes" answers the delete question. When the recount fails, a second dialog reports
            // the engine's exception text.
            Dialogs dialogs;
            dialogs.press(QStringLiteral("Yes"));
            QCOMPARE(t.remove(), gone);
            if (recountFails) {
                QCOMPARE(dialogs.seen().size(), 2);
                QVERIFY2(dialogs.seen().at(1).text.contains(QStringLiteral("Zählen verhindert")),
                         qPrintable(dialogs.summary().join(u'\n')));
            }
        }
        // Dropped once the delete has been tried, so later updates of a title with this name are
        // not refused.
        if (recountFails)
            db().execute(QStringLiteral("DROP TRIGGER KX_TEST_UPD_TITEL"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE ID = :i"), {{QStringLiteral("i"), copy}}),
                 gone ? 0 : 1);
        // The counters are read through SQL and joined as "Bestand/Ausleihe" to match the data
        // column.
        const QStringList stored = storedRow(QStringLiteral("Titel"), tid,
                                             {QStringLiteral("ANZ_Bestand"), QStringLiteral("ANZ_Ausleihe")});
        QCOMPARE(stored.at(0).section(u'=', 1) + u'/' + stored.at(1).section(u'=', 1), counters);
        // the titles' grid shows the stored counters at once
        QVERIFY(dmData->tbTitel->locateKey(tid));
        // The titles table already shows the stored count, without another refreshAll.
        QCOMPARE(dmData->tbTitel->field(QStringLiteral("ANZ_Bestand")).asString(), counters.section(u'/', 0, 0));
    }

    // A copy whose status or title is changed through the table is counted where it is now:
    // the titles concerned are recounted with the save, and the titles' grid shows it at once.
    void copyEditedThroughTheTableRecountsItsTitles_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");    // "<other>": the other title's ID
        QTest::addColumn<QString>("counters"); // "ANZ_Bestand/ANZ_Ausleihe" of the first, then the other title
        // Every title starts at 9/9. After the save the first title has its other available copy
        // plus the edited one: retired gives 1/0, lent gives 2/1. Moved gives 1/0 for the first
        // title and 2/0 for the other. The other title stays 9/9 unless the copy moves there.
        QTest::newRow("retired") << "Status" << "A" << "1/0 9/9";
        QTest::newRow("lent") << "Status" << "L" << "2/1 9/9";
        QTest::newRow("moved to another title") << "TitelID" << "<other>" << "1/0 2/0";
        // A change that touches neither status nor title recounts nothing, so both titles keep
        // 9/9.
        QTest::newRow("remark only: nothing recounted") << "Bemerkung" << "Rücken eingerissen" << "9/9 9/9";
    }

    void copyEditedThroughTheTableRecountsItsTitles()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, counters);
        const int first = addTitle(QStringLiteral("Erster"));
        const int other = addTitle(QStringLiteral("Anderer"));
        const int pupil = addPupil(QStringLiteral("Leser"));
        const int copy = addCopy(first, QStringLiteral("V"));
        addCopy(first, QStringLiteral("V"));
        addCopy(other, QStringLiteral("V"));
        // counters that only a recount puts right
        db().execute(QStringLiteral("UPDATE Titel SET ANZ_Bestand = 9, ANZ_Ausleihe = 9"));
        refreshAll();

        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.locateKey(copy));
        t.edit();
        // The other title's ID is set as an int; every other value is set as text.
        t.setValue(field, value == QLatin1String("<other>") ? QVariant(other) : QVariant(value));
        // A lent status needs a borrower, or the copy is saved as available and the counts differ.
        if (value == QLatin1String("L"))
            t.setValue(QStringLiteral("BenutzerID"), pupil);
        {
            Dialogs dialogs;
            QVERIFY(t.post());
            // The save must not ask or report anything; on failure the dialogs are listed.
            QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.summary().join(u'\n')));
        }
        QStringList stored, shown;
        for (int tid : {first, other}) {
            const QStringList row = storedRow(QStringLiteral("Titel"), tid,
                                              {QStringLiteral("ANZ_Bestand"), QStringLiteral("ANZ_Ausleihe")});
            stored << row.at(0).section(u'=', 1) + u'/' + row.at(1).section(u'=', 1);
            // The titles table must show the same counters as the database, without refreshAll.
            QVERIFY(dmData->tbTitel->locateKey(tid));
            shown << dmData->tbTitel->field(QStringLiteral("ANZ_Bestand")).asString() + u'/' +
                         dmData->tbTitel->field(QStringLiteral("ANZ_Ausleihe")).asString();
        }
        QCOMPARE(stored.join(u' '), counters);
        QCOMPARE(shown.join(u' '), counters);
    }

    // A save the database refuses for a reason no rule knows names the reason in German; the
    // engine's own text follows as the last line.
    void refusedCopySaveNamesTheReason()
    {
        // The exception is created only if it is missing. The trigger refuses an update that sets
        // the remark "verboten".
        if (!db().selectValue(QStringLiteral("SELECT 1 FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'KX_TEST_SPEICHERN'"))
                 .isValid())
            db().execute(QStringLiteral("CREATE EXCEPTION KX_TEST_SPEICHERN 'Speichern verhindert'"));
        db().execute(QStringLiteral("CREATE OR ALTER TRIGGER KX_TEST_UPD_BESTAND FOR BESTAND BEFORE UPDATE AS"
                                    " BEGIN IF (NEW.Bemerkung = 'verboten') THEN EXCEPTION KX_TEST_SPEICHERN; END"));
        // The scope guard drops the trigger when the test ends, also when a QVERIFY leaves it
        // early, so later copy updates are not refused.
        const auto dropTrigger = qScopeGuard([] { db().execute(QStringLiteral("DROP TRIGGER KX_TEST_UPD_BESTAND")); });
        const int copy = addCopy(addTitle(QStringLiteral("Gesperrt")), QStringLiteral("V"));
        refreshAll();
        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.locateKey(copy));
        t.edit();
        t.setValue(QStringLiteral("Bemerkung"), QStringLiteral("verboten"));
        Dialogs dialogs;
        // The refused save keeps the row in edit mode so the typed values are not lost. The error
        // box opens with a German line, and the engine's exception text follows.
        QVERIFY(!t.post());
        QCOMPARE(t.state(), FbTable::State::Edit);
        QCOMPARE(dialogs.seen().size(), 1);
        const QString text = dialogs.seen().first().text;
        QCOMPARE(dialogs.seen().first().icon, QStringLiteral("E"));
        QVERIFY2(text.startsWith(QStringLiteral("Die Datenbank hat die Änderung abgelehnt.\n\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Speichern verhindert")), qPrintable(text));
        // Leaves edit mode so the next test starts in browse mode.
        t.cancel();
    }

    void pupilDelete_data()
    {
        QTest::addColumn<bool>("holdsCopy");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("shown");
        // A replacement claim held by the pupil refuses the delete as information, before any
        // question.
        QTest::newRow("holds a copy: refused")
            << true << false << QString() << false << QStringLiteral("Schüler löschen");
        QTest::newRow("question declined") << false << false << QStringLiteral("Nicht löschen") << false
                                           << QStringLiteral("Schüler wirklich löschen?");
        QTest::newRow("question confirmed") << false << false << QStringLiteral("Schüler löschen") << true
                                            << QStringLiteral("Schüler wirklich löschen?");
        QTest::newRow("read-only database") << false << true << QString() << false << ReadOnlyText();
    }

    // Each row gives the pupil two lending log rows and an account entry of 10.00. A delete
    // removes the log rows but not the account entry, which stays in every row.
    void pupilDelete()
    {
        QFETCH(bool, holdsCopy);
        QFETCH(bool, readOnly);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, shown);

        const int pid = addPupil(QStringLiteral("Abgänger"));
        const int tid = addTitle(QStringLiteral("Geliehen"));
        // A retired copy that keeps its pupil is a replacement claim.
        if (holdsCopy)
            addCopy(tid, QStringLiteral("A"), pid); // a replacement claim counts like a lending
        const QVariantMap p{{QStringLiteral("p"), pid}};
        kxrows::logRow(QStringLiteral("A")).set(QStringLiteral("BenutzerID"), pid).insert(db());
        kxrows::logRow(QStringLiteral("R")).set(QStringLiteral("BenutzerID"), pid).insert(db());
        kxrows::Row(QStringLiteral("Konto"))
            .set(QStringLiteral("BenutzerID"), pid)
            .set(QStringLiteral("Betrag"), Money::fromCents(1000))
            .insert(db());
        ProgEnv->ReadOnly = readOnly;
        refreshAll();

        FbTable &t = *dmData->tbBenutzer;
        QVERIFY(t.locateKey(pid));
        Dialogs dialogs;
        if (!answer.isEmpty())
            dialogs.press(answer);
        QCOMPARE(t.remove(), deleted);
        QCOMPARE(dialogs.seen().size(), 1);
        const Seen &s = dialogs.seen().first();
        QCOMPARE(s.icon.isEmpty() ? s.text : s.heading, shown);
        if (holdsCopy) {
            // The refusal uses the information icon and names the pupil's ID and one lending.
            QCOMPARE(s.icon, QStringLiteral("I"));
            QVERIFY2(
                s.text.startsWith(
                    QStringLiteral("Schüler %1 kann nicht gelöscht werden, da noch 1 Ausleihen").arg(pid)),
                qPrintable(s.text));
        }
        // In the question rows the question text begins with the pupil's ID followed directly by
        // "wird vollständig".
        if (!answer.isEmpty())
            QVERIFY2(s.text.startsWith(QStringLiteral("Der Schüler %1wird vollständig").arg(pid)),
                     qPrintable(s.text));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE ID = :p"), p), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE BenutzerID = :p"), p),
                 deleted ? 0 : 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Konto WHERE BenutzerID = :p"), p), 1);
    }

    void failedRowDeleteKeepsCopiesAndLendingLog()
    {
        // Both triggers refuse deletes only of rows named "Unlöschbar", so other tests' deletes
        // are not affected.
        failDeletesWhere(QStringLiteral("Titel"), QStringLiteral("Titel"), QStringLiteral("Unlöschbar"));
        failDeletesWhere(QStringLiteral("Benutzer"), QStringLiteral("Name"), QStringLiteral("Unlöschbar"));
        const int tid = addTitle(QStringLiteral("Unlöschbar"));
        addCopy(tid, QStringLiteral("V"));
        addCopy(tid, QStringLiteral("A"));
        const int pid = addPupil(QStringLiteral("Unlöschbar"));
        kxrows::logRow(QStringLiteral("A")).set(QStringLiteral("BenutzerID"), pid).insert(db());
        refreshAll();

        QVERIFY(dmData->tbTitel->locateKey(tid));
        {
            // The question is confirmed, then the engine refuses; the second dialog is the error
            // box with the engine's text.
            Dialogs dialogs;
            dialogs.press(QStringLiteral("Titel löschen"));
            QVERIFY(!dmData->tbTitel->remove());
            QCOMPARE(dialogs.seen().size(), 2);
            QCOMPARE(dialogs.seen().at(1).icon, QStringLiteral("E"));
            QVERIFY2(dialogs.seen().at(1).text.startsWith(QStringLiteral("Die Datenbank hat die Änderung abgelehnt.")),
                     qPrintable(dialogs.summary().join(u'\n')));
            QVERIFY2(dialogs.seen().at(1).text.contains(QStringLiteral("Löschen verhindert")),
                     qPrintable(dialogs.summary().join(u'\n')));
        }
        // Both copies are still there: the copies and the title are removed together or not at
        // all.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID = :t"),
                       {{QStringLiteral("t"), tid}}),
                 2);
        QVERIFY(dmData->tbTitel->locateKey(tid));

        QVERIFY(dmData->tbBenutzer->locateKey(pid));
        {
            Dialogs dialogs;
            dialogs.press(QStringLiteral("Schüler löschen"));
            try {
                // Here the error comes back as an FbError instead of a dialog, so reaching the
                // next line fails the test. The pressed answer must still have been taken by the
                // question, or the end of the Dialogs scope fails the test.
                dmData->tbBenutzer->remove(); // the pupil table leaves its errors to the form
                QFAIL("the failed delete was not reported");
            } catch (const FbError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("Löschen verhindert")), e.what());
            }
        }
        // The lending log row is kept because the pupil's delete failed.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE BenutzerID = :p"),
                       {{QStringLiteral("p"), pid}}),
                 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE ID = :p"),
                       {{QStringLiteral("p"), pid}}),
                 1);
    }

    // ---- engine errors

    void duplicateKeyKeepsTheRowInEditMode()
    {
        // A copy whose ID the new row reuses.
        const int tid = addTitle(QStringLiteral("Schlüssel"));
        const int taken = addCopy(tid, QStringLiteral("V"));
        refreshAll();
        FbTable &t = *dmData->tbBestand;
        QVERIFY(t.append());
        // The ID is typed by hand so the insert hits the primary key of the existing copy.
        t.setValue(QStringLiteral("ID"), taken);
        t.setValue(QStringLiteral("TitelID"), tid);
        {
            Dialogs dialogs;
            QVERIFY(!t.post());
            // The engine's duplicate key error is shown in German, naming the field, with the
            // error icon.
            QCOMPARE(dialogs.summary(),
                     QStringList{
                         QStringLiteral("QVS Kornalis | Datenbankfehler: Doppelter Eintrag in Feld \"ID\"\n\n"
                                        "Ein Datensatz mit diesem Eintrag ist bereits vorhanden.\n"
                                        "Bitte ändern Sie die Daten und speichern Sie erneut.")});
            QCOMPARE(dialogs.seen().first().icon, QStringLiteral("E"));
        }
        // The refused row stays in insert mode with its values. A different ID then saves the same
        // row, which makes two copies of the title.
        QCOMPARE(t.state(), FbTable::State::Insert);
        t.setValue(QStringLiteral("ID"), taken + 1000);
        QVERIFY(t.post());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE TitelID = :t"),
                       {{QStringLiteral("t"), tid}}),
                 2);
    }

    void rowChangedByAnotherWorkstation()
    {
        // A second connection to the same database plays the other workstation. Its statements are
        // not part of this connection's transactions.
        FbConnection other(QStringLiteral("Andere"), QStringLiteral("Andere"));
        other.attachLocal(db().target());
        const int tid = addTitle(QStringLiteral("Gemeinsam"));
        refreshAll();
        FbTable &t = *dmData->tbTitel;
        QVERIFY(t.locateKey(tid));
        // The value shown before the other workstation writes.
        QCOMPARE(t.value(QStringLiteral("Titel")).toString(), QStringLiteral("Gemeinsam")); // the row as shown
        const QVariantMap k{{QStringLiteral("t"), tid}};

        // changed before the edit: notice, reread, the edit starts on the other user's data
        other.execute(QStringLiteral("UPDATE Titel SET Reihe = 'von drüben' WHERE ID = :t"), k);
        {
            Dialogs dialogs;
            // Starting the edit notices the row changed, warns once, and rereads it, so the edit
            // starts from the other workstation's value.
            t.edit();
            QCOMPARE(dialogs.summary(), QStringList{QStringLiteral("QVS Kornalis | ") + RecordChangedText()});
            QCOMPARE(dialogs.seen().first().icon, QStringLiteral("W"));
        }
        QCOMPARE(t.state(), FbTable::State::Edit);
        QCOMPARE(t.value(QStringLiteral("Reihe")).toString(), QStringLiteral("von drüben"));

        // changed while being edited: the save is given up, the other user's change stays
        t.setValue(QStringLiteral("Reihe"), QStringLiteral("von hier"));
        // The other workstation writes after the edit began and before the save.
        other.execute(QStringLiteral("UPDATE Titel SET Reihe = 'wieder drüben' WHERE ID = :t"), k);
        {
            Dialogs dialogs;
            // The save is given up rather than overwriting: the table returns to browse mode
            // showing the other value, and the database keeps it.
            QVERIFY(!t.post());
            QCOMPARE(dialogs.summary(), QStringList{QStringLiteral("QVS Kornalis | ") + RecordChangedText()});
        }
        QCOMPARE(t.state(), FbTable::State::Browse);
        QCOMPARE(t.value(QStringLiteral("Reihe")).toString(), QStringLiteral("wieder drüben"));
        QCOMPARE(storedRow(QStringLiteral("Titel"), tid, {QStringLiteral("Reihe")}),
                 QStringList{QStringLiteral("Reihe=wieder drüben")});
        // Detached at the end so the second attachment does not stay open into later tests.
        other.detach();
    }

    void rowHeldByAnotherWorkstation_data()
    {
        QTest::addColumn<bool>("otherCommits"); // else: the other user gives the row up
        QTest::addColumn<QString>("stays");
        // After a rollback by the other workstation the retried save writes "von hier". After its
        // commit the retry finds the row changed and keeps "von drüben".
        QTest::newRow("other user gives up: retry saves") << false << QStringLiteral("Reihe=von hier");
        QTest::newRow("other user saves: no lost update") << true << QStringLiteral("Reihe=von drüben");
    }

    void rowHeldByAnotherWorkstation()
    {
        QFETCH(bool, otherCommits);
        QFETCH(QString, stays);
        FbConnection other(QStringLiteral("Andere"), QStringLiteral("Andere"));
        other.attachLocal(db().target());
        const int tid = addTitle(QStringLiteral("Gesperrt"));
        refreshAll();
        FbTable &t = *dmData->tbTitel;
        QVERIFY(t.locateKey(tid));
        t.edit();
        t.setValue(QStringLiteral("Reihe"), QStringLiteral("von hier"));

        // The other workstation's update stays uncommitted in this transaction, so the row is
        // held. With a lock timeout of 0 the save meets the held row at once.
        auto held = std::make_unique<FbTransaction>(other);
        other.execute(QStringLiteral("UPDATE Titel SET Reihe = 'von drüben' WHERE ID = :t"),
                      {{QStringLiteral("t"), tid}});
        const QString question = QStringLiteral("QVS Kornalis | ") + RecordLockedQuestion();
        {
            // "No": the save is abandoned, the row stays in edit mode
            Dialogs dialogs;
            dialogs.press(QStringLiteral("No"));
            // Declining gives up this save but keeps the typed values in edit mode for a later
            // try.
            QVERIFY(!t.post());
            QCOMPARE(dialogs.summary(), QStringList{question});
            QCOMPARE(dialogs.seen().first().icon, QStringLiteral("W"));
        }
        QCOMPARE(t.state(), FbTable::State::Edit);
        {
            // "Yes" after the other user is done: tried again at once
            Dialogs dialogs;
            // The other workstation ends its transaction while the question is open, so the retry
            // that follows "Yes" meets a free row.
            dialogs.press(QStringLiteral("Yes"), [&] {
                if (otherCommits)
                    held->commit();
                else
                    held->rollback();
            });
            // After a commit the retry reports the changed row, a second dialog, and the save
            // fails. After a rollback it succeeds with no further dialog.
            QCOMPARE(t.post(), !otherCommits);
            QStringList expected{question};
            if (otherCommits)
                expected << QStringLiteral("QVS Kornalis | ") + RecordChangedText();
            QCOMPARE(dialogs.summary(), expected);
        }
        // Either way the table ends in browse mode and shows what the database holds.
        QCOMPARE(t.state(), FbTable::State::Browse);
        QCOMPARE(storedRow(QStringLiteral("Titel"), tid, {QStringLiteral("Reihe")}), QStringList{stays});
        QCOMPARE(QStringLiteral("Reihe=") + t.value(QStringLiteral("Reihe")).toString(), stays);
        // The transaction object is released before its connection detaches.
        held.reset();
        other.detach();
    }
};

// Runs the tests without a GUI; Dialogs stands in for every prompt the rules would show.
QTEST_GUILESS_MAIN(TestTableRules)
#include "tst_tablerules.moc"
