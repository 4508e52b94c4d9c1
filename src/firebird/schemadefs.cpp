#include "firebird/schemadefs.h"

#include "firebird/fbtable.h"

namespace kx::schema {

namespace {

QList<TableDef> buildTables()
{
    // Every non-unique sort order ends with the primary key so that rows with equal keys
    // come in a fixed order (a grid keeps its current row across a refresh).
    return {
        {"Titel",
         "TITEL",
         1,
         24,
         "Titel",
         "PK_TITEL",
         "ID",
         {{"ixSystematik", "IX_TITEL_SYSTEMATIK", "SYSTEMATIKGRUPPE, ID"},
          {"ixTitel", "IX_TITEL_TITEL", "TITEL, ID"},
          {"ixJahrgangstufe", "IX_TITEL_JAHRGANGSTUFE", "SCHULFORM, JAHRGANG_VON, SYSTEMATIKGRUPPE, ID"},
          {"ixVerlag", "IX_TITEL_VERLAG", "VERLAGID, TITEL, ID"}}},
        {"Bestand",
         "BESTAND",
         1,
         24,
         "Bestand",
         "PK_BESTAND",
         "ID",
         {{"ixTitel", "IX_BESTAND_TITEL", "TITELID, ID"},
          {"ixBenutzer", "IX_BESTAND_BENUTZER", "BENUTZERID, ID"}}},
        {"Benutzer",
         "BENUTZER",
         1,
         24,
         "Benutzer",
         "PK_BENUTZER",
         "ID",
         {{"ixName", "IX_BENUTZER_NAME", "NAME, VORNAME, ID"},
          {"ixKlasse", "IX_BENUTZER_KLASSE", "STUFE, KLASSE, NAME, VORNAME, ID"}}},
        {"LMP", "LMP", 1, 24, "QVS Lernmittelpakete", "PK_LMP", "ID", {{"ixNr", "IX_LMP_NR", "NR"}}},
        // No primary key: the primary order is the storage order.
        {"LMP_TID",
         "LMP_TID",
         1,
         24,
         "QVS LMP_TID",
         "",
         "",
         {{"ixLMPaket", "IX_LMP_TID_LMPAKET", "LMPAKET"}}},
        {"Ausleihe",
         "AUSLEIHE",
         1,
         24,
         "Ausleihe",
         "PK_AUSLEIHE",
         "ID",
         {{"ixDatum", "IX_AUSLEIHE_DATUM", "DATUM, EXEMPLARID, ID"},
          {"ixBenutzer", "IX_AUSLEIHE_BENUTZER", "BENUTZERID, DATUM, EXEMPLARID, ID"},
          {"ixExemplar", "IX_AUSLEIHE_EXEMPLAR", "EXEMPLARID, DATUM, ID"}}},
        {"Vorbestellungen",
         "VORBESTELLUNGEN",
         1,
         24,
         "Vorbestellungen",
         "PK_VORBESTELLUNGEN",
         "ID",
         {{"ixPID", "IX_VORBESTELLUNGEN_PID", "PID, ID"}}},
        {"Verlage", "VERLAGE", 1, 24, "Verlage", "PK_VERLAGE", "ID", {}},
        {"Konto",
         "KONTO",
         1,
         24,
         "Lernmittelkonto",
         "PK_KONTO",
         "ID",
         {{"ixDatum", "IX_KONTO_DATUM", "DATUM DESC, ID DESC"},
          // the main window's bookings of a year, oldest first
          {"ixBuchungsfolge", "IX_KONTO_DATUM", "DATUM, ID"},
          {"ixBenutzer", "IX_KONTO_BENUTZER", "BENUTZERID, DATUM, ID"}}},
        {"LMBestellungen", "LMBESTELLUNGEN", 1, 24, "QVS LM Bestellungen", "PK_LMBESTELLUNGEN", "ID", {}},
        {"LMBestelldaten",
         "LMBESTELLDATEN",
         1,
         24,
         "QVS LM Bestelldaten",
         "PK_LMBESTELLDATEN",
         "ID",
         {{"ixBestellung", "IX_LMBESTELLDATEN_BESTELLUNG", "BESTELLUNG_ID, ID"}}},
        {"Lieferanten",
         "LIEFERANTEN",
         1,
         24,
         "Lieferanten",
         "PK_LIEFERANTEN",
         "ID",
         {{"ixOrt", "IX_LIEFERANTEN_ORT", "PLZ, ID"},
          {"ixKategorie", "IX_LIEFERANTEN_KATEGORIE", "KATEGORIE, ID"}}},
        {"Einstellungen",
         "EINSTELLUNGEN",
         1,
         0,
         "QVS Einstellungen",
         "PK_EINSTELLUNGEN",
         "ID",
         {{"ixEintrag", "IX_EINSTELLUNGEN_EINTRAG", "KATEGORIE, NAME, ID"}}},
    };
}

} // namespace

const QList<TableDef> &Tables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

QStringList CoreTableNames()
{
    QStringList names;
    for (const TableDef &t : Tables()) {
        if (t.physicalName != QLatin1String("EINSTELLUNGEN"))
            names << t.name;
    }
    return names;
}

const TableDef *FindTable(const QString &name)
{
    for (const TableDef &t : Tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0 ||
            t.physicalName.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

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
    for (const SortOrderDef &s : t->sortOrders) {
        if (s.name.compare(sortOrder, Qt::CaseInsensitive) == 0) {
            orderBy = s.orderBy;
            return true;
        }
    }
    return false;
}

void RegisterSortOrders()
{
    for (const TableDef &t : Tables()) {
        for (const SortOrderDef &s : t.sortOrders)
            kx::db::FbSortOrders::registerOrder(t.physicalName, s.name, s.orderBy);
    }
}

QString PhysicalColumnName(const QString &column)
{
    if (column.compare(QStringLiteral("Rückgabedatum"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("RUECKGABEDATUM");
    return column.toUpper();
}

} // namespace kx::schema
