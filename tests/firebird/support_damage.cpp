/*
 * Finds the table's relation number through a short-lived connection, then opens the raw database
 * file for reading and writing and takes the page size from its header page. It then scans each
 * later page for a data page of that relation. On the first slot that holds a plain primary record
 * version, it sets the incomplete flag and points the fragment link at the same page, at a line
 * number past the slot count. It writes that page back in place and returns its number. Each
 * failure stores a reason in *error and returns 0.
 */
#include "support_damage.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

namespace kxfbtest {

namespace {

// ODS 12 (Firebird 3): the offsets of src/jrd/ods.h.
constexpr int kPageSizeOffset = 16;     // header_page::hdr_page_size
constexpr quint8 kDataPage = 5;         // pag_data
constexpr int kRelationOffset = 20;     // data_page::dpg_relation
constexpr int kCountOffset = 22;        // data_page::dpg_count
constexpr int kSlotsOffset = 24;        // data_page::dpg_rpt
constexpr int kFlagsOffset = 10;        // rhd_flags
constexpr int kFragmentPage = 16;       // rhdf_f_page
constexpr int kFragmentLine = 20;       // rhdf_f_line
constexpr int kFragmentHeaderSize = 22; // RHDF_SIZE
// A record carrying any of these rhd_flags bits is skipped; kIncomplete is the bit set afterwards
// to fake a continuation.
constexpr quint16 kChain = 2, kFragment = 4, kIncomplete = 8, kBlob = 16, kDeleted = 1;

// Reads little-endian whatever the host order is; there is no bounds check, so callers keep at + 2
// within the array.
quint16 u16(const QByteArray &page, int at)
{
    return qFromLittleEndian<quint16>(page.constData() + at);
}

} // namespace

quint32 BreakFirstRowOfTable(const QString &databaseFile, const QString &table, QString *error)
{
    int relation = -1;
    try {
        kx::db::FbConnection db(QStringLiteral("damage"), QStringLiteral("damage"));
        db.attachLocal(databaseFile);
        relation = db.selectValue(QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS "
                                                 "WHERE RDB$RELATION_NAME = :t"),
                                  {{QStringLiteral("t"), table}})
                       .toInt();
        // Detached before the raw write, so this process's engine no longer has the file open when
        // its bytes change underneath it.
        db.detach();
    } catch (const kx::db::FbError &e) {
        *error = e.message();
        return 0;
    }
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return 0;
    }
    const QByteArray header = file.read(1024);
    // The two-byte size field ends at byte 18, so a shorter header gives 0 and is rejected below.
    const int pageSize = header.size() >= 18 ? u16(header, kPageSizeOffset) : 0;
    if (pageSize < 1024) {
        *error = QStringLiteral("no database header");
        return 0;
    }
    // Integer division drops a trailing partial page; page 0 is the header page, so the scan
    // starts at 1.
    const qint64 pages = file.size() / pageSize;
    for (qint64 number = 1; number < pages; ++number) {
        file.seek(number * pageSize);
        QByteArray page = file.read(pageSize);
        if (page.size() != pageSize || quint8(page.at(0)) != kDataPage || u16(page, kRelationOffset) != relation)
            continue;
        const int count = u16(page, kCountOffset);
        for (int slot = 0; slot < count; ++slot) {
            // Each slot entry is four bytes, offset then length: slot 2 reads its offset at 24 + 8
            // = 32 and its length at 34.
            const int offset = u16(page, kSlotsOffset + 4 * slot);
            const int length = u16(page, kSlotsOffset + 4 * slot + 2);
            // Offset 0 marks an empty slot. The minimum length keeps the fragment fields written
            // below inside the record. The end check keeps them inside the page: offset 8000 with
            // length 300 on an 8192-byte page is skipped.
            if (offset == 0 || length < kFragmentHeaderSize + 2 || offset + length > pageSize)
                continue;
            const quint16 flags = u16(page, offset + kFlagsOffset);
            if (flags & (kChain | kFragment | kIncomplete | kBlob | kDeleted))
                continue; // not a whole primary record version
            // the rest of the row lies, it says, in a line the page does not have
            qToLittleEndian<quint16>(flags | kIncomplete, page.data() + offset + kFlagsOffset);
            qToLittleEndian<quint32>(quint32(number), page.data() + offset + kFragmentPage);
            qToLittleEndian<quint16>(quint16(count + 40), page.data() + offset + kFragmentLine);
            file.seek(number * pageSize);
            // The whole page goes back at its own position; a short write or a failed flush
            // reports the file's error.
            if (file.write(page) != pageSize || !file.flush()) {
                *error = file.errorString();
                return 0;
            }
            file.close();
            return quint32(number);
        }
    }
    *error = QStringLiteral("no row of %1 (relation %2) found").arg(table).arg(relation);
    return 0;
}

} // namespace kxfbtest
