#pragma once
// The lending packages (tables LMP and LMP_TID) and the copy object.
//
// Package numbers 1 to 13 are the standard packages of the grades 1 to 13, whose titles and
// fee follow from the title catalogue; numbers above 13 are packages the school put together,
// whose titles are the stored list TIDS and whose fee is LPreis; 0 and below mean no package.
// The rules that need no database are in base/lendingvalues.h.
//
// Every statement runs on the work connection (workconnection.h); where nothing else is said,
// statement errors reach the caller as kx::db::FbError. The messages named below are plain
// message boxes (the user prompts' Box).

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>

// One copy with the data of its title: CurrentCopy.
class TQVLernmittelexemplar
{
public:
    TQVLernmittelexemplar();

    int LernmittelNr = -1; // the copy's ID; -1 when nothing is loaded
    int TID = -1;          // the title's ID; -1 when nothing is loaded
    QString Titel;
    QString Untertitel;
    QString Reihe;
    QString Systematik; // Systematikgruppe
    QString SerienNr;   // SNR1
    QString ZusatzNr;   // SNR2
    Money Kaufpreis;    // the title's purchase price
    Money Leihpreis;    // the title's lending price (Verleihpreis)
    QDate Ausleihdatum;
    QDate Rueckgabedatum; // GRDatum, the fixed return date
    QString BemerkungExemplar;
    QString BemerkungTitel;
    QString Bemerkung; // title remark, CR LF, copy remark

    // Empties every field.
    void Clear();
    // Loads the copy with its title; a missing copy (or one without a title row) leaves the
    // cleared fields. True when the copy was loaded.
    bool LoadData(int aID);
    // "Name, Vorname Klasse SID 123" of the pupil holding the copy; empty when it is not lent.
    QString GetBenutzerName(int aID);
};

class TQVLMPakete
{
public:
    TQVLMPakete();

    // The signature of the legacy package file.
    QString Signatur;
    QString DataFile; // not used
    // The package FillLMPDaten is working on.
    int APaketNr = 0;

    // ---- reading
    int GetAnzahlPakete();
    QString GetKurzbezeichnung(int aNr); // empty when there is no such package
    Money GetKPreis(int aNr);            // 0 when there is none
    Money GetLPreis(int aNr);
    QString GetTIDs(int aNr); // the stored TIDS, empty when there is none

    // True when the title is one of the plain IDs of the package's TIDS ("(7)" never matches);
    // false on any error.
    bool ISTitelInPaket(int aTitel, int aPaket);
    // Sums of the purchase or lending prices of the package's titles in LMP_TID (carried-over
    // volumes included); 0 for none.
    Money CalcLMPaketGesamtKPreis(int aLMPaket);
    Money CalcLMPaketGesamtLPreis(int aLMPaket);
    // The package's fee from the catalogue: above 13 the stored LPreis; 1 to 13 the sum of the
    // lending prices of the grade's lending titles (Beschaffungsart "A"; with MJTIDAlleStufen
    // every title whose grade range covers the grade, else those starting in it); else 0.
    Money CalcLMPaketEntgelt(int aLMPaket);
    // The fee a pupil pays: LPreis of the package at the payment percentage (exact at 100,
    // otherwise rounded to four decimals, halves to even); 0 when there is no package row.
    Money GetLMPaketEntgelt(int aLMPaket, int aZahlbetrag);

    // The IDs of the titles of a grade (Jahrgang_Von, or the grade range with MJTIDAlleStufen),
    // ascending, joined by ",".
    QString GetTIDsStufe(int aJahrgangsstufe);
    // 1 to 13: GetTIDsStufe; above 13: the stored TIDS; else empty.
    QString GetTIDsLMPaket(int aLMPaket);
    // One title's data line (LMTitelDatenStr); empty when there is no such title.
    QString GetLMTitelDatenStr(int aLMTitelID, int aZahlbetrag);
    // The sorted data lines of the package's plain title IDs (carried-over volumes and IDs
    // without a title add no line); true when the package's list has entries; false on any
    // error.
    bool GetLMTitelDatenList(int aLMPaket, QStringList &aList, int aZahlbetrag);

    // ---- changing
    // Rebuilds LMP_TID from the TIDS of all packages, in one transaction. A failure rolls the
    // rebuild back, shows "Datenbankfehler LMPDaten 458" (reading the packages failed:
    // "Fehler bei Auswahl der Lernmittelpakete") and returns false.
    bool FillLMPDaten();
    // Recreates the standard package of a grade from the titles starting in it, in one
    // transaction: the old row is deleted and the new one inserted with KPreis = the sum of the
    // purchase prices of the new list and LPreis = CalcLMPaketEntgelt. A grade without titles
    // changes nothing. A list longer than TIDS holds is reported and the old package stays;
    // so does any failure of the statements. True when the package was written.
    bool FillLMPDatenStufe(int AStufe);
    // Inserts one package row; a failure shows "Fehler beim Einlesen des alten
    // Lernmittelpakets " + number and returns false.
    bool AddPaket(int aNr, const QString &aKZ, const QString &aTIDs, Money aLPreis);

    // Takes over the packages of the legacy file "Lernmittelpakete.dat" in the school's folder
    // (nothing happens when it does not exist). The whole file is read and checked first; a
    // file that is damaged, or holds a title list or number the table cannot take, changes
    // nothing and shows why. Then, in one transaction, the packages are deleted and those
    // numbered above 13 with a title list inserted; LMP_TID is rebuilt, and "Lernmittelpakete
    // wurden aus älterer Programmversion übernommen." is shown. True when taken over.
    bool LoadFromFile();
    bool LoadFromFile(const QString &path);
    // The legacy file of the open school.
    static QString LegacyFilePath();

    // The messages of the package routines.
    static QString UeberlaufText(int nr, int length);

private:
    void report(const QString &message) const;
    QString gradeCondition(int grade, QVariantMap &params) const;
};

// The copy object and the package list (null before the start-up creates them and after the
// end).
extern TQVLernmittelexemplar *CurrentCopy;
extern TQVLMPakete *PackageList;
