/*
 * Fills report-card placeholders from one TQVZeugnis record and formats average grades for print.
 * GetFieldText looks a placeholder name up in a table of per-field functions built on its first
 * call, then runs a second set of name checks that can override that result, so a caller passes
 * each placeholder with its current text and gets back either the replacement or the old text. The
 * std::function members let tests replace the settings store, the document services, the loaded
 * pupil and the clock; when they are unset, the code falls back to OptionsStore,
 * TQVServices::Documents(), CurrentPupil and the system date. TQVZeugnisnoten turns a double into
 * a grade string with a decimal comma by working on its decimal digits, and spells such a string
 * out in German words.
 */
#include "pupils/qvzeugnis.h"

#include "base/dateformat.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"

#include <QtCore/QHash>

#include <algorithm>

// Both globals start as null, so any code that dereferences them depends on start-up having set
// them first.
TQVZeugnisnoten *GradeFormat = nullptr;
TQVZeugnis *CurrentCertificate = nullptr;

namespace {

// A counter of days, lessons or late arrivals: empty below `min`.
QString Counter(int value, int min)
{
    // With min 1, a value of 0 gives an empty string, so an empty absence box prints blank; a
    // value of 3 gives "3".
    return value < min ? QString() : QString::number(value);
}

// "1." for half-year 1, "1. und 2." for the whole year (3), else the number and a point.
QString HalbjahrText(int halbjahr)
{
    // Halbjahr 2 gives "2."; every value other than 3, including 0, is simply printed as its
    // number.
    return halbjahr == 3 ? QStringLiteral("1. und 2.") : QString::number(halbjahr) + u'.';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TQVZeugnis

TQVZeugnis::TQVZeugnis()
{
    // Reads the system clock directly because the Today hook is still empty during construction;
    // Clear repeats this step through today().
    const QDate d = QDate::currentDate();
    Schuljahr = SchoolYearText(QStringLiteral("/"), d);
    Halbjahr = SchoolHalfYear(d);
}

QDate TQVZeugnis::today() const
{
    // Prefers the injected Today hook so that tests can fix the date, and falls back to the system
    // date otherwise.
    return Today ? Today() : QDate::currentDate();
}

QString TQVZeugnis::byGender(const QString &forms) const
{
    // The PupilGender hook takes precedence over CurrentPupil; with neither, the gender is empty
    // and the whole text comes back.
    const QString gender = PupilGender ? PupilGender() : (CurrentPupil ? CurrentPupil->Geschlecht : QString());
    // Without a slash, indexOf gives -1, and both left(-1) and mid(0) return the whole string, so
    // text without a slash is never cut. Example: "Er/Sie" gives "Er" for M and "Sie" for W.
    const qsizetype slash = forms.indexOf(u'/');
    if (gender == QLatin1String("M"))
        return forms.left(slash);
    if (gender == QLatin1String("W"))
        return forms.mid(slash + 1);
    return forms;
}

void TQVZeugnis::Clear()
{
    // the school's name lines, the state, the pupil's key and the deputy's signature stay
    const QString name1 = Schulname1, name2 = Schulname2, name3 = Schulname3;
    const QString land = Bundesland, stl = UnterschriftSTL;
    const int schueler = SchuelerID;
    // The hooks are copied out as well, because the assignment below replaces the whole object,
    // std::function members included.
    auto lookup = LabelLookup;
    auto textBlock = TextBlock;
    auto gender = PupilGender;
    auto leaving = PupilLeavingDate;
    auto todayFn = Today;
    *this = TQVZeugnis();
    LabelLookup = std::move(lookup);
    TextBlock = std::move(textBlock);
    PupilGender = std::move(gender);
    PupilLeavingDate = std::move(leaving);
    Today = std::move(todayFn);
    Schulname1 = name1;
    Schulname2 = name2;
    Schulname3 = name3;
    Bundesland = land;
    UnterschriftSTL = stl;
    SchuelerID = schueler;
    ZID = -1;
    SID = -1;
    SNR = -1;
    MLocked = false;
    // Recomputed through today() after the hooks are restored, so a test's fixed date decides the
    // school year and half-year, not the clock that the default constructor read.
    const QDate d = today();
    Schuljahr = SchoolYearText(QStringLiteral("/"), d);
    Halbjahr = SchoolHalfYear(d);
}

QString TQVZeugnis::GetFieldText(const QString &fieldName, const QString &oldText, const QString &) const
{
    using Fn = std::function<QString(const TQVZeugnis &, const QString &oldText)>;
    // Built once, on the first call. Each key is stored through PlaceholderKey, and the lookup
    // below uses the same form, so names match in that form rather than as typed.
    static const QHash<QString, Fn> first = [] {
        QHash<QString, Fn> v;
        // add registers one function under several alias names; field, number, date and signature
        // are shorthands that read a member through a pointer-to-member.
        auto add = [&v](std::initializer_list<const char *> names, Fn fn) {
            for (const char *n : names)
                v.insert(PlaceholderKey(QString::fromUtf8(n)), fn);
        };
        auto field = [&add](std::initializer_list<const char *> names, QString TQVZeugnis::*member) {
            add(names, [member](const TQVZeugnis &z, const QString &) { return z.*member; });
        };
        auto number = [&add](const char *name, int TQVZeugnis::*member) {
            add({name}, [member](const TQVZeugnis &z, const QString &) { return QString::number(z.*member); });
        };
        auto date = [&add](const char *name, QDate TQVZeugnis::*member) {
            add({name}, [member](const TQVZeugnis &z, const QString &) { return DateToText(z.*member); });
        };
        // signature keeps the template's own text when the member is empty, so a blank signature
        // line in the form survives.
        auto signature = [&add](const char *name, QString TQVZeugnis::*member) {
            add({name}, [member](const TQVZeugnis &z, const QString &old) {
                return (z.*member).isEmpty() ? old : z.*member;
            });
        };
        field({"Schulname1"}, &TQVZeugnis::Schulname1);
        field({"Schulname2"}, &TQVZeugnis::Schulname2);
        field({"Schulname3"}, &TQVZeugnis::Schulname3);
        field({"Schulform"}, &TQVZeugnis::Schulform);
        field({"Klasse"}, &TQVZeugnis::Klasse);
        field({"Name"}, &TQVZeugnis::Name);
        field({"Vorname"}, &TQVZeugnis::Vorname);
        field({"Geburtsort"}, &TQVZeugnis::Geburtsort);
        field({"Schuljahr"}, &TQVZeugnis::Schuljahr);
        field({"VersetzungsvermerkKZ"}, &TQVZeugnis::VersetzungsvermerkKZ);
        field({"Abschluss"}, &TQVZeugnis::Abschluss);
        field({"Ausstellungsort"}, &TQVZeugnis::Ausstellungsort);
        field({"Unterrichtsbeginn", "WiederbeginnUnterricht"}, &TQVZeugnis::Unterrichtsbeginn);
        field({"Elternsprechtag"}, &TQVZeugnis::Elternsprechtag);
        // Tries the LabelLookup hook first, then the settings store's SCHULFORM list; if neither
        // is available, the result is an empty string.
        add({"Schulform_BZ", "SchulformB"}, [](const TQVZeugnis &z, const QString &) {
            if (z.LabelLookup)
                return z.LabelLookup(QStringLiteral("SCHULFORM"), z.Schulform);
            return OptionsStore ? OptionsStore->GetBezeichnungFromName(QStringLiteral("SCHULFORM"), z.Schulform)
                                : QString();
        });
        add({"Schulzweig"}, [](const TQVZeugnis &z, const QString &) { return SchulzweigText(z.Schulform); });
        add({"Jahr"}, [](const TQVZeugnis &z, const QString &) {
            return FormatDate(QStringLiteral("yyyy"), z.Ausstellungsdatum);
        });
        add({"Monat"}, [](const TQVZeugnis &z, const QString &) {
            return FormatDate(QStringLiteral("mm"), z.Ausstellungsdatum);
        });
        add({"Halbjahr"}, [](const TQVZeugnis &z, const QString &) { return HalbjahrText(z.Halbjahr); });
        number("Stufe", &TQVZeugnis::Stufe);
        number("Jahrgangsstufe", &TQVZeugnis::Stufe);
        // In half-year 1 there is no next grade yet, so dashes are printed; otherwise Stufe 7
        // gives "8".
        add({"NeueStufe"}, [](const TQVZeugnis &z, const QString &) {
            return z.Halbjahr == 1 ? QStringLiteral("----") : QString::number(z.Stufe + 1);
        });
        add({"NeuesSchuljahr"}, [](const TQVZeugnis &z, const QString &) -> QString {
            // Takes the first four characters of Schuljahr as the start year Y and prints Y+1/Y+2.
            // A Schuljahr that does not start with digits gives 0, and so "1/2".
            const int y = z.Schuljahr.left(4).toInt();
            return QString::number(y + 1) + u'/' + QString::number(y + 2);
        });
        number("ZID", &TQVZeugnis::ZID);
        number("SID", &TQVZeugnis::SID);
        number("SNR", &TQVZeugnis::SNR);
        date("Geburtsdatum", &TQVZeugnis::Geburtsdatum);
        date("Zugangdatum", &TQVZeugnis::Zugangdatum);
        date("Abgangdatum", &TQVZeugnis::Abgangdatum);
        date("Ausstellungsdatum", &TQVZeugnis::Ausstellungsdatum);
        date("Konferenzdatum", &TQVZeugnis::Konferenzdatum);
        number("Einschuljahr", &TQVZeugnis::Einschuljahr);
        // Takes the leaving date from the pupil (the hook, then CurrentPupil), not from the
        // record's Abgangdatum; if that date is not set, the template text stays.
        add({"Text_Abgangsdatum"}, [](const TQVZeugnis &z, const QString &old) {
            const QDate d = z.PupilLeavingDate ? z.PupilLeavingDate()
                                               : (CurrentPupil ? CurrentPupil->Abgangdatum : QDate());
            return IsDateSet(d) ? DateToText(d) : old;
        });
        add({"Versetzungsvermerk"}, [](const TQVZeugnis &z, const QString &) {
            return z.TextBlock ? z.TextBlock(z.VersetzungsvermerkKZ)
                               : TQVServices::Documents().GetTBFromCode(z.VersetzungsvermerkKZ);
        });
        // The totals are summed here from the parts instead of read from the FTG and FST members.
        // FTGE 2 and FTGUE 1 give "3"; both 0 give an empty field.
        add({"FTG"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FTGE + z.FTGUE, 1); });
        add({"FTGE"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FTGE, 1); });
        add({"FTGUE"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FTGUE, 1); });
        add({"FST"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FSTE + z.FSTUE, 1); });
        add({"FSTE"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FSTE, 1); });
        add({"FSTUE"}, [](const TQVZeugnis &z, const QString &) { return Counter(z.FSTUE, 1); });
        // Blank only at exactly 0; every other value, negative ones included, prints as a number.
        add({"VSP"}, [](const TQVZeugnis &z, const QString &) {
            return z.VSP == 0 ? QString() : QString::number(z.VSP);
        });
        add({"VSPUE"}, [](const TQVZeugnis &z, const QString &) {
            return z.VSPUE == 0 ? QString() : QString::number(z.VSPUE);
        });
        add({"AusstellungsOrtDatum"}, [](const TQVZeugnis &z, const QString &) -> QString {
            return z.Ausstellungsort + QStringLiteral(", den ") + DateToText(z.Ausstellungsdatum);
        });
        signature("UnterschriftSL", &TQVZeugnis::UnterschriftSL);
        signature("UnterschriftKL", &TQVZeugnis::UnterschriftKL);
        return v;
    }();

    // An unknown name keeps oldText unless one of the checks in the second set matches it.
    QString result = oldText;
    const auto it = first.constFind(PlaceholderKey(fieldName));
    if (it != first.constEnd())
        result = it.value()(*this, oldText);

    // the second set, independently of the first
    const bool hj1 = Halbjahr == 1;
    // These names are compared exactly, without PlaceholderKey, and any match overwrites whatever
    // the table produced.
    if (fieldName == QLatin1String("Halbjahr12")) {
        result = hj1 ? QStringLiteral("1.") : QStringLiteral("1. und 2.");
    } else if (fieldName == QLatin1String("HJ1SJ")) {
        result = hj1 ? QStringLiteral("1. Halbjahr") : QStringLiteral("Schuljahr");
    } else if (fieldName == QLatin1String("#HJ1SJ")) {
        // the part that does not apply struck through
        result = hj1 ? QStringLiteral("{\\rtf {\\plain 1. Halbjahr/{\\strike Schuljahr} } }")
                     : QStringLiteral("{\\rtf {\\plain {\\strike 1. Halbjahr} /Schuljahr} }");
    } else if (fieldName == QLatin1String("OrtDatum")) {
        // Prints the month as a word through FormatDate, unlike AusstellungsOrtDatum in the table,
        // which uses DateToText.
        result = Ausstellungsort + QStringLiteral(", den ") + FormatDate(QStringLiteral("d. mmmm yyyy"), Ausstellungsdatum);
    } else if (fieldName == QLatin1String("Schulartempfehlung")) {
        // Unknown codes print as stored; "GY" gives the genitive form "Gymnasiums".
        if (Schulartempfehlung == QLatin1String("HS"))
            result = QStringLiteral("Hauptschule");
        else if (Schulartempfehlung == QLatin1String("RS"))
            result = QStringLiteral("Realschule");
        else if (Schulartempfehlung == QLatin1String("GY"))
            result = QStringLiteral("Gymnasiums");
        else
            result = Schulartempfehlung;
    } else if (fieldName == QLatin1String("VS_BE_Z1")) {
        // In half-year 2 or 3, the VS_BE_Z2 branch below names grade Stufe+1, for example 8 for
        // Stufe 7.
        result = byGender(QStringLiteral("Er/Sie"));
        if (hj1)
            result += QStringLiteral(" ist im Schuljahr ") + Schuljahr;
        else
            result += QStringLiteral(" ist im kommenden Schuljahr");
    } else if (fieldName == QLatin1String("VS_BE_Z2")) {
        result = byGender(QStringLiteral("Schüler/Schülerin"));
        if (hj1)
            result += QStringLiteral(" der Klasse ") + Klasse + u'.';
        else
            result += QStringLiteral(" der Jahrgangsstufe ") + QString::number(Stufe + 1) + u'.';
    } else if (fieldName.contains(u'/')) {
        // A slash in the placeholder name itself selects a half-year variant: "A/B" gives A in
        // half-year 1 and B otherwise. This check comes last, so the named cases above take
        // precedence.
        const qsizetype slash = fieldName.indexOf(u'/');
        result = hj1 ? fieldName.left(slash) : fieldName.mid(slash + 1);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TQVZeugnisnoten

QString TQVZeugnisnoten::QVFormatDNote(double grade, int decimals, int method) const
{
    // A negative argument means "use the stored setting". decimals is then clamped to 0..15
    // because the text below has exactly 15 fraction digits.
    if (decimals < 0)
        decimals = DNotenFormat;
    if (method < 0)
        method = DNotenBerechnungsmethode;
    decimals = qBound(0, decimals, 15);
    // the grade with 15 decimals, then rounded or cut in its decimal digits (so that 1,15
    // rounds to 1,2 although the binary number lies just below)
    const QString full = QString::number(grade, 'f', 15);
    // The sign is removed so that the carry below works on digits only; it is added back at the
    // end.
    const bool negative = full.startsWith(u'-');
    const QString digits = negative ? full.mid(1) : full;
    // The 'f' format always contains a point, so point is found and whole has at least one digit.
    const qsizetype point = digits.indexOf(u'.');
    QString whole = digits.left(point);
    QString fraction = digits.mid(point + 1);
    QString kept = fraction.left(decimals);
    // Rounds only for method 0, and only when a digit is actually cut off; with 15 decimals
    // nothing is cut, so there is no rounding. For 2.36 with 1 decimal, kept is "3" and the next
    // digit is 6, so the value rounds up.
    if (method == 0 && decimals < fraction.size() && fraction.at(decimals) >= u'5') {
        // half away from zero: add one in the last kept place
        QString number = whole + kept;
        // Walks leftward from the last digit, turning each 9 into 0 until a digit can be raised.
        // For 9.96 to 1 decimal, "99" becomes "00", i drops below 0 and a 1 is prepended, giving
        // "100" and so "10,0".
        int i = int(number.size()) - 1;
        for (; i >= 0; --i) {
            if (number.at(i) == u'9') {
                number[i] = u'0';
            } else {
                number[i] = QChar(number.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            number.prepend(u'1');
        // Splits again by counting decimals from the right, so with 0 decimals the whole part
        // keeps every digit: 2.5 gives "3".
        whole = number.left(number.size() - decimals);
        kept = number.right(decimals);
    }
    QString out = whole;
    if (decimals > 0)
        out += u',' + kept;
    // A result made only of zeros loses its sign: -0.04 with 1 decimal prints "0,0", not "-0,0".
    const bool zero = std::none_of(out.cbegin(), out.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (negative && !zero)
        out.prepend(u'-');
    return out;
}

QString TQVZeugnisnoten::QVDNoteStrInWorten(const QString &gradeText)
{
    // Indexed by the digit's value (the character minus '0'). Each word ends in a space so that
    // the words can be joined and the spaces turned into hyphens.
    static const char16_t *const words[10] = {u"Null ",   u"Eins ",  u"Zwei ",   u"Drei ", u"Vier ",
                                              u"Fünf ",   u"Sechs ", u"Sieben ", u"Acht ", u"Neun "};
    QString out;
    for (const QChar c : gradeText) {
        if (c == u',' || c == u'.')
            out += QStringLiteral("Komma ");
        else if (c >= u'0' && c <= u'9')
            out += QString::fromUtf16(words[c.unicode() - u'0']);
        else
            out += c;
    }
    // trimmed drops the final space; every remaining space, including one that was inside
    // gradeText, becomes a hyphen. For example, "1,5" gives "Eins-Komma-Fünf".
    out = out.trimmed();
    out.replace(u' ', u'-');
    return out;
}
