/*
 * Builds the proposals of the promotion grid and carries them out on the Benutzer table.
 * Vorschlaege makes one row per class with next class, grade and most common school form, plus a
 * final marked-pupils row. Ausfuehren sorts by grade and, inside FbRunWithRetry, first makes the
 * ticked rows leavers, then runs one UPDATE per promoted row, highest grade first.
 */
#include "pupils/versetzung.h"

#include "base/dateformat.h"
#include "domain/pupilleavers.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"

#include <QtCore/QVariant>

#include <algorithm>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbQuery;

namespace {

const QChar Q = u'"';

} // namespace

bool TQVVersetzungZeile::istMarkiert() const
{
    // The marked-pupils row is recognised only by its class text "<M>".
    return klasse == TQVVersetzungRules::MarkierteText();
}

bool TQVVersetzungZeile::schulformGeaendert() const
{
    // Blanks do not count: " GS" equals "GS".
    return schulform.trimmed() != schulformVorschlag.trimmed();
}

QString TQVVersetzungRules::MarkierteText()
{
    return QStringLiteral("<M>");
}

int TQVVersetzungRules::KlasseToStufe(const QString &klasse)
{
    // "10a" gives 10; "5b" fails as two characters and falls back to the first, giving 5; "AB"
    // gives 0.
    const int two = klasse.left(2).toInt();
    if (two != 0)
        return two;
    return klasse.left(1).toInt();
}

QHash<QString, QString> TQVVersetzungRules::SchulformenDerKlassen(FbConnection &db)
{
    QHash<QString, QString> result;
    QHash<QString, qint64> best;
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT Klasse, SF, COUNT(*) FROM"));
    // Counts the pupils per class and trimmed school form, leaving out the leaver class, pupils
    // without a class and empty forms.
    q.addSql(QStringLiteral(" (SELECT Klasse, TRIM(Schulform) AS SF FROM Benutzer"));
    q.addSql(QStringLiteral("  WHERE Klasse IS NOT NULL AND Klasse IS DISTINCT FROM :KlasseAB)"));
    q.addSql(QStringLiteral("WHERE SF IS NOT NULL AND SF <> ''"));
    q.addSql(QStringLiteral("GROUP BY Klasse, SF ORDER BY Klasse, SF"));
    q.setParam(QStringLiteral("KlasseAB"), LeaverClass());
    q.open();
    for (; !q.eof(); q.next()) {
        const QString klasse = q.field(0).asString();
        const qint64 n = q.field(2).asInt64();
        // in alphabetical order: a later form wins only with more pupils
        if (!best.contains(klasse) || n > best.value(klasse)) {
            best.insert(klasse, n);
            result.insert(klasse, q.field(1).asString());
        }
    }
    return result;
}

QList<TQVVersetzungZeile>
TQVVersetzungRules::Vorschlaege(const QStringList &klassen,
                                const QHash<QString, QString> &schulformenDerKlassen)
{
    QList<TQVVersetzungZeile> rows;
    for (const QString &k : klassen) {
        TQVVersetzungZeile z;
        z.klasse = k;
        const int g = KlasseToStufe(k);
        // Classes of grade 13 or above get no new class, grade or tick.
        if (g < 13) {
            z.neueKlasse = k;
            // Every occurrence of the grade digits is replaced: "5a" becomes "6a", "10a" becomes
            // "11a".
            z.neueKlasse.replace(QString::number(g), QString::number(g + 1));
            z.stufe = QString::number(g + 1);
            z.schulformVorschlag = schulformenDerKlassen.value(k);
            z.schulform = z.schulformVorschlag;
            z.mitHaken = true;
        }
        rows << z;
    }
    // Sorting happens before the marked row is appended, so that row always comes last.
    Sortieren(rows);
    TQVVersetzungZeile marked;
    marked.klasse = MarkierteText();
    marked.mitHaken = true;
    rows << marked;
    return rows;
}

void TQVVersetzungRules::Sortieren(QList<TQVVersetzungZeile> &zeilen)
{
    std::stable_sort(zeilen.begin(), zeilen.end(),
                     [](const TQVVersetzungZeile &a, const TQVVersetzungZeile &b) {
                         // stable_sort keeps the input order within one grade; an empty or
                         // non-numeric grade counts as 0 and sorts first.
                         return a.stufe.trimmed().toInt() < b.stufe.trimmed().toInt();
                     });
}

bool TQVVersetzungRules::IstAbgangsklasse(const QString &klasse)
{
    const QString k = klasse.trimmed().toUpper();
    // Both "AB" and "<AB>" count, in any case and ignoring blanks.
    return k == QLatin1String("AB") || k == QLatin1String("<AB>");
}

QString TQVVersetzungRules::PromotionStatement(bool markiert, bool mitSchulform)
{
    QStringList sql{
        QStringLiteral("UPDATE Benutzer SET Klasse=:NeuKlasse"),
        mitSchulform ? QStringLiteral(", Schulform=:NeuSchulform") : QString(),
        QStringLiteral(", Stufe=:NeuStufe, Klassenlehrer=:NeuKlassenlehrer, NV=FALSE"),
        QStringLiteral("WHERE Klasse IS DISTINCT FROM :KlasseAB AND NV IS DISTINCT FROM TRUE"),
        // a plain comparison of the column, so that the index led by the class finds the class's
        // pupils (no function on Klasse)
        markiert ? QStringLiteral("AND M=TRUE") : QStringLiteral("AND Klasse=:AltKlasse"),
    };
    // Drops the empty piece left when the school form is not set, so the words join with single
    // blanks.
    sql.removeAll(QString());
    return sql.join(u' ');
}

