#pragma once
// Changes to a settings file in the QSettings ini format (the user's settings, the
// organisation's settings, a job file), written whole or not at all and merged with what other
// runs of the program wrote in the meantime.
//
//     TQVSettingsFile s(file);
//     s.setValue("Gruppe/Schluessel", value);
//     if (!s.commit(&error)) show(error);
//
// The object only notes the keys it sets and removes. commit() takes the file's lock
// (TQVFileLock: the lock file QSettings itself takes, so a QSettings of another program waits as
// well), reads the file as it is at that moment, applies this object's changes to it and writes
// it back through TQVFileWriter: two runs that change different keys keep both changes, and of
// two that change the same key the later one wins. QSettings reads and writes the ini text in a
// work folder of its own beside the file (".<name>.kx-XXXXXX", noted in the run's list, see
// base/leftovers.h); no copy ever goes to a shared folder, for a settings file may hold password
// hashes. The written text is read back and compared before it replaces the file, because
// QSettings does not always notice a disk that runs full.
//
// A damaged file (a line that is neither "[Abschnitt]" nor "Schluessel=Wert" nor a comment,
// bytes that are no text) is kept as it was beside it ("<name>.beschädigt", a number added when
// that name is taken), the values that could be read are kept, and the German note that says so
// and names what could not be read goes to the settings notice (SetSettingsNotice: the domain
// shows it through its user prompts); from then on the file is saved as usual.
//
// Reading goes through a plain QSettings. Without commit() nothing is written.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

class QLockFile;

class TQVSettingsFile
{
public:
    explicit TQVSettingsFile(const QString &fileName);
    TQVSettingsFile(const TQVSettingsFile &) = delete;
    TQVSettingsFile &operator=(const TQVSettingsFile &) = delete;

    QString fileName() const { return m_target; }

    // Keys as in QSettings: "Gruppe/Schluessel", below the groups begun.
    void beginGroup(const QString &prefix);
    void endGroup();
    void setValue(const QString &key, const QVariant &value);
    // Removes the key and every key below it.
    void remove(const QString &key);

    // The file is readable by its owner only (it holds passwords).
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

    // Writes the changes onto the file as it is now (see above). False with the German reason;
    // the file is unchanged then.
    bool commit(QString *error = nullptr);
    // After a commit that found the file damaged: the note about it (also handed to the notice).
    QString repairNote() const { return m_repairNote; }

private:
    struct Change
    {
        QString key;
        QVariant value;
        bool remove = false;
    };
    QString fullKey(const QString &key) const;

    QString m_target;
    QStringList m_groups;
    QList<Change> m_changes;
    bool m_ownerOnly = false;
    QString m_repairNote;
};

// Who tells the user about a settings file that was found damaged and written anew: heading and
// plain text. Without one (nullptr) the note goes to the log.
using TQVSettingsNotice = void (*)(const QString &heading, const QString &text);
void SetSettingsNotice(TQVSettingsNotice notice);

// The lock of a file that runs read, change and write back: the QLockFile "<file>.lock" (the
// name QSettings uses; a shorter hidden name beside the file where that would be too long),
// noted in the run's list while it is held or waited for, so that a killed run's lock file goes
// at the next start.
class TQVFileLock
{
public:
    explicit TQVFileLock(const QString &fileName);
    ~TQVFileLock();
    TQVFileLock(const TQVFileLock &) = delete;
    TQVFileLock &operator=(const TQVFileLock &) = delete;

    // Waits while another run holds the lock (up to half a minute); false with the German
    // reason.
    bool lock(QString *error);
    void unlock();

    // The lock file of a file.
    static QString LockFileName(const QString &fileName);

private:
    QString m_file;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
};
