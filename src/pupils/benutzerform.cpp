/*
 * Turns the rows of the pupil form into display texts, flags and sums, and runs the form's one
 * bulk write, the return of all lent copies. Pure helpers such as BenutzerStatus,
 * LeihexemplarZeile and the sum lines take plain values. LoadLeihexemplare and LoadVorbestellungen
 * read rows through FbQuery into TQVLeihexemplar and TQVVorbestellung lists, which the sum
 * functions then fold into one text. BenutzerRueckgabeAlle first reads the lent copies, then
 * writes log rows, title counters and stock rows inside one FbTransaction that it commits at the
 * end. The picture helpers normalise an image, encode it as JPEG and propose a file name for it.
 */
#include "pupils/benutzerform.h"

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "base/qvfile.h"
#include "base/qvtext.h"
#include "pupils/qvschueler.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

using namespace kx::db;

namespace {

// The double quote that wraps menu paths and the pupil's header line in the HTML message texts.
const QChar Q(u'"');

// Day and month have two digits: 5 March 2024 gives "05.03.2024". An invalid date, such as a NULL
// column read as a date, gives an empty text.
QString dmy(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The unpadded form used in the booking period line: 5 March 2024 gives "5.3.2024". Invalid dates
// also give an empty text.
QString dmyShort(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("d.M.yyyy")) : QString();
}

// All money on the pages goes through here, so the sum lines, the fee column and the account
// summary share one format.
QString euro(Money m)
{
    return CurrencyToText(m, true, true);
}

// The suffix added to a fee sum when the pupil pays a reduced share: 50 gives "  (Z50%)".
QString percentNote(int zahlbetrag)
{
    return QStringLiteral("  (Z") + QString::number(zahlbetrag) + QStringLiteral("%)");
}

// The gap of seven spaces between the parts of a sum line.
const QString kAbstand = QStringLiteral("       ");

} // namespace

// Only the exact codes "M" and "W" get their own colours. Lower case, an empty text or any other
// code falls through to the third colour.
QColor BenutzerHeaderColor(const QString &geschlecht)
{
    if (geschlecht == QLatin1String("M"))
        return QColor(0, 128, 192);
    if (geschlecht == QLatin1String("W"))
        return QColor(255, 0, 0);
    return QColor(64, 128, 128);
}

// Only an empty name gives the placeholder. StatusSet passes an empty name for a blank one, so a
// row with only a Vorname still shows "Neuer Schüler".
QString BenutzerHeaderLine(const QString &name, const QString &vorname, const QString &klasse)
{
    if (name.isEmpty())
        return QStringLiteral("Neuer Schüler");
    return name + QStringLiteral(", ") + vorname + QStringLiteral("  ") + klasse;
}

// Each flag depends only on the input, so the form can call this after any change. Read-only
// disables the main data page and hides the booking buttons. Switched-off fees hide every fee
// field and both fee pages. A package value of 0 (an empty field) shows the typed LMA_Entgelt. Any
// other value, including -1 for a non-number, shows the computed amount.
TQVBenutzerStatus BenutzerStatus(const TQVBenutzerStatusInput &in)
{
    TQVBenutzerStatus s;
    s.caption = QStringLiteral(" Datenblatt Schüler");
    if (in.readOnly) {
        s.caption += QStringLiteral(" (schreibgeschützt)");
        s.hauptdatenEnabled = false;
        s.zahlungHidden = true;
    }
    // With the strict payment check on, the check sets the paid mark, so it cannot be ticked by
    // hand.
    s.bezahltEnabled = !in.kontoCheck;
    s.bankFieldsWhite = in.bankeinzug;
    s.feeFieldsVisible = !in.feesOff;
    s.typedFeeVisible = !in.feesOff && in.lernmittelpaket == 0;
    s.computedFeeVisible = !in.feesOff && in.lernmittelpaket != 0;
    // A row without a name is a new or blank pupil, so only the main data page remains.
    s.zusatzVisible = in.hasName;
    s.ausleihenVisible = in.hasName;
    s.vorbestellungenVisible = in.hasName && !in.feesOff;
    s.zahlungenVisible = in.hasName && !in.feesOff;
    return s;
}

// ---- Ausleihen

