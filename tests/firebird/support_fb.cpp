#include "support_fb.h"

#include "firebird/fbengine.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace kxfbtest {

namespace {
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxfbtest-XXXXXX"));
    return dir;
}
} // namespace

QString configureEngine()
{
    QString root = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (root.isEmpty()) {
        root = tempDir().path() + QStringLiteral("/fbroot");
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(root));
    }
    return kx::db::FbEngine::ensureConfigured();
}

QString newDatabasePath(const QString &baseName)
{
    static int counter = 0;
    return tempDir().path() + QStringLiteral("/%1-%2.fdb").arg(baseName).arg(++counter);
}

kx::db::FbCreateOptions fastCreate()
{
    kx::db::FbCreateOptions o;
    o.forcedWrites = false;
    return o;
}

} // namespace kxfbtest
