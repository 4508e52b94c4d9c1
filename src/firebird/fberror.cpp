/*
 * Turns the client library's status vectors into FbError values and reads FbError values back as
 * German texts for the user. fromStatus walks the vector's argument pairs, collecting the error
 * codes, the SQL state, the file named by an I/O error and whether a system error number means a
 * full disk; it then has the client library (through FbEngine::util(), which configures the engine
 * on first use) format the text. classify maps the collected codes to one FbErrorKind, testing
 * groups in a fixed order so that the first match wins. FbErrorUserText, FbErrorDetailText,
 * FbErrorIsDamage and the is... members only read the kind, codes and message afterwards.
 */
#include "firebird/fberror.h"

#include "base/diskfull.h"
#include "firebird/fbengine.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kx::db {

// Gives the enumerator's own name as a static string; the constructor puts it in front of the
// message in what().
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
    case FbErrorKind::DiskFull:
        return "DiskFull";
    case FbErrorKind::NotADatabase:
        return "NotADatabase";
    case FbErrorKind::DatabaseDamaged:
        return "DatabaseDamaged";
    case FbErrorKind::ReadOnlyDatabase:
        return "ReadOnlyDatabase";
    case FbErrorKind::NoPermission:
        return "NoPermission";
    case FbErrorKind::StringTruncation:
        return "StringTruncation";
    case FbErrorKind::NumericOverflow:
        return "NumericOverflow";
    case FbErrorKind::DateOutOfRange:
        return "DateOutOfRange";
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
    // Reached only for a value that is none of the listed enumerators, such as an integer cast to
    // FbErrorKind.
    return "?";
}

FbError::FbError(FbErrorKind kind, const QString &message, long gdsCode, QList<long> gdsCodes,
                 QString sqlState)
    : m_kind(kind), m_message(message), m_gdsCode(gdsCode), m_gdsCodes(std::move(gdsCodes)),
      m_sqlState(std::move(sqlState))
{
    // A nonzero primary code given without a list becomes a one-element list, so gdsCodes(),
    // hasGdsCode() and isStaleStatement() see it too. A primary code of 0 leaves the list empty.
    if (m_gdsCode != 0 && m_gdsCodes.isEmpty())
        m_gdsCodes.append(m_gdsCode);
    // Built once here. For example, kind IoError with message "x" gives "IoError: x".
    m_what =
        QStringLiteral("%1: %2").arg(QString::fromLatin1(FbErrorKindName(m_kind)), m_message).toStdString();
}

