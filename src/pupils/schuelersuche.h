#pragma once
// The rules of the pupil search: which pupils a typed text lists. The text is the beginning of
// a surname, a pupil number or a scanned pupil card; a text of exactly nine characters is
// always read as a card (characters 4 to 9 are the number).

#include <QtCore/QList>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

struct TQVSchuelerTreffer
{
    int ID = -1;
    QString Name, Vorname, Klasse;
    QString Eintrag; // "Name, Vorname Klasse", the line of the list
};

class TQVSchuelerSuche
{
public:
    // The pupil number the text stands for: -1 for an empty text or a text that is no number.
    static int SuchNummer(const QString &text);
    // The pupils the text lists, by the pupil table's order of names: those whose surname
    // begins with the (trimmed) text exactly as typed, or the one pupil with the number.
    // Nothing for an empty text. Database errors reach the caller (kx::db::FbError).
    static QList<TQVSchuelerTreffer> Suche(kx::db::FbConnection &db, const QString &text);
    // The line below the list: "Name, Vorname  Klasse".
    static QString NamensZeile(const TQVSchuelerTreffer &t);
};
