/*
 * Turns database values of copies, suppliers and borrowers into display texts; each function
 * builds its text by chaining JoinTexts over the parts in a fixed order with the separator each
 * part needs, and keeps no state between calls.
 */
#include "base/lendingtexts.h"

#include "base/qvtext.h"

QString CopyStatusText(const QString &status)
{
    if (status == u"V")
        return QStringLiteral("verfügbar");
    if (status == u"L")
        return QStringLiteral("ausgeliehen");
    if (status == u"A")
        return QStringLiteral("ausgemustert");
    return status;
}

QString LieferantAnschriftText(const LieferantAdresse &a, const QString &fallback)
{
    const QString cr = QStringLiteral("\r");
    const QString blank = QStringLiteral(" ");
    QString s = a.name1;
    s = JoinTexts(s, a.name2, cr);
    s = JoinTexts(s, a.name3, cr);
    s = JoinTexts(s, a.strasse, cr);
    s = JoinTexts(s, a.hausNr, blank);
    s = JoinTexts(s, a.plz, cr);
    s = JoinTexts(s, a.ort, blank);
    return s.isEmpty() ? fallback : s;
}

QString BenutzerNameText(const QString &name, const QString &vorname, const QString &klasse, int pupilID)
{
    // The SID part always carries its prefix, so it is never empty and always ends the text: pupil
    // ID 0 still gives "SID 0".
    QString s = JoinTexts(name, vorname, QStringLiteral(", "));
    s = JoinTexts(s, klasse, QStringLiteral(" "));
    return JoinTexts(s, QStringLiteral("SID ") + QString::number(pupilID), QStringLiteral(" "));
}

QString ExemplarBemerkungText(const QString &bemerkungTitel, const QString &bemerkungExemplar)
{
    return JoinTexts(bemerkungTitel, bemerkungExemplar, QStringLiteral("\r\n"));
}
