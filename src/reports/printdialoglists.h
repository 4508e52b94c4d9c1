#pragma once
// What the parameter dialogs of the report catalogue share: their lists of distinct column
// values and the reading of their number fields.

#include <QtCore/QString>
#include <QtCore/QStringList>

// The distinct non-empty values of one column of the school database (one of the columns that
// FillDistinctValues knows), sorted, with firstEntry on top unless the column holds it already.
// Without an open school database, or when it cannot be read, only firstEntry.
QStringList PrintDialogList(const QString &table, const QString &field, const QString &firstEntry);

// A number field: its whole number, -1 when it holds none.
int PrintDialogNumber(const QString &text);
