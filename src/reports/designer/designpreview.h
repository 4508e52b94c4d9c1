#pragma once
// The data the designer previews a template with: the open school's rows that the print menu
// runs a template of that folder of the forms folder over, without asking anything ("Schueler":
// all pupils with their barcodes, "Lernmittel": all copies with their titles, "Leihscheine":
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
