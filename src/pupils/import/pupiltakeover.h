#pragma once
// The take-over of imported pupil rows into the pupil table `Benutzer`, shared by the pupil
// import (staging rows), the pasted table and the exchange file. All rows of one take-over run
// in one transaction: a failure of the database or a cancel leaves the school as it was.
//
// Two take-overs at once (two desks importing the same file) never duplicate a pupil: a run
// holds the lock of the pupil table's version row (KX_VERSION 'BENUTZER') until it commits, so
// a second run waits for the first and then reads the pupils the first one stored. While it
// waits, options.waiting is asked each time the lock wait ran out (false cancels).
//
// For each row:
// - the key is Name, Vorname and Geburtsdatum; a row without name, first name or a birth date
//   after 31.12.1899 is refused (not stored, counted as refused, and the note says why);
// - names are compared as they will be stored: composed Unicode (NFC, so a decomposed "u" +
//   diaeresis is the same "ü"), cut to the width of their column, letter case ignored;
// - the pupil table is searched for the first pupil (lowest ID) with the same key (the pasted
//   table then also by name and first name alone); a match is updated, anything else inserted
//   (also a later row of the same run that matches a pupil inserted before it is an update of
//   that pupil);
// - a new pupil starts from the pupil table's defaults (payment percentage 100, marks false,
//   joining date today, ...) and, for the file imports, the import defaults;
// - name, first name and birth date come from the row (the row's letter case wins); the other
//   columns of the option's list are copied, only non-empty values (the pupil import) or
//   every value, empty ones too (the exchange file and the pasted table);
// - a value the column cannot take (a text longer than the column, a gender word that is
//   neither male nor female) empties that column instead, with a note; the gender words a
//   file may hold ("Mädchen", "weiblich", "Junge", ...) become "W" and "M";
// - the row is cleaned up (NormalizeImportRecord) and the save rules of the pupil table apply
//   (BenutzerBeforePostChanges: leavers, the package fee, the paid mark);
// - a matched pupil is written only where a value changed (a second import of the same file
//   changes nothing); before it is written it is locked and read again, so a desk's booking
//   committed meanwhile is kept; a row that meets another desk's lock waits and is run again
//   through FbRunWithRetry (under a savepoint, the run stays one transaction).
// A row the database still refuses is counted as refused, with its reason in the notes; the
// others go on.

#include "base/importreader.h"
#include "domain/tablerules.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {
class FbConnection;
}

struct TQVPupilTakeOverOptions
{
    enum class Copy
    {
        NonEmpty, // empty values never overwrite stored ones
        All,      // empty values empty the stored ones
    };
    Copy copy = Copy::NonEmpty;
    // Columns of the pupil table taken from a row (beside Name, Vorname, Geburtsdatum); a
    // column the row does not have is left alone, also with Copy::All.
    QStringList columns;
    // New pupils also get the import defaults (marks false, "M", "DE", the first school form).
    bool importDefaults = true;
    QString schulformen;
    // Without a match by birth date, a pupil of the same name and first name is taken.
    bool matchByNameFallback = false;
    // The exchange file's rules before the clean-up: a balance above 0,50 or the paid mark
    // registers the pupil for lending; a leaving date or MAB makes a leaver.
    bool exchangeRules = false;
    QString programCode; // ProgEnv->PCode: the clean-up's rules of the lending programs
    QDate today;         // null: today
    // The save rules' options (payment check, package fee); default: the open school's.
    tablerules::BenutzerPostOptions postOptions;
    bool postOptionsSet = false;
    // Asked each time the wait for another take-over ran out; false cancels. Without it the
    // progress callback is asked (done 0), and without that the run fails after the first wait.
    std::function<bool()> waiting;
};

struct TQVPupilTakeOverResult
{
    int inserted = 0;
    int updated = 0;
    int refused = 0;
    QList<int> stored; // positions of the rows stored (inserted or updated)
    // What the user must read of single rows: a value emptied or cut, a row refused and why.
    // One German line each, beginning with the pupil's name.
    QStringList notes;
    bool cancelled = false;
    bool failed = false; // the database refused the whole run: nothing was stored
    QString error;       // German reason of the failure
    QString detail;      // the engine's text

    bool committed() const { return !cancelled && !failed; }
};

// The notes of a take-over for a message (HTML): a heading and the first maxLines lines, then
// how many more there are; empty without notes.
QString TakeOverNotesHtml(const QStringList &notes, int maxLines = 15);

// The columns of the pupil table the file imports copy (the staging columns with a pupil
// column of the same name).
QStringList PupilImportColumns();

// The staging columns a take-over reads: the key, the mark of rows taken over and the columns
// copied.
QStringList PupilStagingTakeOverColumns();

// The post options of the open school (payment check and package fees of the lending
// parameters).
tablerules::BenutzerPostOptions CurrentBenutzerPostOptions();

// Takes `count` rows into the pupil table; row(i) gives row i. progress(done, total) is asked
// before each row; false cancels the run (nothing is stored). Never throws.
TQVPupilTakeOverResult TakeOverPupils(kx::db::FbConnection &db, const TQVPupilTakeOverOptions &options, int count,
                                      const std::function<TQVImportRow(int i)> &row,
                                      const std::function<bool(int done, int total)> &progress = {});