TQVLeihexemplarZeile LeihexemplarZeile(const TQVLeihexemplar &e, const QDate &today)
{
    TQVLeihexemplarZeile z;
    z.lmNr = QString::number(e.lmNr);
    z.titel = JoinTexts(JoinTexts(e.systematik, e.titel, QStringLiteral("  ")), e.snr1, QStringLiteral(" - "));
    z.leihdatum = dmy(e.ausleihdatum);
    QDate faellig;
    // A fixed return date takes precedence over the title's lending period in years. With neither,
    // the period column stays empty and the row is never marked as due.
    if (e.grDatum.isValid()) {
        z.leihdauer = dmy(e.grDatum);
        faellig = e.grDatum;
    } else if (e.leihdauer > 0) {
        z.leihdauer = CountText(e.leihdauer, QStringLiteral(" Jahr"), QStringLiteral(" Jahre"));
        // The due date counts 365 days per year: a copy lent on 01.09.2020 for 2 years is due 730
        // days later, on 01.09.2022.
        if (e.ausleihdatum.isValid())
            faellig = e.ausleihdatum.addDays(qint64(e.leihdauer) * 365);
    }
    // A copy is also due on the due day itself. A due date equal to today counts, so the Leihdauer
    // cell turns red on that day.
    z.faellig = faellig.isValid() && faellig <= today;
    z.tid = QString::number(e.titelID);
    return z;
}

// Reads only copies in status "L" bound to the pupil. It joins the title for prices and lending
// period, and the pupil row for the payment percentage. Rows come in ascending copy number, since
// the query orders by the first column. Verleihpreis is scaled by mulDiv with LMA_Zahlbetrag over
// 100, so 12,00 at 50 gives 6,00. An FbError from open or fetch is not caught here.
QList<TQVLeihexemplar> LoadLeihexemplare(FbConnection &db, int benutzerID)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT b.ID AS LMNr, b.TitelID, b.SNR1, b.Ausleihdatum, b.GRDatum, b.ANZ_Ausleihen"));
    q.addSql(QStringLiteral(", t.Kaufpreis, t.Titel, t.Systematikgruppe, t.Leihdauer, t.Verleihpreis"));
    q.addSql(QStringLiteral(", s.LMA_Zahlbetrag"));
    q.addSql(QStringLiteral("FROM Bestand b"));
    q.addSql(QStringLiteral("JOIN Titel t ON (b.TitelID=t.ID)"));
    q.addSql(QStringLiteral("JOIN Benutzer s ON (b.BenutzerID=s.ID)"));
    q.addSql(QStringLiteral("WHERE (b.BenutzerID=:SID) AND (b.Status=:Status)"));
    q.addSql(QStringLiteral("ORDER BY 1"));
    q.setParam(QStringLiteral("SID"), benutzerID);
    q.setParam(QStringLiteral("Status"), QStringLiteral("L"));
    q.open();
    QList<TQVLeihexemplar> list;
    while (!q.eof()) {
        TQVLeihexemplar e;
        e.lmNr = q.field(QStringLiteral("LMNr")).asInt();
        e.titelID = q.field(QStringLiteral("TitelID")).asInt();
        e.snr1 = q.field(QStringLiteral("SNR1")).asString();
        e.ausleihdatum = q.field(QStringLiteral("Ausleihdatum")).asDate();
        e.grDatum = q.field(QStringLiteral("GRDatum")).asDate();
        e.anzAusleihen = q.field(QStringLiteral("ANZ_Ausleihen")).asInt();
        e.kaufpreis = q.field(QStringLiteral("Kaufpreis")).asMoney();
        e.titel = q.field(QStringLiteral("Titel")).asString();
        e.systematik = q.field(QStringLiteral("Systematikgruppe")).asString();
        e.leihdauer = q.field(QStringLiteral("Leihdauer")).asInt();
        // A pupil without a payment percentage pays nothing for the copy.
        e.leihpreis = q.field(QStringLiteral("Verleihpreis"))
                          .asMoney()
                          .mulDiv(q.field(QStringLiteral("LMA_Zahlbetrag")).asInt(), 100);
        list << e;
        // next() must stay at the end of the loop; without it, eof() never becomes true.
        q.next();
    }
    return list;
}

