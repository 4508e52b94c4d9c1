/*
 * Runs a bulk change of one pupil field for a whole class. Execute fills the class box with the
 * distinct Klasse values of the Benutzer table and shows the dialog modally. The run button first
 * checks for read-only data and validates the typed value with TQVBenutzerdatenUpdate::Lesen. It
 * then asks for confirmation and calls TQVBenutzerdatenUpdate::Ausfuehren under a wait cursor. A
 * successful run sets m_changed and asks the data services to refresh the pupils. Nothing clears
 * m_changed, so Execute returns true once any run in this dialog has succeeded.
 */
#include "pupils/fBenutzerdatenUpdate.h"

#include "ui_fBenutzerdatenUpdate.h"

#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/qvprog.h"
#include "domain/tablerules.h"
#include "firebird/dbhelpers.h"
#include "pupils/benutzerdatenupdate.h"
#include "pupils/pupilmaintenance.h"
#include "pupils/qvschule.h"
#include "ui/qvmessages.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

using kx::db::FbError;

TfrmBenutzerdatenUpdate::TfrmBenutzerdatenUpdate(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmBenutzerdatenUpdate>())
{
    ui->setupUi(this);
    ui->cbDatenfeld->addItems(TQVBenutzerdatenUpdate::Felder());
    // No field is selected at first, so the run button stays disabled until the user picks a field
    // and the lambda below sees an index of 0 or more.
    ui->cbDatenfeld->setCurrentIndex(-1);
    ui->btAusfuehren->setEnabled(false);
    SetupBackupButton(ui->btDatensicherung, this);
    connect(ui->cbDatenfeld, &QComboBox::currentIndexChanged, this,
            [this](int i) { ui->btAusfuehren->setEnabled(i >= 0); });
    connect(ui->btAusfuehren, &QPushButton::clicked, this, &TfrmBenutzerdatenUpdate::btAusfuehrenClick);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmBenutzerdatenUpdate::~TfrmBenutzerdatenUpdate() = default;

bool TfrmBenutzerdatenUpdate::Execute()
{
    setWindowTitle(QStringLiteral("Schüler - ") + (ProgEnv ? ProgEnv->FAFileName : QString()));
    if (SchoolData && !SchoolData->Gruppenbezeichnung.isEmpty())
        ui->lbKlasse->setText(SchoolData->Gruppenbezeichnung);
    QStringList klassen;
    if (kx::db::FbConnection *db = PupilDataConnection()) {
        try {
            FillDistinctValues(*db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassen,
                               TQVBenutzerdatenUpdate::AlleText(), false);
        } catch (const FbError &e) {
            ShowDataError(e, QStringLiteral("Die Klassen konnten nicht gelesen werden."));
        }
    }
    // The class box always keeps at least the "all" entry, even when there is no connection, the
    // read failed or the table has no classes.
    if (klassen.isEmpty())
        klassen << TQVBenutzerdatenUpdate::AlleText();
    ui->cbKlasse->clear();
    ui->cbKlasse->addItems(klassen);
    ui->cbKlasse->setCurrentIndex(0);
    ui->cbKlasse->setFocus();
    exec();
    return m_changed;
}

void TfrmBenutzerdatenUpdate::plainMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, PupilDataProgramName(), text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmBenutzerdatenUpdate::btAusfuehrenClick()
{
    if (PupilDataReadOnly()) {
        plainMessage(tablerules::ReadOnlyText());
        return;
    }
    kx::db::FbConnection *db = PupilDataConnection();
    const QString klasse = ui->cbKlasse->currentText();
    const QString feld = ui->cbDatenfeld->currentText();
    const QString text = ui->edNeuerEintrag->text();
    // Without a connection or with an empty class or field, the click does nothing and shows no
    // message.
    if (!db || klasse.isEmpty() || feld.isEmpty())
        return;
    // a value the field cannot take is refused before the question
    const TQVUpdateWert wert = TQVBenutzerdatenUpdate::Lesen(feld, text);
    if (!wert.ok) {
        ShowTaskMessage(this, QStringLiteral("Ungültiger Eintrag"), wert.fehler.toHtmlEscaped(),
                        QStringLiteral("W"));
        ui->edNeuerEintrag->setFocus();
        return;
    }
    QApplication::beep();
    QMessageBox ask(QMessageBox::Question, PupilDataProgramName(),
                    TQVBenutzerdatenUpdate::Frage(klasse, feld, text), QMessageBox::Yes | QMessageBox::No,
                    this);
    ask.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    ask.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    // No is the default button, so pressing Enter by accident writes nothing.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes)
        return;
    // Both buttons are disabled so the dialog cannot be closed or started again during the update.
    // They are enabled again whatever the result.
    ui->btAusfuehren->setEnabled(false);
    ui->btSchliessen->setEnabled(false);
    TQVUpdateErgebnis result;
    {
        // The scope ends the wait cursor before any message box opens.
        TQVWaitCursor wait;
        result = TQVBenutzerdatenUpdate::Ausfuehren(*db, klasse, feld, text, QDate::currentDate());
    }
    ui->btAusfuehren->setEnabled(true);
    ui->btSchliessen->setEnabled(true);
    if (!result.ok) {
        // There are two kinds of failure: a database error (result.error) gets the data error
        // dialog, while a refused value only carries the text in fehler.
        if (result.error)
            ShowDataError(*result.error, QStringLiteral("Die Schülerdaten wurden nicht geändert."));
        else
            ShowTaskMessage(this, QStringLiteral("Ungültiger Eintrag"), result.fehler.toHtmlEscaped(),
                            QStringLiteral("W"));
        return;
    }
    m_changed = true;
    TQVServices::Data().RefreshBenutzer();
    QApplication::beep();
    PlayWaveResource(QStringLiteral("signal"));
    plainMessage(TQVBenutzerdatenUpdate::Fertig(result));
}
