#pragma once
// The password prompt "Dateikennwort" for an encrypted SQLite file.

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmQVPasswordGetSQLite;
}

class TfrmQVPasswordGetSQLite : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVPasswordGetSQLite(QWidget *parent = nullptr);
    ~TfrmQVPasswordGetSQLite() override;

    // Shows the prompt for the file (its name without the folder); the typed text after
    // "Weiter", else "***Cancel***".
    QString execute(const QString &fileName);

private:
    Ui::TfrmQVPasswordGetSQLite *ui;
};

// The password needed to open an SQLite file: "" when it opens without one (or does not
// exist: the caller's own open then reports that), else the answer of the password prompt
// "Dateikennwort", or "***Cancel***" when the user cancelled. A file that another program
// holds locked is waited for (TQVSQLiteLockWaitWindow); when it stays locked, the answer is
// SQLiteFileInUseAnswer() (domain/sqlitefile.h) and nothing is asked.
QString GetSQLitePassword(const QString &fileName);

// The wait window while another program holds an SQLite file locked, for
// TSQLiteDb::setLockWait (domain/sqlitedb.h): when the wait begins it shows "Bitte warten!"
// with "Die Datei „…“ wird von einem anderen Programm verwendet. Es wird gewartet, bis sie frei
// ist." and "Abbrechen" (a wait window that is shown already gets the text), keeps it painted
// and answering while the file is waited for, and when the wait ends hides it again (or gives
// the shown window back its text). "Abbrechen" ends the wait.
class TQVSQLiteLockWaitWindow
{
public:
    explicit TQVSQLiteLockWaitWindow(const QString &fileName);
    ~TQVSQLiteLockWaitWindow();
    TQVSQLiteLockWaitWindow(const TQVSQLiteLockWaitWindow &) = delete;
    TQVSQLiteLockWaitWindow &operator=(const TQVSQLiteLockWaitWindow &) = delete;

    // The callback for setLockWait; valid while this object lives.
    std::function<bool(bool locked)> callback();

private:
    bool step(bool locked);

    QString m_text;
    QString m_textBefore; // of the wait window that was shown already
    bool m_waiting = false;
    bool m_ownWindow = false;
};