TQVVersetzungErgebnis TQVVersetzungRules::Ausfuehren(FbConnection &db, QList<TQVVersetzungZeile> zeilen,
                                                     const QDate &abgangsdatum,
                                                     const std::function<void(int, int)> &progress)
{
    // zeilen is a copy, so sorting does not reorder the caller's list.
    Sortieren(zeilen);
    TQVVersetzungErgebnis result;
    // There are two passes, and each reports every row, ticked or not.
    const int total = int(zeilen.size()) * 2;
    const QString datum = FormatDate(QStringLiteral("dd.mm.yyyy"), abgangsdatum);
    auto leaverGroup = [](const TQVVersetzungZeile &z) {
        return z.istMarkiert() ? TQVLeaverGroup::MarkedPupils() : TQVLeaverGroup::OfClass(z.klasse);
    };
    try {
        kx::db::FbRunWithRetry(db, [&] {
            // The counters are reset on each attempt, so a retried run does not add its counts and
            // lines to those of the failed one.
            result.zeilen.clear();
            result.abgaenger = 0;
            result.versetzt = 0;
            int done = 0;
            // leavers first, from the last row up
            for (auto it = zeilen.crbegin(); it != zeilen.crend(); ++it) {
                const TQVVersetzungZeile &z = *it;
                // A row needs both its tick and AB.
                if (z.mitHaken && z.ab) {
                    result.abgaenger += MakeLeavers(db, leaverGroup(z), abgangsdatum);
                    result.zeilen << QStringLiteral("Klasse ") + z.klasse + QStringLiteral("  Abgang am ") +
                                         datum;
                }
                if (progress)
                    progress(++done, total);
            }
            // then the promotions, higher grades first
            FbQuery promote(db);
            // Going from the highest grade first keeps classes apart: with 5a->6a and 6a->7a, 6a
            // moves to 7a before 5a becomes 6a; the other order would move both to 7a.
            for (auto it = zeilen.crbegin(); it != zeilen.crend(); ++it) {
                const TQVVersetzungZeile &z = *it;
                const QString neu = z.neueKlasse.trimmed();
                if (z.mitHaken && z.vs && !neu.isEmpty()) {
                    // A grade that is no number is stored as 0.
                    const int stufe = z.stufe.trimmed().toInt();
                    if (IstAbgangsklasse(neu)) {
                        // a class moved "to AB" leaves the school like a row ticked "AB"
                        result.abgaenger += MakeLeavers(db, leaverGroup(z), abgangsdatum);
                        result.zeilen
                            << QStringLiteral("Klasse ") + z.klasse + QStringLiteral("  Abgang am ") + datum;
                    } else {
                        // the pupils keep their own school forms unless the user set one
                        const bool schulform = z.schulformGeaendert();
                        // One query object serves every row; its SQL is set anew each time because
                        // the form column and the class test differ per row.
                        promote.setSql(PromotionStatement(z.istMarkiert(), schulform));
                        promote.setParam(QStringLiteral("NeuKlasse"), neu);
                        if (schulform)
                            promote.setParam(QStringLiteral("NeuSchulform"), z.schulform.trimmed());
                        promote.setParam(QStringLiteral("NeuStufe"), stufe);
                        promote.setParam(QStringLiteral("NeuKlassenlehrer"), z.klassenlehrer.trimmed());
                        promote.setParam(QStringLiteral("KlasseAB"), LeaverClass());
                        // Only class rows bind AltKlasse; the statement of the marked row selects
                        // by M=TRUE instead.
                        if (!z.istMarkiert())
                            promote.setParam(QStringLiteral("AltKlasse"), z.klasse);
                        // The affected-row count from exec adds up the promoted pupils.
                        result.versetzt += promote.exec();
                        result.zeilen << QStringLiteral("Klasse ") + z.klasse +
                                             QStringLiteral("  versetzt nach  ") + neu +
                                             QStringLiteral(" / ") + QString::number(stufe) +
                                             QStringLiteral(" / ") + z.schulform.trimmed() +
                                             QStringLiteral(" / ") + z.klassenlehrer.trimmed();
                    }
                }
                if (progress)
                    progress(++done, total);
            }
        });
        // ok is set only after the retry wrapper returned without an FbError.
        result.ok = true;
    } catch (const FbError &e) {
        result.ok = false;
        result.zeilen.clear();
        result.abgaenger = 0;
        result.versetzt = 0;
        result.error = e;
    }
    return result;
}

QString TQVVersetzungRules::HinweisText()
{
    // Q wraps the quoted terms; \r\n breaks the line of the hint.
    return QStringLiteral("Alle Schüler wechseln von der ") + Q + QStringLiteral("aktuellen Klasse") + Q +
           QStringLiteral(" in die ") + Q + QStringLiteral("neue Klasse") + Q +
           QStringLiteral(
               ".\r\nTragen Sie die entsprechenden Angaben in die Tabelle ein, kreuzen Sie Versetzung (VS) "
               "oder Abgang (AB) an und klicken Sie nach genauer Prüfung auf ") +
           Q + QStringLiteral("Ausführen") + Q + u'.';
}

QString TQVVersetzungRules::FrageUeberschrift()
{
    return QStringLiteral("Versetzung und Abgang jetzt ausführen?");
}

QString TQVVersetzungRules::FrageText()
{
    // The text is rich text, so <br> breaks the lines.
    return QStringLiteral(
        "Alle Schüler der Klassen, bei denen [VS] angekreuzt ist, werden in die neue Klasse "
        "versetzt.<br><br>Alle Schüler der Klassen, bei denen [AB] angekreuzt ist, werden als "
        "Abgänger markiert (Klasse=AB).");
}
