#pragma once
// The report variables: the values a template reads as "Kategorie.Name" (Schueler.Name,
// Lernmittel.TitelangabeImLeihschein, Leihschein.Datum, ...) and the bare names Datum, Jahr,
// Monat, PName and PVersion.
//
// A name is split at its first "." (anything after a second "." is ignored). The category is
// compared exactly, with case, in the order of Categories(); the name within a category
// without regard to case, in the order of the category's table, the first match winning. A
// name its category does not know gives an empty text, except in "Schueler" and "Schule",
// where the pupil or school record's placeholder routine answers (with the incoming text when
// it does not know the name either). A name outside every category is compared, as a whole
// and without regard to case, with the bare names; any other name is left untouched (nullopt)
// for the report engine. Every error while a value is computed (a field the data set lacks,
// no data set, a failing look-up) gives an empty text.

#include "reports/engine/reportvalue.h"
#include "reports/reportsources.h"
#include "reports/reportstate.h"

#include <QtCore/QDate>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace kxreport {
class ReportDataSource;
}

struct TQVReportVariableContext
{
    kxreport::ReportDataSource *data = nullptr;   // the report's data set, on its current row
    kxreport::ReportDataSource *titles = nullptr; // the package-title query of the detail band
    IReportPupilRecord *pupil = nullptr;          // nullptr: placeholders give the incoming text
    IReportSchoolRecord *school = nullptr;
    IReportDataServices *services = nullptr; // nullptr: look-ups give an empty text
    TQVReportLendingValues lending;
    TQVReportState state;
    QString pName;    // product name of the program
    QString pVersion; // version of the program
    QDate today;
    // The incoming value's text of a variable the placeholder routines are asked for: the
    // field of the same name of the data set that is registered under the category's name
    // (a pupil list's "Schueler.Name" then prints the row's name), else empty.
    std::function<QString(const QString &category, const QString &name)> incoming;

    // A context with the registered sources, the shared report state, the program's name
    // and version and today's date; no data sets.
    static TQVReportVariableContext Current();
};

class TQVReportVariables
{
public:
    explicit TQVReportVariables(TQVReportVariableContext context = TQVReportVariableContext());

    TQVReportVariableContext &context() { return m_ctx; }

    // The value of a variable, or nullopt to leave the name to the engine.
    std::optional<kxreport::Value> resolve(const QString &variable) const;

    // The vocabulary: the categories in the order they are tested, the names of a category's
    // table in the order they are tested, and the bare names.
    static QStringList Categories();
    static QStringList Names(const QString &category);
    static QStringList BareNames();

private:
    TQVReportVariableContext m_ctx;
};

// Display texts of the variables (German, whatever the machine's locale).
namespace kxreportvar {
// "12,50 €" (no-break space before the euro sign).
QString MoneyText(Money m);
// "1.234,50" without symbol; empty within 0.005 of zero.
QString AmountText(Money m);
// The text of a data-set value: dates "dd.mm.yyyy", booleans "Ja"/"Nein", money "12,50",
// numbers as digits, NULL empty.
QString FieldValueText(const QVariant &v);
} // namespace kxreportvar
