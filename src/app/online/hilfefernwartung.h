#pragma once
// The rules of the remote-help window (TfrmHilfeFernwartung): the school's supporter, kept in
// category "HILFE" of the open school's settings, and the remote-support program, which is
// started only from the program's own folder.

#include <QtCore/QString>

#include <functional>

struct TQVSupporterContact
{
    QString betreuer;  // "Betreuer"
    QString telefon;   // "Telefon"
    QString email;     // "E-Mail"
    QString serviceNr; // "Service-Nr"

    bool operator==(const TQVSupporterContact &) const = default;
};

class TQVHilfeFernwartung
{
public:
    // The stored contact of the open school (empty without one).
    static TQVSupporterContact Load();
    // Stores the four values in one transaction; false with the reason in *error. Without an
    // open school nothing is written (true).
    static bool Save(const TQVSupporterContact &contact, QString *error = nullptr);

    // The remote-support program: "TeamviewerQS" in the program folder.
    static QString RemoteSupportProgram();
    // Starts it through starter; when it is missing, the task message "Fernwartungsprogramm
    // nicht gefunden" names the download page. True when started.
    static bool StartRemoteSupport(const std::function<bool(const QString &program)> &starter);
    // The maker's page of the remote-support program.
    static QString DownloadPage();
};
