/*
 * Turns the bytes of an import file into text, text into records of cells, and cells back into
 * tab-separated text for the clipboard. DecodeText takes its decoder from DetectTextEncoding and
 * drops the byte-order mark it found. SplitDelimitedText then cuts the text with the separators
 * that CsvSeparatorsForHeader picks from the first line. SplitDelimitedText is a single pass whose
 * quoting, cell-start and empty-record flags are shared with the two lambdas that close cells and
 * records.
 */
#include "base/delimitedtext.h"

#include "base/dbase/dbfcodepage.h"

#include <QtCore/QStringDecoder>

namespace {

bool IsValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

TQVTextEncoding DetectTextEncoding(const QByteArray &bytes)
{
    // The marks are tested before UTF-8 validity, so a file with a mark is never judged by its
    // content. Empty input is valid UTF-8 and gives Utf8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TQVTextEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return TQVTextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TQVTextEncoding::Utf16BE;
    return IsValidUtf8(bytes) ? TQVTextEncoding::Utf8 : TQVTextEncoding::Windows1252;
}

QString DecodeText(const QByteArray &bytes, TQVTextEncoding *encoding)
{
    const TQVTextEncoding e = DetectTextEncoding(bytes);
    if (encoding)
        *encoding = e;
    switch (e) {
    case TQVTextEncoding::Utf8Bom:
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    case TQVTextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TQVTextEncoding::Utf16LE: {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(QByteArrayView(bytes).sliced(2));
    }
    case TQVTextEncoding::Utf16BE: {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(QByteArrayView(bytes).sliced(2));
    }
    case TQVTextEncoding::Windows1252:
        break;
    }
    return dbf::decode(bytes, 1252);
}

QList<QStringList> SplitDelimitedText(const QString &text, const QString &separators)
{
    QList<QStringList> records;
    QStringList cells;
    QString cell;
    bool quoted = false;     // inside a quoted cell
    bool cellStart = true;   // nothing read of the current cell yet
    bool recordEmpty = true; // nothing read of the current record yet
    const qsizetype n = text.size();
    auto endCell = [&] {
        cells << cell;
        cell.clear();
        cellStart = true;
    };
    // Only a record in which something was read is kept, so empty lines are dropped. The last cell
    // is closed here, so "a;" gives the two cells "a" and "".
    auto endRecord = [&] {
        if (!recordEmpty) {
            endCell();
            records << cells;
        }
        cells.clear();
        cell.clear();
        cellStart = true;
        recordEmpty = true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote. A single quote ends the
                // quoting, and the characters after it join the same cell, so "ab"cd reads as
                // abcd. Line breaks inside quotes stay in the cell.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
            continue;
        }
        // This is set before the quote test, so a line holding only "" still gives one record with
        // one empty cell.
        recordEmpty = false;
        if (separators.contains(c)) {
            endCell();
            continue;
        }
        if (c == u'"' && cellStart) {
            quoted = true;
            cellStart = false;
            continue;
        }
        cellStart = false;
        cell += c;
    }
    endRecord();
    return records;
}

QString CsvSeparatorsForHeader(const QString &firstLine)
{
    // count the separators outside quoted cells
    qsizetype tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : firstLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\t')
            ++tabs;
        else if (c == u';')
            ++semicolons;
        else if (c == u',')
            ++commas;
    }
    // "a\tb;c;d" has one tab and two semicolons, so ";" is chosen. A tie goes to the tab.
    if (tabs > 0 && tabs >= semicolons)
        return QStringLiteral("\t");
    if (semicolons > 0)
        return QStringLiteral(";");
    if (commas > 0)
        return QStringLiteral(",");
    return QStringLiteral(";");
}

QString JoinTabSeparated(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &c : row) {
            if (c.contains(u'\t') || c.contains(u'\n') || c.contains(u'\r') || c.contains(u'"')) {
                QString q = c;
                q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                cells << (u'"' + q + u'"');
            } else {
                cells << c;
            }
        }
        out += cells.join(u'\t');
        // Every row ends with a line break, the last one too. An empty row becomes an empty line,
        // which SplitDelimitedText skips when the text is read back.
        out += u'\n';
    }
    return out;
}
