#pragma once
// The one update that turns pupils into leavers. Whoever marks leavers (the year-end
// promotion, the leavers after an import, the bulk change of the class) runs it, so a leaver
// always ends the same way: class "<AB>", the leaving date, status "A", the mark MAB, no grade,
// no package and no fee of his own, not registered for the lending, not paid, no direct debit,
// and not "nicht versetzt". These are the values the pupil table's save rule gives a pupil of
// class "<AB>" (domain/tablerules.h), so a leaver written by a bulk statement looks like one
// saved through the pupil form; a leaver never keeps a package, a registration or a direct
// debit that a later fee run or direct-debit export would still pick up.
//
// Pupils who are leavers already keep their row as it is (their leaving date stays), and
// pupils marked "nicht versetzt" (NV) stay where they are; an NV or a class that is empty
// (NULL) counts as not set. Copies lent to a leaver are not touched.

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

// The class of leavers.
QString LeaverClass(); // "<AB>"

// The entry of a leaving run that stands for the marked pupils, whatever their class.
QString LeaverMarkedClass(); // "<M>"

// The classes a leaving run offers (the leavers dialog of the pupil import): the distinct
// classes of the pupils except "<AB>", in the database's order, the empty class (pupils without
// a class, stored empty or NULL) included as "", then "<M>" for the marked pupils.
QStringList LeaverClassChoices(kx::db::FbConnection &db);

// Which pupils become leavers.
struct TQVLeaverGroup
{
    enum Kind
    {
        Class,  // the pupils of one class; an empty class: the pupils without a class
        Marked, // the marked pupils (M), whatever their class
        All,    // every pupil
        Pupils, // the pupils with these IDs
    };
    Kind kind = Class;
    QString klasse;
    QList<int> ids;

    static TQVLeaverGroup OfClass(const QString &klasse);
    static TQVLeaverGroup MarkedPupils();
    static TQVLeaverGroup Everybody();
    static TQVLeaverGroup OfPupils(const QList<int> &ids);
    // An entry of LeaverClassChoices(): "<M>" the marked pupils, else that class.
    static TQVLeaverGroup OfChoice(const QString &choice);
};

// Makes the group's pupils leavers with that leaving date (an invalid date: none) and returns
// how many rows changed. Runs in a transaction of its own (run again after a conflict with
// another desk), or once inside the caller's open transaction; database errors are thrown as
// kx::db::FbError and change nothing.
qint64 MakeLeavers(kx::db::FbConnection &db, const TQVLeaverGroup &group, const QDate &leavingDate);
