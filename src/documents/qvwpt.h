#pragma once
// The word-processor helpers that the letter preview and the form-document editor share:
// document variables, the texts of the automatic text objects (DATUM, SEITENZAHL, check
// boxes, ...), toggling check boxes, choice texts, loading a file as our document text, and the
// option flags of the word-processor helpers. The own-letterhead flag and the letterhead file
// are the program's database settings (ProgDataDB() in domain/progdatadb.h).

#include "wp/wpdocument.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>

class QTextCursor;

// ---- document variables
// The text of the variable; empty when there is none.
QString WPTGetRTFVariable(const kxwp::Document &doc, const QString &name);
// Stores the variable (creating or replacing it) and marks the document modified.
void WPTSetRTFVariable(kxwp::Document &doc, const QString &name, const QString &value);

// The document of a file (any format the layer reads) in our own format; empty when the file
// does not exist or cannot be read.
QString WPTLoadFileAsText(const QString &fileName);

// ---- check boxes
// True when the parameter is "true" or "yes".
bool WPTIsChecked(const kxwp::TextObjectInfo &object);
// The parameter becomes "true" or "false".
void WPTSetChecked(QTextDocument *doc, const kxwp::TextObjectInfo &object, bool checked);
// The box of a "FORMCHECKBOX" (its own state) or "CHECKBOX" (its parameter): a ticked box "☑"
// or an empty one "☐".
kxwp::ObjectDisplay WPTCheckBoxGlyph(const kxwp::TextObjectInfo &object);
// An "ANKREUZFELD": a round box ("◉"/"○") when the source holds "_QVSAKFR", a square one when
// it holds "_QVSAKF" (both ticked only for the parameter "true"); otherwise the two texts of the
// source "ticked#unticked" (ticked for "true" or "yes"), blanks trimmed; an empty text gives one
// blank.
kxwp::ObjectDisplay WPTAnkreuzfeldText(const kxwp::TextObjectInfo &object);
// A click on a check box: "FORMCHECKBOX" toggles its own state, "ANKREUZFELD" and "CHECKBOX"
// their parameter. False for any other object (nothing changes).
bool WPTToggleCheckObject(QTextDocument *doc, const kxwp::TextObjectInfo &object);

// ---- automatic texts
// What the texts of the automatic objects and text fields depend on.
struct TQVTextObjectContext
{
    QDateTime now;                        // today and the time
    QString fileName;                     // the document's last file name
    int page = 1;                         // the page being laid out or painted
    int pageCount = 1;                    // pages of the document
    int wordCount = 0;                    // words of the document
    std::function<int(int bound)> random; // 0..bound-1; default: the system's generator
};
// The text of an automatic object or field by its name (names compared exactly): DATUM,
// DATUM_LANG, DATELONG, WOCHENTAG, ZEIT, JAHR, MONAT, DATEINAME, FILENAME, NEXTPAGE, PAGE,
// SEITENZAHL, NUMPAGES, WORTZAHL, WORDCOUNT, SCHULJAHR, HALBJAHR, HALBJAHR12, RANDOM10,
// RANDOM100, the check boxes and TEXTBLOCKAUSWAHLFELD. No value for any other name.
std::optional<kxwp::ObjectDisplay> WPTTextObjectText(const kxwp::TextObjectInfo &object,
                                                     const TQVTextObjectContext &context);
// The number of words of a text.
int WPTWordCount(const QString &text);
// Lets the document's text objects show these texts (any other object shows nothing).
// fileName: what DATEINAME and FILENAME show; now: the clock (default: the system's).
void WPTInstallTextObjects(kxwp::Document &doc, const QString &fileName = QString(),
                           std::function<QDateTime()> now = {});

// ---- choice texts
// Inserts the default text as a link whose target is the comma-separated list of choices.
// False (nothing inserted) when either is empty.
bool WPTInsertAuswahltext(QTextCursor &cursor, const QString &linkText, const QString &linkUrl);

// ---- line and page breaks of paragraphs (the dialog "Zeilen- und Seitenumbruch")
struct TQVParagraphControl
{
    bool orphans = false;      // widow and orphan control of the document
    bool keepWithNext = false; // of the paragraph at the cursor
    bool keepTogether = false;
};
TQVParagraphControl WPTReadParagraphControl(const kxwp::Document &doc, const QTextCursor &cursor);
// Switches widow and orphan control on or off together, and sets or removes the two keep
// attributes of the selected paragraphs (or the paragraph at the cursor).
void WPTApplyParagraphControl(kxwp::Document &doc, QTextCursor &cursor, const TQVParagraphControl &control);

// ---- table properties (the dialog "Tabelleneigenschaften"), lengths in centimetres
struct TQVTableProperties
{
    bool inTable = false; // the edits are enabled only where the cursor is
    bool inRow = false;
    bool inCell = false;
    double tableWidth = 0;
    int tableAlign = 0; // 0 "links", 1 "zentriert", 2 "rechts"
    double cellWidth = 0;
    int vertAlign = 0; // 0 "oben", 1 "zentriert", 2 "unten"
    double rowHeight = 0;
    bool exactHeight = false; // "genau" instead of "mindestens"
    // the cell width changes only the cells themselves, not their columns (the editor's
    // option "resize only one cell", F6)
    bool onlyCell = false;
    // whether the table, cell and row had the value at all
    bool hadTableWidth = false;
    bool hadCellWidth = false;
    bool hadRowHeight = false;
};
TQVTableProperties WPTReadTableProperties(const QTextCursor &cursor);
// Writes the values back: on the selected cells (or the cursor's cell) and their rows, and the
// table. Cell width, row height and table width (with its alignment) are left alone when the
// value was not there and 0 was entered; 0 otherwise removes the value.
void WPTApplyTableProperties(QTextCursor &cursor, const TQVTableProperties &properties);

// ---- option flags of the word-processor helpers (eleven, set at start)
std::array<bool, 11> &WPTOptionFlags();
// The values at start: true, false, true, false, false, false, false, true, true, true, true.
void ResetWPTOptionFlags();
