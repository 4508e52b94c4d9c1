#pragma once
// Export of prepared pages to an Excel workbook (.xlsx, written directly with
// libxlsxwriter; no Excel program is needed). The texts of the pages are snapped to a grid
// of rows and columns; every page starts a new printed page of the sheet.

#include "reports/engine/reportprepared.h"

namespace kxreport {

// Writes the workbook (the pages read one at a time); false and a German message when the file
// cannot be written.
bool ExportXlsx(const PageSource &report, const QString &fileName, QString *error);

} // namespace kxreport
