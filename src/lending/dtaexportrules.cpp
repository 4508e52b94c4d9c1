/*
 * Carries out the direct-debit export and the DTAUS viewer for a lending database. TQVDTAExport
 * keeps the chosen class and the sender, and recomputes its preview from the database whenever the
 * class changes or the list of classes is reopened. Saving loads the selection again, builds and
 * writes the file, then turns the refused pupils and the booking count into the closing message.
 * TQVDTATest reads a file from disk into display strings and renders them as an HTML table. Each
 * database step is skipped when there is no connection.
 */
#include "lending/dtaexportrules.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// Larger than any DTAUS file of a school (a million bookings); a larger file is not read.
constexpr qint64 kMaxFileSize = 512LL * 1024 * 1024;

// Every text taken from a file or the database passes through this before entering the HTML, so a
// name containing "<" or "&" shows as written instead of turning into markup.
QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

} // namespace

QString TQVDTAExport::summeText() const
{
    return preview.sum.toString();
}

void TQVDTAExport::Open(const QString &inhaber, const QString &kontoNr, const QString &blz)
{
    auftraggeberName = inhaber;
    auftraggeberKonto = kontoNr;
    auftraggeberBLZ = blz;
    // The list always starts with the "<alle>" entry, even without a connection; the database's
    // distinct classes follow it.
    klassen = {AlleText()};
    if (m_db) {
        QStringList values;
        FillDistinctValues(*m_db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), values,
                           QStringLiteral("<kein Leerstring>"), false);
        klassen << values;
    }
    // Opening always resets the filter to all classes, so a class chosen earlier is not kept.
    klasse = AlleText();
    Refresh();
}

void TQVDTAExport::SetKlasse(const QString &text)
{
    klasse = text;
    Refresh();
}

void TQVDTAExport::Refresh()
{
    // Without a connection the preview falls back to a default-constructed one.
    preview = m_db ? DtaPreview(LoadDtaSelection(*m_db, klasse)) : TQVDtaPreview();
}

TQVDTAExport::SaveResult TQVDTAExport::Save(const QString &fileName, const QDate &today)
{
    SaveResult r;
    QString why;
    // The sender is checked first, so bad parameters are reported before the database is touched.
    const std::optional<TDtausAccount> sender =
        ParseDtaSender(auftraggeberName, auftraggeberKonto, auftraggeberBLZ, &why);
    if (!sender) {
        r.error = why;
        return r;
    }
    // With no connection this returns with written false and an empty error, so the caller gets
    // neither a success nor a reason.
    if (!m_db)
        return r;
    // The pupils are loaded again rather than taken from the preview, so the file reflects the
    // database as it is at the moment of saving.
    const QList<TQVDtaPupil> pupils = LoadDtaSelection(*m_db, klasse);
    const TQVDtaFile file = BuildDtaFile(pupils, *sender, today);
    if (!file.senderError.isEmpty()) {
        r.error = file.senderError;
        return r;
    }
    if (!WriteDtaFile(fileName, file.data, &r.error))
        return r;
    r.written = true;
    r.bookings = file.bookings;
    // Refused pupils do not stop the write, because the file has already been saved by this point.
    // Each refused pupil becomes one line with its name and SID.
    for (const TQVDtaPupil &p : file.refused)
        r.refused << QStringLiteral("Ungültige oder unvollständige Bankdaten bei ") + p.name + QStringLiteral(" (SID ") +
                         QString::number(p.id) + u')';
    // Any refused pupil replaces the success message with a request to check the bank data and
    // create the file again.
    if (!r.refused.isEmpty())
        r.finalText = QStringLiteral("Es wurden unvollständige oder fehlerhafte Daten festgestellt.<br><br>Bitte "
                                     "kontrollieren Sie die Bankverbindungen der Schüler und erstellen Sie die Datei "
                                     "neu.");
    else
        r.finalText = QStringLiteral("DTA-Datei mit ") + QString::number(file.bookings) +
                      QStringLiteral(" Datensätzen (Lastschrift) wurde gespeichert.<br><br>") +
                      QStringLiteral("Sie können die Datei zusammen mit dem Begleitzettel an die Bank geben oder zur "
                                     "Weiterverarbeitung in das eigene Online-Banking-Programm einlesen.<br><br>") +
                      QStringLiteral("Durch Klick auf  <i>Test</i>  können Sie zur Kontrolle den Inhalt der Datei "
                                     "anzeigen.");
    // The note is built by parsing file.data again rather than from the pupils, so its sums are
    // those of the bytes that were written.
    if (begleitzettel)
        r.noteHtml = DtaBegleitzettelHtml(ReadDtaus(file.data), fileName, today);
    return r;
}

int TQVDTAExport::MarkAllPaid()
{
    if (!m_db)
        return 0;
    const int n = MarkBankCollectionPaid(*m_db);
    // The preview is recomputed because its figures come from the database that was just changed.
    Refresh();
    return n;
}

