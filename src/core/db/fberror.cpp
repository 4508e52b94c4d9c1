/*
 * Turns Firebird status vectors into FbError values with a coarse kind. fromStatus collects the
 * ISC codes and the SQLSTATE, formats the readable text through the client library's util
 * interface, and lets classify choose the kind from the codes. The constructor records the codes
 * and builds the what() text from FbErrorKindName. isLockError and isConnectionError group the
 * kinds into lock and connection families.
 */
#include "core/db/fberror.h"

#include "core/db/fbengine.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>

namespace kx::db {

// Every enumerator has a name. "?" is returned only for a value outside the enumeration.
const char *FbErrorKindName(FbErrorKind kind)
{
    switch (kind) {
    case FbErrorKind::Other:
        return "Other";
    case FbErrorKind::DuplicateKey:
        return "DuplicateKey";
    case FbErrorKind::RecordLocked:
        return "RecordLocked";
    case FbErrorKind::LockTimeout:
        return "LockTimeout";
    case FbErrorKind::ObjectInUse:
        return "ObjectInUse";
    case FbErrorKind::RecordChanged:
        return "RecordChanged";
    case FbErrorKind::LoginRefused:
        return "LoginRefused";
    case FbErrorKind::NoConnection:
        return "NoConnection";
    case FbErrorKind::ConnectionLost:
        return "ConnectionLost";
    case FbErrorKind::TooManyConnections:
        return "TooManyConnections";
    case FbErrorKind::IoError:
        return "IoError";
    case FbErrorKind::NotADatabase:
        return "NotADatabase";
    case FbErrorKind::ReadOnlyDatabase:
        return "ReadOnlyDatabase";
    case FbErrorKind::NoPermission:
        return "NoPermission";
    case FbErrorKind::StringTruncation:
        return "StringTruncation";
    case FbErrorKind::ConstraintViolation:
        return "ConstraintViolation";
    case FbErrorKind::InvalidValue:
        return "InvalidValue";
    case FbErrorKind::UnknownObject:
        return "UnknownObject";
    case FbErrorKind::SqlError:
        return "SqlError";
    case FbErrorKind::NotConnected:
        return "NotConnected";
    }
    return "?";
}

FbError::FbError(FbErrorKind kind, const QString &message, long gdsCode, QList<long> gdsCodes,
                 QString sqlState)
    : m_kind(kind), m_message(message), m_gdsCode(gdsCode), m_gdsCodes(std::move(gdsCodes)),
      m_sqlState(std::move(sqlState))
{
    // A single code given without a list becomes a one-element list, so callers can always inspect
    // the list.
    if (m_gdsCode != 0 && m_gdsCodes.isEmpty())
        m_gdsCodes.append(m_gdsCode);
    // Built once in the constructor. For example, kind IoError with message "x" gives "IoError:
    // x".
    m_what =
        QStringLiteral("%1: %2").arg(QString::fromLatin1(FbErrorKindName(m_kind)), m_message).toStdString();
}

FbErrorKind FbError::classify(const QList<long> &c)
{
    // The list is searched for each code, and the first group that matches decides the kind.
    auto has = [&c](long code) { return c.contains(code); };

    // The most specific meaning first: a status vector often carries a general code
    // ("I/O error", "deadlock") before the one that tells what happened.
    if (has(isc_obj_in_use))
        return FbErrorKind::ObjectInUse;
    if (has(isc_unique_key_violation) || has(isc_no_dup))
        return FbErrorKind::DuplicateKey;
    // Update conflicts and deadlocks are checked before the lock timeout, and the general lock
    // conflict after it. A vector with both isc_lock_timeout and isc_lock_conflict therefore gives
    // LockTimeout, while one with isc_deadlock and isc_lock_timeout gives RecordLocked.
    if (has(isc_update_conflict) || has(isc_deadlock) || has(isc_concurrent_transaction))
        return FbErrorKind::RecordLocked;
    if (has(isc_lock_timeout))
        return FbErrorKind::LockTimeout;
    if (has(isc_lock_conflict))
        return FbErrorKind::RecordLocked;
    if (has(isc_login) || has(isc_login_error) || has(isc_wirecrypt_incompatible) || has(isc_sec_context))
        return FbErrorKind::LoginRefused;
    if (has(isc_max_att_exceeded))
        return FbErrorKind::TooManyConnections;
    if (has(isc_net_read_err) || has(isc_net_write_err) || has(isc_lost_db_connection) ||
        has(isc_att_shutdown) || has(isc_conn_lost) || has(isc_shutdown))
        return FbErrorKind::ConnectionLost;
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_connect_listen_err) ||
        has(isc_net_lookup_err) || has(isc_unavailable))
        return FbErrorKind::NoConnection;
    if (has(isc_bad_db_format) || has(isc_wrong_ods) || has(isc_db_corrupt))
        return FbErrorKind::NotADatabase;
    if (has(isc_read_only_database))
        return FbErrorKind::ReadOnlyDatabase;
    if (has(isc_no_priv) || has(isc_conf_access_denied) || has(isc_read_only_trans))
        return FbErrorKind::NoPermission;
    if (has(isc_io_error) || has(isc_io_open_err) || has(isc_sys_request))
        return FbErrorKind::IoError;
    // Arithmetic exceptions are reported under the same kind as string truncation.
    if (has(isc_string_truncation) || has(isc_arith_except))
        return FbErrorKind::StringTruncation;
    if (has(isc_not_valid) || has(isc_check_constraint) || has(isc_foreign_key) || has(isc_primary_key_ref))
        return FbErrorKind::ConstraintViolation;
    if (has(isc_convert_error))
        return FbErrorKind::InvalidValue;
    if (has(isc_dsql_relation_err) || has(isc_dsql_field_err))
        return FbErrorKind::UnknownObject;
    if (has(isc_dsql_error) || has(isc_sqlerr) || has(isc_dsql_token_unk_err))
        return FbErrorKind::SqlError;
    // An empty code list also lands here.
    return FbErrorKind::Other;
}

