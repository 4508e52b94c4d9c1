// The information texts behind the help buttons: each of the eleven opens in the viewer (the
// caption program name + " - " + title, a heading and several paragraphs), the resource name
// is found without regard to case, Escape closes with OK, and an unknown name shows a message
// instead of an empty window.

#include "documents/fQVRTFMessageWPT.h"
#include "support/dialogscript.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>

// The eleven information texts are loaded by name into the viewer, which must find each one
// regardless of letter case. Escape must close the viewer with OK, and an unknown name must
// produce a message dialog.
class TestInfoTexts : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a resource name with the heading that its first paragraph must show. The last
    // row repeats the lending text in lower case, so it passes only if the lookup ignores case.
    void everyTextReadsWell_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heading");
        QTest::newRow("lending") << QStringLiteral("RFT_InfoLMAusleihe") << QStringLiteral("Lernmittel ausleihen");
        QTest::newRow("return") << QStringLiteral("RFT_InfoLMRueckgabe") << QStringLiteral("Lernmittel zurücknehmen");
        QTest::newRow("pre-orders") << QStringLiteral("RFT_InfoLMVorbestellungen") << QStringLiteral("Vorbestellungen");
        QTest::newRow("packages") << QStringLiteral("RFT_InfoLernmittelpakete") << QStringLiteral("Lernmittelpakete");
        QTest::newRow("text blocks") << QStringLiteral("RFT_InfoTextbausteine") << QStringLiteral("Textbausteine");
        QTest::newRow("passwords") << QStringLiteral("RFT_InfoKennwort") << QStringLiteral("Kennwörter");
        QTest::newRow("stock addition") << QStringLiteral("RFT_InfoLMZugang") << QStringLiteral("Lernmittelzugang");
        QTest::newRow("dBase import") << QStringLiteral("RFT_InfoImportTitelDBF")
                                      << QStringLiteral("Titel aus dBase-Dateien übernehmen");
        QTest::newRow("pupil data") << QStringLiteral("RFT_INFODATENIMPORTSCHUELERDATEN")
                                    << QStringLiteral("Schülerdaten übernehmen");
        QTest::newRow("csv import") << QStringLiteral("RFT_INFOIMPORTCSV")
                                    << QStringLiteral("Schülerdaten aus Textdateien einlesen");
        QTest::newRow("form service") << QStringLiteral("RFT_INFOQVSFENWARO") << QStringLiteral("Formularservice");
        QTest::newRow("other letter case") << QStringLiteral("rft_infolmausleihe")
                                           << QStringLiteral("Lernmittel ausleihen");
    }

    void everyTextReadsWell()
    {
        QFETCH(QString, name);
        QFETCH(QString, heading);
        TfrmQVRTFMessageWPT viewer;
        // The title argument " Hilfe" starts with a space, so the caption check below expects " -
        // Hilfe" with two spaces: the separator " - " followed by the argument unchanged.
        QVERIFY(viewer.Load(name, QStringLiteral(" Hilfe")));
        QVERIFY(viewer.windowTitle().endsWith(QStringLiteral(" -  Hilfe")));
        QTextDocument *body = viewer.Document().body();
        QCOMPARE(body->firstBlock().text(), heading);
        // Bold counts whether it sits on the block's own character format or on its first
        // fragment, so either way of formatting the heading passes.
        QVERIFY(body->firstBlock().charFormat().fontWeight() >= QFont::Bold ||
                body->firstBlock().begin().fragment().charFormat().fontWeight() >= QFont::Bold);
        // At least four blocks are required: the heading plus several paragraphs. The whole plain
        // text is printed when this check fails.
        QVERIFY2(body->blockCount() >= 4, qPrintable(body->toPlainText()));
        // A '[' anywhere in the rendered body fails the row, so no bracketed text may remain.
        QVERIFY(!body->toPlainText().contains(u'['));
    }

    void escapeClosesWithOk()
    {
        TfrmQVRTFMessageWPT viewer;
        kxtest::DialogScript script;
        // The script's single step presses Escape in the dialog that execute opens. execute must
        // still return true, which is the OK result.
        script.then([](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); });
        QVERIFY(viewer.execute(QStringLiteral("RFT_InfoKennwort"), QStringLiteral(" Hilfe")));
        // A count of 1 proves that exactly one dialog appeared.
        QCOMPARE(script.count(), 1);
    }

    void unknownTextIsReported()
    {
        TfrmQVRTFMessageWPT viewer;
        kxtest::DialogScript script;
        // The message box for the unknown name is closed with OK.
        script.press(QStringLiteral("OK"));
        // execute returns false for the unknown name. The one dialog that appears is the message,
        // and its text must contain the name that was asked for.
        QVERIFY(!viewer.execute(QStringLiteral("RFT_InfoGibtEsNicht"), QStringLiteral(" Hilfe")));
        QCOMPARE(script.count(), 1);
        QVERIFY(script.text(0).contains(QStringLiteral("RFT_InfoGibtEsNicht")));
    }
};

QTEST_MAIN(TestInfoTexts)
#include "tst_infotexts.moc"
