/*
 * Turns one typed value into a bulk change of one pupil column. The fixed field list maps each
 * shown entry to a column of Benutzer, with its kind, its width and its value when left empty.
 * Lesen checks the trimmed text against that entry and returns either a value or a refusal
 * message. Ausfuehren reads the text again through Lesen and builds one UPDATE from the listed
 * column name and bound parameters, or hands a move into the leaver class to MakeLeavers. A
 * Firebird error comes back inside the result instead of being thrown.
 */
#include "pupils/benutzerdatenupdate.h"

#include "base/money.h"
#include "base/qvdate.h"
#include "domain/pupilleavers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbretry.h"

using kx::db::FbConnection;
using kx::db::FbError;

namespace {

// The quote put around values and field names in messages.
const QChar Q = u'"';

enum class Art
{
    Datum,
    Text,
    Zahl,
    Entgelt,
};

struct Feld
{
    const char *eintrag; // the entry of the field list
    const char *spalte;  // the column of Benutzer
    Art art;
    int laenge;  // texts: the column's width
    // Read only for Art::Zahl with an empty entry: "Zahlung %" left empty stores 100, "Stufe"
    // stores 0, never NULL.
    int vorgabe; // numbers: the value of an empty entry
};

// The columns' widths are those of the table Benutzer.
const Feld kFelder[] = {
    {"Zugangdatum", "Zugangdatum", Art::Datum, 0, 0},
    {"Abgangdatum", "Abgangdatum", Art::Datum, 0, 0},
    {"Klasse", "Klasse", Art::Text, 25, 0},
    {"Stufe", "Stufe", Art::Zahl, 0, 0},
    {"Schulform", "Schulform", Art::Text, 16, 0},
    {"Religion", "Religion", Art::Text, 2, 0},
    {"Staat", "Staat", Art::Text, 5, 0},
    {"Fremdsprachen", "Fremdsprachen", Art::Text, 20, 0},
    {"Klassenlehrer", "Klassenlehrer", Art::Text, 40, 0},
    {"Lernmittelpaket", "Lernmittelpaket", Art::Zahl, 0, 0},
    {"Entgelt (LM-Paket 0)", "LMA_Entgelt", Art::Entgelt, 0, 0},
    {"Zahlung %", "LMA_Zahlbetrag", Art::Zahl, 0, 100},
};

// Matches the entry text exactly and case-sensitively; an unknown entry gives nullptr, which Lesen
// refuses.
const Feld *findFeld(const QString &eintrag)
{
    for (const Feld &f : kFelder) {
        if (eintrag == QString::fromUtf8(f.eintrag))
            return &f;
    }
    return nullptr;
}

TQVUpdateWert refused(const QString &why)
{
    TQVUpdateWert w;
    w.fehler = why;
    return w;
}

// An invalid QVariant here is stored as NULL by Ausfuehren.
TQVUpdateWert accepted(const QVariant &value)
{
    TQVUpdateWert w;
    w.ok = true;
    w.wert = value;
    return w;
}

} // namespace

QString TQVBenutzerdatenUpdate::AlleText()
{
    return QStringLiteral("<alle>");
}

QStringList TQVBenutzerdatenUpdate::Felder()
{
    QStringList list;
    for (const Feld &f : kFelder)
        list << QString::fromUtf8(f.eintrag);
    return list;
}

TQVUpdateWert TQVBenutzerdatenUpdate::Lesen(const QString &feld, const QString &text)
{
    const Feld *f = findFeld(feld);
    if (!f)
        return refused(QStringLiteral("Bitte wählen Sie ein Datenfeld aus."));
    // Trimmed first, so " 5 " reads as 5 and a text of blanks counts as empty.
    const QString t = text.trimmed();
    switch (f->art) {
    case Art::Datum: {
        if (t.isEmpty())
            return accepted(QVariant()); // clears the date
        const QDate d = TextToDate(t);
        if (!IsDateSet(d))
            return refused(Q + t + Q +
                           QStringLiteral(" ist kein gültiges Datum. Bitte geben Sie das Datum als "
                                          "TT.MM.JJJJ ein oder lassen Sie das Feld leer."));
        return accepted(d);
    }
    case Art::Text:
        // The length is checked after trimming, in QString units: "Religion" (width 2) refuses
        // "abc".
        if (t.size() > f->laenge)
            return refused(Q + t + Q + QStringLiteral(" ist zu lang: das Feld ") + Q + feld + Q +
                           QStringLiteral(" nimmt höchstens ") + QString::number(f->laenge) +
                           QStringLiteral(" Zeichen auf."));
        return accepted(t.isEmpty() ? QVariant() : QVariant(t));
    case Art::Zahl: {
        if (t.isEmpty())
            return accepted(f->vorgabe);
        bool ok = false;
        // toInt fails on "1,5" or "12a", so these are refused rather than cut.
        const int n = t.toInt(&ok);
        if (!ok || n < 0)
            return refused(Q + t + Q +
                           QStringLiteral(" ist keine gültige Zahl. Bitte geben Sie eine ganze Zahl ab 0 "
                                          "ein."));
        return accepted(n);
    }
    case Art::Entgelt: {
        // An empty fee stores a zero amount, not NULL.
        if (t.isEmpty())
            return accepted(QVariant::fromValue(Money()));
        const std::optional<Money> m = Money::parse(t);
        if (!m || m->isNegative())
            return refused(Q + t + Q +
                           QStringLiteral(" ist kein gültiger Betrag. Bitte geben Sie den Betrag in Euro "
                                          "ein, z.B. 12,50."));
        return accepted(QVariant::fromValue(*m));
    }
    }
    // Reached only when art holds a value outside the enum; refused with an empty message.
    return refused(QString());
}

