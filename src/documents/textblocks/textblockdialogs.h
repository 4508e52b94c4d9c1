#pragma once
// The windows of the text-block store: the table window, the edit dialog, the choice list and
// the code entry, the rename, paste-from-table, import and export dialogs. Each is created,
// shown modally and destroyed here; they work on the global store TextBlockStore.

#include "domain/textblocks/textblockstore.h"

#include <QtCore/QString>

class QWidget;

// The table window. With a sender window it takes the sender's place and size. Makes the table
// (and fills an empty one) first; says so when the school has no text-block table.
void ShowTBTable(QWidget *sender);

// The edit dialog on the block buffer as the caller prepared it (id: the block's ID, -1 new,
// -99 a copy). True when the block was saved.
bool DLGTBEdit(int id, bool onlyTextChange, QWidget *owner);
// A new block from a text (the code field starts empty).
bool DLGTBNewFromText(const QString &code, const QString &text, const QString &area, int rating,
                      bool onlyTextChange, QWidget *owner);
// The block of a code of the current collection (a new one when there is none), group 1,
// rating 0, area "PROGRAMM".
bool DLGTBEditProgrammBaustein(const QString &code, QWidget *owner);

// The interactive look-ups: the code entry (GetTB, GetTBString) and the choice list (the
// others). Empty results when the user cancels.
TTBCodeText GetTB(QWidget *owner);
QString GetTBString(QWidget *owner);
TTBCodeText GetTBFromTable(bool trim, QWidget *owner);
QString GetTBCodeFromTable(QWidget *owner);
QString GetTBTextFromTable(bool trim, QWidget *owner);

// The rename dialog and its statement; the store's area filter becomes the new name (empty
// after a cancel).
void DLGBereichRename(const QString &oldName, const QString &newName, QWidget *owner);
// The paste-from-table window.
void DLGImportTabelle(QWidget *owner);
// Asks for the target of a file and imports it (displayName: how the file is named in the
// dialog). rows: the blocks when they are not read from the file (the embedded sample).
bool TextBlockImportFile(const QString &file, QWidget *owner, const QString &displayName = QString(),
                         const QList<TQVImportRow> *rows = nullptr);
// Asks what to export and where, and writes the file.
bool TextBlockExportFile(QWidget *owner);

// "Mustertextbausteine.qvtbs" (else ".db") in the program folder; empty when neither exists.
QString SampleTextBlockFile();
