#pragma once
// The pupil selection " Drucken" of the pupil forms and the general letters: a class (or the
// leavers "<AB>", or all but the leavers) or a range of pupil IDs, narrowed by school form,
// grade, group, foreign language, package, payment percentage and three check boxes, and the
// order of the pupils. After OK the dialog appends its conditions and its order to the
// caller's statement over the pupil table, every value a bound parameter.

#include "reports/formularprint.h"

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace Ui {
class TfrmSchuelerlisteAuswahl;
}

// What the dialog hands to BuildSQL.
struct TQVSchuelerlisteSelection
{
    bool byClass = true;    // " Klasse"; false: " Schüler (SID)" with the ID fields
    QString klasse;         // the text of the class list
    QString sidVon, sidBis; // the ID fields as typed
    QString schulform, stufe, gruppe, fremdsprache, lmPaket, zahlbetrag; // the lists' texts
    bool nurTeilnehmer = false;   // " Nur Teilnehmer an Lernmittelausleihe"
    bool nurNichtBezahlt = false; // " Nur Schüler mit Entgelt nicht bezahlt"
    bool nurBankeinzug = false;   // " Nur Schüler mit Zahlung per Bankeinzug"
    bool mwTrennen = false;       // " Jungen u. Mädchen trennen"
};

// The dialog's rules.
class TQVSchuelerlisteAuswahl
{
public:
    // The class choice that AuswahlKlasse takes: the class list's text, or "*SID*" for IDs.
    static QString KlassenWahl(const TQVSchuelerlisteSelection &s);
    // Appends "WHERE ..." and "ORDER BY ..." to a statement over the pupil table (columns
    // unqualified). "<Alle>" selects every pupil but the leavers, "<AB>" only the leavers.
    static void BuildSQL(const TQVSchuelerlisteSelection &s, TQVPrintStatement &st);
    // The class to select at start: the proposed class when listed, else the first entry.
    static int KlassenStartIndex(const QStringList &klassen, const QString &sKlasse);
};

class TfrmSchuelerlisteAuswahl : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuelerlisteAuswahl(QWidget *parent = nullptr);
    ~TfrmSchuelerlisteAuswahl() override;

    // The heading ("Schülerformulare" at start).
    void SetHeading(const QString &heading);
    // sTitle: the template's file name (shown without its extension); sKlasse: the proposed
    // class. After OK the conditions are appended to st, AuswahlKlasse is set, and true is
    // returned.
    bool Execute(const QString &sTitle, const QString &sKlasse, TQVPrintStatement &st);
    // The lists from the pupil table and the start state, without showing the dialog (tests).
    void Setup(const QString &sTitle, const QString &sKlasse);
    TQVSchuelerlisteSelection Selection() const;

    Ui::TfrmSchuelerlisteAuswahl *ui;

private:
    void UpdateVisibility();
};
