/*
 * Supplies the choice lists and conversions of the school data dialog and stores its edited
 * record. Termine pairs each date row with an ini key and a TQVSchule member pointer, so
 * TermineLaden and TermineSpeichern walk the same twelve entries. Speichern puts the edited record
 * into SchoolData and its letter lines into ProgDataDB, and runs both saves in one database
 * transaction. It puts the old values back when an FbError escapes. Only after the commit does it
 * set the date format, update CurrentCertificate and write the dates file.
 */
#include "pupils/schuldaten.h"

#include "base/dateformat.h"
#include "base/inifile.h"
#include "base/qvdate.h"
#include "domain/data.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtransaction.h"
#include "pupils/qvzeugnis.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using kx::db::FbError;

namespace {

QString section(const QString &schuljahr)
{
    // Only the first four characters of the school year name the section: "1999/2000" gives
    // "TERMINE_SJ1999".
    return QStringLiteral("TERMINE_SJ") + schuljahr.left(4);
}

} // namespace

QStringList TQVSchuldatenRules::Bundeslaender()
{
    return {QStringLiteral("BB"), QStringLiteral("BE"), QStringLiteral("BW"), QStringLiteral("BY"),
            QStringLiteral("HB"), QStringLiteral("HE"), QStringLiteral("HH"), QStringLiteral("MV"),
            QStringLiteral("NI"), QStringLiteral("NW"), QStringLiteral("RP"), QStringLiteral("SH"),
            QStringLiteral("SL"), QStringLiteral("SN"), QStringLiteral("ST"), QStringLiteral("TH"),
            QStringLiteral("--")};
}

QStringList TQVSchuldatenRules::Schuljahre(const QString &current, const QDate &today)
{
    // The default QDate() is invalid, so omitting today uses the current date.
    const QDate now = today.isValid() ? today : QDate::currentDate();
    QStringList years;
    FillSchuljahrListe(years, 1999, now.year() + 4, false, now);
    // An unlisted current year is appended at the end, not sorted in.
    if (!current.isEmpty() && !years.contains(current))
        years << current;
    return years;
}

QStringList TQVSchuldatenRules::Halbjahre()
{
    return {QStringLiteral("1. Halbjahr"), QStringLiteral("2. Halbjahr")};
}

QStringList TQVSchuldatenRules::Anreden()
{
    return {QString(), QStringLiteral("Frau"), QStringLiteral("Herr")};
}

QStringList TQVSchuldatenRules::Gruppenbezeichnungen()
{
    return {QStringLiteral("Klasse"), QStringLiteral("Gruppe"), QStringLiteral("Lerngruppe")};
}

QStringList TQVSchuldatenRules::Unterschriften()
{
    return {QStringLiteral("Die Schulleiterin"), QStringLiteral("Der Schulleiter"),
            QStringLiteral("Die Rektorin"), QStringLiteral("Der Rektor")};
}

QList<TQVSchuldatenTermin> TQVSchuldatenRules::Termine()
{
    return {
        {QStringLiteral("Erster Schultag 1. HJ"), QStringLiteral("ErsterSchultagHJ1"),
         &TQVSchule::DatErsterSchultagHJ1},
        {QStringLiteral("Letzter Schultag 1. HJ"), QStringLiteral("LetzterSchultagHJ1"),
         &TQVSchule::DatLetzterSchultagHJ1},
        {QStringLiteral("Erster Schultag 2. HJ"), QStringLiteral("ErsterSchultagHJ2"),
         &TQVSchule::DatErsterSchultagHJ2},
        {QStringLiteral("Letzter Schultag 2. HJ"), QStringLiteral("LetzterSchultagHJ2"),
         &TQVSchule::DatLetzterSchultagHJ2},
        {QStringLiteral("Einschulung"), QStringLiteral("Einschulung"), &TQVSchule::DatEinschulung},
        {QStringLiteral("Zeugniskonferenz 1. HJ"), QStringLiteral("ZeugniskonferenzHJ1"),
         &TQVSchule::DatZeugniskonferenzHJ1},
        {QStringLiteral("Zeugnisausgabe 1. HJ"), QStringLiteral("ZeugnisausgabeHJ1"),
         &TQVSchule::DatZeugnisAusgabeHJ1},
        {QStringLiteral("Zeugniskonferenz 2. HJ"), QStringLiteral("ZeugniskonferenzHJ2"),
         &TQVSchule::DatZeugniskonferenzHJ2},
        {QStringLiteral("Zeugnisausgabe 2. HJ"), QStringLiteral("ZeugnisausgabeHJ2"),
         &TQVSchule::DatZeugnisAusgabeHJ2},
        {QStringLiteral("Zeugnisausgabe Abgänger"), QStringLiteral("ZeugnisausgabeAbgaenger"),
         &TQVSchule::DatZeugnisausgabeAbgaenger},
        {QStringLiteral("Konferenz Schulempfehlungen"), QStringLiteral("SLEKonferenz"),
         &TQVSchule::DatSLEKonferenz},
        {QStringLiteral("Ausgabe Schulempfehlungen"), QStringLiteral("SLEAusgabe"),
         &TQVSchule::DatSLEAusgabe},
    };
}

void TQVSchuldatenRules::LeitungTeilen(const QString &leitungName, QString *anrede, QString *name)
{
    for (const QString &a : {QStringLiteral("Herr"), QStringLiteral("Frau")}) {
        // The blank is part of the test, so "Herrmann" gets no salutation.
        if (leitungName.startsWith(a + u' ')) {
            *anrede = a;
            *name = leitungName.mid(5, 50);
            return;
        }
    }
    // Without a salutation the whole text is kept as it is, with no 50-character cut.
    anrede->clear();
    *name = leitungName;
}

