/*
 * Talks to the Firebird engine through its OO API alone: a Private holds the status wrapper, the
 * attachment and at most one open transaction, and every public call goes through them. attach
 * must come first. begin or beginWrite set the open transaction and commit clears it. fetchAll,
 * fetchNumber, execute and replay run inside that transaction when one is open, and otherwise
 * start, commit and drop one of their own. Engine errors arrive as FbException from the throwing
 * wrapper and leave as std::runtime_error with the engine's formatted text.
 */
#include "rawfloor.h"

#include "firebird/fbengine.h"
#include "firebird/fbstatementlog.h"

#include <firebird/Interface.h>

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QHash>

#include <cstring>
#include <stdexcept>
#include <vector>

using namespace Firebird;

// A null `tra` means no transaction is open; the statement methods test it to decide whether to
// start their own.
struct RawFloor::Private
{
    IStatus *status = nullptr;
    ThrowStatusWrapper *st = nullptr;
    IAttachment *att = nullptr;
    ITransaction *tra = nullptr;

    Private()
    {
        status = kx::db::FbEngine::master()->getStatus();
        // Every engine call below passes `st`, so an error status throws FbException instead of
        // being checked after each call.
        st = new ThrowStatusWrapper(status);
    }
    ~Private()
    {
        delete st;
        status->dispose();
    }

    [[noreturn]] void fail(const FbException &e)
    {
        char text[1024];
        kx::db::FbEngine::master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        throw std::runtime_error(text);
    }

    ITransaction *readTransaction()
    {
        // Read-only, read committed with record versions, no wait: a lock conflict fails at once
        // instead of waiting.
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_nowait};
        return att->startTransaction(st, sizeof tpb, tpb);
    }

    // Runs the statement; `row` gets each fetched message. Returns the number of rows.
    template <typename OnRow>
    int run(const QString &sql, OnRow onRow)
    {
        const QByteArray text = sql.toUtf8();
        ITransaction *own = nullptr;
        IStatement *stmt = nullptr;
        IResultSet *rs = nullptr;
        IMessageMetadata *meta = nullptr;
        int rows = 0;
        try {
            ITransaction *t = tra;
            if (!t)
                t = own = readTransaction();
            stmt = att->prepare(st, t, 0, text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            meta = stmt->getOutputMetadata(st);
            // One buffer sized to the output message is reused for every row; `onRow` gets the raw
            // message and finds columns through the metadata's offsets.
            std::vector<unsigned char> buffer(meta->getMessageLength(st));
            rs = stmt->openCursor(st, t, nullptr, nullptr, meta, 0);
            while (rs->fetchNext(st, buffer.data()) == IStatus::RESULT_OK) {
                onRow(meta, buffer.data());
                ++rows;
            }
            // Each handle is nulled right after it is closed or freed, so the catch below releases
            // only what is still held.
            rs->close(st);
            rs = nullptr;
            meta->release();
            meta = nullptr;
            stmt->free(st);
            stmt = nullptr;
            // Only a transaction this call started is committed; the caller's open one stays open.
            if (own)
                own->commit(st);
            own = nullptr;
        } catch (const FbException &e) {
            if (rs)
                rs->release();
            if (meta)
                meta->release();
            if (stmt)
                stmt->release();
            if (own)
                own->release();
            fail(e);
        }
        return rows;
    }
};

RawFloor::RawFloor() : p(std::make_unique<Private>()) {}

RawFloor::~RawFloor()
{
    detach();
}

