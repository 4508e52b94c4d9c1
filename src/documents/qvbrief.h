#pragma once
// The letter data object: the data of one letter apart from the pupil and the school - date,
// sender, recipient, reference lines, subject, salutation and closing. It answers the merge
// fields of the category "brief". One instance, LetterData, lives for the whole run; the letter
// preview sets its date to today for every preview.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class TQVBrief
{
public:
    // Datum is today.
    TQVBrief();

    QDate Datum;
    QString Versandart;
    QString Kopfzeile1, Kopfzeile2, Kopfzeile3;
    QString Postanschrift; // the recipient's whole address block; replaces the built one
    QString AbsenderPLZ, AbsenderOrt, AbsenderStrasse, AbsenderHausNr;
    QString AbsenderTelefon, AbsenderFax, AbsenderEMail, AbsenderInternet;
    QString AbsenderAdresszeile;
    QString EMPFAnrede;
    QString EMPFName1, EMPFName2, EMPFName3;
    QString EMPFStrasse, EMPFHausNr;
    QString EMPFStaat; // "D" is the home country
    QString EMPFPLZ, EMPFOrt;
    QString EMPFTelefon, EMPFFax, EMPFEMail, EMPFInternet;
    QString EMPFName, EMPFVorname, EMPFGeschlecht;
    QDate EMPFGeburtsdatum;
    QString Bearbeiter, IhrZeichen, MeinZeichen;
    QString Betreff;
    QString Briefanrede;
    QString Grussformel;

    // Empties everything but the three header lines; Datum becomes today.
    void Clear();

    // A row the recipient is read from (names compared without regard to case).
    class Row
    {
    public:
        virtual ~Row();
        virtual bool isOpen() const = 0;
        virtual bool hasField(const QString &name) const = 0;
        virtual QVariant value(const QString &name) const = 0;
    };
    // Clear, then the recipient's columns of the row where it has them. A closed row changes
    // nothing.
    void QVDatenFromDB(const Row *row);

    // The text of a "brief" field; oldText for a name it does not answer.
    QString GetFieldText(const QString &fieldName, const QString &oldText) const;
    // The recipient's address block (lines joined by CR LF).
    QString EMPFPostanschriftText() const;

    // Today (replaceable for tests).
    std::function<QDate()> Today;

private:
    QDate today() const;
};

// The one letter data object (null before the start-up creates it and after the end).
extern TQVBrief *LetterData;
