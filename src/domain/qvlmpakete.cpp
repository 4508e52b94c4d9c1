/*
 * Reads and rebuilds the lending packages and loads single copies, all through statements on the
 * work connection. The reading routines return a package's titles, prices and fee: standard
 * packages take these from the title catalogue, the school's own packages from the stored TIDS
 * list and LPreis. Money passes into and out of the database as scaled integers through moneyOf
 * and moneyParam. The changing routines run in transactions: FillLMPDatenStufe rewrites one
 * standard package's LMP row, and LoadFromFile replaces all LMP rows from the old package file.
 * LoadFromFile then calls FillLMPDaten, which derives LMP_TID from every package's TIDS; the price
 * sums over LMP_TID reflect TIDS only as of the last such rebuild.
 */
#include "domain/qvlmpakete.h"

#include "domain/prompts.h"

#include "base/lendingtexts.h"
#include "base/lendingvalues.h"
#include "base/packagefile.h"
#include "base/qvfile.h"
#include "base/version.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QFileInfo>

using kx::db::FbConnection;
using kx::db::FbDecimal;
using kx::db::FbError;
using kx::db::FbQuery;
using kx::db::FbTransaction;
using kx::db::FbValue;

TQVLernmittelexemplar *CurrentCopy = nullptr;
TQVLMPakete *PackageList = nullptr;

