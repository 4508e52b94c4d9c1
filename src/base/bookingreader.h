#pragma once
// Readers of bank bookings for the booking import: each reads one kind of file into staging
// rows, without a database and without showing anything. The import dialog picks the reader
// by the file's extension (domain/accounts/bookingimport.h), shows the rows, and books the
// marked ones into the account table.
//
// A reader skips rows that lack what a booking needs (the rules of each format are in
// bookingreaders.cpp) and stops at a damaged file, naming the row where it stopped; what it
// read before stays in the result. Progress is reported after each source row; a progress
// call returning false cancels between rows.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

// One booking read from a file, as the preview shows it (widths as the staging columns).
struct TQVStagedBooking
{
    int sourceRow = 0;  // row (line, record, element) of the source, from 1
    int idQuelle = 0;   // the booking's ID in the source (budget file), 0 when none
    bool marked = false;   // M: to be taken over
    bool imported = false; // MImport: already taken into the account table
    QString art;           // 3: the source's booking type
    QDate datum;
    QString vorgang;     // 4: the source's operation code
    QString buchungsNr;  // 16
    QString belegNr;     // 16
    QDate belegdatum;
    QString buchungstext; // 180
    QString bemerkung;    // remark, or the joined purpose lines of a bank export
    QString eName;        // 80: payer or payee
    QString vwNr;         // 12
    QString sachkonto;    // 40: ledger account or category
    QString unterkonto;   // 40
    QString geldkonto;    // 40
    QString kostenstelle; // 40
    QString ea;           // "E" income, "A" expense
    Money betrag;
    int benutzerID = -1; // the pupil (SID), -1 when none

    // Cuts every text to its column width.
    void fitWidths();
};

struct TQVBookingReadResult
{
    QList<TQVStagedBooking> rows;
    int sourceRows = 0;   // rows of the source looked at
    bool cancelled = false;
    QString error;        // why reading stopped early (a damaged or unreadable file); empty when not
    bool complete() const { return error.isEmpty() && !cancelled; }
};

// done: source rows so far; total: all, or 0 when not known. false cancels.
using TQVReadProgress = std::function<bool(qint64 done, qint64 total)>;

class IBookingReader
{
public:
    virtual ~IBookingReader();
    // The entry of the file dialog's filter list, e.g. "CSV/TXT-Datendatei (*.txt *.csv)".
    virtual QString fileFilter() const = 0;
    // Whether this reader reads the file (by its extension).
    virtual bool canRead(const QString &fileName) const = 0;
    virtual TQVBookingReadResult read(const QString &fileName, const TQVReadProgress &progress) = 0;
};

// The readers that need no database library: text tables (".csv", ".txt"), XML files with
// the root "QVS-Brennik" (".xml") and dBase tables in the program's own or StarMoney's column
// names (".dbf").
std::unique_ptr<IBookingReader> CreateCsvBookingReader();
std::unique_ptr<IBookingReader> CreateXmlBookingReader();
std::unique_ptr<IBookingReader> CreateDbfBookingReader();

// The text of a CSV/TXT file: UTF-8 or UTF-16 after a byte-order mark, UTF-8 when the bytes
// are valid UTF-8, else Windows-1252.
QString DecodeBookingText(const QByteArray &bytes);
// The kind and amount of a booking without a kind of its own: "E" for 0 or more, else "A"
// with the amount turned positive.
void KindFromSign(QString &ea, Money &betrag);
