#pragma once
// The rules of the direct-debit export (TfrmDTAExport) and of the DTAUS viewer (TfrmDTATest)
// without widgets: the class filter and the preview, writing the file (complete or not at
// all), the accompanying note, marking every bank-collection pupil as paid (whenever the bank has
// collected, days after the file was written), and reading a file back for the viewer. Tests
// drive these classes.

#include "base/dtaus.h"
#include "domain/accounts/dtaexport.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

class TQVDTAExport
{
public:
    static QString AlleText() { return QStringLiteral("<alle>"); }
    static QString DefaultFileName() { return QStringLiteral("DTAUS0.TXT"); }

    explicit TQVDTAExport(kx::db::FbConnection *db) : m_db(db) {}

    QStringList klassen; // "<alle>" and the classes
    QString klasse;      // the chosen entry
    QString auftraggeberName, auftraggeberKonto, auftraggeberBLZ;
    bool begleitzettel = true;

    // ---- preview
    TQVDtaPreview preview;
    QString anzahlText() const { return QString::number(preview.taken); }
    QString summeText() const;
    bool saveEnabled() const { return preview.selected > 0; }

    // Fills the classes and the sender from the lending parameters, computes the preview.
    void Open(const QString &inhaber, const QString &kontoNr, const QString &blz);
    void SetKlasse(const QString &text);
    void Refresh();

    struct SaveResult
    {
        bool written = false;
        QString error;           // why nothing was written (sender, database, file)
        QStringList refused;     // "Ungültige oder unvollständige Bankdaten bei ... (SID ...)"
        int bookings = 0;
        QString finalText;       // the closing message's content
        QString noteHtml;        // the accompanying note (when asked for)
    };
    // Writes the file of the chosen class to fileName, dated today.
    SaveResult Save(const QString &fileName, const QDate &today);
    // Marks every bank-collection pupil as paid; the number marked. Errors are thrown.
    int MarkAllPaid();

private:
    kx::db::FbConnection *m_db;
};

// The accompanying note of a DTAUS file ("Begleitzettel"), as HTML: sender, kind, file, date,
// number of records, sum and control sums, and the lines for place, date and signature.
QString DtaBegleitzettelHtml(const TDtausFile &file, const QString &fileName, const QDate &date);

class TQVDTATest
{
public:
    QString caption;         // "Inhalt " + the file name
    QString buchungsart;     // "(Lastschriften)" or "(Überweisungen)"
    QString name, konto, blz;
    struct Row
    {
        QString kontoinhaber, konto, blz, betrag, verwendungszweck;
    };
    QList<Row> rows;
    QString anzahlText;      // "n Buchungssätze"
    QString error;           // "Datei konnte nicht gelesen werden." when reading failed
    QString detail;          // why

    void Load(const QString &fileName);
    // The grid as HTML for printing, titled "Buchungssätze in DTA-Datei".
    QString PrintHtml() const;
};
