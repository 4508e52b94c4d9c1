#pragma once
// Puts new files in place all or nothing: each target that exists is first renamed aside next to
// itself, then the new file is renamed onto the target. A failure renames everything back, so
// the targets are all old or all new. Staged file and target must lie on one file system (each
// rename is one step); folders that are missing are created.
//
// Every step is noted in the run's list first (base/leftovers.h): when the run is killed before
// commit() the next start puts the old files back, after it removes what was set aside.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class TQVFileSwap
{
public:
    TQVFileSwap();
    TQVFileSwap(const TQVFileSwap &) = delete;
    TQVFileSwap &operator=(const TQVFileSwap &) = delete;
    // Without commit() the files moved so far are put back.
    ~TQVFileSwap();

    // moves: staged file -> target. False with the reason in *error; everything is back then.
    bool run(const QList<QPair<QString, QString>> &moves, QString *error);
    // Keeps the new files and deletes the old ones set aside.
    void commit();
    // Puts the old files back (also after run succeeded, until commit()).
    void undo();

    // The group of the run's list the moves are noted under.
    int group() const { return m_group; }

private:
    int m_group = 0;
    QList<QPair<QString, QString>> m_parked; // aside -> original place
    QList<QPair<QString, QString>> m_moved;  // staged place -> target
};
