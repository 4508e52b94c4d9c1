/*
 * Loads and saves the program-wide settings kept in the settings table of the school database
 * through the global OptionsStore: the administrator password, colours, the letterhead lines and
 * the own-form-header mark. ConnectProgDataDB hooks these steps into the data module. While
 * loading, a clear-text administrator password is replaced by its hash, old record versions are
 * collected and the file is marked; the hook then asks for a rewrite, and the rewrite removes the
 * mark from the new file. Loading also fills empty selection lists. The form templates are
 * installed into the template folder: a fresh folder gets the whole embedded archive, templates of
 * an older "Ausleihe" folder are copied into their own folders, and missing single templates are
 * written from the program's resources.
 */
#include "domain/progdatadb.h"

#include "domain/prompts.h"

#include "base/defaultlists.h"
#include "base/filewriter.h"
#include "base/qvfile.h"
#include "base/version.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <exception>
#include <optional>

namespace {

// Categories of the settings table: kDatei holds file-level entries such as the password and the
// cleanup mark, kProgramm the program's colours and form header, kBrief the letterhead.
const QString kDatei = QStringLiteral("DATEI");
const QString kProgramm = QStringLiteral("PROGRAMM");
const QString kBrief = QStringLiteral("BRIEF");

// Only a value with this prefix counts as a hash; any other non-empty PWAdmin is treated as a
// clear-text password.
bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QStringLiteral("pbkdf2-sha256$"));
}

// Reads the whole settings table in a transaction of its own: the engine removes on the way
// every old record version that no transaction needs any more (cooperative garbage
// collection). Nothing to do inside a caller's transaction, which still needs them.
void collectSettingsGarbage(TQVOptions &store)
{
    kx::db::FbConnection *c = store.Connection();
    if (!c || !c->isConnected() || c->currentTransaction())
        return;
    try {
        kx::db::FbTransaction tx(*c, kx::db::FbIsolation::ReadCommitted);
        // The count itself is thrown away: the pass over the rows is what lets the engine drop the
        // old versions.
        c->selectValue(QStringLiteral("SELECT COUNT(*) FROM EINSTELLUNGEN WHERE VS IS NOT NULL"));
        tx.commit();
    } catch (const kx::db::FbError &) {
        // the old versions go at a later reading
    }
}

// "DATEI" / "Bereinigen": the database file still holds bytes of a clear-text password in its
// free space and is to be written anew (see ConnectProgDataDB).
const QString kCleanupFlag = QStringLiteral("Bereinigen");

// An administrator password of an older program in clear text: from this opening on only its
// hash is stored, and the old record versions that still hold the clear text are cleaned up
// (garbage collection of the settings table). The engine does not wipe the space it frees, so
// the file is also marked to be written anew. Returns what is stored afterwards: the hash, or
// the clear text while it cannot be replaced (a read-only school, a failed write); then it is
// tried again at the next opening.
QString replaceLegacyAdminPassword(TQVOptions &store, const QString &clear)
{
    // With no environment or a read-only school nothing is written, and the clear text stays until
    // an opening that can write.
    if (!ProgEnv || ProgEnv->ReadOnly)
        return clear;
    // An empty hash is not stored, since it would erase the password.
    const QString hash = TQVProg::HashPassword(clear);
    if (hash.isEmpty())
        return clear;
    store.WriteDBString(kDatei, QStringLiteral("PWAdmin"), hash);
    // Only a hash that reads back unchanged counts as stored. Otherwise the clear text is kept and
    // no cleanup mark is set, so the next opening tries again.
    if (store.ReadDBString(kDatei, QStringLiteral("PWAdmin"), QString()) != hash)
        return clear;
    // Set during LoadProgDataDB, so the hook in ConnectProgDataDB, which reads the mark right
    // after loading, asks for the rewrite at this same opening.
    store.WriteDBBool(kDatei, kCleanupFlag, true);
    collectSettingsGarbage(store);
    return hash;
}

