/*
 * Test helpers around the embedded Firebird engine, built on one temporary folder per process that
 * holds the engine root and every new database file. Ports come in pairs, reserved by an exclusive
 * flock on a per-port file in a world-writable folder shared by all test processes. Other helpers
 * read raw header bytes, filter the validation service's output, and create files and folders for
 * another owner. RawAttachment opens an attachment through the engine's interface API, guarded by
 * a mutex, so that detach() from any thread and a timer thread started by detachLateAfter() cannot
 * both release it.
 */
#include "support_fb.h"

#include "firebird/schoolcreate.h"

#include "firebird/fbengine.h"
#include "firebird/fberror.h"
#include "firebird/fbservices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <firebird/Interface.h>
#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxfbtest {

namespace {
QTemporaryDir &tempDir()
{
    // Created on first use and removed with its contents when the process ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxfbtest-XXXXXX"));
    return dir;
}

// The kernel's range for automatic ports ("32768 60999" unless the machine says otherwise).
int firstAutomaticPort()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    // The file holds two numbers separated by whitespace; simplified() makes the separator one
    // space. A missing file or an unparsable field gives 0, which falls back to 32768.
    const int first = f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ').value(0).toInt() : 0;
    return first > 0 ? first : 32768;
}

bool bindable(int port)
{
    QTcpServer probe;
    // The probe closes when it goes out of scope, so the port is only tested, not held.
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}
} // namespace

int ReservePort()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/kx-test-ports");
    if (QDir().mkpath(dir))
        ::chmod(QFile::encodeName(dir).constData(), 01777); // every user's test runs share it
    int low = 20000;
    // Keeps port + 1 below the automatic range: a first automatic port of 32768 gives high 32766
    // and (32766 − 20000) / 2 = 6383 pairs.
    int high = firstAutomaticPort() - 2;
    if (high - low < 200) { // a machine whose automatic ports start low: the ports above them
        low = 61000;
        high = 65532;
    }
    const int pairs = (high - low) / 2;
    // start where other processes are unlikely to look: fewer locks to pass
    const int start = int(::getpid() % pairs);
    for (int i = 0; i < pairs; ++i) {
        // Only even ports are handed out, so a port and its neighbour never overlap another
        // reservation.
        const int port = low + 2 * ((start + i) % pairs);
        const QByteArray file = QFile::encodeName(dir + QStringLiteral("/%1").arg(port));
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        // held until this process ends: the kernel drops the lock with the process
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !bindable(port) || !bindable(port + 1)) {
            ::close(fd);
            continue;
        }
        return port;
    }
    return 0;
}

QStringList ValidationErrors(const QString &databaseFile)
{
    QStringList report;
    try {
        report = kx::db::FbServices().validate(databaseFile);
    } catch (const kx::db::FbError &e) {
        // A failure whose message carries the validation summary means the validation ran and
        // found problems, so its text is used as the report.
        if (!e.message().contains(QLatin1String("Summary of validation errors"), Qt::CaseInsensitive))
            return {e.message()}; // the validation did not run
        report = e.message().split(QLatin1Char('\n'));
    }
    QStringList errors;
    for (const QString &line : std::as_const(report)) {
        // Keeps lines mentioning an error except the summary heading itself, with whitespace
        // collapsed.
        if (line.contains(QLatin1String("error"), Qt::CaseInsensitive) &&
            !line.contains(QLatin1String("Summary of validation errors"), Qt::CaseInsensitive))
            errors << line.simplified();
    }
    return errors;
}

QString LockFileName(const QString &databaseFile)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(databaseFile).constData(), &st) != 0)
        return QString();
    QByteArray id;
    // With an 8-byte dev_t and an 8-byte ino_t, the name ends in 32 hex digits.
    id.append(reinterpret_cast<const char *>(&st.st_dev), sizeof st.st_dev);
    id.append(reinterpret_cast<const char *>(&st.st_ino), sizeof st.st_ino);
    return QStringLiteral("fb_lock_") + QString::fromLatin1(id.toHex());
}

bool MakeFolderOf(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    // Made 0700 first, so the folder is never open to others before it is given away. chmod comes
    // last so the requested mode is the final one. An existing path fails at mkdir.
    return ::mkdir(p.constData(), 0700) == 0 && ::chown(p.constData(), owner, group) == 0 &&
           ::chmod(p.constData(), mode) == 0;
}

