/*
 * Turns the choosers and check boxes of the titles and pupils pages into a TQVPageFilter. Each
 * condition is a parenthesised clause collected in a list and joined with AND. Its value goes into
 * params under the same name as the placeholder. Text values compared with a column are bound
 * through textParam. With no conditions the clause is empty, and an empty clause means no filter.
 */
#include "app/pages/pagefilters.h"

#include <QtCore/QStringList>

namespace {
const QString kAbgang = QStringLiteral("<AB>");

// A text compared with a column: as a wider text, so that a value longer than the column
// matches nothing instead of being refused (a refused filter would list every row).
QString textParam(const char *name)
{
    return QStringLiteral("CAST(:%1 AS VARCHAR(250))").arg(QLatin1String(name));
}

QString joined(const QStringList &clauses)
{
    return clauses.join(QStringLiteral(" AND "));
}
} // namespace

QString AlleText()
{
    return QStringLiteral("<alle>");
}

bool IsAlle(const QString &text)
{
    const QString t = text.trimmed();
    // Example: "  <ALLE> " and "" are both true; "GY" is false.
    return t.isEmpty() || t.compare(AlleText(), Qt::CaseInsensitive) == 0;
}

int StufeFromText(const QString &text, int fallback)
{
    bool ok = false;
    // Example: " 7" gives 7; "<alle>" gives the fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

TQVPageFilter TitelFilter(const QString &schulform, int stufe, const TQVTitelAuswahl &auswahl)
{
    TQVPageFilter f;
    QStringList clauses;
    // Example: school form "GY", grade 5 and all boxes ticked give "(SCHULFORM = CAST(:Schulform
    // AS VARCHAR(250))) AND (JAHRGANG_VON = :Stufe)".
    if (!IsAlle(schulform)) {
        clauses << QStringLiteral("(SCHULFORM = %1)").arg(textParam("Schulform"));
        f.params.insert(QStringLiteral("Schulform"), schulform);
    }
    if (stufe > 0) {
        clauses << QStringLiteral("(JAHRGANG_VON = :Stufe)");
        f.params.insert(QStringLiteral("Stufe"), stufe);
    }
    // The procurement kinds are fixed letters, bound like every other value.
    const struct
    {
        bool shown;
        const char *param;
        const char *kind;
    } kinds[] = {{auswahl.kauf, "ArtK", "K"}, {auswahl.ausleihe, "ArtA", "A"}, {auswahl.zusatz, "ArtZ", "Z"}};
    // Only unticked kinds add a clause, each excluding its letter. Example: kauf unticked binds
    // ArtK = "K". With IS DISTINCT FROM, titles whose kind is NULL stay listed.
    for (const auto &k : kinds) {
        if (k.shown)
            continue;
        const QString param = QLatin1String(k.param);
        clauses << QStringLiteral("(BESCHAFFUNGSART IS DISTINCT FROM :%1)").arg(param);
        f.params.insert(param, QString(QLatin1String(k.kind)));
    }
    if (!auswahl.mehrjahrestitel) {
        // COALESCE turns a missing lending period into 0, so such a title counts as lasting less
        // than two years.
        clauses << QStringLiteral("(COALESCE(LEIHDAUER, 0) < :Leihdauer)");
        f.params.insert(QStringLiteral("Leihdauer"), 2);
    }
    f.where = joined(clauses);
    return f;
}

TQVPageFilter SchuelerFilter(const QString &schulform, int stufe, bool nurTeilnehmer, const QString &klasse)
{
    TQVPageFilter f;
    QStringList clauses;
    if (nurTeilnehmer)
        clauses << QStringLiteral("(LMA_ANMELDUNG IS TRUE)");
    const QString k = klasse.trimmed();
    // The trimmed text is compared with "<alle>" in any case. That case binds "<AB>" and lists
    // every pupil not marked as a leaver, including pupils whose class is NULL. "<AB>" itself
    // takes the equality branch below.
    if (k.compare(AlleText(), Qt::CaseInsensitive) == 0) {
        clauses << QStringLiteral("(KLASSE IS DISTINCT FROM :Abgang)");
        f.params.insert(QStringLiteral("Abgang"), kAbgang);
    } else if (!k.isEmpty()) {
        clauses << QStringLiteral("(KLASSE = %1)").arg(textParam("Klasse"));
        f.params.insert(QStringLiteral("Klasse"), klasse);
    }
    if (!IsAlle(schulform)) {
        clauses << QStringLiteral("(SCHULFORM = %1)").arg(textParam("Schulform"));
        f.params.insert(QStringLiteral("Schulform"), schulform);
    }
    if (stufe > 0) {
        clauses << QStringLiteral("(STUFE = :Stufe)");
        f.params.insert(QStringLiteral("Stufe"), stufe);
    }
    f.where = joined(clauses);
    return f;
}
