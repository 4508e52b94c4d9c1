// dBase write and read beside a plain file of the same layout, in one process.
//
// The table has the shape of the pupil export: a number, a date, an amount with four decimals,
// a logical and twenty text fields of 40 characters (code page 850). For each size (rows =
// 50,000 × factor) it runs, in turn:
//   floor write   the same record bytes built by hand (digits, blanks, one byte per character)
//                 and saved through QSaveFile, as the writer saves (both pay the same for the
//                 atomic replacement and its sync to disk);
//   dBase write   TDbfWriter with the values set by field position, as the exports do;
//   floor read    the file read back record by record through a plain QFile, each field turned
//                 into its value by hand (number, amount, date, logical, Latin-1 text);
//   dBase read    TDbfReader by field position, and by field name (names resolved per call).
// Printed: processor milliseconds of each (median of --repeat interleaved runs), the ratio to
// its floor, and how the cost per row grows with the size.
//
//   cmake --build build/default --target bench_dbase
//   build/default/bench/bench_dbase [--rows 50000] [--factors 0.25,0.5,1,2,4] [--repeat 3]

#include "benchsupport.h"

#include "base/dbase/dbasefile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kxbench;

namespace {

// Each row fills twenty text fields of 40 characters; the floor record code writes them at these
// widths, so both files have the same text layout.
constexpr int kTexts = 20;
constexpr int kTextLength = 40;
// Size of the text pool; Data::text picks its entry with (r * 31 + i) % kPool.
constexpr int kPool = 997;

// The values of the rows: a pool of texts, the rest computed from the row number.
struct Data
{
    // Built once in the constructor, outside every timed run. The longest entry,
    // "Müller-Lüdenscheidt <7 digits> Straße", has 34 characters, so no text reaches the
    // 40-character field. Its ü and ß are below U+0100, so the floor writes each as one byte.
    std::vector<QString> texts;
    Data()
    {
        for (int i = 0; i < kPool; ++i)
            texts.push_back(QStringLiteral("Müller-Lüdenscheidt %1 Straße").arg(i * 7919));
    }
    // The other columns are computed from the row number. For r = 2: SID 2, born 2010-01-03, paid
    // raw 274, flag true. Both writers and both checksums depend on these same functions.
    static qint64 sid(int r) { return r; }
    static QDate born(int r) { return QDate(2010, 1, 1).addDays(r % 3000); }
    static Money paid(int r) { return Money::fromRaw(qint64(r) * 137); }
    static bool flag(int r) { return r % 2 == 0; }
    // Row 1, field 2 gives entry (31 + 2) % 997 = 33.
    const QString &text(int r, int i) const { return texts[size_t((r * 31 + i) % kPool)]; }
};

// The order of the fields is a contract. DbfWrite sets them by position (0 to 3, then 4 + i),
// DbfReadByIndex reads Text0 + i, and FloorWrite/FloorRead place SID, date, amount, logical and
// texts in this order.
QList<TDbfField> Fields()
{
    QList<TDbfField> fields = {TDbfField::numeric(QStringLiteral("SID")),
                               TDbfField::date(QStringLiteral("Gebdatum")),
                               TDbfField::numeric(QStringLiteral("LMAZahlung"), 20, 4),
                               TDbfField::logical(QStringLiteral("LMABezahlt"))};
    for (int i = 0; i < kTexts; ++i)
        fields << TDbfField::character(QStringLiteral("Text%1").arg(i), kTextLength);
    return fields;
}

// Processor time since `start` (see CpuMs: the machine may be shared).
double Ms(double start)
{
    // Callers pass the CpuMs() value taken at their start, so each result includes opening and
    // closing the file.
    return CpuMs() - start;
}

// ---- floor -----------------------------------------------------------------------------------

// Right-aligned decimal text of scaled / 10^scale in a field of `width` bytes.
void PutNumber(char *dst, int width, qint64 scaled, int scale)
{
    // Holds the digits, at most one point and at most one sign. The text is built backwards from
    // the end of the buffer.
    char buf[32];
    const bool negative = scaled < 0;
    // Negated in unsigned arithmetic, so the most negative qint64 still has a magnitude.
    quint64 v = negative ? 0 - quint64(scaled) : quint64(scaled);
    char *end = buf + sizeof buf;
    char *p = end;
    // Writes exactly `scale` fractional digits first. For scaled = 274 and scale = 4 this gives
    // "0274", then "." and the integer part "0": "0.0274".
    for (int k = 0; k < scale; ++k, v /= 10)
        *--p = char('0' + v % 10);
    if (scale > 0)
        *--p = '.';
    // A do-loop, so that zero still yields one digit.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    const int n = int(end - p);
    // Left-pads with blanks to `width`. Precondition: the text, here at most 6 characters for the
    // amounts, must fit the width.
    std::memset(dst, ' ', size_t(width - n));
    std::memcpy(dst + width - n, p, size_t(n));
}

double FloorWrite(const QString &file, const Data &data, int rows)
{
    const double t = CpuMs();
    const QList<TDbfField> fields = Fields();
    // The 1 is the deletion-flag byte that starts every dBase record; the record loop writes it as
    // a blank.
    int recordLength = 1;
    for (const TDbfField &f : fields)
        recordLength += f.type == TDbfType::Character ? f.length
                        : f.type == TDbfType::Date    ? 8
                        : f.type == TDbfType::Logical ? 1
                                                      : f.length;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    // 32-byte header, one 32-byte descriptor per field (left zero here) and a terminator byte.
    // Only FloorRead reads this file, and it uses only the three counts stored at offsets 4, 8 and
    // 10.
    QByteArray header(32 + 32 * fields.size() + 1, '\0');
    header[0] = 0x03;
    qToLittleEndian<quint32>(quint32(rows), header.data() + 4);
    qToLittleEndian<quint16>(quint16(header.size()), header.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), header.data() + 10);
    header[header.size() - 1] = 0x0D;
    out.write(header);
    std::vector<char> rec(static_cast<size_t>(recordLength));
    for (int r = 0; r < rows; ++r) {
        char *p = rec.data();
        *p++ = ' ';
        PutNumber(p, 11, Data::sid(r), 0);
        p += 11;
        const QDate d = Data::born(r);
        int y = 0, m = 0, day = 0;
        d.getDate(&y, &m, &day);
        // snprintf also writes its terminating NUL at p[8]. PutNumber overwrites that byte next,
        // so this order must stay.
        std::snprintf(p, 9, "%04d%02d%02d", y, m, day);
        p += 8;
        PutNumber(p, 20, Data::paid(r).raw(), 4);
        p += 20;
        *p++ = Data::flag(r) ? 'T' : 'F';
        for (int i = 0; i < kTexts; ++i) {
            const QString &s = data.text(r, i);
            const qsizetype n = std::min<qsizetype>(s.size(), kTextLength);
            const QChar *c = s.constData();
            for (qsizetype k = 0; k < n; ++k)
                p[k] = c[k].unicode() < 0x100 ? char(c[k].unicode()) : '?';
            std::memset(p + n, ' ', size_t(kTextLength - n));
            p += kTextLength;
        }
        out.write(rec.data(), recordLength);
    }
    // End-of-file byte after the last record, as dBase files end.
    out.write("\x1A", 1);
    // commit() performs the atomic replacement. A failure returns -1, which main reports as a
    // failed run.
    if (!out.commit())
        return -1;
    return Ms(t);
}