QString TQVBenutzerdatenUpdate::Frage(const QString &klasse, const QString &feld, const QString &text)
{
    return QStringLiteral("Möchten Sie die Daten bei allen Schülern der Klasse ") + klasse + u'\n' +
           QStringLiteral("im Feld ") + Q + feld + Q + u'\n' + QStringLiteral("den Wert ") + Q + text + Q +
           QStringLiteral(
               " eintragen?\n\n\nKlicken Sie auf NEIN, wenn Sie abbrechen wollen.\nKlicken Sie nur auf JA, "
               "wenn Sie vorher eine Datensicherung durchgeführt haben.");
}

QString TQVBenutzerdatenUpdate::Fertig(const TQVUpdateErgebnis &result)
{
    return QStringLiteral(
               "Schülerdaten wurden bei allen Schülern der ausgewählten Klasse geändert.\n\nGeänderte "
               "Schüler: ") +
           QString::number(result.geaendert);
}

TQVUpdateErgebnis TQVBenutzerdatenUpdate::Ausfuehren(FbConnection &db, const QString &klasse,
                                                     const QString &feld, const QString &text,
                                                     const QDate &today)
{
    TQVUpdateErgebnis result;
    const Feld *f = findFeld(feld);
    // The text is read again here, so a value that was never checked is never written.
    const TQVUpdateWert wert = Lesen(feld, text);
    if (!f || !wert.ok) {
        result.fehler = wert.fehler;
        return result;
    }
    // Only the exact text "<alle>" drops the WHERE, so every row of Benutzer is changed.
    const bool alle = klasse == AlleText();
    const QString spalte = QString::fromUtf8(f->spalte);
    QString set;
    QString where;
    QVariantMap params;
    if (!alle) {
        where = QStringLiteral(" WHERE Klasse=:Klasse");
        params.insert(QStringLiteral("Klasse"), klasse);
    }
    // "ab" in any case, or the exact leaver class text, selects the leaver path; an emptied class
    // (invalid value) never does.
    const bool leaverClass =
        spalte == QLatin1String("Klasse") && wert.wert.isValid() &&
        (wert.wert.toString().toUpper() == QLatin1String("AB") || wert.wert.toString() == LeaverClass());
    if (spalte == QLatin1String("Klasse")) {
        // a pupil in any class but "<AB>" has not left
        set = QStringLiteral("SET Klasse=:Wert, MAB=FALSE");
    } else if (spalte == QLatin1String("Lernmittelpaket")) {
        // Only a package above 0 clears the pupil's own fee; package 0 keeps it.
        set = wert.wert.toInt() > 0 ? QStringLiteral("SET Lernmittelpaket=:Wert, LMA_Entgelt=NULL")
                                    : QStringLiteral("SET Lernmittelpaket=:Wert");
    } else if (spalte == QLatin1String("LMA_Entgelt")) {
        // Setting a fee always sets the package to 0, so the fee is the one that counts.
        set = QStringLiteral("SET Lernmittelpaket=0, LMA_Entgelt=:Wert");
    } else {
        set = QStringLiteral("SET ") + spalte + QStringLiteral("=:Wert");
    }
    // IS DISTINCT FROM still matches rows whose Klasse is NULL, which "<>" would skip.
    if (spalte == QLatin1String("Lernmittelpaket") || spalte == QLatin1String("LMA_Entgelt")) {
        // a leaver keeps no package and no fee
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 QStringLiteral("Klasse IS DISTINCT FROM :KlasseAB");
        params.insert(QStringLiteral("KlasseAB"), LeaverClass());
    }
    params.insert(QStringLiteral("Wert"), wert.wert);
    try {
        if (leaverClass) {
            // MakeLeavers gives the count itself; the SET, WHERE and parameters built above are
            // not used on this path.
            result.geaendert =
                MakeLeavers(db, alle ? TQVLeaverGroup::Everybody() : TQVLeaverGroup::OfClass(klasse), today);
        } else {
            const QString sql = QStringLiteral("UPDATE Benutzer ") + set + where;
            // The lambda may run more than once; each run assigns geaendert, so the count of the
            // last run stands.
            kx::db::FbRunWithRetry(db, [&] { result.geaendert = db.execute(sql, params); });
        }
        result.ok = true;
    } catch (const FbError &e) {
        result.geaendert = 0;
        result.error = e;
    }
    return result;
}
