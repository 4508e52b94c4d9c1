/*
 * Writes and reads the pupil exchange file, an SQLite database with the tables Einstellungen,
 * Schueler and Formulare. Export reads the selected pupils from the Firebird table Benutzer inside
 * one concurrency transaction and inserts them into a new SQLite file under a temporary name. That
 * file takes the target's place only after the SQLite transaction has committed. Import opens an
 * existing file read-only, reads the database name from Einstellungen, loads every Schueler row
 * into memory keyed by column name, and hands the rows to TakeOverPupils. The column lists are
 * built once into function-local statics, shared by the CREATE statements and by the export's
 * SELECT and INSERT.
 */
#include "pupils/import/exchangefile.h"

#include "base/diskfull.h"
#include "base/filewriter.h"
#include "domain/sqlitedb.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// Builds a CREATE TABLE IF NOT EXISTS statement with one column per line, each name double-quoted
// and its type text appended verbatim; {"ID", "INTEGER PRIMARY KEY"} becomes "ID" INTEGER PRIMARY
// KEY. The existence guard means running it against a file that already has the table does nothing
// and does not fail.
QString createStatement(const QString &table, const QList<QPair<QString, QString>> &columns)
{
    QStringList lines;
    for (const auto &c : columns)
        lines << (u'"' + c.first + QStringLiteral("\" ") + c.second);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + table + QStringLiteral("\" (\n") +
           lines.join(QStringLiteral("\n, ")) + QStringLiteral("\n)");
}

