// The webcam window on a machine without a camera (the test machines have none): nothing can be
// started or taken, the window says why, and closing it hands back no picture; the offer follows
// the machine's devices unless a test replaces the answer.

#include "ui/fQVVideoCapture.h"

#include <QtCore/QScopeGuard>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

class TestVideoCapture : public QObject
{
    Q_OBJECT

private slots:
    void offerFollowsTheDevices()
    {
        const bool machine = !QMediaDevices::videoInputs().isEmpty();
        QCOMPARE(VideoCaptureAvailable(), machine);
        SetVideoCaptureAvailableProvider([machine] { return !machine; });
        QCOMPARE(VideoCaptureAvailable(), !machine);
        SetVideoCaptureAvailableProvider({});
        QCOMPARE(VideoCaptureAvailable(), machine);
    }

    void withoutCameraNothingToTake()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        TfrmQVVideoCapture dlg;
        bool checked = false;
        QTimer::singleShot(0, &dlg, [&] {
            const auto closeAnyway = qScopeGuard([&] {
                if (dlg.isVisible())
                    dlg.findChild<QPushButton *>(QStringLiteral("btSchliessen"))->click();
            });
            QCOMPARE(dlg.windowTitle(), QStringLiteral(" QVS Kornalis"));
            QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cbKamera"))->count(), 0);
            auto *start = dlg.findChild<QPushButton *>(QStringLiteral("btKamera"));
            QVERIFY(!start->isEnabled());
            QCOMPARE(start->text(), QStringLiteral("Kamera starten"));
            QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btBildSpeichern"))->isEnabled());
            QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
                     QStringLiteral("Es ist keine Kamera angeschlossen."));
            checked = true;
        });
        QVERIFY(!dlg.execute());
        QVERIFY(checked);
        QVERIFY(dlg.image().isNull());
    }
};

QTEST_MAIN(TestVideoCapture)
#include "tst_videocapture.moc"
