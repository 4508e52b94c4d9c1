/*
 * A frameless, always-on-top window that shows a wait message without taking focus. The generated
 * Ui class builds the panel and labels, the constructor colours the frame and panel and fixes the
 * size, setText and text pass through to the label, and centreOn places the window.
 */
#include "core/fQVWaitInfo.h"

#include "ui_fQVWaitInfo.h"

#include <QtGui/QScreen>

TfrmQVWaitInfo::TfrmQVWaitInfo(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(new Ui::TfrmQVWaitInfo)
{
    ui->setupUi(this);
    // The window appears without taking focus away from the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The 4-pixel black frame is the window's own background around the white panel.
    setAutoFillBackground(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, Qt::black);
    setPalette(frame);
    ui->pnWait->setAutoFillBackground(true);
    QPalette panel = ui->pnWait->palette();
    panel.setColor(QPalette::Window, Qt::white);
    panel.setColor(QPalette::WindowText, Qt::black);
    ui->pnWait->setPalette(panel);
    // A 318×90 panel plus a 4-pixel frame on each side gives a fixed 326×98 window.
    setFixedSize(318 + 2 * 4, 90 + 2 * 4);
}

TfrmQVWaitInfo::~TfrmQVWaitInfo()
{
    delete ui;
}

void TfrmQVWaitInfo::setText(const QString &text)
{
    ui->lbText->setText(text);
}

QString TfrmQVWaitInfo::text() const
{
    return ui->lbText->text();
}

void TfrmQVWaitInfo::centreOn(QWidget *over)
{
    QRect area;
    // frameGeometry includes the other window's decoration. Without a widget, the primary screen's
    // usable area is used, and with neither the window keeps its position.
    if (over)
        area = over->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}
