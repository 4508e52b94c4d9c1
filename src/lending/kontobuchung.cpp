/*
 * Holds the booking dialog's state without widgets. Open either sets the fields for a new booking
 * or loads an existing row from Konto, and Preset may fill fields before Open. The Set and Load
 * methods call Edited, which marks the entries as changed. Save checks the entries in a fixed
 * order and hands them to SaveAccountBooking. The money account of the last saved booking lives in
 * a file-level static and is offered again by the next Open. After a save attempt m_blocked keeps
 * "Buchen" off until the next edit, unless the save succeeded.
 */
#include "lending/kontobuchung.h"

#include "base/barcode.h"
#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/accounts/accountbookings.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "pupils/benutzerform.h"

using namespace kx::db;

namespace {

// Shared by every instance for the program's lifetime; starts at -1, meaning no account.
int g_lastKonto = -1;

const QString kDatumFormat = QStringLiteral("dd.mm.yyyy");

// Turns a database error into a warning: the user text is shown, and the detail text is kept in
// the fourth field for the window.
TQVKontoBuchung::Message dataError(const QString &heading, const FbError &e)
{
    return {heading, FbErrorUserText(e), QStringLiteral("W"), FbErrorDetailText(e)};
}

} // namespace

int TQVKontoBuchung::LastKonto()
{
    return g_lastKonto;
}

void TQVKontoBuchung::SetLastKonto(int konto)
{
    g_lastKonto = konto;
}

TQVKontoBuchung::TQVKontoBuchung(FbConnection *db, const QString &bzLeihpreis, const QDate &periodStart)
    : m_db(db), m_bzLeihpreis(bzLeihpreis), m_periodStart(periodStart)
{
}

// Needs an edit since the last open or save, no failed save waiting, and an amount that parses to
// non-zero. For example, an unparsable amount or "0,00" after an edit still gives false.
bool TQVKontoBuchung::buchenEnabled() const
{
    if (!changed || m_blocked)
        return false;
    const std::optional<Money> m = Money::parse(betrag);
    return m && !m->isZero();
}

// Any code other than "E" and "S", including an empty one, shows as "Ausgabe".
QString TQVKontoBuchung::artText() const
{
    if (art == QLatin1String("E"))
        return QStringLiteral("Einnahme");
    if (art == QLatin1String("S"))
        return QStringLiteral("Storniert");
    return QStringLiteral("Ausgabe");
}

// A null argument leaves its field alone, while an empty but non-null one clears it. A kind
// starting with 'E' becomes "E" and every other kind becomes "A", so a preset can never give "S".
void TQVKontoBuchung::Preset(const QString &presetArt, const QString &presetKategorie, const QString &nr,
                             const QString &presetPerson, const QString &text)
{
    if (!presetArt.isNull())
        art = presetArt.startsWith(u'E') ? QStringLiteral("E") : QStringLiteral("A");
    if (!presetKategorie.isNull())
        kategorie = presetKategorie;
    if (!nr.isNull())
        benutzerNr = nr;
    if (!presetPerson.isNull())
        person = presetPerson;
    if (!text.isNull())
        buchungstext = text;
}

// The account offered by LastKonto is used only when it is a valid index into MoneyAccountNames().
// For example, a last account of 3 with two names gives -1, and Save then asks for an account. The
// flags are reset last, so the loaded or preset state counts as unchanged.
void TQVKontoBuchung::Open(int aBuchungID, int aBenutzerID, QList<Message> *messages)
{
    m_buchungID = aBuchungID;
    m_benutzerID = aBenutzerID;
    const int last = LastKonto();
    konto = last >= 0 && last < MoneyAccountNames().size() ? last : -1;
    caption = QStringLiteral("Buchung - Neu");
    datum = DateToText(QDate::currentDate(), kDatumFormat);
    focus = Field::BelegNr;
    kontostandText.clear();
    schuelerName.clear();
    // The category rule is skipped here on purpose: for an existing booking it would overwrite the
    // stored kind, and a cancelled "S" booking must stay as it is.
    if (m_buchungID >= 0) {
        loadBooking(messages);
        // an existing booking keeps its stored kind; only the tints follow the category
        feeCategory = IsFeeCategory(kategorie, m_bzLeihpreis);
    } else {
        applyCategoryRule();
    }
    changed = false;
    dataBaseChanged = false;
    m_blocked = false;
}

