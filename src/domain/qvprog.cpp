/*
 * Holds the program's environment: where the executable, its ini file and the data folder are, the
 * version texts, and the program and administrator passwords. The constructor fixes the program
 * paths. Startup then fills in the version texts, detects the portable setup from setup.ini and
 * asks for the program password; the portable flag decides whether data and the password entry
 * live next to the program or in the user's folders. Passwords are stored as PBKDF2-SHA256 strings
 * made by HashPassword and checked by VerifyPassword, which also accepts an old clear-text entry
 * so that CheckPWProg can replace it with a hash. The free functions at the end hold the rules for
 * the update restart and the window placement.
 */
#include "domain/qvprog.h"

#include "base/inifile.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "base/version.h"
#include "domain/prompts.h"
#include "domain/qvprogmessages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

TQVProg *ProgEnv = nullptr;

namespace {

const QString kSetupIni = QStringLiteral("setup.ini");
const QString kHashScheme = QStringLiteral("pbkdf2-sha256");
// A stored hash reads "pbkdf2-sha256$120000$salt$hash" with base64 parts: the 16 salt bytes give
// 24 characters and the 32 hash bytes give 44.
constexpr int kHashIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds for values read back from a stored hash, so that a damaged entry cannot stall the program.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

const QString kGroupProgramm = QStringLiteral("Programm");
const QString kKeyPWProg = QStringLiteral("PWProg");

QString withSlash(const QString &dir)
{
    return IncludeSlash(dir);
}

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // The output length sets the derived key's length, so verification can ask for exactly as many
    // bytes as the stored hash has.
    QByteArray out(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(
        password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
        int(salt.size()), iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data()));
    // An OpenSSL failure gives an empty array, which both callers treat as a failure.
    return ok == 1 ? out : QByteArray();
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // Different lengths return at once; equal lengths are compared with CRYPTO_memcmp, whose time
    // does not depend on where the bytes differ.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The group ids of the named groups that exist on this machine.
std::vector<gid_t> groupIds(const QStringList &names)
{
    std::vector<gid_t> ids;
    // sysconf can report no limit as -1; the buffer then starts at 16384 bytes.
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    for (const QString &name : names) {
        const QByteArray n = name.toLocal8Bit();
        std::vector<char> buf(static_cast<size_t>(size));
        group gr{};
        group *result = nullptr;
        int rc = 0;
        // ERANGE means the buffer was too small for the group entry, so the buffer doubles and the
        // lookup repeats.
        while ((rc = getgrnam_r(n.constData(), &gr, buf.data(), buf.size(), &result)) == ERANGE)
            buf.resize(buf.size() * 2);
        // A name that is not a group on this machine returns 0 with a null result and is skipped.
        if (rc == 0 && result)
            ids.push_back(result->gr_gid);
    }
    return ids;
}

// All supplementary groups of the process plus its effective group, the list sized first.
std::vector<gid_t> processGroups()
{
    std::vector<gid_t> groups;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Asking with size 0 returns the current count without filling in anything.
        const int n = getgroups(0, nullptr);
        if (n < 0)
            break;
        groups.resize(size_t(n));
        // With no supplementary groups, the second call is skipped.
        const int got = n > 0 ? getgroups(n, groups.data()) : 0;
        if (got >= 0) {
            groups.resize(size_t(got));
            break;
        }
        groups.clear();
        if (errno != EINVAL) // EINVAL: the list grew in between; size it again
            break;
    }
    // The effective group is always added, since getgroups may or may not include it; a duplicate
    // does no harm to the membership test.
    groups.push_back(getegid());
    return groups;
}

} // namespace

