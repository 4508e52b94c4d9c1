#pragma once
// The text-block store (TQVTextbausteine, one global instance TextBlockStore): the table
// Textbausteine of the open school, the look-up of texts by code with their variables resolved,
// the block buffer the dialogs edit, the filters the windows share, the list of blocks used
// last, marks, area moves and deletions, and the imports and exports of text-block files.
//
// Codes are compared with the engine's UPPER on both sides ("Maß", "MAß" and "maß" are one
// code; "MASS" is another). Every list of blocks is ordered by area, code and position. The
// store keeps no blocks in memory; each operation reads and writes the table on the work
// connection (domain/workconnection.h) and leaves nothing open. Writes of single blocks run in
// transactions of their own, run again after a conflict with another desk (FbRunWithRetry);
// an import is one transaction. Database errors reach the caller (kx::db::FbError), except
// where an operation says otherwise.

#include "base/importreader.h"
#include "base/textblockfiles.h"
#include "base/textblocktext.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kx::db {
class FbConnection;
}

// One block (the block buffer of the store).
struct TQVTextbaustein
{
    bool M = false;
    int ID = -1; // -1: not stored
    int SammlungID = 1;
    int GruppeID = 0;
    QString Code;
    QString Text;
    QString Format; // "RTF" or empty
    QString Bereich;
    int Wertung = 0;
    int GruppeVon = 0; // only carried in TBS files
    int GruppeBis = 0;

    void Clear() { *this = TQVTextbaustein(); }
};

// The result of the interactive look-ups: the codes chosen and their text.
struct TTBCodeText
{
    QString Code;
    QString Text;
};

// Which blocks a list or an export takes.
struct TQVTextBlockFilter
{
    int collection = 0; // > 0: that collection; otherwise every one
    QString area;       // empty: every area
    int rating = 0;     // > 0: only that rating
    bool markedOnly = false;
};

// One block of a list (the grids, the list print).
struct TQVTextBlockRow
{
    int id = -1;
    bool mark = false;
    int collection = 0;
    int group = 0;
    int number = 0;
    QString code;
    QString text;
    QString format;
    QString area;
    QString title;
    int rating = 0;
};

// Where an imported file goes (the import dialog's choices).
struct TQVTextBlockImportTarget
{
    int collection = 0; // > 0: every block goes there; otherwise the file's own (1 where it names none)
    int group = 0;      // > 0 replaces the file's group
    QString area;       // not empty: replaces the file's areas
    bool deleteFirst = false; // the blocks of the collections the import writes to are deleted first
};

struct TQVTextBlockImportResult
{
    bool ok = false;        // the file was read and the blocks are stored
    bool cancelled = false; // the user stopped (the password prompt or "Abbrechen"): nothing stored
    int written = 0;        // blocks added or updated
    int emptyTexts = 0;     // rows without a text, left out
    int failed = 0;         // rows the database refused
    QList<TQVImportMessage> messages; // what the reader had to say
};

struct TQVTextBlockExportResult
{
    bool ok = false;
    int count = 0;          // blocks written
    qint64 truncated = 0;   // values cut to their field (dBase)
    qint64 skipped = 0;     // blocks a dBase file could not take
    QString error;          // German, when !ok
};

class TQVTextbausteine
{
public:
    TQVTextbausteine();

    // The connection the store works on: the work connection unless set (tests).
    void SetConnectionProvider(std::function<kx::db::FbConnection *()> provider);
    kx::db::FbConnection &Connection() const; // throws kx::db::FbError when none

    // ---- shared state of the windows
    int ASammlungID = 1;
    int AGruppeID = 0;
    TQVTextbaustein ABaustein;
    QString ABereich;
    int AWertung = 0;
    QStringList Sammlungen;           // collection numbers present, ascending
    QStringList Bereiche;             // non-empty areas (of the current collection when above 0)
    QStringList ListeLetzteBausteine; // texts used last, newest first, at most 20
    QString Gruppenbezeichnung = QStringLiteral("Fachbereich");
    bool NeueZeile = false; // several blocks joined by "#" (a line break) instead of a blank

    // The values of the variables for TrimTBString (the pupil and school records); none when
    // unset.
    std::function<TQVTextBlockValues()> Values;
    // The list print of the reports (set at start-up); nothing happens when unset.
    std::function<void()> PrintList;

