/*
 * Turns failures reported by the operating system, Qt's file devices, QXmlStreamReader, libzip and
 * libxlsxwriter into German cause texts, optionally followed by the library's own text as a marked
 * detail in parentheses. For file devices the error string Qt hands back is mapped back to an
 * errno through SystemErrorOfText; when no code matches, a free-space probe of the file's volume
 * may still classify it as a full disk. SystemErrorCause is the one errno-to-German table, shared
 * by the file device path and the Excel path. The only state is the constant kKnown table; every
 * function is a pure mapping apart from the disk and file-system queries.
 */
#include "base/errortexts.h"

#include <xlsxwriter.h>
#include <zip.h>

#include "base/diskfull.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileDevice>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QXmlStreamReader>

#include <cerrno>
#include <cstring>

namespace {

// The system errors a file operation meets, each with the text Qt translates itself (empty:
// Qt hands on strerror's text).
struct KnownError
{
    // The errno value that SystemErrorOfText returns and SystemErrorCause switches on.
    int code;
    // The English source text handed to QCoreApplication::translate under the context "QIODevice",
    // and also compared untranslated; null entries are recognised only by strerror's text.
    const char *qtText;
};
// SystemErrorOfText returns the first entry whose text matches, so the order decides if two codes
// ever yield the same text.
const KnownError kKnown[] = {
    {ENOSPC, "No space left on device"},
    {EDQUOT, nullptr},
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, nullptr},
    {EROFS, nullptr},
    {EISDIR, "file to open is a directory"},
    {ENOTDIR, nullptr},
    {EEXIST, nullptr},
    {EBUSY, nullptr},
    {ETXTBSY, nullptr},
    {EIO, nullptr},
    {ENAMETOOLONG, nullptr},
    {EMFILE, "Too many open files"},
    {ENFILE, nullptr},
    {ENOMEM, nullptr},
    {EFBIG, nullptr},
    {ELOOP, nullptr},
    {EINVAL, nullptr},
};

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The file's folder, or the path itself for a folder.
QString folderOf(const QString &path)
{
    // isDir is false for a path that does not exist, so a missing path yields its parent:
    // "/home/a/x.txt" gives "/home/a", an existing folder "/home/a" gives "/home/a" itself.
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

} // namespace

// Compares case-insensitively against three texts per code: strerror's text in the local encoding,
// Qt's English source and its translation. For example, "permission denied" gives EACCES.
int SystemErrorOfText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    for (const KnownError &k : kKnown) {
        // strerror is asked anew on each call, so its text follows the current locale.
        if (t.compare(QString::fromLocal8Bit(std::strerror(k.code)), Qt::CaseInsensitive) == 0)
            return k.code;
        if (k.qtText && (t.compare(QLatin1String(k.qtText), Qt::CaseInsensitive) == 0 ||
                         t.compare(QCoreApplication::translate("QIODevice", k.qtText), Qt::CaseInsensitive) == 0))
            return k.code;
    }
    // 0 means unknown; callers then use their own general wording.
    return 0;
}

