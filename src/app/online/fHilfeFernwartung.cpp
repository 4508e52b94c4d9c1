/*
 * Shows the remote-help dialog. execute fills in program name, version and the supporter contact
 * from TQVHilfeFernwartung, and lets the contact be edited only while a school is open. When the
 * dialog is accepted, execute saves the contact if it changed. The buttons print selection data
 * via OptionsStore, open the download page through UrlOpener and start the remote-support program
 * through ProgramStarter.
 */
#include "app/online/fHilfeFernwartung.h"

#include "app/online/hilfefernwartung.h"
#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvprogui.h"
#include "ui_fHilfeFernwartung.h"

TfrmHilfeFernwartung::TfrmHilfeFernwartung(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmHilfeFernwartung)
{
    ui->setupUi(this);
    ui->lbText->setText(QStringLiteral("Bei einigen QVS Programmen können Sie bei Problemen direkte Hilfe per "
                                       "Fernwartung erhalten.\r\n\r\nAuch Programmvorführungen oder Online-Schulungen "
                                       "sind auf diesem Weg möglich."));
    // Default actions; the buttons always call through these public members, so they can be
    // replaced before execute.
    UrlOpener = [](const QString &url) { StartURL(url); };
    ProgramStarter = [this](const QString &program) { return StartProgram(program, {}, this); };
    connect(ui->btPrintEinstellungen, &QPushButton::clicked, this, &TfrmHilfeFernwartung::btPrintEinstellungenClick);
    connect(ui->btDownload, &QPushButton::clicked, this, &TfrmHilfeFernwartung::btDownloadClick);
    connect(ui->btStart, &QPushButton::clicked, this, &TfrmHilfeFernwartung::btStartClick);
    // Close accepts the dialog, which is the only way to reach the save in execute.
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmHilfeFernwartung::~TfrmHilfeFernwartung()
{
    delete ui;
}

QString TfrmHilfeFernwartung::execute()
{
    ui->lbProg->setText(ProgEnv->PName);
    ui->lbVersion->setText(QStringLiteral("Version  ") + ProgEnv->PVersion);
    const bool open = ProgEnv->DBOpen;
    ui->btPrintEinstellungen->setVisible(open);
    const TQVSupporterContact stored = TQVHilfeFernwartung::Load();
    ui->eName->setText(stored.betreuer);
    ui->eTelefon->setText(stored.telefon);
    ui->eMail->setText(stored.email);
    ui->eKundenNr->setText(stored.serviceNr);
    // Without an open school the fields only display values and the print button is hidden.
    for (QWidget *w : {ui->eName, ui->eTelefon, ui->eMail, ui->eKundenNr})
        w->setEnabled(open);

    if (exec() == QDialog::Accepted && open) {
        const TQVSupporterContact typed{ui->eName->text(), ui->eTelefon->text(), ui->eMail->text(),
                                        ui->eKundenNr->text()};
        QString error;
        // Unchanged values are not written; a failed write shows Save's reason as a warning.
        if (typed != stored && !TQVHilfeFernwartung::Save(typed, &error))
            Prompts().Message(QStringLiteral("Fehler"),
                              QStringLiteral("Die Daten des Betreuers konnten nicht gespeichert werden."),
                              QStringLiteral("W"), QString(), error);
    }
    return QString();
}

void TfrmHilfeFernwartung::btPrintEinstellungenClick()
{
    // Without OptionsStore the button does nothing.
    if (OptionsStore)
        OptionsStore->AuswahldatenPrint(QString());
}

void TfrmHilfeFernwartung::btDownloadClick()
{
    UrlOpener(TQVHilfeFernwartung::DownloadPage());
}

void TfrmHilfeFernwartung::btStartClick()
{
    TQVHilfeFernwartung::StartRemoteSupport(ProgramStarter);
}
