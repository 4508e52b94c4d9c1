/*
 * A borderless, always-on-top wait window with one line of text, and on request a progress bar and
 * a cancel button. The window's fixed size follows what is visible: setProgress and setCancellable
 * show or hide their widget and recompute the size through fitSize. Pressing the button only sets
 * a flag, which the running work must poll through cancelled().
 */
#include "ui/fQVWaitInfo.h"

#include "ui_fQVWaitInfo.h"

#include <QtGui/QScreen>
#include <QtWidgets/QPushButton>

#include <algorithm>

TfrmQVWaitInfo::TfrmQVWaitInfo(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(new Ui::TfrmQVWaitInfo)
{
    ui->setupUi(this);
    // The window is shown without being activated, so the focus stays in the window that had it.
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
    ui->pbProgress->hide();
    ui->btAbbrechen->hide();
    connect(ui->btAbbrechen, &QPushButton::clicked, this, [this]() {
        // The button is disabled after the first press, and the flag stays set until
        // setCancellable is called again.
        m_cancelled = true;
        ui->btAbbrechen->setEnabled(false);
    });
    fitSize();
}

void TfrmQVWaitInfo::fitSize()
{
    // 318 x 90 inside the 4-pixel frame; the progress bar and the button add their height.
    int height = 90;
    for (QWidget *w : {static_cast<QWidget *>(ui->pbProgress), static_cast<QWidget *>(ui->btAbbrechen)}) {
        // Hidden widgets add nothing, so with neither one shown the window is 326 x 98 pixels.
        if (!w->isHidden())
            height += w->sizeHint().height() + ui->layPanel->spacing();
    }
    setFixedSize(318 + 2 * 4, height + 2 * 4);
}

void TfrmQVWaitInfo::setProgress(int done, int total)
{
    const bool shown = total > 0;
    if (shown) {
        ui->pbProgress->setRange(0, total);
        ui->pbProgress->setValue(std::clamp(done, 0, total));
    }
    // Visibility and size change only when the bar must appear or disappear; otherwise only its
    // range and value are updated.
    if (shown == ui->pbProgress->isHidden()) {
        ui->pbProgress->setVisible(shown);
        fitSize();
    }
}

void TfrmQVWaitInfo::setCancellable(bool cancellable)
{
    // Each call starts a new phase: the flag is cleared and the button enabled again, even when
    // its visibility does not change.
    m_cancelled = false;
    ui->btAbbrechen->setEnabled(true);
    if (cancellable == ui->btAbbrechen->isHidden()) {
        ui->btAbbrechen->setVisible(cancellable);
        fitSize();
    }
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
    if (over)
        area = over->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}
