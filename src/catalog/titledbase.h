#pragma once
// Titles in dBase IV files: the reader of the title import (several naming schemes of other
// library and stock programs) and the export "LM_Titel.dbf" with its 22 fields, which the
// reader takes back.
//
// Both go through the dBase layer of base/dbase: every size read from a file is checked, a
// damaged file is refused as a whole. Texts of the export are written in code page 850 with
// the language-driver byte 0x10, the code page the import's default "OEM" reads.

#include "catalog/titleimport.h"

#include <QtCore/QDate>

namespace kx::db {
class FbTable;
}

class TQVTitleDbfReader : public ITitleImportReader
{
public:
    // convertOem: texts are read in the OEM code page 850 ("OEM"), otherwise in Windows-1252
    // ("ANSI").
    explicit TQVTitleDbfReader(bool convertOem = true) : m_oem(convertOem) {}

    QString fileFilter() const override;
    bool canRead(const QString &path) const override;
    // One staging row per record (deleted records are skipped): the columns by the naming
    // schemes, each field name the first one the file has; a record without a title gives a
    // row without one (unusable). Numbers below 1 and prices below 0,10 are set empty.
    bool read(const QString &path, QList<TQVTitleStagingRow> *rows, QStringList *messages,
              const TQVImportProgress &progress) override;

    // The dBase field names per title column, in order of preference.
    static QList<QPair<QString, QStringList>> FieldNames();

private:
    bool m_oem = true;
};

// The dBase import's fixed values: procurement "A", media type "Buch" (unless the file has
// one), no optional title, introduced today; counters 0 on new titles only (an updated title
// keeps the counts of its copies).
TQVTitleImportOptions TitleDbfImportOptions(const QDate &today = QDate::currentDate());

// The whole dBase import of one file: read it (refused as a whole when damaged), then write.
struct TQVTitleDbfImportResult
{
    bool refused = false;  // the file could not be read: nothing written, messages say why
    QStringList messages;
    TQVTitleImportResult import;
};

class TQVTitleDbfImport
{
public:
    static TQVTitleDbfImportResult Run(kx::db::FbConnection &db, const QString &path, bool convertOem,
                                       const TQVImportProgress &progress = {}, const QDate &today = QDate::currentDate());
    // "Datenimport ausgeführt": the four counters.
    static QString SummaryText(const TQVTitleImportResult &result);
    // The dialog's help text.
    static QString HelpText();
};

struct TQVTitleExportResult
{
    bool ok = false;
    bool stopped = false;
    int written = 0;
    int skipped = 0;   // records that could not be written
    int truncated = 0; // texts cut to their field
    QString error;
};

class TQVTitleDbfExport
{
public:
    // The 22 fields of "LM_Titel.dbf" in order.
    static QList<QPair<QString, QString>> Columns(); // dBase field, title column
    // Writes every row of the table object in its order and with its filter. The file is
    // replaced only when everything was written; a stop or a failure leaves an existing file
    // as it was.
    static TQVTitleExportResult Write(const QString &fileName, kx::db::FbTable &titles,
                                      const TQVImportProgress &progress = {});
    // The message after the export.
    static QString DoneText(const QString &fileName);
    // The command: asks for the file (starting in startFolder, which becomes the chosen
    // folder), writes it under the wait window (with "Abbrechen") and reports. True when the
    // file was written.
    static bool Export(kx::db::FbTable &titles, QString &startFolder);
};
