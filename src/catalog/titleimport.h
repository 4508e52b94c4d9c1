#pragma once
// Titles brought in from outside: a reader turns a file (or a pasted table) into staging rows
// with its messages, writing nothing; the writer then takes the staging rows over into the
// title table in one transaction.
//
// Reading comes first and checks the whole file: a damaged file is refused with a German
// message and nothing is written. The writer matches each row with an existing title (by title
// text, or by title, ISBN field and edition, texts ignoring case and an empty ISBN or edition
// matching a missing one), updates it or inserts a new one; each row is one statement, which the
// engine undoes by itself when it fails, so a row that cannot be saved is left out (and named)
// while the others stay. Texts
// longer than their column are cut to it. A cancel in the wait window stops between two rows:
// the rows written so far are committed whole, the rest is not touched.

#include "firebird/fberror.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

// One title as read: the columns of Titel it sets (an invalid QVariant sets NULL); columns it
// does not name stay as they are on update and empty on insert.
struct TQVTitleStagingRow
{
    int source = 0; // record or row number where it came from (0-based)
    QVariantMap values;
};

// How far a run is; false stops it (between two rows).
using TQVImportProgress = std::function<bool(int done, int total, const QString &text)>;

// A reader of one kind of source.
class ITitleImportReader
{
public:
    virtual ~ITitleImportReader();
    // The file dialog's filter ("dBase IV (*.dbf)").
    virtual QString fileFilter() const = 0;
    // Whether the file looks like one this reader reads (without reading it whole).
    virtual bool canRead(const QString &path) const = 0;
    // Reads every row; false with the German reason in *messages when the source is refused
    // (nothing is to be written then). Remarks on single rows also go to *messages.
    virtual bool read(const QString &path, QList<TQVTitleStagingRow> *rows, QStringList *messages,
                      const TQVImportProgress &progress) = 0;
};

enum class TQVTitleMatch
{
    ByTitle,             // the first title with the same text (ignoring case)
    ByTitleIsbnEdition,  // title, ISBN field (Bestellnummer) and edition (Auflage)
};

struct TQVTitleImportOptions
{
    TQVTitleMatch match = TQVTitleMatch::ByTitle;
    QVariantMap always;   // set on every row written (unless the row sets it itself)
    QVariantMap onInsert; // set on new titles only
    // A row without a title counts as unusable (dBase) or is passed over silently (table).
    bool countUntitled = true;
    // Lines of the protocol per row (title + " " + ISBN + ":" and what happened).
    bool protocol = false;
};

struct TQVTitleImportResult
{
    bool ok = false; // committed (also after a stop)
    bool stopped = false;
    int read = 0;
    int inserted = 0;
    int updated = 0;
    int unusable = 0;   // no title, or the row could not be saved
    int truncated = 0;  // texts cut to their column
    QStringList protocol;
    QList<int> titles;  // the titles written
    std::optional<kx::db::FbError> error; // !ok: why nothing was written
};

class TQVTitleImport
{
public:
    // Writes the rows in one transaction; see above.
    static TQVTitleImportResult Run(kx::db::FbConnection &db, const QList<TQVTitleStagingRow> &rows,
                                    const TQVTitleImportOptions &options, const TQVImportProgress &progress = {});
    // The key a title is matched by.
    static QString MatchKey(TQVTitleMatch match, const QVariant &titel, const QVariant &bestellnummer,
                            const QVariant &auflage);
};
