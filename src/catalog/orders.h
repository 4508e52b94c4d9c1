#pragma once
// Orders of teaching materials without widgets: order headers (LMBestellungen) and their lines
// (LMBestelldaten, one line per title with quantity, unit price and the quantity received).
//
// A new order's number comes from the engine (INSERT ... RETURNING ID); nothing else is written
// when the header cannot be inserted. Deleting an order removes its lines and the header in one
// transaction. The needs window (catalog/needs.h) creates its orders through CreateOrder.

#include "base/money.h"
#include "firebird/fberror.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kx::db {
class FbConnection;
}

struct TQVOrderLine
{
    int id = -1;  // the line's number
    int tid = -1; // the title
    QString systematik, titel, verlag, bestellnummer; // the title's current values
    int anzahl = 0;
    Money einzelpreis;
    Money gesamtpreis;
    std::optional<int> eingang; // received so far; none before the first receipt
};

// What an order line of a new order takes from its title.
struct TQVOrderTitle
{
    bool found = false;
    int tid = -1;
    QString titel, systematik, bestellnummer, verlag;
    Money kaufpreis;
};

// A line to add to a new order (the needs window): the title and the quantity.
struct TQVOrderRequest
{
    int tid = -1;
    int anzahl = 0;
};

struct TQVOrderResult
{
    bool ok = false;
    int orderID = -1;
    int lines = 0; // lines written
    std::optional<kx::db::FbError> error;
};

class TQVBestellung
{
public:
    // The school year a date belongs to ("2025/2026"): a school year begins on 1 August.
    static QString SchoolYearOf(const QDate &date);
    // The school years offered: one per start year from 1999 up to four years after this
    // calendar year, plus the order's own one when it is not among them.
    static QStringList SchoolYearList(const QDate &today, const QString &orderYear = QString());
    // The discount list.
    static QStringList DiscountList();

    // "Endsumme:  " + total + " - " + discount + " Nachlass = " + net (money format), or
    // "Endsumme:  " + net when there is no discount. The discount is exact to the cent.
    static QString SumText(const QList<TQVOrderLine> &lines, double rabatt);
    static Money Total(const QList<TQVOrderLine> &lines);

    // The colour of a "Zugang" cell: none (no receipt yet), red (at least one copy missing),
    // green (all received) or yellow (more received than ordered).
    enum class ReceiptColour
    {
        None,
        Missing,
        Complete,
        Surplus
    };
    static ReceiptColour ColourOf(const TQVOrderLine &line);
    // The quantity a receipt proposes: ordered - received, not below 0.
    static int OpenQuantity(const TQVOrderLine &line);

    // ---- reading
    static QList<TQVOrderLine> Lines(kx::db::FbConnection &db, int orderID);
    static TQVOrderTitle LoadTitle(kx::db::FbConnection &db, int tid);

    // ---- writing; errors come back in the result (nothing written then)
    // A new order header: today, this calendar year as budget year, today's school year, the
    // discount and four times false; its number from the engine.
    static TQVOrderResult NewOrder(kx::db::FbConnection &db, const QDate &today, double rabatt);
    // One line of the title with the quantity (the title's text, publisher, order number and
    // purchase price copied into the line).
    static TQVOrderResult AddLine(kx::db::FbConnection &db, int orderID, const TQVOrderTitle &title, int anzahl);
    // A new order with one line per request (quantity above 0), all in one transaction: the
    // header first, then the lines; nothing at all when any of it fails.
    static TQVOrderResult CreateOrder(kx::db::FbConnection &db, const QDate &today, double rabatt,
                                      const QList<TQVOrderRequest> &requests);
    // A new quantity above 0 that differs from the old one is written; false when nothing was
    // written (also after a failure).
    static bool ChangeQuantity(kx::db::FbConnection &db, int lineID, int oldQuantity, int newQuantity);
    static bool DeleteLine(kx::db::FbConnection &db, int lineID);
    static bool DeleteAllLines(kx::db::FbConnection &db, int orderID);
    // The lines and the header in one transaction.
    static bool DeleteOrder(kx::db::FbConnection &db, int orderID);

    // ---- texts
    static QString HeadingText(int orderID, bool closed);
    static QString NewOrderQuestion();
    static QString NewOrderDoneText(int orderID);
    static QString DeleteAllQuestion(int orderID);
    static QString DeleteOrderQuestion(int orderID);
};
