#pragma once
// The readers of the pupil import. Each turns a source into rows with the column names of the
// pupil staging table (pupilstaging.h) and hands them to the staging table; none of them shows
// anything (their messages go into the run, see base/importreader.h).
//
// Which reader reads a file goes by its extension, not by the source the user chose:
// ".qvsdat", ".ka7dat", ".kadat", ".qvspk", ".db", ".sqlite" the SQLite reader; ".xml" the XML
// reader (root "QVS-Schule" the program family's layout, root "danis" the DaNiS export);
// ".csv", ".txt" the CSV reader; ".dbf" the dBase reader. The DaNiS database is read by
// TQVDanisMySqlReader (danismysql.h).

#include "base/importreader.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// What the readers need to know of the open school and of the user's choices.
struct TQVPupilImportContext
{
    QString programName;  // "QVS Kornalis", named in a message
    QString schulformen;  // the school's school forms, comma-separated (defaults of new rows)
    QString schuljahr;    // the current school year "2021/2022" (DaNiS entries)
    // The code of a label of the selection list "PROFIL" (the label itself when none).
    std::function<QString(const QString &label)> profilCode;
    // dBase texts: true for the "OEM" code page (850), false for "ANSI" (1252).
    bool convertOem = true;
    // The password of an SQLite file: empty when it opens without one, "***Cancel***" when the
    // user cancelled the prompt.
    std::function<QString(const QString &fileName)> sqlitePassword;
};

// The Boolean columns of the staging table (the import defaults set them false).
QStringList PupilStagingBoolColumns();
// A new staging row with the import defaults: Booleans false, "M", "DE", the first school form.
TQVImportRow NewPupilImportRow(const TQVPupilImportContext &context);

class TQVPupilSQLiteReader : public IImportReader
{
public:
    explicit TQVPupilSQLiteReader(TQVPupilImportContext context) : m_ctx(std::move(context)) {}
    QString FormatName() const override { return QStringLiteral("SQLite-Datei"); }
    QStringList Patterns() const override;
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

private:
    TQVPupilImportContext m_ctx;
};

class TQVPupilXmlReader : public IImportReader
{
public:
    explicit TQVPupilXmlReader(TQVPupilImportContext context) : m_ctx(std::move(context)) {}
    QString FormatName() const override { return QStringLiteral("XML-Datendatei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.xml")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

private:
    TQVPupilImportContext m_ctx;
};

class TQVPupilCsvReader : public IImportReader
{
public:
    explicit TQVPupilCsvReader(TQVPupilImportContext context) : m_ctx(std::move(context)) {}
    QString FormatName() const override { return QStringLiteral("CSV/TXT-Datendatei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.csv"), QStringLiteral("*.txt")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

    // The first lines of the file as cells (the preview of the dialog): the header, then up to
    // maxLines data lines. Empty with *error set when the file cannot be read.
    static QList<QStringList> Preview(const QString &fileName, int maxLines, QString *error);

private:
    TQVPupilImportContext m_ctx;
};

class TQVPupilDbfReader : public IImportReader
{
public:
    explicit TQVPupilDbfReader(TQVPupilImportContext context) : m_ctx(std::move(context)) {}
    QString FormatName() const override { return QStringLiteral("dBase IV-Datei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.dbf")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

private:
    TQVPupilImportContext m_ctx;
};

// The message when a source holds nothing usable.
QString NoUsableDataText();
