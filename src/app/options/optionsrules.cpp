/*
 * Holds the rules behind the options dialog: the fixed lists its combo boxes offer, and the moves
 * between the shared in-memory records and one TQVOptionsValues. Load refreshes the school record
 * from the database and FromRecords turns the records into values for the dialog. Save then runs
 * Apply to copy edited values back into SchoolData, LendingParams, ProgDataDB and ProgEnv, and
 * stores the remarks, school data and program settings in one transaction. The copy-number counter
 * and the info page go straight to the school connection, which throws FbError when no school is
 * open.
 */
#include "app/options/optionsrules.h"

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtransaction.h"
#include "domain/progdatadb.h"
#include "base/qvdate.h"
#include "domain/serverlogin.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "pupils/qvschule.h"

#include <QtCore/QDir>

#include <exception>
#include <utility>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbTransaction;

namespace {

// Section and key under which OptionsStore keeps the remarks text; kBestand names both the table
// and the identity whose value is the copy-number counter.
const QString kSchule = QStringLiteral("Schule");
const QString kBemerkung = QStringLiteral("Bemerkung");
const QString kBestand = QStringLiteral("Bestand");

// The record fields of the grid's text rows, in row order (the grade rows are numbers).
QString TQVSchule::*const kSchuldatenFelder[] = {
    &TQVSchule::schulnummer, &TQVSchule::schulname1,  &TQVSchule::schulname2,   &TQVSchule::schulname3,
    &TQVSchule::strasse,     &TQVSchule::plz,         &TQVSchule::ort,          &TQVSchule::ortsteil,
    &TQVSchule::Telefon,     &TQVSchule::fax,         &TQVSchule::email,        &TQVSchule::internet,
    &TQVSchule::LeitungName, &TQVSchule::schultraeger,
};

// A year the combo box does not list comes back empty, so the dialog shows no selection rather
// than a value the list cannot hold.
QString offered(const QString &year, const QStringList &years)
{
    return years.contains(year) ? year : QString();
}

// Dates that IsDateSet rejects become a null QDate, so the edit shows them as unset.
QDate shownDate(const QDate &d)
{
    return IsDateSet(d) ? d : QDate();
}

// Every database routine here goes through this function, so with no store, no connection or a
// closed connection they all fail with the same NotConnected FbError instead of dereferencing
// null.
FbConnection &schoolConnection()
{
    FbConnection *db = OptionsStore ? OptionsStore->Connection() : nullptr;
    if (!db || !db->isConnected())
        throw FbError(kx::db::FbErrorKind::NotConnected, QStringLiteral("Keine Schule geöffnet."));
    return *db;
}

} // namespace

QStringList TQVOptionsRules::SchuljahrListe(const QDate &today)
{
    // An invalid date falls back to the current date. The list then runs from 1999 up to four
    // years past the current year.
    const QDate now = today.isValid() ? today : QDate::currentDate();
    QStringList years;
    FillSchuljahrListe(years, 1999, now.year() + 4, false, now);
    return years;
}

QStringList TQVOptionsRules::Halbjahre()
{
    return {QStringLiteral("1. Halbjahr"), QStringLiteral("2. Halbjahr")};
}

QStringList TQVOptionsRules::BundeslandCodes()
{
    // These 18 codes are the choices the Bundesland combo offers; FromRecords copies the record's
    // value as it is, even when it is not among them.
    return {QStringLiteral("BB"), QStringLiteral("BE"), QStringLiteral("BW"), QStringLiteral("BY"),
            QStringLiteral("HB"), QStringLiteral("HE"), QStringLiteral("HH"), QStringLiteral("MV"),
            QStringLiteral("NI"), QStringLiteral("NW"), QStringLiteral("RP"), QStringLiteral("SH"),
            QStringLiteral("SL"), QStringLiteral("SN"), QStringLiteral("ST"), QStringLiteral("TH"),
            QStringLiteral("A"),  QStringLiteral("CH")};
}

// The 17 grid rows. The first 14 follow kSchuldatenFelder in the same order, and the last three
// are the values FromRecords appends after those fields. Adding or moving a row means changing
// both lists and the Zeile constants that Apply reads.
QStringList TQVOptionsRules::SchuldatenZeilen()
{
    return {QStringLiteral("Schulnummer"),         QStringLiteral("Schulname 1"),  QStringLiteral("Schulname 2"),
            QStringLiteral("Schulname 3"),         QStringLiteral("Strasse"),      QStringLiteral("PLZ"),
            QStringLiteral("Ort"),                 QStringLiteral("Ortsteil"),     QStringLiteral("Telefon"),
            QStringLiteral("Fax"),                 QStringLiteral("E-Mail"),       QStringLiteral("Internet"),
            QStringLiteral("Schulleitung (Name)"), QStringLiteral("Schulträger"),  QStringLiteral("Stufe Von (1..13)"),
            QStringLiteral("Stufe Bis (1..13)"),   QStringLiteral("Gruppenbezeichnung")};
}