// Kaufpreis and the already scaled Leihpreis are summed as stored. The time value is asked of
// zeitwert once per copy, with the copy's lending count and purchase price. With an empty
// zeitwert, the time-value sum stays zero. An empty list returns the fixed text before any sums
// are built.
QString LeihexemplareSummenZeile(const QList<TQVLeihexemplar> &list, int zahlbetrag,
                                 const std::function<Money(int, Money)> &zeitwert)
{
    if (list.isEmpty())
        return QStringLiteral("Keine Lernmittel ausgeliehen");
    Money kauf, leih, zeit;
    for (const TQVLeihexemplar &e : list) {
        kauf += e.kaufpreis;
        leih += e.leihpreis;
        if (zeitwert)
            zeit += zeitwert(e.anzAusleihen, e.kaufpreis);
    }
    QString s = QStringLiteral("Summe Kaufpreis: ") + euro(kauf) + kAbstand + QStringLiteral("Summe Leihgebühr: ") +
                euro(leih);
    // The note marks the Leihgebühr sum as the reduced amount; at 100 nothing is added.
    if (zahlbetrag != 100)
        s += percentNote(zahlbetrag);
    s += kAbstand + QStringLiteral("Summe Zeitwert: ") + euro(zeit);
    return s;
}

// ---- Vorbestellungen

int VorbestellungSchuljahrNr(const QString &lmaSchuljahr)
{
    // Only the first four characters count: "2024/25" gives 2024. A shorter or non-numeric start
    // such as "ab" gives 0, which the preorder query then uses as the school year.
    bool ok = false;
    const int nr = lmaSchuljahr.left(4).toInt(&ok);
    return ok ? nr : 0;
}

// Loads one pupil's preorders for one school year number, with title data, sorted by
// classification. The prices are the title's unscaled values. An FbError reaches the caller.
QList<TQVVorbestellung> LoadVorbestellungen(FbConnection &db, int benutzerID, int schuljahr)
{
    FbQuery q(db);
    q.addSql(QStringLiteral("SELECT v.ID AS VID, v.TID, t.Titel AS Titel, t.Systematikgruppe AS Systematik"));
    q.addSql(QStringLiteral(", t.Kaufpreis, t.Verleihpreis AS Leihpreis"));
    q.addSql(QStringLiteral("FROM Vorbestellungen v"));
    q.addSql(QStringLiteral("JOIN Titel t ON (v.TID=t.ID)"));
    q.addSql(QStringLiteral("WHERE (v.Schuljahr=:Schuljahr) AND (v.PID=:BenutzerID)"));
    q.addSql(QStringLiteral("ORDER BY Systematik"));
    q.setParam(QStringLiteral("Schuljahr"), schuljahr);
    q.setParam(QStringLiteral("BenutzerID"), benutzerID);
    q.open();
    QList<TQVVorbestellung> list;
    while (!q.eof()) {
        TQVVorbestellung v;
        v.id = q.field(QStringLiteral("VID")).asInt();
        v.tid = q.field(QStringLiteral("TID")).asInt();
        v.titel = q.field(QStringLiteral("Titel")).asString();
        v.systematik = q.field(QStringLiteral("Systematik")).asString();
        v.kaufpreis = q.field(QStringLiteral("Kaufpreis")).asMoney();
        v.leihpreis = q.field(QStringLiteral("Leihpreis")).asMoney();
        list << v;
        q.next();
    }
    return list;
}

QString VorbestellungenUeberschrift(const QString &lmaSchuljahr)
{
    return QStringLiteral("Vorbestellungen für Lernmittelausleihe ") + lmaSchuljahr;
}

// The empty text is chosen by the sums, not by the list size. A list whose titles all cost 0 also
// reports that nothing is preordered for the year.
QString VorbestellungenSummenZeile(const QList<TQVVorbestellung> &list, int zahlbetrag, const QString &lmaSchuljahr)
{
    Money kauf, leih;
    for (const TQVVorbestellung &v : list) {
        kauf += v.kaufpreis;
        leih += v.leihpreis;
    }
    if (kauf.isZero() && leih.isZero())
        return QStringLiteral("Keine Lernmittel für SJ ") + lmaSchuljahr + QStringLiteral(" vorbestellt");
    QString s = QStringLiteral("Summe Kaufpreis: ") + euro(kauf) + kAbstand + QStringLiteral("Summe Leihgebühr: ") +
                euro(leih);
    if (zahlbetrag != 100)
        s += percentNote(zahlbetrag);
    return s;
}