// The groups are tested in order and the first match decides the kind; an empty list, or one that
// matches no group, gives Other.
FbErrorKind FbError::classify(const QList<long> &c)
{
    auto has = [&c](long code) { return c.contains(code); };

    // The most specific meaning first: a status vector often carries a general code
    // ("I/O error", "deadlock") before the one that tells what happened.
    if (has(isc_obj_in_use))
        return FbErrorKind::ObjectInUse;
    if (has(isc_unique_key_violation) || has(isc_no_dup))
        return FbErrorKind::DuplicateKey;
    // Tested before the timeout, so a vector carrying both isc_deadlock and isc_lock_timeout gives
    // RecordLocked, not LockTimeout.
    if (has(isc_update_conflict) || has(isc_deadlock) || has(isc_concurrent_transaction))
        return FbErrorKind::RecordLocked;
    if (has(isc_lock_timeout))
        return FbErrorKind::LockTimeout;
    // A bare lock conflict comes after the timeout test, so a vector carrying both
    // isc_lock_conflict and isc_lock_timeout gives LockTimeout.
    if (has(isc_lock_conflict))
        return FbErrorKind::RecordLocked;
    if (has(isc_login) || has(isc_login_error) || has(isc_wirecrypt_incompatible) || has(isc_sec_context))
        return FbErrorKind::LoginRefused;
    if (has(isc_max_att_exceeded))
        return FbErrorKind::TooManyConnections;
    // Tested before the connect failures below, so a vector with both isc_network_error and
    // isc_net_read_err counts as a connection lost, not as no connection.
    if (has(isc_net_read_err) || has(isc_net_write_err) || has(isc_lost_db_connection) ||
        has(isc_att_shutdown) || has(isc_conn_lost) || has(isc_shutdown))
        return FbErrorKind::ConnectionLost;
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_connect_listen_err) ||
        has(isc_net_lookup_err) || has(isc_unavailable) || has(isc_connect_reject))
        return FbErrorKind::NoConnection;
    // The engine's consistency check ("internal Firebird consistency check (cannot find record
    // fragment (248) ...)", later "can't continue after bugcheck") and a page of the wrong type:
    // the file is ours, but part of it cannot be read.
    if (has(isc_bug_check) || has(isc_page_type_err) || has(isc_badpagtyp))
        return FbErrorKind::DatabaseDamaged;
    // isc_db_corrupt lands here as NotADatabase; FbErrorIsDamage still counts it as damage.
    if (has(isc_bad_db_format) || has(isc_wrong_ods) || has(isc_db_corrupt))
        return FbErrorKind::NotADatabase;
    if (has(isc_read_only_database))
        return FbErrorKind::ReadOnlyDatabase;
    if (has(isc_no_priv) || has(isc_conf_access_denied) || has(isc_read_only_trans))
        return FbErrorKind::NoPermission;
    // For example, {isc_io_error} alone gives NotADatabase, but {isc_io_error, isc_io_open_err}
    // goes on to IoError below.
    if (has(isc_io_error) && !has(isc_sys_request)) {
        // An I/O error that names no failing system call (open, read, access, ...) is the
        // engine's own verdict on the file's contents: too short for a database header
        // (an empty or a foreign file).
        static const long osCodes[] = {isc_io_create_err, isc_io_open_err,   isc_io_close_err,
                                       isc_io_read_err,   isc_io_write_err,  isc_io_delete_err,
                                       isc_io_access_err, isc_io_32bit_exceeded_err};
        // The has lambda serves as the predicate: the branch is taken only when none of the listed
        // system-call codes is in the vector.
        if (std::none_of(std::begin(osCodes), std::end(osCodes), has))
            return FbErrorKind::NotADatabase;
    }
    // Every remaining I/O case, including an I/O error that names its system call.
    if (has(isc_io_error) || has(isc_io_open_err) || has(isc_sys_request))
        return FbErrorKind::IoError;
    if (has(isc_date_range_exceeded) || has(isc_datetime_range_exceeded))
        return FbErrorKind::DateOutOfRange;
    if (has(isc_string_truncation))
        return FbErrorKind::StringTruncation;
    if (has(isc_numeric_out_of_range) || has(isc_exception_integer_overflow) ||
        has(isc_exception_float_overflow) || has(isc_arith_except))
        return FbErrorKind::NumericOverflow;
    if (has(isc_not_valid) || has(isc_check_constraint) || has(isc_foreign_key) || has(isc_primary_key_ref))
        return FbErrorKind::ConstraintViolation;
    if (has(isc_convert_error))
        return FbErrorKind::InvalidValue;
    if (has(isc_dsql_relation_err) || has(isc_dsql_field_err))
        return FbErrorKind::UnknownObject;
    if (has(isc_dsql_error) || has(isc_sqlerr) || has(isc_dsql_token_unk_err))
        return FbErrorKind::SqlError;
    // Also the result for an empty code list.
    return FbErrorKind::Other;
}

