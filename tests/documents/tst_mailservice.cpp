// E-mail through the desktop's mail program: the "mailto:" address carries subject and body
// percent-encoded, so no text of the mail adds recipients or header fields; an attachment goes
// through "xdg-email"; a mail program that does not start is reported.

#include "documents/documentservicesimpl.h"
#include "support/dialogscript.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>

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

    void sendOpensTheMailProgram()
    {
        TQVDocumentServices s;
        QList<QUrl> opened;
        QList<QStringList> started;
        s.OpenUrl = [&](const QUrl &u) {
            opened << u;
            return true;
        };
        s.StartProgram = [&](const QString &program, const QStringList &args) {
            started << (QStringList{program} + args);
            return true;
        };
        QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), QStringLiteral("Text"), QString(), true,
                                QStringLiteral("a@b.example"), QString(), QString(), QString()),
                 0);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:a@b.example?subject=Betreff&body=Text"));
        QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), QString(), QStringLiteral("/tmp/brief.pdf"), true,
                                QStringLiteral("a@b.example"), QString(), QString(), QString()),
                 0);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0), (QStringList{"xdg-email", "--utf8", "--subject", "Betreff", "--attach",
                                             "/tmp/brief.pdf", "a@b.example"}));
    }

    void failureIsReported()
    {
        TQVDocumentServices s;
        s.OpenUrl = [](const QUrl &) { return false; };
        {
            kxtest::DialogScript script;
            script.press(QStringLiteral("OK"));
            QCOMPARE(s.SendMAPIMail(QStringLiteral("Betreff"), QString(), QString(), true,
                                    QStringLiteral("a@b.example"), QString(), QString(), QString()),
                     1);
            QCOMPARE(script.count(), 1);
            QVERIFY2(script.text(0).contains(QStringLiteral("Fehler beim Senden der E-Mail (1.")),
                     qPrintable(script.text(0)));
        }
        // an address that would be read as an option is not handed to the program
        bool startedProgram = false;
        s.StartProgram = [&](const QString &, const QStringList &) { return startedProgram = true; };
        kxtest::DialogScript second;
        second.press(QStringLiteral("OK"));
        QCOMPARE(s.SendMAPIMail(QString(), QString(), QStringLiteral("/tmp/a.pdf"), true, QStringLiteral("-x"),
                                QString(), QString(), QString()),
                 1);
        QVERIFY(!startedProgram);
        QCOMPARE(second.count(), 1);
    }
};

QTEST_MAIN(TestMailService)
#include "tst_mailservice.moc"
