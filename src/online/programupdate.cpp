/*
 * Reads and checks the signed update control file, maps the placeholders of its targets to real
 * folders, and applies a staged update. ReadUpdateControl turns a verified signed text into a
 * TQVUpdateControl. ApplyStagedUpdate rereads the job and the staged control file and runs that
 * file through ReadUpdateControl again. It then resolves every target with ResolveUpdateTarget and
 * checks the hash and length of every staged file, and only after that writes the copies and
 * commits them together. StagedControlFile, StagedUpdateFile and the job file shared by
 * WriteUpdateJob and ReadUpdateJob fix the layout of the staging folder.
 */
#include "online/programupdate.h"

#include "base/filewriter.h"
#include "base/qvfile.h"
#include "base/settingsfile.h"
#include "online/signedtext.h"
#include "online/signing.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QUrl>

#include <memory>
#include <vector>


namespace {

const QString kJobGroup = QStringLiteral("Auftrag");

// A folder without its trailing slash; the root keeps it.
QString folderText(const QString &dir)
{
    QString d = QDir::cleanPath(dir);
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    return d;
}

QString replaceFirst(const QString &text, const QString &placeholder, const QString &by)
{
    // Only the first match, found without regard to case, is replaced: "{app}/a/{APP}" with "/opt"
    // gives "/opt/a/{APP}".
    const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, placeholder.size(), by);
    return out;
}

bool inside(const QString &path, const QString &root)
{
    // An empty root, such as a missing forms folder, contains nothing.
    if (root.isEmpty())
        return false;
    const QString r = folderText(root);
    // With the root "/", every path other than "/" itself lies inside.
    if (r == u"/")
        return path.size() > 1;
    // The folder itself does not count as inside. With root "/opt/kx", "/opt/kx/a" passes, but
    // "/opt/kx" and "/opt/kxa" do not.
    return path.startsWith(r + u'/') && path.size() > r.size() + 1;
}

TQVControlRead malformed(const QString &detail)
{
    TQVControlRead r;
    r.status = TQVControlStatus::Malformed;
    r.detail = detail;
    return r;
}

TQVApplyResult failure(const QString &error)
{
    TQVApplyResult r;
    r.error = error;
    return r;
}

} // namespace

bool IsVersionText(const QString &version)
{
    const QStringList parts = version.trimmed().split(u'.');
    // An empty text splits into one empty part, which fails in the loop below. More than four
    // dotted parts is refused here.
    if (parts.isEmpty() || parts.size() > 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        p.toUInt(&ok);
        // An empty part, as in "1..2", fails here, and so does a part that toUInt accepts but that
        // does not start with a digit.
        if (!ok || p.isEmpty() || !p.at(0).isDigit())
            return false;
    }
    return true;
}

