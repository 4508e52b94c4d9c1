/*
 * Sends printouts through CUPS and reports refusals in German. A TQVPrintSystemJob made after
 * AskForPrinter points a printer of the print system at a file in a temporary folder. ready checks
 * that there is somewhere to print, the caller paints, and submit sends that file with libcups,
 * adding the queue's own options and the print dialog's choices, and then removes it. A refusal
 * becomes several lines of text with the print system's own message last, which ShowPrintFailure
 * splits off again as small print.
 */
#include "ui/printsystem.h"

#include "base/leftovers.h"
#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageLayout>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintEngine>
#include <QtPrintSupport/QPrinter>

#include <cups/cups.h>

namespace {

// The options the print dialog gives the print system for a printer (page set, pages per
// sheet, banner pages, ...): Qt keeps them as name/value pairs under this key of its CUPS print
// engine.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QString printerShown(const QString &name)
{
    return QStringLiteral("„%1“").arg(name);
}

// Why the print system did not take the job, by its answer.
QString refusalCause(ipp_status_t status, const QString &printer)
{
    // Maps the IPP status that libcups last reported to a sentence; any status not listed gets the
    // general sentence at the end.
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QStringLiteral("Der Drucker %1 nimmt zur Zeit keine Druckaufträge an (die Warteschlange ist "
                              "gesperrt).")
            .arg(printerShown(printer));
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QStringLiteral("Den Drucker %1 gibt es im Drucksystem nicht mehr.").arg(printerShown(printer));
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
        return QStringLiteral("Das Drucksystem ist nicht erreichbar oder nimmt zur Zeit keine Aufträge an.");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return QStringLiteral("Das Drucksystem erlaubt diesem Benutzer nicht, auf dem Drucker %1 zu drucken.")
            .arg(printerShown(printer));
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("Der Drucker %1 kann das Druckdokument (PDF) nicht verarbeiten.")
            .arg(printerShown(printer));
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_BUSY:
        return QStringLiteral("Der Drucker %1 nimmt zur Zeit keine weiteren Druckaufträge an.")
            .arg(printerShown(printer));
    default:
        break;
    }
    return QStringLiteral("Das Drucksystem hat den Druckauftrag für den Drucker %1 nicht angenommen.")
        .arg(printerShown(printer));
}

QString notPrinted(const QString &what)
{
    return what + QStringLiteral(" wurde nicht gedruckt.");
}

} // namespace

bool PrintSystemHasPrinter()
{
    cups_dest_t *dests = nullptr;
    // The list is fetched only to count it and is freed at once; a count of 0 or less means no
    // printer.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(count, dests);
    return count > 0;
}

QString NoPrinterText(const QString &what)
{
    return QStringLiteral("Es ist kein Standarddrucker eingerichtet. ") + notPrinted(what);
}

bool AskForPrinter(QWidget *owner, QPrinter &printer)
{
    // Without a printer the dialog is skipped and true is returned, so the caller goes on to
    // ready, which fails with NoPrinterText when the printer has neither a printer name nor an
    // output file.
    if (!PrintSystemHasPrinter())
        return true;
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

void ShowPrintFailure(QWidget *owner, const QString &heading, const QString &error)
{
    QStringList lines = error.split(u'\n', Qt::SkipEmptyParts);
    QString detail;
    // Only a last line with the exact prefix that submit writes is taken as the detail. Empty
    // lines were already dropped, so a trailing newline does not hide it.
    if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("Meldung des Drucksystems: ")))
        detail = lines.takeLast();
    // The text is escaped before the line breaks become <br>, so the tags themselves survive.
    QString html = lines.join(u'\n').toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
    if (!detail.isEmpty())
        html += QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
    ShowTaskMessage(owner, heading, html, QStringLiteral("W"), QStringLiteral("error"));
}

TQVPrintSystemJob::TQVPrintSystemJob(QPrinter &printer) : m_printer(printer)
{
    // A PDF printer, or one without a name, keeps its own output; m_file stays empty and submit
    // has nothing to send.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        return;
    // Qt's CUPS engine writes a printer's pages to a file of that name (without the ending
    // ".pdf", which would make it a PDF printer) instead of sending them
    m_dir = std::make_unique<QTemporaryDir>(RunTempTemplate(QStringLiteral("druck")));
    // If the folder cannot be made, m_file stays empty and ready reports that no temporary file
    // could be created.
    if (!m_dir->isValid())
        return;
    m_file = QDir(m_dir->path()).filePath(QStringLiteral("auftrag"));
    printer.setOutputFileName(m_file);
}

