#include "base/fileswap.h"

#include "base/qvfile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdio>

namespace {

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

TQVFileSwap::~TQVFileSwap()
{
    undo();
}

QString TQVFileSwap::AsideName(const QString &target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".alt~");
}

bool TQVFileSwap::run(const QList<QPair<QString, QString>> &moves, QString *error)
{
    for (const auto &m : moves) {
        const QString &to = m.second;
        const QFileInfo target(to);
        if (target.exists() || target.isSymLink()) {
            if (target.isDir() && !target.isSymLink()) {
                *error = QStringLiteral("An der Stelle der Datei %1 steht ein Ordner.").arg(QDir::toNativeSeparators(to));
                undo();
                return false;
            }
            const QString aside = AsideName(to);
            if (!renameOver(to, aside)) {
                *error = QStringLiteral("Die Datei %1 kann nicht ersetzt werden.").arg(QDir::toNativeSeparators(to));
                undo();
                return false;
            }
            m_parked.append({aside, to});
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
    for (const auto &p : std::as_const(m_parked))
        QFile::remove(p.first);
    m_parked.clear();
    m_moved.clear();
}

void TQVFileSwap::undo()
{
    for (auto it = m_moved.crbegin(); it != m_moved.crend(); ++it)
        renameOver(it->second, it->first);
    for (auto it = m_parked.crbegin(); it != m_parked.crend(); ++it)
        renameOver(it->first, it->second);
    m_moved.clear();
    m_parked.clear();
}
