/*
 * Reads and checks embedded Qt resources, putting ":/" before any path that lacks a leading ':',
 * so "sql/x" becomes ":/sql/x".
 */
#include "resources/resources.h"

#include <QtCore/QFile>

QByteArray ReadResource(const QString &path)
{
    QFile f(path.startsWith(u':') ? path : QStringLiteral(":/") + path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool ResourceExists(const QString &path)
{
    return QFile::exists(path.startsWith(u':') ? path : QStringLiteral(":/") + path);
}