// A zero or negative fee shows as an empty cell.
QString VorbestellungLeihgebuehr(Money leihpreis)
{
    return leihpreis.isPositive() ? euro(leihpreis) : QString();
}

// ---- Zahlungen

TQVKontoZusammenfassung KontoZusammenfassung(int lernmittelpaket, bool anmeldung, int zahlbetrag, Money entgelt,
                                             Money kontostand, const QString &lmaSchuljahr, const QDate &beginn,
                                             const QDate &ende)
{
    // z starts with empty texts, so restbetrag stays empty when the account is settled.
    TQVKontoZusammenfassung z;
    // The order of the tests matters. A pupil not registered for lending gets the
    // non-participation text even when a package number is set. A registered pupil with 0 or -1
    // gets the missing-package text.
    if (!anmeldung)
        z.paket = QStringLiteral("Schüler nimmt nicht an Ausleihe teil.");
    else if (lernmittelpaket <= 0)
        z.paket = QStringLiteral("** Kein Lernmittelpaket zugeordnet **");
    else
        z.paket = QStringLiteral("Lernmittelpaket  ") + QString::number(lernmittelpaket);
    z.prozent = QString::number(zahlbetrag) + u'%';
    z.entgelt = euro(entgelt);
    z.kontostand = euro(kontostand);
    // The remainder is the fee minus the balance: a fee of 40,00 and a balance of 25,00 give
    // 15,00. A balance above the fee gives a negative amount; an equal balance leaves the line
    // empty.
    const Money rest = entgelt - kontostand;
    if (!rest.isZero())
        z.restbetrag = QStringLiteral("Restbetrag  ") + euro(rest);
    // Invalid begin and end dates give empty parts, so the line ends in "  (-)" when both are
    // missing.
    z.zeitraum = QStringLiteral("Aktueller Buchungszeitraum:   ") + lmaSchuljahr + QStringLiteral("  (") +
                 dmyShort(beginn) + u'-' + dmyShort(ende) + u')';
    return z;
}

// ---- Alle

