/*
 * Turns codes and texts from other school programs' files into this program's codes, with one free
 * function for each kind of value and no shared state. Most of them go through codeOf, which walks
 * a small table of UTF-8 text/code pairs in order and returns the first hit, matched either on
 * equality or on containment; the caller chooses what an unmatched text becomes, either empty or
 * the text itself. School-statistics and DaNiS numbers use fixed tables or a switch, and the grade
 * and date helpers parse numbers out of the text.
 */
#include "pupils/import/pupilconversions.h"

#include <QtCore/QStringList>

#include <initializer_list>
#include <utility>

namespace {

using CodeTable = std::initializer_list<std::pair<const char *, const char *>>;

// The code of the first entry whose text equals the text (contained = false) or is contained in
// it (contained = true); `otherwise` when none. Texts and codes are UTF-8.
QString codeOf(const QString &text, CodeTable table, bool contained, const QString &otherwise)
{
    // Table order settles ties in containment mode: the first key found anywhere in the text wins,
    // so "evang" is tested before "kath" and "islam".
    for (const auto &e : table) {
        const QString key = QString::fromUtf8(e.first);
        if (contained ? text.contains(key) : text == key)
            return QString::fromUtf8(e.second);
    }
    return otherwise;
}

} // namespace

QString StaatCodeFromText(const QString &text)
{
    // Full names are tried first, in the case they are written in; only when none matches is the
    // text upper-cased for the short forms. So "deu" gives "DE", while an unknown text such as
    // "Frankreich" comes back unchanged and not upper-cased.
    const QString code = codeOf(text, {{"Deutschland", "DE"}, {"Türkei", "TR"}, {"Italien", "IT"}}, false, QString());
    if (!code.isEmpty())
        return code;
    return codeOf(text.toUpper(), {{"DEU", "DE"}, {"TÜRKIS", "TR"}, {"TÜRKEI", "TR"}}, false, text);
}

QString ReligionCodeFromText(const QString &text)
{
    const QString t = text.toLower();
    // A short code must equal the whole lower-cased text, so "o" alone gives "--" but "orthodox"
    // does not. Only then are the longer words searched inside the text: "römisch-katholisch"
    // contains "kath" and gives "RK".
    const QString exact = codeOf(t, {{"ev", "EV"}, {"rk", "RK"}, {"is", "IS"}, {"so", "SO"}, {"o", "--"}}, false, QString());
    if (!exact.isEmpty())
        return exact;
    return codeOf(t, {{"evang", "EV"}, {"kath", "RK"}, {"islam", "IS"}, {"sonstig", "SO"}, {"ohne", "--"}}, true, text);
}

int StufeFromKlasse(const QString &klasse)
{
    bool ok = false;
    // Two digits are tried first, so "10b" gives 10. "5a" fails as a two-digit number and falls
    // back to one digit, giving 5; "Q1" fails both and gives 0. A leading "00" also falls through
    // to the single "0".
    int n = klasse.left(2).toInt(&ok);
    if (!ok || n == 0) {
        n = klasse.left(1).toInt(&ok);
        if (!ok)
            n = 0;
    }
    // A negative result, as for a class "-1", and any value of 14 or more give 0, which callers
    // treat as no grade.
    if (n < 0 || n >= 14)
        return 0;
    return n;
}

QString SchulformFromKennzahl(const QString &text)
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("00"), QStringLiteral("SKG")},    {QStringLiteral("01"), QStringLiteral("GS")},
        {QStringLiteral("03"), QStringLiteral("IGS")},    {QStringLiteral("10"), QStringLiteral("OS")},
        {QStringLiteral("11"), QStringLiteral("HS")},     {QStringLiteral("12"), QStringLiteral("RS")},
        {QStringLiteral("13"), QStringLiteral("GYM SEK I")}, {QStringLiteral("14"), QStringLiteral("IGS")},
        {QStringLiteral("15"), QStringLiteral("KGS OS")}, {QStringLiteral("16"), QStringLiteral("KGS HS")},
        {QStringLiteral("17"), QStringLiteral("KGS RS")}, {QStringLiteral("18"), QStringLiteral("KGS GY")},
        {QStringLiteral("23"), QStringLiteral("GYM SEK II")}, {QStringLiteral("40"), QStringLiteral("OBS")},
        {QStringLiteral("60"), QStringLiteral("FÖS-L")},  {QStringLiteral("65"), QStringLiteral("FÖS-GE")},
        {QStringLiteral("66"), QStringLiteral("FÖS-KM")}, {QStringLiteral("90"), QStringLiteral("BBS")},
    };
    // Only surrounding blanks are removed. " 13 " matches "13", but "013" or "3" match nothing,
    // because keys are compared as whole texts.
    const QString t = text.trimmed();
    for (const auto &e : table) {
        if (e.first == t)
            return e.second;
    }
    return QString();
}