TQVPrintSystemJob::~TQVPrintSystemJob()
{
    // Gives the printer back its own output unless a painter is still active on it. A printer that
    // wrote to a file the user chose is left alone, because m_file is empty then.
    if (!m_file.isEmpty() && m_printer.printerState() != QPrinter::Active)
        m_printer.setOutputFileName(QString());
}

bool TQVPrintSystemJob::ready(const QString &what, QString *error) const
{
    if (m_printer.outputFormat() == QPrinter::NativeFormat) {
        if (!m_printer.printerName().isEmpty() && !m_file.isEmpty())
            return true;
        if (error && !m_printer.printerName().isEmpty())
            *error = QStringLiteral("Für den Druckauftrag kann keine temporäre Datei angelegt werden.\n") +
                     notPrinted(what);
        else if (error)
            *error = NoPrinterText(what);
        return false;
    }
    // For a printer that is not part of the print system, only a PDF output file the user chose
    // counts as somewhere to print.
    if (!m_printer.outputFileName().isEmpty())
        return true; // a PDF file the user chose
    if (error)
        *error = NoPrinterText(what);
    return false;
}

bool TQVPrintSystemJob::submit(const QString &what, QString *error)
{
    if (m_file.isEmpty())
        return true; // the printer wrote the file the user chose itself
    // The painted pages must exist as a file by now; a job whose painting did not write it is not
    // sent.
    if (!QFileInfo(m_file).isFile()) {
        if (error)
            *error = QStringLiteral("Der Druckauftrag wurde nicht vollständig erstellt.\n") + notPrinted(what);
        return false;
    }
    // the printer's name may name an instance of a printer ("Drucker/beidseitig") with options
    // of its own
    const QString name = m_printer.printerName();
    // For "Drucker/beidseitig" the queue is "Drucker" and the instance "beidseitig". Without a
    // slash the instance is empty, and the destination without an instance is asked for.
    const QByteArray queue = name.section(u'/', 0, 0).toUtf8();
    const QByteArray instance = name.section(u'/', 1).toUtf8();
    // Every refusal removes the job file. It then leaves the reason, the "nicht gedruckt" line
    // and, when libcups has a text, the marked detail line that ShowPrintFailure expects.
    const auto refused = [&] {
        QFile::remove(m_file);
        if (error) {
            *error = refusalCause(cupsLastError(), name) + u'\n' + notPrinted(what);
            const QString said = QString::fromUtf8(cupsLastErrorString());
            if (!said.isEmpty())
                *error += QStringLiteral("\nMeldung des Drucksystems: ") + said;
        }
        return false;
    };
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(),
                                         instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return refused(); // the printer is gone, or the print system does not answer
    cups_option_t *options = nullptr;
    int count = 0;
    // The destination's saved options come first. cupsAddOption replaces a value already present,
    // so the dialog's choices added below override them.
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    cupsFreeDests(1, dest);
    // the choices of the print dialog, as Qt's CUPS engine would hand them over
    const QPageLayout layout = m_printer.pageLayout();
    // The page size is passed as its key, for example "A4".
    count = cupsAddOption("media", layout.pageSize().key().toUtf8().constData(), count, &options);
    if (m_printer.copyCount() > 1) {
        count = cupsAddOption("copies", QByteArray::number(m_printer.copyCount()).constData(), count, &options);
        if (m_printer.collateCopies())
            count = cupsAddOption("Collate", "True", count, &options);
    }
    const char *sides = "one-sided";
    switch (m_printer.duplex()) {
    case QPrinter::DuplexNone:
        break;
    case QPrinter::DuplexAuto:
        // Automatic duplex binds on the long edge for portrait pages and on the short edge for
        // landscape.
        sides = layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge";
        break;
    case QPrinter::DuplexLongSide:
        sides = "two-sided-long-edge";
        break;
    case QPrinter::DuplexShortSide:
        sides = "two-sided-short-edge";
        break;
    }
    count = cupsAddOption("sides", sides, count, &options);
    if (layout.orientation() == QPageLayout::Landscape)
        count = cupsAddOption("landscape", "", count, &options);
    const QStringList dialogOptions = m_printer.printEngine()->property(kCupsOptions).toStringList();
    // The engine keeps names and values alternately; a trailing name without a value is skipped.
    for (int i = 0; i + 1 < dialogOptions.size(); i += 2)
        count = cupsAddOption(dialogOptions.at(i).toUtf8().constData(), dialogOptions.at(i + 1).toUtf8().constData(),
                              count, &options);

    const int job = cupsPrintFile(queue.constData(), QFile::encodeName(m_file).constData(),
                                  m_printer.docName().toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    // cupsPrintFile returns the new job's number, or 0 when the print system refused it.
    if (job <= 0)
        return refused();
    QFile::remove(m_file);
    return true;
}
