/*
 * Takes a still picture from a camera. fillCameras lists the video inputs, and toggling btKamera
 * calls setRunning, which either builds a QCamera, QImageCapture and QMediaCaptureSession feeding
 * the shared video sink or tears them all down. Each frame goes through frameArrived into the live
 * view and m_lastFrame. takePicture asks for a still, and accepted stores the first non-null image
 * and closes with OK, with the last frame as fallback. chooseFormat picks the format index the
 * next start applies, and VideoCaptureAvailable can be redirected through a provider.
 */
#include "ui/fQVVideoCapture.h"

#include "domain/qvprog.h"
#include "ui/fQVVideoFormat.h"
#include "ui_fQVVideoCapture.h"

#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QCameraFormat>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

namespace {

std::function<bool()> &availableProvider()
{
    // A function-local static is constructed on first use, so a provider can be set regardless of
    // static initialisation order.
    static std::function<bool()> provider;
    return provider;
}

} // namespace

bool VideoCaptureAvailable()
{
    // An empty provider falls through to asking the system for video inputs.
    if (const auto &p = availableProvider())
        return p();
    return !QMediaDevices::videoInputs().isEmpty();
}

void SetVideoCaptureAvailableProvider(std::function<bool()> provider)
{
    availableProvider() = std::move(provider);
}

TfrmQVVideoCapture::TfrmQVVideoCapture(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmQVVideoCapture>())
{
    ui->setupUi(this);
    // The sink lives as long as the dialog and is attached to each new session.
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &TfrmQVVideoCapture::frameArrived);
    connect(ui->btKamera, &QPushButton::toggled, this, &TfrmQVVideoCapture::setRunning);
    connect(ui->btBildSpeichern, &QPushButton::clicked, this, &TfrmQVVideoCapture::takePicture);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    // A different camera makes the stored format index meaningless, so it is reset and a running
    // camera is stopped.
    connect(ui->cbKamera, &QComboBox::currentIndexChanged, this, [this](int) {
        m_format = -1;
        if (ui->btKamera->isChecked())
            ui->btKamera->setChecked(false);
    });
    connect(ui->btKameraeinstellungen, &QPushButton::clicked, this,
            [this] { chooseFormat(QStringLiteral(" Kameraeinstellungen")); });
    connect(ui->btFormat, &QPushButton::clicked, this, [this] { chooseFormat(QStringLiteral(" Format")); });
}

TfrmQVVideoCapture::~TfrmQVVideoCapture()
{
    // Runs in the destructor body while ui still exists, since setRunning touches its widgets.
    setRunning(false);
}

bool TfrmQVVideoCapture::execute()
{
    setWindowTitle(u' ' + (ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis")));
    m_image = QImage();
    fillCameras();
    // An OK without a taken picture counts as cancel; the camera is stopped either way.
    const bool ok = exec() == QDialog::Accepted && !m_image.isNull();
    setRunning(false);
    return ok;
}

void TfrmQVVideoCapture::fillCameras()
{
    // Blocked so filling the box does not run the camera-change handler for each added item.
    const QSignalBlocker block(ui->cbKamera);
    ui->cbKamera->clear();
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &c : cameras)
        ui->cbKamera->addItem(c.description(), c.id());
    if (!cameras.isEmpty())
        ui->cbKamera->setCurrentIndex(0);
    ui->btKamera->setEnabled(!cameras.isEmpty());
    ui->btKameraeinstellungen->setEnabled(!cameras.isEmpty());
    ui->btFormat->setEnabled(!cameras.isEmpty());
    m_format = -1;
    if (cameras.isEmpty())
        ui->lbInfo->setText(QStringLiteral("Es ist keine Kamera angeschlossen."));
}

void TfrmQVVideoCapture::setRunning(bool on)
{
    if (!on) {
        // the capture chain exists only while the camera runs
        if (m_camera)
            m_camera->stop();
        // The session is destroyed before the capture and camera it refers to.
        m_session.reset();
        m_capture.reset();
        m_camera.reset();
        m_lastFrame = QImage();
        ui->ivLive->clear();
        ui->lbInfo->clear();
        ui->btBildSpeichern->setEnabled(false);
        // Blocked so unchecking the button does not call setRunning(false) again through toggled.
        const QSignalBlocker block(ui->btKamera);
        ui->btKamera->setChecked(false);
        ui->btKamera->setText(QStringLiteral("Kamera starten"));
        return;
    }
    const QCameraDevice device = selectedCamera();
    if (device.isNull()) {
        // setRunning(false) resets the button and clears lbInfo, so the message must be set after
        // it.
        setRunning(false);
        ui->lbInfo->setText(QStringLiteral("Die gewählte Kamera ist nicht mehr angeschlossen."));
        return;
    }
    m_camera = std::make_unique<QCamera>(device);
    const QList<QCameraFormat> formats = device.videoFormats();
    // A format index of -1, or one beyond this camera's list, keeps the camera's default format.
    if (m_format >= 0 && m_format < formats.size())
        m_camera->setCameraFormat(formats.at(m_format));
    m_capture = std::make_unique<QImageCapture>();
    m_session = std::make_unique<QMediaCaptureSession>();
    // stopped after the camera's own signal has returned, never inside it
    connect(
        m_camera.get(), &QCamera::errorOccurred, this,
        [this](QCamera::Error, const QString &text) {
            setRunning(false);
            ui->lbInfo->setText(QStringLiteral("Die Kamera kann nicht verwendet werden: ") + text);
        },
        Qt::QueuedConnection);
    connect(m_capture.get(), &QImageCapture::imageCaptured, this,
            [this](int, const QImage &img) { accepted(img); });
    connect(m_capture.get(), &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &) {
        // the still could not be taken: the picture on screen is what the user chose
        accepted(m_lastFrame);
    });
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_capture.get());
    m_session->setVideoSink(m_sink);
    m_camera->start();
    ui->btKamera->setText(QStringLiteral("Kamera stoppen"));
}