// Parses blank-padded decimal text into an integer scaled by 10^scale. All blanks gives nullopt.
// "0.0274" with scale 4 gives 274. "12" with scale 4 has no point (decimals stays -1) and is
// multiplied four times, giving 120000.
std::optional<qint64> ParseScaled(const char *p, int n, int scale)
{
    while (n > 0 && *p == ' ')
        ++p, --n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    if (n == 0)
        return std::nullopt;
    bool negative = *p == '-';
    if (negative)
        ++p, --n;
    qint64 v = 0;
    int decimals = -1;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '.') {
            decimals = 0;
            continue;
        }
        v = v * 10 + (p[i] - '0');
        if (decimals >= 0)
            ++decimals;
    }
    for (int d = std::max(0, decimals); d < scale; ++d)
        v *= 10;
    return negative ? -v : v;
}

// Reads back the file of FloorWrite and folds every field into `check`, so each field is actually
// converted.
double FloorRead(const QString &file, qint64 *check)
{
    const double t = CpuMs();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    char head[32];
    in.read(head, 32);
    const int headerLength = qFromLittleEndian<quint16>(head + 8);
    const int recordLength = qFromLittleEndian<quint16>(head + 10);
    // Record count, header length and record length come from the header, as FloorWrite stored
    // them.
    const qint64 count = qFromLittleEndian<quint32>(head + 4);
    // Skips the descriptors; records start right after the header's terminator byte.
    in.seek(headerLength);
    std::vector<char> rec(static_cast<size_t>(recordLength));
    qint64 sum = 0;
    for (qint64 r = 0; r < count; ++r) {
        if (in.read(rec.data(), recordLength) != recordLength)
            return -1;
        // Skips the deletion-flag byte.
        const char *p = rec.data() + 1;
        sum += ParseScaled(p, 11, 0).value_or(0);
        p += 11;
        int y = 0, m = 0, d = 0;
        std::from_chars(p, p + 4, y);
        std::from_chars(p + 4, p + 6, m);
        std::from_chars(p + 6, p + 8, d);
        sum += QDate(y, m, d).day();
        p += 8;
        // Only the amount modulo 7 is summed, as in both dBase reads.
        sum += ParseScaled(p, 20, 4).value_or(0) % 7;
        p += 20;
        sum += *p++ == 'T';
        for (int i = 0; i < kTexts; ++i) {
            int n = kTextLength;
            // Trailing blanks are trimmed. The resulting text length equals the byte count, since
            // Latin-1 maps one byte to one character.
            while (n > 0 && p[n - 1] == ' ')
                --n;
            sum += QString::fromLatin1(p, n).size();
            p += kTextLength;
        }
    }
    *check = sum;
    return Ms(t);
}