int CompareVersions(const QString &a, const QString &b)
{
    const bool va = IsVersionText(a);
    const bool vb = IsVersionText(b);
    // When either side is not a version text, the difference of the flags orders them: valid "1.0"
    // against "x" gives 1, and "x" against "x" gives 0.
    if (!va || !vb)
        return int(va) - int(vb);
    const QStringList pa = a.trimmed().split(u'.');
    const QStringList pb = b.trimmed().split(u'.');
    for (int i = 0; i < 4; ++i) {
        const uint x = i < pa.size() ? pa.at(i).toUInt() : 0;
        const uint y = i < pb.size() ? pb.at(i).toUInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsSafeUpdateSource(const QString &source)
{
    // Sources are relative paths below the update folder on the server, and a leading slash would
    // leave that folder.
    if (source.isEmpty() || source.startsWith(u'/'))
        return false;
    for (const QChar c : source) {
        // Control characters, the characters that start a query, fragment or percent escape, and
        // backslashes are refused, so a source cannot change the address it is joined into.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'?' || c == u'#' || c == u'%' || c == u'\\')
            return false;
    }
    for (const QString &p : source.split(u'/')) {
        // Empty segments reject "a//b" and a trailing slash; "." and ".." would climb out of the
        // update folder.
        if (p.isEmpty() || p == u"." || p == u"..")
            return false;
    }
    return true;
}

TQVControlRead ReadUpdateControl(const QByteArray &bytes, const QByteArray &publicKey, const QString &productCode)
{
    const TQVSignedText text = TQVSignedText::Read(bytes, publicKey);
    // A NoKey result is reported as BadSignature, and only a Valid text goes on to the content
    // checks.
    switch (text.status()) {
    case TQVSignedStatus::Valid:
        break;
    case TQVSignedStatus::NoSignature: {
        TQVControlRead r;
        r.status = TQVControlStatus::NoSignature;
        return r;
    }
    case TQVSignedStatus::BadSignature:
    case TQVSignedStatus::NoKey: {
        TQVControlRead r;
        r.status = TQVControlStatus::BadSignature;
        return r;
    }
    case TQVSignedStatus::Malformed:
        return malformed(QStringLiteral("Die Updatedatei ist nicht lesbar."));
    }
    if (text.value(QStringLiteral("kind")) != u"update")
        return malformed(QStringLiteral("Die Datei ist keine Updatedatei."));
    if (text.value(QStringLiteral("product")) != productCode) {
        TQVControlRead r;
        r.status = TQVControlStatus::WrongProduct;
        r.detail = text.value(QStringLiteral("product"));
        return r;
    }
    // r stays Malformed by default. Its status becomes Valid only after every file line has
    // passed.
    TQVControlRead r;
    r.control.version = text.value(QStringLiteral("version")).trimmed();
    if (!IsVersionText(r.control.version))
        return malformed(QStringLiteral("Die Updatedatei nennt keine gültige Version."));
    r.control.info = text.values(QStringLiteral("info"));
    QSet<QString> targets;
    for (const QString &line : text.values(QStringLiteral("file"))) {
        // Each file line must split into exactly five tab-separated fields: hash, length, "x" or
        // "-", source and target.
        const QStringList f = line.split(u'\t');
        TQVUpdateFile file;
        bool sizeOk = false;
        if (f.size() == 5) {
            file.sha256 = QByteArray::fromHex(f.at(0).toLatin1());
            file.size = f.at(1).toLongLong(&sizeOk);
            file.executable = f.at(2) == u"x";
            file.source = f.at(3);
            file.target = f.at(4);
        }
        // fromHex skips characters that are not hex digits, so both the 64-character text and the
        // 32-byte result are checked.
        if (f.size() != 5 || file.sha256.size() != 32 || f.at(0).size() != 64 || !sizeOk || file.size < 0 ||
            (f.at(2) != u"x" && f.at(2) != u"-") || !IsSafeUpdateSource(file.source) || file.target.isEmpty())
            return malformed(QStringLiteral("Ungültige Dateiangabe: ") + line);
        // Targets are compared lowercased, so "{APP}/A" after "{app}/a" counts as a duplicate and
        // is refused.
        if (targets.contains(file.target.toLower()))
            return malformed(QStringLiteral("Doppeltes Ziel: ") + file.target);
        targets.insert(file.target.toLower());
        r.control.files.append(file);
    }
    r.status = TQVControlStatus::Valid;
    return r;
}

QString WebUpdateConvertPrefix(const QString &path, const TQVUpdateFolders &folders)
{
    // The program folder and its parent lose their trailing slash, while DATADIR and TEMPLATEDIR
    // gain one. Targets are therefore written as "{APP}/x" but as "{DATADIR}x".
    const QString app = folderText(folders.appDir);
    const QString parent = folderText(ParentDir(IncludeSlash(app)));
    QString out = path;
    out = replaceFirst(out, QStringLiteral("{APP}"), app);
    out = replaceFirst(out, QStringLiteral("{APPDIR}"), app);
    out = replaceFirst(out, QStringLiteral("{PARENTAPPDIR}"), parent);
    out = replaceFirst(out, QStringLiteral("{DATADIR}"), IncludeSlash(folders.dataDir));
    out = replaceFirst(out, QStringLiteral("{TEMPLATEDIR}"), IncludeSlash(folders.templateDir));
    out = replaceFirst(out, QStringLiteral("{FORMULARDIR}"), folders.templateDir);
    return out;
}

QString ResolveUpdateTarget(const QString &target, const TQVUpdateFolders &folders)
{
    // Placeholders are replaced first, so every check below sees the final path.
    QString path = WebUpdateConvertPrefix(target, folders);
    path.replace(u'\\', u'/');
    // Only absolute paths pass. A trailing slash would name a folder, not a file.
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return {};
    for (const QString &p : path.split(u'/')) {
        // These segments are checked before cleanPath, which would otherwise fold them away.
        if (p == u".." || p == u".")
            return {};
        for (const QChar c : p) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return {};
        }
    }
    // cleanPath collapses double slashes, so "/opt//kx/a" is compared as "/opt/kx/a".
    path = QDir::cleanPath(path);
    const QString app = folderText(folders.appDir);
    const QStringList roots = {app, folderText(ParentDir(IncludeSlash(app))), folders.dataDir, folders.templateDir};
    for (const QString &root : roots) {
        // Without a program folder no target resolves at all. An empty data or forms folder
        // contains nothing through inside.
        if (!folders.appDir.isEmpty() && inside(path, root))
            return path;
    }
    return {};
}

QString StagedControlFile(const QString &staging)
{
    return IncludeSlash(staging) + QStringLiteral("KOXA_update.inf");
}

QString StagedUpdateFile(const QString &staging, int index)
{
    // Staged files are named by their position in the control file's list of files: the third file
    // line is "dateien/2".
    return IncludeSlash(staging) + QStringLiteral("dateien/") + QString::number(index);
}

bool WriteUpdateJob(const QString &staging, const TQVUpdateJob &job)
{
    TQVSettingsFile s(IncludeSlash(staging) + QStringLiteral("auftrag.ini"));
    // The group "Auftrag" is the one ReadUpdateJob reads back.
    s.beginGroup(kJobGroup);
    s.setValue(QStringLiteral("Datenordner"), job.dataDir);
    s.setValue(QStringLiteral("Formularordner"), job.templateDir);
    s.setValue(QStringLiteral("Programm"), job.productName);
    s.setValue(QStringLiteral("AlteVersion"), job.oldVersion);
    s.endGroup();
    return s.commit();
}

bool ReadUpdateJob(const QString &staging, TQVUpdateJob *job)
{
    const QString file = IncludeSlash(staging) + QStringLiteral("auftrag.ini");
    // A missing job file is a failure, not an empty job.
    if (!QFileInfo(file).isFile())
        return false;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(kJobGroup);
    job->dataDir = s.value(QStringLiteral("Datenordner")).toString();
    job->templateDir = s.value(QStringLiteral("Formularordner")).toString();
    job->productName = s.value(QStringLiteral("Programm")).toString();
    job->oldVersion = s.value(QStringLiteral("AlteVersion")).toString();
    // A job whose old version is not a version text is refused, because ApplyStagedUpdate compares
    // the update against it.
    return s.status() == QSettings::NoError && IsVersionText(job->oldVersion);
}

QString UpdaterProgramName()
{
    return QStringLiteral("kornalis-update");
}

QString PostUpdatePath()
{
    return QStringLiteral("/download_update.php");
}

QByteArray PostUpdateForm(const TQVUpdateJob &job)
{
    // Both values are percent-encoded, so a program name "K X" is sent as "PG=K%20X".
    return QByteArrayLiteral("PG=") + QUrl::toPercentEncoding(job.productName) + QByteArrayLiteral("&PV=") +
           QUrl::toPercentEncoding(job.oldVersion);
}

TQVApplyResult ApplyStagedUpdate(const QString &staging, const QString &appDir, const QByteArray &publicKey,
                                 const QString &productCode)
{
    TQVUpdateJob job;
    if (!ReadUpdateJob(staging, &job))
        return failure(QStringLiteral("Der Updateauftrag fehlt oder ist nicht lesbar."));
    QFile controlFile(StagedControlFile(staging));
    // The size limit is the one TQVSignedText::Read applies, and it is checked before the whole
    // file is read.
    if (!controlFile.open(QIODevice::ReadOnly) || controlFile.size() > TQVSignedText::MaxSize)
        return failure(QStringLiteral("Die Updatedatei fehlt."));
    // The signature, product and file lines are checked again here, on the copy in the staging
    // folder.
    const TQVControlRead read = ReadUpdateControl(controlFile.readAll(), publicKey, productCode);
    if (read.status != TQVControlStatus::Valid)
        return failure(QStringLiteral("Die Updatedatei ist nicht gültig signiert."));
    const TQVUpdateControl &control = read.control;
    if (CompareVersions(control.version, job.oldVersion) <= 0)
        return failure(QStringLiteral("Das Update ist nicht neuer als die installierte Version."));

    const TQVUpdateFolders folders{appDir, job.dataDir, job.templateDir};
    struct Item
    {
        QString staged, target;
        bool executable;
    };
    QList<Item> items;
    // Every target and every staged file is checked in this loop before anything is written, so
    // one bad entry stops the update before any writer is opened.
    for (int i = 0; i < control.files.size(); ++i) {
        const TQVUpdateFile &f = control.files.at(i);
        const QString target = ResolveUpdateTarget(f.target, folders);
        if (target.isEmpty())
            return failure(QStringLiteral("Unzulässiges Ziel: ") + f.target);
        const QString staged = StagedUpdateFile(staging, i);
        qint64 size = -1;
        // Sha256OfFile returns an empty array when reading fails, and that never equals a 32-byte
        // hash.
        if (Sha256OfFile(staged, &size) != f.sha256 || size != f.size)
            return failure(QStringLiteral("Die Datei %1 ist beschädigt.").arg(f.source));
        items.append({staged, target, f.executable});
    }

    // copies next to the targets (each then takes its target's place in one rename), put in
    // place together once every one is on the disk
    std::vector<std::unique_ptr<TQVFileWriter>> copies;
    QList<TQVFileWriter *> writers;
    for (const Item &it : std::as_const(items)) {
        const QFileInfo old(it.target);
        auto w = std::make_unique<TQVFileWriter>(it.target);
        w->setCreateFolder(true);
        QFile in(it.staged);
        bool ok = in.open(QIODevice::ReadOnly) && w->open(QIODevice::WriteOnly);
        while (ok && !in.atEnd()) {
            // The file is copied in 1 MiB pieces. An empty piece before the end, or a short write,
            // counts as a failure.
            const QByteArray chunk = in.read(1 << 20);
            ok = !chunk.isEmpty() && w->write(chunk) == chunk.size();
        }
        // A new file gets read-write for the owner and read for group and others. An existing
        // target that is not a symbolic link keeps its permissions.
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (old.exists() && !old.isSymLink())
            mode = old.permissions();
        // The executable flag only adds execute bits; it never removes existing ones.
        if (it.executable)
            mode |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // Permissions are set on the writer's temporary file, so they are already in place when
        // that file takes the target's place.
        if (!ok || !QFile::setPermissions(w->tempFileName(), mode))
            return failure(w->failed() ? w->errorText()
                                       : QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                                             .arg(QDir::toNativeSeparators(it.target)));
        // copies owns the writers, and writers holds the same objects as plain pointers for
        // CommitTogether.
        writers.append(w.get());
        copies.push_back(std::move(w));
    }
    QString error;
    // CommitTogether runs only after every copy has been written and has its permissions.
    if (!TQVFileWriter::CommitTogether(writers, &error))
        return failure(error);
    TQVApplyResult r;
    r.ok = true;
    r.version = control.version;
    // files counts the entries of the control file that were put in place.
    r.files = int(items.size());
    return r;
}
