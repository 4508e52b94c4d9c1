#pragma once
// The text-block collection file (".qvtbs", also ".db"): an SQLite database with the table
// Textbausteine (ID, M, SammlungID, GruppeID, Nummer, Fachbereich, Text, KZ, Format, Wertung).
// The reader takes files of other programs too (it needs the column KZ and reads the others
// where they exist) and encrypted files through their password (SQLCipher); files another
// program encrypted with its own method cannot be read. The writer writes an unencrypted file.

#include "base/importreader.h"
#include "base/textblockfiles.h"

#include <functional>

class TQVTextBlockSQLiteReader : public IImportReader
{
public:
    // password: the file's password (empty when it opens without one), "***Cancel***" when the
    // user cancelled the prompt: the read then stops silently (run.cancelled).
    explicit TQVTextBlockSQLiteReader(std::function<QString(const QString &fileName)> password = {})
        : m_password(std::move(password))
    {
    }
    QString FormatName() const override { return QStringLiteral("QVS Textbausteindatei"); }
    QStringList Patterns() const override { return {QStringLiteral("*.qvtbs"), QStringLiteral("*.db")}; }
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

private:
    std::function<QString(const QString &fileName)> m_password;
};

// Writes the blocks into a new collection file, in one SQLite transaction. The file is made
// beside the target under another name and put in its place only when it is complete. False
// with a German *error.
bool WriteTextBlocksSQLite(const QString &fileName, const QList<TQVTextBlockRecord> &blocks, QString *error);
