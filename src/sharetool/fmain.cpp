#include "sharetool/fmain.h"

#include "ui/qvmessages.h"
#include "domain/qvprog.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>

#include "ui_fmain.h"

namespace kx::sharetool {

namespace {

// The wait cursor while the server starts or stops; the administrator prompt lifts it.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

void setBase(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

} // namespace

TfrmMain::TfrmMain(const TQVShareArguments &arguments, QWidget *parent)
    : QWidget(parent), ui(new Ui::TfrmShareMain), m_arguments(arguments)
{
    ui->setupUi(this);
    setFixedWidth(508);
    setAttribute(Qt::WA_DeleteOnClose, false);

    connect(ui->StartButton, &QPushButton::clicked, this, &TfrmMain::StartButtonClick);
    connect(ui->StopButton, &QPushButton::clicked, this, &TfrmMain::StopButtonClick);
    connect(ui->eUserPassword, &QLineEdit::textChanged, this, &TfrmMain::passwordChanged);
    connect(&m_server, &TQVShareServer::Stopped, this, &TfrmMain::showStopped);
    // A server that does not end at once (it lost its shutdown thread) may take a minute: after
    // a second the wait window says so and is painted while the stop waits; input stays out
    // meanwhile. A server that answers is gone before that.
    m_server.StopWaiting = [this] {
        if (m_stopClock.elapsed() < 1000)
            return;
        if (WaitInfoVisible())
            WaitInfoSetText(StopWaitText());
        else
            ShowWaitInfo(StopWaitText());
    };

    // A server that starts slowly (a busy machine) is waited for: after a second the wait window
    // says so.
    m_server.StartWaiting = [this] {
        if (m_startClock.elapsed() < 1000)
            return;
        if (WaitInfoVisible())
            WaitInfoSetText(StartWaitText());
        else
            ShowWaitInfo(StartWaitText());
    };

    // The administrator password of the school, when it has one, before anything is served;
    // typed correctly once, it is not asked again in this run.
    m_server.AdminGate = [this](const QString &stored) {
        if (!ProgEnv)
            return false;
        QApplication::restoreOverrideCursor();
        ProgEnv->SetPWAdmin(stored);
        const bool ok = ProgEnv->CheckPWAdmin();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return ok;
    };

    ui->lbLocalDBDirName->setText(QStringLiteral("Schuldatenbank:  ") + m_arguments.dbName);
    ui->eDBDir->setText(m_arguments.dbFolder);
    ui->eServerAdress->setText(HostIPv4Address());
    ui->eServerPort->setText(QString::number(DefaultSharePort));
    ui->eDBName->setText(ShareDatabaseName());
    ui->eUserName->setText(ShareUserName());
    passwordChanged();
    showStopped();
}

TfrmMain::~TfrmMain()
{
    m_server.disconnect(this);
    m_server.StopWaiting = nullptr; // no wait window while the window goes away
    m_server.StartWaiting = nullptr;
    m_server.Stop();
    delete ui;
}

void TfrmMain::setTitleColor(const QColor &color)
{
    QPalette p = ui->pnTop->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::WindowText, Qt::white);
    ui->pnTop->setPalette(p);
}

void TfrmMain::passwordChanged()
{
    setBase(ui->eUserPassword, PasswordColor(ui->eUserPassword->text().isEmpty()));
}

void TfrmMain::StartButtonClick()
{
    TQVShareSettings settings;
    settings.dbFolder = m_arguments.dbFolder;
    settings.port = SharePortFromText(ui->eServerPort->text());
    settings.password = ui->eUserPassword->text();
    settings.bindAddress = m_bindAddress;
    ui->eServerPort->setText(QString::number(settings.port)); // the port the workstations type in

    TQVShareStartResult result;
    {
        WaitCursor wait;
        ui->StartButton->setEnabled(false);
        m_starting = true;
        m_startClock.start();
        result = m_server.Start(settings);
        m_starting = false;
        HideWaitInfo();
    }
    for (const TQVShareMessage &m : std::as_const(result.messages))
        ShowTaskMessage(this, m.title, m.text, m.kind);
    if (result.started) {
        showStarted();
        return;
    }
    ui->StartButton->setEnabled(true);
    ui->StopButton->setEnabled(false);
    if (result.passwordMissing) {
        if (ui->eUserPassword->isVisible())
            ui->eUserPassword->setFocus();
        passwordChanged();
    }
}

void TfrmMain::StopButtonClick()
{
    if (m_stopping)
        return;
    if (m_server.ConnectedSessions() > 0 &&
        AskTaskChoice(this, StopQuestionText(), QString(), QStringLiteral("Ja"), QStringLiteral("Nein")) != 1)
        return;
    ui->StopButton->setEnabled(false);
    stopServer();
}

bool TfrmMain::stopServer()
{
    QString error;
    bool stopped = false;
    {
        WaitCursor wait;
        m_stopping = true;
        m_stopClock.start();
        stopped = m_server.Stop(&error);
        m_stopping = false;
        HideWaitInfo();
    }
    if (!stopped) {
        ui->StartButton->setEnabled(false);
        ui->StopButton->setEnabled(true);
        ShowTaskMessage(this, StopFailedTitle(), error.toHtmlEscaped(), QStringLiteral("E"));
    }
    return stopped;
}

void TfrmMain::showStarted()
{
    ui->StartButton->setEnabled(false);
    ui->StopButton->setEnabled(true);
    setTitleColor(StartedColor());
    ui->pnHinweis->show();
    ui->pnZugangsdaten->hide();
}

void TfrmMain::showStopped()
{
    ui->StartButton->setEnabled(true);
    ui->StopButton->setEnabled(false);
    setTitleColor(StoppedColor());
    ui->pnHinweis->hide();
    ui->lbHinweisStart->setText(StoppedHintText());
    ui->pnZugangsdaten->show();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing ends the server and every connection, without asking. While a stop waits, the
    // window stays; a server that could not be ended keeps it open with the error shown.
    if (m_stopping || m_starting || !stopServer()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace kx::sharetool