bool MakeFileOf(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    // O_EXCL fails on an existing file. When fchown or fchmod fails, the file stays on disk with
    // mode 0600 and false is returned.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool given = ::fchown(fd, owner, group) == 0 && ::fchmod(fd, mode) == 0;
    ::close(fd);
    return given;
}

QString configureEngine()
{
    QString root = qEnvironmentVariable("KX_FIREBIRD_ROOT");
    if (root.isEmpty()) {
        // Set only when unset, so child processes inherit this same root.
        root = tempDir().path() + QStringLiteral("/fbroot");
        qputenv("KX_FIREBIRD_ROOT", QFile::encodeName(root));
    }
    return kx::db::FbEngine::ensureConfigured();
}

void setReadOnly(const QString &file, bool readOnly)
{
    ::SetReadOnlyAccess(file, readOnly);
}

qint64 PageSizeOf(QIODevice &databaseFile)
{
    if (!databaseFile.seek(16))
        return 0;
    const QByteArray size = databaseFile.read(2);
    // Little-endian: bytes 00 20 give 0x2000 = 8192.
    return size.size() == 2 ? qint64(quint8(size.at(0)) | (quint8(size.at(1)) << 8)) : 0;
}

QString newDatabasePath(const QString &baseName)
{
    static int counter = 0;
    // The counter makes names unique within the process, for example "school-1.fdb", then
    // "school-2.fdb".
    return tempDir().path() + QStringLiteral("/%1-%2.fdb").arg(baseName).arg(++counter);
}

kx::db::FbCreateOptions fastCreate()
{
    kx::db::FbCreateOptions o;
    o.forcedWrites = false;
    return o;
}

struct RawAttachment::Private
{
    // Shared by the constructor and detach(), and disposed last in the destructor.
    Firebird::IStatus *status = kx::db::FbEngine::master()->getStatus();
    Firebird::IAttachment *att = nullptr;
    QString error;
    mutable std::mutex mutex;
    std::condition_variable detached;
    std::thread late;
    std::atomic<bool> detachedLate{false};
};

RawAttachment::RawAttachment(const QString &databaseFile) : d(std::make_unique<Private>())
{
    using namespace Firebird;
    ThrowStatusWrapper status(d->status);
    try {
        IXpbBuilder *dpb = kx::db::FbEngine::util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        const QByteArray name = QFile::encodeName(databaseFile);
        try {
            d->att = kx::db::FbEngine::provider()->attachDatabase(
                &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
    } catch (const FbException &e) {
        char text[1024];
        kx::db::FbEngine::util()->formatStatus(text, sizeof text, e.getStatus());
        d->error = QString::fromUtf8(text);
    }
}

RawAttachment::~RawAttachment()
{
    // Detaching first lets a waiting late thread see a null attachment and return at once; the
    // status is disposed only after both, since detach() uses it.
    detach();
    if (d->late.joinable())
        d->late.join();
    d->status->dispose();
}

bool RawAttachment::attached() const
{
    std::lock_guard lock(d->mutex);
    return d->att != nullptr;
}

QString RawAttachment::error() const
{
    return d->error;
}

Firebird::IAttachment *RawAttachment::get() const
{
    std::lock_guard lock(d->mutex);
    return d->att;
}

void RawAttachment::detach()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->att) {
            Firebird::ThrowStatusWrapper status(d->status);
            try {
                d->att->detach(&status);
            } catch (const Firebird::FbException &) {
                // When detach fails, the reference is released anyway, so the pointer is cleared
                // in every case.
                d->att->release();
            }
            d->att = nullptr;
        }
    }
    d->detached.notify_all();
}

void RawAttachment::detachLateAfter(int ms)
{
    d->late = std::thread([this, ms] {
        std::unique_lock lock(d->mutex);
        // The predicate returns true when a detach happened within ms; the thread then ends
        // without doing anything.
        if (d->detached.wait_for(lock, std::chrono::milliseconds(ms), [this] { return d->att == nullptr; }))
            return;
        // Unlocked because detach() takes the same non-recursive mutex.
        lock.unlock();
        d->detachedLate = true;
        detach();
    });
}

bool RawAttachment::detachedLate() const
{
    return d->detachedLate;
}

} // namespace kxfbtest
