/*
 * Builds the fixture school databases for the report tests and keeps them all in one temporary
 * folder that lasts for the whole process. CreateSchool first asks SchemaTemplate for the schema
 * database. SchemaTemplate configures the engine and builds that database once, with every table
 * and no rows. Each CreateSchool call then copies that file under a new numbered name, attaches to
 * the copy and fills it with the fixed titles, pupils, copies, packages, supplier and bookings.
 * SchoolLending and FakeSchool supply fixed lending parameters and school data that the reports
 * read next to the database.
 */
#include "support_reportdb.h"
#include "support_rows.h"

#include "firebird/fbengine.h"
#include "firebird/schema.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace kxreporttest {

namespace {

// A function-local static, so the folder is created on first use and removed at process exit. The
// engine root, the schema template and every school copy all live inside it.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxreporttest-XXXXXX"));
    return dir;
}

// A KX_FIREBIRD_ROOT already in the environment is kept. Otherwise the variable is set to a folder
// inside the temporary directory before ensureConfigured() runs. SchemaTemplate calls this before
// it opens its first connection.
void ConfigureEngine()
{
    QString root = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (root.isEmpty()) {
        root = tempDir().path() + QStringLiteral("/fbroot");
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(root));
    }
    kx::db::FbEngine::ensureConfigured();
}

// The schema once per process; every school is a copy of it.
QString SchemaTemplate()
{
    // A non-empty path means the schema database was already built earlier in this process, so
    // later schools only pay for a file copy.
    static QString path;
    if (!path.isEmpty())
        return path;
    ConfigureEngine();
    path = tempDir().path() + QStringLiteral("/school-template.fdb");
    kx::db::FbCreateOptions o;
    o.forcedWrites = false;
    kx::db::FbConnection db;
    db.createDatabase(path, o);
    kx::db::SchemaManager(db).createMissing();
    // The template connection is detached before CreateSchool copies the file.
    db.detach();
    return path;
}

// Each row list gives its values in the order of the column list beside it, and QVariant() stands
// for NULL. The odd rows are there for the statements under test: class "5'c" checks that a quote
// is bound as a value, and the seven-digit IDs 1234567 and 1000001 check wider numbers.
void Fill(kx::db::FbConnection &db)
{
    const QStringList titleColumns = {"ID",           "Untertitel",   "Systematikgruppe", "VerlagID",
                                      "Bestellnummer", "Kaufpreis",   "Verleihpreis",     "Leihdauer",
                                      "Beschaffungsart", "Jahrgang_Von", "Jahrgang_Bis"};
    const QList<QPair<QString, QVariantList>> titles = {
        {"Mathematik heute 5",
         {1, "Schülerbuch", "M5", "Westermann", "978-3-507-81234-5", "25.9", "12.5", 1, "A", 5, 5}},
        {"Deutschbuch 5", {2, QVariant(), "D5", "Cornelsen", "978-3-06-062012-3", "23.5", "8", 2, "A", 5, 6}},
        {"English G Access 1",
         {3, QVariant(), "E5", "Cornelsen", "978-3-06-033201-9", "24.75", "9.25", 1, "A", QVariant(), QVariant()}},
        {"Arbeitsheft Mathematik 5",
         {4, QVariant(), "M5A", QVariant(), QVariant(), "8.95", QVariant(), QVariant(), "K", QVariant(), QVariant()}},
    };
    for (const auto &t : titles)
        kxrows::title(t.first).set(titleColumns, t.second).insert(db);

    const QStringList pupilColumns = {"ID",     "M",       "Vorname",       "Klasse",         "Stufe",
                                      "Geschlecht", "Lernmittelpaket", "LMA_Anmeldung", "LMA_Zahlbetrag",
                                      "LMA_Entgelt", "Kontostand"};
    const QList<QPair<QString, QVariantList>> pupils = {
        {"Albers", {17, QVariant(), "Anna", "5a", 5, "W", 5, true, 100, QVariant(), 10}},
        {"Becker", {23, QVariant(), "Ben", "5a", 5, "M", 0, true, 50, 15, 0}},
        {"Conrad", {42, QVariant(), "Clara", "5b", 5, "W", 0, false, 100}},
        {"D'Angelo", {51, true, "Dora", "5'c", 5, "W", 0, true, 100}},
        {"Ernst", {1234567, QVariant(), "Emil", "6a", 6, "M", 0, true, 100}},
    };
    for (const auto &p : pupils)
        kxrows::pupil(p.first).set(pupilColumns, p.second).insert(db);

    struct Copy
    {
        int id;
        int titel;
        const char *status;
        QVariant pupil;
        QDate lent;
    };
    const QList<Copy> copies = {
        {815, 1, "L", 17, QDate(2024, 8, 26)},      {816, 2, "L", 17, QDate(2024, 8, 26)},
        {817, 3, "L", 17, QDate(2024, 8, 26)},      {820, 1, "L", 23, QDate(2024, 8, 27)},
        {1000001, 2, "L", 23, QDate(2024, 8, 27)}, {830, 3, "L", 42, QDate(2024, 8, 28)},
        {831, 3, "V", QVariant(), QDate()},        {840, 1, "L", 51, QDate(2024, 8, 28)},
        {850, 2, "L", 1234567, QDate(2024, 8, 29)},
    };
    for (const Copy &c : copies) {
        // Only copies that have a pupil get BenutzerID and a lending date. Copy 831 is left with
        // just its title and status "V", so it stays unassigned.
        kxrows::Row row = kxrows::copy(c.titel, QString::fromLatin1(c.status)).id(c.id);
        if (c.pupil.isValid())
            row.set({"BenutzerID", "Ausleihdatum"}, {c.pupil, c.lent});
        if (c.id == 815)
            row.set({"Bemerkung", "Zustand"}, {"Umschlag eingerissen", "B"});
        if (c.id == 816)
            row.set(QStringLiteral("GRDatum"), QDate(2025, 7, 15));
        row.insert(db);
    }

    const QStringList sql = {
        QStringLiteral("INSERT INTO LMP (NR, KZ, KPreis, LPreis) VALUES (5, 'Paket 5', 58.35, 30)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 1, FALSE)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 2, TRUE)"),
        QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (5, 4, FALSE)"),

        QStringLiteral("INSERT INTO Lieferanten (ID, Name1, Name2, Strasse, HausNr, PLZ, Ort) VALUES "
                       "('SCHULBUCH', 'Schulbuch Müller', 'Inh. K. Müller', 'Marktstraße', '12', '37073', "
                       "'Göttingen')"),
    };
    for (const QString &s : sql)
        db.execute(s);

    // Bookings of no pupil on the fee account and one on the cash account.
    struct Booking
    {
        int konto;
        QDate datum;
        const char *art;
        qint64 cents;
        const char *text;
    };
    const QList<Booking> bookings = {
        {1, QDate(2024, 8, 1), "E", 10000, "Entgelte"},
        {1, QDate(2024, 8, 10), "A", 3550, "Schulbuch Müller"},
        {1, QDate(2024, 8, 12), "S", 2000, "storniert"},
        {0, QDate(2024, 8, 15), "E", 725, "Bargeld"},
        {1, QDate(2024, 9, 1), "E", 5000, "nach dem Stichtag"},
    };
    // Amounts are given in cents, so 3550 becomes 35.50. Konto 1 holds the fee bookings and Konto
    // 0 the one cash booking, and all of them have no pupil.
    for (const Booking &b : bookings)
        kxrows::booking(QVariant(), QString::fromLatin1(b.art), Money::fromCents(b.cents), b.datum)
            .set({"Konto", "Buchungstext"}, {b.konto, QString::fromUtf8(b.text)})
            .insert(db);
}

} // namespace

