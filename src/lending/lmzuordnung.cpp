/*
 * Carries out the assignment of packages to pupils and the bulk resets on Benutzer, plus the
 * window logic around them. filterWhere turns a TQVZuordnungFilter into a WHERE clause with named
 * parameters. LMPaketZuordnen sets a package, or a hand-typed fee scaled by each pupil's
 * percentage, on all matching pupils. VorbestellungenAusPaketen inserts pre-orders for the titles
 * of each pupil's package in one transaction. TQVLMZuordnung fills the choice lists in Open, keeps
 * the package label and fee in step with the typed number, checks input and the read-only state,
 * then calls these functions on the work connection and refreshes the pupil data; mChange lets
 * Close show its hint.
 */
#include "lending/lmzuordnung.h"

#include "base/lendingvalues.h"
#include "base/qvtext.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/maintenance.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "lending/deskinput.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

using namespace kx::db;

namespace {

// A pupil whose Klasse has this value is excluded by filterWhere, in addition to those with Status
// 'A'.
const QString kAbgang = QStringLiteral("<AB>");
// The width of Benutzer.Fremdsprachen: a longer text is found in no pupil.
constexpr int kFremdsprachenLength = 20;

// The conditions of a filter, in the order grade, school form, class, group, course, language,
// inclusion; pupils who left are never reached.
QString filterWhere(const TQVZuordnungFilter &f, QVariantMap &params)
{
    // IS DISTINCT FROM treats NULL as differing from the value, so pupils with a NULL Status or
    // Klasse are still reached; a plain "<>" would drop them.
    QStringList where{QStringLiteral("WHERE (Status IS DISTINCT FROM 'A') AND (Klasse IS DISTINCT FROM :KlasseAB)")};
    params.insert(QStringLiteral("KlasseAB"), kAbgang);
    // A grade of 0 adds no condition, so every grade is included.
    if (f.stufe > 0) {
        where << QStringLiteral("AND (Stufe=:Stufe)");
        params.insert(QStringLiteral("Stufe"), f.stufe);
    }
    // An empty value adds no condition. The column name is also the parameter name: Klasse "5a"
    // gives "AND (Klasse=:Klasse)" with Klasse bound to "5a".
    const auto text = [&](const QString &value, const QString &column) {
        if (value.isEmpty())
            return;
        where << QStringLiteral("AND (") + column + QStringLiteral("=:") + column + u')';
        params.insert(column, value);
    };
    text(f.schulform, QStringLiteral("Schulform"));
    text(f.klasse, QStringLiteral("Klasse"));
    text(f.gruppe, QStringLiteral("Lerngruppe"));
    text(f.religion.trimmed(), QStringLiteral("Religionsunterricht"));
    const QString fs = f.fremdsprache.trimmed();
    if (!fs.isEmpty()) {
        where << QStringLiteral("AND (COALESCE(POSITION(CAST(:Fremdsprache AS VARCHAR(%1)) IN Fremdsprachen), 0) > 0)")
                     .arg(kFremdsprachenLength);
        params.insert(QStringLiteral("Fremdsprache"), fs);
    }
    // An unchecked MIK adds nothing; it does not restrict the result to MIK=FALSE.
    if (f.mik)
        where << QStringLiteral("AND (MIK=TRUE)");
    return where.join(u' ');
}

// changed holds the count from the attempt that FbRunWithRetry last ran.
qint64 runBulk(FbConnection &db, const QString &sql, const QVariantMap &params = {})
{
    qint64 changed = 0;
    FbRunWithRetry(db, [&] { changed = db.execute(sql, params); });
    return changed;
}

QString keinPaket(int paket)
{
    return QStringLiteral("Das Lernmittelpaket ") + QString::number(paket) +
           QStringLiteral(" gibt es nicht.<br><br>Bitte ein vorhandenes Lernmittelpaket auswählen.");
}

// count(1, one, many) gives "1 " followed by one; 0 and 2 or more take many.
QString count(qint64 n, const QString &one, const QString &many)
{
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

} // namespace

// Returns the number of pupils changed, 0 when the language text is too long (no statement is run
// then), and -1 when the package does not exist at the time of the update.
qint64 LMPaketZuordnen(FbConnection &db, const TQVZuordnungFilter &filter, int paket, Money betrag)
{
    if (filter.fremdsprache.trimmed().size() > kFremdsprachenLength)
        return 0;
    QVariantMap params;
    const QString where = filterWhere(filter, params);
    QString set;
    if (paket > 0) {
        // the fee follows from the package; an own fee of earlier would only linger
        set = QStringLiteral("SET Lernmittelpaket=:Paket, LMA_Entgelt=NULL");
    } else {
        // the amount in cents times a whole percentage is exact at four decimals
        set = QStringLiteral("SET Lernmittelpaket=:Paket,"
                             " LMA_Entgelt=CAST(:Betrag AS NUMERIC(18,2))*LMA_Zahlbetrag*0.01");
        // Rounded half away from zero: 12,345 becomes 12,35. A pupil with LMA_Zahlbetrag 50 then
        // gets 12,35 × 50 × 0.01 = 6,175.
        params.insert(QStringLiteral("Betrag"), QVariant::fromValue(betrag.rounded(2, RoundingMode::HalfAwayFromZero)));
    }
    // A negative number is stored as 0, which stands for no package.
    params.insert(QStringLiteral("Paket"), std::max(paket, 0));
    const QString sql = QStringLiteral("UPDATE Benutzer ") + set + u' ' + where;
    qint64 changed = 0;
    // The existence check sits inside the retried unit, so each attempt checks again before it
    // updates.
    FbRunWithRetry(db, [&] {
        // the package is there when its pupils get it (another desk may just have deleted it)
        if (paket > 0 && db.selectValue(QStringLiteral("SELECT COUNT(*) FROM LMP WHERE NR=:NR"),
                                        {{QStringLiteral("NR"), paket}})
                                 .toInt() == 0) {
            changed = -1;
            return;
        }
        changed = db.execute(sql, params);
    });
    return changed;
}

// There is no WHERE clause, so every row of Benutzer is cleared and counted, including pupils who
// left.
qint64 LMPaketZuordnungenLoeschen(FbConnection &db)
{
    return runBulk(db, QStringLiteral("UPDATE Benutzer SET Lernmittelpaket=NULL, LMA_Entgelt=NULL"));
}

// Resets Kontostand to 0 and clears LMA_Entgelt on every row of Benutzer.
qint64 SchuelerKontostaendeNullSetzen(FbConnection &db)
{
    return runBulk(db, QStringLiteral("UPDATE Benutzer SET Kontostand=0, LMA_Entgelt=NULL"));
}

TQVVorbestellungenErzeugt VorbestellungenAusPaketen(FbConnection &db, int schuljahr, const QDate &datum,
                                                    const std::function<bool(int, int, int)> &progress)
{
    TQVVorbestellungenErzeugt r;
    // Everything is read first, then inserted. A return or throw before commit leaves the
    // transaction uncommitted.
    FbTransaction tx(db);

    // the lent titles of every package, in the order of its list
    QSet<int> leihtitel;
    {
        // Only titles with Beschaffungsart 'A' can become pre-orders.
        FbQuery q(db, QStringLiteral("SELECT ID FROM Titel WHERE Beschaffungsart=:BArt"));
        q.setParam(QStringLiteral("BArt"), QStringLiteral("A"));
        q.open();
        for (; !q.eof(); q.next())
            leihtitel.insert(q.field(0).asInt());
    }
    QHash<int, QList<int>> paketTitel;
    {
        FbQuery q(db, QStringLiteral("SELECT NR, TIDS FROM LMP"));
        q.open();
        for (; !q.eof(); q.next()) {
            QList<int> ids;
            // The package's list order is kept and titles that are not lent are dropped: a TIDS
            // list of 4, 7, 9 with only 7 lent gives [7].
            for (int tid : PlainTIDs(q.field(1).asString())) {
                if (leihtitel.contains(tid))
                    ids << tid;
            }
            paketTitel.insert(q.field(0).asInt(), ids);
        }
    }
    // what is pre-ordered for the year already
    QSet<QPair<int, int>> vorhanden;
    {
        // Pairs already pre-ordered for the year are skipped, so a second run creates no
        // duplicates.
        FbQuery q(db, QStringLiteral("SELECT PID, TID FROM Vorbestellungen WHERE Schuljahr=:SJ"));
        q.setParam(QStringLiteral("SJ"), schuljahr);
        q.open();
        for (; !q.eof(); q.next())
            vorhanden.insert({q.field(0).asInt(), q.field(1).asInt()});
    }
    QList<QPair<int, int>> schueler; // ID, package
    {
        // Only pupils with a positive ID and a positive package are read, in ID order; progress
        // follows that order.
        FbQuery q(db, QStringLiteral("SELECT ID, Lernmittelpaket FROM Benutzer WHERE Lernmittelpaket>0 AND ID>0"
                                     " ORDER BY ID"));
        q.open();
        for (; !q.eof(); q.next())
            schueler.append({q.field(0).asInt(), q.field(1).asInt()});
    }

    FbQuery ins(db, QStringLiteral("INSERT INTO Vorbestellungen (Schuljahr, PID, TID, Art, Datum)"
                                   " VALUES (:SJ, :PID, :TID, :Art, :Datum)"));
    for (int i = 0; i < schueler.size(); ++i) {
        const int pid = schueler.at(i).first;
        // progress receives the index, the total and the pupil ID. If it returns false, the counts
        // are zeroed, because nothing is committed.
        if (progress && !progress(i, int(schueler.size()), pid)) {
            r.cancelled = true;
            r.created = 0;
            r.failed = 0;
            return r; // rolled back
        }
        // A pupil is counted even when the package has no lent titles or does not exist; value()
        // then gives an empty list.
        ++r.pupils;
        for (int tid : paketTitel.value(schueler.at(i).second)) {
            if (vorhanden.contains({pid, tid}))
                continue;
            try {
                ins.setParam(QStringLiteral("SJ"), schuljahr);
                ins.setParam(QStringLiteral("PID"), pid);
                ins.setParam(QStringLiteral("TID"), tid);
                ins.setParam(QStringLiteral("Art"), 1);
                ins.setParam(QStringLiteral("Datum"), datum);
                ins.exec();
                // The new pair is remembered, so a title listed twice in one package is inserted
                // only once.
                vorhanden.insert({pid, tid});
                ++r.created;
            } catch (const FbError &e) {
                // A connection error aborts the whole run without commit. Any other error costs
                // only this row and the loop goes on.
                if (e.isConnectionError())
                    throw;
                ++r.failed; // this row only; the others stay
            }
        }
    }
    tx.commit();
    return r;
}

// ---------------------------------------------------------------------------------------------

QString TQVLMZuordnung::Alle()
{
    return QStringLiteral("<Alle>");
}

void TQVLMZuordnung::Open()
{
    // Each list starts with "<Alle>" at index 0, which Filter turns into "no condition".
    schulformen = stufen = klassen = gruppen = relikurse = QStringList{Alle()};
    mChange = false;
    // Without a data module or connection, the lists hold only "<Alle>" and the package label is
    // not refreshed.
    if (!dmData || !WorkConnectionOrNull())
        return;
    try {
        schulformen << dmData->SetBenutzerSchulformen();
        stufen << dmData->SetBenutzerStufen();
        klassen << dmData->SetKlassen();
        gruppen << dmData->SetBenutzerGruppen();
        relikurse << dmData->SetBenutzerRelikurse();
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Auswahllisten konnten nicht gelesen werden."));
    }
    PaketChanged(eLMPaket);
}

void TQVLMZuordnung::PaketChanged(const QString &text)
{
    eLMPaket = text;
    const int nr = PaketNr(text);
    // The fee field is shown for number 0, an empty text or a non-numeric text, since PaketNr
    // gives 0 for the last two. The labels are cleared first, so a missing package shows them
    // blank.
    eEntgeltbetragVisible = nr <= 0;
    lbBetrag.clear();
    lbLMPaketKurzbezeichnung.clear();
    if (nr <= 0 || !WorkConnectionOrNull())
        return;
    try {
        TQVLMPakete pakete;
        lbBetrag = CurrencyToText(pakete.GetLMPaketEntgelt(nr, 100), true, true);
        lbLMPaketKurzbezeichnung = pakete.GetKurzbezeichnung(nr);
    } catch (const FbError &) {
        // shown empty; the assignment itself reports what fails
    }
}

// Only a '.' is replaced: "12.50" becomes "12,50".
QString TQVLMZuordnung::EntgeltbetragText(const QString &typed)
{
    QString text = typed;
    return text.replace(u'.', u',');
}

// "12.345" becomes "12,345" and then 12,35. A text that cannot be parsed gives a default Money.
Money TQVLMZuordnung::Betrag(const QString &text)
{
    const std::optional<Money> m = Money::parse(EntgeltbetragText(text.trimmed()));
    return m ? m->rounded(2, RoundingMode::HalfAwayFromZero) : Money();
}

// " 7 " gives 7; "abc" gives 0.
int TQVLMZuordnung::PaketNr(const QString &text)
{
    bool ok = false;
    const int nr = text.trimmed().toInt(&ok);
    return ok ? nr : 0;
}

// Index 0 ("<Alle>") or an index out of range gives an empty value and so no condition. A grade
// that is not numeric, or is 0 or less, becomes 0.
TQVZuordnungFilter TQVLMZuordnung::Filter(int schulform, int stufe, int klasse, int gruppe, int religion,
                                          const QString &fremdsprache, bool mik) const
{
    const auto pick = [](const QStringList &list, int index) {
        return index > 0 && index < list.size() ? list.at(index) : QString();
    };
    TQVZuordnungFilter f;
    f.schulform = pick(schulformen, schulform);
    bool ok = false;
    const int s = pick(stufen, stufe).toInt(&ok);
    f.stufe = ok && s > 0 ? s : 0;
    f.klasse = pick(klassen, klasse);
    f.gruppe = pick(gruppen, gruppe);
    f.religion = pick(relikurse, religion).trimmed();
    f.fremdsprache = fremdsprache.trimmed();
    f.mik = mik;
    return f;
}

// An empty DeskReadOnlyText means writing is allowed. Otherwise the reason is shown and true is
// returned.
bool TQVLMZuordnung::refuseReadOnly(const QString &heading)
{
    const QString text = DeskReadOnlyText();
    if (text.isEmpty())
        return false;
    Prompts().Message(heading, text, QStringLiteral("W"), QStringLiteral("error"));
    return true;
}

// All pupils are refreshed, because a bulk update may change any of them.
void TQVLMZuordnung::refreshPupils()
{
    if (!dmData)
        return;
    TQVChangedRows rows;
    rows.allPupils = true;
    dmData->RefreshChangedRows(rows);
}

// The checks run in this order: read-only, syntax of the package number, existence of the package,
// sign of the amount, then the question and the update.
bool TQVLMZuordnung::Ausfuehren(const TQVZuordnungFilter &filter, const QString &paketText,
                                const QString &betragText)
{
    const QString heading = QStringLiteral("Lernmittelzuordnung");
    if (refuseReadOnly(heading))
        return false;
    bool ok = false;
    // Empty text gives package 0 (a hand-typed fee). "abc" fails toInt and "-2" is negative; both
    // get the message below.
    const int paket = paketText.trimmed().isEmpty() ? 0 : paketText.trimmed().toInt(&ok);
    if (!paketText.trimmed().isEmpty() && (!ok || paket < 0)) {
        Prompts().Message(heading,
                          QStringLiteral("<b>") + paketText.toHtmlEscaped() +
                              QStringLiteral("</b> ist keine gültige Paket-Nr.<br><br>"
                                             "0 = kein LM-Paket (Entgeltbetrag von Hand eingeben)"),
                          QStringLiteral("W"), QStringLiteral("error"));
        return false;
    }
    const Money betrag = Betrag(betragText);
    try {
        // The package is checked before the question. LMPaketZuordnen checks it again at the
        // moment of the update.
        if (paket > 0 && WorkConnection()
                                 .selectValue(QStringLiteral("SELECT COUNT(*) FROM LMP WHERE NR=:NR"),
                                              {{QStringLiteral("NR"), paket}})
                                 .toInt() == 0) {
            Prompts().Message(heading, keinPaket(paket), QStringLiteral("W"), QStringLiteral("error"));
            return false;
        }
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Lernmittelpakete konnten nicht gelesen werden."));
        return false;
    }
    // A negative amount is refused even when a package is chosen and the amount would not be used.
    if (betrag.isNegative()) {
        Prompts().Message(heading, QStringLiteral("Der Entgeltbetrag darf nicht negativ sein."), QStringLiteral("W"),
                          QStringLiteral("error"));
        return false;
    }
    if (Prompts().Choice(heading, QString(), QStringLiteral("LM-Zuordnung ausführen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    try {
        TQVBusy busy;
        lastChanged = LMPaketZuordnen(WorkConnection(), filter, paket, betrag);
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Die Lernmittelzuordnung wurde nicht durchgeführt; die Schülerdaten sind "
                                        "unverändert."));
        return false;
    }
    // -1 means the package disappeared between the check and the update; it is reported like a
    // missing package.
    if (lastChanged < 0) {
        lastChanged = 0;
        Prompts().Message(heading, keinPaket(paket), QStringLiteral("W"), QStringLiteral("error"));
        return false;
    }
    refreshPupils();
    mChange = true;
    Prompts().Sound(QStringLiteral("signal"));
    Prompts().Box(QStringLiteral("Zuordnung der Lernmittelpakete wurde durchgeführt.\n\n") +
                  count(lastChanged, QStringLiteral("Schüler wurde geändert."), QStringLiteral("Schüler wurden geändert.")));
    return true;
}

// Shared by the two resets. done receives the count, so 1 gives "1 Schüler" and 5 gives "5
// Schülern". Unlike Ausfuehren, it does not set mChange.
bool TQVLMZuordnung::resetAll(const QString &heading, const QString &question, const QString &action,
                              const std::function<qint64(FbConnection &)> &change, const QString &failure,
                              const QString &done)
{
    if (refuseReadOnly(heading))
        return false;
    if (Prompts().Choice(heading, question, action, QStringLiteral("Abbrechen")) != 1)
        return false;
    try {
        TQVBusy busy;
        lastChanged = change(WorkConnection());
    } catch (const FbError &e) {
        Prompts().Message(failure, DataErrorContent(e), QStringLiteral("W"), QStringLiteral("error"));
        return false;
    }
    refreshPupils();
    Prompts().Message(QStringLiteral("Datenänderung ausgeführt"),
                      done.arg(count(lastChanged, QStringLiteral("Schüler"), QStringLiteral("Schülern"))),
                      QStringLiteral("I"), QStringLiteral("signal"));
    return true;
}

bool TQVLMZuordnung::ZuordnungenLoeschen()
{
    return resetAll(QStringLiteral("Lernmittelzuordnung löschen"),
                    QStringLiteral("<B>Bei allen Schülern wird die Zuordnung der Lernmittelpakete gelöscht "
                                   "(Datenfeld \"LM-Paket\" bei den Schülerdaten)"),
                    QStringLiteral("LM-Zuordnung löschen"), LMPaketZuordnungenLoeschen,
                    QStringLiteral("Fehler beim Löschen der Lernmittelzuordnungen"),
                    QStringLiteral("Die Zuordnung der Lernmittelpakete wurde bei %1 gelöscht."));
}

bool TQVLMZuordnung::KontostaendeNull()
{
    return resetAll(QStringLiteral("Schülerkontostände löschen"),
                    QStringLiteral("<B>Bei allen Schülern wird der Kontostand auf Null gesetzt."),
                    QStringLiteral("Kontostände löschen"), SchuelerKontostaendeNullSetzen,
                    QStringLiteral("Fehler beim Zurücksetzen der Schülerkontostände"),
                    QStringLiteral("Der Kontostand wurde bei %1 auf 0 gesetzt."));
}

// sj is empty when there are no LendingParams. VorbestellungJahr turns it into the year passed to
// VorbestellungenAusPaketen.
bool TQVLMZuordnung::VorbestellungenErzeugen()
{
    const QString heading = QStringLiteral("Automatisch Vorbestellungen erzeugen");
    if (refuseReadOnly(heading))
        return false;
    const QString sj = LendingParams ? LendingParams->LMASchuljahr : QString();
    if (Prompts().Choice(heading,
                         QStringLiteral("<B>Möchten Sie für alle Schüler, denen ein Lernmittelpaket zugeordnet ist, "
                                        "automatisch Vorbestellungen für die Ausleihe ") +
                             sj.toHtmlEscaped() + QStringLiteral(" erzeugen?</b><br><br>") +
                             QStringLiteral(" Die Vorbestellungen enthalten alle Lernmittel-Titel des zugeordneten "
                                            "Pakets.<br><br>") +
                             QStringLiteral("Unter \"Ausleihe>Vorbestellungen\" können Sie einzelne Vorbestellungen "
                                            "eintragen oder ändern."),
                         QStringLiteral("Vorbestellungen erzeugen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    // Reset first, so a thrown error leaves zero counts behind.
    lastVorbestellungen = TQVVorbestellungenErzeugt();
    try {
        TQVWaitWindow wait(QStringLiteral("Vorbestellung erzeugen"), true);
        lastVorbestellungen = VorbestellungenAusPaketen(
            WorkConnection(), VorbestellungJahr(sj), QDate::currentDate(), [](int done, int total, int pid) {
                Prompts().WaitText(QStringLiteral("Vorbestellung erzeugen SID ") + QString::number(pid));
                Prompts().WaitProgress(done, total);
                return !Prompts().WaitCancelled();
            });
    } catch (const FbError &e) {
        Prompts().Message(QStringLiteral("Fehler beim Erstellen der Vorbestellungen"), DataErrorContent(e),
                          QStringLiteral("W"), QStringLiteral("error"));
        return false;
    }
    const TQVVorbestellungenErzeugt &r = lastVorbestellungen;
    // After a cancel nothing has been committed, so the message says no pre-orders were created.
    if (r.cancelled) {
        Prompts().Message(heading, QStringLiteral("Abgebrochen: Es wurden keine Vorbestellungen erzeugt."),
                          QStringLiteral("I"), QString());
        return false;
    }
    QString text = count(r.created, QStringLiteral("Vorbestellung"), QStringLiteral("Vorbestellungen")) +
                   QStringLiteral(" für ") + count(r.pupils, QStringLiteral("Schüler"), QStringLiteral("Schüler")) +
                   QStringLiteral(" mit Lernmittelpaket erzeugt.");
    // Rows that failed are added to the message, and the message type becomes "W".
    if (r.failed > 0)
        text += QStringLiteral("<br><br>") +
                count(r.failed, QStringLiteral("Vorbestellung konnte"), QStringLiteral("Vorbestellungen konnten")) +
                QStringLiteral(" nicht gespeichert werden.");
    Prompts().Message(QStringLiteral("Vorbestellungen erzeugt"), text, r.failed > 0 ? QStringLiteral("W") : QStringLiteral("I"),
                      QStringLiteral("signal"));
    return true;
}

void TQVLMZuordnung::Close()
{
    // The hint appears only after a successful Ausfuehren; the resets and pre-orders do not set
    // mChange.
    if (!mChange)
        return;
    Prompts().Message(QStringLiteral("Hinweis zum Lernmittelkonto"),
                      QStringLiteral("Bei nachträglicher Änderung von Lernmittelpaketen oder Entgeltbeträgen müssen die "
                                     "aktuellen Kontostände der Schüler überprüft und evtl. die Markierung \"Bezahlt\" "
                                     "geändert werden.<br><br>Rufen Sie dazu die Funktion \"Schüler>Alle Schülerkontostände "
                                     "neu berechnen\" auf"),
                      QStringLiteral("I"), QString());
}
