/*
 * Deletes pupils from the lending database, either one pupil, a whole class, all non-participants
 * without bound copies, or all pupils without bound copies, and builds the German dialog texts for
 * these deletions. Each deletion passes its work to run, which hands it to FbRunWithRetry and
 * turns an FbError into a Failed result instead of an exception. Every deletion also removes the
 * affected pupils' lending log rows and pre-orders. Deleting a class additionally retires the
 * copies lent to its pupils and recounts the affected titles. The text functions only format
 * strings, taking counts from a result where needed.
 */
#include "pupils/schuelerloeschen.h"

#include "domain/lending/lendingbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbQuery;

namespace {

// The quote character placed around the menu path in RefusedText.
const QChar Q = u'"';

// Not registered for the lending: not ticked, or never set.
const char *const kNichtAngemeldet = "(LMA_Anmeldung IS NULL OR LMA_Anmeldung = FALSE)";
// No copy is bound to the pupil b: none lent to him, no replacement claim.
const char *const kOhneExemplare = "NOT EXISTS (SELECT 1 FROM Bestand s WHERE s.BenutzerID = b.ID)";

// r is reset at the start of each call of the lambda, so if the helper calls it again, counts from
// an earlier attempt do not add up. On FbError the partial counts are discarded and only outcome
// and error remain.
template <class Work> TQVLoeschErgebnis run(FbConnection &db, Work work)
{
    TQVLoeschErgebnis r;
    try {
        kx::db::FbRunWithRetry(db, [&] {
            r = TQVLoeschErgebnis();
            work(r);
        });
    } catch (const FbError &e) {
        r = TQVLoeschErgebnis();
        r.outcome = TQVLoeschErgebnis::Failed;
        r.error = e;
    }
    return r;
}

} // namespace

int TQVSchuelerLoeschen::GebundeneExemplare(FbConnection &db, int pupilID)
{
    // Counts every Bestand row bound to the pupil, whatever its status, so lent copies and
    // replacement claims both count.
    return db
        .selectValue(QStringLiteral("SELECT COUNT(*) FROM Bestand WHERE BenutzerID=:PID"),
                     {{QStringLiteral("PID"), pupilID}})
        .toInt();
}

TQVLoeschErgebnis TQVSchuelerLoeschen::Schueler(FbConnection &db, int pupilID)
{
    return run(db, [&](TQVLoeschErgebnis &r) {
        const QVariantMap pid{{QStringLiteral("PID"), pupilID}};
        // held against a desk lending to him meanwhile
        const QVariant found =
            db.selectValue(QStringLiteral("SELECT ID FROM Benutzer WHERE ID=:PID WITH LOCK"), pid);
        // There is no row for this ID, so nothing is deleted and the result reports NotFound.
        if (!found.isValid() || found.isNull()) {
            r.outcome = TQVLoeschErgebnis::NotFound;
            return;
        }
        r.exemplare = GebundeneExemplare(db, pupilID);
        // Any bound copy refuses the deletion; exemplare keeps the count for RefusedText.
        if (r.exemplare > 0) {
            r.outcome = TQVLoeschErgebnis::Refused;
            return;
        }
        // The log rows and pre-orders go before the pupil row; geloescht takes the number of
        // Benutzer rows the last statement deleted.
        db.execute(QStringLiteral("DELETE FROM Ausleihe WHERE BenutzerID=:PID"), pid);
        db.execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:PID"), pid);
        r.geloescht = db.execute(QStringLiteral("DELETE FROM Benutzer WHERE ID=:PID"), pid);
        r.outcome = TQVLoeschErgebnis::Done;
    });
}

