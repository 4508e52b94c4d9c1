/*
 * Stages bookings read from a file and takes them over into the database. ReadFile resets the
 * state, chooses a reader for the file and keeps its rows, and the current row is the cursor that
 * the text getters and the Set editors act on. SetMark and MarkAll choose rows for TakeMarked,
 * TakeCurrent takes one row, and both go through take(), which calls TakeOverBookings. take()
 * turns each outcome into messages (a heading, HTML text and kind "I" or "W"), updates the marked
 * and imported flags per row, and adds to anzahlOK, anzahlFehler and changedPupils across calls.
 */
#include "lending/importbuchungen.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"

#include <QtCore/QFileInfo>

using namespace kx::db;

// The order matches the format numbers 0 to 4 used by FormatFilter and Hint.
const QStringList &TQVImportBuchungen::Formats()
{
    static const QStringList formats{
        QStringLiteral("QVS Buchungsdatei (*.db)"), QStringLiteral("XML-Datendatei (*.xml)"),
        QStringLiteral("CSV/TXT-Datendatei (*.csv; *.txt)"), QStringLiteral("dBase-Datendatei (*.dbf)"),
        QStringLiteral("StarMoney Datendatei DBF (*.dbf)")};
    return formats;
}

// Any number outside 0 to 3, negative numbers included, gives the StarMoney filter.
QString TQVImportBuchungen::FormatFilter(int format)
{
    switch (format) {
    case 0:
        return QStringLiteral("QVS Buchungsdatei (*.db)");
    case 1:
        return QStringLiteral("XML-Datendatei (*.xml)");
    case 2:
        return QStringLiteral("CSV/TXT-Datendatei (*.txt *.csv)");
    case 3:
        return QStringLiteral("dBase-Datei (*.dbf)");
    default:
        return QStringLiteral("StarMoney-Daten DBF (*.dbf)");
    }
}

// The ";;" separator is the one Qt file dialogs expect, giving "QVS Buchungsdatei
// (*.db);;XML-Datendatei (*.xml);;…" with five entries.
QString TQVImportBuchungen::FileFilter()
{
    QStringList filters;
    for (int i = 0; i < 5; ++i)
        filters << FormatFilter(i);
    return filters.join(QStringLiteral(";;"));
}

// Uses the same numbering as FormatFilter, and every other value again falls to StarMoney.
QString TQVImportBuchungen::Hint(int format)
{
    switch (format) {
    case 0:
        return QStringLiteral("Zur Übernahme von Buchungsdaten, die aus einem anderen QVS Programm exportiert "
                              "wurden.\n(Datenaustausch>Export>QVS Buchungsdatei)");
    case 1:
        return QStringLiteral("Zur Übernahme von Buchungsdaten aus Datendateien im XML-Format.\nHinweise zum "
                              "Dateiformat finden Sie in der Anleitung.");
    case 2:
        return QStringLiteral("Zur Übernahme von Buchungsdaten aus Textdateien im CSV/TXT-Format .\nHinweise zum "
                              "Dateiformat finden Sie in der Anleitung.");
    case 3:
        return QStringLiteral("Zur Übernahme von Buchungsdaten aus Datendateien im DBF-Format.\nHinweise zum "
                              "Dateiformat finden Sie in der Anleitung.");
    default:
        return QStringLiteral("Zur Übernahme von Buchungsdaten aus dem Online-Banking-Programm StarMoney.\n"
                              "Exportieren Sie die Daten in StarMoney über die Funktion "
                              "\"Verwaltung>Datenexport>Umsätze>dBase (*.dbf)\".");
    }
}

TQVImportBuchungen::TQVImportBuchungen(FbConnection *db, const QDate &periodStart)
    : m_db(db), m_periodStart(periodStart)
{
}

// For example, anzahlOK = 3 gives "Übernommen: 3 Datensätze".
QString TQVImportBuchungen::importAnzahlText() const
{
    return QStringLiteral("Übernommen: ") + QString::number(anzahlOK) + QStringLiteral(" Datensätze");
}

