#pragma once
// The record binder: the edit session of a form on the current row of a shared table.
//
// The table's cursor is shared (the main window's grid follows it), so the binder never
// keeps a row of its own: it reads and writes the table's current row and forwards the
// table's changes as recordChanged() (another row, or the row read again) and stateChanged().
//
// States are the table's: browse, edit, insert (inactive while the table is closed). A field
// set by the user while browsing starts editing first (the edit begins with the first
// keystroke). post(), cancel(), insert(), remove() run the table's rules (the hooks of the
// shared tables); moving to another row while editing saves first and stays when saving fails.
// Engine errors that no rule answered are handed to onError and make the call return false.
// Widget-free: forms wire their inputs through TQVRecordDialog (ui/recorddialog.h).

#include "firebird/fbtable.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class TQVRecordBinder : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    explicit TQVRecordBinder(kx::db::FbTable *table = nullptr, QObject *parent = nullptr);

    void setTable(kx::db::FbTable *table);
    kx::db::FbTable *table() const { return m_table; }

    // A read-only binder never starts editing (read-only database, view-only form).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    State state() const;
    bool isEditing() const;
    bool isBrowsing() const { return state() == State::Browse; }
    bool hasRecord() const; // a current row, or a new one being inserted

    // The current row's value (the edit buffer while editing).
    QVariant value(const QString &field) const;

    // A user's change of one field: starts editing first when browsing. False when the field
    // cannot be changed (read-only, no row, editing refused by the table).
    bool setFieldValue(const QString &field, const QVariant &value);

    // Browse -> edit. True when the row is being edited (or inserted) afterwards.
    bool edit();
    // A new row at the end (the table's new-row rules fill it). Saves a pending edit first;
    // false when that fails, when read-only or when the table refused.
    bool insert();
    // Saves the edit or new row; true when saved, or when there was nothing to save.
    bool post();
    void cancel();
    // Deletes the current row through the table's delete rule; false when refused or failed.
    bool remove();
    // Next / previous row; an edit is saved first (no move when that fails). False at the end.
    bool next();
    bool prior();
    bool first();
    bool last();
    // Rereads the rows; the current row stays (and an edit buffer is kept).
    bool refresh();

    // The close step of a form: nothing pending, or save (true: saved) / drop the edit.
    bool finishEditing(bool save);

    // Engine errors that reached the binder (no table rule answered them). Default: none;
    // the error text stays in lastError().
    std::function<void(const kx::db::FbError &)> onError;
    QString lastError() const { return m_lastError; }

signals:
    // The current row changed or was read again: inputs show the new values.
    void recordChanged();
    void stateChanged();
    // A field was changed through setFieldValue (for dependent labels).
    void fieldChanged(const QString &field);
    // The edited or new row was saved (post(), also the save before a move or a new row).
    void saved();

private:
    bool guarded(const std::function<void()> &op);
    bool move(const std::function<bool()> &step);

    QPointer<kx::db::FbTable> m_table;
    QList<QMetaObject::Connection> m_connections;
    bool m_readOnly = false;
    QString m_lastError;
};