QStringList TQVOptionsRules::Gruppenbezeichnungen()
{
    return {QStringLiteral("Klasse"), QStringLiteral("Gruppe"), QStringLiteral("Lerngruppe")};
}

QStringList TQVOptionsRules::LeihpreisBezeichnungen()
{
    return {QStringLiteral("Ausleihentgelt"), QStringLiteral("Lernmittelgebühr"), QStringLiteral("Leihpreis"),
            QStringLiteral("Leihgebühr")};
}

QStringList TQVOptionsRules::Unterschriften()
{
    return {QStringLiteral("Die Schulleiterin"), QStringLiteral("Der Schulleiter"), QStringLiteral("Die Rektorin"),
            QStringLiteral("Der Rektor")};
}

// Each entry holds three strings, the second being a list key. STANDORT appears twice, so two
// buttons open the same list.
QList<TQVOptionsListButton> TQVOptionsRules::ListButtons()
{
    return {
        {QStringLiteral("Schulformen"), QStringLiteral("SCHULFORM"), QStringLiteral("Liste: Schulformen")},
        {QStringLiteral("Religionen"), QStringLiteral("RELIGION"), QStringLiteral("Religionen")},
        {QStringLiteral("Staatsangehörigkeiten"), QStringLiteral("STAAT"), QStringLiteral("Staaten")},
        {QStringLiteral("Fremdsprachen (FS)"), QStringLiteral("FACH-FS"), QStringLiteral("Fremdsprachen")},
        {QStringLiteral("Herkunftssprachen (HS)"), QStringLiteral("FACH-HS"), QStringLiteral("Herkunftssprachen")},
        {QStringLiteral("Religionsunterricht (RE)"), QStringLiteral("FACH-RE"), QStringLiteral("Religionsunterricht")},
        {QStringLiteral("Fachbereiche"), QStringLiteral("FACHBEREICH"), QStringLiteral("Fachbereiche/Fächer")},
        {QStringLiteral("Standorte"), QStringLiteral("STANDORT"), QStringLiteral("Standorte Lernmittel")},
        {QStringLiteral("Medienarten"), QStringLiteral("MEDIENART"), QStringLiteral("Medienarten")},
        {QStringLiteral("Lernmittel Zustand"), QStringLiteral("LMZUSTAND"), QStringLiteral("Zustand der Lernmittel")},
        {QStringLiteral("Lernmittel Standorte"), QStringLiteral("STANDORT"), QStringLiteral("Lernmittel Standorte")},
        {QStringLiteral("Lernmittelkonto Kategorien"), QStringLiteral("KT-KATEGORIE"),
         QStringLiteral("Lernmittelkonto Kategorien ")},
    };
}

int TQVOptionsRules::ClampSchulkennung(int value)
{
    // Anything outside 0..99 becomes 0: 42 stays 42, while 120 and -1 both give 0.
    return value < 0 || value > 99 ? 0 : value;
}

// Keeps the trimmed text when it parses as an integer, with no range check, so " 7 " gives "7" and
// "20" is kept. Otherwise the Bis row gets "13" and every other row gets "1".
QString TQVOptionsRules::StufeZelle(int row, const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    if (ok)
        return text.trimmed();
    return row == ZeileStufeBis ? QStringLiteral("13") : QStringLiteral("1");
}

// Non-numeric text gives 1 for every row, including the Bis row, where StufeZelle would show 13.
int TQVOptionsRules::StufeWert(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 1;
}

// The school data is reloaded from the database directory only when the program has a database
// name or file name; otherwise an empty directory is passed. Zaehlerstand throws without an open
// school, so Load passes that FbError on to the caller.
TQVOptionsValues TQVOptionsRules::Load(const QDate &today)
{
    if (dmData) {
        const bool named = ProgEnv && !(ProgEnv->FDataBase.isEmpty() && ProgEnv->FAFileName.isEmpty());
        LoadSchuldaten(named ? dmData->DBDir() : QString(), today);
    }
    TQVOptionsValues v = FromRecords(today);
    if (OptionsStore)
        v.Bemerkungen = OptionsStore->ReadDBString(kSchule, kBemerkung, QString());
    v.Zaehlerstand = Zaehlerstand();
    return v;
}

