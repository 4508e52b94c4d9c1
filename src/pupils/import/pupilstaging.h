#pragma once
// The staging table of the pupil import: a private SQLite file in a folder of its own below the
// temporary folder (readable by the user only), empty when it is made and deleted with the
// object. The readers append rows to it (it is their sink); the import dialog shows, filters,
// marks and edits them; the take-over (pupiltakeover.h) reads the marked rows.
//
// Column values go in as the readers give them: dates as QDate (stored as ISO text), truth
// values as bool (0/1), pictures as QByteArray; a column the table does not have is ignored.

#include "base/importreader.h"
#include "domain/sqlitedb.h"

#include <QtCore/QList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>

#include <memory>

// A staging column: its name and its declared type.
struct TQVStagingColumn
{
    const char *name;
    const char *type;
};

// The columns of the staging table in their order.
const QList<TQVStagingColumn> &PupilStagingColumns();
// Whether a staging column holds a date, a truth value or a whole number.
bool IsStagingDateColumn(const QString &column);
bool IsStagingBoolColumn(const QString &column);
bool IsStagingIntColumn(const QString &column);

// The preview's filter: each value empty for "<Alle>".
struct TQVStagingFilter
{
    QString geschlecht;
    QString schulform;
    QString stufe;
    QString klasse;
    bool isEmpty() const { return geschlecht.isEmpty() && schulform.isEmpty() && stufe.isEmpty() && klasse.isEmpty(); }
};

// One line of the preview.
struct TQVStagingLine
{
    qint64 id = 0;
    bool mark = false;
    bool imported = false;
    QString name;
    QString vorname;
    QDate geburtsdatum;
    QString geschlecht;
    QString klasse;
};

class TQVPupilStaging : public IImportSink
{
public:
    TQVPupilStaging();
    ~TQVPupilStaging() override;

    // Makes the file and the table. False with errorString() when that fails.
    bool Open();
    bool IsOpen() const;
    void Close(); // deletes the file
    QString FileName() const;
    QString errorString() const { return m_error; }

    // Around a reader's run: one transaction for all its rows.
    bool BeginAppend();
    bool EndAppend();
    // IImportSink: appends one row (the rule of the table: an empty Jahrgang becomes the year
    // of the birth date).
    bool AppendRow(const TQVImportRow &row) override;

    qint64 RowCount();
    // "<Alle>" is not among them: the distinct non-empty values of a column, sorted.
    QStringList DistinctValues(const QString &column);
    // The lines of the filter, ordered by name and first name.
    QList<TQVStagingLine> Lines(const TQVStagingFilter &filter);
    // The row's values that are not empty (a column left out is empty); only of the columns
    // named, when names are given.
    TQVImportRow Row(qint64 id, const QStringList &columns = {});
    // Ids of the marked rows of the filter, in the preview's order.
    QList<qint64> MarkedIds(const TQVStagingFilter &filter);

    // "Alle"/"Kein": marks or unmarks the rows of the filter that have a name.
    bool SetMarks(const TQVStagingFilter &filter, bool mark);
    bool SetMark(qint64 id, bool mark);
    // An edit in the preview: one column of one row (only columns of the table).
    bool SetValue(qint64 id, const QString &column, const QVariant &value);
    // After a take-over: the rows are no longer marked and count as taken over.
    bool SetImported(const QList<qint64> &ids);

    TSQLiteDb &Db() { return m_db; }

private:
    QString where(const TQVStagingFilter &filter, QVariantMap &params) const;
    QVariant storedValue(const QString &column, const QVariant &v) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    TSQLiteDb m_db;
    QString m_error;
    struct Insert;
    std::unique_ptr<Insert> m_insert;
    std::unique_ptr<TSQLiteStatement> m_row;
    QStringList m_rowColumns;
};

// A staged value as the pupil table takes it: ISO texts of date columns become QDate, 0/1 of
// truth columns bool, texts of number columns whole numbers; empty texts invalid.
QVariant StagingValueForPupil(const QString &column, const QVariant &v);
