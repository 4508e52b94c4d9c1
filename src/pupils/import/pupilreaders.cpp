/*
 * Reads pupils from other programs' files (SQLite exchange files, XML from QVS programs or DaNiS,
 * delimited text, and dBase) into staging rows. Each reader's Read opens its source and turns
 * every record into a TQVImportRow keyed by staging column name. It then hands that row to
 * run.Append(sink, row), calling run.Step before each record for progress and cancelling, and
 * counting run.read and run.skipped. Problems go to run.Message with "W" or "I". Read returns
 * false when the file yields nothing usable; a cancelled run or a partly damaged file still
 * returns true with the rows read so far. The anonymous helpers turn raw texts into numbers,
 * dates, truth values or nulls, so an empty source value becomes a null column value rather than
 * an empty string.
 */
#include "pupils/import/pupilreaders.h"

#include "base/dbase/dbasefile.h"
#include "base/delimitedtext.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "base/xmltree.h"
#include "domain/sqlitedb.h"
#include "domain/sqlitefile.h"
#include "pupils/import/pupilconversions.h"
#include "pupils/import/pupilstaging.h"
#include "pupils/importrules.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

namespace {

// The answer of the context's sqlitePassword callback that means the user cancelled the password
// prompt; the SQLite reader compares against it before opening anything.
const QString kCancel = QStringLiteral("***Cancel***");
// Text files above 256 MiB are refused before they are read into memory.
constexpr qint64 kMaxTextFileBytes = 256LL * 1024 * 1024;

QString fileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

bool isEmptyText(const QVariant &v)
{
    // An invalid or null value, or one that is only blanks after conversion to text, counts as
    // empty; the readers use this to skip pupils without a name.
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

// A number of a text; no value when it is none.
QVariant numberOf(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 12 " gives 12, while "12a" or an empty text gives an
    // invalid QVariant, which callers then leave out or store as null.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}

int intOf(const QString &text)
{
    // A text that is no number gives 0, because an invalid QVariant converts to 0; callers
    // therefore treat 0 and less as no value.
    return numberOf(text).toInt();
}

QVariant textOrNull(const QString &text)
{
    // Empty texts become null so that staging rows never hold empty strings from these helpers.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant dateOrNull(const QDate &d)
{
    // Only dates that IsDateSet accepts are kept; any other date becomes null.
    return IsDateSet(d) ? QVariant(d) : QVariant();
}

// XML truth values: "true"/"1" (any case) are true.
bool xmlTruth(const QString &text)
{
    // Besides "true" and "1", the texts "-1", "wahr" and "ja" also count as true after trimming
    // and lower-casing; anything else, including an empty text, is false.
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1") ||
           t == QLatin1String("wahr") || t == QLatin1String("ja");
}

// XML dates "yyyy-mm-ddThh:nn:ssZ" (or German dates).
QDate xmlDate(const QString &text)
{
    const QString t = text.trimmed();
    // Only the first ten characters are parsed as ISO, so "2010-05-03T00:00:00Z" gives 3 May 2010.
    // When they do not form a valid ISO date, the whole trimmed text goes to TextToDate.
    const QDate iso = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return iso.isValid() ? iso : TextToDate(t);
}

} // namespace

QString NoUsableDataText()
{
    return QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Daten.");
}

QStringList PupilStagingBoolColumns()
{
    // Collects the names of the staging columns whose declared type is exactly "BOOLEAN", in the
    // order PupilStagingColumns lists them.
    QStringList names;
    for (const TQVStagingColumn &c : PupilStagingColumns()) {
        if (qstrcmp(c.type, "BOOLEAN") == 0)
            names << QString::fromLatin1(c.name);
    }
    return names;
}

TQVImportRow NewPupilImportRow(const TQVPupilImportContext &context)
{
    // The row starts with null Geschlecht, Staat and Schulform; SetImportDefaults then gets the
    // boolean column names and the school's forms and decides what to fill in. In this file only
    // the DaNiS reader starts from such a row.
    TQVImportRow row{{QStringLiteral("Geschlecht"), QVariant()},
                     {QStringLiteral("Staat"), QVariant()},
                     {QStringLiteral("Schulform"), QVariant()}};
    SetImportDefaults(row, PupilStagingBoolColumns(), context.schulformen);
    return row;
}

// ---------------------------------------------------------------------------------------------
// SQLite files

QStringList TQVPupilSQLiteReader::Patterns() const
{
    // The file-name patterns this reader accepts; the content must still be SQLite with a table
    // Schueler.
    return {QStringLiteral("*.qvsdat"), QStringLiteral("*.ka7dat"), QStringLiteral("*.kadat"),
            QStringLiteral("*.qvspk"),  QStringLiteral("*.db"),     QStringLiteral("*.sqlite")};
}

bool TQVPupilSQLiteReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    // The staging columns copied by name from the source table; a column the file lacks is simply
    // left out of the rows.
    static const char *const columns[] = {
        "GUID", "SNR", "SIDCode", "Name", "Vorname", "Rufname", "Geschlecht", "Geburtsdatum", "Geburtsort",
        "Staat", "Staat2", "Religion", "Strasse", "PLZ", "Ort", "Ortsteil", "Telefon", "Telefon2", "Telefon3",
        "EMail", "Fax", "OEPNV", "Haltestelle", "Linie", "Bemerkung", "Zusatzdaten", "Bild", "Schulform", "Stufe",
        "Klasse", "Gruppe", "ProfilNr", "Profil", "Einschuljahr", "Einschuldatum", "Einschulschule", "Zugangdatum",
        "Zugangschule", "Zugangstufe", "Abgangdatum", "Abgangschule", "Abgangstufe", "Wiederholungen",
        "Schulempfehlung", "Abschluss", "Ausbildungsberuf", "Ausbildungsbetrieb", "MAB", "MIK", "MVorklasse",
        "MRueckstellung", "MFahrschueler", "NV", "Klassenlehrer", "Betreuer", "Religionsunterricht",
        "Fremdsprachen", "Muttersprache", "WPF", "WF", "AG", "FU", "Ganztagsangebote", "EB1Kategorie",
        "EB1Anrede", "EB1Name", "EB1Vorname", "EB1Strasse", "EB1Ort", "EB1Telefon", "EB1Fax", "EB2Kategorie",
        "EB2Anrede", "EB2Name", "EB2Vorname", "EB2Strasse", "EB2Ort", "EB2Telefon", "EB2Fax", "Lernmittelpaket",
        "LMA_Zahlbetrag", "LMA_Anmeldung", "LMA_Bezahlt", "Kontoinhaber", "Bank", "IBAN", "BIC",
        "Zeugnisformular"};
    // Without a sqlitePassword callback the file is opened with an empty password. When the
    // callback returns kCancel, the run is marked cancelled and Read returns true, so no error
    // message appears.
    QString password;
    if (m_ctx.sqlitePassword) {
        password = m_ctx.sqlitePassword(source);
        if (password == kCancel) {
            run.cancelled = true;
            return true;
        }
    }
    TSQLiteDb db;
    // The in-use answer from the password callback is treated as a failed open without trying the
    // file. It and a file that TSQLiteDb reports as in use both lead to the in-use message; any
    // other open failure is reported as a wrong password or a damaged file.
    if (password == SQLiteFileInUseAnswer() || !db.open(source, TSQLiteDb::ReadOnly, password)) {
        if (password == SQLiteFileInUseAnswer() || db.inUse()) {
            run.Message(QStringLiteral("W"), QString(), SQLiteFileInUseText(source).toHtmlEscaped());
            return false;
        }
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Kennwort ungültig oder Datei beschädigt<br><br>Datei: ") + fileNameOnly(source) +
                        QStringLiteral("<br><br>Dateien, die ein anderes Programm mit einem eigenen Verfahren "
                                       "verschlüsselt hat, können nicht gelesen werden."));
        return false;
    }
    // The name under which the file holds the table Schueler; when it is empty the file has no
    // pupils to read.
    const QString table = db.tableName(QStringLiteral("Schueler"));
    if (table.isEmpty()) {
        run.Message(QStringLiteral("I"), QString(), NoUsableDataText());
        return false;
    }
    // The count only gives run.Step its total; when the count query yields no row the total is 0,
    // and reading still goes on.
    TSQLiteStatement count(db, QStringLiteral("SELECT count(*) FROM \"") + table + u'"');
    const qint64 total = count.step() ? count.value(0).toLongLong() : 0;
    // All columns are selected and then found by name, so the file may hold more, fewer or
    // differently ordered columns than the list above.
    TSQLiteStatement st(db, QStringLiteral("SELECT * FROM \"") + table + u'"');
    if (!st.isValid()) {
        run.Message(QStringLiteral("W"), QString(), NoUsableDataText());
        return false;
    }
    // source position of each copied column (-1: the file has none)
    QList<QPair<QString, int>> map;
    // Maps each wanted column to its position in the result; columns the file lacks get no entry
    // rather than -1.
    for (const char *c : columns) {
        const QString name = QString::fromLatin1(c);
        const int i = st.columnIndex(name);
        if (i >= 0)
            map.append({name, i});
    }
    // A source "ID" column, when present, becomes ID_Quelle, stored as a number or null when its
    // text is no number.
    const int idColumn = st.columnIndex(QStringLiteral("ID"));
    const int nameColumn = st.columnIndex(QStringLiteral("Name"));
    const int vornameColumn = st.columnIndex(QStringLiteral("Vorname"));
    // Without both name columns no row could pass the check below, so the file is reported as
    // unusable before anything is read.
    if (nameColumn < 0 || vornameColumn < 0) {
        run.Message(QStringLiteral("I"), QString(), NoUsableDataText());
        return false;
    }
    // run.Step comes first, so a cancel stops the loop before the next row is fetched; run.read is
    // the progress count passed in.
    while (run.Step(run.read, total) && st.step()) {
        ++run.read;
        // A row missing the surname or the first name is counted as skipped and never reaches the
        // sink.
        if (isEmptyText(st.value(nameColumn)) || isEmptyText(st.value(vornameColumn))) {
            ++run.skipped;
            continue;
        }
        TQVImportRow row;
        if (idColumn >= 0)
            row.insert(QStringLiteral("ID_Quelle"), numberOf(st.value(idColumn).toString()));
        for (const auto &m : map) {
            const QVariant v = st.value(m.second);
            // The staging column type decides the conversion. Date columns go through
            // SQLiteDateValue and become null when not set; truth columns go through
            // SQLiteBoolValue. Integer columns stored as text are parsed ("12" gives 12, "x" gives
            // null), and everything else is copied as it is.
            if (IsStagingDateColumn(m.first)) {
                row.insert(m.first, dateOrNull(SQLiteDateValue(v)));
            } else if (IsStagingBoolColumn(m.first)) {
                row.insert(m.first, SQLiteBoolValue(v));
            } else if (IsStagingIntColumn(m.first)) {
                row.insert(m.first, v.typeId() == QMetaType::QString ? numberOf(v.toString()) : v);
            } else {
                row.insert(m.first, v);
            }
        }
        run.Append(sink, row);
    }
    // A statement that fails partway keeps the rows already handed to the sink; the warning adds
    // the engine's text, and Read still returns true.
    if (st.failed()) {
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Die Datei ") + fileNameOnly(source) +
                        QStringLiteral(" ist beschädigt; nicht alle Schüler konnten gelesen werden.<br><br>") +
                        db.errorString());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// XML files

namespace {

// Fills one row from a QVS pupil element. Every setter writes only when the element exists, so
// absent elements leave their column out of the row; element and column names are equal except
// where two names are given.
void readQvsPupil(const TQVXmlNode &pupil, const TQVPupilImportContext &ctx, TQVImportRow &row)
{
    // an element the pupil does not have changes nothing: its column stays empty in the
    // staging row, and an empty staging value never overwrites a stored one
    auto text = [&](const char *element) { return pupil.childText(QString::fromLatin1(element)); };
    auto has = [&](const char *element) { return pupil.hasChild(QString::fromLatin1(element)); };
    // An element that is present but empty writes null, unlike an absent element, which writes
    // nothing.
    auto setText = [&](const char *column, const char *element) {
        if (has(element))
            row.insert(QLatin1String(column), textOrNull(text(element)));
    };
    auto setTruth = [&](const char *column, const char *element) {
        if (has(element))
            row.insert(QLatin1String(column), xmlTruth(text(element)));
    };
    auto setNumber = [&](const char *column, const char *element) {
        if (has(element))
            row.insert(QLatin1String(column), intOf(text(element)));
    };
    // Unlike the other setters, an element that is present but holds no valid date writes nothing.
    auto setDate = [&](const char *column, const char *element) {
        if (pupil.hasChild(QString::fromLatin1(element))) {
            const QDate d = xmlDate(text(element));
            if (IsDateSet(d))
                row.insert(QLatin1String(column), d);
        }
    };
    Q_UNUSED(ctx);
    // The pupil number comes from the SNR attribute; a missing, non-numeric or negative value is
    // left out.
    const QVariant snr = numberOf(pupil.attribute(QStringLiteral("SNR")));
    if (snr.isValid() && snr.toLongLong() >= 0)
        row.insert(QStringLiteral("SNR"), snr);
    for (const char *c : {"Name", "Vorname", "Rufname", "Geschlecht", "Geburtsort", "Staat", "Staat2", "Religion",
                          "Strasse", "PLZ", "Ort", "Ortsteil", "Telefon", "Telefon2", "Telefon3", "Fax", "EMail",
                          "OEPNV", "Linie", "Haltestelle", "Bemerkung", "Schulform", "Klasse", "Gruppe",
                          "Ausbildungsberuf", "Ausbildungsbetrieb", "Einschulschule", "Zugangschule", "Abgangschule",
                          "Abschluss", "Schulempfehlung", "Wiederholungen", "Klassenlehrer", "Betreuer",
                          "Religionsunterricht", "Muttersprache", "Fremdsprachen", "AG", "WPF", "WF", "KursDE",
                          "KursMA", "KursFS1", "KursFS2", "KursNW", "Ganztagsangebote", "Kontoinhaber", "Bank", "IBAN",
                          "BIC"})
        setText(c, c);
    // Builds the guardian columns by joining prefix and part: "EB1" and "Kategorie" give
    // "EB1Kategorie", nine parts for each of the two guardians.
    for (const char *eb : {"EB1", "EB2"}) {
        for (const char *part : {"Kategorie", "Anrede", "Name", "Vorname", "Strasse", "Ort", "Telefon", "Fax", "EMail"}) {
            const QByteArray name = QByteArray(eb) + part;
            setText(name.constData(), name.constData());
        }
    }
    setDate("Geburtsdatum", "Geburtsdatum");
    // From here on, some element names differ from their column names, e.g. the element
    // "Nichtversetzt" fills the column "NV" and "LMAZahlbetrag" fills "LMA_Zahlbetrag".
    setTruth("NV", "Nichtversetzt");
    setNumber("Stufe", "Stufe");
    setNumber("ProfilNr", "ProfilNr");
    setDate("Einschuldatum", "Einschuldatum");
    setDate("Zugangdatum", "Zugangdatum");
    setDate("Abgangdatum", "Abgangdatum");
    setNumber("Zugangstufe", "Zugangstufe");
    setNumber("Abgangstufe", "Abgangstufe");
    setTruth("MKiga", "Kindergarten");
    setTruth("MVorklasse", "Vorklasse");
    setTruth("MRueckstellung", "Rueckstellung");
    setTruth("MIK", "MIK");
    setTruth("MHBG", "MHBG");
    setText("FU", "Foerderunterricht");
    setNumber("Lernmittelpaket", "Lernmittelpaket");
    setNumber("LMA_Zahlbetrag", "LMAZahlbetrag");
    setTruth("LMA_Anmeldung", "LMATeilnahme");
    setTruth("LMA_Bezahlt", "LMABezahlt");
    // the picture (an element "SLB" has no place here and is left out)
    const QByteArray bild = QByteArray::fromBase64(text("Bild").toLatin1());
    if (!bild.isEmpty())
        row.insert(QStringLiteral("Bild"), bild);
}

bool readQvsXml(const TQVXmlNode &root, const TQVPupilImportContext &ctx, IImportSink &sink, TQVImportRun &run)
{
    // Pupils are the children of the element Schueler; a file without it yields no rows and is
    // still a successful read.
    const TQVXmlNode *list = root.child(u"Schueler");
    if (!list)
        return true;
    const qint64 total = list->children.size();
    for (const auto &pupil : list->children) {
        if (!run.Step(run.read, total))
            break;
        ++run.read;
        // A pupil without a non-blank Name element is counted as skipped.
        if (pupil->childText(u"Name").trimmed().isEmpty()) {
            ++run.skipped;
            continue;
        }
        // no import defaults here: they would overwrite what the file does not hold (a new
        // pupil gets them when it is taken over); only the staging mark starts unset
        TQVImportRow row{{QStringLiteral("M"), false}, {QStringLiteral("MImport"), false}};
        readQvsPupil(*pupil, ctx, row);
        run.Append(sink, row);
    }
    return true;
}

// One DaNiS pupil; every value starts empty for each pupil.
void readDanisPupil(const TQVXmlNode &pupil, const TQVPupilImportContext &ctx, TQVImportRow &row, bool &hasName)
{
    QString name, vorname, rufname, geschlecht, strasse, plz, ort, staat;
    QDate geburtsdatum;
    QStringList telefon, email, fax;
    if (const TQVXmlNode *person = pupil.child(u"person")) {
        name = person->childText(u"nachname");
        rufname = person->childText(u"rufname");
        vorname = person->childText(u"vorname");
        // The first name falls back from "vorname" to "vornamen" to the call name "rufname".
        if (vorname.isEmpty())
            vorname = person->childText(u"vornamen");
        if (vorname.isEmpty())
            vorname = rufname;
        // Gender is only set when a person element exists; then DanisGeschlecht makes it "M" or
        // "W", and without a person the column holds an empty text.
        geschlecht = DanisGeschlecht(person->childText(u"geschlecht"));
        geburtsdatum = xmlDate(person->childText(u"geburtsdatum"));
        strasse = person->childText(u"adressen/adresse/strasse");
        plz = person->childText(u"adressen/adresse/ort/plz");
        ort = person->childText(u"adressen/adresse/ort/name");
        if (const TQVXmlNode *kontakte = person->child(u"kontakte")) {
            // Contacts are sorted by their typ attribute, and contacts with an empty text are
            // dropped; several of one kind are later joined with ", ".
            for (const auto &k : kontakte->children) {
                const QString typ = k->attribute(QStringLiteral("typ"));
                const QString text = k->childText(u"text");
                if (text.isEmpty())
                    continue;
                if (typ == QLatin1String("kaTelefon"))
                    telefon << text;
                else if (typ == QLatin1String("kaEMail"))
                    email << text;
                else if (typ == QLatin1String("kaFax"))
                    fax << text;
            }
        }
    }
    hasName = !name.trimmed().isEmpty();
    // The nationality code attribute wins. Without one, the element's own text and then the
    // element "staatsangehoerigkeit" go through DanisStaat, which returns unknown names unchanged.
    staat = pupil.child(u"staatsangehoerigkeitiso") ? pupil.child(u"staatsangehoerigkeitiso")->attribute(QStringLiteral("code")) : QString();
    if (staat.isEmpty())
        staat = DanisStaat(pupil.childText(u"staatsangehoerigkeitiso"));
    if (staat.isEmpty())
        staat = DanisStaat(pupil.childText(u"staatsangehoerigkeit"));
    const QString herkunft =
        pupil.child(u"geburtslandiso") ? pupil.child(u"geburtslandiso")->attribute(QStringLiteral("code")) : QString();
    // guardians: a later one of the same kind replaces an earlier one
    QString eb1Name, eb1Vorname, eb2Name, eb2Vorname;
    // A male guardian fills EB1 with the salutation "Herr"; any other fills EB2 with "Frau". Of
    // several guardians of one kind the last one wins.
    bool eb1 = false, eb2 = false;
    if (const TQVXmlNode *verantwortliche = pupil.child(u"verantwortliche")) {
        for (const auto &v : verantwortliche->children) {
            const TQVXmlNode *p = v->child(u"person");
            if (!p)
                continue;
            if (p->childText(u"geschlecht") == QLatin1String("gMaennlich")) {
                eb1 = true;
                eb1Name = p->childText(u"nachname");
                eb1Vorname = p->childText(u"rufname");
            } else {
                eb2 = true;
                eb2Name = p->childText(u"nachname");
                eb2Vorname = p->childText(u"rufname");
            }
        }
    }
    // the entries of the current school year
    QString schulform, klasse, foerderung;
    int stufe = 0;
    QStringList wpf, wf, ag, sprachen;
    if (const TQVXmlNode *liste = pupil.child(u"jahrgangsdatenliste")) {
        for (const auto &e : liste->children) {
            const QString bez = e->childText(u"schulgliederungsbezeichnung");
            // The year before "/" gets a century when it has two digits: "24/25" becomes 2024 and
            // is compared as "2024/2025"; "98/99" becomes 1998; "2024/25" stays 2024.
            int y = intOf(bez.section(u'/', 0, 0));
            if (y >= 0 && y < 50)
                y += 2000;
            else if (y >= 50 && y <= 99)
                y += 1900;
            // Only entries of the context's school year are used. Later matching entries replace
            // school form, grade, class and support, while the course lists keep growing across
            // them.
            if (QString::number(y) + u'/' + QString::number(y + 1) != ctx.schuljahr)
                continue;
            const TQVXmlNode *sf = e->child(u"schulform");
            bool ok = false;
            // A missing or non-numeric kennzahl passes -1, so DanisSchulform falls back to the
            // school's first school form.
            const int kennzahl = sf ? sf->attribute(QStringLiteral("kennzahl")).toInt(&ok) : -1;
            schulform = DanisSchulform(ok ? kennzahl : -1, ctx.schulformen);
            stufe = intOf(e->childText(u"jahrgangsstufe"));
            klasse = e->childText(u"gruppenbezeichnung");
            foerderung = e->childText(u"foerderung");
            // The DaNiS text for no support is stored as no value.
            if (foerderung == QStringLiteral("keine Förderung"))
                foerderung.clear();
            if (const TQVXmlNode *belegungen = e->child(u"belegungen")) {
                for (const auto &b : belegungen->children) {
                    // The course code is the "kurs" text or, when that is empty, the subject's
                    // kennzahl. One enrolment can land both in a choice list and in the language
                    // list.
                    QString code = b->childText(u"kurs");
                    if (code.isEmpty() && b->child(u"fach"))
                        code = b->child(u"fach")->attribute(QStringLiteral("kennzahl"));
                    const QString art = b->childText(u"belegungsart");
                    if (art == QLatin1String("baWahlpflicht"))
                        wpf << code;
                    else if (art == QLatin1String("baWahlfrei"))
                        wf << code;
                    else if (art == QLatin1String("baAG"))
                        ag << code;
                    const QString fs = b->childText(u"fremdsprachentyp");
                    if (fs == QLatin1String("fstErste") || fs == QLatin1String("fstZweite") ||
                        fs == QLatin1String("fstDritte"))
                        sprachen << code;
                }
            }
        }
    }
    // The first-enrolment year is only written when it is positive; the grade below likewise.
    const int einschuljahr = intOf(pupil.childText(u"ersteinschulJahr"));
    const QDate aufnahme = xmlDate(pupil.childText(u"aufnahmedatum"));

    // Geschlecht is the one text inserted without textOrNull, since it is "M" or "W" whenever a
    // person was read.
    row.insert(QStringLiteral("SIDCode"), textOrNull(pupil.childText(u"identnummer")));
    row.insert(QStringLiteral("Name"), textOrNull(name));
    row.insert(QStringLiteral("Vorname"), textOrNull(vorname));
    row.insert(QStringLiteral("Rufname"), textOrNull(rufname));
    row.insert(QStringLiteral("Geschlecht"), geschlecht);
    row.insert(QStringLiteral("Geburtsort"), textOrNull(pupil.childText(u"geburtsort")));
    row.insert(QStringLiteral("Geburtsdatum"), dateOrNull(geburtsdatum));
    row.insert(QStringLiteral("Staat"), textOrNull(staat));
    row.insert(QStringLiteral("Herkunftsland"), textOrNull(herkunft));
    row.insert(QStringLiteral("Religion"), textOrNull(DanisReligion(pupil.childText(u"konfession"))));
    row.insert(QStringLiteral("Strasse"), textOrNull(strasse));
    row.insert(QStringLiteral("PLZ"), textOrNull(plz));
    row.insert(QStringLiteral("Ort"), textOrNull(ort));
    row.insert(QStringLiteral("Telefon"), textOrNull(telefon.join(QStringLiteral(", "))));
    row.insert(QStringLiteral("Fax"), textOrNull(fax.join(QStringLiteral(", "))));
    row.insert(QStringLiteral("EMail"), textOrNull(email.join(QStringLiteral(", "))));
    row.insert(QStringLiteral("Schulform"), textOrNull(schulform));
    row.insert(QStringLiteral("Stufe"), stufe > 0 ? QVariant(stufe) : QVariant());
    row.insert(QStringLiteral("Klasse"), textOrNull(klasse));
    if (einschuljahr > 0)
        row.insert(QStringLiteral("Einschuljahr"), einschuljahr);
    row.insert(QStringLiteral("Zugangdatum"), dateOrNull(aufnahme));
    row.insert(QStringLiteral("Zugangschule"), textOrNull(pupil.childText(u"vonschule")));
    row.insert(QStringLiteral("Abschluss"), textOrNull(DanisAbschluss(pupil.childText(u"abschluss"))));
    row.insert(QStringLiteral("Schulempfehlung"), textOrNull(DanisEmpfehlung(pupil.childText(u"empfehlung"))));
    row.insert(QStringLiteral("AG"), textOrNull(ag.join(u',')));
    row.insert(QStringLiteral("WPF"), textOrNull(wpf.join(u',')));
    row.insert(QStringLiteral("WF"), textOrNull(wf.join(u',')));
    row.insert(QStringLiteral("FU"), textOrNull(foerderung));
    row.insert(QStringLiteral("Fremdsprachen"), textOrNull(sprachen.join(u',')));
    row.insert(QStringLiteral("EB1Anrede"), eb1 ? QVariant(QStringLiteral("Herr")) : QVariant());
    row.insert(QStringLiteral("EB1Name"), textOrNull(eb1Name));
    row.insert(QStringLiteral("EB1Vorname"), textOrNull(eb1Vorname));
    row.insert(QStringLiteral("EB2Anrede"), eb2 ? QVariant(QStringLiteral("Frau")) : QVariant());
    row.insert(QStringLiteral("EB2Name"), textOrNull(eb2Name));
    row.insert(QStringLiteral("EB2Vorname"), textOrNull(eb2Vorname));
}

// Every child of the DaNiS root is taken as a pupil. Its row starts from NewPupilImportRow, and a
// pupil without a surname is counted as read and as skipped.
bool readDanisXml(const TQVXmlNode &root, const TQVPupilImportContext &ctx, IImportSink &sink, TQVImportRun &run)
{
    const qint64 total = root.children.size();
    for (const auto &pupil : root.children) {
        if (!run.Step(run.read, total))
            break;
        ++run.read;
        TQVImportRow row = NewPupilImportRow(ctx);
        bool hasName = false;
        readDanisPupil(*pupil, ctx, row, hasName);
        if (!hasName) {
            ++run.skipped;
            continue;
        }
        run.Append(sink, row);
    }
    return true;
}

} // namespace

bool TQVPupilXmlReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    QString error;
    // The whole file is parsed into a tree first; the root element's name then picks the QVS or
    // DaNiS reader, and any other root is reported as unusable.
    const std::shared_ptr<TQVXmlNode> root = ReadXmlTree(source, &error);
    if (!root) {
        run.Message(QStringLiteral("W"), QStringLiteral("XML-Datei kann nicht gelesen werden"),
                    QStringLiteral("Die Datei ") + fileNameOnly(source) +
                        QStringLiteral(" ist keine gültige XML-Datei.<br><br>") + error.toHtmlEscaped());
        return false;
    }
    if (root->name == QLatin1String("QVS-Schule"))
        return readQvsXml(*root, m_ctx, sink, run);
    if (root->name == QLatin1String("danis"))
        return readDanisXml(*root, m_ctx, sink, run);
    run.Message(QStringLiteral("I"), QStringLiteral("Datei enthält keine verwendbaren Daten"),
                QStringLiteral("Die ausgewählte XML-Datei enthält keine Daten, die sich einlesen lassen.<br><br>"
                               "Entweder wird das Format von der Importfunktion nicht unterstützt oder die Datei ist "
                               "beschädigt. <br><br>") +
                    m_ctx.programName +
                    QStringLiteral(" kann Schülerdaten aus XML-Dateien einlesen, die in anderen QVS-Programmen oder im "
                                   "Schülerverwaltungsprogramm DaNiS erzeugt wurden."));
    return false;
}

// ---------------------------------------------------------------------------------------------
// CSV/TXT files

namespace {

bool readTextTable(const QString &fileName, QList<QStringList> &records, QString *error)
{
    QFile f(fileName);
    // error is written through without a check, so callers must pass a valid pointer.
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    if (f.size() > kMaxTextFileBytes) {
        *error = QStringLiteral("Die Datei ist zu groß.");
        return false;
    }
    // DecodeText decides the text encoding. The separator is detected from the first line only, up
    // to the first CR or LF, or from the whole text when it has no line end. records still include
    // that header line.
    const QString text = DecodeText(f.readAll());
    const qsizetype eol = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    records = SplitDelimitedText(text, CsvSeparatorsForHeader(eol < 0 ? text : text.left(eol)));
    return true;
}

// The column order assumed when the first line names no column at all.
QStringList defaultHeader()
{
    return {QStringLiteral("SNR"),     QStringLiteral("Name"),      QStringLiteral("Vorname"),
            QStringLiteral("Geschlecht"), QStringLiteral("Geburtsdatum"), QStringLiteral("Geburtsort"),
            QStringLiteral("Staat"),   QStringLiteral("Staat2"),    QStringLiteral("Religion"),
            QStringLiteral("Strasse"), QStringLiteral("PLZ"),       QStringLiteral("Ort"),
            QStringLiteral("Ortsteil"), QStringLiteral("Telefon"),  QStringLiteral("Fax"),
            QStringLiteral("EMail"),   QStringLiteral("Schulform"), QStringLiteral("Stufe"),
            QStringLiteral("Klasse")};
}

// A header cell without quotes and blanks.
QString headerName(const QString &cell)
{
    QString t = cell;
    t.remove(u'"');
    return t.trimmed();
}

// The header's position of an alias list: the last alias present wins; -1 when none is. Each
// list is looked up once per file.
class CsvHeader
{
public:
    explicit CsvHeader(const QStringList &names) : m_names(names) {}
    // The cache is keyed by the pointer value of the alias text, not its content, so each distinct
    // literal is searched once per file; equal texts at different addresses give the same result.
    int position(const char *aliases)
    {
        const auto cached = m_positions.constFind(aliases);
        if (cached != m_positions.cend())
            return cached.value();
        int found = -1;
        // Aliases are separated by ";" and searched in order, case-insensitively, each at the
        // first header cell that matches. A later alias found overrides an earlier one, so with
        // the header "Nachname;…;Name" and aliases "Name;Nachname" the result is the "Nachname"
        // position. Empty header cells never match.
        for (const QString &alias : QString::fromUtf8(aliases).split(u';')) {
            for (int p = 0; p < m_names.size(); ++p) {
                if (!m_names.at(p).isEmpty() && m_names.at(p).compare(alias, Qt::CaseInsensitive) == 0) {
                    found = p;
                    break;
                }
            }
        }
        m_positions.insert(aliases, found);
        return found;
    }
    // Out-of-range positions, including -1, give an empty text.
    QString name(int p) const { return m_names.value(p); }

private:
    QStringList m_names;
    QHash<const char *, int> m_positions;
};

class CsvLine
{
public:
    // Both members are references, so the header and the cell list must outlive the line; Read
    // builds each line from an element of records, which lives through the loop.
    CsvLine(CsvHeader &header, const QStringList &cells) : m_header(header), m_cells(cells) {}
    // The value of the last alias present in the header (its cell, trimmed); empty when none.
    QString value(const char *aliases, QString *headerText = nullptr) const
    {
        const int p = m_header.position(aliases);
        if (headerText)
            *headerText = m_header.name(p);
        // A line shorter than the header gives empty values for the missing cells.
        return p >= 0 && p < m_cells.size() ? m_cells.at(p).trimmed() : QString();
    }

private:
    CsvHeader &m_header;
    const QStringList &m_cells;
};

} // namespace

QList<QStringList> TQVPupilCsvReader::Preview(const QString &fileName, int maxLines, QString *error)
{
    QList<QStringList> records;
    if (!readTextTable(fileName, records, error))
        return {};
    // Returns the header record plus up to maxLines following records; an unreadable file gives an
    // empty list with the reason in error.
    return records.mid(0, maxLines + 1);
}

bool TQVPupilCsvReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    QList<QStringList> records;
    QString error;
    if (!readTextTable(source, records, &error)) {
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Die Datei ") + fileNameOnly(source) +
                        QStringLiteral(" kann nicht gelesen werden.<br><br>") + error);
        return false;
    }
    if (records.isEmpty())
        return true;
    // the header keeps the cells' real positions (an empty cell names no column)
    QStringList header;
    // Only the first 60 header cells become column names; later columns can never be matched.
    for (const QString &cell : records.constFirst().mid(0, 60))
        header << headerName(cell);
    bool named = false;
    for (const QString &h : std::as_const(header))
        named = named || !h.isEmpty();
    // When the first line has no named cell, the default order applies; that first line is still
    // skipped as a header below.
    if (!named)
        header = defaultHeader();
    const qint64 total = records.size();
    CsvHeader positions(header);
    // Reading starts at record 1 because record 0 is always the header; progress uses the record
    // index, not run.read.
    for (qsizetype i = 1; i < records.size(); ++i) {
        if (!run.Step(i, total))
            break;
        ++run.read;
        const CsvLine line(positions, records.at(i));
        QString nameHeader;
        // The header text of the name column is fetched too, so a repeated header line inside the
        // file can be recognised.
        const QString name = line.value("Name;Nachname", &nameHeader);
        // a line without a name, and a repeated header line, are no pupils
        if (name.isEmpty() || name.toUpper() == QLatin1String("NAME") ||
            name.compare(nameHeader, Qt::CaseInsensitive) == 0) {
            ++run.skipped;
            continue;
        }
        TQVImportRow row;
        auto set = [&](const char *column, const QString &text) { row.insert(QLatin1String(column), textOrNull(text)); };
        // Only a non-negative number is taken as the pupil number; "SNR" or "id" may name the
        // column.
        const QVariant snr = numberOf(line.value("SNR;id"));
        if (snr.isValid() && snr.toLongLong() >= 0)
            row.insert(QStringLiteral("SNR"), snr);
        set("Name", name);
        set("Vorname", line.value("Vorname;Rufname"));
        // the gender words of a file ("Mädchen", "männlich", "w", ...) as codes; a word that
        // names no gender is left to the take-over, which empties the column and says so
        const QString geschlecht = line.value("Geschlecht");
        // A word GenderCodeOf does not know is passed on as written instead of being dropped.
        const QString code = GenderCodeOf(geschlecht);
        set("Geschlecht", code.isEmpty() ? geschlecht : code);
        const QDate geb = TextToDate(line.value("Geburtsdatum;Geburtstag;Geboren"));
        // Only dates after 9 January 1900 are kept; earlier or invalid ones leave the birth date
        // out of the row.
        if (geb.isValid() && geb > QDate(1900, 1, 9))
            row.insert(QStringLiteral("Geburtsdatum"), geb);
        set("Geburtsort", line.value("Geburtsort;Geb_Ort"));
        set("Staat", StaatCodeFromText(line.value("Staat;Staatsangehörigkeit;Staatsangehörigkeit (Import/Export-Bez.)")));
        set("Staat2", StaatCodeFromText(line.value("Staat2")));
        set("Religion", ReligionCodeFromText(line.value("Religion;Konfession;Konfession (Import/Export-Bez.)")));
        set("PLZ", line.value("PLZ;Postleitzahl"));
        set("Ort", line.value("Ort;Ortsname"));
        set("Ortsteil", line.value("Ortsteil"));
        set("Strasse", line.value("Strasse;Straße"));
        set("Telefon", line.value("Telefon;Telefon-Nr."));
        // These columns are taken only under their exact staging names, with no aliases.
        for (const char *c : {"Telefon2", "Telefon3", "Fax", "EMail", "Ortsteil", "Abschluss", "Muttersprache",
                              "Fremdsprachen", "Religionsunterricht", "AG", "FU", "WF", "WPF"})
            set(c, line.value(c));
        set("Schulform", line.value("Schulform;Schulform1;SGL"));
        const QString klasse = line.value("Klasse");
        set("Klasse", klasse);
        // A missing grade or one below 1 is derived from the class name: class "7c" gives 7, "Q1"
        // gives none.
        int stufe = intOf(line.value("Stufe;Jahrgang"));
        if (stufe < 1)
            stufe = StufeFromKlasse(klasse);
        row.insert(QStringLiteral("Stufe"), stufe > 0 ? QVariant(stufe) : QVariant());
        set("Klassenlehrer", line.value("Klassenlehrer;Lehrer;KL_LEHRER"));
        // A guardian name from "NAME_M" or "NAME_W" implies the salutation "Herr" or "Frau";
        // without a name the file's own salutation column is used.
        const QString eb1Name = line.value("EB1Name;NAME_M");
        const QString eb2Name = line.value("EB2Name;NAME_W");
        set("EB1Anrede", eb1Name.isEmpty() ? line.value("EB1Anrede") : QStringLiteral("Herr"));
        set("EB1Name", eb1Name);
        set("EB1Vorname", line.value("EB1Vorname;VORNAME_M"));
        set("EB2Anrede", eb2Name.isEmpty() ? line.value("EB2Anrede") : QStringLiteral("Frau"));
        set("EB2Name", eb2Name);
        set("EB2Vorname", line.value("EB2Vorname;VORNAME_W"));
        const int einschuljahr = intOf(line.value("Einschuljahr;Einschulungsjahr"));
        row.insert(QStringLiteral("Einschuljahr"), einschuljahr > 0 ? QVariant(einschuljahr) : QVariant());
        row.insert(QStringLiteral("Einschuldatum"), dateOrNull(TextToDate(line.value("Einschuldatum"))));
        row.insert(QStringLiteral("Zugangdatum"), dateOrNull(TextToDate(line.value("Zugangdatum;Aufn_Datum;Aufnahmedatum"))));
        row.insert(QStringLiteral("Abgangdatum"), dateOrNull(TextToDate(line.value("Abgangdatum;Abgang_Dat;Abgangdatum"))));
        // A support-focus column replaces Profil. Texts longer than nine characters go through the
        // context's profilCode callback when there is one; shorter ones are kept as they are.
        QString profil = line.value("Profil");
        const QString schwerpunkt =
            line.value("Schwerpunkt;Förderschwerpunkt;Förderschwerpunkt 1;Foerderschwerpunkt_ID");
        if (!schwerpunkt.isEmpty())
            profil = schwerpunkt.size() > 9 && m_ctx.profilCode ? m_ctx.profilCode(schwerpunkt) : schwerpunkt;
        set("Profil", profil);
        run.Append(sink, row);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// dBase files

namespace {

// Gives one dBase record's values by column name for the record the reader currently stands on. It
// holds no copy, so each call reads whatever record the reader was last moved to.
class DbfRecord
{
public:
    explicit DbfRecord(const TDbfReader &r) : m_r(r) {}
    // The first of the columns the file has (-1: none).
    int first(std::initializer_list<const char *> names) const
    {
        // The order of the names sets priority: the first column the file has wins, unlike the CSV
        // aliases, where the last one found wins.
        for (const char *n : names) {
            const int i = m_r.fieldIndex(QString::fromLatin1(n));
            if (i >= 0)
                return i;
        }
        return -1;
    }
    bool has(const char *name) const { return m_r.fieldIndex(QString::fromLatin1(name)) >= 0; }
    QString text(int index) const { return index >= 0 ? m_r.text(index).trimmed() : QString(); }
    QString text(std::initializer_list<const char *> names) const { return text(first(names)); }
    QString text(const char *name) const { return text(m_r.fieldIndex(QString::fromLatin1(name))); }
    // A date of a D column, or of a text column through TextToDate.
    QDate date(int index) const
    {
        if (index < 0)
            return QDate();
        // D columns are read as dates, and an unset one gives a null date; any other column type
        // is parsed as text.
        if (m_r.fields().at(index).type == TDbfType::Date)
            return m_r.date(index).value_or(QDate());
        return TextToDate(text(index));
    }
    // A truth value of an L column, or of a text ("T", "J", "1", ...).
    bool truth(int index) const
    {
        if (index < 0)
            return false;
        // L columns are read as truth values, and an unset one is false; other columns go through
        // SQLiteBoolValue on their text.
        if (m_r.fields().at(index).type == TDbfType::Logical)
            return m_r.logical(index).value_or(false);
        return SQLiteBoolValue(text(index)).toBool();
    }

private:
    const TDbfReader &m_r;
};

QString telephone(const QString &text)
{
    // Blanks become dashes: "0511 123 45" gives "0511-123-45".
    QString t = text;
    t.replace(u' ', u'-');
    return t;
}

QString joined(const QString &a, const QString &b)
{
    // Joins with one blank and drops empty sides: "30159" and "Hannover" give "30159 Hannover",
    // and an empty postcode gives "Hannover".
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + u' ' + b;
}

// Maps one dBase record onto staging columns. Each column may come from several known column
// names, the first present winning. Later blocks can overwrite earlier values: an SGL column
// resets Schulform, the numbered FELD layout resets many columns, and the flags can replace
// LMA_Anmeldung.
void readDbfRecord(const DbfRecord &r, TQVImportRow &row)
{
    auto set = [&](const char *column, const QString &text) { row.insert(QLatin1String(column), textOrNull(text)); };
    // keys
    QString name = r.text({"Name", "Nachname", "ZUNAME", "ZUNAME_S", "FAMILIENNA", "FELD4", "FELD5"});
    // A name prefix column is put in front: "von" and "Berg" give "von Berg".
    if (const QString prefix = r.text("NAMENSPRAE"); !prefix.isEmpty())
        name = prefix + u' ' + name;
    const QString vorname = r.text({"VORNAME", "VORNAME_S", "VORNAME_1", "OFFIZIELLE", "RUFNAME", "FELD6"});
    const QDate geburtsdatum =
        r.date(r.first({"Geburtsdatum", "Gebdatum", "GEBURTSDAT", "GEBURTSTAG", "GEBTAG", "GEBDAT", "Geboren", "FELD18"}));
    QString geschlecht;
    // A gender column goes through GenderToMW. Only without one is FELD7 read as a truth value,
    // true meaning "W"; with neither, gender stays null.
    if (const int g = r.first({"Geschlecht", "SEX", "GES", "MW"}); g >= 0)
        geschlecht = GenderToMW(r.text(g));
    else if (r.has("FELD7"))
        geschlecht = r.truth(r.first({"FELD7"})) ? QStringLiteral("W") : QStringLiteral("M");

    const QVariant snr = numberOf(r.text({"SNR", "SCHUELER_N", "SID"}));
    if (snr.isValid() && snr.toLongLong() >= 0)
        row.insert(QStringLiteral("SNR"), snr);
    set("Name", name);
    set("Vorname", vorname);
    set("Geschlecht", geschlecht);
    row.insert(QStringLiteral("Geburtsdatum"), dateOrNull(geburtsdatum));
    set("Geburtsort", r.text({"Geburtsort", "Geb_Ort", "GEBORT"}));
    // Nationality and religion are written only when one of their columns exists, and are then
    // turned into codes.
    if (const int i = r.first({"Staat", "STAATSANGE", "STAATSANG", "Nat"}); i >= 0)
        set("Staat", StaatCodeFromText(r.text(i)));
    if (const int i = r.first({"Konfession", "Konf", "Religion"}); i >= 0)
        set("Religion", ReligionCodeFromText(r.text(i)));
    set("Strasse", r.text("Strasse"));
    set("PLZ", r.text("PLZ"));
    set("Ort", r.text("Ort"));
    set("Ortsteil", r.text({"Ortsteil", "Teilort"}));
    set("Telefon", telephone(r.text({"Telefon", "TELEFON1", "TEL", "TEL1", "TELNR"})));
    set("Telefon2", telephone(r.text({"TELMOBIL", "TEL2"})));
    set("Telefon3", telephone(r.text({"TELEFON3", "TEL3"})));
    set("Fax", r.text("FAX"));
    set("EMail", r.text({"EMAIL", "MAIL"}));
    set("EB1Anrede", r.text({"EB1Anrede", "SORG1_ANRE", "TITEL_M"}));
    set("EB1Name", r.text({"EB1Name", "SORG1_NAME", "NAME_M"}));
    set("EB1Vorname", r.text({"EB1Vorname", "SORG1_VORN", "VORNAME_M"}));
    set("EB1Strasse", r.text({"SORG1_STRA", "EB_STRASSE"}));
    set("EB1Ort", joined(r.text({"SORG1_PLZ", "EB_PLZ"}), r.text({"SORG1_ORT", "EB_ORT"})));
    set("EB1Telefon", joined(r.text("EB_VORWAHL"), r.text({"EB_TELEFON", "SORG1_TELN"})));
    set("EB1Telefon2", r.text({"EB_TELEFON2", "SORG1_TELM"}));
    set("EB1Fax", r.text("EB_TELEFAX"));
    set("EB1EMail", r.text({"EB_MAIL", "SORG1_EMAI"}));
    set("EB2Anrede", r.text({"EB2Anrede", "TITEL_W", "SORG2_ANRE"}));
    set("EB2Name", r.text({"EB2Name", "NAME_W", "SORG2_NAME"}));
    set("EB2Vorname", r.text({"EB2Vorname", "VORNAME_W", "SORG2_VORN"}));
    set("EB2Strasse", r.text({"SORG2_STRA", "EB2STRASSE"}));
    set("EB2Ort", joined(r.text({"SORG2_PLZ", "EB2_PLZ"}), r.text({"SORG2_ORT", "EB2_ORT"})));
    set("EB2Telefon", joined(r.text("EB2VORWAHL"), r.text({"SORG2_TELN", "EB2TELEFON"})));
    set("EB2Telefon2", r.text({"SORG2_TELM", "EB2TELEFON2"}));
    set("EB2Fax", r.text("EB2TELEFAX"));
    set("EB2EMail", r.text({"SORG2_EMAI", "EB2_MAIL"}));
    set("Schulform", r.text("SCHULFORM"));
    QString klasse = r.text({"Klasse", "KLANAME"});
    set("Gruppe", r.text("GRUPPE"));
    // When both STATUS and RELITEILNA exist and the status is not exactly "aktiv", the class
    // becomes "<AB>".
    if (r.has("STATUS") && r.has("RELITEILNA") && r.text("STATUS") != QLatin1String("aktiv"))
        klasse = QStringLiteral("<AB>");
    set("Klasse", klasse);
    int stufe = 0;
    // A grade column, when present, is used even if empty, which leaves the grade null; only
    // without one is the grade derived from the class name.
    if (const int i = r.first({"STUFE", "KLASTUFE"}); i >= 0)
        stufe = intOf(r.text(i));
    else
        stufe = StufeFromKlasse(klasse);
    row.insert(QStringLiteral("Stufe"), stufe > 0 ? QVariant(stufe) : QVariant());
    set("Abschluss", r.text("ABSCHLUSS"));
    if (const int i = r.first({"MUTTERSPR", "HSPRACHE"}); i >= 0)
        set("Muttersprache", FremdspracheCodeFromKennzahl(r.text(i)));
    if (r.has("FREMDSPR"))
        set("Fremdsprachen", FremdspracheCodeFromKennzahl(r.text("FREMDSPR")));
    set("Klassenlehrer", r.text("KL_LEHRER"));
    set("Betreuer", r.text("BETREUER"));
    set("Ausbildungsberuf", r.text("BERUF"));
    set("Ausbildungsbetrieb", r.text("BETRIEB"));
    // An EINSCH_GS column holds a year, which becomes 1 August of that year; otherwise a
    // D_EINSCHUL date is used.
    if (r.has("EINSCH_GS"))
        row.insert(QStringLiteral("Einschuldatum"), dateOrNull(EinschuldatumFromJahr(r.text("EINSCH_GS"))));
    else
        row.insert(QStringLiteral("Einschuldatum"), dateOrNull(r.date(r.first({"D_EINSCHUL"}))));
    const int einschuljahr = intOf(r.text("EINSCHULUN"));
    row.insert(QStringLiteral("Einschuljahr"), einschuljahr > 0 ? QVariant(einschuljahr) : QVariant());
    row.insert(QStringLiteral("Zugangdatum"), dateOrNull(r.date(r.first({"AUFN_DATUM", "D_S_EINTR", "ZUGANGAM", "ZUDAT"}))));
    set("Wiederholungen", r.text("WIED_KLASS"));
    set("Zugangschule", r.text("VON_SCHULE"));
    row.insert(QStringLiteral("Abgangdatum"), dateOrNull(r.date(r.first({"ABGANG_DAT", "ABGANGAM", "ABDAT"}))));
    set("Abgangschule", r.text("NACH_SCHULE"));
    set("Schulempfehlung", r.text({"EMPFEHLUNG", "SCHULEMPF", "LAUFBAHNEM"}));
    set("Linie", r.text("LINIE"));
    set("Haltestelle", r.text("HALTESTELL"));
    // An SGL column holds a school-statistics number and replaces the SCHULFORM text read above;
    // in the same layout the column "Religion" feeds religious education.
    if (r.has("SGL")) {
        set("Schulform", SchulformFromKennzahl(r.text("SGL")));
        set("Religionsunterricht", ReligionsunterrichtCodeFromText(r.text("Religion")));
    }
    // the numbered layout
    if (r.has("FELD1")) {
        // In the numbered layout FELD1 always sets the pupil number, to null when it is no
        // non-negative number, replacing any SNR read earlier.
        const QVariant n = numberOf(r.text("FELD1"));
        row.insert(QStringLiteral("SNR"), n.isValid() && n.toLongLong() >= 0 ? n : QVariant());
        if (r.has("FELD2"))
            set("Schulform", SchulformFromKennzahl(r.text("FELD2")));
        // A non-empty FELD5 overrides FELD4 here, whereas the key lookup above preferred FELD4.
        for (const char *f : {"FELD4", "FELD5"}) {
            if (const QString t = r.text(f); !t.isEmpty())
                set("Name", t);
        }
        if (r.has("FELD6"))
            set("Vorname", r.text("FELD6"));
        if (r.has("FELD8")) {
            const int s = intOf(r.text("FELD8"));
            row.insert(QStringLiteral("Stufe"), s > 0 ? QVariant(s) : QVariant());
        }
        const QList<QPair<const char *, const char *>> plain{
            {"FELD9", "Klasse"},     {"FELD19", "Strasse"},    {"FELD20", "PLZ"},        {"FELD21", "Ort"},
            {"FELD22", "EB1Name"},   {"FELD23", "EB1Vorname"}, {"FELD24", "EB1Anrede"},  {"FELD29", "EB2Name"},
            {"FELD30", "EB2Vorname"}, {"FELD31", "EB2Anrede"}, {"FELD43", "Klassenlehrer"}};
        for (const auto &p : plain) {
            if (r.has(p.first))
                set(p.second, r.text(p.first));
        }
        if (r.has("FELD15"))
            set("Telefon", telephone(r.text("FELD15")));
        if (r.has("FELD18"))
            row.insert(QStringLiteral("Geburtsdatum"), dateOrNull(r.date(r.first({"FELD18"}))));
        if (r.has("FELD37"))
            row.insert(QStringLiteral("Abgangdatum"), dateOrNull(r.date(r.first({"FELD37"}))));
        if (r.has("FELD39"))
            set("Fremdsprachen", FremdspracheCodeFromKennzahl(r.text("FELD39")));
        if (r.has("FELD41"))
            set("Religionsunterricht", ReligionsunterrichtCodeFromText(r.text("FELD41")));
        if (r.has("FELD42"))
            row.insert(QStringLiteral("LMA_Anmeldung"), r.truth(r.first({"FELD42"})));
        if (r.has("FELD49"))
            row.insert(QStringLiteral("LMA_Bezahlt"), r.truth(r.first({"FELD49"})));
    }
    // flags
    if (r.has("FOTO") || r.has("J1_FOTO"))
        row.insert(QStringLiteral("MFotoerlaubnis"), r.truth(r.first({"FOTO"})) || r.text("J1_FOTO") == QLatin1String("Ja"));
    if (r.has("FAHRSCH") || r.has("J2_FAHRKAR"))
        row.insert(QStringLiteral("MFahrschueler"),
                   r.truth(r.first({"FAHRSCH"})) || r.text("J2_FAHRKAR") == QLatin1String("Ja"));
    if (r.has("LMAUSLEIHE") || r.has("J3_BUCHLEI"))
        row.insert(QStringLiteral("LMA_Anmeldung"),
                   r.truth(r.first({"LMAUSLEIHE"})) || r.text("J3_BUCHLEI") == QLatin1String("Ja"));
    // payer category
    const QString kategorie = r.has("INVNR1") ? r.text("INVNR1") : r.has("FELD50") ? r.text("FELD50") : QString();
    if (const int z = ZahlbetragFromZahlerkategorie(kategorie); z >= 0)
        row.insert(QStringLiteral("LMA_Zahlbetrag"), z);
    // bank
    if (r.has("KTOBANK"))
        set("Bank", r.text("KTOBANK"));
    if (r.has("KTOINHABER"))
        set("Kontoinhaber", r.text("KTOINHABER"));
    // courses: the text before the first "-"
    const QList<QPair<const char *, const char *>> courses{
        {"L_KU_MA_FA", "KursMA"}, {"L_KU_EN_FA", "KursFS1"}, {"L_KU_DE_FA", "KursDE"}, {"L_KU_NW_FA", "KursNW"}};
    // Only the text before the first "-" is kept, e.g. "E-Kurs" gives "E".
    for (const auto &c : courses) {
        if (r.has(c.first))
            set(c.second, r.text(c.first).section(u'-', 0, 0));
    }
    // compulsory electives
    QStringList wpk;
    // With all four elective columns present, empty ones are kept as placeholders so positions
    // survive: "FR", "", "KU", "" give "FR,,KU,". Otherwise only non-empty ones are collected, and
    // a fifth is added only when it is non-empty.
    const bool allFour = r.has("WPK1_FACH") && r.has("WPK2_FACH") && r.has("WPK3_FACH") && r.has("WPK4_FACH");
    for (const char *f : {"WPK1_FACH", "WPK2_FACH", "WPK3_FACH", "WPK4_FACH"}) {
        if (!r.has(f))
            continue;
        const QString t = r.text(f);
        if (allFour || !t.isEmpty())
            wpk << t;
    }
    if (const QString t5 = r.text("WPK5_FACH"); !t5.isEmpty())
        wpk << t5;
    const QString wpf = wpk.join(u',');
    // A list made only of separators, such as ",,," for four empty electives, is not written.
    if (!wpf.isEmpty() && wpf != QString(qsizetype(wpk.size() - 1), u','))
        set("WPF", wpf);
}

} // namespace

bool TQVPupilDbfReader::Read(const QString &source, IImportSink &sink, TQVImportRun &run)
{
    TDbfReader dbf;
    if (!dbf.open(source)) {
        run.Message(QStringLiteral("W"), QString(), dbf.errorString());
        return false;
    }
    // The code page must be set before records are read: 850 when the context asks for OEM
    // conversion, 1252 otherwise.
    dbf.setCodePage(m_ctx.convertOem ? 850 : 1252);
    const qint64 total = dbf.recordCount();
    const DbfRecord record(dbf);
    // The one DbfRecord reads whatever record dbf.next() last moved to, so it is built once
    // outside the loop.
    while (run.Step(run.read, total) && dbf.next()) {
        ++run.read;
        TQVImportRow row;
        readDbfRecord(record, row);
        // The name check runs on the converted row, after all alias lookups and the numbered
        // layout have been applied.
        if (isEmptyText(row.value(QStringLiteral("Name"))) || isEmptyText(row.value(QStringLiteral("Vorname")))) {
            ++run.skipped;
            continue;
        }
        run.Append(sink, row);
    }
    // Stopping before the end of the file is only reported when neither the reader nor the run was
    // cancelled; the rows already read are kept and Read returns true.
    if (!dbf.atEnd() && !dbf.wasCancelled() && !run.cancelled) {
        run.Message(QStringLiteral("W"), QString(),
                    QStringLiteral("Nicht alle Datensätze konnten gelesen werden.<br><br>") + dbf.errorString());
    }
    return true;
}
