/*
 * Writes imported pupil rows into the Firebird table Benutzer, either updating a matched pupil or
 * inserting a new one, and reports counts and notes for each row. TakeOverPupils first locks the
 * BENUTZER row of KX_VERSION so that take-overs run one after another, then reads every stored
 * pupil once into memory with lookups by folded name, first name and birth date. Each row is
 * converted to the kinds of pupilColumns() by pupilValue, merged over the stored values or
 * new-record defaults, run through the table rules, and written as an UPDATE of only the changed
 * columns or as an INSERT. Writer keeps one prepared query per SQL text for the length of a run.
 * Row errors become notes; connection and lock errors end or restart the whole run.
 */
#include "pupils/import/pupiltakeover.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/sqlitedb.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "pupils/importrules.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <map>
#include <memory>

using namespace kx::db;

namespace {

// How a pupil column's values are converted, compared and bound; Blob and Memo columns are left
// out of the bulk read and fetched per pupil only when a row gives one of them.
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
    // The order fixes the order of readColumns and the positions that columnIndex returns; ID is
    // absent, so columnIndex gives -1 for it.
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
    // Built once, keyed by lower-case name, so lookups by name ignore letter case.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < pupilColumns().size(); ++i)
            h.insert(pupilColumns().at(i).first.toLower(), i);
        return h;
    }();
    // A name already in lower case hits at once; any other is lower-cased and looked up again,
    // e.g. "KLASSE" becomes "klasse" and finds Klasse.
    const int exact = index.value(column, -1);
    return exact >= 0 ? exact : index.value(column.toLower(), -1);
}

Kind kindOf(const QString &column)
{
    const int i = columnIndex(column);
    // Unknown names are treated as Text, so pupilValue handles their values as strings.
    return i < 0 ? Kind::Text : pupilColumns().at(i).second;
}

// The spelling of the pupil table's column.
QString canonical(const QString &column)
{
    const int i = columnIndex(column);
    // For example "geburtsdatum" gives "Geburtsdatum"; names that are not pupil columns come back
    // unchanged.
    return i < 0 ? column : pupilColumns().at(i).first;
}

bool isNull(const QVariant &v)
{
    // Both an invalid QVariant and a valid but null one count as empty.
    return !v.isValid() || v.isNull();
}

