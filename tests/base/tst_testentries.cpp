// The parts of a test that CTest runs as entries of their own are left out of the test's main
// entry (KX_TEST_LEAVE_OUT, support/testbatch.h): the main entry asks the test for its
// functions and rows and runs all the others by name.

#include "support/testbatch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtTest/QTest>

using kxtest::BatchRow;

namespace {

// Turns the std::string list that ArgumentsLeavingOut returns into a QStringList in the same
// order, so QCOMPARE can set it against the expected column and print both sides when they differ.
QStringList texts(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

// Checks the two helpers of support/testbatch.h on made-up input, then starts this program again
// as CTest starts a main entry, to see which functions and rows really run when some are left out.
class TestTestEntries : public QObject
{
    Q_OBJECT

private slots:
    // A row's name may hold blanks and commas; a function without rows has one entry.
    void dataTagsAreRead()
    {
        // Each line is read as test name, function name, and then the rest of the line as the row
        // name, blanks and commas kept. So "TestX kills writes 1, 4, 7, ..." gives function
        // "kills" and row "writes 1, 4, 7, ...", while "TestX plain" gives an empty row.
        const std::vector<BatchRow> rows = kxtest::ParseDataTags(
            "TestX plain\nTestX kills writes 1, 4, 7, ...\nTestX kills two desks through the server\n");
        // Three lines give three rows, so the final newline adds no empty row.
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(QString::fromStdString(rows[0].function), QStringLiteral("plain"));
        QCOMPARE(QString::fromStdString(rows[0].row), QString());
        QCOMPARE(QString::fromStdString(rows[1].function), QStringLiteral("kills"));
        QCOMPARE(QString::fromStdString(rows[1].row), QStringLiteral("writes 1, 4, 7, ..."));
        QCOMPARE(QString::fromStdString(rows[2].row), QStringLiteral("two desks through the server"));
    }

    // Each row lists the entries to leave out as "function" or "function:row", and the arguments
    // expected to run everything else. An empty list means the request is refused.
    void argumentsRunEverythingElse_data()
    {
        QTest::addColumn<QStringList>("leaveOut");
        QTest::addColumn<QStringList>("arguments"); // empty: refused
        // Leaving out the function slow lets plain and rows run whole. None of the rows of rows is
        // named, so rows stays a single argument and is not split.
        QTest::newRow("a function") << QStringList{QStringLiteral("slow")}
                                    << QStringList{QStringLiteral("plain"), QStringLiteral("rows")};
        // Leaving out the one row "b, c" splits rows into its remaining rows, each given as
        // "rows:a" or "rows:d e". The functions before and after stay whole and keep their order.
        QTest::newRow("a row") << QStringList{QStringLiteral("rows:b, c")}
                               << QStringList{QStringLiteral("plain"), QStringLiteral("rows:a"),
                                              QStringLiteral("rows:d e"), QStringLiteral("slow")};
        // With every row of rows left out, nothing of that function is passed and only plain and
        // slow remain.
        QTest::newRow("every row of a function")
            << QStringList{QStringLiteral("rows:a"), QStringLiteral("rows:b, c"), QStringLiteral("rows:d e")}
            << QStringList{QStringLiteral("plain"), QStringLiteral("slow")};
        // A row given for a function that has no rows is refused, not ignored.
        QTest::newRow("a row of a function without rows") << QStringList{QStringLiteral("plain:a")} << QStringList();
        // Names that match nothing in the parsed list are refused too, whether the function or the
        // row is unknown.
        QTest::newRow("a function the test lacks") << QStringList{QStringLiteral("slower")} << QStringList();
        QTest::newRow("a row the function lacks") << QStringList{QStringLiteral("rows:x")} << QStringList();
        // Leaving out everything would leave nothing to run, and that is refused as well.
        QTest::newRow("everything") << QStringList{QStringLiteral("plain"), QStringLiteral("rows"),
                                                   QStringLiteral("slow")}
                                    << QStringList();
    }
    void argumentsRunEverythingElse()
    {
        QFETCH(QStringList, leaveOut);
        QFETCH(QStringList, arguments);
        // All data rows share this list: plain and slow without rows, and rows with the three rows
        // a, "b, c" and "d e".
        const std::vector<BatchRow> rows = kxtest::ParseDataTags(
            "T plain\nT rows a\nT rows b, c\nT rows d e\nT slow\n");
        std::vector<std::string> left;
        for (const QString &l : leaveOut)
            left.push_back(l.toStdString());
        std::string why;
        // The reason is filled exactly when the request is refused, so its emptiness mirrors
        // whether arguments came back.
        QCOMPARE(texts(kxtest::ArgumentsLeavingOut(rows, left, &why)), arguments);
        QCOMPARE(why.empty(), !arguments.isEmpty());
    }

    // The rows a run of this program as CTest runs it goes through; leavingOutRunsTheRest leaves
    // one of them out.
    void rowsOfTheRun_data()
    {
        // The row names hold a comma, a blank and an umlaut. The child below leaves out "zwei,
        // drei" by name, which shows that such names pass through KX_TEST_LEAVE_OUT unchanged.
        QTest::addColumn<int>("row");
        QTest::newRow("eins") << 1;
        QTest::newRow("zwei, drei") << 2;
        QTest::newRow("vier fünf") << 3;
    }
    void rowsOfTheRun()
    {
        QFETCH(int, row);
        // Each row passes, so the child's output shows exactly the rows that were run.
        QVERIFY(row > 0);
    }

    // The program started as CTest starts a main entry, with only the test's name: it runs every
    // function and row but those left out.
    void leavingOutRunsTheRest()
    {
        // The test's name is read from KX_TEST_PROGRAM. Without it the function fails with this
        // message rather than starting the child.
        const QByteArray test = qgetenv("KX_TEST_PROGRAM");
        QVERIFY2(!test.isEmpty(), "not run from a program of several tests");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The list is "|"-separated and ends in a "|". It leaves out this function itself, so the
        // child does not start yet another child, and it also leaves out one row.
        env.insert(QStringLiteral("KX_TEST_LEAVE_OUT"),
                   QStringLiteral("leavingOutRunsTheRest|rowsOfTheRun:zwei, drei|"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The only argument is the test name, as in CTest's main entry. Picking the functions and
        // rows is left to the leave-out variable.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLocal8Bit(test)});
        // The child gets up to 120 seconds.
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAll());
        // The merged output is printed when the child fails, so the reason shows in this test's
        // log.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
        QStringList ran;
        // Only the lines of QTest's plain-text output that report a passed function of this class
        // are kept, with the prefix cut off, in the order they were printed.
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(QLatin1String("PASS   : TestTestEntries::")))
                ran << line.mid(int(qstrlen("PASS   : TestTestEntries::")));
        }
        // Functions run in declaration order. initTestCase and cleanupTestCase still run, while
        // the function itself and the row "zwei, drei" are missing.
        QCOMPARE(ran, (QStringList{QStringLiteral("initTestCase()"), QStringLiteral("dataTagsAreRead()"),
                                   QStringLiteral("argumentsRunEverythingElse(a function)"),
                                   QStringLiteral("argumentsRunEverythingElse(a row)"),
                                   QStringLiteral("argumentsRunEverythingElse(every row of a function)"),
                                   QStringLiteral("argumentsRunEverythingElse(a row of a function without rows)"),
                                   QStringLiteral("argumentsRunEverythingElse(a function the test lacks)"),
                                   QStringLiteral("argumentsRunEverythingElse(a row the function lacks)"),
                                   QStringLiteral("argumentsRunEverythingElse(everything)"),
                                   QStringLiteral("rowsOfTheRun(eins)"), QStringLiteral("rowsOfTheRun(vier fünf)"),
                                   QStringLiteral("cleanupTestCase()")}));
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication only, which is enough for the QProcess child.
QTEST_GUILESS_MAIN(TestTestEntries)
#include "tst_testentries.moc"
