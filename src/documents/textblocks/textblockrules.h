#pragma once
// The rules of the text-block windows, without widgets: captions, status and question texts,
// the font size the edit dialog keeps, the rename check, the export file name, the import
// dialog's collection, and the columns and rows of a pasted table.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// "<alle>", the entry for every collection, area or rating.
QString TBAlle();
// The hint of the rating boxes.
QString TBRatingHint(bool selectLevel);

// The status bar of the table window: "1  Textbaustein" / "n  Textbausteine", then
// "     [Bausteinsammlung Nr. n]" and "   " + the program name.
QString TBTableStatusText(int count, int collection, const QString &programName);
// The table window's caption.
QString TBTableCaption(bool readOnly);
// The choice list's caption.
QString TBSelectCaption(int collection);
// The edit dialog's caption: a new block (id below 0) or a change.
QString TBEditCaption(int id, int collection);
// The font size of the edit dialog's text: the remembered size when it lies between 11 and 29,
// else 10.
int TBEditFontSize(int remembered);
// "Ausführen" of the rename dialog: the old name is not "<alle>", the new one is not empty and
// they differ.
bool TBRenameAllowed(const QString &oldName, const QString &newName);
// The proposed export file: "QVS_Textbausteine.qvtbs" for every collection (0 or less), else
// "QVS_Textbausteine-<n>.qvtbs".
QString TBExportFileName(int collection);
// The collection field of the import dialog: empty for a ".qvtbs" file (its own numbers are
// kept), else "1" when the current collection is below 2, else the current collection.
QString TBImportCollectionText(const QString &fileName, int current);
// The collection choices: the store's collections with "1" on top when missing.
QStringList TBCollectionChoices(const QStringList &sammlungen);

// The filters of the file dialogs.
QString TBImportFileFilter();
QString TBExportFileFilter();

// Question texts of the table window.
QString TBDeleteBlockText(const QString &code, int collection);
QString TBDeleteCollectionText(int collection);
QString TBDeleteAllText();
QString TBDeleteAreaText(const QString &area);
QString TBDeleteMarkedText();
QString TBMoveMarkedText();
QString TBOtherProgramsText();

// A pasted table: the positions of its columns found by their headings (a heading that is
// missing keeps the position 0, 1, 2 or 3).
struct TQVTBTableColumns
{
    int code = 0;
    int area = 1;
    int text = 2;
    int rating = 3;
};
TQVTBTableColumns TBTableColumns(const QStringList &headers, const QString &areaWord);

struct TQVTBTableRow
{
    QString code;
    QString area;
    QString text;
    int rating = 0;
};
// The rows to take over: code and area trimmed, the text's variables converted, the rating a
// number (0 otherwise); rows without code or text are left out.
QList<TQVTBTableRow> TBTableRows(const QList<QStringList> &cells, const TQVTBTableColumns &columns);
