/*
 * Column layouts for the four grids, and TQVGridModel, a Qt table model fed by exactly one source
 * at a time: a live FbTable whose signals it follows, a shared FbRowSet, or rows of plain texts. A
 * column names a source field. mapColumns turns these names into field positions whenever the
 * columns or the source change, and text() and data() render each cell by its kind. Every setter
 * resets the model and calls detach first, so the previous source and its connections are dropped
 * before the new one is mapped.
 */
#include "app/pages/pagegrid.h"

#include "base/money.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"

#include <QtCore/QDate>

using kx::db::FbError;
using kx::db::FbRowSet;
using kx::db::FbTable;
using kx::db::FbValue;

namespace {
constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;
constexpr Qt::Alignment R = Qt::AlignRight;
// A width marker for the one column that takes the remaining space.
constexpr int S = TQVGridColumn::Stretched;

TQVGridColumn col(const char *field, const char *header, int width, Qt::Alignment align,
                  TQVCellKind kind = TQVCellKind::Text)
{
    return TQVGridColumn{QString::fromUtf8(field), QString::fromUtf8(header), width, align, kind};
}

QString valueText(const QVariant &v)
{
    // Example renderings: a date becomes "05.03.2024", a bool "Ja" or "Nein", a byte array an
    // empty cell. A decimal is formatted through FbValue, and anything else through toString.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case QMetaType::QByteArray:
        return QString();
    default:
        break;
    }
    if (v.typeId() == qMetaTypeId<kx::db::FbDecimal>())
        return FbValue(v).asDecimal().toString();
    return v.toString();
}
} // namespace

QList<TQVGridColumn> TitelColumns(bool entgeltverwaltungAus)
{
    return {
        col("ID", "TID", 47, C),
        col("Systematikgruppe", "Systematik", 115, L),
        col("Titel", "Titel", S, L),
        col("VerlagID", "Verlag", 134, L),
        col("Schulform", "SF", 44, C),
        col("B_JG", "Stufe", 45, C),
        col("Beschaffungsart", "BArt", 41, C),
        col("Kaufpreis", "Preis", 70, R, TQVCellKind::Money),
        col("Verleihpreis", "Leihgebühr", entgeltverwaltungAus ? 0 : 70, R, TQVCellKind::Money),
        col("ANZ_Bestand", "Bestand", 57, C),
    };
}

QList<TQVGridColumn> SchuelerColumns(bool entgeltverwaltungAus)
{
    const int fee = entgeltverwaltungAus ? 0 : 60;
    return {
        col("ID", "SID", 58, C),
        col("Klasse", "Klasse", 78, C),
        col("Name", "Name, Vorname", S, L, TQVCellKind::NameVorname),
        col("LMA_Zahlbetrag", "Z%", fee, C),
        col("LMA_Anmeldung", "Teilnahme", 61, C, TQVCellKind::Tick),
        col("Lernmittelpaket", "LM-Paket", 59, C),
        col("LMA_Bezahlt", "Bezahlt", fee, C, TQVCellKind::Tick),
        col("LMA_Anmeldung", "TN", 0, C),
        col("LMA_Bezahlt", "BZ", 0, C),
    };
}

QList<TQVGridColumn> KontoColumns()
{
    return {
        col("Datum", "Datum", 80, C),
        col("ID", "ID", 47, C),
        col("Konto", "Konto", 42, C),
        col("Kategorie", "Kategorie", 134, C),
        col("Buchungstext", "Vorgang", S, L),
        col("BenutzerID", "Schüler", 61, C),
        col("Art", "Art", 27, C),
        col("Betrag", "Betrag", 77, R, TQVCellKind::Money),
    };
}

QList<TQVGridColumn> AusleiheColumns()
{
    // These field names are not looked up for text rows: the cells of LoadAusleihprotokoll are
    // taken by position, so the order here must match those rows.
    return {
        col("Vorgang", "VG", 31, C),         col("ExemplarID", "LM-Nr", 80, C),
        col("Titel", "Lernmittel", 267, L),  col("Zustand", "Zust.", 0, C),
        col("ANZ_Ausleihen", "Ausl.", 0, C), col("BenutzerID", "Schüler (SID)", 101, C),
        col("Name", "Name - Klasse", S, L),
    };
}

// ---------------------------------------------------------------------------------------------

TQVGridModel::TQVGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void TQVGridModel::setColumns(const QList<TQVGridColumn> &columns)
{
    if (columns == m_columns)
        return; // a page shown again: nothing to lay out anew
    // A real change remaps the field positions against the current source inside the reset.
    beginResetModel();
    m_columns = columns;
    mapColumns();
    endResetModel();
}

void TQVGridModel::detach()
{
    // Disconnecting stops a former table from driving this model. detach emits no reset itself;
    // every caller wraps it in beginResetModel and endResetModel.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_table = nullptr;
    m_rows.reset();
    m_texts.clear();
    m_textSource = false;
    m_rowCount = 0;
}

