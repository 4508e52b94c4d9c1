/*
 * Reads booking files of other programs into staged rows and writes chosen rows into the fee
 * account. Each file kind is an IBookingReader, and BookingReaderFor hands out the first reader
 * whose canRead accepts the file name. The SQLite reader here maps the Buchungen table's columns
 * by name, converts each row's values and drops rows without amount or EMPFName. TakeOverBookings
 * then writes the chosen rows in one FbRunWithRetry run: each row overwrites a matching booking or
 * becomes a new one, and each touched pupil's balance is recounted at the end. A cancel, a refused
 * row or a database error ends the run and comes back as the result's outcome.
 */
#include "domain/accounts/bookingimport.h"

#include "base/qvdate.h"
#include "domain/accounts/accountbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <algorithm>

using namespace kx::db;

namespace {

// ---------------------------------------------------------------------------------------------
// The budget program's booking file

class SqliteReader : public IBookingReader
{
public:
    QString fileFilter() const override { return QStringLiteral("QVS Buchungsdatei (*.db)"); }
    // Checks only the suffix, not the content, and ignores case: "x.DB" is accepted.
    bool canRead(const QString &fileName) const override
    {
        return QFileInfo(fileName).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
    }
    TQVBookingReadResult read(const QString &fileName, const TQVReadProgress &progress) override;
};

// Owns the SQLite connection and the current statement. The destructor finalizes the statement
// before closing the connection, so every early return in read releases both.
class Db
{
public:
    ~Db()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        if (db)
            sqlite3_close_v2(db);
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
};

QString columnText(sqlite3_stmt *s, int col)
{
    // A column index of -1 marks a column the file lacks; it and SQL NULL both give an empty
    // string.
    if (col < 0 || sqlite3_column_type(s, col) == SQLITE_NULL)
        return QString();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    // The byte count is asked for after sqlite3_column_text, so it measures the UTF-8 text just
    // read.
    return QString::fromUtf8(text, sqlite3_column_bytes(s, col));
}

Money columnMoney(sqlite3_stmt *s, int col)
{
    if (col < 0)
        return Money();
    // Each storage class is converted on its own; NULL and blobs give 0.
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return Money::fromUnits(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        // Floats are written with four decimals, 12.5 as "12.5000", and parsed as plain text; a
        // failed parse gives 0.
        return Money::parsePlain(QString::number(sqlite3_column_double(s, col), 'f', 4)).value_or(Money());
    case SQLITE_TEXT: {
        const QString t = columnText(s, col).trimmed();
        // Text tries the plain form first and the general parser second; text that neither accepts
        // gives 0.
        if (std::optional<Money> m = Money::parsePlain(t))
            return *m;
        return Money::parse(t).value_or(Money());
    }
    default:
        return Money();
    }
}

QDate columnDate(sqlite3_stmt *s, int col)
{
    if (col < 0)
        return QDate();
    const int type = sqlite3_column_type(s, col);
    // Numeric dates are read by range, Julian days first, so the second branch only sees values
    // below 2000000. A Julian value is rounded, so 2460000.3 becomes day 2460000, while serial
    // days are truncated.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(s, col);
        if (d >= 2000000.0 && d < 6000000.0) // a Julian day number
            return QDate::fromJulianDay(qint64(d + 0.5));
        if (d >= 1.0 && d < 3000000.0) // days since 30.12.1899
            return QDate(1899, 12, 30).addDays(qint64(d));
        // Numbers outside both ranges, 0 and negatives included, give no date.
        return QDate();
    }
    QString t = columnText(s, col).trimmed();
    // Text with a time part is cut to its first ten characters before TextToDate reads it.
    if (t.size() > 10 && t.at(4) == u'-' && t.at(10) == u' ')
        t.truncate(10); // "yyyy-mm-dd hh:nn:ss"
    const QDate date = TextToDate(t);
    // A date that IsDateSet rejects is returned as an invalid QDate.
    return IsDateSet(date) ? date : QDate();
}

