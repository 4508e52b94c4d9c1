/*
 * Keeps imported pupil rows in a throw-away SQLite file inside a private temporary folder, under
 * one table whose columns come from PupilStagingColumns(). Open() creates the folder, the file,
 * the table and a prepared insert, and Close() removes all of them again. Readers add rows between
 * BeginAppend() and EndAppend() through AppendRow(), which turns each value to its column's type.
 * The dialog then lists, filters, marks and edits rows and reads single rows back by ID. The
 * column names given by callers are checked against the column list through typeOf() before any of
 * them goes into SQL text.
 */
#include "pupils/import/pupilstaging.h"

#include "base/leftovers.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>

#include <algorithm>

namespace {

// The one staging table in the file; every statement below names it.
const QString kTable = QStringLiteral("QVS_Import_Schuelerdaten");

// Builds the column list in table order: fixed pupil columns, then twelve guardian columns for
// "EB1" and twelve for "EB2", then the school, course and bank columns.
QList<TQVStagingColumn> makeColumns()
{
    QList<TQVStagingColumn> c{
        {"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
        {"M", "BOOLEAN"}, {"MAB", "BOOLEAN"}, {"MImport", "BOOLEAN"},
        {"ID_Quelle", "INTEGER"},
        {"GUID", "VARCHAR(80)"}, {"SIDCode", "VARCHAR(80)"},
        {"SNR", "INTEGER"},
        {"Status", "INT"},
        {"Name", "VARCHAR(60)"}, {"Vorname", "VARCHAR(60)"}, {"Rufname", "VARCHAR(60)"},
        {"Geschlecht", "VARCHAR(1)"},
        {"Geburtsdatum", "DATE"},
        {"Jahrgang", "Integer"},
        {"Geburtsort", "VARCHAR(80)"}, {"Herkunftsland", "VARCHAR(80)"},
        {"Religion", "VARCHAR(6)"},
        {"Staat", "VARCHAR(5)"}, {"Staat2", "VARCHAR(5)"},
        {"Strasse", "VARCHAR(80)"},
        {"PLZ", "VARCHAR(10)"},
        {"Ort", "VARCHAR(80)"}, {"Ortsteil", "VARCHAR(80)"},
        {"Telefon", "VARCHAR(40)"}, {"Telefon2", "VARCHAR(40)"}, {"Telefon3", "VARCHAR(40)"}, {"Fax", "VARCHAR(40)"},
        {"EMail", "VARCHAR(80)"},
    };
    for (const char *eb : {"EB1", "EB2"}) {
        // The third character of "EB1"/"EB2" picks the name table, so the first pass takes names1
        // and the second takes names2.
        const bool first = eb[2] == '1';
        // the names must outlive the list: one static table per guardian
        static const char *const names1[] = {"EB1Kategorie", "EB1Anrede", "EB1Name", "EB1Vorname",
                                             "EB1Geschlecht", "EB1Geburtsdatum", "EB1Strasse", "EB1Ort",
                                             "EB1Telefon", "EB1Telefon2", "EB1Fax", "EB1EMail"};
        static const char *const names2[] = {"EB2Kategorie", "EB2Anrede", "EB2Name", "EB2Vorname",
                                             "EB2Geschlecht", "EB2Geburtsdatum", "EB2Strasse", "EB2Ort",
                                             "EB2Telefon", "EB2Telefon2", "EB2Fax", "EB2EMail"};
        static const char *const types[] = {"VARCHAR(20)", "VARCHAR(16)", "VARCHAR(60)", "VARCHAR(60)",
                                            "VARCHAR(1)",  "DATE",        "VARCHAR(80)", "VARCHAR(80)",
                                            "VARCHAR(20)", "VARCHAR(20)", "VARCHAR(20)", "VARCHAR(40)"};
        // Twelve matches the length of both name tables and of the type table, and the two
        // guardians share one type per position.
        for (int i = 0; i < 12; ++i)
            c.append(TQVStagingColumn{first ? names1[i] : names2[i], types[i]});
    }
    c << QList<TQVStagingColumn>{
        {"Einschuljahr", "INT"}, {"Einschuldatum", "Date"}, {"Einschulschule", "VARCHAR(40)"},
        {"Zugangdatum", "DATE"}, {"Zugangstufe", "INT"}, {"Zugangschule", "VARCHAR(40)"},
        {"Abgangdatum", "DATE"}, {"Abgangstufe", "INT"}, {"Abgangschule", "VARCHAR(40)"},
        {"Wiederholungen", "VARCHAR(25)"}, {"Abschluss", "VARCHAR(6)"}, {"Schulempfehlung", "VARCHAR(8)"},
        {"SchulempfehlungSchule", "VARCHAR(40)"}, {"SchulempfehlungDatum", "DATE"}, {"SchulempfehlungSJ", "VARCHAR(10)"},
        {"Schulform", "VARCHAR(16)"}, {"Profil", "VARCHAR(16)"},
        {"ProfilNr", "INT"}, {"Stufe", "INT"},
        {"Klasse", "VARCHAR(25)"}, {"Gruppe", "VARCHAR(25)"},
        {"Klassenlehrer", "VARCHAR(40)"}, {"Betreuer", "VARCHAR(40)"},
        {"NV", "BOOLEAN"}, {"MIK", "BOOLEAN"}, {"MHBG", "BOOLEAN"}, {"MKiga", "BOOLEAN"}, {"MVorklasse", "BOOLEAN"},
        {"MRueckstellung", "BOOLEAN"}, {"MFahrschueler", "BOOLEAN"}, {"MFotoerlaubnis", "BOOLEAN"},
        {"OEPNV", "VARCHAR(40)"}, {"Linie", "VARCHAR(100)"}, {"Haltestelle", "VARCHAR(100)"},
        {"Ausbildungsberuf", "VARCHAR(60)"}, {"Ausbildungsbetrieb", "VARCHAR(60)"},
        {"FaecherlisteID", "INTEGER"},
        {"Religionsunterricht", "VARCHAR(6)"}, {"Muttersprache", "VARCHAR(6)"},
        {"Fremdsprachen", "VARCHAR(20)"},
        {"WPF", "VARCHAR(25)"}, {"WF", "VARCHAR(25)"}, {"AG", "VARCHAR(25)"}, {"FU", "VARCHAR(25)"},
        {"Ganztagsangebote", "VARCHAR(60)"},
        {"KursDE", "VARCHAR(6)"}, {"KursMA", "VARCHAR(6)"}, {"KursFS1", "VARCHAR(6)"}, {"KursFS2", "VARCHAR(6)"},
        {"KursNW", "VARCHAR(6)"},
        {"Lernmittelpaket", "INTEGER"}, {"LMA_Zahlbetrag", "INTEGER"},
        {"LMA_Anmeldung", "BOOLEAN"}, {"LMA_Bezahlt", "BOOLEAN"},
        {"Kontoinhaber", "VARCHAR(80)"}, {"Bank", "VARCHAR(80)"}, {"IBAN", "VARCHAR(80)"}, {"BIC", "VARCHAR(80)"},
        {"Bemerkung", "TEXT"},
        {"Bild", "BLOB"},
        {"Zusatzdaten", "TEXT"},
        {"Zeugnisformular", "VARCHAR(200)"},
    };
    // Called once by PupilStagingColumns(), which keeps the result for the life of the program.
    return c;
}

// The declared type of a staging column in upper case ("DATE", "BOOLEAN", "INT", ...); empty
// for a name the table does not have.
QString typeOf(const QString &column)
{
    // Built on first use and indexed by both the spelt name and its lower case, so "geburtsdatum"
    // and "Geburtsdatum" both give "DATE". "Integer" for Jahrgang is stored as "INTEGER".
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> h;
        for (const TQVStagingColumn &c : PupilStagingColumns()) {
            const QString type = QString::fromLatin1(c.type).toUpper();
            h.insert(QString::fromLatin1(c.name), type);
            h.insert(QString::fromLatin1(c.name).toLower(), type);
        }
        return h;
    }();
    // The exact spelling is tried first, and any other casing falls back to the lower-case key.
    const auto exact = types.constFind(column);
    if (exact != types.cend())
        return exact.value();
    return types.value(column.toLower());
}

} // namespace

