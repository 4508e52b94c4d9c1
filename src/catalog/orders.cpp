/*
 * Reads and writes orders of teaching materials: headers in LMBestellungen and lines in
 * LMBestelldaten, with the title's current values taken from Titel. The anonymous helpers insert a
 * header or a line inside whatever transaction the caller has opened, so CreateOrder can put a
 * header and all its lines into one FbTransaction. The other writing methods open their own
 * transaction and turn an FbError into a false or into a result carrying the error. The school
 * year, total, colour and text functions use no database.
 */
#include "catalog/orders.h"

#include "base/qvtext.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"

using namespace kx::db;

namespace {

// The quote character that wraps order numbers in the dialog texts below.
const QChar kQ = u'"';

// Empty text is stored as NULL, not as an empty string.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// The header insert shared by the ordering window and the needs window; the new number.
int insertHeader(FbConnection &db, const QDate &today, double rabatt)
{
    // Runs in the caller's transaction. A missing or non-positive returned ID throws FbError, so
    // the caller's catch sees a failure and commits nothing.
    FbQuery q(db);
    q.addSql(QStringLiteral("INSERT INTO LMBestellungen"));
    q.addSql(QStringLiteral("(Bestelldatum, Haushaltsjahr, Schuljahr, Rabatt, ME, MP, M1, M2)"));
    q.addSql(QStringLiteral("VALUES (:Bestelldatum, :Haushaltsjahr, :Schuljahr, :Rabatt, :ME, :MP, :M1, :M2)"));
    q.addSql(QStringLiteral("RETURNING ID"));
    q.setParam(QStringLiteral("Bestelldatum"), today);
    q.setParam(QStringLiteral("Haushaltsjahr"), today.year());
    q.setParam(QStringLiteral("Schuljahr"), TQVBestellung::SchoolYearOf(today));
    q.setParam(QStringLiteral("Rabatt"), rabatt);
    for (const char *flag : {"ME", "MP", "M1", "M2"})
        q.setParam(QLatin1String(flag), false);
    q.exec();
    const FbValue id = q.field(0);
    if (id.isNull() || id.asInt() <= 0)
        throw FbError(FbErrorKind::Other, QStringLiteral("Die Bestellung hat keine Nummer erhalten."));
    return id.asInt();
}

// Copies the title's text, publisher, order number and purchase price into the line. It opens no
// transaction of its own, so it needs one already open.
void insertLine(FbConnection &db, int orderID, const TQVOrderTitle &t, int anzahl)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("INSERT INTO LMBestelldaten"));
    q.addSql(QStringLiteral("(Bestellung_ID, TID, Titel, Verlag_ID, Bestellnummer, Einzelpreis, Anzahl)"));
    q.addSql(QStringLiteral("VALUES (:BestellungID, :TID, :Titel, :Verlag, :Bestellnummer, :Einzelpreis, :Anzahl)"));
    q.setParam(QStringLiteral("BestellungID"), orderID);
    q.setParam(QStringLiteral("TID"), t.tid);
    q.setParam(QStringLiteral("Titel"), textOrNull(t.titel));
    q.setParam(QStringLiteral("Verlag"), textOrNull(t.verlag));
    q.setParam(QStringLiteral("Bestellnummer"), textOrNull(t.bestellnummer));
    q.setMoney(QStringLiteral("Einzelpreis"), t.kaufpreis);
    q.setParam(QStringLiteral("Anzahl"), anzahl);
    q.exec();
}

// One statement in a transaction of its own; false after a failure.
bool execute(FbConnection &db, const QString &sql, const QVariantMap &params)
{
    // If the statement throws, the commit is skipped and false comes back.
    try {
        FbTransaction tx(db);
        db.execute(sql, params);
        tx.commit();
        return true;
    } catch (const FbError &) {
        return false;
    }
}

} // namespace

QString TQVBestellung::SchoolYearOf(const QDate &date)
{
    // August starts the new school year: 31 July 2025 gives "2024/2025", and 1 August 2025 gives
    // "2025/2026".
    const int start = date.month() >= 8 ? date.year() : date.year() - 1;
    return QStringLiteral("%1/%2").arg(start).arg(start + 1);
}

QStringList TQVBestellung::SchoolYearList(const QDate &today, const QString &orderYear)
{
    // In 2025 this lists 1999/2000 through 2029/2030, which is 31 entries. An order year outside
    // that range is appended at the end, not sorted in.
    QStringList out;
    for (int y = 1999; y <= today.year() + 4; ++y)
        out << QStringLiteral("%1/%2").arg(y).arg(y + 1);
    if (!orderYear.isEmpty() && !out.contains(orderYear))
        out << orderYear;
    return out;
}

QStringList TQVBestellung::DiscountList()
{
    return {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("20")};
}

Money TQVBestellung::Total(const QList<TQVOrderLine> &lines)
{
    Money total;
    for (const TQVOrderLine &l : lines)
        total += l.gesamtpreis;
    return total;
}

