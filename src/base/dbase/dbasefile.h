#pragma once
// dBase tables (.dbf) with their memo files, for every import and export of the program.
//
// TDbfReader reads dBase III and IV tables (version bytes 0x03, 0x83 with a dBase III memo
// file, 0x8B with a dBase IV memo file) and, as far as their plain field types go, FoxPro
// tables (0x30, 0x31, 0xF5 with an .fpt memo file). Every length taken from a file is
// checked against the file's size: a damaged or lying file gives a German error text, never
// a crash or an oversized allocation.
//
// TDbfWriter writes dBase IV tables (0x03, or 0x8B with a .dbt memo file when the table has
// memo fields) atomically: the target appears, complete, only when finish() succeeds.
//
// Field types: C text, N and F numbers held as text (read exactly, never through double),
// D date (yyyymmdd), L logical, M memo. Texts are converted with the code page that the
// language-driver byte names (see dbfcodepage.h), or with the one the caller sets.
//
// Neither class shows anything: errors come back as German texts for the caller's message.

#include "base/filewriter.h"
#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class TDbfType : char
{
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
    // FoxPro only, read-only:
    Integer = 'I',  // 4-byte binary integer
    Currency = 'Y', // 8-byte binary integer, four decimals
    Double = 'B',   // 8-byte binary floating point
    DateTime = 'T', // 8 bytes: Julian day and milliseconds
    Other = '?',    // any other type letter; only its raw text can be read
};

struct TDbfField
{
    QString name; // at most 10 characters
    TDbfType type = TDbfType::Character;
    int length = 0;      // bytes in the record
    int decimals = 0;    // N and F only
    char typeCode = 'C'; // the type letter as it stands in the file
    int offset = 0;      // byte offset in the record; the deleted flag is byte 0

    // Field definitions for the writer. N with decimals 0 takes whole numbers; 11 places hold
    // every 32-bit number with its sign; N 20 with 4 decimals holds amounts below 10^14.
    static TDbfField character(const QString &name, int length);
    static TDbfField numeric(const QString &name, int length = 11, int decimals = 0);
    static TDbfField floating(const QString &name, int length = 20, int decimals = 4);
    static TDbfField date(const QString &name);
    static TDbfField logical(const QString &name);
    static TDbfField memo(const QString &name);
};

// Field positions by name, ignoring case (the first of equal names wins). Built once per
// table; a look-up neither folds nor copies the name it is given.
class TDbfNameIndex
{
public:
    void build(const QList<TDbfField> &fields);
    int find(QStringView name, const QList<TDbfField> &fields) const; // -1 when absent
    // The same; a name string asked for again (the same QString data, as a QStringLiteral or
    // a name kept by the caller is) is answered from a small cache without comparing.
    int find(const QString &name, const QList<TDbfField> &fields) const
    {
        Seen &seen = seenSlot(name);
        if (seen.name.constData() == name.constData() && seen.name.size() == name.size() && !name.isNull())
            return seen.index;
        return remember(seen, name, fields);
    }
    void clear();

private:
    struct Seen
    {
        QString name; // keeps the data alive, so that its address stays its own
        int index = -1;
    };
    Seen &seenSlot(const QString &name) const
    {
        const quint64 key = (quint64(quintptr(name.constData())) + quint64(name.size())) * 0x9E3779B97F4A7C15ull;
        return m_seen[key >> 57]; // the top seven bits: one of 128 places
    }
    int remember(Seen &seen, const QString &name, const QList<TDbfField> &fields) const;

    std::vector<int> m_slots; // open addressing: field position + 1, 0 = empty
    mutable Seen m_seen[128];
};

// Progress of a long run: records done and the total. Returning false cancels the run.
using TDbfProgress = std::function<bool(qint64 done, qint64 total)>;

// ---------------------------------------------------------------------------------------------

class TDbfReader
{
public:
    TDbfReader();
    ~TDbfReader();
    TDbfReader(const TDbfReader &) = delete;
    TDbfReader &operator=(const TDbfReader &) = delete;

    // Opens the table and its memo file (same base name, ".dbt" or ".fpt", letter case of
    // the name ignored; beside the real table when the name is a symbolic link) and checks
    // header, field list and sizes. False with errorString() when the file cannot be read, is
    // no dBase table of a known version, or is damaged.
    bool open(const QString &fileName);
    void close();
    bool isOpen() const;
    // The German text of the last failure; empty when there was none.
    QString errorString() const;
    QString fileName() const;

    // Header.
    quint8 version() const;     // the version byte, e.g. 0x03
    QDate lastUpdate() const;   // null when the header holds no valid date
    qint64 recordCount() const; // records in the file, deleted ones included
    int headerLength() const;
    int recordLength() const;
    bool hasMemoFile() const;