namespace {

// Reads a numeric column as an integer scaled by Money::Decimals, so the price keeps its exact
// decimal digits instead of passing through a double.
Money moneyOf(const FbValue &v)
{
    return Money::fromRaw(v.asScaled(Money::Decimals));
}

// The counterpart of moneyOf: it binds the raw scaled value with the same number of decimals, so a
// value that is written and read back is unchanged.
QVariant moneyParam(Money m)
{
    return QVariant::fromValue(FbDecimal(m.raw(), Money::Decimals));
}

// Texts stored in the binary BLOB columns of LMP are UTF-8 bytes.
QVariant blobText(const QString &text)
{
    // An empty text becomes a null parameter, so the column holds NULL rather than an empty BLOB.
    return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
}

// Consumes the query from its current row to the end and joins the first column: rows with IDs 3,
// 8 and 12 give "3,8,12", and no rows give an empty string.
QString joinIDs(FbQuery &q)
{
    QStringList ids;
    for (; !q.eof(); q.next())
        ids.append(q.field(0).asString());
    return ids.join(u',');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Copy

TQVLernmittelexemplar::TQVLernmittelexemplar() = default;

// Assigning a fresh object resets every field to its initializer, so both IDs go back to -1 and
// the dates become null.
void TQVLernmittelexemplar::Clear()
{
    *this = TQVLernmittelexemplar();
}

bool TQVLernmittelexemplar::LoadData(int aID)
{
    // Because the object is cleared first, every false return below leaves an empty copy rather
    // than the one loaded before.
    Clear();
    // The inner join drops a copy whose title row is missing, so such a copy is reported as not
    // found.
    FbQuery q(
        WorkConnection(),
        QStringLiteral("SELECT b.ID AS LMNr, t.ID AS TID, t.Titel, t.Untertitel, t.Reihe, t.Systematikgruppe,"
                       " b.SNR1, b.SNR2, t.Kaufpreis, t.Verleihpreis, b.Ausleihdatum, b.GRDatum,"
                       " b.Bemerkung AS BMExemplar, t.Bemerkung AS BMTitel"
                       " FROM Bestand b JOIN Titel t ON (b.TitelID = t.ID) WHERE b.ID = :ID"));
    q.setParam(QStringLiteral("ID"), aID);
    q.open();
    if (q.isEmpty())
        return false;
    LernmittelNr = q.field(QStringLiteral("LMNr")).asInt();
    TID = q.field(QStringLiteral("TID")).asInt();
    Titel = q.field(QStringLiteral("Titel")).asString();
    Untertitel = q.field(QStringLiteral("Untertitel")).asString();
    Reihe = q.field(QStringLiteral("Reihe")).asString();
    Systematik = q.field(QStringLiteral("Systematikgruppe")).asString();
    SerienNr = q.field(QStringLiteral("SNR1")).asString();
    ZusatzNr = q.field(QStringLiteral("SNR2")).asString();
    Kaufpreis = moneyOf(q.field(QStringLiteral("Kaufpreis")));
    Leihpreis = moneyOf(q.field(QStringLiteral("Verleihpreis")));
    Ausleihdatum = q.field(QStringLiteral("Ausleihdatum")).asDate();
    Rueckgabedatum = q.field(QStringLiteral("GRDatum")).asDate();
    BemerkungExemplar = q.field(QStringLiteral("BMExemplar")).asString();
    BemerkungTitel = q.field(QStringLiteral("BMTitel")).asString();
    // Bemerkung joins both remarks into one text, built by ExemplarBemerkungText from the title
    // remark and the copy remark.
    Bemerkung = ExemplarBemerkungText(BemerkungTitel, BemerkungExemplar);
    return true;
}

QString TQVLernmittelexemplar::GetBenutzerName(int aID)
{
    // Joining on BenutzerID yields no row when the copy has no borrower, so an unlent or unknown
    // copy gives an empty string.
    FbQuery q(WorkConnection(), QStringLiteral("SELECT b.BenutzerID AS PID, p.Name, p.Vorname, p.Klasse"
                                               " FROM Bestand b JOIN Benutzer p ON (b.BenutzerID = p.ID)"
                                               " WHERE b.ID = :ID"));
    q.setParam(QStringLiteral("ID"), aID);
    q.open();
    if (q.isEmpty())
        return QString();
    // The columns are passed by position: 1 the name, 2 the first name, 3 the class, and 0, the
    // borrower's ID, last.
    return BenutzerNameText(q.field(1).asString(), q.field(2).asString(), q.field(3).asString(),
                            q.field(0).asInt());
}

// ---------------------------------------------------------------------------------------------
// Packages: reading

TQVLMPakete::TQVLMPakete() : Signatur(QString::fromUtf16(kLegacyPackageSignature)) {}

void TQVLMPakete::report(const QString &message) const
{
    // Every package routine reports through this one message box; the routine itself then returns
    // false.
    Prompts().Box(message);
}

QString TQVLMPakete::UeberlaufText(int nr, int length)
{
    // nr is a package number, or a grade when FillLMPDatenStufe calls it; length is the character
    // count of the rejected list.
    return QStringLiteral("Die Titelliste des Lernmittelpakets %1 ist zu lang (%2 Zeichen, höchstens %3). "
                          "Das Lernmittelpaket bleibt unverändert.")
        .arg(nr)
        .arg(length)
        .arg(kMaxTIDsLength);
}

int TQVLMPakete::GetAnzahlPakete()
{
    // selectValue errors are not caught here; they reach the caller.
    return WorkConnection().selectValue(QStringLiteral("SELECT COUNT(*) FROM LMP")).toInt();
}

QString TQVLMPakete::GetKurzbezeichnung(int aNr)
{
    return WorkConnection()
        .selectValue(QStringLiteral("SELECT KZ FROM LMP WHERE NR = :NR"), {{QStringLiteral("NR"), aNr}})
        .toString();
}

Money TQVLMPakete::GetKPreis(int aNr)
{
    // The single value is wrapped in FbValue so that it goes through the same scaled conversion as
    // a query field.
    return moneyOf(FbValue(WorkConnection().selectValue(
        QStringLiteral("SELECT KPreis FROM LMP WHERE NR = :NR"), {{QStringLiteral("NR"), aNr}})));
}

Money TQVLMPakete::GetLPreis(int aNr)
{
    return moneyOf(FbValue(WorkConnection().selectValue(
        QStringLiteral("SELECT LPreis FROM LMP WHERE NR = :NR"), {{QStringLiteral("NR"), aNr}})));
}

QString TQVLMPakete::GetTIDs(int aNr)
{
    return WorkConnection()
        .selectValue(QStringLiteral("SELECT TIDS FROM LMP WHERE NR = :NR"), {{QStringLiteral("NR"), aNr}})
        .toString();
}

bool TQVLMPakete::ISTitelInPaket(int aTitel, int aPaket)
{
    try {
        // A statement error is swallowed, so the caller cannot tell a failed read from a title
        // that is not in the package.
        return ISTitelInTIDs(GetTIDs(aPaket), aTitel);
    } catch (const FbError &) {
        return false;
    }
}

Money TQVLMPakete::CalcLMPaketGesamtKPreis(int aLMPaket)
{
    // The sum reads LMP_TID, not TIDS, so it shows the package as it stood at the last
    // FillLMPDaten rebuild.
    return moneyOf(FbValue(WorkConnection().selectValue(
        QStringLiteral("SELECT SUM(t.Kaufpreis) AS KPreis FROM LMP_TID l JOIN Titel t ON (l.TID = t.ID)"
                       " WHERE l.LMPaket = :LMPaket"),
        {{QStringLiteral("LMPaket"), aLMPaket}})));
}

Money TQVLMPakete::CalcLMPaketGesamtLPreis(int aLMPaket)
{
    return moneyOf(FbValue(WorkConnection().selectValue(
        QStringLiteral("SELECT SUM(t.Verleihpreis) AS LPreis FROM LMP_TID l JOIN Titel t ON (l.TID = t.ID)"
                       " WHERE l.LMPaket = :LMPaket"),
        {{QStringLiteral("LMPaket"), aLMPaket}})));
}

QString TQVLMPakete::gradeCondition(int grade, QVariantMap &params) const
{
    // The parameter is added to the caller's map, so the returned condition and that map must be
    // used together.
    params.insert(QStringLiteral("Stufe"), grade);
    // With MJTIDAlleStufen a title counts for every grade in its range, so grade 7 matches a title
    // running from 5 to 9; otherwise only titles whose range starts at 7 match. Without a
    // LendingParams object the narrow form is used.
    if (LendingParams && LendingParams->MJTIDAlleStufen)
        return QStringLiteral("Jahrgang_Von <= :Stufe AND Jahrgang_Bis >= :Stufe");
    return QStringLiteral("Jahrgang_Von = :Stufe");
}

Money TQVLMPakete::CalcLMPaketEntgelt(int aLMPaket)
{
    // For standard packages the package number is the grade, so it is passed to gradeCondition
    // unchanged.
    switch (LMPaketArtOf(aLMPaket)) {
    case LMPaketArt::Kein:
        return Money();
    case LMPaketArt::Eigen:
        return GetLPreis(aLMPaket);
    case LMPaketArt::Standard:
        break;
    }
    // Only titles with Beschaffungsart "A" add to the fee.
    QVariantMap params{{QStringLiteral("BArt"), QStringLiteral("A")}};
    const QString where = gradeCondition(aLMPaket, params);
    return moneyOf(FbValue(
        WorkConnection().selectValue(QStringLiteral("SELECT SUM(Verleihpreis) AS Entgelt FROM Titel WHERE ") +
                                         where + QStringLiteral(" AND Beschaffungsart = :BArt"),
                                     params)));
}

Money TQVLMPakete::GetLMPaketEntgelt(int aLMPaket, int aZahlbetrag)
{
    // The fee comes from the stored LPreis for every kind of package, standard ones included; for
    // those, FillLMPDatenStufe wrote LPreis from CalcLMPaketEntgelt.
    FbQuery q(WorkConnection(), QStringLiteral("SELECT LPreis FROM LMP WHERE NR = :NR"));
    q.setParam(QStringLiteral("NR"), aLMPaket);
    q.open();
    if (q.isEmpty())
        return Money();
    // ApplyZahlbetrag scales the stored fee by the payment percentage.
    return ApplyZahlbetrag(moneyOf(q.field(0)), aZahlbetrag);
}

QString TQVLMPakete::GetTIDsStufe(int aJahrgangsstufe)
{
    QVariantMap params;
    const QString where = gradeCondition(aJahrgangsstufe, params);
    // The condition text is built first because gradeCondition also fills the parameters that are
    // bound before the open.
    FbQuery q(WorkConnection(),
              QStringLiteral("SELECT ID FROM Titel WHERE ") + where + QStringLiteral(" ORDER BY ID"));
    q.setParams(params);
    q.open();
    return joinIDs(q);
}

QString TQVLMPakete::GetTIDsLMPaket(int aLMPaket)
{
    // Standard packages take their titles from the catalogue, so their stored TIDS is not read
    // here.
    switch (LMPaketArtOf(aLMPaket)) {
    case LMPaketArt::Kein:
        return QString();
    case LMPaketArt::Standard:
        return GetTIDsStufe(aLMPaket);
    case LMPaketArt::Eigen:
        break;
    }
    return GetTIDs(aLMPaket);
}

QString TQVLMPakete::GetLMTitelDatenStr(int aLMTitelID, int aZahlbetrag)
{
    FbQuery q(WorkConnection(),
              QStringLiteral("SELECT ID, Wahltitel, Beschaffungsart, Systematikgruppe, Titel,"
                             " Bestellnummer, Kaufpreis, Verleihpreis FROM Titel WHERE ID = :TID"));
    q.setParam(QStringLiteral("TID"), aLMTitelID);
    q.open();
    if (q.isEmpty())
        return QString();
    LMTitelDaten t;
    t.id = q.field(0).asInt();
    // Wahltitel is kept as the raw variant, so a NULL stays distinct from a false or zero value.
    t.wahltitel = q.field(1).variant();
    t.beschaffungsart = q.field(2).asString();
    t.systematikgruppe = q.field(3).asString();
    t.titel = q.field(4).asString();
    t.bestellnummer = q.field(5).asString();
    t.kaufpreis = moneyOf(q.field(6));
    t.verleihpreis = moneyOf(q.field(7));
    return LMTitelDatenStr(t, aZahlbetrag);
}

bool TQVLMPakete::GetLMTitelDatenList(int aLMPaket, QStringList &aList, int aZahlbetrag)
{
    // The list is emptied first, and again on an error, so the caller never receives a partial
    // list.
    aList.clear();
    try {
        const QString tids = GetTIDsLMPaket(aLMPaket);
        if (tids.isEmpty())
            return false;
        kx::db::FbStatementReuse reuse(WorkConnection()); // one title read per package title
        // An ID without a title row yields an empty line and is skipped.
        for (int id : PlainTIDs(tids)) {
            const QString line = GetLMTitelDatenStr(id, aZahlbetrag);
            if (!line.isEmpty())
                aList.append(line);
        }
        // Sorting happens after all lines are built, so the output order does not depend on the
        // order of the IDs in TIDS.
        SortLMTitelDatenList(aList);
        return true;
    } catch (const FbError &) {
        aList.clear();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Packages: changing

bool TQVLMPakete::FillLMPDaten()
{
    struct Paket
    {
        int nr;
        QString tids;
    };
    QList<Paket> pakete;
    // All packages are read into memory before LMP_TID is touched, so a failed read returns before
    // anything is deleted.
    FbConnection *db = WorkConnectionOrNull();
    try {
        // A missing connection is raised as an FbError so that it takes the same message path as a
        // failing statement.
        if (!db)
            throw FbError(kx::db::FbErrorKind::NotConnected, QString());
        FbQuery q(*db, QStringLiteral("SELECT NR, TIDS FROM LMP ORDER BY NR"));
        q.open();
        for (; !q.eof(); q.next())
            pakete.append({q.field(0).asInt(), q.field(1).asString()});
    } catch (const FbError &) {
        report(QStringLiteral("Fehler bei Auswahl der Lernmittelpakete"));
        return false;
    }
    try {
        FbTransaction tx(*db);
        // The whole table is cleared and rebuilt, so a package that is no longer in LMP also loses
        // its rows here.
        db->execute(QStringLiteral("DELETE FROM LMP_TID"));
        FbQuery ins(*db,
                    QStringLiteral("INSERT INTO LMP_TID (LMPaket, TID, MV) VALUES (:LMPaket, :TID, :MV)"));
        for (const Paket &p : pakete) {
            // APaketNr keeps the package being inserted, so after a failure it names the package
            // that was in progress.
            APaketNr = p.nr;
            for (const LMPaketTitel &t : ParseTIDs(p.tids)) {
                ins.setParam(QStringLiteral("LMPaket"), p.nr);
                ins.setParam(QStringLiteral("TID"), t.tid);
                // MV is true for an entry that ParseTIDs marks and NULL otherwise; it is never
                // false.
                ins.setParam(QStringLiteral("MV"), t.mv ? QVariant(true) : QVariant());
                ins.exec();
            }
        }
        // Any exception before the commit unwinds tx, and nothing of the rebuild is kept.
        tx.commit();
    } catch (const FbError &) {
        report(QStringLiteral("Datenbankfehler LMPDaten 458"));
        return false;
    }
    return true;
}

bool TQVLMPakete::FillLMPDatenStufe(int AStufe)
{
    FbConnection *db = WorkConnectionOrNull();
    QString tids;
    Money kpreis;
    try {
        if (!db)
            throw FbError(kx::db::FbErrorKind::NotConnected, QString());
        // Titles are chosen by their first grade only, whatever MJTIDAlleStufen says, while LPreis
        // below comes from CalcLMPaketEntgelt, which follows that switch.
        FbQuery q(*db, QStringLiteral("SELECT ID AS TID FROM Titel WHERE Jahrgang_Von = :Stufe ORDER BY ID"));
        q.setParam(QStringLiteral("Stufe"), AStufe);
        q.open();
        tids = joinIDs(q);
        kpreis = moneyOf(FbValue(
            db->selectValue(QStringLiteral("SELECT SUM(Kaufpreis) FROM Titel WHERE Jahrgang_Von = :Stufe"),
                            {{QStringLiteral("Stufe"), AStufe}})));
    } catch (const FbError &) {
        report(QStringLiteral("Fehler bei Auswahl der Lernmitteltitel Stufe ") + QString::number(AStufe));
        return false;
    }
    // A grade without titles returns before the transaction starts and leaves the existing package
    // row as it is.
    if (tids.isEmpty())
        return false;
    // The length is checked before the delete, so an overlong list leaves the old row in place.
    if (!TIDsFit(tids)) {
        report(UeberlaufText(AStufe, int(tids.size())));
        return false;
    }
    try {
        // The fee is computed inside the try, so a failure here is reported like a failing
        // statement.
        const Money lpreis = CalcLMPaketEntgelt(AStufe);
        FbTransaction tx(*db);
        // Deleting and then inserting in one transaction replaces the row; KZ is always NULL for a
        // standard package.
        db->execute(QStringLiteral("DELETE FROM LMP WHERE NR = :Stufe"), {{QStringLiteral("Stufe"), AStufe}});
        db->execute(QStringLiteral("INSERT INTO LMP (NR, TIDS, KZ, KPreis, LPreis, Bemerkung, Stufe)"
                                   " VALUES (:NR, :TIDS, NULL, :KPreis, :LPreis, :Bemerkung, :Stufe)"),
                    {{QStringLiteral("NR"), AStufe},
                     {QStringLiteral("TIDS"), tids},
                     {QStringLiteral("KPreis"), moneyParam(kpreis)},
                     {QStringLiteral("LPreis"), moneyParam(lpreis)},
                     {QStringLiteral("Bemerkung"), blobText(StandardPaketBemerkung(AStufe))},
                     {QStringLiteral("Stufe"), AStufe}});
        tx.commit();
    } catch (const FbError &e) {
        report(QStringLiteral("Datenbankfehler LMP 558: ") + e.message());
        return false;
    }
    return true;
}

bool TQVLMPakete::AddPaket(int aNr, const QString &aKZ, const QString &aTIDs, Money aLPreis)
{
    try {
        // Only NR, KZ, TIDS and LPreis are set; KPreis, Bemerkung and Stufe are not given.
        WorkConnection().execute(
            QStringLiteral("INSERT INTO LMP (NR, KZ, TIDS, LPreis) VALUES (:NR, :KZ, :TIDs, :LPreis)"),
            {{QStringLiteral("NR"), aNr},
             {QStringLiteral("KZ"), aKZ},
             {QStringLiteral("TIDs"), aTIDs},
             {QStringLiteral("LPreis"), moneyParam(aLPreis)}});
    } catch (const FbError &) {
        report(QStringLiteral("Fehler beim Einlesen des alten Lernmittelpakets ") + QString::number(aNr));
        return false;
    }
    return true;
}

QString TQVLMPakete::LegacyFilePath()
{
    // Without a program environment or a chosen database file the path is empty, and LoadFromFile
    // then returns false without a message.
    if (!ProgEnv || ProgEnv->FAFileName.isEmpty())
        return QString();
    // The path is the data folder, then the FAFileName folder, then the old package file's name.
    return JoinPath(JoinPath(ProgEnv->DataDir(), ProgEnv->FAFileName),
                    QString::fromUtf16(kLegacyPackageFileName));
}

bool TQVLMPakete::LoadFromFile()
{
    return LoadFromFile(LegacyFilePath());
}

bool TQVLMPakete::LoadFromFile(const QString &path)
{
    // A missing file is not an error: nothing is shown and false is returned.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const LegacyPackageFile file = ReadLegacyPackageFile(path);
    if (!file.ok()) {
        report(file.message());
        return false;
    }
    // Only the packages that the file marks for takeover are checked and inserted below.
    const QList<LegacyPackage> pakete = file.packagesToTakeOver();
    for (const LegacyPackage &p : pakete) {
        // Every list is checked before the table is touched, so one overlong list stops the whole
        // takeover.
        if (!TIDsFit(p.lernmittel)) {
            report(UeberlaufText(p.nr, int(p.lernmittel.size())));
            return false;
        }
    }

    FbConnection *db = WorkConnectionOrNull();
    if (!db) {
        report(QStringLiteral("Fehler beim Löschen der Lernmittelpakete"));
        return false;
    }
    {
        FbTransaction tx(*db);
        try {
            // All rows are deleted, standard packages included, before the file's packages are
            // inserted.
            db->execute(QStringLiteral("DELETE FROM LMP"));
        } catch (const FbError &) {
            report(QStringLiteral("Fehler beim Löschen der Lernmittelpakete"));
            return false;
        }
        for (const LegacyPackage &p : pakete) {
            if (!AddPaket(p.nr, p.kurzbezeichnung, p.lernmittel, p.entgelt))
                return false; // the transaction rolls the deletion back
        }
        try {
            tx.commit();
        } catch (const FbError &e) {
            report(QStringLiteral("Fehler beim Einlesen der alten Lernmittelpakete: ") + e.message());
            return false;
        }
    }
    // LMP_TID is rebuilt after the commit; FillLMPDaten shows its own message on failure, and the
    // takeover stays committed either way.
    FillLMPDaten();
    report(QStringLiteral("Lernmittelpakete wurden aus älterer Programmversion übernommen."));
    return true;
}
