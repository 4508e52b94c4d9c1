#pragma once
// Table objects for the shared tables: a named table with its rows in memory and a current
// row, browse / edit / insert / post / cancel / delete, hooks for the table rules, named
// sort orders, a parameterised filter, refresh that keeps the current row, locate by key
// and by prefix, and detection of rows changed by another user.
//
// Reading: open() and refresh() read the keys of the rows (in the sort order, through the
// filter) in one statement; a row's columns are read when the row is first asked for,
// together with a block of its neighbours (reading on in one direction makes the blocks
// larger). A table without key is read whole. BLOB columns are read when their value is
// first asked for (setLazyBlobs(false) reads them with the rows).
//
// Writing: post() and remove() run in one transaction together with the hooks beforePost /
// beforeDelete / afterDelete, so that statements a hook runs on the same connection are undone
// when the row cannot be written (inside an open FbTransaction they join that one instead).
// Edits are optimistic: no lock is held while a row is edited; post() and remove() write
// only when the row is still the version that was read (RDB$RECORD_VERSION), otherwise they
// fail with FbErrorKind::RecordChanged, which onEditError / onPostError may answer with a
// refresh() and Retry. Only the fields that were set are written.

#include "firebird/fberror.h"
#include "firebird/fbrowset.h"
#include "firebird/fbvalue.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace kx::db {

class FbConnection;
struct FbConnectionState;
class FbTable;

// One row of a table as the calculated fields see it (row -1: the current row, with the
// edit buffer while editing).
class FbRecordView
{
public:
    FbRecordView(const FbTable &table, int row) : m_table(table), m_row(row) {}
    FbValue field(const QString &name) const;

private:
    const FbTable &m_table;
    int m_row;
};

// Named sort orders: the schema code registers, per table, each index name of the
// original layout ("ixName") with the ORDER BY list it stands for ("NAME, VORNAME").
// Names are compared without regard to case.
class FbSortOrders
{
public:
    // Throws FbError(InvalidValue) when orderBy is not a plain list of columns with
    // optional ASC/DESC, NULLS FIRST/LAST and COLLATE.
    static void registerOrder(const QString &table, const QString &indexName, const QString &orderBy);
    static std::optional<QString> orderBy(const QString &table, const QString &indexName);
    static QStringList indexNames(const QString &table);
    static void clear();
};

// Rows read by FbTable::readRows for FbTable::applyRows.
struct FbFreshRows
{
    QList<QVariantList> keys;
    QList<FbRow> rows; // those of the keys that exist and pass the filter
    bool all = false;  // more keys than FbTable::maxRowsInPlace(): the whole table is read again
    // The change wrote no column that an order of the table uses (a title's counters after a
    // booking): a row that was not read yet stays where it is, without asking the engine.
    bool orderKept = false;
};

