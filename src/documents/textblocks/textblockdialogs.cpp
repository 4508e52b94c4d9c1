/*
 * Opens the text-block windows modally on the global store TextBlockStore and moves values between
 * the store's buffers and those dialogs. The edit entry points fill the store's block buffer
 * ABaustein and then call DLGTBEdit, so the dialog works on what the caller prepared. The look-ups
 * get codes from the code entry or the choice list and fetch their texts from the store; three of
 * them also pass the text to ListeLetzteBausteineAdd. Import and export take their target or
 * filter from their dialog, write it into the store's current collection, area or buffer, and
 * leave the file work to the store. A FbError from opening or importing is shown with
 * ShowDataError and ends the call quietly.
 */
#include "documents/textblocks/textblockdialogs.h"

#include "base/qvfile.h"
#include "documents/textblocks/fBereichRename.h"
#include "documents/textblocks/fDLGTBExport.h"
#include "documents/textblocks/fDLGTBImport.h"
#include "documents/textblocks/fTBEditEx.h"
#include "documents/textblocks/fTBImportTabelle.h"
#include "documents/textblocks/fTBNummer.h"
#include "documents/textblocks/fTBSelect.h"
#include "documents/textblocks/fTBTabelle.h"
#include "documents/textblocks/textblockrules.h"
#include "domain/dataerror.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "ui/fQVPasswordGetSQLite.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"
#include "ui/waitcursor.h"

#include <QtCore/QFileInfo>

void ShowTBTable(QWidget *sender)
{
    // Without a store there is nothing to open, so it returns without a message.
    if (!TextBlockStore)
        return;
    QWidget *owner = DialogOwnerWindow(sender);
    try {
        // Setup must succeed before the window is built; a false result means the open database
        // lacks the table, which is reported as information, not as an error.
        if (!TextBlockStore->Setup(SampleTextBlockFile())) {
            ShowTaskMessage(owner, QStringLiteral("Textbausteine"),
                            QStringLiteral("Die geöffnete Datenbank enthält keine Textbausteintabelle. Sie wird beim "
                                           "nächsten Öffnen der Datenbank angelegt, wenn die Datenbank nicht "
                                           "schreibgeschützt ist."),
                            QStringLiteral("I"));
            return;
        }
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Die Textbausteine konnten nicht geöffnet werden."));
        return;
    }
    // The window lives on the stack, so it is destroyed as soon as the modal loop in execute
    // returns.
    TfrmTBTabelle window(owner);
    if (sender) {
        // Clearing a maximized or minimized state first lets the sender's geometry take effect;
        // with the state still set, setGeometry would be overridden.
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(sender->geometry());
    }
    window.execute();
}

bool DLGTBEdit(int id, bool onlyTextChange, QWidget *owner)
{
    TfrmTBEditEx dialog(DialogOwnerWindow(owner));
    return dialog.Execute(id, onlyTextChange);
}

bool DLGTBNewFromText(const QString &code, const QString &text, const QString &area, int rating,
                      bool onlyTextChange, QWidget *owner)
{
    TQVTextbausteine &store = *TextBlockStore;
    // Clearing first keeps no field of the previously buffered block in the new one; collection
    // and group then come from the store's current selection.
    store.ABaustein.Clear();
    store.ABaustein.SammlungID = store.ASammlungID;
    store.ABaustein.GruppeID = store.AGruppeID;
    store.ABaustein.Code = code;
    store.ABaustein.Text = text;
    store.ABaustein.Bereich = area;
    store.ABaustein.Wertung = rating;
    // -99 is the copy ID, so the dialog keeps the buffer as filled here rather than loading a
    // block.
    return DLGTBEdit(-99, onlyTextChange, owner);
}

bool DLGTBEditProgrammBaustein(const QString &code, QWidget *owner)
{
    TQVTextbausteine &store = *TextBlockStore;
    // The buffer is loaded from the looked-up ID, and the fields set afterwards overwrite what was
    // loaded, so the block is edited with group 1 and rating 0 whatever it held before.
    const int id = store.GetBausteinIDFromCode(code, store.ASammlungID);
    store.ABausteinLoadID(id);
    store.ABaustein.Code = code;
    store.ABaustein.SammlungID = store.ASammlungID;
    store.ABaustein.GruppeID = 1;
    store.ABaustein.Wertung = 0;
    // The area goes to the store's current area, not to the block buffer.
    store.ABereich = QStringLiteral("PROGRAMM");
    // The ID passed on is the one the load left in the buffer.
    return DLGTBEdit(store.ABaustein.ID, false, owner);
}

namespace {

// hideHint is true only for GetTBString. A cancelled dialog gives an empty string, which both
// callers treat as no selection.
QString askCodes(QWidget *owner, bool hideHint)
{
    TfrmTBNummer dialog(DialogOwnerWindow(owner));
    if (hideHint)
        dialog.hideHint();
    return dialog.execute(TextBlockStore->ASammlungID) ? dialog.code() : QString();
}

QString pickCodes(QWidget *owner)
{
    TfrmTBSelect dialog(DialogOwnerWindow(owner));
    return dialog.execute() ? dialog.aTBCode : QString();
}

} // namespace

