#pragma once
// The exchange file with the sibling programs (".qvsdat"; the report-card program's ".ka7dat"
// and ".kadat" are read the same way): an SQLite file with the tables `Einstellungen` (file
// information), `Schueler` (one row per pupil) and `Formulare` (left empty). Dates are stored
// as ISO texts, truth values as 0/1, amounts as plain numbers; the file is never encrypted.
//
// The export writes a new file beside the target and puts it in place only when it is
// complete, so a failed export leaves the old file as it was. The import takes the file's
// pupils into the pupil table in one transaction (pupiltakeover.h, with empty values of the
// file overwriting stored ones).

#include "pupils/import/pupiltakeover.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>

namespace kx::db {
class FbConnection;
}

struct TQVExchangeSelection
{
    QString schulform; // a code; empty, "<" or "<ALLE>" (any case): all
    int stufe = 0;     // 0 or less: all
    QString klasse;    // a class, "<M>" the marked pupils; empty, "<" or "<ALLE>": all who have not left
};

struct TQVExchangeFileInfo
{
    QString programName;
    QString programVersion;
    QString databaseName;
    QDateTime created; // null: now
};

struct TQVExchangeExportResult
{
    bool ok = false;
    int pupils = 0;
    QString error;  // German text of the failure
    QString detail; // the engine's text
};

// Writes the selected pupils into a new exchange file at fileName. progress(done, total) after
// each pupil; false cancels (the target stays as it was).
TQVExchangeExportResult ExportExchangeFile(kx::db::FbConnection &db, const QString &fileName,
                                           const TQVExchangeSelection &selection, const TQVExchangeFileInfo &info,
                                           const std::function<bool(int done, int total)> &progress = {});

// The information text of a file (lines ended by CR LF, without "<" and ">").
QString ExchangeFileInfoText(const QString &fileName, const TQVExchangeFileInfo &info);

struct TQVExchangeImportResult
{
    bool opened = false;  // the file could be read
    QString error;        // German text when it could not
    QString databaseName; // "DATEI"/"Datenbank" of the file
    TQVPupilTakeOverResult takeOver;
};

// Takes the pupils of the exchange file into the pupil table (password empty for a plain file).
// A file that another program holds locked is waited for with lockWait (TSQLiteDb::setLockWait);
// when it stays locked, the error says that another program uses it.
TQVExchangeImportResult ImportExchangeFile(kx::db::FbConnection &db, const QString &fileName, const QString &password,
                                           const QString &programCode,
                                           const std::function<bool(int done, int total)> &progress = {},
                                           const std::function<bool(bool locked)> &lockWait = {});
