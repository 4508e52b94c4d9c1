// The print of settings and selection lists: the report built in code and its preview dialog.

#include "reports/engine/reportpreview.h"
#include "reports/settings/einstellungenprint.h"
#include "reports/settings/fQVAuswahldatenDBPrint.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

// Builds one settings row from its five fields; vi defaults to an invalid QVariant, so rows that
// carry only a text value leave it empty.
TQVEinstellungRow row(const QString &kategorie, const QString &name, const QVariant &typ, const QString &vs,
                      const QVariant &vi = QVariant())
{
    TQVEinstellungRow r;
    r.kategorie = kategorie;
    r.name = name;
    r.typ = typ;
    r.vs = vs;
    r.vi = vi;
    return r;
}

TQVEinstellungenPrintInfo info()
{
    return {QStringLiteral("QVS Kornalis"), QStringLiteral("1.24.0.1"), QStringLiteral("Musterschule"),
            QDate(2024, 2, 3)};
}

// The texts of an object on a page, in page order.
QStringList texts(const PreparedReport &r, int page, const QString &object)
{
    QStringList out;
    // findItems yields the indices of every item of that object name on the page; an item's
    // wrapped lines are joined with a space, so a memo that breaks over two lines still compares
    // as one string.
    for (int i : r.findItems(page, object)) {
        QStringList lines;
        for (const auto &l : r.pages[page].items[i].lines)
            lines << l.text;
        out << lines.join(u' ');
    }
    return out;
}

QList<TQVEinstellungRow> manyRows()
{
    // One ABSCHLUSS row and then 120 STAAT rows named K000 to K119 (arg pads to three digits with
    // '0'), 121 rows in all, which is the "121 Einträge" the preview test expects.
    QList<TQVEinstellungRow> rows{row(QStringLiteral("ABSCHLUSS"), QStringLiteral("HS"), QVariant(),
                                      QStringLiteral("Hauptschulabschluss"))};
    for (int i = 0; i < 120; ++i)
        rows << row(QStringLiteral("STAAT"), QStringLiteral("K%1").arg(i, 3, 10, QChar(u'0')), QVariant(),
                    QStringLiteral("Land %1").arg(i));
    return rows;
}

} // namespace

