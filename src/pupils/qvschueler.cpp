/*
 * Holds the pupil record TQVSchueler, how it is filled and how it is turned into placeholder
 * texts. LoadFromRow fills the record from any TQVSchuelerRow, either a query row or a data set
 * row. GetFieldText answers a placeholder name from a static vocabulary of functions that read the
 * record passed to them. A file-wide loader state holds the pupil table that InitSchuldatenDB
 * chooses, plus an optional connection provider and an optional error reporter; SchuelerConnection
 * and ReportLoadError consult it before their fallbacks. LoadSchuelerByID and
 * LoadSchuelerFromDataSet fill the global CurrentPupil, which must be set first, and clear it
 * again when loading fails.
 */
#include "pupils/qvschueler.h"
#include "base/leftovers.h"

#include "base/dateformat.h"
#include "base/filewriter.h"
#include "base/inifile.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "base/version.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbvalue.h"
#include "pupils/qvschule.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <stdexcept>

// Starts null; both loaders below return false until something sets it.
TQVSchueler *CurrentPupil = nullptr;

TQVSchuelerRow::~TQVSchuelerRow() = default;

// Compares exactly and with case, so only "Herr" and "Frau" get the matching form; any other text,
// empty included, gives the neutral form. AnredeEB puts it after "Sehr ".
QString SalutationPhrase(const QString &anrede)
{
    if (anrede == QLatin1String("Herr"))
        return QStringLiteral("geehrter Herr");
    if (anrede == QLatin1String("Frau"))
        return QStringLiteral("geehrte Frau");
    return QStringLiteral("geehrte(r) Frau/Herr");
}

TQVSchueler::TQVSchueler() = default;

void TQVSchueler::Clear()
{
    // A fresh record keeps the replaceable parts.
    auto labelLookup = std::move(LabelLookup);
    auto todayFn = std::move(Today);
    *this = TQVSchueler();
    // The two function members are moved out before the reset and put back after it. Today has to
    // be back before the last line, because today() reads it.
    LabelLookup = std::move(labelLookup);
    Today = std::move(todayFn);
    // -1 means no pupil number; the SNR placeholder then shows the ID instead, when the ID is
    // above 0.
    SNR = -1;
    // The entry date of a fresh record is today's date, taken from the injected Today if one is
    // set.
    Zugangdatum = today();
}

void TQVSchueler::SetMusterdaten()
{
    // Everything not set below keeps Clear's values, the entry date of today among them.
    Clear();
    SNR = 9999;
    Name = QStringLiteral("Mustermann");
    Vorname = QStringLiteral("Manfred");
    Geburtsdatum = QDate(2011, 2, 10);
    Geburtsort = QStringLiteral("Musterhausen");
    Kreis = QStringLiteral("Musterstadt");
    Geschlecht = QStringLiteral("M");
    Staat = QStringLiteral("DE");
    Religion = QStringLiteral("EV");
    Strasse = QStringLiteral("Musterweg");
    HausNr = QStringLiteral("10");
    PLZ = QStringLiteral("00000");
    Ort = QStringLiteral("Musterstadt");
    Telefon = QStringLiteral("0000-0001");
    Telefon2 = QStringLiteral("0000-0002");
    Fax = QStringLiteral("0000-0004");
    EMail = QStringLiteral("manfred.mustermann@example.org");
    Schulform = QStringLiteral("GS");
    Stufe = 3;
    Klasse = QStringLiteral("3a");
}

bool TQVSchueler::GetLernfelder(QStringList &fields, const QString &text) const
{
    // Cleared first, so every false return leaves the list empty.
    fields.clear();
    // The text as the ini file "QVS_Lernfelder.ini", in a folder of this call's own (no file of
    // a fixed name in the shared temporary folder that another user could have put there).
    QTemporaryDir work(RunTempTemplate(QStringLiteral("lernfelder")));
    if (!work.isValid())
        return false;
    const QString file = work.filePath(QStringLiteral("QVS_Lernfelder.ini"));
    if (!WriteFileWhole(file, text.toUtf8()))
        return false;
    // Read while work is still in scope, since QTemporaryDir removes its folder when it is
    // destroyed. The section name is "Ausbildung-" followed by the pupil's AusbildungsberufKZ
    // code.
    fields = TIniFile(file).ReadSectionValues(QStringLiteral("Ausbildung-") + AusbildungsberufKZ);
    return true;
}

QDate TQVSchueler::today() const
{
    // Every age and entry-date text reads the date through here, so setting Today fixes them all
    // to one day.
    return Today ? Today() : QDate::currentDate();
}

QString TQVSchueler::label(const QString &list, const QString &code) const
{
    // Looks in order at the injected LabelLookup, then OptionsStore's label for the code in the
    // named list, and last the bare code itself.
    if (LabelLookup)
        return LabelLookup(list, code);
    if (OptionsStore)
        return OptionsStore->GetBezeichnungFromName(list, code);
    return code;
}

QString TQVSchueler::labels(const QString &list, const QString &codes) const
{
    QString out;
    const int n = TokenCount(codes, u',');
    // Tokens are counted from 1. Each one is trimmed and empty ones are skipped, so "EN, ,FR"
    // gives the labels of EN and FR joined by ", ".
    for (int i = 1; i <= n; ++i) {
        const QString code = GetToken(codes, u',', i).trimmed();
        if (code.isEmpty())
            continue;
        out = JoinTexts(out, label(list, code), QStringLiteral(", "));
    }
    return out;
}

QString TQVSchueler::guardianLine(const QString &anrede, const QString &vorname, const QString &name) const
{
    // Salutation, first name and name are each trimmed and then joined in that order with single
    // spaces through JoinTexts.
    return JoinTexts(JoinTexts(anrede.trimmed(), vorname.trimmed(), QStringLiteral(" ")), name.trimmed(),
                     QStringLiteral(" "));
}

QString TQVSchueler::markText(const QString &name, bool flag, const QString &oldText) const
{
    // An unset flag gives back the caller's old text, so the placeholder of an unset mark keeps
    // what the template already held.
    return flag ? name : oldText;
}

