#pragma once
// The two halves of TdmData::RefreshChangedRows, for a change that runs in a transaction of its
// own on the data module's connection: ReadChangedRows reads the changed rows of the open shared
// tables (tbBestand, tbTitel, tbBenutzer) inside that transaction, before its commit (errors
// reach the caller, whose change then fails as a whole); ApplyChangedRows puts them in place
// once the change is committed (a failure there is shown and does not undo the change). Rows
// read but never applied (the change failed) are dropped: the tables never show what was not
// committed.

#include "firebird/fbtable.h"

class TdmData;
struct TQVChangedRows;

struct TQVFreshRows
{
    kx::db::FbFreshRows copies, titles, pupils;
    bool read = false;
};

TQVFreshRows ReadChangedRows(TdmData &dm, const TQVChangedRows &rows);
void ApplyChangedRows(TdmData &dm, const TQVFreshRows &fresh);
