#pragma once
// The rules every pupil import applies to a row before it is stored: the defaults of a new
// row and the clean-up of an imported row. A row is a map from the column names of the
// import's table to the values (an invalid QVariant is an empty field); a rule touches a
// column only when the row has it. Column names are compared without regard to case.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// A row just appended to an import's table: every Boolean column false; "Geschlecht" "M",
// "Staat" "DE" and "Schulform" the first code of the school's school forms.
void SetImportDefaults(QVariantMap &row, const QStringList &booleanColumns, const QString &schulformen);

// The clean-up of an imported row, in this order: a pupil number that is no number of 1 or
// more cleared; class "AB" (any case) becomes "<AB>"; the marks never empty; grade below 1,
// qualification "---", birth, joining and leaving dates that are no dates cleared; entry year
// and entry date completed from each other (1 August); a leaving date of today or earlier
// makes a leaver; a leaver is marked and loses grade, registration, paid mark and package; in
// the lending programs a negative payment percentage becomes 100 and a fee below 0,10 is
// cleared. False when the row has no name: it is not stored (the caller beeps).
bool NormalizeImportRecord(QVariantMap &row, const QDate &today, const QString &programCode);
