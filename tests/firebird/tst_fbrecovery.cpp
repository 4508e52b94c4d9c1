// What a killed process left in a database is cleaned up by the next process that opens it, and an
// index the killed process left half written is built anew from the table's rows before anything
// reads it. The database is made here: a table with its primary key and an index of its own; a
// leaf page of the index is damaged in the file (as a process killed between writing an index page
// and the pages it depends on leaves it), a process of this test leaves a transaction behind by
// ending without committing, and the next opening must leave a database the engine's validation
// finds whole, whose index finds every row.

#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbrecovery.h"
#include "firebird/fbservices.h"
#include "firebird/fbtransaction.h"
#include "pagejournal/pagejournal.h"
#include "support/testsupport.h"
#include "support_fb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx::db;

namespace {

const char *const kLeaveArg = "--offen-lassen";
constexpr int kRows = 300;

// argv: --offen-lassen <file> [ohne]: writes a row in a transaction and ends without committing
// it, as a program killed in the middle of its work; with "ohne" it ends with the file open and
// nothing begun.
int leaveMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kxfbtest::configureEngine();
    FbConnection db;
    db.attachLocal(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4) // with "ohne": killed while it has the file open, with nothing begun
        ::raise(SIGKILL);
    FbTransaction tx(db);
    db.execute(QStringLiteral("INSERT INTO Liste (ID, Schluessel) VALUES (:i, 'offen')"), {{QStringLiteral("i"), kRows + 1}});
    ::raise(SIGKILL);
    return 1;
}

// Calls change(page, bytes) with every page of the file after the header page until it returns
// true, and writes the changed page back. The page size is at byte 16 of the header page.
bool changeFirstPage(const QString &file, const std::function<bool(QByteArray &)> &change)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = kxfbtest::PageSizeOf(f);
    if (pageSize < 1024)
        return false;
    for (qint64 page = 1; page * pageSize < f.size(); ++page) {
        f.seek(page * pageSize);
        QByteArray p = f.read(pageSize);
        if (!change(p))
            continue;
        f.seek(page * pageSize);
        return f.write(p) == p.size() && f.flush();
    }
    return false;
}

int u16At(const QByteArray &p, int at)
{
    return quint8(p.at(at)) | (quint8(p.at(at + 1)) << 8);
}

// The engine's layout of a b-tree page (ODS 12): type 7 in the first byte, the table's number at
// byte 28, the length of its nodes at byte 30, the index's number (from 0) at byte 32, its level at
// byte 33. Bytes at three places among the nodes of the index's leaf page are changed.
bool damageLeafPage(const QString &file, int relationID, int indexID)
{
    return changeFirstPage(file, [&](QByteArray &p) {
        if (p.at(0) != 7 || u16At(p, 28) != relationID || quint8(p.at(32)) != indexID - 1 || p.at(33) != 0)
            return false;
        const int used = u16At(p, 30);
        for (int at : {used / 3, used / 2, 2 * used / 3}) {
            p[at] = char(p.at(at) ^ 0x5a);
            p[at + 1] = char(p.at(at + 1) ^ 0x33);
        }
        return true;
    });
}

// A database with the table Liste of kRows rows, its primary key and an index; db stays attached.
// The table's number.
int makeListe(FbConnection &db, const QString &file)
{
    db.createDatabase(file, kxfbtest::fastCreate());
    db.executeScript(QStringLiteral("CREATE TABLE Liste (ID INTEGER NOT NULL, Schluessel VARCHAR(40),"
                                    " CONSTRAINT PK_LISTE PRIMARY KEY (ID));\n"
                                    "CREATE INDEX IX_LISTE_SCHLUESSEL ON Liste (Schluessel);\n"));
    FbTransaction tx(db);
    FbQuery ins(db, QStringLiteral("INSERT INTO Liste (ID, Schluessel) VALUES (:i, :s)"));
    for (int i = 1; i <= kRows; ++i) {
        ins.setParam(QStringLiteral("i"), i);
        ins.setParam(QStringLiteral("s"), QStringLiteral("Schlüssel %1").arg(i, 5, 10, QLatin1Char('0')));
        ins.exec();
    }
    tx.commit();
    return db.selectValue(QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'LISTE'"))
        .toInt();
}

// Marks the table's first data page (type 5, the table's number at byte 20) as swept (flag 0x08
// in its second byte) while its pointer page does not: a process that died between writing the
// two leaves them so.
bool markDataPageSwept(const QString &file, int relationID)
{
    return changeFirstPage(file, [&](QByteArray &p) {
        if (p.at(0) != 5 || u16At(p, 20) != relationID)
            return false;
        p[1] = char(p.at(1) | 0x08);
        return true;
    });
}

// What a file is: its place on the disk, names, owner, mode, size and content.
QString describe(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    QFile f(path);
    const QByteArray content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return QStringLiteral("inode %1, %2 names, owner %3:%4, mode %5, %6 bytes, content %7")
        .arg(st.st_ino)
        .arg(st.st_nlink)
        .arg(st.st_uid)
        .arg(st.st_gid)
        .arg(st.st_mode, 0, 8)
        .arg(st.st_size)
        .arg(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}

QStringList errorLines(const QStringList &lines)
{
    QStringList errors;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("Error"), Qt::CaseInsensitive))
            errors << line.simplified();
    }
    return errors;
}

} // namespace

class TestFbRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kxfbtest::configureEngine(); }

    // The lines of the engine's online validation name the corrupt index by its number within its
    // table; tables of the same numbers do not mix.
    void corruptIndexesAreReadFromTheValidation()
    {
        const QStringList lines{
            QStringLiteral("16:47:30.66 Validation started"),
            QStringLiteral("16:47:30.66 Relation 128 (BENUTZER)"),
            QStringLiteral("16:47:30.66   process pointer page    0 of    1"),
            QStringLiteral("16:47:30.67 Index 1 (RDB$PRIMARY1)"),
            QStringLiteral("16:47:30.68 Index 2 (IX_BENUTZER_KLASSE)"),
            QStringLiteral("16:47:30.68 Relation 128 (BENUTZER) is ok"),
            QStringLiteral("16:47:30.69 Relation 130 (BESTAND)"),
            QStringLiteral("16:47:30.69 Index 1 (RDB$PRIMARY5)"),
            QStringLiteral("16:47:30.69 Index 2 (IX_BESTAND_TITEL)"),
            QStringLiteral("16:47:30.69 Index 3 (IX_BESTAND_BENUTZER)"),
            QStringLiteral("16:47:30.69 Error: Index 3 is corrupt on page 200 level 0 at offset 460. File: "
                           "./src/jrd/validation.cpp, line: 2317"),
            QStringLiteral("16:47:30.69 Error: Index 3 is corrupt {missing entries for record 77}"),
            QStringLiteral("16:47:30.69 Relation 130 (BESTAND) : 2 ERRORS found"),
            QStringLiteral("16:47:30.70 Validation finished"),
        };
        const QList<QPair<QString, QString>> expected{{QStringLiteral("BESTAND"), QStringLiteral("IX_BESTAND_BENUTZER")}};
        QCOMPARE(CorruptIndexesIn(lines), expected);
        QVERIFY(CorruptIndexesIn(lines.mid(0, 6)).isEmpty());
    }

    void aHalfWrittenIndexIsBuiltAnewAtTheNextOpening_data()
    {
        QTest::addColumn<QString>("index");
        QTest::newRow("own index") << QStringLiteral("IX_LISTE_SCHLUESSEL");
        QTest::newRow("primary key") << QStringLiteral("PK_LISTE");
    }
    void aHalfWrittenIndexIsBuiltAnewAtTheNextOpening()
    {
        QFETCH(QString, index);
        const QString file = kxfbtest::newDatabasePath(QStringLiteral("index"));
        int relationID = 0;
        int indexID = 0;
        {
            FbConnection db;
            relationID = makeListe(db, file);
            indexID = db.selectValue(QStringLiteral("SELECT RDB$INDEX_ID FROM RDB$INDICES WHERE RDB$INDEX_NAME = :i"),
                                     {{QStringLiteral("i"), index}})
                          .toInt();
            db.detach();
        }
        QVERIFY(relationID > 0 && indexID > 0);
        QVERIFY(damageLeafPage(file, relationID, indexID));
        const QStringList damaged = FbServices().validateOnline(file);
        QVERIFY2(!errorLines(damaged).isEmpty(), qPrintable(damaged.join(u'\n'))); // the damage is what it should be

        QProcess killed;
        killed.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLeaveArg), file});
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

        FbConnection db;
        db.attachLocal(file);
        // every row is found through the index as through the table
        for (const QString &sql : {QStringLiteral("SELECT COUNT(*) FROM Liste WHERE Schluessel STARTING WITH 'Schlüssel'"),
                                   QStringLiteral("SELECT COUNT(*) FROM Liste WHERE ID BETWEEN 1 AND :n")}) {
            QCOMPARE(db.selectValue(sql, sql.contains(QLatin1String(":n")) ? QVariantMap{{QStringLiteral("n"), kRows}}
                                                                          : QVariantMap())
                         .toInt(),
                     kRows);
        }
        db.detach();
        const QStringList errors = errorLines(FbServices().validateOnline(file));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        const QStringList full = kxfbtest::ValidationErrors(file);
        QVERIFY2(full.isEmpty(), qPrintable(full.join(u'\n')));
    }

    // Something else in the page journal's place is never written nor used, whoever put it
    // there: a second name of the school file itself (whose lock would lock the engine out), one
    // of another file, a file of another user, a file that is no journal, a link to another file.
    // The school opens, books and closes as without a journal, the other file stays as it was,
    // and the message for the office names the file in the way.
    void somethingElseInTheJournalsPlaceIsLeftAlone_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"link to the school", "link to another file", "file of another user",
                                 "file that is no journal", "symbolic link"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }
    void somethingElseInTheJournalsPlaceIsLeftAlone()
    {
        QFETCH(QString, what);
        const QString file = kxfbtest::newDatabasePath(QStringLiteral("besetzt"));
        {
            FbConnection db;
            makeListe(db, file);
            db.detach();
        }
        const QByteArray journal = QFile::encodeName(file) + KX_PAGEJOURNAL_SUFFIX;
        const QString other = QFileInfo(file).absolutePath() + QStringLiteral("/andere-datei-") + QString::number(::getpid());
        QByteArray content(1500000, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        QFile out(other);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
        out.close();
        if (what == QLatin1String("link to the school")) {
            QCOMPARE(::link(QFile::encodeName(file).constData(), journal.constData()), 0);
        } else if (what == QLatin1String("link to another file")) {
            QCOMPARE(::link(QFile::encodeName(other).constData(), journal.constData()), 0);
        } else if (what == QLatin1String("symbolic link")) {
            QCOMPARE(::symlink(QFile::encodeName(other).constData(), journal.constData()), 0);
        } else {
            if (what == QLatin1String("file of another user")) {
                if (!kxtest::OtherUsers::available())
                    QSKIP(kxtest::OtherUsers::skipReason);
                QVERIFY(kxtest::OtherUsers::give(other));
            }
            QCOMPARE(::rename(QFile::encodeName(other).constData(), journal.constData()), 0);
        }
        const QString occupant = QFile::decodeName(journal);
        // (a second name of the school has the school's content, which the booking changes)
        const bool school = what == QLatin1String("link to the school");
        const auto state = [&] { return school ? describe(occupant).section(u',', 0, 3) : describe(occupant); };
        const QString before = state();
        const QString schoolBefore = describe(file).section(u',', 0, 0); // the school's inode

        try {
            FbConnection db;
            db.attachLocal(file);
            const FbCrashProtectionGap gap = FbCrashProtectionGapOf(file);
            QVERIFY2(gap.text.contains(QStringLiteral("nicht vor Schäden durch einen Absturz geschützt")) &&
                         gap.text.contains(QStringLiteral("<b>%1</b>").arg(occupant.toHtmlEscaped())),
                     qPrintable(gap.text));
            FbTransaction tx(db);
            db.execute(QStringLiteral("INSERT INTO Liste (ID, Schluessel) VALUES (:i, 'neu')"), {{QStringLiteral("i"), kRows + 1}});
            tx.commit();
            QCOMPARE(state(), before);
            db.detach();
            QVERIFY(!FbCrashProtectionGapOf(file).isGap()); // (closed: nothing to tell)
        } catch (const FbError &e) {
            QFAIL(qPrintable(QStringLiteral("the school did not open: ") + e.message()));
        }
        QCOMPARE(state(), before);
        QCOMPARE(describe(file).section(u',', 0, 0), schoolBefore);
        QVERIFY(!FbWriterEndedWithoutClosing(file)); // (nothing for the next opening to clean up)
        const QStringList errors = kxfbtest::ValidationErrors(file);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        FbConnection db;
        db.attachLocal(file);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Liste")).toInt(), kRows + 1);
        db.detach();
        QCOMPARE(state(), before);
    }

    // A process killed with the file open but nothing begun leaves no transaction; it may still
    // have died between a data page and its pointer page. Its page journal tells the next opening,
    // which corrects the pointer page.
    void aPointerPageAKilledWriterLeftIsCorrectedAtTheNextOpening()
    {
        const QString file = kxfbtest::newDatabasePath(QStringLiteral("zeiger"));
        int relationID = 0;
        {
            FbConnection db;
            relationID = makeListe(db, file);
            db.detach();
        }
        QVERIFY(markDataPageSwept(file, relationID));
        // (the online validation reports such a page and corrects it: read once, at the end)
        const auto findings = [&] {
            QStringList found;
            for (const QString &line : FbServices().validateOnline(file)) {
                if (line.contains(QLatin1String("not consistent"), Qt::CaseInsensitive))
                    found << line.simplified();
            }
            return found;
        };

        QProcess killed;
        killed.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLeaveArg), file, QStringLiteral("ohne")});
        QVERIFY(killed.waitForFinished(120000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

        FbConnection db;
        db.attachLocal(file);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Liste")).toInt(), kRows);
        db.detach();
        const QStringList found = findings();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kLeaveArg) == 0)
        return leaveMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestFbRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fbrecovery.moc"
