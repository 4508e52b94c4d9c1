#pragma once
// One running copy of the tool per user session: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR, private to the user and cleared at logout), held with flock for as long
// as the process lives. The kernel drops the lock when the process ends, however it ends, so a
// crashed tool never blocks the next start.

#include <QtCore/QString>

namespace kx::sharetool {

class TQVSingleInstance
{
public:
    // name: the lock's name, "QVS KOXANetzwerkfreigabe" for the tool.
    explicit TQVSingleInstance(const QString &name);
    ~TQVSingleInstance();
    TQVSingleInstance(const TQVSingleInstance &) = delete;
    TQVSingleInstance &operator=(const TQVSingleInstance &) = delete;

    // True when this process now holds the lock (or held it already); false while another
    // process holds it. A lock file that cannot be made counts as held by nobody else: the
    // tool then runs (one copy more does no harm compared with a tool that never starts).
    bool tryAcquire();
    bool isHeld() const { return m_fd >= 0; }
    void release();

    QString lockFile() const { return m_file; }
    // The lock file of a name: "<runtime folder>/<name>.lock".
    static QString lockFileFor(const QString &name);

private:
    QString m_file;
    int m_fd = -1;
};

// "QVS KOXANetzwerkfreigabe"
QString ShareInstanceName();

} // namespace kx::sharetool
