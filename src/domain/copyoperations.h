#pragma once
// Retiring, deleting and recounting copies as plain operations on a connection: no questions,
// no messages, no tables refreshed. They return what happened, and their callers (the data
// module's routines, the desks, the bulk windows) decide what to show and which rows to read
// again.
//
// One routine serves one copy and many: ChangeCopies takes a selection (one copy, the copies
// of a title and/or a number range, or the worn-out copies) and a change (retire or delete).
// Every run is one transaction that also recounts the stock counters of the titles it touched
// (ANZ_Bestand: available and lent copies, ANZ_Ausleihe: lent copies), all or nothing. It runs
// through FbRunWithRetry: a conflict with another desk changing the same copies or titles runs
// it again; inside a caller's open transaction it runs once within it.

#include "firebird/fberror.h"
#include "firebird/fbretry.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

// Which copies a change is about.
struct TQVCopySelection
{
    enum Kind
    {
        OneCopy,    // copyID, whatever its status (the result tells why nothing changed)
        TitleRange, // title (>= 0) and/or number range (from >= 0, up to the larger bound);
                    // both -1: every copy
        WornOut,    // copies lent maxLendings times or more
        Retired,    // retired copies that no pupil holds (no open replacement claim), of every title
    };
    Kind kind = OneCopy;
    int copyID = -1;
    int titleID = -1;
    int from = -1;
    int to = -1;
    int maxLendings = 0;

    static TQVCopySelection Copy(int copyID);
    static TQVCopySelection Range(int titleID, int from, int to);
    static TQVCopySelection WornOutAfter(int maxLendings);
    static TQVCopySelection RetiredFree();
};

// What happens to the selected copies.
struct TQVCopyChange
{
    enum Kind
    {
        Retire, // status "A", the condition, Abgangsdatum = date (invalid: today); without a
                // claim the borrower and the lending date are cleared. Many copies: only the
                // available ones ("V"); one copy: available, or lent with a claim (a lent copy
                // without a claim is refused: it is taken back at the return desk first).
        Delete, // the copies that are not lent and that no pupil holds (a retired copy with a
                // borrower stands for an open replacement claim and stays)
    };
    Kind kind = Retire;
    QString condition;
    QDate date;
    bool claim = false; // one lent copy keeps its borrower: a replacement claim

    static TQVCopyChange RetireAs(const QString &condition, const QDate &date = QDate(), bool claim = false);
    static TQVCopyChange Remove();
};

struct TQVCopyResult
{
    enum Outcome
    {
        Done,             // count copies changed (0 when none matched)
        NoSuchCopy,       // one copy: there is none with that number
        AlreadyRetired,   // one copy: retired and held by nobody; nothing changed
        RetiredWithClaim, // one copy: retired and still held by a pupil; nothing changed
        Lent,             // one copy, retired without a claim: lent; nothing changed
        Failed,           // nothing changed; error says why
    };
    Outcome outcome = Failed;
    int count = 0;
    QList<int> copies;      // the copies changed (deleted ones included)
    QList<int> titles;      // the titles recounted
    bool allTitles = false; // every title was recounted (worn-out copies)
    bool stopped = false;   // many copies: the progress asked to stop; the copies done are kept
    int total = 0;          // many copies: the copies selected
    std::optional<kx::db::FbError> error;
    kx::db::FbRetryStats stats;

    bool done() const { return outcome == Done; }
};

// Runs at the end of a run that changed copies, before its commit, inside its transaction
// (e.g. to read the changed rows for the tables that show them); an error it throws undoes
// the run. It runs again when the run is run again.
using TQVBeforeCommit = std::function<void(const TQVCopyResult &result)>;

// How far a change of many copies is (done of total), called before the first block of copies
// and after each; false stops it between two blocks: the copies changed so far are kept (and
// their titles recounted), the rest stays as it was.
using TQVCopyProgress = std::function<bool(int done, int total)>;

// The copies of a change of many are changed in blocks of this many (by ascending number).
inline constexpr int kCopyBlockSize = 1000;

// The change, in one transaction with the recount of the touched titles (worn-out copies: of
// every title). Errors come back as Failed, never thrown.
TQVCopyResult ChangeCopies(kx::db::FbConnection &db, const TQVCopySelection &selection,
                           const TQVCopyChange &change, const TQVBeforeCommit &beforeCommit = {},
                           const TQVCopyProgress &progress = {});

struct TQVRecountResult
{
    bool ok = false;
    std::optional<kx::db::FbError> error;
};

// Recounts the stock counters of these titles (nullptr: of every title) in one transaction
// that locks them first (FbRunWithRetry; inside a caller's transaction: within it).
TQVRecountResult RecountTitleStock(kx::db::FbConnection &db, const QList<int> *titles,
                                   const std::function<void()> &beforeCommit = {});

// The recount itself inside a caller's transaction: RecountTitleCounters
// (domain/lending/lendingbookings.h, shared with the desks' bookings).