// Runs on the new file before it replaces the old one: the new file is clean.
void clearCleanupFlag(kx::db::FbConnection &db)
{
    // Without this delete the rewritten file would carry the mark over and ask for a rewrite again
    // at every opening.
    db.execute(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :k AND Name = :n"),
               {{QStringLiteral("k"), kDatei}, {QStringLiteral("n"), kCleanupFlag}});
}

} // namespace

TQVProgDataDB &ProgDataDB()
{
    // A function-local static, built at the first call: every caller shares this one set of
    // values.
    static TQVProgDataDB values;
    return values;
}

QStringList SeedSelectionLists()
{
    // Returns the categories that were filled here; with no open store it returns an empty list
    // and changes nothing.
    QStringList seeded;
    if (!OptionsStore || !OptionsStore->IsDBOpen())
        return seeded;
    // the same count and insert statements for every list
    std::optional<kx::db::FbStatementReuse> reuse;
    // While reuse lives, the count and insert statements repeated for each list stay prepared.
    // Without a connection the loop runs without it.
    if (kx::db::FbConnection *db = OptionsStore->Connection())
        reuse.emplace(*db);
    for (const DefaultListSeed &seed : DefaultListSeeds()) {
        // A category with at least one entry is left alone, so lists the users kept are never
        // overwritten; only a category with no entry at all gets the defaults.
        if (OptionsStore->CountEinstellungenKategorie(seed.kategorie) >= 1)
            continue;
        OptionsStore->AuswahldatenImportFromResTXT(seed.resource, seed.kategorie, 0);
        seeded.append(seed.kategorie);
    }
    return seeded;
}

QString StoredAdminPassword(TQVOptions &store)
{
    kx::db::FbConnection *db = store.Connection();
    // Without an open store this throws instead of returning an empty string, which would read as
    // "no password set".
    if (!db || !db->isConnected() || !store.IsDBOpen())
        throw kx::db::FbError(kx::db::FbErrorKind::NotConnected, QStringLiteral("Keine Datenbank geöffnet."));
    // A database without the settings table gives the same empty string as a missing entry.
    if (!db->tableExists(QStringLiteral("Einstellungen")))
        return QString();
    return store.ReadDBString(kDatei, QStringLiteral("PWAdmin"), QString());
}

void LoadProgDataDB()
{
    TQVProgDataDB &values = ProgDataDB();
    TQVOptions *store = OptionsStore;
    // Without a store every text reads as empty, and the numbers and marks below fall back to 0
    // and false.
    auto str = [&](const QString &k, const char *name) {
        return store ? store->ReadDBString(k, QLatin1String(name), QString()) : QString();
    };
    if (ProgEnv) {
        QString pw = str(kDatei, "PWAdmin");
        // An empty entry stays empty and a hash passes unchanged; only clear text goes through the
        // replacement, which may still return the clear text when it cannot write.
        if (!pw.isEmpty() && !isPasswordHash(pw) && store)
            pw = replaceLegacyAdminPassword(*store, pw);
        ProgEnv->SetPWAdmin(pw);
        ProgEnv->ProgFarbID = store ? store->ReadDBInteger(kProgramm, QStringLiteral("Farbmuster"), 0) : 0;
        ProgEnv->Farben = store ? store->ReadDBInteger(kProgramm, QStringLiteral("Farben"), 0) : 0;
    }
    values.BriefkopfZ1 = str(kBrief, "BriefkopfZ1");
    values.BriefkopfZ2 = str(kBrief, "BriefkopfZ2");
    values.BriefkopfZ3 = str(kBrief, "BriefkopfZ3");
    values.BriefAdresszeile = str(kBrief, "Adresszeile");
    values.BriefPostanschrift = str(kBrief, "Postanschrift");

    if (LendingParams) {
        // A failure of the lending parameters is shown to the user and the load goes on, so the
        // letterhead and later steps are still filled.
        try {
            LendingParams->LoadData();
        } catch (const kx::db::FbError &e) {
            Prompts().Box(kx::db::FbErrorUserText(e) + QStringLiteral("\n\n") + kx::db::FbErrorDetailText(e));
        } catch (const std::exception &e) {
            Prompts().Box(QString::fromLocal8Bit(e.what()));
        }
    }

    try {
        // Any exception from filling the lists is reduced to one message, and loading continues.
        SeedSelectionLists();
    } catch (...) {
        Prompts().Box(QStringLiteral("Fehler beim Laden der Auswahldaten"));
    }

    // The path is DataDir, then FAFileName, then Formularkopf.tbv; with no environment or no file
    // name it is empty.
    values.FormularkopfDatei =
        ProgEnv && !ProgEnv->FAFileName.isEmpty()
            ? JoinPath(JoinPath(ProgEnv->DataDir(), ProgEnv->FAFileName), QStringLiteral("Formularkopf.tbv"))
            : QString();
    values.EigenerFormularkopf =
        store ? store->ReadDBBool(kProgramm, QStringLiteral("EigenerFormularkopf"), false) : false;
    Prompts().WaitHide();
}