    // Code page: the language-driver byte, the code page it names (0 when it names none or
    // one the table does not know), and the code page in effect for texts: by default the
    // one the byte names when this module supports it (437, 850, 1252), otherwise 1252.
    quint8 languageDriver() const;
    int fileCodePage() const;
    int codePage() const;
    // Reads texts (field names included) in another code page from now on: 850 for the
    // "OEM" choice of the imports, 1252 for "ANSI". 0 returns to the file's own. False for
    // code pages this module does not convert.
    bool setCodePage(int codePage);

    // Fields, and the position of a field by name ignoring case (first match; -1 if none).
    const QList<TDbfField> &fields() const;
    int fieldCount() const;
    int fieldIndex(const QString &name) const { return m_nameIndex.find(name, m_fields); }
    bool hasField(const QString &name) const;
    // The first of the names the table has (names ignore case); -1 when it has none of them.
    int firstFieldIndex(const QStringList &names) const;

    // Iteration: next() moves to the next record, skipping deleted ones unless
    // setIncludeDeleted(true). False at the end, when cancelled, or on a read error
    // (errorString() set; atEnd() tells the normal end). rewind() starts over.
    void setIncludeDeleted(bool include);
    void setProgress(TDbfProgress progress);
    bool next();
    void rewind();
    bool atEnd() const;
    bool wasCancelled() const;
    qint64 recordNumber() const; // 0-based position of the current record in the file
    bool isDeleted() const;

    // Values of the current record, by field position or by name (ignoring case). An
    // unknown field reads as null. "Null" is a blank field (and a '?' logical, an all-zero
    // date); texts are never null, an empty text counts as null.
    bool isNull(int index) const;
    bool isNull(const QString &name) const;
    // The value as text: C and M as stored without trailing blanks; N and F trimmed as
    // written ("-12.50"); D as "dd.MM.yyyy" (empty when null or invalid); L "T", "F" or "";
    // FoxPro binary types in their plain decimal form.
    QString text(int index) const;
    QString text(const QString &name) const;
    // A number (N, F, and FoxPro I, Y, B) times 10^scale, rounded to a whole number
    // (half away from zero unless told otherwise). "1234.5678" with scale 4 gives 12345678.
    // No value for blanks, text that is no number, other types, or out of range.
    std::optional<qint64> scaled(int index, int scale,
                                 RoundingMode mode = RoundingMode::HalfAwayFromZero) const;
    std::optional<qint64> scaled(const QString &name, int scale,
                                 RoundingMode mode = RoundingMode::HalfAwayFromZero) const;
    // The number rounded to a whole number (half away from zero).
    std::optional<qint64> integer(int index) const;
    std::optional<qint64> integer(const QString &name) const;
    // The number as money, rounded to four decimals half to even like Money::parsePlain.
    std::optional<Money> money(int index) const;
    std::optional<Money> money(const QString &name) const;
    // D (and the date part of a FoxPro T); no value when blank or invalid.
    std::optional<QDate> date(int index) const;
    std::optional<QDate> date(const QString &name) const;
    // L: T/t/Y/y true, F/f/N/n false, anything else (blank, '?') no value.
    std::optional<bool> logical(int index) const;
    std::optional<bool> logical(const QString &name) const;
    // The field's bytes as stored in the record.
    QByteArray raw(int index) const;

    // Memo texts that could not be read (damaged block number or length) since open(); such
    // memos read as empty text.
    qint64 damagedMemos() const;

private:
    QByteArrayView fieldBytes(int index) const;
    QString memoText(int index) const;
    bool fail(const QString &message);
    void decodeNames();

    QFile m_file;
    mutable QFile m_memo; // memo texts are read on demand by the const getters
    QString m_fileName;
    QString m_error;
    quint8 m_version = 0;
    QDate m_lastUpdate;
    qint64 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    quint8 m_languageDriver = 0;
    int m_codePageOverride = 0;
    int m_codePage = 1252; // in effect for texts (see codePage())
    QList<TDbfField> m_fields;
    QList<QByteArray> m_rawNames;
    TDbfNameIndex m_nameIndex;
    bool m_foxPro = false;
    bool m_foxMemo = false; // .fpt memo file (big-endian block headers)
    int m_memoBlockSize = 512;
    qint64 m_memoSize = 0;
    bool m_includeDeleted = false;
    TDbfProgress m_progress;
    qint64 m_next = 0; // physical number of the next record to read
    qint64 m_current = -1;
    bool m_cancelled = false;
    QByteArray m_record;
    mutable qint64 m_damagedMemos = 0;
};

// ---------------------------------------------------------------------------------------------

struct TDbfWriteOptions
{
    // Code page of the texts: 850 or 1252 (437 works too).
    int codePage = 1252;
    // The language-driver byte of the header; -1 takes the plain byte of the code page
    // (0x01, 0x02, 0x03). A byte that names another code page is refused (0 is allowed).
    int languageDriver = -1;
    // The "last update" date of the header; null means today.
    QDate lastUpdate;
};

class TDbfWriter
{
public:
    TDbfWriter();
    ~TDbfWriter(); // discards an unfinished file
    TDbfWriter(const TDbfWriter &) = delete;
    TDbfWriter &operator=(const TDbfWriter &) = delete;

