/*
 * Wraps one FbTable as a single current record for editors. Table signals are forwarded as
 * recordChanged and stateChanged, and the table's state is mirrored in the binder's own State.
 * Each table call that may throw runs through guarded, which keeps the FbError message in
 * m_lastError and calls onError. Moves and inserts post a pending edit first, and the read-only
 * flag blocks edit, insert and remove.
 */
#include "domain/recordbinder.h"

#include "firebird/fberror.h"

using kx::db::FbError;
using kx::db::FbTable;

// Signals emitted by setTable here reach no receiver, because nothing can be connected to a binder
// still being built.
TQVRecordBinder::TQVRecordBinder(FbTable *table, QObject *parent) : QObject(parent)
{
    setTable(table);
}

void TQVRecordBinder::setTable(FbTable *table)
{
    // Removes only the connections this binder made to the previous table, so its signals no
    // longer reach this binder after a switch.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_table = table;
    if (table) {
        m_connections << connect(table, &FbTable::currentRowChanged, this, [this](int) { emit recordChanged(); });
        m_connections << connect(table, &FbTable::rowsReset, this, &TQVRecordBinder::recordChanged);
        // Only a change to the current row concerns the bound record; changes to other rows are
        // ignored.
        m_connections << connect(table, &FbTable::rowChanged, this, [this](int row) {
            if (m_table && row == m_table->recNo())
                emit recordChanged();
        });
        m_connections << connect(table, &FbTable::stateChanged, this, &TQVRecordBinder::stateChanged);
    }
    // Emitted even for a null table, so connected views can clear themselves after the binder is
    // detached.
    emit recordChanged();
    emit stateChanged();
}

void TQVRecordBinder::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

TQVRecordBinder::State TQVRecordBinder::state() const
{
    if (!m_table)
        return State::Inactive;
    switch (m_table->state()) {
    case FbTable::State::Inactive:
        return State::Inactive;
    case FbTable::State::Browse:
        return State::Browse;
    case FbTable::State::Edit:
        return State::Edit;
    case FbTable::State::Insert:
        return State::Insert;
    }
    // Reached only for a table state outside the four listed values.
    return State::Inactive;
}

bool TQVRecordBinder::isEditing() const
{
    const State s = state();
    return s == State::Edit || s == State::Insert;
}

bool TQVRecordBinder::hasRecord() const
{
    if (!m_table || !m_table->isActive())
        return false;
    // A new record in Insert state counts as a record even when recNo is negative. In Browse
    // state, recNo below 0 (e.g. an empty table) means there is no record.
    return m_table->state() == FbTable::State::Insert || m_table->recNo() >= 0;
}

QVariant TQVRecordBinder::value(const QString &field) const
{
    if (!hasRecord() || !m_table->hasField(field))
        return QVariant();
    return m_table->value(field);
}

bool TQVRecordBinder::guarded(const std::function<void()> &op)
{
    // Cleared first, so lastError describes only this operation. Only FbError is caught; any other
    // exception reaches the caller.
    m_lastError.clear();
    try {
        op();
        return true;
    } catch (const FbError &e) {
        m_lastError = e.message();
        if (onError)
            onError(e);
        return false;
    }
}

bool TQVRecordBinder::edit()
{
    // Already editing: true without calling the table, so a series of setFieldValue calls shares
    // one edit.
    if (isEditing())
        return true;
    if (m_readOnly || state() != State::Browse || m_table->recNo() < 0)
        return false;
    if (!guarded([this] { m_table->edit(); }))
        return false;
    // Checks the state again, because table->edit may return without entering Edit.
    return isEditing();
}

bool TQVRecordBinder::setFieldValue(const QString &field, const QVariant &value)
{
    if (!edit())
        return false;
    if (!m_table->hasField(field))
        return false;
    // fieldChanged is emitted only after setValue returned without an FbError.
    if (!guarded([&] { m_table->setValue(field, value); }))
        return false;
    emit fieldChanged(field);
    return true;
}

bool TQVRecordBinder::insert()
{
    if (m_readOnly || state() == State::Inactive)
        return false;
    // A pending edit is saved before appending; if that save fails, nothing is appended and the
    // edit stays open.
    if (isEditing() && !post())
        return false;
    bool ok = false;
    if (!guarded([&] { ok = m_table->append(); }))
        return false;
    return ok && state() == State::Insert;
}

bool TQVRecordBinder::post()
{
    if (!isEditing())
        return true;
    bool ok = false;
    if (!guarded([&] { ok = m_table->post(); }))
        return false;
    // A post that reports success but leaves the table editing still counts as failure, and saved
    // is not emitted.
    if (!ok || isEditing())
        return false;
    emit saved();
    return true;
}

void TQVRecordBinder::cancel()
{
    // This call runs outside guarded, so an FbError from cancel reaches the caller and lastError
    // keeps its old value.
    if (isEditing())
        m_table->cancel();
}

bool TQVRecordBinder::remove()
{
    if (m_readOnly || state() == State::Inactive)
        return false;
    // An unsaved new record is discarded by cancelling; nothing is deleted in the table.
    if (state() == State::Insert) {
        m_table->cancel();
        return true;
    }
    if (isEditing())
        m_table->cancel();
    if (m_table->recNo() < 0)
        return false;
    bool ok = false;
    if (!guarded([&] { ok = m_table->remove(); }))
        return false;
    return ok;
}

bool TQVRecordBinder::move(const std::function<bool()> &step)
{
    if (state() == State::Inactive)
        return false;
    // A failing post stops the move, so the record being edited stays current.
    if (isEditing() && !post())
        return false;
    return step();
}

bool TQVRecordBinder::next()
{
    return move([this] {
        const int before = m_table->recNo();
        m_table->next();
        // At the last row next leaves recNo unchanged (e.g. 4 stays 4 in a five-row table), so the
        // result is false.
        return m_table->recNo() != before;
    });
}

bool TQVRecordBinder::prior()
{
    return move([this] {
        const int before = m_table->recNo();
        m_table->prior();
        return m_table->recNo() != before;
    });
}

bool TQVRecordBinder::first()
{
    return move([this] {
        m_table->first();
        // An empty table leaves recNo below 0, so first and last return false there.
        return m_table->recNo() >= 0;
    });
}

bool TQVRecordBinder::last()
{
    return move([this] {
        m_table->last();
        return m_table->recNo() >= 0;
    });
}

bool TQVRecordBinder::refresh()
{
    if (state() == State::Inactive)
        return false;
    return guarded([this] { m_table->refresh(); });
}

bool TQVRecordBinder::finishEditing(bool save)
{
    if (!isEditing())
        return true;
    // save true returns post's result; save false discards the changes and always returns true.
    if (save)
        return post();
    cancel();
    return true;
}
