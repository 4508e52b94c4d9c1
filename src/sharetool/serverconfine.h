#pragma once
// The share server writes only where it must (Linux's Landlock, kernel 5.13 and later).
//
// Firebird 3's service manager runs some utilities for any login, whatever its rights on the
// school: nbackup's restore makes a new file of a backup at any path the tool's user may write,
// before and without any check (no attach, no right). So the server process is confined before
// it runs: it may create, remove, rename and write files only in its own lock folder and in its
// own temporary folder (its sort files), and write (not create) the existing files of the
// school's folder (the school file; the difference file of a school that a backup left in
// backup mode, the school's page journal) and the server's security database (and its page
// journal). Reading is not limited.
//
// On a kernel without Landlock the server runs unconfined (ServerConfinementAvailable()).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace kx::sharetool {

struct TQVServerConfinement
{
    struct Rule
    {
        QByteArray path; // a folder (the rights beneath it) or a file
        std::uint64_t access = 0;
    };
    std::uint64_t handled = 0; // the rights the confinement takes away; 0: nothing is confined
    std::vector<Rule> rules;   // what stays allowed
};

// True when this kernel confines a process with Landlock.
bool ServerConfinementAvailable();

// The confinement of the share server: lockDir and tempDir in full, the existing files beneath
// schoolFolder and the security database written only. Nothing is confined (handled 0) without
// Landlock.
TQVServerConfinement ServerConfinement(const QString &lockDir, const QString &tempDir,
                                       const QString &schoolFolder, const QString &securityDatabase);

// Confines the calling process and every process it starts. Made for the child between fork
// and exec: it uses system calls only. False when it could not be applied.
bool ApplyServerConfinement(const TQVServerConfinement &confinement);

} // namespace kx::sharetool
