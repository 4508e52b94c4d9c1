// The German causes of the system's and the XML reader's failures: what a damaged document, a
// missing folder, a folder without permission or a full disk look like to the user. The
// library's own text never stands as the message; it follows only after its mark.

#include "base/diskfull.h"
#include "base/errortexts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <unistd.h>

namespace {

// The text before the marked detail: what the user reads as the message.
QString messagePart(const QString &text, const QString &mark)
{
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

} // namespace

class TestErrorTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void xmlDocuments_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("library");
        QTest::newRow("cut off") << QByteArray("<Dokument><Text>Hallo") << "Die Datei endet mitten im Inhalt"
                                 << "Premature end of document";
        QTest::newRow("tags crossed") << QByteArray("<Dokument><Text></Dokument></Text>")
                                      << "Der Aufbau der Datei ist fehlerhaft" << "tag mismatch";
        QTest::newRow("no xml at all") << QByteArray("PK\x03\x04 binär") << "Der Aufbau der Datei ist fehlerhaft"
                                       << "";
    }
    void xmlDocuments()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, cause);
        QFETCH(QString, library);
        QXmlStreamReader r(xml);
        while (!r.atEnd())
            r.readNext();
        QVERIFY(r.hasError());
        const QString text = XmlFailureText(r);
        const QString shown = messagePart(text, QStringLiteral("Meldung des XML-Lesers: "));
        QVERIFY2(shown.startsWith(cause), qPrintable(text));
        QVERIFY2(shown.contains(QStringLiteral("(Zeile 1, Spalte ")), qPrintable(text));
        QVERIFY2(!shown.contains(r.errorString()), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Meldung des XML-Lesers: ") + r.errorString()), qPrintable(text));
        if (!library.isEmpty())
            QVERIFY2(r.errorString().contains(library, Qt::CaseInsensitive), qPrintable(r.errorString()));
    }

    void ourOwnXmlErrorKeepsItsText()
    {
        QXmlStreamReader r(QByteArray("<Dokument/>"));
        r.readNextStartElement();
        r.raiseError(QStringLiteral("Unbekanntes Element „Dokument“"));
        QCOMPARE(XmlFailureText(r), QStringLiteral("Unbekanntes Element „Dokument“"));
    }

    void files_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("cause");
        const QString missingFolder = QStringLiteral("/fehlt/hier");
        QTest::newRow("into a missing folder")
            << missingFolder + QStringLiteral("/Titel.dbf") << int(QIODevice::WriteOnly)
            << QStringLiteral("Der Ordner „%1“ ist nicht vorhanden.").arg(QDir::toNativeSeparators(missingFolder));
        QTest::newRow("a file that is not there")
            << QStringLiteral("/fehlt/Brief.tbv") << int(QIODevice::ReadOnly)
            << QStringLiteral("Der Ordner „/fehlt“ ist nicht vorhanden.");
    }
    void files()
    {
        QFETCH(QString, path);
        QFETCH(int, mode);
        QFETCH(QString, cause);
        QFile f(path);
        QVERIFY(!f.open(QIODevice::OpenMode(mode)));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(cause), qPrintable(text));
        QVERIFY2(!messagePart(text, QStringLiteral("Meldung des Systems: ")).contains(f.errorString()),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(Meldung des Systems: ") + f.errorString() + u')'), qPrintable(text));
        QCOMPARE(FileErrorText(f), text);
    }

    void aFolderWithoutPermission()
    {
        if (::geteuid() == 0)
            QSKIP("root may write everywhere");
        const QString dir = m_dir.filePath(QStringLiteral("gesperrt"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        QFile f(dir + QStringLiteral("/Export.xml"));
        QVERIFY(!f.open(QIODevice::WriteOnly));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung für „")), qPrintable(text));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A device that is always full: the write fails as on a full disk.
    void aFullDisk()
    {
        QFile f(QStringLiteral("/dev/full"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        QVERIFY(f.write(QByteArray(4096, 'x')) < 0);
        QVERIFY(IsDiskFullFailure(f));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(DiskFullText(QStringLiteral("/dev/full"))), qPrintable(text));
    }

    void systemErrorsByTheirText()
    {
        QCOMPARE(SystemErrorOfText(QString::fromLocal8Bit(strerror(ENOSPC))), ENOSPC);
        QCOMPARE(SystemErrorOfText(QStringLiteral("No such file or directory")), ENOENT);
        QCOMPARE(SystemErrorOfText(QStringLiteral("Unknown error")), 0);
        QCOMPARE(SystemDetail(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestErrorTexts)
#include "tst_errortexts.moc"
