/*
 * Helpers used around opening a school database. They report whether the page journal next to the
 * file protects it and, if not, explain why in HTML text. They detect transactions left behind
 * dead, and clean up after them by a validation and a sweep. Corrupt indexes are found by parsing
 * validation output lines and are rebuilt by reactivating them through the connection. A
 * process-wide notice callback, guarded by a mutex, is told when a clean-up starts and when it
 * ends.
 */
#include "firebird/fbrecovery.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbfileuse.h"
#include "firebird/fbquery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "pagejournal/pagejournal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <cstring>
#include <unistd.h>


namespace kx::db {

namespace {

// Guards g_notice, which FbSetCleanUpNotice may replace from another thread.
QMutex g_noticeMutex;
std::function<void(bool)> g_notice;

void tell(bool running)
{
    // Copied under the lock and called after the lock is released, so the callback may itself call
    // FbSetCleanUpNotice without blocking on the mutex.
    std::function<void(bool)> notice;
    {
        QMutexLocker lock(&g_noticeMutex);
        notice = g_notice;
    }
    if (notice)
        notice(running);
}

} // namespace

bool FbWriterEndedWithoutClosing(const QString &file)
{
    // Only a result of 1 counts; any other result gives false.
    return kx_pagejournal_left(QFile::encodeName(file).constData()) == 1;
}

FbCrashProtectionGap FbCrashProtectionGapOf(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    int error = 0;
    const int protection = kx_pagejournal_protection(path.constData(), &error);
    // A negative result or full protection gives an empty gap.
    if (protection < 0 || protection == KX_PAGEJOURNAL_PROTECTED)
        return {};
    // Escaped because the text is shown as HTML with <br> and <b> markup.
    const QString journal = QDir::toNativeSeparators(file + QStringLiteral(KX_PAGEJOURNAL_SUFFIX)).toHtmlEscaped();
    const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toHtmlEscaped();
    const QString user = FbUserText(::geteuid());
    QString why;
    switch (protection) {
    case KX_PAGEJOURNAL_IN_THE_WAY:
        why = QStringLiteral("Grund: An der Stelle des Seitenjournals liegt eine Datei, die das Programm nicht "
                             "verwenden darf:<br><br><b>%1</b><br><br>Das ist zum Beispiel die Datei eines Benutzers, "
                             "der die Schuldatenbank nicht ändern darf, eine Datei, die der Benutzer %2 nicht lesen "
                             "oder ändern darf, oder eine Verknüpfung.<br><br>Bitte lassen Sie diese Datei von der "
                             "Systemverwaltung prüfen und entfernen. Beim nächsten Öffnen der Schule legt das "
                             "Programm das Seitenjournal dann selbst an.")
                  .arg(journal, user);
        break;
    case KX_PAGEJOURNAL_FOLDER_CLOSED:
        why = QStringLiteral("Grund: Der Benutzer %1 darf im Ordner<br><br><b>%2</b><br><br>keine Dateien anlegen. Dort "
                             "legt das Programm beim Öffnen der Schule das Seitenjournal „%3“ an.<br><br>Bitte lassen "
                             "Sie dem Benutzer %1 von der Systemverwaltung Schreibrechte für diesen Ordner geben (zum "
                             "Beispiel über die Gruppe, der die Schuldatenbank gehört). Danach ist die Schule beim "
                             "nächsten Öffnen wieder geschützt.")
                  .arg(user, folder, QFileInfo(file).fileName().toHtmlEscaped() + QStringLiteral(KX_PAGEJOURNAL_SUFFIX));
        break;
    case KX_PAGEJOURNAL_NO_ROOM:
        // The journal's size is shown in MB, formatted for German with one decimal digit.
        why = QStringLiteral("Grund: Auf dem Datenträger des Ordners<br><br><b>%1</b><br><br>ist kein Platz mehr für "
                             "das Seitenjournal (etwa %2 MB).<br><br>Bitte schaffen Sie dort Platz, zum Beispiel "
                             "indem Sie alte Sicherungen an einen anderen Ort verschieben, und öffnen Sie die Schule "
                             "dann noch einmal.")
                  .arg(folder, QLocale(QLocale::German).toString(double(KX_PAGEJOURNAL_BYTES) / 1e6, 'f', 1));
        break;
    default:
        why = QStringLiteral("Grund: Das Seitenjournal<br><br><b>%1</b><br><br>kann nicht angelegt oder verwendet "
                             "werden.")
                  .arg(journal);
        break;
    }
    FbCrashProtectionGap gap;
    gap.text = QStringLiteral("Die Schule ist nicht vor Schäden durch einen Absturz geschützt: Stürzt das Programm "
                              "ab, wird es beendet oder fällt der Strom aus, während es die Schuldatenbank schreibt, "
                              "kann eine halb geschriebene Seite die Schule beschädigen. Davor schützt das "
                              "Seitenjournal neben der Schuldatenbank, das dieses Programm hier nicht anlegen oder "
                              "verwenden kann.<br><br>") +
               why;
    // The system's error text is added only when the journal check reported an error number.
    if (error != 0)
        gap.detail = QStringLiteral("Meldung des Systems: ") + QString::fromLocal8Bit(std::strerror(error));
    return gap;
}

bool FbDeadTransactionsLeft(FbConnection &db)
{
    // The engine keeps the oldest interesting transaction one below the oldest active while every
    // older transaction is committed. A dead transaction just below the first one started here
    // would look the same, so one transaction is committed first: then it is the one just below.
    {
        // Committed at once, so it becomes the transaction just below the oldest active one
        // started next.
        FbTransaction first(db, FbIsolation::ReadCommittedReadOnly);
        first.commit();
    }
    FbTransaction reading(db, FbIsolation::ReadCommittedReadOnly);
    FbQuery q(db, QStringLiteral("SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE FROM MON$DATABASE"));
    q.open();
    // Example: oldest 100 and oldest active 102 give 100 < 101, so a dead transaction remains.
    // Oldest 101 is the normal gap and reports none, and so does an empty result.
    const bool dead = !q.eof() && q.field(0).asInt64() < q.field(1).asInt64() - 1;

    q.close();
    reading.commit();
    return dead;
}

void FbCleanUpDeadTransactions(const QString &target)
{
    tell(true);
    struct Told
    {
        // Runs on every exit, including a throw, so the notice always hears that the clean-up
        // ended.
        ~Told() { tell(false); }
    } told;
    // Corrects the pointer pages (the validation needs the file to itself); its findings of damage
    // are the repair's business, not the opening's.
    try {
        FbServices().validate(target);
    } catch (const FbError &e) {
        // it ran to its end and found damage (a killed process's index entries removed before
        // their rows): the sweep below finishes what it began
        if (!FbServices::isValidationFinding(e))
            throw;
    }
    // A failed sweep is swallowed; any validation error other than a finding has already been
    // rethrown above.
    try {
        FbServices().sweep(target);
    } catch (const FbError &) {
        // the dead versions stay invisible without it; the next opening sweeps again
    }
}

QList<QPair<QString, QString>> CorruptIndexesIn(const QStringList &validationLines)
{
    static const QRegularExpression relation(QStringLiteral("\\bRelation\\s\\d+\\s\\(([^)]+)\\)"));
    static const QRegularExpression index(QStringLiteral("\\bIndex\\s(\\d+)\\s\\(([^)]+)\\)"));
    static const QRegularExpression corrupt(QStringLiteral("\\bError:\\sIndex\\s(\\d+)\\sis\\scorrupt"));
    QList<QPair<QString, QString>> found;
    QString table;
    // Filled from "Index n (name)" lines and emptied when the table changes, so a number is looked
    // up only among the current table's indexes.
    QHash<QString, QString> names; // index number -> name, of the current table
    for (const QString &line : validationLines) {
        QRegularExpressionMatch m = relation.match(line);
        if (m.hasMatch()) {
            if (m.captured(1) != table)
                names.clear();
            table = m.captured(1).trimmed();
            continue;
        }
        // Checked before the index pattern. A corrupt index whose number was not named earlier for
        // this table, or a report before any table line, is skipped; each pair is listed once.
        m = corrupt.match(line);
        if (m.hasMatch()) {
            const QString name = names.value(m.captured(1));
            const QPair<QString, QString> entry(table, name);
            if (!table.isEmpty() && !name.isEmpty() && !found.contains(entry))
                found << entry;
            continue;
        }
        m = index.match(line);
        if (m.hasMatch())
            names.insert(m.captured(1), m.captured(2).trimmed());
    }
    return found;
}

QStringList FbMendCorruptIndexes(FbConnection &db, const QString &target)
{
    QStringList rebuilt;
    for (const auto &[table, index] : CorruptIndexesIn(FbServices().validateOnline(target))) {
        // the name is the engine's own, taken only when the school's catalogue has it for the table
        const bool known = db.selectValue(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$RELATION_NAME = :t AND "
                                                         "RDB$INDEX_NAME = :i"),
                                          {{QStringLiteral("t"), table}, {QStringLiteral("i"), index}})
                               .isValid();
        // The name is written inside a double-quoted identifier, so a name holding a double quote
        // is skipped, as is one the catalogue does not list for the table.
        if (!known || index.contains(u'"'))
            continue;
        // on an active index (constraint indexes included) the engine builds it anew from the rows
        db.execute(QStringLiteral("ALTER INDEX \"%1\" ACTIVE").arg(index));
        rebuilt << index;
    }
    return rebuilt;
}

void FbSetCleanUpNotice(std::function<void(bool running)> notice)
{
    QMutexLocker lock(&g_noticeMutex);
    // An empty function stops the notices, because tell() calls only a non-empty one.
    g_notice = std::move(notice);
}

} // namespace kx::db
