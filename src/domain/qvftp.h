#pragma once
// The FTP settings of the picture upload (TQVFtp, one global instance FtpSettings created at
// start-up). Server and folder and the passive switch are kept in the user's settings (group
// "FTP": "FTPHOST", "FTPSUBDIR", "FTPPASSIV" as "1"/"0"); the user name and the password live
// only in this object, for the run.

#include <QtCore/QString>

class TQVProg;

class TQVFtp
{
public:
    TQVFtp() = default;

    bool MSaveData = true; // load and save the settings
    QString DataFile;      // not used by the program
    QString HTTP;          // not used by the program
    QString FTPHost;       // server ("server" or "server:port")
    QString FTPSubDir;     // folder on the server that receives the picture folders
    QString FTPUserID;     // kept for the run only
    QString FTPPassword;   // kept for the run only
    bool FTPPassive = true;

    // Read and write the three stored values of env's user settings (nothing without MSaveData).
    void LoadData(const TQVProg &env);
    bool SaveData(const TQVProg &env);

    // The folder as it is kept: without any "/" it gets one in front; then it ends with "/".
    // "" -> "/", "bilder" -> "/bilder/", "web/bilder" -> "web/bilder/".
    static QString NormalizeSubDir(const QString &dir);
};

extern TQVFtp *FtpSettings;
