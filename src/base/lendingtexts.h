#pragma once
// Texts the lending parameters and the copy object build from database values.
// Pure functions: the objects read the row and call these.

#include <QtCore/QString>

// "verfügbar" for "V", "ausgeliehen" for "L", "ausgemustert" for "A"; any other status
// unchanged (compared with case: "l" stays "l").
QString CopyStatusText(const QString &status);

// A supplier's postal address: Name1; Name2, Name3 and Strasse each on a new line; HausNr
// after a blank; PLZ on a new line; Ort after a blank. Empty parts are left out with their
// separator. Lines are separated by a single CR. When the result is empty, fallback (the
// supplier ID as the caller was given it).
struct LieferantAdresse
{
    QString name1, name2, name3, strasse, hausNr, plz, ort;
};
QString LieferantAnschriftText(const LieferantAdresse &adresse, const QString &fallback);

// The borrower of a copy: name, ", " first name, " " class, " SID " pupil ID; empty parts
// are left out with their separator. "Muster, Max 7a SID 123".
QString BenutzerNameText(const QString &name, const QString &vorname, const QString &klasse, int pupilID);

// A copy's combined remark: the title's remark, then the copy's on a new line (CR LF);
// either alone when the other is empty.
QString ExemplarBemerkungText(const QString &bemerkungTitel, const QString &bemerkungExemplar);
