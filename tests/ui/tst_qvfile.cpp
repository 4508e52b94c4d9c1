/*
 * Qt Test suite for the file, folder, process and launcher helpers, driven through their public
 * functions against fixtures built in a QTemporaryDir, so nothing outlives a test. Tests that
 * expect a message box create a DialogWatcher first. It polls for the active modal QDialog,
 * records its label texts and rejects it, so a blocking message returns at once and the test can
 * count and read what was shown. EnvOverride redirects folders such as the desktop or the data
 * directory for one scope and restores the environment when it is destroyed. Data-driven tests
 * pair a _data slot, which adds named rows, with a slot that fetches one row per run.
 */
#include "base/qvfile.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvprogui.h"

#include "support/testsupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

namespace {

// Creates the parent folders first so a fixture can name a deep path in one call; the default
// content "x" makes a non-empty file. A failed open is recorded as a test failure but only returns
// from this helper, so the calling test keeps running.
void writeFile(const QString &path, const QByteArray &data = "x")
{
    // mkpath also succeeds when the folder already exists, so repeated calls for the same folder
    // are harmless.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// A file that cannot be opened reads as an empty array, so comparing a missing file against
// non-empty content still fails.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists a folder's entries, sorted, so that two snapshots can be compared regardless of the order
// the file system returns them in.
QStringList entriesOf(const QString &dir)
{
    // Hidden is included so a leftover dot-file, such as a probe file, would show up in the
    // comparison.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

// Sets an environment variable for the lifetime of the object.
class EnvOverride
{
public:
    // A null QByteArray unsets the variable for the object's lifetime, while an empty but non-null
    // one sets it to the empty string.
    EnvOverride(const char *name, const QByteArray &value) : m_name(name)
    {
        // qgetenv alone returns an empty array both for an unset and for an empty variable, so
        // whether it existed is kept separately to restore it exactly.
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Puts back the earlier value, or removes the variable when it was not set before the
    // override.
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept; every caller in this file passes a string literal, which outlives
    // the object.
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

// Records the label texts of every modal dialog that opens and closes it.
class DialogWatcher
{
public:
    // Polls every 10 ms; a modal dialog runs its own event loop, so the timer keeps firing while
    // the code under test waits inside the dialog.
    DialogWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            // Only QDialog subclasses are caught; any other modal widget is left alone and not
            // recorded.
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            QString text;
            // All QLabel children are joined, one per line, so a check can look for any part of
            // the message without knowing which label holds it.
            const auto labels = dlg->findChildren<QLabel *>();
            for (QLabel *l : labels)
                text += l->text() + u'\n';
            texts << text;
            // Rejecting closes the dialog at once, so the blocking call returns and each dialog is
            // recorded exactly once.
            dlg->done(QDialog::Rejected);
        });
        // Polling starts at construction, so a watcher must exist before the call that may show a
        // dialog.
        m_timer.start();
    }
    // One entry per caught dialog, in the order the dialogs appeared.
    QStringList texts;

private:
    // The timer is a member, so polling stops when the watcher goes out of scope.
    QTimer m_timer;
};

} // namespace

// Each private slot runs as one test; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestQVFile : public QObject
{
    Q_OBJECT
private slots:
    void pathHelpers_data();
    void pathHelpers();
    void makeDir();
    void specialFolders();

    void cleanFileName_data();
    void cleanFileName();

    void findFilesOrder_data();
    void findFilesOrder();
    void findFilesPrependsToExistingList();

    void isDirWritableMissingFolderShowsNothing();
    void isDirWritableLeavesForeignTestTmpAlone();
    void isDirWritableMessageOnReadOnlyFileSystem();

    void dirIsEmpty();
    void deleteDirTreeKeepsLinkedFolders();
    void deleteDirTreeRefusesEmptyOrMissing();
    void clearReadOnlyTree();

    void copyFileTo();
    void copyFileToMissingSourceKeepsTarget();
    void exportResourceToFile();

    void startProgramNotFound();
    void startProgramPassesArgumentsUnchanged();
    void startProgramFailureMessage();
    void withoutTheDesktopsOpenerNothingLooksOpened();
    void theOpenersFailureIsSaidWhenItEnds_data();
    void theOpenersFailureIsSaidWhenItEnds();

    void saveLinkFileFallbackNames();
    void createShortcutOnDesktop();
    void createShortcutInSubfolderAsksForDesktop_data();
    void createShortcutInSubfolderAsksForDesktop();
    void desktopEntryQuotesTarget();

    void exeInfo();
};

// ---------------------------------------------------------------------------------------------

void TestQVFile::pathHelpers_data()
{
    // The op column picks the helper under test; name is read only by JoinPath.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // An empty path stays empty instead of becoming "/", and a path already ending in a slash gets
    // no second one.
    QTest::newRow("IncludeSlash empty") << "IncludeSlash"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("IncludeSlash adds") << "IncludeSlash"
                                       << "/daten"
                                       << ""
                                       << "/daten/";
    QTest::newRow("IncludeSlash keeps") << "IncludeSlash"
                                        << "/daten/"
                                        << ""
                                        << "/daten/";
    QTest::newRow("IncludeSlash root") << "IncludeSlash"
                                       << "/"
                                       << ""
                                       << "/";

    // Exactly one slash joins the parts whatever either side brings: "/A/" and "/b.txt" give
    // "/A/b.txt".
    QTest::newRow("JoinPath both slashes") << "JoinPath"
                                           << "/A/"
                                           << "/b.txt"
                                           << "/A/b.txt";
    QTest::newRow("JoinPath no slashes") << "JoinPath"
                                         << "/A"
                                         << "b.txt"
                                         << "/A/b.txt";
    // With an empty path the name comes back unchanged, leading slash included; with an empty name
    // the path comes back as it was.
    QTest::newRow("JoinPath empty path") << "JoinPath"
                                         << ""
                                         << "/b.txt"
                                         << "/b.txt";
    QTest::newRow("JoinPath empty name") << "JoinPath"
                                         << "/A/"
                                         << ""
                                         << "/A/";
    QTest::newRow("JoinPath root") << "JoinPath"
                                   << "/"
                                   << "b"
                                   << "/b";
    QTest::newRow("JoinPath sub path") << "JoinPath"
                                       << "/A/"
                                       << "x/y/"
                                       << "/A/x/y/";

    // The result always ends with a slash, and a trailing slash on the input does not count as a
    // level: "/A/B/" and "/A/B" both give "/A/".
    QTest::newRow("ParentDir with slash") << "ParentDir"
                                          << "/A/B/"
                                          << ""
                                          << "/A/";
    QTest::newRow("ParentDir without slash") << "ParentDir"
                                             << "/A/B"
                                             << ""
                                             << "/A/";
    QTest::newRow("ParentDir file") << "ParentDir"
                                    << "/A/B/c.txt"
                                    << ""
                                    << "/A/B/";
    // Going up from a folder directly below the root gives "/", and the root itself stays "/".
    QTest::newRow("ParentDir below root") << "ParentDir"
                                          << "/A/"
                                          << ""
                                          << "/";
    QTest::newRow("ParentDir root") << "ParentDir"
                                    << "/"
                                    << ""
                                    << "/";
    // A single relative name has no parent to go to and comes back with a slash appended.
    QTest::newRow("ParentDir relative none") << "ParentDir"
                                             << "Daten"
                                             << ""
                                             << "Daten/";
    QTest::newRow("ParentDir relative") << "ParentDir"
                                        << "Daten/Schule/"
                                        << ""
                                        << "Daten/";
    // An empty path stays empty rather than turning into a slash.
    QTest::newRow("ParentDir empty") << "ParentDir"
                                     << ""
                                     << ""
                                     << "";
}

void TestQVFile::pathHelpers()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QString actual;
    // Every op other than the first two runs ParentDir.
    if (op == QLatin1String("IncludeSlash"))
        actual = IncludeSlash(path);
    else if (op == QLatin1String("JoinPath"))
        actual = JoinPath(path, name);
    else
        actual = ParentDir(path);
    QCOMPARE(actual, expected);
}