const QList<TQVStagingColumn> &PupilStagingColumns()
{
    // A function-local static, so the list is built once and every caller gets a reference to the
    // same list.
    static const QList<TQVStagingColumn> columns = makeColumns();
    return columns;
}

bool IsStagingDateColumn(const QString &column)
{
    return typeOf(column) == QLatin1String("DATE");
}

bool IsStagingBoolColumn(const QString &column)
{
    return typeOf(column) == QLatin1String("BOOLEAN");
}

bool IsStagingIntColumn(const QString &column)
{
    const QString t = typeOf(column);
    // The prefix covers "INT", "INTEGER" and the ID's "INTEGER PRIMARY KEY AUTOINCREMENT".
    return t.startsWith(QLatin1String("INT"));
}

// Normalises a value for a staging column: null stays null, a bad date or an unparsable number
// becomes null, Booleans go through SQLiteBoolValue, and empty text becomes null.
QVariant StagingValueForPupil(const QString &column, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (IsStagingDateColumn(column)) {
        const QDate d = SQLiteDateValue(v);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    if (IsStagingBoolColumn(column))
        return SQLiteBoolValue(v);
    if (IsStagingIntColumn(column)) {
        // Text is trimmed and parsed as a whole number: " 12 " gives 12, while "12a" gives null
        // rather than 0.
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
        return QVariant(v.toLongLong());
    }
    // Byte arrays are passed through as they are, so the "Bild" BLOB keeps its bytes instead of
    // being turned into text.
    if (v.typeId() == QMetaType::QByteArray)
        return v;
    const QString text = v.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// ---------------------------------------------------------------------------------------------

struct TQVPupilStaging::Insert
{
    // Prepares the insert statement on the open database; AppendRow() reuses it for every row.
    explicit Insert(TSQLiteDb &db, const QString &sql) : st(db, sql) {}
    TSQLiteStatement st;
    // Parameter positions count from 1 and leave out ID, so "M" is 1, "MAB" is 2 and so on.
    QHash<QString, int> index; // column name (as spelt, and in lower case) -> parameter position
};

TQVPupilStaging::TQVPupilStaging() = default;

TQVPupilStaging::~TQVPupilStaging()
{
    // Close() removes the temporary folder, so the staged file does not outlive the object.
    Close();
}

bool TQVPupilStaging::Open()
{
    // A second Open() first throws away the earlier file and starts with an empty table.
    Close();
    m_dir = std::make_unique<QTemporaryDir>(RunTempTemplate(QStringLiteral("import")));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("Der temporäre Ordner für den Datenimport kann nicht angelegt werden: ") +
                  m_dir->errorString();
        // Without a valid folder FileName() returns empty, so no database is opened.
        m_dir.reset();
        return false;
    }
    // Only the owner may enter the folder, which holds pupils' personal data.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!m_db.open(FileName(), TSQLiteDb::Create)) {
        m_error = m_db.errorString();
        // Every failure path after the folder exists calls Close(), so the half-built folder is
        // removed and m_error keeps the reason.
        Close();
        return false;
    }
    // the staged pupils' names and birth dates: for the user's eyes only
    QFile::setPermissions(FileName(), QFile::ReadOwner | QFile::WriteOwner);
    // Each line reads like "Name" VARCHAR(60). The joined lines form the column part of CREATE
    // TABLE.
    QStringList lines;
    for (const TQVStagingColumn &c : PupilStagingColumns())
        lines << (u'"' + QString::fromLatin1(c.name) + QStringLiteral("\" ") + QString::fromLatin1(c.type));
    const QString create = QStringLiteral("CREATE TABLE \"") + kTable + QStringLiteral("\" (\n") +
                           lines.join(QStringLiteral("\n, ")) + QStringLiteral("\n)");
    // The index covers the name, first name and birth date columns, which the matching of staged
    // pupils to existing ones is expected to search by.
    if (!m_db.exec(create) ||
        !m_db.exec(QStringLiteral("CREATE INDEX \"ixName\" ON \"") + kTable +
                   QStringLiteral("\" (\"Name\" ASC, \"Vorname\" ASC, \"Geburtsdatum\" ASC)"))) {
        m_error = m_db.errorString();
        Close();
        return false;
    }
    // the staging file is thrown away at the end: no need to wait for the disk
    m_db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    // ID is left out of the insert, so SQLite's autoincrement assigns it in the order rows are
    // appended.
    QStringList names, params;
    QHash<QString, int> index;
    int pos = 0;
    for (const TQVStagingColumn &c : PupilStagingColumns()) {
        const QString n = QString::fromLatin1(c.name);
        if (n == QLatin1String("ID"))
            continue;
        names << (u'"' + n + u'"');
        params << QStringLiteral("?");
        index.insert(n, ++pos);
        index.insert(n.toLower(), pos);
    }
    m_insert = std::make_unique<Insert>(m_db, QStringLiteral("INSERT INTO \"") + kTable + QStringLiteral("\" (") +
                                                  names.join(u',') + QStringLiteral(") VALUES (") +
                                                  params.join(u',') + u')');
    m_insert->index = index;
    // When the statement cannot be prepared, nothing can be appended, so Open() fails and cleans
    // up.
    if (!m_insert->st.isValid()) {
        m_error = m_db.errorString();
        Close();
        return false;
    }
    return true;
}

