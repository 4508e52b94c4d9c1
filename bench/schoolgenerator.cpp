/*
 * Fills an empty school database with repeatable synthetic data of given sizes, checks it and
 * creates or caches whole school files. fill plans the copies, the lending log and the account
 * bookings in memory first, so that the counters written into titles, copies and pupils agree with
 * the log rows inserted later. It then inserts table by table in Batch transactions, timing each
 * table. verify runs consistency queries against what fill planned. createSchool either copies a
 * cached file keyed by the schema and sizes, or creates the school with fill inside and stores it
 * in the cache. The data for a seed stays the same only while the order of draws from the one Rng
 * is unchanged.
 */
#include "schoolgenerator.h"

#include "domain/accountoperations.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/schoolcreate.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kx::db;

namespace {

// 64-bit linear congruential generator: the same sequence everywhere.
class Rng
{
public:
    // Any seed is accepted; equal seeds give equal sequences.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint32 next()
    {
        // Multiplication and addition wrap modulo 2^64 on the unsigned state; the result is the
        // top 31 bits, since the low bits of such a generator repeat with short periods.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(m_state >> 33);
    }
    // Reduction by modulo; a zero or negative bound yields 0 instead of dividing by zero. Each
    // call consumes one draw, so adding or removing a call shifts every later value of the seed.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
    // chance(40) holds when the draw below 100 is 0 to 39.
    bool chance(int percent) { return below(100) < percent; }
    // One draw over the array's own length; the lengths of the lists below therefore enter every
    // later value.
    template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    quint64 m_state;
};

const char *const kBoys[] = {"Ben",  "Paul",  "Jonas",  "Leon", "Finn",   "Elias", "Noah",
                             "Luis", "Felix", "Lukas",  "Emil", "Moritz", "Jakob", "Anton",
                             "Theo", "Mats",  "Niklas", "Tim",  "Ole",    "Can"};
const char *const kGirls[] = {"Emma", "Mia",    "Hannah", "Sofia",  "Lina",   "Emilia",  "Marie",
                              "Lea",  "Clara",  "Ella",   "Leonie", "Amelie", "Johanna", "Lotta",
                              "Ida",  "Frieda", "Nele",   "Greta",  "Mila",   "Elif"};
const char *const kSurnames[] = {
    "Müller",   "Schmidt",    "Schneider", "Fischer",  "Weber",   "Meyer",  "Wagner", "Becker",   "Schulz",
    "Hoffmann", "Schäfer",    "Koch",      "Bauer",    "Richter", "Klein",  "Wolf",   "Schröder", "Neumann",
    "Braun",    "Zimmermann", "Krüger",    "Hartmann", "Lange",   "Werner", "Krause", "Köhler",   "König",
    "Jung",     "Hahn",       "Vogel",     "Keller",   "Günther", "Roth",   "Yılmaz", "Nowak"};
const char *const kStreets[] = {"Lindenallee", "Am Mühlbach", "Schulstraße", "Birkenweg",  "Gartenstraße",
                                "Kirchplatz",  "Rosenweg",    "Hauptstraße", "Buchenring", "Uferstraße"};
// kSubjects and kSubjectCodes are parallel: one index gives a subject's name and its code, so both
// must keep the same length and order.
const char *const kSubjects[] = {"Deutsch",  "Mathematik",      "Englisch", "Französisch", "Latein",
                                 "Biologie", "Physik",          "Chemie",   "Erdkunde",    "Geschichte",
                                 "Politik",  "Religion",        "Musik",    "Kunst",       "Informatik",
                                 "Spanisch", "Werte und Normen"};
const char *const kSubjectCodes[] = {"DE", "MA", "EN", "FR", "LA", "BI", "PH", "CH", "EK",
                                     "GE", "PO", "RE", "MU", "KU", "IF", "SN", "WN"};

constexpr int kFirstGrade = 5;
constexpr int kGrades = 9; // 5 to 13
// Start of the current lending period: pupil bookings before it leave the balance untouched, and
// it is also written as the period's start setting.
const QDate kPeriodStart(2026, 8, 1);

// The bank code and the account padded to ten digits form the account number; its digits with a
// fixed suffix are reduced mod 97 one digit at a time, keeping the remainder small, and 98 minus
// the remainder, zero-padded to two digits, follows DE. Only digits are expected.
QString iban(const QString &blz, const QString &account)
{
    const QString bban = blz + account.rightJustified(10, u'0');
    const QString digits = bban + QStringLiteral("131400");
    int rem = 0;
    for (QChar c : digits)
        rem = (rem * 10 + c.digitValue()) % 97;
    return QStringLiteral("DE%1%2").arg(98 - rem, 2, 10, QLatin1Char('0')).arg(bban);
}

// One planned row of the lending log; 'A' lends, 'R' returns, and 'A' sorts before 'R' on the same
// day and copy.
struct LogRow
{
    int day; // days after 2000-01-01
    int copy;
    int pupil;
    char kind; // 'A' or 'R'
};

// Planned state of one copy after its log rows: lends counts its 'A' rows, and pupil and lentDay
// stay set only when its last row lent it.
struct Copy
{
    int title = 0;
    int lends = 0;
    int pupil = 0;   // holder when lent
    int lentDay = 0; // day of the current lending
};

// Commits every n rows so that no transaction grows without bound.
class Batch
{
public:
    // A count below 1 is raised to 1, so every row commits; the first transaction opens at
    // construction.
    Batch(FbConnection &db, int rowsPerTransaction) : m_db(db), m_every(std::max(1, rowsPerTransaction))
    {
        m_tx = std::make_unique<FbTransaction>(m_db);
    }
    void row()
    {
        // With 1000 rows per transaction, rows 1000, 2000 and so on commit and open the next
        // transaction.
        if (++m_rows % m_every == 0) {
            m_tx->commit();
            m_tx = std::make_unique<FbTransaction>(m_db);
        }
    }
    // Commits what is left, even when that is no row; called once after the last row.
    void finish() { m_tx->commit(); }

private:
    FbConnection &m_db;
    int m_every;
    int m_rows = 0;
    std::unique_ptr<FbTransaction> m_tx;
};

// How many log rows each copy gets: base-1, base, base+1 in turn (base = log rows per copy),
// so that a third of the copies end with an odd count, that is lent; the rest of the rows is
// spread in pairs (keeping each copy's state), a last single row goes to the first copy.
std::vector<int> planLogRows(const SchoolGeneratorSizes &z)
{
    // Zero or negative copies give an empty plan.
    std::vector<int> rows(size_t(std::max(0, z.copies)), 0);
    if (z.copies <= 0)
        return rows;
    // Example with 3 copies and 10 log rows: base 3 gives 2, 3, 4 (sum 9) and the single row left
    // goes to the first copy, ending with 3, 3, 4, so the first two copies end lent. With fewer
    // log rows than copies (base 0), the first lendingLog copies get one row each, a lone lending.
    const int base = z.lendingLog / z.copies;
    qint64 sum = 0;
    for (int i = 0; i < z.copies; ++i) {
        rows[size_t(i)] = base >= 1 ? std::max(0, base + (i % 3) - 1) : (i < z.lendingLog ? 1 : 0);
        sum += rows[size_t(i)];
    }
    qint64 rest = z.lendingLog - sum;
    // Pairs are handed out in turn and keep each copy's parity, hence its lent or returned end
    // state.
    for (int i = 0; rest >= 2; i = (i + 1) % z.copies, rest -= 2)
        rows[size_t(i)] += 2;
    if (rest == 1)
        rows[0] += 1;
    return rows;
}

QDate dayToDate(int day)
{
    return QDate(2000, 1, 1).addDays(day);
}
int dateToDay(const QDate &d)
{
    return int(QDate(2000, 1, 1).daysTo(d));
}

} // namespace

