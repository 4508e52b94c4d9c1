#pragma once
// Leavers: pupils who have left are not deleted but marked, with the class "<AB>". This is the
// one routine that makes pupils leavers by class (or the marked pupils); the leavers dialog of
// the pupil import runs it.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

// The class of the marked pupils in a leaving run.
inline QString LeaverMarkedClass()
{
    return QStringLiteral("<M>");
}

// The classes a leaving run offers: the distinct classes of the pupils except "<AB>", in the
// database's order, the empty class (pupils without a class, stored empty or NULL) included as
// "", then "<M>" for the marked pupils.
QStringList LeaverClassChoices(kx::db::FbConnection &db);

// Makes every pupil of the class ("" for the pupils without a class; "<M>" for the marked
// pupils, whatever their class) a leaver as of the date, except pupils flagged not promoted
// (NV true): class "<AB>", the leaving date, status "A", MAB true, NV false, and the pupil
// loses what only a pupil of the school has: grade, package and fee, lending registration and
// paid mark, direct debit. One statement, in the caller's open transaction or in its own.
// Returns the pupils changed; throws kx::db::FbError when the database refuses.
int MarkPupilsAsLeavers(kx::db::FbConnection &db, const QString &klasse, const QDate &date);