    // Starts a new table with the fields in this order. Checks the fields (names of 1 to 10
    // letters, digits or "_", starting with a letter, unique ignoring case; C 1..254;
    // N and F 1..20 places with at most 15 decimals and room for the point; at most 255
    // fields) and the options. A table with memo fields gets a .dbt memo file. An existing
    // file of the name is replaced only by finish(). A name that is a symbolic link (or a
    // chain of them) is written at the table it leads to, the memo file beside that table; the
    // links stay. False with errorString() on failure.
    bool create(const QString &fileName, const QList<TDbfField> &fields,
                const TDbfWriteOptions &options = TDbfWriteOptions());
    bool isOpen() const;
    QString errorString() const;

    const QList<TDbfField> &fields() const;
    int fieldIndex(const QString &name) const; // ignoring case; -1 if none

    // Builds one record: every field starts blank (null). The setters return false when the
    // value cannot be stored (unknown field, wrong type, number too wide for its field,
    // date outside the years 1..9999); the record is then dropped by postRecord().
    void beginRecord();
    // C: cut to the field's width (counted in truncatedValues()); M: whole text. Characters
    // the code page lacks become '?' (counted in replacedCharacters()). N and F take the text
    // of a plain number ("-12.5"); D "yyyy-MM-dd"; L "T"/"F" and the like.
    bool setText(int index, const QString &value);
    bool setText(const QString &name, const QString &value);
    // N and F: a whole number (C: its decimal text).
    bool setNumber(int index, qint64 value);
    bool setNumber(const QString &name, qint64 value);
    // N and F: the number scaledValue / 10^scale, exactly; more decimals than the field has
    // are rounded half away from zero.
    bool setScaled(int index, qint64 scaledValue, int scale);
    bool setScaled(const QString &name, qint64 scaledValue, int scale);
    bool setMoney(int index, Money value);
    bool setMoney(const QString &name, Money value);
    // D: a null date leaves the field blank.
    bool setDate(int index, const QDate &value);
    bool setDate(const QString &name, const QDate &value);
    bool setLogical(int index, bool value);
    bool setLogical(const QString &name, bool value);
    bool setNull(int index);
    bool setNull(const QString &name);
    // By the variant's type: null, bool, whole numbers, Money, QDate, QDateTime (date part),
    // QString (as setText). Floating-point values are refused: use Money or setScaled.
    bool setValue(int index, const QVariant &value);
    bool setValue(const QString &name, const QVariant &value);

    // Appends the record built since beginRecord(). False when one of its values could not
    // be stored (the record is dropped and counted in skippedRecords(), recordError() tells
    // why) or when writing failed (errorString(); the file is then lost). Starts the next
    // record blank either way.
    bool postRecord();
    // beginRecord(), setValue() for each value in field order, postRecord().
    bool appendRecord(const QVariantList &values);
    // Why the last record was dropped (German).
    QString recordError() const;

    // Counts since create(); cut texts and replaced characters count in written records only.
    qint64 recordsWritten() const;
    qint64 skippedRecords() const;
    qint64 truncatedValues() const;
    qint64 replacedCharacters() const;

    // Writes the record count and the end mark and replaces the target (and its memo file)
    // at once. A table without memo fields removes a memo file of the same name that
    // belonged to the replaced table. False with errorString() when that fails; nothing of
    // the target has changed then.
    bool finish();
    // Discards everything written; the target stays as it was.
    void abort();

private:
    QByteArray fileHeader() const;
    bool setError(const QString &message);
    bool valueError(int index, const QString &message);
    bool checkIndex(int index);
    bool putBytes(int index, QByteArrayView bytes); // right-aligned or left-aligned per type
    bool putNumber(int index, qint64 scaledValue, int scale, bool asText);
    bool flushRecords();
    QByteArray writeMemo(const QString &text);
    void clearRecord();

    std::unique_ptr<TQVFileWriter> m_file;
    std::unique_ptr<TQVFileWriter> m_memo;
    QString m_fileName; // as given
    QString m_realName; // the table at the end of a chain of links; its memo file lies beside it
    QString m_memoName;
    QString m_error;
    QList<TDbfField> m_fields;
    TDbfWriteOptions m_options;
    quint8 m_languageDriver = 0;
    int m_recordLength = 0;
    QByteArray m_record;
    QByteArray m_pending; // written records not yet handed to the file
    bool m_recordFailed = false;
    QString m_recordError;
    quint32 m_nextMemoBlock = 1;
    qint64 m_written = 0;
    qint64 m_skipped = 0;
    qint64 m_truncated = 0;
    qint64 m_replaced = 0;
    qint64 m_recordTruncated = 0; // of the record being built, added when it is written
    qint64 m_recordReplaced = 0;
    QList<QString> m_pendingMemos;
    std::vector<int> m_memoFields;
    TDbfNameIndex m_nameIndex;
};
