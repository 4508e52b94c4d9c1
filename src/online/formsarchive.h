#pragma once
// Installing a ZIP archive of forms into a forms folder, all or nothing.
//
// Every entry name is checked before anything is written: names are read as UTF-8 when the
// archive says so, otherwise in the old DOS code page; a name that is absolute, names a drive,
// climbs out with "..", holds control characters, comes twice, or an entry that is a link
// refuses the whole archive. The entries are then extracted into a hidden staging folder inside
// the forms folder (each checked against its length and checksum) and only when all of them are
// complete moved into place, replacing files of the same names and keeping all others. Any
// failure leaves the forms folder as it was.

#include <QtCore/QString>

enum class TQVArchiveStatus
{
    Done,
    NotAnArchive, // not a ZIP archive libzip can read
    UnsafeName,   // an entry that would leave the folder (its name in detail)
    TooLarge,     // more entries or bytes than a forms archive can have
    Damaged,      // an entry that cannot be read completely or fails its checksum
    WriteFailed,  // the forms folder cannot take the files
};

struct TQVArchiveResult
{
    TQVArchiveStatus status = TQVArchiveStatus::WriteFailed;
    int files = 0;  // files installed
    QString cause;  // why it failed, in German (Damaged, WriteFailed)
    QString detail; // the entry or file concerned, or the library's own text
};

class TQVFormsArchive
{
public:
    static TQVArchiveResult Install(const QString &zipFile, const QString &targetDir);

    // The entry name as a relative path ("Briefe/Mahnung.tbv"; a folder entry keeps its
    // trailing "/"), backslashes read as separators, "." parts dropped; empty when it is not
    // safe (see above).
    static QString SafeRelativePath(const QString &entryName);

    static constexpr int MaxEntries = 20000;
    static constexpr qint64 MaxBytes = qint64(1) << 30;
};
