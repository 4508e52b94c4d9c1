#pragma once
// The camera's formats and resolutions (" Kameraeinstellungen" and "Format" of the webcam
// window): one line per video format the camera offers, the chosen one is used when the camera
// runs.

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmQVVideoFormat;
}

// One video format of a camera.
struct TQVVideoFormatEntry
{
    QString pixelFormat; // e.g. "YUYV", "Jpeg"
    QSize resolution;
    float minFrameRate = 0;
    float maxFrameRate = 0;
};

// "1280 x 720  YUYV  30 Bilder/s" ("5-30 Bilder/s" for a range; no rate when unknown).
QString VideoFormatText(const TQVVideoFormatEntry &format);

class TfrmQVVideoFormat : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVVideoFormat(QWidget *parent = nullptr);
    ~TfrmQVVideoFormat() override;

    // Lists the formats of the camera with `current` selected (-1: the first) and shows the
    // dialog modally; the chosen format's position, or -1 when cancelled.
    int execute(const QString &title, const QString &camera, const QList<TQVVideoFormatEntry> &formats,
                int current);

    // Fills the dialog as execute does, without showing it (tests, screenshots).
    void Fill(const QString &title, const QString &camera, const QList<TQVVideoFormatEntry> &formats,
              int current);
    int Selected() const;

private:
    std::unique_ptr<Ui::TfrmQVVideoFormat> ui;
};
