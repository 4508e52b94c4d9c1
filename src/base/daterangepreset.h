#pragma once
// The presets of the date-range dialog ("Heute", "Woche", ... "Alle").

#include <QtCore/QDate>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The preset names in menu order.
QStringList DateRangePresetNames();

// The range (first day, last day) of a preset for the given today. "Woche" is the previous
// calendar week, Monday to Sunday. An unknown name gives a pair of invalid dates.
QPair<QDate, QDate> DateRangePreset(const QString &name, const QDate &today);
