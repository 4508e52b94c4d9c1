#pragma once
// The report catalogue's frame: reading the print scope, statements built line by line with
// bound parameters, the barcode columns, the template paths of the forms folder, the preview
// of a statement (RunPrintQueryPreview) and the dispatcher PrintReportByName that runs the
// report chosen in the print menu.
//
// A report routine:
//   1. works out its template (a file of the forms folder, an embedded template as fallback);
//   2. asks for what it lacks (AskPrintScope, a parameter dialog, a date range);
//   3. builds its statement into a TQVPrintStatement; every value is a bound parameter, set
//      with SetParam; parameters that the finished statement does not hold are not bound;
//   4. sets the shared report state (ReportState(): AuswahlTitel, KlassenTrennen, ...);
//   5. calls RunPrintQueryPreview.
// Routines register under their names (TQVReportRoutines); the dispatcher and the report
// services reach them there. A name the dispatcher knows whose routine is not registered yet
// shows the not-available notice.

#include "reports/reportsources.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace kx::db {
class FbQuery;
}
class TQVReportSource;
class QWidget;

// ---------------------------------------------------------------------------------------------
// Print scope

struct TQVPrintScope
{
    enum class Kind
    {
        All,    // "" (all classes), "-1" (cancelled) and any other text
        Pupil,  // "S=" + pupil ID (-1 when the text is no number)
        Class,  // "K=" + class
        Marked, // "M*": the pupils whose mark M is set
    };
    Kind kind = Kind::All;
    int pupilID = -1;
    QString klasse;
};
TQVPrintScope ReadPrintScope(const QString &scope);

// The pupil condition of a scope, as the lines a statement gives for it: one pupil (the line
// uses the parameter :SID), one class (:Klasse) or the marked pupils (:Markiert, bound true).
// Nothing is added for all pupils or an empty line.
struct TQVScopeLines
{
    QString pupil;
    QString klasse;
    QString marked;
};
class TQVPrintStatement;
void AppendScopeCondition(TQVPrintStatement &st, const TQVPrintScope &scope, const TQVScopeLines &lines);

// The FROM lines of a statement over rows that belong to pupils (copies, lendings, pre-orders)
// joined to their pupils (table alias `pupil`). Work on one class or one pupil must cost the same
// in a school sixteen times as large, so a statement scoped to pupils reads the pupils first
// (by the class's index or the pupil's key) and reaches their rows through the rows' pupil
// index. With a plain join the optimizer may start from the other side instead (without index
// statistics it does: it reads every copy or lending of the school and looks up each one's
// pupil); the outer join fixes the order. The pupils without rows drop out again: the inner
// join or a condition on the rows that follows never holds for the empty side.
//   FROM Benutzer <pupil> LEFT JOIN <rows> ON (<rowsPupilColumn>=<pupil>.ID)
// `rows` is the table with its alias ("Bestand b"); both come from the statement's code.
void AddPupilsFirstFrom(TQVPrintStatement &st, const QString &pupil, const QString &rows,
                        const QString &rowsPupilColumn);
// The FROM lines of the copies "b" with their titles "t" and holders "s": from the pupils when
// the statement is scoped to pupils (AddPupilsFirstFrom), else from the copies.
void AddCopiesFrom(TQVPrintStatement &st, bool fromPupils);
// True for the scopes that name pupils (a class, one pupil, the marked pupils).
bool ScopeNamesPupils(const TQVPrintScope &scope);
// Adds the ORDER BY line of a statement over the pupil table, unless it selects one pupil by
// the key: one row needs no order, and the engine could take it by walking the whole index of
// that order (every pupil's entry) to find the one row.
void AddPupilOrder(TQVPrintStatement &st, bool onePupil, const QString &orderBy);

// The print-scope dialog with the ID of the main window's current pupil (see below); the
// result texts of TfrmKlassenSelect.
QString AskPrintScope(const QString &sTitle, const QString &sKlasse);
// The current pupil of the main window's pupil table (-1: none): by default the current row of
// the data module's tbBenutzer; a provider replaces it (tests).
void SetCurrentPupilProvider(std::function<int()> provider);
int CurrentPupilID();

// ---------------------------------------------------------------------------------------------
// Statements

class TQVPrintStatement
{
public:
    void Clear();
    // Appends one line of the statement.
    void Add(const QString &line);
    // Keeps a parameter value (name without colon, compared without regard to case); it is
    // bound only when the finished statement holds the parameter.
    void SetParam(const QString &name, const QVariant &value);

    QStringList Lines() const { return m_lines; }
    QString Sql() const { return m_lines.join(QLatin1Char('\n')); }
    // The parameters the statement holds (distinct, in order of first use, as written).
    QStringList ParamNames() const;
    bool HasParam(const QString &name) const;
    // The values that will be bound, by the names the statement uses.
    QVariantMap BoundParams() const;
    // Puts the statement into the query and binds its parameters. A parameter the statement
    // holds without a value is bound as NULL.
    void ApplyTo(kx::db::FbQuery &query) const;

private:
    QStringList m_lines;
    QVariantMap m_values; // upper-case name -> value
};