void TestQVFile::makeDir()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString deep = tmp.filePath(QStringLiteral("a/b/c"));
    // All missing levels a, b and c are created in one call.
    QVERIFY(MakeDir(deep));
    QVERIFY(QFileInfo(deep).isDir());
    // A folder that already exists counts as success.
    QVERIFY(MakeDir(deep)); // already there
    QVERIFY(!MakeDir(QString()));

    writeFile(tmp.filePath(QStringLiteral("file")));
    // A path naming an existing file fails, and so does a path that would need a folder below that
    // file.
    QVERIFY(!MakeDir(tmp.filePath(QStringLiteral("file"))));
    QVERIFY(!MakeDir(tmp.filePath(QStringLiteral("file/sub"))));
}

void TestQVFile::specialFolders()
{
    {
        // The trailing slash of the variable is dropped from the result.
        EnvOverride xdg("XDG_DATA_HOME", "/srv/xdgdata/");
        QCOMPARE(GetAppDataDir(), QStringLiteral("/srv/xdgdata"));
    }
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        EnvOverride xdg("XDG_DATA_HOME", "relative/data");
        // A relative value falls back to the home folder's .local/share, as if the variable were
        // unset.
        QCOMPARE(GetAppDataDir(), QDir::homePath() + QStringLiteral("/.local/share"));
    }
    {
        EnvOverride common("KX_COMMON_DATA_DIR", "/srv/common/");
        // The common data folder is the variable's value with a fixed subfolder appended, ending
        // in a slash.
        QCOMPARE(GetCommonAppDataDir(), QStringLiteral("/srv/common/Quorvel Software/"));
    }
    {
        // With the variable unset the built-in default is used; it must be absolute and must not
        // lie below the per-user data folder.
        EnvOverride common("KX_COMMON_DATA_DIR", QByteArray());
        const QString dir = GetCommonAppDataDir();
        QVERIFY2(dir.startsWith(u'/') && dir.endsWith(QStringLiteral("/Quorvel Software/")), qPrintable(dir));
        QVERIFY2(!dir.startsWith(IncludeSlash(GetAppDataDir())), qPrintable(dir));
    }
    {
        EnvOverride desk("KX_DESKTOP_DIR", "/srv/desk/");
        // The desktop folder comes from KX_DESKTOP_DIR, again without its trailing slash.
        QCOMPARE(GetSpecialFolder(TQVSpecialFolder::Desktop), QStringLiteral("/srv/desk"));
    }
    // The temporary folder ends with a slash and exists, while the documents folder is non-empty
    // and has no trailing slash.
    QVERIFY(GetTempDir().endsWith(u'/'));
    QVERIFY(QFileInfo(GetTempDir()).isDir());
    QVERIFY(!GetMyDocumentsDir().isEmpty());
    QVERIFY(!GetMyDocumentsDir().endsWith(u'/'));
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::cleanFileName_data()
{
    // transliterate chooses between keeping umlauts and writing them as two letters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("transliterate");
    QTest::addColumn<QString>("expected");

    // "/" becomes "-" while ":" and "?" are removed: "Klasse 5/6: Liste?" gives "Klasse 5-6
    // Liste", the blank after the colon staying single.
    QTest::newRow("slash colon question") << "Klasse 5/6: Liste?" << false << "Klasse 5-6 Liste";
    QTest::newRow("umlaut kept") << QStringLiteral("Müller") << false << QStringLiteral("Müller");
    QTest::newRow("umlaut transliterated") << QStringLiteral("Müller") << true << "Mueller";
    QTest::newRow("all umlauts") << QStringLiteral("ÄÖÜ äöü ß") << true << "AeOeUe aeoeue ss";
    // Angle brackets become square brackets, while |, *, :, + and ? are simply dropped.
    QTest::newRow("angle brackets") << "<AB> Liste" << false << "[AB] Liste";
    QTest::newRow("removed characters") << "a|b*c:d+e?f" << false << "abcdef";
    QTest::newRow("backslash") << "a\\b" << false << "a-b";
    QTest::newRow("a/b") << "a/b" << false << "a-b";
    // Double underscores are joined in a single left-to-right pass: "a__b___c" becomes "a_b" then
    // "__c", giving "a_b__c".
    QTest::newRow("double underscore one pass") << "a__b___c" << false << "a_b__c";
    // Removal runs before the joining: "a_:_b" loses ":" to give "a__b", which is then joined to
    // "a_b".
    QTest::newRow("underscores joined after removal") << "a_:_b" << false << "a_b";
    QTest::newRow("quote") << "con\"x" << false << "conx";
    // Tab, \x01, DEL and newline are all removed, leaving only the letters.
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01"
                                                          "c\x7f"
                                                          "d\ne")
                                        << false << "abcde";
    // Names made only of dots become empty, so they can never name the current or parent folder.
    QTest::newRow("dot") << "." << false << "";
    QTest::newRow("dot dot") << ".." << false << "";
    // The slash turns into "-" first and the leading dots are trimmed after: "../etc" becomes
    // "..-etc" and then "-etc".
    QTest::newRow("dot dot slash") << "../etc" << false << "-etc";
    // Dots and blanks are trimmed from both ends, repeatedly, until neither is left, while dots
    // inside the name are kept.
    QTest::newRow("outer dots and blanks") << " . Sicherung vom 1.2. . " << false << "Sicherung vom 1.2";
    QTest::newRow("inner dots kept") << "Schule.2021.bak" << false << "Schule.2021.bak";
    // When nothing usable is left, the result is the empty string.
    QTest::newRow("nothing usable") << " ?*: " << false << "";
    QTest::newRow("empty") << "" << true << "";
}

