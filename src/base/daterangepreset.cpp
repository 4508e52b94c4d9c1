/*
 * Maps the preset names of the date-range dialog to a first and last day, computed from the given
 * today.
 */
#include "base/daterangepreset.h"

namespace {

QPair<QDate, QDate> quarter(int year, int q)
{
    // The last day is the day before the next quarter starts: q = 4 of 2021 gives 01.10.2021 to
    // 31.12.2021.
    const QDate first(year, (q - 1) * 3 + 1, 1);
    return {first, first.addMonths(3).addDays(-1)};
}

} // namespace

QStringList DateRangePresetNames()
{
    return {QStringLiteral("Heute"),      QStringLiteral("Woche"),      QStringLiteral("Monat"),
            QStringLiteral("Jahr"),       QStringLiteral("Quartal"),    QStringLiteral("1. Quartal"),
            QStringLiteral("2. Quartal"), QStringLiteral("3. Quartal"), QStringLiteral("4. Quartal"),
            QStringLiteral("Alle")};
}

QPair<QDate, QDate> DateRangePreset(const QString &name, const QDate &today)
{
    if (!today.isValid())
        return {};
    const int year = today.year();
    if (name == QLatin1String("Heute"))
        return {today, today};
    if (name == QLatin1String("Woche")) {
        // On Wednesday 15.12.2021 (day 3), this gives 15 - 2 - 7 = 06.12.2021; the range is 06.12.
        // to 12.12.
        const QDate monday = today.addDays(-(today.dayOfWeek() - 1) - 7);
        return {monday, monday.addDays(6)};
    }
    if (name == QLatin1String("Monat")) {
        const QDate first(year, today.month(), 1);
        return {first, QDate(year, today.month(), today.daysInMonth())};
    }
    if (name == QLatin1String("Jahr"))
        return {QDate(year, 1, 1), QDate(year, 12, 31)};
    if (name == QLatin1String("Quartal"))
        return quarter(year, (today.month() - 1) / 3 + 1);
    for (int q = 1; q <= 4; ++q) {
        // Matches "1. Quartal" to "4. Quartal" exactly as DateRangePresetNames spells them.
        if (name == QStringLiteral("%1. Quartal").arg(q))
            return quarter(year, q);
    }
    if (name == QLatin1String("Alle"))
        return {QDate(1900, 1, 1), today};
    return {};
}