// A value of a row as the pupil column takes it; invalid when it is empty or cannot be taken.
QVariant pupilValue(Kind kind, const QVariant &v)
{
    // Every kind returns an invalid QVariant for empty input, so callers test isValid() to tell
    // "no value" from a value.
    if (isNull(v))
        return QVariant();
    switch (kind) {
    case Kind::Bool: {
        // SQLiteBoolValue decides what counts as a truth value; anything it cannot read becomes
        // empty rather than false.
        const QVariant b = SQLiteBoolValue(v);
        return b.isValid() ? QVariant(b.toBool()) : QVariant();
    }
    case Kind::Int: {
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            // The range check comes before narrowing to int, so " 7 " gives 7 while "3000000000"
            // gives an empty value instead of a wrapped number.
            return ok && n >= INT_MIN && n <= INT_MAX ? QVariant(int(n)) : QVariant();
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok && n >= INT_MIN && n <= INT_MAX ? QVariant(int(n)) : QVariant();
    }
    case Kind::Date: {
        // A QDate is taken as it is; other values go through SQLiteDateValue, which reads the
        // staging table's stored form. Dates that IsDateSet rejects become empty.
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : SQLiteDateValue(v);
        return IsDateSet(d) ? QVariant(d) : QVariant();
    }
    case Kind::Money: {
        // Money and FbDecimal values are already exact and pass through FbValue unchanged in kind.
        if (v.typeId() == qMetaTypeId<Money>() || v.typeId() == qMetaTypeId<FbDecimal>())
            return QVariant::fromValue(FbValue(v).asMoney());
        std::optional<Money> m;
        if (v.typeId() == QMetaType::Double)
            m = Money::parsePlain(QString::number(v.toDouble(), 'f', 4));
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            m = Money::fromUnits(v.toLongLong());
        else {
            const QString t = v.toString().trimmed();
            // Texts are tried in plain form first and then with the more general Money::parse.
            m = Money::parsePlain(t);
            if (!m)
                m = Money::parse(t);
        }
        return m ? QVariant::fromValue(*m) : QVariant();
    }
    case Kind::Blob: {
        const QByteArray b = v.toByteArray();
        // An empty byte array counts as no picture.
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case Kind::Memo:
    case Kind::Text:
        break;
    }
    // Text and Memo come here: whitespace-only text is empty, but a non-empty text keeps its
    // surrounding spaces.
    const QString t = v.toString();
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}

bool sameValue(Kind kind, const QVariant &a, const QVariant &b)
{
    // Two empty values are equal; an empty and a set value always differ.
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    switch (kind) {
    case Kind::Bool:
        return a.toBool() == b.toBool();
    case Kind::Int:
        return a.toLongLong() == b.toLongLong();
    case Kind::Date:
        // Dates and amounts are compared through FbValue, so a QDate from a row and a date read
        // from the database, or Money and FbDecimal, compare by value.
        return FbValue(a).asDate() == FbValue(b).asDate();
    case Kind::Money:
        return FbValue(a).asMoney() == FbValue(b).asMoney();
    case Kind::Blob:
        return a.toByteArray() == b.toByteArray();
    case Kind::Memo:
    case Kind::Text:
        break;
    }
    // Text is compared exactly, so a change of letter case or spacing counts as a change.
    return a.toString() == b.toString();
}

QString fold(const QString &text)
{
    // Trimmed, composed and case-folded, so " Müller" and "MÜLLER", or a composed and a decomposed
    // "ü", give the same key part.
    return text.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString nameKey(const QString &name, const QString &vorname)
{
    // The separator keeps "Ab" + "c" apart from "A" + "bc".
    return fold(name) + QChar(0x1f) + fold(vorname);
}

QString fullKey(const QString &name, const QString &vorname, const QDate &geb)
{
    // An invalid birth date adds an empty date part.
    return nameKey(name, vorname) + QChar(0x1f) + geb.toString(Qt::ISODate);
}

// A value of a row by column name, letter case ignored.
QVariant rowValue(const TQVImportRow &row, const QString &column, bool *present = nullptr)
{
    // An exact key is tried first; otherwise the first key that matches ignoring case in the row's
    // key order is used.
    auto it = row.constFind(column);
    if (it == row.cend()) {
        for (it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                break;
        }
    }
    // present tells a missing column from one given empty: a missing column is skipped, while an
    // empty one may clear a stored value.
    if (present)
        *present = it != row.cend();
    return it != row.cend() ? it.value() : QVariant();
}

// The pupil table's text widths, read once per run from a statement's columns.
QHash<QString, int> textWidths(FbQuery &q)
{
    // Only text columns with a positive length are kept, under the canonical spelling, so later
    // lookups by pupil column names find them.
    QHash<QString, int> widths;
    for (const FbColumn &c : q.columns()) {
        if (c.type == FbType::Text && c.charLength > 0)
            widths.insert(canonical(c.name), c.charLength);
    }
    return widths;
}

// Created at the start of each run after the bulk read; the lock select, the blob select and each
// distinct UPDATE or INSERT are prepared once and reused for later rows.
class Writer
{
public:
    explicit Writer(FbConnection &db) : m_db(db) {}
    FbQuery &query(const QString &sql)
    {
        // The key is the exact SQL text, so an UPDATE with a different column list gets a query of
        // its own.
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
    // Empty values are bound as NULL; amounts go through setMoney so they are not bound as a
    // generic variant.
    if (isNull(v))
        q.setNull(param);
    else if (kind == Kind::Money)
        q.setMoney(param, FbValue(v).asMoney());
    else
        q.setParam(param, v);
}

} // namespace

// The columns a user can choose to copy besides the key columns Name, Vorname and Geburtsdatum;
// some pupil columns, such as M1, Status or Kontostand, are not among them.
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

// Escaped lines below a bold heading, at most maxLines of them; for example 12 notes with maxLines
// 10 give ten lines and "... und 2 weitere Hinweise". No notes give an empty string.
QString TakeOverNotesHtml(const QStringList &notes, int maxLines)
{
    if (notes.isEmpty())
        return QString();
    QString html = QStringLiteral("<br><br><b>Hinweise:</b>");
    for (qsizetype i = 0; i < notes.size() && i < maxLines; ++i)
        html += QStringLiteral("<br>") + notes.at(i).toHtmlEscaped();
    if (notes.size() > maxLines)
        html += QStringLiteral("<br>... und ") + QString::number(notes.size() - maxLines) +
                QStringLiteral(" weitere Hinweise");
    return html;
}

// The staging row id, the mark column and the key columns come first, followed by the copyable
// columns.
QStringList PupilStagingTakeOverColumns()
{
    return QStringList{QStringLiteral("ID"), QStringLiteral("MImport"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                       QStringLiteral("Geburtsdatum")} +
           PupilImportColumns();
}

// kontoCheck is on only when LendingParams exists and asks for it; the package fee comes from the
// global PackageList, or from a freshly made TQVLMPakete when that is null.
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

namespace {

// Thrown out of a run when the caller cancels it.
struct TakeOverCancelled
{
};

// The name of a row in a note: "Name, Vorname".
QString rowLabel(const QString &name, const QString &vorname)
{
    // For example an empty name with "Anna" gives "(ohne Namen) Anna".
    if (name.isEmpty())
        return QStringLiteral("(ohne Namen) ") + vorname;
    return vorname.isEmpty() ? name : name + QStringLiteral(", ") + vorname;
}

// A text as the pupil table stores it: composed Unicode, cut to the column's width; *cut tells
// whether it was longer.
QString storedText(const QString &text, int width, bool *cut)
{
    // The text is composed before cutting, so the width counts composed characters; a width of 0
    // (unknown) leaves it whole, and *cut compares lengths before and after.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const QString fitted = width > 0 ? FbCutText(composed, width) : composed;
    if (cut)
        *cut = fitted.size() != composed.size();
    return fitted;
}

// A value a row gives a column: the value, or an empty one the column must take (a value it
// cannot take empties it).
struct TakenValue
{
    QString column;
    // An invalid value means the row gives nothing usable for this column.
    QVariant value;
    bool empties = false; // empties the column even where empty values are not copied
};

} // namespace

// count rows are read through rowAt(i); progress may stop the run, and options control matching,
// copying, defaults and rules.
TQVPupilTakeOverResult TakeOverPupils(FbConnection &db, const TQVPupilTakeOverOptions &options, int count,
                                      const std::function<TQVImportRow(int i)> &rowAt,
                                      const std::function<bool(int done, int total)> &progress)
{
    TQVPupilTakeOverResult result;
    // A fixed options.today keeps new-record values and normalization repeatable.
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
    const tablerules::BenutzerPostOptions postOptions = options.postOptionsSet ? options.postOptions : CurrentBenutzerPostOptions();
    // the columns read of a matched pupil (the pictures and remarks only where needed)
    QStringList readColumns;
    // Position c in readColumns is field c + 1 of the bulk read, because ID comes first there.
    for (const auto &c : pupilColumns()) {
        if (c.second != Kind::Blob && c.second != Kind::Memo)
            readColumns << c.first;
    }
    // Maps a column name to its position in a stored row's value list.
    QHash<QString, int> readIndex;
    for (int c = 0; c < readColumns.size(); ++c)
        readIndex.insert(readColumns.at(c), c);
    QStringList copyColumns;
    // The key columns are set from the row in every case, so they are taken out of the columns
    // copied.
    for (const QString &c : options.columns) {
        const QString name = canonical(c);
        if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Vorname"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("Geburtsdatum"), Qt::CaseInsensitive) != 0)
            copyColumns << name;
    }
    const QString selectColumns = readColumns.join(QStringLiteral(", "));

    // One run of the whole take-over; run again from its start when the lock of the pupil table
    // meets another take-over that has just committed.
    bool lockPhase = false;
    // FbRunWithRetry may call this more than once; each call starts from an empty result so a
    // repeat does not count rows twice.
    auto run = [&] {
        result = TQVPupilTakeOverResult();
        // first the lock of the pupil table: a second take-over waits here until this one has
        // committed, and then reads the pupils this one stored
        lockPhase = true;
        db.selectValue(QStringLiteral("SELECT TABELLE FROM KX_VERSION WHERE TABELLE = 'BENUTZER' WITH LOCK"));
        lockPhase = false;

        // every pupil as stored (without pictures and remarks), and their keys, lowest ID first
        QHash<QString, int> byKey;
        // Read in ID order and filled only when a key is absent, so each key keeps the pupil with
        // the lowest ID.
        QHash<QString, int> byName;
        QHash<int, QVariantList> storedRows;
        QHash<QString, int> widths;
        {
            FbQuery all(db, QStringLiteral("SELECT ID, ") + selectColumns + QStringLiteral(" FROM Benutzer ORDER BY ID"));
            all.open();
            // The text widths come from this statement's columns, so later name cuts and width
            // checks use the table's real lengths.
            widths = textWidths(all);
            const int nName = all.fieldIndex(QStringLiteral("Name"));
            const int nVorname = all.fieldIndex(QStringLiteral("Vorname"));
            const int nGeb = all.fieldIndex(QStringLiteral("Geburtsdatum"));
            storedRows.reserve(all.recordCount());
            // Name, first name and birth date are read by name for the keys; the remaining values
            // are read by position.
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
        Writer writer(db);

        for (int i = 0; i < count; ++i) {
            // A false return from progress throws, which leaves FbRunWithRetry and the row loop;
            // the outer loop then reports a cancelled result.
            if (progress && !progress(i, count))
                throw TakeOverCancelled();
            const TQVImportRow row = rowAt(i);
            // the key as it will be stored
            bool nameCut = false;
            bool vornameCut = false;
            // The key is built from the values as they would be stored, converted, trimmed,
            // composed and cut, so matching uses exactly what would be written.
            const QString name = storedText(
                pupilValue(Kind::Text, rowValue(row, QStringLiteral("Name"))).toString().trimmed(),
                widths.value(QStringLiteral("Name")), &nameCut);
            const QString vorname = storedText(
                pupilValue(Kind::Text, rowValue(row, QStringLiteral("Vorname"))).toString().trimmed(),
                widths.value(QStringLiteral("Vorname")), &vornameCut);
            const QDate geb = pupilValue(Kind::Date, rowValue(row, QStringLiteral("Geburtsdatum"))).toDate();
            const QString label = rowLabel(name, vorname);
            QString refusal;
            // Checked in this order, and the first failure is the reason given; for example
            // 1899-12-31 is refused and 1900-01-01 accepted.
            if (name.isEmpty())
                refusal = QStringLiteral("der Name fehlt");
            else if (vorname.isEmpty())
                refusal = QStringLiteral("der Vorname fehlt");
            else if (!geb.isValid())
                refusal = QStringLiteral("das Geburtsdatum fehlt");
            else if (geb <= QDate(1899, 12, 31))
                refusal = QStringLiteral("das Geburtsdatum liegt vor 1900");
            if (!refusal.isEmpty()) {
                // A refused row is not added to result.stored.
                ++result.refused;
                result.notes << label + QStringLiteral(": nicht übernommen, ") + refusal + u'.';
                continue;
            }
            QStringList notes;
            if (nameCut)
                notes << label + QStringLiteral(": Der Name ist länger als ") +
                             QString::number(widths.value(QStringLiteral("Name"))) +
                             QStringLiteral(" Zeichen und wurde gekürzt.");
            if (vornameCut)
                notes << label + QStringLiteral(": Der Vorname ist länger als ") +
                             QString::number(widths.value(QStringLiteral("Vorname"))) +
                             QStringLiteral(" Zeichen und wurde gekürzt.");

            // the values the row gives, as the columns take them
            QList<TakenValue> taken;
            bool needBlobs = false;
            // Columns the row does not contain are skipped, so a stored value stays; present but
            // unusable values become empty.
            for (const QString &c : copyColumns) {
                bool present = false;
                const QVariant raw = rowValue(row, c, &present);
                if (!present)
                    continue;
                const Kind kind = kindOf(c);
                QVariant v = pupilValue(kind, raw);
                bool empties = false;
                if ((kind == Kind::Text || kind == Kind::Memo) && v.isValid())
                    v = v.toString().normalized(QString::NormalizationForm_C);
                if (kind == Kind::Text && v.isValid() && c == QLatin1String("Geschlecht")) {
                    // GenderCodeOf maps the text to a code; an empty code marks the value as
                    // unknown and clears the field.
                    const QString code = GenderCodeOf(v.toString());
                    if (code.isEmpty()) {
                        notes << label + QStringLiteral(": Geschlecht \u201E") + v.toString().trimmed() +
                                     QStringLiteral("\u201C ist weder männlich noch weiblich; das Feld bleibt leer.");
                        v = QVariant();
                        empties = true;
                    } else {
                        v = code;
                    }
                }
                // Unlike Name and Vorname, other text columns are not shortened: a value that is
                // too long is dropped and the field is cleared.
                if (kind == Kind::Text && v.isValid() && widths.contains(c)) {
                    bool tooLong = false;
                    // Only the flag is used here; the value itself is not shortened.
                    storedText(v.toString(), widths.value(c), &tooLong);
                    if (tooLong) {
                        notes << label + u':' + u' ' + c + QStringLiteral(" \u201E") + v.toString().trimmed() +
                                     QStringLiteral("\u201C passt nicht in das Feld (höchstens ") +
                                     QString::number(widths.value(c)) + QStringLiteral(" Zeichen); das Feld bleibt leer.");
                        v = QVariant();
                        empties = true;
                    }
                }
                taken.append({c, v, empties});
                // needBlobs makes the update path read Bild and Bemerkung of the matched pupil for
                // comparison.
                needBlobs = needBlobs || kind == Kind::Blob || kind == Kind::Memo;
            }

            // The full key is tried first; the name-only lookup is used only when the options ask
            // for it. An id of 0 means a new pupil.
            int id = byKey.value(fullKey(name, vorname, geb), 0);
            if (id == 0 && options.matchByNameFallback)
                id = byName.value(nameKey(name, vorname), 0);

            // The pupil as it will be written, from the stored values (null: a new pupil); the
            // columns that differ from the stored ones. False when the clean-up refuses the row.
            auto prepare = [&](const QVariantList *stored, const QVariantMap &storedBlobs, QVariantMap &merged,
                               QStringList &columns) {
                // merged starts from the stored row (without Bild and Bemerkung) or from the
                // table's new-record values.
                merged.clear();
                columns.clear();
                if (stored) {
                    for (int c = 0; c < readColumns.size(); ++c)
                        merged.insert(readColumns.at(c), stored->at(c));
                } else {
                    merged = tablerules::BenutzerNewRecordValues(today, true);
                    if (options.importDefaults) {
                        // Staat and Schulform are emptied before SetImportDefaults fills the new
                        // record.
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
                // The key values always replace the stored or default ones.
                merged.insert(QStringLiteral("Name"), name);
                merged.insert(QStringLiteral("Vorname"), vorname);
                merged.insert(QStringLiteral("Geburtsdatum"), geb);
                // Under Copy::NonEmpty, or for a new pupil, an empty value is skipped unless it is
                // marked as emptying; under any other copy mode it clears a stored value.
                for (const TakenValue &t : std::as_const(taken)) {
                    // an empty value empties a stored one only; a new pupil keeps its defaults
                    if (!t.value.isValid() && !t.empties &&
                        (options.copy == TQVPupilTakeOverOptions::Copy::NonEmpty || !stored))
                        continue;
                    merged.insert(t.column, t.value);
                }
                // Applied after the row's values, so these rules override them; for example a
                // Kontostand above 50 cents or LMA_Bezahlt sets LMA_Anmeldung, and a set
                // Abgangdatum or MAB sets Klasse to "<AB>".
                if (options.exchangeRules) {
                    if (FbValue(merged.value(QStringLiteral("Kontostand"))).asMoney() > Money::fromCents(50) ||
                        FbValue(merged.value(QStringLiteral("LMA_Bezahlt"))).asBool())
                        merged.insert(QStringLiteral("LMA_Anmeldung"), true);
                    if (IsDateSet(FbValue(merged.value(QStringLiteral("Abgangdatum"))).asDate()) ||
                        FbValue(merged.value(QStringLiteral("MAB"))).asBool())
                        merged.insert(QStringLiteral("Klasse"), QStringLiteral("<AB>"));
                }
                // A false result refuses the row; the callers note it as a missing name.
                if (!NormalizeImportRecord(merged, today, options.programCode))
                    return false;
                // The changes of the table rules are laid over merged before the columns to write
                // are chosen.
                const QVariantMap changes = tablerules::BenutzerBeforePostChanges(merged, postOptions);
                for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                    merged.insert(it.key(), it.value());
                // Only pupil columns are written; for a stored pupil only columns that differ are
                // kept, and for a new one only columns with a value.
                for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
                    const int index = columnIndex(it.key());
                    if (index < 0)
                        continue; // not a column an import writes (ID among them)
                    const QString &c = pupilColumns().at(index).first;
                    const Kind kind = pupilColumns().at(index).second;
                    if (stored) {
                        const bool blob = kind == Kind::Blob || kind == Kind::Memo;
                        // Bild and Bemerkung are compared only when the row gave one of them,
                        // since only then were they read.
                        if (blob && !needBlobs)
                            continue;
                        // When the picture select found no row, storedBlobs is empty and the
                        // stored value counts as empty.
                        const QVariant before = blob ? storedBlobs.value(c) : stored->at(readIndex.value(c));
                        if (sameValue(kind, before, it.value()))
                            continue;
                    } else if (isNull(it.value())) {
                        continue;
                    }
                    columns << c;
                }
                return true;
            };

            QVariantMap merged;
            QStringList columns;
            // An FbError in this row refuses only this row unless it is a connection error.
            try {
                if (id != 0) {
                    const auto found = storedRows.constFind(id);
                    // Turns an id without a stored row into an error for this row.
                    if (found == storedRows.cend())
                        throw FbError(FbErrorKind::Other, QStringLiteral("pupil not read"));
                    // what would change, judged by the pupil as read at the start
                    QVariantMap blobs;
                    if (needBlobs) {
                        // The select is prepared once through writer and reused for each matched
                        // pupil.
                        FbQuery &q = writer.query(QStringLiteral("SELECT Bild, Bemerkung FROM Benutzer WHERE ID = :ID"));
                        q.setParam(QStringLiteral("ID"), id);
                        q.open();
                        if (!q.eof()) {
                            blobs.insert(QStringLiteral("Bild"), q.field(0).variant());
                            blobs.insert(QStringLiteral("Bemerkung"), q.field(1).variant());
                        }
                        q.close();
                    }
                    // The first prepare uses the snapshot only, so a pupil with nothing to change
                    // needs neither the lock nor an UPDATE.
                    if (!prepare(&found.value(), blobs, merged, columns)) {
                        ++result.refused;
                        result.notes << label + QStringLiteral(": nicht übernommen, der Name fehlt.");
                        continue;
                    }
                    bool gone = false;
                    bool refusedByRules = false;
                    if (!columns.isEmpty()) {
                        // locked and read again before it is written: a desk's change committed
                        // meanwhile stays; a desk that holds the pupil is waited for, and the row
                        // is run again after its commit
                        FbRetryOptions rowRetry;
                        // The options for this row's retry ask for a savepoint.
                        rowRetry.savepoint = true;
                        FbRunWithRetry(
                            db,
                            [&] {
                                // Reset on each attempt because FbRunWithRetry may call this
                                // lambda again.
                                gone = false;
                                refusedByRules = false;
                                // This select reads readColumns without ID, so its fields start at
                                // 0, unlike the bulk read.
                                FbQuery &lock = writer.query(QStringLiteral("SELECT ") + selectColumns +
                                                             QStringLiteral(" FROM Benutzer WHERE ID = :ID WITH LOCK"));
                                lock.setParam(QStringLiteral("ID"), id);
                                lock.open();
                                // No row means the pupil was deleted since the bulk read.
                                if (lock.eof()) {
                                    lock.close();
                                    gone = true;
                                    return;
                                }
                                QVariantList fresh;
                                fresh.reserve(readColumns.size());
                                for (int c = 0; c < readColumns.size(); ++c)
                                    fresh << lock.field(c).variant();
                                lock.close();
                                // The fresh values replace the snapshot before prepare, so the
                                // comparison is against what is stored now and another desk's
                                // change to a column the row does not give stays.
                                storedRows.insert(id, fresh);
                                if (!prepare(&storedRows[id], blobs, merged, columns)) {
                                    refusedByRules = true;
                                    return;
                                }
                                // After the fresh read the row may change nothing, and then no
                                // UPDATE runs.
                                if (columns.isEmpty())
                                    return;
                                QStringList sets;
                                // For example columns {Klasse, Ort} give "UPDATE Benutzer SET
                                // Klasse = :Klasse, Ort = :Ort WHERE ID = :ID".
                                for (const QString &c : std::as_const(columns))
                                    sets << (c + QStringLiteral(" = :") + c);
                                FbQuery &q = writer.query(QStringLiteral("UPDATE Benutzer SET ") +
                                                          sets.join(QStringLiteral(", ")) +
                                                          QStringLiteral(" WHERE ID = :ID"));
                                for (const QString &c : std::as_const(columns))
                                    bindValue(q, c, kindOf(c), merged.value(c));
                                q.setParam(QStringLiteral("ID"), id);
                                q.exec();
                            },
                            rowRetry);
                    }
                    // The flags hold the outcome of the last attempt.
                    if (gone) {
                        ++result.refused;
                        result.notes << label +
                                            QStringLiteral(": nicht übernommen, der Schüler wurde inzwischen an einem "
                                                           "anderen Arbeitsplatz gelöscht.");
                        continue;
                    }
                    if (refusedByRules) {
                        ++result.refused;
                        result.notes << label + QStringLiteral(": nicht übernommen, der Name fehlt.");
                        continue;
                    }
                    // a later row of this run for the same pupil starts from this
                    QVariantList &values = storedRows[id];
                    // The snapshot gets the written values so a later row for the same pupil
                    // compares against them; Bild and Bemerkung have no place in it and are
                    // skipped.
                    for (const QString &c : std::as_const(columns)) {
                        if (readIndex.contains(c))
                            values[readIndex.value(c)] = merged.value(c);
                    }
                    // Counted as updated even when no column differed.
                    ++result.updated;
                } else {
                    if (!prepare(nullptr, {}, merged, columns)) {
                        ++result.refused;
                        result.notes << label + QStringLiteral(": nicht übernommen, der Name fehlt.");
                        continue;
                    }
                    // The parameter names match the column names, e.g. :Name for Name.
                    QStringList params;
                    for (const QString &c : std::as_const(columns))
                        params << (u':' + c);
                    FbQuery &q = writer.query(QStringLiteral("INSERT INTO Benutzer (") + columns.join(QStringLiteral(", ")) +
                                              QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) +
                                              QStringLiteral(") RETURNING ID"));
                    for (const QString &c : std::as_const(columns))
                        bindValue(q, c, kindOf(c), merged.value(c));
                    q.exec(); // a refused insert undoes itself only
                    // RETURNING ID gives the new pupil's ID.
                    id = q.field(0).asInt();
                    QVariantList values;
                    // The snapshot of a new pupil holds only the columns it wrote; the others are
                    // empty.
                    for (const QString &c : std::as_const(readColumns))
                        values << (columns.contains(c) ? merged.value(c) : QVariant());
                    storedRows.insert(id, values);
                    // a later row of this run with the same key updates this pupil
                    byKey.insert(fullKey(name, vorname, geb), id);
                    if (!byName.contains(nameKey(name, vorname)))
                        byName.insert(nameKey(name, vorname), id);
                    ++result.inserted;
                }
                // The row's notes are added only when it was stored.
                result.stored << i;
                result.notes << notes;
            } catch (const FbError &e) {
                // A connection error leaves the row loop so the whole run can be retried or fail.
                if (e.isConnectionError())
                    throw;
                ++result.refused;
                result.notes << label + QStringLiteral(": nicht übernommen. ") + FbErrorUserText(e) + u' ' +
                                    FbErrorDetailText(e);
            }
        }
        // The final call reports completion; its return value is ignored.
        if (progress)
            progress(count, count);
    };

    // A failed run reports every row as refused and drops any earlier counts.
    auto fail = [&](const QString &error, const QString &detail) {
        result = TQVPupilTakeOverResult();
        result.failed = true;
        result.refused = count;
        result.error = error;
        result.detail = detail;
    };
    // Runs the take-over until it ends; a wait on the table lock that the caller accepts starts
    // the run again from the lock.
    for (;;) {
        try {
            FbRunWithRetry(db, run);
            return result;
        } catch (const TakeOverCancelled &) {
            result = TQVPupilTakeOverResult();
            result.cancelled = true;
            return result;
        } catch (const FbError &e) {
            // Only a lock error raised while waiting for the table lock leads to waiting; other
            // lock errors end the take-over as failed.
            if (lockPhase && e.isLockError() && !e.isConnectionError()) {
                // another take-over still holds the pupil table: wait for it while the caller agrees
                lockPhase = false;
                if (options.waiting || progress) {
                    // options.waiting is asked first; otherwise progress(0, count) decides, and
                    // false cancels.
                    if (options.waiting ? options.waiting() : progress(0, count))
                        continue;
                    result = TQVPupilTakeOverResult();
                    result.cancelled = true;
                    return result;
                }
                // With nobody to ask, the take-over fails with a message that another take-over is
                // running.
                fail(QStringLiteral("Eine andere Übernahme von Schülerdaten läuft gerade. Bitte versuchen Sie es "
                                    "später noch einmal."),
                     FbErrorDetailText(e));
                return result;
            }
            // Any other database error ends the take-over with its user and detail texts.
            fail(FbErrorUserText(e), FbErrorDetailText(e));
            return result;
        }
    }
}