namespace {

// A number for a placeholder, empty for 0.
QString NumberOrEmpty(qint64 value)
{
    return IntToStrOrText(value, QString());
}

// "h:mm"; empty for no time or midnight.
QString TimeText(const QTime &t)
{
    // An invalid time or midnight counts as no time. The hour is not padded but the minutes are:
    // 7:05 gives "7:05".
    if (!t.isValid() || t.msecsSinceStartOfDay() <= 0)
        return QString();
    return QString::number(t.hour()) + u':' + QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// An amount as a plain German number without grouping and trailing zeros: 12.5 -> "12,5".
QString PlainAmount(Money amount)
{
    QString s = amount.toPlainString(Money::Decimals);
    // Zeros are cut only after a decimal point, so "120" keeps its zero. "12.50" becomes "12.5"
    // and then "12,5"; "12.00" loses the point too and gives "12".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    s.replace(u'.', u',');
    return s;
}

QString PlzOrt(const QString &plz, const QString &ort)
{
    // Trimming drops the joining space when either part is empty: no postcode and the town "Ort"
    // gives "Ort" with no leading blank.
    return QString(plz + u' ' + ort).trimmed();
}

} // namespace

// Resolves a name in three steps: an exact, case-sensitive lookup in the vocabulary; then a name
// with a slash, read as a gender pair; otherwise oldText comes back unchanged. lineBreak is used
// only by the multi-line address entries.
QString TQVSchueler::GetFieldText(const QString &fieldName, const QString &oldText,
                                  const QString &lineBreak) const
{
    using Fn = std::function<QString(const TQVSchueler &, const QString &, const QString &)>;
    // The vocabulary: name -> text. Built once; the functions read the record they are given.
    static const QHash<QString, Fn> vocabulary = [] {
        QHash<QString, Fn> v;
        // Stores a member pointer under a name, so several names can read the same member, as the
        // aliases at the end of the list do.
        auto field = [&v](const char *name, QString TQVSchueler::*member) {
            v.insert(QString::fromUtf8(name),
                     [member](const TQVSchueler &s, const QString &, const QString &) { return s.*member; });
        };
        // Stored texts under their own names
        const std::initializer_list<std::pair<const char *, QString TQVSchueler::*>> stored = {
            {"Geschlecht", &TQVSchueler::Geschlecht},
            {"Name", &TQVSchueler::Name},
            {"Vorname", &TQVSchueler::Vorname},
            {"Geburtsort", &TQVSchueler::Geburtsort},
            {"Herkunftsland", &TQVSchueler::Herkunftsland},
            {"Kreis", &TQVSchueler::Kreis},
            {"Staat", &TQVSchueler::Staat},
            {"Staat2", &TQVSchueler::Staat2},
            {"Religion", &TQVSchueler::Religion},
            {"Schulform", &TQVSchueler::Schulform},
            {"Klasse", &TQVSchueler::Klasse},
            {"Gruppe", &TQVSchueler::Gruppe},
            {"Einschulschule", &TQVSchueler::Einschulschule},
            {"Zugangschule", &TQVSchueler::Zugangschule},
            {"Abgangschule", &TQVSchueler::Abgangschule},
            {"Abschluss", &TQVSchueler::Abschluss},
            {"Berufswunsch", &TQVSchueler::Berufswunsch},
            {"AusbildungsberufKZ", &TQVSchueler::AusbildungsberufKZ},
            {"Ausbildungsbetrieb", &TQVSchueler::Ausbildungsbetrieb},
            {"Strasse", &TQVSchueler::Strasse},
            {"HausNr", &TQVSchueler::HausNr},
            {"PLZ", &TQVSchueler::PLZ},
            {"Ort", &TQVSchueler::Ort},
            {"Ortsteil", &TQVSchueler::Ortsteil},
            {"Telefon2", &TQVSchueler::Telefon2},
            {"Telefon3", &TQVSchueler::Telefon3},
            {"EMail", &TQVSchueler::EMail},
            {"Fax", &TQVSchueler::Fax},
            {"Linie", &TQVSchueler::Linie},
            {"Haltestelle", &TQVSchueler::Haltestelle},
            {"Schulempfehlung", &TQVSchueler::Schulempfehlung},
            {"SchulempfehlungTR", &TQVSchueler::SchulempfehlungTR},
            {"SchulempfehlungEW", &TQVSchueler::SchulempfehlungEW},
            {"SchulempfehlungSW", &TQVSchueler::SchulempfehlungSW},
            {"SchulempfehlungAM", &TQVSchueler::SchulempfehlungAM},
            {"SchulempfehlungKM", &TQVSchueler::SchulempfehlungKM},
            {"EB1Anrede", &TQVSchueler::EB1Anrede},
            {"EB1Name", &TQVSchueler::EB1Name},
            {"EB1Vorname", &TQVSchueler::EB1Vorname},
            {"EB1Kategorie", &TQVSchueler::EB1Kategorie},
            {"EB1Strasse", &TQVSchueler::EB1Strasse},
            {"EB1Ort", &TQVSchueler::EB1Ort},
            {"EB1Telefon", &TQVSchueler::EB1Telefon},
            {"EB1Telefon2", &TQVSchueler::EB1Telefon2},
            {"EB1Fax", &TQVSchueler::EB1Fax},
            {"EB1EMail", &TQVSchueler::EB1EMail},
            {"EB1Bemerkung", &TQVSchueler::EB1Bemerkung},
            {"EB2Anrede", &TQVSchueler::EB2Anrede},
            {"EB2Name", &TQVSchueler::EB2Name},
            {"EB2Vorname", &TQVSchueler::EB2Vorname},
            {"EB2Kategorie", &TQVSchueler::EB2Kategorie},
            {"EB2Strasse", &TQVSchueler::EB2Strasse},
            {"EB2Ort", &TQVSchueler::EB2Ort},
            {"EB2Telefon", &TQVSchueler::EB2Telefon},
            {"EB2Telefon2", &TQVSchueler::EB2Telefon2},
            {"EB2Fax", &TQVSchueler::EB2Fax},
            {"EB2EMail", &TQVSchueler::EB2EMail},
            {"EB2Bemerkung", &TQVSchueler::EB2Bemerkung},
            {"Versetzungsvermerk", &TQVSchueler::Versetzungsvermerk},
            {"Wiederholungen", &TQVSchueler::Wiederholungen},
            {"Klassenlehrer", &TQVSchueler::Klassenlehrer},
            {"Notfallhinweis", &TQVSchueler::Notfallhinweis},
            {"Betreuer", &TQVSchueler::Betreuer},
            {"Profil", &TQVSchueler::Profil},
            {"Muttersprache", &TQVSchueler::Muttersprache},
            {"Relikurs", &TQVSchueler::Relikurs},
            {"AG", &TQVSchueler::AG},
            {"WPF", &TQVSchueler::WPF},
            {"WF", &TQVSchueler::WF},
            {"Fremdsprachen", &TQVSchueler::Fremdsprachen},
            {"FU", &TQVSchueler::FU},
            {"KursDE", &TQVSchueler::KursDE},
            {"KursMA", &TQVSchueler::KursMA},
            {"KursFS1", &TQVSchueler::KursFS1},
            {"KursFS2", &TQVSchueler::KursFS2},
            {"KursNW", &TQVSchueler::KursNW},
            {"Ganztagsangebote", &TQVSchueler::Ganztagsangebote},
            {"Bemerkung", &TQVSchueler::Bemerkung},
            // other names of stored texts
            {"Telefon1", &TQVSchueler::Telefon},
            {"Geburtsland", &TQVSchueler::Herkunftsland},
            {"Einschulungschule", &TQVSchueler::Einschulschule},
            {"ZugangVon", &TQVSchueler::Zugangschule},
            {"AbgangNach", &TQVSchueler::Abgangschule},
            {"Schulartempfehlung", &TQVSchueler::Schulempfehlung},
            {"SLEKZ", &TQVSchueler::Schulempfehlung},
            {"EB1Art", &TQVSchueler::EB1Kategorie},
            {"EB2Art", &TQVSchueler::EB2Kategorie},
            {"Schwerpunkt", &TQVSchueler::Profil},
            {"Herkunftsprache", &TQVSchueler::Muttersprache},
            {"MSP", &TQVSchueler::Muttersprache},
            {"RE", &TQVSchueler::Relikurs},
            {"REUnterricht", &TQVSchueler::Relikurs},
            {"FS", &TQVSchueler::Fremdsprachen},
            {"FUnterricht", &TQVSchueler::FU},
        };
        // QHash::insert replaces an entry of the same name, so a name added twice keeps only the
        // function added last.
        for (const auto &[name, member] : stored)
            field(name, member);

        auto add = [&v](const char *name, Fn fn) { v.insert(QString::fromUtf8(name), std::move(fn)); };
        // add0 wraps a function of the record alone, for entries that ignore both the old text and
        // the line break.
        auto add0 = [&add](const char *name, std::function<QString(const TQVSchueler &)> fn) {
            add(name, [fn](const TQVSchueler &s, const QString &, const QString &) { return fn(s); });
        };

        // Numbers
        add0("ID", [](const TQVSchueler &s) { return QString::number(s.ID); });
        add0("ProfilNr", [](const TQVSchueler &s) { return QString::number(s.ProfilNr); });
        // The grade fields give an empty text for 0, while ID and ProfilNr always print their
        // number.
        add0("Stufe", [](const TQVSchueler &s) { return NumberOrEmpty(s.Stufe); });
        add0("Zugangstufe", [](const TQVSchueler &s) { return NumberOrEmpty(s.Zugangstufe); });
        add0("Abgangstufe", [](const TQVSchueler &s) { return NumberOrEmpty(s.Abgangstufe); });
        // A pupil without a number shows its ID: SNR -1 with ID 42 gives "42". With an ID of 0 the
        // SNR itself is passed on.
        add0("SNR", [](const TQVSchueler &s) { return NumberOrEmpty(s.SNR < 0 && s.ID > 0 ? s.ID : s.SNR); });

        // Labels of codes
        auto labelOf = [&add0](const char *name, const char *list, QString TQVSchueler::*member) {
            const QString l = QString::fromUtf8(list);
            // The list name is captured, and the label is looked up when the placeholder is read,
            // so a LabelLookup set later still applies.
            add0(name, [l, member](const TQVSchueler &s) { return s.label(l, s.*member); });
        };
        labelOf("Staat_BZ", "STAAT", &TQVSchueler::Staat);
        labelOf("Staat2_BZ", "STAAT", &TQVSchueler::Staat2);
        labelOf("Religion_BZ", "KONFESSION", &TQVSchueler::Religion);
        labelOf("Schulform_BZ", "SCHULFORM", &TQVSchueler::Schulform);
        labelOf("Schulform_T", "SCHULFORM", &TQVSchueler::Schulform);
        labelOf("SchulformB", "SCHULFORM", &TQVSchueler::Schulform);
        labelOf("Schulempfehlung_T", "SCHULFORM", &TQVSchueler::Schulempfehlung);
        labelOf("SchulempfehlungTR_T", "SCHULFORM", &TQVSchueler::SchulempfehlungTR);
        labelOf("AbschlussBezeichnung", "ABSCHLUSS", &TQVSchueler::Abschluss);
        labelOf("Abschluss_BZ", "ABSCHLUSS", &TQVSchueler::Abschluss);
        labelOf("Bildungsgang", "BERUF", &TQVSchueler::AusbildungsberufKZ);
        add0("Ausbildungsberuf", [](const TQVSchueler &s) {
            // The job's label from the list BERUF goes through GenderForm with the pupil's
            // Geschlecht and the separator '/'.
            return GenderForm(s.label(QStringLiteral("BERUF"), s.AusbildungsberufKZ), s.Geschlecht, u'/');
        });
        labelOf("Schwerpunkt_BZ", "PROFIL", &TQVSchueler::Profil);
        labelOf("Profil_BZ", "PROFIL", &TQVSchueler::Profil);
        labelOf("MSP_BZ", "HS", &TQVSchueler::Muttersprache);
        labelOf("RE_BZ", "RE", &TQVSchueler::Relikurs);
        labelOf("REUnterricht_BZ", "RE", &TQVSchueler::Relikurs);
        auto labelsOf = [&add0](const char *name, const char *list, QString TQVSchueler::*member) {
            const QString l = QString::fromUtf8(list);
            add0(name, [l, member](const TQVSchueler &s) { return s.labels(l, s.*member); });
        };
        labelsOf("AG_BZ", "AG", &TQVSchueler::AG);
        labelsOf("WPF_BZ", "WPF", &TQVSchueler::WPF);
        labelsOf("WF_BZ", "WF", &TQVSchueler::WF);
        labelsOf("FS_BZ", "FS", &TQVSchueler::Fremdsprachen);
        add0("Schulzweig", [](const TQVSchueler &s) { return SchulzweigText(s.Schulform); });

        // Single codes of the comma lists
        auto tokens = [&add0](const char *prefix, int count, QString TQVSchueler::*member) {
            // Creates the names prefix1 to prefixN; "AG3" on the AG value "KU,SP,MU" is the third
            // comma token, "MU". Unlike labels(), these tokens are not trimmed.
            for (int i = 1; i <= count; ++i) {
                const QByteArray name = prefix + QByteArray::number(i);
                add0(name.constData(),
                     [i, member](const TQVSchueler &s) { return GetToken(s.*member, u',', i); });
            }
        };
        tokens("AG", 6, &TQVSchueler::AG);
        tokens("WPF", 4, &TQVSchueler::WPF);
        tokens("WF", 4, &TQVSchueler::WF);
        tokens("FS", 4, &TQVSchueler::Fremdsprachen);
        tokens("FU", 4, &TQVSchueler::FU);
        // The first word of the trimmed first names: "Anna Maria" gives "Anna".
        add0("Vorname1", [](const TQVSchueler &s) { return GetToken(s.Vorname.trimmed(), u' ', 1); });

        // Dates
        auto dateOf = [&add0](const char *name, QDate TQVSchueler::*member) {
            add0(name, [member](const TQVSchueler &s) { return DateToText(s.*member); });
        };
        dateOf("Geburtsdatum", &TQVSchueler::Geburtsdatum);
        dateOf("Einschuldatum", &TQVSchueler::Einschuldatum);
        dateOf("Zugangdatum", &TQVSchueler::Zugangdatum);
        dateOf("Abgangdatum", &TQVSchueler::Abgangdatum);
        auto birthPart = [&add0](const char *name, const char *pattern) {
            const QString p = QString::fromUtf8(pattern);
            add0(name, [p](const TQVSchueler &s) {
                // An unset birth date gives an empty text instead of a formatted invalid date.
                return IsDateSet(s.Geburtsdatum) ? FormatDate(p, s.Geburtsdatum) : QString();
            });
        };
        birthPart("Geburtsjahr", "yyyy");
        birthPart("Geburtsmonat", "mm");
        birthPart("GeburtsdatumMMMM", "mmmm");
        birthPart("GeburtsdatumTT", "dd");
        birthPart("GeburtsdatumT", "d");
        add0("Geburtsdatum_3J", [](const TQVSchueler &s) { return AddYearsText(3, s.Geburtsdatum); });
        add0("Geburtsdatum_5J", [](const TQVSchueler &s) { return AddYearsText(5, s.Geburtsdatum); });

        // Ages
        add0("Alter", [](const TQVSchueler &s) -> QString {
            // Every age is measured against today(). Alter_0103 and Alter_0110 measure it on 1
            // March and 1 October of the current year.
            return AgeText(s.Geburtsdatum, s.today()) + QStringLiteral(" Jahre");
        });
        add0("Alter_KZ", [](const TQVSchueler &s) { return AgeText(s.Geburtsdatum, s.today()); });
        add0("Alter_0103",
             [](const TQVSchueler &s) { return AgeText(s.Geburtsdatum, QDate(s.today().year(), 3, 1)); });
        add0("Alter_0110",
             [](const TQVSchueler &s) { return AgeText(s.Geburtsdatum, QDate(s.today().year(), 10, 1)); });
        add0("AlterImKalenderjahr",
             [](const TQVSchueler &s) { return BirthdayAgeText(s.today().year(), s.Geburtsdatum); });

        // School career
        add0("Einschuljahr", [](const TQVSchueler &s) {
            // A stored entry year of 1 or more wins; otherwise the year of the entry date;
            // otherwise an empty text.
            if (s.Einschuljahr >= 1)
                return QString::number(s.Einschuljahr);
            return IsDateSet(s.Einschuldatum) ? FormatDate(QStringLiteral("yyyy"), s.Einschuldatum)
                                              : QString();
        });
        add("Schulbesuchsjahr", [](const TQVSchueler &s, const QString &old, const QString &) {
            // The number of the year at school is the school year's year minus the entry year plus
            // 1: Schuljahr year 2024 with Einschuljahr 2021 gives 4. Without SchoolData, y is 0.
            // With neither entry year nor entry date, the old text stays.
            const int y = SchoolData ? YearOfText(SchoolData->Schuljahr) : 0;
            if (s.Einschuljahr >= 1)
                return QString::number(y - s.Einschuljahr + 1);
            if (IsDateSet(s.Einschuldatum))
                return QString::number(y - s.Einschuldatum.year() + 1);
            return old;
        });
        add0("ZugangHJ", [](const TQVSchueler &s) -> QString {
            // An unset entry date is passed on as an invalid QDate. The text always ends in a dot,
            // so half year 2 gives "2." and a half year of 0 gives "." alone.
            const int hj = SchoolHalfYear(IsDateSet(s.Zugangdatum) ? s.Zugangdatum : QDate());
            return NumberOrEmpty(hj) + u'.';
        });
        add0("ZugangSJ", [](const TQVSchueler &s) {
            return IsDateSet(s.Zugangdatum) ? SchoolYearText(QStringLiteral("/"), s.Zugangdatum) : QString();
        });

        // Names and addresses
        add0("NameVorname",
             [](const TQVSchueler &s) { return JoinTexts(s.Name, s.Vorname, QStringLiteral(", ")); });
        add0("NameVN", [](const TQVSchueler &s) {
            const QString vn = s.Vorname.trimmed();
            // Only the first letter of the first names is kept: the sample pupil gives
            // "Mustermann, M.".
            return JoinTexts(s.Name, vn.isEmpty() ? QString() : vn.left(1) + u'.', QStringLiteral(", "));
        });
        add0("Anschrift", [](const TQVSchueler &s) {
            return JoinTexts(s.Strasse, PlzOrt(s.PLZ, s.Ort), QStringLiteral(", "));
        });
        add("Postanschrift", [](const TQVSchueler &s, const QString &, const QString &cr) {
            // Three parts joined by the line break: "Manfred Mustermann", the street and "00000
            // Musterstadt" for the sample pupil. The street part uses Strasse without HausNr.
            QString t = JoinTexts(s.Vorname, s.Name, QStringLiteral(" "));
            t = JoinTexts(t, s.Strasse, cr);
            return JoinTexts(t, PlzOrt(s.PLZ, s.Ort), cr);
        });
        add0("Telefon", [](const TQVSchueler &s) {
            return JoinTexts(JoinTexts(s.Telefon, s.Telefon2, QStringLiteral(", ")), s.Telefon3,
                             QStringLiteral(", "));
        });
        add0("AnschriftTelefonEB_1Z", [](const TQVSchueler &s) {
            // Traced for the sample pupil: "Musterweg, 00000", then " Musterstadt", then ", Tel.
            // 0000-0001", giving "Musterweg, 00000 Musterstadt, Tel. 0000-0001".
            QString t = JoinTexts(s.Strasse, s.PLZ, QStringLiteral(", "));
            t = JoinTexts(t, s.Ort, QStringLiteral(" "));
            return JoinTexts(t, s.Telefon, QStringLiteral(", Tel. "));
        });

        // Guardians (the second one is named first)
        add0("EB1",
             [](const TQVSchueler &s) { return s.guardianLine(s.EB1Anrede, s.EB1Vorname, s.EB1Name); });
        add0("EB2",
             [](const TQVSchueler &s) { return s.guardianLine(s.EB2Anrede, s.EB2Vorname, s.EB2Name); });
        // Unlike the entries below, guardian 1 comes first here, then guardian 2, joined by " u.
        // ".
        add0("EB", [](const TQVSchueler &s) {
            return JoinTexts(s.guardianLine(s.EB1Anrede, s.EB1Vorname, s.EB1Name),
                             s.guardianLine(s.EB2Anrede, s.EB2Vorname, s.EB2Name), QStringLiteral(" u. "));
        });
        add0("NameVornameEB", [](const TQVSchueler &s) {
            // Different surnames give both guardians in full, guardian 2 first and joined by " und
            // ". Equal surnames, two empty ones included, join the first names with " und " and
            // combine them with EB2Name through JoinTextsBefore.
            if (s.EB2Name != s.EB1Name)
                return JoinTexts(JoinTexts(s.EB2Name, s.EB2Vorname, QStringLiteral(", ")),
                                 JoinTexts(s.EB1Name, s.EB1Vorname, QStringLiteral(", ")),
                                 QStringLiteral(" und "));
            return JoinTextsBefore(JoinTexts(s.EB2Vorname, s.EB1Vorname, QStringLiteral(" und ")), s.EB2Name,
                                   QStringLiteral(", "));
        });
        add("PostanschriftEB", [](const TQVSchueler &s, const QString &, const QString &cr) {
            QString t;
            // With no guardian name at all, the letter goes to the guardians of the pupil, named
            // on the next line. PLZ gets its own line and Ort is joined to it by a space.
            if (s.EB2Name.isEmpty() && s.EB1Name.isEmpty())
                t = QStringLiteral("An die Erziehungsberechtigten von") + cr +
                    JoinTexts(s.Vorname, s.Name, QStringLiteral(" "));
            else if (s.EB2Name != s.EB1Name)
                t = JoinTexts(JoinTexts(s.EB2Vorname, s.EB2Name, QStringLiteral(" ")),
                              JoinTexts(s.EB1Vorname, s.EB1Name, QStringLiteral(" ")),
                              QStringLiteral(" und "));
            else
                t = JoinTexts(JoinTexts(s.EB2Vorname, s.EB1Vorname, QStringLiteral(" und ")), s.EB2Name,
                              QStringLiteral(" "));
            t = JoinTexts(t, s.Strasse, cr);
            t = JoinTexts(t, s.PLZ, cr);
            return JoinTexts(t, s.Ort, QStringLiteral(" "));
        });
        add("AnredeEB", [](const TQVSchueler &s, const QString &, const QString &cr) {
            QString t;
            // Guardian 2 opens the greeting. Guardian 1 follows after a comma and the line break
            // with a lower-case "sehr": "Sehr geehrte Frau Muster," then "sehr geehrter Herr
            // Muster".
            if (!s.EB2Name.isEmpty())
                t = QStringLiteral("Sehr ") + SalutationPhrase(s.EB2Anrede) + u' ' + s.EB2Name;
            if (!s.EB1Name.isEmpty()) {
                if (!t.isEmpty())
                    t += u',' + cr + QStringLiteral("sehr ") + SalutationPhrase(s.EB1Anrede) + u' ' +
                         s.EB1Name;
                else
                    t = QStringLiteral("Sehr ") + SalutationPhrase(s.EB1Anrede) + u' ' + s.EB1Name;
            }
            // With neither guardian name the greeting falls back to the general one.
            if (t.trimmed().isEmpty())
                return QStringLiteral("Sehr geehrte Erziehungsberechtigte");
            return t;
        });

        // Marks
        add("Nichtschwimmer", [](const TQVSchueler &s, const QString &old, const QString &) {
            return s.markText(QStringLiteral("Nichtschwimmer"), s.Nichtschwimmer, old);
        });
        add("Schulessen", [](const TQVSchueler &s, const QString &old, const QString &) {
            return s.markText(QStringLiteral("Schulessen"), s.Schulessen, old);
        });
        add("Ganztagsschule", [](const TQVSchueler &s, const QString &old, const QString &) {
            return s.markText(QStringLiteral("Ganztagsschule"), s.Ganztagsschule, old);
        });
        add("Fahrschüler", [](const TQVSchueler &s, const QString &old, const QString &) {
            return s.markText(QStringLiteral("Fahrschüler"), s.Fahrschueler, old);
        });
        add0("ZInfo", [](const TQVSchueler &s) {
            // The marks of the set flags are joined by ", ", and the emergency note follows after
            // " - ".
            QString t = s.markText(QStringLiteral("Fahrschüler"), s.Fahrschueler, QString());
            t = JoinTexts(t, s.markText(QStringLiteral("Ganztagsschule"), s.Ganztagsschule, QString()),
                          QStringLiteral(", "));
            t = JoinTexts(t, s.markText(QStringLiteral("Schulessen"), s.Schulessen, QString()),
                          QStringLiteral(", "));
            t = JoinTexts(t, s.markText(QStringLiteral("Nichtschwimmer"), s.Nichtschwimmer, QString()),
                          QStringLiteral(", "));
            return JoinTexts(t, s.Notfallhinweis, QStringLiteral(" - "));
        });
        add0("NichtVersetzt", [](const TQVSchueler &s) { return IfThenText(s.NV, QStringLiteral("NV")); });
        auto cross = [&add0](const char *name, bool TQVSchueler::*member) {
            add0(name, [member](const TQVSchueler &s) { return IfThenText(s.*member, QStringLiteral("X")); });
        };
        cross("Impfnachweis_X", &TQVSchueler::Impfnachweis);
        cross("Fotoerlaubnis_X", &TQVSchueler::Fotoerlaubnis);
        cross("Inklusion_X", &TQVSchueler::Inklusion);
        cross("Hochbegabt_X", &TQVSchueler::Hochbegabt);
        cross("Vorklasse_X", &TQVSchueler::Vorklasse);
        cross("Mittagessen_X", &TQVSchueler::Mittagessen);
        // Always "X", whatever the record holds.
        add0("MVJ", [](const TQVSchueler &) { return QStringLiteral("X"); });

        // Times and money
        add0("Ankommzeit", [](const TQVSchueler &s) { return TimeText(s.Ankommzeit); });
        add0("Abholzeit", [](const TQVSchueler &s) { return TimeText(s.Abholzeit); });
        add0("Beitrag", [](const TQVSchueler &s) {
            // Zero or negative amounts give an empty text; 45.50 gives "45,5".
            return s.Beitrag.isPositive() ? PlainAmount(s.Beitrag) : QString();
        });

        // Gender words
        add0("DerDieSchuelerIn", [](const TQVSchueler &s) {
            // Any Geschlecht other than "M", empty included, gives the feminine form.
            return s.Geschlecht == QLatin1String("M") ? QStringLiteral("Der Schüler")
                                                      : QStringLiteral("Die Schülerin");
        });
        add0("derdieSchuelerIn", [](const TQVSchueler &s) {
            return s.Geschlecht == QLatin1String("M") ? QStringLiteral("der Schüler")
                                                      : QStringLiteral("die Schülerin");
        });
        return v;
    }();

    // Exact and case-sensitive, because QHash compares the full QString.
    const auto it = vocabulary.constFind(fieldName);
    if (it != vocabulary.constEnd())
        return it.value()(*this, oldText, lineBreak);

    // A pair of word forms "Schüler/Schülerin": the first for a boy, the second otherwise.
    // Names that went through a wrong code page carry the "ü" as two or three other characters.
    const int slash = fieldName.indexOf(u'/');
    if (slash >= 0) {
        QString name = fieldName;
        // The replacements work on a copy, and the slash is searched again below because they
        // change the length in front of it. With Geschlecht "W", "Schüler/Schülerin" gives
        // "Schülerin".
        name.replace(QStringLiteral("\u00EF\u00BF\u00BD"), QStringLiteral("ü"));
        name.replace(QStringLiteral("\u00C3\u00BC"), QStringLiteral("ü"));
        const int at = name.indexOf(u'/');
        return Geschlecht == QLatin1String("M") ? name.left(at) : name.mid(at + 1);
    }
    return oldText;
}

// ---------------------------------------------------------------------------------------------
// Loading from a row

void TQVSchueler::LoadFromRow(const TQVSchuelerRow &row, bool fromDataSet)
{
    // Starts from Clear(), so a column the row lacks keeps the fresh record's value, such as SNR
    // -1 or today's entry date, and never the previous pupil's.
    Clear();
    auto has = [&row](const char *name) { return row.hasField(QLatin1String(name)); };
    auto val = [&row](const char *name) { return kx::db::FbValue(row.value(QLatin1String(name))); };
    auto text = [&](const char *name, QString &target) {
        // A null column becomes an empty QString rather than the variant's own text.
        if (has(name))
            target = val(name).isNull() ? QString() : val(name).variant().toString();
    };
    auto integer = [&](const char *name, int &target) {
        if (has(name))
            target = val(name).asInt();
    };
    auto flag = [&](const char *name, bool &target) {
        if (has(name))
            target = val(name).asBool();
    };
    auto date = [&](const char *name, QDate &target) {
        if (has(name)) {
            const QDate d = val(name).asDate();
            // A date that IsDateSet rejects is stored as an invalid QDate, so every later check
            // sees only one form of no date.
            target = IsDateSet(d) ? d : QDate();
        }
    };
    auto time = [&](const char *name, QTime &target) {
        if (has(name))
            target = val(name).asTime();
    };

    integer("ID", ID);
    text("GUID", GUID);
    text("PIDCode", PIDCode);
    // A data set row carries the pupil's key as SID, which replaces the ID read above.
    if (fromDataSet)
        integer("SID", ID);
    flag("MLock", MLocked);
    // SNR may arrive as an integer or as text. Text is trimmed and parsed, and anything that is
    // not a whole number gives -1: " 17 " gives 17, while "17a" gives -1.
    if (has("SNR")) {
        const QVariant v = row.value(QStringLiteral("SNR"));
        const int type = v.typeId();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short)
            SNR = v.toInt();
        else {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            SNR = ok ? n : -1;
        }
    }
    text("Geschlecht", Geschlecht);
    text("Name", Name);
    text("Vorname", Vorname);
    date("Geburtsdatum", Geburtsdatum);
    text("Geburtsort", Geburtsort);
    text("Herkunftsland", Herkunftsland);
    text("Staat", Staat);
    // Staat2 is read only from a query row.
    if (!fromDataSet)
        text("Staat2", Staat2);
    text("Religion", Religion);
    text("Strasse", Strasse);
    text("HausNr", HausNr);
    text("PLZ", PLZ);
    text("Ort", Ort);
    text("Ortsteil", Ortsteil);
    text("Telefon", Telefon);
    text("Telefon2", Telefon2);
    text("Telefon3", Telefon3);
    text("Fax", Fax);
    text("EMail", EMail);
    flag("MFahrschueler", Fahrschueler);
    text("OEPNV", Linie);
    // When both columns exist, Linie wins because it is read second. ZugangVon and AbgangNach
    // likewise win over the column just before them.
    text("Linie", Linie);
    text("Haltestelle", Haltestelle);
    text("EB1Name", EB1Name);
    text("EB1Vorname", EB1Vorname);
    text("EB1Anrede", EB1Anrede);
    text("EB1Kategorie", EB1Kategorie);
    text("EB1Strasse", EB1Strasse);
    text("EB1Ort", EB1Ort);
    text("EB1Telefon", EB1Telefon);
    text("EB1Telefon2", EB1Telefon2);
    text("EB1Fax", EB1Fax);
    text("EB1EMail", EB1EMail);
    text("EB1Bemerkung", EB1Bemerkung);
    text("EB2Name", EB2Name);
    text("EB2Vorname", EB2Vorname);
    text("EB2Anrede", EB2Anrede);
    text("EB2Kategorie", EB2Kategorie);
    text("EB2Strasse", EB2Strasse);
    text("EB2Ort", EB2Ort);
    text("EB2Telefon", EB2Telefon);
    text("EB2Telefon2", EB2Telefon2);
    text("EB2Fax", EB2Fax);
    text("EB2EMail", EB2EMail);
    text("EB2Bemerkung", EB2Bemerkung);
    integer("Einschuljahr", Einschuljahr);
    date("Einschuldatum", Einschuldatum);
    text("Einschulschule", Einschulschule);
    date("Zugangdatum", Zugangdatum);
    text("Zugangschule", Zugangschule);
    text("ZugangVon", Zugangschule);
    date("Abgangdatum", Abgangdatum);
    text("Abgangschule", Abgangschule);
    text("AbgangNach", Abgangschule);
    text("Wiederholungen", Wiederholungen);
    text("Abschluss", Abschluss);
    flag("NV", NV);
    text("Ausbildungsberuf", AusbildungsberufKZ);
    text("Ausbildungsbetrieb", Ausbildungsbetrieb);
    text("Ganztagsangebote", Ganztagsangebote);
    text("Schulempfehlung", Schulempfehlung);
    text("SchulempfehlungTR", SchulempfehlungTR);
    text("SchulempfehlungEW", SchulempfehlungEW);
    text("SchulempfehlungSW", SchulempfehlungSW);
    text("SchulempfehlungAM", SchulempfehlungAM);
    text("SchulempfehlungRM", SchulempfehlungKM);
    text("Muttersprache", Muttersprache);
    text("Fremdsprachen", Fremdsprachen);
    text("Religionsunterricht", Relikurs);
    text("WPF", WPF);
    text("WF", WF);
    // AGS is read only when there is no AG column.
    if (has("AG"))
        text("AG", AG);
    else
        text("AGS", AG);
    // A data set row tries FU first and a query row tries FOE first; only the first column present
    // is read.
    const char *fuFirst = fromDataSet ? "FU" : "FOE";
    const char *fuSecond = fromDataSet ? "FOE" : "FU";
    if (has(fuFirst))
        text(fuFirst, FU);
    else
        text(fuSecond, FU);
    text("Versetzungsvermerk", Versetzungsvermerk);
    text("KursDE", KursDE);
    text("KursMA", KursMA);
    text("KursFS1", KursFS1);
    text("KursFS2", KursFS2);
    text("KursNW", KursNW);
    text("Schulform", Schulform);
    integer("Stufe", Stufe);
    text("Klasse", Klasse);
    text("Gruppe", Gruppe);
    integer("ProfilNr", ProfilNr);
    text("Profil", Profil);
    text("Klassenlehrer", Klassenlehrer);
    text("Betreuer", Betreuer);
    flag("MIK", Inklusion);
    flag("MHBG", Hochbegabt);
    flag("MVorklasse", Vorklasse);
    flag("MRueckstellung", Rueckstellung);
    flag("MSprachlernklasse", Sprachlernklasse);
    flag("MFotoerlaubnis", Fotoerlaubnis);
    flag("MImpfnachweis", Impfnachweis);
    flag("MMittagessen", Mittagessen);
    integer("AnzahlGeschwister", Geschwisterzahl);
    if (has("Monatsbeitrag"))
        Beitrag = val("Monatsbeitrag").isNull() ? Money() : val("Monatsbeitrag").asMoney();
    time("Ankommzeit", Ankommzeit);
    time("Abholzeit", Abholzeit);
    text("Bemerkung", Bemerkung);