void TestQVFile::cleanFileName()
{
    QFETCH(QString, text);
    QFETCH(bool, transliterate);
    QFETCH(QString, expected);
    QCOMPARE(CleanFileName(text, transliterate), expected);
}

// ---------------------------------------------------------------------------------------------
// Fixture tree for FindFiles:
//   b.txt  A.txt  .f.txt  note.dat
//   Sub0/e.txt
//   sub1/c.txt  sub1/deep/d.txt  sub1/deep/D2.TXT
//   .hidden/x.txt            (folder starting with "." is skipped)
//   linked -> sub1           (link to a folder is not followed)

static void makeFindFilesTree(const QString &root)
{
    // Covers upper- and lower-case names and extensions, a hidden file at the root and a file
    // inside a folder starting with a dot.
    for (const char *f : {"b.txt", "A.txt", ".f.txt", "note.dat", "Sub0/e.txt", "sub1/c.txt",
                          "sub1/deep/d.txt", "sub1/deep/D2.TXT", ".hidden/x.txt"})
        writeFile(root + u'/' + QLatin1String(f));
    // QFile::link makes a symbolic link on this platform, so "linked" shows sub1's files again if
    // links were followed.
    QVERIFY(QFile::link(root + QStringLiteral("/sub1"), root + QStringLiteral("/linked")));
}

void TestQVFile::findFilesOrder_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("stripExt");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QStringList>("expected");

    // ".f.txt" is found although hidden, "D2.TXT" matches case-insensitively, and nothing from
    // ".hidden" or "linked" appears; the row pins the exact order.
    QTest::newRow("all txt, reverse discovery order")
        << "*.txt" << false << true
        << QStringList{"b.txt",           "A.txt",     ".f.txt", "sub1/c.txt", "sub1/deep/D2.TXT",
                       "sub1/deep/d.txt", "Sub0/e.txt"};
    // "*.*" matches every file, so note.dat is added and comes first.
    QTest::newRow("star dot star means every file")
        << "*.*" << false << true
        << QStringList{"note.dat",         "b.txt",           "A.txt",     ".f.txt", "sub1/c.txt",
                       "sub1/deep/D2.TXT", "sub1/deep/d.txt", "Sub0/e.txt"};
    // The folder part of the mask limits the search to sub1, names stay relative to the root, and
    // stripExt removes each extension.
    QTest::newRow("mask with folder part, ext stripped")
        << "sub1/*.txt" << true << true << QStringList{"sub1/c", "sub1/deep/D2", "sub1/deep/d"};
    // With relative false each name is absolute; "<root>" is a placeholder filled in once the
    // temporary path is known.
    QTest::newRow("absolute names") << "Sub0/*.txt" << false << false << QStringList{"<root>/Sub0/e.txt"};
    QTest::newRow("no match") << "*.xyz" << false << true << QStringList{};
}