TQVProg::TQVProg(const QString &programFile)
    : PName(QStringLiteral("QVS-Programm")), PBackupCode(QStringLiteral("QVSDaten")),
      PBackupProgCode(QStringLiteral("QVS_")), DBSessionName(QStringLiteral("QV_Session")),
      DBDataBaseName(QStringLiteral("QV_DataBase")), BenutzerIndexName(QStringLiteral("ixName")),
      KontoIndexName(QStringLiteral("ixDatum"))
{
    // Without an explicit file, KX_PROG_DIR wins over the running executable; without either one
    // and without an application object, all program paths stay empty.
    QString file = programFile;
    if (file.isEmpty()) {
        const QString dir = qEnvironmentVariable("KX_PROG_DIR");
        if (!dir.isEmpty())
            file = QDir(dir).absoluteFilePath(QStringLiteral("kornalis"));
        else if (QCoreApplication::instance())
            file = QCoreApplication::applicationFilePath();
    }
    if (!file.isEmpty()) {
        const QFileInfo fi(file);
        m_progFile = fi.absoluteFilePath();
        m_progDir = withSlash(fi.absolutePath());
        const QString name = fi.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // Only the last extension is replaced: "/opt/kx/kornalis.bin" gives
        // "/opt/kx/kornalis.ini". A name with no dot, or whose only dot is its first character,
        // gets ".ini" appended to the whole name.
        m_progIniFile = m_progDir + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
    }
}

TQVProg::~TQVProg() = default;

void TQVProg::GetVersionInfo()
{
    // PName is overwritten here, and UserSettings and DefaultDataDir build on it, so their results
    // change after this call.
    PName = QStringLiteral(KX_PRODUCT_NAME);
    PVersion = QStringLiteral(KX_VERSION_TEXT);
    PCopyright = QStringLiteral(KX_COPYRIGHT);
    PCode = QStringLiteral(KX_INTERNAL_NAME);
    // The key is "Software/" plus the company name, a slash and PName.
    RegKeyUser = QStringLiteral("Software/") + QStringLiteral(KX_COMPANY_NAME) + u'/' + PName;
}

bool TQVProg::CheckPPortableVersion() const
{
    if (m_progDir.isEmpty())
        return false;
    // The setup is portable only when setup.ini in the program folder has PV=1 in section SETUP; a
    // missing file or key reads as 0.
    return TIniFile(m_progDir + kSetupIni).ReadInteger(QStringLiteral("SETUP"), QStringLiteral("PV"), 0) == 1;
}

bool TQVProg::Startup()
{
    GetVersionInfo();
    PPortableVersion = CheckPPortableVersion();
    // A new start begins without a chosen backup folder and in write mode.
    FBackupDir.clear();
    ReadOnly = false;
    // The result is that of the password check, so false means the program password was refused.
    return CheckPWProg();
}

QString TQVProg::DefaultDataDir() const
{
    // A portable install, or a system without an application-data folder, keeps the data in
    // "Daten/" under the program folder.
    if (!PPortableVersion) {
        const QString appData = GetAppDataDir();
        if (!appData.isEmpty())
            return withSlash(JoinPath(JoinPath(appData, QStringLiteral(KX_COMPANY_NAME)), PName));
    }
    return m_progDir + QStringLiteral("Daten/");
}

void TQVProg::SetBackupDir(const QString &dir)
{
    FBackupDir = withSlash(dir);
}

void TQVProg::ApplyDataDirCode()
{
    // "S" and an empty code both mean the default folder; an unknown code leaves FDataDir as it
    // was.
    if (DataDirCode.isEmpty() || DataDirCode == u"S") {
        FDataDir = DefaultDataDir();
    } else if (DataDirCode == u"P") {
        // "P" uses the program folder even when the install is not portable.
        FDataDir = m_progDir + QStringLiteral("Daten/");
    } else if (DataDirCode == u"E") {
        // Without a documents folder the data would land in the file-system root.
        const QString docs = GetMyDocumentsDir();
        FDataDir = docs.isEmpty() ? DefaultDataDir() : withSlash(JoinPath(docs, PName));
    } else if (DataDirCode == u"A") {
        // An empty chosen folder would make every database path relative.
        FDataDir = FDataDirA.trimmed().isEmpty() ? DefaultDataDir() : withSlash(FDataDirA);
    }
}

bool TQVProg::CheckDataDir(bool showErrorMessage)
{
    const bool ok = MakeDir(FDataDir);
    // Message 201 is shown only when asked for; the result is returned either way.
    if (!ok && showErrorMessage)
        ShowProgramMessage(201);
    return ok;
}

std::unique_ptr<QSettings> TQVProg::UserSettings() const
{
    // Each call opens a new QSettings object, which the caller owns.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral(KX_COMPANY_NAME), PName);
}