bool TQVPupilStaging::IsOpen() const
{
    return m_db.isOpen();
}

void TQVPupilStaging::Close()
{
    // The statements are released before the database is closed because they belong to it, and the
    // folder goes last, after the file is no longer in use.
    m_row.reset();
    m_insert.reset();
    m_db.close();
    m_dir.reset(); // removes the folder with the file
}

QString TQVPupilStaging::FileName() const
{
    // Empty while nothing is open; Open() needs the folder before it can name the file.
    return m_dir ? m_dir->filePath(QStringLiteral("Schuelerdaten.db")) : QString();
}

bool TQVPupilStaging::BeginAppend()
{
    // AppendRow() calls go between BeginAppend() and EndAppend() so that a whole import is written
    // in one transaction and not committed row by row.
    return m_db.begin();
}

bool TQVPupilStaging::EndAppend()
{
    return m_db.commit();
}

// Unlike StagingValueForPupil, a QDate is kept as it is, a Boolean is stored as a real bool (null
// when it cannot be read), and only empty text becomes null. Numbers are not parsed here.
QVariant TQVPupilStaging::storedValue(const QString &column, const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (IsStagingDateColumn(column)) {
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : SQLiteDateValue(v);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    if (IsStagingBoolColumn(column)) {
        const QVariant b = SQLiteBoolValue(v);
        return b.isValid() ? QVariant(b.toBool()) : QVariant();
    }
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return QVariant();
    return v;
}

// Keys that are not table columns are skipped quietly, so readers may carry extra fields. Columns
// missing from the row are left unbound and are stored as NULL.
bool TQVPupilStaging::AppendRow(const TQVImportRow &row)
{
    if (!m_insert)
        return false;
    TSQLiteStatement &st = m_insert->st;
    QVariant birth;
    bool haveJahrgang = false;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        // The exact spelling is looked up first, then the lower case, so "vorname" binds to
        // "Vorname".
        int pos = m_insert->index.value(it.key(), 0);
        if (pos == 0)
            pos = m_insert->index.value(it.key().toLower(), 0);
        if (pos == 0)
            continue;
        const QVariant v = storedValue(it.key(), it.value());
        if (!st.bind(pos, v))
            return false;
        // The birth date and Jahrgang are tracked while binding because the year is filled in only
        // after every key has been seen, whatever order the row holds them in.
        if (it.key().compare(QLatin1String("Geburtsdatum"), Qt::CaseInsensitive) == 0)
            birth = v;
        else if (it.key().compare(QLatin1String("Jahrgang"), Qt::CaseInsensitive) == 0)
            haveJahrgang = v.isValid() && v.toInt() != 0;
    }
    // Example: Geburtsdatum 2012-05-03 with no Jahrgang, or Jahrgang 0, stores Jahrgang 2012. A
    // non-zero Jahrgang from the source is kept.
    if (!haveJahrgang && birth.isValid())
        st.bind(m_insert->index.value(QStringLiteral("Jahrgang")), birth.toDate().year());
    const bool ok = st.run(); // run() clears the bindings for the next row
    if (!ok)
        m_error = m_db.errorString();
    return ok;
}