QString SystemErrorCause(int e, const QString &path)
{
    // p carries its own leading blank, so templates such as "Die Datei%1 ist nicht vorhanden."
    // read correctly with or without a path: "/tmp/a" gives "Die Datei „/tmp/a“ ist nicht
    // vorhanden.", an empty path gives "Die Datei ist nicht vorhanden."
    const QString p = path.isEmpty() ? QString() : QStringLiteral(" „%1“").arg(shownPath(path));
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        // With a path the text comes from DiskFullText, so a full disk reads the same here as
        // elsewhere in the program.
        return path.isEmpty() ? QStringLiteral("Der Datenträger ist voll: Es ist kein Speicherplatz mehr frei.")
                              : DiskFullText(path);
    case ENOENT: {
        // A missing folder is named instead of the file: for "/x/y/z.txt" with "/x/y" absent the
        // text is "Der Ordner „/x/y“ ist nicht vorhanden." The isEmpty test comes first, so an
        // empty path never reaches QFileInfo.
        if (!path.isEmpty() && !QFileInfo::exists(QFileInfo(path).absolutePath()))
            return QStringLiteral("Der Ordner „%1“ ist nicht vorhanden.")
                .arg(shownPath(QFileInfo(path).absolutePath()));
        return QStringLiteral("Die Datei%1 ist nicht vorhanden.").arg(p);
    }
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung für%1.")
            .arg(path.isEmpty() ? QStringLiteral(" diese Datei") : p);
    case EROFS:
        // Names the folder rather than the file, through folderOf, so a folder path names that
        // folder itself.
        return QStringLiteral("Der Datenträger ist schreibgeschützt: Im Ordner „%1“ kann nichts geändert werden.")
            .arg(shownPath(folderOf(path)));
    case EISDIR:
        return QStringLiteral("Unter dem Namen%1 gibt es einen Ordner.").arg(p);
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades%1 ist kein Ordner.").arg(p);
    case EEXIST:
        return QStringLiteral("Die Datei%1 ist bereits vorhanden.").arg(p);
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei%1 wird gerade von einem anderen Programm benutzt.").arg(p);
    case EIO:
        return QStringLiteral("Der Datenträger meldet einen Lese- oder Schreibfehler%1. Er ist vielleicht "
                              "beschädigt oder wurde getrennt.")
            .arg(path.isEmpty() ? QString() : QStringLiteral(" bei") + p);
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname%1 ist zu lang.").arg(p);
    case EMFILE:
    case ENFILE:
        // Carries no path, since the limit is on the process or the system and not on the file.
        return QStringLiteral("Es sind zu viele Dateien gleichzeitig geöffnet. Bitte schließen Sie andere Programme "
                              "und versuchen Sie es noch einmal.");
    case ENOMEM:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case EFBIG:
        return QStringLiteral("Die Datei%1 wird zu groß für den Datenträger.").arg(p);
    case ELOOP:
        return QStringLiteral("Der Pfad%1 verweist im Kreis auf sich selbst.").arg(p);
    default:
        break;
    }
    // Reached for 0 and for every code outside the switch.
    return path.isEmpty() ? QStringLiteral("Die Datei kann nicht gelesen oder geschrieben werden.")
                          : QStringLiteral("Die Datei%1 kann nicht gelesen oder geschrieben werden.").arg(p);
}

QString SystemDetail(const QString &text)
{
    // simplified() collapses line breaks and runs of blanks, so a multi-line library text becomes
    // one line inside the parentheses.
    const QString t = text.simplified();
    return t.isEmpty() ? QString() : QStringLiteral("Meldung des Systems: ") + t;
}

// Checks in order: a recognised full-disk code or text; then, only for a device opened for
// writing, with a file name and with no recognised code, whether less than 64 KiB is free on the
// file's volume. Example: "Unknown error" on a file opened ReadWrite with 10 KiB free gives true.
bool IsDiskFullFailure(const QFileDevice &file)
{
    const QString text = file.errorString();
    const int code = SystemErrorOfText(text);
    if (IsDiskFullError(code) || IsDiskFullText(text))
        return true;
    // A recognised code that is not a full disk is its own reason, so the space probe is skipped;
    // ReadWrite contains the WriteOnly bit and passes.
    if (code != 0 || !(file.openMode() & QIODevice::WriteOnly) || file.fileName().isEmpty())
        return false;
    // a buffered write that failed often carries no reason at all ("Unknown error"): on a disk
    // without free space that is the reason
    const QStorageInfo disk(folderOf(file.fileName()));
    // An invalid QStorageInfo (a folder that cannot be resolved) counts as not full.
    return disk.isValid() && disk.bytesAvailable() < 64 * 1024;
}

