#pragma once
// The machine's print system (CUPS) for every printout of the program. Qt's own CUPS printing
// hands a finished job to the print system without looking at its answer, so a queue that
// refuses jobs, a printer that was removed or a stopped print system looked like success, and
// without any printer the print dialog's only choice wrote a PDF file to the home folder.
// Here the pages go to a PDF file of the run (the chosen printer left as it is otherwise), the
// file is handed to the printer through libcups with the print dialog's choices, and the print
// system's answer is checked and said in German. Without any printer no print dialog opens.
//
//     QPrinter printer(QPrinter::HighResolution);
//     if (!AskForPrinter(this, printer))
//         return;                                   // cancelled
//     TQVPrintSystemJob job(printer);
//     QString error;
//     if (!job.ready(what, &error) || !PaintPages(printer, &error) || !job.submit(what, &error))
//         ShowPrintFailure(this, QStringLiteral("Drucken"), error);

#include <QtCore/QString>

#include <memory>

class QPrinter;
class QTemporaryDir;
class QWidget;

// Whether the print system names at least one printer.
bool PrintSystemHasPrinter();

// "Es ist kein Standarddrucker eingerichtet. <what> wurde nicht gedruckt." (what: "Der
// Begleitzettel", "Der Ausdruck", ...)
QString NoPrinterText(const QString &what);

// The print dialog for printer; false when the user cancelled it. Without any printer of the
// print system the dialog does not open, for its only choice would write a PDF file the user
// did not choose: the result is true at once, and the job's ready() says that there is no
// printer.
bool AskForPrinter(QWidget *owner, QPrinter &printer);

// A failure of printing as a task message (kind "W"): the lines of error, the print system's
// own text as the marked detail.
void ShowPrintFailure(QWidget *owner, const QString &heading, const QString &error);

// One print job through the print system. While it lives, what is painted on a printer of the
// print system goes to a PDF file of the run; submit() hands that file to the printer. A
// printer that writes a PDF file the user chose gets the pages itself (submit() has nothing
// to do).
class TQVPrintSystemJob
{
public:
    explicit TQVPrintSystemJob(QPrinter &printer);
    ~TQVPrintSystemJob();
    TQVPrintSystemJob(const TQVPrintSystemJob &) = delete;
    TQVPrintSystemJob &operator=(const TQVPrintSystemJob &) = delete;

    // Whether anything can be printed: the printer is one of the print system or a file the
    // user chose. False with NoPrinterText(what) otherwise (no printer at all).
    bool ready(const QString &what, QString *error) const;
    // After the painter has ended: hands the pages to the printer with the print dialog's
    // choices and checks the answer. False with the German reason, "<what> wurde nicht
    // gedruckt." and the print system's own text as the marked detail ("Meldung des
    // Drucksystems: ..."), each on a line of its own.
    bool submit(const QString &what, QString *error);

private:
    QPrinter &m_printer;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};
