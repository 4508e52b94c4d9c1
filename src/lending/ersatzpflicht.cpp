/*
 * Implements the replacement-claims window's rules without widgets. Open fills the class and title
 * filter lists, and SetFilter and SelectPupil narrow the view; every path ends in loadClaims,
 * which loads the chosen pupil's claims, sums purchase price and current value, and builds the
 * label texts. Delete, DeleteAll and Pay change the database through ClearClaims or PayClaims.
 * They record the touched copies (and, for Pay, the booked pupils) in changedCopies and
 * changedPupils, then reload the pupils, which moves the selection back to the first pupil.
 * LetterFile picks the parents' letter form, falling back to the standard form.
 */
#include "lending/ersatzpflicht.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbconnection.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// A payment amount as typed: German money; a lone "." that is no thousands separator ("5.50")
// is read as the decimal comma.
std::optional<Money> paymentAmount(const QString &text)
{
    const QString t = text.trimmed();
    if (std::optional<Money> m = Money::parse(t))
        return m;
    // Second try only when the plain parse rejects the text, it has exactly one dot and it has no
    // comma: "5.50" is parsed again as "5,50". Text such as "1.2.3" gives nullopt.
    if (t.count(u'.') == 1 && !t.contains(u',')) {
        QString c = t;
        c.replace(u'.', u',');
        return Money::parse(c);
    }
    return std::nullopt;
}

} // namespace

TQVErsatzpflicht::TQVErsatzpflicht(FbConnection *db, int abschreibungssatz, bool readOnly)
    : m_db(db), m_abschreibungssatz(abschreibungssatz), m_readOnly(readOnly)
{
}

void TQVErsatzpflicht::Open()
{
    // Both lists start with the "all" entry, so index 0 means no filter; without a connection that
    // entry is all they hold.
    klassen = {AlleText()};
    titel = {AlleText()};
    if (m_db) {
        QStringList values;
        FillDistinctValues(*m_db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), values,
                           QStringLiteral("<AB>"), false);
        klassen << values;
        values.clear();
        FillDistinctValues(*m_db, QStringLiteral("Titel"), QStringLiteral("ID"), values,
                           QStringLiteral("<kein Leerstring>"), false);
        titel << values;
    }
    // Reopening resets both filters, so every pupil with claims is listed again.
    fTID = -1;
    aKlasse.clear();
    LoadPupils();
}

void TQVErsatzpflicht::SetFilter(const QString &klasseText, const QString &titelText)
{
    bool ok = false;
    // A title text that is not a number, such as "<alle>", fails toInt and gives -1, meaning no
    // title filter; "123" filters on title 123.
    const int tid = titelText.trimmed().toInt(&ok);
    fTID = ok ? tid : -1;
    aKlasse = klasseText == AlleText() ? QString() : klasseText;
    LoadPupils();
}

void TQVErsatzpflicht::LoadPupils()
{
    // Every reload selects the first pupil (or -1 when none is left), so a filter change, deletion
    // or payment drops the earlier choice.
    pupils = m_db ? LoadClaimPupils(*m_db, aKlasse, fTID) : QList<TQVClaimPupil>();
    currentPupil = pupils.isEmpty() ? -1 : 0;
    loadClaims();
}

void TQVErsatzpflicht::SelectPupil(int row)
{
    // An out-of-range row gives -1, which loadClaims turns into no claims, zero sums and the "no
    // claims" label.
    currentPupil = row >= 0 && row < pupils.size() ? row : -1;
    loadClaims();
}

void TQVErsatzpflicht::loadClaims()
{
    aBenutzerID = currentPupil >= 0 ? pupils.at(currentPupil).id : -1;
    aBenutzerName = currentPupil >= 0 ? pupils.at(currentPupil).text : QString();
    claims = m_db && aBenutzerID >= 0 ? LoadClaims(*m_db, aBenutzerID, fTID, m_abschreibungssatz) : QList<TQVClaim>();
    // The sums are reset before adding, so repeated reloads do not accumulate.
    sumZeitwert = sumKaufpreis = Money();
    for (const TQVClaim &c : std::as_const(claims)) {
        sumZeitwert += c.zeitwert;
        sumKaufpreis += c.kaufpreis;
    }
    lbSUMPreis = QStringLiteral("Summe Kaufpreis: ") + CurrencyToText(sumKaufpreis, true, true) +
                 QStringLiteral("   Zeitwert:  ") + CurrencyToText(sumZeitwert, true, true);
    claimsShown = !claims.isEmpty();
    if (!claimsShown)
        lbName = QStringLiteral("Keine Ersatzansprüche vorhanden");
    else
        lbName = aBenutzerID >= 0 ? aBenutzerName + QStringLiteral("  [SID ") + QString::number(aBenutzerID) + u']'
                                  : QString();
}

// Without a connection or chosen pupil it returns false and leaves the error untouched; a failed
// clear fills the error from the database error.
bool TQVErsatzpflicht::Delete(int copyID, QString *error)
{
    if (!m_db || aBenutzerID < 0)
        return false;
    const TQVClaimResult r = ClearClaims(*m_db, aBenutzerID, {copyID});
    if (!r.done()) {
        if (error)
            *error = FbErrorUserText(*r.error);
        return false;
    }
    changedCopies << copyID;
    LoadPupils();
    return true;
}