QString TQVSchuldatenRules::LeitungVerbinden(const QString &anrede, const QString &name)
{
    const QString a = anrede.trimmed();
    if (a.isEmpty())
        return name.trimmed();
    // An empty name gives the salutation alone, with no trailing blank.
    if (name.trimmed().isEmpty())
        return a;
    return a + u' ' + name.trimmed();
}

int TQVSchuldatenRules::Stufe(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // toInt needs the whole trimmed text to be a number: "5a" or an empty text gives the fallback.
    return ok ? n : fallback;
}

void TQVSchuldatenRules::HalbjahrDaten(TQVSchule &s)
{
    // Any half-year other than 1 takes the dates of half-year 2.
    const bool first = s.Halbjahr == 1;
    s.DatErsterSchultagHJ = first ? s.DatErsterSchultagHJ1 : s.DatErsterSchultagHJ2;
    s.DatLetzterSchultagHJ = first ? s.DatLetzterSchultagHJ1 : s.DatLetzterSchultagHJ2;
    s.DatZeugniskonferenz = first ? s.DatZeugniskonferenzHJ1 : s.DatZeugniskonferenzHJ2;
    s.DatZeugnisausgabe = first ? s.DatZeugnisAusgabeHJ1 : s.DatZeugnisAusgabeHJ2;
}

QString TQVSchuldatenRules::TermineDatei()
{
    if (!dmData)
        return QString();
    const TQVDBOpenState state = dmData->State();
    // An empty result turns off the dates file: TermineLaden then leaves every date empty and
    // TermineSpeichern returns false.
    if (!state.open || state.network || state.folder.isEmpty())
        return QString();
    return QDir(state.folder).filePath(QStringLiteral("schule.ini"));
}

void TQVSchuldatenRules::TermineLaden(TQVSchule &s, const QString &schuljahr, const QString &file)
{
    const TIniFile ini(file);
    for (const TQVSchuldatenTermin &t : Termine()) {
        const QDate d =
            file.isEmpty() ? QDate() : TextToDate(ini.ReadString(section(schuljahr), t.schluessel).trimmed());
        // Writes through the member pointer of the row; a date that IsDateSet rejects is stored as
        // a null QDate.
        s.*(t.datum) = IsDateSet(d) ? d : QDate();
    }
}

bool TQVSchuldatenRules::TermineSpeichern(const TQVSchule &s, const QString &file)
{
    // The folder of the file is created first if it is missing.
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    TIniFile ini(file);
    if (ini.ReadError())
        return false;
    bool ok = true;
    for (const TQVSchuldatenTermin &t : Termine()) {
        const QDate d = s.*(t.datum);
        // The write comes before && ok so that every date is still written after one failure; an
        // unset date is written as an empty value.
        ok = ini.WriteString(section(s.Schuljahr), t.schluessel,
                             IsDateSet(d) ? FormatDate(QStringLiteral("dd.mm.yyyy"), d) : QString()) &&
             ok;
    }
    return ok;
}

bool TQVSchuldatenRules::Speichern(const TQVSchule &edited, QString *error, QString *warning)
{
    if (!SchoolData || !OptionsStore || !OptionsStore->Connection() ||
        !OptionsStore->Connection()->isConnected()) {
        if (error)
            *error = QStringLiteral("Es ist keine Schule geöffnet.");
        return false;
    }
    // Copies are taken before the globals change, so the catch can restore them.
    const TQVSchule old = *SchoolData;
    const TQVProgDataDB oldLetter = ProgDataDB();
    try {
        *SchoolData = edited;
        TQVProgDataDB &letter = ProgDataDB();
        letter.BriefkopfZ1 = edited.BriefkopfZ1;
        letter.BriefkopfZ2 = edited.BriefkopfZ2;
        letter.BriefkopfZ3 = edited.BriefkopfZ3;
        letter.BriefAdresszeile = edited.BriefAdresszeile;
        letter.BriefPostanschrift = edited.BriefPostanschrift;
        kx::db::FbTransaction tx(*OptionsStore->Connection());
        SaveSchuldaten();
        SaveProgDataDB();
        // commit is reached only when both saves return without throwing.
        tx.commit();
    } catch (const FbError &e) {
        *SchoolData = old;
        ProgDataDB() = oldLetter;
        if (error)
            *error = kx::db::FbErrorUserText(e);
        return false;
    }
    // These steps follow the commit, so a failed save leaves the date format and the report card
    // untouched.
    SetDefaultDateFormat(DateFormatForState(SchoolData->bundesland));
    // the report card being written takes the place and the dates of the current half-year
    if (CurrentCertificate) {
        CurrentCertificate->Ausstellungsort = edited.ort;
        // The current-half-year fields of edited are copied as they stand; HalbjahrDaten is what
        // derives them from the half-year 1 and 2 fields.
        CurrentCertificate->Ausstellungsdatum = edited.DatZeugnisausgabe;
        CurrentCertificate->Konferenzdatum = edited.DatZeugniskonferenz;
    }
    const QString file = TermineDatei();
    // A dates file that fails does not undo the database save; with no school folder the message
    // names an empty file.
    if (!TermineSpeichern(edited, file) && warning)
        *warning = QStringLiteral("Die Termine des Schuljahres konnten nicht in der Datei ") +
                   QDir::toNativeSeparators(file) + QStringLiteral(" gespeichert werden.");
    return true;
}
