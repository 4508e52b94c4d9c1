#pragma once
// The package file "Lernmittelpakete.dat" of the earlier program version (read only).
//
// Layout (tagged stream, see tagstream.h): the signature string "QVS Lernmittelpakete - V1",
// list start, per package an integer (number), a string (title list, "|", short name) and a
// currency value (fee), list end, and a trailing string that is ignored.
//
// The whole file is parsed and checked before anything is returned: a file that is damaged
// anywhere gives no packages at all, so the caller can leave its packages as they were.

#include "base/money.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

inline constexpr char16_t kLegacyPackageFileName[] = u"Lernmittelpakete.dat";
inline constexpr char16_t kLegacyPackageSignature[] = u"QVS Lernmittelpakete - V1";
inline constexpr char16_t kLegacyPackageFormatMessage[] = u"Ungültiges Format der Lernmittelpaket-Datei";

// One package as read from the file.
struct LegacyPackage
{
    int nr = 0;
    QString kurzbezeichnung; // after the first "|"; empty without one
    QString lernmittel;      // the title list before the first "|"
    Money entgelt;           // the package's lending fee

    bool operator==(const LegacyPackage &) const = default;
};

struct LegacyPackageFile
{
    enum Error
    {
        NoError,
        FileError,
        SignatureError,
        FormatError
    };

    Error error = NoError;
    QString detail;                // what went wrong and where (German), empty when ok
    QList<LegacyPackage> packages; // every package of the file in file order; empty on error

    bool ok() const { return error == NoError; }
    // The message for the user: empty when ok; the format message for a damaged file.
    QString message() const;
    // The packages the takeover inserts: numbers above 13 with a non-empty title list.
    QList<LegacyPackage> packagesToTakeOver() const;
};

LegacyPackageFile ParseLegacyPackageFile(const QByteArray &data);
// Reads and parses the file; a file that cannot be read gives FileError.
LegacyPackageFile ReadLegacyPackageFile(const QString &path);
