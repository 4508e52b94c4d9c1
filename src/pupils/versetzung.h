#pragma once
// The rules of the year-end promotion (TfrmVSVersetzung): one row per class with the proposed
// new class, grade and school form, the row "<M>" for the marked pupils, the order in which
// the rows run, and the run itself.
//
// The school form proposed for a class is the one most of its pupils have (none when none of
// them has one); a run writes a school form only into the rows whose school form the user
// changed, so pupils of a class with several school forms keep theirs.
//
// A run is one transaction: the leavers first (the shared leaver update, domain/pupilleavers.h),
// then the promotions, each from the last row to the first, so that higher grades move before
// lower ones (5a -> 6a and 6a -> 7a do not merge). A failure changes nothing. Pupils marked
// "nicht versetzt" (NV) stay where they are; an empty NV counts as not set.

#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
}

struct TQVVersetzungZeile
{
    QString klasse;        // the current class; "<M>" for the marked pupils
    QString neueKlasse;    // the new class
    QString stufe;         // the new grade as typed ("" none)
    QString schulform;     // the new school form's code
    QString schulformVorschlag; // the school form proposed (the pupils' own); "" none
    QString klassenlehrer; // the new class teacher
    bool mitHaken = false; // the row offers "VS" and "AB"
    bool vs = false;       // promote
    bool ab = false;       // leave

    bool istMarkiert() const;
    // Whether the user set a school form other than the proposed one: only then do the
    // pupils get it.
    bool schulformGeaendert() const;
    bool operator==(const TQVVersetzungZeile &o) const = default;
};

struct TQVVersetzungErgebnis
{
    bool ok = false;
    QStringList zeilen;   // the result list, in the order the rows ran
    qint64 abgaenger = 0; // pupils made leavers
    qint64 versetzt = 0;  // pupils promoted
    std::optional<kx::db::FbError> error;
};

class TQVVersetzungRules
{
public:
    // "<M>"
    static QString MarkierteText();
    // The grade of a class name: the number of its first two characters; when that is 0 or no
    // number, of its first character; else 0 ("10a" 10, "5b" 5, "Q1" 0).
    static int KlasseToStufe(const QString &klasse);
    // The school form most pupils of each class have (pupils without one are not counted; of
    // equally frequent ones the first in alphabetical order); classes whose pupils have none
    // are missing. The leavers' class is left out.
    static QHash<QString, QString> SchulformenDerKlassen(kx::db::FbConnection &db);
    // The rows of the classes (in their order): below grade 13 the proposal (every occurrence
    // of the grade's digits replaced by the next grade's, the next grade, the school form the
    // class's pupils have, see SchulformenDerKlassen) and the two check boxes; from grade 13 on
    // the class alone. Sorted by grade, then the row "<M>" with its check boxes.
    static QList<TQVVersetzungZeile> Vorschlaege(const QStringList &klassen,
                                                 const QHash<QString, QString> &schulformenDerKlassen);
    // Sorts by the grade's number (an empty grade or no number counts as 0), keeping the order
    // of equal grades.
    static void Sortieren(QList<TQVVersetzungZeile> &zeilen);

    // Whether a new class means the pupils leave ("AB" or "<AB>", any case).
    static bool IstAbgangsklasse(const QString &klasse);

    // The UPDATE that promotes the pupils of one row: those of the class :AltKlasse, or the
    // marked pupils; it sets :NeuKlasse, :NeuStufe, :NeuKlassenlehrer (and :NeuSchulform when
    // asked) and leaves out the leavers (:KlasseAB) and the pupils "nicht versetzt". A class is
    // found through the index led by the class (IX_BENUTZER_KLASSENNAME), so a run costs by the
    // pupils it moves, not by the school's pupils once per class.
    static QString PromotionStatement(bool markiert, bool mitSchulform);

    // Runs the ticked rows (sorted first, as the dialog does before it runs): leavers with the
    // leaving date, then promotions of rows with a new class (the school form only where the
    // row's school form was changed). progress(done, total) follows each
    // row; total is twice the number of rows. Errors come back in the result (nothing changed).
    static TQVVersetzungErgebnis Ausfuehren(kx::db::FbConnection &db, QList<TQVVersetzungZeile> zeilen,
                                            const QDate &abgangsdatum,
                                            const std::function<void(int done, int total)> &progress = {});

    // Texts of the dialog.
    static QString HinweisText();
    static QString FrageUeberschrift();
    static QString FrageText();
};
