// A program the started program starts never holds the school: with a school open, each way
// the program starts another program (the browser of a web page, the viewer of a document, the
// mail program of a mail with an attachment, a program the user starts, the updater) starts a
// stand-in that writes down the descriptors it got and then stays. None of them is the school
// file or a file of the engine's lock folder; the program closes the school, and another
// process opens it while the stand-ins still run.
//
// Before, every started program inherited the school file and the lock folder's files (the
// engine clears their close-on-exec mark) and with the school file the engine's lock: the browser of
// "Internetseite" kept the school from the program's next start for as long as it ran.

#include "app/online/pendingupdate.h"
#include "app/startup.h"
#include "base/childprocess.h"
#include "documents/documentservicesimpl.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbengine.h"
#include "online/programupdate.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_dm.h"
#include "support_fb.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvprogui.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/prctl.h>

using namespace kx::db;

namespace {

const char kSchool[] = "Gestartete Programme";

// The stand-in of every started program: writes "pid <n>" and "fd <n> <target>" for each of its
// descriptors to a file named after the start (KX_STARTED_AS), then stays until it is killed.
const char kStandIn[] = "#!/bin/sh\n"
                        "out=\"$KX_STARTED_RECORDS/$KX_STARTED_AS\"\n"
                        "{\n"
                        "  echo \"pid $$\"\n"
                        "  for f in /proc/$$/fd/*; do echo \"fd ${f##*/} $(readlink \"$f\")\"; done\n"
                        "} > \"$out.part\" && mv \"$out.part\" \"$out\"\n"
                        "exec sleep 600\n";

// The other process: opens the school file with an engine of its own and says how that went.
int openSchoolMain(const char *file)
{
    int argc = 1;
    char name[] = "open-school";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    kxfbtest::configureEngine();
    try {
        FbConnection db;
        db.attachLocal(QFile::decodeName(file));
        std::printf("opened\n");
    } catch (const FbError &e) {
        std::printf("refused: %s\n", e.message().toUtf8().constData());
    }
    return 0;
}

} // namespace

class TestStartedPrograms : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_tmp;
    // beside the test program: the temporary folder may be mounted without execute permission
    QTemporaryDir m_bin{QCoreApplication::applicationDirPath() + QStringLiteral("/tst_startedprograms_XXXXXX")};
    QTemporaryDir m_records;
    std::unique_ptr<TQVAppContext> m_ctx;

    QString record(const QString &as) const { return m_records.filePath(as); }

    bool writeStandIn(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(kStandIn) == qint64(sizeof kStandIn - 1) &&
               f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    // Ends the stand-ins that wrote their record; the openers' watches go first (the ended mail
    // opener would report that no mail program took the mail).
    void endStandIns()
    {
        qDeleteAll(qApp->findChildren<QObject *>(QStringLiteral("kxDesktopOpener"), Qt::FindDirectChildrenOnly));
        for (const QFileInfo &fi : QDir(m_records.path()).entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly) && f.readLine().startsWith("pid ")) {
                f.seek(0);
                const qint64 pid = f.readLine().mid(4).trimmed().toLongLong();
                if (pid > 0)
                    ::kill(pid_t(pid), SIGKILL);
            }
        }
    }

private slots:
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_tmp.isValid() && m_bin.isValid() && m_records.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        kxtest::redirectHome(m_home.path());
        for (const QString &name : {QStringLiteral("xdg-open"), QStringLiteral("xdg-email"),
                                    QStringLiteral("werkzeug"), UpdaterProgramName()})
            QVERIFY(writeStandIn(m_bin.filePath(name)));
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
        qputenv("KX_STARTED_RECORDS", QFile::encodeName(m_records.path()));
        m_ctx = kxapptest::StartProgramForOwnSchools(m_prog.path());
        QVERIFY(m_ctx);
        // a school as the program makes it: forced writes on
        dmData->NewDatabaseOptions = FbCreateOptions();
        QVERIFY(kxapptest::CreateSchool(QString::fromUtf8(kSchool)));
    }

    void cleanupTestCase()
    {
        endStandIns();
        DropPendingUpdate();
        m_ctx.reset();
    }

    void noStartedProgramKeepsTheSchool()
    {
        const QString school = QFileInfo(TdmData::DatabaseFile(dmData->DBDir())).canonicalFilePath();
        const QString lockDir = QDir(FbEngine::lockDir()).canonicalPath();
        QVERIFY(QFileInfo::exists(school) && !lockDir.isEmpty());
        const QString pdf = m_tmp.filePath(QStringLiteral("Liste.pdf"));
        const QString attachment = m_tmp.filePath(QStringLiteral("Anhang.pdf"));
        for (const QString &file : {pdf, attachment}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n") > 0);
        }
        const QString staging = m_tmp.filePath(QStringLiteral("update"));
        QVERIFY(QDir().mkpath(staging));

        // the ways the program starts another one
        const struct
        {
            const char *as;
            std::function<bool()> start;
        } starts[] = {
            {"web page", [] { StartURL(QStringLiteral("https://www.example.invalid/hilfe")); return true; }},
            {"document", [&] { return TryStartProgram(pdf).status == TQVStartStatus::Started; }},
            {"mail with attachment",
             [&] {
                 TQVDocumentServices documents;
                 return documents.SendMAPIMail(QStringLiteral("Liste"), QStringLiteral("Guten Tag"), attachment,
                                               false, QStringLiteral("sekretariat@example.invalid"), QString(),
                                               QString(), QString()) == 0;
             }},
            {"started program",
             [&] { return TryStartProgram(m_bin.filePath(QStringLiteral("werkzeug"))).status == TQVStartStatus::Started; }},
            {"updater",
             [&] {
                 SetPendingUpdate(staging, m_bin.path());
                 return StartPendingUpdate(QCoreApplication::applicationPid());
             }},
        };
        for (const auto &s : starts) {
            const QString as = QString::fromLatin1(s.as);
            qputenv("KX_STARTED_AS", s.as);
            QVERIFY2(s.start(), s.as);
            QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(record(as)), s.as, 60000);
            QFile f(record(as));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().split('\n');
            QVERIFY2(lines.size() > 3, s.as); // its pid and at least standard input, output and error
            for (const QByteArray &line : lines) {
                if (!line.startsWith("fd "))
                    continue;
                const QString target = QString::fromLocal8Bit(line).section(u' ', 2); // "fd <n> <target>"
                const QString what = as + QStringLiteral(": ") + QString::fromLocal8Bit(line);
                QVERIFY2(target != school, qPrintable(what));
                QVERIFY2(!target.startsWith(lockDir + u'/'), qPrintable(what));
            }
        }

        // The program closes the school; another process opens it while they all still run.
        QVERIFY(dmData->DBClose());
        QProcess other;
        PrepareChildProcess(other, [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-school"), school});
        QVERIFY(other.waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), QStringLiteral("opened"));
        for (const auto &s : starts) {
            QFile f(record(QString::fromLatin1(s.as)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const qint64 pid = f.readLine().mid(4).trimmed().toLongLong();
            QVERIFY2(pid > 0 && ::kill(pid_t(pid), 0) == 0, s.as); // still runs
        }
        endStandIns();
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--open-school") == 0)
        return openSchoolMain(argv[2]);
    QApplication app(argc, argv);
    TestStartedPrograms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startedprograms.moc"