int BenutzerRueckgabeAlle(FbConnection &db, int benutzerID, TQVRueckgabeArt art, const QDate &today)
{
    // The kind of return selects the title SQL and the final status update; both paths write the
    // same log rows.
    const bool ausmustern = art == TQVRueckgabeArt::Ausmustern;
    // Every statement below runs in this transaction, and it is committed only at the end. An
    // exception from any statement leaves the commit unreached.
    FbTransaction tx(db);
    // The lent copies are read inside the transaction and locked by the first update, so a
    // desk returning one of them meanwhile cannot count it twice.
    struct Copy
    {
        int id, tid;
    };
    // The IDs are collected first because the log rows and title counters need each copy. The
    // status update afterwards changes all the copies in one statement, and after that they no
    // longer match status "L".
    QList<Copy> copies;
    {
        // This is the same selection as LoadLeihexemplare (pupil and status "L"), so the returned
        // count matches the rows the bulk update changes.
        FbQuery q(db, QStringLiteral("SELECT ID, TitelID FROM Bestand WHERE BenutzerID=:B AND Status=:L "
                                     "ORDER BY ID WITH LOCK"));
        q.setParam(QStringLiteral("B"), benutzerID);
        q.setParam(QStringLiteral("L"), QStringLiteral("L"));
        q.open();
        while (!q.eof()) {
            copies.append({q.field(QStringLiteral("ID")).asInt(), q.field(QStringLiteral("TitelID")).asInt()});
            q.next();
        }
    }
    // Each lent copy lowers its title's ANZ_Ausleihe by one, and retiring also lowers ANZ_Bestand.
    // Two copies of one title therefore lower its counters by two, through one statement per copy.
    const QString titelSql =
        ausmustern ? QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe-1, ANZ_Bestand=ANZ_Bestand-1 "
                                    "WHERE ID=:TID")
                   : QStringLiteral("UPDATE Titel SET ANZ_Ausleihe=ANZ_Ausleihe-1 WHERE ID=:TID");
    for (const Copy &c : std::as_const(copies)) {
        // Writes one "R" row per copy, dated today, with the pupil's number.
        db.execute(QStringLiteral("INSERT INTO Ausleihe (Vorgang, Datum, BenutzerID, ExemplarID) "
                                  "VALUES (:Vorgang, :Datum, :B, :LMID)"),
                   {{QStringLiteral("Vorgang"), QStringLiteral("R")},
                    {QStringLiteral("Datum"), today},
                    {QStringLiteral("B"), benutzerID},
                    {QStringLiteral("LMID"), c.id}});
        db.execute(titelSql, {{QStringLiteral("TID"), c.tid}});
    }
    // Both branches clear the pupil and the lending and return dates of every copy still in status
    // "L". Only retiring writes Abgangsdatum.
    if (ausmustern)
        db.execute(QStringLiteral("UPDATE Bestand SET BenutzerID=NULL, Ausleihdatum=NULL, GRDatum=NULL, "
                                  "Status=:S, Zustand=:Z, Abgangsdatum=:Datum WHERE BenutzerID=:B AND Status=:L"),
                   {{QStringLiteral("S"), QStringLiteral("A")},
                    {QStringLiteral("Z"), QStringLiteral("S")},
                    {QStringLiteral("Datum"), today},
                    {QStringLiteral("B"), benutzerID},
                    {QStringLiteral("L"), QStringLiteral("L")}});
    else
        db.execute(QStringLiteral("UPDATE Bestand SET BenutzerID=NULL, Ausleihdatum=NULL, GRDatum=NULL, "
                                  "Status=:S, Zustand=:Z WHERE BenutzerID=:B AND Status=:L"),
                   {{QStringLiteral("S"), QStringLiteral("V")},
                    {QStringLiteral("Z"), QStringLiteral("B")},
                    {QStringLiteral("B"), benutzerID},
                    {QStringLiteral("L"), QStringLiteral("L")}});
    // Replacement claims (retired copies still bound to the pupil) are released: the copy keeps
    // its status, condition and date of retirement.
    db.execute(QStringLiteral("UPDATE Bestand SET BenutzerID=NULL WHERE BenutzerID=:B"),
               {{QStringLiteral("B"), benutzerID}});
    // The commit comes only after every statement has succeeded. The result is the number of
    // copies read. With 0 copies, only the replacement claims are released.
    tx.commit();
    return int(copies.size());
}

QString RueckgabeAlleHeading()
{
    return QStringLiteral("Lernmittelrückgabe Schüler");
}

// The header line is HTML-escaped inside the bold text, so a name containing "<" or "&" cannot
// break the markup.
QString RueckgabeAlleText(const QString &headerLine)
{
    return QStringLiteral("<B>Alle von ") + Q + headerLine.toHtmlEscaped() + Q +
           QStringLiteral(" ausgeliehenen Lernmittel werden komplett zurückgenommen ") +
           QStringLiteral("oder wegen Schaden/Verlust direkt ausgemustert.</B><br><br>") +
           QStringLiteral("(Bei dieser vereinfachten Rückgabe werden keine Ersatzansprüche erstellt.)</B><br><br>") +
           QStringLiteral("Wenn Sie einzelne Lernmittel zurücknehmen möchten, verwenden Sie stattdessen die "
                          "normale Rückgabefunktion ") +
           Q + QStringLiteral("Ausleihe>Rückgabe") + Q;
}

// The buttons are separated by "|". RueckgabeAlle treats answer 1 as return, 2 as retire and any
// other answer as cancel.
QString RueckgabeAlleButtons()
{
    return QStringLiteral("Alle Lernmittel zurücknehmen|Alle Lernmittel ausmustern (Schaden/Verlust)|Abbrechen");
}

// ---- picture

