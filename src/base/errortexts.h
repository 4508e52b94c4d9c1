#pragma once
// The German cause of a failure that the operating system or a library reports. Every
// message the user reads names its cause in German; the library's own text (often English)
// may follow only as a marked detail ("Meldung des Systems: ..."), never stand as the
// message. The engine's errors have their texts in firebird/fberror.h, the network's in
// online/networkerrors.h; this file holds the system's errors (errno, Qt's file devices), those
// of the XML reader and of the archive and Excel libraries.

#include <QtCore/QString>

class QFileDevice;
class QXmlStreamReader;

// The system error (errno) whose text `text` is (strerror's, or Qt's translated one); 0 when
// the text is none of them.
int SystemErrorOfText(const QString &text);

// The German cause of a system error for the file or folder `path` (may be empty).
QString SystemErrorCause(int systemError, const QString &path = QString());

// "Meldung des Systems: <text>": the marked detail line; empty for an empty text.
QString SystemDetail(const QString &text);

// Whether a file device failed because its disk is full: the system said so, or a write failed
// without a known reason on a disk with no free space left.
bool IsDiskFullFailure(const QFileDevice &file);

// Why a file device failed: the German cause for its file, then the system's own text as
// marked detail in parentheses when it adds anything. A write that failed without a known
// reason on a disk without free space is a full disk.
QString FileFailureText(const QFileDevice &file);

// The German cause of a libzip error (ZIP_ER_...); `fallback` for a code without a cause of its
// own (empty: a general one).
QString ZipErrorCause(int zipError, const QString &fallback = QString());
// ZipErrorCause with libzip's own text as marked detail ("Meldung des Archivs: ...").
QString ZipFailureText(int zipError, const QString &libraryText);

// What is wrong with an XML document in German ("Die Datei endet mitten im Inhalt ...") with
// line and column; a custom error raised by our own reader keeps its (German) text.
QString XmlErrorCause(const QXmlStreamReader &xml);
// XmlErrorCause with the reader's own text as marked detail.
QString XmlFailureText(const QXmlStreamReader &xml);

// The German cause of a libxlsxwriter error (lxw_error). For a failed file operation of the
// library (creating, writing or closing the file) the system error `systemError` (errno right
// after the failing call; 0 when unknown) names the cause more exactly, for the file `path`.
QString XlsxErrorCause(int lxwError, int systemError = 0, const QString &path = QString());
// XlsxErrorCause with the library's own text as marked detail ("Meldung der Excel-Bibliothek:
// ..."); a full disk is DiskFullText alone, as for every other file.
QString XlsxFailureText(int lxwError, int systemError = 0, const QString &path = QString());
