/*
 * Scans SQL text one character at a time. regionAt treats strings, q-strings, quoted identifiers
 * and comments as spans to jump over, so splitting and parameter rewriting only touch plain code.
 * SplitSqlScript walks a whole script and cuts it at the current terminator, which a SET TERM
 * statement can replace partway through. ParseNamedParams walks one statement: it copies spans
 * unchanged, turns ":name" and "?" into positional markers and can normalise identifiers.
 * skipBlank and leadingWords serve both functions, to drop leading comments and to classify a
 * statement by its first keywords.
 */
#include "firebird/sqltext.h"

#include <QtCore/QRegularExpression>

namespace kx::db {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// "$" and digits are accepted only after the first character, which matches the pattern in
// IsPlainIdentifier.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The kinds of span regionAt recognises; None means plain code starts at that position.
enum class Region
{
    None,
    String,
    QString_,
    Quoted,
    LineComment,
    BlockComment
};

// When a string, quoted identifier or comment starts at i, returns its kind and sets end
// to the index just behind it (the text's length when it is not closed).
Region regionAt(const QString &s, qsizetype i, qsizetype &end)
{
    const qsizetype n = s.size();
    const QChar c = s.at(i);
    const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
    // A doubled quote inside the string is an escaped quote and is skipped as a pair: for 'it''s'
    // the scan jumps from index 3 to 5 and ends at index 6, giving end 7.
    if (c == QLatin1Char('\'')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (s.at(j) == QLatin1Char('\'')) {
                if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                end = j + 1;
                return Region::String;
            }
            ++j;
        }
        // An unclosed string swallows the rest of the text, so nothing after it is split or
        // rewritten.
        end = n;
        return Region::String;
    }
    // This is a q-string only when the q does not end an identifier ("seq'" is not one) and a
    // delimiter character follows the quote.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') && i + 2 < n &&
        (i == 0 || !isIdentChar(s.at(i - 1)))) {
        // Brackets close with their partner and any other delimiter closes with itself; for
        // q'{a}'b}' the close is "}", and the text ends at the first "}'" pair.
        const QChar open = s.at(i + 2);
        QChar close = open;
        if (open == QLatin1Char('('))
            close = QLatin1Char(')');
        else if (open == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (open == QLatin1Char('{'))
            close = QLatin1Char('}');
        else if (open == QLatin1Char('<'))
            close = QLatin1Char('>');
        // The search starts behind the delimiter and needs both the closing character and a quote,
        // so a lone closing character inside the text does not end it.
        for (qsizetype j = i + 3; j + 1 < n; ++j) {
            if (s.at(j) == close && s.at(j + 1) == QLatin1Char('\'')) {
                end = j + 2;
                return Region::QString_;
            }
        }
        end = n;
        return Region::QString_;
    }
    // Double-quoted identifiers use the same doubled-quote escape as strings.
    if (c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (s.at(j) == QLatin1Char('"')) {
                if (j + 1 < n && s.at(j + 1) == QLatin1Char('"')) {
                    j += 2;
                    continue;
                }
                end = j + 1;
                return Region::Quoted;
            }
            ++j;
        }
        end = n;
        return Region::Quoted;
    }
    // The newline belongs to the comment; a comment on the last line without a newline runs to the
    // end.
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        qsizetype j = s.indexOf(QLatin1Char('\n'), i + 2);
        end = j < 0 ? n : j + 1;
        return Region::LineComment;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        qsizetype j = s.indexOf(QLatin1String("*/"), i + 2);
        end = j < 0 ? n : j + 2;
        return Region::BlockComment;
    }
    return Region::None;
}

// Skips white space and comments from i; returns the index of the first other character.
qsizetype skipBlank(const QString &s, qsizetype i)
{
    while (i < s.size()) {
        if (s.at(i).isSpace()) {
            ++i;
            continue;
        }
        // regionAt writes end only when it finds a span; only comments are skipped here, so a
        // string or quoted identifier stops the skip.
        qsizetype end = 0;
        const Region r = regionAt(s, i, end);
        if (r == Region::LineComment || r == Region::BlockComment) {
            i = end;
            continue;
        }
        break;
    }
    return i;
}

// The first words of a statement (upper case), comments skipped.
QStringList leadingWords(const QString &s, int count)
{
    QStringList words;
    qsizetype i = skipBlank(s, 0);
    while (i < s.size() && words.size() < count) {
        if (!isIdentStart(s.at(i)))
            break;
        qsizetype j = i;
        while (j < s.size() && isIdentChar(s.at(j)))
            ++j;
        words << s.mid(i, j - i).toUpper();
        i = skipBlank(s, j);
    }
    return words;
}

} // namespace

QString AsciiIdentifier(const QString &name)
{
    QString out;
    // Each replaced letter grows by one character; the extra four only presize for a few of them,
    // and more just reallocate.
    out.reserve(name.size() + 4);
    for (const QChar c : name) {
        switch (c.unicode()) {
        case 0x00E4:
            out += QLatin1String("ae");
            break;
        case 0x00F6:
            out += QLatin1String("oe");
            break;
        case 0x00FC:
            out += QLatin1String("ue");
            break;
        case 0x00C4:
            out += QLatin1String("Ae");
            break;
        case 0x00D6:
            out += QLatin1String("Oe");
            break;
        case 0x00DC:
            out += QLatin1String("Ue");
            break;
        case 0x00DF:
            out += QLatin1String("ss");
            break;
        // Every other character, including non-German letters, is copied unchanged.
        default:
            out += c;
        }
    }
    return out;
}

