#pragma once
// The program environment: identity, folders, where the settings live, passwords, run-time
// flags and the names of the database session. One instance, ProgEnv, created by the start-up
// (after the application object) and freed at the end of the program.

#include <QtCore/QMap>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QSettings;

class TQVProg
{
public:
    // programFile: the program file whose folder is the program folder and whose name gives the
    // program ini file. Empty: the folder named by the environment variable KX_PROG_DIR (tests,
    // development runs), else the running program's own file.
    explicit TQVProg(const QString &programFile = QString());
    ~TQVProg();
    TQVProg(const TQVProg &) = delete;
    TQVProg &operator=(const TQVProg &) = delete;

    // --- identity ---
    QString PName;      // "QVS Kornalis"
    QString PVersion;   // e.g. "1.24.0.1"
    QString PCopyright; // shown in the about box
    QString PCode;      // "QVSKOXA1"
    bool PPortableVersion = false;
    // The settings location, for display: "Software/Quorvel Software/" + PName. The settings
    // themselves are reached through UserSettings().
    QString RegKeyUser;
    QString PBackupCode;     // archive comment of every ZIP backup ("qvs_lernmittel")
    QString PBackupProgCode; // prefix of backup file names ("KOX_")

    // --- folders and the open database (see the accessors below) ---
    QString FDataDir;
    QString DataDirCode; // "", "S", "P", "E" or "A"
    QString FDataDirA;
    QString FBackupDir;
    QString FTemplateDir;
    QString FAFileName; // name of the open school database (its folder below the data folder)
    QString FDataBase;
    // The local school opened last (in this run, else the one the settings name), also after
    // it was closed: the school choice selects it.
    QString LastSchool;

    // --- run-time flags ---
    bool DBOpen = false;
    bool ReadOnly = false;
    QString DBSessionName;
    QString DBDataBaseName;
    QString Password;   // database password typed for the open database in this run
    QString PWAdmin;    // administrator password in its stored form (hash); empty: none
    QString PWAdminTMP; // the text last typed at the administrator prompt in this run
    QString PWProg;     // program password in its stored form (hash); empty: none
    QString DefaultPW;
    bool AutoBackup = true;
    int ProgFarbID = 0;
    int Farben = 0;

    // --- program settings shared with the data module and the desks ---
    QString TitelIndexName;    // sort index of the title grid, empty: the table's own order
    QString BenutzerIndexName; // sort index of the pupil grid
    QString KontoIndexName;    // sort index kept for the account bookings
    int LMNrSuchFeld = 0;      // copy field of the desks: 0 copy number, 1 serial number
    // The program settings as this run last read or wrote them ("Gruppe/Name" -> text):
    // SaveProgSettings writes only what changed since, so that another run's changes stay.
    QMap<QString, QString> ProgSettingsAsStored;

    // --- creation and identity ---
    // Fills PName, PVersion, PCopyright and PCode from the build's version data, then RegKeyUser.
    void GetVersionInfo();
    // True when "setup.ini" in the program folder has PV=1 in section SETUP.
    bool CheckPPortableVersion() const;
    // Start-up of the environment: version data, portable check, backup folder and read-only flag
    // cleared, then the program-password gate. False: the program must end.
    bool Startup();

    // --- folders (each ends with a separator unless empty) ---
    QString ProgDir() const { return m_progDir; }
    QString GetProgDir() const { return m_progDir; }
    QString ProgFile() const { return m_progFile; }
    QString ProgIniFile() const { return m_progIniFile; }
    QString DefaultDataDir() const;
    QString DataDir() const { return FDataDir; }
    QString GetDataDir() const { return FDataDir; }
    QString DataDirA() const { return FDataDirA; }
    QString TemplateDir() const { return FTemplateDir; }
    QString GetTemplateDir() const { return FTemplateDir; }
    QString BackupDir() const { return FBackupDir; }
    void SetBackupDir(const QString &dir);
    QString AFileName() const { return FAFileName; }
    QString DataBase() const { return FDataBase; }
    // Sets the data folder from DataDirCode; an unknown code leaves it as it is.
    void ApplyDataDirCode();
    // Creates the data folder when missing; message 201 when that fails and showErrorMessage.
    bool CheckDataDir(bool showErrorMessage);

    // --- settings stores ---
    // The per-user settings (the "registry key"): QSettings in the native format below
    // organisation "Quorvel Software" and application PName.
    std::unique_ptr<QSettings> UserSettings() const;

    // --- operating system ---
    // True for the superuser and for members of the groups "sudo", "wheel" or "admin".
    static bool QVIsAdmin();

    // --- passwords ---
    // Stored form of a password: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash Base64).
    static QString HashPassword(const QString &plain);
    // The one check of a typed password against its stored form, in constant time. An empty
    // stored value never matches. A stored value that is not a hash is an old clear-text entry:
    // compared as it is, and *legacy is set so that the caller replaces it by a hash.
    static bool VerifyPassword(const QString &stored, const QString &typed, bool *legacy = nullptr);

    // The password prompt of the user prompts. Empty text: the prompt's standard text.
    QString QVGetKennwort(const QString &title, const QString &text = QString());
    // The administrator gate: true without asking when no administrator password is set or it
    // was typed correctly before in this run; otherwise asks, message 510 on a wrong answer.
    bool CheckPWAdmin();
    // Sets the administrator password in its stored form (read from the school database).
    void SetPWAdmin(const QString &stored);
    // The program-password gate: reads PWProg, asks when one is set; a wrong answer shows the
    // refusal message and returns false.
    bool CheckPWProg();
    // Reads PWProg from the settings (user settings, in a portable installation the program ini
    // file when it holds one).
    void LoadPWProg();
    // Stores a new program password as a hash (empty: none) where LoadPWProg reads it.
    bool SetProgramPassword(const QString &plain);
    QString GetDBPassword();

    // --- wait window (the user prompts') ---
    void ShowWaitInfo(const QString &text);
    void HideWaitInfo();
    void WaitInfoSetText(const QString &text);

    // --- other operations (the about box, the web pages and the desktop icon: ui/qvprogui.h) ---
    // True when the program was started only to finish an update: an administrator and a first
    // argument containing "UPDATE". Shows "Update ausgeführt"; the program then ends.
    bool RestartAfterUpdate(const QStringList &arguments);
    bool RestartAfterUpdate(const QStringList &arguments, bool isAdmin);

private:
    QString m_progFile;
    QString m_progDir;
    QString m_progIniFile;
    QString m_pwAdminVerified; // the stored admin password that was typed correctly in this run
};

// The one program environment (null before the start-up and after the end).
extern TQVProg *ProgEnv;

// The refusal after a wrong program password ("\r" stands for the line break).
QString ProgramPasswordRefusedText();

// True when the arguments ask for the restart after an update: the first argument (after the
// program name) contains "UPDATE", compared with letter case, and the user is an administrator.
bool IsUpdateRestart(const QStringList &arguments, bool isAdmin);

// The content of the message "Update ausgeführt" for a version.
QString UpdateDoneText(const QString &version);

// The screen checks applied after a placement was loaded: a left or top edge outside the screen
// becomes the screen's edge; a window narrower or lower than 50 pixels, wider than the screen,
// or minimized is maximized on the screen.
struct TQVWindowPlacement
{
    QRect geometry;
    bool maximized = false;
};
TQVWindowPlacement ClampWindowPlacement(const QRect &geometry, bool minimized, const QRect &screen);