void SaveProgDataDB()
{
    TQVOptions *store = OptionsStore;
    // Without a store nothing is saved, the lending parameters included.
    if (!store)
        return;
    const TQVProgDataDB &values = ProgDataDB();
    if (ProgEnv) {
        QString pw = ProgEnv->PWAdmin;
        // A clear-text password still held in memory is hashed before it is written, and the hash
        // is also put back into ProgEnv, so the next save finds a hash and writes it as it is.
        if (!pw.isEmpty() && !isPasswordHash(pw)) {
            // an old clear-text entry: from now on only its hash is kept
            pw = TQVProg::HashPassword(pw);
            ProgEnv->SetPWAdmin(pw);
        }
        store->WriteDBString(kDatei, QStringLiteral("Programm"), ProgEnv->PName);
        store->WriteDBString(kDatei, QStringLiteral("Programmversion"), ProgEnv->PVersion);
        store->WriteDBString(kDatei, QStringLiteral("PWAdmin"), pw);
        // Only the day of the save is kept; the time is always midnight.
        store->WriteDBDateTime(kDatei, QStringLiteral("Datum"), QDateTime(QDate::currentDate(), QTime(0, 0)));
        store->WriteDBInteger(kProgramm, QStringLiteral("Farbmuster"), ProgEnv->ProgFarbID);
        store->WriteDBInteger(kProgramm, QStringLiteral("Farben"), ProgEnv->Farben);
    }
    store->WriteDBBool(kProgramm, QStringLiteral("EigenerFormularkopf"), values.EigenerFormularkopf);
    store->WriteDBString(kBrief, QStringLiteral("BriefkopfZ1"), values.BriefkopfZ1);
    store->WriteDBString(kBrief, QStringLiteral("BriefkopfZ2"), values.BriefkopfZ2);
    store->WriteDBString(kBrief, QStringLiteral("BriefkopfZ3"), values.BriefkopfZ3);
    store->WriteDBString(kBrief, QStringLiteral("Adresszeile"), values.BriefAdresszeile);
    store->WriteDBString(kBrief, QStringLiteral("Postanschrift"), values.BriefPostanschrift);
    // The lending parameters are saved last, after every program and letterhead value.
    if (LendingParams)
        LendingParams->SaveData();
}

void ConnectProgDataDB(TdmData &dm)
{
    // The captured dm must outlive the hooks, since they hold a reference to it. LoadProgDataDB
    // has to run first, because it may set the cleanup mark that is read next.
    dm.Hooks.LoadProgDataDB = [&dm]() {
        LoadProgDataDB();
        // a file that still holds an old clear-text password is written anew after the opening
        if (OptionsStore && OptionsStore->ReadDBBool(kDatei, kCleanupFlag, false))
            dm.RequestFileRewrite(&clearCleanupFlag);
    };
    // The lambda picks the overload without arguments, which a plain function name could not do.
    dm.Hooks.InstallFormTemplates = []() { return InstallFormTemplates(); };
    dm.Hooks.LoadAusleihdaten = [&dm]() {
        dm.SetAusleihJahre();
        // The lending days are set for the current calendar year.
        dm.SetAusleihtage(QDate::currentDate().year());
    };
}