// The control sums add every booking's account number and bank code as plain integers. For
// example, two bookings with accounts 1234 and 5678 give a sum of 6912. With no bookings, all
// three sums are zero and the table still lists them.
QString DtaBegleitzettelHtml(const TDtausFile &file, const QString &fileName, const QDate &date)
{
    qint64 sumKonto = 0;
    qint64 sumBlz = 0;
    Money sum;
    for (const TDtausBooking &b : file.bookings) {
        sumKonto += b.konto;
        sumBlz += b.blz;
        sum += b.betrag;
    }
    auto row = [](const QString &label, const QString &value) -> QString {
        return QStringLiteral("<tr><td>") + esc(label) + QStringLiteral("</td><td><b>") + esc(value) +
               QStringLiteral("</b></td></tr>");
    };
    QString html = QStringLiteral("<h2>Begleitzettel</h2><p>Belegloser Datenträgeraustausch (DTAUS)</p><table cellpadding=\"4\">");
    html += row(QStringLiteral("Auftragsart"), file.kind == TDtausKind::Lastschriften ? QStringLiteral("Lastschriften")
                                                                                     : QStringLiteral("Überweisungen"));
    html += row(QStringLiteral("Auftraggeber"), file.sender.name);
    html += row(QStringLiteral("Bankleitzahl"), QString::number(file.sender.blz));
    html += row(QStringLiteral("Kontonummer"), QString::number(file.sender.konto));
    // Only the file's name goes onto the note, not its folder.
    html += row(QStringLiteral("Dateiname"), QFileInfo(fileName).fileName());
    html += row(QStringLiteral("Erstellungsdatum"), DateToText(date, QStringLiteral("dd.mm.yyyy")));
    html += row(QStringLiteral("Anzahl der Datensätze C"), QString::number(file.bookings.size()));
    html += row(QStringLiteral("Summe der Beträge (EUR)"), sum.toString());
    html += row(QStringLiteral("Kontrollsumme Kontonummern"), QString::number(sumKonto));
    html += row(QStringLiteral("Kontrollsumme Bankleitzahlen"), QString::number(sumBlz));
    html += QStringLiteral("</table><p><br><br>_________________________________________<br>Ort, Datum, "
                           "Unterschrift</p>");
    return html;
}

// Every field is cleared or set anew, so a second Load keeps nothing from the first.
void TQVDTATest::Load(const QString &fileName)
{
    caption = QStringLiteral("Inhalt ") + QFileInfo(fileName).fileName();
    rows.clear();
    error.clear();
    detail.clear();
    QFile f(fileName);
    TDtausFile file;
    // The size is checked before reading, so a file over 512 MiB is never read into memory. Both a
    // failed open and a file that is too large end up in file.error and are reported like a parse
    // failure below.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize) {
        file.error = f.size() > kMaxFileSize ? QStringLiteral("Die Datei ist zu groß.") : f.errorString();
    } else {
        file = ReadDtaus(f.readAll());
    }
    if (!file.ok()) {
        error = QStringLiteral("Datei konnte nicht gelesen werden.");
        detail = file.error;
    }
    // Even on failure, the fields below are filled from whatever file holds.
    buchungsart = file.kind == TDtausKind::Lastschriften ? QStringLiteral("(Lastschriften)")
                                                         : QStringLiteral("(Überweisungen)");
    name = file.sender.name;
    // A zero account number or bank code shows as an empty field rather than "0".
    konto = file.sender.konto ? QString::number(file.sender.konto) : QString();
    blz = file.sender.blz ? QString::number(file.sender.blz) : QString();
    for (const TDtausBooking &b : std::as_const(file.bookings)) {
        Row r;
        r.kontoinhaber = b.name;
        r.konto = QString::number(b.konto);
        r.blz = QString::number(b.blz);
        r.betrag = CurrencyToText(b.betrag, true, true);
        // The purpose lines are joined with spaces and simplified, so runs of blanks collapse to
        // one.
        r.verwendungszweck = b.verwendungszweck.join(u' ').simplified();
        rows << r;
    }
    anzahlText = QString::number(rows.size()) + QStringLiteral(" Buchungssätze");
}

// Uses only the strings prepared by Load; called before Load, it gives a table with just the
// header row and an empty count.
QString TQVDTATest::PrintHtml() const
{
    QString html = QStringLiteral("<h3>Buchungssätze in DTA-Datei</h3><p>") + esc(name) + QStringLiteral(", Konto ") +
                   esc(konto) + QStringLiteral(", BLZ ") + esc(blz) + u' ' + esc(buchungsart) +
                   QStringLiteral("</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>Kontoinhaber</th>"
                                  "<th>Konto</th><th>BLZ</th><th>Betrag</th><th>Verwendungszweck</th></tr>");
    for (const Row &r : rows)
        html += QStringLiteral("<tr><td>") + esc(r.kontoinhaber) + QStringLiteral("</td><td>") + esc(r.konto) +
                QStringLiteral("</td><td>") + esc(r.blz) + QStringLiteral("</td><td align=\"right\">") + esc(r.betrag) +
                QStringLiteral("</td><td>") + esc(r.verwendungszweck) + QStringLiteral("</td></tr>");
    html += QStringLiteral("</table><p>") + esc(anzahlText) + QStringLiteral("</p>");
    return html;
}