qint64 TQVPupilStaging::RowCount()
{
    TSQLiteStatement st(m_db, QStringLiteral("SELECT count(*) FROM \"") + kTable + u'"');
    // Returns 0 both for an empty table and for a failed query.
    return st.step() ? st.value(0).toLongLong() : 0;
}

QStringList TQVPupilStaging::DistinctValues(const QString &column)
{
    QStringList values;
    // The check keeps unknown names out of the SQL text; the name is quoted but not escaped.
    if (typeOf(column).isEmpty())
        return values; // only columns of the table
    TSQLiteStatement st(m_db, QStringLiteral("SELECT \"") + column + QStringLiteral("\" FROM \"") + kTable +
                                  QStringLiteral("\" GROUP BY \"") + column + QStringLiteral("\" ORDER BY \"") +
                                  column + u'"');
    // GROUP BY gives one row per value and ORDER BY sorts them. NULLs and empty texts read as
    // empty and are dropped.
    while (st.step()) {
        const QString v = st.value(0).toString();
        if (!v.isEmpty())
            values << v;
    }
    return values;
}

// Builds the WHERE text and fills params with the matching named values. Example: klasse "5a" and
// geschlecht "w" give 1=1 AND "Klasse" = :Klasse COLLATE NOCASE AND "Geschlecht" = :Geschlecht
// COLLATE NOCASE.
QString TQVPupilStaging::where(const TQVStagingFilter &filter, QVariantMap &params) const
{
    // "1=1" keeps the result valid when no filter is set, and lets SetMarks put it after its own
    // AND.
    QStringList parts{QStringLiteral("1=1")};
    if (!filter.klasse.isEmpty()) {
        parts << QStringLiteral("\"Klasse\" = :Klasse COLLATE NOCASE");
        params.insert(QStringLiteral("Klasse"), filter.klasse);
    }
    if (!filter.stufe.isEmpty()) {
        parts << QStringLiteral("\"Stufe\" = :Stufe");
        // The level is compared as a number; text that does not parse becomes 0.
        params.insert(QStringLiteral("Stufe"), filter.stufe.toLongLong());
    }
    if (!filter.schulform.isEmpty()) {
        parts << QStringLiteral("\"Schulform\" = :Schulform COLLATE NOCASE");
        params.insert(QStringLiteral("Schulform"), filter.schulform);
    }
    if (!filter.geschlecht.isEmpty()) {
        parts << QStringLiteral("\"Geschlecht\" = :Geschlecht COLLATE NOCASE");
        params.insert(QStringLiteral("Geschlecht"), filter.geschlecht);
    }
    return parts.join(QStringLiteral(" AND "));
}