    // Pupils up to grade 4 in Lower Saxony all learn English.
    if (Fremdsprachen.isEmpty() && Stufe <= 4 && SchoolData && SchoolData->bundesland == QLatin1String("NI"))
        Fremdsprachen = QStringLiteral("EN");
}

// ---------------------------------------------------------------------------------------------
// Loading from the school database

namespace {

// Shared by everything below through loader(). The function-local static is built on first use.
struct LoaderState
{
    QString pupilTable = QStringLiteral("Benutzer"); // this program's, until a school is opened
    std::function<kx::db::FbConnection *()> connection;
    std::function<void(const QString &)> reporter;
};

LoaderState &loader()
{
    static LoaderState s;
    return s;
}

void ReportLoadError(const QString &message)
{
    // A set reporter takes every message. Otherwise a message box appears only when a widget
    // QApplication runs, so a console run shows nothing.
    if (loader().reporter) {
        loader().reporter(message);
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), message);
}

// A row of an open query.
class QueryRow : public TQVSchuelerRow
{
public:
    // Holds only a reference, so it must not outlive the query; LoadSchuelerByID uses it inside
    // the query's scope.
    explicit QueryRow(const kx::db::FbQuery &q) : m_q(q) {}
    bool hasField(const QString &name) const override { return m_q.hasField(name); }
    QVariant value(const QString &name) const override { return m_q.value(name); }

private:
    const kx::db::FbQuery &m_q;
};

} // namespace

