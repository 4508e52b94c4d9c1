#pragma once
// The window of the network-share tool (TfrmMain): the title panel, start and stop, the
// access data the workstations type in, and the school's folder. It only wires the widgets;
// the server is TQVShareServer, the texts and small rules are in sharesettings.h.

#include "sharetool/shareserver.h"
#include "sharetool/sharesettings.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace Ui {
class TfrmShareMain;
}

namespace kx::sharetool {

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(const TQVShareArguments &arguments, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The colours of the title panel while the server runs and while it is stopped.
    static QColor StartedColor() { return QColor(0x00, 0x80, 0x00); }
    static QColor StoppedColor() { return QColor(0x80, 0x00, 0x00); }
    // The password field while it holds text and while it is empty.
    static QColor PasswordColor(bool empty) { return empty ? QColor(Qt::yellow) : QColor(Qt::white); }

    TQVShareServer &Server() { return m_server; }
    // Where the server listens; empty (the program): every interface. Tests use "127.0.0.1".
    void SetBindAddress(const QString &address) { m_bindAddress = address; }

    void StartButtonClick();
    void StopButtonClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Stops the server (wait window while it takes long); a failure is shown. True when stopped.
    bool stopServer();
    void showStarted();
    void showStopped();
    void passwordChanged();
    void setTitleColor(const QColor &color);

    Ui::TfrmShareMain *ui;
    TQVShareArguments m_arguments;
    TQVShareServer m_server;
    QString m_bindAddress;
    bool m_stopping = false; // Stop is waiting for the server (the wait window lets events in)
    QElapsedTimer m_stopClock; // since the stop began
    bool m_starting = false;    // Start is waiting for the server to answer
    QElapsedTimer m_startClock; // since the start began
};

} // namespace kx::sharetool
