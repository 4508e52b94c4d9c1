// The update window and the remote-help window as the started program shows them from its help
// menu, on a real school, with the program's online settings pointing at an HTTPS server of the
// test on 127.0.0.1: a signed forms archive is installed and logged; an unsigned, damaged,
// truncated or path-escaping one changes nothing, says why and logs nothing; a program update is
// downloaded, checked and staged, and once the program has ended the updater applies it and
// starts the program with "UPDATE"; the supporter's contact is saved only with "Schließen"; a
// folder of pictures goes up over FTPS to a vsftpd of the test, and active FTP, which fails there,
// is named with the hint to the passive mode.

#include "app/fmain.h"
#include "app/online/pendingupdate.h"
#include "app/startup.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvftp.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "online/programupdate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_online.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using kxonlinetest::ZipEntry;

using kxonlinetest::FileTree;
using kxonlinetest::ReadFile;
using kxonlinetest::WriteFile;

namespace {

const QString kSchool = QStringLiteral("Onlineschule");

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The server fields of the picture upload window: the test's server on `port`, the folder
// "bilder", the anonymous login.
void enterTestServer(QWidget *upload, int port)
{
    child<QLineEdit>(upload, "eFTPHost")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    child<QLineEdit>(upload, "eFTPSubDir")->setText(QStringLiteral("bilder"));
    child<QLineEdit>(upload, "eFTPUserID")->setText(QStringLiteral("anonymous"));
    child<QLineEdit>(upload, "eFTPPassword")->setText(QStringLiteral("geheim"));
}

} // namespace

class TestOnlineWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The program's temporary folder: the download checks look into it for what a download
    // left behind, which another run's leftovers must not falsify.
    QTemporaryDir m_tmp;
    QTemporaryDir m_prog;
    kxonlinetest::TlsIdentity m_identity;
    kxonlinetest::Signer m_signer;
    std::unique_ptr<kxonlinetest::HttpsServer> m_server;
    std::unique_ptr<TQVAppContext> m_ctx;
    TfrmMain *m_win = nullptr;

    QAction *action(const char *name) const { return m_win->findChild<QAction *>(QString::fromLatin1(name)); }
    static qint64 protokollEntries(const QString &text)
    {
        return dmData->DataBase()
            .selectValue(
                QStringLiteral("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND VS='%1'")
                    .arg(text))
            .toLongLong();
    }

    // Opens "Updates...", presses the button, answers the dialogs that follow with the steps,
    // and closes the window with " Schließen". The texts of all dialogs but the window itself.
    QStringList runUpdateWindow(const char *button, const QList<kxtest::DialogScript::Step> &steps)
    {
        kxtest::DialogScript script;
        bool enabled = false;
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                QCOMPARE(child<QLabel>(d, "lbAktuelleVersion")->text(),
                         QStringLiteral("Installierte Version:    ") + ProgEnv->PVersion);
                enabled = child<QPushButton>(d, button)->isEnabled();
                if (enabled)
                    child<QPushButton>(d, button)->click();
            });
        });
        for (const auto &s : steps)
            script.then(s);
        action("mnuUpdates")->trigger();
        [&] { QVERIFY2(enabled, button); }();
        QStringList texts = script.texts();
        if (!texts.isEmpty())
            texts.removeFirst();
        return texts;
    }

    static kxtest::DialogScript::Step pressing(const QString &caption)
    {
        return [caption](QWidget *w) {
            const auto buttons = w->findChildren<QAbstractButton *>();
            for (QAbstractButton *b : buttons) {
                if (b->isVisible() && b->text().remove(u'&').trimmed() == caption) {
                    b->click();
                    return;
                }
            }
            QFAIL(qPrintable(QStringLiteral("no button ") + caption));
        };
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        kxtest::redirectHome(m_home.path());
        m_server = std::make_unique<kxonlinetest::HttpsServer>(m_identity);
        QVERIFY(kxonlinetest::WriteOnlineSettings(m_prog.path(), m_server->url(), m_signer.publicKeyBase64(),
                                                  m_identity.writeFiles(m_prog.path())));
        QVERIFY(QFile::copy(QStringLiteral(KX_UPDATER_PROGRAM), m_prog.filePath(UpdaterProgramName())));
        m_ctx = kxapptest::StartProgramForOwnSchools(m_prog.path());
        QVERIFY(m_ctx);
        m_win = m_ctx->MainWindow();
        kxtest::DialogScript dialogs;
        QVERIFY(kxapptest::CreateSchool(kSchool));
        QVERIFY(ProgEnv->DBOpen);
    }

    void cleanupTestCase()
    {
        DropPendingUpdate();
        m_ctx.reset();
    }

    void formsDownload_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("signed") << "signed"
                                << "Die Formularsammlung wurde heruntergeladen und im Programm installiert.";
        QTest::newRow("unsigned") << "unsigned"
                                  << "Zur Formularsammlung gibt es auf dem Server keine Signatur";
        QTest::newRow("another key") << "otherKey"
                                     << "Die Signatur der Formularsammlung ist ungültig";
        QTest::newRow("damaged") << "damaged"
                                 << "unvollständig oder beschädigt";
        QTest::newRow("truncated") << "truncated"
                                   << "unvollständig oder beschädigt";
        QTest::newRow("path escaping") << "escaping"
                                       << "unzulässigen Dateinamen";
        // the cause in German, the network layer's text (e.g. "server replied: Not Found") only
        // as the marked detail
        QTest::newRow("archive missing on the server")
            << "missing" << "Die Datei ist auf dem Server nicht (mehr) vorhanden.";
        QTest::newRow("ticket longer than allowed")
            << "oversized" << "Die Datei des Servers ist größer als erlaubt (höchstens 1 MB)";
    }

    void formsDownload()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString forms = ProgEnv->TemplateDir();
        QVERIFY(WriteFile(QDir(forms).filePath(QStringLiteral("Eigenes/Brief.tbv")), "eigenes"));
        QVERIFY(WriteFile(QDir(forms).filePath(QStringLiteral("Listen/Klasse.fr3")), "alt"));
        const auto before = FileTree(forms);
        const qint64 logged = protokollEntries(QStringLiteral("Formularupdate ausgeführt"));

        QList<ZipEntry> entries{{"Listen/Klasse.fr3", "neu " + kind.toUtf8()},
                                {"Briefe/Neu/Mahnung.tbv", "mahnung"}};
        if (kind == u"escaping")
            entries << ZipEntry{"../../boese.txt", "boese"};
        const QByteArray zip = kxonlinetest::MakeZip(entries);
        QVERIFY(!zip.isEmpty());
        const QString archivePath = QStringLiteral("/formulare/koxa/KOXA_Formulare.zip");
        const QString ticketPath = archivePath + QStringLiteral(".sig");
        m_server->set(archivePath, zip);
        const QByteArray ticket = kxonlinetest::FormsTicketBody(zip, ProgEnv->PCode);
        m_server->set(ticketPath, m_signer.sign(ticket));
        if (kind == u"unsigned") {
            m_server->remove(ticketPath);
        } else if (kind == u"otherKey") {
            m_server->set(ticketPath, kxonlinetest::Signer().sign(ticket));
        } else if (kind == u"damaged") {
            QByteArray broken = zip;
            broken[broken.size() / 2] = char(broken.at(broken.size() / 2) ^ 0x55);
            m_server->set(archivePath, broken);
        } else if (kind == u"truncated") {
            m_server->set(archivePath, kxonlinetest::HttpsServer::Answer{200, zip, zip.size() / 2});
        } else if (kind == u"missing") {
            m_server->remove(archivePath);
        } else if (kind == u"oversized") {
            m_server->set(ticketPath, QByteArray(1024 * 1024 + 10, 'x'));
        }

        const QStringList shown = runUpdateWindow("btFormulardownload", {pressing(QStringLiteral("OK"))});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.at(0).contains(message), qPrintable(shown.at(0)));
        const qsizetype mark = shown.at(0).indexOf(QStringLiteral("Meldung der Verbindung: "));
        for (const QString &english : {QStringLiteral("Error transferring"), QStringLiteral("server replied"),
                                      QStringLiteral("angekündigt")}) {
            const qsizetype at = shown.at(0).indexOf(english);
            QVERIFY2(at < 0 || (mark >= 0 && at > mark), qPrintable(shown.at(0)));
        }
        QVERIFY(!QFileInfo::exists(QDir(forms).filePath(QStringLiteral("../../boese.txt"))));
        QVERIFY(!QFileInfo::exists(QDir(forms).filePath(QStringLiteral("../boese.txt"))));
        if (kind == u"signed") {
            QVERIFY(shown.at(0).contains(QStringLiteral("Formulardownload ausgeführt")));
            auto expected = before;
            expected.insert(QStringLiteral("Listen/Klasse.fr3"), "neu signed");
            expected.insert(QStringLiteral("Briefe/Neu/Mahnung.tbv"), "mahnung");
            QCOMPARE(FileTree(forms), expected);
            QCOMPARE(protokollEntries(QStringLiteral("Formularupdate ausgeführt")), logged + 1);
        } else {
            // a download that did not arrive says so; the others say the forms stay as they are
            const QString kept = kind == u"missing" || kind == u"oversized"
                                     ? QStringLiteral("konnte nicht heruntergeladen werden")
                                     : QStringLiteral("Die Formulare bleiben unverändert.");
            QVERIFY2(shown.at(0).contains(kept), qPrintable(shown.at(0)));
            QCOMPARE(FileTree(forms), before);
            QCOMPARE(protokollEntries(QStringLiteral("Formularupdate ausgeführt")), logged);
        }
        // the private download folder is gone
        QCOMPARE(QDir(GetTempDir()).entryList({QStringLiteral("kornalis-download-*")}, QDir::Dirs), QStringList());
    }

    // " Programmupdate": the signed control file offers a newer version; its file is downloaded
    // and checked; after the program has ended the updater puts it in place and starts the
    // program with "UPDATE".
    void programUpdateIsAppliedAfterTheProgramEnded()
    {
        const QString prog = IncludeSlash(m_prog.path());
        QVERIFY(WriteFile(prog + QStringLiteral("liesmich.txt"), "alt"));
        // the program as the updater starts it: a stand-in that notes its arguments
        QVERIFY(WriteFile(prog + QStringLiteral("kornalis"),
                          "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/neustart.txt\"\n", true));
        const QByteArray data = "neue Fassung";
        const QByteArray body =
            "kind=update\nproduct=" + ProgEnv->PCode.toUtf8() +
            "\nversion=999.0.0.0\ninfo=Neue Listen\nfile=" + kxonlinetest::HexSha256(data) + '\t' +
            QByteArray::number(data.size()) + "\t-\tneu/liesmich.txt\t{APP}/liesmich.txt\n";
        m_server->set(QStringLiteral("/updates/KOXA_update.inf"), m_signer.sign(body));
        m_server->set(QStringLiteral("/updates/neu/liesmich.txt"), data);
        m_server->set(PostUpdatePath(), QByteArrayLiteral("OK"));
        const QString oldVersion = ProgEnv->PVersion;
        const QString logText =
            QStringLiteral("Programmupdate gestartet (alte Version: ") + oldVersion + u')';
        const qint64 logged = protokollEntries(logText);

        const QStringList shown =
            runUpdateWindow("btProgrammUpdate", {pressing(QStringLiteral("Ohne Datensicherung weiter")),
                                                 pressing(QStringLiteral("Update installieren")),
                                                 pressing(QStringLiteral("Später"))});
        QCOMPARE(shown.size(), 3);
        QVERIFY2(shown.at(0).contains(QStringLiteral("automatische Datensicherung")),
                 qPrintable(shown.at(0)));
        QVERIFY2(shown.at(1).contains(QStringLiteral("999.0.0.0")) &&
                     shown.at(1).contains(QStringLiteral("Neue Listen")),
                 qPrintable(shown.at(1)));
        QVERIFY2(shown.at(2).contains(QStringLiteral("Update bereit")), qPrintable(shown.at(2)));
        QCOMPARE(protokollEntries(logText), logged + 1);
        // nothing is replaced while the program runs
        QCOMPARE(ReadFile(prog + QStringLiteral("liesmich.txt")), QByteArray("alt"));
        const QString staging = PendingUpdate();
        QVERIFY(QFileInfo::exists(StagedUpdateFile(staging, 0)));

        // the program ends: a process that has gone stands for it
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished());
        QVERIFY(StartPendingUpdate(ended.processId()));
        QVERIFY(PendingUpdate().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(prog + QStringLiteral("neustart.txt")), QByteArray("UPDATE\n"),
                                  60000);
        QCOMPARE(ReadFile(prog + QStringLiteral("liesmich.txt")), data);
        QTRY_VERIFY(!QFileInfo::exists(staging));
        QTRY_VERIFY(m_server->requestedPaths().contains(PostUpdatePath()));
    }

    // A control file that is not signed with the key of the settings downloads nothing.
    void unsignedProgramUpdateIsRefused()
    {
        const QByteArray body = "kind=update\nproduct=" + ProgEnv->PCode.toUtf8() + "\nversion=999.0.0.1\n";
        m_server->set(QStringLiteral("/updates/KOXA_update.inf"), body);
        m_server->clearRequests();
        const QStringList shown =
            runUpdateWindow("btProgrammUpdate", {pressing(QStringLiteral("Ohne Datensicherung weiter")),
                                                 pressing(QStringLiteral("OK"))});
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(1).contains(QStringLiteral("nicht gültig signiert")), qPrintable(shown.at(1)));
        QCOMPARE(m_server->requestedPaths(), QStringList{QStringLiteral("/updates/KOXA_update.inf")});
        QVERIFY(PendingUpdate().isEmpty());
    }

    // The supporter's contact: the window's close keeps the old values, "Schließen" saves them.
    void supporterContact()
    {
        const auto run = [this](const QString &phone, bool viaClose) {
            kxtest::DialogScript script;
            script.then([&](QWidget *d) {
                QCOMPARE(child<QLabel>(d, "lbVersion")->text(),
                         QStringLiteral("Version  ") + ProgEnv->PVersion);
                QVERIFY(child<QPushButton>(d, "btPrintEinstellungen")->isVisible());
                auto *edit = child<QLineEdit>(d, "eTelefon");
                QVERIFY(edit->isEnabled());
                edit->selectAll();
                QTest::keyClicks(edit, phone);
                if (viaClose)
                    child<QPushButton>(d, "btClose")->click();
                else
                    d->close();
            });
            action("mnuFernwartung")->trigger();
            QCOMPARE(script.count(), 1);
        };
        run(QStringLiteral("0711 12345"), true);
        QCOMPARE(OptionsStore->ReadDBString(QStringLiteral("HILFE"), QStringLiteral("Telefon"), QString()),
                 QStringLiteral("0711 12345"));
        run(QStringLiteral("0000"), false);
        QCOMPARE(OptionsStore->ReadDBString(QStringLiteral("HILFE"), QStringLiteral("Telefon"), QString()),
                 QStringLiteral("0711 12345"));
    }

    // "Bilder veröffentlichen...": the folder is chosen, the name typed is made safe as it is
    // typed, the pictures go up over FTPS into the new folder, and " Schließen" keeps the
    // server settings (never the password).
    void pictureUpload()
    {
        kxonlinetest::FtpsServer server(m_identity);
        QVERIFY2(server.started(), qPrintable(server.error()));
        const QString pictures = m_home.filePath(QStringLiteral("Fotos"));
        QVERIFY(WriteFile(pictures + QStringLiteral("/bild1.jpg"), "erstes"));
        QVERIFY(WriteFile(pictures + QStringLiteral("/Klasse 5/bild2.jpg"), "zweites"));

        kxtest::DialogScript script;
        QString typed;
        script.then([&](QWidget *d) { kxtest::ChooseInFileDialog(d, pictures); });
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                QTest::keyClicks(child<QLineEdit>(d, "eUploadDir"), QStringLiteral("Foto Album.1"));
                typed = child<QLineEdit>(d, "eUploadDir")->text();
                enterTestServer(d, server.port());
                child<QPushButton>(d, "btPublish")->click();
            });
        });
        script.then(pressing(QStringLiteral("OK")));
        action("mnuBilderVeroeffentlichen")->trigger();
        QCOMPARE(script.count(), 3);
        QCOMPARE(typed, QStringLiteral("Foto_Album_1"));
        QVERIFY2(script.text(2).contains(QStringLiteral("Datenübertragung abgeschlossen.")),
                 qPrintable(script.text(2)));
        const QString folder = server.root() + QStringLiteral("/bilder/Foto_Album_1/");
        QCOMPARE(ReadFile(folder + QStringLiteral("bild1.jpg")), QByteArray("erstes"));
        QCOMPARE(ReadFile(folder + QStringLiteral("bild2.jpg")), QByteArray("zweites"));
        TQVFtp stored;
        stored.LoadData(*ProgEnv);
        QCOMPARE(stored.FTPHost, QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QCOMPARE(stored.FTPSubDir, QStringLiteral("/bilder/"));
        QVERIFY(stored.FTPPassword.isEmpty());
    }

    // With " Passiven FTP verwenden" off, the data connection of active FTP over TLS does not
    // come about: the message is the one of a failed transfer, names the active mode and
    // suggests the passive one, and the server keeps no empty file.
    void pictureUploadInActiveMode()
    {
        kxonlinetest::FtpsServer server(m_identity);
        QVERIFY2(server.started(), qPrintable(server.error()));
        const QString pictures = m_home.filePath(QStringLiteral("Fotos aktiv"));
        QVERIFY(WriteFile(pictures + QStringLiteral("/bild1.jpg"), "erstes"));

        kxtest::DialogScript script;
        script.then([&](QWidget *d) { kxtest::ChooseInFileDialog(d, pictures); });
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                QTest::keyClicks(child<QLineEdit>(d, "eUploadDir"), QStringLiteral("Aktiv"));
                enterTestServer(d, server.port());
                child<QCheckBox>(d, "eFTPPassive")->setChecked(false);
                child<QPushButton>(d, "btPublish")->click();
            });
        });
        script.then(pressing(QStringLiteral("OK")));
        action("mnuBilderVeroeffentlichen")->trigger();
        QCOMPARE(script.count(), 3);
        QVERIFY2(script.text(2).contains(QStringLiteral("Fehler bei der Datenübertragung")) &&
                     script.text(2).contains(QStringLiteral("aktiven FTP-Modus")) &&
                     script.text(2).contains(QStringLiteral("„Passiven FTP verwenden“")),
                 qPrintable(script.text(2)));
        QVERIFY2(!script.text(2).contains(QStringLiteral("Verbindungsaufbau")), qPrintable(script.text(2)));
        const QStringList left = kxonlinetest::FileTree(server.root()).keys();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    // " Starten" looks for the remote-support program in the program's own folder only.
    void remoteSupportProgramMissing()
    {
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                auto *close = child<QPushButton>(d, "btClose");
                const auto closeWindow = qScopeGuard([close] { close->click(); });
                child<QPushButton>(d, "btStart")->click();
            });
        });
        script.then(pressing(QStringLiteral("OK")));
        action("mnuFernwartung")->trigger();
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.text(1).contains(QStringLiteral("Fernwartungsprogramm nicht gefunden")),
                 qPrintable(script.text(1)));
    }

    // Without an open school: the forms download and the contact edits are off.
    void withoutSchool()
    {
        {
            kxtest::DialogScript none;
            QVERIFY(dmData->DBClose());
        }
        kxtest::DialogScript script;
        script.then([](QWidget *d) {
            QVERIFY(!child<QPushButton>(d, "btFormulardownload")->isEnabled());
            QVERIFY(child<QPushButton>(d, "btProgrammUpdate")->isEnabled());
            child<QPushButton>(d, "btClose")->click();
        });
        script.then([](QWidget *d) {
            QVERIFY(!child<QLineEdit>(d, "eTelefon")->isEnabled());
            QVERIFY(child<QLineEdit>(d, "eTelefon")->text().isEmpty());
            QVERIFY(!child<QPushButton>(d, "btPrintEinstellungen")->isVisible());
            child<QPushButton>(d, "btClose")->click();
        });
        action("mnuUpdates")->trigger();
        action("mnuFernwartung")->trigger();
        QCOMPARE(script.count(), 2);
    }
};

QTEST_MAIN(TestOnlineWindows)
#include "tst_onlinewindows.moc"
