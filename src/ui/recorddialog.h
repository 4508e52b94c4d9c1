#pragma once
// The record dialog: the common frame of the forms that edit the current row of a shared
// table (supplier and publisher registers, the title data sheet, the pupil form).
//
// Key scheme (the window sees every key first):
//   F4            new record (the form shows its data page; a row is added while browsing)
//   F7            search (forms that have one)
//   F8            edit the current row while browsing
//   F9            save while editing or inserting
//   Escape        close, unless the row is being edited or inserted
//   Enter         next input, except in a memo
//   Page Down/Up  next / previous row, except while a combo box has the focus
// Typing into an input starts the edit of the current row (F8 without the key); on a table
// without rows, where there is nothing to edit, it starts a new record as F4 does, keeping what
// was typed, so nothing typed is lost.
// Closing while the row is edited asks whether to save: "Daten speichern" saves (the window
// stays open when saving fails), the other answer drops the edit.
//
// TQVRecordKeyScheme and TQVRecordDialogState are the plain rules (tests call them); the
// widget TQVRecordDialog wires keys, inputs and the close question onto them.

#include "domain/recordbinder.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

enum class TQVRecordKeyAction
{
    None,        // the key goes on to the input that has the focus
    Swallow,     // the key is used up without effect (Escape while editing)
    NewRecord,   // F4
    Search,      // F7
    Edit,        // F8
    Save,        // F9
    Close,       // Escape
    NextControl, // Enter
    NextRecord,  // Page Down
    PriorRecord, // Page Up
};

// Where the focus is, as far as the key scheme cares.
enum class TQVRecordFocus
{
    Other,
    Memo,  // multi-line text: Enter is a line break
    Combo, // combo box: Page Up/Down stay in the box
    List,  // the list of a register: the form handles Enter itself
};

class TQVRecordKeyScheme
{
public:
    static TQVRecordKeyAction Decide(int key, Qt::KeyboardModifiers modifiers,
                                     TQVRecordBinder::State state, TQVRecordFocus focus);
};

// The rules of a record form, without widgets.
class TQVRecordDialogState
{
public:
    explicit TQVRecordDialogState(TQVRecordBinder &binder) : m_binder(binder) {}

    TQVRecordBinder &binder() { return m_binder; }
    TQVRecordKeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, TQVRecordFocus focus) const;
    // Runs the binder part of an action (insert, edit, post, next, prior); returns false when
    // that failed or was refused. Close, NextControl and Search have no binder part.
    bool apply(TQVRecordKeyAction action);
    // Closing: whether to ask; and the answer (true: may close).
    bool closeNeedsQuestion() const { return m_binder.isEditing(); }
    bool answerClose(bool save) { return m_binder.finishEditing(save); }

private:
    TQVRecordBinder &m_binder;
};

class TQVRecordDialog : public QDialog
{
    Q_OBJECT
public:
    // How the close question is asked.
    enum class CloseQuestion
    {
        Task,      // task dialog "Speichern": "Daten speichern" / "Abbrechen", sound "signal"
        MessageBox // beep and the message box "Datenbank" with Yes / No
    };

    explicit TQVRecordDialog(QWidget *parent = nullptr);
    ~TQVRecordDialog() override;

    TQVRecordBinder &binder() { return m_binder; }
    TQVRecordDialogState &recordState() { return m_state; }
    void setCloseQuestion(CloseQuestion kind) { m_closeQuestion = kind; }

    // Inputs bound to fields: they show the current row and every change by the user goes
    // into the row (starting the edit). Read-only inputs only show. `format` turns a value
    // into the shown text, `parse` a text into the value (default: text; empty = NULL).
    using Format = std::function<QString(const QVariant &)>;
    using Parse = std::function<QVariant(const QString &)>;
    void bindText(QLineEdit *edit, const QString &field, Format format = {}, Parse parse = {});
    void bindInteger(QLineEdit *edit, const QString &field); // empty or not a number: NULL
    void bindMoney(QLineEdit *edit, const QString &field);   // "24,90"; empty: NULL
    void bindDate(QLineEdit *edit, const QString &field);    // "dd.mm.yyyy"; empty: NULL
    void bindCheck(QCheckBox *box, const QString &field);
    void bindCombo(QComboBox *box, const QString &field); // the item text (editable: the typed text)
    void bindMemo(QPlainTextEdit *edit, const QString &field);
    // Shows the current row's values again in every bound input.
    void loadInputs();
    // The same for the inputs bound to one field.
    void loadInputs(const QString &field);

    // The close step for callers that close in other ways (e.g. a print button asks first).
    // True when nothing is pending any more.
    bool askSaveIfEditing();

    // Keys of the scheme for this window; tests send keys through this too.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

protected:
    // What F4 does besides adding a row: show the data page, focus the first input.
    virtual void showNewRecordInput() {}
    virtual void searchRequested() {}
    // After the row or the state changed (captions, enabled buttons).
    virtual void recordShown() {}
    virtual TQVRecordFocus focusKind(QWidget *focus) const;

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void done(int result) override;

private:
    struct Binding
    {
        QWidget *widget = nullptr;
        QString field;
        std::function<void()> load;
    };
    bool handleKeyAt(QWidget *target, int key, Qt::KeyboardModifiers modifiers);
    void addBinding(QWidget *widget, const QString &field, std::function<void()> load);
    // The user changed the input bound to field.
    void userChanged(QWidget *input, const QString &field, const QVariant &value);
    void showBinderError(const kx::db::FbError &error);

    TQVRecordBinder m_binder;
    TQVRecordDialogState m_state;
    CloseQuestion m_closeQuestion = CloseQuestion::Task;
    QList<Binding> m_bindings;
    bool m_loading = false;
    bool m_userChanging = false; // an input is handing the user's change to the row
    QWidget *m_typedInto = nullptr; // the input whose typing starts a new record: keeps its text
    bool m_filterInstalled = false;
    bool m_closing = false;
};
