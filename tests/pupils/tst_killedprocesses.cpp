// A program killed at a random moment of a write that changes several rows in one transaction:
// the lending or return of a copy (the lending log, the copy, the title's counters), a position
// of a quick lending (the same and the pupil's number of lendings), a fee booking (the booking,
// the pupil's balance and paid mark, the kept day sums), the year-end promotion of every class
// and the deletion of a class (its pupils and their lending log). After each kill the school is
// opened again as the program opens it (with whatever it does after a program ended without
// closing the school), and every row of every write is as it was or as the write made it:
// counters against the log rows, copies against their log, balances against the bookings, a
// promotion of all classes or of none, a class with all its pupils and their log or none of it,
// and every write the killed program reported as done is there. At the end the engine's full
// validation finds no error and no pointer page that disagrees with its data pages.
//
// Each kind of write runs on a school of its own, in three ways: as the school is; with the
// engine's own sweep made to run at every transaction that finds a transaction of a killed
// program below it (sweep interval 1); and starting from a school whose pointer pages already
// mark data pages as swept that are not (the fixture "zeigerseiten.zip", below). On such a page
// the engine's sweep leaves the versions a killed transaction wrote and then counts the
// transaction as committed: half of a killed write became visible.
//
// The promotion, the quick lending and the class deletion are also cut short inside a page
// write, as a kill inside the kernel's copy of the page and as a power cut leave it (the disk
// keeping the first parts of the page and nothing that was not synced): support/tearpagewrite.cpp.
//
// A second function kills the engine itself while other programs book through it: the school is
// served by the network-share tool's server (the tool in a process of its own) to desks that book
// all the time, and the server (or, in turn, a desk) is killed at random moments. Killed server:
// the school with wrong pointer pages is served to three desks that lend and take back and a
// fourth that runs quick lendings; after each kill the tool serves it again, the desks connect
// again and ask for a booking whose commit went unanswered whether it was saved
// (TQVLendingBookings::Confirm), each after a booking of another desk after the restart (which
// may have got the log ID the lost booking had: the engine hands an identity value out again
// when it died before writing it). Every booking a desk was told is saved must be there as it
// was told. Killed desk: the other desk and the server go on, the school is checked through the
// server and then opened here.
//
// The fixture is the test's school, swept twice (its data pages and their pointer pages marked as
// swept), with the mark then taken off the data pages of the pupils, titles and copies while their
// pointer pages keep it, as a process that dies between writing a data page and its pointer page
// leaves them; the engine's full validation reports each of these pages ("Pointer page ... bits
// {0x05 full, swept} are not consistent with data page ... state {0x01 full}"). The test binary
// makes it anew with "--zeigerseiten-vorlage <zip file>".

#include "base/childprocess.h"
#include "base/money.h"
#include "domain/accounts/accountbookings.h"
#include "domain/accountoperations.h"
#include "domain/data.h"
#include "domain/dbstatus.h"
#include "domain/lending/bulkbookings.h"
#include "domain/lending/lendingbookings.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "pupils/schuelerloeschen.h"
#include "pupils/versetzung.h"
#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"
#include "pagejournal/pagejournal.h"
#include "support/testsupport.h"
#include "support/watchdog.h"
#include "support_dm.h"
#include "support_fb.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <firebird/Interface.h>
#include <ibase.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

const char *const kWorkArg = "--arbeit";
const char *const kDeskArg = "--schalter";
const char *const kFixtureArg = "--zeigerseiten-vorlage";
const char *const kToolArg = "--freigabe";
const QString kBase = QStringLiteral("Vorlage");
const QString kServerPassword = QStringLiteral("Abgebrochen-42");
constexpr int kKills = 24;
constexpr int kKillWindowMs = 300;
// Killed inside a page write: so many times, at one of the first so many page writes.
constexpr int kTornWrites = 12;
constexpr int kMostPageWritesBeforeTear = 600;
// The served school's rounds: the server killed after 1 to kMostBookingsBeforeKill bookings the
// desks reported since they were back.
constexpr int kServerKills = 12;
constexpr int kDeskKills = 8;
constexpr int kMostBookingsBeforeKill = 12;
// A school that the members of a group share: so many rounds of a member's program killed after
// its first write and up to kGroupKillWindowMs later, the school written by someone else before
// that member opens it again (another member's kOtherWrites bookings, or kOutsideRows rows of an
// engine the program does not start).
constexpr int kGroupRounds = 8;
constexpr int kGroupKillWindowMs = 1500;
constexpr int kOtherWrites = 40;
constexpr int kOutsideRows = 30;
const QDate kPeriodStart(2024, 8, 1);
const QDate kLendDate(2025, 8, 18);
const QDate kReturnDate(2026, 6, 26);

// The school every row starts from: one title for the desk's bookings with its pupils, a class
// and four titles for the quick lending, pupils for the fee bookings, eight classes that only the
// promotion moves.
const QString kDeskClass = QStringLiteral("7a");
const QString kQuickClass = QStringLiteral("8q");
const QString kFeeClass = QStringLiteral("9g");
constexpr int kDeskCopies = 12;
constexpr int kDeskPupils = 6;
constexpr int kQuickPupils = 30;
constexpr int kQuickTitles = 4;
constexpr int kFeePupils = 10;
constexpr int kPromotedClasses = 8;
constexpr int kPupilsPerClass = 25;

void fillSchool(FbConnection &db)
{
    FbTransaction tx(db);
    const int desk = kxrows::title(QStringLiteral("Lesebuch 7")).insert(db);
    for (int i = 0; i < kDeskCopies; ++i)
        kxrows::copy(desk, QStringLiteral("V")).insert(db);
    for (int i = 0; i < kDeskPupils; ++i)
        kxrows::pupil(QStringLiteral("Schalter %1").arg(i)).set("Klasse", kDeskClass).insert(db);
    for (int t = 0; t < kQuickTitles; ++t) {
        const int title = kxrows::title(QStringLiteral("Atlas %1").arg(t)).insert(db);
        for (int i = 0; i < kQuickPupils; ++i)
            kxrows::copy(title, QStringLiteral("V")).insert(db);
    }
    for (int i = 0; i < kQuickPupils; ++i)
        kxrows::pupil(QStringLiteral("Schnell %1").arg(i)).set("Klasse", kQuickClass).insert(db);
    for (int i = 0; i < kFeePupils; ++i)
        kxrows::pupil(QStringLiteral("Gebühr %1").arg(i)).set("Klasse", kFeeClass).insert(db);
    for (int c = 0; c < kPromotedClasses; ++c) {
        for (int i = 0; i < kPupilsPerClass; ++i)
            kxrows::pupil(QStringLiteral("Versetzt %1-%2").arg(c).arg(i))
                .set("Klasse", QStringLiteral("%1b").arg(5 + c))
                .insert(db);
    }
    RecountTitleCounters(db, nullptr);
    tx.commit();
}

