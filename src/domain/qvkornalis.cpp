/*
 * Holds the lending and ordering parameters, keeps them in the settings store under the category
 * Kategorie(), and reads order and supplier records through the work connection. LoadData and
 * SaveData go through the global OptionsStore, so they fall back to defaults or do nothing without
 * it or without an open database. The barcode methods pass the school's three identifiers to the
 * shared barcode routines. At the end come free helpers for titles, order numbers and lent copies.
 */
#include "domain/qvkornalis.h"

#include "base/defaultlists.h"
#include "base/lendingtexts.h"
#include "base/lendingvalues.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"

using kx::db::FbConnection;
using kx::db::FbQuery;

TQVKornalis *LendingParams = nullptr;

namespace {

// An invalid date becomes an invalid QDateTime, which the store writes as NULL. It reads back as
// an invalid date, so "no date" survives a save and load.
QDateTime asDateTime(const QDate &date)
{
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

// The widths of the key columns the lookups compare with.
constexpr int kLieferantIDWidth = 25;

} // namespace

TQVKornalis::TQVKornalis()
{
    // These fixed dates are placeholders until LoadData replaces them. The budget year falls back
    // to 2005 only when the clock yields an invalid date.
    const QDate today = QDate::currentDate();
    LMASchuljahr = QStringLiteral("2014/2015");
    LMABeginn = QDate(2004, 6, 1);
    LMAEnde = QDate(2005, 5, 31);
    LMAAnmeldetermin = QDate(2004, 6, 10);
    LMAZahlungstermin = QDate(2004, 6, 30);
    LMARueckgabetermin = QDate(2005, 7, 20);
    Bestelldatum = today;
    Liefertermin = today.addDays(7);
    LMAHaushaltsjahr = today.isValid() ? today.year() : 2005;
    BestellSchuljahr = CurrentSchoolYear();
    Feld_SNR = QStringLiteral("ID");
}

QString TQVKornalis::CurrentSchoolYear()
{
    return SchoolYearText(QStringLiteral("/"), QDate::currentDate());
}

void TQVKornalis::LoadData()
{
    TQVOptions *store = OptionsStore;
    const QString k = Kategorie();
    // Each reader returns its default when there is no store. The store itself also returns the
    // default when no database is open or the key is missing.
    auto str = [&](const char *key, const QString &def) {
        return store ? store->ReadDBString(k, QLatin1String(key), def) : def;
    };
    // Dates have no other default: a missing key, an empty value or no store all give an invalid
    // QDate.
    auto date = [&](const char *key) {
        return store ? store->ReadDBDateTime(k, QLatin1String(key), QDateTime()).date() : QDate();
    };
    auto flag = [&](const char *key, bool def) {
        return store ? store->ReadDBBool(k, QLatin1String(key), def) : def;
    };
    auto num = [&](const char *key, int def) {
        return store ? store->ReadDBInteger(k, QLatin1String(key), def) : def;
    };

    LMASchuljahr = str("Schuljahr", CurrentSchoolYear());
    LMABeginn = date("Anfang");
    LMAEnde = date("Ende");
    LMAAnmeldetermin = date("Anmeldetermin");
    LMAZahlungstermin = date("Zahlungstermin");
    LMARueckgabetermin = date("Rueckgabetermin");
    LMAEntgeltverwaltungAUS = flag("EntgeltverwaltungAUS", false);
    LMKontoAUS = flag("KontoverwaltungAUS", false);
    LMVorbestellungenAUS = flag("VorbestellungenAUS", false);
    LMAErsatzZahlungsziel = num("LMErsatzZahlungsziel", 14);
    EntgeltfaktorE = num("Entgeltfaktor", 40);
    EntgeltfaktorM = num("EntgeltfaktorM", 40);
    Abschreibungssatz = num("Abschreibungssatz", 25);
    MaxAusleihen = num("AnzahlAusleihen", 3);
    AusleihArt = num("AusleihArt", 0);
    KontoCheck = flag("Kontocheck", true);
    MJTIDAlleStufen = flag("MJTitelAlleStufen", false);
    KennungSchule = num("Schulkennung", 0);
    Bestelldatum = date("Bestelldatum");
    Liefertermin = date("Liefertermin");
    LieferantID = str("Lieferant", QString());
    LMKontoInhaber = str("LMKontoInhaber", QString());
    LMKontoNr = str("LMKontoNr", QString());
    LMKontoBLZ = str("LMKontoBLZ", QString());
    LMKontoBank = str("LMKontoBank", QString());
    LMKontoIBAN = str("LMKontoIBAN", QString());
    LMKontoBIC = str("LMKontoBIC", QString());
    ScannerDirektBuchen = flag("ScannerAutoRgb", true);
    LMBemerkungImLeihschein = flag("BMLeihschein", true);
    LMAusleihdatumImLeihschein = flag("ADTLeihschein", true);
    BezeichnungLeihpreis = str("BZLeihpreis", QStringLiteral("Ausleihentgelt"));

    // The condition list is emptied on every load and refilled only with an open database. If its
    // category has no rows yet, it is first seeded from the default resource, and a failed import
    // throws kx::db::FbError. The list holds "code=label" lines, and the KeinLeerstring argument
    // is ignored by that filler.
    LMZustaende.clear();
    if (store && store->IsDBOpen()) {
        const QString zustand = QString::fromUtf16(kKategorieLMZustand);
        if (store->CountEinstellungenKategorie(zustand) <= 0)
            store->AuswahldatenImportFromResTXT(QString::fromUtf16(kResourceLMZustand), zustand, 0);
        store->AuswahldatenSetStringsKZName(LMZustaende, zustand, TQVOptions::KeinLeerstring());
    }
    // The scanner switch is not stored on its own; it follows ScannerDirektBuchen after each load.
    BarcodescannerVerwenden = ScannerDirektBuchen;
}

// Each write runs as its own short transaction, unless the caller has opened one on the store's
// connection. With no open database every write does nothing.
void TQVKornalis::SaveData()
{
    TQVOptions *store = OptionsStore;
    if (!store)
        return;
    const QString k = Kategorie();
    auto str = [&](const char *key, const QString &v) { store->WriteDBString(k, QLatin1String(key), v); };
    auto date = [&](const char *key, const QDate &v) {
        store->WriteDBDateTime(k, QLatin1String(key), asDateTime(v));
    };
    auto num = [&](const char *key, int v) { store->WriteDBInteger(k, QLatin1String(key), v); };
    auto flag = [&](const char *key, bool v) { store->WriteDBBool(k, QLatin1String(key), v); };

    str("Schuljahr", LMASchuljahr);
    date("Anfang", LMABeginn);
    date("Ende", LMAEnde);
    date("Anmeldetermin", LMAAnmeldetermin);
    date("Zahlungstermin", LMAZahlungstermin);
    date("Rueckgabetermin", LMARueckgabetermin);
    num("Entgeltfaktor", EntgeltfaktorE);
    num("EntgeltfaktorM", EntgeltfaktorM);
    num("Abschreibungssatz", Abschreibungssatz);
    num("AnzahlAusleihen", MaxAusleihen);
    num("AusleihArt", AusleihArt);
    num("LMErsatzZahlungsziel", LMAErsatzZahlungsziel);
    flag("Kontocheck", KontoCheck);
    flag("MJTitelAlleStufen", MJTIDAlleStufen);
    num("Schulkennung", KennungSchule);
    num("BestellscheinNr", BestellscheinNr);
    date("Bestelldatum", Bestelldatum);
    date("Liefertermin", Liefertermin);
    str("Lieferant", LieferantID);
    str("LMKontoInhaber", LMKontoInhaber);
    str("LMKontoNr", LMKontoNr);
    str("LMKontoBLZ", LMKontoBLZ);
    str("LMKontoBank", LMKontoBank);
    str("LMKontoIBAN", LMKontoIBAN);
    str("LMKontoBIC", LMKontoBIC);
    flag("EntgeltverwaltungAUS", LMAEntgeltverwaltungAUS);
    flag("KontoverwaltungAUS", LMKontoAUS);
    flag("VorbestellungenAUS", LMVorbestellungenAUS);
    flag("ScannerAutoRgb", ScannerDirektBuchen);
    str("BZLeihpreis", BezeichnungLeihpreis);
    flag("BMLeihschein", LMBemerkungImLeihschein);
    flag("ADTLeihschein", LMAusleihdatumImLeihschein);
}

// ---- barcodes

BarcodeKennung TQVKornalis::Kennung() const
{
    // The identifiers are read at each call, so a changed KennungSchule affects the next barcode
    // at once.
    BarcodeKennung k;
    k.kennungSL = KennungSL;
    k.kennungLM = KennungLM;
    k.kennungSchule = KennungSchule;
    return k;
}

QString TQVKornalis::TrimBarcodeStr(const QString &aBarcodeStr)
{
    // The :: prefix reaches the free function of the same name instead of calling this member
    // again.
    return ::TrimBarcodeStr(aBarcodeStr);
}

int TQVKornalis::SchuelerBarcodeStrToNr(const QString &aBarcodeStr)
{
    return ::SchuelerBarcodeStrToNr(aBarcodeStr);
}

QString TQVKornalis::SchuelerIDToBarcodeStr(int aSID) const
{
    return ::SchuelerIDToBarcodeStr(aSID, Kennung());
}

QString TQVKornalis::LMIDToBarcodeStr(int aLMNr) const
{
    return ::LMIDToBarcodeStr(aLMNr, Kennung());
}

int TQVKornalis::LMBarcodeStrToNr(const QString &aBarcodeStr) const
{
    return ::LMBarcodeStrToNr(aBarcodeStr, Kennung());
}

// ---- orders and suppliers

bool TQVKornalis::GetBestelldaten(int ABestellungID)
{
    // The fields are reset first, so an unknown order leaves today's date, the current school
    // year, no supplier, no delivery date and BestellscheinNr -1, and the method returns false.
    const QDate today = QDate::currentDate();
    LieferantID.clear();
    Bestelldatum = today;
    BestellSchuljahr = CurrentSchoolYear();
    LMAHaushaltsjahr = today.year();
    BestellscheinNr = -1;
    BestellungRabatt = 0;
    Liefertermin = QDate();

    FbQuery q(WorkConnection(),
              QStringLiteral("SELECT ID, Lieferant_ID, Bestelldatum, Schuljahr, Haushaltsjahr,"
                             " Rabatt, Liefertermin FROM LMBestellungen WHERE ID = :ID"));
    q.setParam(QStringLiteral("ID"), ABestellungID);
    q.open();
    if (q.isEmpty())
        return false;
    LieferantID = q.field(1).asString();
    Bestelldatum = q.field(2).asDate();
    BestellSchuljahr = q.field(3).asString();
    LMAHaushaltsjahr = q.field(4).asInt();
    // The order-form number is the order's own ID, the same value LastOrderNumber reports as the
    // highest.
    BestellscheinNr = q.field(0).asInt();
    BestellungRabatt = q.field(5).asDouble();
    Liefertermin = q.field(6).asDate();
    return true;
}

QString TQVKornalis::GetLieferantAnschrift(const QString &ALieferantID)
{
    // Empty IDs, or IDs wider than the 25-character key column, skip the query. On any miss the
    // argument comes back untrimmed: "  L01 " is looked up as "L01" but returned as "  L01 " when
    // not found.
    const QString id = ALieferantID.trimmed();
    if (id.isEmpty() || id.size() > kLieferantIDWidth)
        return ALieferantID;
    FbQuery q(WorkConnection(), QStringLiteral("SELECT Name1, Name2, Name3, Strasse, HausNr, PLZ, Ort"
                                               " FROM Lieferanten WHERE ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    if (q.isEmpty())
        return ALieferantID;
    LieferantAdresse a;
    a.name1 = q.field(0).asString();
    a.name2 = q.field(1).asString();
    a.name3 = q.field(2).asString();
    a.strasse = q.field(3).asString();
    a.hausNr = q.field(4).asString();
    a.plz = q.field(5).asString();
    a.ort = q.field(6).asString();
    return LieferantAnschriftText(a, ALieferantID);
}

Money TQVKornalis::GetZeitwert(int Ausleihen, Money Kaufpreis) const
{
    // The depreciation rate is this object's Abschreibungssatz, which is 25 unless loaded
    // otherwise.
    return ::GetZeitwert(Ausleihen, Kaufpreis, Abschreibungssatz);
}

// ---- unit routines

bool TitleIDExists(int titleID)
{
    // Existence is judged only by whether the select yields a valid value for that ID.
    return WorkConnection()
        .selectValue(QStringLiteral("SELECT ID FROM Titel WHERE ID = :ID"), {{QStringLiteral("ID"), titleID}})
        .isValid();
}

int LastOrderNumber()
{
    return WorkConnection().selectValue(QStringLiteral("SELECT MAX(ID) AS Nr FROM LMBestellungen")).toInt();
}

QString LentCopiesText(int pupilID)
{
    // Only copies with status "L" held by this pupil are listed, sorted by classification group
    // and then by copy ID.
    FbQuery q(WorkConnection(), QStringLiteral("SELECT b.ID, t.Systematikgruppe FROM Bestand b"
                                               " JOIN Titel t ON b.TitelID = t.ID"
                                               " WHERE b.BenutzerID = :SID AND b.Status = :Status"
                                               " ORDER BY t.Systematikgruppe, b.ID"));
    q.setParam(QStringLiteral("SID"), pupilID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
    q.open();
    QStringList parts;
    // Each entry reads "group (copy ID)", for example "D (12), M (7)". With no lent copies the
    // result is an empty string.
    for (; !q.eof(); q.next())
        parts.append(q.field(1).asString() + QStringLiteral(" (") + q.field(0).asString() + u')');
    return parts.join(QStringLiteral(", "));
}
