#include "pupils/import/pupilconversions.h"

#include <QtCore/QStringList>

QString StaatCodeFromText(const QString &text)
{
    if (text == QLatin1String("Deutschland"))
        return QStringLiteral("DE");
    if (text == QStringLiteral("Türkei"))
        return QStringLiteral("TR");
    if (text == QLatin1String("Italien"))
        return QStringLiteral("IT");
    const QString upper = text.toUpper();
    if (upper == QLatin1String("DEU"))
        return QStringLiteral("DE");
    if (upper == QStringLiteral("TÜRKIS") || upper == QStringLiteral("TÜRKEI"))
        return QStringLiteral("TR");
    return text;
}

QString ReligionCodeFromText(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("ev"))
        return QStringLiteral("EV");
    if (t == QLatin1String("rk"))
        return QStringLiteral("RK");
    if (t == QLatin1String("is"))
        return QStringLiteral("IS");
    if (t == QLatin1String("so"))
        return QStringLiteral("SO");
    if (t == QLatin1String("o"))
        return QStringLiteral("--");
    if (t.contains(QLatin1String("evang")))
        return QStringLiteral("EV");
    if (t.contains(QLatin1String("kath")))
        return QStringLiteral("RK");
    if (t.contains(QLatin1String("islam")))
        return QStringLiteral("IS");
    if (t.contains(QLatin1String("sonstig")))
        return QStringLiteral("SO");
    if (t.contains(QLatin1String("ohne")))
        return QStringLiteral("--");
    return text;
}

int StufeFromKlasse(const QString &klasse)
{
    bool ok = false;
    int n = klasse.left(2).toInt(&ok);
    if (!ok || n == 0) {
        n = klasse.left(1).toInt(&ok);
        if (!ok)
            n = 0;
    }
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
    QString code;
    if (text.startsWith(u'1'))
        code = QStringLiteral("EV");
    else if (text.startsWith(u'2'))
        code = QStringLiteral("RK");
    else if (text.startsWith(u'3'))
        code = QStringLiteral("EU");
    const QString t = text.toLower();
    if (t.contains(QLatin1String("evang")))
        return QStringLiteral("EV");
    if (t.contains(QLatin1String("kath")))
        return QStringLiteral("RK");
    if (t.contains(QLatin1String("islam")))
        return QStringLiteral("IS");
    if (t.contains(QLatin1String("werte")))
        return QStringLiteral("WN");
    if (t.contains(QLatin1String("ethik")))
        return QStringLiteral("ET");
    if (t.contains(QLatin1String("kein")))
        return QStringLiteral("--");
    return code;
}

QDate EinschuldatumFromJahr(const QString &text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    if (!ok || year < 1900 || year > 9999)
        return QDate();
    return QDate(year, 8, 1);
}

QString DanisGeschlecht(const QString &text)
{
    return text == QLatin1String("gMaennlich") ? QStringLiteral("M") : QStringLiteral("W");
}

QString DanisStaat(const QString &text)
{
    if (text == QLatin1String("Deutschland"))
        return QStringLiteral("DE");
    if (text == QStringLiteral("Türkei"))
        return QStringLiteral("TR");
    if (text == QLatin1String("Italien"))
        return QStringLiteral("IT");
    return text;
}

QString DanisReligion(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("ev") || t == QLatin1String("evangelisch"))
        return QStringLiteral("EV");
    if (t == QLatin1String("katholisch"))
        return QStringLiteral("RK");
    if (t == QLatin1String("islam"))
        return QStringLiteral("IS");
    if (t == QLatin1String("werte und normen"))
        return QStringLiteral("WN");
    if (t == QLatin1String("ohne"))
        return QStringLiteral("--");
    if (t == QLatin1String("sonstig"))
        return QStringLiteral("SO");
    return QString();
}

QString DanisAbschluss(const QString &text)
{
    if (text == QLatin1String("Hauptschulabschluss"))
        return QStringLiteral("HS");
    if (text == QLatin1String("Realschulabschluss"))
        return QStringLiteral("RS");
    return QString();
}

QString DanisEmpfehlung(const QString &text)
{
    if (text == QLatin1String("empfHauptschule"))
        return QStringLiteral("HS");
    if (text == QLatin1String("empfRealschule"))
        return QStringLiteral("RS");
    if (text == QLatin1String("empfGymnasium"))
        return QStringLiteral("GY");
    if (text == QLatin1String("empfGesamtschule"))
        return QStringLiteral("GE");
    if (text == QStringLiteral("empfFörderschule"))
        return QStringLiteral("FÖ");
    return QString();
}

int ZahlbetragFromZahlerkategorie(const QString &text)
{
    if (text.contains(QLatin1String("Vollzahler")))
        return 100;
    if (text.contains(QLatin1String("Nullzahler")))
        return 0;
    if (text == QLatin1String("80%-Zahler"))
        return 80;
    if (text == QLatin1String("75%-Zahler"))
        return 75;
    if (text == QLatin1String("50%-Zahler"))
        return 50;
    if (text == QLatin1String("25%-Zahler"))
        return 25;
    return -1;
}
