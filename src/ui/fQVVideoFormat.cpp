/*
 * Lists a camera's video formats, one line each as VideoFormatText builds it, and returns the
 * chosen line's position. execute fills the list through Fill and runs the dialog modally. The
 * result is the list's current row, so OK is enabled only while a row is selected, and a
 * double-click accepts the row under it.
 */
#include "ui/fQVVideoFormat.h"

#include "ui_fQVVideoFormat.h"

#include <QtWidgets/QPushButton>

#include <cmath>

QString VideoFormatText(const TQVVideoFormatEntry &format)
{
    QString text = QString::number(format.resolution.width()) + QStringLiteral(" x ") +
                   QString::number(format.resolution.height());
    if (!format.pixelFormat.isEmpty())
        text += QStringLiteral("  ") + format.pixelFormat;
    // Rates are rounded to whole frames, and lo appears only as the start of a range. Min 5 and
    // max 30 give "5-30 Bilder/s", min 0 or min 30 with max 30 give "30 Bilder/s", and a max that
    // rounds to 0 adds no rate at all.
    const int lo = int(std::lround(format.minFrameRate));
    const int hi = int(std::lround(format.maxFrameRate));
    if (hi > 0)
        text += QStringLiteral("  ") + (lo > 0 && lo != hi ? QString::number(lo) + u'-' : QString()) +
                QString::number(hi) + QStringLiteral(" Bilder/s");
    return text;
}

TfrmQVVideoFormat::TfrmQVVideoFormat(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmQVVideoFormat>())
{
    ui->setupUi(this);
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lvFormate, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ui->lvFormate, &QListWidget::currentRowChanged, this,
            [this](int row) { ui->btOK->setEnabled(row >= 0); });
}

TfrmQVVideoFormat::~TfrmQVVideoFormat() = default;

void TfrmQVVideoFormat::Fill(const QString &title, const QString &camera,
                             const QList<TQVVideoFormatEntry> &formats, int current)
{
    setWindowTitle(title);
    ui->lbKamera->setText(QStringLiteral("Kamera: ") + camera);
    ui->lvFormate->clear();
    for (const TQVVideoFormatEntry &f : formats)
        ui->lvFormate->addItem(VideoFormatText(f));
    // With no formats the list stays empty and OK is disabled, so only cancelling is left and
    // execute returns -1.
    if (formats.isEmpty()) {
        ui->lbFormate->setText(
            QStringLiteral("Die Kamera nennt keine Formate; sie wählt ihr Format selbst."));
        ui->btOK->setEnabled(false);
        return;
    }
    // A current outside the list, -1 included, selects the first format.
    ui->lvFormate->setCurrentRow(current >= 0 && current < formats.size() ? current : 0);
}

int TfrmQVVideoFormat::Selected() const
{
    return ui->lvFormate->currentRow();
}

int TfrmQVVideoFormat::execute(const QString &title, const QString &camera,
                               const QList<TQVVideoFormatEntry> &formats, int current)
{
    Fill(title, camera, formats, current);
    return exec() == QDialog::Accepted ? Selected() : -1;
}