class FbTable : public QObject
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
    enum class ErrorAction
    {
        Fail,  // the error reaches the caller
        Abort, // the operation is given up silently; an edit or new row stays in its state
        Retry, // the operation is tried again at once (e.g. after refresh())
    };
    using Hook = std::function<void(FbTable &)>;
    using Guard = std::function<bool(FbTable &)>; // false cancels silently
    using ErrorHook = std::function<ErrorAction(FbTable &, const FbError &)>;
    using Calculator = std::function<QVariant(const FbRecordView &)>;

    explicit FbTable(FbConnection &connection, const QString &tableName = QString(),
                     QObject *parent = nullptr);
    ~FbTable() override;

    // ---- definition (while inactive)
    void setTableName(const QString &name); // a plain identifier; German names are written out
    QString tableName() const;
    // Key columns; default: the primary key. A table without key can be browsed only.
    void setKeyFields(const QStringList &fields);
    QStringList keyFields() const;
    void setLazyBlobs(bool lazy);
    // Keys on demand: open(), refresh(), a new order or filter read no keys; the keys (and the
    // first block of rows) are read when the table is first asked for a row, a count, a
    // position or a locate. For a large table no grid shows at once (the copies): opening it
    // then costs nothing. A refresh keeps the current row (by key) for that first read.
    void setKeysOnDemand(bool onDemand);
    bool keysOnDemand() const;
    // True while an open table with keys on demand has not read its keys yet. A model asks
    // this before it counts, so that being told of a reset does not read them.
    bool keysPending() const;
    // A calculated column (e.g. "B_JG"): its value is computed from the row when read.
    void addCalculatedField(const QString &name, Calculator calc);

    // ---- sort order and filter (applied at open/refresh; changing them while open rereads)
    // Empty = primary key order. An unknown name throws FbError(UnknownObject) and keeps
    // the previous order.
    void setIndexName(const QString &indexName);
    QString indexName() const;
    // A WHERE clause written by the program, values only as :named parameters.
    void setFilter(const QString &whereClause, const QVariantMap &params = QVariantMap());
    void clearFilter();
    QString filter() const;
    QVariantMap filterParams() const;

    // ---- life cycle
    void open();
    void close(); // runs beforeClose first
    bool isActive() const;
    // Rereads the rows; the current row stays the same row (by key) when it still exists.
    // While editing, the edit buffer is kept.
    void refresh();
    // Rereads only the rows with these keys (one value per key field each), after a change
    // the program made to them by SQL: a row that still passes the filter is replaced in
    // place (rowChanged), a row that is gone or no longer passes it is taken out
    // (rowRemoved), a row whose sort value changed moves to its new place and a key that now
    // passes the filter is inserted at its place in the sort order (rowRemoved/rowInserted;
    // the engine itself names the place, a few rows compared by their keys). The current row
    // stays the same row. The whole table is read again (once) only when more than
    // maxRowsInPlace() keys are given, or when the engine no longer knows a row the place is
    // looked up beside (deleted by another desk meanwhile). A row being edited keeps its edit
    // buffer and the version that was read (so that its save still notices the change).
    // Costs the rows given, whatever the size of the table. Returns true when the whole table
    // was read again.
    bool refreshRows(const QList<QVariantList> &keys) { return applyRows(readRows(keys)); }
    bool refreshRow(const QVariant &keyValue) { return refreshRows({QVariantList{keyValue}}); }
    static int maxRowsInPlace() { return 2000; }
    // The two halves of refreshRows. readRows reads the rows without touching the table: inside
    // the connection's open transaction when there is one (a change can read the rows it wrote
    // before its commit, without a transaction of its own), else in one short read-only
    // transaction. applyRows puts them in place (once the change is committed).
    FbFreshRows readRows(const QList<QVariantList> &keys) const;
    bool applyRows(const FbFreshRows &fresh);

    // ---- navigation
    int recordCount() const;
    bool isEmpty() const;
    int recNo() const; // 0-based current row, -1 when there is none
    bool eof() const;  // after next() past the last row, or empty
    bool bof() const;
    void first();
    void last();
    bool next();
    bool prior();
    void moveTo(int row);
    // Moves to the row with these key values (one per key field); false when not found.
    bool locateKey(const QVariantList &keyValues);
    bool locateKey(const QVariant &keyValue) { return locateKey(QVariantList{keyValue}); }
    // Moves to the first row, in the current order, whose field starts with prefix,
    // compared without regard to case; false (and no move) when there is none.
    bool locatePrefix(const QString &field, const QString &prefix);

    // ---- fields
    QStringList fieldNames() const; // table columns, then calculated fields
    bool hasField(const QString &name) const;
    int fieldIndex(const QString &name) const;
    const QList<FbColumn> &columns() const;
    // The current row's value (the edit buffer while editing or inserting).
    FbValue field(const QString &name) const;
    QVariant value(const QString &name) const { return field(name).variant(); }
    // A cell of any row (for item models); calculated fields included.
    QVariant cell(int row, int column) const;
    // A table column's value as read with its row: a BLOB not read yet gives a placeholder
    // (NULL when there is none, else a non-text value) instead of being read.
    QVariant storedCell(int row, int column) const;
    // Setting a value needs the Edit or Insert state. Empty texts become NULL when posted.
    void setValue(const QString &name, const QVariant &value);
    void clearValue(const QString &name);
    bool isModified(const QString &name) const;

    // ---- editing
    State state() const;
    bool isEditing() const { return state() == State::Edit || state() == State::Insert; }
    // Starts editing the current row. Rereads it; a row changed or deleted by another user
    // since it was read raises RecordChanged (through onEditError).
    void edit();
    // Starts a new row (before the current one / at the end); onNewRecord fills defaults.
    // Returns false when beforeInsert cancelled.
    bool insert();
    bool append();
    // Writes the edit buffer. False when cancelled by beforePost or abandoned by
    // onPostError (the row stays in its state); errors without handler are thrown.
    bool post();
    void cancel();
    // Deletes the current row. False when cancelled by beforeDelete or abandoned.
    bool remove();

    // ---- hooks
    Hook onNewRecord;
    Guard beforeInsert;
    Guard beforePost;
    Guard beforeDelete;
    // Runs after the edited or new row was written, before the save is committed: statements it
    // runs on the connection belong to the save, and an error it throws undoes the save
    // (through onPostError). The table is still in its edit state: field() gives the values
    // saved, storedCell() of the current row those read before the edit.
    Hook afterPost;
    // Runs after the row was deleted, before the delete is committed: statements it runs on the
    // connection belong to the delete, and an error it throws undoes the delete (through
    // onEditError). The current row is still the deleted one.
    Hook afterDelete;
    Hook beforeClose;
    ErrorHook onPostError; // errors of post()
    ErrorHook onEditError; // errors of edit() and remove()

    // All rows (for reports over a whole table): shared, not copied. The rows not read yet
    // are read first, so this costs the whole table; grids use cell() instead.
    std::shared_ptr<const FbRowSet> rowSet() const;

