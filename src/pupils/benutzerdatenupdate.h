#pragma once
// The rules of the bulk change of one pupil field (TfrmBenutzerdatenUpdate): the twelve field
// entries, how the typed value is read, the question, and the change itself, one statement in
// one transaction for all pupils of a class (or of every class, "<alle>").
//
// Values are bound as parameters, the column comes from the fixed list. A value that the field
// cannot take is refused with a message before anything is written: a date that is no date, an
// amount or a number that cannot be read, a text longer than the column. An empty date clears
// the field, an empty text empties it.
//
// The field "Klasse" follows the pupil table's save rule: the class "AB"/"<AB>" turns the
// pupils into leavers through the shared leaver update (domain/pupilleavers.h, leaving date
// today); any other class takes the leaver mark MAB away. Packages and fees are never given to
// leavers, and a package clears the pupil's own fee.

#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <optional>

namespace kx::db {
class FbConnection;
}

struct TQVUpdateWert
{
    bool ok = false;
    QString fehler; // why the value was refused (plain text)
    QVariant wert;  // the value to store (invalid: NULL)
};

struct TQVUpdateErgebnis
{
    bool ok = false;
    qint64 geaendert = 0; // pupils changed
    QString fehler;       // a refused value
    std::optional<kx::db::FbError> error;
};

class TQVBenutzerdatenUpdate
{
public:
    // "<alle>"
    static QString AlleText();
    // The field entries in their order.
    static QStringList Felder();
    // Reads the typed value for the field entry (unknown entry: refused).
    static TQVUpdateWert Lesen(const QString &feld, const QString &text);
    // The question before the change (plain text with line breaks).
    static QString Frage(const QString &klasse, const QString &feld, const QString &text);
    // "Schülerdaten wurden bei allen Schülern der ausgewählten Klasse geändert." and the count.
    static QString Fertig(const TQVUpdateErgebnis &result);

    // Writes the value into the field of every pupil of the class ("<alle>": of every pupil);
    // `today` is the leaving date of pupils moved to class "<AB>".
    static TQVUpdateErgebnis Ausfuehren(kx::db::FbConnection &db, const QString &klasse, const QString &feld,
                                        const QString &text, const QDate &today);
};
