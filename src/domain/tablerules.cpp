/*
 * Holds the rules run around editing titles, copies, pupils, publishers and suppliers, and hooks
 * them to the program's FbTables. The functions in namespace tablerules take a row as a
 * QVariantMap and return only the fields a rule changed; they also build the German prompt and
 * error texts. The wiring reads the needed fields with readRow, hands them to a rule and writes
 * the result back with applyChanges, which skips values that are already equal. InstallTableRules
 * sets the table callbacks. The copy table's after-delete and after-post callbacks leave title ids
 * in shared state, and the rowRemoved and stateChanged handlers use those ids once the change is
 * committed.
 */
#include "domain/tablerules.h"

#include "domain/prompts.h"

#include "base/paidmark.h"
#include "base/qvdate.h"
#include "base/version.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"

#include <memory>
#include <utility>

using kx::db::FbColumn;
using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbRecordView;
using kx::db::FbTable;
using kx::db::FbType;
using kx::db::FbValue;

namespace tablerules {

namespace {

// Double quote put around field and area names in the message texts.
const QString Q = QStringLiteral("\"");

// A working copy of a row that remembers what a rule set.
class RowChanges
{
public:
    // m_row starts as the values read and takes each set, so a later step of the same rule sees an
    // earlier one. m_changes holds only what was set, and that is what the rule functions return.
    explicit RowChanges(const QVariantMap &row) : m_row(row) {}

