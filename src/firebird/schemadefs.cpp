/*
 * Holds the program's table definitions and the lookups built on them. Each entry pairs a program
 * name with a physical name, a description, a primary order and named sort orders, and each sort
 * order has a physical index name and an ORDER BY list. The list is built once and shared.
 * FindTable, SortOrderBy and RegisterSortOrders all read from it, so a table or sort order added
 * to buildTables reaches every lookup and the FbSortOrders registry. PhysicalColumnName maps
 * program column names to stored ones.
 */
#include "firebird/schemadefs.h"

#include "firebird/fbtable.h"

namespace kx::schema {

namespace {

// The entries' order here is the order Tables() and CoreTableNames() return. Only the first entry
// found by FindTable counts when names repeat.
QList<TableDef> buildTables()
{
    // Every non-unique sort order ends with the primary key so that rows with equal keys
    // come in a fixed order (a grid keeps its current row across a refresh).
    return {
        {QStringLiteral("Titel"),
         QStringLiteral("TITEL"),
         1,
         24,
         QStringLiteral("Titel"),
         QStringLiteral("PK_TITEL"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixSystematik"), QStringLiteral("IX_TITEL_SYSTEMATIK"), QStringLiteral("SYSTEMATIKGRUPPE, ID")},
          {QStringLiteral("ixTitel"), QStringLiteral("IX_TITEL_TITEL"), QStringLiteral("TITEL, ID")},
          {QStringLiteral("ixJahrgangstufe"), QStringLiteral("IX_TITEL_JAHRGANGSTUFE"), QStringLiteral("SCHULFORM, JAHRGANG_VON, SYSTEMATIKGRUPPE, ID")},
          {QStringLiteral("ixVerlag"), QStringLiteral("IX_TITEL_VERLAG"), QStringLiteral("VERLAGID, TITEL, ID")}}},
        {QStringLiteral("Bestand"),
         QStringLiteral("BESTAND"),
         1,
         24,
         QStringLiteral("Bestand"),
         QStringLiteral("PK_BESTAND"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixTitel"), QStringLiteral("IX_BESTAND_TITEL"), QStringLiteral("TITELID, ID")},
          {QStringLiteral("ixBenutzer"), QStringLiteral("IX_BESTAND_BENUTZER"), QStringLiteral("BENUTZERID, ID")}}},
        {QStringLiteral("Benutzer"),
         QStringLiteral("BENUTZER"),
         1,
         24,
         QStringLiteral("Benutzer"),
         QStringLiteral("PK_BENUTZER"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixName"), QStringLiteral("IX_BENUTZER_NAME"), QStringLiteral("NAME, VORNAME, ID")},
          {QStringLiteral("ixKlasse"), QStringLiteral("IX_BENUTZER_KLASSE"), QStringLiteral("STUFE, KLASSE, NAME, VORNAME, ID")}}},
        {QStringLiteral("LMP"), QStringLiteral("LMP"), 1, 24, QStringLiteral("QVS Lernmittelpakete"), QStringLiteral("PK_LMP"), QStringLiteral("ID"), {{QStringLiteral("ixNr"), QStringLiteral("IX_LMP_NR"), QStringLiteral("NR")}}},
        // No primary key: the primary order is the storage order.
        {QStringLiteral("LMP_TID"),
         QStringLiteral("LMP_TID"),
         1,
         24,
         QStringLiteral("QVS LMP_TID"),
         QStringLiteral(""),
         QStringLiteral(""),
         {{QStringLiteral("ixLMPaket"), QStringLiteral("IX_LMP_TID_LMPAKET"), QStringLiteral("LMPAKET")}}},
        {QStringLiteral("Ausleihe"),
         QStringLiteral("AUSLEIHE"),
         1,
         24,
         QStringLiteral("Ausleihe"),
         QStringLiteral("PK_AUSLEIHE"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixDatum"), QStringLiteral("IX_AUSLEIHE_DATUM"), QStringLiteral("DATUM, EXEMPLARID, ID")},
          {QStringLiteral("ixBenutzer"), QStringLiteral("IX_AUSLEIHE_BENUTZER"), QStringLiteral("BENUTZERID, DATUM, EXEMPLARID, ID")},
          {QStringLiteral("ixExemplar"), QStringLiteral("IX_AUSLEIHE_EXEMPLAR"), QStringLiteral("EXEMPLARID, DATUM, ID")}}},
        {QStringLiteral("Vorbestellungen"),
         QStringLiteral("VORBESTELLUNGEN"),
         1,
         24,
         QStringLiteral("Vorbestellungen"),
         QStringLiteral("PK_VORBESTELLUNGEN"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixPID"), QStringLiteral("IX_VORBESTELLUNGEN_PID"), QStringLiteral("PID, ID")}}},
        {QStringLiteral("Verlage"), QStringLiteral("VERLAGE"), 1, 24, QStringLiteral("Verlage"), QStringLiteral("PK_VERLAGE"), QStringLiteral("ID"), {}},
        {QStringLiteral("Konto"),
         QStringLiteral("KONTO"),
         1,
         24,
         QStringLiteral("Lernmittelkonto"),
         QStringLiteral("PK_KONTO"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixDatum"), QStringLiteral("IX_KONTO_DATUM"), QStringLiteral("DATUM DESC, ID DESC")},
          // the main window's bookings of a year, oldest first
          {QStringLiteral("ixBuchungsfolge"), QStringLiteral("IX_KONTO_DATUM"), QStringLiteral("DATUM, ID")},
          {QStringLiteral("ixBenutzer"), QStringLiteral("IX_KONTO_BENUTZER"), QStringLiteral("BENUTZERID, DATUM, ID")}}},
        {QStringLiteral("LMBestellungen"), QStringLiteral("LMBESTELLUNGEN"), 1, 24, QStringLiteral("QVS LM Bestellungen"), QStringLiteral("PK_LMBESTELLUNGEN"), QStringLiteral("ID"), {}},
        {QStringLiteral("LMBestelldaten"),
         QStringLiteral("LMBESTELLDATEN"),
         1,
         24,
         QStringLiteral("QVS LM Bestelldaten"),
         QStringLiteral("PK_LMBESTELLDATEN"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixBestellung"), QStringLiteral("IX_LMBESTELLDATEN_BESTELLUNG"), QStringLiteral("BESTELLUNG_ID, ID")}}},
        {QStringLiteral("Lieferanten"),
         QStringLiteral("LIEFERANTEN"),
         1,
         24,
         QStringLiteral("Lieferanten"),
         QStringLiteral("PK_LIEFERANTEN"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixOrt"), QStringLiteral("IX_LIEFERANTEN_ORT"), QStringLiteral("PLZ, ID")},
          {QStringLiteral("ixKategorie"), QStringLiteral("IX_LIEFERANTEN_KATEGORIE"), QStringLiteral("KATEGORIE, ID")}}},
        {QStringLiteral("Einstellungen"),
         QStringLiteral("EINSTELLUNGEN"),
         1,
         0,
         QStringLiteral("QVS Einstellungen"),
         QStringLiteral("PK_EINSTELLUNGEN"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixEintrag"), QStringLiteral("IX_EINSTELLUNGEN_EINTRAG"), QStringLiteral("KATEGORIE, NAME, ID")}}},
        {QStringLiteral("Textbausteine"),
         QStringLiteral("TEXTBAUSTEINE"),
         1,
         0,
         QStringLiteral("Textbausteine"),
         QStringLiteral("PK_TEXTBAUSTEINE"),
         QStringLiteral("ID"),
         {{QStringLiteral("ixKZ"), QStringLiteral("IX_TEXTBAUSTEINE_KZ"), QStringLiteral("SAMMLUNGID, KZ, ID")}}},
    };
}

} // namespace

// A function-local static is built on the first call, and C++ makes that first initialisation run
// once even with concurrent callers. References and FindTable pointers into it stay valid until
// the program ends.
const QList<TableDef> &Tables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Of the fourteen entries, Einstellungen is left out by its physical name and Textbausteine by its
// program name, leaving twelve in definition order.
QStringList CoreTableNames()
{
    QStringList names;
    const QStringList added = AddedTableNames();
    for (const TableDef &t : Tables()) {
        // contains() compares case-sensitively here, so AddedTableNames must spell the program
        // name exactly as in buildTables.
        if (t.physicalName != QLatin1String("EINSTELLUNGEN") && !added.contains(t.name))
            names << t.name;
    }
    return names;
}

// These are program names, not physical ones, because CoreTableNames compares them with
// TableDef::name.
QStringList AddedTableNames()
{
    return {QStringLiteral("Textbausteine")};
}

// Matches either the program or the physical name, ignoring case, so "benutzer", "Benutzer" and
// "BENUTZER" all find the same entry. The first match in list order wins. nullptr means the name
// is unknown.
const TableDef *FindTable(const QString &name)
{
    for (const TableDef &t : Tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0 ||
            t.physicalName.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// Returns false for an unknown table or an unknown sort order name, and orderBy is then empty
// because it is cleared first. An empty sort order name selects the primary order. For LMP_TID
// that order is itself empty, yet the call still returns true. Example: ("ausleihe", "IXEXEMPLAR")
// finds Ausleihe by its physical name and sets "EXEMPLARID, DATUM, ID".
bool SortOrderBy(const QString &table, const QString &sortOrder, QString &orderBy)
{
    orderBy.clear();
    const TableDef *t = FindTable(table);
    if (!t)
        return false;
    if (sortOrder.isEmpty()) {
        orderBy = t->primaryOrderBy;
        return true;
    }
    // Sort order names are matched ignoring case, and the first match in the table's list wins.
    for (const SortOrderDef &s : t->sortOrders) {
        if (s.name.compare(sortOrder, Qt::CaseInsensitive) == 0) {
            orderBy = s.orderBy;
            return true;
        }
    }
    return false;
}

// Registers each sort order under the table's physical name, not the program name. Tables with an
// empty sort order list, such as Verlage, register nothing.
void RegisterSortOrders()
{
    for (const TableDef &t : Tables()) {
        for (const SortOrderDef &s : t.sortOrders)
            kx::db::FbSortOrders::registerOrder(t.physicalName, s.name, s.orderBy);
    }
}

// toUpper would keep the umlaut ("RÜCKGABEDATUM"), so this one column is mapped by hand. Every
// other name is only upper-cased, e.g. "Name" becomes "NAME".
QString PhysicalColumnName(const QString &column)
{
    if (column.compare(QStringLiteral("Rückgabedatum"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("RUECKGABEDATUM");
    return column.toUpper();
}

} // namespace kx::schema