// Builds the values from the records without touching the database, apart from the year list.
TQVOptionsValues TQVOptionsRules::FromRecords(const QDate &today) const
{
    TQVOptionsValues v;
    const QStringList years = SchuljahrListe(today);
    // Any Halbjahr other than 1 is shown as 2.
    if (const TQVSchule *s = SchoolData) {
        v.Schuljahr = offered(s->Schuljahr, years);
        v.Halbjahr = s->Halbjahr == 1 ? 1 : 2;
        v.Schulformen = s->schulformen;
        v.Bundesland = s->bundesland;
        for (QString TQVSchule::*field : kSchuldatenFelder)
            v.Schuldaten << s->*field;
        v.Schuldaten << QString::number(s->StufeVon) << QString::number(s->StufeBis) << s->Gruppenbezeichnung;
        v.BriefkopfZ1 = s->BriefkopfZ1;
        v.BriefkopfZ2 = s->BriefkopfZ2;
        v.BriefkopfZ3 = s->BriefkopfZ3;
        v.BriefPostanschrift = s->BriefPostanschrift;
        v.BriefAdresszeile = s->BriefAdresszeile;
        v.BriefUnterschrift = s->BriefUnterschrift;
    } else {
        // With no school record the grid still gets one empty string per row, so it keeps all 17
        // rows.
        for (int i = 0; i < SchuldatenZeilen().size(); ++i)
            v.Schuldaten << QString();
    }
    // Without lending parameters these fields keep the defaults of TQVOptionsValues.
    if (const TQVKornalis *k = LendingParams) {
        v.Schulkennung = ClampSchulkennung(k->KennungSchule);
        v.BezeichnungLeihpreis = k->BezeichnungLeihpreis;
        v.LMASchuljahr = offered(k->LMASchuljahr, years);
        v.LMABeginn = shownDate(k->LMABeginn);
        v.LMAEnde = shownDate(k->LMAEnde);
        v.LMAAnmeldetermin = shownDate(k->LMAAnmeldetermin);
        v.LMAZahlungstermin = shownDate(k->LMAZahlungstermin);
        v.LMARueckgabetermin = shownDate(k->LMARueckgabetermin);
        v.EntgeltfaktorE = k->EntgeltfaktorE;
        v.EntgeltfaktorM = k->EntgeltfaktorM;
        v.Abschreibungssatz = k->Abschreibungssatz;
        v.MaxAusleihen = k->MaxAusleihen;
        v.LMAErsatzZahlungsziel = k->LMAErsatzZahlungsziel;
        v.LMKontoInhaber = k->LMKontoInhaber;
        v.LMKontoBank = k->LMKontoBank;
        v.LMKontoIBAN = k->LMKontoIBAN;
        v.LMKontoBIC = k->LMKontoBIC;
        v.LMAEntgeltverwaltungAUS = k->LMAEntgeltverwaltungAUS;
        v.LMKontoAUS = k->LMKontoAUS;
        v.LMVorbestellungenAUS = k->LMVorbestellungenAUS;
        v.KontoCheck = k->KontoCheck;
        v.ScannerDirektBuchen = k->ScannerDirektBuchen;
        v.LMBemerkungImLeihschein = k->LMBemerkungImLeihschein;
        v.LMAusleihdatumImLeihschein = k->LMAusleihdatumImLeihschein;
        v.MJTIDAlleStufen = k->MJTIDAlleStufen;
    }
    // The password field starts empty: the stored form is a hash, and an empty field keeps it.
    return v;
}