bool IsPlainIdentifier(const QString &name)
{
    // Anchored and ASCII-only, so an empty name or one with umlauts fails; ParseNamedParams
    // therefore transliterates before testing.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

QStringList SplitSqlScript(const QString &script)
{
    QStringList out;
    // Shared with flush, which may replace it; it is never empty, because it starts as ";" and the
    // captured token needs at least one non-space character, so term.at(0) is valid.
    QString term = QStringLiteral(";");
    // The old terminator has already cut the statement off, so only the new one is left to
    // capture: "SET TERM ^ ;" reaches flush as "SET TERM ^" and sets "^", then "SET TERM ; ^" is
    // cut at "^" and sets ";" again.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);

    const qsizetype n = script.size();
    qsizetype start = 0;
    qsizetype i = 0;

    // The terminator changes inside flush, so the text right after a SET TERM statement is already
    // split by the new terminator.
    auto flush = [&](qsizetype endExclusive) {
        QString stmt = script.mid(start, endExclusive - start);
        // Only leading comments go; comments after the first code character stay in the statement.
        stmt = stmt.mid(skipBlank(stmt, 0)).trimmed();
        if (stmt.isEmpty())
            return;
        const QRegularExpressionMatch m = setTerm.match(stmt);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << stmt;
    };

    while (i < n) {
        qsizetype end = 0;
        // Terminators inside strings, quoted identifiers and comments never cut a statement.
        if (regionAt(script, i, end) != Region::None) {
            i = end;
            continue;
        }
        // Comparing the first character is a cheap pre-check before matching a terminator of
        // several characters.
        if (script.at(i) == term.at(0) && QStringView(script).mid(i).startsWith(term)) {
            flush(i);
            i += term.size();
            start = i;
            continue;
        }
        ++i;
    }
    // Picks up a last statement without a terminator; trailing blanks and comments yield nothing.
    flush(n);
    return out;
}

FbParsedSql ParseNamedParams(const QString &sql, bool normaliseIdentifiers)
{
    FbParsedSql r;
    // The first two words classify the statement. DDL disables both parameter rewriting and
    // identifier normalisation for the whole text, and EXECUTE BLOCK keeps them only up to its
    // first top-level AS or RETURNS.
    const QStringList head = leadingWords(sql, 2);
    const QString first = head.value(0);
    const bool isDdl = first == QLatin1String("CREATE") || first == QLatin1String("ALTER") ||
                       first == QLatin1String("RECREATE");
    const bool isBlock = first == QLatin1String("EXECUTE") && head.value(1) == QLatin1String("BLOCK");

    bool paramsAllowed = !isDdl;
    // Counts parentheses outside spans, so an AS inside the input list, as in CAST(:x AS INTEGER),
    // does not end parameter scanning.
    int depth = 0;
    const qsizetype n = sql.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        qsizetype end = 0;
        const Region reg = regionAt(sql, i, end);
        // A closed, plain quoted name is transliterated and upper-cased: "Rückgabedatum" becomes
        // "RUECKGABEDATUM". Names with spaces, an empty "" or an unclosed quote fall through and
        // are copied unchanged.
        if (reg == Region::Quoted && normaliseIdentifiers && paramsAllowed) {
            const QString inner = AsciiIdentifier(sql.mid(i + 1, end - i - 2));
            if (end - i >= 2 && sql.at(end - 1) == QLatin1Char('"') && IsPlainIdentifier(inner)) {
                out += QLatin1Char('"') + inner.toUpper() + QLatin1Char('"');
                i = end;
                continue;
            }
        }
        // Strings and comments are copied verbatim, so a colon or "?" inside them is never a
        // parameter.
        if (reg != Region::None) {
            out += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;

        // Whole words are consumed at once, so a letter after a digit or another identifier
        // character, as in "1e5", is never a word start.
        if (isIdentStart(c) && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            // Example: in "EXECUTE BLOCK (a INTEGER = :a) RETURNS (b INTEGER) AS BEGIN b = :a;
            // END", the first :a becomes "?", RETURNS switches scanning off, and the :a in the
            // body stays as written.
            if (isBlock && depth == 0 && paramsAllowed &&
                (word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0 ||
                 word.compare(QLatin1String("RETURNS"), Qt::CaseInsensitive) == 0))
                paramsAllowed = false;
            out += (normaliseIdentifiers && paramsAllowed) ? AsciiIdentifier(word) : word;
            i = j;
            continue;
        }
        // The name is recorded as written and its key upper-cased; repeats are recorded each time,
        // so ":Id ... :ID" yields names Id and ID with keys ID and ID.
        if (paramsAllowed && c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            r.paramNames << sql.mid(i + 1, j - i - 1);
            r.paramKeys << r.paramNames.constLast().toUpper();
            out += QLatin1Char('?');
            i = j;
            continue;
        }
        // A bare "?" gets empty entries, so list positions keep matching the markers in the
        // output.
        if (paramsAllowed && c == QLatin1Char('?')) {
            r.paramNames << QString();
            r.paramKeys << QString();
            out += c;
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    r.sql = out;
    return r;
}

} // namespace kx::db