QImage NormalizeBenutzerBild(const QImage &source)
{
    // The target size at 300 dpi, stored as dots per metre: 300 / 0.0254 is about 11811.
    constexpr int W = 413, H = 531;
    constexpr int dotsPerMeter = 11811; // 300 dpi
    // The image is converted first, so the canvas and the picture share one format before painting
    // on white.
    QImage img = source.convertToFormat(QImage::Format_RGB32);
    // The picture is rescaled only when both sides differ from the target. A 413 x 800 picture
    // keeps its size and only gets the resolution.
    if (img.width() != W && img.height() != H) {
        // Landscape pictures are fitted to the width, all others to the height. A 1000 x 1100
        // picture is scaled to height 531 and width about 483, then drawn at x = (413 - 483) / 2 =
        // -35, so 35 pixels are cut off on each side. A 1200 x 600 picture becomes 413 x about
        // 207, with white bands above and below.
        const QImage scaled = img.width() > img.height()
                                  ? img.scaledToWidth(W, Qt::SmoothTransformation)
                                  : img.scaledToHeight(H, Qt::SmoothTransformation);
        QImage canvas(W, H, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.drawImage((W - scaled.width()) / 2, (H - scaled.height()) / 2, scaled);
        // The painter must end before the canvas is copied into img.
        p.end();
        img = canvas;
    }
    // The resolution is set whether or not the picture was rescaled.
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    return img;
}

// Writes into a memory buffer. A failed encode returns an empty array, which storePicture in the
// form treats as failure.
QByteArray BenutzerBildJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

// An invalid birth date leaves the date part empty, giving "Name_Vorname_.jpg" before
// CleanFileName.
QString BenutzerBildDateiname(const QString &name, const QString &vorname, const QDate &geburtsdatum)
{
    return CleanFileName(name + u'_' + vorname + u'_' +
                         (geburtsdatum.isValid() ? geburtsdatum.toString(QStringLiteral("ddMMyyyy")) : QString()) +
                         QStringLiteral(".jpg"));
}

// ---- small actions

std::pair<QString, QString> StaatAusAuswahl(const QString &result)
{
    // "D, A" gives ("D", "A"). value() yields an empty text for a missing part, so "D" gives ("D",
    // ""). Parts after the second are dropped.
    const QStringList parts = result.split(u',');
    return {parts.value(0).trimmed(), parts.value(1).trimmed()};
}

// Produces, for example, "Name, Vorname (5a)   S 17" for ID 17.
QString ZahlungPersonText(const QString &name, const QString &vorname, const QString &klasse, int id)
{
    return name + QStringLiteral(", ") + vorname + QStringLiteral(" (") + klasse + QStringLiteral(")   S ") +
           QString::number(id);
}

QString MailSubject()
{
    return QStringLiteral("Post aus dem Schulbüro");
}

QString MailBody(const QString &vorname, const QString &name, const QString &klasse)
{
    // The greeting line ends with CRLF before the pupil's name and class.
    return QStringLiteral("Hallo,\r\n") + vorname + u' ' + name + QStringLiteral(", ") + klasse;
}

// Each entry pairs the menu caption, prefixed with the common menu text, with the template file
// name. Brief in the form looks that file up below the forms folder.
QList<TQVBriefEintrag> BenutzerBriefe()
{
    const QString p = QStringLiteral("Briefe und Drucksachen: ");
    return {{p + QStringLiteral("Allgemeiner Elternbrief"), QStringLiteral("Allgemeiner Elternbrief.tbv")},
            {p + QStringLiteral("Gebührenbescheid"), QStringLiteral("Lernmittelausleihe Gebührenbescheid.tbv")},
            {p + QStringLiteral("Lernmittelrechnung"), QStringLiteral("Lernmittelausleihe Lernmittelrechnung.tbv")},
            {p + QStringLiteral("Zahlungserinnerung"), QStringLiteral("Lernmittelausleihe Zahlungserinnerung.tbv")},
            {p + QStringLiteral("Mahnung"), QStringLiteral("Lernmittelausleihe Mahnung.tbv")}};
}

// The path is escaped before it goes between the bold tags. The menu paths are quoted with Q.
QString FormularNichtVorhandenText(const QString &path)
{
    return QStringLiteral("<b>") + path.toHtmlEscaped() +
           QStringLiteral("</b><br><br>Eigene Formulare können Sie über ") + Q +
           QStringLiteral("Schule>Formulare anpassen>Briefe und Drucksachen bearbeiten") + Q +
           QStringLiteral(" erstellen.<br><br>") + QStringLiteral("Musterformulare können Sie über ") + Q +
           QStringLiteral("Hilfe>Updates>Formulare") + Q + QStringLiteral(" herunterladen.");
}