FbError FbError::fromStatus(Firebird::IStatus *status, const QString &context)
{
    QList<long> codes;
    QString sqlState;
    const intptr_t *v = status->getErrors();
    // The vector is a sequence of tag/value pairs ending with isc_arg_end. Each pass reads two
    // entries, and every tag not handled below is treated as having exactly one value.
    while (v && *v != isc_arg_end) {
        const intptr_t arg = *v++;
        const intptr_t val = *v++;
        switch (arg) {
        case isc_arg_gds:
            // Zero codes carry no meaning and are skipped.
            if (val != 0)
                codes.append(long(val));
            break;
        case isc_arg_sql_state:
            // The value of this tag is a pointer to a C string.
            sqlState = QString::fromLatin1(reinterpret_cast<const char *>(val));
            break;
        case isc_arg_cstring:
            // counted string: length, then pointer
            ++v;
            break;
        default:
            break;
        }
    }

    // The text is formatted into a 4096-byte buffer. The returned length is clamped to the buffer
    // size so truncate never reaches past the data.
    QByteArray buf(4096, '\0');
    const unsigned len = FbEngine::util()->formatStatus(buf.data(), unsigned(buf.size()), status);
    buf.truncate(int(std::min<unsigned>(len, unsigned(buf.size()))));
    QString text = QString::fromUtf8(buf).trimmed();
    // Lines after the first come with a leading "-", which is dropped here, so "a\n-b" becomes
    // "a\nb".
    text.replace(QLatin1String("\n-"), QLatin1String("\n"));
    if (!context.isEmpty())
        text = context + QLatin1String(": ") + text;

    // The first code is the primary one. With no codes it is 0, and the constructor then adds
    // nothing to the list.
    const long primary = codes.isEmpty() ? 0 : codes.first();
    return FbError(classify(codes), text, primary, codes, sqlState);
}

bool FbError::isLockError() const
{
    // Lock family: record locked, lock timeout, object in use.
    return m_kind == FbErrorKind::RecordLocked || m_kind == FbErrorKind::LockTimeout ||
           m_kind == FbErrorKind::ObjectInUse;
}

bool FbError::isConnectionError() const
{
    // Connection family: no connection, lost connection, refused login, too many connections, not
    // connected.
    return m_kind == FbErrorKind::NoConnection || m_kind == FbErrorKind::ConnectionLost ||
           m_kind == FbErrorKind::LoginRefused || m_kind == FbErrorKind::TooManyConnections ||
           m_kind == FbErrorKind::NotConnected;
}

} // namespace kx::db