QList<TQVStagingLine> TQVPupilStaging::Lines(const TQVStagingFilter &filter)
{
    QList<TQVStagingLine> lines;
    QVariantMap params;
    // Reads only the fields the list shows, in ID order, so that the stable sort below keeps
    // import order among equal names.
    TSQLiteStatement st(m_db, QStringLiteral("SELECT ID, M, MImport, Name, Vorname, Geburtsdatum, Geschlecht, Klasse FROM \"") +
                                  kTable + QStringLiteral("\" WHERE ") + where(filter, params) + QStringLiteral(" ORDER BY ID"));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.bind(it.key(), it.value());
    while (st.step()) {
        TQVStagingLine l;
        l.id = st.value(0).toLongLong();
        l.mark = st.value(1).toLongLong() != 0;
        l.imported = st.value(2).toLongLong() != 0;
        l.name = st.value(3).toString();
        l.vorname = st.value(4).toString();
        l.geburtsdatum = SQLiteDateValue(st.value(5));
        l.geschlecht = st.value(6).toString();
        l.klasse = st.value(7).toString();
        lines << l;
    }
    // by name and first name in German order (umlauts beside their letters)
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is case-insensitive and by surname, then first name. Pupils with the same surname
    // and first name stay in the order they were appended.
    std::stable_sort(lines.begin(), lines.end(), [&collator](const TQVStagingLine &a, const TQVStagingLine &b) {
        const int byName = collator.compare(a.name, b.name);
        return byName != 0 ? byName < 0 : collator.compare(a.vorname, b.vorname) < 0;
    });
    return lines;
}

