#pragma once
// The report-card objects: TQVZeugnis, the record of one pupil's report card (certificate),
// and TQVZeugnisnoten, the settings for printing average grades, kept with the school data
// (settings category "Zeugnis", ini section "Zeugnis"). One instance of each lives for the
// whole run: CurrentCertificate and GradeFormat.

#include <QtCore/QDate>
#include <QtCore/QString>

#include <functional>

class TQVZeugnis
{
public:
    // School year and half-year of today; the dates of issue and of the conference not set;
    // everything else empty or 0.
    TQVZeugnis();

    int ZID = 0;
    int SID = 0;
    bool MLocked = false;
    QString Formular, Formulartyp, ZeugnisArt;
    QString Schulname1, Schulname2, Schulname3;
    QString Schuljahr;
    int Halbjahr = 1; // 1, 2, or 3 for a certificate of the whole year
    QString Bundesland, Schulform;
    int Stufe = 0;
    int SchuelerID = 0;
    QString PIDCode;
    int SNR = 0;
    QString Klasse, Name, Vorname;
    QString Geschlecht; // one character
    QDate Geburtsdatum;
    QString Geburtsort;
    QString VersetzungsvermerkKZ, Versetzungsvermerk;
    QString Schulartempfehlung; // "HS", "RS", "GY"
    int Einschuljahr = 0;
    QDate Zugangdatum, Abgangdatum;
    QString Abschluss;
    int FTG = 0, FTGE = 0, FTGUE = 0; // days absent, of them excused, unexcused
    int FST = 0, FSTE = 0, FSTUE = 0; // lessons absent, of them excused, unexcused
    int VSP = 0, VSPUE = 0;           // late arrivals, of them unexcused
    QString Ausstellungsort;
    QDate Ausstellungsdatum, Konferenzdatum;
    QString Unterrichtsbeginn, Elternsprechtag;
    QString UnterschriftKL, UnterschriftSL, UnterschriftSTL;

    // ZID, SID and SNR -1, not locked, school year and half-year of today; every other field
    // empty or 0, except the school's name lines, Bundesland, SchuelerID and UnterschriftSTL.
    void Clear();

    // The text of a certificate placeholder; oldText for a name the certificate does not know
    // (and for an empty signature line). lineBreak is kept for the callers' common form.
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) const;

    // Replaceable parts (tests): the label of a code in a selection list (default: the settings
    // store), the text of a text block by its code (default: the document services), the
    // gender and leaving date of the loaded pupil (default: CurrentPupil) and today's date.
    std::function<QString(const QString &list, const QString &code)> LabelLookup;
    std::function<QString(const QString &code)> TextBlock;
    std::function<QString()> PupilGender;
    std::function<QDate()> PupilLeavingDate;
    std::function<QDate()> Today;

private:
    QDate today() const;
    // The part of "male/female" for the loaded pupil's gender ("M" the first, "W" the second);
    // the whole text for any other.
    QString byGender(const QString &forms) const;
};

class TQVZeugnisnoten
{
public:
    int DNotenFormat = 1;             // decimals of an average grade
    int DNotenBerechnungsmethode = 0; // 0 rounds, any other value cuts

    // The average grade with a decimal comma: rounded (method 0, half away from zero) or cut
    // after `decimals` decimals. A negative `decimals` or `method` takes the setting above.
    // QVFormatDNote(2.36, 1, 0) == "2,4", QVFormatDNote(2.36, 1, 1) == "2,3".
    QString QVFormatDNote(double grade, int decimals = -1, int method = -1) const;
    // The grade text in words: "," and "." become "Komma", each digit its German word, joined
    // by "-": "2,3" gives "Zwei-Komma-Drei".
    static QString QVDNoteStrInWorten(const QString &gradeText);
};

// The two instances (null before the start-up creates them and after the end).
extern TQVZeugnisnoten *GradeFormat;
extern TQVZeugnis *CurrentCertificate;
