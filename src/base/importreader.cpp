/*
 * Shared parts of the import readers. TQVImportRun asks the progress callback and counts each row
 * as staged or refused by the sink. A reader is matched to a file by the "*.ext" patterns it
 * lists. A reader with no patterns takes only an empty source and gets no file-dialog filter.
 */
#include "base/importreader.h"

#include <QtCore/QFileInfo>

IImportSink::~IImportSink() = default;
IImportReader::~IImportReader() = default;

bool TQVImportRun::Step(qint64 done, qint64 total)
{
    // Once cancelled, the callback is not asked again; without a callback a run never cancels.
    if (cancelled)
        return false;
    if (progress && !progress(done, total))
        cancelled = true;
    return !cancelled;
}

void TQVImportRun::Append(IImportSink &sink, const TQVImportRow &row)
{
    if (sink.AppendRow(row))
        ++staged;
    else
        ++refused;
}

void TQVImportRun::Message(const QString &kind, const QString &heading, const QString &text)
{
    messages.append({kind, heading, text});
}

bool IImportReader::CanRead(const QString &source) const
{
    const QStringList patterns = Patterns();
    if (patterns.isEmpty())
        return source.isEmpty();
    const QString suffix = QFileInfo(source).suffix();
    for (const QString &p : patterns) {
        // Only patterns of the form "*.ext" count, compared without case: "Data.CSV" matches
        // "*.csv".
        if (p.startsWith(QLatin1String("*.")) && p.mid(2).compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString IImportReader::FileFilter() const
{
    return FormatName() + QStringLiteral(" (") + Patterns().join(u' ') + u')';
}

IImportReader *ImportReaderForFile(const TQVImportReaders &readers, const QString &fileName)
{
    for (const auto &r : readers) {
        if (!r->Patterns().isEmpty() && r->CanRead(fileName))
            return r.get();
    }
    return nullptr;
}

QString ImportFileFilters(const TQVImportReaders &readers)
{
    QStringList filters;
    for (const auto &r : readers) {
        if (!r->Patterns().isEmpty())
            filters << r->FileFilter();
    }
    return filters.join(QStringLiteral(";;"));
}