QList<int> ids(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    FbQuery q(db, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    QList<int> out;
    for (q.open(); !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

QList<int> pupilsOf(FbConnection &db, const QString &name)
{
    return ids(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Name STARTING WITH :n ORDER BY ID"),
               {{QStringLiteral("n"), name}});
}

QList<int> copiesOf(FbConnection &db, const QString &title)
{
    return ids(db,
               QStringLiteral("SELECT b.ID FROM Bestand b JOIN Titel t ON t.ID = b.TitelID WHERE t.Titel = :t "
                              "ORDER BY b.ID"),
               {{QStringLiteral("t"), title}});
}

// ---------------------------------------------------------------------------------------------
// The program that is killed: opens the school as the program does and writes one kind of
// write again and again until it is killed. Every write it saw done goes to its log at once.

class WorkLog
{
public:
    // `writes`: the program ends its work after so many (0: never, until it is killed).
    explicit WorkLog(const QString &file, qint64 writes = 0)
        : m_fd(::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)),
          m_left(writes > 0 ? writes : -1)
    {
    }
    ~WorkLog()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // One line in one write: a kill leaves whole lines. The test hears of it on the standard
    // output.
    void line(const QString &text)
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        (void)!::write(m_fd, bytes.constData(), size_t(bytes.size()));
        (void)!::write(STDOUT_FILENO, "done\n", 5);
        if (m_left > 0)
            --m_left;
    }
    // The writes it was given are done.
    bool full() const { return m_left == 0; }

private:
    int m_fd = -1;
    qint64 m_left = -1;
};

void logBooking(WorkLog &log, const BookingResult &r)
{
    log.line(QStringLiteral("%1 %2 %3 %4")
                 .arg(r.status == QLatin1String("L") ? QStringLiteral("R") : QStringLiteral("A"))
                 .arg(r.copyID)
                 .arg(r.pupilID)
                 .arg(r.logID));
}

void deskBookings(FbConnection &db, WorkLog &log)
{
    const QList<int> copies = copiesOf(db, QStringLiteral("Lesebuch 7"));
    const QList<int> pupils = pupilsOf(db, QStringLiteral("Schalter"));
    TQVLendingBookings bookings(db);
    for (qint64 i = 0; !log.full(); ++i) {
        const int copy = copies.at(int(i % copies.size()));
        const BookingResult lent = bookings.Lend(copy, pupils.at(int(i % pupils.size())), kLendDate);
        if (lent.booked())
            logBooking(log, lent);
        const BookingResult back = bookings.Return(copy, kReturnDate, QStringLiteral("B"));
        if (back.booked())
            logBooking(log, back);
    }
}

void quickLendings(FbConnection &db, WorkLog &log)
{
    const QList<int> titles =
        ids(db, QStringLiteral("SELECT ID FROM Titel WHERE Titel STARTING WITH 'Atlas' ORDER BY ID"));
    TQVBulkOptions options;
    options.booked = [&log](const BookingResult &r) { logBooking(log, r); };
    for (qint64 i = 0;; ++i) {
        const int title = titles.at(int(i % titles.size()));
        TQVQuickReturnFilter back;
        back.mode = TQVQuickReturnMode::Titel;
        back.titleID = title;
        BulkReturn(db, QuickReturnSelection(db, back), kReturnDate, QStringLiteral("B"), ReturnKind::Plain, options);
        TQVQuickLendingFilter f;
        f.titleID = title;
        f.klasse = kQuickClass;
        f.participantsOnly = false;
        const TQVQuickLendingSelection sel = QuickLendingSelection(db, f);
        BulkLend(db, sel.pupils, sel.copies, kLendDate, QDate(), options);
    }
}

void feeBookings(FbConnection &db, WorkLog &log)
{
    const QList<int> pupils = pupilsOf(db, QStringLiteral("Gebühr"));
    for (qint64 i = 0; !log.full(); ++i) {
        TQVAccountBookingInput in;
        in.konto = int(i % 2);
        in.datum = kPeriodStart.addDays(int(i % 200));
        in.kategorie = QStringLiteral("Ausleihentgelt");
        in.buchungstext = QStringLiteral("Entgelt %1").arg(i);
        in.art = i % 3 == 2 ? QStringLiteral("A") : QStringLiteral("E");
        in.betrag = Money::fromCents(125 * (1 + i % 7));
        in.benutzerID = pupils.at(int(i % pupils.size()));
        const TQVAccountBookingResult r = SaveAccountBooking(db, in, kPeriodStart);
        if (r.saved())
            log.line(QStringLiteral("G %1 %2").arg(r.bookingID).arg(in.benutzerID));
    }
}

// Every class moves: "5b" becomes "5bx" and "5bx" "5b" again, so that every run moves them all.
void promotions(FbConnection &db, WorkLog &log)
{
    for (;;) {
        FbQuery q(db, QStringLiteral("SELECT DISTINCT Klasse FROM Benutzer WHERE Klasse IS NOT NULL"));
        QList<TQVVersetzungZeile> rows;
        for (q.open(); !q.eof(); q.next()) {
            TQVVersetzungZeile z;
            z.klasse = q.value(QStringLiteral("Klasse")).toString();
            z.neueKlasse = z.klasse.endsWith(u'x') ? z.klasse.chopped(1) : z.klasse + u'x';
            z.mitHaken = true;
            z.vs = true;
            rows << z;
        }
        q.close();
        const TQVVersetzungErgebnis r = TQVVersetzungRules::Ausfuehren(db, rows, QDate(2025, 7, 31));
        if (r.ok)
            log.line(QStringLiteral("V %1").arg(r.versetzt));
    }
}

// A class of its own is made (its pupils with two rows of the lending log each) and deleted
// again, round after round.
void deletions(FbConnection &db, WorkLog &log)
{
    for (qint64 n = 0;; ++n) {
        const QString klasse = QStringLiteral("L%1-%2").arg(::getpid()).arg(n);
        {
            FbTransaction tx(db);
            for (int i = 0; i < kPupilsPerClass; ++i) {
                const int pupil = kxrows::pupil(QStringLiteral("Geht %1").arg(i)).set("Klasse", klasse).insert(db);
                kxrows::logRow(QStringLiteral("A")).set("BenutzerID", pupil).set("Datum", kLendDate).insert(db);
                kxrows::logRow(QStringLiteral("R")).set("BenutzerID", pupil).set("Datum", kReturnDate).insert(db);
            }
            tx.commit();
        }
        log.line(QStringLiteral("C %1").arg(klasse));
        if (TQVSchuelerLoeschen::Klasse(db, klasse, QDate(2025, 7, 18)).done())
            log.line(QStringLiteral("D %1").arg(klasse));
    }
}

// The program's global objects on the test's folders (the environment the test gave it), no
// folder of its own that a kill would leave behind; the school opened by `open` as the program
// opens it. Says "ready" or "failed: <what was shown>" (false).
bool startAsProgram(const QString &dataDir, const std::function<bool()> &open)
{
    const rlimit noCore{0, 0}; // a program the test ends as a crash would writes no core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    QStandardPaths::setTestModeEnabled(true);
    kxfbtest::configureEngine();
    ProgEnv = new TQVProg(qEnvironmentVariable("HOME") + QStringLiteral("/prog/kornalis"));
    ProgEnv->GetVersionInfo();
    ProgEnv->FDataDir = dataDir;
    DBStatus = new TQVDBStatus();
    OptionsStore = new TQVOptions();
    dmData = new TdmData();
    LendingParams = new TQVKornalis();
    LendingParams->LMABeginn = kPeriodStart;
    kxtest::RecordingPrompts prompts;
    const bool opened = open();
    std::printf("%s\n", opened ? "ready" : qPrintable(QStringLiteral("failed: ") + prompts.dump().replace(u'\n', u' ')));
    std::fflush(stdout);
    return opened;
}

// Books anew after a kill: a copy of the desk's title lent and taken back, a fee booking. Says
// how the program writes the school ("schutz=<kx_pagejournal_protection> journal=<owner of the
// journal, -1: none>"), then "failed: <why>" (false) when a booking was not taken.
bool bookAnew(FbConnection &db, WorkLog &log)
{
    struct stat st = {};
    const QString file = db.target();
    const long owner =
        ::stat(QFile::encodeName(file + QStringLiteral(KX_PAGEJOURNAL_SUFFIX)).constData(), &st) == 0 ? long(st.st_uid) : -1L;
    std::printf("schutz=%d journal=%ld\n", kx_pagejournal_protection(QFile::encodeName(file).constData(), nullptr), owner);
    std::fflush(stdout);
    const QList<int> onShelf = ids(db, QStringLiteral("SELECT b.ID FROM Bestand b JOIN Titel t ON t.ID = b.TitelID WHERE "
                                                      "t.Titel = 'Lesebuch 7' AND b.Status = 'V' ORDER BY b.ID"));
    const QList<int> pupils = pupilsOf(db, QStringLiteral("Schalter"));
    if (onShelf.isEmpty() || pupils.isEmpty()) {
        std::printf("failed: no copy on the shelf\n");
        return false;
    }
    TQVLendingBookings bookings(db);
    for (const BookingResult &r : {bookings.Lend(onShelf.first(), pupils.first(), kLendDate),
                                   bookings.Return(onShelf.first(), kReturnDate, QStringLiteral("B"))}) {
        if (!r.booked()) {
            std::printf("failed: booking %s\n", r.error ? r.error->what() : "refused");
            return false;
        }
        logBooking(log, r);
    }
    TQVAccountBookingInput in;
    in.konto = 0;
    in.datum = kPeriodStart.addDays(3);
    in.kategorie = QStringLiteral("Ausleihentgelt");
    in.buchungstext = QStringLiteral("Entgelt nach dem Abbruch");
    in.art = QStringLiteral("E");
    in.betrag = Money::fromCents(250);
    in.benutzerID = pupilsOf(db, QStringLiteral("Gebühr")).value(0);
    const TQVAccountBookingResult r = SaveAccountBooking(db, in, kPeriodStart);
    if (!r.saved()) {
        std::printf("failed: fee booking\n");
        return false;
    }
    log.line(QStringLiteral("G %1 %2").arg(r.bookingID).arg(in.benutzerID));
    return true;
}

// argv: --arbeit <data folder> <school> <kind> <log file> [<writes>]
// Writes until it is killed, or, with a number of writes, closes the school after them and ends.
// The kind "neu" books anew once (bookAnew) and ends.
int workMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString school = QString::fromLocal8Bit(argv[3]);
    if (!startAsProgram(QString::fromLocal8Bit(argv[2]), [&] { return Globals::openLocal(school); }))
        return 2;
    kxtest::RecordingPrompts quiet;
    const QString kind = QString::fromLocal8Bit(argv[4]);
    WorkLog log(QString::fromLocal8Bit(argv[5]), argc > 6 ? QByteArray(argv[6]).toLongLong() : 0);
    FbConnection &db = dmData->DataBase();
    if (kind == QLatin1String("neu")) {
        const bool booked = bookAnew(db, log);
        dmData->DBClose();
        return booked ? 0 : 4;
    }
    if (kind == QLatin1String("buchung"))
        deskBookings(db, log);
    else if (kind == QLatin1String("schnellausleihe"))
        quickLendings(db, log);
    else if (kind == QLatin1String("gebuehr"))
        feeBookings(db, log);
    else if (kind == QLatin1String("versetzung"))
        promotions(db, log);
    else if (kind == QLatin1String("loeschen"))
        deletions(db, log);
    if (!log.full())
        return 3;
    dmData->DBClose();
    return 0;
}