QString DanisSchulform(int number, const QString &schulformen)
{
    switch (number) {
    case 0: return QStringLiteral("SKG");
    case 1: return QStringLiteral("GS");
    case 3: return QStringLiteral("IGS SKG");
    case 11: return QStringLiteral("HS");
    case 12: return QStringLiteral("RS");
    case 13: return QStringLiteral("GYM SEK I");
    case 14: return QStringLiteral("IGS SEK I");
    case 16: return QStringLiteral("KGS HS");
    case 17: return QStringLiteral("KGS RS");
    case 18: return QStringLiteral("KGS GYM SEK I");
    case 23: return QStringLiteral("GYM SEK II");
    case 24: return QStringLiteral("IGS SEK II");
    case 28: return QStringLiteral("KGS GYM SEK II");
    case 30: return QStringLiteral("Abend-GYM");
    case 40: return QStringLiteral("OBS");
    case 60: return QStringLiteral("FÖS-L");
    case 61: return QStringLiteral("FÖS-ES");
    case 62: return QStringLiteral("FÖS-SP");
    case 63: return QStringLiteral("FÖS-SE");
    case 64: return QStringLiteral("FÖS-HÖ");
    case 65: return QStringLiteral("FÖS-GE");
    case 66: return QStringLiteral("FÖS-KM");
    case 67:
    case 68:
    case 69: return QStringLiteral("FÖS");
    case 90: return QStringLiteral("BBS");
    default: break;
    }
    // The fallback takes the first comma-separated entry, trimmed: "GS, HS" gives "GS", and an
    // empty list gives an empty text.
    return schulformen.section(u',', 0, 0).trimmed();
}

QString FremdspracheCodeFromKennzahl(const QString &text)
{
    static const QList<QPair<QString, QString>> whole{
        {QStringLiteral("11"), QStringLiteral("EN")}, {QStringLiteral("12"), QStringLiteral("FR")},
        {QStringLiteral("13"), QStringLiteral("LA")}, {QStringLiteral("14"), QStringLiteral("RS")},
        {QStringLiteral("17"), QStringLiteral("NL")}, {QStringLiteral("18"), QStringLiteral("IT")},
        {QStringLiteral("21"), QStringLiteral("EN")}, {QStringLiteral("25"), QStringLiteral("SN")},
    };
    static const QList<QPair<QString, QString>> inList{
        {QStringLiteral("11"), QStringLiteral("EN")}, {QStringLiteral("13"), QStringLiteral("LA")},
        {QStringLiteral("14"), QStringLiteral("RS")}, {QStringLiteral("17"), QStringLiteral("NL")},
        {QStringLiteral("18"), QStringLiteral("IT")}, {QStringLiteral("21"), QStringLiteral("EN")},
        {QStringLiteral("22"), QStringLiteral("FR")}, {QStringLiteral("25"), QStringLiteral("SN")},
    };
    // The whole text is first looked up as one number; then every known number inside it is
    // replaced, so "11,22" gives "EN,FR". "12" appears only in the whole-text table, which is why
    // "12" alone gives "FR" but stays "12" within a list.
    QString result = text;
    for (const auto &e : whole) {
        if (text == e.first) {
            result = e.second;
            break;
        }
    }
    for (const auto &e : inList)
        result.replace(e.first, e.second);
    return result;
}

QString ReligionsunterrichtCodeFromText(const QString &text)
{
    // The leading digit is only the fallback: a keyword found in the text wins over it. So "3
    // Ethik" gives "ET" while "3 allgemein" gives "EU"; a text with neither gives an empty result.
    const QString start = codeOf(text.left(1), {{"1", "EV"}, {"2", "RK"}, {"3", "EU"}}, false, QString());
    return codeOf(text.toLower(),
                  {{"evang", "EV"}, {"kath", "RK"}, {"islam", "IS"}, {"werte", "WN"}, {"ethik", "ET"}, {"kein", "--"}},
                  true, start);
}

QDate EinschuldatumFromJahr(const QString &text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    // A text that is not a number, or a year outside 1900 to 9999, gives a null date; "2015" gives
    // 1 August 2015.
    if (!ok || year < 1900 || year > 9999)
        return QDate();
    return QDate(year, 8, 1);
}

QString DanisGeschlecht(const QString &text)
{
    // Only the exact DaNiS value "gMaennlich" counts as male; every other text, including an empty
    // one, gives "W".
    return text == QLatin1String("gMaennlich") ? QStringLiteral("M") : QStringLiteral("W");
}

QString DanisStaat(const QString &text)
{
    return codeOf(text, {{"Deutschland", "DE"}, {"Türkei", "TR"}, {"Italien", "IT"}}, false, text);
}

QString DanisReligion(const QString &text)
{
    return codeOf(text.toLower(),
                  {{"ev", "EV"}, {"evangelisch", "EV"}, {"katholisch", "RK"}, {"islam", "IS"}, {"werte und normen", "WN"},
                   {"ohne", "--"}, {"sonstig", "SO"}},
                  false, QString());
}

QString DanisAbschluss(const QString &text)
{
    return codeOf(text, {{"Hauptschulabschluss", "HS"}, {"Realschulabschluss", "RS"}}, false, QString());
}

QString DanisEmpfehlung(const QString &text)
{
    return codeOf(text,
                  {{"empfHauptschule", "HS"}, {"empfRealschule", "RS"}, {"empfGymnasium", "GY"},
                   {"empfGesamtschule", "GE"}, {"empfFörderschule", "FÖ"}},
                  false, QString());
}

int ZahlbetragFromZahlerkategorie(const QString &text)
{
    // These two words are searched anywhere in the text and are checked before the percent table,
    // whose entries must match the whole text. So "50%-Zahler" gives 50, but "50 %-Zahler" gives
    // -1.
    if (text.contains(QLatin1String("Vollzahler")))
        return 100;
    if (text.contains(QLatin1String("Nullzahler")))
        return 0;
    const QString percent =
        codeOf(text, {{"80%-Zahler", "80"}, {"75%-Zahler", "75"}, {"50%-Zahler", "50"}, {"25%-Zahler", "25"}}, false, QString());
    return percent.isEmpty() ? -1 : percent.toInt();
}
