#include "app/fmain.h"

#include "ui_fmain.h"

#include "core/progsettings.h"
#include "core/qvmessages.h"
#include "core/qvprog.h"
#include "core/version.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>

namespace {
const QString kPlacementKey = QStringLiteral("Ansicht");
// The kind of database the program manages, as named in its commands.
const QString kDBType = QStringLiteral("Schule");
} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmMain"));

    const QIcon icon(QStringLiteral(":/images/kornalis.svg"));
    if (!icon.isNull())
        ui->ImStartseite->setPixmap(icon.pixmap(160, 160));
    ui->ImStartseite->installEventFilter(this);

    // Five status panels: date, entries, filter, sort order / read-only, session kind.
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(i == 4 ? 40 : 100);
        ui->StatusBar->addPermanentWidget(panel, i == 3 ? 1 : 0);
        m_statusPanels << panel;
    }
    ui->StatusBar->setEnabled(false);

    connect(ui->acDBSelect, &QAction::triggered, this, &TfrmMain::acDBSelectExecute);
    connect(ui->btAuswahlSchule, &QPushButton::clicked, this, &TfrmMain::acDBSelectExecute);
    connect(ui->acProgEnd, &QAction::triggered, this, &TfrmMain::acProgEndExecute);
    connect(ui->mnuDektopIcon, &QAction::triggered, this, &TfrmMain::mnuDektopIconClick);
    connect(ui->mnuQVSInternetseite, &QAction::triggered, this, &TfrmMain::mnuQVSInternetseiteClick);
    connect(ui->acHelpInfo, &QAction::triggered, this, &TfrmMain::acHelpInfoExecute);
}

TfrmMain::~TfrmMain() = default;

bool TfrmMain::FormCreate()
{
    // Hints stay on screen for nine seconds.
    setToolTipDuration(9000);
    for (QWidget *w : findChildren<QWidget *>())
        w->setToolTipDuration(9000);

    setWindowTitle(ProgEnv->PName);
    // The pages are switched by the program only; the stacked widget has no tabs.
    ui->pgc->setCurrentWidget(ui->tbsStart);
    ui->acDBSelect->setText(kDBType + QStringLiteral(" &auswählen..."));

    bool loaded = true;
    LoadWindowPlacement(this, kPlacementKey);
    QString error;
    if (!LoadProgSettings(*ProgEnv, &error))
        loaded = false;
    if (!loaded)
        ShowTaskMessage(this, QStringLiteral("Programmstart"),
                        QStringLiteral("Fehler beim Laden der Programmeinstellungen"), QStringLiteral("I"));

    if (!ProgEnv->CheckPWProg())
        return false;
    // The database of the last run is remembered but never opened at start.
    ProgEnv->FAFileName.clear();
    ProgEnv->FDataBase.clear();
    ShowDBStatus();
    return true;
}

void TfrmMain::ShowDBStatus()
{
    if (!ProgEnv->DBOpen) {
        setWindowTitle(QStringLiteral("QVS Kornalis - [Schule auswählen]"));
        ui->pgc->setCurrentWidget(ui->tbsStart);
        for (QLabel *panel : m_statusPanels) {
            panel->clear();
            panel->setToolTip(QString());
        }
    } else {
        setWindowTitle(QStringLiteral("QVS Kornalis - [") + ProgEnv->FAFileName + u']');
    }
    ui->StatusBar->repaint();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool TfrmMain::RunClosingBackup()
{
    // Hook of the closing backup: with a local database open and AutoBackup on, the data module's
    // DBAutoBackup shows the backup dialog and its answer decides. Without an open database
    // nothing is offered, and no database can be opened in this version yet.
    return true;
}

void TfrmMain::CloseDatabase()
{
    // Hook of the data module's DBClose; no database can be open in this version yet.
}

bool TfrmMain::FormCloseQuery()
{
    if (!RunClosingBackup())
        return false;
    QCoreApplication::processEvents();
    ProgEnv->ShowWaitInfo(QStringLiteral("Programm wird beendet"));
    CloseDatabase();
    QString error;
    if (!SaveProgSettings(*ProgEnv, &error)) {
        ShowTaskMessage(this, QStringLiteral("Programm beenden"), error.toHtmlEscaped(), QStringLiteral("I"),
                        QStringLiteral("signal"));
    } else {
        SaveWindowPlacement(this, kPlacementKey);
    }
    ProgEnv->HideWaitInfo();
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ImStartseite && event->type() == QEvent::MouseButtonRelease) {
        acDBSelectExecute();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::acDBSelectExecute()
{
    ShowTaskMessage(this, QStringLiteral("Schule auswählen"),
                    QStringLiteral("Die Schulauswahl steht in dieser Version noch nicht zur Verfügung."),
                    QStringLiteral("I"));
    ShowDBStatus();
}

void TfrmMain::acProgEndExecute()
{
    close();
}

void TfrmMain::mnuDektopIconClick()
{
    ProgEnv->CreateDesktopIcon();
}

void TfrmMain::mnuQVSInternetseiteClick()
{
    ProgEnv->StartURL(QStringLiteral(KX_WEB_SITE));
}

void TfrmMain::acHelpInfoExecute()
{
    ProgEnv->ShowProgInfo(QString());
}
