#pragma once
// The rules of the school data dialog " Schuldaten" (TfrmSchuldaten): the lists it offers, the
// head of school split into salutation and name, the dates of the school year, and the save.
//
// The dialog edits a copy of the school record. OK stores it where the program reads it again:
// the settings table of the school database (SaveSchuldaten, with the letter lines of the
// program's database settings) in one transaction, so nothing is lost at the next opening, and
// the twelve dates of the school year, which the settings table does not hold, in the school
// folder's "schule.ini" (section "TERMINE_SJ<year>"), from where the dialog reads them again.

#include "pupils/qvschule.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TQVSchuldatenTermin
{
    QString ereignis;        // the caption of the row
    QString schluessel;      // the key in the ini file's section of the school year
    QDate TQVSchule::*datum; // the field of the record
};

class TQVSchuldatenRules
{
public:
    // "BB" ... "TH", "--".
    static QStringList Bundeslaender();
    // "1999/2000" to four years ahead of today; a school year of the record outside that range
    // is added, so it is never lost.
    static QStringList Schuljahre(const QString &current, const QDate &today = QDate());
    static QStringList Halbjahre();
    // "Frau", "Herr" (after an empty entry: no salutation).
    static QStringList Anreden();
    static QStringList Gruppenbezeichnungen();
    static QStringList Unterschriften();
    // The twelve rows of the dates grid in their order.
    static QList<TQVSchuldatenTermin> Termine();

    // "Frau Dr. Muster" -> "Frau" and "Dr. Muster"; without "Frau "/"Herr " no salutation and
    // the whole text (the name at most 50 characters).
    static void LeitungTeilen(const QString &leitungName, QString *anrede, QString *name);
    // The salutation and the name joined by one blank; no blank without a salutation.
    static QString LeitungVerbinden(const QString &anrede, const QString &name);
    // A grade typed as text; the fallback when it is no number.
    static int Stufe(const QString &text, int fallback);
    // The dates of the current half-year from those of half-year 1 or 2.
    static void HalbjahrDaten(TQVSchule &s);

    // The file of the school year's dates: the open school's "schule.ini" (empty when no school
    // is open).
    static QString TermineDatei();
    // Reads the twelve dates of the school year from the file into the record (dates not
    // stored stay empty).
    static void TermineLaden(TQVSchule &s, const QString &schuljahr, const QString &file);
    // Writes them into the file; false when it cannot be written.
    static bool TermineSpeichern(const TQVSchule &s, const QString &file);

    // Makes `edited` the school record and stores it (settings table in one transaction, then
    // the dates file); the current report card (CurrentCertificate) takes its place and the
    // dates of issue and of the conference of the current half-year. False with the reason when the settings could not be stored (the record
    // stays as it was); a dates file that cannot be written gives true with *warning set.
    static bool Speichern(const TQVSchule &edited, QString *error, QString *warning);
};
