#include "sharetool/serverconfine.h"

#include "pagejournal/pagejournal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx::sharetool {

namespace {

// The kernel's interface (linux/landlock.h), written out: the headers of an older system lack the
// newer rights, and the first member of the ruleset's attributes is all this confinement needs.
constexpr unsigned kVersionQuery = 1U << 0; // LANDLOCK_CREATE_RULESET_VERSION
constexpr int kRulePathBeneath = 1;         // LANDLOCK_RULE_PATH_BENEATH

constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kMakeFifo = 1ULL << 10;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kMakeSym = 1ULL << 12;
constexpr std::uint64_t kRefer = 1ULL << 13;    // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14; // version 3

struct RulesetAttr
{
    std::uint64_t handledAccessFs;
};

struct PathBeneathAttr
{
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
} __attribute__((packed));

int landlockVersion()
{
    const long v = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersionQuery);
    return v < 0 ? 0 : int(v);
}

QByteArray pathOf(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

bool ServerConfinementAvailable()
{
    return landlockVersion() >= 1;
}

TQVServerConfinement ServerConfinement(const QString &lockDir, const QString &tempDir,
                                       const QString &schoolFolder, const QString &securityDatabase)
{
    TQVServerConfinement c;
    const int version = landlockVersion();
    if (version < 1)
        return c;
    // every right that writes, makes, removes or renames something
    std::uint64_t writing = kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg |
                            kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
    std::uint64_t fileWriting = kWriteFile;
    if (version >= 2)
        writing |= kRefer;
    if (version >= 3) {
        writing |= kTruncate;
        fileWriting |= kTruncate;
    }
    c.handled = writing;
    c.rules.push_back({pathOf(lockDir), writing});
    c.rules.push_back({pathOf(tempDir), writing});
    c.rules.push_back({pathOf(schoolFolder), fileWriting});
    c.rules.push_back({pathOf(securityDatabase), fileWriting});
    // its page journal, made before the server starts (pagejournal.h; the school's lies in the
    // school's folder)
    c.rules.push_back({pathOf(securityDatabase + QStringLiteral(KX_PAGEJOURNAL_SUFFIX)), fileWriting});
    // the engine may write to the null device and to a terminal (its console messages)
    c.rules.push_back({QByteArrayLiteral("/dev/null"), fileWriting});
    c.rules.push_back({QByteArrayLiteral("/dev/tty"), fileWriting});
    return c;
}

bool ApplyServerConfinement(const TQVServerConfinement &confinement)
{
    if (confinement.handled == 0)
        return true;
    const RulesetAttr attr{confinement.handled};
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0U));
    if (ruleset < 0)
        return false;
    bool ok = true;
    for (const TQVServerConfinement::Rule &rule : confinement.rules) {
        const int fd = ::open(rule.path.constData(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            continue; // not there (no terminal): nothing to allow
        const PathBeneathAttr beneath{rule.access, fd};
        if (::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &beneath, 0U) != 0)
            ok = false;
        ::close(fd);
    }
    ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_landlock_restrict_self, ruleset, 0U) == 0;
    ::close(ruleset);
    return ok;
}

} // namespace kx::sharetool
