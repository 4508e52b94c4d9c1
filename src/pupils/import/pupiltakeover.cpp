#include "pupils/import/pupiltakeover.h"

#include "base/qvdate.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/sqlitedb.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "pupils/importrules.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <map>
#include <memory>

using namespace kx::db;

namespace {

enum class Kind
{
    Text,
    Int,
    Bool,
    Date,
    Money,
    Blob,
    Memo,
};

// The pupil table's columns an import reads and writes, with their kinds (ID and the counters
// of the lending programs are never written).
const QList<QPair<QString, Kind>> &pupilColumns()
{
    static const QList<QPair<QString, Kind>> columns{
        {QStringLiteral("Name"), Kind::Text},          {QStringLiteral("Vorname"), Kind::Text},
        {QStringLiteral("Geburtsdatum"), Kind::Date},  {QStringLiteral("M"), Kind::Bool},
        {QStringLiteral("M1"), Kind::Bool},            {QStringLiteral("MAB"), Kind::Bool},
        {QStringLiteral("MIK"), Kind::Bool},           {QStringLiteral("NV"), Kind::Bool},
        {QStringLiteral("SNR"), Kind::Text},           {QStringLiteral("Status"), Kind::Text},
        {QStringLiteral("Schulform"), Kind::Text},     {QStringLiteral("Stufe"), Kind::Int},
        {QStringLiteral("Klasse"), Kind::Text},        {QStringLiteral("Lerngruppe"), Kind::Text},
        {QStringLiteral("ProfilNr"), Kind::Int},       {QStringLiteral("Profil"), Kind::Text},
        {QStringLiteral("Lernmittelpaket"), Kind::Int}, {QStringLiteral("Geschlecht"), Kind::Text},
        {QStringLiteral("Geburtsort"), Kind::Text},    {QStringLiteral("Religion"), Kind::Text},
        {QStringLiteral("Staat"), Kind::Text},         {QStringLiteral("Staat2"), Kind::Text},
        {QStringLiteral("PLZ"), Kind::Text},           {QStringLiteral("Strasse"), Kind::Text},
        {QStringLiteral("Ort"), Kind::Text},           {QStringLiteral("Telefon"), Kind::Text},
        {QStringLiteral("Fax"), Kind::Text},           {QStringLiteral("EMail"), Kind::Text},
        {QStringLiteral("Zugangdatum"), Kind::Date},   {QStringLiteral("Abgangdatum"), Kind::Date},
        {QStringLiteral("Religionsunterricht"), Kind::Text}, {QStringLiteral("Fremdsprachen"), Kind::Text},
        {QStringLiteral("Muttersprache"), Kind::Text}, {QStringLiteral("WPF"), Kind::Text},
        {QStringLiteral("WF"), Kind::Text},            {QStringLiteral("AG"), Kind::Text},
        {QStringLiteral("Klassenlehrer"), Kind::Text}, {QStringLiteral("LMA_Anmeldung"), Kind::Bool},
        {QStringLiteral("LMA_Bezahlt"), Kind::Bool},   {QStringLiteral("LMA_Zahlbetrag"), Kind::Int},
        {QStringLiteral("LMA_Entgelt"), Kind::Money},  {QStringLiteral("EB1Anrede"), Kind::Text},
        {QStringLiteral("EB1Name"), Kind::Text},       {QStringLiteral("EB1Vorname"), Kind::Text},
        {QStringLiteral("EB2Anrede"), Kind::Text},     {QStringLiteral("EB2Name"), Kind::Text},
        {QStringLiteral("EB2Vorname"), Kind::Text},    {QStringLiteral("Mahnung"), Kind::Bool},
        {QStringLiteral("Kontostand"), Kind::Money},   {QStringLiteral("Bankeinzug"), Kind::Bool},
        {QStringLiteral("Bank"), Kind::Text},          {QStringLiteral("BLZ"), Kind::Text},
        {QStringLiteral("Kontonummer"), Kind::Text},   {QStringLiteral("Kontoinhaber"), Kind::Text},
        {QStringLiteral("IBAN"), Kind::Text},          {QStringLiteral("BIC"), Kind::Text},
        {QStringLiteral("Bild"), Kind::Blob},          {QStringLiteral("Bemerkung"), Kind::Memo},
    };
    return columns;
}

// The position of a pupil column by its name in any letter case; -1 for other names.
int columnIndex(const QString &column)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < pupilColumns().size(); ++i)
            h.insert(pupilColumns().at(i).first.toLower(), i);
        return h;
    }();
    const int exact = index.value(column, -1);
    return exact >= 0 ? exact : index.value(column.toLower(), -1);
}