// argv: --freigabe <tool folder> <school folder> <port> <password>
// The network-share tool serving the school until its standard input ends: says "pid=<server>"
// and "ready" once it serves, "failed: <its messages>" when it does not.
int toolMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    kx::sharetool::TQVShareSettings settings;
    settings.configDir = QString::fromLocal8Bit(argv[2]);
    settings.dbFolder = QString::fromLocal8Bit(argv[3]);
    settings.port = QByteArray(argv[4]).toInt();
    settings.password = QString::fromLocal8Bit(argv[5]);
    settings.bindAddress = QStringLiteral("127.0.0.1");
    kx::sharetool::TQVShareServer server;
    const kx::sharetool::TQVShareStartResult r = server.Start(settings);
    if (!r.started) {
        QStringList messages;
        for (const kx::sharetool::TQVShareMessage &m : r.messages)
            messages << m.title + QStringLiteral(": ") + m.text;
        std::printf("failed: %s\n", qPrintable(messages.join(QStringLiteral(" | ")).replace(u'\n', u' ')));
        std::fflush(stdout);
        return 2;
    }
    std::printf("pid=%lld\nready\n", server.ServerPid());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// The login a desk of the network types: the tool's server user and the typed password (in the
// school's role).
FbRemoteLogin servedLogin(int port, const QString &password)
{
    FbRemoteLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = port;
    login.database = kx::sharetool::ShareDatabaseName();
    login.user = NetworkUserName(kx::sharetool::ShareUserName());
    login.password = password;
    login.role = NetworkSchoolRole();
    login.connectTimeoutSeconds = 30;
    return login;
}

void say(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// Says why a desk ends.
void sayFailed(const QString &why)
{
    std::printf("failed: %s\n", qPrintable(QString(why).replace(u'\n', u' ')));
    std::fflush(stdout);
}

// A desk's bookings until the connection to the server breaks: false then, with a booking
// whose commit went unanswered in `unconfirmed`. A refusal is no error (a booking of this desk
// that was saved without its answer leaves the copy lent or back); any other failure ends the
// desk.
class DeskRounds
{
public:
    DeskRounds(WorkLog &log, std::optional<BookingResult> &unconfirmed) : m_log(log), m_unconfirmed(unconfirmed) {}

    // false: the connection broke
    bool take(const BookingResult &r)
    {
        if (r.booked())
            logBooking(m_log, r);
        if (r.outcome == BookingOutcome::Unconfirmed) {
            m_unconfirmed = r;
            return false;
        }
        if (r.outcome == BookingOutcome::Failed) {
            if (r.error && r.error->isConnectionError())
                return false;
            sayFailed(r.error ? QString::fromUtf8(r.error->what()) : QStringLiteral("booking failed"));
            std::exit(5);
        }
        return true;
    }
    bool take(const TQVBulkOutcome &out)
    {
        if (out.unconfirmed) {
            m_unconfirmed = out.unconfirmed;
            return false;
        }
        if (out.error) {
            if (out.error->isConnectionError())
                return false;
            sayFailed(QString::fromUtf8(out.error->what()));
            std::exit(5);
        }
        return true;
    }

    void lendAndReturn(FbConnection &db, const QList<int> &copies, int pupil)
    {
        TQVLendingBookings bookings(db);
        for (;; ++m_next) {
            const int copy = copies.at(int(m_next % copies.size()));
            if (!take(bookings.Lend(copy, pupil, kLendDate)) ||
                !take(bookings.Return(copy, kReturnDate, QStringLiteral("B"))))
                return;
        }
    }

    void quickRuns(FbConnection &db)
    {
        const QList<int> titles =
            ids(db, QStringLiteral("SELECT ID FROM Titel WHERE Titel STARTING WITH 'Atlas' ORDER BY ID"));
        TQVBulkOptions options;
        options.booked = [this](const BookingResult &r) { logBooking(m_log, r); };
        for (;; ++m_next) {
            const int title = titles.at(int(m_next % titles.size()));
            TQVQuickReturnFilter back;
            back.mode = TQVQuickReturnMode::Titel;
            back.titleID = title;
            if (!take(BulkReturn(db, QuickReturnSelection(db, back), kReturnDate, QStringLiteral("B"),
                                 ReturnKind::Plain, options)))
                return;
            TQVQuickLendingFilter f;
            f.titleID = title;
            f.klasse = kQuickClass;
            f.participantsOnly = false;
            const TQVQuickLendingSelection sel = QuickLendingSelection(db, f);
            if (!take(BulkLend(db, sel.pupils, sel.copies, kLendDate, QDate(), options)))
                return;
        }
    }

private:
    WorkLog &m_log;
    std::optional<BookingResult> &m_unconfirmed;
    qint64 m_next = 0;
};

// argv: --schalter <data folder> <port> <password> <log file> <first copy, -1: quick lendings>
//       <pupil>
// A desk of the network: opens the school through the share tool's server with the typed
// password and lends and takes back its own four copies (or runs quick lendings of the "Atlas"
// titles to the class "8q") until the connection breaks. Then it says "lost" and waits for
// "again" (the server serves again) to open the school anew. A booking whose commit went
// unanswered it holds: it says "waiting", and at "confirm" asks whether it was saved ("confirmed
// saved" or "confirmed lost"); only a saved one is reported, as every booking it saw saved.
int deskMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int port = QByteArray(argv[3]).toInt();
    const QString password = QString::fromLocal8Bit(argv[4]);
    const auto open = [&] {
        DBServerLogin.SessionKind = QStringLiteral("R");
        DBServerLogin.Server = QStringLiteral("127.0.0.1");
        DBServerLogin.Port = port;
        DBServerLogin.DBName = kx::sharetool::ShareDatabaseName();
        DBServerLogin.DBUser = kx::sharetool::ShareUserName();
        DBServerLogin.DBPassword = password;
        ProgEnv->FAFileName = DBServerLogin.DBName;
        ProgEnv->FDataBase = DBServerLogin.DBName;
        return dmData->DBOpen();
    };
    if (!startAsProgram(QString::fromLocal8Bit(argv[2]), open))
        return 2;
    kxtest::RecordingPrompts quiet;
    WorkLog log(QString::fromLocal8Bit(argv[5]));
    const int first = QByteArray(argv[6]).toInt();
    const QList<int> copies =
        first < 0 ? QList<int>() : copiesOf(dmData->DataBase(), QStringLiteral("Lesebuch 7")).mid(first, 4);
    const int pupil = QByteArray(argv[7]).toInt();
    std::optional<BookingResult> unconfirmed;
    DeskRounds rounds(log, unconfirmed);
    for (;;) {
        try {
            if (first < 0)
                rounds.quickRuns(dmData->DataBase());
            else
                rounds.lendAndReturn(dmData->DataBase(), copies, pupil);
        } catch (const FbError &e) {
            if (!e.isConnectionError()) {
                sayFailed(QString::fromUtf8(e.what()));
                return 5;
            }
        }
        say("lost");
        std::string line;
        if (!std::getline(std::cin, line) || line != "again")
            return 0;
        if (!dmData->Reopen()) {
            sayFailed(quiet.dump());
            return 6;
        }
        if (!unconfirmed) {
            say("back");
            continue;
        }
        say("waiting");
        if (!std::getline(std::cin, line) || line != "confirm")
            return 0;
        const BookingResult r = TQVLendingBookings(dmData->DataBase()).Confirm(*unconfirmed);
        unconfirmed.reset();
        if (r.booked())
            logBooking(log, r);
        say(r.booked() ? "confirmed saved" : "confirmed lost");
    }
}