FbError FbError::fromStatus(Firebird::IStatus *status, const QString &context)
{
    QList<long> codes;
    QString sqlState;
    QString file;
    bool diskFull = false;
    // The vector is a flat array of (kind, value) pairs ended by isc_arg_end; a null pointer
    // yields no codes and a kind of Other.
    const intptr_t *v = status->getErrors();
    while (v && *v != isc_arg_end) {
        // Each pass reads one pair; v advances by two slots.
        const intptr_t arg = *v++;
        const intptr_t val = *v++;
        switch (arg) {
        case isc_arg_gds:
            // Zero codes are dropped, so the primary code and classify see only real codes.
            if (val != 0)
                codes.append(long(val));
            break;
        case isc_arg_sql_state:
            // The value of this argument is a pointer to a NUL-terminated string.
            sqlState = QString::fromLatin1(reinterpret_cast<const char *>(val));
            break;
        case isc_arg_string:
            // an I/O error names the operation, then the file
            if (file.isEmpty() && codes.contains(isc_io_error)) {
                const QString s = QString::fromLocal8Bit(reinterpret_cast<const char *>(val));
                if (s.contains(QLatin1Char('/')))
                    file = s;
            }
            break;
        case isc_arg_cstring:
            // counted string: length, then pointer
            ++v;
            break;
        case isc_arg_unix:
            // Once any system error number counts as a full disk, the flag stays set.
            diskFull = diskFull || IsDiskFullError(int(val));
            break;
        default:
            break;
        }
    }

    // The formatted text is cut at 4096 bytes; taking the minimum keeps truncate() within the
    // buffer whatever length formatStatus returns.
    QByteArray buf(4096, '\0');
    const unsigned len = FbEngine::util()->formatStatus(buf.data(), unsigned(buf.size()), status);
    buf.truncate(int(std::min<unsigned>(len, unsigned(buf.size()))));
    QString text = QString::fromUtf8(buf).trimmed();
    // The engine starts each line after the first with "-": "a\n-b" becomes "a\nb".
    text.replace(QLatin1String("\n-"), QLatin1String("\n"));
    // With context "Öffnen" the text reads "Öffnen: ..." ; an empty context adds nothing.
    if (!context.isEmpty())
        text = context + QLatin1String(": ") + text;

    // The first nonzero code of the vector, or 0 when there is none.
    const long primary = codes.isEmpty() ? 0 : codes.first();
    // A full disk reaches us as the system's error number, or (from a service or a server)
    // only in the text.
    const bool full = diskFull || IsDiskFullText(text);
    // A full disk overrides whatever classify would have chosen.
    FbError error(full ? FbErrorKind::DiskFull : classify(codes), text, primary, codes, sqlState);
    // Set after construction because the constructor takes no file.
    error.m_file = file;
    return error;
}

// Both codes must be present: the engine could not transliterate the file name in the connection
// string, the case of a path with umlauts outside a UTF-8 character type.
bool FbErrorIsFileNameConversion(const FbError &error)
{
    return error.gdsCodes().contains(isc_transliteration_failed) &&
           error.gdsCodes().contains(isc_bad_conn_str);
}

QString FbErrorUserText(const FbError &error)
{
    // The fallback text for kinds without a text of their own (SqlError, Other).
    return FbErrorUserText(error, QStringLiteral("Die Datenbank hat die Änderung abgelehnt."));
}

