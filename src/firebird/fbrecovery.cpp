#include "firebird/fbrecovery.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "pagejournal/pagejournal.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>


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

bool FbWriterEndedWithoutClosing(const QString &file)
{
    return kx_pagejournal_left(QFile::encodeName(file).constData()) == 1;
}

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

QList<QPair<QString, QString>> CorruptIndexesIn(const QStringList &validationLines)
{
    static const QRegularExpression relation(QStringLiteral("\\bRelation\\s\\d+\\s\\(([^)]+)\\)"));
    static const QRegularExpression index(QStringLiteral("\\bIndex\\s(\\d+)\\s\\(([^)]+)\\)"));
    static const QRegularExpression corrupt(QStringLiteral("\\bError:\\sIndex\\s(\\d+)\\sis\\scorrupt"));
    QList<QPair<QString, QString>> found;
    QString table;
    QHash<QString, QString> names; // index number -> name, of the current table
    for (const QString &line : validationLines) {
        QRegularExpressionMatch m = relation.match(line);
        if (m.hasMatch()) {
            if (m.captured(1) != table)
                names.clear();
            table = m.captured(1).trimmed();
            continue;
        }
        m = corrupt.match(line);
        if (m.hasMatch()) {
            const QString name = names.value(m.captured(1));
            const QPair<QString, QString> entry(table, name);
            if (!table.isEmpty() && !name.isEmpty() && !found.contains(entry))
                found << entry;
            continue;
        }
        m = index.match(line);
        if (m.hasMatch())
            names.insert(m.captured(1), m.captured(2).trimmed());
    }
    return found;
}

QStringList FbMendCorruptIndexes(FbConnection &db, const QString &target)
{
    QStringList rebuilt;
    for (const auto &[table, index] : CorruptIndexesIn(FbServices().validateOnline(target))) {
        // the name is the engine's own, taken only when the school's catalogue has it for the table
        const bool known = db.selectValue(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$RELATION_NAME = :t AND "
                                                         "RDB$INDEX_NAME = :i"),
                                          {{QStringLiteral("t"), table}, {QStringLiteral("i"), index}})
                               .isValid();
        if (!known || index.contains(u'"'))
            continue;
        // on an active index (constraint indexes included) the engine builds it anew from the rows
        db.execute(QStringLiteral("ALTER INDEX \"%1\" ACTIVE").arg(index));
        rebuilt << index;
    }
    return rebuilt;
}

void FbSetCleanUpNotice(std::function<void(bool running)> notice)
{
    QMutexLocker lock(&g_noticeMutex);
    g_notice = std::move(notice);
}

} // namespace kx::db
