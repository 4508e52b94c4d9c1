#pragma once
// The report runner's rules, without widgets: which template runs, how the data set is bound
// to the template's bands by their names, the per-row work, preparing the pages, and the texts
// and states the preview window shows. TfrmPreviewFR (fQVPreviewFR.h) wires them to the
// window; tests call them directly.
//
// Binding (looked up without regard to case; the first rule that matches wins):
//   master-data band "Schueler"           -> pupil list (faSchuelerListe); with KlassenTrennen
//                                            false the group header "GroupHeaderKlasse" groups
//                                            by "Schueler.LMAnmeldung" and "MemoKlasse" is hidden,
//                                            unless every row is of one class (a list of one
//                                            class always names it)
//   "Lernmittel", "Lernmittelausleihe",
//   "Lernmitteltitel", "Buchungen"        -> list (faLernMittelliste)
//   none of them                          -> form (faFormular), no band bound
// The detail band "Lernmittelpaket" lists the titles of the row's package ("Lernmittelpaket";
// -1 when the data set has no such field). The barcodes "BarcodeS", "BarcodeLM" and the
// picture "Bild" read their fields from the report's data set. A name of these rules on an
// object of another kind stops the run with a message.

#include "reports/engine/reportprepared.h"
#include "reports/engine/reporttemplate.h"
#include "reports/reportvariables.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <memory>

namespace kxreport {
class ReportDataSource;
class PageSink;
class PageSpool;
} // namespace kxreport
class TQVReportSource;

enum class TFormularArt
{
    faFormular,        // a form without a recognised list band
    faSchuelerListe,   // master band "Schueler"
    faLernMittelliste, // titles, copies, lendings or bookings
};

// Which template a run uses: the file when it exists, else the embedded template of that
// name, else none.
struct TQVTemplateChoice
{
    enum class Source
    {
        None,
        File,
        Resource
    };
    Source source = Source::None;
    QString path; // the file, or ":/templates/<name>.fr3"
};
TQVTemplateChoice ResolveReportTemplate(const QString &fileName, const QString &resName);
QString EmbeddedTemplatePath(const QString &resName);
// The name a template file is listed under: the file name without its final extension only
// ("Etiketten 45.7x21.2mm.fr3" -> "Etiketten 45.7x21.2mm").
QString ReportTemplateName(const QString &fileName);

// The data-set names under which the runner registers its data with the engine (besides the
// bound bands' own names).
inline constexpr const char *kMasterDataSetName = "frxDBDataset1";
inline constexpr const char *kDetailDataSetName = "frxDBDatasetDetail";

class TQVReportRun
{
public:
    // dataSet: the report's data (not owned, may be null: the report gets no rows from it).
    // The variables start from TQVReportVariableContext::Current().
    explicit TQVReportRun(kxreport::ReportDataSource *dataSet);
    ~TQVReportRun();
    TQVReportRun(const TQVReportRun &) = delete;
    TQVReportRun &operator=(const TQVReportRun &) = delete;

    enum class LoadResult
    {
        Loaded,
        Nothing, // neither file nor embedded name: nothing runs, nothing is shown
        Failed   // *error holds a German message naming the template
    };
    LoadResult Load(const QString &fileName, const QString &resName, QString *error);
    // The template in use (after Load), changeable until Prepare.
    kxreport::ReportTemplate *Template() { return m_tmpl.get(); }
    // Where the template came from.
    TQVTemplateChoice::Source TemplateSource() const { return m_source; }

    // Binds the data set to the bands (see above). False and a German message when a name of
    // the rules is on an object of another kind.
    bool Bind(QString *error);
    // After Bind: the numbers of the data set that the template's barcodes "BarcodeS" and
    // "BarcodeLM" cannot show (above 999999: a barcode has six digits for the number). Read
    // from the columns "BarcodeSNr" and "BarcodeLMNr" that the barcode lines of the statements
    // deliver; sorted, each once. Those rows print without a barcode.
    QList<qint64> BarcodeOverflowS() const { return m_overflowS; }
    QList<qint64> BarcodeOverflowLM() const { return m_overflowLM; }
    TFormularArt FormularArt() const { return m_art; }
    QString MasterBand() const { return m_master; }
    bool HasPackageDetail() const { return m_packageDetail; }

    // Lays the report out. Null and a German message when it fails.
    std::unique_ptr<kxreport::PreparedReport> Prepare(QString *error);
    // Lays the report out and hands each page to the sink as soon as it is final (a PDF file
    // or a printer, reportrender.h), keeping none. False and a German message when it fails;
    // the notes of the run (texts that do not fit their box, ...) go to warnings.
    bool Stream(kxreport::PageSink &sink, QString *error, QStringList *warnings = nullptr);
    // Lays the report out into a spool (reportspool.h) for the preview: each page goes to its
    // file when it is final, with the title, creator and warnings as Prepare gives them.
    bool Spool(kxreport::PageSpool &pages, QString *error);

