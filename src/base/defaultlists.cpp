/*
 * Supplies the default selection lists: a fixed table of category and resource names, the path and
 * existence check of each embedded list, and the parsing of list text into entries. DefaultList
 * reads an existing resource as UTF-8 and passes the text to ParseListText. ParseListStrings
 * applies the same code cutting and label rules to lines of the form code=label. Both store each
 * entry's line number as pos, so skipped lines leave gaps in the positions.
 */
#include "base/defaultlists.h"

#include "resources/resources.h"

namespace {

// Splits the whole line on every call. An index past the last part gives an empty string, so a
// line without the separator has only field 0.
QString Field(const QString &line, QChar separator, qsizetype index)
{
    const QStringList parts = line.split(separator);
    return index < parts.size() ? parts.at(index) : QString();
}

// With the line "A;Label#x#3", splitting on "#" gives "A;Label", "x" and "3", so the statistic is
// 3.
int StatistikOf(const QString &line)
{
    bool ok = false;
    const int n = Field(line, u'#', 2).toInt(&ok);
    return ok ? n : 0;
}

// A maxLengthKZ of 0 or below keeps the code whole; with 3, "ABCDE" becomes "ABC".
QString CutCode(QString code, int maxLengthKZ)
{
    if (maxLengthKZ > 0 && code.size() > maxLengthKZ)
        code.truncate(maxLengthKZ);
    return code;
}

} // namespace

QList<DefaultListSeed> DefaultListSeeds()
{
    return {
        {QStringLiteral("STAAT"), QStringLiteral("TXT_VorgabeSTAAT")},
        {QStringLiteral("RELIGION"), QStringLiteral("TXT_VorgabeREL")},
        {QStringLiteral("FACH-RE"), QStringLiteral("TXT_VorgabeRE")},
        {QStringLiteral("FACH-FS"), QStringLiteral("TXT_VorgabeFS")},
        {QStringLiteral("FACH-HS"), QStringLiteral("TXT_VorgabeHS")},
        {QStringLiteral("SCHULFORM"), QStringLiteral("TXT_VorgabeSCHULFORM")},
        {QStringLiteral("ABSCHLUSS"), QStringLiteral("TXT_VorgabeABSCHLUSS")},
        {QStringLiteral("KT-KATEGORIE"), QStringLiteral("TXT_KT_KATEGORIE")},
        {QStringLiteral("MEDIENART"), QStringLiteral("TXT_MEDIENART")},
    };
}

QString DefaultListPath(const QString &resourceName)
{
    return QStringLiteral(":/lists/") + resourceName;
}

bool DefaultListExists(const QString &resourceName)
{
    return !resourceName.isEmpty() && ResourceExists(DefaultListPath(resourceName));
}

QList<ListEntry> DefaultList(const QString &resourceName, int maxLengthKZ)
{
    if (!DefaultListExists(resourceName))
        return {};
    return ParseListText(QString::fromUtf8(ReadResource(DefaultListPath(resourceName))), maxLengthKZ);
}

QList<ListEntry> ParseListText(const QString &text, int maxLengthKZ)
{
    QString body = text;
    // A leading byte-order mark would otherwise become part of the first code.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    const QStringList lines = body.split(u'\n');

    QList<ListEntry> entries;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.endsWith(u'\r'))
            line.chop(1);
        ListEntry e;
        e.code = CutCode(Field(line, u';', 0), maxLengthKZ);
        e.label = Field(line, u';', 1);
        // The comparison comes after the cut: with maxLengthKZ 3 the line "DVDX;DVD" gives code
        // "DVD" and label "DVD", so the label is emptied and the line is skipped.
        if (e.label == e.code)
            e.label.clear();
        if (e.code.isEmpty() || e.label.isEmpty())
            continue;
        e.statistik = StatistikOf(line);
        e.pos = int(n);
        entries.append(e);
    }
    return entries;
}

QList<ListEntry> ParseListStrings(const QStringList &lines, int maxLengthKZ)
{
    QList<ListEntry> entries;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        ListEntry e;
        e.code = CutCode(Field(line, u'=', 0), maxLengthKZ);
        e.label = Field(line, u'=', 1);
        if (e.label == e.code)
            e.label.clear();
        if (e.code.isEmpty())
            continue;
        e.pos = int(n);
        entries.append(e);
    }
    return entries;
}
