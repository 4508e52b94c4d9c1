// The pupil search and the pupil form in the started program on the sample school: the main
// window's search finds a pupil, the form opens on that pupil with the open school's group
// word, lending year and lent copies, stores a picture, and its own search moves it to
// another pupil. The form's e-mail button hands the mail to the desktop's opener (a fake
// "xdg-open" of the test in PATH) and says so when no mail program takes it.

#include "app/fmain.h"
#include "domain/data.h"
#include "firebird/fbtable.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "ui/services/services.h"
#include "pupils/fBenutzer.h"
#include "pupils/fSuchenBenutzer.h"
#include "pupils/pupilservicesimpl.h"
#include "pupils/qvschule.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

namespace {

// A plain portrait for the picture field.
QString WritePortrait(const QString &file)
{
    QImage img(600, 800, QImage::Format_RGB32);
    img.fill(QColor(200, 215, 230));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 90, 70));
    p.drawEllipse(QPointF(300, 300), 150, 180);
    p.setBrush(QColor(60, 90, 150));
    p.drawEllipse(QPointF(300, 820), 280, 320);
    p.end();
    img.save(file);
    return file;
}

template <class T>
T *Child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// The step of the main window's pupil search: the surname's beginning "Wagn" lists the pupils
// (the list goes to listed), Pia Wagner of 5a is picked and "OK" pressed.
kxtest::DialogScript::Step findPiaWagner(QStringList *listed)
{
    return [listed](QWidget *d) {
        auto *search = qobject_cast<TfrmSuchenBenutzer *>(d);
        if (!search) {
            qobject_cast<QDialog *>(d)->reject();
            return;
        }
        search->SetSuchtext(QStringLiteral("Wagn"));
        *listed = search->ListEntries();
        search->SelectRow(int(listed->indexOf(QStringLiteral("Wagner, Pia 5a"))));
        Child<QPushButton>(d, "btOK")->click();
    };
}

} // namespace

class TestPupilForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_files.isValid());
        kxtest::redirectHome(m_home.path());
    }

    void searchAndFormInTheStartedProgram()
    {
        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        QVERIFY(dynamic_cast<TQVPupilDialogs *>(&TQVServices::Pupils()));
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        const QString portrait = WritePortrait(m_files.filePath(QStringLiteral("pia.png")));
        const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");

        QStringList listed, shown;
        int lentRows = -1;
        QString sumLine;
        kxtest::DialogScript script;
        script
            .then(findPiaWagner(&listed))
            .then([&](QWidget *d) {
                auto *form = qobject_cast<TfrmBenutzer *>(d);
                if (!form) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                shown << Child<QLabel>(d, "lbHeader")->text() << Child<QLabel>(d, "lbHeaderSID")->text()
                      << Child<QLabel>(d, "lbKlasse")->text() << Child<QLabel>(d, "lbVorbestellungen")->text()
                      << form->windowTitle();
                form->BildLaden(portrait);
                form->resize(960, 660);
                if (!keep.isEmpty())
                    form->grab().save(QDir(keep).filePath(QStringLiteral("schuelerformular.png")));
                auto *pages = Child<QTabWidget>(d, "pgcBenutzer");
                pages->setCurrentWidget(Child<QWidget>(d, "tbsBuch"));
                lentRows = Child<QTableWidget>(d, "grdLeihexemplare")->rowCount();
                sumLine = Child<QLabel>(d, "lbLeihSumme")->text();
                if (!keep.isEmpty())
                    form->grab().save(QDir(keep).filePath(QStringLiteral("schuelerformular-ausleihen.png")));
                Child<QPushButton>(d, "btSchliessen")->click();
            });
        ctx->MainWindow()->SuchenSchueler(ctx->MainWindow());
        QCOMPARE(script.count(), 2);
        QCOMPARE(listed.size(), 5);
        QVERIFY(listed.contains(QStringLiteral("Wagner, Pia 5a")));
        QCOMPARE(shown, (QStringList{QStringLiteral("Wagner, Pia  5a"), QStringLiteral("SID 7"),
                                     SchoolData->Gruppenbezeichnung,
                                     QStringLiteral("Vorbestellungen für Lernmittelausleihe 2026/2027"),
                                     QStringLiteral(" Datenblatt Schüler")}));
        QCOMPARE(lentRows, 6);
        QVERIFY2(sumLine.startsWith(QStringLiteral("Summe Kaufpreis: ")) &&
                     sumLine.contains(QStringLiteral("Summe Zeitwert: ")),
                 qPrintable(sumLine));
        QCOMPARE(dmData->tbBenutzer->field(QStringLiteral("ID")).asInt(), 7);
        QImage stored;
        QVERIFY(stored.loadFromData(dmData->DataBase()
                                        .selectValue(QStringLiteral("SELECT Bild FROM Benutzer WHERE ID=7"))
                                        .toByteArray()));
        QCOMPARE(stored.size(), QSize(413, 531));
    }

    // "E-Mail-Programm starten" on a pupil with an address: the desktop's opener gets the
    // "mailto:" address; when it ends with a failure (3: no mail program on this desktop), the
    // message "Fehler beim Senden der E-Mail" says so, and when a mail program took the mail
    // nothing is shown.
    void mailButtonSaysWhenNoMailProgramTakesTheMail_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no mail program") << 3;
        QTest::newRow("mail program takes it") << 0;
    }
    void mailButtonSaysWhenNoMailProgramTakesTheMail()
    {
        QFETCH(int, exitCode);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath(QStringLiteral("aufruf.txt"));
        {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(log).arg(exitCode).toUtf8());
            opener.close();
            QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        kxtest::DialogScript script;
        bool openerEnded = false;
        QStringList listed;
        script
            .then(findPiaWagner(&listed))
            .then([&](QWidget *d) {
                if (!qobject_cast<TfrmBenutzer *>(d)) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                QTimer::singleShot(0, d, [&, d] {
                    const auto busy = script.working(d);
                    auto *close = Child<QPushButton>(d, "btSchliessen");
                    const auto closeForm = qScopeGuard([close] { close->click(); });
                    auto *mail = Child<QLineEdit>(d, "edEMail");
                    mail->clear();
                    QTest::keyClicks(mail, QStringLiteral("pia.wagner@example.org"));
                    Child<QPushButton>(d, "btEMail")->click();
                    // the opener ends; a failure has then been shown
                    QTRY_VERIFY_WITH_TIMEOUT(!kxtest::desktopOpenerRuns(), 60000);
                    kxtest::RunQueuedWork();
                    openerEnded = true;
                });
            });
        if (exitCode != 0)
            script.press(QStringLiteral("OK"));
        ctx->MainWindow()->SuchenSchueler(ctx->MainWindow());
        QVERIFY(openerEnded);
        QFile called(log);
        QVERIFY(called.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(called.readAll()).trimmed(),
                 QStringLiteral("mailto:pia.wagner@example.org?subject=Post%20aus%20dem%20Schulb%C3%BCro"
                                "&body=Hallo%2C%0D%0APia%20Wagner%2C%205a"));
        QCOMPARE(script.count(), exitCode != 0 ? 3 : 2);
        if (exitCode != 0)
            QVERIFY2(script.text(2).contains(QStringLiteral("Fehler beim Senden der E-Mail (3.")) &&
                         script.text(2).contains(QStringLiteral("kein E-Mail-Programm eingerichtet")),
                     qPrintable(script.text(2)));
        QCOMPARE(dmData->DataBase()
                     .selectValue(QStringLiteral("SELECT EMail FROM Benutzer WHERE ID=7"))
                     .toString(),
                 QStringLiteral("pia.wagner@example.org"));
    }
};

QTEST_MAIN(TestPupilForm)
#include "tst_pupilform.moc"
