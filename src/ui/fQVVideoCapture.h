#pragma once
// The webcam window (TfrmQVVideoCapture): takes one still picture from a camera through Qt
// Multimedia and hands it to its caller as an image; the caller stores it the way it stores a
// picture file. "Kamera starten" / "Kamera stoppen" runs the live view of the chosen camera,
// "Bild speichern" takes the picture and closes, "Schließen" cancels; " Kameraeinstellungen"
// and "Format" list the camera's formats and resolutions and choose the one the camera runs
// with (the camera's first one until then). Nothing is written to disk.

#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QCamera;
class QCameraDevice;
class QImageCapture;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace Ui {
class TfrmQVVideoCapture;
}

// Whether the machine offers a camera (QMediaDevices::videoInputs() not empty): the windows
// offer "Bild von Webcam aufnehmen..." only then.
bool VideoCaptureAvailable();
// Replaces the answer of VideoCaptureAvailable (tests); an empty provider restores the devices'.
void SetVideoCaptureAvailableProvider(std::function<bool()> provider);

class TfrmQVVideoCapture : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVVideoCapture(QWidget *parent = nullptr);
    ~TfrmQVVideoCapture() override;

    // Shows the window; true when closed by "Bild speichern", the picture then in image().
    bool execute();
    QImage image() const { return m_image; }

private:
    void fillCameras();
    void setRunning(bool on);
    void frameArrived(const QVideoFrame &frame);
    void takePicture();
    void accepted(const QImage &img);
    void chooseFormat(const QString &title);
    // The camera chosen in the list; a null device when it is no longer there.
    QCameraDevice selectedCamera() const;

    std::unique_ptr<Ui::TfrmQVVideoCapture> ui;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QCamera> m_camera;
    QVideoSink *m_sink = nullptr;
    QImage m_lastFrame;
    QImage m_image;
    int m_format = -1; // the chosen format of the camera in the list, -1: the camera's first
};