// Columns of the key/value table Einstellungen, where each row sits under Kategorie and Name and
// keeps its value in the V* column matching its type; export fills only VS, VDT and VTXT.
const QList<QPair<QString, QString>> &einstellungenColumns()
{
    static const QList<QPair<QString, QString>> c{
        {QStringLiteral("ID"), QStringLiteral("INTEGER PRIMARY KEY")}, {QStringLiteral("ParentID"), QStringLiteral("INTEGER")},
        {QStringLiteral("Nr"), QStringLiteral("INTEGER")},             {QStringLiteral("Kategorie"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Name"), QStringLiteral("VARCHAR(150)")},      {QStringLiteral("Typ"), QStringLiteral("INTEGER")},
        {QStringLiteral("POS"), QStringLiteral("INTEGER")},            {QStringLiteral("Statistik"), QStringLiteral("INTEGER")},
        {QStringLiteral("Aktiv"), QStringLiteral("BOOLEAN")},          {QStringLiteral("Standard"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("Feldname"), QStringLiteral("VARCHAR(60)")},   {QStringLiteral("VS"), QStringLiteral("VARCHAR(250)")},
        {QStringLiteral("VI"), QStringLiteral("BIGINT")},              {QStringLiteral("VB"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("VF"), QStringLiteral("FLOAT")},               {QStringLiteral("VD"), QStringLiteral("DATE")},
        {QStringLiteral("VT"), QStringLiteral("TIME")},                {QStringLiteral("VDT"), QStringLiteral("TIMESTAMP")},
        {QStringLiteral("VC"), QStringLiteral("MONEY")},               {QStringLiteral("VTXT"), QStringLiteral("TEXT")},
        {QStringLiteral("VBLB"), QStringLiteral("BLOB")},
    };
    return c;
}

// Builds the Schueler layout in file order: the base columns, then the same ten columns prefixed
// EB1 and then EB2, then the remaining columns.
QList<QPair<QString, QString>> makeSchuelerColumns()
{
    QList<QPair<QString, QString>> c{
        {QStringLiteral("ID"), QStringLiteral("INTEGER PRIMARY KEY")}, {QStringLiteral("GUID"), QStringLiteral("VARCHAR(80)")},
        {QStringLiteral("Status"), QStringLiteral("INT")},             {QStringLiteral("SNR"), QStringLiteral("INTEGER")},
        {QStringLiteral("M"), QStringLiteral("BOOLEAN")},              {QStringLiteral("Name"), QStringLiteral("VARCHAR(60)")},
        {QStringLiteral("Vorname"), QStringLiteral("VARCHAR(60)")},    {QStringLiteral("Geschlecht"), QStringLiteral("VARCHAR(1)")},
        {QStringLiteral("Geburtsdatum"), QStringLiteral("DATE")},      {QStringLiteral("Geburtsort"), QStringLiteral("VARCHAR(80)")},
        {QStringLiteral("Religion"), QStringLiteral("VARCHAR(6)")},    {QStringLiteral("Staat"), QStringLiteral("VARCHAR(5)")},
        {QStringLiteral("Staat2"), QStringLiteral("VARCHAR(5)")},      {QStringLiteral("Strasse"), QStringLiteral("VARCHAR(80)")},
        {QStringLiteral("PLZ"), QStringLiteral("VARCHAR(10)")},        {QStringLiteral("Ort"), QStringLiteral("VARCHAR(80)")},
        {QStringLiteral("Ortsteil"), QStringLiteral("VARCHAR(80)")},   {QStringLiteral("Telefon"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Telefon2"), QStringLiteral("VARCHAR(40)")},   {QStringLiteral("Telefon3"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Fax"), QStringLiteral("VARCHAR(40)")},        {QStringLiteral("EMail"), QStringLiteral("VARCHAR(80)")},
    };
    // Each prefix yields names such as "EB1Name" and "EB2Name", so both blocks share one
    // definition of width and type.
    for (const QString &eb : {QStringLiteral("EB1"), QStringLiteral("EB2")}) {
        c << QList<QPair<QString, QString>>{
            {eb + QStringLiteral("Kategorie"), QStringLiteral("VARCHAR(2)")}, {eb + QStringLiteral("Anrede"), QStringLiteral("VARCHAR(8)")},
            {eb + QStringLiteral("Name"), QStringLiteral("VARCHAR(40)")},      {eb + QStringLiteral("Vorname"), QStringLiteral("VARCHAR(40)")},
            {eb + QStringLiteral("Strasse"), QStringLiteral("VARCHAR(40)")},   {eb + QStringLiteral("Ort"), QStringLiteral("VARCHAR(40)")},
            {eb + QStringLiteral("Telefon"), QStringLiteral("VARCHAR(20)")},   {eb + QStringLiteral("Telefon2"), QStringLiteral("VARCHAR(20)")},
            {eb + QStringLiteral("Fax"), QStringLiteral("VARCHAR(20)")},       {eb + QStringLiteral("EMail"), QStringLiteral("VARCHAR(40)")}};
    }
    c << QList<QPair<QString, QString>>{
        {QStringLiteral("Einschuldatum"), QStringLiteral("Date")},          {QStringLiteral("Einschulschule"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Zugangdatum"), QStringLiteral("DATE")},            {QStringLiteral("Zugangstufe"), QStringLiteral("INT")},
        {QStringLiteral("Zugangschule"), QStringLiteral("VARCHAR(40)")},    {QStringLiteral("Abgangdatum"), QStringLiteral("DATE")},
        {QStringLiteral("Abgangstufe"), QStringLiteral("INT")},             {QStringLiteral("Abgangschule"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Wiederholungen"), QStringLiteral("VARCHAR(25)")},  {QStringLiteral("Abschluss"), QStringLiteral("VARCHAR(6)")},
        {QStringLiteral("Schulempfehlung"), QStringLiteral("VARCHAR(8)")},  {QStringLiteral("SchulempfehlungSchule"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("SchulempfehlungDatum"), QStringLiteral("DATE")},   {QStringLiteral("SchulempfehlungSJ"), QStringLiteral("VARCHAR(10)")},
        {QStringLiteral("SchulempfehlungText"), QStringLiteral("TEXT")},    {QStringLiteral("Schulform"), QStringLiteral("VARCHAR(10)")},
        {QStringLiteral("Profil"), QStringLiteral("VARCHAR(6)")},           {QStringLiteral("ProfilNr"), QStringLiteral("INT")},
        {QStringLiteral("Stufe"), QStringLiteral("INT")},                   {QStringLiteral("Klasse"), QStringLiteral("VARCHAR(10)")},
        {QStringLiteral("Gruppe"), QStringLiteral("VARCHAR(10)")},          {QStringLiteral("Klassenlehrer"), QStringLiteral("VARCHAR(40)")},
        {QStringLiteral("Betreuer"), QStringLiteral("VARCHAR(40)")},        {QStringLiteral("NV"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("MIK"), QStringLiteral("BOOLEAN")},                 {QStringLiteral("MHBG"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("MKiga"), QStringLiteral("BOOLEAN")},               {QStringLiteral("MVorklasse"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("MRueckstellung"), QStringLiteral("BOOLEAN")},      {QStringLiteral("MFahrschueler"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("Ausbildungsberuf"), QStringLiteral("VARCHAR(25)")}, {QStringLiteral("Ausbildungsbetrieb"), QStringLiteral("VARCHAR(60)")},
        {QStringLiteral("FaecherlisteID"), QStringLiteral("INTEGER")},      {QStringLiteral("Religionsunterricht"), QStringLiteral("VARCHAR(4)")},
        {QStringLiteral("Muttersprache"), QStringLiteral("VARCHAR(6)")},    {QStringLiteral("Fremdsprachen"), QStringLiteral("VARCHAR(20)")},
        {QStringLiteral("WPF"), QStringLiteral("VARCHAR(25)")},             {QStringLiteral("WF"), QStringLiteral("VARCHAR(25)")},
        {QStringLiteral("AG"), QStringLiteral("VARCHAR(25)")},              {QStringLiteral("FU"), QStringLiteral("VARCHAR(25)")},
        {QStringLiteral("Ganztagsangebote"), QStringLiteral("VARCHAR(60)")}, {QStringLiteral("KursDE"), QStringLiteral("VARCHAR(6)")},
        {QStringLiteral("KursMA"), QStringLiteral("VARCHAR(6)")},           {QStringLiteral("KursFS1"), QStringLiteral("VARCHAR(6)")},
        {QStringLiteral("KursFS2"), QStringLiteral("VARCHAR(6)")},          {QStringLiteral("KursNW"), QStringLiteral("VARCHAR(6)")},
        {QStringLiteral("Bemerkung"), QStringLiteral("TEXT")},              {QStringLiteral("Bild"), QStringLiteral("BLOB")},
        {QStringLiteral("Lernmittelpaket"), QStringLiteral("INTEGER")},     {QStringLiteral("LMA_Zahlbetrag"), QStringLiteral("INTEGER")},
        {QStringLiteral("LMA_Entgelt"), QStringLiteral("MONEY")},           {QStringLiteral("LMA_Anmeldung"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("LMA_Bezahlt"), QStringLiteral("BOOLEAN")},         {QStringLiteral("Kontoinhaber"), QStringLiteral("VARCHAR(80)")},
        {QStringLiteral("Bank"), QStringLiteral("VARCHAR(60)")},            {QStringLiteral("IBAN"), QStringLiteral("VARCHAR(30)")},
        {QStringLiteral("BIC"), QStringLiteral("VARCHAR(15)")},
    };
    return c;
}

// Caches the assembled list, so makeSchuelerColumns runs once however often the layout is needed.
const QList<QPair<QString, QString>> &schuelerColumns()
{
    static const QList<QPair<QString, QString>> c = makeSchuelerColumns();
    return c;
}

// Layout of Formulare; export creates this table but inserts no rows into it.
const QList<QPair<QString, QString>> &formulareColumns()
{
    static const QList<QPair<QString, QString>> c{
        {QStringLiteral("ID"), QStringLiteral("INTEGER PRIMARY KEY")}, {QStringLiteral("FormularNr"), QStringLiteral("INTEGER")},
        {QStringLiteral("Kategorie"), QStringLiteral("VARCHAR(25)")},  {QStringLiteral("Gruppe"), QStringLiteral("VARCHAR(100)")},
        {QStringLiteral("GruppeID"), QStringLiteral("INTEGER")},       {QStringLiteral("Name"), QStringLiteral("VARCHAR(100)")},
        {QStringLiteral("TYP"), QStringLiteral("VARCHAR(8)")},         {QStringLiteral("Formular"), QStringLiteral("BLOB")},
        {QStringLiteral("Bemerkung"), QStringLiteral("TEXT")},         {QStringLiteral("Vorschrift"), QStringLiteral("VARCHAR(100)")},
        {QStringLiteral("Aktiv"), QStringLiteral("BOOLEAN")},          {QStringLiteral("Standard"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("POS"), QStringLiteral("INT")},                {QStringLiteral("Erstellungsdatum"), QStringLiteral("DATE")},
        {QStringLiteral("Ersteller"), QStringLiteral("VARCHAR(100)")}, {QStringLiteral("Schulform"), QStringLiteral("VARCHAR(10)")},
        {QStringLiteral("Land"), QStringLiteral("VARCHAR(6)")},
    };
    return c;
}

// True when a filter text means no restriction: empty, "<" alone, or "<ALLE>" in any letter case.
// For example, "<alle>" gives true and "5a" gives false.
bool isAll(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("<") || text.compare(QLatin1String("<ALLE>"), Qt::CaseInsensitive) == 0;
}

// The pupil columns written into the file (pupil column -> file column).
const QList<QPair<QString, QString>> &exportColumns()
{
    // Built once by an immediately invoked lambda. The position of each pair is the column's index
    // in the export SELECT and its parameter number in the INSERT, so the order must match in
    // both.
    static const QList<QPair<QString, QString>> c = [] {
        QList<QPair<QString, QString>> list;
        for (const char *name :
             {"SNR", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Geburtsort", "Staat", "Staat2", "Religion",
              "Strasse", "PLZ", "Ort", "Telefon", "EMail", "Fax", "Bemerkung", "Bild", "Schulform", "Stufe", "Klasse",
              "Zugangdatum", "Abgangdatum", "MIK", "NV", "Profil", "ProfilNr", "Klassenlehrer", "Religionsunterricht",
              "Fremdsprachen", "Muttersprache", "WPF", "WF", "AG", "EB1Anrede", "EB1Name", "EB1Vorname", "EB2Anrede",
              "EB2Name", "EB2Vorname", "Lernmittelpaket", "LMA_Zahlbetrag", "LMA_Entgelt", "LMA_Anmeldung",
              "LMA_Bezahlt", "Kontoinhaber", "Bank", "IBAN", "BIC"})
            list.append({QString::fromLatin1(name), QString::fromLatin1(name)});
        // The source column Lerngruppe is written to the file column Gruppe; import renames Gruppe
        // back to Lerngruppe.
        list.append({QStringLiteral("Lerngruppe"), QStringLiteral("Gruppe")});
        return list;
    }();
    return c;
}

// A pupil value as the file stores it.
QVariant fileValue(const QString &column, const QVariant &v)
{
    // Invalid and null values both become a null QVariant, which binds as SQL NULL.
    if (!v.isValid() || v.isNull())
        return QVariant();
    // SNR is stored as a 64-bit integer parsed from trimmed text: " 1234 " gives 1234, while "12a"
    // fails to parse and is stored as NULL.
    if (column == QLatin1String("SNR")) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(); // a number that is no number is left out
    }
    // The fee goes through the Firebird money type and is written as plain text with two decimals.
    if (column == QLatin1String("LMA_Entgelt"))
        return FbValue(v).asMoney().toPlainString(2);
    return v;
}

} // namespace

// Builds the human-readable description stored as Dateiinfo: file name without directory, database
// name, creation date as dd.MM.yyyy, program name and version, and the content list. Every line,
// the last included, ends in CRLF. An invalid creation time falls back to the current time.
QString ExchangeFileInfoText(const QString &fileName, const TQVExchangeFileInfo &info)
{
    const QDateTime created = info.created.isValid() ? info.created : QDateTime::currentDateTime();
    const QStringList lines{QFileInfo(fileName).fileName(),
                            QString(),
                            QStringLiteral("Datenbank: ") + info.databaseName,
                            QStringLiteral("Erstellungsdatum: ") + created.date().toString(QStringLiteral("dd.MM.yyyy")),
                            QStringLiteral("Programm: ") + info.programName + QStringLiteral(" [") + info.programVersion + u']',
                            QString(),
                            QStringLiteral("Inhalt:"),
                            QStringLiteral("- Schülerstammdaten")};
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    // Angle brackets are stripped from the whole text after joining, so a database name "<Test>"
    // appears as "Test", and so do brackets from the file or program name.
    text.remove(u'<');
    text.remove(u'>');
    return text;
}

// Returns ok only when every step succeeded; otherwise error holds a user message and detail the
// driver text where there is one. Each early return comes before temp.commit(), so the target file
// is never replaced by a partial or cancelled export.
TQVExchangeExportResult ExportExchangeFile(FbConnection &db, const QString &fileName, const TQVExchangeSelection &selection,
                                           const TQVExchangeFileInfo &info,
                                           const std::function<bool(int done, int total)> &progress)
{
    TQVExchangeExportResult result;
    const QFileInfo target(fileName);
    // SQLite writes the file under a name of its own beside the target; it takes the target's
    // place only when complete
    TQVFileWriter temp(target.absoluteFilePath());
    // Reserves the temporary file beside the target; failure here is reported with the writer's
    // own text.
    if (!temp.create()) {
        result.error = temp.errorText();
        return result;
    }
    {
        TSQLiteDb file;
        // Disk-full is told apart from other open failures so the user gets the specific message.
        if (!file.open(temp.tempFileName(), TSQLiteDb::Create)) {
            result.error = file.diskFull() ? DiskFullText(fileName) : QStringLiteral("Die Datenaustauschdatei kann nicht angelegt werden.");
            result.detail = file.errorString();
            return result;
        }
        // The short-circuit stops at the first failing statement. begin() opens one SQLite
        // transaction that all the following inserts share until file.commit().
        if (!file.exec(createStatement(QStringLiteral("Einstellungen"), einstellungenColumns())) ||
            !file.exec(createStatement(QStringLiteral("Schueler"), schuelerColumns())) ||
            !file.exec(createStatement(QStringLiteral("Formulare"), formulareColumns())) || !file.begin()) {
            result.error = file.diskFull() ? DiskFullText(fileName) : QStringLiteral("Die Tabellen der Datenaustauschdatei können nicht angelegt werden.");
            result.detail = file.errorString();
            return result;
        }
        // the file information
        {
            // Same fallback as in ExchangeFileInfoText: an invalid creation time becomes the
            // current time for the Datum row.
            const QDateTime created = info.created.isValid() ? info.created : QDateTime::currentDateTime();
            // The named placeholders are bound by position, 1 to 5, in the order they appear:
            // Kategorie, Name, VS, VDT, VTXT.
            TSQLiteStatement ins(file, QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, VS, VDT, VTXT)"
                                                      " VALUES (:k, :n, :vs, :vdt, :vtxt)"));
            // Six rows, each holding five values in that column order; a null QVariant leaves its
            // column NULL, so each row fills only the value column its type needs.
            const QList<QList<QVariant>> rows{
                {QStringLiteral("PROGRAMM"), QStringLiteral("Programm"), info.programName, QVariant(), QVariant()},
                {QStringLiteral("PROGRAMM"), QStringLiteral("Version"), info.programVersion, QVariant(), QVariant()},
                {QStringLiteral("PROGRAMM"), QStringLiteral("Datum"), QVariant(), created, QVariant()},
                {QStringLiteral("DATEI"), QStringLiteral("Datenbank"), info.databaseName, QVariant(), QVariant()},
                {QStringLiteral("DATEI"), QStringLiteral("Dateiinfo"), QVariant(), QVariant(), ExchangeFileInfoText(fileName, info)},
                {QStringLiteral("DATEI"), QStringLiteral("Bemerkungen"), QVariant(), QVariant(), QString()},
            };
            for (const auto &r : rows) {
                // All five parameters are bound for every row, so no value from the previous row
                // is carried over.
                for (int i = 0; i < 5; ++i)
                    ins.bind(i + 1, r.at(i));
                if (!ins.run()) {
                    result.error = file.diskFull() ? DiskFullText(fileName) : QStringLiteral("Die Dateiinformationen können nicht geschrieben werden.");
                    result.detail = file.errorString();
                    return result;
                }
            }
        }
        // the pupils
        try {
            // A Concurrency (snapshot) transaction gives the count and the rows the same view of
            // Benutzer even while others write. It only reads and is committed after the last row
            // is written.
            FbTransaction tx(db, FbIsolation::Concurrency);
            // Three parallel lists in exportColumns order: source names for the SELECT, quoted
            // file names for the INSERT column list, and parameters named after the file columns,
            // such as :Gruppe.
            QStringList sourceColumns;
            QStringList fileColumns, params;
            for (const auto &c : exportColumns()) {
                sourceColumns << c.first;
                fileColumns << (u'"' + c.second + u'"');
                params << (u':' + c.second);
            }
            FbQuery q(db);
            q.addSql(QStringLiteral("SELECT ") + sourceColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM Benutzer"));
            // Klasse filter: "<M>" selects rows with M true. Any isAll value selects every row
            // whose Klasse is not "<AB>", including rows with a NULL Klasse, since IS DISTINCT
            // FROM treats NULL as different. Any other text selects that exact class.
            if (selection.klasse == QLatin1String("<M>")) {
                q.addSql(QStringLiteral("WHERE M = TRUE"));
            } else if (isAll(selection.klasse)) {
                q.addSql(QStringLiteral("WHERE Klasse IS DISTINCT FROM '<AB>'"));
            } else {
                q.addSql(QStringLiteral("WHERE Klasse = :Klasse"));
                q.setParam(QStringLiteral("Klasse"), selection.klasse);
            }
            // A Stufe of zero or less adds no filter. For example, klasse "5a", stufe 0 and
            // schulform "<ALLE>" give WHERE Klasse = :Klasse with no AND clauses.
            if (selection.stufe > 0) {
                q.addSql(QStringLiteral("AND Stufe = :Stufe"));
                q.setParam(QStringLiteral("Stufe"), selection.stufe);
            }
            if (!isAll(selection.schulform)) {
                q.addSql(QStringLiteral("AND Schulform = :Schulform"));
                q.setParam(QStringLiteral("Schulform"), selection.schulform);
            }
            // ID as the last sort key fixes the order among pupils with the same name.
            q.addSql(QStringLiteral("ORDER BY Name, Vorname, ID"));
            q.open();
            // The count is taken once, before the loop, and used only for progress reports.
            const int total = q.recordCount();
            TSQLiteStatement ins(file, QStringLiteral("INSERT INTO Schueler (") + fileColumns.join(u',') +
                                           QStringLiteral(") VALUES (") + params.join(u',') + u')');
            // progress sees the number of rows already written before each row, so it runs from 0
            // to total-1 and is never called when no row matches. Returning false abandons the
            // export before either commit, which matches the message that no file was saved.
            for (int done = 0; !q.eof(); q.next(), ++done) {
                if (progress && !progress(done, total)) {
                    result.error = QStringLiteral("Der Datenexport wurde abgebrochen; es wurde keine Datei gespeichert.");
                    return result;
                }
                // Query field i is bound to parameter i+1. fileValue is keyed by the file column
                // name, which for SNR and LMA_Entgelt equals the source name.
                for (int i = 0; i < exportColumns().size(); ++i)
                    ins.bind(i + 1, fileValue(exportColumns().at(i).second, q.field(i).variant()));
                // A failed insert ends the export with the SQLite transaction still open, so the
                // temporary file never replaces the target.
                if (!ins.run()) {
                    result.error = file.diskFull() ? DiskFullText(fileName) : QStringLiteral("Die Schülerdaten können nicht in die Datei geschrieben werden.");
                    result.detail = file.errorString();
                    return result;
                }
                // Counts only rows actually inserted; with a cancelled or failed export the result
                // is returned without ok.
                ++result.pupils;
            }
            tx.commit();
        } catch (const FbError &e) {
            // Any FbError thrown by the query, a fetch or the commit ends up here with one fixed
            // message; the driver's detail text goes into detail.
            result.error = QStringLiteral("Datenbankfehler: Schuelerdaten konnten nicht richtig gelesen werden.");
            result.detail = FbErrorDetailText(e);
            return result;
        }
        // Only this commit makes the inserted rows part of the SQLite file; a failure still
        // distinguishes disk-full.
        if (!file.commit()) {
            result.error = file.diskFull() ? DiskFullText(fileName) : QStringLiteral("Die Datenaustauschdatei kann nicht geschrieben werden.");
            result.detail = file.errorString();
            return result;
        }
        // The database is closed, and the enclosing block ends TSQLiteDb's lifetime, before the
        // temporary file is moved onto the target.
        file.close();
    }
    // the complete file takes the target's place, with the permissions the writer gave it (the
    // user's usual ones, or those of the file it replaces)
    if (!temp.commit()) {
        result.error = temp.errorText();
        return result;
    }
    // Reached only after both commits, so ok is never set for a file that did not take the
    // target's place.
    result.ok = true;
    return result;
}

// Reads a whole exchange file into memory and takes its pupils over into db. opened becomes true
// only once the file has been read completely; takeOver then holds TakeOverPupils' result.
TQVExchangeImportResult ImportExchangeFile(FbConnection &db, const QString &fileName, const QString &password,
                                           const QString &programCode,
                                           const std::function<bool(int done, int total)> &progress,
                                           const std::function<bool(bool locked)> &lockWait)
{
    TQVExchangeImportResult result;
    TSQLiteDb file;
    // The lock-wait callback is set before open, so it also applies while the file is being
    // opened.
    file.setLockWait(lockWait);
    // A file held by another process gets its own message; any other open failure, a wrong
    // password included, gets the generic one.
    if (!file.open(fileName, TSQLiteDb::ReadOnly, password)) {
        result.error = file.inUse() ? SQLiteFileInUseText(fileName)
                                    : QStringLiteral("Datei \"") + QFileInfo(fileName).fileName() +
                                          QStringLiteral("\" kann nicht geöffnet werden.");
        return result;
    }
    // Table names are looked up in the file, and the spelling returned is what the queries below
    // quote. An empty result means the table is missing.
    const QString einstellungen = file.tableName(QStringLiteral("Einstellungen"));
    const QString schueler = file.tableName(QStringLiteral("Schueler"));
    // When both tables are missing, the message names Einstellungen.
    if (einstellungen.isEmpty() || schueler.isEmpty()) {
        result.error = QStringLiteral("Die Datei \"") + QFileInfo(fileName).fileName() +
                       QStringLiteral("\" ist keine Datenaustauschdatei: ihr fehlt die Tabelle ") +
                       (einstellungen.isEmpty() ? QStringLiteral("Einstellungen") : QStringLiteral("Schueler")) + u'.';
        return result;
    }
    {
        // Matching ignores case in Kategorie and Name, so the DATEI/Datenbank row written by
        // export is found. With no matching row, databaseName stays as it was; only the first
        // match is read.
        TSQLiteStatement info(file, QStringLiteral("SELECT VS FROM \"") + einstellungen +
                                        QStringLiteral("\" WHERE upper(Kategorie) = 'DATEI' AND upper(Name) = 'DATENBANK'"));
        if (info.step())
            result.databaseName = info.value(0).toString();
    }
    // Every row is read before anything is taken over, so a read failure stops the import before
    // db is changed.
    QList<TQVImportRow> rows;
    TSQLiteStatement st(file, QStringLiteral("SELECT * FROM \"") + schueler + u'"');
    while (st.step()) {
        TQVImportRow row;
        // Each row maps the file's column names to values. ID is skipped because it is the file's
        // own key, not pupil data.
        for (int i = 0; i < st.columnCount(); ++i) {
            const QString name = st.columnName(i);
            if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                continue;
            // the learning group travels as "Gruppe"
            row.insert(name.compare(QLatin1String("Gruppe"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Lerngruppe") : name,
                       st.value(i));
        }
        rows << row;
    }
    // step() returning false covers both the end of the data and an error; failed() tells them
    // apart. On error opened stays false.
    if (st.failed()) {
        result.error = file.inUse() ? SQLiteFileInUseText(fileName)
                                    : QStringLiteral("Die Datei \"") + QFileInfo(fileName).fileName() +
                                          QStringLiteral("\" ist beschädigt: ") + file.errorString();
        return result;
    }
    result.opened = true;
    // The columns list names the row keys offered for take-over, using the names built above, so
    // Lerngruppe rather than Gruppe.
    TQVPupilTakeOverOptions options;
    options.copy = TQVPupilTakeOverOptions::Copy::All;
    options.importDefaults = false;
    options.exchangeRules = true;
    options.programCode = programCode;
    for (const char *c : {"SNR", "Geschlecht", "Geburtsort", "Staat", "Staat2", "Religion", "Strasse", "PLZ", "Ort",
                          "Telefon", "EMail", "Fax", "Bemerkung", "Bild", "Schulform", "Stufe", "Klasse", "Lerngruppe",
                          "Zugangdatum", "Abgangdatum", "MAB", "MIK", "NV", "Klassenlehrer", "Religionsunterricht",
                          "Fremdsprachen", "Muttersprache", "WPF", "WF", "AG", "EB1Anrede", "EB1Name", "EB1Vorname",
                          "EB2Anrede", "EB2Name", "EB2Vorname", "Lernmittelpaket", "LMA_Zahlbetrag", "LMA_Entgelt",
                          "LMA_Anmeldung", "LMA_Bezahlt", "Kontoinhaber", "BLZ", "Bank", "Kontonummer", "IBAN", "BIC"})
        options.columns << QString::fromLatin1(c);
    // Rows are passed as a count plus an accessor; the lambda captures rows by reference, and rows
    // lives until this function returns.
    result.takeOver = TakeOverPupils(db, options, int(rows.size()), [&rows](int i) { return rows.at(i); }, progress);
    return result;
}