TQVImportRow TQVPupilStaging::Row(qint64 id, const QStringList &columns)
{
    TQVImportRow row;
    // The prepared statement is kept and reused while callers ask for the same column list, and is
    // prepared again only when the list changes.
    if (!m_row || m_rowColumns != columns) {
        QStringList names;
        for (const QString &c : columns) {
            // Unknown names are dropped. If none is left, every column is read with *.
            if (!typeOf(c).isEmpty())
                names << (u'"' + c + u'"');
        }
        m_rowColumns = columns;
        m_row = std::make_unique<TSQLiteStatement>(m_db, QStringLiteral("SELECT ") +
                                                             (names.isEmpty() ? QStringLiteral("*") : names.join(u',')) +
                                                             QStringLiteral(" FROM \"") + kTable +
                                                             QStringLiteral("\" WHERE ID = :id"));
    }
    TSQLiteStatement &st = *m_row;
    st.bind(QStringLiteral("id"), id);
    // An unknown ID gives an empty row. Keys are the column names as SQLite reports them.
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.value(i);
            if (v.isValid())
                row.insert(st.columnName(i), v);
        }
    }
    // Reset so the cached statement can be bound to the next ID.
    st.reset();
    return row;
}

QList<qint64> TQVPupilStaging::MarkedIds(const TQVStagingFilter &filter)
{
    QList<qint64> ids;
    // Goes through Lines(), so the IDs come back filtered and in the list's name order.
    for (const TQVStagingLine &l : Lines(filter)) {
        if (l.mark)
            ids << l.id;
    }
    return ids;
}

bool TQVPupilStaging::SetMarks(const TQVStagingFilter &filter, bool mark)
{
    QVariantMap params;
    // Rows without a name are never marked, even when they match the filter.
    TSQLiteStatement st(m_db, QStringLiteral("UPDATE \"") + kTable + QStringLiteral("\" SET M = :Mark WHERE Name IS NOT NULL AND ") +
                                  where(filter, params));
    st.bind(QStringLiteral("Mark"), mark);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.bind(it.key(), it.value());
    return st.run();
}

bool TQVPupilStaging::SetMark(qint64 id, bool mark)
{
    // Goes through SetValue, so "M" is stored as a real bool.
    return SetValue(id, QStringLiteral("M"), mark);
}

bool TQVPupilStaging::SetValue(qint64 id, const QString &column, const QVariant &value)
{
    // Only known columns are accepted, which keeps the name spliced into the SQL one of the
    // table's own. ID is refused so a row cannot lose its key.
    if (typeOf(column).isEmpty() || column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return false;
    TSQLiteStatement st(m_db, QStringLiteral("UPDATE \"") + kTable + QStringLiteral("\" SET \"") + column +
                                  QStringLiteral("\" = :v WHERE ID = :id"));
    st.bind(QStringLiteral("v"), storedValue(column, value));
    st.bind(QStringLiteral("id"), id);
    const bool ok = st.run();
    // After a new birth date, an empty or zero Jahrgang is set from the first four characters of
    // the stored date, as AppendRow does on insert. This relies on the stored text starting with
    // the year. The result of this second update is not checked.
    if (ok && column.compare(QLatin1String("Geburtsdatum"), Qt::CaseInsensitive) == 0) {
        TSQLiteStatement j(m_db, QStringLiteral("UPDATE \"") + kTable +
                                     QStringLiteral("\" SET Jahrgang = CAST(substr(Geburtsdatum, 1, 4) AS INTEGER)"
                                                    " WHERE ID = :id AND COALESCE(Jahrgang, 0) = 0 AND Geburtsdatum IS NOT NULL"));
        j.bind(QStringLiteral("id"), id);
        j.run();
    }
    return ok;
}

bool TQVPupilStaging::SetImported(const QList<qint64> &ids)
{
    // Nothing to do counts as success and opens no transaction.
    if (ids.isEmpty())
        return true;
    if (!m_db.begin())
        return false;
    // Marked rows become imported and unmarked. All IDs change together or, after the first
    // failure and rollback, none does.
    TSQLiteStatement st(m_db, QStringLiteral("UPDATE \"") + kTable + QStringLiteral("\" SET M = 0, MImport = 1 WHERE ID = :id"));
    for (qint64 id : ids) {
        st.bind(QStringLiteral("id"), id);
        if (!st.run()) {
            m_db.rollback();
            return false;
        }
    }
    return m_db.commit();
}