// The 9-digit barcode columns: kind digit, two-digit school code, the ID padded to six digits;
// NULL (no barcode) for an ID outside 0..999999. The prefix is the bound parameter
// BarcodePrefixS / BarcodePrefixLM; idColumn is a column name of the statement ("s.ID", "ID").
// Beside each barcode column the line delivers the number it stands for (BarcodeSNr,
// BarcodeLMNr), so that the runner can name the rows that print without a barcode.
enum class TQVBarcodeKind
{
    Schueler, // column BarcodeS
    Exemplar, // column BarcodeLM
};
QString BarcodeColumnLine(const QString &idColumn, TQVBarcodeKind kind);
// "3" + "07": the kind digit and the school code with at least two digits.
QString BarcodePrefix(int kennung, int kennungSchule);
// Sets both prefix parameters from the lending parameters.
void SetBarcodePrefixes(TQVPrintStatement &st, const TQVReportLendingValues &lending);

// ---------------------------------------------------------------------------------------------
// Templates

// The subfolders of the forms folder.
namespace TQVFormsFolder {
inline const QString Lernmittellisten = QStringLiteral("Lernmittellisten");
inline const QString Lernmittelbestellung = QStringLiteral("Lernmittelbestellung");
inline const QString Leihscheine = QStringLiteral("Leihscheine");
inline const QString Lernmittelrechnungen = QStringLiteral("Lernmittelrechnungen");
inline const QString Schueler = QStringLiteral("Schueler");
inline const QString Lernmittel = QStringLiteral("Lernmittel");
inline const QString BriefeUndDrucksachen = QStringLiteral("Briefe und Drucksachen");
} // namespace TQVFormsFolder

// The forms folder + subfolder + file name. The file name is taken without any folder part,
// so a name can never point outside the subfolder; empty when no forms folder is set.
QString TemplateFilePath(const QString &subfolder, const QString &fileName);

// ---------------------------------------------------------------------------------------------
// Preview of a statement

// Opens the statement on the school database. An error shows the warning "Druckvorschau"
// with the error text; no rows show "Es sind keine zur Auswahl passenden Daten vorhanden."
// with the sound "signal"; otherwise the report runner previews the rows.
void RunPrintQueryPreview(const TQVPrintStatement &st, const QString &caption, const QString &templateFile,
                          const QString &resName);

// The steps of RunPrintQueryPreview for the routines that report an error or an empty result
// by their own messages:
// opens the statement on the school database and copies its rows; null and the German error
// text when it fails (also when no school database is open);
std::unique_ptr<TQVReportSource> OpenPrintStatement(const TQVPrintStatement &st, QString *error);
// shows the rows in the report runner's preview (the preview hook instead, when one is set).
void PreviewReportRows(const QString &caption, const QString &templateFile, TQVReportSource *rows,
                       const QString &resName);
// A plain message box titled with the program's name.
void ShowPlainMessage(const QString &text);

// ---------------------------------------------------------------------------------------------
// Routines and the dispatcher

// One call of a report routine: its name and the arguments the caller or the dispatcher gives.
struct TQVReportCall
{
    QString routine;
    QString text;    // report name, template name, class or kind, as the routine takes it
    int number = -1; // pupil, title, copy, order or package; -1 asks
    QDate from, to;  // date arguments (invalid: none)

    bool operator==(const TQVReportCall &) const = default;
};

class TQVReportRoutines
{
public:
    using Routine = std::function<void(const TQVReportCall &call)>;
    static void Register(const QString &routine, Routine fn);
    static void Unregister(const QString &routine);
    static bool IsRegistered(const QString &routine);
    // Runs the routine; false when it is not registered.
    static bool Run(const TQVReportCall &call);
    // Replaces how RunPrintQueryPreview shows its rows (tests); null: the report runner.
    using PreviewHook = std::function<void(const QString &caption, const QString &templateFile,
                                           TQVReportSource *rows, const QString &resName)>;
    static void SetPreviewHook(PreviewHook hook);
    static const PreviewHook &GetPreviewHook();
    // Registers the routines of this library (the loan slip and the families of
    // reportroutines.h).
    static void RegisterBuiltins();
};

// The routine the print menu's choice runs (empty routine: none). Group tests first, then
// exact names, then the "starts with" names, then ".fr3" (user template) and ".tbv" (letter).
TQVReportCall RouteReportName(const QString &reportName, const QString &groupName);
// Runs the chosen report; a known name whose routine is not available shows the notice.
// Preview is not consulted: every report opens in the preview.
void PrintReportByName(const QString &reportName, const QString &groupName, bool preview);

// ---------------------------------------------------------------------------------------------
// Loan slips

// The statement of the loan slip: the lent copies with their pupils and both barcodes. A pupil
// ID of 0 or more selects that pupil; -1 the scope; below -1 all lent copies.
TQVPrintStatement LeihscheinStatement(int benutzerID, const TQVPrintScope &scope,
                                      const TQVReportLendingValues &lending);
// The loan slip: template "Leihscheine/Leihschein.fr3" or "Leihscheine/" + the template name,
// embedded fallback "FR3_Leihschein"; with -1 the scope "Klasse auswählen" is asked.
void PrintLeihschein(int benutzerID, const QString &templateName);
