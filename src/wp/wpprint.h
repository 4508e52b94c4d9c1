#pragma once
// Printing documents: one print job may take several documents (a serial letter prints
// every merged letter into one job). The job is always ended: by finish(), by abort() after
// a failure, or at the latest when the job object goes.
//
//     QPrinter printer(QPrinter::HighResolution);
//     PrintJob job(printer, QStringLiteral("QVS Formular"));
//     for (...) { merge(doc); if (!job.add(doc, hook, &error)) break; }
//     job.finish(&error);
//
// Merge-field markers are never printed.

#include "wp/wplayout.h"

#include <QtCore/QString>

#include <memory>

class QImage;
class QPrinter;
class QPainter;

namespace kxwp {

class PrintJob
{
public:
    PrintJob(QPrinter &printer, const QString &title);
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Prints the pages fromPage..toPage (from 1; toPage 0: to the end) of the document. The
    // first call starts the job. False with the reason when the job could not be started or
    // a page could not be begun; the job is then aborted.
    bool add(Document &doc, const PageHook &hook, QString *error, int fromPage = 1, int toPage = 0);
    // Ends the job: the printer (or PDF file) gets everything printed. True when the job ended
    // normally (also when nothing was printed).
    bool finish(QString *error = nullptr);
    // Ends the job at once; what was printed may be thrown away by the printer.
    void abort();

    bool isOpen() const;
    int pagesPrinted() const { return m_pages; }

private:
    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
    bool m_failed = false;
};

// Prints one document in a job of its own.
bool PrintDocument(Document &doc, QPrinter &printer, const QString &title, const PageHook &hook,
                   QString *error, int fromPage = 1, int toPage = 0);

// A page as a picture at dpi (white paper), painted as on the screen or as on paper (then
// without merge-field markers).
QImage RenderPageImage(Document &doc, int pageIndex, int dpi, bool screen, const PageHook &hook = PageHook());

// Sets the printer's paper to the document's page (full page, no printer margins).
void ApplyPageSetup(QPrinter &printer, const PageSetup &page);

} // namespace kxwp
