#pragma once
// The booking import without widgets: the reader for a file (by its extension, the readers of
// base/bookingreader.h and the budget program's SQLite booking file), and the take-over of
// staged rows into the account table.
//
// A take-over is one transaction: every row is written (or overwrites the booking it repeats)
// or none is. A row that cannot be booked (a pupil that does not exist, a statement the
// database refuses) stops it with the row's number; a cancel stops it between rows; both leave
// the account table as it was. The balances and paid marks of the pupils whose bookings the
// take-over wrote are set from their bookings in the same transaction.

#include "base/bookingreader.h"
#include "firebird/fberror.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kx::db {
class FbConnection;
}

// Every reader, in the order of the format list: budget file (".db"), XML, CSV/TXT, dBase.
std::vector<std::unique_ptr<IBookingReader>> BookingReaders();
// The reader for the file's extension; nullptr for any other extension.
std::unique_ptr<IBookingReader> BookingReaderFor(const QString &fileName);
// The reader of the budget program's booking file: an SQLite database opened without a key,
// table "Buchungen".
std::unique_ptr<IBookingReader> CreateSqliteBookingReader();

// The booking text of a staged row as it is booked: "*" becomes "Zahlungseingang" for an
// income and "Zahlungsausgang" otherwise.
QString ImportBookingText(const QString &text, const QString &ea);

// What one staged row is booked with (the preview's edits for a row taken singly).
struct TQVImportRow
{
    int index = -1; // position among the staged rows
    int rowNumber = 0; // the row's number as the preview shows it (from 1)
    const TQVStagedBooking *row = nullptr;
    QString person;
    QString buchungstext; // as typed; "*" is replaced
    QString kategorie;
};

struct TQVImportResult
{
    enum Outcome
    {
        Done,
        Cancelled, // stopped between rows: nothing booked
        Refused,   // a row cannot be booked: nothing booked; failedRow and message say which and why
        Failed,    // the database failed: nothing booked
    };
    Outcome outcome = Done;
    int taken = 0;       // rows booked
    int overwritten = 0; // of them, bookings that repeated one already there
    int skipped = 0;     // rows already taken over before (not booked again)
    QList<int> bookedIndexes; // staged rows booked (to be marked as taken over)
    QList<int> pupils;        // pupils whose balance and paid mark were written
    int failedRow = 0;   // the row's number
    QString message;
    std::optional<kx::db::FbError> error;
};

// Books the rows into Konto on the money account, in one transaction. Rows already taken
// over are skipped. A booking that repeats one in Konto (same kind, amount, date, pupil,
// receipt number and text, case ignored) overwrites it; a booking written by this run is never
// overwritten by another row of it. progress(done, total) after each row; false cancels.
TQVImportResult TakeOverBookings(kx::db::FbConnection &db, const QList<TQVImportRow> &rows, int konto,
                                 const QDate &periodStart,
                                 const std::function<bool(int done, int total)> &progress = {});