// ---------------------------------------------------------------------------------------------
// Templates

QStringList FormTemplateFolders()
{
    // Every folder of the template archive. unpackArchive creates them all in a fresh template
    // folder, also folders whose templates the program does not carry.
    return {
        QStringLiteral("Briefe und Drucksachen"), QStringLiteral("Leihscheine"),
        QStringLiteral("Leihverträge"),           QStringLiteral("Lernmittel"),
        QStringLiteral("Lernmittelbestellung"),   QStringLiteral("Lernmittellisten"),
        QStringLiteral("Lernmittelrechnungen"),   QStringLiteral("Schueler"),
    };
}

QList<TQVSingleTemplate> FormArchiveTemplates()
{
    // The resource of a template that is also a single template or an embedded report of the
    // catalogue is that one; every other template is carried under its own file name.
    return {
        {QStringLiteral("Briefe und Drucksachen/Allgemeiner Elternbrief.tbv"),
         QStringLiteral("Allgemeiner Elternbrief")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittel-Ersatz 1.tbv"),
         QStringLiteral("Lernmittel-Ersatz 1")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittel-Ersatz.tbv"), QStringLiteral("Lernmittel-Ersatz")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittel-Rückgabe Mahnung.tbv"),
         QStringLiteral("Lernmittel-Rückgabe Mahnung")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Anmeldung.tbv"),
         QStringLiteral("Lernmittelausleihe Anmeldung")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Gebührenbescheid.tbv"),
         QStringLiteral("Lernmittelausleihe Gebührenbescheid")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Info-Blatt.tbv"),
         QStringLiteral("Lernmittelausleihe Info-Blatt")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Lernmittelrechnung.tbv"),
         QStringLiteral("Lernmittelausleihe Lernmittelrechnung")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Mahnung.tbv"),
         QStringLiteral("Lernmittelausleihe Mahnung")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Nachforderung.tbv"),
         QStringLiteral("Lernmittelausleihe Nachforderung")},
        {QStringLiteral("Briefe und Drucksachen/Lernmittelausleihe Zahlungserinnerung.tbv"),
         QStringLiteral("Lernmittelausleihe Zahlungserinnerung")},
        {QStringLiteral("Leihscheine/Leihschein Einzelausleihe.fr3"),
         QStringLiteral("FR3_LeihscheinEinzelausleihe")},
        {QStringLiteral("Leihscheine/Leihschein mit Barcode.fr3"), QStringLiteral("FR3_LeihscheinBarcode")},
        {QStringLiteral("Leihscheine/Leihschein Paketausleihe.fr3"),
         QStringLiteral("FR3_LeihscheinPaketausleihe")},
        {QStringLiteral("Leihscheine/Leihschein.fr3"), QStringLiteral("FR3_Leihschein")},
        {QStringLiteral("Leihscheine/Leihscheinvordruck nach LMPaket.fr3"),
         QStringLiteral("FR3_Leihscheinvordruck_nach_LMPaket")},
        {QStringLiteral("Leihverträge/Leihvertrag mobiles Endgerät.tbv"), QStringLiteral("TBV_Leihvertrag")},
        {QStringLiteral("Leihverträge/Leihvertrag mobiles Endgerät - Verlängerung.tbv"),
         QStringLiteral("TBV_LeihvertragVL")},
        {QStringLiteral("Leihverträge/Rückgabebeleg mobiles Endgerät.tbv"),
         QStringLiteral("TBV_Rueckgabebeleg")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 101x54mm (Etikettendrucker).fr3"),
         QStringLiteral("Lernmittel-Etiketten 101x54mm (Etikettendrucker)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 105x148mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 105x148mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 105x148mm B (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 105x148mm B (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 105x57mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 105x57mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 105x70mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 105x70mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 45,7x21,2mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 45,7x21,2mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 45x21mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 45x21mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 70x54mm (Etikettendrucker).fr3"),
         QStringLiteral("Lernmittel-Etiketten 70x54mm (Etikettendrucker)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 89x36mm (Etikettendrucker).fr3"),
         QStringLiteral("Lernmittel-Etiketten 89x36mm (Etikettendrucker)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittel/Lernmittel-Etiketten 99,1x38,1mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Lernmittel-Etiketten 99,1x38,1mm (DIN A4-Bogen)")},
        {QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein A.fr3"),
         QStringLiteral("FR3_LernmittelbestellscheinA")},
        {QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein B.fr3"),
         QStringLiteral("FR3_LernmittelbestellscheinB")},
        {QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein NI.fr3"),
         QStringLiteral("FR3_LernmittelbestellscheinNI")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Einzelausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_Einzelausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Paketausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_Paketausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Schueler Einzelausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_SchuelerEinzelausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Schueler Paketausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_SchuelerPaketausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste.fr3"), QStringLiteral("FR3_Lernmittelliste")},
        {QStringLiteral("Lernmittelrechnungen/Gebührenbescheid Paketausleihe.fr3"),
         QStringLiteral("FR3_LMGebuehrenbescheid_Paketausleihe")},
        {QStringLiteral("Lernmittelrechnungen/Lernmittelrechnung nach Vorbestellungen.fr3"),
         QStringLiteral("FR3_LMRechnung_Vorbestellungen")},
        {QStringLiteral("Lernmittelrechnungen/Lernmittelrechnung Paketausleihe.fr3"),
         QStringLiteral("FR3_LMRechnung_Paketausleihe")},
        {QStringLiteral("Schueler/Adressenliste.fr3"), QStringLiteral("Adressenliste")},
        {QStringLiteral("Schueler/Checkliste.fr3"), QStringLiteral("Checkliste")},
        {QStringLiteral("Schueler/Klassenbogen Schüler mit Barcode für Ausleihe.fr3"),
         QStringLiteral("Klassenbogen Schüler mit Barcode für Ausleihe")},
        {QStringLiteral("Schueler/Lernmittelcard 85x54mm für Ausleihe.fr3"),
         QStringLiteral("Lernmittelcard 85x54mm für Ausleihe")},
        {QStringLiteral("Schueler/Namensliste Schüler.fr3"), QStringLiteral("Namensliste Schüler")},
        {QStringLiteral("Schueler/Organisationsliste quer.fr3"), QStringLiteral("Organisationsliste quer")},
        {QStringLiteral("Schueler/Organisationsliste.fr3"), QStringLiteral("Organisationsliste")},
        {QStringLiteral("Schueler/Schüler-Etiketten 45x21mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Schüler-Etiketten 45x21mm (DIN A4-Bogen)")},
        {QStringLiteral("Schueler/Schüler-Etiketten 70x25,4mm (DIN A4-Bogen).fr3"),
         QStringLiteral("Schüler-Etiketten 70x25,4mm (DIN A4-Bogen)")},
        {QStringLiteral("Schueler/Schüler-Etiketten 70x54mm (Etikettendrucker).fr3"),
         QStringLiteral("Schüler-Etiketten 70x54mm (Etikettendrucker)")},
        {QStringLiteral("Schueler/Schüler-Etiketten 89x36mm (Etikettendrucker).fr3"),
         QStringLiteral("Schüler-Etiketten 89x36mm (Etikettendrucker)")},
        {QStringLiteral("Schueler/Schülerausweise 85x55mm (01).fr3"),
         QStringLiteral("Schülerausweise 85x55mm (01)")},
        {QStringLiteral("Schueler/Schülerausweise 85x55mm (02).fr3"),
         QStringLiteral("Schülerausweise 85x55mm (02)")},
        {QStringLiteral("Schueler/Schülerausweise 85x55mm (03).fr3"),
         QStringLiteral("Schülerausweise 85x55mm (03)")},
        {QStringLiteral("Schueler/Schülerliste mit Schülerfotos.fr3"),
         QStringLiteral("Schülerliste mit Schülerfotos")},
        {QStringLiteral("Schueler/Telefonliste.fr3"), QStringLiteral("Telefonliste")},
        {QStringLiteral("Schueler/Überweisungsformular Lernmittelentgelt.fr3"),
         QStringLiteral("Überweisungsformular Lernmittelentgelt")},
        {QStringLiteral("Schueler/Überweisungsformular SEPA Lernmittelentgelt.fr3"),
         QStringLiteral("Überweisungsformular SEPA Lernmittelentgelt")},
    };
}