// ---------------------------------------------------------------------------------------------
// The checks

struct Logged
{
    QStringList fields;
    QString kind() const { return fields.value(0); }
    int number(int i) const { return fields.value(i).toInt(); }
};

QList<Logged> readLog(const QString &file)
{
    QList<Logged> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            rows << Logged{QString::fromUtf8(line).split(u' ')};
    }
    return rows;
}

// What is wrong with the school as the office would see it; empty when every write is whole
// or absent and every write the log names is there. Read in one snapshot: desks may be booking
// meanwhile.
QStringList wrongRows(FbConnection &db, const QList<Logged> &log)
{
    FbTransaction snapshot(db, FbIsolation::Concurrency);
    QStringList wrong;
    auto each = [&](const QString &what, const QString &sql) {
        FbQuery q(db, sql);
        for (q.open(); !q.eof(); q.next()) {
            QStringList values;
            for (int i = 0; i < int(q.columns().size()); ++i)
                values << q.field(i).asString();
            wrong << what + QStringLiteral(": ") + values.join(u' ');
        }
    };
    // the copies against their lending log
    each(QStringLiteral("copy lendings and log"),
         QStringLiteral("SELECT b.ID, b.ANZ_Ausleihen, (SELECT COUNT(*) FROM Ausleihe a WHERE a.ExemplarID = b.ID AND "
                        "a.Vorgang = 'A') FROM Bestand b WHERE COALESCE(b.ANZ_Ausleihen, 0) <> (SELECT COUNT(*) FROM "
                        "Ausleihe a WHERE a.ExemplarID = b.ID AND a.Vorgang = 'A')"));
    each(QStringLiteral("copy status and log"),
         QStringLiteral("SELECT b.ID, b.Status, b.BenutzerID FROM Bestand b WHERE "
                        "IIF(b.Status = 'L', 1, 0) <> (SELECT COUNT(*) FROM Ausleihe a WHERE a.ExemplarID = b.ID AND "
                        "a.Vorgang = 'A') - (SELECT COUNT(*) FROM Ausleihe a WHERE a.ExemplarID = b.ID AND "
                        "a.Vorgang = 'R') OR (b.Status = 'L' AND b.BenutzerID IS DISTINCT FROM (SELECT FIRST 1 "
                        "a.BenutzerID FROM Ausleihe a WHERE a.ExemplarID = b.ID ORDER BY a.ID DESC))"));
    // the titles' counters against their copies
    each(QStringLiteral("title counters"),
         QStringLiteral("SELECT t.ID, t.ANZ_Bestand, t.ANZ_Ausleihe FROM Titel t WHERE t.ANZ_Bestand IS DISTINCT FROM "
                        "(SELECT COUNT(*) FROM Bestand b WHERE b.TitelID = t.ID AND b.Status IN ('V', 'L')) OR "
                        "t.ANZ_Ausleihe IS DISTINCT FROM (SELECT COUNT(*) FROM Bestand b WHERE b.TitelID = t.ID AND "
                        "b.Status = 'L')"));
    // a quick lending raises the pupil's number of lendings with its log row
    each(QStringLiteral("pupil lendings and log"),
         QStringLiteral("SELECT u.ID, u.Ausleihen FROM Benutzer u WHERE u.Name STARTING WITH 'Schnell' AND "
                        "COALESCE(u.Ausleihen, 0) <> (SELECT COUNT(*) FROM Ausleihe a WHERE a.BenutzerID = u.ID AND "
                        "a.Vorgang = 'A')"));
    // the balances against the bookings, the kept day sums against the bookings
    each(QStringLiteral("balance and bookings"),
         QStringLiteral("SELECT u.ID, u.Kontostand FROM Benutzer u WHERE COALESCE(u.Kontostand, 0) <> COALESCE((SELECT "
                        "SUM(IIF(k.Art = 'E', k.Betrag, -k.Betrag)) FROM Konto k WHERE k.BenutzerID = u.ID AND k.Art "
                        "IN ('E', 'A') AND k.Datum >= '2024-08-01'), 0)"));
    each(QStringLiteral("kept day sums"),
         QStringLiteral("SELECT d.Datum, d.Konto FROM (SELECT Datum, Konto FROM Konto UNION SELECT Datum, Konto FROM "
                        "KontoSaldo) d WHERE COALESCE((SELECT SUM(s.Betrag) FROM KontoSaldo s WHERE s.Datum = d.Datum AND "
                        "s.Konto IS NOT DISTINCT FROM d.Konto), 0) <> COALESCE((SELECT SUM(IIF(k.Art = 'E', k.Betrag, "
                        "-k.Betrag)) FROM Konto k WHERE k.Datum = d.Datum AND k.Konto IS NOT DISTINCT FROM d.Konto AND "
                        "k.Art IN ('E', 'A')), 0)"));
    // a promotion moves every class or none
    each(QStringLiteral("promotion of some classes"),
         QStringLiteral("SELECT COUNT(DISTINCT IIF(Klasse LIKE '%x', 1, 0)) FROM Benutzer HAVING COUNT(DISTINCT "
                        "IIF(Klasse LIKE '%x', 1, 0)) > 1"));
    // a class is deleted with all its pupils and their log, or not at all
    each(QStringLiteral("class partly deleted"),
         QStringLiteral("SELECT Klasse, COUNT(*) FROM Benutzer WHERE Klasse STARTING WITH 'L' GROUP BY Klasse HAVING "
                        "COUNT(*) <> 25"));
    each(QStringLiteral("pupil without his log"),
         QStringLiteral("SELECT u.ID FROM Benutzer u WHERE u.Klasse STARTING WITH 'L' AND (SELECT COUNT(*) FROM "
                        "Ausleihe a WHERE a.BenutzerID = u.ID) <> 2"));
    each(QStringLiteral("log row of a pupil who is gone"),
         QStringLiteral("SELECT a.ID, a.BenutzerID FROM Ausleihe a WHERE a.BenutzerID IS NOT NULL AND NOT EXISTS "
                        "(SELECT 1 FROM Benutzer u WHERE u.ID = a.BenutzerID)"));
    each(QStringLiteral("copy of a pupil who is gone"),
         QStringLiteral("SELECT b.ID, b.BenutzerID FROM Bestand b WHERE b.BenutzerID IS NOT NULL AND NOT EXISTS "
                        "(SELECT 1 FROM Benutzer u WHERE u.ID = b.BenutzerID)"));

    // every write the program reported as done is there
    QSet<QString> deleted;
    for (const Logged &l : log) {
        if (l.kind() == QLatin1String("D"))
            deleted << l.fields.value(1);
    }
    for (const Logged &l : log) {
        if (l.kind() == QLatin1String("A") || l.kind() == QLatin1String("R")) {
            const QVariant v = db.selectValue(
                QStringLiteral("SELECT Vorgang || ' ' || ExemplarID || ' ' || BenutzerID FROM Ausleihe WHERE ID = :id"),
                {{QStringLiteral("id"), l.number(3)}});
            if (v.toString() != QStringLiteral("%1 %2 %3").arg(l.kind()).arg(l.number(1)).arg(l.number(2)))
                wrong << QStringLiteral("reported booking %1 is not in the log").arg(l.fields.join(u' '));
        } else if (l.kind() == QLatin1String("G")) {
            const QVariant v = db.selectValue(QStringLiteral("SELECT BenutzerID FROM Konto WHERE ID = :id"),
                                              {{QStringLiteral("id"), l.number(1)}});
            if (v.toInt() != l.number(2))
                wrong << QStringLiteral("reported fee booking %1 is missing").arg(l.number(1));
        } else if (l.kind() == QLatin1String("C") || l.kind() == QLatin1String("D")) {
            // a class reported made and not reported deleted may have been deleted by the write the
            // program was killed in (whole or not at all: the count above)
            const int pupils =
                db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse = :k"),
                               {{QStringLiteral("k"), l.fields.value(1)}})
                    .toInt();
            if (deleted.contains(l.fields.value(1)) ? pupils != 0 : pupils != 0 && pupils != kPupilsPerClass)
                wrong << QStringLiteral("class %1 reported %2 has %3 pupils")
                             .arg(l.fields.value(1), l.kind() == QLatin1String("D") ? QStringLiteral("deleted")
                                                                                   : QStringLiteral("made"))
                             .arg(pupils);
        }
    }
    snapshot.commit();
    return wrong;
}