// Only changes memory; nothing is stored here. Rows are read with value(), so a short Schuldaten
// list gives empty strings and Stufe values of 1.
void TQVOptionsRules::Apply(const TQVOptionsValues &v) const
{
    if (TQVSchule *s = SchoolData) {
        s->Schuljahr = v.Schuljahr;
        s->Halbjahr = v.Halbjahr == 1 ? 1 : 2;
        s->schulformen = v.Schulformen;
        s->bundesland = v.Bundesland;
        int row = 0;
        for (QString TQVSchule::*field : kSchuldatenFelder)
            s->*field = v.Schuldaten.value(row++);
        s->StufeVon = StufeWert(v.Schuldaten.value(ZeileStufeVon));
        s->StufeBis = StufeWert(v.Schuldaten.value(ZeileStufeBis));
        s->Gruppenbezeichnung = v.Schuldaten.value(ZeileGruppe);
        s->BriefkopfZ1 = v.BriefkopfZ1;
        s->BriefkopfZ2 = v.BriefkopfZ2;
        s->BriefkopfZ3 = v.BriefkopfZ3;
        s->BriefPostanschrift = v.BriefPostanschrift;
        s->BriefAdresszeile = v.BriefAdresszeile;
        s->BriefUnterschrift = v.BriefUnterschrift;
    }
    // The letter lines are stored with the program's database settings.
    TQVProgDataDB &letter = ProgDataDB();
    letter.BriefkopfZ1 = v.BriefkopfZ1;
    letter.BriefkopfZ2 = v.BriefkopfZ2;
    letter.BriefkopfZ3 = v.BriefkopfZ3;
    letter.BriefPostanschrift = v.BriefPostanschrift;
    letter.BriefAdresszeile = v.BriefAdresszeile;
    if (TQVKornalis *k = LendingParams) {
        k->KennungSchule = ClampSchulkennung(v.Schulkennung);
        k->BezeichnungLeihpreis = v.BezeichnungLeihpreis;
        k->LMASchuljahr = v.LMASchuljahr;
        k->LMABeginn = v.LMABeginn;
        k->LMAEnde = v.LMAEnde;
        k->LMAAnmeldetermin = v.LMAAnmeldetermin;
        k->LMAZahlungstermin = v.LMAZahlungstermin;
        k->LMARueckgabetermin = v.LMARueckgabetermin;
        k->EntgeltfaktorE = v.EntgeltfaktorE;
        k->EntgeltfaktorM = v.EntgeltfaktorM;
        k->Abschreibungssatz = v.Abschreibungssatz;
        k->MaxAusleihen = v.MaxAusleihen;
        k->LMAErsatzZahlungsziel = v.LMAErsatzZahlungsziel;
        k->LMKontoInhaber = v.LMKontoInhaber;
        k->LMKontoBank = v.LMKontoBank;
        k->LMKontoIBAN = v.LMKontoIBAN;
        k->LMKontoBIC = v.LMKontoBIC;
        k->LMAEntgeltverwaltungAUS = v.LMAEntgeltverwaltungAUS;
        k->LMKontoAUS = v.LMKontoAUS;
        k->LMVorbestellungenAUS = v.LMVorbestellungenAUS;
        k->KontoCheck = v.KontoCheck;
        k->ScannerDirektBuchen = v.ScannerDirektBuchen;
        // One checkbox drives both the direct booking flag and BarcodescannerVerwenden.
        k->BarcodescannerVerwenden = v.ScannerDirektBuchen;
        k->LMBemerkungImLeihschein = v.LMBemerkungImLeihschein;
        k->LMAusleihdatumImLeihschein = v.LMAusleihdatumImLeihschein;
        k->MJTIDAlleStufen = v.MJTIDAlleStufen;
    }
    if (ProgEnv) {
        // A typed password is stored as its hash. An empty field clears the password only when
        // PWAdminLeeren is set, and otherwise leaves the old hash in place.
        if (!v.PWAdmin.isEmpty())
            ProgEnv->SetPWAdmin(TQVProg::HashPassword(v.PWAdmin));
        else if (v.PWAdminLeeren)
            ProgEnv->SetPWAdmin(QString());
    }
}