    // ---- the table
    bool TableExists() const;
    // Makes the table where it is missing (not in a read-only school) and fills an empty one:
    // from "Textbausteine.tbs" in the folder of a local school's database, else from the sample
    // collection (sampleFile, else the embedded one). False when the table is not there. Fills
    // the lists. Failures of the filling are shown and the store goes on.
    bool Setup(const QString &sampleFile = QString());

    // ---- the block buffer
    void ABausteinLoadID(int id);
    // Stores the buffer: the row of that ID, else the block with the same code in the block's
    // collection, else a new row. False (and nothing stored) when the text is empty.
    bool ABausteinSaveID(int id);
    // Stores the buffer the way imports do (the same code ignoring case, or the same text when
    // the code is empty). 1 when written, 0 for an empty text.
    int AddTBABaustein();
    void AddTBString(const QString &code, const QString &text, const QString &area, int rating);

    // ---- look-ups
    int TBAnzahl() const;
    // The ID of the block with that code in the collection (every collection when below 0);
    // -1 when none. The exact spelling wins over another letter case.
    int GetBausteinIDFromCode(const QString &code, int collection) const;
    bool TBExists(const QString &code) const;
    QString GetTBText(const QString &code) const;
    // The texts of several codes joined by "+", in their order, separated by a blank (or "#"
    // with NeueZeile); codes without a block add nothing.
    QString GetTBTexts(const QString &codes) const;
    QString TrimTBString(const QString &text) const;
    // GetTBTexts, the raw text to the recent list, then TrimTBString.
    QString GetTBFromCode(const QString &code);

    // ---- lists
    void SetSammlungen();
    void SetFachbereiche();
    void ListeLetzteBausteineAdd(const QString &text);
    // The blocks of the filter, ordered by area, code and position.
    QList<TQVTextBlockRow> Rows(const TQVTextBlockFilter &filter) const;
    // The filter the windows share: the current collection, area and rating.
    TQVTextBlockFilter CurrentFilter() const;

    // ---- marks, areas, deletions (the deletions return the rows deleted)
    void BausteinMarkID(int id, bool mark);
    void BausteinMoveFachbereichMark(const QString &newArea);
    // Renames an area of the current collection; the rows changed.
    int BereichRename(const QString &oldName, const QString &newName);
    int DeleteAll(int collection); // below 0: every block
    int DeleteBausteineSammlung(int collection);
    int DeleteBausteineGruppe(int group);
    int DeleteBaustein(int id);
    int DeleteBausteinAllMark();
    int DeleteBausteinFachbereich(int collection, const QString &area);

    // ---- files (messages through the user prompts)
    // Imports a file into the target: reads it whole, then stores every block in one
    // transaction (with the deletion of deleteFirst). The wait window shows the progress and
    // "Abbrechen"; a cancel stores nothing. A damaged file stores nothing and its message is
    // shown. Afterwards the collection is the target's, the area and rating filters are reset
    // and the lists are filled again. sqlitePassword: the password of an encrypted collection
    // file (empty: none; "***Cancel***": the user cancelled, the import stops silently).
    TQVTextBlockImportResult ImportFile(const QString &fileName, const TQVTextBlockImportTarget &target,
                                        std::function<QString(const QString &fileName)> sqlitePassword = {});
    // The same for rows already read (the sample collection, a pasted table).
    TQVTextBlockImportResult ImportRows(const QList<TQVImportRow> &rows, const TQVTextBlockImportTarget &target);
    // Writes the blocks of the filter to the file, the format by its extension: ".tbs", ".xlsx"
    // (also ".xls", written as ".xlsx"), ".csv" and ".txt", ".dbf", anything else a collection
    // file (SQLite). The collection of the filter becomes the current one. Shows its failure.
    TQVTextBlockExportResult ExportFile(const QString &fileName, const TQVTextBlockFilter &filter);

    // The list print (PrintList).
    void PrintTBListe();

private:
    std::function<kx::db::FbConnection *()> m_provider;
};

// The readers of text-block files: TBS, dBase, CSV/TXT, Excel and the collection file (SQLite;
// also any other extension).
TQVImportReaders TextBlockImportReaders(std::function<QString(const QString &fileName)> sqlitePassword);
// The reader of a file by its extension (the collection-file reader for any other one).
IImportReader *TextBlockReaderForFile(const TQVImportReaders &readers, const QString &fileName);

// The sample collection shipped with the program, as import rows.
QList<TQVImportRow> SampleTextBlockRows();

// The one store (null before the start-up creates it and after the end).
extern TQVTextbausteine *TextBlockStore;
