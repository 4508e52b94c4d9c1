// E-mail through the desktop's mail program: the "mailto:" address carries subject and body
// percent-encoded, so no text of the mail adds recipients or header fields; an attachment goes
// through "xdg-email" (fake openers of the test in PATH); when no mail program takes the mail
// (the opener ends with a failure, or there is none) that is reported.

#include "documents/documentservicesimpl.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {

// Puts the stand-in opener Name (a shell script) into Bin, which the test puts first in PATH.
bool writeOpener(const QTemporaryDir &bin, const QString &name, const QString &script)
{
    QFile file(bin.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Bin first in PATH while it lives.
class PathFirst
{
public:
    explicit PathFirst(const QTemporaryDir &bin) : m_path(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + m_path);
    }
    ~PathFirst() { qputenv("PATH", m_path); }
    PathFirst(const PathFirst &) = delete;
    PathFirst &operator=(const PathFirst &) = delete;

private:
    QByteArray m_path;
};

// Waits until the opener has ended and what it queued has run.
void waitForOpener()
{
    QTRY_VERIFY_WITH_TIMEOUT(!kxtest::desktopOpenerRuns(), 60000);
    kxtest::RunQueuedWork();
}
} // namespace

class TestMailService : public QObject
{
    Q_OBJECT

private slots:
    void mailtoAddress_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("pupil mail") << "anna@example.org"
                                    << "Post aus dem Schulbüro"
                                    << "Hallo,\r\nAnna Albers, 5a"
                                    << "mailto:anna@example.org?subject=Post%20aus%20dem%20Schulb%C3%BCro"
                                       "&body=Hallo%2C%0D%0AAnna%20Albers%2C%205a";
        QTest::newRow("texts that look like header fields")
            << "a@b.example?cc=c@d.example"
            << "x&bcc=e@f.example"
            << "1=2"
            << "mailto:a@b.example%3Fcc%3Dc@d.example?subject=x%26bcc%3De%40f.example&body=1%3D2";
        QTest::newRow("address only") << " a@b.example " << "" << "" << "mailto:a@b.example";
    }
    void mailtoAddress()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, encoded);
        const QUrl url = MailtoUrl(to, subject, body);
        QVERIFY(url.isValid());
        QCOMPARE(QString::fromLatin1(url.toEncoded()), encoded);
        // read back, the parts are the texts as given
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
        QCOMPARE(q.queryItems().size(), int(!subject.isEmpty()) + int(!body.isEmpty()));
    }

    // The mail goes to the desktop's opener: "xdg-open" with the "mailto:" address, "xdg-email"
    // with an attachment. An opener that ends with a failure (3: no mail program on this
    // desktop) is reported once it ends; one that succeeds shows nothing.
    void sendHandsTheMailToTheOpener_data()
    {
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("arguments"); // what the opener got
        const QStringList mailto{QStringLiteral("mailto:a@b.example?subject=Betreff&body=Text")};
        const QStringList withAttachment{"--utf8", "--subject", "Betreff", "--body", "Text", "--attach",
                                         "/tmp/brief.pdf", "a@b.example"};
        QTest::newRow("mail program takes it") << QString() << 0 << mailto;
        QTest::newRow("no mail program") << QString() << 3 << mailto;
        QTest::newRow("the opener fails otherwise") << QString() << 4 << mailto;
        QTest::newRow("attachment, taken") << QStringLiteral("/tmp/brief.pdf") << 0 << withAttachment;
        QTest::newRow("attachment, no mail program") << QStringLiteral("/tmp/brief.pdf") << 3 << withAttachment;
    }
    void sendHandsTheMailToTheOpener()
    {
        QFETCH(QString, attachment);
        QFETCH(int, exitCode);
        QFETCH(QStringList, arguments);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath(QStringLiteral("aufruf.txt"));
        for (const char *name : {"xdg-open", "xdg-email"}) {
            QVERIFY(writeOpener(bin, QString::fromLatin1(name),
                                QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '%1'\nexit %2\n")
                                    .arg(log)
                                    .arg(exitCode)));
        }
        const PathFirst path(bin);

        TQVDocumentServices s;
        kxtest::DialogScript script;
        if (exitCode != 0)
            script.press(QStringLiteral("OK"));
        QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), QStringLiteral("Text"), attachment, true,
                                QStringLiteral("a@b.example"), QString(), QString(), QString()),
                 0);
        // the opener ends; then its failure, if any, has been shown
        waitForOpener();
        if (QTest::currentTestFailed())
            return;
        QFile called(log);
        QVERIFY(called.open(QIODevice::ReadOnly));
        QStringList got = QString::fromUtf8(called.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!got.isEmpty());
        QCOMPARE(QFileInfo(got.takeFirst()).fileName(),
                 attachment.isEmpty() ? QStringLiteral("xdg-open") : QStringLiteral("xdg-email"));
        QCOMPARE(got, arguments);
        QCOMPARE(script.count(), exitCode != 0 ? 1 : 0);
        if (exitCode != 0) {
            QVERIFY2(script.text(0).contains(QStringLiteral("Fehler beim Senden der E-Mail (%1.").arg(exitCode)),
                     qPrintable(script.text(0)));
            if (exitCode == 3)
                QVERIFY2(script.text(0).contains(QStringLiteral("kein E-Mail-Programm eingerichtet")),
                         qPrintable(script.text(0)));
        }
    }

    // The mail program gets the body's lines as written, with and without an attachment, umlauts
    // included. "xdg-open" gets the body in the "mailto:" address; "xdg-email" builds such an
    // address itself, ending every line of the body with CR LF (its stand-in writes the body so,
    // as the mail program reads it from that address).
    void bodyReachesTheMailProgram_data()
    {
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("received"); // the body the mail program reads
        const QString pdf = QStringLiteral("/tmp/brief.pdf");
        const QString crlf = QStringLiteral("Hallo,\r\n\r\nZoë Müller, 5a\r\nGrüße");
        const QString lf = QStringLiteral("Hallo,\n\nZoë Müller, 5a\nGrüße");
        const QByteArray crlfUtf8("Hallo,\r\n\r\nZo\xC3\xAB M\xC3\xBCller, 5a\r\nGr\xC3\xBC\xC3\x9F"
                                  "e");
        const QByteArray lfUtf8("Hallo,\n\nZo\xC3\xAB M\xC3\xBCller, 5a\nGr\xC3\xBC\xC3\x9F"
                                "e");
        QTest::newRow("CR LF") << QString() << crlf << crlfUtf8;
        QTest::newRow("LF") << QString() << lf << lfUtf8;
        QTest::newRow("CR LF, attachment") << pdf << crlf << crlfUtf8;
        QTest::newRow("LF, attachment") << pdf << lf << crlfUtf8;
    }
    void bodyReachesTheMailProgram()
    {
        QFETCH(QString, attachment);
        QFETCH(QString, body);
        QFETCH(QByteArray, received);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath(QStringLiteral("mail.txt"));
        QVERIFY(writeOpener(bin, QStringLiteral("xdg-open"),
                            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(log)));
        // the lines of the body (split at LF) joined with CR LF, as in the address xdg-email builds
        QVERIFY(writeOpener(bin, QStringLiteral("xdg-email"),
                            QStringLiteral(R"(#!/bin/sh
while [ $# -gt 0 ]; do
    if [ "$1" = --body ]; then
        printf '%s\n' "$2" | LC_ALL=C awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }' > '%1'
    fi
    shift
done
)")
                                .arg(log)));
        const PathFirst path(bin);

        TQVDocumentServices s;
        kxtest::DialogScript script;
        QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), body, attachment, true, QStringLiteral("a@b.example"),
                                QString(), QString(), QString()),
                 0);
        waitForOpener();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(script.count(), 0);
        QFile got(log);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QByteArray mail = got.readAll();
        if (attachment.isEmpty())
            mail = QUrlQuery(QUrl::fromEncoded(mail, QUrl::StrictMode))
                       .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                       .toUtf8();
        QCOMPARE(mail, received);
    }

    // Without any opener on the system the mail cannot be handed over at all; an address that
    // would be read as an option is not handed to the program.
    void failureIsReported()
    {
        TQVDocumentServices s;
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        {
            kxtest::DialogScript script;
            script.press(QStringLiteral("OK"));
            QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), QString(), QString(), true,
                                    QStringLiteral("a@b.example"), QString(), QString(), QString()),
                     0);
            QTRY_COMPARE_WITH_TIMEOUT(script.count(), 1, 60000);
            QVERIFY2(script.text(0).contains(QStringLiteral("Fehler beim Senden der E-Mail (1.")),
                     qPrintable(script.text(0)));
        }
        kxtest::DialogScript second;
        second.press(QStringLiteral("OK"));
        QCOMPARE(s.SendMAPIMail(QString(), QString(), QStringLiteral("/tmp/a.pdf"), true, QStringLiteral("-x"),
                                QString(), QString(), QString()),
                 1);
        QCOMPARE(second.count(), 1);
    }
};

QTEST_MAIN(TestMailService)
#include "tst_mailservice.moc"
