#pragma once
// Expressions of report templates: parsing and evaluation.
//
// The language is data-only: literals, names, operators and a fixed list of functions.
// Nothing in it reaches files, processes, the network or the database; names are
// answered by the evaluation context (the layout engine and the runner's resolver).
// Syntax and semantics are described in docs/REPORT_FORMAT.md.

#include "reports/engine/reportvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace kxreport {

enum class AggregateKind
{
    Sum,
    Count,
    Min,
    Max,
    Avg
};

enum class SystemValue
{
    Page,
    TotalPages,
    Date,
    Time,
    Now,
    Line,       // Line#: row number within the current group
    LineThrough // LineThrough#: row number within the data band's run
};

struct ExprNode
{
    enum class Kind
    {
        Literal,
        Variable, // a name for the resolver: "Schueler.Name", "Datum"
        Field,    // <DataSet.Field>
        System,   // Page, TotalPages, Date, Time, Now, Line#
        Unary,    // op: '-', '!' (not)
        Binary,   // op: see BinaryOp
        Call,     // a function of the fixed list
        Iif,      // IIF(c, a, b): only the chosen branch is evaluated
        Aggregate // SUM/COUNT/MIN/MAX/AVG over a data band
    };
    enum class Op
    {
        None,
        Neg,
        Not,
        Add,
        Sub,
        Mul,
        Div,
        IntDiv,
        Mod,
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        And,
        Or
    };

    Kind kind = Kind::Literal;
    Op op = Op::None;
    Value literal;
    QString name;  // variable name, data set, function name (upper case), aggregate band
    QString field; // field name for Kind::Field
    SystemValue system = SystemValue::Page;
    AggregateKind aggregate = AggregateKind::Sum;
    int aggregateId = -1; // set by the engine when the template is compiled
    std::vector<std::shared_ptr<ExprNode>> args;
};

using ExprPtr = std::shared_ptr<ExprNode>;

// Parses one expression; on failure returns null and sets a German message.
ExprPtr ParseExpression(const QString &text, QString *error);

// Every aggregate node below `root` (in evaluation order).
void CollectAggregates(const ExprPtr &root, std::vector<ExprNode *> &out);
// True when `root` refers to the system value.
bool UsesSystemValue(const ExprPtr &root, SystemValue value);

// The answers an expression needs while it is evaluated.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual Value variable(const QString &name) = 0;
    virtual Value field(const QString &dataSet, const QString &field) = 0;
    virtual Value system(SystemValue value) = 0;
    virtual Value aggregate(const ExprNode &node) = 0;
};

// Arithmetic and comparison as the operators do them (for aggregates); throw EvalError.
Value AddNumbers(const Value &a, const Value &b);
Value DivideNumbers(const Value &a, const Value &b);
int CompareValues(const Value &a, const Value &b);

// Evaluates an expression; throws EvalError.
Value Evaluate(const ExprNode &node, EvalContext &ctx);

// A text with embedded expressions in [brackets].
struct TextTemplate
{
    struct Part
    {
        QString literal; // used when expr is null
        ExprPtr expr;
        QString source; // the expression's text (for messages)
    };
    std::vector<Part> parts;
    bool hasExpressions() const;
};

// Splits a text into literal parts and [expressions]. A bracket inside a quoted string
// of an expression does not end it; nested brackets are allowed. An unmatched "[" or a
// failing expression gives null and a German message.
std::shared_ptr<TextTemplate> ParseTextTemplate(const QString &text, QString *error);

} // namespace kxreport
