/*
 * Parses and evaluates the report expression language. A Lexer turns text into tokens, a
 * recursive-descent Parser builds ExprNode trees from them, and Evaluate walks a tree against an
 * EvalContext that supplies variables, data fields, system values and aggregates. Arithmetic,
 * comparison and the built-in functions work on Value and keep whole numbers, fixed-point
 * decimals, money, floats, dates and texts apart; overflow, non-numbers and division by zero are
 * thrown as EvalError. Parse errors come back as null plus a German message with a 1-based
 * position. ParseTextTemplate cuts a text with [bracketed] expressions into literal and expression
 * parts, and CollectAggregates and UsesSystemValue inspect parsed trees for the engine.
 */
#include "reports/engine/reportexpr.h"

#include "base/dateformat.h"

#include <cmath>

namespace kxreport {

namespace {

using Kind = ExprNode::Kind;
using Op = ExprNode::Op;

// One lexical unit; a default Token has type End, which the lexer also returns at the end of the
// input.
struct Token
{
    enum Type
    {
        End,
        Number,
        String,
        Date,
        Name,
        Field,
        Punct
    } type = End;
    QString text;  // name / punctuation / string contents
    QString field; // field name of a Field token
    Value value;   // Number, Date
    // Offset of the token's first character after leading blanks are skipped; every error message
    // adds 1 to give a 1-based position.
    int pos = 0;
};

// Uses QChar's letter test, so umlauts and other non-ASCII letters may start a name, while a digit
// may not.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Hands out one token per next() call, moving the cursor m_i through the text; it never backs up,
// so the parser works with a single token of lookahead.
class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // Returns true with the filled token (End once the text is used up) or false with a German
    // message in *error; on false the cursor may stand anywhere and the lexer should not be used
    // further.
    bool next(Token &t, QString *error)
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        t = Token();
        t.pos = m_i;
        if (m_i >= m_s.size())
            return true;
        const QChar c = m_s.at(m_i);
        // Numbers have no sign (a leading minus is parsed as unary Neg) and no exponent.
        if (c.isDigit()) {
            int j = m_i;
            while (j < m_s.size() && m_s.at(j).isDigit())
                ++j;
            bool hasPoint = false;
            // The point is taken only when a digit follows, so "3." lexes as 3 followed by a lone
            // "." that is then rejected as an unexpected character.
            if (j + 1 < m_s.size() && m_s.at(j) == QLatin1Char('.') && m_s.at(j + 1).isDigit()) {
                hasPoint = true;
                ++j;
                while (j < m_s.size() && m_s.at(j).isDigit())
                    ++j;
            }
            const QString num = m_s.mid(m_i, j - m_i);
            m_i = j;
            t.type = Token::Number;
            // Without a point the text must fit in qint64, otherwise the lexer fails instead of
            // falling back to a float.
            if (!hasPoint) {
                bool ok = false;
                const qint64 v = num.toLongLong(&ok);
                if (!ok)
                    return fail(error, QStringLiteral("Die Zahl „%1“ ist zu groß.").arg(num));
                t.value = Value::integer(v);
            } else {
                // Up to four decimals stay exact fixed point; more become a double. For example
                // "2.75" gives a decimal, while "3.14159" (five decimals) gives a float.
                const int decimals = num.size() - num.indexOf(QLatin1Char('.')) - 1;
                const auto fixed = ParseFixedText(num);
                if (decimals <= 4 && fixed)
                    t.value = Value::decimalRaw(*fixed);
                else
                    t.value = Value::real(num.toDouble());
            }
            return true;
        }
        // Both quote kinds open a string that only the same kind closes, so "it's" needs no
        // escaping inside double quotes.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString out;
            int j = m_i + 1;
            for (;;) {
                if (j >= m_s.size())
                    return fail(error,
                                QStringLiteral("Ein Text in Anführungszeichen ist nicht abgeschlossen."));
                if (m_s.at(j) == c) {
                    // A doubled closing quote stands for one quote character: 'it''s' gives it's.
                    if (j + 1 < m_s.size() && m_s.at(j + 1) == c) {
                        out += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += m_s.at(j++);
            }
            m_i = j + 1;
            t.type = Token::String;
            t.text = out;
            return true;
        }
        // The date text between the hashes is trimmed and tried first as year-month-day, then in
        // the German day.month.year form; anything else is an error.
        if (c == QLatin1Char('#')) {
            const int end = m_s.indexOf(QLatin1Char('#'), m_i + 1);
            if (end < 0)
                return fail(error, QStringLiteral("Ein Datum in #…# ist nicht abgeschlossen."));
            const QString ds = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            QDate d = QDate::fromString(ds, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                d = QDate::fromString(ds, QStringLiteral("d.M.yyyy"));
            if (!d.isValid())
                return fail(error, QStringLiteral("„%1“ ist kein gültiges Datum.").arg(ds));
            m_i = end + 1;
            t.type = Token::Date;
            t.value = Value::date(d);
            return true;
        }
        if (c == QLatin1Char('<')) {
            // <DataSet.Field> without blanks is a data field; anything else is "<".
            int j = m_i + 1;
            if (j < m_s.size() && isNameStart(m_s.at(j))) {
                int k = j;
                while (k < m_s.size() && isNameChar(m_s.at(k)))
                    ++k;
                if (k < m_s.size() && m_s.at(k) == QLatin1Char('.') && k + 1 < m_s.size() &&
                    isNameStart(m_s.at(k + 1))) {
                    int f = k + 1;
                    while (f < m_s.size() && isNameChar(m_s.at(f)))
                        ++f;
                    // Every check must pass for a field token; otherwise m_i is unchanged and the
                    // character falls through to the operator tests below. In "a<b" the text after
                    // "<" is "b" with no dot, so the token is "<".
                    if (f < m_s.size() && m_s.at(f) == QLatin1Char('>')) {
                        t.type = Token::Field;
                        t.text = m_s.mid(j, k - j);
                        t.field = m_s.mid(k + 1, f - k - 1);
                        m_i = f + 1;
                        return true;
                    }
                }
            }
        }
        // A name takes in dotted parts as long as each dot is followed by a name start, so
        // "Schueler.Name" is a single Name token whose text keeps the dot.
        if (isNameStart(c)) {
            int j = m_i;
            for (;;) {
                while (j < m_s.size() && isNameChar(m_s.at(j)))
                    ++j;
                if (j + 1 < m_s.size() && m_s.at(j) == QLatin1Char('.') && isNameStart(m_s.at(j + 1))) {
                    ++j;
                    continue;
                }
                break;
            }
            if (j < m_s.size() && m_s.at(j) == QLatin1Char('#'))
                ++j; // Line#
            t.type = Token::Name;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return true;
        }
        // The two-character operators are tried before the single ones, so "<=" is not split into
        // "<" and "=".
        static const char *const two[] = {"<>", "<=", ">="};
        for (const char *p : two) {
            if (m_s.mid(m_i, 2) == QLatin1String(p)) {
                t.type = Token::Punct;
                t.text = QLatin1String(p);
                m_i += 2;
                return true;
            }
        }
        if (QStringLiteral("+-*/=<>(),").contains(c)) {
            t.type = Token::Punct;
            t.text = c;
            ++m_i;
            return true;
        }
        // Reached for any character no branch above accepts, such as ";" or a lone ".".
        return fail(error, QStringLiteral("Unerwartetes Zeichen „%1“ an Stelle %2.").arg(c).arg(m_i + 1));
    }

private:
    // Unlike Parser::fail this overwrites *error, but the parser clears nothing in between, so the
    // lexer's message is the first and the parser keeps it.
    static bool fail(QString *error, const QString &msg)
    {
        if (error)
            *error = msg;
        return false;
    }
    QString m_s;
    int m_i = 0;
};

// Allowed argument count range of a built-in function; the parser checks it, so callFunction can
// index its arguments without bounds checks.
struct FunctionInfo
{
    const char *name;
    int minArgs;
    int maxArgs;
};

// Names are stored in upper case because the parser compares them against the upper-cased call
// name; aggregates and IIF are handled separately in parsePrimary.
const FunctionInfo kFunctions[] = {
    {"FORMATFLOAT", 2, 2}, {"FORMATDATETIME", 2, 2},
    {"FORMATMONEY", 1, 1}, {"FORMATAMOUNT", 1, 1},
    {"TRIM", 1, 1},        {"UPPERCASE", 1, 1},
    {"LOWERCASE", 1, 1},   {"COPY", 2, 3},
    {"LENGTH", 1, 1},      {"POS", 2, 2},
    {"INTTOSTR", 1, 1},    {"FLOATTOSTR", 1, 1},
    {"STRTOINT", 1, 1},    {"STRTOFLOAT", 1, 1},
    {"ROUND", 1, 2},       {"TRUNC", 1, 1},
    {"ABS", 1, 1},         {"YEAROF", 1, 1},
    {"MONTHOF", 1, 1},     {"DAYOF", 1, 1},
    {"MONEY", 1, 1},       {"ISEMPTY", 1, 1},
    {"DATETOSTR", 1, 1},   {"MONTHNAME", 1, 1},
};

// Recursive descent with one token of lookahead in m_tok; each level calls the next tighter one:
// or, and, not, comparison, + and -, * / div mod, unary sign, primary.
class Parser
{
public:
    Parser(const QString &s, QString *error) : m_lex(s), m_error(error) {}

