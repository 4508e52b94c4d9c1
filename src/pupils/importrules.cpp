/*
 * Cleans up one imported pupil row, held as a map from column name to value, before it is stored.
 * SetImportDefaults fills the starting values of a new pupil, and NormalizeImportRecord empties
 * values out of range, fills the entry year and entry date from each other, turns pupils who have
 * left into leavers, and reports whether the row has a name. Both find columns through key(), so a
 * column matches in any letter case. Apart from the boolean columns of SetImportDefaults, only
 * columns the row already has are changed.
 */
#include "pupils/importrules.h"

#include "firebird/fbvalue.h"
#include "base/money.h"
#include "base/qvdate.h"

namespace {

// The key of a column as the row spells it, or an empty text when the row has no such column.
QString key(const QVariantMap &row, const char *column)
{
    // An exact match is tried first; otherwise the first key in the map's sorted order that
    // differs only in letter case is taken.
    const QString name = QString::fromLatin1(column);
    if (row.contains(name))
        return name;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QDate dateOf(const QVariant &v)
{
    if (isNull(v))
        return {};
    // Text is parsed with TextToDate; any date IsDateSet rejects is returned as a null date, so
    // callers only test isValid().
    const QDate d = v.typeId() == QMetaType::QString ? TextToDate(v.toString()) : v.toDate();
    return IsDateSet(d) ? d : QDate();
}

int intOf(const QVariant &v, bool *ok = nullptr)
{
    bool good = false;
    int n = 0;
    // Text is trimmed before parsing: " 12 " gives 12, while "12a" gives 0 with ok false.
    if (!isNull(v)) {
        if (v.typeId() == QMetaType::QString)
            n = v.toString().trimmed().toInt(&good);
        else
            n = v.toInt(&good);
    }
    if (ok)
        *ok = good;
    return good ? n : 0;
}

} // namespace

void SetImportDefaults(QVariantMap &row, const QStringList &booleanColumns, const QString &schulformen)
{
    for (const QString &column : booleanColumns) {
        const QString k = key(row, column.toLatin1().constData());
        // Boolean columns are inserted even when the row lacks them, under the caller's spelling;
        // the other defaults below only replace columns already present.
        row.insert(k.isEmpty() ? column : k, false);
    }
    if (const QString k = key(row, "Geschlecht"); !k.isEmpty())
        row[k] = QStringLiteral("M");
    if (const QString k = key(row, "Staat"); !k.isEmpty())
        row[k] = QStringLiteral("DE");
    if (const QString k = key(row, "Schulform"); !k.isEmpty()) {
        // Takes the first entry of the comma-separated list: "GS, HS" gives "GS", and an empty
        // list gives null.
        const QString first = schulformen.section(u',', 0, 0).trimmed();
        row[k] = first.isEmpty() ? QVariant() : QVariant(first);
    }
}

bool NormalizeImportRecord(QVariantMap &row, const QDate &today, const QString &programCode)
{
    // 1. pupil number
    if (const QString k = key(row, "SNR"); !k.isEmpty()) {
        bool ok = false;
        const int n = intOf(row[k], &ok);
        // A pupil number of 0, a negative one or a non-number is emptied.
        if (!ok || n < 1)
            row[k] = QVariant();
    }
    // 2. leavers' class
    const QString klasse = key(row, "Klasse");
    // " ab " also becomes the leaver marker "<AB>" that step 8 tests.
    if (!klasse.isEmpty() && row[klasse].toString().trimmed().compare(QLatin1String("AB"), Qt::CaseInsensitive) == 0)
        row[klasse] = QStringLiteral("<AB>");
    // 3. marks are never empty
    for (const char *mark : {"M", "NV", "MIK", "MHBG", "MKiga", "MVorklasse", "MRueckstellung", "MFahrschueler"}) {
        if (const QString k = key(row, mark); !k.isEmpty())
            row[k] = !isNull(row[k]) && row[k].toBool();
    }
    // 4. grade, qualification, birth date
    if (const QString k = key(row, "Stufe"); !k.isEmpty() && intOf(row[k]) < 1)
        row[k] = QVariant();
    if (const QString k = key(row, "Abschluss"); !k.isEmpty() && row[k].toString() == QLatin1String("---"))
        row[k] = QVariant();
    if (const QString k = key(row, "Geburtsdatum"); !k.isEmpty() && !dateOf(row[k]).isValid())
        row[k] = QVariant();
    // 5./6. entry year and entry date
    const QString jahr = key(row, "Einschuljahr");
    const QString datum = key(row, "Einschuldatum");
    // A missing entry year is taken from the entry date; 15.08.2015 gives 2015. This runs before
    // the date is derived, so if both are missing, both stay null.
    if (!jahr.isEmpty() && intOf(row[jahr]) < 1) {
        const QDate d = datum.isEmpty() ? QDate() : dateOf(row[datum]);
        row[jahr] = d.isValid() ? QVariant(d.year()) : QVariant();
    }
    if (!datum.isEmpty() && !dateOf(row[datum]).isValid()) {
        const int y = jahr.isEmpty() ? 0 : intOf(row[jahr]);
        // A missing entry date becomes 1 August of the entry year; 2015 gives 01.08.2015.
        row[datum] = y > 1 ? QVariant(QDate(y, 8, 1)) : QVariant();
    }
    // 7. joining and leaving dates; a pupil who has left is a leaver
    if (const QString k = key(row, "Zugangdatum"); !k.isEmpty() && !dateOf(row[k]).isValid())
        row[k] = QVariant();
    if (const QString k = key(row, "Abgangdatum"); !k.isEmpty()) {
        const QDate d = dateOf(row[k]);
        if (!d.isValid())
            row[k] = QVariant();
        else if (d <= today && !klasse.isEmpty())
            row[klasse] = QStringLiteral("<AB>");
    }
    // 8. leavers
    if (!klasse.isEmpty() && row[klasse].toString() == QLatin1String("<AB>")) {
        if (const QString k = key(row, "MAB"); !k.isEmpty())
            row[k] = true;
        if (const QString k = key(row, "Stufe"); !k.isEmpty())
            row[k] = QVariant();
        if (const QString k = key(row, "LMA_Anmeldung"); !k.isEmpty())
            row[k] = false;
        if (const QString k = key(row, "LMA_Bezahlt"); !k.isEmpty())
            row[k] = false;
        if (const QString k = key(row, "Lernmittelpaket"); !k.isEmpty())
            row[k] = QVariant();
    }
    // 9. the lending programs' fee fields
    if (programCode == QLatin1String("QVSKOXA1") || programCode == QLatin1String("QVSKOXA2")) {
        // These fee rules apply only for the two program codes named here; a negative payment
        // amount becomes 100.
        if (const QString k = key(row, "LMA_Zahlbetrag"); !k.isEmpty() && !isNull(row[k]) && intOf(row[k]) < 0)
            row[k] = 100;
        if (const QString k = key(row, "LMA_Entgelt"); !k.isEmpty() && !isNull(row[k])) {
            const Money fee = kx::db::FbValue(row[k]).asMoney();
            // A fee below 0,10 is emptied.
            if (fee < Money::fromCents(10))
                row[k] = QVariant();
        }
    }
    // 10. a row without a name is not stored
    const QString name = key(row, "Name");
    // The row has already been changed even when this returns false.
    return !name.isEmpty() && !row[name].toString().trimmed().isEmpty();
}