// The lines of the engine's online validation that tell of pointer pages that disagree with
// their data pages.
QStringList pointerPageFindings(const QString &file)
{
    QStringList found;
    for (const QString &line : FbServices().validateOnline(file)) {
        if (line.contains(QLatin1String("not consistent"), Qt::CaseInsensitive))
            found << line.simplified();
    }
    return found;
}


// A started program that says "ready" once its school is open and "done" after each write it
// logged; killed or left running.
class Killed
{
public:
    ~Killed()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    // `user`: run as that user of the machine (kxtest::OtherUsers) in his home (-1: as this one).
    bool start(const QStringList &args, QString *why, int user = -1, const QString &home = QString())
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // the engine's descriptors of a school this test had open stay here (an inherited one
        // would carry this process's lock into the program)
        if (user >= 0) {
            m_process.setProcessEnvironment(kxtest::userEnvironment(home));
            m_process.setWorkingDirectory(home);
            PrepareChildProcess(m_process, [user] { kxtest::OtherUsers::become(uid_t(user)); });
        } else {
            PrepareChildProcess(m_process);
        }
        m_process.start(QCoreApplication::applicationFilePath(), args);
        while (!m_out.contains("ready\n") && !m_out.contains("failed") && m_process.waitForReadyRead(120000))
            m_out += m_process.readAllStandardOutput();
        if (m_out.contains("ready\n"))
            return true;
        m_process.waitForFinished(30000);
        *why = QString::fromUtf8(m_out + m_process.readAllStandardOutput() + m_process.readAllStandardError());
        return false;
    }
    // Waits until the program has logged `writes` writes of its own.
    bool waitForWrite(int writes = 1)
    {
        while (m_out.count("done\n") < writes && m_process.waitForReadyRead(120000))
            m_out += m_process.readAllStandardOutput();
        return m_out.count("done\n") >= writes;
    }
    // True once it has ended: until then it may hold the school (a process gives its files up
    // only after its memory, which takes long on a busy machine).
    bool kill(int signal)
    {
        ::kill(pid_t(m_process.processId()), signal);
        return m_process.waitForFinished(300000);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // What the program said so far (read without waiting: the caller's event loop brings it).
    const QByteArray &said()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }
    // The writes it logged since `from` (a size of said()).
    int writesSince(qsizetype from) { return int(said().mid(from).count("done\n")); }
    // The first of the lines given that it said since `from`, or an empty text.
    QByteArray lineSince(qsizetype from, const QList<QByteArray> &lines)
    {
        const QByteArray after = said().mid(from);
        for (const QByteArray &l : after.split('\n')) {
            if (lines.contains(l) || l.startsWith("failed"))
                return l;
        }
        return {};
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    // Ends its standard input and waits until it has ended.
    bool end()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(120000);
    }
    // Waits until it has ended by itself; false, with what it said, unless it ended well.
    bool endedWell(QString *why)
    {
        m_process.closeWriteChannel();
        const bool ok = m_process.waitForFinished(300000) && m_process.exitStatus() == QProcess::NormalExit &&
                        m_process.exitCode() == 0;
        if (!ok)
            *why = QString::fromUtf8(said() + m_process.readAllStandardError());
        return ok;
    }

private:
    QProcess m_process;
    QByteArray m_out;
};

bool unzipTo(const QString &zipFile, const QString &entry, const QString &target)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    bool ok = false;
    if (zip_file_t *zf = zip_fopen(zip, entry.toUtf8().constData(), 0)) {
        QFile out(target);
        if (out.open(QIODevice::WriteOnly)) {
            char buf[65536];
            zip_int64_t n = 0;
            ok = true;
            while ((n = zip_fread(zf, buf, sizeof buf)) > 0)
                ok = ok && out.write(buf, n) == n;
            ok = ok && n == 0;
        }
        zip_fclose(zf);
    }
    zip_close(zip);
    return ok;
}

QString fixtureZip()
{
    return QDir(qEnvironmentVariable("KX_TEST_SOURCE_DIR")).filePath(QStringLiteral("fixtures/zeigerseiten.zip"));
}

// Takes the "swept" mark off the data pages of the tables the writes change, leaving it on their
// pointer pages: a school as a process that died between writing a data page and its pointer page
// leaves it (Firebird 3 writes the two at different moments). The engine's own layout of its
// pages (ODS 12): the page size at byte 16 of the header page; a pointer page holds the number of
// its slots at byte 24 and its data pages' numbers from byte 32; the flags of a page are its
// second byte, 8 the data page's "swept".
bool unmarkSweptDataPages(const QString &file, const QList<int> &pointerPages)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = kxfbtest::PageSizeOf(f);
    if (pageSize < 4096)
        return false;
    for (int pointer : pointerPages) {
        f.seek(pointer * pageSize);
        const QByteArray page = f.read(pageSize);
        const int used = quint8(page.at(24)) | (quint8(page.at(25)) << 8);
        for (int slot = 0; slot < used; ++slot) {
            const char *at = page.constData() + 32 + 4 * slot;
            const qint64 data = quint8(at[0]) | (quint8(at[1]) << 8) | (quint8(at[2]) << 16) | (quint32(quint8(at[3])) << 24);
            if (data == 0)
                continue;
            f.seek(data * pageSize + 1);
            const char flags = f.read(1).at(0);
            f.seek(data * pageSize + 1);
            f.write(QByteArray(1, char(flags & ~0x08)));
        }
    }
    return f.flush();
}

// argv: --zeigerseiten-vorlage <zip file>: makes the fixture (see the top of the file).
int makeFixtureMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Globals g;
    if (!g.isValid() || !Globals::openLocal(kBase))
        return 2;
    fillSchool(dmData->DataBase());
    dmData->DBClose();
    const QString file = TdmData::DatabaseFile(g.schoolDir(kBase));
    // swept twice: the second sweep finds the rows of the filling older than every transaction
    // and marks their pages as swept
    FbServices().sweep(file);
    FbServices().sweep(file);
    QList<int> pointerPages;
    {
        FbConnection db;
        db.attachLocal(file);
        pointerPages = ids(db, QStringLiteral("SELECT p.RDB$PAGE_NUMBER FROM RDB$PAGES p JOIN RDB$RELATIONS r ON "
                                              "r.RDB$RELATION_ID = p.RDB$RELATION_ID WHERE p.RDB$PAGE_TYPE = 4 AND "
                                              "r.RDB$RELATION_NAME IN ('BENUTZER', 'BESTAND', 'TITEL')"));
    }
    if (pointerPages.isEmpty() || !unmarkSweptDataPages(file, pointerPages))
        return 3;
    const QStringList findings = pointerPageFindings(file);
    std::printf("%s\n", qPrintable(findings.join(u'\n')));
    if (findings.isEmpty())
        return 4;
    int error = 0;
    zip_t *zip = zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t *source = zip ? zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1) : nullptr;
    if (!source || zip_file_add(zip, "schule.fdb", source, ZIP_FL_OVERWRITE) < 0 || zip_close(zip) != 0)
        return 5;
    return 0;
}

} // namespace