QString FbErrorUserText(const FbError &error, const QString &unnamed)
{
    // Tested before the kind, so this error gets the locale hint instead of its classified kind's
    // text.
    if (FbErrorIsFileNameConversion(error))
        return QStringLiteral(
            "Der Pfad der Datenbankdatei enthält Zeichen (zum Beispiel Umlaute), die die "
            "Datenbank-Engine mit der Spracheinstellung des Systems nicht verarbeiten kann. "
            "Eine Spracheinstellung mit UTF-8 (zum Beispiel de_DE.UTF-8) behebt das.");
    switch (error.kind()) {
    case FbErrorKind::RecordLocked:
        return QStringLiteral("Ein anderer Arbeitsplatz hat dieselben Daten gleichzeitig geändert.");
    case FbErrorKind::LockTimeout:
        return QStringLiteral("Die Daten sind zur Zeit von einem anderen Arbeitsplatz gesperrt. Bitte "
                              "versuchen Sie es in einigen Augenblicken noch einmal.");
    case FbErrorKind::ObjectInUse:
        return QStringLiteral("Die Tabelle wird zur Zeit von einem anderen Arbeitsplatz benutzt. Bitte "
                              "versuchen Sie es später noch einmal.");
    case FbErrorKind::RecordChanged:
        return QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert.");
    case FbErrorKind::DuplicateKey:
        return QStringLiteral("Ein Datensatz mit diesem Eintrag ist bereits vorhanden.");
    case FbErrorKind::StringTruncation:
        return QStringLiteral("Ein Text ist länger, als das Feld in der Datenbank erlaubt.");
    case FbErrorKind::NumericOverflow:
        return QStringLiteral("Ein Betrag oder eine Zahl ist zu groß für die Datenbank.");
    case FbErrorKind::DateOutOfRange:
        return QStringLiteral(
            "Ein Datum liegt außerhalb des gültigen Bereichs (01.01.0001 bis 31.12.9999).");
    case FbErrorKind::InvalidValue:
        return QStringLiteral("Ein Wert passt nicht zu seinem Feld in der Datenbank.");
    case FbErrorKind::ConstraintViolation:
        return QStringLiteral("Die Daten sind unvollständig oder verweisen auf einen Datensatz, den es "
                              "nicht (mehr) gibt.");
    case FbErrorKind::NotADatabase:
        return QStringLiteral("Die Datei ist keine Datenbank dieses Programms oder sie ist beschädigt.");
    case FbErrorKind::DatabaseDamaged:
        return QStringLiteral("Die Datenbankdatei ist beschädigt: Ein Teil der Daten kann nicht mehr gelesen "
                              "werden.");
    case FbErrorKind::IoError:
        return QStringLiteral("Die Datenbankdatei kann nicht gelesen oder geschrieben werden (Zugriff "
                              "verweigert oder Datei nicht vorhanden).");
    case FbErrorKind::DiskFull:
        // With a known file, DiskFullText names it; without one, a general text is used.
        return error.file().isEmpty()
                   ? QStringLiteral("Der Datenträger ist voll: Die Datenbank kann nicht mehr geschrieben werden. "
                                    "Bitte schaffen Sie Platz und versuchen Sie es noch einmal.")
                   : DiskFullText(error.file());
    case FbErrorKind::NoPermission:
        return QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung für diese Daten.");
    case FbErrorKind::ReadOnlyDatabase:
        return QStringLiteral(
            "Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
    case FbErrorKind::LoginRefused:
        return QStringLiteral("Zugangsdaten ungültig");
    case FbErrorKind::NoConnection:
        return QStringLiteral("Keine Verbindung zum Datenbankserver möglich. Bitte Zugangsdaten und "
                              "Netzwerkverbindung kontrollieren.");
    case FbErrorKind::ConnectionLost:
        return QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen.");
    case FbErrorKind::TooManyConnections:
        return QStringLiteral("Max. zulässige Anzahl gleichzeitiger Verbindungen zum Datenbankserver "
                              "überschritten. Bitte warten Sie bis andere Anwender Verbindungen freigeben.");
    case FbErrorKind::UnknownObject:
        return QStringLiteral("Eine Tabelle oder ein Feld fehlt in der Datenbank.");
    case FbErrorKind::NotConnected:
        return QStringLiteral("Es ist keine Datenbank geöffnet.");
    // Both fall through to the caller's unnamed text after the switch.
    case FbErrorKind::SqlError:
    case FbErrorKind::Other:
        break;
    }
    return unnamed;
}

bool FbErrorIsDamage(const FbError &error)
{
    // Also true for isc_db_corrupt, which classify files under NotADatabase.
    return error.kind() == FbErrorKind::DatabaseDamaged || error.hasGdsCode(isc_db_corrupt);
}

QString FbErrorDetailText(const FbError &error)
{
    // the engine's status lines, joined with "\n" by fromStatus, read as one line
    const QString text =
        error.message().split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral(" / ")).simplified();
    if (text.isEmpty())
        return QString();
    // A code of 0 means no engine status lies behind the error, only the text given to the
    // constructor.
    if (error.gdsCode() == 0)
        return text; // the layer's own (German) message
    // For example, code 42 with text "a / b" gives "Meldung der Datenbank (42): a / b".
    return QStringLiteral("Meldung der Datenbank (%1): %2").arg(error.gdsCode()).arg(text);
}

// True for the three lock-related kinds: RecordLocked, LockTimeout and ObjectInUse.
bool FbError::isLockError() const
{
    return m_kind == FbErrorKind::RecordLocked || m_kind == FbErrorKind::LockTimeout ||
           m_kind == FbErrorKind::ObjectInUse;
}

// Also true for NotConnected, where there is no connection at all rather than a failed one.
bool FbError::isConnectionError() const
{
    return m_kind == FbErrorKind::NoConnection || m_kind == FbErrorKind::ConnectionLost ||
           m_kind == FbErrorKind::LoginRefused || m_kind == FbErrorKind::TooManyConnections ||
           m_kind == FbErrorKind::NotConnected;
}

bool FbError::isStaleStatement() const
{
    // Any code of the vector counts, not only the primary one.
    static const long codes[] = {
        335544356, // isc_obsolete_metadata
        335544485, // isc_bad_stmt_handle
        335544585, // isc_dsql_stmt_handle
        335544711, // isc_unprepared_stmt
        335544395, // isc_relnotdef: a table compiled into the statement is gone
        335544511, // isc_prcnotdef: the same for a procedure
        335544438, // isc_funnotdef: the same for a function
    };
    for (long c : codes) {
        if (m_gdsCodes.contains(c))
            return true;
    }
    return false;
}

} // namespace kx::db
