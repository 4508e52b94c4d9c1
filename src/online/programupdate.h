#pragma once
// The program update: its control file, the prefix conversion of its paths, and applying an
// update that the program downloaded and checked (the updater program does that after the
// program has ended).
//
// The control file "/updates/KOXA_update.inf" on the download server is a signed text
// (online/signedtext.h) with the values
//   kind=update
//   product=<the program's code, "QVSKOXA1">
//   version=<the new version, e.g. 1.25.0.0>
//   info=<a line for the user> (optional, may repeat)
//   file=<SHA-256 hex> TAB <length> TAB <"x" executable or "-"> TAB <source> TAB <target>
// source: a relative path below "/updates/" on the server; target: where the file goes, written
// with the placeholders of WebUpdateConvertPrefix ("{APP}/kornalis").
//
// The staging folder of a downloaded update holds the control file as it was downloaded
// ("KOXA_update.inf"), the job ("auftrag.ini") and the files ("dateien/0", "dateien/1", ...
// in the order of the control file).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TQVUpdateFile
{
    QByteArray sha256; // raw 32 bytes
    qint64 size = 0;
    bool executable = false;
    QString source;
    QString target;
};

struct TQVUpdateControl
{
    QString version;
    QStringList info;
    QList<TQVUpdateFile> files;
};

enum class TQVControlStatus
{
    Valid,
    NoSignature,
    BadSignature, // not signed with the key (also: no usable key)
    Malformed,    // signed, but not a control file this program can use (detail says why)
    WrongProduct, // a control file of another program
};

struct TQVControlRead
{
    TQVControlStatus status = TQVControlStatus::Malformed;
    TQVUpdateControl control;
    QString detail;
};

TQVControlRead ReadUpdateControl(const QByteArray &bytes, const QByteArray &publicKey, const QString &productCode);

// Compares dotted version numbers ("1.24.0.1"); missing parts count as 0. <0, 0 or >0; a
// version that is not made of numbers counts as lower than any other.
int CompareVersions(const QString &a, const QString &b);
bool IsVersionText(const QString &version);

// The folders the placeholders stand for.
struct TQVUpdateFolders
{
    QString appDir;      // the program folder
    QString dataDir;     // the data folder
    QString templateDir; // the forms folder of the open school (empty: none)
};

// Replaces in path, each only at its first occurrence and without regard to letter case, in
// this order: "{APP}" and "{APPDIR}" by the program folder, "{PARENTAPPDIR}" by its parent
// folder (both without a trailing slash, unless they are the root "/"), "{DATADIR}" by the data
// folder with a trailing slash, "{TEMPLATEDIR}" by the forms folder with a trailing slash and
// "{FORMULARDIR}" by the forms folder as it is.
QString WebUpdateConvertPrefix(const QString &path, const TQVUpdateFolders &folders);

// The absolute, cleaned path of a target, or empty when it does not lie below the program
// folder, its parent folder, the data folder or the forms folder (or climbs with "..").
QString ResolveUpdateTarget(const QString &target, const TQVUpdateFolders &folders);

// A source path of the control file that may be fetched: relative, no "..", nothing that would
// change the address ("?", "#", "%", "\").
bool IsSafeUpdateSource(const QString &source);

// --- the staging folder ---
struct TQVUpdateJob
{
    QString dataDir;
    QString templateDir;
    QString productName; // PG of the post-update request
    QString oldVersion;  // PV of the post-update request; the update must be newer
};

QString StagedControlFile(const QString &staging);
QString StagedUpdateFile(const QString &staging, int index);
bool WriteUpdateJob(const QString &staging, const TQVUpdateJob &job);
bool ReadUpdateJob(const QString &staging, TQVUpdateJob *job);

// The name of the updater program in the program folder.
QString UpdaterProgramName();

struct TQVApplyResult
{
    bool ok = false;
    QString error;
    QString version;
    int files = 0;
};

// Applies the staged update to the installation in appDir, all or nothing: the control file is
// checked again (signature, product, newer than the job's old version), every target resolved
// and every staged file checked against its length and hash; the files are then copied next to
// their targets and swapped in (base/fileswap.h). A failure leaves the installation as it was.
TQVApplyResult ApplyStagedUpdate(const QString &staging, const QString &appDir, const QByteArray &publicKey,
                                 const QString &productCode);

// The post-update request "download_update.php" on the download server and its form data
// "PG=<program name>&PV=<old version>".
QString PostUpdatePath();
QByteArray PostUpdateForm(const TQVUpdateJob &job);