bool TQVOptionsRules::Save(const TQVOptionsValues &v, QString *error) const
{
    // Apply replaces the password in memory before anything is stored, so the old value is kept to
    // put back after a failure.
    const QString oldPassword = ProgEnv ? ProgEnv->PWAdmin : QString();
    try {
        // Taken before Apply, so with no open school the records in memory are not touched at all.
        FbConnection &db = schoolConnection();
        Apply(v);
        // The remarks belong to the same save: all of it is stored, or nothing.
        FbTransaction tx(db);
        // Remarks longer than MaxBemerkung are cut to that length rather than refused.
        OptionsStore->WriteDBString(kSchule, kBemerkung, v.Bemerkungen.left(MaxBemerkung));
        SaveSchuldaten();
        SaveProgDataDB();
        // Commit is the last step: a throw from any write before it skips the commit, returns
        // false and hands the message to the caller through error.
        tx.commit();
        return true;
    } catch (const FbError &e) {
        if (error)
            *error = e.message();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    // The password in memory stays the one that is stored.
    if (ProgEnv)
        ProgEnv->SetPWAdmin(oldPassword);
    return false;
}

// Resets only these fields; school data, letter lines, dates and bank details keep whatever the
// dialog shows. Setting PWAdminLeeren means a later save clears the administrator password.
void TQVOptionsRules::Standardwerte(TQVOptionsValues &v)
{
    v.PWAdmin.clear();
    v.PWAdminLeeren = true;
    v.EntgeltfaktorE = 33;
    v.EntgeltfaktorM = 40;
    v.Abschreibungssatz = 25;
    v.MaxAusleihen = 3;
    v.LMAErsatzZahlungsziel = 14;
    v.ScannerDirektBuchen = true;
    v.LMAEntgeltverwaltungAUS = false;
    v.LMVorbestellungenAUS = false;
    v.LMKontoAUS = false;
    v.MJTIDAlleStufen = false;
    v.BezeichnungLeihpreis = QStringLiteral("Ausleihentgelt");
    v.LMAusleihdatumImLeihschein = true;
}

qint64 TQVOptionsRules::Zaehlerstand()
{
    // Reads the identity without a transaction and throws FbError when no school is open.
    return schoolConnection().identityValue(kBestand);
}

qint64 TQVOptionsRules::HoechsteLMNr()
{
    // COALESCE makes an empty Bestand table give 0 instead of null.
    return schoolConnection().selectValue(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Bestand")).toLongLong();
}

// Refused means a rule stopped the change and error explains which one; Failed means the database
// threw. The upper limit is checked before any query runs.
TQVOptionsRules::CounterResult TQVOptionsRules::SetZaehlerstand(qint64 value, QString *error)
{
    try {
        FbConnection &db = schoolConnection();
        if (value > MaxZaehlerstand) {
            if (error)
                *error = QStringLiteral("Der Zählerstand darf höchstens %1 sein, denn die höchste mögliche "
                                        "LM-Nr. ist %2.")
                             .arg(MaxZaehlerstand)
                             .arg(MaxZaehlerstand + 1);
            return CounterResult::Refused;
        }
        const qint64 highest = HoechsteLMNr();
        // A value equal to the highest number is allowed: with highest 500, a value of 499 is
        // refused and 500 is set.
        if (value < highest) {
            if (error)
                *error = QStringLiteral("Die LM-Nr. %1 ist bereits vergeben. Der Zählerstand darf nicht kleiner "
                                        "sein als die höchste vergebene LM-Nr., denn LM-Nummern dürfen "
                                        "<b>niemals</b> doppelt vergeben werden.")
                             .arg(highest);
            return CounterResult::Refused;
        }
        db.setIdentityValue(kBestand, value);
        return CounterResult::Changed;
    } catch (const FbError &e) {
        if (error)
            *error = e.message();
    }
    return CounterResult::Failed;
}

QString TQVOptionsRules::InfoDatenbank()
{
    return ProgEnv ? ProgEnv->FAFileName : QString();
}

QString TQVOptionsRules::InfoOrt()
{
    // On a network connection the location is "server : port"; otherwise it is the data directory
    // with native separators.
    if (dmData && dmData->State().network)
        return DBServerLogin.Server + QStringLiteral(" : ") + QString::number(DBServerLogin.Port);
    return ProgEnv ? QDir::toNativeSeparators(ProgEnv->DataDir()) : QString();
}

QString TQVOptionsRules::InfoFormulare()
{
    return ProgEnv ? QDir::toNativeSeparators(ProgEnv->TemplateDir()) : QString();
}

QList<TQVOptionsCount> TQVOptionsRules::InfoCounts()
{
    // Each count runs its own query on the open connection, so the numbers can come from different
    // moments, and a closed school throws before any of them runs.
    FbConnection &db = schoolConnection();
    const auto count = [&db](const QString &sql, const QVariantMap &params = {}) {
        return db.selectValue(sql, params).toLongLong();
    };
    // Loans and returns share this query and differ only in the Vorgang parameter, "A" or "R".
    const QString ausleihen = QStringLiteral("SELECT COUNT(ID) FROM Ausleihe WHERE Vorgang=:Vorgang");
    return {
        {QStringLiteral("Schüler"), count(QStringLiteral("SELECT COUNT(ID) FROM Benutzer"))},
        {QStringLiteral("Lernmitteltitel"), count(QStringLiteral("SELECT COUNT(ID) FROM Titel"))},
        {QStringLiteral("Lernmittelexemplare"), count(QStringLiteral("SELECT COUNT(ID) FROM Bestand"))},
        {QStringLiteral("Lieferanten"), count(QStringLiteral("SELECT COUNT(ID) FROM Lieferanten"))},
        {QStringLiteral("Verlage"), count(QStringLiteral("SELECT COUNT(ID) FROM Verlage"))},
        {QStringLiteral("Buchungen"), count(QStringLiteral("SELECT COUNT(ID) FROM Konto"))},
        {QStringLiteral("Ausleihen"), count(ausleihen, {{QStringLiteral("Vorgang"), QStringLiteral("A")}})},
        {QStringLiteral("Rückgaben"), count(ausleihen, {{QStringLiteral("Vorgang"), QStringLiteral("R")}})},
    };
}