// The caption is set even without a connection. A missing row leaves the defaults from Open in
// place, such as today's date and the remembered account.
void TQVKontoBuchung::loadBooking(QList<Message> *messages)
{
    caption = QStringLiteral("Buchung ") + QString::number(m_buchungID);
    if (!m_db)
        return;
    try {
        FbQuery q(*m_db, QStringLiteral("SELECT * FROM Konto WHERE ID=:ID"));
        q.setParam(QStringLiteral("ID"), m_buchungID);
        q.open();
        if (q.eof())
            return;
        // A null Konto column, or an index outside MoneyAccountNames(), leaves no account chosen.
        const int k = q.field(QStringLiteral("Konto")).isNull() ? -1 : q.field(QStringLiteral("Konto")).asInt();
        konto = k >= 0 && k < MoneyAccountNames().size() ? k : -1;
        kategorie = q.field(QStringLiteral("Kategorie")).asString();
        datum = DateToText(q.field(QStringLiteral("Datum")).asDate(), kDatumFormat);
        belegNr = q.field(QStringLiteral("Belegnummer")).asString();
        buchungstext = q.field(QStringLiteral("Buchungstext")).asString();
        person = q.field(QStringLiteral("Person")).asString();
        betrag = q.field(QStringLiteral("Betrag")).asMoney().toString();
        // Trimmed and upper-cased before the check, so a stored " s" reads as "S". Any other
        // stored value reads as "A".
        const QString stored = q.field(QStringLiteral("Art")).asString().trimmed().toUpper();
        art = stored == QLatin1String("E") || stored == QLatin1String("S") ? stored : QStringLiteral("A");
        benutzerNr = IntToStrOrText(q.field(QStringLiteral("BenutzerID")).asInt(), QString());
    } catch (const FbError &e) {
        if (messages)
            *messages << dataError(QStringLiteral("Fehler beim Laden der Buchungsdaten"), e);
    }
}

// A fee category forces income. The focus then goes to the pupil field when the caller gave no
// pupil, otherwise to the amount. Every other category forces an expense and puts the focus on the
// receipt number.
void TQVKontoBuchung::applyCategoryRule()
{
    feeCategory = IsFeeCategory(kategorie, m_bzLeihpreis);
    if (feeCategory) {
        art = QStringLiteral("E");
        focus = pupilFieldsEnabled() ? Field::BenutzerNr : Field::Betrag;
    } else {
        art = QStringLiteral("A");
        focus = Field::BelegNr;
    }
}

void TQVKontoBuchung::SetKategorie(const QString &text)
{
    kategorie = text;
    applyCategoryRule();
    Edited();
}

// Only "E" is kept; any other code, "S" included, becomes "A", so a cancelled kind cannot be
// chosen here.
void TQVKontoBuchung::SetArt(const QString &code)
{
    art = code == QLatin1String("E") ? QStringLiteral("E") : QStringLiteral("A");
    Edited();
}

