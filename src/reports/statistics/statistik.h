#pragma once
// The statistics of the open school database, without widgets: five counts (titles, copies not
// retired, copies lent, pupils who have not left, pupils registered for lending), the pupils
// registered for lending by payment percentage, and the sums of the account bookings per
// category for a period (income counts positive, expense negative, cancelled bookings "S" not
// at all). TfrmStatistik (fStatistik.h) shows them. It only reads.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace kx::db {
class FbConnection;
}

class TQVStatistik
{
public:
    enum Count
    {
        Titel,       // "Anzahl Lernmitteltitel"
        Exemplare,   // "Anzahl Lernmittelexemplare": copies not retired
        Ausgeliehen, // "- Exemplare ausgeliehen"
        Schueler,    // "Schülerzahl": pupils not of class "<AB>"
        Teilnehmer,  // "Teilnehmer an Ausleihe": pupils registered for lending
        CountCount
    };
    using Counts = std::array<std::optional<qint64>, CountCount>;

    struct Zeile
    {
        QString text;
        QString wert;
    };

    explicit TQVStatistik(kx::db::FbConnection &db);

    // Each count by itself; a count that fails stays empty (the window keeps its old text).
    Counts ReadCounts();
    // "Zahlung " + percentage + "%" and the number of registered pupils, highest percentage
    // first. Errors are thrown (kx::db::FbError).
    QList<Zeile> Zahlungen();
    // Category and sum (money text) of the bookings from `from` to `to`, both included, by
    // category. Errors are thrown.
    QList<Zeile> Kontosummen(const QDate &from, const QDate &to);

private:
    std::optional<qint64> count(const QString &sql, const QString &param, const QVariant &value);
    kx::db::FbConnection &m_db;
};
