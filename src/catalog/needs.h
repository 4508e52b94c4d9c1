#pragma once
// The need of the coming school year without widgets: the pupils registered for lending per
// package, the fee income to expect from them, the pre-orders of the lending school year, and
// per lending title the copies needed (every registered pupil needs every title of his package
// once), compared with the stock and priced; the missing copies can become a new order.
//
// The package lists are read once per computation (not once per title and package).

#include "base/money.h"
#include "catalog/orders.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

struct TQVPackageCount
{
    int paket = 0;
    int anzahl = 0; // registered pupils
};

struct TQVPackageCounts
{
    QList<TQVPackageCount> rows;
    int assigned = 0;     // registered pupils with a package
    int participants = 0; // registered pupils
    QString assignedText() const;     // "Zugeordnete Lernmittelpakete:  n"
    QString participantsText() const; // "Angemeldete Teilnehmer an Ausleihe:  n"
    QString noteText() const;         // empty when every participant has a package
};

struct TQVPreOrderRow
{
    int tid = -1;
    QString titel, systematik;
    int anzahl = 0;
};

struct TQVTitleNeed
{
    int tid = -1;
    QString titel, systematik;
    int need = 0;  // "Anzahl"
    int stock = 0; // "Bestand"
    Money kaufpreis;
    int toOrder() const { return std::max(0, need - stock); } // "Bedarf"
    Money cost() const { return kaufpreis * toOrder(); }       // "Kaufpreis"
};

class TQVBedarf
{
public:
    static TQVPackageCounts PackageCounts(kx::db::FbConnection &db);
    // The fee income to expect: every registered pupil with a package pays its fee at his
    // payment percentage; pupils without a package count for nothing.
    static Money ExpectedIncome(kx::db::FbConnection &db);
    static QString IncomeText(Money income); // "Erwartete Entgelt-Einnahmen:  " + amount
    // The pre-orders of the school year (its start year).
    static QList<TQVPreOrderRow> PreOrders(kx::db::FbConnection &db, int schoolYear);
    // The lending titles ("A") by classification with their need: the counts of the packages
    // whose title list names the title.
    static QList<TQVTitleNeed> TitleNeeds(kx::db::FbConnection &db, const QList<TQVPackageCount> &counts);
    static Money TotalCost(const QList<TQVTitleNeed> &needs);

    // The order of the missing copies: one line per title with a need above its stock.
    static QList<TQVOrderRequest> OrderRequests(const QList<TQVTitleNeed> &needs);
    static QString OrderQuestionText();
    static QString OrderDoneText(int orderID);
};