// The pupil fields are cleared and marked as edited before the lookup. A negative id or a missing
// connection therefore just empties them.
void TQVKontoBuchung::LoadPupil(int id, QList<Message> *messages)
{
    buchungstext.clear();
    person.clear();
    schuelerName.clear();
    benutzerNr.clear();
    kontostandText.clear();
    Edited();
    if (id < 0 || !m_db)
        return;
    try {
        FbQuery q(*m_db, QStringLiteral("SELECT ID, Name, Vorname, Klasse, Kontostand FROM Benutzer WHERE ID=:ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.open();
        if (q.eof()) {
            if (messages)
                *messages << Message{QStringLiteral("Schüler nicht vorhanden"),
                                     QStringLiteral("Schüler SID ") + QString::number(id) +
                                         QStringLiteral(" wurde nicht gefunden"),
                                     QStringLiteral("I"), QString()};
            // The pupil field keeps the focus so the number can be corrected. The cleared fields
            // stay empty.
            focus = Field::BenutzerNr;
            return;
        }
        // Field indices follow the SELECT list: 1 Name, 2 Vorname, 3 Klasse, 4 Kontostand.
        const QString name = q.field(1).asString();
        const QString vorname = q.field(2).asString();
        const QString klasse = q.field(3).asString();
        benutzerNr = QString::number(id);
        person = ZahlungPersonText(name, vorname, klasse, id);
        // PupilFee is a second database read. If it throws, the handler below reports it, and the
        // fields filled before it stay set.
        kontostandText = QStringLiteral("Sollbetrag: ") + CurrencyToText(PupilFee(*m_db, id), true, true) +
                         QStringLiteral("   Kontostand: ") + CurrencyToText(q.field(4).asMoney(), true, true);
        schuelerName = name + QStringLiteral(", ") + vorname + QStringLiteral(" (") + klasse + u')';
        buchungstext = m_bzLeihpreis;
        focus = Field::Betrag;
    } catch (const FbError &e) {
        if (messages)
            *messages << dataError(QStringLiteral("Fehler"), e);
    }
}

// Text that is not a number clears the fields and puts the focus back on the pupil field. A
// negative number also clears them, but the focus stays where it was.
void TQVKontoBuchung::LoadPupilFromField(QList<Message> *messages)
{
    bool ok = false;
    const int id = benutzerNr.trimmed().toInt(&ok);
    LoadPupil(ok && id >= 0 ? id : -1, messages);
    if (!ok)
        focus = Field::BenutzerNr;
}

QList<TQVKontoBuchung::SearchHit> TQVKontoBuchung::Search(const QString &text, QList<Message> *messages) const
{
    QList<SearchHit> hits;
    const QString s = text.trimmed();
    if (s.isEmpty() || !m_db)
        return hits;
    // A value of 0 or more from SchuelerBarcodeStrToNr searches by exact ID. Any other input
    // searches by the start of the name.
    const int nr = SchuelerBarcodeStrToNr(s);
    FbQuery q(*m_db);
    q.addSql(QStringLiteral("SELECT ID, (COALESCE(Name, '')||', '||COALESCE(Vorname, '')||' '||COALESCE(Klasse, ''))"
                            " AS Auswahl FROM Benutzer"));
    if (nr < 0) {
        q.addSql(QStringLiteral("WHERE Name LIKE :Name ESCAPE '\\'"));
        QString pattern = s;
        // The backslash is escaped first so the escapes added for % and _ are not doubled. For
        // example, "M_ller" becomes the pattern "M\_ller%".
        pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        // The text is cut to 39 characters before the wildcard is added, so a longer input matches
        // on its first 39 characters only.
        q.setParam(QStringLiteral("Name"), QString(pattern.left(39) + u'%'));
    } else {
        q.addSql(QStringLiteral("WHERE ID = :SID"));
        q.setParam(QStringLiteral("SID"), nr);
    }
    q.addSql(QStringLiteral("ORDER BY Name, Vorname, Klasse"));
    try {
        q.open();
        for (; !q.eof(); q.next())
            hits << SearchHit{q.field(0).asInt(), q.field(1).asString()};
    } catch (const FbError &e) {
        if (messages)
            *messages << dataError(QStringLiteral("Fehler"), e);
    }
    return hits;
}

// Empty or unparsable text is left as typed; Save then reports an invalid date.
void TQVKontoBuchung::ReformatDatum()
{
    if (datum.trimmed().isEmpty())
        return;
    const QDate d = ParseDateInput(datum.trimmed());
    if (IsDateSet(d))
        datum = DateToText(d, kDatumFormat);
}

bool TQVKontoBuchung::Save(QList<Message> *messages)
{
    // Each check below stops at the first problem, sends the focus to that field and returns
    // false.
    auto incomplete = [messages](const QString &text) {
        if (messages)
            *messages << Message{QStringLiteral("Daten unvollständig"), text, QStringLiteral("I"), QString()};
    };
    if (buchungstext.trimmed().isEmpty()) {
        incomplete(QStringLiteral("Bitte geben Sie einen Buchungstext im Feld \"Vorgang\" ein."));
        focus = Field::Buchungstext;
        return false;
    }
    if (konto < 0) {
        incomplete(QStringLiteral("Bitte wählen Sie ein Konto aus."));
        focus = Field::Konto;
        return false;
    }
    const QDate date = ParseDateInput(datum.trimmed());
    if (!IsDateSet(date)) {
        incomplete(QStringLiteral("Bitte geben Sie ein gültiges Buchungsdatum ein."));
        focus = Field::Datum;
        return false;
    }
    const std::optional<Money> amount = Money::parse(betrag);
    if (!amount || amount->isZero()) {
        incomplete(QStringLiteral("Bitte geben Sie einen Betrag ein."));
        focus = Field::Betrag;
        return false;
    }
    bool isNumber = false;
    // An empty pupil field means no pupil, and so does a number of 0 or less; for example, "0"
    // books without a pupil. Text that is not a number is refused just below.
    int pupil = benutzerNr.trimmed().toInt(&isNumber);
    if (!isNumber || pupil <= 0)
        pupil = -1;
    if (!benutzerNr.trimmed().isEmpty() && !isNumber) {
        incomplete(QStringLiteral("Bitte geben Sie im Feld \"Schüler (SID)\" eine Schülernummer ein."));
        focus = Field::BenutzerNr;
        return false;
    }
    // A missing connection returns false without any message.
    if (!m_db)
        return false;

    TQVAccountBookingInput in;
    in.bookingID = m_buchungID;
    in.konto = konto;
    in.datum = date;
    in.kategorie = kategorie;
    in.belegnummer = belegNr;
    in.buchungstext = buchungstext;
    in.person = person;
    in.betrag = *amount;
    in.art = art;
    in.benutzerID = pupil;
    m_blocked = true; // "Buchen" waits for the next change after a failure
    const TQVAccountBookingResult r = SaveAccountBooking(*m_db, in, m_periodStart);
    switch (r.outcome) {
    case TQVAccountBookingResult::Saved:
        break;
    case TQVAccountBookingResult::NoSuchPupil:
        if (messages)
            *messages << Message{QStringLiteral("Schüler nicht vorhanden"),
                                 QStringLiteral("Schüler SID ") + QString::number(pupil) +
                                     QStringLiteral(" wurde nicht gefunden"),
                                 QStringLiteral("I"), QString()};
        focus = Field::BenutzerNr;
        return false;
    case TQVAccountBookingResult::NotFound:
        if (messages)
            *messages << Message{QStringLiteral("Fehler beim Speichern der Buchung"),
                                 QStringLiteral("Die Buchung Nr. %1 ist nicht mehr vorhanden.").arg(m_buchungID),
                                 QStringLiteral("W"), QString()};
        return false;
    case TQVAccountBookingResult::Failed:
        if (messages)
            *messages << dataError(QStringLiteral("Fehler beim Speichern der Buchung"), *r.error);
        return false;
    }

    // The entries are cleared for the next booking. The pupil stays when the caller fixed one, so
    // a series of bookings for one pupil needs no new lookup.
    buchungstext.clear();
    if (m_benutzerID < 0) {
        benutzerNr.clear();
        person.clear();
        schuelerName.clear();
    }
    betrag = Money().toString();
    kontostandText.clear();
    if (feeCategory)
        focus = pupilFieldsEnabled() ? Field::BenutzerNr : Field::BelegNr;
    else
        focus = Field::BelegNr;
    // Only a successful save updates the remembered account.
    SetLastKonto(konto);
    // Pupils are collected without duplicates across every save made while the dialog is open.
    for (int p : r.pupils) {
        if (!changedPupils.contains(p))
            changedPupils << p;
    }
    // An existing booking is reloaded, so the fields show what was stored. The ID stays the same,
    // so a further Save changes the same row again.
    if (m_buchungID >= 0)
        loadBooking(messages);
    changed = false;
    m_blocked = false;
    dataBaseChanged = true;
    return true;
}