class TestEinstellungenPrint : public QObject
{
    Q_OBJECT

private slots:
    // Three rows in two categories fit on one page; each category header appears once, and the
    // value column shows vi (40) for the first row, whose vs is empty, and vs for the other two.
    void onePageWithGroupsAndValues()
    {
        const QList<TQVEinstellungRow> rows{
            row(QStringLiteral("Kornalis"), QStringLiteral("Entgeltfaktor"), 1, QString(), 40),
            row(QStringLiteral("Kornalis"), QStringLiteral("BZLeihpreis"), 0,
                QStringLiteral("Ausleihentgelt")),
            row(QStringLiteral("MEDIENART"), QStringLiteral("B"), QVariant(), QStringLiteral("Buch")),
        };
        QString error;
        const auto report = PrepareEinstellungenReport(rows, info(), &error);
        QVERIFY2(report, qPrintable(error));
        QCOMPARE(report->pageCount(), 1);
        QCOMPARE(report->title, QStringLiteral("Einstellungen"));
        QCOMPARE(report->creator, QStringLiteral("QVS Kornalis"));
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoTitel")), QStringList{"Einstellungen QVS Kornalis"});
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoDatenbank")), QStringList{"Musterschule"});
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoKategorie")), (QStringList{"Kornalis", "MEDIENART"}));
        // Two group headers, one per category, so the name column heading prints twice.
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoKopfName")).size(), 2);
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoName")),
                 (QStringList{"Entgeltfaktor", "BZLeihpreis", "B"}));
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoBezeichnung")),
                 (QStringList{"40", "Ausleihentgelt", "Buch"}));
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoProgramm")),
                 QStringList{"QVS Kornalis 1.24.0.1    (03.02.2024)"});
        QCOMPARE(texts(*report, 0, QStringLiteral("MemoSeite")), QStringList{"Seite 1 von 1"});
        QVERIFY2(report->warnings.isEmpty(), qPrintable(report->warnings.join(u'\n')));
    }

    // Each report variable paired with the text it yields for info(); a name the report does not
    // know yields an empty string.
    void variables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("Datum") << "Datum"
                               << "03.02.2024";
        QTest::newRow("Jahr") << "Jahr"
                              << "2024";
        QTest::newRow("Monat") << "Monat"
                               << "02";
        QTest::newRow("Datei") << "Datei"
                               << "Musterschule";
        QTest::newRow("Titel") << "Titel"
                               << "Einstellungen QVS Kornalis";
        QTest::newRow("unknown") << "Schule.Name"
                                 << "";
    }

    void variables()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(EinstellungenVariable(name, info()), value);
    }

    // 121 rows cannot fit one page, so page 2 opens with the STAAT group continuing; the footer
    // names the real page count.
    void longListRunsOverSeveralPagesWithItsHeaderRepeated()
    {
        QString error;
        const auto report = PrepareEinstellungenReport(manyRows(), info(), &error);
        QVERIFY2(report, qPrintable(error));
        QVERIFY(report->pageCount() >= 2);
        QCOMPARE(texts(*report, 1, QStringLiteral("MemoKategorie")).value(0), QStringLiteral("STAAT"));
        QCOMPARE(texts(*report, 1, QStringLiteral("MemoSeite")),
                 QStringList{QStringLiteral("Seite 2 von %1").arg(report->pageCount())});
        // The frame colour is red when called with the page count and navy (0,0,0x80) when called
        // with 1.
        QCOMPARE(EinstellungenFrameColor(report->pageCount()), QColor(Qt::red));
        QCOMPARE(EinstellungenFrameColor(1), QColor(0, 0, 0x80));
    }

    // The preview dialog: deleting pages down to the last one, then exporting to PDF through
    // replaceable file-dialog and open-file hooks.
    void previewDeletesPagesAndExportsPdf()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TfrmQVAuswahldatenDBPrint dialog;
        QString error;
        QVERIFY2(dialog.prepare(manyRows(), info(), &error), qPrintable(error));
        QCOMPARE(dialog.statusText(), QStringLiteral("121 Einträge"));
        const int pages = dialog.report()->pageCount();
        // Each successful delete removes exactly one page; the loop stops at one page, and
        // deleting that one must fail.
        QVERIFY(dialog.deleteCurrentPage());
        QCOMPARE(dialog.report()->pageCount(), pages - 1);
        while (dialog.report()->pageCount() > 1)
            QVERIFY(dialog.deleteCurrentPage());
        QVERIFY(!dialog.deleteCurrentPage()); // the last page stays

        QString proposed, opened;
        const QString file = dir.filePath(QStringLiteral("Einstellungen.pdf"));
        // The hook receives the proposed file path and returns the chosen one; here it records the
        // proposal and answers with a file in the temporary folder, so no real dialog opens.
        dialog.PdfFileDialog = [&](const QString &p) {
            proposed = p;
            return file;
        };
        dialog.OpenFile = [&](const QString &f) { opened = f; };
        QVERIFY(dialog.exportPdf());
        QVERIFY(proposed.endsWith(QStringLiteral("/Einstellungen.pdf")));
        QCOMPARE(opened, file);
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A written PDF starts with the five bytes "%PDF-".
        QVERIFY(pdf.read(5) == "%PDF-");

        // An empty path from the file dialog counts as cancelled, and exportPdf then reports
        // failure.
        dialog.PdfFileDialog = [](const QString &) { return QString(); }; // cancelled
        QVERIFY(!dialog.exportPdf());
    }
};

QTEST_MAIN(TestEinstellungenPrint)
#include "tst_einstellungenprint.moc"
