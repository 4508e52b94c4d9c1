/*
 * Adds new copies of one title to the Bestand table through the caller's shared FbTable, and keeps
 * the serial-number list of the serial dialog. AddAutomatic, AddOwnNumber and AddSerials differ
 * only in the fill callback they pass to run, which saves one row and returns its copy number. run
 * wraps all rows in FbRunWithRetry after locking the title row, gives each row its own
 * FbTransaction, and then recounts the title and books the receipt on an order line. Automatic
 * numbers come from the Bestand identity generator via nextFreeNumber. TQVSerialList touches no
 * database.
 */
#include "catalog/stockaddition.h"

#include "domain/data.h"
#include "domain/lending/lendingbookings.h"
#include "firebird/fbretry.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "domain/qveinstellungen.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringConverter>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbTable;
using kx::db::FbTransaction;

TQVBestandZugang::TQVBestandZugang(FbConnection &connection, FbTable &copies, int titelID)
    : m_db(connection), m_copies(copies), m_titelID(titelID)
{
}

qint64 TQVBestandZugang::Counter(FbConnection &connection)
{
    // Reads the generator's current value without advancing it.
    return connection.identityValue(QStringLiteral("Bestand"));
}

int TQVBestandZugang::OrderNumber(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 42 " gives 42, while "" or "4a" gives -1.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

int TQVBestandZugang::ClampLendings(int value)
{
    // Example: -3 becomes 0, and 750 becomes 500.
    return std::clamp(value, 0, 500);
}

int TQVBestandZugang::nextFreeNumber()
{
    const QString gen = m_db.identityGenerator(QStringLiteral("Bestand"));
    // The counter does not know the numbers typed as own numbers: skip those that are taken.
    for (;;) {
        // Each pass advances the generator by one, so a number skipped because an own number took
        // it is never handed out again.
        const int n = m_db.selectValue(QStringLiteral("SELECT GEN_ID(\"%1\", 1) FROM RDB$DATABASE").arg(gen)).toInt();
        if (!m_db.selectValue(QStringLiteral("SELECT 1 FROM Bestand WHERE ID = :id"), {{QStringLiteral("id"), n}})
                 .isValid())
            return n;
    }
}

bool TQVBestandZugang::saveRow(const TQVZugangInputs &in, std::optional<int> id, const QString &serial)
{
    // Without an id the table's own rules supply the ID.
    if (!m_copies.append())
        return false;
    if (id)
        m_copies.setValue(QStringLiteral("ID"), *id);
    m_copies.setValue(QStringLiteral("TitelID"), m_titelID);
    m_copies.setValue(QStringLiteral("Zugangsdatum"), in.datum.isValid() ? QVariant(in.datum) : QVariant());
    m_copies.setValue(QStringLiteral("Preis"), in.preis ? QVariant::fromValue(*in.preis) : QVariant());
    m_copies.setValue(QStringLiteral("LieferantID"), in.lieferant);
    m_copies.setValue(QStringLiteral("StandortID"), in.standort);
    m_copies.setValue(QStringLiteral("Zugangsnummer"), in.rechnungNr);
    m_copies.setValue(QStringLiteral("Zustand"), in.zustand);
    m_copies.setValue(QStringLiteral("ANZ_Ausleihen"), ClampLendings(in.anzAusleihen));
    // Empty or blank text leaves Auflage unwritten, while non-numeric text writes 0.
    if (!in.auflage.trimmed().isEmpty()) {
        bool ok = false;
        const int a = in.auflage.trimmed().toInt(&ok);
        m_copies.setValue(QStringLiteral("Auflage"), ok ? a : 0);
    }
    // An order number of 0 is stored here, but run books a receipt only for numbers above 0.
    const int order = OrderNumber(in.bestellNr);
    if (order >= 0)
        m_copies.setValue(QStringLiteral("BestellscheinNr"), order);
    if (!serial.isEmpty())
        m_copies.setValue(QStringLiteral("SNR1"), serial);
    return m_copies.post();
}

void TQVBestandZugang::bookReceipt(int order, int lineID, int count, const QDate &date)
{
    // One line takes the receipt: the given one, else the first line of this title in the
    // order that still waits for copies (else its first line).
    int line = lineID;
    // Open lines (received below ordered) sort first, then by DPos and ID. Example: line A with 10
    // of 10 received and line B with 5 ordered and none received; B takes the receipt.
    if (line <= 0) {
        line = m_db.selectValue(QStringLiteral("SELECT FIRST 1 ID FROM LMBestelldaten "
                                               "WHERE Bestellung_ID = :o AND TID = :tid "
                                               "ORDER BY CASE WHEN COALESCE(Anzahl_Eingang, 0) < COALESCE(Anzahl, 0) "
                                               "THEN 0 ELSE 1 END, DPos, ID"),
                                {{QStringLiteral("o"), order}, {QStringLiteral("tid"), m_titelID}})
                   .toInt();
    }
    // When no matching line is found, nothing is booked and the copies stay saved.
    if (line <= 0)
        return;
    // A NULL receipt count starts from 0. Without a valid date, today's date is written.
    m_db.execute(QStringLiteral("UPDATE LMBestelldaten SET Anzahl_Eingang = COALESCE(Anzahl_Eingang, 0) + :n, "
                                "Eingangsdatum = :d WHERE ID = :line AND Bestellung_ID = :o"),
                 {{QStringLiteral("n"), count},
                  {QStringLiteral("d"), date.isValid() ? QVariant(date) : QVariant(QDate::currentDate())},
                  {QStringLiteral("line"), line},
                  {QStringLiteral("o"), order}});
}

template <typename Fill>
TQVZugangResult TQVBestandZugang::run(int rows, const TQVZugangInputs &in, Fill fill)
{
    TQVZugangResult r;
    // Zero or negative rows return an empty result with committed false, without touching the
    // database.
    if (rows <= 0)
        return r;
    try {
        // One transaction that starts with the title's lock, as every routine that moves copies
        // of a title: a desk retiring or lending one of its copies meanwhile waits, and a desk
        // that changed the title first makes the addition run again after its commit.
        FbRunWithRetry(m_db, [&] {
            // FbRunWithRetry may run this body again. The pending edit is dropped and the result
            // reset, so a retry does not count rows twice.
            if (m_copies.isEditing())
                m_copies.cancel();
            r = TQVZugangResult();
            LockTitleRow(m_db, m_titelID);
            for (int i = 0; i < rows; ++i) {
                // Stopping keeps the rows saved so far. They are still recounted and booked below.
                if (progress && !progress(i, rows)) {
                    r.stopped = true;
                    break;
                }
                FbTransaction rowTx(m_db);
                bool ok = false;
                std::optional<int> id;
                try {
                    id = fill(i);
                    ok = id.has_value();
                } catch (const FbError &e) {
                    // Connection and lock errors are rethrown so FbRunWithRetry can repeat the
                    // whole attempt. Any other error only fails this row.
                    if (e.isConnectionError() || e.kind() == kx::db::FbErrorKind::RecordLocked ||
                        e.kind() == kx::db::FbErrorKind::LockTimeout)
                        throw;
                    ok = false;
                }
                // Example: five rows where the third cannot be saved gives saved 4, failed 1, and
                // four entries in numbers.
                if (!ok) {
                    if (m_copies.isEditing())
                        m_copies.cancel();
                    rowTx.rollback();
                    ++r.failed;
                    continue;
                }
                rowTx.commit();
                ++r.saved;
                r.numbers << *id;
            }
            if (r.saved > 0) {
                const QList<int> titles{m_titelID};
                RecountTitleCounters(m_db, &titles);
                const int order = OrderNumber(in.bestellNr);
                if (order > 0)
                    bookReceipt(order, in.bestellLineID, r.saved, in.datum);
            }
        });
        r.committed = true;
    } catch (const FbError &e) {
        if (m_copies.isEditing())
            m_copies.cancel();
        r.error = e.message();
        r.failed += r.saved;
        r.saved = 0;
        r.numbers.clear();
    }
    try {
        // Reloads the shared table so it shows the new copies. A refresh error is ignored, which
        // keeps the result as computed.
        m_copies.refresh();
    } catch (const FbError &) {
    }
    return r;
}

TQVZugangResult TQVBestandZugang::AddAutomatic(int count, const TQVZugangInputs &in)
{
    return run(count, in, [&](int) -> std::optional<int> {
        const int n = nextFreeNumber();
        if (!saveRow(in, n, QString()))
            return std::nullopt;
        return n;
    });
}

TQVZugangResult TQVBestandZugang::AddOwnNumber(int number, const TQVZugangInputs &in)
{
    // A negative number returns an empty result, which is neither refused nor committed.
    if (number < 0)
        return {};
    if (number > kMaxOwnNumber) {
        TQVZugangResult r;
        r.refused = true;
        return r;
    }
    return run(1, in, [&](int) -> std::optional<int> {
        if (!saveRow(in, number, QString()))
            return std::nullopt;
        return number;
    });
}

TQVZugangResult TQVBestandZugang::AddSerials(const QStringList &serials, const TQVZugangInputs &in)
{
    // One row per serial, with the serial at the same index written to SNR1.
    return run(int(serials.size()), in, [&](int i) -> std::optional<int> {
        const int n = nextFreeNumber();
        if (!saveRow(in, n, serials.at(i)))
            return std::nullopt;
        return n;
    });
}

// ---------------------------------------------------------------- serial list

bool TQVSerialList::addTyped(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Matching ignores case, so "ab12" is refused once "AB12" is listed.
    for (const QString &e : std::as_const(m_entries)) {
        if (e.compare(t, Qt::CaseInsensitive) == 0)
            return false;
    }
    m_entries << t;
    return true;
}

bool TQVSerialList::loadFile(const QString &path, QString *error)
{
    QFile f(path);
    // The current list stays unchanged when the file cannot be opened.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    QString text;
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    // The UTF decoder is used only if Qt detects a Unicode encoding and the bytes also start with
    // one of the three listed prefixes. Everything else goes through FromAnsi.
    if (bom && (*bom == QStringConverter::Utf8 || *bom == QStringConverter::Utf16LE || *bom == QStringConverter::Utf16BE
                || *bom == QStringConverter::Utf16)
        && (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
        QStringDecoder dec(*bom);
        text = dec.decode(bytes);
        // A leading U+FEFF left by the decoder is removed, so it does not become part of the first
        // serial.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = TQVOptions::FromAnsi(bytes);
    }
    m_entries.clear();
    // CRLF is tried before CR and LF, so Windows line ends split once. Blank and whitespace-only
    // lines are dropped, but duplicates stay.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            m_entries << t;
    }
    return true;
}

QString TQVSerialList::countText() const
{
    // An empty list gives empty text instead of "0".
    return m_entries.isEmpty() ? QString() : QString::number(m_entries.size());
}
