/*
 * Reads one folder into entries: subfolders first, then files ending in ".fr3", each group sorted
 * by name ignoring case. Children swaps an empty result for a single placeholder entry, so an
 * expanded empty folder still shows a child.
 */
#include "reports/formularauswahl.h"

#include "reports/reportrunner.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

void sortNames(QStringList &names)
{
    // Ties ignoring case fall back to a case-sensitive compare, so "ABC" and "abc" always come out
    // in the same order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

QList<TQVFormularEntry> TQVFormularAuswahl::List(const QString &folder)
{
    QList<TQVFormularEntry> out;
    QDir dir(folder);
    // An empty path is rejected here because QDir("") would mean the current directory.
    if (folder.isEmpty() || !dir.exists())
        return out;
    QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    sortNames(folders);
    for (const QString &f : folders)
        out << TQVFormularEntry{TQVFormularEntry::Kind::Folder, f, dir.filePath(f)};
    QStringList files = dir.entryList({QStringLiteral("*.fr3")}, QDir::Files);
    sortNames(files);
    for (const QString &f : files) {
        // Keeps only names whose last suffix is "fr3" in any case.
        if (QFileInfo(f).suffix().compare(QLatin1String("fr3"), Qt::CaseInsensitive) != 0)
            continue;
        out << TQVFormularEntry{TQVFormularEntry::Kind::Template, ReportTemplateName(f), dir.filePath(f)};
    }
    return out;
}

QList<TQVFormularEntry> TQVFormularAuswahl::Children(const QString &folder)
{
    QList<TQVFormularEntry> out = List(folder);
    if (out.isEmpty())
        out << TQVFormularEntry{TQVFormularEntry::Kind::Placeholder, PlaceholderText(), QString()};
    return out;
}

QString TQVFormularAuswahl::MissingRootText()
{
    return QStringLiteral(
        "Der ausgewählte Formularordner wurde nicht gefunden.<br><br>Bitte kontrollieren Sie die Eintragungen "
        "unter \"Programmeinstellungen\" oder die Netzwerkverbindung oder installieren Sie die "
        "Formularsammlung mit den Musterformularen neu. (Hilfe>Updates>Formulare)");
}