bool TQVErsatzpflicht::DeleteAll(QString *error)
{
    if (!m_db || aBenutzerID < 0)
        return false;
    QList<int> all; // every claim of the pupil, whatever the title filter shows
    // The copy IDs of all the pupil's claims (title filter -1) are gathered before the clear, so
    // changedCopies can still name them afterwards.
    for (const TQVClaim &c : LoadClaims(*m_db, aBenutzerID, -1, m_abschreibungssatz))
        all << c.copyID;
    const TQVClaimResult r = ClearClaims(*m_db, aBenutzerID, {});
    if (!r.done()) {
        if (error)
            *error = FbErrorUserText(*r.error);
        return false;
    }
    changedCopies << all;
    LoadPupils();
    return true;
}

TQVErsatzpflicht::Payment TQVErsatzpflicht::PaymentDefaults() const
{
    Payment p;
    p.datum = QDate::currentDate();
    // The suggested amount is the summed current value of the claims currently listed.
    p.betrag = sumZeitwert.toString();
    return p;
}

bool TQVErsatzpflicht::PaymentAmountValid(const QString &betrag)
{
    const std::optional<Money> m = paymentAmount(betrag);
    return m && !m->isZero();
}

bool TQVErsatzpflicht::PaymentBelowValue(const QString &betrag) const
{
    const std::optional<Money> m = paymentAmount(betrag);
    // Zero or unreadable amounts are never "below"; otherwise the amount must be less than the
    // summed current value minus Money::fromRaw(50).
    return m && !m->isZero() && *m < sumZeitwert - Money::fromRaw(50);
}

QString TQVErsatzpflicht::PaymentQuestion(const QString &betrag) const
{
    // An unreadable amount appears as zero in the question.
    const Money m = paymentAmount(betrag).value_or(Money());
    return QStringLiteral("Achtung!\r\r") + QStringLiteral("Der eingegebene Betrag von ") +
           CurrencyToText(m, true, true) + u'\r' +
           QStringLiteral("entspricht nicht dem berechneten Zeitwert der Lernmittel von ") +
           CurrencyToText(sumZeitwert, true, true) + QStringLiteral(".\r\r") +
           QStringLiteral("Möchten Sie die Buchung dennoch vornehmen und den Ersatzanspruch damit löschen?");
}

bool TQVErsatzpflicht::Pay(const Payment &p, const QDate &periodStart, QString *heading, QString *error)
{
    const std::optional<Money> amount = paymentAmount(p.betrag);
    // A missing connection, no chosen pupil, or an unreadable or zero amount returns false with no
    // message.
    if (!m_db || aBenutzerID < 0 || !amount || amount->isZero())
        return false;
    TQVAccountBookingInput in;
    in.konto = p.konto;
    in.datum = p.datum;
    in.kategorie = QStringLiteral("LM-Ersatz");
    in.belegnummer = p.belegNr.trimmed();
    in.buchungstext = p.buchungstext.trimmed();
    in.person = aBenutzerName + QStringLiteral("   SID: ") + QString::number(aBenutzerID);
    in.betrag = *amount;
    in.art = QStringLiteral("E");
    in.benutzerID = aBenutzerID;
    QList<int> copies;
    // Only the listed claims are paid, so with a title filter active, claims on other titles stay
    // open.
    for (const TQVClaim &c : std::as_const(claims))
        copies << c.copyID;
    const TQVClaimResult r = PayClaims(*m_db, in, copies, periodStart);
    if (!r.done()) {
        if (heading)
            *heading = QStringLiteral("Fehler beim Speichern der Buchung");
        if (error)
            *error = r.outcome == TQVClaimResult::NoSuchPupil
                         ? QStringLiteral("Schüler SID %1 wurde nicht gefunden").arg(aBenutzerID)
                         : FbErrorUserText(*r.error);
        return false;
    }
    // Record what changed before the reload replaces the lists.
    changedCopies << copies;
    changedPupils << r.booking.pupils;
    LoadPupils();
    return true;
}

QString TQVErsatzpflicht::LetterFile(const QString &formsFolder, int variant, bool *missingVariant,
                                     QString *missingText)
{
    const QString folder = QDir(formsFolder).filePath(QStringLiteral("Briefe und Drucksachen"));
    const QString standard = LetterBaseName() + QStringLiteral(".tbv");
    // Variant 2 gives "Lernmittel-Ersatz 2.tbv"; 0 or a negative number gives the standard name.
    const QString name =
        variant > 0 ? LetterBaseName() + u' ' + QString::number(variant) + QStringLiteral(".tbv") : standard;
    const QString Q = QStringLiteral("\"");
    if (missingVariant)
        *missingVariant = false;
    if (QFileInfo::exists(QDir(folder).filePath(name)))
        return QDir(folder).filePath(name);
    // Also set when the standard form itself is absent, not only for variants.
    if (missingVariant)
        *missingVariant = true;
    if (missingText) {
        QString variants;
        // Three quoted names, separated by <br>, with a double break after the last.
        for (int i = 1; i <= 3; ++i)
            variants += Q + LetterBaseName() + u' ' + QString::number(i) + QStringLiteral(".tbv") + Q +
                        (i < 3 ? QStringLiteral("<br>") : QStringLiteral("<br><br>"));
        *missingText = QStringLiteral("<B>Das Formular ") + Q + name + Q +
                       QStringLiteral(" ist nicht vorhanden.</B><BR><BR>Neben dem Standardformular ") + Q + standard +
                       Q + QStringLiteral(" können Sie 3 zusätzliche Formulare mit den Dateinamen<br><br>") +
                       variants +
                       QStringLiteral("erstellen und im Formularordner speichern.<br><br>(Schule>Formulare "
                                      "anpassen>Briefe und Drucksachen bearbeiten) ");
    }
    // The standard form's path is returned whether that file exists or not.
    return QDir(folder).filePath(standard);
}
