#pragma once
// A large school for benchmarks, built deterministically: the same sizes and seed give the
// same rows on every run and machine. Pupils with guardians and bank data, publishers,
// suppliers, titles, numbered copies, a lending log whose last entry of every copy agrees
// with the copy's status, fee bookings, grade packages and the school's settings. The title
// counters (ANZ_Bestand, ANZ_Ausleihe), the copies' lending counts and the identity counters
// agree with the rows.
//
//     SchoolGenerator gen;                         // 2,000 pupils, 3,000 titles, ...
//     gen.onTable = [](const GeneratedTable &t) { print(t); };
//     GeneratedSchool s = gen.createSchool(dataDir, "Grossschule");
//     // s.databaseFile is a complete school that DBOpen opens without creating anything
//
// Rows go in through the data layer with prepared INSERT statements in large transactions.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <functional>

namespace kx::db {
class FbConnection;
}

struct SchoolGeneratorSizes
{
    int pupils = 2000;
    int titles = 3000;
    int copies = 60000;
    int lendingLog = 300000; // rows of Ausleihe (lendings "A" and returns "R")
    int bookings = 20000;    // rows of Konto
    int publishers = 120;
    int suppliers = 25;
    int rowsPerTransaction = 20000;

    // The large school times a factor (0.25: a quarter, 4: four times); every table at least
    // one row.
    static SchoolGeneratorSizes Scaled(double factor)
    {
        SchoolGeneratorSizes s;
        auto times = [factor](int n) { return std::max(1, int(n * factor + 0.5)); };
        s.pupils = times(s.pupils);
        s.titles = times(s.titles);
        s.copies = times(s.copies);
        s.lendingLog = times(s.lendingLog);
        s.bookings = times(s.bookings);
        s.publishers = times(s.publishers);
        s.suppliers = times(s.suppliers);
        return s;
    }
};

struct GeneratedTable
{
    QString table;
    int rows = 0;
    double ms = 0;
};

struct GeneratedSchool
{
    bool ok = false;
    QString error;
    QString folder;
    QString databaseFile;
    double createMs = 0; // the empty school (folder, database, schema)
    QList<GeneratedTable> tables;
    double totalMs = 0;
};

class SchoolGenerator
{
public:
    explicit SchoolGenerator(SchoolGeneratorSizes sizes = SchoolGeneratorSizes(), quint64 seed = 20261213);

    // Called after each table is filled.
    std::function<void(const GeneratedTable &table)> onTable;

    // Creates the school dataDir/name (CreateSchoolDatabase: folder, empty database with the
    // whole schema) and fills it. A failure leaves ok false with the error's text.
    // With the environment variable KX_BENCH_SCHOOL_CACHE naming a folder, a school of the same
    // sizes, seed and creation script built before is copied from there instead (and a new one
    // is kept there): repeated benchmark runs skip the minutes of building a large school.
    GeneratedSchool createSchool(const QString &dataDir, const QString &name);

    // Fills an empty school database on an open connection (every table must be empty).
    // Throws kx::db::FbError.
    QList<GeneratedTable> fill(kx::db::FbConnection &db);

    // Checks a filled school against the sizes and its own counters (row counts, title
    // counters against the copies, lending counts against the log, the holder of every lent
    // copy against its last log row). Returns the problems found, empty when all agree.
    QStringList verify(kx::db::FbConnection &db) const;

    const SchoolGeneratorSizes &sizes() const { return m_sizes; }

    // The numbers the data are built to: copies lent at the end (status "L"), lendings ("A").
    int expectedLentCopies() const;

private:
    SchoolGeneratorSizes m_sizes;
    quint64 m_seed;
};