void TQVImportBuchungen::ReadFile(const QString &fileName, const Progress &progress, QList<Message> *messages)
{
    importFile = fileName;
    // Counters, rows, the cursor and the take-all flag are reset before the file is checked, so a
    // missing file leaves an empty state and no message.
    anzahlOK = anzahlFehler = 0;
    rows.clear();
    current = -1;
    takeAllEnabled = false;
    if (!QFileInfo::exists(fileName))
        return;
    // The reader is chosen from the file name; when there is none, an "I" message lists the
    // readable endings and no rows are kept.
    const std::unique_ptr<IBookingReader> reader = BookingReaderFor(fileName);
    if (!reader) {
        if (messages)
            *messages << Message{QStringLiteral("Datenimport"),
                                 QStringLiteral("Die Datei \"%1\" hat kein bekanntes Format. Gelesen werden "
                                                "Dateien mit der Endung .db, .xml, .csv, .txt und .dbf.")
                                     .arg(QFileInfo(fileName).fileName()),
                                 QStringLiteral("I")};
        return;
    }
    TQVBookingReadResult r = reader->read(fileName, progress);
    if (!r.error.isEmpty()) {
        // a damaged file: nothing of it is offered for booking
        if (messages)
            *messages << Message{QStringLiteral("Fehler beim Importieren der Buchungen"),
                                 r.error.toHtmlEscaped() +
                                     QStringLiteral("<br><br>Die Datei wurde nicht übernommen."),
                                 QStringLiteral("W")};
        return;
    }
    // When rows were read, the cursor starts on the first one and the preview page is switched on.
    rows = r.rows;
    if (!rows.isEmpty()) {
        current = 0;
        previewPage = true;
    }
}

QString TQVImportBuchungen::vorgangText() const
{
    if (current < 0 || current >= rows.size())
        return QString();
    const TQVStagedBooking &b = rows.at(current);
    return DateToText(b.datum, QStringLiteral("dd.mm.yyyy")) + QStringLiteral("    ") + b.ea + QStringLiteral("  ") +
           CurrencyToText(b.betrag, true, true);
}

QString TQVImportBuchungen::buchungstext() const
{
    if (current < 0 || current >= rows.size())
        return QString();
    return ImportBookingText(rows.at(current).buchungstext, rows.at(current).ea);
}

// No database or an ID below 1 gives an empty name, and so does an ID that has no row. Otherwise
// the result reads "Name, Vorname Klasse".
QString TQVImportBuchungen::SchuelerName(FbConnection *db, int id)
{
    if (!db || id < 1)
        return QString();
    FbQuery q(*db, QStringLiteral("SELECT Name, Vorname, Klasse FROM Benutzer WHERE ID=:ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    if (q.eof())
        return QString();
    return q.field(0).asString() + QStringLiteral(", ") + q.field(1).asString() + u' ' + q.field(2).asString();
}

QString TQVImportBuchungen::schuelerName() const
{
    if (current < 0 || current >= rows.size())
        return QString();
    return SchuelerName(m_db, rows.at(current).benutzerID);
}

void TQVImportBuchungen::SetCurrent(int row)
{
    // An out-of-range row falls back to the first row, or to -1 when there are no rows. For
    // example, with 3 rows, SetCurrent(5) gives 0.
    current = row >= 0 && row < rows.size() ? row : (rows.isEmpty() ? -1 : 0);
}

void TQVImportBuchungen::Next()
{
    if (rows.isEmpty())
        return;
    // Wraps around: from the last row the cursor moves back to row 0.
    current = current + 1 < rows.size() ? current + 1 : 0;
}

void TQVImportBuchungen::SetBenutzerID(const QString &text)
{
    if (current < 0 || current >= rows.size())
        return;
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    // Text that is not a positive number, such as "abc", "0" or "-4", stores -1.
    rows[current].benutzerID = ok && id > 0 ? id : -1;
}

void TQVImportBuchungen::SetBuchungstext(const QString &text)
{
    if (current >= 0 && current < rows.size())
        rows[current].buchungstext = text;
}

void TQVImportBuchungen::SetKategorie(const QString &text)
{
    if (current >= 0 && current < rows.size())
        rows[current].sachkonto = text;
}

void TQVImportBuchungen::SetEName(const QString &text)
{
    if (current >= 0 && current < rows.size())
        rows[current].eName = text;
}

// Marking a row turns take-all on, but unmarking one does not turn it off; only MarkAll sets the
// flag both ways.
void TQVImportBuchungen::SetMark(int row, bool marked)
{
    if (row < 0 || row >= rows.size())
        return;
    rows[row].marked = marked;
    if (marked)
        takeAllEnabled = true;
}

void TQVImportBuchungen::MarkAll(bool marked)
{
    for (TQVStagedBooking &b : rows)
        b.marked = marked;
    takeAllEnabled = marked;
}

bool TQVImportBuchungen::TakeCurrent(QList<Message> *messages)
{
    if (current < 0 || current >= rows.size())
        return false;
    // a row taken over before is only counted; a refused row stays current, so the SID the
    // user types next corrects this row instead of booking the next one
    const bool takenBefore = rows.at(current).imported;
    const bool ok = take({current}, {}, messages);
    // The cursor advances only when a next row exists, so on the last row it stays where it is.
    if ((ok || takenBefore) && current + 1 < rows.size())
        ++current;
    return ok;
}

bool TQVImportBuchungen::TakeMarked(const std::function<bool(int, int)> &progress, QList<Message> *messages)
{
    QList<int> indexes;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).marked)
            indexes << i;
    }
    // With no marked rows, nothing is taken and no message is added.
    if (indexes.isEmpty())
        return false;
    return take(indexes, progress, messages);
}

