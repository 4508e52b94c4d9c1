#pragma once
// The rules of the letter preview (TfrmQVWPTReportQY), without widgets: loading the template
// (a resource wins over a file) and putting the school's own letterhead in as the first-page
// header, opening the statement on the report query, following the query's rows (pupil record,
// copy object, the merge of every field), the navigation, the serial print into one job or one
// job per letter, and the marks painted on the pages.
//
// The rows are those of the report query, fetched completely (the engine reports no count
// otherwise): the preview steps back and forth over them.

#include "documents/formpagepainter.h"
#include "documents/mergefields.h"
#include "wp/wpdocument.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class QPrinter;
namespace kx::db {
class FbQuery;
}

class TQVWPTReportRun
{
public:
    // dataSet: the query whose rows are merged (the data module's report query in the program).
    explicit TQVWPTReportRun(kx::db::FbQuery *dataSet);
    ~TQVWPTReportRun();

    kxwp::Document &Document() { return m_doc; }
    kx::db::FbQuery *DataSet() const { return m_dataSet; }
    TQVMergeFields &MergeFields() { return m_fields; }
    TQVFormPagePainter &PagePainter() { return m_painter; }
    kxwp::PageHook PageHook() const { return m_painter.Hook(); }

    // ---- the letterhead
    // The stored letterhead (our document text) when the own-letterhead option is on, else
    // empty. Read by the window when it is created.
    static QString StoredLetterhead();
    // The letterhead put in as the first-page header of every template loaded (empty: the
    // template keeps its own header).
    QString FirstPageHeader;

    // ---- the template
    // Loads the resource of that name (":/templates/<name>.tbv") when the name is not empty,
    // else the file when it exists; otherwise the document stays empty. False with the reason
    // when the template could not be read (the document is empty then).
    bool LoadTemplate(const QString &aFormular, const QString &aFormularRes, QString *error);
    // "Vorschau", or after loading "Textverarbeitung - [" + file or resource name + "]".
    QString Caption() const { return m_caption; }
    // A picture the page painter cannot draw (a metafile named by "HG"), for the status bar;
    // empty when there is none.
    QString UnsupportedPictureNotice() const;

    // ---- the statement
    // True when the statement leaves the report query as the caller left it: an empty text,
    // or one that contains "LMPaket=".
    static bool KeepsQuery(const QString &sql);
    // Otherwise closes the query, sets the statement and its parameters and opens it (all rows
    // fetched). An SQL error reaches the caller (kx::db::FbError).
    void OpenStatement(const QString &sql, const QVariantMap &params);

    // ---- rows
    bool IsOpen() const;
    int RecordCount() const;
    int RecNo() const; // 0 for the first row
    // The pupil record and the copy object follow the current row, then every field is merged.
    void RowChanged();
    // Merges every field for the current row (the letter keeps what it had when a field fails).
    void UpdateDataFields();
    bool Next();
    bool Prior();
    void First();
    // The navigation shows only for an open query with more than one row; at the first row
    // "vorheriger Schüler" hides, at the last "nächster Schüler".
    bool NavigationVisible() const;
    bool PriorVisible() const;
    bool NextVisible() const;
    // "Name, Vorname  Klasse  [SID n]" of the current pupil; "n Schüler ausgewählt".
    QString NameLabel() const;
    QString StatusText() const;

    // ---- printing
    // A printer for one job (the program's default printer; tests print into files).
    std::function<std::unique_ptr<QPrinter>()> MakePrinter;
    // Prints every row's letter: into one job "QVS Formular", or one job per letter. progress
    // is told 1 at the start and the row number + 1 after each letter (maximum: rows + 2).
    // Back at the first row afterwards. A failure ends the serial print, ends the job and
    // gives false with the reason; the letters before it were printed.
    bool PrintSerial(bool oneJob, const std::function<void(int position, int maximum)> &progress,
                     QString *error);
    // Prints the current letter ("QVS Dokument") on the printer, pages from..to (0: all).
    bool PrintCurrent(QPrinter &printer, QString *error, int fromPage = 1, int toPage = 0);

    // Closes the query (the report query is closed after every preview).
    void Close();

private:
    void applyFirstPageHeader();

    kx::db::FbQuery *m_dataSet;
    kxwp::Document m_doc;
    TQVMergeFields m_fields;
    TQVFormPagePainter m_painter;
    std::unique_ptr<TQVBrief::Row> m_row;
    QString m_caption = QStringLiteral("Vorschau");
};