QString PupilTableName()
{
    return loader().pupilTable;
}

void InitSchuldatenDB()
{
    // Uses the program code from ProgEnv, or the internal name when there is no ProgEnv.
    InitSchuldatenDB(ProgEnv ? ProgEnv->PCode : QStringLiteral(KX_INTERNAL_NAME));
}

void InitSchuldatenDB(const QString &code)
{
    // Only these three lending codes use "Benutzer"; every other code uses "Schueler".
    const bool lending = code == QLatin1String("QVSKOXA1") || code == QLatin1String("QVSKOXA2") ||
                         code == QLatin1String("KOXAAusleihe");
    loader().pupilTable = lending ? QStringLiteral("Benutzer") : QStringLiteral("Schueler");
}

kx::db::FbConnection *SchuelerConnection()
{
    // Looks in order at the provider, then dmData's database if it is connected, then
    // OptionsStore's connection. The result may be null, or a connection that is not open, so
    // callers check isConnected.
    if (loader().connection)
        return loader().connection();
    if (dmData && dmData->DataBase().isConnected())
        return &dmData->DataBase();
    return OptionsStore ? OptionsStore->Connection() : nullptr;
}

void SetSchuelerConnectionProvider(std::function<kx::db::FbConnection *()> provider)
{
    loader().connection = std::move(provider);
}

