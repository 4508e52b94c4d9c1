/*
 * Backs the package window and its data dialog without widgets. Open builds a table over LMP in
 * ixNr order and hooks two callbacks: one marks every posted row as a change to the title index,
 * the other turns a duplicate, missing or too small package number into a message. The actions
 * (standard packages, rebuild, take-over of the old file, prices from titles, deleting) work
 * through TQVLMPakete and the work connection, then refresh the table. m_dataChanged is the shared
 * state: posts and deletes set it, each successful rebuild or take-over clears it, and printing
 * and closing consult it.
 */
#include "lending/lmpaketewindow.h"

#include "base/lendingvalues.h"
#include "domain/dataerror.h"
#include "domain/prompts.h"
#include "domain/qvlmpakete.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"
#include "firebird/fbvalue.h"

#include <QtCore/QFileInfo>

using namespace kx::db;

namespace {

// Shown both when there is no work connection and when the table cannot be opened.
const QString kOpenError = QStringLiteral("Fehler beim Öffnen der Lernmittelpakete");

// What the engine's refusal of a package row means to the user; empty for other errors.
QString postRefusalText(const FbTable &t, const FbError &e)
{
    // The number of the row being posted; null when the user left the field empty.
    const QVariant nr = t.value(QStringLiteral("NR"));
    if (e.kind() == FbErrorKind::DuplicateKey)
        return QStringLiteral("Die Paket-Nr. <b>") + nr.toString() +
               QStringLiteral("</b> ist bereits vergeben.<br><br>Jedes Lernmittelpaket muss eine eigene Paket-Nr. "
                              "erhalten.");
    // A constraint violation with no number asks for one; with a number set it is reported as a
    // number below 1.
    if (e.kind() == FbErrorKind::ConstraintViolation) {
        if (nr.isNull())
            return QStringLiteral("Bitte eine Paket-Nr. eingeben.");
        return QStringLiteral("Die Paket-Nr. muss 1 oder größer sein.");
    }
    // An empty text tells onPostError to leave the error to FbTable as a failure.
    return QString();
}

} // namespace

TQVLMPaketeWindow::TQVLMPaketeWindow() = default;

// A pending edit is cancelled before closing, in the same order as in Schliessen, so the table is
// never closed while a row is still being edited.
TQVLMPaketeWindow::~TQVLMPaketeWindow()
{
    if (m_table && m_table->isActive()) {
        if (m_table->isEditing())
            m_table->cancel();
        m_table->close();
    }
}

QList<QPair<QString, QString>> TQVLMPaketeWindow::Columns()
{
    return {{QStringLiteral("NR"), QStringLiteral("Paket-Nr.")},
            {QStringLiteral("KZ"), QStringLiteral("Kurzbezeichnung")},
            {QStringLiteral("TIDS"), QStringLiteral("Lernmittel-Titel  (TIDs)")},
            {QStringLiteral("KPREIS"), QStringLiteral("Kaufpreis")},
            {QStringLiteral("LPREIS"), QStringLiteral("Leihgebühr")}};
}

// The comparison ignores case, so "kpreis" is treated as a money column too.
bool TQVLMPaketeWindow::IsMoneyColumn(const QString &column)
{
    return column.compare(QLatin1String("KPREIS"), Qt::CaseInsensitive) == 0 ||
           column.compare(QLatin1String("LPREIS"), Qt::CaseInsensitive) == 0;
}

// The column is not used. A null price gives an empty cell rather than a formatted zero.
QString TQVLMPaketeWindow::MoneyCellText(const QString &, const QVariant &value)
{
    const FbValue v(value);
    return v.isNull() ? QString() : v.asMoney().toString(2);
}

QString TQVLMPaketeWindow::Caption() const
{
    return m_readOnly ? QStringLiteral("Lernmittelausleihe (schreibgeschützt)") : QStringLiteral("Lernmittelausleihe");
}

// The state is reset before anything can fail, so a failed Open leaves Table() null and
// DataChanged false.
bool TQVLMPaketeWindow::Open(bool readOnly)
{
    m_readOnly = readOnly;
    m_dataChanged = false;
    m_table.reset();
    FbConnection *db = WorkConnectionOrNull();
    if (!db) {
        Prompts().Box(kOpenError);
        return false;
    }
    // The table is built locally and moved into m_table only after it opened, so Table() never
    // hands out a table that failed to open.
    auto table = std::make_unique<FbTable>(*db, QStringLiteral("LMP"));
    try {
        table->setIndexName(QStringLiteral("ixNr"));
        table->open();
    } catch (const FbError &) {
        Prompts().Box(kOpenError);
        return false;
    }
    // every written row changes what the title index must hold
    table->beforePost = [this](FbTable &) {
        m_dataChanged = true;
        return true;
    };
    // Other errors return Fail unchanged; for the known refusals the message is shown here and
    // Abort is returned instead.
    table->onPostError = [](FbTable &t, const FbError &e) {
        const QString text = postRefusalText(t, e);
        if (text.isEmpty())
            return FbTable::ErrorAction::Fail;
        Prompts().Message(QStringLiteral("Lernmittelpaket speichern"), text, QStringLiteral("W"),
                          QStringLiteral("error"));
        return FbTable::ErrorAction::Abort;
    };
    m_table = std::move(table);
    return true;
}