void TestQVFile::findFilesOrder()
{
    QFETCH(QString, mask);
    QFETCH(bool, stripExt);
    QFETCH(bool, relative);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    makeFindFilesTree(tmp.path());
    // The temporary folder's path exists only at run time, so the placeholder is filled in here.
    for (QString &e : expected)
        e.replace(QStringLiteral("<root>"), tmp.path());

    QStringList list;
    FindFiles(tmp.path(), mask, list, stripExt, relative);
    QCOMPARE(list, expected);
}

void TestQVFile::findFilesPrependsToExistingList()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    writeFile(tmp.filePath(QStringLiteral("a.dat")));
    writeFile(tmp.filePath(QStringLiteral("b.dat")));
    QStringList list{QStringLiteral("vorher")};
    // A root with a trailing slash still yields single-slash paths; new hits go before the
    // existing "vorher", b.dat ahead of a.dat.
    FindFiles(tmp.path() + u'/', QStringLiteral("*.dat"), list);
    QCOMPARE(list, (QStringList{tmp.filePath(QStringLiteral("b.dat")), tmp.filePath(QStringLiteral("a.dat")),
                                QStringLiteral("vorher")}));

    list.clear();
    // A missing root adds nothing and reports no error.
    FindFiles(tmp.filePath(QStringLiteral("missing")), QStringLiteral("*.*"), list);
    QVERIFY(list.isEmpty());
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::isDirWritableMissingFolderShowsNothing()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The watcher is created first so any message from the calls below would be caught.
    DialogWatcher watcher;
    // A missing folder is not writable, and even with the message flag on it shows no dialog.
    QVERIFY(!IsDirWritable(tmp.filePath(QStringLiteral("missing")), true));
    QVERIFY(!IsDirWritable(QString(), true));
    QVERIFY(!CanWriteInDir(tmp.filePath(QStringLiteral("missing"))));
    // One event pass gives the watcher's timer a chance to run before the count is checked.
    QCoreApplication::processEvents();
    QVERIFY(watcher.texts.isEmpty());
    // The probe must not create the folder it was asked about.
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("missing"))));
}

void TestQVFile::isDirWritableLeavesForeignTestTmpAlone()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A file with the name a write probe might use already exists and holds someone else's data.
    const QString foreign = tmp.filePath(QStringLiteral("test.tmp"));
    writeFile(foreign, "Daten eines anderen Programms");
    // Snapshot of the folder, so a leftover probe file would make the later comparison fail.
    const QStringList before = entriesOf(tmp.path());

    QVERIFY(IsDirWritable(tmp.path(), true));
    QVERIFY(CanWriteInDir(tmp.path() + u'/'));

    QCOMPARE(readFile(foreign), QByteArray("Daten eines anderen Programms"));
    QCOMPARE(entriesOf(tmp.path()), before); // the probe file is gone again
}

void TestQVFile::isDirWritableMessageOnReadOnlyFileSystem()
{
    // /proc refuses new files even for root.
    const QString dir = QStringLiteral("/proc");
    // Systems without /proc cannot run this check, so the test is skipped there.
    if (!QFileInfo(dir).isDir())
        QSKIP("no /proc on this system");
    // CanWriteInDir never shows a dialog and only reports the result.
    QVERIFY(!CanWriteInDir(dir));

    DialogWatcher watcher;
    // With the message flag off, a refused folder gives false and shows nothing.
    QVERIFY(!IsDirWritable(dir, false));
    QCoreApplication::processEvents();
    QVERIFY(watcher.texts.isEmpty());

    // With the flag on, exactly one dialog appears, holding the access-denied text and naming the
    // folder.
    QVERIFY(!IsDirWritable(dir, true));
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY(watcher.texts.first().contains(
        QStringLiteral("Dateizugriff verweigert (ungenügende Zugriffsrechte)")));
    QVERIFY(watcher.texts.first().contains(QStringLiteral("/proc")));
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::dirIsEmpty()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A fresh temporary folder is empty; a missing folder and an empty path are not reported as
    // empty.
    QVERIFY(DirIsEmpty(tmp.path()));
    QVERIFY(!DirIsEmpty(tmp.filePath(QStringLiteral("missing"))));
    QVERIFY(!DirIsEmpty(QString()));
    // A hidden file is enough to make the folder non-empty.
    writeFile(tmp.filePath(QStringLiteral(".hidden")));
    QVERIFY(!DirIsEmpty(tmp.path()));
}