void SetSchuelerErrorReporter(std::function<void(const QString &message)> reporter)
{
    loader().reporter = std::move(reporter);
}

bool FindSchuelerID(const QString &name, const QString &vorname, const QDate &geburtsdatum)
{
    kx::db::FbConnection *db = SchuelerConnection();
    // Throws rather than returning false, so a missing database is not mistaken for a missing
    // pupil.
    if (!db || !db->isConnected())
        throw kx::db::FbError(kx::db::FbErrorKind::NotConnected,
                              QStringLiteral("Es ist keine Schuldatenbank geöffnet."));
    kx::db::FbQuery q(*db);
    // The table name comes from the fixed pair of InitSchuldatenDB; the values are bound.
    q.addSql(QStringLiteral("SELECT ID FROM ") + PupilTableName() +
             QStringLiteral(" WHERE Name = :Name AND Vorname IS NOT DISTINCT FROM :Vorname"));
    q.addSql(QStringLiteral("AND Geburtsdatum IS NOT DISTINCT FROM :Geburtsdatum"));
    q.setParam(QStringLiteral("Name"), name);
    // An empty first name and an unset birth date are bound as NULL. With IS NOT DISTINCT FROM,
    // NULL matches NULL, so a pupil stored without a first name is found by an empty vorname. Name
    // uses "=", so a NULL name never matches.
    q.setParam(QStringLiteral("Vorname"), vorname.isEmpty() ? QVariant() : QVariant(vorname));
    q.setParam(QStringLiteral("Geburtsdatum"), IsDateSet(geburtsdatum) ? QVariant(geburtsdatum) : QVariant());
    q.open();
    // Only whether a matching row exists is returned, not its ID.
    const bool found = !q.eof();
    q.close();
    return found;
}

