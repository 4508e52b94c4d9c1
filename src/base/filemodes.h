#pragma once
// How open a file that holds a school's data may be: no more than the school's database file.
//
// The database file is what the school's data is kept in; whoever may not read it must not read
// a backup of it either, nor a letter, a photo or a list in the school's folder. A bound is
// therefore the permissions of the school's database (or a fixed mode): the owner keeps its own
// rights, the group gets at most what the database grants its group, and only where the file's
// group is the database's group (another group's members could not read the database), and
// every other user gets at most what the database grants them. The writer (base/filewriter.h)
// applies it to the files it writes into a school's folder or any folder below it, and to
// backups wherever they go; exports the user saves elsewhere keep the modes the user's system
// gives them.

#include <QtCore/QString>

#include <sys/types.h>

// The file name of the database inside a school folder.
inline QString SchoolDatabaseFileName()
{
    return QStringLiteral("schule.fdb");
}

// The process's umask, and the modes a new file (0666) and a new folder (0777) get under it.
mode_t ProcessUmask();
mode_t NewFileMode();
mode_t NewFolderMode();

// The school database above a file: "<folder>/schule.fdb" of the nearest folder on the file's
// path (its own folder first, then each folder above it) that holds one as a file; empty when
// the file lies in no school's folder.
QString SchoolDatabaseAbove(const QString &file);

// A bound of a file's permissions: those of a reference file (a school's database) or a fixed
// mode.
class TQVModeBound
{
public:
    TQVModeBound() = default;
    // The permissions of `reference`; a reference that does not exist allows the owner alone.
    static TQVModeBound Of(const QString &reference);
    // A fixed mode (e.g. 0660): the group's bits count for the file's own group.
    static TQVModeBound Fixed(mode_t mode);

    bool isSet() const { return m_kind != Kind::None; }
    // The permissions a file of group `fileGroup` may have under the bound (rwx of the owner,
    // never a set-id or sticky bit).
    mode_t allowed(gid_t fileGroup) const;
    // `mode` less what the bound does not allow a file of group `fileGroup`.
    mode_t limit(mode_t mode, gid_t fileGroup) const { return mode & allowed(fileGroup); }

private:
    enum class Kind { None, Reference, Fixed };
    Kind m_kind = Kind::None;
    QString m_reference; // read when it is applied: the database's permissions as they are then
    mode_t m_mode = 0;
};

// Gives `file` what the file `model` has (permissions, group, and the owner where the user may
// give it, e.g. as the superuser): for a file that takes the place of `model`, such as a
// database file the engine wrote anew. A group that cannot be given takes the group's rights
// away. False with the system's error number in *systemError when the permissions could not be
// set.
bool TakeModeOf(const QString &file, const QString &model, int *systemError = nullptr);
