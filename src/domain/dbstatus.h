#pragma once
// The identity and state of this program's school databases, and the program-wide lists that
// the list fillers of the data module keep. One instance, DBStatus, created by the start-up
// (after the settings store and the lending parameters) and freed at the end of the program.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TQVDBStatus
{
public:
    TQVDBStatus();

    // --- identity of the databases this program works with ---
    QString DBTitle;             // "Lernmittel"
    QString DBType;              // "Schule": the commands name the database by it ("Schule auswählen")
    QString DBBackupCode;        // "qvs_lernmittel": the comment of the ZIP backups
    quint16 DBMajorVersion = 1;  // layout version the program expects
    quint16 DBMinorVersion = 24; //
    int RecordCount = 0;

    // --- state of the open school database (kept by the data module) ---
    bool Open = false;     // the three main tables are open
    bool ReadOnly = false; // the database can only be read
    bool Network = false;  // a database of a database server ("R"); false: a local school

    // --- the program-wide lists, each filled by its list filler of the data module ---
    QStringList AusleihJahreList;        // years with lending-log rows, newest first
    QStringList AusleihtageList;         // days ("dd.mm.") of one year with lending-log rows, newest first
    QStringList KlassenList;             // the pupils' classes by grade and class, without "<AB>"
    QStringList BenutzerSchulformenList; // the pupils' school forms
    QStringList BenutzerStufenList;      // the pupils' grade levels above 0
    QStringList BenutzerGruppenList;     // the pupils' learning groups
    QStringList BenutzerReligionenList;  // the pupils' religions
    QStringList BenutzerRelikurseList;   // the pupils' religious-education courses
    QStringList TitelSchulformenList;    // the titles' school forms
    QStringList TitelStufenList;         // the titles' first grade levels above 0

    // Empties the ten lists (a school was closed or another one opened).
    void ClearLists();
    // The layout version as text, "1.24".
    QString VersionText() const;
};

// The one database status (null before the start-up creates it and after the end).
extern TQVDBStatus *DBStatus;