    // A name not in the row gives an invalid QVariant wrapped in FbValue.
    FbValue get(const QString &name) const { return FbValue(m_row.value(name)); }
    bool isNull(const QString &name) const { return get(name).isNull(); }
    void set(const QString &name, const QVariant &value)
    {
        m_row.insert(name, value);
        m_changes.insert(name, value);
    }
    // Records a NULL only when the field holds a value, so clearing an empty field adds nothing to
    // the changes.
    void clear(const QString &name)
    {
        if (!isNull(name))
            set(name, QVariant());
    }
    const QVariantMap &row() const { return m_row; }
    const QVariantMap &changes() const { return m_changes; }

private:
    QVariantMap m_row;
    QVariantMap m_changes;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Titles

QVariantMap TitelNewRecordValues(const QDate &today)
{
    // Defaults of a new title. applyChanges later writes only those fields the table has.
    return {
        {QStringLiteral("Medienart"), QStringLiteral("Buch")},
        {QStringLiteral("Beschaffungsart"), QStringLiteral("K")},
        {QStringLiteral("Wahltitel"), false},
        {QStringLiteral("ANZ_Bestand"), 0},
        {QStringLiteral("ANZ_Ausleihe"), 0},
        {QStringLiteral("ANZ_Bestellungen"), 0},
        {QStringLiteral("Einfuehrungsdatum"), today},
    };
}

QVariantMap TitelBeforePostChanges(const QVariantMap &row)
{
    RowChanges r(row);
    const QString fee = QStringLiteral("Verleihpreis");
    // The lending fee is kept only for Beschaffungsart "A". Any other kind drops it.
    if (r.get(QStringLiteral("Beschaffungsart")).asString() != QLatin1String("A"))
        r.clear(fee);
    // A fee under 50 cents is dropped too. For example, 0.49 is cleared and 0.50 stays.
    if (r.get(fee).asMoney() < Money::fromCents(50))
        r.clear(fee);
    // Jahrgang_Von and Leihdauer below 1 become NULL. A value that is already NULL is left as it
    // is.
    for (const char *name : {"Jahrgang_Von", "Leihdauer"}) {
        const QString field = QLatin1String(name);
        if (!r.isNull(field) && r.get(field).asInt() < 1)
            r.clear(field);
    }
    // An order count of exactly 0 is stored as NULL.
    if (!r.isNull(QStringLiteral("ANZ_Bestellungen")) &&
        r.get(QStringLiteral("ANZ_Bestellungen")).asInt() == 0)
        r.clear(QStringLiteral("ANZ_Bestellungen"));
    // Jahrgang_Bis is set on every save from the cleaned values: Von 5 and Leihdauer 2 give 6.
    // applyChanges skips it when it is unchanged.
    r.set(QStringLiteral("Jahrgang_Bis"),
          r.get(QStringLiteral("Jahrgang_Von")).asInt() + r.get(QStringLiteral("Leihdauer")).asInt() - 1);
    // Turns Wahltitel into a real bool, so that applyChanges compares it as a truth value.
    r.set(QStringLiteral("Wahltitel"), r.get(QStringLiteral("Wahltitel")).asBool());
    return r.changes();
}

// For example, 5 and 6 give "5-6", while 5 and 5 or 5 and 0 give "5". A Von of 0 gives an empty
// text whatever Bis is.
QString TitelJahrgangText(const QVariant &jahrgangVon, const QVariant &jahrgangBis)
{
    const int von = FbValue(jahrgangVon).asInt();
    const int bis = FbValue(jahrgangBis).asInt();
    if (von == 0)
        return QString();
    if (bis != 0 && von < bis)
        return QString::number(von) + u'-' + QString::number(bis);
    return QString::number(von);
}

// ---------------------------------------------------------------------------------------------
// Copies

QVariantMap BestandNewRecordValues(const QDate &today)
{
    // A new copy is received today, has never been lent, and has status "V", the same status
    // BestandBeforePostChanges falls back to.
    return {
        {QStringLiteral("Zugangsdatum"), today},
        {QStringLiteral("ANZ_Ausleihen"), 0},
        {QStringLiteral("Status"), QStringLiteral("V")},
    };
}

QVariantMap BestandBeforePostChanges(const QVariantMap &row, const QDate &today)
{
    RowChanges r(row);
    // An edition below 1 becomes NULL.
    if (!r.isNull(QStringLiteral("Auflage")) && r.get(QStringLiteral("Auflage")).asInt() < 1)
        r.clear(QStringLiteral("Auflage"));
    const QString status = QStringLiteral("Status");
    const QString abgang = QStringLiteral("Abgangsdatum");
    // A copy marked "L" without a BenutzerID of at least 1 goes back to "V". The checks below then
    // see "V".
    if (r.get(status).asString() == QLatin1String("L") && r.get(QStringLiteral("BenutzerID")).asInt() < 1)
        r.set(status, QStringLiteral("V"));
    // Status "A" without a set Abgangsdatum takes today's date.
    if (r.get(status).asString() == QLatin1String("A") && !IsDateSet(r.get(abgang).asDate()))
        r.set(abgang, today);
    // Status "V" clears Abgangsdatum. This check comes last because the "L" check may just have
    // set "V".
    if (r.get(status).asString() == QLatin1String("V"))
        r.clear(abgang);
    return r.changes();
}

// ---------------------------------------------------------------------------------------------
// Pupils

QVariantMap BenutzerNewRecordValues(const QDate &today, bool hasMAB)
{
    // Defaults of a new pupil. LMA_Entgelt and Kontostand start as a default-built Money.
    QVariantMap v{
        {QStringLiteral("Geschlecht"), QStringLiteral("M")},
        {QStringLiteral("MIK"), false},
        {QStringLiteral("NV"), false},
        {QStringLiteral("Mahnung"), false},
        {QStringLiteral("LMA_Zahlbetrag"), 100},
        {QStringLiteral("LMA_Anmeldung"), false},
        {QStringLiteral("LMA_Bezahlt"), false},
        {QStringLiteral("Zugangdatum"), today},
        {QStringLiteral("Lernmittelpaket"), 0},
        {QStringLiteral("LMA_Entgelt"), QVariant::fromValue(Money())},
        {QStringLiteral("Kontostand"), QVariant::fromValue(Money())},
        {QStringLiteral("Bankeinzug"), false},
    };
    // MAB is added only when the table has that column.
    if (hasMAB)
        v.insert(QStringLiteral("MAB"), false);
    return v;
}

Money BenutzerEntgelt(const QVariantMap &row, const BenutzerPostOptions &options)
{
    // With a Lernmittelpaket, the fee is the package's fee for the pupil's Zahlbetrag, taken from
    // options.paketEntgelt (a default Money when that callback is not set). Without a package, the
    // pupil's own LMA_Entgelt counts.
    const int paket = FbValue(row.value(QStringLiteral("Lernmittelpaket"))).asInt();
    if (paket != 0) {
        const int zahlbetrag = FbValue(row.value(QStringLiteral("LMA_Zahlbetrag"))).asInt();
        return options.paketEntgelt ? options.paketEntgelt(paket, zahlbetrag) : Money();
    }
    return FbValue(row.value(QStringLiteral("LMA_Entgelt"))).asMoney();
}

QVariantMap BenutzerBeforePostChanges(const QVariantMap &row, const BenutzerPostOptions &options)
{
    RowChanges r(row);
    // A package replaces the pupil's own fee, so LMA_Entgelt is cleared.
    if (r.get(QStringLiteral("Lernmittelpaket")).asInt() > 0)
        r.clear(QStringLiteral("LMA_Entgelt"));
    if (options.kontoCheck) {
        // the fee of the values being saved, not of the stored row
        const Money fee = BenutzerEntgelt(r.row(), options);
        // LMA_Bezahlt is worked out by PupilPaidMark from the fee, account balance, Zahlbetrag and
        // registration. This happens before the leaver check, which may then set it to false.
        r.set(QStringLiteral("LMA_Bezahlt"), PupilPaidMark(fee, r.get(QStringLiteral("Kontostand")).asMoney(),
                                                           r.get(QStringLiteral("LMA_Zahlbetrag")).asInt(),
                                                           r.get(QStringLiteral("LMA_Anmeldung")).asBool()));
    }
    const QString klasse = QStringLiteral("Klasse");
    // Any letter case of "ab" is turned into the marker "<AB>".
    if (r.get(klasse).asString().toUpper() == QLatin1String("AB"))
        r.set(klasse, QStringLiteral("<AB>"));
    // a pupil without a class has not left
    if (!r.isNull(klasse) && r.get(klasse).asString() == QLatin1String("<AB>")) {
        // A leaver gets status "A" and loses level, registration, paid mark, package and direct
        // debit.
        r.set(QStringLiteral("Status"), QStringLiteral("A"));
        r.clear(QStringLiteral("Stufe"));
        r.set(QStringLiteral("LMA_Anmeldung"), false);
        r.set(QStringLiteral("LMA_Bezahlt"), false);
        r.clear(QStringLiteral("Lernmittelpaket"));
        r.set(QStringLiteral("Bankeinzug"), false);
    } else if (options.hasMAB) {
        // When the MAB column exists, every save of a pupil who is not a leaver resets MAB to
        // false.
        r.set(QStringLiteral("MAB"), false);
    }
    // Spaces are removed from the account number and bank code, and a text of spaces only becomes
    // NULL. Texts without spaces are left out of the changes.
    for (const char *name : {"Kontonummer", "BLZ"}) {
        const QString field = QLatin1String(name);
        QString text = r.get(field).asString();
        if (text.contains(u' ')) {
            text.remove(u' ');
            r.set(field, text.isEmpty() ? QVariant() : QVariant(text));
        }
    }
    return r.changes();
}

// ---------------------------------------------------------------------------------------------
// Texts

QString ReadOnlyText()
{
    return QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
}

QString TitelDeleteRefusedHeading()
{
    return QStringLiteral("Fehler Titel löschen");
}

QString TitelDeleteRefusedText(int tid, int count)
{
    return QStringLiteral("<b>Der Lernmitteltitel TID <b>") + QString::number(tid) +
           QStringLiteral("</b> kann nicht gelöscht werden,") + QStringLiteral(" da noch ") +
           QString::number(count) +
           QStringLiteral(" Ausleihen oder Ersatzansprüche vorhanden sind, die vorher bearbeitet werden "
                          "müssen.<br><br></b>") +
           QStringLiteral("Im Bereich ") + Q + QStringLiteral("Lernmittel>Daten>Exemplare") + Q +
           QStringLiteral(" können Sie die betreffenden Exemplare auflisten und alle in einem Vorgang "
                          "zurücknehmen.");
}

QString TitelDeleteQuestionHeading()
{
    return QStringLiteral("Titel wirklich löschen?");
}

QString TitelDeleteQuestionText(int tid)
{
    return QStringLiteral("<B>Der Lernmitteltitel ") + QString::number(tid) +
           QStringLiteral(" und alle zugehörigen Exemplare werden vollständig aus der Datenbank "
                          "gelöscht.<br><br></B>") +
           QStringLiteral("(Dieser Vorgang kann nicht rückgängig gemacht werden.)");
}

QString TitelDeleteAction()
{
    return QStringLiteral("Titel löschen");
}

QString NotDeleteCaption()
{
    return QStringLiteral("Nicht löschen");
}

QString BestandDeleteBoxTitle()
{
    return QStringLiteral("Kornalis");
}

QString BestandDeleteQuestionText(int id)
{
    return QStringLiteral("Möchten das Lernmittel-Exemplar ") + Q + QString::number(id) + Q +
           QStringLiteral(" wirklich aus der Datenbank löschen?") + QStringLiteral("\n\n") +
           QStringLiteral("(Klicken Sie auf NEIN, wenn Sie abbrechen möchten)");
}

QString BenutzerDeleteRefusedHeading()
{
    return QStringLiteral("Schüler löschen");
}

QString BenutzerDeleteRefusedText(int id, int count)
{
    return QStringLiteral("Schüler ") + QString::number(id) + QStringLiteral(" kann nicht gelöscht werden,") +
           QStringLiteral(" da noch ") + QString::number(count) +
           QStringLiteral(" Ausleihen oder Ersatzansprüche vorhanden sind, die vorher bearbeitet werden "
                          "müssen.<br><br>") +
           QStringLiteral("Im Bereich ") + Q + QStringLiteral("Schüler>Daten>Ausleihen") + Q +
           QStringLiteral(" können Sie die betreffenden Lernmittelexemplare auflisten und alle in einem "
                          "Vorgang zurücknehmen.<br><br>");
}

QString BenutzerDeleteQuestionHeading()
{
    return QStringLiteral("Schüler wirklich löschen?");
}

QString BenutzerDeleteQuestionText(int id)
{
    return QStringLiteral("Der Schüler ") + QString::number(id) +
           QStringLiteral("wird vollständig aus der Datenbank gelöscht.<br><br>") +
           QStringLiteral("Ausgeliehene Exemplare müssen vor dem Löschen zurückgenommen werden.<br><br>") +
           QStringLiteral("(Dieser Vorgang kann nicht rückgängig gemacht werden.)");
}

QString BenutzerDeleteAction()
{
    return QStringLiteral("Schüler löschen");
}

QString BenutzerDuplicateText(const QString &name, const QString &vorname, const QDate &geburtsdatum)
{
    return name + QStringLiteral(", ") + vorname + QStringLiteral(" geb. ") +
           DateToText(geburtsdatum, QStringLiteral("dd.mm.yyyy")) +
           QStringLiteral(" ist in der Datenbank bereits vorhanden.");
}

QString LieferantIDMissingText()
{
    return QStringLiteral("Feld ") + Q + QStringLiteral("Kurzbezeichnung muss eingetragen werden.");
}

// ---------------------------------------------------------------------------------------------
// Engine errors

TableErrorCase ClassifyTableError(const FbError &error)
{
    // Both a held record lock and a lock wait that ran out become RecordLocked, so both offer a
    // retry. Every other engine kind becomes Other.
    switch (error.kind()) {
    case FbErrorKind::DuplicateKey:
        return TableErrorCase::DuplicateKey;
    case FbErrorKind::RecordLocked:
    case FbErrorKind::LockTimeout:
        return TableErrorCase::RecordLocked;
    case FbErrorKind::ObjectInUse:
        return TableErrorCase::TableLocked;
    case FbErrorKind::RecordChanged:
        return TableErrorCase::RecordChanged;
    default:
        return TableErrorCase::Other;
    }
}

QString DuplicateKeyText()
{
    return QStringLiteral("Datenbankfehler: Doppelter Eintrag in Feld ") + Q + QStringLiteral("ID") + Q +
           QStringLiteral("\n\n") +
           QStringLiteral("Ein Datensatz mit diesem Eintrag ist bereits vorhanden.") + QStringLiteral("\n") +
           QStringLiteral("Bitte ändern Sie die Daten und speichern Sie erneut.");
}

QString RecordLockedQuestion()
{
    return QStringLiteral("Datenbankfehler:") + QStringLiteral("\n") +
           QStringLiteral("Der Datensatz ist zur Zeit gesperrt. Möchten Sie es erneut versuchen.");
}

QString TableLockedQuestion()
{
    return QStringLiteral("Datenbankfehler:") + QStringLiteral("\n") +
           QStringLiteral("Die Tabelle ist zur Zeit gesperrt. Möchten Sie es erneut versuchen.");
}

QString RecordChangedText()
{
    return QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert. Die Daten werden jetzt "
                          "aktualisiert.");
}

} // namespace tablerules

// ---------------------------------------------------------------------------------------------
// Wiring

namespace {

using namespace tablerules;

// The boxes show plain text: names and engine messages may hold "<".
void plainMessage(const QString &text)
{
    Prompts().Box(text);
}

bool databaseReadOnly()
{
    // Without a program environment, the database counts as writable.
    return ProgEnv && ProgEnv->ReadOnly;
}

// Sets the rule's values on the edited row; a value that is already there is not touched, so
// that only real changes are written.
void applyChanges(FbTable &t, const QVariantMap &changes)
{
    // Keys the table lacks are skipped, so a rule may name fields that only some tables have.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!t.hasField(it.key()))
            continue;
        const FbValue now = t.field(it.key());
        const FbValue want(it.value());
        bool same;
        // NULL equals only NULL. A bool counts as the same only when the stored value is a bool
        // too, so a stored number is rewritten as a bool. Money is compared as amounts, and
        // everything else by its text form.
        if (now.isNull() || want.isNull())
            same = now.isNull() && want.isNull();
        else if (it.value().typeId() == QMetaType::Bool)
            same = now.variant().typeId() == QMetaType::Bool && now.asBool() == want.asBool();
        else if (it.value().typeId() == qMetaTypeId<Money>())
            same = now.asMoney() == want.asMoney();
        else
            same = now.asString() == want.asString();
        if (!same)
            t.setValue(it.key(), it.value());
    }
}

QVariantMap readRow(const FbTable &t, std::initializer_list<const char *> names)
{
    QVariantMap row;
    for (const char *n : names) {
        const QString name = QLatin1String(n);
        // Only fields the table has go into the map, so a rule sees a missing column as null.
        if (t.hasField(name))
            row.insert(name, t.field(name).variant());
    }
    return row;
}

QVariant boundText(const FbValue &v)
{
    const QString s = v.asString();
    // An empty text binds as NULL, so with IS NOT DISTINCT FROM an empty name matches a NULL name.
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// An engine error no rule answers: the German reason, the engine's own text as the last line.
void errorBox(const FbError &e)
{
    QString text = kx::db::FbErrorUserText(e);
    const QString detail = kx::db::FbErrorDetailText(e);
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    Prompts().Box(text, TQVBoxIcon::Critical);
}

FbTable::ErrorAction askRetry(const QString &question)
{
    // Yes retries the failed table operation, and No abandons it.
    return Prompts().AskYesNo(question, TQVBoxIcon::Warning) ? FbTable::ErrorAction::Retry
                                                             : FbTable::ErrorAction::Abort;
}

// Errors of saving a title or a copy. The save is abandoned and the row stays in edit mode,
// except after a change by another user: the edit is given up and the rows are read again,
// so that nothing the other user saved is overwritten unseen.
FbTable::ErrorAction postError(FbTable &t, const FbError &e)
{
    switch (ClassifyTableError(e)) {
    case TableErrorCase::DuplicateKey:
        Prompts().Box(DuplicateKeyText(), TQVBoxIcon::Critical);
        return FbTable::ErrorAction::Abort;
    case TableErrorCase::RecordLocked:
        return askRetry(RecordLockedQuestion());
    case TableErrorCase::TableLocked:
        return askRetry(TableLockedQuestion());
    case TableErrorCase::RecordChanged:
        Prompts().Box(RecordChangedText(), TQVBoxIcon::Warning);
        // Only an edit is cancelled. An insert keeps its state while the rows are read again.
        if (t.state() == FbTable::State::Edit)
            t.cancel();
        t.refresh();
        return FbTable::ErrorAction::Abort;
    case TableErrorCase::Other:
        break;
    }
    errorBox(e);
    return FbTable::ErrorAction::Abort;
}

// Errors of starting an edit and of deleting.
FbTable::ErrorAction editError(FbTable &t, const FbError &e)
{
    switch (ClassifyTableError(e)) {
    case TableErrorCase::RecordLocked:
        return askRetry(RecordLockedQuestion());
    case TableErrorCase::TableLocked:
        return askRetry(TableLockedQuestion());
    case TableErrorCase::RecordChanged:
        Prompts().Box(RecordChangedText(), TQVBoxIcon::Warning);
        t.refresh();
        // Unlike a save, an edit or delete is tried again at once after the rows are read again,
        // now against the other user's version.
        return FbTable::ErrorAction::Retry;
    // A duplicate key gets no rule of its own here and is shown like any other error.
    case TableErrorCase::DuplicateKey:
    case TableErrorCase::Other:
        break;
    }
    errorBox(e);
    return FbTable::ErrorAction::Abort;
}

int countRows(FbConnection &db, const QString &sql, const QString &param, const QVariant &value)
{
    // Runs the query with its one parameter. A NULL result counts as 0 through toInt.
    return db.selectValue(sql, {{param, value}}).toInt();
}

bool titelBeforeDelete(FbConnection &db, FbTable &t)
{
    // When ProgEnv's CheckPWAdmin fails, the delete is dropped without a message. Without ProgEnv,
    // this check is skipped.
    if (ProgEnv && !ProgEnv->CheckPWAdmin())
        return false;
    if (databaseReadOnly()) {
        plainMessage(ReadOnlyText());
        return false;
    }
    const int tid = t.field(QStringLiteral("ID")).asInt();
    // Copies of the title that still have a BenutzerID block the delete.
    const int lent = countRows(
        db, QStringLiteral("SELECT COUNT(ID) FROM Bestand WHERE TitelID = :tid AND BenutzerID IS NOT NULL"),
        QStringLiteral("tid"), tid);
    if (lent > 0) {
        Prompts().Message(TitelDeleteRefusedHeading(), TitelDeleteRefusedText(tid, lent),
                        QStringLiteral("W"), QString());
        return false;
    }
    // Only the answer 1 goes on. Any other answer keeps the title.
    if (Prompts().Choice(TitelDeleteQuestionHeading(), TitelDeleteQuestionText(tid),
                      TitelDeleteAction(), NotDeleteCaption()) != 1)
        return false;
    // same transaction as the delete of the title row: both or neither
    db.execute(QStringLiteral("DELETE FROM Bestand WHERE TitelID = :tid"), {{QStringLiteral("tid"), tid}});
    return true;
}

bool bestandBeforeDelete(FbTable &t)
{
    // Copies need no admin check and no read-only check here, only the user's Yes.
    Prompts().Beep();
    const int id = t.field(QStringLiteral("ID")).asInt();
    return Prompts().AskYesNo(BestandDeleteQuestionText(id), TQVBoxIcon::Question, BestandDeleteBoxTitle());
}

bool benutzerBeforeDelete(TdmData &dm, FbTable &t)
{
    if (databaseReadOnly()) {
        plainMessage(ReadOnlyText());
        return false;
    }
    const int id = t.field(QStringLiteral("ID")).asInt();
    // Copies the pupil still holds, as counted by TdmData, block the delete. The refusal is shown
    // as information.
    const int held = dm.BenutzerAnzahlLeihExemplare(id);
    if (held > 0) {
        Prompts().Message(BenutzerDeleteRefusedHeading(), BenutzerDeleteRefusedText(id, held),
                        QStringLiteral("I"), QString());
        return false;
    }
    if (Prompts().Choice(BenutzerDeleteQuestionHeading(), BenutzerDeleteQuestionText(id),
                      BenutzerDeleteAction(), NotDeleteCaption()) != 1)
        return false;
    // same transaction as the delete of the pupil row: both or neither
    dm.BenutzerAusleihprotokollDelete(id);
    return true;
}

// Cuts over-long texts of the row to their column's width, as writing would, so that the
// checks that compare them (the duplicate check) and the stored row see the same text.
void cutToColumnWidth(FbTable &t, std::initializer_list<const char *> fields)
{
    for (const char *f : fields) {
        const QString name = QString::fromLatin1(f);
        const int i = t.fieldIndex(name);
        // Unknown fields, and indexes past the column list, are skipped.
        if (i < 0 || i >= t.columns().size())
            continue;
        const FbColumn &c = t.columns().at(i);
        // Only non-null text columns with a positive character width are cut.
        if (c.type != FbType::Text || c.charLength <= 0 || t.field(name).isNull())
            continue;
        const QString text = t.field(name).asString();
        const QString cut = kx::db::FbCutText(text, c.charLength);
        if (cut != text)
            t.setValue(name, cut);
    }
}

bool pupilExists(FbConnection &db, const FbTable &t)
{
    // IS NOT DISTINCT FROM lets NULL match NULL, so two pupils with the same names and no birth
    // date count as duplicates.
    const QVariant found =
        db.selectValue(QStringLiteral("SELECT FIRST 1 ID FROM Benutzer WHERE Name IS NOT DISTINCT FROM :name"
                                      " AND Vorname IS NOT DISTINCT FROM :vorname"
                                      " AND Geburtsdatum IS NOT DISTINCT FROM :geb"),
                       {{QStringLiteral("name"), boundText(t.field(QStringLiteral("Name")))},
                        {QStringLiteral("vorname"), boundText(t.field(QStringLiteral("Vorname")))},
                        {QStringLiteral("geb"), t.field(QStringLiteral("Geburtsdatum")).variant()}});
    return found.isValid() && !found.isNull();
}

bool benutzerBeforePost(FbConnection &db, FbTable &t)
{
    // Cutting comes first, so the duplicate query and the stored row use the same texts.
    cutToColumnWidth(t, {"Name", "Vorname"});
    // Only new rows are checked for duplicates. An edited pupil is never compared.
    if (t.state() == FbTable::State::Insert && pupilExists(db, t)) {
        const QString text = BenutzerDuplicateText(t.field(QStringLiteral("Name")).asString(),
                                                   t.field(QStringLiteral("Vorname")).asString(),
                                                   t.field(QStringLiteral("Geburtsdatum")).asDate());
        Prompts().Beep();
        // The insert is cancelled before the message appears, and false stops the save.
        t.cancel();
        plainMessage(text);
        return false;
    }
    BenutzerPostOptions options;
    options.kontoCheck = LendingParams && LendingParams->KontoCheck;
    options.hasMAB = t.hasField(QStringLiteral("MAB"));
    // The package fee comes from the shared PackageList when there is one, otherwise from a
    // freshly built TQVLMPakete.
    options.paketEntgelt = [](int paket, int zahlbetrag) {
        if (PackageList)
            return PackageList->GetLMPaketEntgelt(paket, zahlbetrag);
        return TQVLMPakete().GetLMPaketEntgelt(paket, zahlbetrag);
    };
    // Only these fields reach the rule. Name and birth date are handled above.
    const QVariantMap row =
        readRow(t, {"ID", "Lernmittelpaket", "LMA_Entgelt", "LMA_Zahlbetrag", "LMA_Anmeldung", "LMA_Bezahlt",
                    "Kontostand", "Klasse", "Status", "Stufe", "Bankeinzug", "MAB", "Kontonummer", "BLZ"});
    applyChanges(t, BenutzerBeforePostChanges(row, options));
    return true;
}

} // namespace

void InstallTableRules(TdmData &dm)
{
    // The callbacks set here keep references to dm and its connection, so both must outlive every
    // use of these tables.
    FbConnection &db = dm.DataBase();
    FbTable &titel = *dm.tbTitel;
    FbTable &bestand = *dm.tbBestand;
    FbTable &benutzer = *dm.tbBenutzer;
    FbTable &verlage = *dm.tbVerlage;
    FbTable &lieferanten = *dm.tbLieferanten;

    // ---- titles
    titel.onNewRecord = [](FbTable &t) { applyChanges(t, TitelNewRecordValues(QDate::currentDate())); };
    // readRow passes only the fields the rule reads. The result goes back through applyChanges,
    // and true lets the save go on.
    titel.beforePost = [](FbTable &t) {
        applyChanges(t, TitelBeforePostChanges(
                            readRow(t, {"Beschaffungsart", "Verleihpreis", "Jahrgang_Von", "Jahrgang_Bis",
                                        "Leihdauer", "ANZ_Bestellungen", "Wahltitel"})));
        return true;
    };
    titel.beforeDelete = [&db](FbTable &t) { return titelBeforeDelete(db, t); };
    // Closing the title table saves a pending edit instead of dropping it.
    titel.beforeClose = [](FbTable &t) {
        if (t.isEditing())
            t.post();
    };
    titel.onPostError = postError;
    titel.onEditError = editError;
    dm.Hooks.TitelCalcFields = [](const FbRecordView &row, const QString &field) -> QVariant {
        // Only B_JG (in any letter case) is computed, for example "5-6". Any other field gets an
        // invalid QVariant.
        if (field.compare(QLatin1String("B_JG"), Qt::CaseInsensitive) != 0)
            return QVariant(); // B_AnzVB is not filled
        return TitelJahrgangText(row.field(QStringLiteral("Jahrgang_Von")).variant(),
                                 row.field(QStringLiteral("Jahrgang_Bis")).variant());
    };

    // ---- copies
    bestand.onNewRecord = [](FbTable &t) { applyChanges(t, BestandNewRecordValues(QDate::currentDate())); };
    bestand.beforePost = [](FbTable &t) {
        applyChanges(t,
                     BestandBeforePostChanges(readRow(t, {"Auflage", "Status", "BenutzerID", "Abgangsdatum"}),
                                              QDate::currentDate()));
        return true;
    };
    bestand.beforeDelete = bestandBeforeDelete;
    // The copy's title is recounted in the transaction of the delete: both or neither.
    auto deletedTitle = std::make_shared<int>(-1);
    // deletedTitle is shared with the rowRemoved handler, where -1 means nothing is pending. The
    // copy's TitelID is stored before the recount, so the refresh after commit knows which row to
    // read.
    bestand.afterDelete = [&dm, deletedTitle](FbTable &t) {
        const FbValue tid = t.field(QStringLiteral("TitelID"));
        *deletedTitle = tid.isNull() ? -1 : tid.asInt();
        if (!tid.isNull())
            dm.RecountTitles({tid.asInt()});
    };
    // Once the delete is committed, the title's row shows its new counters.
    QObject::connect(&bestand, &FbTable::rowRemoved, &bestand, [&dm, deletedTitle](int) {
        // std::exchange takes the pending id and resets it to -1, so each delete refreshes its
        // title row at most once.
        const int tid = std::exchange(*deletedTitle, -1);
        FbTable *titel = dm.tbTitel;
        if (tid < 0 || !titel || !titel->isActive())
            return;
        try {
            titel->refreshRow(tid);
        } catch (const FbError &e) {
            // A lost connection is left to HandleConnectionLoss. Other errors are shown.
            if (!dm.HandleConnectionLoss(e))
                errorBox(e);
        }
    });
    // A copy whose status or title was changed through the table moves in or out of its
    // titles' counters: the title it had and the one it has are recounted in the transaction of
    // the save (both or neither), and their rows are read again once it is committed.
    auto postedTitles = std::make_shared<QList<int>>();
    bestand.afterPost = [&dm, postedTitles](FbTable &t) {
        // Cleared first, so that a save that recounts nothing leaves no stale ids for the
        // stateChanged handler.
        postedTitles->clear();
        if (t.state() != FbTable::State::Edit)
            return; // new copies are counted by the stock addition that adds them
        // storedCell gives the values from before this save, which are compared with the edited
        // fields. A copy moved from title 7 to title 9 recounts both; a change of status alone
        // recounts only 7.
        const FbValue oldTitle(t.storedCell(t.recNo(), t.fieldIndex(QStringLiteral("TitelID"))));
        const FbValue oldStatus(t.storedCell(t.recNo(), t.fieldIndex(QStringLiteral("Status"))));
        const FbValue newTitle = t.field(QStringLiteral("TitelID"));
        const bool titleChanged = oldTitle.isNull() != newTitle.isNull() ||
                                  (!newTitle.isNull() && oldTitle.asInt() != newTitle.asInt());
        if (!titleChanged && oldStatus.asString() == t.field(QStringLiteral("Status")).asString())
            return;
        QList<int> titles;
        if (!oldTitle.isNull())
            titles << oldTitle.asInt();
        // A copy that had no title and gets one recounts only the new title.
        if (titleChanged && !newTitle.isNull())
            titles << newTitle.asInt();
        if (titles.isEmpty())
            return;
        dm.RecountTitles(titles);
        *postedTitles = titles;
    };
    QObject::connect(&bestand, &FbTable::stateChanged, &bestand, [&dm, postedTitles] {
        // The ids are taken and reset in one step, so each counting save refreshes the title rows
        // at most once.
        const QList<int> titles = std::exchange(*postedTitles, {});
        FbTable *titel = dm.tbTitel;
        if (titles.isEmpty() || !titel || !titel->isActive())
            return;
        QList<QVariantList> keys;
        // Each key is a one-value list holding a title id.
        for (int tid : titles)
            keys << QVariantList{tid};
        try {
            titel->refreshRows(keys);
        } catch (const FbError &e) {
            if (!dm.HandleConnectionLoss(e))
                errorBox(e);
        }
    });
    // a save that failed recounted nothing (its transaction is undone)
    bestand.onPostError = [postedTitles](FbTable &t, const FbError &e) {
        // Clears the ids, so the following state change refreshes nothing.
        postedTitles->clear();
        return postError(t, e);
    };
    bestand.onEditError = editError;

    // ---- pupils (their engine errors reach the editing form)
    benutzer.onNewRecord = [](FbTable &t) {
        applyChanges(t, BenutzerNewRecordValues(QDate::currentDate(), t.hasField(QStringLiteral("MAB"))));
    };
    benutzer.beforePost = [&db](FbTable &t) { return benutzerBeforePost(db, t); };
    benutzer.beforeDelete = [&dm](FbTable &t) { return benutzerBeforeDelete(dm, t); };

    // ---- publishers: a publisher can be added in the middle of editing a title
    verlage.beforeInsert = [&dm](FbTable &) {
        // A title being edited is saved before a publisher row is inserted. The insert goes on
        // whatever that save did.
        if (dm.tbTitel->isEditing())
            dm.tbTitel->post();
        return true;
    };
    verlage.onEditError = editError;

    // ---- suppliers
    lieferanten.beforePost = [](FbTable &t) {
        // An ID of spaces only counts as missing, and false stops the save.
        if (t.field(QStringLiteral("ID")).asString().trimmed().isEmpty()) {
            plainMessage(LieferantIDMissingText());
            return false;
        }
        return true;
    };
}
