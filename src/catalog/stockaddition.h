#pragma once
// Stock addition without widgets: new copies of one title with automatic numbers, with the
// school's own number, or with serial numbers; the title's counters and the receipt on an
// order line.
//
// Every addition runs in one transaction that locks the title first (FbRunWithRetry: a desk
// that changed the title meanwhile makes it run again): each copy is appended to the shared copy table (so
// its rules apply) under a savepoint of its own; a copy that cannot be saved is dropped and
// counted, the others stay. Then the title is recounted from its copies and, with an order
// number above 0, the saved quantity is booked on one line of that order; then everything is
// committed. Automatic numbers come from the copy counter and skip numbers that own numbers
// took already.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace kx::db {
class FbConnection;
class FbTable;
} // namespace kx::db

// The inputs that every copy of one addition gets.
struct TQVZugangInputs
{
    QDate datum;               // Zugangsdatum
    std::optional<Money> preis; // Preis
    QString lieferant;         // LieferantID
    QString standort;          // StandortID
    QString rechnungNr;        // Zugangsnummer
    QString zustand;           // Zustand
    int anzAusleihen = 0;      // ANZ_Ausleihen (0..500)
    QString auflage;           // Auflage as typed: empty = not written, not a number = 0
    QString bestellNr;         // BestellscheinNr as typed: written when a number >= 0
    int bestellLineID = -1;    // the order line the receipt books on (-1: the first open line)
};

struct TQVZugangResult
{
    int saved = 0;
    int failed = 0;
    QList<int> numbers; // the copy numbers saved
    bool committed = false;
    bool refused = false; // an own number above the highest one
    bool stopped = false; // the wait window's "Abbrechen": the copies saved so far stay
    QString error; // why the whole addition failed (nothing saved then)
};

class TQVBestandZugang
{
public:
    TQVBestandZugang(kx::db::FbConnection &connection, kx::db::FbTable &copies, int titelID);

    // How far an addition of many copies is (done of total), asked before each copy; false
    // stops it: the copies saved so far stay, are counted and booked on the order line.
    std::function<bool(int done, int total)> progress;

    // The copy counter ("Zählerstand"): the last automatic copy number.
    static qint64 Counter(kx::db::FbConnection &connection);
    // The order number of the input: -1 when empty or not a number.
    static int OrderNumber(const QString &text);
    // Lendings as typed: negative values become 0, at most 500.
    static int ClampLendings(int value);

    // The highest own number: a copy barcode holds six digits for the number, so a higher one
    // could never be printed on a label (and is most likely another school's barcode).
    static constexpr int kMaxOwnNumber = 999999;

    TQVZugangResult AddAutomatic(int count, const TQVZugangInputs &in);
    // Refused (nothing saved, refused set) for a number above kMaxOwnNumber.
    TQVZugangResult AddOwnNumber(int number, const TQVZugangInputs &in);
    TQVZugangResult AddSerials(const QStringList &serials, const TQVZugangInputs &in);

private:
    // One transaction over the rows; `fill` sets a row's own fields (ID, SNR1); false: failed.
    template <typename Fill>
    TQVZugangResult run(int rows, const TQVZugangInputs &in, Fill fill);
    bool saveRow(const TQVZugangInputs &in, std::optional<int> id, const QString &serial);
    int nextFreeNumber();
    void bookReceipt(int order, int lineID, int count, const QDate &date);

    kx::db::FbConnection &m_db;
    kx::db::FbTable &m_copies;
    int m_titelID;
};

// The list of serial numbers of the serial dialog.
class TQVSerialList
{
public:
    // A typed number: refused when empty or already listed (case ignored). True when added.
    bool addTyped(const QString &text);
    // Replaces the list by every non-empty trimmed line of the file (duplicates kept). A BOM
    // selects UTF-8 or UTF-16, otherwise the text is read as Windows-1252. False when the file
    // cannot be read.
    bool loadFile(const QString &path, QString *error = nullptr);
    void clear() { m_entries.clear(); }
    const QStringList &entries() const { return m_entries; }
    QString countText() const; // "" for none, else the number

private:
    QStringList m_entries;
};
