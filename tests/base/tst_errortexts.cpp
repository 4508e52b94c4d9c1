// The German causes of the system's, the XML reader's and the Excel library's failures: what a
// damaged document, a missing folder, a folder without permission, a full disk or a workbook
// that cannot be written look like to the user. The library's own text never stands as the
// message; it follows only after its mark.

#include "base/diskfull.h"
#include "base/errortexts.h"
#include "base/xlsxsheet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <xlsxwriter.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The text before the marked detail: what the user reads as the message.
QString messagePart(const QString &text, const QString &mark)
{
    // Without the mark the whole text counts as the message. For example, "Kaputt (Meldung: x)"
    // with the mark "(Meldung: " gives "Kaputt ", and a text without the mark comes back
    // unchanged.
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

// Files of this process may grow to `bytes` only while it lives: a longer write fails with
// EFBIG, as on a disk or share that takes no larger file.
class FileSizeLimit
{
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the test
    // process. Only the soft limit changes; the hard limit is kept from the old values. ok() is
    // false when setrlimit refuses, for instance when `bytes` is above the hard limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The old limit is restored before the old handler, so no write between the two steps can
    // raise an unignored SIGXFSZ.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    // The limits in force before construction, written back by the destructor.
    rlimit m_old = {};
    // The SIGXFSZ handler that was active before, as std::signal returned it.
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// m_dir is the temporary folder that aFolderWithoutPermission locks and unlocks again; the rows
// that need their own folder create one locally.
class TestErrorTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // An empty `library` means the reader's own wording is not checked for that row; only the
    // German cause and the mark are.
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
        // Reading to the end leaves the reader in its error state, which is what XmlFailureText
        // reads.
        QXmlStreamReader r(xml);
        while (!r.atEnd())
            r.readNext();
        QVERIFY(r.hasError());
        const QString text = XmlFailureText(r);
        const QString shown = messagePart(text, QStringLiteral("Meldung des XML-Lesers: "));
        QVERIFY2(shown.startsWith(cause), qPrintable(text));
        QVERIFY2(shown.contains(QStringLiteral("(Zeile 1, Spalte ")), qPrintable(text));
        // The reader's English text may stand only in the detail after the mark, never in the
        // message part before it.
        QVERIFY2(!shown.contains(r.errorString()), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Meldung des XML-Lesers: ") + r.errorString()), qPrintable(text));
        if (!library.isEmpty())
            QVERIFY2(r.errorString().contains(library, Qt::CaseInsensitive), qPrintable(r.errorString()));
    }

    // An error raised by the program's own code through raiseError comes back word for word, with
    // no German cause and no mark added.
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
        // The open mode is stored as an int and turned back into a QIODevice::OpenMode in files().
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("cause");
        const QString missingFolder = QStringLiteral("/fehlt/hier");
        QTest::newRow("into a missing folder")
            << missingFolder + QStringLiteral("/Titel.dbf") << int(QIODevice::WriteOnly)
            << QStringLiteral("Der Ordner „%1“ ist nicht vorhanden.").arg(QDir::toNativeSeparators(missingFolder));
        // Reading a file in a missing folder names the missing folder "/fehlt", not the file.
        QTest::newRow("a file that is not there")
            << QStringLiteral("/fehlt/Brief.tbv") << int(QIODevice::ReadOnly)
            << QStringLiteral("Der Ordner „/fehlt“ ist nicht vorhanden.");
        // Qt's own text, not the system's: "file to open is a directory"
        QTest::newRow("a folder of the name") << QDir::tempPath() << int(QIODevice::ReadOnly)
                                              << QStringLiteral("Unter dem Namen „%1“ gibt es einen Ordner.")
                                                     .arg(QDir::toNativeSeparators(QDir::tempPath()));
    }
    void files()
    {
        QFETCH(QString, path);
        QFETCH(int, mode);
        QFETCH(QString, cause);
        QFile f(path);
        // Every row describes an open that must fail; the text is only meaningful after a failed
        // open.
        QVERIFY(!f.open(QIODevice::OpenMode(mode)));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(cause), qPrintable(text));
        QVERIFY2(!messagePart(text, QStringLiteral("Meldung des Systems: ")).contains(f.errorString()),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(Meldung des Systems: ") + f.errorString() + u')'), qPrintable(text));
        // For a failed open, FileErrorText gives exactly the same text as FileFailureText.
        QCOMPARE(FileErrorText(f), text);
    }

    void aFolderWithoutPermission()
    {
        // The superuser bypasses folder permissions, so the open would succeed.
        if (::geteuid() == 0)
            QSKIP("root may write everywhere");
        const QString dir = m_dir.filePath(QStringLiteral("gesperrt"));
        QVERIFY(QDir().mkpath(dir));
        // Read and execute only: the folder can be listed, but no file can be created in it.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        QFile f(dir + QStringLiteral("/Export.xml"));
        QVERIFY(!f.open(QIODevice::WriteOnly));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung für „")), qPrintable(text));
        // Write permission is given back so that m_dir can remove the folder at the end.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A device that is always full: the write fails as on a full disk.
    void aFullDisk()
    {
        QFile f(QStringLiteral("/dev/full"));
        // Unbuffered makes write() reach the device at once, so the failure shows in the write
        // itself rather than at a later flush.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        QVERIFY(f.write(QByteArray(4096, 'x')) < 0);
        QVERIFY(IsDiskFullFailure(f));
        const QString text = FileFailureText(f);
        QVERIFY2(text.startsWith(DiskFullText(QStringLiteral("/dev/full"))), qPrintable(text));
    }

    // Every failure of an Excel workbook names its cause in German; the library's English text
    // follows only as the marked detail.
    void excelWorkbookFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        // Whether the library's English text must follow the German cause as a marked detail.
        QTest::addColumn<bool>("libraryDetail");
        QTest::newRow("cell outside the sheet") << "cell"
                                                << "Die Zelle liegt außerhalb des Tabellenblatts" << true;
        QTest::newRow("row outside the sheet") << "row"
                                               << "Die Zelle liegt außerhalb des Tabellenblatts" << true;
        QTest::newRow("file larger than allowed") << "size"
                                                  << "wird zu groß für den Datenträger" << true;
        QTest::newRow("folder missing") << "folder"
                                        << "Der Ordner existiert nicht." << false;
        QTest::newRow("a folder of the name") << "isfolder"
                                              << "Unter diesem Namen gibt es einen Ordner." << false;
        QTest::newRow("folder without permission") << "locked"
                                                   << "Zugriff verweigert" << false;
    }
    void excelWorkbookFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        QFETCH(bool, libraryDetail);
        if (failure == QLatin1String("locked") && ::geteuid() == 0)
            QSKIP("root may write everywhere");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString target = dir.filePath(QStringLiteral("Liste.xlsx"));
        // The "folder", "isfolder" and "locked" rows break the target before the workbook is
        // created. The other rows break it later, in the writes or in finish().
        if (failure == QLatin1String("folder"))
            target = dir.filePath(QStringLiteral("fehlt/Liste.xlsx"));
        if (failure == QLatin1String("isfolder"))
            QVERIFY(QDir().mkpath(target));
        if (failure == QLatin1String("locked"))
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));

        TXlsxSheet sheet;
        bool ok =
            sheet.create(target, QStringLiteral("Liste")) && sheet.writeHeadings({QStringLiteral("Name")});
        // The 300 rows give the workbook enough content that finishing it under the 1000-byte
        // limit of the "size" row cannot succeed.
        for (int row = 1; ok && row <= 300; ++row)
            ok = sheet.writeText(row, 0, QStringLiteral("Schüler %1 mit einem längeren Namen").arg(row));
        if (ok && failure == QLatin1String("cell"))
            ok = sheet.writeText(1048576, 0, QStringLiteral("eine Zeile zu weit"));
        if (ok && failure == QLatin1String("row"))
            ok = sheet.setRowHeightPixels(1048576, 20);
        if (ok) {
            // The limit lives only in this block, so it applies to finish() alone and is lifted
            // again before any check runs.
            std::unique_ptr<FileSizeLimit> limit;
            if (failure == QLatin1String("size")) {
                limit = std::make_unique<FileSizeLimit>(1000);
                QVERIFY(limit->ok());
            }
            ok = sheet.finish();
        }
        // Permissions are restored before the first check, so the temporary folder can be removed
        // even when that check fails.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        // When a cell or row write failed, its text does not yet begin with "Die Excel-Datei".
        // Calling finish() again yields the text that names the failure for the workbook.
        if (!sheet.errorString().startsWith(QLatin1String("Die Excel-Datei")))
            sheet.finish(); // a cell's failure is named when the workbook ends
        const QString text = sheet.errorString();
        QVERIFY2(text.contains(cause), qPrintable(text));
        const QString mark = QStringLiteral("(Meldung der Excel-Bibliothek: ");
        QCOMPARE(text.contains(mark), libraryDetail);
        const QString message = messagePart(text, mark);
        // Every error text of the library is checked: none may appear in the message part, and
        // each one that appears at all must stand inside the parenthesised mark.
        for (int code = LXW_NO_ERROR + 1; code < LXW_MAX_ERRNO; ++code) {
            const QString english = QString::fromLatin1(lxw_strerror(lxw_error(code)));
            QVERIFY2(!message.contains(english), qPrintable(text));
            if (text.contains(english))
                QVERIFY2(text.contains(mark + english + u')'), qPrintable(text));
        }
        // The word "error" must not appear in the part the user reads as the message.
        QVERIFY2(!message.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(text));
        // nothing of the workbook was left behind
        if (failure != QLatin1String("isfolder"))
            QVERIFY(!QFileInfo::exists(target));
        // Beyond the target, no temporary or hidden file of the workbook may be left in the
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    void systemErrorsByTheirText()
    {
        // SystemErrorOfText turns a system message back into its errno. A text that matches none,
        // such as "Unknown error", gives 0.
        QCOMPARE(SystemErrorOfText(QString::fromLocal8Bit(strerror(ENOSPC))), ENOSPC);
        QCOMPARE(SystemErrorOfText(QStringLiteral("No such file or directory")), ENOENT);
        QCOMPARE(SystemErrorOfText(QStringLiteral("Unknown error")), 0);
        QCOMPARE(SystemDetail(QString()), QString());
    }
};

// The test runs with a QCoreApplication and needs no GUI.
QTEST_GUILESS_MAIN(TestErrorTexts)
#include "tst_errortexts.moc"
