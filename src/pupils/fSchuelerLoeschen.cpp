/*
 * Deletes pupils in five ways: the current row of the shared pupil table, the class "<AB>" (the
 * leavers button), the class chosen in the box, all non-participants, or all pupils without
 * lendings. Execute reads the current pupil and fills the class box, then runs the dialog modally.
 * Each button first checks for read-only data and asks for confirmation, then calls a
 * TQVSchuelerLoeschen deletion. The bulk deletions share runDeletion, and every successful
 * deletion ends in showCurrentState, which refreshes the shared tables and reads the current pupil
 * and classes again. m_deleted collects over the whole session whether anything was deleted and is
 * what Execute returns.
 */
#include "pupils/fSchuelerLoeschen.h"

#include "ui_fSchuelerLoeschen.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/qvprog.h"
#include "domain/tablerules.h"
#include "firebird/dbhelpers.h"
#include "firebird/fbtable.h"
#include "pupils/pupilmaintenance.h"
#include "pupils/schuelerloeschen.h"
#include "ui/qvmessages.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"

#include <QtWidgets/QMessageBox>

using kx::db::FbError;
using kx::db::FbTable;

TfrmSchuelerLoeschen::TfrmSchuelerLoeschen(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSchuelerLoeschen>())
{
    ui->setupUi(this);
    SetupBackupButton(ui->btDatensicherung, this);
    connect(ui->btDeleteAktuell, &QPushButton::clicked, this, &TfrmSchuelerLoeschen::btDeleteAktuellClick);
    connect(ui->btDeleteAbgaenger, &QPushButton::clicked, this,
            [this] { deleteClass(QStringLiteral("<AB>")); });
    connect(ui->btDeleteKlasse, &QPushButton::clicked, this,
            [this] { deleteClass(ui->cbKlasse->currentText()); });
    connect(ui->btDeleteNichtteilnehmer, &QPushButton::clicked, this,
            &TfrmSchuelerLoeschen::btDeleteNichtteilnehmerClick);
    connect(ui->btDeleteAlleOhneAusleihe, &QPushButton::clicked, this,
            &TfrmSchuelerLoeschen::btDeleteAlleOhneAusleiheClick);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSchuelerLoeschen::~TfrmSchuelerLoeschen() = default;

namespace {

// The current row of the shared pupil table; an edited row is saved first (cancelled when that
// fails).
bool currentPupil(int *id, QString *nameLine)
{
    // A missing data module is handled like a missing table.
    FbTable *t = dmData ? dmData->tbBenutzer : nullptr;
    *id = -1;
    nameLine->clear();
    if (!t || !t->isActive())
        return false;
    try {
        // A row still being edited must leave edit state before its ID is read. When post returns
        // false or throws FbError, the edit is cancelled instead, so the stored values are read.
        if (t->isEditing() && !t->post())
            t->cancel();
    } catch (const FbError &) {
        t->cancel();
    }
    // A negative record number means there is no current row.
    if (t->isEmpty() || t->recNo() < 0)
        return false;
    *id = t->field(QStringLiteral("ID")).asInt();
    *nameLine = TQVSchuelerLoeschen::NameLine(t->field(QStringLiteral("Name")).asString(),
                                              t->field(QStringLiteral("Vorname")).asString());
    return true;
}

} // namespace

bool TfrmSchuelerLoeschen::Execute(int, const QString &klasse)
{
    // The title is a space followed by the program file name, or only a space when ProgEnv is
    // null.
    setWindowTitle(u' ' + (ProgEnv ? ProgEnv->FAFileName : QString()));
    // The return value is not needed because the outputs themselves mark the "no pupil" case.
    currentPupil(&m_pupilID, &m_nameLine);
    ui->lbAktuell->setText(m_nameLine);
    ui->btDeleteAktuell->setEnabled(m_pupilID >= 0);
    // "*" is treated like an empty class, so nothing is preselected and fillClasses falls back to
    // the first entry.
    fillClasses(klasse == QLatin1String("*") ? QString() : klasse);
    exec();
    return m_deleted;
}

void TfrmSchuelerLoeschen::fillClasses(const QString &select)
{
    QStringList klassen;
    // Without a connection, the box is left empty.
    if (kx::db::FbConnection *db = PupilDataConnection()) {
        try {
            FillDistinctValues(*db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassen,
                               QStringLiteral("<kein Leerstring>"), false);
        } catch (const FbError &e) {
            // After an error, the box is filled with whatever klassen holds at that point.
            ShowDataError(e, QStringLiteral("Die Klassen konnten nicht gelesen werden."));
        }
    }
    ui->cbKlasse->clear();
    ui->cbKlasse->addItems(klassen);
    // For example, "5a" found at index 2 gives 2. A class that is not found, or an empty one,
    // gives 0 when there are classes and -1 (no selection) when there are none.
    const int i = select.isEmpty() ? -1 : ui->cbKlasse->findText(select);
    ui->cbKlasse->setCurrentIndex(i >= 0 ? i : (klassen.isEmpty() ? -1 : 0));
}

void TfrmSchuelerLoeschen::plainMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, PupilDataProgramName(), text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmSchuelerLoeschen::setBusy(bool busy)
{
    // While a deletion runs, the close button and all actions are disabled so no second deletion
    // can start.
    ui->btSchliessen->setEnabled(!busy);
    ui->gbAktionen->setEnabled(!busy);
}

void TfrmSchuelerLoeschen::btDeleteAktuellClick()
{
    kx::db::FbConnection *db = PupilDataConnection();
    if (!db || m_pupilID < 0)
        return;
    if (PupilDataReadOnly()) {
        plainMessage(tablerules::ReadOnlyText());
        return;
    }
    int bound = 0;
    try {
        // The lent copies are counted before asking, so the user is never asked to confirm a
        // deletion that would be refused.
        bound = TQVSchuelerLoeschen::GebundeneExemplare(*db, m_pupilID);
    } catch (const FbError &e) {
        ShowDataError(e, QStringLiteral("Der Schüler konnte nicht gelöscht werden."));
        return;
    }
    if (bound > 0) {
        ShowTaskMessage(this, TQVSchuelerLoeschen::RefusedHeading(m_nameLine),
                        TQVSchuelerLoeschen::RefusedText(bound), QStringLiteral("W"));
        return;
    }
    // Only the first button (answer 1) goes on; cancelling or closing returns.
    if (AskTaskChoice(this, TQVSchuelerLoeschen::SchuelerHeading(m_nameLine),
                      TQVSchuelerLoeschen::SchuelerText(), QStringLiteral("Schüler Löschen"),
                      QStringLiteral("Abbrechen")) != 1)
        return;
    TQVLoeschErgebnis r;
    {
        // The wait cursor lives only for the deletion itself and is restored before any message
        // appears.
        TQVWaitCursor wait;
        r = TQVSchuelerLoeschen::Schueler(*db, m_pupilID);
    }
    switch (r.outcome) {
    case TQVLoeschErgebnis::Done:
        m_deleted = true;
        // Deleting one pupil reloads only the pupil table, not stock or titles.
        showCurrentState(false);
        PlayWaveResource(QStringLiteral("signal"));
        break;
    case TQVLoeschErgebnis::Refused:
        // a copy was lent to him meanwhile
        ShowTaskMessage(this, TQVSchuelerLoeschen::RefusedHeading(m_nameLine),
                        TQVSchuelerLoeschen::RefusedText(int(r.exemplare)), QStringLiteral("W"));
        break;
    case TQVLoeschErgebnis::NotFound:
        ShowTaskMessage(this, QStringLiteral("Schüler löschen"),
                        QStringLiteral("Der Schüler ist nicht mehr in der Datenbank vorhanden."),
                        QStringLiteral("W"));
        break;
    case TQVLoeschErgebnis::Failed:
        // The name is HTML-escaped so characters such as < or & appear as text in the message.
        ShowDataError(*r.error, QStringLiteral("Der Schüler ") + m_nameLine.toHtmlEscaped() +
                                    QStringLiteral(" wurde nicht gelöscht."));
        break;
    }
}

void TfrmSchuelerLoeschen::showCurrentState(bool copiesChanged)
{
    // The deleted row may be gone, so the current pupil is read again. Passing the box's current
    // text keeps the class selected when it still exists.
    TQVServices::Data().RefreshBenutzer();
    if (copiesChanged) {
        TQVServices::Data().RefreshBestand();
        TQVServices::Data().RefreshTitel();
    }
    currentPupil(&m_pupilID, &m_nameLine);
    ui->lbAktuell->setText(m_nameLine);
    ui->btDeleteAktuell->setEnabled(m_pupilID >= 0);
    fillClasses(ui->cbKlasse->currentText());
}

void TfrmSchuelerLoeschen::runDeletion(
    const QString &heading, const QString &text, const QString &failed,
    const std::function<TQVLoeschErgebnis(kx::db::FbConnection &)> &deletion, bool copiesChanged)
{
    kx::db::FbConnection *db = PupilDataConnection();
    if (!db)
        return;
    if (PupilDataReadOnly()) {
        plainMessage(tablerules::ReadOnlyText());
        return;
    }
    if (AskTaskChoice(this, heading, text, QStringLiteral("Löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    TQVLoeschErgebnis r;
    setBusy(true);
    {
        TQVWaitCursor wait;
        r = deletion(*db);
    }
    setBusy(false);
    // Any result that is not done is reported with its error and the caller's failure text.
    if (!r.done()) {
        ShowDataError(*r.error, failed);
        return;
    }
    // The flag only becomes true when at least one pupil was deleted and is never reset during the
    // session.
    m_deleted = m_deleted || r.geloescht > 0;
    plainMessage(TQVSchuelerLoeschen::DoneText(r));
    showCurrentState(copiesChanged);
    PlayWaveResource(QStringLiteral("signal"));
}

void TfrmSchuelerLoeschen::deleteClass(const QString &klasse)
{
    FbTable *t = dmData ? dmData->tbBenutzer : nullptr;
    // With no usable pupil table or an empty class name, nothing happens and no question is asked.
    if (!t || !t->isActive() || t->isEmpty() || klasse.isEmpty())
        return;
    runDeletion(
        TQVSchuelerLoeschen::KlasseHeading(klasse), TQVSchuelerLoeschen::KlasseText(),
        QStringLiteral("Die Schüler der Klasse ") + klasse.toHtmlEscaped() +
            QStringLiteral(" wurden nicht gelöscht; es wurde nichts verändert."),
        [klasse](kx::db::FbConnection &db) {
            return TQVSchuelerLoeschen::Klasse(db, klasse, QDate::currentDate());
        },
        true);
}

void TfrmSchuelerLoeschen::btDeleteNichtteilnehmerClick()
{
    runDeletion(TQVSchuelerLoeschen::NichtteilnehmerHeading(), TQVSchuelerLoeschen::NichtteilnehmerText(),
                QStringLiteral("Die Nichtteilnehmer wurden nicht gelöscht; es wurde nichts verändert."),
                &TQVSchuelerLoeschen::Nichtteilnehmer, false);
}

void TfrmSchuelerLoeschen::btDeleteAlleOhneAusleiheClick()
{
    runDeletion(
        TQVSchuelerLoeschen::OhneAusleihenHeading(), TQVSchuelerLoeschen::OhneAusleihenText(),
        QStringLiteral("Die Schüler ohne Ausleihen wurden nicht gelöscht; es wurde nichts verändert."),
        &TQVSchuelerLoeschen::OhneAusleihen, false);
}