TQVBookingReadResult SqliteReader::read(const QString &fileName, const TQVReadProgress &progress)
{
    TQVBookingReadResult result;
    const QString shown = QFileInfo(fileName).fileName();
    // Declared before any early return, so the connection and statement are released on every
    // exit.
    Db d;
    const QByteArray path = QFile::encodeName(fileName);
    // The count query on sqlite_master checks that the opened file can really be read; a missing,
    // unopenable or unreadable file gets the same message.
    if (!QFileInfo::exists(fileName) ||
        sqlite3_open_v2(path.constData(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(d.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        result.error = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden. Es ist keine unverschlüsselte "
                                      "QVS Buchungsdatei.")
                           .arg(shown);
        return result;
    }
    // the columns of the table, by name without regard to case
    QHash<QString, QString> columns; // upper case -> as stored
    if (sqlite3_prepare_v2(d.db, "PRAGMA table_info(Buchungen)", -1, &d.stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(d.stmt) == SQLITE_ROW) {
            const QString name = columnText(d.stmt, 1);
            columns.insert(name.toUpper(), name);
        }
    }
    // Finalized by hand and set to null, so that Db's destructor does not finalize it again and
    // the member can take the next statement.
    sqlite3_finalize(d.stmt);
    d.stmt = nullptr;
    if (columns.isEmpty()) {
        result.error = QStringLiteral("Die Datei \"%1\" enthält keine Tabelle \"Buchungen\".").arg(shown);
        return result;
    }
    // Each required column must exist, or the whole file is refused with the first missing one
    // named; optional columns are selected only when present.
    static const char *const required[] = {"EMPFName", "Buchungstext", "BuchungsNr", "EA", "Betrag", "BuchungsDatum"};
    static const char *const optional[] = {"ID",       "Vorgang",      "Art",         "Bemerkung", "Sachkonto", "Unterkonto",
                                           "Geldkonto", "Kostenstelle", "BelegNr", "BelegDatum", "VWNr"};
    QStringList select;
    QHash<QString, int> at; // program name -> column of the statement
    for (const char *name : required) {
        const QString n = QString::fromLatin1(name);
        if (!columns.contains(n.toUpper())) {
            result.error = QStringLiteral("In der Tabelle \"Buchungen\" der Datei \"%1\" fehlt die Spalte \"%2\".")
                               .arg(shown, n);
            return result;
        }
        // The position in the SELECT list is stored under the program's spelling, while the file's
        // own spelling goes into the statement.
        at.insert(n, int(select.size()));
        select << columns.value(n.toUpper());
    }
    for (const char *name : optional) {
        const QString n = QString::fromLatin1(name);
        if (columns.contains(n.toUpper())) {
            at.insert(n, int(select.size()));
            select << columns.value(n.toUpper());
        }
    }
    // the names come from the file's own table description, quoted as identifiers
    QString sql = QStringLiteral("SELECT ");
    for (int i = 0; i < select.size(); ++i) {
        QString q = select.at(i);
        // Embedded quotes are doubled, so a column named a"b is selected as "a""b".
        q.replace(u'"', QStringLiteral("\"\""));
        sql += (i ? QStringLiteral(", \"") : QStringLiteral("\"")) + q + u'"';
    }
    sql += QStringLiteral(" FROM Buchungen");
    qint64 total = 0;
    {
        // The total only feeds progress; when counting fails it stays 0.
        sqlite3_stmt *count = nullptr;
        if (sqlite3_prepare_v2(d.db, "SELECT count(*) FROM Buchungen", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            total = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    const QByteArray sqlUtf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(d.db, sqlUtf8.constData(), -1, &d.stmt, nullptr) != SQLITE_OK) {
        result.error = QStringLiteral("Die Tabelle \"Buchungen\" der Datei \"%1\" kann nicht gelesen werden (%2).")
                           .arg(shown, QString::fromUtf8(sqlite3_errmsg(d.db)));
        return result;
    }
    // Optional columns that were not selected give -1, which the column helpers turn into empty
    // values.
    auto col = [&at](const char *name) { return at.value(QString::fromLatin1(name), -1); };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(d.stmt)) == SQLITE_ROW) {
        // Counted before the drop test, so sourceRows and each staged row's sourceRow follow the
        // file's row order even when rows are dropped.
        ++result.sourceRows;
        // Progress gets the rows read so far and the total. False stops reading and marks the
        // result cancelled; the rows staged so far stay in it.
        if (progress && !progress(result.sourceRows, total)) {
            result.cancelled = true;
            return result;
        }
        sqlite3_stmt *s = d.stmt;
        TQVStagedBooking b;
        b.sourceRow = result.sourceRows;
        b.eName = columnText(s, col("EMPFName")).trimmed();
        b.betrag = columnMoney(s, col("Betrag"));
        // Rows with a zero amount or an empty EMPFName are not staged.
        if (b.betrag.isZero() || b.eName.isEmpty())
            continue;
        // Without an ID column the source ID is 0.
        b.idQuelle = col("ID") >= 0 ? int(sqlite3_column_int64(s, col("ID"))) : 0;
        b.vorgang = columnText(s, col("Vorgang"));
        b.art = columnText(s, col("Art"));
        b.buchungsNr = columnText(s, col("BuchungsNr"));
        b.buchungstext = columnText(s, col("Buchungstext"));
        b.bemerkung = columnText(s, col("Bemerkung"));
        // The kind is trimmed and upper-cased; any value other than E or A goes to KindFromSign
        // together with the amount.
        b.ea = columnText(s, col("EA")).trimmed().toUpper();
        if (b.ea != QLatin1String("E") && b.ea != QLatin1String("A"))
            KindFromSign(b.ea, b.betrag);
        b.sachkonto = columnText(s, col("Sachkonto"));
        b.unterkonto = columnText(s, col("Unterkonto"));
        b.geldkonto = columnText(s, col("Geldkonto"));
        b.kostenstelle = columnText(s, col("Kostenstelle"));
        b.belegNr = columnText(s, col("BelegNr"));
        b.datum = columnDate(s, col("BuchungsDatum"));
        b.belegdatum = columnDate(s, col("BelegDatum"));
        b.vwNr = columnText(s, col("VWNr"));
        b.fitWidths();
        result.rows << b;
    }
    // A step ending in anything but SQLITE_DONE names the row after the last one read; the rows
    // staged so far stay in the result along with the error.
    if (rc != SQLITE_DONE)
        result.error = QStringLiteral("Buchung %1 der Datei \"%2\" kann nicht gelesen werden (%3).")
                           .arg(result.sourceRows + 1)
                           .arg(shown, QString::fromUtf8(sqlite3_errmsg(d.db)));
    return result;
}

} // namespace

std::unique_ptr<IBookingReader> CreateSqliteBookingReader()
{
    return std::make_unique<SqliteReader>();
}

std::vector<std::unique_ptr<IBookingReader>> BookingReaders()
{
    std::vector<std::unique_ptr<IBookingReader>> readers;
    // The order decides which reader BookingReaderFor picks when more than one accepts a name.
    readers.push_back(CreateSqliteBookingReader());
    readers.push_back(CreateXmlBookingReader());
    readers.push_back(CreateCsvBookingReader());
    readers.push_back(CreateDbfBookingReader());
    return readers;
}

std::unique_ptr<IBookingReader> BookingReaderFor(const QString &fileName)
{
    // The vector is a temporary that lives through the loop: the accepting reader is moved out and
    // the others are destroyed. Returns nullptr when no reader accepts the name.
    for (std::unique_ptr<IBookingReader> &r : BookingReaders()) {
        if (r->canRead(fileName))
            return std::move(r);
    }
    return nullptr;
}

QString ImportBookingText(const QString &text, const QString &ea)
{
    // Only a text that is exactly "*" after trimming is replaced: kind E gives Zahlungseingang,
    // any other kind Zahlungsausgang.
    if (text.trimmed() != QLatin1String("*"))
        return text;
    return ea.trimmed().toUpper() == QLatin1String("E") ? QStringLiteral("Zahlungseingang")
                                                        : QStringLiteral("Zahlungsausgang");
}

namespace {

// Thrown inside the retry run to leave it; the catch blocks at the end of TakeOverBookings turn
// them into the Cancelled and Refused outcomes.
struct Cancelled
{
};
struct Refused
{
    // The import row number, reported back as failedRow.
    int row;
    QString message;
};

} // namespace

TQVImportResult TakeOverBookings(FbConnection &db, const QList<TQVImportRow> &rows, int konto,
                                 const QDate &periodStart, const std::function<bool(int, int)> &progress)
{
    TQVImportResult result;
    try {
        FbRunWithRetry(db, [&] {
            // A retry repeats the whole run, so counts and lists start empty each time.
            result = TQVImportResult();
            QSet<int> written; // bookings of this run: never overwritten by another row
            // Pupils recounted at the end: each written row's pupil and the pupil that an
            // overwritten booking had before.
            QSet<int> pupils;
            // Pupils already found to exist, so each is looked up only once per run.
            QSet<int> knownPupils;
            FbQuery find(db);
            // A booking matches on date, amount, kind, pupil, voucher number and text. The texts
            // and kind compare case-insensitively and NULL equals NULL, and the casts give the
            // parameters a type even when they are NULL. Lowest ID first.
            find.addSql(QStringLiteral("SELECT ID FROM Konto WHERE (Datum=:Datum) AND (Betrag=:Betrag)"));
            find.addSql(QStringLiteral("AND (UPPER(Art) IS NOT DISTINCT FROM UPPER(CAST(:Art AS VARCHAR(1))))"));
            find.addSql(QStringLiteral("AND (BenutzerID IS NOT DISTINCT FROM CAST(:BID AS INTEGER))"));
            find.addSql(QStringLiteral(
                "AND (UPPER(Belegnummer) IS NOT DISTINCT FROM UPPER(CAST(:Beleg AS VARCHAR(20))))"));
            find.addSql(QStringLiteral(
                "AND (UPPER(Buchungstext) IS NOT DISTINCT FROM UPPER(CAST(:Text AS VARCHAR(200))))"));
            find.addSql(QStringLiteral("ORDER BY ID"));
            FbQuery ins(db);
            ins.addSql(QStringLiteral("INSERT INTO Konto (Konto, Datum, Belegnummer, Buchungstext, Art, Betrag,"
                                      " BenutzerID, Person, Kategorie)"));
            ins.addSql(QStringLiteral("VALUES (:Konto, :Datum, :Beleg, :Text, :Art, :Betrag, :BID, :Person,"
                                      " :Kategorie) RETURNING ID"));
            FbQuery upd(db);
            upd.addSql(QStringLiteral("UPDATE Konto SET Konto=:Konto, Datum=:Datum, Belegnummer=:Beleg,"
                                      " Buchungstext=:Text, Art=:Art, Betrag=:Betrag, BenutzerID=:BID,"
                                      " Person=:Person, Kategorie=:Kategorie"));
            upd.addSql(QStringLiteral("WHERE ID=:ID RETURNING OLD.BenutzerID"));

            int done = 0;
            for (const TQVImportRow &r : rows) {
                // Asked before each row with the number of rows done; false throws Cancelled,
                // which abandons the whole run.
                if (progress && !progress(done, int(rows.size())))
                    throw Cancelled{};
                ++done;
                const TQVStagedBooking &s = *r.row;
                // Rows already marked imported are counted as skipped and not written.
                if (s.imported) {
                    ++result.skipped;
                    continue;
                }
                const int pupil = s.benutzerID > 0 ? s.benutzerID : -1;
                if (pupil > 0 && !knownPupils.contains(pupil)) {
                    // A missing pupil refuses the whole import at this row.
                    if (!PupilExists(db, pupil))
                        throw Refused{r.rowNumber, QStringLiteral("Schüler nicht vorhanden: Schüler SID %1 wurde nicht "
                                                                  "gefunden.")
                                                       .arg(pupil)};
                    knownPupils.insert(pupil);
                }
                if (!IsDateSet(s.datum))
                    throw Refused{r.rowNumber, QStringLiteral("Die Buchung hat kein Datum.")};
                // Text, voucher and kind are prepared the same way for the lookup and for the
                // write, so a row an earlier import wrote is found again and overwritten rather
                // than doubled.
                const QString text = ImportBookingText(r.buchungstext, s.ea).trimmed().left(200);
                const QString beleg = s.belegNr.trimmed().left(20);
                const QString art = s.ea.trimmed().toUpper().left(1);
                const QVariant bid = pupil > 0 ? QVariant(pupil) : QVariant();
                find.setParam(QStringLiteral("Datum"), s.datum);
                find.setMoney(QStringLiteral("Betrag"), s.betrag);
                find.setParam(QStringLiteral("Art"), art);
                find.setParam(QStringLiteral("BID"), bid);
                find.setParam(QStringLiteral("Beleg"), beleg);
                find.setParam(QStringLiteral("Text"), text);
                find.open();
                int existing = -1;
                // IDs written earlier in this run are passed over: two identical rows with one
                // matching booking overwrite it once and insert the second.
                for (; !find.eof(); find.next()) {
                    const int id = find.field(0).asInt();
                    if (!written.contains(id)) {
                        existing = id;
                        break;
                    }
                }
                find.close();
                FbQuery &q = existing >= 0 ? upd : ins;
                // A negative account index is stored as NULL.
                q.setParam(QStringLiteral("Konto"), konto >= 0 ? QVariant(konto) : QVariant());
                q.setParam(QStringLiteral("Datum"), s.datum);
                q.setParam(QStringLiteral("Beleg"), beleg);
                q.setParam(QStringLiteral("Text"), text);
                q.setParam(QStringLiteral("Art"), art);
                q.setMoney(QStringLiteral("Betrag"), s.betrag);
                q.setParam(QStringLiteral("BID"), bid);
                q.setParam(QStringLiteral("Person"), r.person.trimmed().left(100));
                q.setParam(QStringLiteral("Kategorie"), r.kategorie.trimmed().left(20));
                int id = existing;
                try {
                    if (existing >= 0) {
                        q.setParam(QStringLiteral("ID"), existing);
                        q.exec();
                        // The pupil the booking had before is recounted too, since that pupil may
                        // have lost this booking.
                        if (!q.field(0).isNull() && q.field(0).asInt() > 0)
                            pupils.insert(q.field(0).asInt()); // the pupil the booking had before
                        ++result.overwritten;
                    } else {
                        q.exec();
                        id = q.field(0).asInt();
                    }
                } catch (const FbError &e) {
                    // a value the table cannot take is the row's fault; anything else the database's
                    switch (e.kind()) {
                    case FbErrorKind::StringTruncation:
                    case FbErrorKind::NumericOverflow:
                    case FbErrorKind::DateOutOfRange:
                    case FbErrorKind::ConstraintViolation:
                    case FbErrorKind::InvalidValue:
                        throw Refused{r.rowNumber, FbErrorUserText(e)};
                    default:
                        // Rethrown unchanged: a conflict can make FbRunWithRetry run again, and
                        // whatever it lets through ends as Failed below.
                        throw;
                    }
                }
                // For an overwrite id is the existing ID, for an insert the returned one.
                written.insert(id);
                if (pupil > 0)
                    pupils.insert(pupil);
                // bookedIndexes collects the caller's indexes of the rows that were written.
                result.bookedIndexes << r.index;
                ++result.taken;
            }
            // Balances are recounted once per pupil after all rows, in ascending ID order, so the
            // row locks StorePupilBalance takes come in a fixed order.
            QList<int> sorted(pupils.begin(), pupils.end());
            std::sort(sorted.begin(), sorted.end());
            for (int pid : std::as_const(sorted))
                StorePupilBalance(db, pid, periodStart);
            result.pupils = sorted;
        });
    } catch (const Cancelled &) {
        // Each outcome starts from an empty result, so no counts of the abandoned run are
        // reported.
        result = TQVImportResult();
        result.outcome = TQVImportResult::Cancelled;
    } catch (const Refused &r) {
        result = TQVImportResult();
        result.outcome = TQVImportResult::Refused;
        result.failedRow = r.row;
        result.message = r.message;
    } catch (const FbError &e) {
        result = TQVImportResult();
        result.outcome = TQVImportResult::Failed;
        result.error = e;
    }
    return result;
}
