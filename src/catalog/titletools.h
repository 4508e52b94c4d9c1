#pragma once
// The tools of the title data sheet without widgets: the fields "Titel kopieren" takes over,
// merging a title that was entered twice into the other one, and returning or retiring every
// lent copy of a title in one step.
//
// Merge and the bulk return move copies as the desks do: the copies first, then the titles are
// locked (SELECT ... WITH LOCK), the change and the recount of the titles run in one
// transaction (FbRunWithRetry: a desk booking one of these copies meanwhile makes it run again).
// Nothing is half done: a failure changes nothing.

#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace kx::db {
class FbConnection;
}

struct TQVMergeResult
{
    enum Outcome
    {
        Merged,
        SameTitle,   // the target is the title itself: refused, nothing changed
        NoSuchTitle, // the target does not exist: nothing changed
        Failed,      // nothing changed; error says why
    };
    Outcome outcome = Failed;
    int moved = 0;      // copies now under the target
    int orderLines = 0; // order lines now naming the target
    int preOrders = 0;  // pre-orders now naming the target (duplicates dropped)
    int logRows = 0;    // lending-log rows now naming the target
    std::optional<kx::db::FbError> error;
};

struct TQVReturnAllResult
{
    bool ok = false;
    int count = 0; // copies returned or retired
    std::optional<kx::db::FbError> error;
};

class TQVTitleTools
{
public:
    // The 16 fields a copied title takes over, in this order.
    static QStringList CopiedFields();
    // The values the new title gets from the current one: every copied field, the purchase
    // price only when it is above 0.
    static QVariantMap CopiedValues(const QVariantMap &current);
    static QString CopyQuestionText(int tid);

    // The target number typed into the merge box: -1 when it is no number >= 0 (the merge then
    // ends without a word).
    static int MergeTarget(const QString &typed);
    // Moves every copy, order line, lending-log row and pre-order of oldTid to newTid (a
    // pre-order the pupil holds of both for a school year is kept once) and deletes oldTid, then
    // recounts newTid; one transaction. Packages naming oldTid stay as they are (the done text
    // says so).
    static TQVMergeResult Merge(kx::db::FbConnection &db, int oldTid, int newTid);
    static QString MergePrompt(int oldTid);
    static QString MergeQuestionText(int oldTid, int newTid);
    static QString MergeDoneText(int oldTid, int newTid);

    // "Alle": every lent copy of the title is taken back (status "V", condition "B") or retired
    // for damage or loss (status "A", condition "S", today), without a borrower; no lending-log
    // row, no replacement claim, the copies' lending counts unchanged; then the title is
    // recounted. One transaction.
    static TQVReturnAllResult ReturnAllLent(kx::db::FbConnection &db, int tid, bool retire,
                                           const QDate &today = QDate::currentDate());
    static QString ReturnAllQuestionText(int tid);
    static QString ReturnAllButtons();
};
