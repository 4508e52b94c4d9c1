/*
 * Writes staging rows into the Titel table inside one transaction. It first reads the table's
 * columns through an empty query, then indexes the existing titles by their match key. Each row is
 * looked up in that index and bound to a cached INSERT or UPDATE statement, chosen by the set of
 * keys the row sets. A failed statement only marks its row unusable. A connection error, or any
 * other engine error outside the per-row statement, throws away the whole result and skips the
 * commit.
 */
#include "catalog/titleimport.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"
#include "firebird/sqltext.h"

#include <QtCore/QHash>

#include <QtCore/QSet>

#include <memory>
#include <vector>

using namespace kx::db;

ITitleImportReader::~ITitleImportReader() = default;

namespace {

const QString kTitel = QStringLiteral("Titel");
const QString kBestellnummer = QStringLiteral("Bestellnummer");
const QString kAuflage = QStringLiteral("Auflage");

// The table column a row key maps to: the text flag and width drive the cutting in prepared, and
// the name goes into the SQL text as the engine spells it.
struct Column
{
    bool text = false;
    int width = 0;
    QString name; // as the engine has it (upper case)
};

// Invalid and null values both become an empty string, so a missing key and a NULL field match
// alike.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

// Example for ByTitleIsbnEdition: titel "Faust", bestellnummer null, auflage null gives "faust"
// U+001F "" U+001F "0". The separator keeps the fields apart, so a title "ab" with ISBN "c" does
// not collide with "a" and "bc".
QString TQVTitleImport::MatchKey(TQVTitleMatch match, const QVariant &titel, const QVariant &bestellnummer,
                                 const QVariant &auflage)
{
    const QString t = textOf(titel).toCaseFolded();
    if (match == TQVTitleMatch::ByTitle)
        return t;
    // an empty ISBN field matches a missing one, an edition of 0 a missing one
    const int edition = auflage.isValid() && !auflage.isNull() ? auflage.toInt() : 0;
    return t + QChar(0x1F) + textOf(bestellnummer).toCaseFolded() + QChar(0x1F) + QString::number(edition);
}

TQVTitleImportResult TQVTitleImport::Run(FbConnection &db, const QList<TQVTitleStagingRow> &rows,
                                         const TQVTitleImportOptions &options, const TQVImportProgress &progress)
{
    TQVTitleImportResult r;
    try {
        FbTransaction tx(db);
        QHash<QString, Column> columns; // by upper-case name
        {
            // No rows come back, but the result still carries every column's name, type and
            // length.
            FbQuery q(db, QStringLiteral("SELECT * FROM Titel WHERE 1=0"));
            q.open();
            for (const FbColumn &c : q.columns()) {
                Column col;
                col.text = c.type == FbType::Text;
                col.width = c.charLength;
                col.name = c.name;
                columns.insert(c.name.toUpper(), col);
            }
        }
        QHash<QString, int> index; // match key -> the first title's ID
        {
            // Ordered by ID, and only the first key is kept: among existing titles that share a
            // key, the lowest ID is the one updated.
            FbQuery q(db, QStringLiteral("SELECT ID, Titel, Bestellnummer, Auflage FROM Titel ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next()) {
                const QString key = MatchKey(options.match, q.field(1).variant(), q.field(2).variant(),
                                             q.field(3).variant());
                if (!index.contains(key))
                    index.insert(key, q.field(0).asInt());
            }
        }
        // The statements by the columns a row sets, each prepared once for the run: rows of one
        // source set the same columns, so the layout is worked out once and then only looked up.
        struct Layout
        {
            QStringList keys;               // the row's keys, in order
            QList<const Column *> rowCols;  // per key: its column, null when the table has none
            QList<const Column *> constCols; // the fixed values' columns the row does not set
            QVariantList constValues;
            std::unique_ptr<FbQuery> statement;
        };
        std::vector<std::unique_ptr<Layout>> layouts;
        QHash<size_t, QList<Layout *>> layoutIndex;
        // Keys that are not plain identifiers, and the key ID, yield no column, so they are never
        // spliced into the SQL and a row cannot overwrite the primary key.
        const auto columnOf = [&columns](const QString &key) -> const Column * {
            if (!IsPlainIdentifier(key) || key.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                return nullptr;
            const auto it = columns.constFind(key.toUpper());
            return it == columns.cend() ? nullptr : &*it;
        };
        // The hash mixes the update flag with the key names in the map's sorted order. A hash hit
        // is confirmed by comparing the stored key list, so rows with the same keys but different
        // values share one prepared statement.
        const auto layoutFor = [&](const QVariantMap &values, bool update) -> Layout & {
            size_t h = update ? 1 : 2;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                h = h * 31 + qHash(it.key());
            for (Layout *l : layoutIndex.value(h)) {
                if (l->keys.size() != values.size())
                    continue;
                bool same = true;
                int k = 0;
                for (auto it = values.cbegin(); same && it != values.cend(); ++it, ++k)
                    same = l->keys.at(k) == it.key();
                if (same)
                    return *l;
            }
            auto l = std::make_unique<Layout>();
            QStringList names;
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                l->keys << it.key();
                const Column *col = columnOf(it.key());
                l->rowCols << col;
                if (col)
                    names << col->name;
            }
            // the fixed values: new titles' ones first, so that they win over the general ones
            QSet<QString> taken(names.cbegin(), names.cend());
            const auto addFixed = [&](const QVariantMap &fixed) {
                for (auto it = fixed.cbegin(); it != fixed.cend(); ++it) {
                    const Column *col = columnOf(it.key());
                    if (!col || taken.contains(col->name))
                        continue;
                    taken.insert(col->name);
                    names << col->name;
                    l->constCols << col;
                    l->constValues << it.value();
                }
            };
            if (!update)
                addFixed(options.onInsert);
            addFixed(options.always);
            QStringList parts;
            for (const QString &n : std::as_const(names))
                parts << (update ? n + QStringLiteral(" = ?") : QStringLiteral("?"));
            // For UPDATE, the SET parameters come first and the ID parameter last, which is the
            // order the binding below follows.
            l->statement = std::make_unique<FbQuery>(
                db, update ? QStringLiteral("UPDATE Titel SET %1 WHERE ID = ?").arg(parts.join(QStringLiteral(", ")))
                           : QStringLiteral("INSERT INTO Titel (%1) VALUES (%2) RETURNING ID")
                                 .arg(names.join(QStringLiteral(", ")), parts.join(QStringLiteral(", "))));
            layoutIndex[h] << l.get();
            layouts.push_back(std::move(l));
            return *layouts.back();
        };
        // a value for its column: texts cut to the column's width, empty ones NULL
        const auto prepared = [&r](const Column &col, const QVariant &v) -> QVariant {
            if (!col.text || !v.isValid() || v.isNull())
                return v;
            QString s = v.toString();
            if (col.width > 0 && s.size() > col.width) {
                s.truncate(col.width);
                ++r.truncated;
            }
            return s.isEmpty() ? QVariant() : QVariant(s);
        };

        const int total = int(rows.size());
        for (int i = 0; i < total; ++i) {
            const TQVTitleStagingRow &row = rows.at(i);
            const QString titel = textOf(row.values.value(kTitel));
            // Progress is asked before row i. A false answer leaves rows 0 to i-1 written, and
            // they are still committed below.
            if (progress && !progress(i, total, QStringLiteral("%1  %2").arg(i).arg(titel))) {
                r.stopped = true;
                break;
            }
            ++r.read;
            // An untitled row still counts as read, and it is counted unusable only when
            // countUntitled is set.
            if (titel.trimmed().isEmpty()) {
                if (options.countUntitled)
                    ++r.unusable;
                continue;
            }
            const QString key = MatchKey(options.match, row.values.value(kTitel), row.values.value(kBestellnummer),
                                         row.values.value(kAuflage));
            // -1 means no existing title: insert.
            const int existing = index.value(key, -1);
            if (options.protocol)
                r.protocol << titel + u' ' + textOf(row.values.value(kBestellnummer)) + u':';
            Layout &layout = layoutFor(row.values, existing >= 0);
            FbQuery &q = *layout.statement;
            int p = 0;
            int k = 0;
            // The map is iterated in the same sorted key order as layout.keys. Keys without a
            // column are skipped, so the parameter positions match the column list.
            for (auto it = row.values.cbegin(); it != row.values.cend(); ++it, ++k) {
                if (const Column *col = layout.rowCols.at(k))
                    q.setParam(p++, prepared(*col, it.value()));
            }
            for (int c = 0; c < layout.constCols.size(); ++c)
                q.setParam(p++, prepared(*layout.constCols.at(c), layout.constValues.at(c)));
            if (existing >= 0)
                q.setParam(p++, existing);
            // One statement per row: a statement that fails leaves nothing of itself behind
            // (the engine undoes it), and the transaction goes on with the next row.
            try {
                q.exec();
                // A new title's ID comes from the RETURNING clause as field 0.
                const int id = existing >= 0 ? existing : q.field(0).asInt();
                if (existing >= 0) {
                    ++r.updated;
                    if (options.protocol)
                        r.protocol << QStringLiteral("  - Titel aktualisiert");
                } else {
                    ++r.inserted;
                    // The new title joins the index, so a later row with the same key in this run
                    // updates it instead of inserting a duplicate.
                    index.insert(key, id);
                    if (options.protocol)
                        r.protocol << QStringLiteral("  - Titel neu eingefügt");
                }
                r.titles << id;
            } catch (const FbError &e) {
                // A lost connection cannot be passed over per row. It goes to the outer catch,
                // which discards the whole run.
                if (e.isConnectionError())
                    throw;
                ++r.unusable;
                r.protocol << QStringLiteral("  - nicht gespeichert: ") + e.message();
            }
        }
        tx.commit();
        r.ok = true;
    } catch (const FbError &e) {
        // Counters and protocol are reset so that nothing claims rows that were not committed.
        // Only the stop flag and the error survive, and ok stays false.
        const bool stopped = r.stopped;
        r = TQVTitleImportResult();
        r.stopped = stopped;
        r.error = e;
    }
    return r;
}