bool LoadSchuelerByID(int pupilID)
{
    kx::db::FbConnection *db = SchuelerConnection();
    // Returns before clearing, so in this case CurrentPupil keeps its old data.
    if (!CurrentPupil || !db || !db->isConnected())
        return false;
    CurrentPupil->Clear();
    try {
        kx::db::FbQuery q(*db);
        q.setSql(QStringLiteral("SELECT * FROM ") + PupilTableName() + QStringLiteral(" WHERE ID=:SID"));
        q.setParam(QStringLiteral("SID"), pupilID);
        q.open();
        // No row with that ID leaves the pupil cleared and returns false.
        if (q.eof())
            return false;
        CurrentPupil->LoadFromRow(QueryRow(q), false);
        return true;
    } catch (const std::exception &) {
        CurrentPupil->Clear();
        ReportLoadError(QStringLiteral("Fehler beim Setzen der Schülerdaten ") + QString::number(pupilID));
        return false;
    }
}

bool LoadSchuelerFromDataSet(const TQVSchuelerRow &row)
{
    // Without the Name and Vorname columns, CurrentPupil is left untouched.
    if (!CurrentPupil || !row.hasField(QStringLiteral("Name")) || !row.hasField(QStringLiteral("Vorname")))
        return false;
    try {
        CurrentPupil->LoadFromRow(row, true);
        return true;
    } catch (const std::exception &e) {
        // The ID is read before Clear, so the message names the ID that LoadFromRow had reached
        // when it failed.
        const int id = CurrentPupil->ID;
        CurrentPupil->Clear();
        ReportLoadError(QStringLiteral("Fehler beim Lesen der Schülerdaten aus Datenbank (1001) ") +
                        QString::number(id) + u' ' + QString::fromUtf8(e.what()));
        return false;
    }
}