    // The variables' sources (the tests set their own); the data sets are set by Prepare.
    // While a report is prepared the look-ups of the variables are cached: the same value is
    // asked on every row and in both passes of the layout, and the data do not change meanwhile.
    TQVReportVariableContext &VariableContext() { return m_vars.context(); }
    // Fixes the clock of Date/Time/Now (tests).
    void SetNow(const QDateTime &now) { m_now = now; }
    // How often the package titles were read (one read per package change).
    int PackageQueries() const { return m_packageQueries; }

private:
    class DetailSource;
    class CachedServices;
    void LoadPackageTitles();
    bool Run(kxreport::PageSink &sink, QString *error, QStringList *warnings);
    QList<qint64> BarcodeOverflow(const QString &barcode) const;
    // Whether the data set has rows, all of one class (field "Klasse").
    bool RowsOfOneClass() const;
    QString Incoming(const QString &category, const QString &name) const;

    kxreport::ReportDataSource *m_data = nullptr;
    std::unique_ptr<kxreport::ReportTemplate> m_tmpl;
    TQVTemplateChoice::Source m_source = TQVTemplateChoice::Source::None;
    TFormularArt m_art = TFormularArt::faFormular;
    QString m_master;
    bool m_packageDetail = false;
    QList<qint64> m_overflowS, m_overflowLM;
    std::unique_ptr<DetailSource> m_detail;
    std::unique_ptr<CachedServices> m_cache;
    int m_loadedPackage = 0;
    bool m_packageLoaded = false;
    int m_packageQueries = 0;
    QHash<QString, kxreport::ReportDataSource *> m_sources; // lower-cased name -> source
    TQVReportVariables m_vars;
    QDateTime m_now;
};

// --- numbers without a barcode --------------------------------------------------------------

// The largest number a barcode holds.
inline constexpr qint64 kMaxBarcodeNumber = 999999;
// The notice about numbers that print without a barcode: pupils' and copies' numbers, at most
// ten of each named. Empty when both lists are empty.
QString BarcodeOverflowText(const QList<qint64> &pupils, const QList<qint64> &copies);
// The notice is shown once per run of the program: true the first time it is asked for.
bool TakeBarcodeOverflowNotice();
// Lets the notice be shown again (tests).
void ResetBarcodeOverflowNotice();

// --- what the preview window shows ---------------------------------------------------------

// Status panel 1: " " + "1 Seite" / "3  Seiten" (CountText with the words' own blank).
QString PreviewPageCountText(int pages);
// Status panel 2: "Formular:  " + the file name without its folder.
QString PreviewFormularText(const QString &templateFile);
// Status panel 3: the notes of the layout run (texts that do not fit their box, unknown names,
// bad barcodes): "1 Hinweis zum Formular" / "3 Hinweise zum Formular", empty without notes; the
// notes themselves are the panel's tool tip, one per line.
QString PreviewWarningsText(const QStringList &warnings);
QString PreviewWarningsToolTip(const QStringList &warnings);
// Frame colour of the current page: navy for a report of one page, red otherwise.
QColor PreviewFrameColor(int pages);
// "aktuelle Seite löschen" only with more than one page.
bool PreviewCanDeletePage(int pages);
// Default name of the PDF file by the kind of report.
QString PdfDefaultFileName(TFormularArt art);
// The name the preview proposes for the PDF file (and, with ".xlsx", the Excel workbook) of the
// report shown: the form as the status bar names it (the template file's name without its
// extension, "Leihschein Einzelausleihe.pdf"), else (an embedded template) the template's own
// name, else the default of the kind; what a file name cannot hold is cleaned away.
QString PdfProposedFileName(TFormularArt art, const QString &templateFile, const QString &reportName);
// Title of the memo editor: "Textfeld:  " + the object name with every "Memo" replaced by "M".
QString MemoEditorTitle(const QString &objectName);

// What a click on a prepared item does.
enum class TQVPreviewClick
{
    None,
    ToggleCheckBox,
    EditMemo,
};
// ctrlAlone: the Ctrl key and no other modifier is held; textEdit: btTextEdit is down.
TQVPreviewClick PreviewClickAction(const kxreport::PreparedItem &item, bool ctrlAlone, bool textEdit);

// The memo editor's text of a prepared text (line breaks as "\n") and back.
QString MemoTextForEditor(const QString &text);