Kind kindOf(const QString &column)
{
    const int i = columnIndex(column);
    return i < 0 ? Kind::Text : pupilColumns().at(i).second;
}

// The spelling of the pupil table's column.
QString canonical(const QString &column)
{
    const int i = columnIndex(column);
    return i < 0 ? column : pupilColumns().at(i).first;
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A value of a row as the pupil column takes it; invalid when it is empty or cannot be taken.
QVariant pupilValue(Kind kind, const QVariant &v)
{
    if (isNull(v))
        return QVariant();
    switch (kind) {
    case Kind::Bool: {
        const QVariant b = SQLiteBoolValue(v);
        return b.isValid() ? QVariant(b.toBool()) : QVariant();
    }
    case Kind::Int: {
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            return ok && n >= INT_MIN && n <= INT_MAX ? QVariant(int(n)) : QVariant();
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok && n >= INT_MIN && n <= INT_MAX ? QVariant(int(n)) : QVariant();
    }
    case Kind::Date: {
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : SQLiteDateValue(v);
        return IsDateSet(d) ? QVariant(d) : QVariant();
    }
    case Kind::Money: {
        if (v.typeId() == qMetaTypeId<Money>() || v.typeId() == qMetaTypeId<FbDecimal>())
            return QVariant::fromValue(FbValue(v).asMoney());
        std::optional<Money> m;
        if (v.typeId() == QMetaType::Double)
            m = Money::parsePlain(QString::number(v.toDouble(), 'f', 4));
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            m = Money::fromUnits(v.toLongLong());
        else {
            const QString t = v.toString().trimmed();
            m = Money::parsePlain(t);
            if (!m)
                m = Money::parse(t);
        }
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    case Kind::Blob: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case Kind::Memo:
    case Kind::Text:
        break;
    }
    const QString t = v.toString();
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}

bool sameValue(Kind kind, const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    switch (kind) {
    case Kind::Bool:
        return a.toBool() == b.toBool();
    case Kind::Int:
        return a.toLongLong() == b.toLongLong();
    case Kind::Date:
        return FbValue(a).asDate() == FbValue(b).asDate();
    case Kind::Money:
        return FbValue(a).asMoney() == FbValue(b).asMoney();
    case Kind::Blob:
        return a.toByteArray() == b.toByteArray();
    case Kind::Memo:
    case Kind::Text:
        break;
    }
    return a.toString() == b.toString();
}

QString fold(const QString &text)
{
    return text.trimmed().toCaseFolded();
}

QString nameKey(const QString &name, const QString &vorname)
{
    return fold(name) + QChar(0x1f) + fold(vorname);
}

QString fullKey(const QString &name, const QString &vorname, const QDate &geb)
{
    return nameKey(name, vorname) + QChar(0x1f) + geb.toString(Qt::ISODate);
}

// A value of a row by column name, letter case ignored.
QVariant rowValue(const TQVImportRow &row, const QString &column, bool *present = nullptr)
{
    auto it = row.constFind(column);
    if (it == row.cend()) {
        for (it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                break;
        }
    }
    if (present)
        *present = it != row.cend();
    return it != row.cend() ? it.value() : QVariant();
}

// The pupil table's text widths, read once per run from a statement's columns.
QHash<QString, int> textWidths(FbQuery &q)
{
    QHash<QString, int> widths;
    for (const FbColumn &c : q.columns()) {
        if (c.type == FbType::Text && c.charLength > 0)
            widths.insert(canonical(c.name), c.charLength);
    }
    return widths;
}

class Writer
{
public:
    explicit Writer(FbConnection &db) : m_db(db) {}
    FbQuery &query(const QString &sql)
    {
        auto it = m_queries.find(sql);
        if (it == m_queries.end())
            it = m_queries.emplace(sql, std::make_unique<FbQuery>(m_db, sql)).first;
        return *it->second;
    }

private:
    FbConnection &m_db;
    std::map<QString, std::unique_ptr<FbQuery>> m_queries;
};

void bindValue(FbQuery &q, const QString &param, Kind kind, const QVariant &v)
{
    if (isNull(v))
        q.setNull(param);
    else if (kind == Kind::Money)
        q.setMoney(param, FbValue(v).asMoney());
    else
        q.setParam(param, v);
}

} // namespace

QStringList PupilImportColumns()
{
    return {QStringLiteral("M"),           QStringLiteral("MAB"),           QStringLiteral("MIK"),
            QStringLiteral("SNR"),         QStringLiteral("Schulform"),     QStringLiteral("Stufe"),
            QStringLiteral("Klasse"),      QStringLiteral("ProfilNr"),      QStringLiteral("Profil"),
            QStringLiteral("Lernmittelpaket"), QStringLiteral("Geschlecht"), QStringLiteral("Geburtsort"),
            QStringLiteral("Religion"),    QStringLiteral("Staat"),         QStringLiteral("Staat2"),
            QStringLiteral("PLZ"),         QStringLiteral("Strasse"),       QStringLiteral("Ort"),
            QStringLiteral("Telefon"),     QStringLiteral("Fax"),           QStringLiteral("EMail"),
            QStringLiteral("Bild"),        QStringLiteral("Bemerkung"),     QStringLiteral("Zugangdatum"),
            QStringLiteral("Abgangdatum"), QStringLiteral("NV"),            QStringLiteral("Religionsunterricht"),
            QStringLiteral("Fremdsprachen"), QStringLiteral("Muttersprache"), QStringLiteral("WPF"),
            QStringLiteral("WF"),          QStringLiteral("AG"),            QStringLiteral("Klassenlehrer"),
            QStringLiteral("LMA_Anmeldung"), QStringLiteral("LMA_Bezahlt"), QStringLiteral("LMA_Zahlbetrag"),
            QStringLiteral("EB1Anrede"),   QStringLiteral("EB1Name"),       QStringLiteral("EB1Vorname"),
            QStringLiteral("EB2Anrede"),   QStringLiteral("EB2Name"),       QStringLiteral("EB2Vorname"),
            QStringLiteral("Bank"),        QStringLiteral("Kontoinhaber"),  QStringLiteral("IBAN"),
            QStringLiteral("BIC")};
}

QStringList PupilStagingTakeOverColumns()
{
    return QStringList{QStringLiteral("ID"), QStringLiteral("MImport"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                       QStringLiteral("Geburtsdatum")} +
           PupilImportColumns();
}

tablerules::BenutzerPostOptions CurrentBenutzerPostOptions()
{
    tablerules::BenutzerPostOptions options;
    options.kontoCheck = LendingParams && LendingParams->KontoCheck;
    options.hasMAB = true;
    options.paketEntgelt = [](int paket, int zahlbetrag) {
        if (PackageList)
            return PackageList->GetLMPaketEntgelt(paket, zahlbetrag);
        return TQVLMPakete().GetLMPaketEntgelt(paket, zahlbetrag);
    };
    return options;
}

TQVPupilTakeOverResult TakeOverPupils(FbConnection &db, const TQVPupilTakeOverOptions &options, int count,
                                      const std::function<TQVImportRow(int i)> &rowAt,
                                      const std::function<bool(int done, int total)> &progress)
{
    TQVPupilTakeOverResult result;
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
    const tablerules::BenutzerPostOptions postOptions = options.postOptionsSet ? options.postOptions : CurrentBenutzerPostOptions();
    // the columns read of a matched pupil (the pictures and remarks only where needed)
    QStringList readColumns;
    for (const auto &c : pupilColumns()) {
        if (c.second != Kind::Blob && c.second != Kind::Memo)
            readColumns << c.first;
    }
    QHash<QString, int> readIndex;
    for (int c = 0; c < readColumns.size(); ++c)
        readIndex.insert(readColumns.at(c), c);
    QStringList copyColumns;
    for (const QString &c : options.columns) {
        const QString name = canonical(c);
        if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Vorname"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Geburtsdatum"), Qt::CaseInsensitive) != 0)
            copyColumns << name;
    }
    try {
        FbTransaction tx(db);
        // every pupil as stored (without pictures and remarks), and their keys, lowest ID first
        QHash<QString, int> byKey;
        QHash<QString, int> byName;
        QHash<int, QVariantList> storedRows;
        QHash<QString, int> widths;
        {
            FbQuery all(db, QStringLiteral("SELECT ID, ") + readColumns.join(QStringLiteral(", ")) +
                                QStringLiteral(" FROM Benutzer ORDER BY ID"));
            all.open();
            widths = textWidths(all);
            const int nName = all.fieldIndex(QStringLiteral("Name"));
            const int nVorname = all.fieldIndex(QStringLiteral("Vorname"));
            const int nGeb = all.fieldIndex(QStringLiteral("Geburtsdatum"));
            storedRows.reserve(all.recordCount());
            for (; !all.eof(); all.next()) {
                const int id = all.field(0).asInt();
                const QString name = all.field(nName).asString();
                const QString vorname = all.field(nVorname).asString();
                const QDate geb = all.field(nGeb).asDate();
                const QString k = fullKey(name, vorname, geb);
                if (!byKey.contains(k))
                    byKey.insert(k, id);
                if (!byName.contains(nameKey(name, vorname)))
                    byName.insert(nameKey(name, vorname), id);
                QVariantList values;
                values.reserve(readColumns.size());
                for (int c = 0; c < readColumns.size(); ++c)
                    values << all.field(c + 1).variant();
                storedRows.insert(id, values);
            }
        }
        FbQuery readBlobs(db, QStringLiteral("SELECT Bild, Bemerkung FROM Benutzer WHERE ID = :ID"));
        Writer writer(db);

        for (int i = 0; i < count; ++i) {
            if (progress && !progress(i, count)) {
                result.cancelled = true;
                tx.rollback();
                result.inserted = result.updated = result.refused = 0;
                result.stored.clear();
                return result;
            }
            const TQVImportRow row = rowAt(i);
            const QString name = pupilValue(Kind::Text, rowValue(row, QStringLiteral("Name"))).toString().trimmed();
            const QString vorname = pupilValue(Kind::Text, rowValue(row, QStringLiteral("Vorname"))).toString().trimmed();
            const QDate geb = pupilValue(Kind::Date, rowValue(row, QStringLiteral("Geburtsdatum"))).toDate();
            if (name.isEmpty() || vorname.isEmpty() || !geb.isValid() || geb <= QDate(1899, 12, 31)) {
                ++result.refused;
                continue;
            }
            int id = byKey.value(fullKey(name, vorname, geb), 0);
            if (id == 0 && options.matchByNameFallback)
                id = byName.value(nameKey(name, vorname), 0);

            // the pupil as stored, or a new one with its defaults
            QVariantMap merged;
            const QVariantList *stored = nullptr;
            QVariantMap storedBlobs;
            if (id != 0) {
                const auto found = storedRows.constFind(id);
                if (found == storedRows.cend()) {
                    ++result.refused;
                    continue;
                }
                stored = &found.value();
                for (int c = 0; c < readColumns.size(); ++c)
                    merged.insert(readColumns.at(c), stored->at(c));
            } else {
                merged = tablerules::BenutzerNewRecordValues(today, true);
                if (options.importDefaults) {
                    merged.insert(QStringLiteral("Staat"), QVariant());
                    merged.insert(QStringLiteral("Schulform"), QVariant());
                    SetImportDefaults(merged,
                                      {QStringLiteral("M"), QStringLiteral("M1"), QStringLiteral("MAB"),
                                       QStringLiteral("MIK"), QStringLiteral("NV"), QStringLiteral("LMA_Anmeldung"),
                                       QStringLiteral("LMA_Bezahlt"), QStringLiteral("Mahnung"),
                                       QStringLiteral("Bankeinzug")},
                                      options.schulformen);
                }
            }
            merged.insert(QStringLiteral("Name"), name);
            merged.insert(QStringLiteral("Vorname"), vorname);
            merged.insert(QStringLiteral("Geburtsdatum"), geb);
            bool needBlobs = false;
            for (const QString &c : copyColumns) {
                bool present = false;
                const QVariant raw = rowValue(row, c, &present);
                if (!present)
                    continue;
                const Kind kind = kindOf(c);
                QVariant v = pupilValue(kind, raw);
                if (kind == Kind::Text && v.isValid() && widths.contains(c))
                    v = FbCutText(v.toString(), widths.value(c));
                // an empty value empties a stored one only; a new pupil keeps its defaults
                if (!v.isValid() && (options.copy == TQVPupilTakeOverOptions::Copy::NonEmpty || id == 0))
                    continue;
                merged.insert(c, v);
                needBlobs = needBlobs || kind == Kind::Blob || kind == Kind::Memo;
            }
            if (id != 0 && needBlobs) {
                readBlobs.setParam(QStringLiteral("ID"), id);
                readBlobs.open();
                if (!readBlobs.eof()) {
                    storedBlobs.insert(QStringLiteral("Bild"), readBlobs.field(0).variant());
                    storedBlobs.insert(QStringLiteral("Bemerkung"), readBlobs.field(1).variant());
                }
                readBlobs.close();
            }
            if (options.exchangeRules) {
                if (FbValue(merged.value(QStringLiteral("Kontostand"))).asMoney() > Money::fromCents(50) ||
                    FbValue(merged.value(QStringLiteral("LMA_Bezahlt"))).asBool())
                    merged.insert(QStringLiteral("LMA_Anmeldung"), true);
                if (IsDateSet(FbValue(merged.value(QStringLiteral("Abgangdatum"))).asDate()) ||
                    FbValue(merged.value(QStringLiteral("MAB"))).asBool())
                    merged.insert(QStringLiteral("Klasse"), QStringLiteral("<AB>"));
            }
            if (!NormalizeImportRecord(merged, today, options.programCode)) {
                ++result.refused;
                continue;
            }
            const QVariantMap changes = tablerules::BenutzerBeforePostChanges(merged, postOptions);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                merged.insert(it.key(), it.value());

            // what is written
            QStringList columns;
            QSet<QString> written;
            for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
                const int index = columnIndex(it.key());
                if (index < 0)
                    continue; // not a column an import writes (ID among them)
                const QString &c = pupilColumns().at(index).first;
                const Kind kind = pupilColumns().at(index).second;
                if (id != 0) {
                    if ((kind == Kind::Blob || kind == Kind::Memo) && !needBlobs)
                        continue;
                    const bool blob = kind == Kind::Blob || kind == Kind::Memo;
                    const QVariant before = blob ? storedBlobs.value(c) : stored->at(readIndex.value(c));
                    if (sameValue(kind, before, it.value()))
                        continue;
                } else if (isNull(it.value())) {
                    continue;
                }
                columns << c;
                written.insert(c);
            }
            try {
                if (id != 0) {
                    if (!columns.isEmpty()) {
                        QStringList sets;
                        for (const QString &c : columns)
                            sets << (c + QStringLiteral(" = :") + c);
                        FbQuery &q = writer.query(QStringLiteral("UPDATE Benutzer SET ") + sets.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" WHERE ID = :ID"));
                        for (const QString &c : columns)
                            bindValue(q, c, kindOf(c), merged.value(c));
                        q.setParam(QStringLiteral("ID"), id);
                        q.exec();
                        // a later row of this run for the same pupil starts from this
                        QVariantList &values = storedRows[id];
                        for (int c = 0; c < readColumns.size(); ++c) {
                            if (written.contains(readColumns.at(c)))
                                values[c] = merged.value(readColumns.at(c));
                        }
                    }
                    ++result.updated;
                } else {
                    QStringList params;
                    for (const QString &c : columns)
                        params << (u':' + c);
                    FbQuery &q = writer.query(QStringLiteral("INSERT INTO Benutzer (") + columns.join(QStringLiteral(", ")) +
                                              QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) +
                                              QStringLiteral(") RETURNING ID"));
                    for (const QString &c : columns)
                        bindValue(q, c, kindOf(c), merged.value(c));
                    q.exec();
                    id = q.field(0).asInt();
                    QVariantList values;
                    for (const QString &c : readColumns)
                        values << (written.contains(c) ? merged.value(c) : QVariant());
                    storedRows.insert(id, values);
                    // a later row of this run with the same key updates this pupil
                    byKey.insert(fullKey(name, vorname, geb), id);
                    if (!byName.contains(nameKey(name, vorname)))
                        byName.insert(nameKey(name, vorname), id);
                    ++result.inserted;
                }
                result.stored << i;
            } catch (const FbError &e) {
                if (e.isConnectionError())
                    throw;
                ++result.refused;
            }
        }
        if (progress)
            progress(count, count);
        tx.commit();
    } catch (const FbError &e) {
        result.failed = true;
        result.inserted = result.updated = 0;
        result.refused = count;
        result.stored.clear();
        result.error = FbErrorUserText(e);
        result.detail = FbErrorDetailText(e);
    }
    return result;
}
