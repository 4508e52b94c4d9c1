#pragma once
// Errors of the Firebird data layer: one exception type that carries the engine's
// message, the primary gds code, the whole list of gds codes and our own class of the
// error, so that callers decide by kind and never by message text or SQLCODE.

#include <QtCore/QList>
#include <QtCore/QString>

#include <exception>
#include <string>

namespace Firebird {
class IStatus;
}

namespace kx::db {

enum class FbErrorKind
{
    Other,               // anything not listed below
    DuplicateKey,        // primary or unique key violated
    RecordLocked,        // update conflict / deadlock: another transaction holds or changed the row
    LockTimeout,         // a lock wait ran into the transaction's lock timeout
    ObjectInUse,         // DDL or exclusive operation on an object that others use
    RecordChanged,       // our optimistic check: the row was changed or deleted by another user
    LoginRefused,        // user name or password wrong
    NoConnection,        // server not reachable, network failure at connect
    ConnectionLost,      // an established connection broke
    TooManyConnections,  // server's connection limit reached
    IoError,             // file missing, cannot be opened or locked
    DiskFull,            // a write failed: no space left on the disk (or the quota is used up)
    NotADatabase,        // the file is no Firebird database (empty, foreign, other ODS) or damaged
    DatabaseDamaged,     // a database of ours whose pages or rows the engine cannot read any more
                         // (its internal consistency check, a page of the wrong type)
    ReadOnlyDatabase,    // write attempt on a read-only database
    NoPermission,        // no SQL privilege, or the file is not writable
    StringTruncation,    // a text does not fit its column
    NumericOverflow,     // a number or amount is too large for its column or a sum overflowed
    DateOutOfRange,      // a date outside 01.01.0001 - 31.12.9999
    ConstraintViolation, // NOT NULL, CHECK or foreign key
    InvalidValue,        // a value the layer cannot convert for its column
    UnknownObject,       // unknown table, column or sort order
    SqlError,            // syntax or other error in the statement text
    NotConnected,        // the connection object is not attached
};

// Short English name of a kind ("DuplicateKey", ...), for logs and test output.
const char *FbErrorKindName(FbErrorKind kind);

class FbError;

// What a user reads about an error: one German sentence by kind (a conflict with another
// desk, a lock held too long, a text too long, a number too large, a damaged or foreign
// file, no access, a file name the engine cannot convert, ...). Never the engine's English
// text. An error whose kind names no reason of its own gives "Die Datenbank hat die Änderung
// abgelehnt."; the second form gives `unnamed` instead (an opening or a creation changes nothing).
QString FbErrorUserText(const FbError &error);
QString FbErrorUserText(const FbError &error, const QString &unnamed);
// Whether the engine could not convert a file name into the character set of its system
// ("Cannot transliterate character between character sets": a path with an umlaut outside a
// UTF-8 locale; fbengine.h).
bool FbErrorIsFileNameConversion(const FbError &error);
// Whether the engine found the database file damaged: its internal consistency check failed
// ("bugcheck", after which this process's engine does no more work on that file until it is
// closed), a page has the wrong type, or the file appears corrupt.
bool FbErrorIsDamage(const FbError &error);
// The engine's own text in one line for the detail line of a message ("Meldung der
// Datenbank: ..."); for errors of the layer itself its German message. Empty when the
// error carries no text.
QString FbErrorDetailText(const FbError &error);

class FbError : public std::exception
{
public:
    FbError(FbErrorKind kind, const QString &message, long gdsCode = 0, QList<long> gdsCodes = {},
            QString sqlState = QString());

    // Builds the error from a failed status vector of the client library.
    static FbError fromStatus(Firebird::IStatus *status, const QString &context = QString());
    // Classifies a list of gds codes (all codes of a status vector, primary first).
    static FbErrorKind classify(const QList<long> &gdsCodes);

    FbErrorKind kind() const { return m_kind; }
    // The first gds code of the status vector (0 for errors raised by the layer itself).
    long gdsCode() const { return m_gdsCode; }
    const QList<long> &gdsCodes() const { return m_gdsCodes; }
    bool hasGdsCode(long code) const { return m_gdsCodes.contains(code); }
    // The engine's own message text (lines joined with "\n"), or the layer's message.
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
    // The file an I/O error of the engine names (its database, a sort file); empty otherwise.
    QString file() const { return m_file; }

    // True for the kinds a caller may answer with "try again later".
    bool isLockError() const;
    // An update conflict or deadlock with another transaction (RecordLocked): the other desk
    // changed the same row; running the work again in a fresh transaction usually succeeds.
    bool isConflict() const { return m_kind == FbErrorKind::RecordLocked; }
    // True for the kinds that mean the connection is unusable or was never made.
    bool isConnectionError() const;
    // The engine no longer accepts a statement prepared earlier (its metadata is obsolete, the
    // statement handle is gone, an object it was compiled against no longer exists): preparing
    // the same text again is the answer, not running the work again.
    bool isStaleStatement() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    FbErrorKind m_kind;
    QString m_message;
    long m_gdsCode;
    QList<long> m_gdsCodes;
    QString m_sqlState;
    QString m_file;
    std::string m_what;
};

} // namespace kx::db