void TestQVFile::deleteDirTreeKeepsLinkedFolders()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/keep.txt"));

    const QString tree = tmp.filePath(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/a.txt"));
    writeFile(tree + QStringLiteral("/sub/deeper/b.txt"));
    writeFile(tree + QStringLiteral("/.hidden"));
    // The link inside the tree points outside it, so deleting through it would destroy keep.txt.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/sub/link")));
    // A read-only file inside the tree must not stop the deletion.
    QFile::setPermissions(tree + QStringLiteral("/a.txt"), QFileDevice::ReadOwner);

    // The whole tree goes, hidden file and link included, while the linked folder's content
    // survives.
    QVERIFY(DeleteDirTree(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // A tree that is itself a link: only the link goes.
    const QString link = tmp.filePath(QStringLiteral("treelink"));
    QVERIFY(QFile::link(outside, link));
    // When the path given is itself a link, the call succeeds by removing only the link.
    QVERIFY(DeleteDirTree(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

void TestQVFile::deleteDirTreeRefusesEmptyOrMissing()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    writeFile(tmp.filePath(QStringLiteral("cwdguard.txt")));
    const QString oldCwd = QDir::currentPath();
    // The current folder is switched to one holding a guard file, so an empty path resolved
    // against it would delete that file.
    QDir::setCurrent(tmp.path());
    const bool emptyResult = DeleteDirTree(QString());
    // The old folder is restored before any check, since a failing QVERIFY returns at once and
    // would leave the process in the temporary folder.
    QDir::setCurrent(oldCwd);
    QVERIFY(!emptyResult);
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("cwdguard.txt"))));
    // A missing path and a path naming a plain file are both refused, and the file is left in
    // place.
    QVERIFY(!DeleteDirTree(tmp.filePath(QStringLiteral("missing"))));
    QVERIFY(!DeleteDirTree(tmp.filePath(QStringLiteral("cwdguard.txt"))));
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("cwdguard.txt"))));
}

void TestQVFile::clearReadOnlyTree()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString tree = tmp.filePath(QStringLiteral("tree"));
    const QString a = tree + QStringLiteral("/a.dat");
    const QString b = tree + QStringLiteral("/sub/b.dat");
    writeFile(a);
    writeFile(b);
    // Read access for owner and group but no write access.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(a, readOnly));
    QVERIFY(QFile::setPermissions(b, readOnly));
    // sub keeps ExeOwner so it can still be entered to reach b.dat; without it the walk could not
    // get below sub.
    QVERIFY(QFile::setPermissions(tree + QStringLiteral("/sub"), readOnly | QFileDevice::ExeOwner));

    // A link to a read-only file outside the tree is not followed.
    const QString outside = tmp.filePath(QStringLiteral("outside.dat"));
    writeFile(outside);
    QVERIFY(QFile::setPermissions(outside, readOnly));
    // A link to a read-only file outside the tree sits inside the tree.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/link.dat")));

    // Files and folders inside the tree gain owner write permission, sub included.
    QVERIFY(ClearReadOnlyTree(tree));
    QVERIFY(QFile::permissions(a) & QFileDevice::WriteOwner);
    QVERIFY(QFile::permissions(b) & QFileDevice::WriteOwner);
    QVERIFY(QFile::permissions(tree + QStringLiteral("/sub")) & QFileDevice::WriteOwner);
    // The outside file stays read-only, showing the link was not followed.
    QVERIFY(!(QFile::permissions(outside) & QFileDevice::WriteOwner));

    // A missing path and an empty path both give false.
    QVERIFY(!ClearReadOnlyTree(tmp.filePath(QStringLiteral("missing"))));
    QVERIFY(!ClearReadOnlyTree(QString()));
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::copyFileTo()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("Ausleihe/Leihschein.fr3"));
    const QString dst = tmp.filePath(QStringLiteral("Leihscheine/neu/Leihschein.fr3"));
    writeFile(src, "neu");
    // Neither target folder exists yet; they are created as part of the copy.
    QVERIFY(CopyFileTo(src, dst));
    QCOMPARE(readFile(dst), QByteArray("neu"));

    writeFile(src, "zweite Fassung");
    // A second copy overwrites the target instead of failing.
    QVERIFY(CopyFileTo(src, dst)); // an existing target is replaced
    QCOMPARE(readFile(dst), QByteArray("zweite Fassung"));
    // After replacing, the target folder holds only the target, with no temporary or backup file
    // left.
    QCOMPARE(entriesOf(QFileInfo(dst).absolutePath()), QStringList{QStringLiteral("Leihschein.fr3")});

    // Copying a file onto itself reports success and keeps its contents.
    QVERIFY(CopyFileTo(dst, dst)); // onto itself: nothing lost
    QCOMPARE(readFile(dst), QByteArray("zweite Fassung"));
}

void TestQVFile::copyFileToMissingSourceKeepsTarget()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dst = tmp.filePath(QStringLiteral("ziel.txt"));
    writeFile(dst, "alt");
    // Both a missing source and a folder as source fail without touching the existing target.
    QVERIFY(!CopyFileTo(tmp.filePath(QStringLiteral("fehlt.txt")), dst));
    QVERIFY(!CopyFileTo(tmp.path(), dst)); // a folder is no source
    QCOMPARE(readFile(dst), QByteArray("alt"));
}

