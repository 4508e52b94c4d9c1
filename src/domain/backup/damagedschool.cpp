/*
 * Finds the newest usable backup of a school and builds the German HTML texts shown when a
 * school's database file is damaged, both on opening and on repair. FindLastBackup scans two
 * folders for archives named after the school and orders them newest first by the time in their
 * names. It returns the first archive that TQVZipBackup::Inspect confirms as this school's, with
 * the expected comment. OpenText and RepairText share backupPart for the backup paragraph and
 * TableWords for naming the unreadable tables. KeptFileName and DateTimeText format the names and
 * times the texts embed.
 */
#include "domain/backup/damagedschool.h"

#include "base/qvfile.h"
#include "domain/backup/zipbackup.h"
#include "firebird/fberror.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>

namespace damagedschool {

namespace {

// The time a backup's name carries: "<prefix><school>_yyyymmdd_hhnn.zip".
QDateTime nameTime(const QString &fileName, const QString &stem)
{
    // stem ends with the school and '_', so the school "Nord" does not match files of "Nordost".
    // Prefix and extension are compared case-insensitively.
    if (!fileName.startsWith(stem, Qt::CaseInsensitive) || !fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return {};
    // The text between stem and the four-character ".zip" must be exactly yyyyMMdd_HHmm. Anything
    // else gives an invalid QDateTime, and the caller skips that file.
    const QString stamp = fileName.mid(stem.size(), fileName.size() - stem.size() - 4);
    return QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd_HHmm"));
}

QString backupPart(const std::optional<TQVSchoolBackup> &backup)
{
    if (!backup)
        return QStringLiteral(
            "Für diese Schule wurde keine Datensicherung gefunden (weder im Sicherungsordner noch im Ordner "
            "\"Backup\" des Datenordners).<br><br>Bitte wenden Sie sich an die Kundenbetreuung und bewahren Sie "
            "den Ordner der Schule unverändert auf: Das Programm löscht und überschreibt die beschädigte Datei "
            "nicht. Eine Datensicherung, die Sie an einem anderen Ort aufbewahren, können Sie unter "
            "<i>Datei&gt;Datensicherung</i>, Seite \"Wiederherstellen\", einlesen.");
    const QString when = DateTimeText(backup->when);
    // %2, the backup time, appears twice: as the time the backup was made and as the time since
    // which changes would be lost.
    return QStringLiteral("Letzte Datensicherung dieser Schule: <b>%1</b> vom %2 im Ordner<br>%3<br><br>"
                          "Wenn Sie diese Sicherung wiederherstellen, gehen alle Änderungen verloren, die seit "
                          "dem %2 gemacht wurden.")
        .arg(QFileInfo(backup->file).fileName().toHtmlEscaped(), when,
             QDir::toNativeSeparators(QFileInfo(backup->file).absolutePath()).toHtmlEscaped());
}

} // namespace

std::optional<TQVSchoolBackup> FindLastBackup(const QString &backupDir, const QString &dataDir,
                                              const QString &prefix, const QByteArray &comment,
                                              const QString &school)
{
    // The default backup folder and the data folder's Backup/ may be the same directory. seen,
    // keyed by canonical path, keeps each file only once across both folders and both name
    // patterns.
    QStringList folders{TQVZipBackup::DefaultBackupFolder(backupDir, dataDir),
                        IncludeSlash(dataDir) + QStringLiteral("Backup/")};
    QList<TQVSchoolBackup> found;
    QSet<QString> seen;
    const QString stem = prefix + school + u'_';
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")},
                                                               QDir::Files, QDir::Name);
        for (const QFileInfo &fi : files) {
            const QDateTime when = nameTime(fi.fileName(), stem);
            if (!when.isValid() || seen.contains(fi.canonicalFilePath()))
                continue;
            seen.insert(fi.canonicalFilePath());
            found << TQVSchoolBackup{fi.absoluteFilePath(), when};
        }
    }
    // Sorted newest first by the time in the file name, not by the file's date.
    std::sort(found.begin(), found.end(),
              [](const TQVSchoolBackup &a, const TQVSchoolBackup &b) { return a.when > b.when; });
    // the newest archive that is a backup of this school (a foreign or broken one is passed by)
    for (const TQVSchoolBackup &b : std::as_const(found)) {
        // Inspect opens the candidates one after another, stopping at the first match. An archive
        // with another comment or school is passed over, so an older, matching backup can still be
        // returned.
        const TQVZipBackupInfo info = TQVZipBackup::Inspect(b.file);
        if (info.isArchive && info.comment == comment && info.schoolName.compare(school, Qt::CaseInsensitive) == 0)
            return b;
    }
    return std::nullopt;
}