void TfrmQVVideoCapture::frameArrived(const QVideoFrame &frame)
{
    if (!m_camera || !frame.isValid())
        return;
    const QImage img = frame.toImage();
    if (img.isNull())
        return;
    // The info line is written only for the first frame after a start, while m_lastFrame is still
    // null.
    if (m_lastFrame.isNull())
        ui->lbInfo->setText(QStringLiteral("Aufnahme %1 x %2 x %3")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(QVideoFrameFormat::pixelFormatToString(frame.pixelFormat())));
    m_lastFrame = img;
    // Only the view is scaled to the label's size; m_lastFrame keeps the full-size image.
    ui->ivLive->setPixmap(QPixmap::fromImage(img).scaled(ui->ivLive->size(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
    ui->btBildSpeichern->setEnabled(true);
}

void TfrmQVVideoCapture::takePicture()
{
    // nothing on screen, nothing to take
    if (m_lastFrame.isNull())
        return;
    // Disabled at once; the next arriving frame enables it again.
    ui->btBildSpeichern->setEnabled(false);
    // When no capture can be started, the frame on screen is taken instead.
    if (m_capture && m_capture->isReadyForCapture() && m_capture->capture() >= 0)
        return; // imageCaptured or errorOccurred follows
    accepted(m_lastFrame);
}

void TfrmQVVideoCapture::accepted(const QImage &img)
{
    // Once the dialog is accepted, further images are ignored, so a capture that reports both an
    // image and an error accepts only once.
    if (img.isNull() || result() == QDialog::Accepted)
        return;
    m_image = img;
    accept();
}

QCameraDevice TfrmQVVideoCapture::selectedCamera() const
{
    // Cameras are matched by id, so a device unplugged since fillCameras yields a null device.
    const QByteArray id = ui->cbKamera->currentData().toByteArray();
    for (const QCameraDevice &c : QMediaDevices::videoInputs()) {
        if (c.id() == id)
            return c;
    }
    return QCameraDevice();
}

void TfrmQVVideoCapture::chooseFormat(const QString &title)
{
    const QCameraDevice device = selectedCamera();
    if (device.isNull()) {
        ui->lbInfo->setText(QStringLiteral("Die gewählte Kamera ist nicht mehr angeschlossen."));
        return;
    }
    QList<TQVVideoFormatEntry> entries;
    const QList<QCameraFormat> formats = device.videoFormats();
    for (const QCameraFormat &f : formats)
        entries.append({QVideoFrameFormat::pixelFormatToString(f.pixelFormat()), f.resolution(), f.minFrameRate(),
                        f.maxFrameRate()});
    TfrmQVVideoFormat dialog(this);
    const int chosen = dialog.execute(title, device.description(), entries, m_format);
    // A negative result means the format dialog was cancelled; the same index changes nothing.
    if (chosen < 0 || chosen == m_format)
        return;
    m_format = chosen;
    // a running camera starts again with the new format
    if (ui->btKamera->isChecked()) {
        // setRunning(false) unchecks the button with signals blocked, so checking it again emits
        // toggled and rebuilds the chain with the new format.
        setRunning(false);
        ui->btKamera->setChecked(true);
    }
}