void TestQVFile::exportResourceToFile()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString missingTarget = tmp.filePath(QStringLiteral("x/fehlt.bin"));
    // A resource path that does not exist fails, and no target file is written.
    QVERIFY(!ExportResourceToFile(QStringLiteral(":/does/not/exist"), missingTarget));
    QVERIFY(!QFileInfo::exists(missingTarget));

    // Any resource compiled into the test will do: Qt's own ones are always there.
    QString resource;
    // Walks the embedded resources and takes the first file found.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (resource.isEmpty() && it.hasNext())
        resource = it.next();
    if (resource.isEmpty())
        QSKIP("no embedded resource available");

    const QString target = tmp.filePath(QStringLiteral("Formulare/sub/res.bin"));
    // The target already exists with other content, and its folders were created by writeFile.
    writeFile(target, "alter Inhalt, der ersetzt wird");
    QVERIFY(ExportResourceToFile(resource, target));
    QFile res(resource);
    QVERIFY(res.open(QIODevice::ReadOnly));
    // The exported file must match the resource byte for byte, replacing the old content
    // completely.
    QCOMPARE(readFile(target), res.readAll());
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::startProgramNotFound()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString missing = tmp.filePath(QStringLiteral("KOXANetzwerkfreigabe"));

    // A missing program gives NotFound and a message made of a fixed sentence, two carriage
    // returns and the path.
    const TQVStartResult r = TryStartProgram(missing, {QStringLiteral("a")});
    QCOMPARE(r.status, TQVStartStatus::NotFound);
    QCOMPARE(r.message, QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") + missing);

    // An empty program name is treated as not found as well.
    QCOMPARE(TryStartProgram(QString()).status, TQVStartStatus::NotFound);

    DialogWatcher watcher;
    // StartProgram reports the same failure in exactly one dialog naming the missing path.
    QVERIFY(!StartProgram(missing));
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY(watcher.texts.first().contains(QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.")));
    QVERIFY(watcher.texts.first().contains(missing));
}

void TestQVFile::startProgramPassesArgumentsUnchanged()
{
    // Next to the test program: a temporary folder may be mounted without execute permission.
    QTemporaryDir tmp(QCoreApplication::applicationDirPath() + QStringLiteral("/tst_qvfile_XXXXXX"));
    QVERIFY(tmp.isValid());
    const QString script = tmp.filePath(QStringLiteral("echo args.sh"));
    const QString out = tmp.filePath(QStringLiteral("out.txt"));
    // The script takes its first argument as the output path and prints each further argument in
    // brackets on its own line. It writes to a .part file and renames it, so the output appears
    // complete at once.
    writeFile(
        script,
        "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.part\"\n"
        "mv \"$out.part\" \"$out\"\n");
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));

    // Each argument contains characters a shell would treat specially: a blank, a $ variable, a
    // ";" command separator and quotes.
    const QStringList args{QStringLiteral("Schule 1"), QStringLiteral("$HOME"),
                           QStringLiteral("; touch pwned"), QStringLiteral("\"quoted\"")};
    // The output path goes first, followed by the four arguments, and the script's own name
    // contains a blank.
    const TQVStartResult r = TryStartProgram(script, QStringList{out} + args);
    QCOMPARE(r.status, TQVStartStatus::Started);
    QVERIFY(r.message.isEmpty());
    // The program runs on its own, so the output is polled for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 20000);
    QCOMPARE(QString::fromUtf8(readFile(out)),
             QStringLiteral("[Schule 1]\n[$HOME]\n[; touch pwned]\n[\"quoted\"]\n"));
    // No file named by the text after ";" exists, so the arguments reached the script without
    // passing through a shell.
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("pwned"))));
}

void TestQVFile::startProgramFailureMessage()
{
    // An executable file that is neither a binary nor a script cannot be started.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString bogus = tmp.filePath(QStringLiteral("kaputt"));
    writeFile(bogus, QByteArray("\x7f"
                                "ELF\x01\x02\x03 not really a program"));
    QVERIFY(QFile::setPermissions(bogus, QFile::permissions(bogus) | QFileDevice::ExeOwner));

    // The file has execute permission but cannot be run; the message names the path twice around
    // fixed text.
    const TQVStartResult r = TryStartProgram(bogus);
    QCOMPARE(r.status, TQVStartStatus::Failed);
    QCOMPARE(r.message, QStringLiteral("Kann Programm : ") + bogus + QStringLiteral(" nicht starten !!! \r\rDie Datei „") +
                            bogus + QStringLiteral("“ ist kein Programm, das auf diesem Computer ausgeführt werden kann."));
}

// A document or a web page goes to "xdg-open"; where it is missing, that is said (it used to
// look opened, or not, as Qt's desktop services of the platform had it).
void TestQVFile::withoutTheDesktopsOpenerNothingLooksOpened()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString pdf = tmp.filePath(QStringLiteral("Liste.pdf"));
    writeFile(pdf, "%PDF-1.4\n");
    // The guard restores PATH however the test ends, including on a failed check that returns
    // early.
    const auto restore = qScopeGuard([path = qgetenv("PATH")] { qputenv("PATH", path); });
    // PATH now holds only a folder with no programs, so xdg-open cannot be found.
    qputenv("PATH", QFile::encodeName(tmp.path())); // a folder without any program
    // Both a document and a web address fail with a message naming xdg-open, saying it is not
    // installed and naming the target.
    for (const QString &target : {pdf, QStringLiteral("https://www.example.invalid/hilfe")}) {
        const TQVStartResult r = TryStartProgram(target);
        QCOMPARE(r.status, TQVStartStatus::Failed);
        QVERIFY2(r.message.contains(QStringLiteral("„xdg-open“")) && r.message.contains(QStringLiteral("nicht installiert")) &&
                     r.message.contains(target),
                 qPrintable(r.message));
    }
    // nor for a web page of the menus (whose failure to open is not reported)
    DialogWatcher watcher;
    // StartURL reports the missing opener in exactly one dialog.
    StartURL(QStringLiteral("https://www.example.invalid/hilfe"));
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY2(watcher.texts.first().contains(QStringLiteral("nicht installiert")), qPrintable(watcher.texts.first()));
}

