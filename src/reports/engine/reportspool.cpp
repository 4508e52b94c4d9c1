/*
 * Prepared pages are turned into compressed byte blocks and appended to a temporary file, with an
 * in-memory index of offsets and lengths and a small most-recently-used cache of decoded pages.
 * addPage and changePage both go through write(), which appends at the end of the file and fills
 * in an Entry only after the bytes are flushed. page() answers from the cache when it can;
 * otherwise it seeks to the entry's offset, reads and deserializes, and hands the result to
 * keep(), which maintains the cache order. The file is opened on the first write. If it cannot be
 * opened, that reason is remembered and returned for every later write.
 */
#include "reports/engine/reportspool.h"
#include "base/leftovers.h"

#include "base/diskfull.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QTemporaryFile>
#include <QtGui/QColor>

#include <algorithm>

namespace kxreport {

namespace {

// Every field of an item is written, whatever its kind: a field added to PreparedItem must be
// added here too (the size check below fails until it is).
static_assert(sizeof(PreparedItem) == 408 || sizeof(void *) != 8,
              "PreparedItem changed: write and read its new fields in reportspool.cpp, then update the size");

// Written first in every page's stream; DeserializePage refuses any bytes that do not start with
// it once they are uncompressed.
constexpr quint32 kMagic = 0x4b585047; // "KXPG"
// qCompress level 1 trades size for speed; the level is not needed for reading, since qUncompress
// reads any level.
constexpr int kCompression = 1;        // fast: the file is read back at once

// Layout: a presence flag, then format, width, height, bytes per line, both resolutions, the
// colour-table size and its entries, then the pixel buffer as it lies in memory. readImage expects
// exactly this order.
void writeImage(QDataStream &s, const QImage &image)
{
    s << bool(!image.isNull());
    if (image.isNull())
        return;
    // the pixels as they are: encoding a picture (PNG) would cost more than laying it out
    const QList<QRgb> colors = image.colorTable();
    s << qint32(image.format()) << qint32(image.width()) << qint32(image.height())
      << qint32(image.bytesPerLine()) << qint32(image.dotsPerMeterX()) << qint32(image.dotsPerMeterY())
      << quint32(colors.size());
    for (const QRgb c : colors)
        s << quint32(c);
    s.writeRawData(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
}

// Returns false without touching `image` when the header is out of range or the pixels are short;
// a missing image clears `image` and succeeds.
bool readImage(QDataStream &s, QImage &image)
{
    bool present = false;
    s >> present;
    if (!present) {
        image = QImage();
        return s.status() == QDataStream::Ok;
    }
    qint32 format = 0, width = 0, height = 0, bpl = 0, dpmX = 0, dpmY = 0;
    quint32 colorCount = 0;
    s >> format >> width >> height >> bpl >> dpmX >> dpmY >> colorCount;
    // Checked before anything is allocated: the format must be a real QImage format, each side 1
    // to 100000 pixels, and the colour table at most 256 entries. Example: width 0 fails here.
    if (s.status() != QDataStream::Ok || format <= QImage::Format_Invalid || format >= QImage::NImageFormats ||
        width <= 0 || height <= 0 || width > 100000 || height > 100000 || colorCount > 256)
        return false;
    QList<QRgb> colors(colorCount);
    for (QRgb &c : colors) {
        quint32 v = 0;
        s >> v;
        c = v;
    }
    QImage img(width, height, QImage::Format(format));
    // The freshly made image must have the same bytes per line as the written one, so the raw copy
    // lands row for row. The size limit is there because readRawData takes an int.
    if (img.isNull() || img.bytesPerLine() != bpl || img.sizeInBytes() > std::numeric_limits<int>::max())
        return false;
    if (!colors.isEmpty())
        img.setColorTable(colors);
    // A short read means the block ended early; the partly filled image is dropped.
    if (s.readRawData(reinterpret_cast<char *>(img.bits()), int(img.sizeInBytes())) != int(img.sizeInBytes()))
        return false;
    // Resolution is set last; it does not affect the layout of the pixel buffer.
    img.setDotsPerMeterX(dpmX);
    img.setDotsPerMeterY(dpmY);
    image = img;
    return true;
}

void writeFont(QDataStream &s, const FontSpec &f)
{
    s << f.family << f.sizePt << f.bold << f.italic << f.underline << f.color;
}

void readFont(QDataStream &s, FontSpec &f)
{
    s >> f.family >> f.sizePt >> f.bold >> f.italic >> f.underline >> f.color;
}

// The order of fields here is the page format. readItem reads them in the same order, so a field
// moved or added on one side only breaks every stored page.
void writeItem(QDataStream &s, const PreparedItem &it)
{
    s << qint32(it.kind) << it.name << qint32(it.parentId) << it.rect;
    s << it.text << quint32(it.lines.size());
    for (const TextLine &l : it.lines)
        s << l.text << l.endsParagraph;
    writeFont(s, it.font);
    s << qint32(it.hAlign) << qint32(it.vAlign) << it.wordWrap << it.paddingMm;
    s << qint32(it.fit) << it.minFontSizePt << it.fitSizePt;
    s << it.frame.left << it.frame.top << it.frame.right << it.frame.bottom << it.frame.widthMm << it.frame.color;
    s << it.fill << it.penWidthMm << it.penColor;
    writeImage(s, it.image);
    s << qint32(it.pictureMode);
    s << quint32(it.barcode.runs.size());
    // The runs go out as raw bytes right after their count; readItem uses that count to size the
    // buffer before reading them back.
    s.writeRawData(reinterpret_cast<const char *>(it.barcode.runs.constData()), int(it.barcode.runs.size()));
    s << qint32(it.barcode.totalModules) << it.barcode.text;
    s << it.showText << it.moduleWidthMm << it.checked << qint32(it.tag);
}

// `bytesLeft` is the uncompressed bytes not yet read. Counts are checked against it before a list
// is resized, so a corrupt count cannot ask for a huge allocation.
bool readItem(QDataStream &s, PreparedItem &it, qint64 bytesLeft)
{
    qint32 kind = 0, parentId = 0, hAlign = 0, vAlign = 0, pictureMode = 0, totalModules = 0, tag = 0;
    quint32 lines = 0;
    s >> kind >> it.name >> parentId >> it.rect;
    s >> it.text >> lines;
    // a line takes at least its length and its flag
    if (s.status() != QDataStream::Ok || qint64(lines) * 5 > bytesLeft)
        return false;
    it.lines.resize(lines);
    for (TextLine &l : it.lines)
        s >> l.text >> l.endsParagraph;
    readFont(s, it.font);
    s >> hAlign >> vAlign >> it.wordWrap >> it.paddingMm;
    qint32 fit = 0;
    s >> fit >> it.minFontSizePt >> it.fitSizePt;
    // An out-of-range fit is pulled into range rather than refused: −3 becomes 0, and any value
    // past Cut becomes Cut.
    it.fit = TextFit(std::clamp(fit, qint32(0), qint32(TextFit::Cut)));
    s >> it.frame.left >> it.frame.top >> it.frame.right >> it.frame.bottom >> it.frame.widthMm >> it.frame.color;
    s >> it.fill >> it.penWidthMm >> it.penColor;
    if (!readImage(s, it.image))
        return false;
    quint32 runs = 0;
    s >> pictureMode >> runs;
    // Each run takes at least one byte, so a run count beyond the bytes left cannot be real.
    if (s.status() != QDataStream::Ok || runs > bytesLeft)
        return false;
    it.barcode.runs.resize(qsizetype(runs));
    if (s.readRawData(reinterpret_cast<char *>(it.barcode.runs.data()), int(runs)) != int(runs))
        return false;
    s >> totalModules >> it.barcode.text;
    s >> it.showText >> it.moduleWidthMm >> it.checked >> tag;
    // Enum fields are set only after everything is read. Only `kind` is range-checked, in the
    // return below.
    it.kind = PreparedItem::Kind(kind);
    it.parentId = parentId;
    it.hAlign = HAlign(hAlign);
    it.vAlign = VAlign(vAlign);
    it.pictureMode = PictureMode(pictureMode);
    it.barcode.totalModules = totalModules;
    it.tag = tag;
    return s.status() == QDataStream::Ok && kind >= 0 && kind <= int(PreparedItem::Kind::CheckBox);
}

} // namespace

// The stream version is fixed so that writer and reader encode the same way. The inner scope ends
// the stream before `raw` is compressed.
QByteArray SerializePage(const PreparedPage &page)
{
    QByteArray raw;
    {
        QDataStream s(&raw, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << kMagic << page.sizeMm << page.modified << quint32(page.items.size());
        for (const PreparedItem &it : page.items)
            writeItem(s, it);
    }
    return qCompress(raw, kCompression);
}

bool DeserializePage(const QByteArray &bytes, PreparedPage &page)
{
    // qUncompress gives an empty array for bytes that are not a compressed block, so such input
    // fails here.
    const QByteArray raw = qUncompress(bytes);
    if (raw.isEmpty())
        return false;
    QDataStream s(raw);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, items = 0;
    // The page is built in `out` and moved into `page` only on success; a failed read leaves the
    // caller's page unchanged.
    PreparedPage out;
    s >> magic >> out.sizeMm >> out.modified >> items;
    // an item takes well over 64 bytes: a count beyond that is no page of ours
    if (s.status() != QDataStream::Ok || magic != kMagic || qint64(items) * 64 > raw.size())
        return false;
    out.items.resize(items);
    for (PreparedItem &it : out.items) {
        // The position is recomputed for every item, so each readItem sees only what remains.
        if (!readItem(s, it, raw.size() - s.device()->pos()))
            return false;
    }
    page = std::move(out);
    return true;
}

PageSpool::PageSpool() = default;

PageSpool::~PageSpool() = default;

QSizeF PageSpool::pageSize(int page) const
{
    // The size comes from the index, so a preview can lay out pages without reading them. An
    // out-of-range number gives an empty size.
    return page >= 0 && page < pageCount() ? m_index[size_t(page)].size : QSizeF();
}

void PageSpool::setPagesInMemory(int pages)
{
    // Values below 1 become 1. The oldest pages are dropped until the cache fits: going from 8 to
    // 3 evicts the 5 least recently used.
    m_capacity = std::max(1, pages);
    while (int(m_order.size()) > m_capacity) {
        m_cache.remove(m_order.front());
        m_order.pop_front();
    }
}

// Makes `id` the most recently used. A page already cached is moved to the back; a new one first
// evicts the front when the cache is full. It is const because page() is const, which is why the
// cache members are mutable.
void PageSpool::keep(quint64 id, std::shared_ptr<const PreparedPage> page) const
{
    if (m_cache.contains(id)) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
    } else if (int(m_order.size()) >= m_capacity) {
        m_cache.remove(m_order.front());
        m_order.pop_front();
    }
    m_cache.insert(id, std::move(page));
    m_order.push_back(id);
}

bool PageSpool::write(Entry &entry, const PreparedPage &page, QString *error)
{
    // Every failure message starts with the same German sentence and ends with the specific
    // reason; a null `error` only suppresses the message.
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = QStringLiteral("Die Seiten der Druckvorschau können nicht zwischengespeichert werden: ") +
                     reason;
        return false;
    };
    // The file is created on the first write. A remembered open failure short-circuits here, so
    // later pages fail with the same reason without trying again.
    if (!m_file) {
        if (!m_fileError.isEmpty())
            return fail(m_fileError);
        m_file = std::make_unique<QTemporaryFile>(RunTempTemplate(QStringLiteral("vorschau")));
        if (!m_file->open()) {
            m_fileError = m_file->errorString();
            m_file.reset();
            return fail(m_fileError);
        }
        // Restricts the temporary file to its owner before any page is written into it.
        m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray bytes = SerializePage(page);
    // Entry.length is a qint32, so a larger block could not be indexed.
    if (bytes.size() > std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("Die Seite ist zu groß."));
    // Pages are always appended, and bytes already in the file are never overwritten; a rewritten
    // page just gets a new offset.
    const qint64 end = m_file->size();
    // flushed at once: a page the disk had no room for must fail here, not when it is read
    if (!m_file->seek(end) || m_file->write(bytes) != bytes.size() || !m_file->flush())
        return fail(FileErrorText(*m_file));
    // The entry is filled only after a complete write, so a failed write leaves it as it was.
    entry.offset = end;
    entry.length = qint32(bytes.size());
    entry.size = page.sizeMm;
    // Counts every write, including rewrites from changePage, so it can exceed the size of the
    // live pages.
    m_written += bytes.size();
    return true;
}

bool PageSpool::addPage(PreparedPage &&page, QString *error)
{
    // Ids come from a counter and are never reused, so a cache key stays tied to one page even
    // after deletions shift page numbers.
    Entry e{m_nextId++, 0, 0, QSizeF()};
    if (!write(e, page, error))
        return false;
    m_index.push_back(e);
    return true;
}

std::shared_ptr<const PreparedPage> PageSpool::page(int page) const
{
    // Null also when no file exists yet, that is, before the first successful write.
    if (page < 0 || page >= pageCount() || !m_file)
        return nullptr;
    const Entry &e = m_index[size_t(page)];
    if (const auto it = m_cache.constFind(e.id); it != m_cache.constEnd()) {
        std::shared_ptr<const PreparedPage> kept = it.value();
        // Re-inserting the cached page moves it to the back of the use order.
        keep(e.id, kept); // now the most recently used
        return kept;
    }
    if (!m_file->seek(e.offset))
        return nullptr;
    const QByteArray bytes = m_file->read(e.length);
    auto read = std::make_shared<PreparedPage>();
    // A short read or bytes that fail to deserialize give null and are not cached, so the next
    // call tries the file again.
    if (bytes.size() != e.length || !DeserializePage(bytes, *read))
        return nullptr;
    keep(e.id, read);
    return read;
}

bool PageSpool::changePage(int page, const std::function<bool(PreparedPage &)> &change)
{
    // Reading through page() may cache the old version; keep() below replaces it with the changed
    // one.
    const std::shared_ptr<const PreparedPage> current = this->page(page);
    if (!current)
        return false;
    auto changed = std::make_shared<PreparedPage>(*current);
    if (!change(*changed))
        return false;
    Entry &e = m_index[size_t(page)];
    // written anew at the end of the file; the old bytes are never read again
    Entry fresh = e;
    // A null error means the reason of a failed write is not passed to the caller.
    if (!write(fresh, *changed, nullptr))
        return false;
    e = fresh;
    keep(e.id, changed);
    return true;
}

PreparedReport PageSpool::readAll() const
{
    // Copies every readable page into memory at once, bypassing the spool's memory limit.
    PreparedReport all;
    all.title = title;
    all.creator = creator;
    all.warnings = warnings;
    for (int i = 0; i < pageCount(); ++i) {
        if (const std::shared_ptr<const PreparedPage> p = page(i))
            all.pages.push_back(*p);
    }
    return all;
}

bool PageSpool::deletePage(int page)
{
    if (page < 0 || page >= pageCount())
        return false;
    // Only the index entry and any cached copy go; the bytes stay in the file until the spool is
    // destroyed. Later pages move down by one number, but their ids stay the same.
    const quint64 id = m_index[size_t(page)].id;
    if (m_cache.remove(id))
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
    m_index.erase(m_index.begin() + page);
    return true;
}

} // namespace kxreport
