/*
 * Reads the pupils of the current school year from a DaNiS MySQL database through Qt's QMYSQL
 * driver and passes each one to the import sink as a TQVImportRow. SelectStatement builds a single
 * query over pupil, year data, group, school form, teacher, person, picture, confession,
 * nationality, main address and place, with subqueries for contacts and guardians. Read opens a
 * uniquely named connection, runs the query forward-only and converts each record column by
 * column. Problems are reported through run.Message and end the read with false, and Connection
 * removes the named connection on every return path.
 */
#include "pupils/import/danismysql.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "pupils/import/pupilconversions.h"
#include "pupils/import/pupilstaging.h"

#include <QtCore/QAtomicInt>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

namespace {

// A contact of one kind of a person (one per person: the first by its text).
QString contact(int art)
{
    // MIN gives one contact per kind: with two phone numbers, the smaller text wins. A person
    // without that kind of contact gets NULL.
    return QStringLiteral("(SELECT MIN(kt.Adresse) FROM kontakt kt WHERE kt.PersonId = p.Id AND kt.Art = ") +
           QString::number(art) + u')';
}

// A guardian's name part (father: Art 1, mother: Art 0), one per pupil.
QString guardian(const char *part, int art)
{
    // Only guardians with custody count, and ORDER BY v.Id LIMIT 1 takes the lowest-numbered one.
    // part is pasted into the SQL as a column name, and the callers here pass fixed literals.
    return QStringLiteral("(SELECT vp.") + QLatin1String(part) +
           QStringLiteral(" FROM verantwortlicher v JOIN person vp ON vp.Id = v.PersonId"
                          " WHERE v.SchuelerId = s.Id AND v.Erziehungsberechtigt = 1 AND v.Art = ") +
           QString::number(art) + QStringLiteral(" ORDER BY v.Id LIMIT 1)");
}

// Owns a name for a QSqlDatabase connection. The atomic counter gives each instance its own name,
// "kx-danis-0", "kx-danis-1" and so on, so two reads never share or replace each other's
// connection.
class Connection
{
public:
    Connection()
    {
        static QAtomicInt counter;
        m_name = QStringLiteral("kx-danis-") + QString::number(counter.fetchAndAddRelaxed(1));
    }
    ~Connection()
    {
        {
            // The handle lives in its own scope so it is gone before removeDatabase, which Qt
            // requires of every QSqlDatabase that uses the connection.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

} // namespace

QString TQVDanisMySqlReader::SelectStatement()
{
    const QStringList columns{
        QStringLiteral("g.Bezeichnung AS Klasse"),
        QStringLiteral("g.Jahrgangsstufe AS Stufe"),
        QStringLiteral("sf.Kuerzel AS Schulform"),
        QStringLiteral("l.Kuerzel AS Klassenlehrer"),
        QStringLiteral("p.IdentNummer AS SIDCode"),
        QStringLiteral("p.Nachname AS Name"),
        QStringLiteral("p.Vornamen AS Vorname"),
        QStringLiteral("p.Rufname AS Rufname"),
        QStringLiteral("p.Geschlecht AS Geschlecht"),
        QStringLiteral("p.Geburtsdatum AS Geburtsdatum"),
        QStringLiteral("p.Geburtsort AS Geburtsort"),
        QStringLiteral("b.Data AS Bild"),
        QStringLiteral("li.Code AS Staat"),
        QStringLiteral("k.Bezeichnung AS Konfession"),
        QStringLiteral("a.Strasse AS Strasse"),
        QStringLiteral("a.OPNV AS Linie"),
        QStringLiteral("o.PLZ AS PLZ"),
        QStringLiteral("o.Name AS Ort"),
        QStringLiteral("o.Ortsteil AS Ortsteil"),
        QStringLiteral("o.Name AS Landkreis"),
        contact(0) + QStringLiteral(" AS Telefon"),
        contact(1) + QStringLiteral(" AS EMail"),
        contact(3) + QStringLiteral(" AS Fax"),
        guardian("Nachname", 1) + QStringLiteral(" AS EB1Name"),
        guardian("Rufname", 1) + QStringLiteral(" AS EB1Vorname"),
        guardian("Nachname", 0) + QStringLiteral(" AS EB2Name"),
        guardian("Rufname", 0) + QStringLiteral(" AS EB2Vorname"),
        QStringLiteral("s.Ersteinschuljahr AS Einschuljahr"),
        QStringLiteral("s.Aufnahmedatum AS Zugangdatum"),
        QStringLiteral("s.VonSchule AS Zugangschule"),
        QStringLiteral("s.Abgangsdatum AS Abgangdatum"),
        QStringLiteral("s.NachSchule AS Abgangschule"),
        QStringLiteral("s.Fahrschueler AS MFahrschueler"),
        QStringLiteral("s.Wiederholer AS Wiederholungen"),
    };
    // The inner joins drop pupils without a class, school section, school year, school form or
    // first class teacher. The left joins keep pupils who lack person data, a picture, a
    // confession, a nationality or a main address (the lowest-numbered one). Only rows of the
    // school year marked current are read.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\n  ")) +
           QStringLiteral("\nFROM schueler s"
                          "\n  JOIN jahrgangsdaten j ON j.SchuelerId = s.Id"
                          "\n  JOIN gruppe g ON g.Id = j.GruppeId"
                          "\n  JOIN schulgliederung sg ON sg.Id = j.SchulgliederungId"
                          "\n  JOIN schuljahr sj ON sj.Id = j.SchuljahrId"
                          "\n  JOIN schulform sf ON sf.Id = sg.SchulformID"
                          "\n  JOIN lehrer l ON l.Id = g.LehrerId1"
                          "\n  LEFT JOIN person p ON p.Id = s.Id"
                          "\n  LEFT JOIN bild b ON b.Id = p.Id"
                          "\n  LEFT JOIN konfession k ON k.Id = p.KonfessionId"
                          "\n  LEFT JOIN landiso li ON li.Id = p.StaatsangehoerigkeitId"
                          "\n  LEFT JOIN adresse a ON a.Id = (SELECT MIN(a2.Id) FROM adresse a2"
                          " WHERE a2.PersonId = p.Id AND a2.Hauptwohnsitz = 1)"
                          "\n  LEFT JOIN ort o ON o.Id = a.OrtId"
                          "\nWHERE sj.Aktuell = 1"
                          "\nORDER BY p.Nachname, p.Vornamen");
}

bool TQVDanisMySqlReader::Read(const QString &, IImportSink &sink, TQVImportRun &run)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
        run.Message(QStringLiteral("W"), QStringLiteral("Keine Verbindung zur Datenbank möglich"),
                    QStringLiteral("Der MySQL-Treiber (QMYSQL) ist auf diesem Rechner nicht installiert."));
        return false;
    }
    // Declared before the block, so its destructor runs after the QSqlDatabase and the query in
    // the block are destroyed.
    Connection connection;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection.name());
        db.setHostName(m_login.server);
        db.setPort(m_login.port);
        db.setDatabaseName(m_login.database);
        db.setUserName(m_login.user);
        db.setPassword(m_login.password);
        // Connecting waits at most 10 seconds and each read at most 60.
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60"));
        if (!db.open()) {
            run.Message(QStringLiteral("W"), QString(),
                        QStringLiteral("Keine Verbindung zur Datenbank möglich<br><br>") +
                            db.lastError().text().toHtmlEscaped());
            return false;
        }
        QSqlQuery q(db);
        // Forward-only lets the driver hand out each row once, without keeping rows for scrolling
        // back.
        q.setForwardOnly(true);
        if (!q.exec(SelectStatement())) {
            run.Message(QStringLiteral("W"), QString(),
                        QStringLiteral("Die Schülerdaten der DaNiS-Datenbank können nicht gelesen werden.<br><br>") +
                            q.lastError().text().toHtmlEscaped());
            return false;
        }
        const QSqlRecord rec = q.record();
        // Columns are found by their alias. An alias missing from the record gives index -1, whose
        // value Qt returns as an invalid QVariant, so text yields an empty string.
        auto at = [&](const char *name) { return q.value(rec.indexOf(QLatin1String(name))); };
        auto text = [&](const char *name) { return at(name).toString().trimmed(); };
        // size() is -1 when the driver cannot tell the number of rows; the total is then 0.
        const qint64 total = q.size() > 0 ? q.size() : 0;
        // run.Step is asked before each fetch, so a stop ends the loop without reading another
        // row. read counts fetched rows and skipped counts those without a name.
        while (run.Step(run.read, total) && q.next()) {
            ++run.read;
            const QString name = text("Name");
            QString vorname = text("Vorname");
            // Without a full first name the call name is used; a pupil with neither is skipped.
            if (vorname.isEmpty())
                vorname = text("Rufname");
            if (name.isEmpty() || vorname.isEmpty()) {
                ++run.skipped;
                continue;
            }
            TQVImportRow row;
            row.insert(QStringLiteral("Name"), name);
            row.insert(QStringLiteral("Vorname"), vorname);
            row.insert(QStringLiteral("Geschlecht"), GenderToMW(text("Geschlecht")));
            const QString staat = DanisStaat(text("Staat"));
            // An empty converted value becomes a null QVariant, so the sink sees no value rather
            // than empty text.
            row.insert(QStringLiteral("Staat"), staat.isEmpty() ? QVariant() : QVariant(staat));
            const QString religion = DanisReligion(text("Konfession"));
            row.insert(QStringLiteral("Religion"), religion.isEmpty() ? QVariant() : QVariant(religion));
            for (const char *c : {"SIDCode", "Rufname", "Geburtsort", "Strasse", "PLZ", "Ort", "Ortsteil", "Telefon",
                                  "EMail", "Fax", "Linie", "Schulform", "Klasse", "Zugangschule", "Abgangschule",
                                  "Wiederholungen", "Klassenlehrer", "EB1Name", "EB1Vorname", "EB2Name", "EB2Vorname"}) {
                const QString t = text(c);
                row.insert(QLatin1String(c), t.isEmpty() ? QVariant() : QVariant(t));
            }
            for (const char *c : {"Geburtsdatum", "Zugangdatum", "Abgangdatum"}) {
                const QVariant v = at(c);
                // Depending on the column type, the driver delivers a date as QDate, as QDateTime
                // or as text; each form becomes a QDate, and a date that IsDateSet rejects is
                // stored as null.
                const QDate d = v.typeId() == QMetaType::QDate ? v.toDate()
                                : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                                       : TextToDate(v.toString());
                row.insert(QLatin1String(c), IsDateSet(d) ? QVariant(d) : QVariant());
            }
            for (const char *c : {"Stufe", "Einschuljahr"}) {
                bool ok = false;
                const int n = at(c).toInt(&ok);
                // A non-numeric, zero or negative number is stored as null; a grade of 0, for
                // example, counts as not given.
                row.insert(QLatin1String(c), ok && n > 0 ? QVariant(n) : QVariant());
            }
            const QVariant fahr = at("MFahrschueler");
            // NULL stays null, and any other value becomes true when nonzero.
            row.insert(QStringLiteral("MFahrschueler"), fahr.isNull() ? QVariant() : QVariant(fahr.toInt() != 0));
            const QByteArray bild = at("Bild").toByteArray();
            row.insert(QStringLiteral("Bild"), bild.isEmpty() ? QVariant() : QVariant(bild));
            // The salutation follows the guardian's kind, "Herr" for the father (EB1) and "Frau"
            // for the mother (EB2), and is set only when that guardian has a surname.
            if (!text("EB1Name").isEmpty())
                row.insert(QStringLiteral("EB1Anrede"), QStringLiteral("Herr"));
            if (!text("EB2Name").isEmpty())
                row.insert(QStringLiteral("EB2Anrede"), QStringLiteral("Frau"));
            run.Append(sink, row);
        }
        // An error while fetching rows is reported as a warning, but the read still returns true
        // and keeps the rows already handed to the sink.
        if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError) {
            run.Message(QStringLiteral("W"), QString(),
                        QStringLiteral("Nicht alle Schüler der DaNiS-Datenbank konnten gelesen werden.<br><br>") +
                            q.lastError().text().toHtmlEscaped());
        }
    }
    return true;
}
