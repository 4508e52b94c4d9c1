/*
 * Reads text blocks from an SQLite collection file into import rows, and writes blocks into a new
 * collection file. Read first asks the password callback, opens the file read-only and asks the
 * database for the name of its Textbausteine table. It takes only the columns it knows and turns
 * the numeric ones into int. All rows are collected before any reaches the sink, so a failure
 * part-way hands over nothing. WriteTextBlocksSQLite fills a temporary file in one transaction and
 * puts it in place only after the commit and the close.
 */
#include "domain/textblocks/textblocksqlite.h"

#include "base/filewriter.h"
#include "base/qvfile.h"
#include "domain/sqlitedb.h"
#include "domain/sqlitefile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdio>

namespace {

// File names and engine texts go into messages that use HTML line breaks, so they are escaped
// before they are put in.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// An empty string becomes an invalid QVariant, so an empty format or area is bound as an invalid
// value rather than as an empty string.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

bool TQVTextBlockSQLiteReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    QString password;
    if (m_password) {
        password = m_password(source);
        // A cancelled prompt ends the read as a success with run.cancelled set and no message.
        // Callers must check cancelled before they look at the result.
        if (password == SQLitePasswordCancelled()) {
            run.cancelled = true;
            return true;
        }
    }
    TSQLiteDb db;
    // The in-use answer from the callback skips the open and gets the same message as a file the
    // open reports as in use. Every other failed open gets one message for both a wrong password
    // and a damaged file.
    if (password == SQLiteFileInUseAnswer() || !db.open(source, TSQLiteDb::ReadOnly, password)) {
        if (password == SQLiteFileInUseAnswer() || db.inUse()) {
            run.Message(QStringLiteral("W"), QString(), esc(SQLiteFileInUseText(source)));
            return false;
        }
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Kennwort ungültig oder Datei beschädigt<br><br>Datei: ") +
                        esc(QFileInfo(source).fileName()) +
                        QStringLiteral("<br><br>Dateien, die ein anderes Programm mit einem eigenen Verfahren "
                                       "verschlüsselt hat, können nicht gelesen werden."));
        return false;
    }
    const QString table = db.tableName(QStringLiteral("Textbausteine"));
    // Without the table the column list stays empty, so the check below fails and the file gets
    // the same note as a table without the code column.
    const QStringList columns = table.isEmpty() ? QStringList() : db.columns(table);
    // Column names are compared ignoring case, so a column spelled in another case still counts as
    // present.
    auto has = [&columns](const QString &name) {
        for (const QString &c : columns) {
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (!has(TextBlockColumn::Code())) {
        run.Message(QStringLiteral("I"), QStringLiteral("Hinweis"), NoUsableTextBlocksText(source));
        return false;
    }
    // the table's name comes from the file's own catalogue; quoted as an identifier
    QString quotedTable = table;
    // Doubling each double quote keeps the name one identifier. For example, a"b becomes "a""b".
    quotedTable.replace(QLatin1String("\""), QLatin1String("\"\""));
    // Ordering by rowid returns the blocks in the file's insertion order. A table without a rowid
    // gives an invalid statement, which is reported as unusable.
    TSQLiteStatement st(db, QStringLiteral("SELECT * FROM \"") + quotedTable + QStringLiteral("\" ORDER BY rowid"));
    if (!st.isValid()) {
        run.Message(QStringLiteral("W"), QString(), NoUsableTextBlocksText(source));
        return false;
    }
    const QStringList read{TextBlockColumn::Code(),  TextBlockColumn::Text(),       TextBlockColumn::Area(),
                           TextBlockColumn::Format(), TextBlockColumn::Rating(),   TextBlockColumn::Collection(),
                           TextBlockColumn::Group()};
    const QStringList integers{TextBlockColumn::Rating(), TextBlockColumn::Collection(), TextBlockColumn::Group()};
    QList<TQVImportRow> rows;
    while (st.step()) {
        TQVImportRow row;
        for (const QString &name : read) {
            const int i = st.columnIndex(name);
            // A known column the file lacks is left out of the row, not set to a default.
            if (i < 0)
                continue;
            const QVariant v = st.value(i);
            // Rating, collection and group become int. A value that is not a number, including
            // NULL, becomes 0, and a number beyond int is clamped. For example, 3000000000 becomes
            // 2147483647.
            if (integers.contains(name)) {
                bool ok = false;
                const qint64 n = v.toLongLong(&ok);
                row.insert(name, ok ? int(qBound(qint64(INT_MIN), n, qint64(INT_MAX))) : 0);
            } else {
                // A NULL in a text column becomes an empty string.
                row.insert(name, v.isValid() ? v.toString() : QString());
            }
        }
        rows << row;
    }
    // A failed step ends the loop just as the end of the data does, so this check tells the two
    // apart. The rows read so far are dropped.
    if (st.failed()) {
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Die Datei \"%1\" ist beschädigt; es wurde kein Baustein übernommen.<br><br>%2")
                        .arg(esc(QFileInfo(source).fileName()), esc(db.errorString())));
        return false;
    }
    // The rows reach the sink only here, after the whole table was read without error.
    run.AppendAll(sink, rows);
    return true;
}

