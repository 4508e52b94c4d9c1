#pragma once
// The rules of the pasted pupil table (TfrmSchuelerImportTabelle) without widgets: its columns,
// the clean-up of typed cells, the rows it takes over and the take-over itself.

#include "pupils/import/pupiltakeover.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

// The 17 columns, in the order the take-over reads them.
enum TQVTabelleColumn
{
    TabSchulform,
    TabStufe,
    TabKlasse,
    TabName,
    TabVorname,
    TabGeschlecht,
    TabGeburtsdatum,
    TabGeburtsort,
    TabStaat,
    TabReligion,
    TabSNR,
    TabStrasse,
    TabPLZ,
    TabOrt,
    TabTelefon,
    TabFax,
    TabEMail,
    TabColumnCount
};

// The header texts ("Geschlecht *\n(m oder w)" with a line break).
QStringList SchuelerTabelleHeaders();
// A typed gender: "M" for the male words, else "W"; empty stays empty.
QString TabelleGender(const QString &cell);
// A typed date as "dd.mm.yyyy" (quick inputs such as "0" for today); empty when unusable.
QString TabelleDate(const QString &cell);

// The rows of the grid that are taken over (name, first name and gender given, a birth date
// after 9 January 1900), as import rows; `used` gets their grid rows.
QList<TQVImportRow> SchuelerTabelleRows(const QList<QStringList> &grid, QList<int> *used = nullptr);

// Takes the rows into the pupil table in one transaction: a pupil of the same name, first name
// and birth date is updated, else one of the same name and first name (whose birth date is thus
// corrected), else a new pupil is inserted; empty cells empty stored values.
TQVPupilTakeOverResult SchuelerTabelleTakeOver(kx::db::FbConnection &db, const QList<TQVImportRow> &rows,
                                               const QString &programCode);
