// What the user reads about database errors: real engine errors provoked on a real school
// database are classified by kind and shown as German texts, the engine's English text only in
// the detail line; a school file that is empty, foreign or damaged is reported as such when it
// is opened, not as "Zugriff verweigert" or a bare number.

#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_fb.h"
#include "support_rows.h"
#include "support_school.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtCore/QCoreApplication>

#include <functional>

using namespace kx::db;
using kxdmtest::Globals;
using kxtest::RecordingPrompts;

namespace {

// Provokes each kind of engine error on a freshly created school database and checks four things
// about it: the error kind, the German user text, the engine text kept in the detail line, and the
// HTML that DataErrorContent builds from them. initTestCase must run first. It creates the school,
// attaches a second connection to the same file and inserts the pupil with ID 1, whom most cases
// read or update. A second test writes non-database bytes where a school's database belongs and
// checks that opening that school fails with one prompt carrying the not-a-database text. The
// constants hold the expected German texts.
const QString kConflict = QStringLiteral("Ein anderer Arbeitsplatz hat dieselben Daten gleichzeitig geändert.");
const QString kHeld = QStringLiteral("Die Daten sind zur Zeit von einem anderen Arbeitsplatz gesperrt. Bitte "
                                     "versuchen Sie es in einigen Augenblicken noch einmal.");
const QString kTooLong = QStringLiteral("Ein Text ist länger, als das Feld in der Datenbank erlaubt.");
const QString kTooLarge = QStringLiteral("Ein Betrag oder eine Zahl ist zu groß für die Datenbank.");
const QString kBadDate =
    QStringLiteral("Ein Datum liegt außerhalb des gültigen Bereichs (01.01.0001 bis 31.12.9999).");
const QString kNoDatabase =
    QStringLiteral("Die Datei ist keine Datenbank dieses Programms oder sie ist beschädigt.");
const QString kDamaged =
    QStringLiteral("Die Datenbankdatei ist beschädigt: Ein Teil der Daten kann nicht mehr gelesen werden.");
const QString kNoAccess = QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung für diese Daten.");

// A file beside the tests' databases with these bytes.
QString fileWith(const QString &name, const QByteArray &bytes)
{
    // The path is returned whether or not the write succeeded; an empty byte array leaves a
    // zero-length file.
    const QString path = kxfbtest::newDatabasePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestFbErrorTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // The connection on which errors are provoked; it is also used to delete the bookings after
    // each row.
    FbConnection m_db;
    FbConnection m_other; // another desk on the same file
    QString m_path;

    // A copy of the school database with pages in the middle overwritten.
    QString damagedCopy()
    {
        // The copy starts as a complete database of ours, and its start is left intact. The
        // overwrite covers 4 × 16384 = 65536 bytes from offset 3 × 16384 = 49152, so the test
        // expects DatabaseDamaged rather than NotADatabase.
        const QString copy = kxfbtest::newDatabasePath(QStringLiteral("beschaedigt"));
        QFile::copy(m_path, copy);
        QFile f(copy);
        if (f.open(QIODevice::ReadWrite)) {
            f.seek(16384 * 3);
            f.write(QByteArray(16384 * 4, '\x55'));
        }
        return copy;
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        kxschooltest::createSchool(m_db, QStringLiteral("fehlertexte"));
        // The path is taken from the created connection so that m_other and damagedCopy work on
        // the same file as m_db.
        m_path = m_db.target();
        m_other.attachLocal(m_path);
        // Pupil 1 is the row that the conflict, held, date and read-only cases update, and the
        // owner of the overflow case's bookings.
        kxrows::pupil(QStringLiteral("Yılmaz")).id(1).set(QStringLiteral("Vorname"), "Elif").insert(m_db);
    }

    void engineErrorsReadAsGermanTexts_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("engineText"); // kept in the detail line

        // This row and the next expect the same engine text but different kinds, so the kind
        // cannot be derived from the engine message alone.
        QTest::newRow("update conflict with another desk")
            << "conflict" << int(FbErrorKind::RecordLocked) << kConflict << "update conflicts with concurrent update";
        QTest::newRow("row held by another desk past the lock wait")
            << "held" << int(FbErrorKind::LockTimeout) << kHeld << "update conflicts with concurrent update";
        QTest::newRow("pupil name over 40 characters in a search")
            << "longName" << int(FbErrorKind::StringTruncation) << kTooLong << "string right truncation";
        QTest::newRow("balance sum overflows")
            << "overflow" << int(FbErrorKind::NumericOverflow) << kTooLarge << "overflow";
        QTest::newRow("date after 31.12.9999")
            << "date" << int(FbErrorKind::DateOutOfRange) << kBadDate << "value exceeds the range for valid dates";
        // A refused write in a read-only transaction is expected as NoPermission, which is worded
        // as the access-denied text.
        QTest::newRow("write in a read-only transaction")
            << "readOnly" << int(FbErrorKind::NoPermission) << kNoAccess << "read-only transaction";
        // The empty and foreign files share kind and German text; only the engine text tells them
        // apart.
        QTest::newRow("empty file") << "empty" << int(FbErrorKind::NotADatabase) << kNoDatabase
                                    << "File size is less than expected";
        QTest::newRow("foreign file") << "foreign" << int(FbErrorKind::NotADatabase) << kNoDatabase
                                      << "is not a valid database";
        // pages of the wrong type in a database of ours: damaged, not foreign
        QTest::newRow("damaged database") << "damaged" << int(FbErrorKind::DatabaseDamaged) << kDamaged
                                          << "database file appears corrupt";
    }
    void engineErrorsReadAsGermanTexts()
    {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QFETCH(QString, german);
        QFETCH(QString, engineText);

        // Maps each row's key to a lambda that must throw FbError. The lambdas capture by
        // reference and use the fixture's connections.
        const QHash<QString, std::function<void()>> provoke{
            {QStringLiteral("conflict"),
             [&] {
                 // The first read fixes m_db's snapshot. m_other then changes the same row, so
                 // m_db's update meets a newer version and is expected to fail as RecordLocked.
                 FbTransaction snapshot(m_db, FbIsolation::Concurrency);
                 m_db.selectValue(QStringLiteral("SELECT Name FROM Benutzer WHERE ID = 1"));
                 m_other.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = 1 WHERE ID = 1"));
                 m_db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = 2 WHERE ID = 1"));
             }},
            {QStringLiteral("held"),
             [&] {
                 // holder keeps m_other's update open, so m_db's update of the same row has to
                 // wait. With lockTimeoutSeconds = 2, the test expects the error to surface as
                 // LockTimeout after that wait.
                 FbTransaction holder(m_other);
                 m_other.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = 3 WHERE ID = 1"));
                 FbRetryOptions options;
                 options.lockTimeoutSeconds = 2;
                 FbRunWithRetry(
                     m_db, [&] { m_db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = 4 WHERE ID = 1")); },
                     options);
             }},
            {QStringLiteral("longName"),
             [&] {
                 // The parameter is longer than the 40 characters the row's label names, so even
                 // this plain search raises string right truncation.
                 m_db.selectValue(QStringLiteral("SELECT ID FROM Benutzer WHERE Name = :n"),
                                  {{QStringLiteral("n"), QStringLiteral("Müller-Lüdenscheidt-Schwarzenberg-Hohenau")}});
             }},
            {QStringLiteral("overflow"),
             [&] {
                 // Each booking of 900000000000000 units is inserted on its own, but their SUM of
                 // 1800000000000000 is expected to raise overflow in the select.
                 for (int i = 0; i < 2; ++i)
                     kxrows::booking(1, QStringLiteral("E"), Money::fromUnits(900000000000000), QDate(2024, 9, 1))
                         .insert(m_db);
                 m_db.selectValue(QStringLiteral("SELECT SUM(Betrag) FROM Konto WHERE BenutzerID = 1"));
             }},
            {QStringLiteral("date"),
             [&] {
                 // QDate accepts year 10000, so the value reaches the engine, which rejects it as
                 // outside the valid date range.
                 m_db.execute(QStringLiteral("UPDATE Benutzer SET Geburtsdatum = :d WHERE ID = 1"),
                              {{QStringLiteral("d"), QDate(10000, 1, 1)}});
             }},
            {QStringLiteral("readOnly"),
             [&] {
                 FbTransaction tx(m_db, FbIsolation::ReadCommittedReadOnly);
                 m_db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = 5 WHERE ID = 1"));
             }},
            {QStringLiteral("empty"),
             [&] { FbConnection().attachLocal(fileWith(QStringLiteral("leer"), QByteArray())); }},
            {QStringLiteral("foreign"),
             [&] {
                 // Unlike the empty file, 40000 bytes are expected not to fail on file size, so
                 // the engine reports the file as not a valid database.
                 FbConnection().attachLocal(fileWith(QStringLiteral("fremd"), QByteArray(40000, 'x')));
             }},
            {QStringLiteral("damaged"),
             [&] {
                 FbConnection c;
                 c.attachLocal(damagedCopy());
                 // The corruption error is expected either when attaching or when reading the
                 // table list touches the overwritten pages.
                 c.tables();
             }},
        };
        try {
            // QHash::value returns an empty std::function for an unknown key, and calling it
            // throws std::bad_function_call, which is not caught here.
            provoke.value(what)();
            QFAIL("no error");
        } catch (const FbError &e) {
            QVERIFY2(int(e.kind()) == kind, e.what());
            QCOMPARE(FbErrorUserText(e), german);
            QVERIFY2(FbErrorDetailText(e).contains(engineText), qPrintable(FbErrorDetailText(e)));
            // Only the prefix is checked: the heading in bold, the HTML-escaped German text, then
            // the start of the small engine message, whose wording varies.
            const QString content = DataErrorContent(e, QStringLiteral("Die Daten konnten nicht gespeichert werden."));
            QVERIFY2(content.startsWith(QStringLiteral("<b>Die Daten konnten nicht gespeichert werden.</b><br><br>") +
                                        german.toHtmlEscaped() + QStringLiteral("<br><br><small>Meldung der Datenbank (")),
                     qPrintable(content));
        }
        // This removes the overflow bookings so that later rows start with no Konto rows; a failed
        // check returns before reaching this line.
        m_db.execute(QStringLiteral("DELETE FROM Konto"));
    }

    void openingAFileThatIsNoSchoolDatabaseSaysSo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text file") << QByteArray("Schülerliste 2024\nMüller;Anna\n");
        QTest::newRow("foreign binary file") << QByteArray(40000, '\x7f');
    }
    void openingAFileThatIsNoSchoolDatabaseSaysSo()
    {
        QFETCH(QByteArray, bytes);
        // The static counter gives each data row its own school, Fremd1, Fremd2 and Fremd3, so the
        // rows never share a file.
        static int n = 0;
        const QString school = QStringLiteral("Fremd%1").arg(++n);
        QVERIFY(QDir().mkpath(m_g->schoolDir(school)));
        // The bytes go where TdmData::DatabaseFile places the school's database, so openLocal
        // finds them in place of a database.
        QFile f(TdmData::DatabaseFile(m_g->schoolDir(school)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        // log collects what openLocal shows, and its headings and texts are read back below.
        RecordingPrompts log;
        QVERIFY(!Globals::openLocal(school));
        QCOMPARE(log.headings(), QStringList{QStringLiteral("Datenbankfehler: DBOP")});
        const QString text = log.shown().first().text;
        QVERIFY2(text.contains(kNoDatabase), qPrintable(text));
        // A foreign or empty file must not be reported as access denied.
        QVERIFY2(!text.contains(QLatin1String("Zugriff verweigert")), qPrintable(text));
        // An unchanged size shows that openLocal neither truncated nor initialised the file.
        QCOMPARE(QFileInfo(f.fileName()).size(), qint64(bytes.size())); // the file stays as it was
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough because the test uses no widgets.
    QCoreApplication app(argc, argv);
    TestFbErrorTexts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fberrortexts.moc"
