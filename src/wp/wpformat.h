#pragma once
// Loading and saving documents of the word-processor layer.
//
// Our own format (".tbv" templates, ".tbt" documents): versioned UTF-8 XML, described in
// docs/DOCUMENT_FORMAT.md. Besides it: RTF (our subset, wprtf.h), HTML (our subset, through
// Qt's rich text) and plain text (Windows-1252 with CR LF when saved; read as UTF-8 when the
// bytes are valid UTF-8, else as Windows-1252). Files of other word processors (the old binary
// formats, office files) are refused with a German message; nothing crashes.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kxwp {

class Document;

enum class FileFormat
{
    Auto,   // loading: detected from the content; saving: chosen by the file name's extension
    Native, // our XML format
    Html,
    Text,
    Rtf,
};

// What the first bytes of a file are.
enum class Detected
{
    Native,
    Html,
    Text,
    Rtf,        // "{\rtf"
    OldNative,  // the old word processor's own format
    OfficeFile, // a binary or zipped office document (.doc, .docx, .odt)
    Binary,     // anything else that is not text
    ForeignXml, // XML of another kind
};
Detected DetectFormat(const QByteArray &bytes, const QString &fileName = QString());

// The largest file that is read (32 MiB).
inline constexpr qint64 MaxDocumentFileSize = 32LL * 1024 * 1024;

// Loads the bytes into the document (cleared first). False with a German reason in *error
// when the bytes cannot be read as that format; the document is empty then.
// fileName only names the file in messages and helps the detection of HTML.
bool LoadDocument(Document &doc, const QByteArray &bytes, const QString &fileName, FileFormat format,
                  QString *error);
// Loads a file; the document's fileName becomes the path.
bool LoadDocumentFile(Document &doc, const QString &path, FileFormat format, QString *error);

QByteArray SaveNative(const Document &doc);
// The document's texts with the fields' contents and the objects' texts, without markers.
QByteArray SaveHtml(const Document &doc);
QByteArray SaveText(const Document &doc); // Windows-1252, CR LF
// The format a file name stands for when saving (extension without regard to case): ".rtf"
// RTF, ".htm"/".html" HTML, ".txt" text, anything else our format.
FileFormat FormatForFileName(const QString &path);
// Saves into the file (written completely or not at all). False with the German reason.
bool SaveDocumentFile(const Document &doc, const QString &path, FileFormat format, QString *error);

// The plain text of the body (fields' contents, objects' texts, "\n" between paragraphs).
QString DocumentPlainText(const Document &doc);

} // namespace kxwp