QString FileFailureText(const QFileDevice &file)
{
    const QString text = file.errorString();
    const QString path = file.fileName();
    int code = SystemErrorOfText(text);
    // Runs the disk probe only when the text gave no code, so a known reason is never replaced by
    // ENOSPC.
    if (code == 0 && IsDiskFullFailure(file))
        code = ENOSPC;
    QString cause;
    // With a known code every branch uses SystemErrorCause; the kinds differ only in the fallback
    // wording used when the code is 0.
    switch (file.error()) {
    case QFileDevice::OpenError:
        cause = code ? SystemErrorCause(code, path)
                     : QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden.").arg(shownPath(path));
        break;
    case QFileDevice::ReadError:
        cause = code ? SystemErrorCause(code, path)
                     : QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(shownPath(path));
        break;
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
    case QFileDevice::RemoveError:
        cause = code ? SystemErrorCause(code, path)
                     : QStringLiteral("Die Datei „%1“ kann nicht ersetzt werden.").arg(shownPath(path));
        break;
    // Write errors and every other kind fall back to the write wording.
    default:
        cause = code ? SystemErrorCause(code, path)
                     : QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(shownPath(path));
        break;
    }
    const QString detail = SystemDetail(text);
    // Qt's text when it says no more than "unknown"
    if (detail.isEmpty() || text.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive))
        return cause;
    return cause + QStringLiteral(" (") + detail + u')';
}

// NoError gives an empty text and CustomError the reader's own text without a position; the
// built-in kinds get a German cause plus the position, e.g. "... (Zeile 12, Spalte 5)".
QString XmlErrorCause(const QXmlStreamReader &xml)
{
    QString cause;
    switch (xml.error()) {
    case QXmlStreamReader::NoError:
        return QString();
    case QXmlStreamReader::CustomError:
        return xml.errorString(); // our own reader's text
    case QXmlStreamReader::PrematureEndOfDocumentError:
        cause = QStringLiteral("Die Datei endet mitten im Inhalt: Sie ist unvollständig, vielleicht wurde das "
                               "Speichern abgebrochen oder die Übertragung unterbrochen.");
        break;
    case QXmlStreamReader::UnexpectedElementError:
        cause = QStringLiteral("Die Datei enthält an dieser Stelle einen Eintrag, den das Programm nicht kennt.");
        break;
    case QXmlStreamReader::NotWellFormedError:
        cause = QStringLiteral("Der Aufbau der Datei ist fehlerhaft: Sie ist beschädigt oder keine Datei dieses "
                               "Formats.");
        break;
    }
    return cause + QStringLiteral(" (Zeile %1, Spalte %2)").arg(xml.lineNumber()).arg(xml.columnNumber());
}

QString XmlFailureText(const QXmlStreamReader &xml)
{
    const QString cause = XmlErrorCause(xml);
    // For these two kinds the reader's own text is either empty or is already the cause, so
    // appending it would repeat it.
    if (xml.error() == QXmlStreamReader::CustomError || xml.error() == QXmlStreamReader::NoError)
        return cause;
    return cause + QStringLiteral(" (Meldung des XML-Lesers: ") + xml.errorString() + u')';
}

// Several libzip codes share one text where the user's remedy is the same; any code not listed
// gives `fallback`, or the general sentence when that is empty.
QString ZipErrorCause(int zipError, const QString &fallback)
{
    switch (zipError) {
    case ZIP_ER_CRC:
        return QStringLiteral("Die Prüfsumme eines Eintrags stimmt nicht: Das Archiv ist beschädigt.");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("Das Archiv ist mit einem Verfahren gepackt, das das Programm nicht kennt.");
    case ZIP_ER_MEMORY:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("Das Archiv kann nicht gelesen werden.");
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("Das Archiv ist mit einem Kennwort geschützt.");
    case ZIP_ER_NOENT:
        return QStringLiteral("Die Archivdatei ist nicht vorhanden.");
    case ZIP_ER_OPEN:
        return QStringLiteral("Die Archivdatei kann nicht geöffnet werden.");
    case ZIP_ER_NOZIP:
        return QStringLiteral("Die Datei ist kein ZIP-Archiv.");
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return QStringLiteral("Das Archiv ist beschädigt oder unvollständig.");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
        return QStringLiteral("Das Archiv kann nicht geschrieben werden.");
    case ZIP_ER_RDONLY:
        return QStringLiteral("Das Archiv kann nur gelesen werden.");
    default:
        break;
    }
    return fallback.isEmpty() ? QStringLiteral("Das Archiv kann nicht verarbeitet werden.") : fallback;
}

