#pragma once
// The conversions of the pupil import readers: the codes and texts of other school programs
// turned into this program's codes. Country codes are those of the list "STAAT" (ISO alpha-2:
// "DE", "IT", "TR").

#include <QtCore/QDate>
#include <QtCore/QString>

// "Deutschland"/"DEU" -> "DE", "Türkei"/"TÜRKIS"/"TÜRKEI" -> "TR", "Italien" -> "IT"; any other
// text unchanged.
QString StaatCodeFromText(const QString &text);
// "ev"/"evang..." -> "EV", "rk"/"...kath..." -> "RK", "is"/"islam" -> "IS", "so"/"sonstig" ->
// "SO", "o"/"ohne" -> "--"; any other text unchanged.
QString ReligionCodeFromText(const QString &text);
// The grade a class name begins with: "10b" -> 10, "5a" -> 5, "Q1" -> 0; 14 and more -> 0.
int StufeFromKlasse(const QString &klasse);

// The school-form code of a school-statistics number ("01" -> "GS", "13" -> "GYM SEK I", ...);
// empty for an unknown number.
QString SchulformFromKennzahl(const QString &text);
// The school form of a DaNiS school-form number; an unknown number (also -1) gives the first
// of the school's comma-separated school forms.
QString DanisSchulform(int number, const QString &schulformen);
// Foreign-language numbers to codes: "11" -> "EN", and in a list every known number ("11,22"
// -> "EN,FR"; "12" inside a list stays).
QString FremdspracheCodeFromKennzahl(const QString &text);
// The code of a religious-education text: "1..."/"evang" -> "EV", "2..."/"kath" -> "RK",
// "3..." -> "EU", "islam" -> "IS", "werte" -> "WN", "ethik" -> "ET", "kein" -> "--".
QString ReligionsunterrichtCodeFromText(const QString &text);
// 1 August of the year the text names; no date when it names none.
QDate EinschuldatumFromJahr(const QString &text);
QString DanisGeschlecht(const QString &text);
QString DanisStaat(const QString &text);
QString DanisReligion(const QString &text);
QString DanisAbschluss(const QString &text);
QString DanisEmpfehlung(const QString &text);
// The grade of a payer category of the dBase files ("Vollzahler" -> 100, "75%-Zahler" -> 75);
// -1 when the text names none.
int ZahlbetragFromZahlerkategorie(const QString &text);