    // The whole text must form one expression; leftover tokens such as the second operand in "1 2"
    // give "Unerwartetes".
    ExprPtr parseAll()
    {
        if (!advance())
            return nullptr;
        ExprPtr e = parseOr();
        if (!e)
            return nullptr;
        if (m_tok.type != Token::End)
            return fail(
                QStringLiteral("Unerwartetes „%1“ an Stelle %2.").arg(tokenText()).arg(m_tok.pos + 1));
        return e;
    }

private:
    QString tokenText() const
    {
        switch (m_tok.type) {
        case Token::End:
            return QStringLiteral("Ende");
        case Token::String:
            return QLatin1Char('\'') + m_tok.text + QLatin1Char('\'');
        case Token::Number:
        case Token::Date:
            return m_tok.value.toText();
        case Token::Field:
            return QStringLiteral("<%1.%2>").arg(m_tok.text, m_tok.field);
        default:
            return m_tok.text;
        }
    }

    bool advance() { return m_lex.next(m_tok, m_error); }

    // Only the first message is kept, so an inner, more precise error is not replaced by one from
    // an enclosing rule that also fails.
    ExprPtr fail(const QString &msg)
    {
        if (m_error && m_error->isEmpty())
            *m_error = msg;
        return nullptr;
    }

    // Keywords (or, and, not, div, mod) are plain Name tokens matched case-insensitively, so they
    // can't also be used as variable names in those positions.
    bool isKeyword(const char *kw) const
    {
        return m_tok.type == Token::Name && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(const char *p) const { return m_tok.type == Token::Punct && m_tok.text == QLatin1String(p); }

    static ExprPtr binary(Op op, ExprPtr a, ExprPtr b)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = Kind::Binary;
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    ExprPtr parseOr()
    {
        ExprPtr l = parseAnd();
        while (l && isKeyword("or")) {
            if (!advance())
                return nullptr;
            ExprPtr r = parseAnd();
            if (!r)
                return nullptr;
            l = binary(Op::Or, l, r);
        }
        return l;
    }

    ExprPtr parseAnd()
    {
        ExprPtr l = parseNot();
        while (l && isKeyword("and")) {
            if (!advance())
                return nullptr;
            ExprPtr r = parseNot();
            if (!r)
                return nullptr;
            l = binary(Op::And, l, r);
        }
        return l;
    }

    // not binds looser than comparison, so "not a = b" means not (a = b), and it can be repeated:
    // "not not x".
    ExprPtr parseNot()
    {
        if (isKeyword("not")) {
            if (!advance())
                return nullptr;
            ExprPtr e = parseNot();
            if (!e)
                return nullptr;
            auto n = std::make_shared<ExprNode>();
            n->kind = Kind::Unary;
            n->op = Op::Not;
            n->args = {e};
            return n;
        }
        return parseCompare();
    }

    // At most one comparison per level: in "a = b = c" the second "=" is left over and parseAll
    // reports it; parentheses are needed to chain.
    ExprPtr parseCompare()
    {
        ExprPtr l = parseAdd();
        if (!l)
            return nullptr;
        static const struct
        {
            const char *p;
            Op op;
        } ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt},
                   {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
        for (const auto &o : ops) {
            if (isPunct(o.p)) {
                if (!advance())
                    return nullptr;
                ExprPtr r = parseAdd();
                if (!r)
                    return nullptr;
                return binary(o.op, l, r);
            }
        }
        return l;
    }

    ExprPtr parseAdd()
    {
        ExprPtr l = parseMul();
        while (l && (isPunct("+") || isPunct("-"))) {
            const Op op = isPunct("+") ? Op::Add : Op::Sub;
            if (!advance())
                return nullptr;
            ExprPtr r = parseMul();
            if (!r)
                return nullptr;
            l = binary(op, l, r);
        }
        return l;
    }

    ExprPtr parseMul()
    {
        ExprPtr l = parseUnary();
        while (l && (isPunct("*") || isPunct("/") || isKeyword("div") || isKeyword("mod"))) {
            const Op op = isPunct("*")       ? Op::Mul
                          : isPunct("/")     ? Op::Div
                          : isKeyword("div") ? Op::IntDiv
                                             : Op::Mod;
            if (!advance())
                return nullptr;
            ExprPtr r = parseUnary();
            if (!r)
                return nullptr;
            l = binary(op, l, r);
        }
        return l;
    }

    // A unary plus is dropped without a node, and signs bind tighter than * and /, so "-2 * 3" is
    // (-2) * 3.
    ExprPtr parseUnary()
    {
        if (isPunct("-") || isPunct("+")) {
            const bool neg = isPunct("-");
            if (!advance())
                return nullptr;
            ExprPtr e = parseUnary();
            if (!e || !neg)
                return e;
            auto n = std::make_shared<ExprNode>();
            n->kind = Kind::Unary;
            n->op = Op::Neg;
            n->args = {e};
            return n;
        }
        return parsePrimary();
    }

    // The node is created up front and filled by whichever branch matches; error branches just
    // drop it.
    ExprPtr parsePrimary()
    {
        auto n = std::make_shared<ExprNode>();
        switch (m_tok.type) {
        case Token::End:
            return fail(QStringLiteral("Der Ausdruck endet unerwartet."));
        case Token::Number:
        case Token::Date:
            n->kind = Kind::Literal;
            n->literal = m_tok.value;
            return advance() ? n : nullptr;
        case Token::String:
            n->kind = Kind::Literal;
            n->literal = Value::text(m_tok.text);
            return advance() ? n : nullptr;
        case Token::Field:
            n->kind = Kind::Field;
            n->name = m_tok.text;
            n->field = m_tok.field;
            return advance() ? n : nullptr;
        case Token::Punct:
            if (isPunct("(")) {
                if (!advance())
                    return nullptr;
                ExprPtr e = parseOr();
                if (!e)
                    return nullptr;
                if (!isPunct(")"))
                    return fail(QStringLiteral("Es fehlt eine schließende Klammer „)“ an Stelle %1.")
                                    .arg(m_tok.pos + 1));
                return advance() ? e : nullptr;
            }
            return fail(QStringLiteral("Unerwartetes „%1“ an Stelle %2.").arg(m_tok.text).arg(m_tok.pos + 1));
        case Token::Name:
            break;
        }
        const QString name = m_tok.text;
        const int namePos = m_tok.pos;
        if (!advance())
            return nullptr;
        const QString upper = name.toUpper();
        // true and false are recognised in any letter case before the check for "(", so they can't
        // be function or variable names.
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
            n->kind = Kind::Literal;
            n->literal = Value::boolean(upper == QLatin1String("TRUE"));
            return n;
        }
        // A name without a following "(" is a system value (matched case-insensitively), or
        // otherwise a variable whose name is kept as written, dots included.
        if (!isPunct("(")) {
            static const struct
            {
                const char *n;
                SystemValue v;
            } sys[] = {{"PAGE", SystemValue::Page},
                       {"TOTALPAGES", SystemValue::TotalPages},
                       {"DATE", SystemValue::Date},
                       {"TIME", SystemValue::Time},
                       {"NOW", SystemValue::Now},
                       {"LINE#", SystemValue::Line},
                       {"LINETHROUGH#", SystemValue::LineThrough}};
            for (const auto &s : sys) {
                if (upper == QLatin1String(s.n)) {
                    n->kind = Kind::System;
                    n->system = s.v;
                    return n;
                }
            }
            // Only the system names may end in "#"; "Foo#" would otherwise become a variable no
            // resolver could match.
            if (name.endsWith(QLatin1Char('#')))
                return fail(QStringLiteral("Unbekannter Name „%1“ an Stelle %2.").arg(name).arg(namePos + 1));
            n->kind = Kind::Variable;
            n->name = name;
            return n;
        }
        // a call
        if (!advance())
            return nullptr;
        std::vector<ExprPtr> args;
        std::vector<QString> argNames; // bare names of the arguments (band names of aggregates)
        if (!isPunct(")")) {
            for (;;) {
                // Remembers whether the argument was a single bare name, so an aggregate can take
                // its band argument as a name: SUM(Betrag, Detail) records "Detail", whereas "a +
                // b" records nothing because its node is Binary.
                const bool bare = m_tok.type == Token::Name;
                const QString bareName = m_tok.text;
                ExprPtr a = parseOr();
                if (!a)
                    return nullptr;
                argNames.push_back(bare && a->kind == Kind::Variable ? bareName : QString());
                args.push_back(a);
                if (isPunct(",")) {
                    if (!advance())
                        return nullptr;
                    continue;
                }
                break;
            }
        }
        if (!isPunct(")"))
            return fail(
                QStringLiteral("Es fehlt eine schließende Klammer „)“ an Stelle %1.").arg(m_tok.pos + 1));
        if (!advance())
            return nullptr;

        // Reports a count outside lo..hi with the name as written and returns false; callers then
        // return null.
        auto argCount = [&](int lo, int hi) -> bool {
            if (int(args.size()) < lo || int(args.size()) > hi) {
                fail(QStringLiteral("Falsche Anzahl von Argumenten für %1.").arg(name));
                return false;
            }
            return true;
        };

        // IIF is a node of its own so that Evaluate computes only the chosen branch.
        if (upper == QLatin1String("IIF")) {
            if (!argCount(3, 3))
                return nullptr;
            n->kind = Kind::Iif;
            n->args = std::move(args);
            return n;
        }
        static const struct
        {
            const char *n;
            AggregateKind k;
        } aggs[] = {{"SUM", AggregateKind::Sum},
                    {"COUNT", AggregateKind::Count},
                    {"MIN", AggregateKind::Min},
                    {"MAX", AggregateKind::Max},
                    {"AVG", AggregateKind::Avg}};
        // For SUM(expr, Band) the band argument (a bare name or a text literal such as 'Detail')
        // moves into n->field and is cut from args, so only the expression stays; COUNT() and
        // COUNT(Band) keep no arguments.
        for (const auto &a : aggs) {
            if (upper != QLatin1String(a.n))
                continue;
            n->kind = Kind::Aggregate;
            n->aggregate = a.k;
            n->name = upper;
            // COUNT([Band]); the others (expr [, Band])
            const int bandArg = a.k == AggregateKind::Count ? 0 : 1;
            if (a.k == AggregateKind::Count ? !argCount(0, 1) : !argCount(1, 2))
                return nullptr;
            if (int(args.size()) > bandArg) {
                const ExprPtr &b = args[bandArg];
                if (!argNames[bandArg].isEmpty())
                    n->field = argNames[bandArg];
                else if (b->kind == Kind::Literal && b->literal.isText())
                    n->field = b->literal.asString();
                else
                    return fail(
                        QStringLiteral("Das letzte Argument von %1 muss ein Bandname sein.").arg(name));
                args.resize(bandArg);
            }
            n->args = std::move(args);
            return n;
        }
        // Plain functions are checked for their argument count here, at parse time, so an unknown
        // name or a wrong count never reaches evaluation.
        for (const FunctionInfo &f : kFunctions) {
            if (upper != QLatin1String(f.name))
                continue;
            if (!argCount(f.minArgs, f.maxArgs))
                return nullptr;
            n->kind = Kind::Call;
            n->name = upper;
            n->args = std::move(args);
            return n;
        }
        return fail(QStringLiteral("Unbekannte Funktion „%1“.").arg(name));
    }