// Whether the desktop has a program for a folder or a document is known when its opener ends:
// a failure is said then, in German, naming what was not opened and why, and nothing when it
// opened. A web page of the menus says nothing either way. (The message used to stay away: the
// opener was started detached, and only a failed start was seen.)
void TestQVFile::theOpenersFailureIsSaidWhenItEnds_data()
{
    QTest::addColumn<QString>("how"); // StartProgram, OpenWithDesktop or StartURL
    QTest::addColumn<QString>("target"); // "folder", "document" or a web address
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QStringList>("message"); // parts of the message; empty: none is shown
    // "%1" is replaced with the real target when the row is checked.
    const QString folder = QStringLiteral("Kann Programm : %1 nicht starten !!! ");
    const QString noProgram = QStringLiteral("Auf diesem Computer ist kein Programm eingerichtet, das ");
    const QString web = QStringLiteral("https://www.example.invalid/hilfe");
    // Exit status 3 yields a message saying no program is set up for folders, documents or web
    // addresses, worded by the kind of target.
    QTest::newRow("folder without a program for folders")
        << "StartProgram" << "folder" << 3 << QStringList{folder, noProgram + QStringLiteral("Ordner öffnet.")};
    // Exit status 4 means the desktop's program for the file failed to open it.
    QTest::newRow("document whose program fails")
        << "StartProgram" << "document" << 4
        << QStringList{folder, QStringLiteral("Das Programm, das der Desktop für Dateien dieser Art vorsieht, konnte "
                                              "die Datei nicht öffnen.")};
    QTest::newRow("web address without a browser")
        << "StartProgram" << web << 3 << QStringList{folder, noProgram + QStringLiteral("Adressen dieser Art öffnet.")};
    // Exit status 0 means the target opened, so no dialog may appear.
    QTest::newRow("folder opened") << "StartProgram" << "folder" << 0 << QStringList();
    QTest::newRow("preview's document without a program")
        << "OpenWithDesktop" << "document" << 3
        << QStringList{QStringLiteral("„%1“ kann nicht geöffnet werden: ") + noProgram +
                       QStringLiteral("Dateien dieser Art öffnet.")};
    // An exit status without its own text, such as 1, is reported with its code.
    QTest::newRow("preview's document, another failure")
        << "OpenWithDesktop" << "document" << 1
        << QStringList{QStringLiteral("„%1“ kann nicht geöffnet werden: "),
                       QStringLiteral("„xdg-open“, das Dateien, Ordner und Internetseiten mit dem passenden Programm des "
                                      "Desktops öffnet, hat einen Fehler gemeldet (Fehlercode 1).")};
    QTest::newRow("preview's document opened") << "OpenWithDesktop" << "document" << 0 << QStringList();
    // StartURL shows nothing even when no browser exists.
    QTest::newRow("web page of the menus without a browser") << "StartURL" << web << 3 << QStringList();
}

void TestQVFile::theOpenersFailureIsSaidWhenItEnds()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(int, exitStatus);
    QFETCH(QStringList, message);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // "folder" and "document" become real paths under the temporary folder, while a web address is
    // used as it is.
    if (target == QLatin1String("folder")) {
        target = tmp.filePath(QStringLiteral("Formulare"));
        QVERIFY(QDir().mkpath(target));
    } else if (target == QLatin1String("document")) {
        target = tmp.filePath(QStringLiteral("Liste.pdf"));
        writeFile(target, "%PDF-1.4\n");
    }
    // Created with the exit status the opener should end with; isValid is checked before anything
    // is started.
    const kxtest::StandInOpeners openers(exitStatus);
    QVERIFY(openers.isValid());

    DialogWatcher watcher;
    if (how == QLatin1String("StartProgram"))
        QVERIFY(StartProgram(target));
    else if (how == QLatin1String("OpenWithDesktop"))
        QVERIFY(OpenWithDesktop(target));
    else
        StartURL(target);
    // A message can appear only after the opener ends, so the test waits up to 60 s for it to stop
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!kxtest::desktopOpenerRuns(), 60000);
    // The opener is run exactly once, with the target as its only argument.
    QCOMPARE(openers.calls(), QStringList{QStringLiteral("xdg-open ") + target});
    if (message.isEmpty()) {
        QCOMPARE(watcher.texts, QStringList());
        return;
    }
    QCOMPARE(watcher.texts.size(), 1);
    for (const QString &part : std::as_const(message)) {
        // Only parts holding "%1" are filled with the target; the others are used as they are.
        const QString expected = part.contains(QLatin1String("%1")) ? part.arg(target) : part;
        // Each part is looked for in its HTML-escaped form, matching how the dialog's label holds
        // the text.
        QVERIFY2(watcher.texts.first().contains(expected.toHtmlEscaped()), qPrintable(watcher.texts.first()));
    }
}

// ---------------------------------------------------------------------------------------------

void TestQVFile::saveLinkFileFallbackNames()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A launcher file with the wanted name already exists and must not be overwritten.
    const QString first = tmp.filePath(QStringLiteral("QVS Kornalis.desktop"));
    writeFile(first, "fremder Starter");

    // The existing file is kept and the new launcher is written under the " (1)" name instead.
    QVERIFY(SaveLinkFile(QStringLiteral("QVS Kornalis"), tmp.path(), QStringLiteral("eins")));
    QCOMPARE(readFile(first), QByteArray("fremder Starter"));
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("QVS Kornalis (1).desktop"))), QByteArray("eins"));
    // The saved launcher is made executable for its owner.
    QVERIFY(QFile::permissions(tmp.filePath(QStringLiteral("QVS Kornalis (1).desktop"))) &
            QFileDevice::ExeOwner);

    // With both names taken, the next launcher becomes " (2)".
    QVERIFY(SaveLinkFile(QStringLiteral("QVS Kornalis"), tmp.path(), QStringLiteral("zwei")));
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("QVS Kornalis (2).desktop"))), QByteArray("zwei"));

    // With " (2)" taken as well, no further name is tried and the call fails, leaving exactly
    // three files.
    QVERIFY(!SaveLinkFile(QStringLiteral("QVS Kornalis"), tmp.path(), QStringLiteral("drei")));
    QCOMPARE(entriesOf(tmp.path()).size(), 3);

    // Saving into a folder that does not exist fails.
    QVERIFY(!SaveLinkFile(QStringLiteral("X"), tmp.filePath(QStringLiteral("missing")), QStringLiteral("x")));
}