// An earlier attachment is detached first, which rolls back its open transaction. The connection
// is made as SYSDBA with UTF8 and dialect 3, the file name encoded as Qt encodes names for the
// file system.
void RawFloor::attach(const QString &databaseFile)
{
    detach();
    try {
        IXpbBuilder *dpb = kx::db::FbEngine::master()->getUtilInterface()->getXpbBuilder(p->st, IXpbBuilder::DPB,
                                                                                         nullptr, 0);
        dpb->insertString(p->st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(p->st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(p->st, isc_dpb_sql_dialect, 3);
        const QByteArray name = QFile::encodeName(databaseFile);
        p->att = kx::db::FbEngine::provider()->attachDatabase(p->st, name.constData(), dpb->getBufferLength(p->st),
                                                              dpb->getBuffer(p->st));
        dpb->dispose();
    } catch (const FbException &e) {
        p->fail(e);
    }
}

// Rolls back whatever is still open. When the engine refuses, both handles are forgotten anyway
// and the error is swallowed, so the destructor does not throw and a later attach starts from
// nothing.
void RawFloor::detach()
{
    try {
        if (p->tra) {
            p->tra->rollback(p->st);
            p->tra = nullptr;
        }
        if (p->att) {
            p->att->detach(p->st);
            p->att = nullptr;
        }
    } catch (const FbException &) {
        p->tra = nullptr;
        p->att = nullptr;
    }
}

// Needs an attachment; the new transaction is the one the statement methods use until commit.
void RawFloor::begin()
{
    try {
        p->tra = p->readTransaction();
    } catch (const FbException &e) {
        p->fail(e);
    }
}

void RawFloor::beginWrite()
{
    // Read-write and waiting on locks, unlike begin, so a floor of bookings queues behind a
    // concurrent writer instead of failing.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_wait};
    try {
        p->tra = p->att->startTransaction(p->st, sizeof tpb, tpb);
    } catch (const FbException &e) {
        p->fail(e);
    }
}

void RawFloor::commit()
{
    // Nothing open means nothing to do. The handle is cleared even when the commit throws.
    if (!p->tra)
        return;
    try {
        p->tra->commit(p->st);
        p->tra = nullptr;
    } catch (const FbException &e) {
        p->tra = nullptr;
        p->fail(e);
    }
}

int RawFloor::fetchAll(const QString &sql)
{
    // An empty row handler: rows are still fetched into the buffer, only nothing is read from
    // them.
    return p->run(sql, [](IMessageMetadata *, const unsigned char *) {});
}

qint64 RawFloor::fetchNumber(const QString &sql)
{
    qint64 value = 0;
    bool first = true;
    // Only the first row is looked at; later rows are fetched but ignored. A NULL in the first
    // column leaves 0, as no row does.
    p->run(sql, [&](IMessageMetadata *meta, const unsigned char *row) {
        if (!first)
            return;
        first = false;
        const unsigned offset = meta->getOffset(p->st, 0);
        const unsigned nullOffset = meta->getNullOffset(p->st, 0);
        if (*reinterpret_cast<const short *>(row + nullOffset))
            return;
        // Masking the lowest bit drops the engine's nullable flag from the type code, so nullable
        // and non-null columns share a case. Only integer types and dates are read, a date as the
        // engine's day number; any other type gives 0, and a scaled NUMERIC gives its unscaled
        // integer.
        switch (meta->getType(p->st, 0) & ~1u) {
        case SQL_SHORT:
            value = *reinterpret_cast<const short *>(row + offset);
            break;
        case SQL_LONG:
        case SQL_TYPE_DATE:
            value = *reinterpret_cast<const int *>(row + offset);
            break;
        case SQL_INT64:
            std::memcpy(&value, row + offset, sizeof value);
            break;
        default:
            break;
        }
    });
    return value;
}

qint64 RawFloor::execute(const QString &sql)
{
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                        isc_tpb_wait};
    const QByteArray text = sql.toUtf8();
    ITransaction *t = nullptr;
    IStatement *stmt = nullptr;
    qint64 rows = 0;
    try {
        // With a transaction from begin or beginWrite the statement runs there and is not
        // committed here.
        ITransaction *run = p->tra;
        if (!run)
            run = t = p->att->startTransaction(p->st, sizeof tpb, tpb);
        stmt = p->att->prepare(p->st, run, 0, text.constData(), 3, 0);
        stmt->execute(p->st, run, nullptr, nullptr, nullptr, nullptr);
        rows = qint64(stmt->getAffectedRecords(p->st));
        stmt->free(p->st);
        stmt = nullptr;
        if (t)
            t->commit(p->st);
        t = nullptr;
    } catch (const FbException &e) {
        if (stmt)
            stmt->release();
        if (t)
            t->release();
        p->fail(e);
    }
    return rows;
}

QString RawFloor::withLiterals(const kx::db::FbLoggedStatement &statement)
{
    // Renders one bound value as SQL: NULL for a null variant, TRUE or FALSE, integers as they
    // are, doubles with 17 significant digits, dates and timestamps as typed literals to the
    // millisecond, anything else quoted with each quote doubled, so a'b becomes 'a''b'.
    const auto literal = [](const QVariant &v) -> QString {
        if (v.isNull())
            return QStringLiteral("NULL");
        switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QString::number(v.toLongLong());
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', 17);
        case QMetaType::QDate:
            return QStringLiteral("DATE '%1'").arg(v.toDate().toString(Qt::ISODate));
        case QMetaType::QDateTime:
            return QStringLiteral("TIMESTAMP '%1'")
                .arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        default:
            return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
        }
    };
    // "?" outside quoted strings and comments
    const QString &sql = statement.sql;
    QString out;
    out.reserve(sql.size() + 16 * statement.values.size());
    int param = 0;
    // Quoted strings, quoted identifiers and both kinds of comment are copied whole, so a '?'
    // inside them stays; an unclosed one runs to the end of the text. Every other '?' takes the
    // next value, and once the values run out a null one is used, written NULL. Example: A = ? AND
    // B = '?' with the single value 5 gives A = 5 AND B = '?'.
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        int stop = -1;
        if (c == u'\'' || c == u'"') {
            const int end = int(sql.indexOf(c, i + 1));
            stop = end < 0 ? int(sql.size()) : end + 1;
        } else if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            const int end = int(sql.indexOf(u'\n', i));
            stop = end < 0 ? int(sql.size()) : end;
        } else if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            const int end = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            stop = end < 0 ? int(sql.size()) : end + 2;
        }
        if (stop >= 0) {
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == u'?') {
            out += literal(statement.values.value(param++));
        } else {
            out += c;
        }
    }
    return out;
}