    Lexer m_lex;
    Token m_tok;
    QString *m_error;
};

// --- evaluation --------------------------------------------------------------------------

[[noreturn]] void throwError(const QString &msg)
{
    // Evaluation errors are exceptions, unlike parse errors, because they can arise deep inside
    // nested calls.
    throw EvalError(msg);
}

[[noreturn]] void overflow()
{
    throwError(OverflowText());
}

// num / den rounded half away from zero; the quotient must fit in 64 bits. The divisor is at
// most a 64-bit value widened by 10^4, so twice the remainder stays within 128 bits.
qint64 roundDiv128(WideRaw num, WideRaw den)
{
    if (den == 0)
        throwError(QStringLiteral("Division durch Null"));
    WideRaw q = num / den;
    const WideRaw rem = num % den;
    const WideRaw absRem = rem < 0 ? -rem : rem;
    const WideRaw absDen = den < 0 ? -den : den;
    // The quotient truncates toward zero, so a remainder of at least half the divisor moves it one
    // step away from zero. For 7 / 2: q = 3, rem = 1, 2 >= 2, giving 4; for -7 / 2: q = -3, rem =
    // -1, the signs differ, giving -4.
    if (absRem * 2 >= absDen)
        q += ((num < 0) != (den < 0)) ? -1 : 1;
    return NarrowRaw(q);
}

// A value used as a number: Null counts as 0; a text must read as a number.
Value asNumber(const Value &v)
{
    if (v.isNumber())
        return v;
    if (v.isNull())
        return Value::integer(0);
    if (v.type() == Value::Type::Bool)
        return Value::integer(v.asBool() ? 1 : 0);
    // A text is read as fixed point; a text too large to hold is an overflow, not "keine Zahl".
    if (v.isText()) {
        bool tooLarge = false;
        const auto f = ParseFixedText(v.asString(), &tooLarge);
        if (tooLarge)
            overflow();
        if (!f)
            throwError(QStringLiteral("Der Text „%1“ ist keine Zahl.").arg(v.asString()));
        // Whole results become Int so that "3" behaves like the literal 3, while "12.5" stays a
        // Decimal.
        if (*f % kFixedScale == 0)
            return Value::integer(*f / kFixedScale);
        return Value::decimalRaw(*f);
    }
    throwError(QStringLiteral("Der Wert „%1“ ist keine Zahl.").arg(v.toText()));
}

bool isDateLike(const Value &v)
{
    return v.type() == Value::Type::Date || v.type() == Value::Type::DateTime;
}

Value fixedResult(qint64 raw, bool money)
{
    return money ? Value::moneyRaw(raw) : Value::decimalRaw(raw);
}

// A date moved by whole days; a day before or after the calendar's range is an overflow.
Value addDays(const Value &date, qint64 days)
{
    // The Julian day is checked first so that a date far outside the calendar fails as an overflow
    // before a QDate or QDateTime is built from it.
    const qint64 jd = CheckedAdd(date.asDate().toJulianDay(), days);
    if (!QDate::fromJulianDay(jd).isValid())
        overflow();
    if (date.type() == Value::Type::Date)
        return Value::date(QDate::fromJulianDay(jd));
    const QDateTime moved = date.asDateTime().addDays(days);
    if (!moved.isValid())
        overflow();
    return Value::dateTime(moved);
}

// The checks run in order: date arithmetic first (asNumber would reject a date), then text
// joining, then number kinds from the widest (Float) down to Int and fixed point.
Value arith(Op op, const Value &a0, const Value &b0)
{
    // dates: date + days, date - days, date - date
    if (isDateLike(a0) && (op == Op::Add || op == Op::Sub) && (b0.isNumber() || b0.isNull())) {
        const qint64 days = asNumber(b0).asInt();
        return addDays(a0, op == Op::Add ? days : CheckedNeg(days));
    }
    // The result is a - b in whole days: a later date minus an earlier one is positive.
    if (isDateLike(a0) && isDateLike(b0) && op == Op::Sub)
        return Value::integer(b0.asDate().daysTo(a0.asDate()));
    // Only + joins texts, and either side being a text is enough: 'Nr. ' + 5 gives "Nr. 5", while
    // '5' - 2 falls through and gives 3.
    if (op == Op::Add && (a0.isText() || b0.isText()))
        return Value::text(a0.toText() + b0.toText());

    const Value a = asNumber(a0);
    const Value b = asNumber(b0);
    using T = Value::Type;
    // C++ semantics: div truncates toward zero and mod takes the sign of the left operand, so -7
    // mod 2 is -1.
    if (op == Op::IntDiv || op == Op::Mod) {
        const qint64 x = a.asInt(), y = b.asInt();
        if (y == 0)
            throwError(QStringLiteral("Division durch Null"));
        if (y == -1) // the smallest number divided by -1 has no 64-bit quotient
            return Value::integer(op == Op::IntDiv ? CheckedNeg(x) : 0);
        return Value::integer(op == Op::IntDiv ? x / y : x % y);
    }
    // One float operand makes the result a float; NaN operands or results are errors, and infinity
    // is an overflow.
    if (a.type() == T::Float || b.type() == T::Float) {
        const double x = a.asFloat(), y = b.asFloat();
        if (std::isnan(x) || std::isnan(y))
            throwError(InvalidNumberText());
        double r = 0;
        switch (op) {
        case Op::Add:
            r = x + y;
            break;
        case Op::Sub:
            r = x - y;
            break;
        case Op::Mul:
            r = x * y;
            break;
        case Op::Div:
            if (y == 0)
                throwError(QStringLiteral("Division durch Null"));
            r = x / y;
            break;
        default:
            break;
        }
        if (std::isnan(r))
            throwError(InvalidNumberText());
        if (!std::isfinite(r))
            overflow();
        return Value::real(r);
    }
    // Int / Int is excluded on purpose so that division goes to fixed point: 7 / 2 gives the
    // decimal 3.5, not 3.
    if (a.type() == T::Int && b.type() == T::Int && op != Op::Div) {
        const qint64 x = a.asInt(), y = b.asInt();
        if (op == Op::Add)
            return Value::integer(CheckedAdd(x, y));
        if (op == Op::Sub)
            return Value::integer(CheckedSub(x, y));
        return Value::integer(CheckedMul(x, y));
    }
    // fixed point: money wins, except money / money which is a plain ratio. The operands are
    // widened to 128 bits (a whole number times 10^4 need not fit in 64), and only the result
    // must fit again.
    const bool aMoney = a.type() == T::Money, bMoney = b.type() == T::Money;
    bool money = aMoney || bMoney;
    const WideRaw x = a.wideFixedRaw(), y = b.wideFixedRaw();
    switch (op) {
    case Op::Add:
        return fixedResult(NarrowRaw(x + y), money);
    case Op::Sub:
        return fixedResult(NarrowRaw(x - y), money);
    // Both raws carry the fixed scale, so the product carries it twice and is divided back once
    // with rounding. For 1.5 * 2.25: 15000 * 22500 = 337500000, divided by 10^4 gives 33750, which
    // is 3.375.
    case Op::Mul: {
        WideRaw product;
        if (__builtin_mul_overflow(x, y, &product))
            overflow();
        return fixedResult(roundDiv128(product, kFixedScale), money);
    }
    // The result keeps money only when the divisor is not money: money / 2 is money, while money /
    // money and 2 / money are plain decimals.
    case Op::Div:
        if (aMoney && bMoney)
            money = false;
        else if (bMoney)
            money = false;
        if (y == 0)
            throwError(QStringLiteral("Division durch Null"));
        // The dividend is scaled once more so the quotient keeps four decimals: 2 / 3 gives
        // 200000000 / 30000 = 6666.67, rounded to 6667, which is 0.6667.
        return fixedResult(roundDiv128(x * kFixedScale, y), money);
    default:
        break;
    }
    return Value();
}

// Gives -1, 0 or 1. Null equals Null, and Null against a number counts as 0, so "x = 0" is true
// for an empty x.
int compareValues(const Value &a, const Value &b)
{
    if (a.isNull() && b.isNull())
        return 0;
    if ((a.isNumber() || a.isNull()) && (b.isNumber() || b.isNull())) {
        const Value x = asNumber(a), y = asNumber(b);
        if (x.type() == Value::Type::Float || y.type() == Value::Type::Float) {
            const double p = x.asFloat(), q = y.asFloat();
            if (std::isnan(p) || std::isnan(q)) // neither smaller, larger nor equal
                throwError(InvalidNumberText());
            return p < q ? -1 : (p > q ? 1 : 0);
        }
        // exact, whatever the size of a whole number
        const WideRaw p = x.wideFixedRaw(), q = y.wideFixedRaw();
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    if (isDateLike(a) && isDateLike(b)) {
        // Date and DateTime values are compared as date-times, so a Date and a DateTime can be
        // ordered against each other.
        const QDateTime p = a.asDateTime(), q = b.asDateTime();
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    if (a.type() == Value::Type::Bool && b.type() == Value::Type::Bool)
        return int(a.asBool()) - int(b.asBool());
    // a number against a text that reads as a number compares numerically
    if (a.isNumber() && b.isText()) {
        if (const auto f = ParseFixedText(b.asString()))
            return compareValues(a, Value::decimalRaw(*f));
    }
    if (a.isText() && b.isNumber()) {
        if (const auto f = ParseFixedText(a.asString()))
            return compareValues(Value::decimalRaw(*f), b);
    }
    // Everything else compares the text forms case-sensitively by UTF-16 code units, so "a" sorts
    // after "Z".
    const int c = QString::compare(a.toText(), b.toText(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Dispatches on the upper-cased name stored by the parser; the argument count has already been
// checked against kFunctions.
Value callFunction(const ExprNode &n, const std::vector<Value> &a)
{
    const QString &f = n.name;
    auto num = [&](int i) { return asNumber(a[i]); };
    // The pattern comes first and the number second; a pattern without any digit place is an
    // evaluation error.
    if (f == QLatin1String("FORMATFLOAT")) {
        bool ok = false;
        const QString s = FormatNumberPattern(num(1), a[0].toText(), &ok);
        if (!ok)
            throwError(
                QStringLiteral("Das Zahlenformat „%1“ enthält keine Ziffernstelle.").arg(a[0].toText()));
        return Value::text(s);
    }
    if (f == QLatin1String("FORMATDATETIME")) {
        // An empty value formats as empty text rather than failing, which suits optional date
        // fields.
        if (a[1].isNull())
            return Value::text(QString());
        const QDateTime dt = a[1].asDateTime();
        if (!dt.isValid())
            throwError(QStringLiteral("Der Wert „%1“ ist kein Datum.").arg(a[1].toText()));
        return Value::text(FormatDateTimePattern(dt, a[0].toText()));
    }
    if (f == QLatin1String("FORMATMONEY"))
        return Value::text(FormatMoneyGerman(num(0).fixedRaw()));
    if (f == QLatin1String("FORMATAMOUNT"))
        return Value::text(FormatAmountGerman(num(0).fixedRaw()));
    if (f == QLatin1String("MONEY"))
        return Value::moneyRaw(num(0).fixedRaw());
    if (f == QLatin1String("TRIM"))
        return Value::text(a[0].toText().trimmed());
    if (f == QLatin1String("UPPERCASE"))
        return Value::text(a[0].toText().toUpper());
    if (f == QLatin1String("LOWERCASE"))
        return Value::text(a[0].toText().toLower());
    // 1-based like the pattern language it follows: COPY('Schule', 2, 3) gives "chu"; a start
    // below 1 counts as 1, and a missing length takes the rest.
    if (f == QLatin1String("COPY")) {
        const QString s = a[0].toText();
        const qint64 from = std::max<qint64>(1, num(1).asInt());
        const qint64 len = a.size() > 2 ? num(2).asInt() : s.size();
        if (len <= 0 || from > s.size())
            return Value::text(QString());
        return Value::text(s.mid(int(from - 1), int(std::min<qint64>(len, s.size()))));
    }
    if (f == QLatin1String("LENGTH"))
        return Value::integer(a[0].toText().size());
    // The needle comes first; the 1-based position, or 0 when the needle is absent (indexOf's -1
    // plus 1).
    if (f == QLatin1String("POS"))
        return Value::integer(a[1].toText().indexOf(a[0].toText()) + 1);
    if (f == QLatin1String("INTTOSTR"))
        return Value::text(QString::number(num(0).asInt()));
    if (f == QLatin1String("FLOATTOSTR"))
        return Value::text(num(0).toText());
    // Accepts whole-number text only: "3.0" gives 3, "3.5" is an error.
    if (f == QLatin1String("STRTOINT")) {
        const auto v = ParseFixedText(a[0].toText());
        if (!v || *v % kFixedScale != 0)
            throwError(QStringLiteral("Der Text „%1“ ist keine ganze Zahl.").arg(a[0].toText()));
        return Value::integer(*v / kFixedScale);
    }
    if (f == QLatin1String("STRTOFLOAT")) {
        const auto v = ParseFixedText(a[0].toText());
        if (!v)
            throwError(QStringLiteral("Der Text „%1“ ist keine Zahl.").arg(a[0].toText()));
        return Value::decimalRaw(*v);
    }
    // Places are clamped to 0..4 and an Int is returned unchanged; a float with 0 places becomes
    // an Int, otherwise it stays a float.
    if (f == QLatin1String("ROUND") || f == QLatin1String("TRUNC")) {
        const Value v = num(0);
        const int places = a.size() > 1 ? int(std::clamp<qint64>(num(1).asInt(), 0, 4)) : 0;
        const bool trunc = f == QLatin1String("TRUNC");
        if (v.type() == Value::Type::Int)
            return v;
        if (v.type() == Value::Type::Float) {
            const double d = v.asFloat();
            if (std::isnan(d))
                throwError(InvalidNumberText());
            if (places == 0)
                return Value::integer(RealToInt64(trunc ? std::trunc(d) : std::round(d)));
            const double m = std::pow(10.0, places);
            const double r = trunc ? std::trunc(d * m) / m : std::round(d * m) / m;
            if (!std::isfinite(r))
                overflow();
            return Value::real(r);
        }
        // step is 10^(4 - places), the raw unit of the last kept decimal: 2 places gives 100.
        qint64 step = 1;
        for (int i = places; i < 4; ++i)
            step *= 10;
        const qint64 raw = v.fixedRaw();
        // rounding up may pass the largest amount; cutting off never does
        const qint64 r = trunc ? (raw / step) * step : CheckedMul(roundDiv128(raw, step), step);
        // Zero places turn a Decimal into an Int, while money stays money so it keeps formatting
        // as money.
        if (places == 0 && v.type() == Value::Type::Decimal)
            return Value::integer(r / kFixedScale);
        return fixedResult(r, v.type() == Value::Type::Money);
    }
    // Negation is checked because the smallest 64-bit value has no positive counterpart.
    if (f == QLatin1String("ABS")) {
        const Value v = num(0);
        switch (v.type()) {
        case Value::Type::Int:
            return Value::integer(v.asInt() < 0 ? CheckedNeg(v.asInt()) : v.asInt());
        case Value::Type::Float:
            return Value::real(std::fabs(v.asFloat()));
        default:
            return fixedResult(v.fixedRaw() < 0 ? CheckedNeg(v.fixedRaw()) : v.fixedRaw(),
                               v.type() == Value::Type::Money);
        }
    }
    if (f == QLatin1String("YEAROF") || f == QLatin1String("MONTHOF") || f == QLatin1String("DAYOF")) {
        // A value that is not a valid date gives 0 instead of an error.
        const QDate d = a[0].asDate();
        if (!d.isValid())
            return Value::integer(0);
        return Value::integer(f == QLatin1String("YEAROF")    ? d.year()
                              : f == QLatin1String("MONTHOF") ? d.month()
                                                              : d.day());
    }
    if (f == QLatin1String("MONTHNAME")) {
        // Takes either a date or a month number; numbers outside 1..12 pass 0 to GermanMonthName.
        if (isDateLike(a[0]))
            return Value::text(GermanMonthName(a[0].asDate().month()));
        const qint64 month = num(0).asInt();
        return Value::text(GermanMonthName(month >= 1 && month <= 12 ? int(month) : 0));
    }
    if (f == QLatin1String("DATETOSTR"))
        return Value::text(a[0].asDate().isValid() ? a[0].asDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                   : QString());
    // True for Null and for texts that are blank after trimming, so "  " counts as empty.
    if (f == QLatin1String("ISEMPTY"))
        return Value::boolean(a[0].isNull() || a[0].toText().trimmed().isEmpty());
    // Reached only for a Call node whose name no branch above handles; every name in kFunctions
    // has a branch.
    throwError(QStringLiteral("Unbekannte Funktion „%1“.").arg(f));
}

} // namespace

// Both sides are turned into numbers before arith, so texts are added as numbers ('2' + '3' is 5)
// rather than joined, and a date operand is an error.
Value AddNumbers(const Value &a, const Value &b)
{
    return arith(Op::Add, asNumber(a), asNumber(b));
}

Value DivideNumbers(const Value &a, const Value &b)
{
    return arith(Op::Div, asNumber(a), asNumber(b));
}

int CompareValues(const Value &a, const Value &b)
{
    return compareValues(a, b);
}

// Any failure without a message of its own gets the generic German text, so *error is never left
// empty when null is returned.
ExprPtr ParseExpression(const QString &text, QString *error)
{
    QString err;
    Parser p(text, &err);
    ExprPtr e = p.parseAll();
    if (!e && error)
        *error = err.isEmpty() ? QStringLiteral("Der Ausdruck ist ungültig.") : err;
    return e;
}

// Post-order: nested aggregates come before their enclosing one. The raw pointers stay valid only
// as long as the tree under root is alive.
void CollectAggregates(const ExprPtr &root, std::vector<ExprNode *> &out)
{
    if (!root)
        return;
    for (const ExprPtr &a : root->args)
        CollectAggregates(a, out);
    if (root->kind == Kind::Aggregate)
        out.push_back(root.get());
}

// Depth-first search that stops at the first match, e.g. to find out whether a text uses
// TotalPages.
bool UsesSystemValue(const ExprPtr &root, SystemValue value)
{
    if (!root)
        return false;
    if (root->kind == Kind::System && root->system == value)
        return true;
    for (const ExprPtr &a : root->args)
        if (UsesSystemValue(a, value))
            return true;
    return false;
}

// Literals are returned as stored; names, fields, system values and aggregates are answered by the
// context, and the other kinds are computed here.
Value Evaluate(const ExprNode &n, EvalContext &ctx)
{
    switch (n.kind) {
    case Kind::Literal:
        return n.literal;
    case Kind::Variable:
        return ctx.variable(n.name);
    case Kind::Field:
        return ctx.field(n.name, n.field);
    case Kind::System:
        return ctx.system(n.system);
    case Kind::Aggregate:
        return ctx.aggregate(n);
    case Kind::Iif:
        // The condition is read with asBool and only the chosen branch is evaluated, so IIF(x = 0,
        // 0, 1 / x) never divides by zero.
        return Evaluate(*n.args[0], ctx).asBool() ? Evaluate(*n.args[1], ctx) : Evaluate(*n.args[2], ctx);
    case Kind::Unary: {
        const Value v = Evaluate(*n.args[0], ctx);
        if (n.op == Op::Not)
            return Value::boolean(!v.asBool());
        // Negation goes through asNumber, so -'5' gives -5 and -Null gives 0.
        const Value x = asNumber(v);
        switch (x.type()) {
        case Value::Type::Int:
            return Value::integer(CheckedNeg(x.asInt()));
        case Value::Type::Float:
            return Value::real(-x.asFloat());
        default:
            return fixedResult(CheckedNeg(x.fixedRaw()), x.type() == Value::Type::Money);
        }
    }
    case Kind::Binary: {
        // and and or short-circuit: the right side is not evaluated when the left already decides
        // the result.
        if (n.op == Op::And) {
            if (!Evaluate(*n.args[0], ctx).asBool())
                return Value::boolean(false);
            return Value::boolean(Evaluate(*n.args[1], ctx).asBool());
        }
        if (n.op == Op::Or) {
            if (Evaluate(*n.args[0], ctx).asBool())
                return Value::boolean(true);
            return Value::boolean(Evaluate(*n.args[1], ctx).asBool());
        }
        // Both operands are evaluated before comparison or arithmetic, left first.
        const Value a = Evaluate(*n.args[0], ctx);
        const Value b = Evaluate(*n.args[1], ctx);
        switch (n.op) {
        case Op::Eq:
            return Value::boolean(compareValues(a, b) == 0);
        case Op::Ne:
            return Value::boolean(compareValues(a, b) != 0);
        case Op::Lt:
            return Value::boolean(compareValues(a, b) < 0);
        case Op::Le:
            return Value::boolean(compareValues(a, b) <= 0);
        case Op::Gt:
            return Value::boolean(compareValues(a, b) > 0);
        case Op::Ge:
            return Value::boolean(compareValues(a, b) >= 0);
        default:
            return arith(n.op, a, b);
        }
    }
    case Kind::Call: {
        std::vector<Value> args;
        args.reserve(n.args.size());
        for (const ExprPtr &a : n.args)
            args.push_back(Evaluate(*a, ctx));
        return callFunction(n, args);
    }
    }
    return Value();
}

// False for a template that is plain text, so the caller can print it without evaluating anything.
bool TextTemplate::hasExpressions() const
{
    for (const Part &p : parts)
        if (p.expr)
            return true;
    return false;
}

// Splits text into literal and expression parts: "Seite [Page] von [TotalPages]" gives "Seite ",
// Page, " von ", TotalPages. Every "[" opens an expression; there is no escape for a literal
// bracket.
std::shared_ptr<TextTemplate> ParseTextTemplate(const QString &text, QString *error)
{
    auto t = std::make_shared<TextTemplate>();
    QString literal;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            continue;
        }
        // Brackets nest and quoted text is skipped, so "[IIF(a, ']', b)]" ends at the last
        // bracket; a doubled quote simply closes and reopens the quote.
        int depth = 1;
        int j = i + 1;
        QChar quote;
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        // A "[" with no matching "]" fails the whole text, with the 1-based position of the
        // opening bracket.
        if (j >= n) {
            if (error)
                *error = QStringLiteral("Zu „[“ an Stelle %1 fehlt die schließende „]“.").arg(i + 1);
            return nullptr;
        }
        const QString src = text.mid(i + 1, j - i - 1);
        QString err;
        ExprPtr e = ParseExpression(src, &err);
        if (!e) {
            if (error)
                *error = QStringLiteral("Fehler im Ausdruck „[%1]“: %2").arg(src, err);
            return nullptr;
        }
        // Pending literal text is flushed before each expression, so parts keep their order and no
        // empty literal part is stored.
        if (!literal.isEmpty()) {
            t->parts.push_back({literal, nullptr, QString()});
            literal.clear();
        }
        t->parts.push_back({QString(), e, src});
        i = j;
    }
    if (!literal.isEmpty())
        t->parts.push_back({literal, nullptr, QString()});
    return t;
}

} // namespace kxreport