// Example: a total of 80.00 with rabatt 12.5 gives a rate of 12.5, a discount of 10.00 and a net
// of 70.00. If the rate text cannot be parsed, the rate is zero. A discount that is not above zero
// shows only the net.
QString TQVBestellung::SumText(const QList<TQVOrderLine> &lines, double rabatt)
{
    const Money total = Total(lines);
    // the discount in ten-thousandths of a percent, then exact money arithmetic
    const Money rate = Money::parsePlain(QString::number(rabatt, 'f', 4)).value_or(Money());
    const Money discount = total.multipliedBy(rate).dividedBy(100);
    const Money net = total - discount;
    if (discount > Money())
        return QStringLiteral("Endsumme:  ") + CurrencyToText(total, true, true) + QStringLiteral(" - ") +
               CurrencyToText(discount, true, true) + QStringLiteral(" Nachlass = ") + CurrencyToText(net, true, true);
    return QStringLiteral("Endsumme:  ") + CurrencyToText(net, true, true);
}

TQVBestellung::ReceiptColour TQVBestellung::ColourOf(const TQVOrderLine &line)
{
    // A line without any receipt gets no colour, even though copies are still open.
    if (!line.eingang)
        return ReceiptColour::None;
    // Example: 10 ordered and 7 received gives open 3 (Missing). 10 received gives Complete, and
    // 12 received gives Surplus.
    const int open = line.anzahl - *line.eingang;
    if (open >= 1)
        return ReceiptColour::Missing;
    return open == 0 ? ReceiptColour::Complete : ReceiptColour::Surplus;
}

int TQVBestellung::OpenQuantity(const TQVOrderLine &line)
{
    // No receipt yet counts as 0 received. 10 ordered with 12 received gives 0, not -2.
    return std::max(0, line.anzahl - line.eingang.value_or(0));
}

QList<TQVOrderLine> TQVBestellung::Lines(FbConnection &db, int orderID)
{
    QList<TQVOrderLine> out;
    // The inner join drops lines whose title row no longer exists. Lines come sorted by publisher,
    // then by line number.
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT d.ID, d.TID, t.Systematikgruppe AS Systematikgruppe, t.Titel AS Titel, t.VerlagID, "
                            "t.Bestellnummer AS Bestellnummer, d.Anzahl, d.Einzelpreis, (d.Anzahl*d.Einzelpreis) AS "
                            "Gesamtpreis, d.Anzahl_Eingang"));
    q.addSql(QStringLiteral("FROM LMBestelldaten d"));
    q.addSql(QStringLiteral("JOIN Titel t ON (d.TID=t.ID) "));
    q.addSql(QStringLiteral("WHERE (d.Bestellung_ID=:BestellungID)"));
    q.addSql(QStringLiteral("ORDER BY t.VerlagID, d.ID"));
    q.setParam(QStringLiteral("BestellungID"), orderID);
    q.open();
    for (; !q.eof(); q.next()) {
        TQVOrderLine l;
        l.id = q.field(QStringLiteral("ID")).asInt();
        l.tid = q.field(QStringLiteral("TID")).asInt();
        l.systematik = q.field(QStringLiteral("Systematikgruppe")).asString();
        l.titel = q.field(QStringLiteral("Titel")).asString();
        l.verlag = q.field(QStringLiteral("VerlagID")).asString();
        l.bestellnummer = q.field(QStringLiteral("Bestellnummer")).asString();
        l.anzahl = q.field(QStringLiteral("Anzahl")).asInt();
        // The computed Gesamtpreis column is read but not used. The total is multiplied here
        // instead.
        l.einzelpreis = q.field(QStringLiteral("Einzelpreis")).asMoney();
        // the product in money arithmetic (the engine's scale of 4 + 0 digits is exact)
        l.gesamtpreis = l.einzelpreis * l.anzahl;
        // A NULL receipt count stays an empty optional, which ColourOf shows as no colour.
        const FbValue eingang = q.field(QStringLiteral("Anzahl_Eingang"));
        if (!eingang.isNull())
            l.eingang = eingang.asInt();
        out << l;
    }
    return out;
}

TQVOrderTitle TQVBestellung::LoadTitle(FbConnection &db, int tid)
{
    TQVOrderTitle t;
    t.tid = tid;
    // tid is set even when nothing is found. A non-positive tid returns found == false without a
    // query.
    if (tid <= 0)
        return t;
    FbQuery q(db, QStringLiteral("SELECT Titel, Systematikgruppe, Bestellnummer, VerlagID, Kaufpreis FROM Titel "
                                 "WHERE ID=:TID"));
    q.setParam(QStringLiteral("TID"), tid);
    q.open();
    if (q.eof())
        return t;
    t.found = true;
    t.titel = q.field(0).asString();
    t.systematik = q.field(1).asString();
    t.bestellnummer = q.field(2).asString();
    t.verlag = q.field(3).asString();
    t.kaufpreis = q.field(4).asMoney();
    return t;
}