QList<TQVSingleTemplate> SingleFormTemplates()
{
    // The templates written at every installation when missing. Each entry has the same resource
    // as its file in the archive list, and every file that migrateAusleihe moves is among them, so
    // moved files that were absent are written here.
    return {
        {QStringLiteral("Leihscheine/Leihschein.fr3"), QStringLiteral("FR3_Leihschein")},
        {QStringLiteral("Leihscheine/Leihschein mit Barcode.fr3"), QStringLiteral("FR3_LeihscheinBarcode")},
        {QStringLiteral("Leihscheine/Leihschein Einzelausleihe.fr3"),
         QStringLiteral("FR3_LeihscheinEinzelausleihe")},
        {QStringLiteral("Leihscheine/Leihschein Paketausleihe.fr3"),
         QStringLiteral("FR3_LeihscheinPaketausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste.fr3"), QStringLiteral("FR3_Lernmittelliste")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Einzelausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_Einzelausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Paketausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_Paketausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Schueler Einzelausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_SchuelerEinzelausleihe")},
        {QStringLiteral("Lernmittellisten/Lernmittelliste Schueler Paketausleihe.fr3"),
         QStringLiteral("FR3_Lernmittelliste_SchuelerPaketausleihe")},
        {QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein A.fr3"),
         QStringLiteral("FR3_LernmittelbestellscheinA")},
        {QStringLiteral("Lernmittelbestellung/Lernmittelbestellschein B.fr3"),
         QStringLiteral("FR3_LernmittelbestellscheinB")},
        {QStringLiteral("Leihverträge/Leihvertrag mobiles Endgerät.tbv"), QStringLiteral("TBV_Leihvertrag")},
        {QStringLiteral("Leihverträge/Leihvertrag mobiles Endgerät - Verlängerung.tbv"),
         QStringLiteral("TBV_LeihvertragVL")},
        {QStringLiteral("Leihverträge/Rückgabebeleg mobiles Endgerät.tbv"),
         QStringLiteral("TBV_Rueckgabebeleg")},
        {QStringLiteral("Lernmittelrechnungen/Gebührenbescheid Paketausleihe.fr3"),
         QStringLiteral("FR3_LMGebuehrenbescheid_Paketausleihe")},
        {QStringLiteral("Lernmittelrechnungen/Lernmittelrechnung Paketausleihe.fr3"),
         QStringLiteral("FR3_LMRechnung_Paketausleihe")},
        {QStringLiteral("Lernmittelrechnungen/Lernmittelrechnung nach Vorbestellungen.fr3"),
         QStringLiteral("FR3_LMRechnung_Vorbestellungen")},
    };
}

QString FormTemplateResourceRoot()
{
    // A Qt resource path: the templates are read from inside the program, not from the disk.
    return QStringLiteral(":/templates");
}

QString FormTemplateSource(const QString &root, const TQVSingleTemplate &t)
{
    // The resource name takes the file's suffix: "Leihscheine/Leihschein.fr3" with resource
    // FR3_Leihschein is read as FR3_Leihschein.fr3 under the root. A file without a suffix adds no
    // dot.
    const QString suffix = QFileInfo(t.file).suffix();
    return JoinPath(root, t.resource + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

namespace {

// Writes an embedded template as a new file (also from a resource, whose own file permissions
// would make the copy read-only).
bool copyTemplate(const QString &source, const QString &dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    // Creates the destination's folder first, for example a subfolder named in the template's
    // path.
    if (!MakeDir(QFileInfo(dest).absolutePath()))
        return false;
    return WriteFileWhole(dest, data);
}

// Writes every template of the list that is missing and that the program carries.
bool writeMissing(const QList<TQVSingleTemplate> &templates, const QString &root, const QString &target)
{
    for (const TQVSingleTemplate &t : templates) {
        const QString dest = JoinPath(target, t.file);
        const QString source = FormTemplateSource(root, t);
        // An existing file is never overwritten, so templates the user edited stay as they are;
        // entries the program does not carry are skipped.
        if (QFileInfo::exists(dest) || !QFileInfo(source).isFile())
            continue;
        // Stops at the first copy that fails: later templates of the list stay unwritten until the
        // next installation.
        if (!copyTemplate(source, dest))
            return false;
    }
    return true;
}

bool unpackArchive(const QString &root, const QString &target)
{
    // All folders are created first, so they exist even when no template of theirs is written.
    for (const QString &folder : FormTemplateFolders()) {
        if (!MakeDir(JoinPath(target, folder)))
            return false;
    }
    return writeMissing(FormArchiveTemplates(), root, target);
}

bool migrateAusleihe(const QString &target)
{
    const QString ausleihe = JoinPath(target, QStringLiteral("Ausleihe"));
    // A folder without an Ausleihe subfolder has nothing to move, which counts as success.
    if (!QFileInfo(ausleihe).isDir())
        return true;
    const struct
    {
        QString folder;
        QStringList files;
    } moves[] = {
        {QStringLiteral("Leihscheine"),
         {QStringLiteral("Leihschein.fr3"), QStringLiteral("Leihschein mit Barcode.fr3"),
          QStringLiteral("Leihschein Einzelausleihe.fr3"), QStringLiteral("Leihschein Paketausleihe.fr3")}},
        {QStringLiteral("Lernmittellisten"),
         {QStringLiteral("Lernmittelliste.fr3"), QStringLiteral("Lernmittelliste Einzelausleihe.fr3"),
          QStringLiteral("Lernmittelliste Paketausleihe.fr3"),
          QStringLiteral("Lernmittelliste Schueler Einzelausleihe.fr3"),
          QStringLiteral("Lernmittelliste Schueler Paketausleihe.fr3")}},
    };
    for (const auto &move : moves) {
        const QString folder = JoinPath(target, move.folder);
        // A target folder that exists already is left alone, so the old templates are copied only
        // once, when their folder is first made.
        if (QFileInfo::exists(folder))
            continue;
        for (const QString &file : move.files) {
            const QString source = JoinPath(ausleihe, file);
            // an old template the folder does not hold is written from the program later
            if (!QFileInfo(source).isFile())
                continue;
            // The files are copied, not moved: the Ausleihe folder keeps its copies.
            if (!CopyFileTo(source, JoinPath(folder, file)))
                return false;
        }
    }
    return true;
}

} // namespace

bool InstallFormTemplates(const TQVTemplateInstall &options)
{
    // Beeps and returns false. Used as ok = failed(), it marks the result and lets the later steps
    // still run.
    const auto failed = []() {
        Prompts().Beep();
        return false;
    };
    try {
        const QString target = options.templateDir;
        if (target.isEmpty())
            return failed();
        bool ok = true;
        // Decided before MakeDir creates the folder: a missing or empty folder counts as fresh and
        // gets the whole archive.
        const bool fresh = !QFileInfo::exists(target) || DirIsEmpty(target);
        if (!MakeDir(target))
            return failed();
        // The steps run in this order: archive (fresh folders only), migration, then single
        // templates. A failed step makes the result false but does not skip the steps after it.
        if (fresh && !unpackArchive(options.resourceRoot, target))
            ok = failed();
        if (!migrateAusleihe(target))
            ok = failed();
        if (!writeMissing(SingleFormTemplates(), options.resourceRoot, target))
            ok = failed();
        return ok;
    } catch (...) {
        return failed();
    }
}

bool InstallFormTemplates()
{
    TQVTemplateInstall options;
    // Without an environment the template folder is empty, and the installation fails at once.
    options.templateDir = ProgEnv ? ProgEnv->TemplateDir() : QString();
    return InstallFormTemplates(options);
}