void TQVGridModel::setTable(FbTable *table)
{
    beginResetModel();
    detach();
    m_table = table;
    if (table) {
        // An inactive table shows no rows until its rowsReset arrives.
        m_rowCount = table->isActive() ? table->recordCount() : 0;
        m_connections << connect(table, &FbTable::rowsReset, this, [this] {
            // A re-read may change the table's fields and rows, so the count and the field
            // positions are both taken again.
            beginResetModel();
            m_rowCount = m_table && m_table->isActive() ? m_table->recordCount() : 0;
            mapColumns();
            endResetModel();
        });
        m_connections << connect(table, &FbTable::rowChanged, this, [this](int row) {
            // A row outside the known count, or a model without columns, emits nothing.
            if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_connections << connect(table, &FbTable::rowInserted, this, [this](int row) {
            // An insert or removal changes the count by exactly one row, keeping it in step with
            // the table between resets.
            beginInsertRows(QModelIndex(), row, row);
            ++m_rowCount;
            endInsertRows();
        });
        m_connections << connect(table, &FbTable::rowRemoved, this, [this](int row) {
            beginRemoveRows(QModelIndex(), row, row);
            --m_rowCount;
            endRemoveRows();
        });
    }
    mapColumns();
    endResetModel();
}

void TQVGridModel::setRowSet(std::shared_ptr<const FbRowSet> rows)
{
    beginResetModel();
    detach();
    // The model shares ownership of the snapshot; it stays alive while this model holds it.
    m_rows = std::move(rows);
    m_rowCount = m_rows ? int(m_rows->rows.size()) : 0;
    mapColumns();
    endResetModel();
}

void TQVGridModel::setTextRows(const QList<QStringList> &rows)
{
    beginResetModel();
    detach();
    m_texts = rows;
    m_textSource = true;
    m_rowCount = int(rows.size());
    mapColumns();
    endResetModel();
}

void TQVGridModel::clear()
{
    beginResetModel();
    detach();
    mapColumns();
    endResetModel();
}

void TQVGridModel::mapColumns()
{
    m_source.clear();
    m_vorname.clear();
    auto find = [this](const QString &name) -> int {
        if (m_table)
            return m_table->fieldIndex(name);
        if (m_rows)
            return m_rows->indexOf(name);
        return -1;
    };
    // An inactive table maps every column to -1, so its cells stay empty until rowsReset remaps. A
    // NameVorname column also looks up the field "Vorname" for its second part.
    const bool fields = (m_table && m_table->isActive()) || m_rows;
    for (int i = 0; i < m_columns.size(); ++i) {
        m_source << (fields ? find(m_columns.at(i).field) : -1);
        m_vorname << (fields && m_columns.at(i).kind == TQVCellKind::NameVorname
                          ? find(QStringLiteral("Vorname"))
                          : -1);
    }
}

QVariant TQVGridModel::raw(int row, int sourceColumn) const
{
    if (sourceColumn < 0 || row < 0 || row >= m_rowCount)
        return QVariant();
    // The table takes precedence over the row set. Rows of the row set are also bounds-checked by
    // their own size and width.
    if (m_table) {
        // A row is read when it is first shown; a read that fails (the connection broke) shows
        // an empty cell instead of ending the program in the middle of a paint.
        try {
            return m_table->isActive() ? m_table->cell(row, sourceColumn) : QVariant();
        } catch (const FbError &) {
            return QVariant();
        }
    }
    if (m_rows && row < m_rows->rows.size() && sourceColumn < m_rows->rows.at(row).size())
        return m_rows->rows.at(row).at(sourceColumn);
    return QVariant();
}

bool TQVGridModel::isTicked(int row, int column) const
{
    // Text rows never show a tick.
    if (column < 0 || column >= m_columns.size() || m_textSource)
        return false;
    return FbValue(raw(row, m_source.at(column))).asBool();
}

QString TQVGridModel::text(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= m_rowCount)
        return QString();
    if (m_textSource) {
        const QStringList &cells = m_texts.at(row);
        return column < cells.size() ? cells.at(column) : QString();
    }
    const TQVGridColumn &c = m_columns.at(column);
    const QVariant v = raw(row, m_source.at(column));
    // Tick cells have no text; their mark comes from DecorationRole in data(). A NULL money value
    // stays empty instead of showing a zero amount.
    switch (c.kind) {
    case TQVCellKind::Tick:
        return QString();
    case TQVCellKind::Money:
        return v.isValid() && !v.isNull() ? FbValue(v).asMoney().toString(2) : QString();
    case TQVCellKind::NameVorname: {
        // Example: "Meier" with Vorname "Anna" gives "Meier, Anna". Without a first name only
        // "Meier" is shown.
        QString t = FbValue(v).asString();
        const QString vorname = FbValue(raw(row, m_vorname.at(column))).asString();
        if (!vorname.isEmpty())
            t += QStringLiteral(", ") + vorname;
        return t;
    }
    case TQVCellKind::Text:
        break;
    }
    return valueText(v);
}

int TQVGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TQVGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TQVGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const TQVGridColumn &c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::DecorationRole:
        if (c.kind == TQVCellKind::Tick && isTicked(index.row(), index.column()))
            return m_tick;
        return QVariant();
    case Qt::TextAlignmentRole:
        return int(c.align | Qt::AlignVCenter);
    case Qt::EditRole:
        // Editing roles give the unformatted field value, so a caller reads the stored date,
        // number or bool rather than its display text. Text rows give their cell text.
        if (m_textSource)
            return text(index.row(), index.column());
        return raw(index.row(), m_source.at(index.column()));
    default:
        return QVariant();
    }
}

QVariant TQVGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).header;
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.at(section).align | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TQVGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No cell is ever editable: every change goes through the tables themselves.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