TQVOrderResult TQVBestellung::NewOrder(FbConnection &db, const QDate &today, double rabatt)
{
    // An empty request list writes only the header, so lines stays 0.
    return CreateOrder(db, today, rabatt, {});
}

TQVOrderResult TQVBestellung::AddLine(FbConnection &db, int orderID, const TQVOrderTitle &title, int anzahl)
{
    TQVOrderResult r;
    // orderID is kept even after a failure, so the caller still knows which order was meant.
    r.orderID = orderID;
    try {
        FbTransaction tx(db);
        insertLine(db, orderID, title, anzahl);
        tx.commit();
        r.ok = true;
        r.lines = 1;
    } catch (const FbError &e) {
        r.error = e;
    }
    return r;
}

TQVOrderResult TQVBestellung::CreateOrder(FbConnection &db, const QDate &today, double rabatt,
                                          const QList<TQVOrderRequest> &requests)
{
    TQVOrderResult r;
    try {
        FbTransaction tx(db);
        const int id = insertHeader(db, today, rabatt);
        int lines = 0;
        // Example: requests (5, 3), (7, 0) and (9, 2), where title 9 has been deleted meanwhile.
        // Only the line for title 5 is written, so lines is 1.
        for (const TQVOrderRequest &req : requests) {
            if (req.anzahl <= 0)
                continue;
            const TQVOrderTitle t = LoadTitle(db, req.tid);
            if (!t.found)
                continue; // the title went away meanwhile
            insertLine(db, id, t, req.anzahl);
            ++lines;
        }
        tx.commit();
        r.ok = true;
        r.orderID = id;
        r.lines = lines;
    } catch (const FbError &e) {
        // Resetting drops the new ID and the line count. A failed attempt reports orderID -1 and 0
        // lines, even if the header insert had succeeded before the error.
        r = TQVOrderResult();
        r.error = e;
    }
    return r;
}

bool TQVBestellung::ChangeQuantity(FbConnection &db, int lineID, int oldQuantity, int newQuantity)
{
    // Returns false without touching the database, so callers cannot tell an unchanged quantity
    // from a failed update.
    if (newQuantity <= 0 || newQuantity == oldQuantity)
        return false;
    return execute(db, QStringLiteral("UPDATE LMBestelldaten SET Anzahl=:Bestellmenge WHERE ID=:ID"),
                   {{QStringLiteral("Bestellmenge"), newQuantity}, {QStringLiteral("ID"), lineID}});
}

bool TQVBestellung::DeleteLine(FbConnection &db, int lineID)
{
    return execute(db, QStringLiteral("DELETE FROM LMBestelldaten WHERE ID=:ID"), {{QStringLiteral("ID"), lineID}});
}

bool TQVBestellung::DeleteAllLines(FbConnection &db, int orderID)
{
    return execute(db, QStringLiteral("DELETE FROM LMBestelldaten WHERE Bestellung_ID=:BestellungID"),
                   {{QStringLiteral("BestellungID"), orderID}});
}

bool TQVBestellung::DeleteOrder(FbConnection &db, int orderID)
{
    // Both deletes share one transaction. If either statement throws, neither is committed.
    try {
        FbTransaction tx(db);
        db.execute(QStringLiteral("DELETE FROM LMBestelldaten WHERE Bestellung_ID=:BestellungID"),
                   {{QStringLiteral("BestellungID"), orderID}});
        db.execute(QStringLiteral("DELETE FROM LMBestellungen WHERE ID=:BestellungID"),
                   {{QStringLiteral("BestellungID"), orderID}});
        tx.commit();
        return true;
    } catch (const FbError &) {
        return false;
    }
}

QString TQVBestellung::HeadingText(int orderID, bool closed)
{
    // A negative ID marks an order not yet saved. ID 0 still yields "Nr. 0".
    if (orderID < 0)
        return QStringLiteral("Lernmittelbestellung [Neu]");
    QString s = QStringLiteral("Lernmittelbestellung Nr. %1").arg(orderID);
    if (closed)
        s += QStringLiteral("   (abgeschlossen)");
    return s;
}

QString TQVBestellung::NewOrderQuestion()
{
    return QStringLiteral("Es wird einen neu Bestellung angelegt.<br><br>Die Nummern der Bestellungen werden "
                          "automatisch fortlaufend vergeben.");
}

QString TQVBestellung::NewOrderDoneText(int orderID)
{
    return QStringLiteral("Die Bestellung Nr. ") + kQ + QString::number(orderID) + kQ +
           QStringLiteral(" wurde neu angelegt.<br><br>Sie können jetzt die gewünschten Titel hinzufügen.");
}

QString TQVBestellung::DeleteAllQuestion(int orderID)
{
    return QStringLiteral("Alle Titel werden aus der Bestellung Nr. ") + kQ + QString::number(orderID) + kQ +
           QStringLiteral(" entfernt.");
}

QString TQVBestellung::DeleteOrderQuestion(int orderID)
{
    return QStringLiteral("Die Bestellung Nr. ") + kQ + QString::number(orderID) + kQ +
           QStringLiteral(" wird komplett gelöscht.");
}
