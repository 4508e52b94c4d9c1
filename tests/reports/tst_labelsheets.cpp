// The label sheets and cards of the forms folders "Lernmittel" and "Schueler", run on a school
// database: each prints on its paper (A4 or the label printer's label), places its labels at
// the millimetre positions of its label stock (across, then down), and its barcodes scan back
// to the copies and pupils of the rows, in order; a number of seven digits prints no barcode.

#include "base/barcode.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportsources.h"
#include "reports/reportstate.h"
#include "support_barcode.h"
#include "support_reportdb.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

// A label stock: labels of w x h mm, `cols` x `rows` on the paper, the first at (left, top),
// gapX/gapY between neighbours. A label printer's paper is one label.
struct Stock
{
    // cols x rows labels per sheet; w and h are the label size in mm, left/top the first label's
    // corner, and gapX/gapY the space added to w/h between neighbours. For the 45x21 stock the
    // second label across starts at 11.25 + 45 + 2.5 = 58.75.
    int cols, rows;
    double w, h, left, top, gapX, gapY;
};

} // namespace


class TestLabelSheets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in initTestCase and dropped in cleanupTestCase only after ResetAll, so the
    // connection provider, which returns m_db.get(), is cleared before the connection goes away.
    std::unique_ptr<kx::db::FbConnection> m_db;
    kxreporttest::FakeSchool m_school;

    // Applies the statement to a query on the school connection, opens it and wraps the result as
    // the report's data source.
    std::unique_ptr<TQVReportSource> Open(const TQVPrintStatement &st)
    {
        kx::db::FbQuery q(*m_db);
        st.ApplyTo(q);
        q.open();
        return TQVReportSource::FromQuery(q);
    }

