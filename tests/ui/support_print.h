#pragma once
// The test's own print system: a cupsd with a configuration folder of its own on a free port of
// 127.0.0.1 (scripts/packages.txt: cups-daemon, cups-client). While it lives this process's
// print clients (libcups, Qt's printing) ask it alone: CUPS_SERVER points to it; the machine's
// print system is never asked. It starts with one printer, "Buero", the default one, whose
// queue takes jobs but is stopped: every job it takes stays there, where the test reads it. The
// print system's own tools change it as an administrator would ("cupsreject Buero",
// "lpadmin -x Buero").

#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace kxprinttest {

class PrintSystem
{
public:
    PrintSystem();
    ~PrintSystem();
    PrintSystem(const PrintSystem &) = delete;
    PrintSystem &operator=(const PrintSystem &) = delete;

    bool started() const { return m_started; }
    QString error() const { return m_error; }
    // "127.0.0.1:<port>"
    QString server() const;

    // Runs a tool of the print system's clients against it ("cupsreject", {"Buero"}); false with
    // its output in error() when it fails.
    bool admin(const QString &tool, const QStringList &arguments);

    struct Job
    {
        int id = 0;
        QString printer;
        QString title;
        QByteArray document; // the file the job holds
    };
    // Every job the print system took (also ended ones).
    QList<Job> jobs() const;

    // Ends the print system: nothing answers at its address any more (CUPS_SERVER still points
    // there), as on a machine whose print system is stopped.
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_started = false;
    QString m_error;
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

// Points this process's print clients to a print server ("host:port").
void UsePrintServer(const QString &server);

} // namespace kxprinttest
