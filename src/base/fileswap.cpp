/*
 * Moves staged files onto their targets as one group. run checks every target for write protection
 * first, then for each move renames an existing target aside under a random side name and renames
 * the staged file over it, recording both pairs in m_parked and m_moved. Each step is noted under
 * m_group before it is taken. undo walks both lists backwards; commit deletes what was set aside.
 * The destructor calls undo, so a swap that is never committed is rolled back.
 */
#include "base/fileswap.h"

#include "base/filewriter.h"
#include "base/leftovers.h"
#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

// std::rename replaces an existing target in one step, which the swap depends on.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

TQVFileSwap::TQVFileSwap() : m_group(kxrun::NewGroup()) {}

TQVFileSwap::~TQVFileSwap()
{
    undo();
}

bool TQVFileSwap::run(const QList<QPair<QString, QString>> &moves, QString *error)
{
    // a write-protected file refuses them all before anything moves
    for (const auto &m : moves) {
        if (TQVFileWriter::IsWriteProtected(m.second)) {
            *error = QStringLiteral("Die Datei %1 kann nicht ersetzt werden: Die Datei ist schreibgeschützt.")
                         .arg(QDir::toNativeSeparators(m.second));
            return false;
        }
    }
    for (const auto &m : moves) {
        const QString &to = m.second;
        const QFileInfo target(to);
        // A dangling link makes exists() false, yet it still holds the name, so it is set aside
        // too.
        if (target.exists() || target.isSymLink()) {
            if (target.isDir() && !target.isSymLink()) {
                *error = QStringLiteral("An der Stelle der Datei %1 steht ein Ordner.").arg(QDir::toNativeSeparators(to));
                undo();
                return false;
            }
            QString aside;
            bool parked = false;
            // Only EEXIST, a side name already taken, leads to another of at most 100 random
            // names; any other error ends the loop.
            for (int attempt = 0; !parked && attempt < 100; ++attempt) {
                aside = TQVFileWriter::SideFileName(to, TQVFileWriter::RandomTag());
                kxrun::NoteMove(m_group, m.first, to, aside);
                parked = RenameNoReplace(to, aside);
                if (!parked && errno != EEXIST)
                    break;
            }
            if (!parked) {
                *error = QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(QDir::toNativeSeparators(to));
                undo();
                return false;
            }
            m_parked.append({aside, to});
        } else {
            kxrun::NoteMove(m_group, m.first, to, QString());
        }
        if (!MakeDir(target.absolutePath()) || !renameOver(m.first, to)) {
            *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(QDir::toNativeSeparators(to));
            undo();
            return false;
        }
        m_moved.append({m.first, to});
    }
    return true;
}

void TQVFileSwap::commit()
{
    kxrun::GroupDone(m_group);
    for (const auto &p : std::as_const(m_parked))
        QFile::remove(p.first);
    m_parked.clear();
    m_moved.clear();
    kxrun::GroupEnded(m_group);
}

void TQVFileSwap::undo()
{
    // Moved files go back first, which frees each target before its parked original is renamed
    // onto it.
    for (auto it = m_moved.crbegin(); it != m_moved.crend(); ++it)
        renameOver(it->second, it->first);
    for (auto it = m_parked.crbegin(); it != m_parked.crend(); ++it)
        renameOver(it->first, it->second);
    // Cleared lists make a second undo, such as the destructor's after a failed run, do nothing.
    m_moved.clear();
    m_parked.clear();
    kxrun::GroupEnded(m_group);
}