QString TableWords(const QString &table)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("BENUTZER"), QStringLiteral("die Schülerdaten")},
        {QStringLiteral("TITEL"), QStringLiteral("die Titeldaten")},
        {QStringLiteral("BESTAND"), QStringLiteral("die Exemplardaten")},
        {QStringLiteral("KONTO"), QStringLiteral("die Buchungen")},
        {QStringLiteral("AUSLEIHE"), QStringLiteral("das Ausleihprotokoll")},
        {QStringLiteral("EINSTELLUNGEN"), QStringLiteral("die Programmeinstellungen")},
    };
    // The lookup is trimmed and upper-cased. Example: " konto " gives "die Buchungen (Tabelle
    // KONTO)", an unknown "X" gives "die Daten (Tabelle X)", and an empty name gives "einen Teil
    // der Daten" without a table.
    const QString t = table.trimmed().toUpper();
    if (t.isEmpty())
        return QStringLiteral("einen Teil der Daten");
    return QStringLiteral("%1 (Tabelle %2)").arg(words.value(t, QStringLiteral("die Daten")), t);
}

QString KeptFileName(const QString &databaseFile, const QDateTime &when)
{
    // Keeps the full file name and appends the time down to the second. Example: "schule.fdb"
    // becomes "schule.fdb.beschaedigt-" followed by yyyyMMdd-HHmmss.
    return QFileInfo(databaseFile).fileName() + QStringLiteral(".beschaedigt-") +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString DateTimeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) + QStringLiteral(" Uhr");
}

QString OpenText(const QString &school, const QString &table, const std::optional<TQVSchoolBackup> &backup,
                 const QString &keptName, const kx::db::FbError &error, bool fromBackup)
{
    // When fromBackup is set, the backup paragraph is replaced by the sentence that the restored
    // copy fails too.
    QString text =
        QStringLiteral("Die Schule <b>%1</b> kann nicht geöffnet werden: Ihre Datenbankdatei ist beschädigt. "
                       "Das Programm kann %2 nicht lesen. Das kann geschehen, wenn das Programm mitten in einer "
                       "Änderung beendet wurde (Absturz, Stromausfall).<br><br>")
            .arg(school.toHtmlEscaped(), TableWords(table)) +
        (fromBackup ? QStringLiteral("Die Schule wurde eben aus ihrer letzten Datensicherung wiederhergestellt, "
                                     "und auch diese kann nicht gelesen werden. Bitte wenden Sie sich an die "
                                     "Kundenbetreuung und bewahren Sie den Ordner der Schule unverändert auf: Die "
                                     "zuvor beschädigte Datei liegt weiterhin darin.")
                    : backupPart(backup));
    // The kept-file note depends only on backup being set, so it also follows the fromBackup text.
    if (backup)
        text += QStringLiteral("<br><br>Die beschädigte Datei wird dabei nicht gelöscht: Sie bleibt als <b>%1</b> "
                               "im Ordner der Schule.")
                    .arg(keptName.toHtmlEscaped());
    // The engine detail comes last, escaped and in small print, and only when FbErrorDetailText
    // returns some text.
    const QString detail = kx::db::FbErrorDetailText(error);
    if (!detail.isEmpty())
        text += QStringLiteral("<br><br><small>") + detail.toHtmlEscaped() + QStringLiteral("</small>");
    return text;
}

QString RepairText(const QString &school, const QStringList &tables, const std::optional<TQVSchoolBackup> &backup)
{
    QStringList words;
    for (const QString &t : tables)
        words << TableWords(t);
    // With no table names the sentence still says "einen Teil der Daten".
    if (words.isEmpty())
        words << TableWords(QString());
    // The offer to restore at the next opening is added only when a backup was found.
    return QStringLiteral("Die Datenbankdatei der Schule <b>%1</b> ist beschädigt: Das Programm kann %2 nicht "
                          "vollständig lesen. Die Reparatur entfernt keine Datensätze und kann die Datei deshalb "
                          "nicht wiederherstellen; sie bleibt unverändert.<br><br>")
               .arg(school.toHtmlEscaped(), words.join(QStringLiteral(", "))) +
           backupPart(backup) +
           (backup ? QStringLiteral("<br><br>Beim nächsten Öffnen der Schule bietet das Programm an, diese Sicherung "
                                    "wiederherzustellen.")
                   : QString());
}

} // namespace damagedschool
