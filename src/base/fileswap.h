#pragma once
// Puts new files in place all or nothing: each target that exists is first renamed aside next to
// itself, then the new file is renamed onto the target. A failure renames everything back, so
// the targets are all old or all new. Staged file and target must lie on one file system (each
// rename is one step); folders that are missing are created.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class TQVFileSwap
{
public:
    TQVFileSwap() = default;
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

    // The name a target is set aside under while the swap runs.
    static QString AsideName(const QString &target);

private:
    QList<QPair<QString, QString>> m_parked; // aside -> original place
    QList<QPair<QString, QString>> m_moved;  // staged place -> target
};