// Statements are keyed by their text with the literals in place, so only repeats with equal values
// share one preparation.
int RawFloor::replay(const QList<kx::db::FbLoggedStatement> &statements)
{
    ITransaction *own = nullptr;
    QHash<QString, IStatement *> prepared;
    IResultSet *rs = nullptr;
    int rows = 0;
    try {
        ITransaction *t = p->tra;
        if (!t)
            t = own = p->readTransaction();
        for (const kx::db::FbLoggedStatement &statement : statements) {
            const QString text = withLiterals(statement);
            IStatement *stmt = prepared.value(text);
            if (!stmt) {
                const QByteArray utf8 = text.toUtf8();
                stmt = p->att->prepare(p->st, t, 0, utf8.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
                prepared.insert(text, stmt);
            }
            if (!statement.cursor) {
                stmt->execute(p->st, t, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            IMessageMetadata *meta = stmt->getOutputMetadata(p->st);
            std::vector<unsigned char> buffer(meta->getMessageLength(p->st));
            try {
                rs = stmt->openCursor(p->st, t, nullptr, nullptr, meta, 0);
                // Stops at the number of rows the program fetched, or earlier when the cursor runs
                // dry, so a cursor the program left half-read costs the same here.
                for (int r = 0;
                     r < statement.rowsFetched && rs->fetchNext(p->st, buffer.data()) == IStatus::RESULT_OK; ++r)
                    ++rows;
                rs->close(p->st);
                rs = nullptr;
            } catch (const FbException &) {
                // The outer catch does not know this metadata, so it is released here; rs stays
                // set for the outer catch to release.
                meta->release();
                throw;
            }
            meta->release();
        }
        // Each statement leaves the hash as it is freed, so if a free throws, the catch below
        // releases only the ones not yet freed.
        for (auto it = prepared.begin(); it != prepared.end(); it = prepared.erase(it))
            it.value()->free(p->st);
        if (own)
            own->commit(p->st);
        own = nullptr;
    } catch (const FbException &e) {
        if (rs)
            rs->release();
        for (IStatement *s : std::as_const(prepared))
            s->release();
        if (own)
            own->release();
        p->fail(e);
    }
    return rows;
}
