/*
 * Turns one copy of a title into a record and back. Load reads a copy together with its title's
 * fields, either by copy number or by serial number, and History lists its lending entries. Save
 * and SaveRueckgabedatum write the sheet's typed inputs back, with textOrNull and dateOrNull
 * turning blank or unreadable inputs into NULL so that an emptied field clears its column. Save
 * runs its reads, the update and any title recount inside one transaction, committed after all of
 * them. TitleBlock, StatusText and Header only format a loaded record for display and use no
 * database.
 */
#include "catalog/copysheet.h"

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"
#include "base/qvdate.h"
#include "base/qvtext.h"

using kx::db::FbConnection;
using kx::db::FbQuery;
using kx::db::FbTransaction;

namespace {
// Trims first, so a text of only blanks becomes NULL too. For example, "  K12 " is stored as
// "K12".
QVariant textOrNull(const QString &t)
{
    const QString s = t.trimmed();
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Any text that TextToDate cannot read as a valid date, including an empty one, becomes NULL
// rather than an error, so a mistyped date clears the column.
QVariant dateOrNull(const QString &t)
{
    const QDate d = TextToDate(t.trimmed());
    return d.isValid() ? QVariant(d) : QVariant();
}
} // namespace

// A non-negative number wins and clears the serial, so Load searches by number. With number -1 the
// trimmed text becomes the serial and lmNr stays -1, which makes Load search SNR1/SNR2. For
// example, number 42 gives lmNr 42 and an empty serial.
void TQVExemplarDaten::ResolveSearch(const QString &text, int number, int *lmNr, QString *serial)
{
    *lmNr = number;
    if (number >= 0)
        serial->clear();
    else
        *serial = text.trimmed();
}

TQVExemplar TQVExemplarDaten::Load(FbConnection &db, int lmNr, const QString &serial)
{
    TQVExemplar e;
    const QString snr = serial.trimmed();
    // The default record returned here has found false, so callers blank the sheet.
    if (lmNr < 0 && snr.isEmpty())
        return e; // nothing to look for: never every copy without a serial number
    FbQuery q(db);
    q.setSql(QStringList{
        QStringLiteral("SELECT b.ID AS LMNr, b.TitelID, t.Systematikgruppe, t.Titel, t.VerlagID, t.Bestellnummer,"),
        QStringLiteral(" b.Auflage, t.Leihdauer, b.BenutzerID, b.Status, b.Zustand, b.Preis, t.Kaufpreis,"),
        QStringLiteral(" t.Verleihpreis, b.ANZ_Ausleihen, b.LieferantID, b.StandortID, b.Bemerkung, b.Zugangsdatum,"),
        QStringLiteral(" b.Abgangsdatum, b.Ausleihdatum, b.GRDatum, b.SNR1, b.SNR2, t.Bild"),
        QStringLiteral("FROM Bestand b JOIN Titel t ON b.TitelID = t.ID"),
        lmNr < 0 ? QStringLiteral("WHERE (b.SNR1 = :SNR) OR (b.SNR2 = :SNR) ORDER BY b.ID")
                 : QStringLiteral("WHERE (b.ID = :LernmittelNr)")});
    // The parameter bound must match the WHERE branch chosen above: SNR for the serial search,
    // LernmittelNr for the number search.
    if (lmNr < 0)
        q.setParam(QStringLiteral("SNR"), snr);
    else
        q.setParam(QStringLiteral("LernmittelNr"), lmNr);
    q.open();
    // No row leaves found false. When several copies share a serial, ORDER BY b.ID makes the
    // lowest copy number the one read.
    if (q.eof())
        return e;
    // Each column is looked up by its alias in the SELECT, so renaming an alias there needs the
    // same change here.
    auto f = [&q](const char *name) { return q.field(QString::fromLatin1(name)); };
    e.found = true;
    e.lmNr = f("LMNr").asInt();
    e.titelID = f("TitelID").asInt();
    e.systematik = f("Systematikgruppe").asString();
    e.titel = f("Titel").asString();
    e.verlag = f("VerlagID").asString();
    e.bestellnummer = f("Bestellnummer").asString();
    e.auflage = f("Auflage").asInt();
    e.leihdauer = f("Leihdauer").asInt();
    // A NULL borrower becomes -1, so callers can test benutzerID >= 1 for a borrowed copy instead
    // of checking for NULL.
    e.benutzerID = f("BenutzerID").isNull() ? -1 : f("BenutzerID").asInt();
    e.status = f("Status").asString();
    e.zustand = f("Zustand").asString();
    e.preis = f("Preis").asMoney();
    // Any copy price below one cent falls back to the title's Kaufpreis.
    if (e.preis < Money::fromCents(1))
        e.preis = f("Kaufpreis").asMoney();
    e.verleihpreis = f("Verleihpreis").asMoney();
    e.anzAusleihen = f("ANZ_Ausleihen").asInt();
    e.lieferant = f("LieferantID").asString();
    e.standort = f("StandortID").asString();
    e.bemerkung = f("Bemerkung").asString();
    e.zugang = f("Zugangsdatum").asDate();
    e.abgang = f("Abgangsdatum").asDate();
    e.ausleih = f("Ausleihdatum").asDate();
    e.grDatum = f("GRDatum").asDate();
    e.snr1 = f("SNR1").asString();
    e.snr2 = f("SNR2").asString();
    e.bild = f("Bild").asBytes();
    return e;
}

QList<TQVExemplarHistoryRow> TQVExemplarDaten::History(FbConnection &db, int lmNr)
{
    QList<TQVExemplarHistoryRow> rows;
    FbQuery q(db);
    q.setSql(QStringList{QStringLiteral("SELECT a.Datum, a.Vorgang, a.BenutzerID, s.Name, s.Vorname"),
                         QStringLiteral("FROM Ausleihe a"),
                         QStringLiteral("LEFT JOIN Benutzer s ON (a.BenutzerID = s.ID)"),
                         QStringLiteral("WHERE (a.ExemplarID = :LernmittelNr)"),
                         // rows without a pupil (returns) stay; rows of a deleted pupil go
                         QStringLiteral("AND (a.BenutzerID IS NULL OR s.ID IS NOT NULL)"),
                         QStringLiteral("ORDER BY a.Datum DESC, a.ID DESC")});
    q.setParam(QStringLiteral("LernmittelNr"), lmNr);
    q.open();
    // Walks the cursor to its end, building one row per lending entry in the query's newest-first
    // order.
    while (!q.eof()) {
        TQVExemplarHistoryRow r;
        r.datum = q.field(QStringLiteral("Datum")).asDate();
        r.vorgang = q.field(QStringLiteral("Vorgang")).asString();
        // A NULL BenutzerID becomes -1, which the sheet shows as an empty pupil column.
        r.benutzerID = q.field(QStringLiteral("BenutzerID")).isNull() ? -1 : q.field(QStringLiteral("BenutzerID")).asInt();
        const QString name = q.field(QStringLiteral("Name")).asString();
        const QString vorname = q.field(QStringLiteral("Vorname")).asString();
        // Without a first name only the surname is used, so no trailing comma appears. For
        // example, Name "Meier" and Vorname "Anna" give "Meier, Anna".
        r.name = vorname.isEmpty() ? name : name + QStringLiteral(", ") + vorname;
        rows << r;
        q.next();
    }
    return rows;
}

int TQVExemplarDaten::Save(FbConnection &db, int lmNr, const TQVExemplarInputs &in)
{
    bool ok = false;
    // ok is checked only for the edition: a non-numeric or non-positive Auflage is stored as NULL.
    // The lendings text has no such check, so a non-numeric entry is written as 0.
    const int auflage = in.auflage.trimmed().toInt(&ok);
    const int lendings = in.anzAusleihen.trimmed().toInt();
    const std::optional<Money> preis = Money::parse(in.preis);
    const QString status = in.status.trimmed();
    FbTransaction tx(db);
    // The old status and the title are read inside the transaction, before the update, so the
    // comparison below sees the value that is being replaced.
    const QVariant old = db.selectValue(QStringLiteral("SELECT Status FROM Bestand WHERE ID = :id"),
                                        {{QStringLiteral("id"), lmNr}});
    const int titel = db.selectValue(QStringLiteral("SELECT TitelID FROM Bestand WHERE ID = :id"),
                                     {{QStringLiteral("id"), lmNr}})
                          .toInt();
    // n is 0 when no copy has this number. GRDatum is written only when the new status is L; any
    // other status sets it to NULL.
    const qint64 n = db.execute(
        QStringLiteral("UPDATE Bestand SET LieferantID = :LieferantID, StandortID = :StandortID, SNR1 = :SNR1,"
                       " SNR2 = :SNR2, Bemerkung = :Bemerkung, Preis = :Preis, Auflage = :Auflage,"
                       " Zugangsdatum = :Zugangsdatum, Abgangsdatum = :Abgangsdatum, GRDatum = :GRDatum,"
                       " Status = :Status, Zustand = :Zustand, ANZ_Ausleihen = :AnzAusleihen"
                       " WHERE (ID = :LernmittelNr)"),
        {{QStringLiteral("LieferantID"), textOrNull(in.lieferant)},
         {QStringLiteral("StandortID"), textOrNull(in.standort)},
         {QStringLiteral("SNR1"), textOrNull(in.snr1)},
         {QStringLiteral("SNR2"), textOrNull(in.snr2)},
         {QStringLiteral("Bemerkung"), in.bemerkung.isEmpty() ? QVariant() : QVariant(in.bemerkung)},
         {QStringLiteral("Preis"), preis && preis->isPositive() ? QVariant::fromValue(*preis) : QVariant()},
         {QStringLiteral("Auflage"), ok && auflage > 0 ? QVariant(auflage) : QVariant()},
         {QStringLiteral("Zugangsdatum"), dateOrNull(in.zugang)},
         {QStringLiteral("Abgangsdatum"), dateOrNull(in.abgang)},
         {QStringLiteral("GRDatum"), status == QLatin1String("L") ? dateOrNull(in.grDatum) : QVariant()},
         {QStringLiteral("Status"), textOrNull(status)},
         {QStringLiteral("Zustand"), textOrNull(in.zustand)},
         {QStringLiteral("AnzAusleihen"), lendings},
         {QStringLiteral("LernmittelNr"), lmNr}});
    // a status changed by hand moves the copy in or out of the title's counters
    if (n > 0 && old.toString() != status)
        dmData->RecountTitles({titel});
    // The commit comes after the recount, so the copy's change and the title counters are
    // committed together.
    tx.commit();
    return int(n);
}

int TQVExemplarDaten::SaveRueckgabedatum(FbConnection &db, int lmNr, const QString &status, const QString &grDatum)
{
    // Only a lent copy may get a return date. For any other status nothing is written and 0 is
    // returned.
    if (status != QLatin1String("L"))
        return 0;
    return int(db.execute(QStringLiteral("UPDATE Bestand SET GRDatum = :GRDatum WHERE (ID = :LernmittelNr)"),
                          {{QStringLiteral("GRDatum"), dateOrNull(grDatum)}, {QStringLiteral("LernmittelNr"), lmNr}}));
}

QString TQVExemplarDaten::TitleBlock(const TQVExemplar &e)
{
    // The first line always holds the title ID and the Systematik group. Title, publisher and
    // order number follow, each on its own line, only when not empty.
    QString s = QStringLiteral("Titel: TID %1    %2").arg(e.titelID).arg(e.systematik);
    for (const QString &part : {e.titel, e.verlag, e.bestellnummer}) {
        if (!part.isEmpty())
            s += u'\n' + part;
    }
    return s;
}

QString TQVExemplarDaten::StatusText(const QString &status)
{
    if (status == QLatin1String("V"))
        return QStringLiteral("(verfügbar)");
    if (status == QLatin1String("L"))
        return QStringLiteral("(ausgeliehen)");
    if (status == QLatin1String("A"))
        return QStringLiteral("(ausgemustert)");
    // Any status other than V, L and A, including an empty one, is shown as unknown.
    return QStringLiteral("<unbekannt>");
}

QString TQVExemplarDaten::Header(const TQVExemplar &e)
{
    // Without a found copy only the bare label is shown, so no stale number or title ID stays
    // visible.
    if (!e.found)
        return QStringLiteral("Lernmittel-Nr.");
    return QStringLiteral("Lernmittel-Nr.  %1    [TID %2]").arg(e.lmNr).arg(e.titelID);
}
