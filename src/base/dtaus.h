#pragma once
// DTAUS files: the fixed-record exchange format of German banks for collections ("LK",
// debits) and credit transfers ("GK"). One file holds record A (header), one record C per
// booking and record E (trailer), one after the other without separators.
//
//   A  128 bytes  "0128" "A" kind(2) BLZ(8) "00000000" sender name(27) date ddmmyy(6)
//                 4 blanks, sender account(10) reference(10 zeros) 15 blanks,
//                 execution date (8, blank) 24 blanks, currency "1"
//   C  length 187 + 29 per extension part, stored in 128-byte blocks (blank padded):
//                 length(4) "C" first bank (8 zeros) payer BLZ(8) payer account(10)
//                 13 zeros, text key(2) extension(3) blank, DM amount (11 zeros)
//                 sender BLZ(8) sender account(10) amount in cents(11) 3 blanks
//                 payer name(27) 8 blanks | sender name(27) purpose(27) currency "1"
//                 2 blanks, number of extension parts(2), then the parts: kind(2) text(27)
//                 ("01" payer name 2, "02" purpose, "03" sender name 2), at most 2 in the
//                 second block and 4 in each further one
//   E  128 bytes  "0128" "E" 5 blanks, count of C(7) DM sum (13 zeros) sum of payer
//                 accounts(17) sum of payer BLZs(17) sum of amounts in cents(13) 51 blanks
//
// Texts are written in the DTAUS character set: capitals, digits, blank and ". , & - / + * $
// %"; Ä Ö Ü ß at their DIN 66003 places (0x5B, 0x5C, 0x5D, 0x7E); small letters become
// capitals, accented letters their base letter, anything else a blank; then cut to the field.
//
// Neither class shows anything: refusals and read failures come back as German texts.

#include "base/money.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

enum class TDtausKind
{
    Lastschriften,  // "LK": collections
    Ueberweisungen, // "GK": credit transfers
};

struct TDtausAccount
{
    QString name;       // account holder
    qint64 konto = 0;   // account number
    qint64 blz = 0;     // bank code
};

struct TDtausBooking
{
    QString name; // payer's (or payee's) name
    qint64 konto = 0;
    qint64 blz = 0;
    Money betrag;
    QStringList verwendungszweck; // purpose lines, the first one in the fixed part
    QString textschluessel = QStringLiteral("05");
    QString textschluesselErgaenzung = QStringLiteral("000");
};

// The text in the DTAUS character set (Latin-1 bytes, DIN 66003 umlauts), cut to width and
// padded with blanks when width > 0.
QByteArray DtausText(const QString &text, int width = 0);
// The reverse: bytes of a DTAUS file as text (0x5B Ä, 0x5C Ö, 0x5D Ü, 0x7E ß).
QString DtausDecode(const QByteArray &bytes);

// Why a value cannot be written; empty when it can. The texts name the field.
QString DtausCheckSender(const TDtausAccount &sender);
QString DtausCheckBooking(const TDtausBooking &booking);

class TDtausWriter
{
public:
    // Starts a file of that kind for the sender, dated fileDate. False with error() when the
    // sender is refused.
    bool start(TDtausKind kind, const TDtausAccount &sender, const QDate &fileDate);
    // Adds record C; false with error() (nothing added) when the booking is refused.
    bool add(const TDtausBooking &booking);
    // Record E; the complete file.
    QByteArray finish();

    QString error() const { return m_error; }
    int count() const { return m_count; }
    Money sum() const { return Money::fromCents(m_sumCents); }

private:
    TDtausKind m_kind = TDtausKind::Lastschriften;
    TDtausAccount m_sender;
    QByteArray m_senderText; // the sender's name as record C carries it
    QByteArray m_data;
    QString m_error;
    int m_count = 0;
    qint64 m_sumCents = 0;
    qint64 m_sumKonto = 0;
    qint64 m_sumBlz = 0;
    bool m_started = false;
};

// A DTAUS file read back.
struct TDtausFile
{
    TDtausKind kind = TDtausKind::Lastschriften;
    TDtausAccount sender;
    QDate date;
    QList<TDtausBooking> bookings;
    // What the trailer says (record E); set when it was read.
    std::optional<int> trailerCount;
    // Empty when the file was read completely and its trailer agrees with its C records.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads the bytes of a DTAUS file. Every length is checked against the data; what was read
// before a failure is kept. Line breaks between records (some programs add them) are skipped.
TDtausFile ReadDtaus(const QByteArray &data);
