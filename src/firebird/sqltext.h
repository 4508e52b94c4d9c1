#pragma once
// Lexical helpers for SQL texts: splitting a script into statements and turning named
// parameters into the positional "?" the engine understands. Both know single-quoted
// strings ('it''s'), Firebird's q'{...}' strings, double-quoted identifiers, "--" line
// comments and "/* */" block comments, so that colons, semicolons and quotes inside them
// are left alone.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {

// Splits a script into its statements (without terminators). The terminator is ";" until
// a "SET TERM <new> <old>" statement changes it (that statement itself is not returned).
// Statements consisting only of white space and comments are dropped; leading comments of
// a statement are removed, comments inside it are kept.
QStringList SplitSqlScript(const QString &script);

struct FbParsedSql
{
    QString sql;            // the text handed to the engine ("?" for every parameter)
    QStringList paramNames; // one entry per "?", in order; "" for a positional "?"
    QStringList paramKeys;  // the same names upper-cased: how values are looked up
};

// Replaces ":Name" by "?" outside strings and comments and records the names (a name may
// occur several times). PSQL bodies are left untouched: CREATE/ALTER/RECREATE statements
// take no parameters, and in EXECUTE BLOCK only the input parameter list is scanned.
//
// With normaliseIdentifiers, identifiers are mapped onto the physical names of our schema,
// which are created unquoted (upper case, ASCII): a double-quoted plain identifier
// ("Pos") becomes upper case ("POS"), and umlauts and sharp s in identifiers are written
// out (Rückgabedatum -> Rueckgabedatum, "Rückgabedatum" -> "RUECKGABEDATUM").
FbParsedSql ParseNamedParams(const QString &sql, bool normaliseIdentifiers = true);

// Writes out umlauts and sharp s (Ä -> Ae, ß -> ss): the physical form of a German name.
QString AsciiIdentifier(const QString &name);

// True for a plain identifier (letter or "_", then letters, digits, "_" or "$"), the only
// form the layer pastes into SQL text as a name.
bool IsPlainIdentifier(const QString &name);

} // namespace kx::db
