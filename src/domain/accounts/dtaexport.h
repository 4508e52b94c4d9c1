#pragma once
// The direct-debit export: the pupils who pay by bank collection, are not marked paid and owe
// at least 1.00 of their fee, written as one debit each into a DTAUS file (base/dtaus.h), and
// the paid marks of every bank-collection pupil afterwards. Plain operations, no widgets.

#include "base/dtaus.h"
#include "base/money.h"
#include "firebird/fberror.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace kx::db {
class FbConnection;
}

// One pupil of the selection.
struct TQVDtaPupil
{
    int id = 0;
    QString name;
    QString vorname;
    QString kontoinhaber;
    QString kontonummer; // as stored
    QString blz;         // as stored
    Money fee;
    Money balance;
    Money open() const { return fee - balance; }
    // Owes at least 1.00.
    bool taken() const { return open() >= Money::fromUnits(1); }
};

// The pupils with bank collection (Bankeinzug) whose paid mark is not set (an empty mark
// counts as not set), of one class (empty or "<alle>": every class), in ID order.
QList<TQVDtaPupil> LoadDtaSelection(kx::db::FbConnection &db, const QString &klasse);

struct TQVDtaPreview
{
    int selected = 0; // pupils of the selection
    int taken = 0;    // of them owing at least 1.00
    Money sum;        // their open amounts
};
TQVDtaPreview DtaPreview(const QList<TQVDtaPupil> &pupils);

// The sender fields as typed: the name trimmed, account number and bank code as whole numbers
// (blanks removed). nullopt with a German message naming the field when one cannot be used.
std::optional<TDtausAccount> ParseDtaSender(const QString &name, const QString &konto, const QString &blz,
                                            QString *error);
// A bank number as stored in a pupil's row: blanks removed, a whole number; 0 when it is none.
qint64 DtaNumber(const QString &text);

// The C record of a pupil: holder's name, account and bank code, the open amount, and the
// purpose lines "Lernmittelausleihe ", "S <ID>", "<Name> <Vorname>".
TDtausBooking DtaBookingOf(const TQVDtaPupil &pupil);

struct TQVDtaFile
{
    QByteArray data;           // the complete file
    int bookings = 0;          // C records written
    Money sum;
    QList<TQVDtaPupil> refused; // pupils whose bank data the file cannot take
    QString senderError;       // the sender was refused: no file
};
// The file of the pupils that owe at least 1.00, dated fileDate.
TQVDtaFile BuildDtaFile(const QList<TQVDtaPupil> &pupils, const TDtausAccount &sender, const QDate &fileDate);
// Writes the file completely or not at all (a file of that name stays as it was on failure);
// false with a German reason.
bool WriteDtaFile(const QString &fileName, const QByteArray &data, QString *error);

// Sets the paid mark of every pupil with bank collection, in one transaction; the number of
// pupils marked. Errors are thrown.
int MarkBankCollectionPaid(kx::db::FbConnection &db);