signals:
    void rowsReset();
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged();

private:
    friend class FbRecordView;
    struct Private;
    std::unique_ptr<Private> p;

    FbValue fieldAt(int row, int column) const; // row -1: current row / edit buffer
    void loadStructure();
    bool startInsert(bool atEnd);
    void reload(const QVariantList &keepKey);
    // Reads the keys (and the rows around the one to be current) and installs them without
    // telling anyone; returns the row to be current. The old keys stay when it fails.
    int loadKeys(const QVariantList &keepKey) const;
    // Drops the keys: they are read again at the first need (keys on demand).
    void pendKeys(const QVariantList &keepKey);
    void ensureKeys() const;
    QString fullOrderBy() const;
    QList<int> orderColumns() const;
    QVariantList keyOf(int row) const;
    int findKey(const QVariantList &key) const;
    void indexKey(int row) const;
    void unindexKey(const QVariantList &key) const;
    void shiftIndex(int from, int by) const;
    void keyInserted(int row);
    void keyRemoved(int row, const QVariantList &key);
    // Reads the row (with a block of its neighbours) when it has not been read yet.
    void ensureRow(int row) const;
    void ensureAllRows() const;
    void fetchRows(const QList<int> &rows) const;
    // The place in the sort order of a row the engine has but the table does not hold; -1
    // when a row it was compared with is gone or no longer where the table holds it.
    int placeOf(const QVariantList &key) const;
    // How many of the rows `probes` (ascending row numbers) sort before the row with this
    // key, as the engine orders them; -1 as for placeOf.
    int probesBefore(const QVariantList &key, const QList<int> &probes) const;
    void takeOutRow(int row);
    void putInRow(int row, const FbRow &values);
    const FbRow &rowAt(int row) const;
    void setCurrent(int row);
    bool runWithErrorHook(const ErrorHook &hook, const std::function<void()> &op);
    void fetchLazyBlob(int row, int column) const;
};

} // namespace kx::db
