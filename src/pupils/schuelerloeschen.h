#pragma once
// The rules of the pupil deletion (TfrmSchuelerLoeschen): the current pupil, all leavers or
// one class, all non-participants, all pupils without lendings. Each deletion is one
// transaction on the given connection (run again after a conflict with another desk): it
// happens whole or not at all, and a failure comes back in the result.
//
// No copy is ever left bound to a pupil who no longer exists:
// - the current pupil is refused while any copy is bound to him (lent or a replacement claim);
// - a class: its lent copies are retired (status "A", condition "S", today) and, like its
//   replacement claims, released from the pupil; the pupils' lending log goes, their bookings
//   stay; the touched titles are recounted in the same transaction;
// - non-participants and pupils without lendings: only pupils to whom no copy is bound.
// Every deletion takes the lending log of the pupils it deletes with them; their bookings stay.

#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QString>

#include <optional>

namespace kx::db {
class FbConnection;
}

struct TQVLoeschErgebnis
{
    enum Outcome
    {
        Done,     // deleted pupils in `geloescht`
        Refused,  // one pupil: copies are bound to him (`exemplare`); nothing changed
        NotFound, // one pupil: no such pupil
        Failed,   // nothing changed; error says why
    };
    Outcome outcome = Failed;
    qint64 geloescht = 0; // pupils deleted
    qint64 behalten = 0;  // pupils kept back because copies are bound to them
    qint64 exemplare = 0; // copies: bound to the refused pupil / retired or released (class)
    std::optional<kx::db::FbError> error;

    bool done() const { return outcome == Done; }
};

class TQVSchuelerLoeschen
{
public:
    // Copies bound to the pupil (lent, or retired with a replacement claim).
    static int GebundeneExemplare(kx::db::FbConnection &db, int pupilID);

    // The current pupil: refused while copies are bound to him; else the pupil and his lending
    // log (his bookings stay).
    static TQVLoeschErgebnis Schueler(kx::db::FbConnection &db, int pupilID);
    // Every pupil of the class ("<AB>": the leavers); an empty class deletes nothing.
    static TQVLoeschErgebnis Klasse(kx::db::FbConnection &db, const QString &klasse, const QDate &today);
    // Every pupil not registered for the lending (not ticked or empty), except those with
    // copies; with their lending log.
    static TQVLoeschErgebnis Nichtteilnehmer(kx::db::FbConnection &db);
    // Every pupil to whom no copy is bound; with their lending log.
    static TQVLoeschErgebnis OhneAusleihen(kx::db::FbConnection &db);

    // ---- texts of the questions and messages (rich text of the task dialogs)
    static QString NameLine(const QString &name, const QString &vorname); // "Name, Vorname"
    static QString RefusedHeading(const QString &nameLine);
    static QString RefusedText(int count);
    static QString SchuelerHeading(const QString &nameLine);
    static QString SchuelerText();
    static QString KlasseHeading(const QString &klasse);
    static QString KlasseText();
    static QString OhneAusleihenHeading();
    static QString OhneAusleihenText();
    static QString NichtteilnehmerHeading();
    static QString NichtteilnehmerText();
    // "<n> Schüler gelöscht." and, when pupils were kept back, the line saying why.
    static QString DoneText(const TQVLoeschErgebnis &result);
};
