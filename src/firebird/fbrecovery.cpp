#include "firebird/fbrecovery.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QMutex>

namespace kx::db {

namespace {

QMutex g_noticeMutex;
std::function<void(bool)> g_notice;

void tell(bool running)
{
    std::function<void(bool)> notice;
    {
        QMutexLocker lock(&g_noticeMutex);
        notice = g_notice;
    }
    if (notice)
        notice(running);
}

} // namespace

bool FbDeadTransactionsLeft(FbConnection &db)
{
    // The engine keeps the oldest interesting transaction one below the oldest active while every
    // older transaction is committed. A dead transaction just below the first one started here
    // would look the same, so one transaction is committed first: then it is the one just below.
    {
        FbTransaction first(db, FbIsolation::ReadCommittedReadOnly);
        first.commit();
    }
    FbTransaction reading(db, FbIsolation::ReadCommittedReadOnly);
    FbQuery q(db, QStringLiteral("SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE FROM MON$DATABASE"));
    q.open();
    const bool dead = !q.eof() && q.field(0).asInt64() < q.field(1).asInt64() - 1;

    q.close();
    reading.commit();
    return dead;
}

void FbCleanUpDeadTransactions(const QString &target)
{
    tell(true);
    struct Told
    {
        ~Told() { tell(false); }
    } told;
    // Corrects the pointer pages (the validation needs the file to itself); its findings of damage
    // are the repair's business, not the opening's.
    try {
        FbServices().validate(target);
    } catch (const FbError &e) {
        // it ran to its end and found damage (a killed process's index entries removed before
        // their rows): the sweep below finishes what it began
        if (!FbServices::isValidationFinding(e))
            throw;
    }
    try {
        FbServices().sweep(target);
    } catch (const FbError &) {
        // the dead versions stay invisible without it; the next opening sweeps again
    }
}

void FbSetCleanUpNotice(std::function<void(bool running)> notice)
{
    QMutexLocker lock(&g_noticeMutex);
    g_notice = std::move(notice);
}

} // namespace kx::db