QString ZipFailureText(int zipError, const QString &libraryText)
{
    const QString t = libraryText.simplified();
    // Passes no fallback, so an unlisted code gets the general sentence, followed by libzip's text
    // when it is not blank.
    return ZipErrorCause(zipError) +
           (t.isEmpty() ? QString() : QStringLiteral(" (Meldung des Archivs: ") + t + QStringLiteral(")"));
}

// Two passes: for the library's file operations a known errno is handed to SystemErrorCause;
// otherwise, including those operations when systemError is 0, the second switch gives the
// library-specific wording. Example: LXW_ERROR_CREATING_XLSX_FILE with EACCES for "/a.xlsx" gives
// "Zugriff verweigert: Es fehlt die Berechtigung für „/a.xlsx“."
QString XlsxErrorCause(int lxwError, int systemError, const QString &path)
{
    switch (lxwError) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        // the library's file operations: the system knows why
        if (systemError != 0)
            return SystemErrorCause(systemError, path);
        break;
    default:
        break;
    }
    switch (lxwError) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("Die Excel-Datei kann nicht angelegt werden.");
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("Eine Zwischendatei der Arbeitsmappe kann nicht angelegt werden.");
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Eine Zwischendatei der Arbeitsmappe kann nicht gelesen werden.");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Die Excel-Datei kann nicht vollständig geschrieben werden.");
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_SHARED_STRING_INDEX_NOT_FOUND:
        return QStringLiteral("Beim Zusammenstellen der Excel-Datei ist ein interner Fehler aufgetreten.");
    case LXW_ERROR_FEATURE_NOT_SUPPORTED:
        return QStringLiteral("Die Excel-Datei kann diesen Inhalt nicht aufnehmen.");
    case LXW_ERROR_NULL_PARAMETER_IGNORED:
    case LXW_ERROR_PARAMETER_VALIDATION:
        return QStringLiteral("Ein Wert kann in der Excel-Datei nicht gespeichert werden.");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        return QStringLiteral("Der Name des Tabellenblatts ist länger als 31 Zeichen.");
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        return QStringLiteral("Der Name des Tabellenblatts enthält eines der Zeichen [ ] : * ? / \\.");
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        return QStringLiteral("Der Name des Tabellenblatts beginnt oder endet mit einem Apostroph.");
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("Ein Tabellenblatt dieses Namens gibt es in der Arbeitsmappe schon.");
    case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
    case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist für seine Stelle in der Excel-Datei zu lang.");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist länger als die 32.767 Zeichen, die eine Zelle fassen kann.");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral(
            "Die Zelle liegt außerhalb des Tabellenblatts: Es hat höchstens 1.048.576 Zeilen "
            "und 16.384 Spalten.");
    case LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Verweis ist für die Excel-Datei zu lang.");
    case LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED:
        return QStringLiteral("Das Tabellenblatt enthält mehr Verweise, als eine Excel-Datei fassen kann.");
    case LXW_ERROR_IMAGE_DIMENSIONS:
        return QStringLiteral("Die Größe eines Bildes kann nicht bestimmt werden.");
    default:
        break;
    }
    // Any lxw code that is not listed.
    return QStringLiteral("Die Excel-Datei kann nicht geschrieben werden.");
}

QString XlsxFailureText(int lxwError, int systemError, const QString &path)
{
    const QString cause = XlsxErrorCause(lxwError, systemError, path);
    // The equality holds only when the cause came through SystemErrorCause with a path, so a
    // library-specific text is never dropped here.
    if (IsDiskFullError(systemError) && cause == DiskFullText(path))
        return cause; // says all, as for every other file
    // lxw_strerror is asked only for codes strictly between LXW_NO_ERROR and LXW_MAX_ERRNO; any
    // other value adds no detail.
    const QString t = lxwError > LXW_NO_ERROR && lxwError < LXW_MAX_ERRNO
                          ? QString::fromLatin1(lxw_strerror(lxw_error(lxwError))).simplified()
                          : QString();
    return cause + (t.isEmpty() ? QString() : QStringLiteral(" (Meldung der Excel-Bibliothek: ") + t + u')');
}
