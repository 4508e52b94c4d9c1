#pragma once
// The commands the preview windows of reports built in code share: removing the page shown
// from the prepared report, printing it, and writing it to a PDF file the user chooses.

#include <QtCore/QString>

#include <functional>

class QWidget;

namespace kxreport {
class PreparedReport;
class ReportPreviewWidget;
} // namespace kxreport

// Removes the page shown (never the only one) and shows the page now at its place; false when
// nothing was removed.
bool DeleteShownPage(kxreport::PreparedReport &report, kxreport::ReportPreviewWidget &preview);

// Asks for the file (fileName proposed in the documents folder; pickFile replaces the file
// dialog where set), writes the PDF with that title and opens it (open replaces the desktop's
// viewer where set). False when the user cancelled or the file could not be written (said in a
// message).
bool ExportPreviewPdf(QWidget *owner, const kxreport::PreparedReport &report, const QString &fileName,
                      const QString &title, const std::function<QString(const QString &proposed)> &pickFile,
                      const std::function<void(const QString &file)> &open);

// Asks for the printer and prints the report; false when the user cancelled or printing failed
// (said in a message).
bool PrintPreviewReport(QWidget *owner, const kxreport::PreparedReport &report);