void TestQVFile::createShortcutOnDesktop()
{
    QTemporaryDir desk;
    QVERIFY(desk.isValid());
    // The desktop is redirected to a temporary folder for the whole test.
    EnvOverride env("KX_DESKTOP_DIR", QFile::encodeName(desk.path()));
    DialogWatcher watcher;

    // The subfolder is missing: the launcher goes on the desktop itself, quietly.
    QVERIFY(CreateShortcut(QStringLiteral("/opt/kornalis/kornalis"), desk.path(),
                           QStringLiteral("QVS Kornalis"), QStringLiteral("Quorvel Software"), true));
    QVERIFY(QFileInfo::exists(desk.filePath(QStringLiteral("QVS Kornalis.desktop"))));
    QCoreApplication::processEvents();
    QVERIFY(watcher.texts.isEmpty());

    // Second time: the existing launcher stays, the new one takes " (1)"; the report is shown.
    QVERIFY(CreateShortcut(QStringLiteral("/opt/kornalis/kornalis"), QString(),
                           QStringLiteral("QVS Kornalis"), QString(), false));
    QVERIFY(QFileInfo::exists(desk.filePath(QStringLiteral("QVS Kornalis (1).desktop"))));
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY(watcher.texts.first().contains(QStringLiteral("Added shortcut")));

    // No link name: the target's file name without extension, "/" made harmless.
    QVERIFY(
        CreateShortcut(QStringLiteral("/opt/kornalis/Netzwerk.bin"), QString(), QString(), QString(), true));
    QVERIFY(QFileInfo::exists(desk.filePath(QStringLiteral("Netzwerk.desktop"))));
    // A "/" in the link name becomes "-", so "a/b" cannot create a subfolder.
    QVERIFY(CreateShortcut(QStringLiteral("/opt/x"), QString(), QStringLiteral("a/b"), QString(), true));
    QVERIFY(QFileInfo::exists(desk.filePath(QStringLiteral("a-b.desktop"))));
}

void TestQVFile::createShortcutInSubfolderAsksForDesktop_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("onDesktop");
    QTest::newRow("no") << "Nein" << false;
    QTest::newRow("yes") << "Ja" << true;
}

void TestQVFile::createShortcutInSubfolderAsksForDesktop()
{
    QFETCH(QString, answer);
    QFETCH(bool, onDesktop);
    QTemporaryDir desk;
    QVERIFY(desk.isValid());
    // The subfolder exists this time, so the launcher goes into it and the user is asked about the
    // desktop.
    QVERIFY(QDir(desk.path()).mkdir(QStringLiteral("Quorvel Software")));
    EnvOverride env("KX_DESKTOP_DIR", QFile::encodeName(desk.path()));

    // The next dialog will be answered with the button of this row's text.
    kxtest::pressButtonInNextDialog(answer);
    // The launcher is written to the subfolder whatever the answer is.
    QVERIFY(CreateShortcut(QStringLiteral("/opt/kornalis/kornalis"), QString(),
                           QStringLiteral("QVS Kornalis"), QStringLiteral("Quorvel Software"), true));
    QVERIFY(QFileInfo::exists(desk.filePath(QStringLiteral("Quorvel Software/QVS Kornalis.desktop"))));
    // A desktop copy exists only when the answer was "Ja".
    QCOMPARE(QFileInfo::exists(desk.filePath(QStringLiteral("QVS Kornalis.desktop"))), onDesktop);
}

void TestQVFile::desktopEntryQuotesTarget()
{
    const QString text =
        DesktopEntryText(QStringLiteral("/opt/QVS Kornalis/a\"b$c`d\\e%f"),
                         QStringLiteral("/opt/QVS Kornalis"), QStringLiteral("QVS Kornalis"));
    const QStringList lines = text.split(u'\n');
    // The group header must be the very first line.
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=QVS Kornalis")));
    QVERIFY(lines.contains(QStringLiteral("Path=/opt/QVS Kornalis")));
    // Quoted argument with ", `, $ and \ escaped, then the string escaping of the value; % doubled.
    QVERIFY2(lines.contains(QStringLiteral("Exec=\"/opt/QVS Kornalis/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"")),
             qPrintable(text));
}

void TestQVFile::exeInfo()
{
    // Product, company and version come from a default-constructed object.
    const TExeInfo info;
    QCOMPARE(info.ProductName, QStringLiteral("QVS Kornalis"));
    QCOMPARE(info.CompanyName, QStringLiteral("Quorvel Software"));
    QVERIFY(!info.ProductVersion.isEmpty());
    // The computer name is cut to at most 15 characters and is taken from the start of the host
    // name.
    QVERIFY(info.ComputerName.size() <= 15);
    QVERIFY(QSysInfo::machineHostName().startsWith(info.ComputerName));
}

// Generates main() and, since QtWidgets is used, creates a QApplication, which the modal dialogs
// and DialogWatcher need.
QTEST_MAIN(TestQVFile)
#include "tst_qvfile.moc"