// ---- dBase -----------------------------------------------------------------------------------

double DbfWrite(const QString &file, const Data &data, int rows)
{
    // Code page and language driver go into the file; setText receives the QString values of the
    // pool.
    const double t = CpuMs();
    TDbfWriteOptions options;
    options.codePage = 850;
    options.languageDriver = 0x10;
    TDbfWriter w;
    if (!w.create(file, Fields(), options))
        return -1;
    for (int r = 0; r < rows; ++r) {
        w.beginRecord();
        w.setNumber(0, Data::sid(r));
        w.setDate(1, Data::born(r));
        w.setMoney(2, Data::paid(r));
        w.setLogical(3, Data::flag(r));
        for (int i = 0; i < kTexts; ++i)
            w.setText(4 + i, data.text(r, i));
        w.postRecord();
    }
    // Fails the run also when fewer records than requested were posted.
    if (!w.finish() || w.recordsWritten() != rows)
        return -1;
    return Ms(t);
}

double DbfReadByIndex(const QString &file, qint64 *check)
{
    const double t = CpuMs();
    TDbfReader reader;
    if (!reader.open(file))
        return -1;
    // Indexes are resolved once, before the loop. Text fields are addressed as text0 + i, which
    // relies on Fields() listing Text0 to Text19 in order.
    const int sid = reader.fieldIndex(QStringLiteral("SID"));
    const int born = reader.fieldIndex(QStringLiteral("Gebdatum"));
    const int paid = reader.fieldIndex(QStringLiteral("LMAZahlung"));
    const int flag = reader.fieldIndex(QStringLiteral("LMABezahlt"));
    const int text0 = reader.fieldIndex(QStringLiteral("Text0"));
    qint64 sum = 0;
    while (reader.next()) {
        sum += reader.integer(sid).value_or(0);
        // An empty date counts 0, since an invalid QDate has day() 0.
        sum += reader.date(born).value_or(QDate()).day();
        sum += reader.money(paid).value_or(Money()).raw() % 7;
        sum += reader.logical(flag).value_or(false);
        for (int i = 0; i < kTexts; ++i)
            sum += reader.text(text0 + i).size();
    }
    *check = sum;
    // next() returning false at a point other than the end of the file counts as a failure.
    return reader.atEnd() ? Ms(t) : -1;
}

