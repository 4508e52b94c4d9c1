#pragma once
// The pages of a report kept in a temporary file instead of memory, for the preview: a run hands
// each page over as soon as it is final (a PageSink, ReportEngine::run), the page is written
// to the file, and it is read back when it is shown, printed or exported. Only the pages asked
// for last stay in memory (those in view and a few around them), so a preview of thousands of
// pages holds the memory of a few. A change to a page (a ticked box, an edited text) is written
// back; a deleted page is dropped from the list.
//
//     PageSpool pages;
//     if (!engine.run(pages, &error)) …              // or TQVReportRun::Stream
//     preview->setPages(&pages);                     // reads the pages it paints
//     ExportPdf(pages, file, title, creator, &error); // page by page
//
// The file is readable by its owner only and removed with the spool.

#include "reports/engine/reportengine.h"
#include "reports/engine/reportprepared.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSizeF>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace kxreport {

// A page as bytes and back (every field of every item). False when the bytes are no page.
QByteArray SerializePage(const PreparedPage &page);
bool DeserializePage(const QByteArray &bytes, PreparedPage &page);

class PageSpool : public PageSink, public PageSource
{
public:
    PageSpool();
    ~PageSpool() override;
    PageSpool(const PageSpool &) = delete;
    PageSpool &operator=(const PageSpool &) = delete;

    QString title;        // PDF title
    QString creator;      // PDF creator
    QStringList warnings; // German notes of the run that made the pages

    // Appends a page (written to the file at once). False with a German reason when the file
    // cannot be written (no temporary folder, disk full).
    bool addPage(PreparedPage &&page, QString *error) override;

    int pageCount() const override { return int(m_index.size()); }
    QSizeF pageSize(int page) const override;
    // Read back from the file unless it is one of the pages kept in memory.
    std::shared_ptr<const PreparedPage> page(int page) const override;

    // Changes a page: `change` gets a copy of it; when it returns true, the changed page is
    // written back. False when the page does not exist, the change returned false or the
    // page could not be written.
    bool changePage(int page, const std::function<bool(PreparedPage &)> &change);
    bool deletePage(int page);

    // Every page read back into one report in memory (tests, diagnostics); pages that cannot be
    // read stay out.
    PreparedReport readAll() const;

    // How many pages stay in memory (at least 1; default 8).
    void setPagesInMemory(int pages);
    int pagesInMemory() const { return m_capacity; }
    // Pages held in memory now (tests).
    int cachedPages() const { return int(m_cache.size()); }
    // Bytes written to the file so far (tests, benchmarks).
    qint64 spooledBytes() const { return m_written; }

private:
    struct Entry
    {
        quint64 id;    // stable across deletions: the key of the page in memory
        qint64 offset; // of its bytes in the file
        qint32 length;
        QSizeF size;
    };
    bool write(Entry &entry, const PreparedPage &page, QString *error);
    void keep(quint64 id, std::shared_ptr<const PreparedPage> page) const;

    std::unique_ptr<QTemporaryFile> m_file;
    QString m_fileError;
    std::vector<Entry> m_index;
    quint64 m_nextId = 1;
    qint64 m_written = 0;
    int m_capacity = 8;
    // the pages in memory, most recently used last
    mutable QHash<quint64, std::shared_ptr<const PreparedPage>> m_cache;
    mutable std::deque<quint64> m_order;
};

} // namespace kxreport