bool TQVProg::QVIsAdmin()
{
    // Root counts as an administrator; otherwise so does a member of sudo, wheel or admin,
    // whichever of these groups exist here.
    if (geteuid() == 0)
        return true;
    const std::vector<gid_t> admin =
        groupIds({QStringLiteral("sudo"), QStringLiteral("wheel"), QStringLiteral("admin")});
    for (gid_t g : processGroups()) {
        if (std::find(admin.begin(), admin.end(), g) != admin.end())
            return true;
    }
    return false;
}

QString TQVProg::HashPassword(const QString &plain)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Without random bytes no hash is made, and the empty result makes SetProgramPassword fail.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        return QString();
    const QByteArray hash = pbkdf2(plain.toUtf8(), salt, kHashIterations, kHashBytes);
    if (hash.isEmpty())
        return QString();
    return kHashScheme + u'$' + QString::number(kHashIterations) + u'$' +
           QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(hash.toBase64());
}

bool TQVProg::VerifyPassword(const QString &stored, const QString &typed, bool *legacy)
{
    if (legacy)
        *legacy = false;
    // An empty entry never matches; both password checks treat an empty entry as no password
    // before they get here.
    if (stored.isEmpty())
        return false;
    // An entry without the scheme prefix is an old clear-text password; it is compared as UTF-8
    // bytes and flagged through legacy.
    if (!stored.startsWith(kHashScheme + u'$')) {
        if (legacy)
            *legacy = true;
        return constantTimeEqual(stored.toUtf8(), typed.toUtf8());
    }
    const QStringList parts = stored.split(u'$');
    // Exactly four parts are needed, so a "$" inside any part makes the entry invalid.
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Counts outside 1000 to 10000000 reject the entry.
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64 in either part, an empty salt, or a hash outside 16 to 64 bytes rejects the
    // entry.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() < 16 || hash.decoded.size() > 64)
        return false;
    // The key is derived to the stored hash's length, so entries of other lengths within the
    // bounds still verify.
    const QByteArray computed = pbkdf2(typed.toUtf8(), salt.decoded, iterations, int(hash.decoded.size()));
    return !computed.isEmpty() && constantTimeEqual(computed, hash.decoded);
}

QString TQVProg::QVGetKennwort(const QString &title, const QString &text)
{
    return Prompts().Password(title, text);
}

bool TQVProg::CheckPWAdmin()
{
    if (PWAdmin.isEmpty())
        return true;
    // Once a password has been verified, no prompt is shown while PWAdmin still equals that entry;
    // SetPWAdmin with a new value brings the prompt back.
    if (!m_pwAdminVerified.isEmpty() && m_pwAdminVerified == PWAdmin)
        return true;
    // The typed text stays in PWAdminTMP.
    PWAdminTMP = QVGetKennwort(QStringLiteral("Administratorkennwort"));
    if (VerifyPassword(PWAdmin, PWAdminTMP)) {
        m_pwAdminVerified = PWAdmin;
        return true;
    }
    // A wrong password also drops any earlier verification, so the next call asks again.
    m_pwAdminVerified.clear();
    ShowProgramMessage(510);
    return false;
}

void TQVProg::SetPWAdmin(const QString &stored)
{
    PWAdmin = stored;
}

void TQVProg::LoadPWProg()
{
    // The user settings are read first; a portable install lets its ini override them, but only
    // when the key exists there.
    PWProg = UserSettings()->value(kGroupProgramm + u'/' + kKeyPWProg).toString();
    if (PPortableVersion) {
        const TIniFile ini(m_progIniFile);
        if (ini.ValueExists(kGroupProgramm, kKeyPWProg))
            PWProg = ini.ReadString(kGroupProgramm, kKeyPWProg);
    }
}

