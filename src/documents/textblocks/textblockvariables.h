#pragma once
// The variables of text blocks and their values for a pupil and the school: what the store's
// TrimTBString replaces ("<Schülername>", "<Er/Sie>" ...) and the variable menu of the edit
// dialog.

#include "base/textblocktext.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TQVSchueler;
class TQVSchule;

// The values for the pupil and the school, in the order they are replaced. Dates are written
// as dates are shown (empty when not set), a year as four digits (empty when not set), numbers
// in decimal. label(list, code) gives a code's label in a selection list ("BERUF",
// "ABSCHLUSS"); by default the settings store.
TQVTextBlockValues TextBlockValuesFor(const TQVSchueler &pupil, const TQVSchule &school, const QDate &today,
                                      std::function<QString(const QString &list, const QString &code)> label = {});

// The values for the pupil and school records of the program (empty ones without them).
TQVTextBlockValues CurrentTextBlockValues();

// The variable menu of the edit dialog: the submenus "Schüler", "Schule" and "Datum", each with
// its entries (an empty entry is a separator).
struct TQVTextBlockVariableMenu
{
    QString title;
    QStringList entries;
};
QList<TQVTextBlockVariableMenu> TextBlockVariableMenus();
