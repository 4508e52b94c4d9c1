#pragma once
// The rules of school names: which folders of the data folder are schools (the one rule of
// every school list), the characters and length of a new school's name, and its checks.
// A local school is a folder below the data folder holding its database file.

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>

// ---------------------------------------------------------------------------------------------
// The one rule of every school list (choice dialog, backup dialog)

// True for folder names that no school list shows: names beginning with "." or "_", and
// "Backup", "PDF" and "Formulare" in any letter case.
bool IsHiddenSchoolFolder(const QString &name);

// The schools of a data folder: the names of its sub-folders (links to folders included)
// without the hidden ones, sorted by name without regard to letter case. Empty when the folder
// does not exist or cannot be read.
QStringList ListSchoolFolders(const QString &dataDir);

// ---------------------------------------------------------------------------------------------
// The name of a new school

inline constexpr int SchoolNameMaxLength = 40;

// Characters a school name may hold: blank, digits, A-Z, a-z, "_", the German umlauts and sharp
// s and the other accented Latin-1 letters from "Ä" (196) to "Ü" (220) and from "ä" (228) to
// "ü" (252); the multiplication and division signs of these ranges are not letters and stay out.
bool IsSchoolNameChar(QChar c);

// What typing and pasting leave of a text in the name field: composed characters (NFC),
// every character that is not allowed dropped, leading blanks dropped (a name never starts with
// one), cut to the maximum length. Trailing blanks stay while the user types.
QString FilterSchoolNameText(const QString &text);

enum class TQVSchoolNameCheck
{
    Ok,
    Empty,          // nothing but blanks
    TooLong,        // more than 40 characters
    BadCharacter,   // a character outside the allowed set
    Hidden,         // a name no school list would show ("_alt", "Backup", ...)
    Exists,         // the data folder already has an entry of that name (any letter case)
    OutsideDataDir, // the folder would not lie directly inside the data folder
};

// The name as the school's folder will be called: the text without blanks at both ends.
QString NormaliseSchoolName(const QString &text);

// Checks a name as a whole (after NormaliseSchoolName): not empty, at most 40 characters,
// only allowed characters, not hidden from the school lists.
TQVSchoolNameCheck CheckSchoolName(const QString &name);
// The same, and the name must be free in the data folder and its folder must lie directly
// inside it. An empty dataDir skips these two checks.
TQVSchoolNameCheck CheckNewSchoolName(const QString &dataDir, const QString &name);

// The German hint for a failed check (empty for Ok).
QString SchoolNameCheckText(TQVSchoolNameCheck check);

// The school name that the description of an engine backup names ("Musterschule # Daten-
// banksicherung 01.12.2026 10:15"): the text before the first "#" (the whole text without
// one), trimmed, cleaned as a file name (CleanFileName) and filtered like a typed name; when
// nothing usable is left or the name would be hidden ("_alt", "Backup", ...), the fallback
// "Wiederherstellung". The result always passes CheckSchoolName, so a restore built on it never
// leaves the data folder; whether that school exists already is the caller's question.
QString SchoolNameFromBackupDescription(const QString &description);