// The static counter makes every name unique within the process, so the first call with "accounts"
// creates accounts-1.fdb. QFile::copy does not overwrite, and a failed copy aborts the test run.
// The caller owns the returned connection.
std::unique_ptr<kx::db::FbConnection> CreateSchool(const QString &baseName)
{
    const QString templ = SchemaTemplate();
    static int counter = 0;
    const QString path = tempDir().path() + QStringLiteral("/%1-%2.fdb").arg(baseName).arg(++counter);
    if (!QFile::copy(templ, path))
        qFatal("cannot copy the school template");
    auto db = std::make_unique<kx::db::FbConnection>();
    db->attachLocal(path);
    Fill(*db);
    return db;
}

TQVReportLendingValues SchoolLending()
{
    // Starts from the Defaults for that date and then sets only the school code, the return date
    // and the account holder fields.
    TQVReportLendingValues v = TQVReportLendingValues::Defaults(QDate(2024, 9, 2));
    v.KennungSchule = 7;
    v.LMARueckgabetermin = QDate(2025, 7, 31);
    v.LMKontoInhaber = QStringLiteral("Förderverein GS");
    v.LMKontoIBAN = QStringLiteral("DE02120300000000202051");
    return v;
}

QString FakeSchool::GetFieldText(const QString &fieldName, const QString &oldText, const QString &)
{
    // Only "Schulname" is replaced, compared without case. Every other field keeps oldText, and
    // the lineBreak argument is ignored.
    if (fieldName.compare(QLatin1String("Schulname"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Gesamtschule am Hainberg");
    return oldText;
}

TQVReportSchoolFields FakeSchool::Fields() const
{
    TQVReportSchoolFields f;
    f.schulname1 = QStringLiteral("Gesamtschule am Hainberg");
    f.schulname2 = QStringLiteral("Sekundarstufe I und II");
    f.strasse = QStringLiteral("Bürgerstraße 42");
    f.plz = QStringLiteral("37073");
    f.ort = QStringLiteral("Göttingen");
    f.Schuljahr = QStringLiteral("2024/2025");
    f.Halbjahr = 1;
    return f;
}

} // namespace kxreporttest
