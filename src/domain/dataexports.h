#pragma once
// The exports of the data module: the pupils as XML ("Schuelerdaten KOX.xml"), as a dBase IV
// table ("schueler.dbf") and as an Excel sheet, the account bookings and the titles as Excel
// sheets. The file layouts are described in docs/EXPORTS.md.
//
// The writers below show nothing and write to the path they are given, from the open school
// database; the commands of TdmData (DBExportSchuelerToXML ...) wrap them with the save
// dialog, the wait window and the report. Every writer puts its file in place only when it is
// complete: a failed export leaves an existing file of that name as it was.
//
// Database errors are thrown (kx::db::FbError); file errors come back in TExportResult.

#include "base/barcode.h"

#include <QtCore/QDate>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
class FbQuery;
class FbTable;
} // namespace kx::db

enum class TExportKind
{
    SchuelerXML,
    SchuelerDBF,
    SchuelerXLS,
    BuchungenXLS,
    TitelXLS,
};

// The save dialog of an export.
struct TExportFileDialog
{
    QString title;         // "Schülerdaten speichern unter..."
    QString startDir;      // the folder the dialog starts in
    QString fileName;      // the proposed file name, without folder
    QString filter;        // Qt filter text, e.g. "Excel-Tabelle (*.xlsx)"
    QString defaultSuffix; // added to a chosen name without extension
};

// The dialog of the export, starting in startDir.
TExportFileDialog ExportFileDialog(TExportKind kind, const QString &startDir);
// The chosen file name with the dialog's default suffix when it has no extension.
QString ExportTargetFile(const QString &chosen, const TExportFileDialog &dialog);
// Heading and text of the report after a successful export ("Schülerdaten exportiert", ...);
// a dBase export that dropped rows names their number. File and folder names are HTML-escaped.
QString ExportReportHeading(TExportKind kind);
QString ExportReportText(TExportKind kind, const QString &fileName, qint64 skippedRows = 0);

struct TExportResult
{
    bool ok = false;
    QString error;      // German text when !ok
    qint64 rows = 0;    // data rows written
    qint64 skipped = 0; // rows that could not be written (dBase)
};

// The value an XML date element holds: "yyyy-MM-ddT00:00:00Z", the zero date
// "1899-12-30T00:00:00Z" for a missing date.
QString ExportXmlDate(const QDate &date);

// Pupils as XML: every row of the pupil table object in its current order and filter (pupils
// who have left included when it shows them). The current row of the table does not move.
// Memo and photo are read per pupil through db, so the photos are never held all at once.
TExportResult WriteSchuelerXML(kx::db::FbConnection &db, const kx::db::FbTable &benutzer,
                               const QString &fileName, const QString &programName,
                               const QString &programVersion);

// Pupils who have not left (class "<AB>"; pupils without a class are kept), by name and first
// name, run through query (the module's selection query; closed again at the end).
TExportResult WriteSchuelerDBF(kx::db::FbQuery &query, const QString &fileName);
TExportResult WriteSchuelerXLSX(kx::db::FbQuery &query, const QString &fileName,
                                const BarcodeKennung &kennung);

// All bookings, newest first, with the pupil's name and class where there is a pupil.
TExportResult WriteBuchungenXLSX(kx::db::FbQuery &query, const QString &fileName);

// Every row of the title table object in its current order and filter; its current row
// does not move.
TExportResult WriteTitelXLSX(const kx::db::FbTable &titel, const QString &fileName);