bool TQVProg::SetProgramPassword(const QString &plain)
{
    // An empty password stores an empty entry, which CheckPWProg treats as no password.
    const QString stored = plain.isEmpty() ? QString() : HashPassword(plain);
    if (!plain.isEmpty() && stored.isEmpty())
        return false;
    bool ok = true;
    if (PPortableVersion) {
        TIniFile ini(m_progIniFile);
        ok = ini.WriteString(kGroupProgramm, kKeyPWProg, stored);
    } else {
        TQVSettingsFile s(UserSettings()->fileName());
        s.setValue(kGroupProgramm + u'/' + kKeyPWProg, stored);
        ok = s.commit();
    }
    // PWProg changes only after the write succeeded, so memory and storage stay in step.
    if (ok)
        PWProg = stored;
    return ok;
}

bool TQVProg::CheckPWProg()
{
    LoadPWProg();
    if (PWProg.isEmpty())
        return true;
    const QString typed = QVGetKennwort(QStringLiteral("Programmkennwort"));
    bool legacy = false;
    // If rewriting the clear-text entry fails, the password is still accepted, and the entry is
    // rewritten again at the next successful check.
    if (VerifyPassword(PWProg, typed, &legacy)) {
        if (legacy) // an old clear-text entry: keep only its hash from now on
            SetProgramPassword(typed);
        return true;
    }
    QString text = ProgramPasswordRefusedText();
    // The refusal text uses CR line breaks, which are turned into LF for the box.
    text.replace(u'\r', u'\n');
    Prompts().Box(text, TQVBoxIcon::None, PName);
    return false;
}

QString TQVProg::GetDBPassword()
{
    return Prompts().DBPassword(FDataBase);
}

void TQVProg::ShowWaitInfo(const QString &text)
{
    Prompts().WaitShow(text);
}

void TQVProg::HideWaitInfo()
{
    Prompts().WaitHide();
}

void TQVProg::WaitInfoSetText(const QString &text)
{
    Prompts().WaitText(text);
}

bool TQVProg::RestartAfterUpdate(const QStringList &arguments)
{
    // The overload that takes isAdmin lets the decision be made without asking the system.
    return RestartAfterUpdate(arguments, QVIsAdmin());
}

bool TQVProg::RestartAfterUpdate(const QStringList &arguments, bool isAdmin)
{
    if (!IsUpdateRestart(arguments, isAdmin))
        return false;
    // The message appears only when the process is an administrator and the first argument asks
    // for it.
    Prompts().Message(QStringLiteral("Update ausgeführt"), UpdateDoneText(PVersion),
                    QStringLiteral("I"));
    return true;
}

QString ProgramPasswordRefusedText()
{
    return QStringLiteral(
        "Sie haben ein ungültiges Kennwort eingegeben\rund dürfen das Programm nicht verwenden.");
}

bool IsUpdateRestart(const QStringList &arguments, bool isAdmin)
{
    if (!isAdmin)
        return false;
    // Argument 0 is the program, and argument 1 must contain "UPDATE" in capitals: ["kornalis",
    // "/UPDATE"] from an administrator gives true, while "/update" gives false.
    return arguments.size() > 1 && arguments.at(1).contains(QLatin1String("UPDATE"), Qt::CaseSensitive);
}

QString UpdateDoneText(const QString &version)
{
    // The version is HTML-escaped because the message is rich text.
    return QStringLiteral("<b>Programmversion ") + version.toHtmlEscaped() +
           QStringLiteral(" wurde installiert.</b><br><br>") +
           QStringLiteral("Klicken Sie auf OK, um den Vorgang abzuschließen ") +
           QStringLiteral(
               "und starten Sie dann das Programm unter Ihrem gewohnten Windows-Benutzerkonto neu.");
}

TQVWindowPlacement ClampWindowPlacement(const QRect &geometry, bool minimized, const QRect &screen)
{
    TQVWindowPlacement p{geometry, false};
    QRect &g = p.geometry;
    // A left or top edge outside the screen moves to the screen's edge, and the size is kept.
    if (g.left() < screen.left() || g.left() > screen.right())
        g.moveLeft(screen.left());
    if (g.top() < screen.top() || g.top() > screen.bottom())
        g.moveTop(screen.top());
    // A minimized window, one under 50 pixels in either direction, or one wider than the screen
    // fills the screen and is marked maximized; a 40 by 300 window, for example, gives the full
    // screen.
    if (g.width() < 50 || g.height() < 50 || g.width() > screen.width() || minimized) {
        g = screen;
        p.maximized = true;
    }
    return p;
}
