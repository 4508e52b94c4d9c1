#include "catalog/titleimport.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"
#include "firebird/sqltext.h"

#include <QtCore/QHash>

using namespace kx::db;

ITitleImportReader::~ITitleImportReader() = default;

namespace {

const QString kTitel = QStringLiteral("Titel");
const QString kBestellnummer = QStringLiteral("Bestellnummer");
const QString kAuflage = QStringLiteral("Auflage");

struct Column
{
    bool text = false;
    int width = 0;
    QString name; // as the engine has it (upper case)
};

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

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
            FbQuery q(db, QStringLiteral("SELECT ID, Titel, Bestellnummer, Auflage FROM Titel ORDER BY ID"));
            q.open();
            for (; !q.eof(); q.next()) {
                const QString key = MatchKey(options.match, q.field(1).variant(), q.field(2).variant(),
                                             q.field(3).variant());
                if (!index.contains(key))
                    index.insert(key, q.field(0).asInt());
            }
        }
        const int total = int(rows.size());
        for (int i = 0; i < total; ++i) {
            const TQVTitleStagingRow &row = rows.at(i);
            const QString titel = textOf(row.values.value(kTitel));
            if (progress && !progress(i, total, QStringLiteral("%1  %2").arg(i).arg(titel))) {
                r.stopped = true;
                break;
            }
            ++r.read;
            if (titel.trimmed().isEmpty()) {
                if (options.countUntitled)
                    ++r.unusable;
                continue;
            }
            const QString key = MatchKey(options.match, row.values.value(kTitel), row.values.value(kBestellnummer),
                                         row.values.value(kAuflage));
            const int existing = index.value(key, -1);
            QVariantMap values = options.always;
            if (existing < 0) {
                for (auto it = options.onInsert.cbegin(); it != options.onInsert.cend(); ++it)
                    values.insert(it.key(), it.value());
            }
            for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
                values.insert(it.key(), it.value());
            if (options.protocol)
                r.protocol << titel + u' ' + textOf(row.values.value(kBestellnummer)) + u':';

            // only columns of the table; texts cut to their width, empty ones NULL
            QStringList names;
            QVariantList binds;
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                const auto col = columns.constFind(it.key().toUpper());
                if (col == columns.cend() || !IsPlainIdentifier(it.key()) ||
                    it.key().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                    continue;
                QVariant v = it.value();
                if (col->text && v.isValid() && !v.isNull()) {
                    QString s = v.toString();
                    if (col->width > 0 && s.size() > col->width) {
                        s.truncate(col->width);
                        ++r.truncated;
                    }
                    v = s.isEmpty() ? QVariant() : QVariant(s);
                }
                names << col->name;
                binds << v;
            }
            FbTransaction savepoint(db);
            try {
                int id = existing;
                if (existing >= 0) {
                    QStringList sets;
                    for (int c = 0; c < names.size(); ++c)
                        sets << QStringLiteral("%1 = :v%2").arg(names.at(c)).arg(c);
                    FbQuery u(db, QStringLiteral("UPDATE Titel SET %1 WHERE ID = :ID").arg(sets.join(QStringLiteral(", "))));
                    for (int c = 0; c < binds.size(); ++c)
                        u.setParam(QStringLiteral("v%1").arg(c), binds.at(c));
                    u.setParam(QStringLiteral("ID"), existing);
                    u.exec();
                } else {
                    QStringList marks;
                    for (int c = 0; c < names.size(); ++c)
                        marks << QStringLiteral(":v%1").arg(c);
                    FbQuery ins(db, QStringLiteral("INSERT INTO Titel (%1) VALUES (%2) RETURNING ID")
                                        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
                    for (int c = 0; c < binds.size(); ++c)
                        ins.setParam(QStringLiteral("v%1").arg(c), binds.at(c));
                    ins.exec();
                    id = ins.field(0).asInt();
                }
                savepoint.commit();
                if (existing >= 0) {
                    ++r.updated;
                    if (options.protocol)
                        r.protocol << QStringLiteral("  - Titel aktualisiert");
                } else {
                    ++r.inserted;
                    index.insert(key, id);
                    if (options.protocol)
                        r.protocol << QStringLiteral("  - Titel neu eingefügt");
                }
                r.titles << id;
            } catch (const FbError &e) {
                if (e.isConnectionError())
                    throw;
                savepoint.rollback();
                ++r.unusable;
                r.protocol << QStringLiteral("  - nicht gespeichert: ") + e.message();
            }
        }
        tx.commit();
        r.ok = true;
    } catch (const FbError &e) {
        const bool stopped = r.stopped;
        r = TQVTitleImportResult();
        r.stopped = stopped;
        r.error = e;
    }
    return r;
}
