#pragma once
// Small text helpers used all over the program: separated lists, joining optional parts,
// German counts, money amounts and gender forms. All are pure functions.

#include "base/money.h"

#include <QtCore/QString>

// The index-th part (from 1) of text between separators; the last part runs to the end
// of the text. Empty when the text has fewer parts or index < 1.
// GetToken("A;B;C", ';', 3) == "C".
QString GetToken(const QString &text, QChar separator, int index);

// Number of separators in text plus 1; 0 for an empty text. TokenCount("A;;B", ';') == 3.
int TokenCount(const QString &text, QChar separator);

// first when second is empty; secondPrefix + second when first is empty;
// first + separator + secondPrefix + second when both are set.
QString JoinTexts(const QString &first, const QString &second, const QString &separator,
                  const QString &secondPrefix = QString());

// text when prefix is empty; prefix when text is empty; prefix + separator + text otherwise.
QString JoinTextsBefore(const QString &text, const QString &prefix, const QString &separator);

// "1 " + singular for a count of 1, otherwise the count, a blank and plural ("0 Exemplare").
QString CountText(qint64 count, const QString &singular, const QString &plural);

// The decimal value, or text when the value is 0.
QString IntToStrOrText(qint64 value, const QString &text);

// text when value < min, else the decimal value.
QString IntToStrMin(qint64 value, qint64 min, const QString &text);

// One of the two texts.
QString IfThenText(bool flag, const QString &textIfTrue, const QString &textIfFalse = QString());

// An amount in the German currency format with two decimals, rounded half away from zero
// for display: "1.234,50", "-0,13". With showSymbol: "1.234,50 €". An amount with
// |value| < 0.005 gives an empty text, or with showZero the formatted zero with the euro
// sign ("0,00 €").
QString CurrencyToText(Money value, bool showZero = false, bool showSymbol = false);

// text unchanged when it holds no separator; otherwise its second part (GetToken) when
// gender is "W" (any case), its first part for any other gender.
// GenderForm("Schüler/Schülerin", "W", '/') == "Schülerin".
QString GenderForm(const QString &text, const QString &gender, QChar separator);

// "M" for the male words ("M", "JUNGE", "MANN", "KERL", "BO>", "BOY", "ER", "1", "+",
// "ADAM" in any case, "männlich", "j"; blanks around are ignored), "W" for every other text.
QString GenderToMW(const QString &text);
// The gender code of a word a file may hold: "M" for the male words of GenderToMW, "W" for
// "W", "weiblich", "Mädchen", "Frau", "Girl", "sie", "2", "-", "Eva" (any case, blanks around
// ignored); empty for any other text, which names no gender the program knows.
QString GenderCodeOf(const QString &text);
