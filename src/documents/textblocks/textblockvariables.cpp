#include "documents/textblocks/textblockvariables.h"

#include "base/dateformat.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/qveinstellungen.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"

namespace {

QString yearOf(const QDate &date)
{
    return IsDateSet(date) ? QString::number(date.year()) : QString();
}

QString numberOrEmpty(int n)
{
    return n != 0 ? QString::number(n) : QString();
}

// The name followed by "s", or by "’" when it ends in s, x, z or ß.
QString genitive(const QString &name)
{
    const QChar last = name.isEmpty() ? QChar() : name.back().toLower();
    if (last == u's' || last == u'x' || last == u'z' || last == u'ß')
        return name + u'’';
    return name + u's';
}

} // namespace

TQVTextBlockValues TextBlockValuesFor(const TQVSchueler &pupil, const TQVSchule &school, const QDate &today,
                                      std::function<QString(const QString &list, const QString &code)> label)
{
    auto labelOf = [&label](const QString &list, const QString &code) -> QString {
        if (code.isEmpty())
            return QString();
        QString text = label ? label(list, code) : (OptionsStore ? OptionsStore->GetBezeichnungFromName(list, code) : code);
        return text.isEmpty() ? code : text;
    };
    const QString firstName1 = pupil.Vorname.section(u' ', 0, 0);
    TQVTextBlockValues v;
    v.gender = pupil.Geschlecht;
    auto add = [&v](const char *name, const QString &value) { v.variables.append({QString::fromUtf8(name), value}); };
    add("<Schülername>", pupil.Name);
    add("<Schülervorname>", pupil.Vorname);
    add("<Schülervorname1>", firstName1);
    add("<Schülervornames>", genitive(pupil.Vorname));
    add("<Schülernames>", genitive(pupil.Name));
    add("<SchülerGeburtsjahr>", yearOf(pupil.Geburtsdatum));
    add("<SchülerGeburtsdatum>", DateToText(pupil.Geburtsdatum));
    add("<SchülerGeburtsort>", pupil.Geburtsort);
    add("<SchülerEinschuldatum>", DateToText(pupil.Einschuldatum));
    add("<SchülerEinschuljahr>", numberOrEmpty(pupil.Einschuljahr));
    add("<SchülerZugangdatum>", DateToText(pupil.Zugangdatum));
    add("<SchülerZugangjahr>", yearOf(pupil.Zugangdatum));
    add("<SchülerAbgangdatum>", DateToText(pupil.Abgangdatum));
    add("<SchülerAbgangjahr>", yearOf(pupil.Abgangdatum));
    add("<SchülerSchulform>", pupil.Schulform);
    add("<SchülerStufe>", QString::number(pupil.Stufe));
    add("<SchülerNeueStufe>", QString::number(pupil.Stufe + 1));
    add("<NeueStufe>", QString::number(pupil.Stufe + 1));
    add("<SchülerKlasse>", pupil.Klasse);
    add("<SchülerAbschlussKZ>", pupil.Abschluss);
    add("<SchülerAbschluss>", labelOf(QStringLiteral("ABSCHLUSS"), pupil.Abschluss));
    add("<SchülerAusbildungsberuf>",
        GenderForm(labelOf(QStringLiteral("BERUF"), pupil.AusbildungsberufKZ), pupil.Geschlecht, u'/'));
    add("<Schulname1>", school.schulname1);
    add("<Schulname2>", school.schulname2);
    add("<Schulname3>", school.schulname3);
    add("<SchuleStrasse>", school.strasse);
    add("<SchulePLZ>", school.plz);
    add("<SchuleOrt>", school.ort);
    add("<SchuleTelefon>", school.Telefon);
    add("<SchuleEMail>", school.email);
    add("<SchuleInternet>", school.internet);
    add("<Schuljahr>", school.Schuljahr);
    add("<Halbjahr>", QString::number(school.Halbjahr));
    add("<Konferenzdatum>", DateToText(school.DatZeugniskonferenz));
    add("<DatumZeugniskonferenz>", DateToText(school.DatZeugniskonferenz));
    add("<DatumZeugnisausgabe>", DateToText(school.DatZeugnisausgabe));
    add("<Unterrichtsbeginn>", school.Unterrichtsbeginn);
    add("<Elternsprechtag>", school.Elternsprechtag);
    add("<Datum>", DateToText(today));
    add("<Jahr>", FormatDate(QStringLiteral("yyyy"), today));
    add("<Monat>", FormatDate(QStringLiteral("mmmm"), today));
    add("<Tag>", FormatDate(QStringLiteral("dddd"), today));
    return v;
}

TQVTextBlockValues CurrentTextBlockValues()
{
    static const TQVSchueler noPupil;
    static const TQVSchule noSchool;
    return TextBlockValuesFor(CurrentPupil ? *CurrentPupil : noPupil, SchoolData ? *SchoolData : noSchool,
                              QDate::currentDate());
}

QList<TQVTextBlockVariableMenu> TextBlockVariableMenus()
{
    auto list = [](std::initializer_list<const char *> names) {
        QStringList l;
        for (const char *n : names)
            l << QString::fromUtf8(n);
        return l;
    };
    return {
        {QStringLiteral("Schüler"),
         list({"<Schülername>", "<Schülervorname>", "<Schülervorname1>", "<Schülernames>", "<Schülervornames>",
               "<SchülerGeburtsjahr>", "<SchülerGeburtsdatum>", "<SchülerGeburtsort>", "<SchülerSchulform>",
               "<SchülerStufe>", "<SchülerNeueStufe>", "<SchülerKlasse>", "<SchülerEinschuljahr>",
               "<SchülerZugangdatum>", "<SchülerAbgangdatum>", "<SchülerAbgangjahr>", "<SchülerZugangjahr>",
               "<SchülerAbschluss>", "<SchülerAusbildungsberuf>", "", "<Er/Sie>", "<Sein/Ihr>",
               "<Text-Junge/Text-Mädchen>"})},
        {QStringLiteral("Schule"),
         list({"<Schuljahr>", "<Halbjahr>", "<DatumZeugniskonferenz>", "<DatumZeugnisausgabe>", "<Unterrichtsbeginn>",
               "<Elternsprechtag>", "", "<Schulname1>", "<Schulname2>", "<Schulname3>", "<SchuleStrasse>",
               "<SchulePLZ>", "<SchuleOrt>", "<SchuleTelefon>", "<SchuleEMail>", "<SchuleInternet>"})},
        {QStringLiteral("Datum"), list({"<Datum>", "<Jahr>", "<Monat>", "<Tag>"})},
    };
}