double DbfReadByName(const QString &file, qint64 *check)
{
    // Static, so the texts are built once and not inside the timed part; each call still resolves
    // the names.
    static const QString names[kTexts] = {
        QStringLiteral("Text0"),  QStringLiteral("Text1"),  QStringLiteral("Text2"),
        QStringLiteral("Text3"),  QStringLiteral("Text4"),  QStringLiteral("Text5"),
        QStringLiteral("Text6"),  QStringLiteral("Text7"),  QStringLiteral("Text8"),
        QStringLiteral("Text9"),  QStringLiteral("Text10"), QStringLiteral("Text11"),
        QStringLiteral("Text12"), QStringLiteral("Text13"), QStringLiteral("Text14"),
        QStringLiteral("Text15"), QStringLiteral("Text16"), QStringLiteral("Text17"),
        QStringLiteral("Text18"), QStringLiteral("Text19")};
    const double t = CpuMs();
    TDbfReader reader;
    if (!reader.open(file))
        return -1;
    qint64 sum = 0;
    while (reader.next()) {
        sum += reader.integer(QStringLiteral("SID")).value_or(0);
        // Names are written in mixed case on purpose. If lookups did not ignore case, these fields
        // would give their defaults and main's c2 != c3 check would fail the run.
        sum += reader.date(QStringLiteral("gebdatum")).value_or(QDate()).day();
        sum += reader.money(QStringLiteral("LMAZahlung")).value_or(Money()).raw() % 7;
        sum += reader.logical(QStringLiteral("LMABEZAHLT")).value_or(false);
        for (const QString &n : names)
            sum += reader.text(n).size();
    }
    *check = sum;
    return reader.atEnd() ? Ms(t) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int baseRows = std::max(1, ArgValue(argc, argv, "--rows", "50000").toInt());
    const int repeat = std::max(1, ArgValue(argc, argv, "--repeat", "3").toInt());
    const QList<double> factors = FactorsFromArgs(argc, argv);
    QTemporaryDir dir;
    const QString floorFile = dir.filePath(QStringLiteral("floor.dbf"));
    const QString dbfFile = dir.filePath(QStringLiteral("schueler.dbf"));
    // Built once and shared by both writers, outside the timing.
    const Data data;

    // One printed line: medians of floor write, dBase write, floor read, dBase read by position
    // and by name.
    struct Line
    {
        double factor;
        int rows;
        double fw, dw, fr, di, dn;
    };
    std::vector<Line> lines;
    std::printf("%6s %8s | %8s %8s %5s | %8s %8s %5s %8s %5s\n", "factor", "rows", "floor w", "dBase w",
                "ratio", "floor r", "by pos", "ratio", "by name", "ratio");
    for (double factor : factors) {
        // At least one row. For example, 50000 × 0.25 gives 12500 rows.
        const int rows = std::max(1, int(std::lround(baseRows * factor)));
        std::vector<double> fw, dw, fr, di, dn;
        // Each round writes both files anew and reads them straight back, so every read sees the
        // file of the same round.
        for (int k = 0; k < repeat; ++k) {
            // interleaved, so that a busy machine hits both alike
            fw.push_back(FloorWrite(floorFile, data, rows));
            dw.push_back(DbfWrite(dbfFile, data, rows));
            qint64 c1 = 0, c2 = 0, c3 = 0;
            fr.push_back(FloorRead(floorFile, &c1));
            di.push_back(DbfReadByIndex(dbfFile, &c2));
            dn.push_back(DbfReadByName(dbfFile, &c3));
            // A -1 from any step, or the two dBase reads disagreeing, ends the program with exit
            // code 1.
            if (fw.back() < 0 || dw.back() < 0 || fr.back() < 0 || di.back() < 0 || dn.back() < 0 ||
                c2 != c3) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
        }
        const Line l{factor, rows, Median(fw), Median(dw), Median(fr), Median(di), Median(dn)};
        std::printf("%6.2f %8d | %8.1f %8.1f %5.2f | %8.1f %8.1f %5.2f %8.1f %5.2f\n", l.factor, l.rows, l.fw,
                    l.dw, l.dw / l.fw, l.fr, l.di, l.di / l.fr, l.dn, l.dn / l.fr);
        std::fflush(stdout);
        lines.push_back(l);
    }
    std::printf("\nprocessor ms; ratio = dBase time over the plain file's (1.00: as fast as the floor)\n");
    // The first factor is the baseline for the growth figures.
    const Line &b = lines.front();
    std::printf(
        "\ngrowth of the cost per row against factor %.2f: floor write, dBase write, floor read, dBase read "
        "by position, by name\n",
        b.factor);
    for (const Line &l : lines) {
        // Scales a line's time to the baseline's row count. With a baseline of 12500 rows at 10 ms
        // and 50000 rows at 44 ms: k = 0.25, and 44 × 0.25 / 10 = 1.10, so each row costs 10%
        // more.
        const double k = double(b.rows) / l.rows;
        std::printf("  factor %5.2f (x%5.2f rows): x%4.2f x%4.2f x%4.2f x%4.2f x%4.2f\n", l.factor,
                    double(l.rows) / b.rows, l.fw * k / b.fw, l.dw * k / b.dw, l.fr * k / b.fr,
                    l.di * k / b.di, l.dn * k / b.dn);
    }
    std::printf("ratio dBase / plain file (write, read by position, read by name):");
    // For each factor: the factor, then the write, by-position and by-name ratios.
    for (const Line &l : lines)
        std::printf(" %.2fx %.2f %.2f %.2f", l.factor, l.dw / l.fw, l.di / l.fr, l.dn / l.fr);
    std::printf("\n");
    return 0;
}