private slots:
    // Registers the connection, lending values and school with the report sources once for all
    // rows of the data-driven test.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = kxreporttest::CreateSchool(QStringLiteral("labels"));
        TQVReportSources::SetConnectionProvider([this] { return m_db.get(); });
        TQVReportSources::SetLendingValuesProvider([] { return kxreporttest::SchoolLending(); });
        TQVReportSources::SetSchool(&m_school);
    }

    void cleanupTestCase()
    {
        TQVReportSources::ResetAll();
        m_db.reset();
    }

    // Each row: the template name, whether it prints pupils (Benutzer) or copies (Bestand), the
    // paper size in mm and the label stock it must match.
    void labelsSitOnTheStock_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pupils");
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<Stock>("stock");
        const QSizeF a4(210, 297);
        // Builds "Lernmittel-Etiketten <size> (<suffix>)", e.g. "Lernmittel-Etiketten 45x21mm (DIN
        // A4-Bogen)".
        const auto copy = [&](const char *size, const char *suffix, QSizeF paper, Stock s) {
            const QString n = QStringLiteral("Lernmittel-Etiketten %1 (%2)").arg(QString::fromUtf8(size),
                                                                                  QString::fromUtf8(suffix));
            QTest::newRow(qPrintable(n)) << n << false << paper << s;
        };
        const auto pupil = [&](const QString &n, QSizeF paper, Stock s) {
            QTest::newRow(qPrintable(n)) << n << true << paper << s;
        };
        copy("45x21mm", "DIN A4-Bogen", a4, {4, 13, 45, 21, 11.25, 12, 2.5, 0});
        copy("45,7x21,2mm", "DIN A4-Bogen", a4, {4, 12, 45.7, 21.2, 10, 22, 3, 0});
        copy("97x42mm", "DIN A4-Bogen", a4, {2, 7, 97, 42.3, 6.75, 0.35, 2.5, 0});
        copy("99,1x38,1mm", "DIN A4-Bogen", a4, {2, 7, 99.1, 38.1, 4.65, 15.15, 2.5, 0});
        copy("105x57mm", "DIN A4-Bogen", a4, {2, 5, 105, 57, 0, 6, 0, 0});
        copy("105x70mm", "DIN A4-Bogen", a4, {2, 4, 105, 70, 0, 8.5, 0, 0});
        copy("105x148mm", "DIN A4-Bogen", a4, {2, 2, 105, 148, 0, 0.5, 0, 0});
        copy("105x148mm B", "DIN A4-Bogen", a4, {2, 2, 105, 148, 0, 0.5, 0, 0});
        // A label-printer template: paper and stock are one label, so each row gets its own page.
        copy("101x54mm", "Etikettendrucker", QSizeF(101, 54), {1, 1, 101, 54, 0, 0, 0, 0});
        copy("89x36mm", "Etikettendrucker", QSizeF(89, 36), {1, 1, 89, 36, 0, 0, 0, 0});
        copy("70x54mm", "Etikettendrucker", QSizeF(70, 54), {1, 1, 70, 54, 0, 0, 0, 0});
        pupil(QStringLiteral("Schüler-Etiketten 45x21mm (DIN A4-Bogen)"), a4, {4, 13, 45, 21, 11.25, 12, 2.5, 0});
        pupil(QStringLiteral("Schüler-Etiketten 70x25,4mm (DIN A4-Bogen)"), a4, {3, 11, 70, 25.4, 0, 8.8, 0, 0});
        pupil(QStringLiteral("Schüler-Etiketten 89x36mm (Etikettendrucker)"), QSizeF(89, 36),
              {1, 1, 89, 36, 0, 0, 0, 0});
        pupil(QStringLiteral("Schüler-Etiketten 70x54mm (Etikettendrucker)"), QSizeF(70, 54),
              {1, 1, 70, 54, 0, 0, 0, 0});
        for (const char *n : {"01", "02", "03"})
            pupil(QStringLiteral("Schülerausweise 85x55mm (%1)").arg(QString::fromLatin1(n)), a4,
                  {2, 5, 85, 55, 15, 11, 10, 0});
        pupil(QStringLiteral("Lernmittelcard 85x54mm für Ausleihe"), a4, {2, 5, 85, 54, 15, 13.5, 10, 0});
    }

    void labelsSitOnTheStock()
    {
        QFETCH(QString, name);
        QFETCH(bool, pupils);
        QFETCH(QSizeF, paper);
        QFETCH(Stock, stock);

        // Both queries order by ID, so the barcodes scanned page by page must come back in the
        // order of the expected numbers.
        TQVPrintStatement st;
        if (pupils) {
            st.Add(QStringLiteral("SELECT Benutzer.*"));
            st.Add(BarcodeColumnLine(QStringLiteral("Benutzer.ID"), TQVBarcodeKind::Schueler));
            st.Add(QStringLiteral("FROM Benutzer ORDER BY Benutzer.ID"));
        } else {
            st.Add(QStringLiteral("SELECT b.*"));
            st.Add(BarcodeColumnLine(QStringLiteral("b.ID"), TQVBarcodeKind::Exemplar));
            st.Add(QStringLiteral(", t.ID AS TID, t.Titel, t.Untertitel, t.Systematikgruppe, t.Bestellnummer, "
                                  "t.VerlagID"));
            st.Add(QStringLiteral("FROM Bestand b JOIN Titel t ON (b.TitelID=t.ID) ORDER BY b.ID"));
        }
        SetBarcodePrefixes(st, TQVReportSources::LendingValues());
        auto rows = Open(st);
        const int count = rows->rowCount();
        QVERIFY(count >= 5);

        // no such file in the forms folder: the installed template's own resource
        TfrmPreviewFR frm;
        QVERIFY(frm.PrepareRun(QStringLiteral("Formular "), m_dir.filePath(QStringLiteral("fehlt.fr3")), rows.get(),
                               name));
        const PreparedReport rep = frm.Pages()->readAll();
        // Warnings are tolerated only when they name one of these seven-digit numbers, whose rows
        // print no barcode.
        QVERIFY2(rep.warnings.isEmpty() || rep.warnings.join(u' ').contains(QStringLiteral("1234567")) ||
                     rep.warnings.join(u' ').contains(QStringLiteral("1000001")),
                 qPrintable(rep.warnings.join(u'\n')));
        const int perPage = stock.cols * stock.rows;
        // Rounded-up division: 8 copies on the 52-label 45x21 sheet give one page; on a one-label
        // printer they give 8 pages.
        QCOMPARE(rep.pageCount(), (count + perPage - 1) / perPage);
        QCOMPARE(rep.pages[0].sizeMm, paper);

        // each label's frame: across, then down, on the stock's positions
        QList<QPointF> got, expected;
        for (int p = 0; p < rep.pageCount(); ++p) {
            for (int idx : rep.findItems(p, QStringLiteral("RectEtikett"))) {
                const QRectF r = rep.pages[size_t(p)].items[size_t(idx)].rect;
                got << r.topLeft();
                QCOMPARE(r.size(), QSizeF(stock.w, stock.h));
            }
        }
        for (int i = 0; i < count; ++i) {
            const int onPage = i % perPage;
            expected << QPointF(stock.left + (onPage % stock.cols) * (stock.w + stock.gapX),
                                stock.top + (onPage / stock.cols) * (stock.h + stock.gapY));
        }
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            // Positions may differ by less than 0.01 mm to allow for rounding in the layout.
            QVERIFY2(qAbs(got[i].x() - expected[i].x()) < 0.01 && qAbs(got[i].y() - expected[i].y()) < 0.01,
                     qPrintable(QStringLiteral("label %1 at %2/%3, expected %4/%5")
                                    .arg(i)
                                    .arg(got[i].x())
                                    .arg(got[i].y())
                                    .arg(expected[i].x())
                                    .arg(expected[i].y())));
        }
        // every label stays on its paper
        for (const QPointF &p : got)
            QVERIFY(p.x() + stock.w <= paper.width() + 0.01 && p.y() + stock.h <= paper.height() + 0.01);

        // the barcodes read back as the rows' numbers with the school's code
        BarcodeKennung k;
        // School code 7 is what the copy barcodes are decoded against; pupil barcodes need no
        // code.
        k.kennungSchule = 7;
        QList<int> scanned;
        for (const PreparedPage &page : rep.pages) {
            for (const QString &code : ScanBarcodes(page, pupils ? QStringLiteral("BarcodeS")
                                                                 : QStringLiteral("BarcodeLM"))) {
                const QString raw = TrimBarcodeStr(code);
                scanned << (pupils ? SchuelerBarcodeStrToNr(raw) : LMBarcodeStrToNr(raw, k));
            }
        }
        // IDs of the fixture's pupils and copies in ID order; rows that print no barcode add
        // nothing to scanned.
        const QList<int> numbers = pupils ? QList<int>{17, 23, 42, 51} : QList<int>{815, 816, 817, 820, 830, 831, 840, 850};
        QCOMPARE(scanned, numbers);

        // When KX_KEEP_REPORT_OUTPUT names a folder, the first page is rendered at 150 dpi (150 /
        // 25.4 pixels per mm) and saved as a PNG named after the template.
        const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
        if (!keep.isEmpty())
            RenderPageImage(rep.pages[0], 150.0 / 25.4).save(QDir(keep).filePath(name + QStringLiteral(".png")));
    }
};

QTEST_MAIN(TestLabelSheets)
#include "tst_labelsheets.moc"