bool TQVImportBuchungen::take(const QList<int> &indexes, const std::function<bool(int, int)> &progress,
                              QList<Message> *messages)
{
    // Without a database, nothing is taken and no message is added.
    if (!m_db)
        return false;
    QList<TQVImportRow> in;
    for (int i : indexes) {
        const TQVStagedBooking &b = rows.at(i);
        TQVImportRow r;
        r.index = i;
        // rowNumber is 1-based, which is why failedRow - 1 below gives the index into rows; r.row
        // points into rows, which must not change during the call.
        r.rowNumber = i + 1;
        r.row = &b;
        r.person = b.eName;
        r.buchungstext = b.buchungstext;
        r.kategorie = b.sachkonto;
        in << r;
    }
    const TQVImportResult r = TakeOverBookings(*m_db, in, konto, m_periodStart, progress);
    const QString nothing = QStringLiteral("<br><br>Es wurde keine Buchung übernommen.");
    switch (r.outcome) {
    case TQVImportResult::Done:
        break;
    case TQVImportResult::Cancelled:
        if (messages)
            *messages << Message{QStringLiteral("Übernahme abgebrochen"),
                                 QStringLiteral("Die Übernahme der Buchungen wurde abgebrochen.") + nothing,
                                 QStringLiteral("I")};
        return false;
    // failedRow is 1-based, and a positive sourceRow adds the line in the file. For example,
    // failedRow 4 with sourceRow 7 gives "Zeile 4 (Zeile 7 der Datei)", and the cursor moves to
    // that row.
    case TQVImportResult::Refused: {
        ++anzahlFehler;
        QString where = QStringLiteral("Zeile %1").arg(r.failedRow);
        if (r.failedRow >= 1 && r.failedRow <= rows.size() && rows.at(r.failedRow - 1).sourceRow > 0)
            where += QStringLiteral(" (Zeile %1 der Datei)").arg(rows.at(r.failedRow - 1).sourceRow);
        if (r.failedRow >= 1 && r.failedRow <= rows.size())
            current = r.failedRow - 1;
        if (messages)
            *messages << Message{QStringLiteral("Fehler beim Importieren der Buchungen"),
                                 QStringLiteral("Die Buchung in ") + where +
                                     QStringLiteral(" kann nicht übernommen werden: ") + r.message.toHtmlEscaped() +
                                     nothing,
                                 QStringLiteral("W")};
        return false;
    }
    case TQVImportResult::Failed:
        if (messages)
            *messages << Message{QStringLiteral("Fehler beim Importieren der Buchungen"),
                                 FbErrorUserText(*r.error).toHtmlEscaped() + nothing, QStringLiteral("W")};
        return false;
    }
    // Booked rows are unmarked and flagged as imported, which TakeCurrent reads as taken before.
    for (int i : r.bookedIndexes) {
        rows[i].marked = false;
        rows[i].imported = true;
    }
    anzahlOK += r.taken;
    // Pupils are gathered without duplicates across all takes since the object was built.
    for (int p : r.pupils) {
        if (!changedPupils.contains(p))
            changedPupils << p;
    }
    anzahlFehler += r.skipped; // rows taken over before count as failed
    // A Done outcome that took zero rows still returns false.
    return r.taken > 0;
}
