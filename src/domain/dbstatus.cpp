/*
 * Defines the one status pointer, null until start-up creates it, and builds a status from fixed
 * identity texts and the schema's expected layout version; ClearLists empties the ten lists.
 */
#include "domain/dbstatus.h"

#include "firebird/schemadefs.h"

TQVDBStatus *DBStatus = nullptr;

// The version taken from the schema constants here replaces the header's defaults of 1 and 24.
TQVDBStatus::TQVDBStatus()
    : DBTitle(QStringLiteral("Lernmittel")), DBType(QStringLiteral("Schule")),
      DBBackupCode(QStringLiteral("qvs_lernmittel")), DBMajorVersion(quint16(kx::schema::ExpectedMajor)),
      DBMinorVersion(quint16(kx::schema::ExpectedMinor))
{
}

void TQVDBStatus::ClearLists()
{
    for (QStringList *l : {&AusleihJahreList, &AusleihtageList, &KlassenList, &BenutzerSchulformenList,
                           &BenutzerStufenList, &BenutzerGruppenList, &BenutzerReligionenList,
                           &BenutzerRelikurseList, &TitelSchulformenList, &TitelStufenList})
        l->clear();
}

QString TQVDBStatus::VersionText() const
{
    return QStringLiteral("%1.%2").arg(DBMajorVersion).arg(DBMinorVersion);
}
