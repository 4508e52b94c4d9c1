#include "firebird/fbrawpages.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <algorithm>

namespace kx::db {

namespace {

// Page types and the page flag of the on-disk structure (Firebird 3, src/jrd/ods.h).
enum PageType : unsigned char
{
    kUndefined = 0,
    kHeader = 1,
    kPageInventory = 2,
    kTransactionInventory = 3,
    kPointer = 4,
    kData = 5,
    kIndexRoot = 6,
    kIndex = 7,
    kBlob = 8,
    kGenerators = 9,
    kScnInventory = 10,
};
constexpr unsigned char kEncryptedFlag = 0x80;
constexpr int kPageHeaderSize = 16;
constexpr int kHeaderPageSizeOffset = 16; // hdr_page_size (16 bits) follows the page header
constexpr unsigned short kOdsFirebirdFlag = 0x8000;
constexpr unsigned short kOds12 = 12;

// The kinds the engine encrypts: only these can hold a school's data.
bool holdsData(unsigned char type)
{
    return type == kData || type == kIndex || type == kBlob;
}

// The kinds that hold page numbers, transaction states and counters only (never encrypted).
bool holdsNoData(unsigned char type)
{
    switch (type) {
    case kHeader:
    case kPageInventory:
    case kTransactionInventory:
    case kPointer:
    case kIndexRoot:
    case kGenerators:
    case kScnInventory:
        return true;
    default:
        return false;
    }
}

bool allZero(const char *p, qsizetype n)
{
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// Reads up to n bytes (a device such as an archive's entry may hand out less at a time); the
// bytes read, -1 on a failure.
qint64 readFull(QIODevice &device, char *to, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 r = device.read(to + done, n - done);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

} // namespace

FbRawPageScan FbRawPages::scan(QIODevice &device)
{
    FbRawPageScan out;
    QByteArray page(kPageHeaderSize + 4, '\0');
    qint64 got = readFull(device, page.data(), page.size());
    if (got < 0) {
        out.error = QStringLiteral("Die Datenbankdatei kann nicht gelesen werden: %1").arg(device.errorString());
        return out;
    }
    if (got < page.size() || static_cast<unsigned char>(page.at(0)) != kHeader) {
        out.error = QStringLiteral("Die Datei beginnt nicht mit dem Kopf einer Datenbank.");
        return out;
    }
    const auto *h = reinterpret_cast<const uchar *>(page.constData());
    const int pageSize = qFromLittleEndian<quint16>(h + kHeaderPageSizeOffset);
    const int ods = qFromLittleEndian<quint16>(h + kHeaderPageSizeOffset + 2) & ~kOdsFirebirdFlag;
    if ((pageSize != 4096 && pageSize != 8192 && pageSize != 16384) || ods != kOds12) {
        out.error = QStringLiteral("Das Format der Datenbankdatei ist unbekannt (Seitengröße %1, Version %2).")
                        .arg(pageSize)
                        .arg(ods);
        return out;
    }
    out.pageSize = pageSize;
    const qsizetype head = page.size();
    page.resize(pageSize);
    const qint64 rest = readFull(device, page.data() + head, pageSize - head);
    got = rest < 0 ? -1 : head + rest;
    for (qint64 number = 0; got > 0; ++number) {
        out.pages = number + 1;
        const auto type = static_cast<unsigned char>(page.at(0));
        const auto flags = static_cast<unsigned char>(page.at(1));
        // a file ends at a page's end; a shorter tail is looked at as far as it goes
        if (got == pageSize && holdsData(type) && (flags & kEncryptedFlag))
            ++out.encrypted;
        else if ((got < pageSize || !holdsNoData(type)) && !allZero(page.constData(), got))
            out.readable << FbRawPage{number, type};
        got = readFull(device, page.data(), pageSize);
    }
    if (got < 0)
        out.error = QStringLiteral("Die Datenbankdatei kann nicht gelesen werden: %1").arg(device.errorString());
    return out;
}

FbRawPageScan FbRawPages::scanFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        FbRawPageScan out;
        out.error = QStringLiteral("Die Datenbankdatei kann nicht gelesen werden: %1").arg(f.errorString());
        return out;
    }
    return scan(f);
}

} // namespace kx::db
