#pragma once
// A school database damaged on purpose, as a program killed in the middle of a bulk change can
// leave it: one data page of a table broken in the raw file, so that the engine stops at an
// internal consistency check when it reads that table.

#include <QtCore/QString>

namespace kxfbtest {

// Breaks the fragment chain of the first row of the table (its physical name, "BENUTZER") in a
// database file that nobody has open: the row's header is marked as continued in a fragment
// whose line does not exist on the page it names, so reading the table ends in the engine's
// "cannot find record fragment" check. The table's relation number is read through a
// connection of its own first (detached before the file is written). Firebird 3's on-disk
// layout (ODS 12): page header, data page with its slot array, record header. Returns the page
// damaged, or 0 with the reason in *error.
quint32 BreakFirstRowOfTable(const QString &databaseFile, const QString &table, QString *error);

} // namespace kxfbtest
