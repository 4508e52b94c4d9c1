#pragma once
// Retiring and deleting copies and titles without widgets: the rules of the retire window
// (one copy at a time, by number or scanned barcode) and of the deletion window (the bulk
// actions on a title, a number range or the whole stock).
//
// The changes themselves are the data module's copy routines (domain/copyoperations.h): each
// action is one transaction that locks what it changes and recounts the titles it touched. A
// bulk action shows the wait window with its progress and "Abbrechen"; a cancel stops between
// two blocks of copies and keeps the copies changed so far. Questions and reports go through
// the user prompts (domain/prompts.h), so the tests answer them.

#include "base/barcode.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

// ---- retiring one copy (TfrmLMAusmusterung)

class TQVAusmusterung
{
public:
    // What a key typed into the number input does.
    enum class Key
    {
        Keep,   // digits, "-" and Backspace: typed as usual
        Clear,  // any other key: dropped, and the input emptied
        Retire, // Space: presses "Abgang" (the input is emptied afterwards, as by any other key)
    };
    static Key KeyEffect(int key, const QString &text);

    // Enter in the input: the barcode separators removed; a text of exactly nine characters
    // with the copy kind digit and the school code (any code when ours is 0) becomes the plain
    // copy number of its last six characters; another nine-character text stays; any other
    // text becomes the number of its first 20 characters, or empty when that is no number >= 0.
    static QString NormaliseInput(const QString &typed, const BarcodeKennung &kennung);
    // The number retired: the input without barcode separators as a number, -1 when none.
    static int CopyNumber(const QString &input);

    // The condition list: the lines of the lending parameters' conditions; the position of the
    // line "S=Schaden" (-1 when there is none) is preselected.
    static int PreselectedCondition(const QStringList &lines);
    // The condition written: the first character of the chosen line (empty for none).
    static QString ConditionOf(const QString &line);

    // Why a retirement failed, by the result of TdmData::LMAusmustern.
    static QString ReasonText(int result, const QString &number);
    // The header after a retirement: "Abgang LM " + input, or "Fehler LM  " + input.
    static QString HeaderText(bool retired, const QString &input);
    static QString WarningHeading() { return QStringLiteral("Fehler"); }
    // "Lernmittel-Ausmusterung nicht möglich", then the reason.
    static QString WarningText(int result, const QString &number);

    // Retires the copy without a replacement claim (TdmData::LMAusmustern); the result code.
    static int Retire(int copyNumber, const QString &condition, const QDate &date);
};

// ---- the bulk actions (TfrmLernmittelLoeschen)

class TQVLernmittelLoeschen
{
public:
    // An input read as a number, -1 when empty or not a number.
    static int NumberOf(const QString &text);
    // The title choice: "<Alle>" followed by every title number that copies carry.
    static QStringList TitleChoices();
    // The title of a choice: -1 for "<Alle>" (or anything that is no number).
    static int TitleOf(const QString &choice);

    static QString TitleLabel(int tid);        // "Lernmitteltitel löschen (TID n)"
    static QString AllCopiesLabel(int tid);    // "Alle Exemplare (TID n)"
    static QString RetiredLabel(int tid);      // "Ausgemusterte Exemplare (TID n)"
    // "Lernmittel-Nr: " + from, and " - " + to when from < to; without a first number (the range
    // reaches every copy of the title the action takes) `whole`, which says so.
    static QString RangeText(int from, int to, const QString &whole);
    static QString AllAvailableText() { return QStringLiteral("Alle verfügbaren Exemplare"); }
    static QString AllDeletableText()
    {
        return QStringLiteral("Alle Exemplare ohne Ausleihe oder Ersatzanspruch");
    }
    // The title number, or "(alle)".
    static QString TitleText(int tid);
    // A range with only its upper bound: refused, since it would reach every copy.
    static bool RangeRefused(int from, int to);

    explicit TQVLernmittelLoeschen(int titelID) : m_titelID(titelID) {}

    // Each action asks first (its action button or "Abbrechen"), acts and reports; false when
    // the user declined, the action was refused or failed (a failure was reported).
    // The title through the title table's delete rules; true when it was deleted.
    bool DeleteTitle();
    bool DeleteRetired();
    bool RetireRange(int from, int to, int tid);
    bool DeleteRange(int from, int to, int tid);
    bool DeleteAllCopies();
    bool RetireWornOut(int maxLendings);

    // The number of copies the last action changed (-1: failed), and whether its wait window's
    // "Abbrechen" stopped it.
    int lastCount() const { return m_lastCount; }
    bool lastStopped() const { return m_lastStopped; }

private:
    bool askRange(const QString &heading, const QString &intro, int from, int to, const QString &whole,
                  int tid, const QString &action);
    void reportCount(const QString &heading, const QString &doneText, const QString &noneText);

    int m_titelID = -1;
    int m_lastCount = 0;
    bool m_lastStopped = false;
};
