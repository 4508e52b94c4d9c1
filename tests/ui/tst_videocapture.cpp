// The webcam window on a machine without a camera (the test machines have none): nothing can be
// started, taken or set up, the window says why, and closing it hands back no picture; the offer
// follows the machine's devices unless a test replaces the answer. The camera's formats and
// resolutions in their own dialog, filled as a camera lists them.

#include "ui/fQVVideoCapture.h"
#include "ui/fQVVideoFormat.h"

#include <QtCore/QScopeGuard>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

class TestVideoCapture : public QObject
{
    Q_OBJECT

private slots:
    // Without an override, the answer is whether Qt lists any video input. A provider replaces
    // that answer, and an empty provider restores it. The test turns the machine's own answer
    // around, so the override shows whether or not a camera is attached.
    void offerFollowsTheDevices()
    {
        const bool machine = !QMediaDevices::videoInputs().isEmpty();
        QCOMPARE(VideoCaptureAvailable(), machine);
        SetVideoCaptureAvailableProvider([machine] { return !machine; });
        QCOMPARE(VideoCaptureAvailable(), !machine);
        // Clearing the provider matters because it would otherwise outlive this test and invert
        // the answer for every later one.
        SetVideoCaptureAvailableProvider({});
        QCOMPARE(VideoCaptureAvailable(), machine);
    }

    void withoutCameraNothingToTake()
    {
        // Every expectation below assumes an empty device list; with a camera the buttons and the
        // info text would differ.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        TfrmQVVideoCapture dlg;
        bool checked = false;
        // execute() runs until the dialog closes, so the checks run from a zero-delay timer that
        // fires once the dialog is up.
        QTimer::singleShot(0, &dlg, [&] {
            // A failing QCOMPARE or QVERIFY returns early from the lambda. The guard still clicks
            // the close button so execute() returns instead of hanging the test run.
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
            QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btKameraeinstellungen"))->isEnabled());
            QVERIFY(!dlg.findChild<QPushButton *>(QStringLiteral("btFormat"))->isEnabled());
            QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
                     QStringLiteral("Es ist keine Kamera angeschlossen."));
            // Set only after every check has passed; an early return leaves it false, and the
            // check after execute() catches that.
            checked = true;
        });
        // Closing through the close button without taking a picture makes execute() return false
        // and leaves image() null.
        QVERIFY(!dlg.execute());
        QVERIFY(checked);
        QVERIFY(dlg.image().isNull());
    }

    // Rates with equal bounds print once. A range prints both bounds in whole frames, so 5 to
    // 29.97 becomes "5-30". The row with an empty pixel format and both rates at zero keeps only
    // the size.
    void formatTexts_data()
    {
        QTest::addColumn<QString>("pixel");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::addColumn<QString>("text");
        QTest::newRow("fixed rate") << "YUYV" << QSize(1280, 720) << 30.0f << 30.0f << "1280 x 720  YUYV  30 Bilder/s";
        QTest::newRow("range") << "Jpeg" << QSize(640, 480) << 5.0f << 29.97f << "640 x 480  Jpeg  5-30 Bilder/s";
        QTest::newRow("no rate") << "" << QSize(320, 240) << 0.0f << 0.0f << "320 x 240";
    }
    void formatTexts()
    {
        QFETCH(QString, pixel);
        QFETCH(QSize, size);
        QFETCH(float, lo);
        QFETCH(float, hi);
        QFETCH(QString, text);
        // The brace order is pixel format, size, lowest rate, highest rate, the same order the
        // format list below uses.
        QCOMPARE(VideoFormatText({pixel, size, lo, hi}), text);
    }

    // The formats a camera lists, the current one selected; OK hands back the chosen line,
    // "Abbrechen" none.
    void formatDialog()
    {
        // Three formats; the current index passed to execute() is 1, so the list must open on the
        // second row.
        const QList<TQVVideoFormatEntry> formats{{QStringLiteral("YUYV"), QSize(640, 480), 30, 30},
                                                 {QStringLiteral("Jpeg"), QSize(1280, 720), 30, 30},
                                                 {QStringLiteral("Jpeg"), QSize(1920, 1080), 15, 30}};
        // Once accepting with OK and once cancelling, each time with a new dialog.
        for (const bool ok : {true, false}) {
            TfrmQVVideoFormat dlg;
            // -2 is neither possible result (a row index or -1), so the comparison proves
            // execute() assigned it.
            int chosen = -2;
            QTimer::singleShot(0, &dlg, [&] {
                auto *list = dlg.findChild<QListWidget *>(QStringLiteral("lvFormate"));
                QCOMPARE(list->count(), 3);
                QCOMPARE(list->currentRow(), 1);
                list->setCurrentRow(2);
                // An optional screenshot for reports, written only when the environment variable
                // names a directory.
                const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
                if (!keep.isEmpty())
                    dlg.grab().save(keep + QStringLiteral("/webcam-format.png"));
                dlg.findChild<QPushButton *>(ok ? QStringLiteral("btOK") : QStringLiteral("btAbbrechen"))->click();
            });
            chosen = dlg.execute(QStringLiteral(" Format"), QStringLiteral("USB-Kamera"), formats, 1);
            // OK returns the row selected in the timer, 2, not the starting row 1. Cancel returns
            // -1 even though the selection was changed.
            QCOMPARE(chosen, ok ? 2 : -1);
            // The dialog still exists after execute() returns, so its title and camera label can
            // be read until the loop iteration ends.
            QCOMPARE(dlg.windowTitle(), QStringLiteral(" Format"));
            QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lbKamera"))->text(), QStringLiteral("Kamera: USB-Kamera"));
        }
    }
};

QTEST_MAIN(TestVideoCapture)
#include "tst_videocapture.moc"
