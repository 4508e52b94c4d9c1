#pragma once
// The filters of the titles and pupils pages: the choosers and check boxes of a page turned into
// a WHERE clause for the shared tables. Values are always bound parameters; the column names come
// from the fixed clauses below. Comparisons are NULL-safe: a pupil without a class has not left,
// a title without a procurement kind is neither a purchase nor an additional title, and a title
// without a lending period is not a title for several years.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// A WHERE clause (without "WHERE") and its parameters; an empty clause means no filter.
struct TQVPageFilter
{
    QString where;
    QVariantMap params;
    bool isEmpty() const { return where.isEmpty(); }
};

// The chooser text for all entries.
QString AlleText(); // "<alle>"
// True for "<alle>" in any case, and for an empty text.
bool IsAlle(const QString &text);

// A grade chooser's text as a number; fallback when it is not one ("<alle>", empty).
int StufeFromText(const QString &text, int fallback);

// The title filter's check boxes: which procurement kinds and lending periods are listed.
struct TQVTitelAuswahl
{
    bool ausleihe = true;        // " Ausleihe": titles of procurement kind "A"
    bool kauf = true;            // " Kauf": "K"
    bool zusatz = true;          // " Zusatz": "Z"
    bool mehrjahrestitel = true; // " mehrjährige Ausleihe": lending period of two years or more
};

// Titles of one school form ("<alle>" or empty: all) and first grade (> 0), limited by the
// check boxes.
TQVPageFilter TitelFilter(const QString &schulform, int stufe, const TQVTitelAuswahl &auswahl);

// Pupils: only participants of the lending scheme; class "<alle>" lists every pupil who has not
// left, "<AB>" the leavers, any other class that class, an empty class every pupil (leavers
// included); school form ("<alle>" or empty: all) and grade (> 0).
TQVPageFilter SchuelerFilter(const QString &schulform, int stufe, bool nurTeilnehmer, const QString &klasse);
