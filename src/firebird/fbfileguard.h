#pragma once
// The second line of defence against two lock folders on one database file.
//
// Every process that opens a database file with the embedded engine holds a guard on a small
// marker file beside it (".<file name>.sperrordner"). The first process writes into it which
// lock folder it uses (machine and folder identity, then the path); every further process
// compares its own. A process whose engine would use another lock folder than the one the file
// is open under is refused with a German message, before its engine touches the file: two
// engines that do not share their locks lose committed updates without any error.
//
// The marker is locked with open-file-description locks: byte 0 is a short gate while a
// process checks and writes, byte 1 is held shared by every user of the file for as long as it
// has the file open. The kernel drops both when a process ends, however it ends.
//
// FbConnection and the local services take the guard themselves; the network-share tool's
// server must be covered by a guard that the tool holds while the server runs.
//
// A process that must be alone with a file (to write it anew) holds the users' byte
// exclusively: everyone else is refused meanwhile, while connections and services of the
// holding process itself pass.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

namespace kx::db {

class FbFileGuard
{
public:
    ~FbFileGuard();
    FbFileGuard(const FbFileGuard &) = delete;
    FbFileGuard &operator=(const FbFileGuard &) = delete;

    // Takes the guard of the database file for an engine that uses lockDir. Throws FbError
    // (kind ObjectInUse) when the file is open under another lock folder, or while another
    // process is alone with it. Returns nullptr when no marker can be kept (a read-only
    // folder): then nothing can be written there either, and the engine's own checks decide.
    static std::unique_ptr<FbFileGuard> acquire(const QString &databaseFile, const QString &lockDir);
    // The guard of a process that must be alone with the file; nullptr when any other process
    // has the file open (or no marker can be kept).
    static std::unique_ptr<FbFileGuard> acquireExclusive(const QString &databaseFile, const QString &lockDir);

    // Gives the guard up; when this was the last user of the file and removeMarker is set
    // (the database was dropped), the marker file goes too.
    void release(bool removeMarker = false);

    // The marker file of a database file.
    static QString markerFile(const QString &databaseFile);
    // What the marker holds for a lock folder: one line naming the machine and the folder's
    // device and inode (equal only for the very same folder), one line with its path.
    static QByteArray lockDirIdentity(const QString &lockDir);

private:
    FbFileGuard(int fd, QString marker, bool exclusive = false);
    int m_fd = -1;
    QString m_marker;
    bool m_exclusive = false;
};

} // namespace kx::db