class TestKilledProcesses : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    QTemporaryDir m_logs;

    QString schoolFile(const QString &name) const { return TdmData::DatabaseFile(m_g->schoolDir(name)); }

    // A school of its own for a row: a copy of the base school or of the fixture.
    bool makeSchool(const QString &name, bool fixture)
    {
        if (!QDir().mkpath(m_g->schoolDir(name)))
            return false;
        if (fixture)
            return unzipTo(fixtureZip(), QStringLiteral("schule.fdb"), schoolFile(name));
        return QFile::copy(schoolFile(kBase), schoolFile(name));
    }

    // Opens the school as the program does, checks it and closes it again; false with the
    // reason.
    bool checkOpened(const QString &name, const QList<Logged> &log, QString *why)
    {
        kxtest::RecordingPrompts prompts;
        if (!Globals::openLocal(name)) {
            *why = QStringLiteral("the school did not open: ") + prompts.dump();
            return false;
        }
        const QStringList wrong = wrongRows(dmData->DataBase(), log);
        dmData->DBClose();
        if (!wrong.isEmpty()) {
            *why = wrong.join(u'\n');
            return false;
        }
        if (!prompts.shown().isEmpty()) {
            *why = QStringLiteral("the opening showed: ") + prompts.dump();
            return false;
        }
        return true;
    }

    static void kindsOfCutWrites()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"versetzung", "schnellausleihe", "loeschen"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // The program of `user` (-1: this test's user) on the school, which writes until it cuts
    // itself short at its `write`-th page write (the variable `cut` of support/tearpagewrite.cpp);
    // false with the reason unless it ended so.
    bool runUntilCut(int user, const QString &folder, const QStringList &args, const QString &cut, int write,
                     QString *why)
    {
        QProcess program;
        QProcessEnvironment env = user < 0 ? QProcessEnvironment::systemEnvironment()
                                           : kxtest::userEnvironment(homeOf(folder, user));
        env.insert(cut, QString::number(write));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        if (user < 0) {
            PrepareChildProcess(program);
        } else {
            program.setWorkingDirectory(QStringLiteral("/"));
            PrepareChildProcess(program, [user] { kxtest::OtherUsers::become(uid_t(user)); });
        }
        QStringList all{QString::fromLatin1(kWorkArg), m_g->dataDir()};
        program.start(QCoreApplication::applicationFilePath(), all + args);
        // it ends by itself at that write (it writes until it is cut short)
        if (!program.waitForStarted(60000) || !program.waitForFinished(300000)) {
            *why = QStringLiteral("page write %1 never came").arg(write);
            return false;
        }
        if (program.exitStatus() != QProcess::CrashExit) {
            *why = QStringLiteral("the program ended by itself before page write %1").arg(write);
            return false;
        }
        return true;
    }

    // The program cut short at page writes chosen at random over its whole work, kTornWrites
    // times, the cut named by the environment variable of support/tearpagewrite.cpp.
    void cutPageWrites(const QString &name, const QString &kind, const QString &cut)
    {
        QVERIFY(makeSchool(name, false));
        SetForcedWrites(schoolFile(name), true);
        const QString logFile = m_logs.filePath(name + QStringLiteral(".log"));
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("page writes from seed %u", seed);
        QRandomGenerator moments(seed);
        for (int k = 0; k < kTornWrites; ++k) {
            const int write = 1 + int(moments.bounded(kMostPageWritesBeforeTear));
            QString why;
            QVERIFY2(runUntilCut(-1, QString(), {name, kind, logFile}, cut, write, &why), qPrintable(why));
            QVERIFY2(checkOpened(name, readLog(logFile), &why),
                     qPrintable(QStringLiteral("cut at page write %1 (%2 of %3): %4").arg(write).arg(k + 1).arg(kTornWrites).arg(why)));
        }
        checkValidation(name);
    }

    // The school `name` as the members of the group share it: its file of `fileOwner`, 0660 of
    // the group, in a folder of the group; the data folder open to pass through.
    bool shareWithTheGroup(const QString &name, uid_t fileOwner)
    {
        return kxtest::openFoldersToOthers(m_g->dataDir()) && kxtest::OtherUsers::give(m_g->schoolDir(name), fileOwner) &&
               ::chmod(QFile::encodeName(m_g->schoolDir(name)).constData(), 02770) == 0 &&
               kxtest::OtherUsers::give(schoolFile(name), fileOwner) &&
               ::chmod(QFile::encodeName(schoolFile(name)).constData(), 0660) == 0;
    }

    static QString homeOf(const QString &folder, int user) { return folder + QStringLiteral("/home-%1").arg(user); }

    // A folder of the group for the members' logs and homes (a home each, given to its user).
    QString groupFolder(const QString &name, const QList<int> &users)
    {
        const QString folder = m_logs.filePath(name);
        if (!QDir().mkpath(folder) || !kxtest::openFoldersToOthers(folder))
            return {};
        for (int user : users) {
            if (!QDir().mkpath(homeOf(folder, user) + QStringLiteral("/prog")) ||
                !QDir().mkpath(homeOf(folder, user) + QStringLiteral("/tmp")) ||
                !kxtest::OtherUsers::giveTree(homeOf(folder, user), uid_t(user)))
                return {};
        }
        if (!kxtest::OtherUsers::give(folder) || ::chmod(QFile::encodeName(folder).constData(), 02770) != 0)
            return {};
        return folder;
    }

    // A school of its own for a row that the members `users` share with the file's owner
    // `fileOwner` (shareWithTheGroup), written with forced writes; its group folder, or an empty
    // text when it could not be made.
    QString makeGroupSchool(const QString &name, uid_t fileOwner, const QList<int> &users)
    {
        if (!makeSchool(name, false))
            return {};
        SetForcedWrites(schoolFile(name), true);
        const QString folder = groupFolder(name, users);
        return !folder.isEmpty() && shareWithTheGroup(name, fileOwner) ? folder : QString();
    }

    // A program of `user` (-1: this test's user) on the school.
    bool startProgram(Killed &program, int user, const QString &folder, const QStringList &args, QString *why)
    {
        QStringList all{QString::fromLatin1(kWorkArg), m_g->dataDir()};
        all += args;
        return program.start(all, why, user, user < 0 ? QString() : homeOf(folder, user));
    }

    void checkValidation(const QString &name)
    {
        const QStringList pointers = pointerPageFindings(schoolFile(name));
        QVERIFY2(pointers.isEmpty(), qPrintable(pointers.join(u'\n')));
        const QStringList errors = kxfbtest::ValidationErrors(schoolFile(name));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_logs.isValid());
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = new TQVKornalis();
        LendingParams->LMABeginn = kPeriodStart;
        kxtest::RecordingPrompts prompts;
        QVERIFY(Globals::openLocal(kBase));
        fillSchool(dmData->DataBase());
        QVERIFY(dmData->DBClose());
        SetForcedWrites(schoolFile(kBase), true); // as a school has it: the engine's order of writes
    }

    void cleanupTestCase()
    {
        if (dmData)
            dmData->DBClose();
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    void killedWriteIsWholeOrAbsent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("school");
        for (const char *kind : {"buchung", "schnellausleihe", "gebuehr", "versetzung", "loeschen"}) {
            for (const char *school : {"allein", "sweep", "zeigerseiten"})
                QTest::addRow("%s %s", kind, school) << QString::fromLatin1(kind) << QString::fromLatin1(school);
        }
    }
    void killedWriteIsWholeOrAbsent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, school);
        const QString name = kind + u'-' + school;
        QVERIFY(makeSchool(name, school == QLatin1String("zeigerseiten")));
        if (school == QLatin1String("zeigerseiten")) // the fixture is what it should be
            QVERIFY(!pointerPageFindings(schoolFile(name)).isEmpty());
        else
            SetForcedWrites(schoolFile(name), true);
        if (school == QLatin1String("sweep"))
            SetSweepInterval(schoolFile(name), 1);

        const QString logFile = m_logs.filePath(name + QStringLiteral(".log"));
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator moments(seed);
        for (int k = 0; k < kKills; ++k) {
            Killed program;
            QString why;
            QVERIFY2(program.start({QString::fromLatin1(kWorkArg), m_g->dataDir(), name, kind, logFile}, &why),
                     qPrintable(why));
            // every other pair of kills falls later, after the program's first, second or third
            // write: inside a later round of a write that is done again and again (a promotion
            // after others committed, on rows with older versions to collect)
            if (k / 2 % 2 == 1)
                QVERIFY(program.waitForWrite(1 + k / 4 % 3));
            QThread::msleep(moments.bounded(kKillWindowMs + 1));
            // every other one ends as a crash does
            QVERIFY(program.kill(k % 2 == 0 ? SIGKILL : SIGABRT));
            QVERIFY2(checkOpened(name, readLog(logFile), &why), qPrintable(QStringLiteral("kill %1: %2").arg(k + 1).arg(why)));
        }
        checkValidation(name);
    }

    // Killed inside the write of a page: the kernel copies a write into its cache one memory
    // page at a time and stops between two of them once the process is being killed, so that a
    // page of 16 KiB is left partly new. That moment is rare by chance (a few of hundreds of
    // kills); the program here is made to die there, at a page write chosen at random over its
    // whole work (its opening, the rounds before and after others committed), with the first
    // 4 KiB parts of the page written (support/tearpagewrite.cpp, linked beneath the page
    // journal). Each time the school opens with every write it reported, and at the end the
    // engine's full validation finds nothing.
    void killedInsideAPageWrite_data() { kindsOfCutWrites(); }
    void killedInsideAPageWrite()
    {
        QFETCH(QString, kind);
        cutPageWrites(QStringLiteral("riss-") + kind, kind, QStringLiteral("KX_TEAR_PAGE_WRITE"));
    }

    // The machine loses its power while a page is written: the disk keeps the first 4 KiB parts
    // of the page and nothing that was not synced (the page journal's file included), as the
    // same library leaves the files at the cut. The school written with forced writes opens
    // after each cut with every write the program reported (a commit that returned is on the
    // disk), and the engine's full validation finds nothing at the end.
    void powerCutInsideAPageWrite_data() { kindsOfCutWrites(); }
    void powerCutInsideAPageWrite()
    {
        QFETCH(QString, kind);
        cutPageWrites(QStringLiteral("strom-") + kind, kind, QStringLiteral("KX_POWER_CUT_PAGE_WRITE"));
    }

    // A school that the members of a group share (its file 0660 of the group, in a folder of the
    // group). A member's program is killed while it books; then someone else writes the school
    // before that member opens it again: another member, who books (the school file of a third
    // user, or of that member), or an engine the program does not start (an administrator's isql
    // after the crash). The member's opening sets back nothing the other wrote: every booking
    // reported is there with the rows from outside, the member's new bookings are taken, and the
    // engine's full validation finds nothing, round after round with the kill at random moments.
    void schoolWrittenByAnotherAfterTheKill_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("member, school of a third user") << QStringLiteral("dritter");
        QTest::newRow("member, school of that member") << QStringLiteral("mitglied");
        QTest::newRow("engine from outside") << QStringLiteral("aussen");
    }
    void schoolWrittenByAnotherAfterTheKill()
    {
        using U = kxtest::OtherUsers;
        QFETCH(QString, other);
        const bool outside = other == QLatin1String("aussen");
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (outside && isql.isEmpty())
            QSKIP("isql-fb (package firebird3.0-utils) is not installed.");
        if (!outside && !U::available())
            QSKIP(U::skipReason);
        if (!outside && !U::canRunThisProgram())
            QSKIP(U::closedProgramReason);
        const QString name = QStringLiteral("gruppe-") + other;
        const int member = outside ? -1 : int(U::colleague);
        const int otherMember = outside ? -1 : int(U::member);
        QString folder;
        if (outside) {
            QVERIFY(makeSchool(name, false));
            SetForcedWrites(schoolFile(name), true);
            folder = groupFolder(name, {});
            FbConnection db;
            db.attachLocal(schoolFile(name));
            db.execute(QStringLiteral("CREATE TABLE VON_AUSSEN (N INTEGER NOT NULL)"));
            db.detach();
        } else {
            folder = makeGroupSchool(name, other == QLatin1String("mitglied") ? U::member : U::owner,
                                     {member, otherMember});
        }
        QVERIFY(!folder.isEmpty());
        const QString memberLog = folder + QStringLiteral("/erster.log");
        const QString otherLog = folder + QStringLiteral("/zweiter.log");
        const QString script = folder + QStringLiteral("/aussen.sql");
        if (outside) {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < kOutsideRows; ++i)
                f.write(QStringLiteral("INSERT INTO VON_AUSSEN (N) VALUES (%1);\nCOMMIT;\n").arg(i).toUtf8());
        }

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator moments(seed);
        int outsideRows = 0;
        for (int k = 0; k < kGroupRounds; ++k) {
            const QString round = QStringLiteral("round %1: ").arg(k + 1);
            const QString kind = k % 2 == 0 ? QStringLiteral("buchung") : QStringLiteral("gebuehr");
            QString why;
            {
                Killed program;
                QVERIFY2(startProgram(program, member, folder, {name, kind, memberLog}, &why), qPrintable(round + why));
                QVERIFY(program.waitForWrite(1));
                QThread::msleep(moments.bounded(kGroupKillWindowMs + 1));
                QVERIFY(program.kill(SIGKILL));
            }
            if (outside) {
                QProcess tool;
                PrepareChildProcess(tool);
                tool.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                  QStringLiteral("SYSDBA"), QStringLiteral("-i"), script, schoolFile(name)});
                QVERIFY(tool.waitForFinished(300000));
                QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
                         qPrintable(round + QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError())));
                outsideRows += kOutsideRows;
            } else {
                Killed books;
                const QString otherKind = k % 2 == 0 ? QStringLiteral("gebuehr") : QStringLiteral("buchung");
                QVERIFY2(startProgram(books, otherMember, folder,
                                      {name, otherKind, otherLog, QString::number(kOtherWrites)}, &why),
                         qPrintable(round + why));
                QVERIFY2(books.endedWell(&why), qPrintable(round + why));
            }
            // the killed member opens the school again and books anew
            Killed again;
            QVERIFY2(startProgram(again, member, folder, {name, QStringLiteral("neu"), memberLog}, &why),
                     qPrintable(round + why));
            QVERIFY2(again.endedWell(&why), qPrintable(round + why));
            // (with a journal of its own)
            QCOMPARE(kxtest::valueOfLine(QString::fromUtf8(again.said()), QStringLiteral("schutz")),
                     QStringLiteral("%1 journal=%2").arg(KX_PAGEJOURNAL_PROTECTED).arg(outside ? ::geteuid() : uid_t(member)));
            QVERIFY2(checkOpened(name, readLog(memberLog) + readLog(otherLog), &why), qPrintable(round + why));
            if (outside) {
                FbConnection db;
                db.attachLocal(schoolFile(name));
                QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM VON_AUSSEN")).toInt(), outsideRows);
            }
            const QStringList errors = kxfbtest::ValidationErrors(schoolFile(name));
            QVERIFY2(errors.isEmpty(), qPrintable(round + errors.join(u'\n')));
        }
    }

    // A member's program is killed inside a page write (the kernel's copy of the page cut short,
    // support/tearpagewrite.cpp) on a school the members of a group share; another member opens
    // it next. That opening writes back what the killed one left and then writes the school with
    // a journal of its own (the same file, which the group may write), round after round at a
    // page write chosen at random.
    void anotherMemberRepairsWhatAKilledMemberLeft()
    {
        using U = kxtest::OtherUsers;
        if (!U::available())
            QSKIP(U::skipReason);
        if (!U::canRunThisProgram())
            QSKIP(U::closedProgramReason);
        const QString name = QStringLiteral("gruppe-riss");
        const QString folder = makeGroupSchool(name, U::owner, {int(U::colleague), int(U::member)});
        QVERIFY(!folder.isEmpty());
        const QString killedLog = folder + QStringLiteral("/erster.log");
        const QString openerLog = folder + QStringLiteral("/zweiter.log");
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("page writes from seed %u", seed);
        QRandomGenerator moments(seed);
        for (int k = 0; k < kTornWrites / 2; ++k) {
            const int write = 1 + int(moments.bounded(kMostPageWritesBeforeTear));
            const QString round = QStringLiteral("cut at page write %1 (%2): ").arg(write).arg(k + 1);
            QString why;
            QVERIFY2(runUntilCut(int(U::colleague), folder,
                                 {name, k % 2 == 0 ? QStringLiteral("versetzung") : QStringLiteral("buchung"), killedLog},
                                 QStringLiteral("KX_TEAR_PAGE_WRITE"), write, &why),
                     qPrintable(round + why));
            QVERIFY2(QFileInfo::exists(schoolFile(name) + QStringLiteral(KX_PAGEJOURNAL_SUFFIX)), qPrintable(round));

            Killed opener;
            QVERIFY2(startProgram(opener, int(U::member), folder, {name, QStringLiteral("neu"), openerLog}, &why),
                     qPrintable(round + why));
            QVERIFY2(opener.endedWell(&why), qPrintable(round + why));
            // with a journal: the killed member's, which the group may write, or (after the cleanup
            // that follows a killed writer closed the school once) one the opener made
            const QString how = kxtest::valueOfLine(QString::fromUtf8(opener.said()), QStringLiteral("schutz"));
            QVERIFY2(how == QStringLiteral("%1 journal=%2").arg(KX_PAGEJOURNAL_PROTECTED).arg(U::colleague) ||
                         how == QStringLiteral("%1 journal=%2").arg(KX_PAGEJOURNAL_PROTECTED).arg(U::member),
                     qPrintable(round + how));
            QVERIFY2(checkOpened(name, readLog(killedLog) + readLog(openerLog), &why), qPrintable(round + why));
        }
        checkValidation(name);
    }

    // The share tool's server is killed while desks book through it, or one of the desks is, in
    // turn with the rounds (see the top of the file).
    void killedServerLeavesEveryBookingWhole_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("server") << true;
        QTest::newRow("desk") << false;
    }
    void killedServerLeavesEveryBookingWhole()
    {
        QFETCH(bool, server);
        if (FbEngine::serverProgram().isEmpty())
            QSKIP("The Firebird server (package firebird3.0-server) is not installed.");
        const QString name = server ? QStringLiteral("server") : QStringLiteral("schalter");
        QVERIFY(makeSchool(name, server));
        if (server) // the fixture is what it should be
            QVERIFY(!pointerPageFindings(schoolFile(name)).isEmpty());
        else
            SetForcedWrites(schoolFile(name), true);
        const QString logFile = m_logs.filePath(name + QStringLiteral(".log"));
        const QString toolDir = m_logs.filePath(name + QStringLiteral("-freigabe"));
        QList<int> pupils;
        {
            FbConnection db;
            db.attachLocal(schoolFile(name));
            pupils = pupilsOf(db, QStringLiteral("Schalter"));
        }
        const int port = kxdmtest::Server::freePort();
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u", seed);
        QRandomGenerator moments(seed);

        std::unique_ptr<Killed> tool;
        qint64 serverPid = 0;
        const auto serve = [&](QString *why) {
            tool = std::make_unique<Killed>();
            if (!tool->start({QString::fromLatin1(kToolArg), toolDir, m_g->schoolDir(name), QString::number(port),
                              kServerPassword},
                             why))
                return false;
            const QByteArray said = tool->said();
            serverPid = said.mid(said.indexOf("pid=") + 4).split('\n').value(0).toLongLong();
            return serverPid > 0;
        };
        std::vector<std::unique_ptr<Killed>> desks;
        // desks 0 to 2 lend and take back their four copies each, desk 3 runs quick lendings
        const auto startDesk = [&](int d, QString *why) {
            auto desk = std::make_unique<Killed>();
            const bool quick = server && d == 3;
            if (!desk->start({QString::fromLatin1(kDeskArg), m_g->dataDir(), QString::number(port),
                              kServerPassword, logFile, QString::number(quick ? -1 : 4 * d),
                              QString::number(pupils.at(d))},
                             why))
                return false;
            desks.push_back(std::move(desk));
            return true;
        };
        // the bookings the desks logged since the sizes of their output in `from`
        const auto writesSince = [&](const QList<qsizetype> &from) {
            int n = 0;
            for (size_t d = 0; d < desks.size(); ++d)
                n += desks.at(d)->writesSince(from.at(int(d)));
            return n;
        };
        const auto marks = [&] {
            QList<qsizetype> m;
            for (const auto &desk : desks)
                m << desk->said().size();
            return m;
        };
        const auto checkServed = [&](int k) {
            FbConnection db;
            db.attachRemote(servedLogin(port, kServerPassword));
            const QStringList wrong = wrongRows(db, readLog(logFile));
            db.detach();
            return wrong.isEmpty() ? QString() : QStringLiteral("kill %1: %2").arg(k + 1).arg(wrong.join(u'\n'));
        };

        QString why;
        if (server) {
            QVERIFY2(serve(&why), qPrintable(why));
            for (int d = 0; d < 4; ++d)
                QVERIFY2(startDesk(d, &why), qPrintable(why));
        }
        QList<qsizetype> since = server ? marks() : QList<qsizetype>();
        int saved = 0; // unanswered bookings the desks found saved after the restart
        int lost = 0;  // and not saved
        for (int k = 0; k < (server ? kServerKills : kDeskKills); ++k) {
            if (!server) {
                QVERIFY2(serve(&why), qPrintable(why));
                desks.clear();
                for (int d = 0; d < 2; ++d)
                    QVERIFY2(startDesk(d, &why), qPrintable(why));
                since = marks();
            }
            // killed after some bookings since the desks were (back) at work
            const int bookings = 1 + int(moments.bounded(kMostBookingsBeforeKill));
            QTRY_VERIFY_WITH_TIMEOUT(writesSince(since) >= bookings, 120000);
            if (!server) {
                QVERIFY(desks.front()->kill(SIGKILL));
                // the other desk and the server go on; the school is checked through the server,
                // then the tool ends and the school is opened here
                const QString wrong = checkServed(k);
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
                QVERIFY(tool->end());
                desks.clear();
                QVERIFY2(checkOpened(name, readLog(logFile), &why),
                         qPrintable(QStringLiteral("kill %1: %2").arg(k + 1).arg(why)));
                continue;
            }
            since = marks();
            ::kill(pid_t(serverPid), SIGKILL);
            // every desk finds its connection broken; the tool serves the school again (its
            // first opening cleans up what the killed server left)
            for (size_t d = 0; d < desks.size(); ++d)
                QTRY_COMPARE_WITH_TIMEOUT(desks.at(d)->lineSince(since.at(int(d)), {"lost"}), QByteArray("lost"),
                                          120000);
            QVERIFY(tool->end());
            QVERIFY2(serve(&why), qPrintable(QStringLiteral("kill %1: %2").arg(k + 1).arg(why)));
            since = marks();
            for (const auto &desk : desks)
                desk->send("again");
            QList<int> waiting;
            bool oneBack = false;
            for (size_t d = 0; d < desks.size(); ++d) {
                QByteArray answer;
                QTRY_VERIFY_WITH_TIMEOUT(!(answer = desks.at(d)->lineSince(since.at(int(d)), {"back", "waiting"}))
                                              .isEmpty(),
                                         120000);
                QVERIFY2(!answer.startsWith("failed"), answer.constData());
                if (answer == "waiting")
                    waiting << int(d);
                else
                    oneBack = true;
            }
            // a desk asks once another desk has booked after the restart: that booking may have
            // got the log ID of the unanswered one
            if (!waiting.isEmpty()) {
                if (oneBack)
                    QTRY_VERIFY_WITH_TIMEOUT(writesSince(since) >= 1, 120000);
                for (int d : waiting)
                    desks.at(d)->send("confirm");
                for (int d : waiting) {
                    QByteArray answer;
                    QTRY_VERIFY_WITH_TIMEOUT(
                        !(answer = desks.at(d)->lineSince(since.at(d), {"confirmed saved", "confirmed lost"}))
                             .isEmpty(),
                        120000);
                    QVERIFY2(!answer.startsWith("failed"), answer.constData());
                    ++(answer == "confirmed saved" ? saved : lost);
                }
            }
            const QString wrong = checkServed(k);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        if (server) {
            qInfo("%d bookings went unanswered: %d were saved, %d not", saved + lost, saved, lost);
            desks.clear();
            QVERIFY(tool->end());
            QVERIFY2(checkOpened(name, readLog(logFile), &why), qPrintable(why));
        }
        checkValidation(name);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 6 && qstrcmp(argv[1], kWorkArg) == 0)
        return workMain(argc, argv);
    if (argc >= 8 && qstrcmp(argv[1], kDeskArg) == 0)
        return deskMain(argc, argv);
    if (argc >= 6 && qstrcmp(argv[1], kToolArg) == 0)
        return toolMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], kFixtureArg) == 0)
        return makeFixtureMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestKilledProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killedprocesses.moc"