bool WriteTextBlocksSQLite(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error)
{
    // The error pointer may be null. The lambda returns false, so each failure ends with `return
    // fail(...)`.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(fileName);
    if (!MakeDir(target.absolutePath()))
        return fail(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                        .arg(QDir::toNativeSeparators(target.absolutePath())));
    // SQLite writes a file beside the target under a name of its own, put in place when complete
    TQVFileWriter staged(fileName);
    if (!staged.create())
        return fail(staged.errorText());
    const QString temp = staged.tempFileName();
    {
        TSQLiteDb db;
        if (!db.open(temp, TSQLiteDb::Create))
            return fail(db.errorString());
        // The ID and M columns are not written. ID, as INTEGER PRIMARY KEY, is numbered by SQLite,
        // and M stays NULL. The record's mark and title do not reach the file.
        bool ok = db.begin() &&
                  db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Textbausteine (ID INTEGER PRIMARY KEY, "
                                         "M BOOLEAN, SammlungID INTEGER, GruppeID INTEGER, Nummer INTEGER, "
                                         "Fachbereich VARCHAR(100), Text TEXT, KZ VARCHAR(40), Format VARCHAR(8), "
                                         "Wertung INTEGER)"));
        if (ok) {
            TSQLiteStatement ins(db, QStringLiteral("INSERT INTO Textbausteine (SammlungID, GruppeID, Nummer, KZ, "
                                                    "Text, Format, Fachbereich, Wertung) VALUES (:SammlungID, "
                                                    ":GruppeID, :Nummer, :KZ, :Text, :Format, :Fachbereich, :Wertung)"));
            ok = ins.isValid();
            for (const TQVTextBlockRecord &b : blocks) {
                if (!ok)
                    break;
                // The chain stops at the first failed bind, so run() is never called with stale
                // parameters. One failed block ends the loop.
                ok = ins.bind(QStringLiteral("SammlungID"), b.collection) &&
                     ins.bind(QStringLiteral("GruppeID"), b.group) && ins.bind(QStringLiteral("Nummer"), b.number) &&
                     ins.bind(QStringLiteral("KZ"), b.code) && ins.bind(QStringLiteral("Text"), b.text) &&
                     ins.bind(QStringLiteral("Format"), textOrNull(b.format)) &&
                     ins.bind(QStringLiteral("Fachbereich"), textOrNull(b.area)) &&
                     ins.bind(QStringLiteral("Wertung"), b.rating) && ins.run();
            }
        }
        // The commit runs only when every insert succeeded. The error text is taken before
        // rollback and close, so it names the step that failed.
        ok = ok && db.commit();
        const QString why = db.errorString();
        if (!ok)
            db.rollback();
        db.close();
        if (!ok)
            return fail(why);
    }
    // The target name is replaced only after the database was closed without error. A failure here
    // returns the writer's own text.
    if (!staged.commit())
        return fail(staged.errorText());
    return true;
}