TQVLoeschErgebnis TQVSchuelerLoeschen::Klasse(FbConnection &db, const QString &klasse, const QDate &today)
{
    // An empty class name returns Done with zero counts, without touching the database.
    if (klasse.isEmpty()) {
        TQVLoeschErgebnis r;
        r.outcome = TQVLoeschErgebnis::Done;
        return r;
    }
    return run(db, [&](TQVLoeschErgebnis &r) {
        QList<int> pupils;
        {
            // The IDs are collected inside a scope, so this query is closed before the updates
            // run.
            FbQuery q(db, QStringLiteral("SELECT ID FROM Benutzer WHERE Klasse=:Klasse"));
            q.setParam(QStringLiteral("Klasse"), klasse);
            q.open();
            for (; !q.eof(); q.next())
                pupils << q.field(0).asInt();
        }
        QList<int> titles;
        // These statements are prepared once and then re-executed for each pupil with new
        // parameters.
        FbQuery lentTitles(db, QStringLiteral("SELECT DISTINCT TitelID FROM Bestand WHERE BenutzerID=:PID "
                                              "AND Status='L' AND TitelID IS NOT NULL"));
        FbQuery retire(
            db, QStringLiteral("UPDATE Bestand SET Status='A', Zustand='S', Abgangsdatum=:Datum, "
                               "BenutzerID=NULL, Ausleihdatum=NULL WHERE BenutzerID=:PID AND Status='L'"));
        FbQuery release(db, QStringLiteral("UPDATE Bestand SET BenutzerID=NULL WHERE BenutzerID=:PID"));
        FbQuery log(db, QStringLiteral("DELETE FROM Ausleihe WHERE BenutzerID=:PID"));
        FbQuery preOrders(db, QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:PID"));
        // The lent titles are read before retire runs, because retire clears BenutzerID and the
        // pupil's titles could not be found afterwards.
        for (int id : std::as_const(pupils)) {
            lentTitles.setParam(QStringLiteral("PID"), id);
            lentTitles.open();
            for (; !lentTitles.eof(); lentTitles.next()) {
                const int t = lentTitles.field(0).asInt();
                if (!titles.contains(t))
                    titles << t;
            }
            lentTitles.close();
            // lent copies are retired; they and the replacement claims leave the pupil
            retire.setParam(QStringLiteral("Datum"), today);
            retire.setParam(QStringLiteral("PID"), id);
            // release runs after retire, so a retired copy (whose BenutzerID is now null) no
            // longer matches it, and each copy is counted once in exemplare.
            r.exemplare += retire.exec();
            release.setParam(QStringLiteral("PID"), id);
            r.exemplare += release.exec();
            log.setParam(QStringLiteral("PID"), id);
            log.exec();
            preOrders.setParam(QStringLiteral("PID"), id);
            preOrders.exec();
        }
        // One statement removes the class's pupils by class name after the per-pupil cleanup.
        r.geloescht = db.execute(QStringLiteral("DELETE FROM Benutzer WHERE Klasse=:Klasse"),
                                 {{QStringLiteral("Klasse"), klasse}});
        // Counters are recounted only for the titles that had lent copies.
        if (!titles.isEmpty())
            RecountTitleCounters(db, &titles);
        r.outcome = TQVLoeschErgebnis::Done;
    });
}

namespace {

// Deletes every pupil b meeting the condition, and the lending log and pre-orders of each one
// deleted (as the other deletions do); the pupils deleted. Pupil by pupil, so that the log rows that go are
// exactly those of the pupils that went, even when a desk binds a copy to one meanwhile.
qint64 deleteWithLog(FbConnection &db, const QString &condition)
{
    QList<int> ids;
    {
        // IDs are read first, in ascending order, and this select is closed before any delete
        // runs.
        FbQuery q(db, QStringLiteral("SELECT b.ID FROM Benutzer b WHERE ") + condition +
                          QStringLiteral(" ORDER BY b.ID"));
        q.open();
        for (; !q.eof(); q.next())
            ids << q.field(0).asInt();
    }
    qint64 deleted = 0;
    // The condition is repeated in the delete, so a pupil who no longer meets it stays in place
    // and exec returns 0.
    FbQuery pupil(db, QStringLiteral("DELETE FROM Benutzer b WHERE b.ID=:PID AND ") + condition);
    FbQuery log(db, QStringLiteral("DELETE FROM Ausleihe WHERE BenutzerID=:PID"));
    FbQuery preOrders(db, QStringLiteral("DELETE FROM Vorbestellungen WHERE PID=:PID"));
    for (int id : std::as_const(ids)) {
        pupil.setParam(QStringLiteral("PID"), id);
        // Pupils skipped this way keep their log rows and pre-orders and are not counted.
        if (pupil.exec() == 0)
            continue;
        ++deleted;
        log.setParam(QStringLiteral("PID"), id);
        log.exec();
        preOrders.setParam(QStringLiteral("PID"), id);
        preOrders.exec();
    }
    return deleted;
}

} // namespace

TQVLoeschErgebnis TQVSchuelerLoeschen::Nichtteilnehmer(FbConnection &db)
{
    return run(db, [&](TQVLoeschErgebnis &r) {
        const QString nicht = QString::fromLatin1(kNichtAngemeldet);
        // Selects non-participants without bound copies; both condition texts use alias b, which
        // the statements in deleteWithLog supply.
        r.geloescht =
            deleteWithLog(db, nicht + QStringLiteral(" AND ") + QString::fromLatin1(kOhneExemplare));
        // the ones left have copies bound to them
        r.behalten =
            db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE ") + nicht).toLongLong();
        r.outcome = TQVLoeschErgebnis::Done;
    });
}

TQVLoeschErgebnis TQVSchuelerLoeschen::OhneAusleihen(FbConnection &db)
{
    return run(db, [&](TQVLoeschErgebnis &r) {
        // The same as Nichtteilnehmer without the registration check; behalten stays 0.
        r.geloescht = deleteWithLog(db, QString::fromLatin1(kOhneExemplare));
        r.outcome = TQVLoeschErgebnis::Done;
    });
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TQVSchuelerLoeschen::NameLine(const QString &name, const QString &vorname)
{
    // The "Name, Vorname" form that the headings take.
    return name + QStringLiteral(", ") + vorname;
}

QString TQVSchuelerLoeschen::RefusedHeading(const QString &nameLine)
{
    return QStringLiteral("Schüler ") + nameLine + QStringLiteral(" kann nicht gelöscht werden");
}

QString TQVSchuelerLoeschen::RefusedText(int count)
{
    // count is the number of bound copies from the refused result; <br><br> separates the
    // paragraphs of the dialog text.
    return QStringLiteral("Der Schüler kann zur Zeit nicht gelöscht werden, da noch ") +
           QString::number(count) +
           QStringLiteral(" Ausleihen oder Ersatzansprüche vorhanden sind, die vorher bearbeitet werden "
                          "müssen.<br><br>") +
           QStringLiteral("Im Bereich ") + Q + QStringLiteral("Schüler>Daten>Ausleihen") + Q +
           QStringLiteral(
               " können Sie die betreffenden Lernmittelexemplare auflisten und alle in einem Vorgang "
               "zurücknehmen.<br><br>");
}

QString TQVSchuelerLoeschen::SchuelerHeading(const QString &nameLine)
{
    return QStringLiteral("Schüler ") + nameLine + QStringLiteral(" wirklich löschen?");
}

QString TQVSchuelerLoeschen::SchuelerText()
{
    return QStringLiteral(
        "Der Schüler wird vollständig aus der Datenbank gelöscht.<br><br>Ausgeliehene Exemplare "
        "müssen vor dem Löschen zurückgenommen werden.<br><br>(Dieser Vorgang kann nicht "
        "rückgängig gemacht werden.)");
}

QString TQVSchuelerLoeschen::KlasseHeading(const QString &klasse)
{
    return QStringLiteral("Alle Schüler der Klasse ") + klasse + QStringLiteral(" löschen?");
}

QString TQVSchuelerLoeschen::KlasseText()
{
    return QStringLiteral("Alle Schüler der ausgewählten Klasse werden vollständig aus der Datenbank "
                          "gelöscht, ihre ausgeliehenen "
                          "Lernmittelexemplare komplett ausgemustert, ihre Einträge im Ausleihprotokoll "
                          "gelöscht.<br><br>Schüler, "
                          "die die Schule verlassen haben, sollten normalerweise lediglich als Abgänger "
                          "markiert werden und in der "
                          "Datenbank verbleiben, um alte Ausleihvorgänge auch nachträglich nachvollziehen zu "
                          "können.<br><br>Die "
                          "Kennzeichnung von Abgängern erfolgt einfach durch den Eintrag  <i>AB</i>  im Feld "
                          "Klasse oder über die "
                          "Funktion <i>Schüler>Versetzung/Abgang</i><br><br><b>Dieser Vorgang kann nicht "
                          "rückgängig gemacht werden. "
                          "Erstellen Sie vorher eine aktuelle Datensicherung.</b>");
}

QString TQVSchuelerLoeschen::OhneAusleihenHeading()
{
    return QStringLiteral("Alle Schüler ohne Ausleihe löschen?");
}

QString TQVSchuelerLoeschen::OhneAusleihenText()
{
    return QStringLiteral(
        "Alle Schüler, die zum aktuellen Zeitpunkt keine Lernmittel ausgeliehen haben, werden aus "
        "der Datenbank gelöscht.<br><br>(Vorgang kann nicht rückgängig gemacht werden.)");
}

QString TQVSchuelerLoeschen::NichtteilnehmerHeading()
{
    return QStringLiteral("Alle Nichtteilnehmer löschen?");
}

QString TQVSchuelerLoeschen::NichtteilnehmerText()
{
    return QStringLiteral(
        "Alle Schüler, die nicht an der Lernmittelausleihe teilnehmen (Feld  <i>Teilnahme an "
        "Ausleihe</i>  nicht angekreuzt) werden aus der Datenbank gelöscht.<br><br>(Vorgang kann "
        "nicht rückgängig gemacht werden.)");
}

QString TQVSchuelerLoeschen::DoneText(const TQVLoeschErgebnis &result)
{
    // Uses plain line breaks, unlike the <br> tags in the question texts; the kept count is added
    // only when it is above 0.
    QString text = QString::number(result.geloescht) + QStringLiteral(" Schüler gelöscht.");
    if (result.behalten > 0)
        text += QStringLiteral("\n\n") + QString::number(result.behalten) +
                QStringLiteral(
                    " Schüler mit ausgeliehenen Lernmitteln oder Ersatzansprüchen wurden nicht gelöscht.");
    return text;
}