// The untrimmed text goes to ListeLetzteBausteineAdd and only the returned text is trimmed;
// GetTBString does it the other way round and adds the trimmed text.
TTBCodeText GetTB(QWidget *owner)
{
    TTBCodeText r;
    r.Code = askCodes(owner, false);
    if (r.Code.isEmpty())
        return r;
    r.Text = TextBlockStore->GetTBTexts(r.Code);
    TextBlockStore->ListeLetzteBausteineAdd(r.Text);
    r.Text = TextBlockStore->TrimTBString(r.Text);
    return r;
}

QString GetTBString(QWidget *owner)
{
    const QString code = askCodes(owner, true);
    if (code.isEmpty())
        return QString();
    const QString text = TextBlockStore->TrimTBString(TextBlockStore->GetTBTexts(code));
    TextBlockStore->ListeLetzteBausteineAdd(text);
    return text;
}

// trim changes only the returned text; ListeLetzteBausteineAdd always gets the untrimmed one.
TTBCodeText GetTBFromTable(bool trim, QWidget *owner)
{
    TTBCodeText r;
    r.Code = pickCodes(owner);
    if (r.Code.isEmpty())
        return r;
    r.Text = TextBlockStore->GetTBTexts(r.Code);
    TextBlockStore->ListeLetzteBausteineAdd(r.Text);
    if (trim)
        r.Text = TextBlockStore->TrimTBString(r.Text);
    return r;
}

// Returns only the codes: no text is fetched and nothing reaches ListeLetzteBausteineAdd.
QString GetTBCodeFromTable(QWidget *owner)
{
    return pickCodes(owner);
}

// Like GetTBFromTable but returns only the text and does not pass it to ListeLetzteBausteineAdd.
QString GetTBTextFromTable(bool trim, QWidget *owner)
{
    const QString codes = pickCodes(owner);
    if (codes.isEmpty())
        return QString();
    const QString text = TextBlockStore->GetTBTexts(codes);
    return trim ? TextBlockStore->TrimTBString(text) : text;
}

void DLGBereichRename(const QString &oldName, const QString &newName, QWidget *owner)
{
    TfrmBereichRename dialog(DialogOwnerWindow(owner));
    Q_UNUSED(newName);
    TQVTextbausteine &store = *TextBlockStore;
    // The store renames using the dialog's own old and new names, which can differ from oldName. A
    // cancel calls SetFachbereiche and clears the area filter.
    if (dialog.execute(oldName)) {
        store.BereichRename(dialog.BezeichnungAlt, dialog.BezeichnungNeu);
    } else {
        store.SetFachbereiche();
        store.ABereich.clear();
    }
}

void DLGImportTabelle(QWidget *owner)
{
    TfrmTBImportTabelle window(DialogOwnerWindow(owner));
    // Only a top-level owner lends its geometry; a child widget's geometry is relative to its
    // parent and would misplace the window.
    if (owner && owner->isWindow())
        window.setGeometry(owner->geometry());
    window.Execute();
}

bool TextBlockImportFile(const QString &file, QWidget *owner, const QString &displayName,
                         const QList<TQVImportRow> *rows)
{
    TQVTextbausteine &store = *TextBlockStore;
    TfrmDLGTBImport dialog(DialogOwnerWindow(owner));
    // A cancel returns before anything in the store is changed.
    if (!dialog.execute(file, displayName))
        return false;
    // The chosen collection and area become the store's current ones before the import, so they
    // stay selected afterwards; the group is not asked for and stays the store's current group.
    store.ASammlungID = dialog.collection();
    store.ABereich = dialog.area();
    TQVTextBlockImportTarget target;
    target.collection = store.ASammlungID;
    target.group = store.AGruppeID;
    target.area = store.ABereich;
    target.deleteFirst = dialog.deleteFirst();
    try {
        // Given rows skip reading the file. Otherwise ImportFile reads the file and gets
        // GetSQLitePassword as the way to ask for a file's password.
        const TQVTextBlockImportResult r =
            rows ? store.ImportRows(*rows, target)
                 : store.ImportFile(file, target, [](const QString &f) { return GetSQLitePassword(f); });
        return r.ok;
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Die Textbausteine konnten nicht übernommen werden."));
        return false;
    }
}

bool TextBlockExportFile(QWidget *owner)
{
    TQVTextbausteine &store = *TextBlockStore;
    TfrmDLGTBExport dialog(DialogOwnerWindow(owner));
    if (!dialog.execute(store.ABereich))
        return false;
    TQVTextBlockFilter filter;
    filter.collection = dialog.SammlungID;
    // The "<alle>" entry is compared after lower-casing, so "<Alle>" also becomes an empty area,
    // which means no area filter.
    filter.area = dialog.Fachbereich.toLower() == TBAlle() ? QString() : dialog.Fachbereich;
    filter.rating = dialog.Wertungsstufe;
    filter.markedOnly = dialog.NurMarkierte;
    // The filter's area, rating and marked-only choice are also written into the block buffer.
    store.ABaustein.Bereich = filter.area;
    store.ABaustein.Wertung = filter.rating;
    store.ABaustein.M = filter.markedOnly;
    return store.ExportFile(dialog.ExportFile, filter).ok;
}

QString SampleTextBlockFile()
{
    // Without the program environment there is no program folder to look in.
    if (!ProgEnv)
        return QString();
    // The ".qvtbs" file is tried first; the ".db" file is used only when it is missing.
    for (const char *name : {"Mustertextbausteine.qvtbs", "Mustertextbausteine.db"}) {
        const QString file = JoinPath(ProgEnv->ProgDir(), QString::fromLatin1(name));
        if (QFileInfo::exists(file))
            return file;
    }
    return QString();
}