SchoolGenerator::SchoolGenerator(SchoolGeneratorSizes sizes, quint64 seed) : m_sizes(sizes), m_seed(seed) {}

// A copy's rows alternate 'A' and 'R' starting with 'A', so each copy with an odd count ends on a
// lending; counting those gives the copies verify expects with status L.
int SchoolGenerator::expectedLentCopies() const
{
    int lent = 0;
    for (int r : planLogRows(m_sizes))
        lent += r % 2;
    return lent;
}

// Planning comes before any insert, since titles and pupils carry counts that come from rows
// inserted later. Each table's time runs from the restart just before it to finished, which
// appends the table to the result and passes it to onTable when one is set.
QList<GeneratedTable> SchoolGenerator::fill(FbConnection &db)
{
    const SchoolGeneratorSizes &z = m_sizes;
    Rng rng(m_seed);
    QList<GeneratedTable> done;
    QElapsedTimer timer;
    auto finished = [&](const QString &table, int rows) {
        GeneratedTable t{table, rows, double(timer.nsecsElapsed()) / 1.0e6};
        done << t;
        if (onTable)
            onTable(t);
    };

    // ---- plan the copies and the lending log (in memory, so the counters agree)
    std::vector<Copy> copies(size_t(z.copies));
    for (int i = 0; i < z.copies; ++i)
        copies[size_t(i)].title = z.titles > 0 ? 1 + int(qint64(i) * z.titles / std::max(1, z.copies)) : 0;
    const std::vector<int> rowsOfCopy = planLogRows(z);
    std::vector<LogRow> log;
    log.reserve(size_t(z.lendingLog));
    // Indexed by pupil ID from 1; slot 0 is unused.
    std::vector<int> pupilLends(size_t(z.pupils) + 1, 0);
    for (int i = 0; i < z.copies; ++i) {
        Copy &c = copies[size_t(i)];
        // Each copy's history starts on a day drawn within 20 days of a fixed start.
        int day = dateToDay(QDate(2019, 8, 12)) + rng.below(20);
        int pupil = 0;
        for (int k = 0; k < rowsOfCopy[size_t(i)]; ++k) {
            // Even k lends to a freshly drawn pupil and keeps the copy out for 300 to 329 days;
            // odd k returns it from that same pupil, after which it stays on the shelf for 30 to
            // 49 days.
            if (k % 2 == 0) {
                pupil = 1 + rng.below(std::max(1, z.pupils));
                log.push_back({day, i + 1, pupil, 'A'});
                ++c.lends;
                ++pupilLends[size_t(pupil)];
                c.pupil = pupil;
                c.lentDay = day;
                day += 300 + rng.below(30);
            } else {
                log.push_back({day, i + 1, pupil, 'R'});
                c.pupil = 0;
                c.lentDay = 0;
                day += 30 + rng.below(20);
            }
        }
    }
    // Ordered by day, then copy, then kind, so the log goes in by date and on a tie a lending
    // comes before a return.
    std::sort(log.begin(), log.end(), [](const LogRow &a, const LogRow &b) {
        return a.day != b.day ? a.day < b.day : (a.copy != b.copy ? a.copy < b.copy : a.kind < b.kind);
    });
    // Stock counts every copy of a title, lent only those whose last row lent them; slot 0
    // collects the copies of title 0 when there are no titles.
    std::vector<int> titleStock(size_t(z.titles) + 1, 0), titleLent(size_t(z.titles) + 1, 0);
    for (const Copy &c : copies) {
        ++titleStock[size_t(c.title)];
        if (c.pupil)
            ++titleLent[size_t(c.title)];
    }

    // ---- publishers and suppliers
    timer.start();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db, QStringLiteral("INSERT INTO VERLAGE (ID, NAME1, PLZ, ORT, STRASSE, TELEFON, EMAIL)"
                                     " VALUES (:id, :n, :plz, :ort, :str, :tel, :mail)"));
        for (int i = 1; i <= z.publishers; ++i) {
            // Publisher IDs are text with a three-digit, zero-padded number; titles refer to them
            // in the same format.
            q.setParam(QStringLiteral("id"), QStringLiteral("Verlag %1").arg(i, 3, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("n"), QStringLiteral("Schulbuchverlag Nummer %1 GmbH").arg(i));
            q.setParam(QStringLiteral("plz"), QString::number(30000 + i * 37));
            q.setParam(QStringLiteral("ort"), QStringLiteral("Verlagsstadt %1").arg(i % 17));
            q.setParam(QStringLiteral("str"),
                       QStringLiteral("%1 %2").arg(QString::fromUtf8(rng.pick(kStreets))).arg(i));
            q.setParam(QStringLiteral("tel"), QStringLiteral("0511 %1").arg(100000 + i));
            q.setParam(QStringLiteral("mail"), QStringLiteral("info@verlag%1.example").arg(i));
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Verlage"), z.publishers);

    timer.restart();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db,
                  QStringLiteral("INSERT INTO LIEFERANTEN (ID, NAME1, STRASSE, HAUSNR, PLZ, ORT, STAAT,"
                                 " KONTONR, BLZ, BANK, IBAN, BIC, KATEGORIE)"
                                 " VALUES (:id, :n, :str, :nr, :plz, :ort, 'DE', :konto, :blz, :bank, :iban,"
                                 " :bic, :kat)"));
        for (int i = 1; i <= z.suppliers; ++i) {
            // The bank code is 9 followed by seven digits; code and account feed the IBAN, so its
            // check digits fit them.
            const QString blz = QStringLiteral("9%1").arg(1000000 + i * 11, 7, 10, QLatin1Char('0'));
            const QString account = QString::number(2000000 + i * 101);
            q.setParam(QStringLiteral("id"), QStringLiteral("LIEFERANT %1").arg(i, 2, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("n"), QStringLiteral("Buchhandlung Nummer %1").arg(i));
            q.setParam(QStringLiteral("str"), QString::fromUtf8(rng.pick(kStreets)));
            q.setParam(QStringLiteral("nr"), QString::number(1 + i));
            q.setParam(QStringLiteral("plz"), QString::number(31000 + i));
            q.setParam(QStringLiteral("ort"), QStringLiteral("Handelsstadt"));
            q.setParam(QStringLiteral("konto"), account);
            q.setParam(QStringLiteral("blz"), blz);
            q.setParam(QStringLiteral("bank"), QStringLiteral("Beispielbank %1").arg(i % 4));
            q.setParam(QStringLiteral("iban"), iban(blz, account));
            q.setParam(QStringLiteral("bic"), QStringLiteral("BSPBDEX%1XXX").arg(i % 10));
            q.setParam(QStringLiteral("kat"), QStringLiteral("Buchhandel"));
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Lieferanten"), z.suppliers);

    // ---- titles with their counters
    timer.restart();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db, QStringLiteral(
                          "INSERT INTO TITEL (ID, AUFLAGE, MEDIENART, SYSTEMATIKGRUPPE, BESTELLNUMMER, ISBN,"
                          " TITEL, UNTERTITEL, VERFASSER, VERLAGID, ERSCHEINUNGSJAHR, KAUFPREIS,"
                          " VERLEIHPREIS, FACHBEREICH, SPRACHE, LEIHDAUER, ANZ_BESTAND, ANZ_AUSLEIHE,"
                          " ANZ_BESTELLUNGEN, BESCHAFFUNGSART, SCHULFORM, JAHRGANG_VON, JAHRGANG_BIS,"
                          " WAHLTITEL, EINZELEXEMPLAR, EINFUEHRUNGSDATUM, M)"
                          " VALUES (:id, 1, 'B', :sys, :bnr, :isbn, :titel, :unter, :verf, :verlag,"
                          " :jahr, :kauf, :leih, :fach, 'DE', :dauer, :bestand, :aus, 0, :art, 'GY',"
                          " :von, :bis, :wahl, FALSE, :einf, FALSE)"));
        for (int t = 1; t <= z.titles; ++t) {
            // The subject cycles with t over the 17 entries, and the grade steps up every 17
            // titles and wraps after nine grades: t = 40 gives subject index 6 and grade 5 + 2 =
            // 7.
            const int subject = t % int(std::size(kSubjects));
            const int grade = kFirstGrade + (t / int(std::size(kSubjects))) % kGrades;
            // Every eleventh title is lent for two years; JAHRGANG_BIS then reaches one grade
            // further, capped at 13.
            const int years = t % 11 == 0 ? 2 : 1;
            const qint64 price = 1500000 + qint64(rng.below(2500)) * 100; // 15.00 to 39.99
            q.setParam(QStringLiteral("id"), t);
            q.setParam(QStringLiteral("sys"), QStringLiteral("%1 %2 %3")
                                                  .arg(QLatin1String(kSubjectCodes[subject]))
                                                  .arg(grade, 2, 10, QLatin1Char('0'))
                                                  .arg(t % 100, 2, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("bnr"), QStringLiteral("B-%1").arg(t, 6, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("isbn"), QStringLiteral("978399%1").arg(t, 7, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("titel"), QStringLiteral("%1 für die Klasse %2, Band %3")
                                                    .arg(QString::fromUtf8(kSubjects[subject]))
                                                    .arg(grade)
                                                    .arg(1 + t / 170));
            q.setParam(QStringLiteral("unter"), QStringLiteral("Ausgabe %1").arg(2015 + t % 11));
            q.setParam(QStringLiteral("verf"),
                       QStringLiteral("%1 %2").arg(QString::fromUtf8(rng.pick(kGirls)),
                                                   QString::fromUtf8(rng.pick(kSurnames))));
            q.setParam(
                QStringLiteral("verlag"),
                QStringLiteral("Verlag %1").arg(1 + t % std::max(1, z.publishers), 3, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("jahr"), 2015 + t % 11);
            // Amounts are integers in units of 1/10000, written with scale 4, as are the booking
            // amounts below.
            q.setDecimal(QStringLiteral("kauf"), price, 4);
            // A third of the purchase price truncated to a multiple of 100 units: 1500000 gives
            // 500000.
            q.setDecimal(QStringLiteral("leih"), price / 3 / 100 * 100, 4);
            q.setParam(QStringLiteral("fach"), QLatin1String(kSubjectCodes[subject]));
            q.setParam(QStringLiteral("dauer"), years);
            // Both counters come from the planned copies, so they match the BESTAND rows that
            // verify counts.
            q.setParam(QStringLiteral("bestand"), titleStock[size_t(t)]);
            q.setParam(QStringLiteral("aus"), titleLent[size_t(t)]);
            // Every thirteenth title gets kind K; those titles are left out of the grade packages
            // below.
            q.setParam(QStringLiteral("art"), t % 13 == 0 ? QStringLiteral("K") : QStringLiteral("A"));
            q.setParam(QStringLiteral("von"), grade);
            q.setParam(QStringLiteral("bis"), std::min(13, grade + years - 1));
            // The subjects at index 3 and 15 of kSubjects are marked as elective.
            q.setParam(QStringLiteral("wahl"), subject == 3 || subject == 15);
            q.setParam(QStringLiteral("einf"), QDate(2015 + t % 11, 6, 15));
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Titel"), z.titles);

    // ---- pupils; balances come from the bookings, so plan those first
    struct Booking
    {
        int day;
        int pupil;
        char kind;
        qint64 amount; // units of 1/10000
        int account;
    };
    std::vector<Booking> bookings;
    bookings.reserve(size_t(z.bookings));
    std::vector<qint64> balance(size_t(z.pupils) + 1, 0);
    // Every tenth booking (i % 10 == 9), or each one when there are no pupils, belongs to the
    // school with no pupil and kind 'A'. The rest go to a drawn pupil, mostly 'E', with 'A' when i
    // % 50 == 7, which never meets the school case since such i end in 7.
    for (int i = 0; i < z.bookings; ++i) {
        Booking b;
        b.day = dateToDay(QDate(2022, 8, 1)) + rng.below(1600);
        b.account = rng.below(2);
        if (i % 10 == 9 || z.pupils == 0) {
            b.pupil = 0;
            b.kind = 'A';
            b.amount = 500000 + qint64(rng.below(5000)) * 1000;
        } else {
            b.pupil = 1 + rng.below(z.pupils);
            b.kind = i % 50 == 7 ? 'A' : 'E';
            b.amount = 100000 + qint64(rng.below(800)) * 500;
            // Only pupil bookings on or after kPeriodStart move the balance: 'E' adds, 'A'
            // subtracts. Earlier ones are still written but leave KONTOSTAND as it is.
            if (b.day >= dateToDay(kPeriodStart))
                balance[size_t(b.pupil)] += b.kind == 'E' ? b.amount : -b.amount;
        }
        bookings.push_back(b);
    }

    timer.restart();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db, QStringLiteral(
                          "INSERT INTO BENUTZER (ID, SNR, SCHULFORM, STUFE, KLASSE, LERNMITTELPAKET, NAME,"
                          " VORNAME, GESCHLECHT, GEBURTSDATUM, GEBURTSORT, RELIGION, STAAT, PLZ, STRASSE,"
                          " ORT, TELEFON, EMAIL, ZUGANGDATUM, NV, AUSLEIHEN, LMA_ANMELDUNG, LMA_BEZAHLT,"
                          " LMA_ZAHLBETRAG, LMA_ENTGELT, EB1ANREDE, EB1NAME, EB1VORNAME, EB2ANREDE,"
                          " EB2NAME, EB2VORNAME, MAHNUNG, KONTOSTAND, BANKEINZUG, BANK, BLZ, KONTONUMMER,"
                          " KONTOINHABER, IBAN, BIC, M, M1, MAB, MIK)"
                          " VALUES (:id, :snr, 'GY', :stufe, :klasse, :paket, :name, :vorname, :g, :geb,"
                          " 'Musterstadt', :rel, 'DE', :plz, :str, 'Musterstadt', :tel, :mail, :zugang,"
                          " FALSE, :aus, TRUE, :bezahlt, :zahl, 0, 'Frau', :name, :mutter, :anrede2,"
                          " :name2, :vater, FALSE, :konto, :einzug, :bank, :blz, :kto, :inhaber, :iban,"
                          " :bic, FALSE, FALSE, FALSE, FALSE)"));
        for (int p = 1; p <= z.pupils; ++p) {
            // Pupils fall into nine runs by ID: with 90 pupils IDs 1 to 10 are grade 5 and 11 to
            // 20 grade 6. The letter splits each run of perGrade IDs into six classes: p = 1 gives
            // a, p = 10 gives 9*6/10 = 5, that is f.
            const int grade = kFirstGrade + (p - 1) * kGrades / std::max(1, z.pupils);
            const int perGrade = std::max(1, z.pupils / kGrades);
            const QChar letter = QChar(u'a' + ((p - 1) % perGrade) * 6 / perGrade);
            const bool girl = rng.chance(50);
            const QString name = QString::fromUtf8(rng.pick(kSurnames));
            const bool debit = rng.chance(40);
            const bool two = rng.chance(70);
            q.setParam(QStringLiteral("id"), p);
            q.setParam(QStringLiteral("snr"), QString::number(100000 + p));
            q.setParam(QStringLiteral("stufe"), grade);
            q.setParam(QStringLiteral("klasse"), QString::number(grade) + letter);
            q.setParam(QStringLiteral("paket"), grade);
            q.setParam(QStringLiteral("name"), name);
            q.setParam(QStringLiteral("vorname"),
                       QString::fromUtf8(girl ? rng.pick(kGirls) : rng.pick(kBoys)));
            q.setParam(QStringLiteral("g"), girl ? QStringLiteral("W") : QStringLiteral("M"));
            // The birth year is a fixed year minus the grade minus six; the day stops at 28 so
            // that every drawn date exists.
            q.setParam(QStringLiteral("geb"), QDate(2026 - grade - 6, 1 + rng.below(12), 1 + rng.below(28)));
            q.setParam(QStringLiteral("rel"), rng.chance(60) ? QStringLiteral("EV") : QStringLiteral("RK"));
            q.setParam(QStringLiteral("plz"), QString::number(31134 + rng.below(8)));
            q.setParam(
                QStringLiteral("str"),
                QStringLiteral("%1 %2").arg(QString::fromUtf8(rng.pick(kStreets))).arg(1 + rng.below(80)));
            q.setParam(QStringLiteral("tel"), QStringLiteral("05121 %1").arg(200000 + p));
            q.setParam(QStringLiteral("mail"), QStringLiteral("schueler%1@familie.example").arg(p));
            q.setParam(QStringLiteral("zugang"), QDate(2026 - (grade - kFirstGrade), 8, 3));
            // AUSLEIHEN counts all lendings ever planned for the pupil, KONTOSTAND is the planned
            // balance in 1/10000 units, and the paid flag is set when that balance is positive.
            q.setParam(QStringLiteral("aus"), pupilLends[size_t(p)]);
            q.setParam(QStringLiteral("bezahlt"), balance[size_t(p)] > 0);
            q.setParam(QStringLiteral("zahl"), p % 17 == 0 ? 50 : 100);
            q.setParam(QStringLiteral("mutter"), QString::fromUtf8(rng.pick(kGirls)));
            // Seven in ten pupils get a second guardian with the same surname; otherwise those
            // three fields are empty strings.
            q.setParam(QStringLiteral("anrede2"), two ? QStringLiteral("Herr") : QString());
            q.setParam(QStringLiteral("name2"), two ? name : QString());
            q.setParam(QStringLiteral("vater"), two ? QString::fromUtf8(rng.pick(kBoys)) : QString());
            q.setDecimal(QStringLiteral("konto"), balance[size_t(p)], 4);
            q.setParam(QStringLiteral("einzug"), debit);
            const QString blz = QStringLiteral("9%1").arg(5000000 + (p % 7) * 1111, 7, 10, QLatin1Char('0'));
            const QString account = QString::number(3000000 + p * 7);
            // Bank fields are filled only for the pupils drawn for direct debit, 40 percent.
            q.setParam(QStringLiteral("bank"),
                       debit ? QStringLiteral("Beispielbank %1").arg(p % 7) : QString());
            q.setParam(QStringLiteral("blz"), debit ? blz : QString());
            q.setParam(QStringLiteral("kto"), debit ? account : QString());
            q.setParam(QStringLiteral("inhaber"), debit ? name : QString());
            q.setParam(QStringLiteral("iban"), debit ? iban(blz, account) : QString());
            q.setParam(QStringLiteral("bic"), debit ? QStringLiteral("BSPBDEX%1XXX").arg(p % 7) : QString());
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Benutzer"), z.pupils);

    // ---- copies
    timer.restart();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(
            db, QStringLiteral("INSERT INTO BESTAND (ID, TITELID, STATUS, AUFLAGE, PREIS, LIEFERANTID,"
                               " STANDORTID, ZUGANGSNUMMER, ZUGANGSDATUM, ZUSTAND, ANZ_AUSLEIHEN, BENUTZERID,"
                               " AUSLEIHDATUM, M) VALUES (:id, :t, :s, 1, :preis, :lief, 'R1', :znr, :zdat,"
                               " :zust, :anz, :b, :adat, FALSE)"));
        for (int i = 0; i < z.copies; ++i) {
            const Copy &c = copies[size_t(i)];
            q.setParam(QStringLiteral("id"), i + 1);
            q.setParam(QStringLiteral("t"), c.title);
            // A copy whose plan ended on a lending gets status L, its holder and the day of that
            // lending; otherwise V with both null. verify matches each lent copy to its last log
            // row this way.
            q.setParam(QStringLiteral("s"), c.pupil ? QStringLiteral("L") : QStringLiteral("V"));
            q.setDecimal(QStringLiteral("preis"), 1995000 + qint64(c.title % 200) * 1000, 4);
            q.setParam(QStringLiteral("lief"),
                       QStringLiteral("LIEFERANT %1")
                           .arg(1 + c.title % std::max(1, z.suppliers), 2, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("znr"), QStringLiteral("Z%1").arg(i + 1, 7, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("zdat"), QDate(2019, 7, 1 + i % 28));
            // Condition B after more than three lendings, N otherwise.
            q.setParam(QStringLiteral("zust"), c.lends > 3 ? QStringLiteral("B") : QStringLiteral("N"));
            q.setParam(QStringLiteral("anz"), c.lends);
            q.setParam(QStringLiteral("b"), c.pupil ? QVariant(c.pupil) : QVariant());
            q.setParam(QStringLiteral("adat"), c.pupil ? QVariant(dayToDate(c.lentDay)) : QVariant());
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Bestand"), z.copies);

    // ---- lending log
    timer.restart();
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db, QStringLiteral("INSERT INTO AUSLEIHE (DATUM, VORGANG, BENUTZERID, EXEMPLARID)"
                                     " VALUES (:d, :v, :b, :e)"));
        for (const LogRow &r : log) {
            q.setParam(QStringLiteral("d"), dayToDate(r.day));
            q.setParam(QStringLiteral("v"), r.kind == 'A' ? QStringLiteral("A") : QStringLiteral("R"));
            q.setParam(QStringLiteral("b"), r.pupil);
            q.setParam(QStringLiteral("e"), r.copy);
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Ausleihe"), int(log.size()));

    // ---- bookings
    timer.restart();
    {
        // Sorted by day only, so the voucher numbers assigned below rise with the date.
        std::sort(bookings.begin(), bookings.end(),
                  [](const Booking &a, const Booking &b) { return a.day < b.day; });
        Batch batch(db, z.rowsPerTransaction);
        FbQuery q(db, QStringLiteral(
                          "INSERT INTO KONTO (KONTO, DATUM, BELEGNUMMER, KATEGORIE, BUCHUNGSTEXT, PERSON,"
                          " BENUTZERID, ART, BETRAG, MS, MA) VALUES (:k, :d, :beleg, :kat, :text, :person,"
                          " :b, :art, :betrag, FALSE, FALSE)"));
        int n = 0;
        for (const Booking &b : bookings) {
            ++n;
            q.setParam(QStringLiteral("k"), b.account);
            q.setParam(QStringLiteral("d"), dayToDate(b.day));
            q.setParam(QStringLiteral("beleg"), QStringLiteral("B-%1").arg(n, 6, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("kat"),
                       b.pupil ? QStringLiteral("Ausleihentgelt") : QStringLiteral("Lernmittelkauf"));
            q.setParam(QStringLiteral("text"),
                       b.pupil ? QStringLiteral("Ausleihentgelt") : QStringLiteral("Nachkauf Lernmittel"));
            // School bookings name a supplier number cycling from 1 to 9.
            q.setParam(QStringLiteral("person"),
                       b.pupil ? QStringLiteral("Schüler %1").arg(b.pupil)
                               : QStringLiteral("LIEFERANT %1").arg(1 + n % 9, 2, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("b"), b.pupil ? QVariant(b.pupil) : QVariant());
            q.setParam(QStringLiteral("art"), QString(QLatin1Char(b.kind)));
            q.setDecimal(QStringLiteral("betrag"), b.amount, 4);
            q.exec();
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("Konto"), int(bookings.size()));
    // the kept day sums of the balance as an opening leaves them: one row per day and account
    MergeKeptBalances(db);

    // ---- grade packages and their titles
    timer.restart();
    int packageRows = 0;
    {
        Batch batch(db, z.rowsPerTransaction);
        FbQuery pk(
            db, QStringLiteral("INSERT INTO LMP (ID, NR, KZ, BESCHREIBUNG, KPREIS, LPREIS, GRUPPE, SCHULFORM,"
                               " STUFE, TIDS, A, M) VALUES (:id, :nr, :kz, :text, 0, 0, 1, 'GY', :nr, :tids,"
                               " TRUE, FALSE)"));
        FbQuery pt(
            db, QStringLiteral("INSERT INTO LMP_TID (LMPAKET, TID, MV, DPOS) VALUES (:p, :t, FALSE, :pos)"));
        // For each grade 5 to 13 the package holds every title of that grade except the K titles,
        // as LMP_TID rows numbered from 1.
        for (int g = 0; g < kGrades; ++g) {
            const int grade = kFirstGrade + g;
            QString tids;
            int pos = 0;
            for (int t = 1; t <= z.titles; ++t) {
                const int tg = kFirstGrade + (t / int(std::size(kSubjects))) % kGrades;
                if (tg != grade || t % 13 == 0)
                    continue;
                const QString next = tids.isEmpty() ? QString::number(t) : tids + u',' + QString::number(t);
                // The TIDS text stops growing once one more title would pass 250 characters; that
                // title still gets its LMP_TID row, so the table is complete while the text may be
                // shorter.
                if (next.size() <= 250)
                    tids = next;
                pt.setParam(QStringLiteral("p"), grade);
                pt.setParam(QStringLiteral("t"), t);
                pt.setParam(QStringLiteral("pos"), ++pos);
                pt.exec();
                ++packageRows;
                batch.row();
            }
            // The package row goes in after its titles, with ID 1 to 9 and both number and grade
            // set to the grade.
            pk.setParam(QStringLiteral("id"), g + 1);
            pk.setParam(QStringLiteral("nr"), grade);
            pk.setParam(QStringLiteral("kz"), QStringLiteral("Paket %1").arg(grade));
            pk.setParam(QStringLiteral("text"), QStringLiteral("Lernmittelpaket Jahrgang %1").arg(grade));
            pk.setParam(QStringLiteral("tids"), tids);
            pk.exec();
            // packageRows counts the rows of both tables, as the Batch does.
            ++packageRows;
            batch.row();
        }
        batch.finish();
    }
    finished(QStringLiteral("LMP, LMP_TID"), packageRows);

    // ---- settings of the school and its lending parameters
    timer.restart();
    int settings = 0;
    {
        // The few settings go in one transaction instead of a Batch.
        FbTransaction tx(db);
        FbQuery s(db, QStringLiteral("INSERT INTO EINSTELLUNGEN (KATEGORIE, NAME, TYP, VS, VI, VB, VDT)"
                                     " VALUES (:k, :n, :typ, :vs, :vi, :vb, :vdt)"));
        // All four value columns are set null before one is filled, since the query is reused from
        // call to call. TYP tells which column holds the value: 0 text, 1 integer, 2 boolean, 4 a
        // date stored as a timestamp at midnight; any other variant type takes the date path.
        auto put = [&](const QString &cat, const QString &name, const QVariant &value) {
            s.setParam(QStringLiteral("k"), cat);
            s.setParam(QStringLiteral("n"), name);
            s.setNull(QStringLiteral("vs"));
            s.setNull(QStringLiteral("vi"));
            s.setNull(QStringLiteral("vb"));
            s.setNull(QStringLiteral("vdt"));
            if (value.typeId() == QMetaType::QString) {
                s.setParam(QStringLiteral("typ"), 0);
                s.setParam(QStringLiteral("vs"), value);
            } else if (value.typeId() == QMetaType::Int) {
                s.setParam(QStringLiteral("typ"), 1);
                s.setParam(QStringLiteral("vi"), value);
            } else if (value.typeId() == QMetaType::Bool) {
                s.setParam(QStringLiteral("typ"), 2);
                s.setParam(QStringLiteral("vb"), value);
            } else {
                s.setParam(QStringLiteral("typ"), 4);
                s.setParam(QStringLiteral("vdt"), QDateTime(value.toDate(), QTime(0, 0)));
            }
            s.exec();
            ++settings;
        };
        const QString schule = QStringLiteral("Schule");
        const QString lend = QStringLiteral("Kornalis");
        put(schule, QStringLiteral("Schuljahr"), QStringLiteral("2026/2027"));
        put(schule, QStringLiteral("Halbjahr"), 1);
        put(schule, QStringLiteral("Schulname1"), QStringLiteral("Großes Gymnasium"));
        put(schule, QStringLiteral("Ort"), QStringLiteral("Musterstadt"));
        put(schule, QStringLiteral("Bundesland"), QStringLiteral("NI"));
        put(schule, QStringLiteral("Schulformen"), QStringLiteral("GY"));
        put(schule, QStringLiteral("StufeVon"), kFirstGrade);
        put(schule, QStringLiteral("StufeBis"), kFirstGrade + kGrades - 1);
        put(lend, QStringLiteral("Schuljahr"), QStringLiteral("2026/2027"));
        put(lend, QStringLiteral("Anfang"), kPeriodStart);
        put(lend, QStringLiteral("Ende"), QDate(2027, 7, 31));
        put(lend, QStringLiteral("Kontocheck"), true);
        put(lend, QStringLiteral("AnzahlAusleihen"), 5);
        put(lend, QStringLiteral("Schulkennung"), 7);
        tx.commit();
    }
    finished(QStringLiteral("Einstellungen"), settings);

    timer.restart();
    // Runs after every insert with explicit IDs; verify then compares the BESTAND counter with the
    // row count.
    SyncIdentityCounters(db);
    finished(QStringLiteral("Zähler"), 0);
    return done;
}

QStringList SchoolGenerator::verify(FbConnection &db) const
{
    QStringList problems;
    // Each mismatch adds a line of the form what: got statt wanted; an empty list means every
    // check held.
    auto expect = [&](const QString &what, const QString &sql, qint64 wanted) {
        const qint64 got = db.selectValue(sql).toLongLong();
        if (got != wanted)
            problems << QStringLiteral("%1: %2 statt %3").arg(what).arg(got).arg(wanted);
    };
    const SchoolGeneratorSizes &z = m_sizes;
    expect(QStringLiteral("Benutzer"), QStringLiteral("SELECT COUNT(*) FROM BENUTZER"), z.pupils);
    expect(QStringLiteral("Titel"), QStringLiteral("SELECT COUNT(*) FROM TITEL"), z.titles);
    expect(QStringLiteral("Bestand"), QStringLiteral("SELECT COUNT(*) FROM BESTAND"), z.copies);
    expect(QStringLiteral("Ausleihe"), QStringLiteral("SELECT COUNT(*) FROM AUSLEIHE"), z.lendingLog);
    expect(QStringLiteral("Konto"), QStringLiteral("SELECT COUNT(*) FROM KONTO"), z.bookings);
    // The lent copies must equal the odd row counts of the plan, and the checks after it test that
    // the stored counters of titles and copies agree with the BESTAND and AUSLEIHE rows.
    expect(QStringLiteral("verliehene Exemplare"),
           QStringLiteral("SELECT COUNT(*) FROM BESTAND WHERE STATUS = 'L'"), expectedLentCopies());
    expect(QStringLiteral("Titel mit falschem ANZ_Ausleihe"),
           QStringLiteral("SELECT COUNT(*) FROM TITEL t WHERE t.ANZ_AUSLEIHE IS DISTINCT FROM"
                          " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS = 'L')"),
           0);
    expect(
        QStringLiteral("Titel mit falschem ANZ_Bestand"),
        QStringLiteral("SELECT COUNT(*) FROM TITEL t WHERE t.ANZ_BESTAND IS DISTINCT FROM"
                       " (SELECT COUNT(*) FROM BESTAND b WHERE b.TITELID = t.ID AND b.STATUS IN ('V', 'L'))"),
        0);
    expect(QStringLiteral("Exemplare mit falschem ANZ_Ausleihen"),
           QStringLiteral("SELECT COUNT(*) FROM BESTAND b WHERE b.ANZ_AUSLEIHEN IS DISTINCT FROM"
                          " (SELECT COUNT(*) FROM AUSLEIHE a WHERE a.EXEMPLARID = b.ID AND a.VORGANG = 'A')"),
           0);
    // A lent copy needs an 'A' row of its holder on its lending day with no later row for that
    // copy.
    expect(QStringLiteral("verliehene Exemplare ohne passende Ausleihe"),
           QStringLiteral("SELECT COUNT(*) FROM BESTAND b WHERE b.STATUS = 'L' AND NOT EXISTS"
                          " (SELECT 1 FROM AUSLEIHE a WHERE a.EXEMPLARID = b.ID AND a.VORGANG = 'A'"
                          " AND a.BENUTZERID = b.BENUTZERID AND a.DATUM = b.AUSLEIHDATUM"
                          " AND NOT EXISTS (SELECT 1 FROM AUSLEIHE r WHERE r.EXEMPLARID = b.ID"
                          " AND r.DATUM > a.DATUM))"),
           0);
    // The identity counter of BESTAND must equal its row count, which holds since the generated
    // IDs run from 1 without gaps.
    expect(QStringLiteral("Zählerstand Bestand"), QStringLiteral("SELECT COUNT(*) FROM BESTAND"),
           db.identityValue(QStringLiteral("BESTAND")));
    return problems;
}

namespace {
// The file a school of these sizes is kept under in the cache folder (empty: no cache).
QString cachedSchoolFile(const SchoolGeneratorSizes &z, quint64 seed)
{
    // Without KX_BENCH_SCHOOL_CACHE no cache is used.
    const QString folder = qEnvironmentVariable("KX_BENCH_SCHOOL_CACHE");
    if (folder.isEmpty())
        return QString();
    // The schema script goes into the hash, so a changed schema gives a new file; if it cannot be
    // read, only the sizes and seed count.
    QFile script(QStringLiteral(":/sql/schema.sql"));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (script.open(QIODevice::ReadOnly))
        hash.addData(script.readAll());
    hash.addData(QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9")
                     .arg(z.pupils)
                     .arg(z.titles)
                     .arg(z.copies)
                     .arg(z.lendingLog)
                     .arg(z.bookings)
                     .arg(z.publishers)
                     .arg(z.suppliers)
                     .arg(z.rowsPerTransaction)
                     .arg(seed)
                     .toUtf8());
    QDir().mkpath(folder);
    // The first 16 hex digits of the SHA-1 name the file; the folder is created on demand.
    return QDir(folder).filePath(QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".fdb"));
}
} // namespace

// On a cache hit the stored file is copied to schule.fdb in the new school folder and made
// readable and writable by its owner; createMs and tables then stay unset and only totalMs is
// measured. Otherwise the school is created with fill run inside the creation callback.
GeneratedSchool SchoolGenerator::createSchool(const QString &dataDir, const QString &name)
{
    GeneratedSchool s;
    QElapsedTimer total;
    total.start();
    const QString cached = cachedSchoolFile(m_sizes, m_seed);
    if (!cached.isEmpty() && QFileInfo::exists(cached)) {
        s.folder = QDir(dataDir).filePath(name);
        s.databaseFile = QDir(s.folder).filePath(QStringLiteral("schule.fdb"));
        // && stops at the first failing step; any failure leaves ok false and names the cached
        // file in the error.
        s.ok = QDir().mkpath(s.folder) && QFile::copy(cached, s.databaseFile) &&
               QFile::setPermissions(s.databaseFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!s.ok)
            s.error = QStringLiteral("Die Schule %1 konnte nicht kopiert werden.").arg(cached);
        s.totalMs = double(total.nsecsElapsed()) / 1.0e6;
        return s;
    }
    const TQVCreateSchoolResult created = CreateSchoolFilledBy(dataDir, name, [&](FbConnection &db) {
        // Taken as fill starts, so createMs is the time spent creating the empty school.
        s.createMs = double(total.nsecsElapsed()) / 1.0e6;
        s.tables = fill(db);
    });
    s.totalMs = double(total.nsecsElapsed()) / 1.0e6;
    s.folder = created.folder;
    s.databaseFile = created.databaseFile;
    s.ok = created.ok();
    if (!s.ok)
        s.error = created.message.isEmpty() ? QStringLiteral("Die Schule konnte nicht angelegt werden.")
                                            : created.message;
    if (s.ok && !cached.isEmpty()) {
        // kept for the next run; a half-copied file never counts as kept
        QFile::remove(cached + QStringLiteral(".part"));
        // The copy goes to a .part name and is renamed only when complete, so an interrupted copy
        // never sits under the cached name; a leftover .part is removed first since QFile::copy
        // does not overwrite.
        if (QFile::copy(s.databaseFile, cached + QStringLiteral(".part")))
            QFile::rename(cached + QStringLiteral(".part"), cached);
    }
    return s;
}
