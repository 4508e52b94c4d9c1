#pragma once
// The data the designer previews a template with: the open school's rows that the print menu
// runs a template of that folder of the forms folder over, without asking anything ("Schueler":
// all pupils with their barcodes in class order, "Lernmittel": all copies with their titles, "Leihscheine":
// the loan slips of all pupils, "Lernmittellisten": the title lists of the packages). Templates
// of the other folders preview without rows (their texts and variables only).

#include "reports/formularprint.h"

#include <QtCore/QString>

#include <optional>

// The first folder below the forms folder that holds the file ("Schueler", ...), empty when the
// file lies outside it.
QString DesignTemplateFolder(const QString &file, const QString &templateDir);
// The statement of the preview rows of that folder; none for the other folders.
std::optional<TQVPrintStatement> DesignPreviewStatement(const QString &folder);
// The name of the data band of a new template of that folder: the name by which the report
// runner binds the folder's rows ("Schueler", "Lernmitteltitel", else "Lernmittel").
QString DesignMasterBandName(const QString &folder);
// Why a template cannot be saved under that file name, empty when it can: the print menu and
// the template picker name a template by its file name up to the first ".", so a name with a
// further "." (or an empty name) could be neither listed nor run.
QString DesignSaveNameError(const QString &file);
