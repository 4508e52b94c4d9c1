#pragma once
// The pages of a school's database file as they lie on the disk, read without the engine: which
// of them could show a school's data to anyone who reads the file (or a copy of it) without the
// database password.
//
// The engine (on-disk structure 12, Firebird 3) encrypts only the pages that carry records,
// index keys and blobs: data, index (B-tree) and blob pages, each marked in its 16-byte page
// header (type byte at 0, flags at 1, flag 0x80 "encrypted"; the header itself is never
// encrypted). The other kinds hold page numbers, transaction states and counters, never a
// school's texts, and the engine never encrypts them: the database header, page and transaction
// inventories, pointer pages, index roots, generator and SCN pages. A page the engine has never
// written (the file grows in zeroed steps) is all zero. Any other page is listed: a data, index
// or blob page in the clear, and a page of no known kind holding bytes (the old content of a
// page the engine has given up).

#include <QtCore/QList>
#include <QtCore/QString>

class QIODevice;

namespace kx::db {

struct FbRawPage
{
    qint64 number = 0; // the page's number in the file (its offset / the page size)
    int type = 0;      // the type byte of its header
};

struct FbRawPageScan
{
    QString error;               // empty when the file was read to its end
    int pageSize = 0;            // from the database header
    qint64 pages = 0;            // pages in the file
    qint64 encrypted = 0;        // data, index and blob pages marked encrypted
    QList<FbRawPage> readable;   // pages that may show data in the clear

    bool ok() const { return error.isEmpty(); }
};

class FbRawPages
{
public:
    // Reads the database file page by page (it may be open in the engine meanwhile: a page
    // being written then may be seen half old, half new, which can only list a page, never hide
    // one that stays readable).
    static FbRawPageScan scanFile(const QString &path);
    // The same for a file's bytes read from a device (e.g. an archive's entry), from its start.
    static FbRawPageScan scan(QIODevice &device);
};

} // namespace kx::db
