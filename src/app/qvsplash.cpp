/*
 * Shows the start-up splash window: the constructor lays out icon, title and texts with layouts,
 * paintEvent draws the white ground, the yellow band and the navy frame behind them, and showNow
 * centres the window and forces it onto the screen before any event loop runs.
 */
#include "app/qvsplash.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {
const QColor kNavy(0x1f, 0x3a, 0x93);
const QColor kYellow(0xff, 0xd2, 0x1f);
// kFrame is the frame pen's width; the band starts 150 pixels from the top and is 14 high.
constexpr int kFrame = 4;
constexpr int kBandTop = 150;
constexpr int kBandHeight = 14;
} // namespace

TQVSplashFRM::TQVSplashFRM(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("QVSplashFRM"));
    // Closing only hides the window; deleting it is left to its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(420, 220);
    // paintEvent fills the whole rectangle itself.
    setAutoFillBackground(false);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("imIcon"));
    const QIcon icon = QApplication::windowIcon();
    m_image->setPixmap(icon.pixmap(64, 64));
    m_image->setFixedSize(64, 64);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    m_title->setText(QCoreApplication::applicationName());
    QFont tf = m_title->font();
    tf.setPointSize(18);
    tf.setBold(true);
    m_title->setFont(tf);

    auto *maker = new QLabel(QStringLiteral("Quorvel Software"), this);
    maker->setObjectName(QStringLiteral("lbMaker"));
    auto *starting = new QLabel(QStringLiteral("Programm wird gestartet...."), this);
    starting->setObjectName(QStringLiteral("lbStart"));

    const QString navyText = QStringLiteral("color: %1;").arg(kNavy.name());
    for (QLabel *l : {m_title, maker, starting})
        l->setStyleSheet(navyText);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(maker);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_image, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addLayout(texts, 1);
    auto *main = new QVBoxLayout(this);
    // Bottom margin 220 − 150 + 4 = 74, so the layout ends at y 146 and the "starting" text sits 4
    // pixels above the band.
    main->setContentsMargins(24, 24, 24, height() - kBandTop + 4);
    main->addLayout(top);
    main->addStretch();
    main->addWidget(starting);
}

void TQVSplashFRM::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The band runs between the frame's sides, from x 4 to 416.
    p.fillRect(QRect(kFrame, kBandTop, width() - 2 * kFrame, kBandHeight), kYellow);
    p.setPen(QPen(kNavy, kFrame));
    p.setBrush(Qt::NoBrush);
    // The 4-pixel pen is centred on the line, so moving the rectangle in by 2 keeps the whole
    // stroke inside the window.
    p.drawRect(rect().adjusted(kFrame / 2, kFrame / 2, -kFrame / 2, -kFrame / 2));
}

void TQVSplashFRM::showNow()
{
    // Without a primary screen the window keeps its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    show();
    raise();
    // repaint paints at once; processEvents then handles pending events except user input, since
    // no event loop runs yet.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