FbTable *TQVLMPaketeWindow::Table() const
{
    return m_table.get();
}

// Gives -1 when there is no table, when the table is inactive, when there is no current row, or
// when NR is null (for example, an inserted row whose number has not been typed yet).
int TQVLMPaketeWindow::CurrentNr() const
{
    if (!m_table || !m_table->isActive() || m_table->recNo() < 0)
        return -1;
    const FbValue nr = m_table->field(QStringLiteral("NR"));
    return nr.isNull() ? -1 : nr.asInt();
}

// FillLMPDaten reports its own failure. The flag is cleared only on success, so after a failure
// the next print or "Schließen" rebuilds again.
bool TQVLMPaketeWindow::rebuild()
{
    TQVLMPakete pakete;
    if (!pakete.FillLMPDaten())
        return false; // shown
    m_dataChanged = false;
    return true;
}

// Does nothing without an active table. An error is shown, not thrown, so callers can always
// refresh after their work.
void TQVLMPaketeWindow::refresh()
{
    if (!m_table || !m_table->isActive())
        return;
    try {
        m_table->refresh();
    } catch (const FbError &e) {
        ShowDataError(e);
    }
}

// A read-only school gets false without a question. Choice returns 1 for the first button, "Pakete
// 1-13 erstellen".
bool TQVLMPaketeWindow::StandardPakete()
{
    if (m_readOnly)
        return false;
    if (Prompts().Choice(QStringLiteral("Lernmittelpakete 1-13 erstellen"),
                         QStringLiteral("Es werden Lernmittelpakete mit den Nummern 1 bis 13 erstellt, die automatisch "
                                        "alle Lernmitteltitel der jeweiligen Jahrgangsstufen enthalten. (Feld "
                                        "\"Jahrgangsstufe\" bei den Titeldaten)<br><br>Bereits vorhandene Pakete 1-13 "
                                        "werden dabei gelöscht."),
                         QStringLiteral("Pakete 1-13 erstellen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    bool ok = false;
    {
        // The busy cursor and the wait window live in this block only, so they are gone before the
        // refresh and the beep.
        TQVBusy busy;
        TQVWaitWindow wait(QStringLiteral("Lernmittelpakete erzeugen"));
        try {
            // one change: the thirteen packages and their title index, or nothing
            FbTransaction tx(WorkConnection());
            TQVLMPakete pakete;
            for (int stufe = 1; stufe <= kLastStandardPaket; ++stufe)
                pakete.FillLMPDatenStufe(stufe); // a failing grade is shown and keeps its package
            // The result of the index rebuild is kept separately: the packages are committed even
            // when the index fails.
            const bool indexed = pakete.FillLMPDaten();
            tx.commit();
            // If the index failed, indexed is false and the flag becomes true, so the next
            // VorDemDrucken or Schliessen(true) rebuilds the index.
            m_dataChanged = !indexed;
            ok = true;
        } catch (const FbError &e) {
            ShowDataError(e, QStringLiteral("Die Lernmittelpakete 1-13 wurden nicht erstellt."));
        }
    }
    // The refresh runs even after a failure, so the grid shows what is actually stored.
    refresh();
    if (ok)
        Prompts().Beep();
    return ok;
}

bool TQVLMPaketeWindow::Aktualisieren()
{
    const bool ok = rebuild();
    if (ok)
        Prompts().Beep();
    return ok;
}

// An empty path means no file is looked for, and the result is false.
bool TQVLMPaketeWindow::AltdateiVorhanden()
{
    const QString path = TQVLMPakete::LegacyFilePath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool TQVLMPaketeWindow::AlteUebernehmen()
{
    if (m_readOnly)
        return false;
    if (Prompts().Choice(QStringLiteral("Lernmittelpakete Update"),
                         QStringLiteral("Die Zusammenstellung der Lernmittelpakete wird aus der veralteten Datei "
                                        "\"Lernmittelpakete.dat\" eingelesen. Das Ausführen dieser Funktion kann "
                                        "erforderlich sein, nach Update von sehr alten Programmversionen.<br><br>(Alle "
                                        "nachträglich eingetragenen LM-Pakete werden dabei gelöscht.)"),
                         QStringLiteral("Alte LM-Pakete übernehmen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    bool ok = false;
    try {
        TQVLMPakete pakete;
        // If LoadFromFile fails, the flag stays as it was. An FbError from the load is shown as a
        // plain box.
        ok = pakete.LoadFromFile(); // validated first; shows what it did or why not
    } catch (const FbError &e) {
        Prompts().Box(FbErrorUserText(e));
    }
    if (ok)
        m_dataChanged = false; // the take-over rebuilt the title index
    refresh();
    return ok;
}

// The result of the rebuild is not used: a failure has already been shown, and the flag stays set.
void TQVLMPaketeWindow::VorDemDrucken()
{
    if (m_dataChanged)
        rebuild();
}

bool TQVLMPaketeWindow::PreisAusTiteln(Preis preis)
{
    FbTable *t = m_table.get();
    if (m_readOnly || !t || !t->isActive())
        return false;
    try {
        // A pending edit is posted first, so the sum covers the titles just typed. A false post
        // was refused and already shown by onPostError.
        if (t->isEditing() && !t->post())
            return false; // refused and shown
        if (t->recNo() < 0)
            return false;
        // The title index is rebuilt before the sum is taken, so a package posted a moment ago is
        // part of it.
        if (!rebuild())
            return false;
        const int nr = CurrentNr();
        TQVLMPakete pakete;
        const Money summe = preis == Preis::Kaufpreis ? pakete.CalcLMPaketGesamtKPreis(nr)
                                                       : pakete.CalcLMPaketGesamtLPreis(nr);
        // Money::fromCents(1) is 0,01. A sum of 0,00 or 0,01 leaves the price unchanged and
        // returns false; a sum of 0,02 is written.
        if (summe <= Money::fromCents(1))
            return false; // no titles, or titles without prices: the price stays
        // This post also passes through beforePost, so DataChanged is set again right after the
        // rebuild above.
        t->edit();
        t->setValue(preis == Preis::Kaufpreis ? QStringLiteral("KPREIS") : QStringLiteral("LPREIS"),
                    QVariant::fromValue(summe));
        return t->post();
    } catch (const FbError &e) {
        ShowDataError(e);
        return false;
    }
}

bool TQVLMPaketeWindow::Loeschen()
{
    FbTable *t = m_table.get();
    if (m_readOnly || !t || !t->isActive())
        return false;
    // A row being inserted has never been stored, so it is dropped without a question and the call
    // counts as done.
    if (t->state() == FbTable::State::Insert) {
        t->cancel();
        return true;
    }
    if (t->recNo() < 0)
        return false;
    try {
        // A pending edit is cancelled, so the question and the deletion concern the stored row and
        // its stored number.
        if (t->isEditing())
            t->cancel();
        const int nr = CurrentNr();
        // Only counts the pupils, for the question. Their package number is not changed here.
        const int schueler =
            WorkConnection()
                .selectValue(QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Lernmittelpaket=:NR"),
                             {{QStringLiteral("NR"), nr}})
                .toInt();
        QString text = QStringLiteral("Das Lernmittelpaket <b>") + QString::number(nr) + QStringLiteral("</b> ");
        const QString kz = t->field(QStringLiteral("KZ")).asString();
        // The short name is HTML-escaped because the question is shown as rich text.
        if (!kz.isEmpty())
            text += u'(' + kz.toHtmlEscaped() + QStringLiteral(") ");
        text += QStringLiteral("wird gelöscht.");
        // With 1 pupil the text reads "ist noch 1 Schüler"; with 3 it reads "sind noch 3 Schüler".
        if (schueler > 0)
            text += QStringLiteral("<br><br>Diesem Lernmittelpaket ") +
                    (schueler == 1 ? QStringLiteral("ist noch 1 Schüler")
                                   : QStringLiteral("sind noch ") + QString::number(schueler) +
                                         QStringLiteral(" Schüler")) +
                    QStringLiteral(" zugeordnet. Ohne das Paket ist ihre Leihgebühr 0, bis ihnen ein anderes "
                                   "Lernmittelpaket zugeordnet wird (Lernmittel-Zuordnung).");
        if (Prompts().Choice(QStringLiteral("Lernmittelpaket löschen"), text, QStringLiteral("Lernmittelpaket löschen"),
                             QStringLiteral("Abbrechen")) != 1)
            return false;
        // If remove fails, the flag is left unchanged because nothing was deleted.
        if (!t->remove())
            return false;
        m_dataChanged = true; // its titles must leave the title index
        return true;
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Das Lernmittelpaket wurde nicht gelöscht."));
        return false;
    }
}

// The table is always closed, with any edit cancelled first. With ok false no rebuild runs even
// after changes; the result of the rebuild is not checked, and ok is returned either way.
bool TQVLMPaketeWindow::Schliessen(bool ok)
{
    if (m_table && m_table->isActive()) {
        if (m_table->isEditing())
            m_table->cancel();
        m_table->close();
    }
    if (ok && m_dataChanged) {
        TQVBusy busy;
        TQVWaitWindow wait(QStringLiteral("Daten der Lernmittelpakete aktualisieren"));
        rebuild();
    }
    return ok;
}
