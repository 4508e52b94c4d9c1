/*
 * Hosts the update window on top of TQVOnlineUpdates. The buttons call its program update and
 * forms download and open its news page through UrlOpener. While either long action runs, setBusy
 * disables every button, and closeEvent and keyPressEvent refuse to close. A program update that
 * asks to quit sets m_quit and accepts, so the caller must read quitRequested.
 */
#include "app/online/fUpdates.h"

#include "domain/qvprog.h"
#include "ui/qvprogui.h"
#include "ui_fUpdates.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QTabBar>

TfrmUpdates::TfrmUpdates(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmUpdates)
{
    ui->setupUi(this);
    // no system buttons: the window is closed with " Schließen"
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The tab bar is hidden, so pages change only in code; execute selects the program update
    // page.
    ui->pgcUpdates->tabBar()->hide();
    ui->lbInternetseite->setText(QStringLiteral("Weitere Informationen finden Sie auf unserer Internetseite ") +
                                 LoadOnlineSettings(ProgEnv->ProgDir()).webSite);
    UrlOpener = [](const QString &url) { StartURL(url); };
    connect(ui->btProgrammUpdate, &QPushButton::clicked, this, &TfrmUpdates::btProgrammUpdateClick);
    connect(ui->btFormulardownload, &QPushButton::clicked, this, &TfrmUpdates::btFormulardownloadClick);
    connect(ui->btNeuerungen, &QPushButton::clicked, this, &TfrmUpdates::btNeuerungenClick);
    connect(ui->btClose, &QPushButton::clicked, this, &TfrmUpdates::btCloseClick);
}

TfrmUpdates::~TfrmUpdates()
{
    delete ui;
}

bool TfrmUpdates::execute()
{
    setWindowTitle(ProgEnv->PName);
    ui->lbAktuelleVersion->setText(QStringLiteral("Installierte Version:    ") + ProgEnv->PVersion);
    // Resets the buttons each time the window is shown, including the forms button, whose state
    // depends on whether a school is open then.
    setBusy(false);
    ui->pgcUpdates->setCurrentWidget(ui->tbsProgrammupdate);
    return exec() == QDialog::Accepted;
}

void TfrmUpdates::setBusy(bool busy)
{
    m_busy = busy;
    ui->btProgrammUpdate->setEnabled(!busy);
    ui->btNeuerungen->setEnabled(!busy);
    // The forms download also needs an open school.
    ui->btFormulardownload->setEnabled(!busy && ProgEnv->DBOpen);
    ui->btClose->setEnabled(!busy);
}

void TfrmUpdates::btProgrammUpdateClick()
{
    setBusy(true);
    const TQVProgramUpdateOutcome outcome = m_rules.ProgramUpdate();
    // The buttons are enabled again before the outcome is checked, also when the program is about
    // to quit.
    setBusy(false);
    if (outcome == TQVProgramUpdateOutcome::QuitNow) {
        m_quit = true;
        // Accepting makes execute return true, the same as a plain close; only quitRequested tells
        // the two apart.
        accept();
    }
}

void TfrmUpdates::btFormulardownloadClick()
{
    setBusy(true);
    m_rules.DownloadForms();
    setBusy(false);
}

void TfrmUpdates::btNeuerungenClick()
{
    UrlOpener(m_rules.NewsPage());
}

void TfrmUpdates::btCloseClick()
{
    accept();
}

void TfrmUpdates::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open while an action runs.
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmUpdates::keyPressEvent(QKeyEvent *event)
{
    // Escape closes only when nothing runs
    if (event->key() == Qt::Key_Escape && m_busy)
        return;
    QDialog::keyPressEvent(event);
}
