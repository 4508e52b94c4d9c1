// Every report of the print menu of the started program, laid out on the sample school
// "Musterschule" the way its menu entry runs it (dialogs answered with their start values, the
// print scope for all pupils): each one produces pages, and none has a text that does not fit
// its box (cut off at the bottom, wider than its column, a word broken inside), which the
// report engine lists in the warnings of its run.

#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "pupils/qvschule.h"
#include "reports/catalog_stock.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reporttext.h"
#include "reports/formularprint.h"
#include "reports/printmenu.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

// The inked extent of one printed line of a text.
struct InkLine
{
    double left, right, top, bottom;
    QString text, name;
    int item;
};

// Texts of neighbouring boxes that touch on one line read as one ("Schüler Abgang"): pairs of
// lines of different items on the same line whose ink is less than 1.5 mm apart.
QStringList TextsRunTogether(const PreparedPage &page)
{
    std::vector<InkLine> ink;
    for (size_t i = 0; i < page.items.size(); ++i) {
        const PreparedItem &it = page.items[i];
        if (it.kind != PreparedItem::Kind::Text)
            continue;
        const QRectF r = it.rect.normalized();
        const double lh = ReportLineHeightMm(it.font);
        const double top = ReportFirstLineTopMm(r, it.paddingMm, it.vAlign, it.lines.size(), it.font);
        const double left = r.left() + it.paddingMm, width = r.width() - 2 * it.paddingMm;
        for (size_t l = 0; l < it.lines.size(); ++l) {
            const QString t = it.lines[l].text.trimmed();
            if (t.isEmpty())
                continue;
            const double w = ReportTextWidthMm(it.lines[l].text, it.font);
            double x = left;
            if (it.hAlign == HAlign::Right)
                x = left + width - w;
            else if (it.hAlign == HAlign::Center)
                x = left + (width - w) / 2;
            const double y = top + double(l) * lh;
            ink.push_back({x, x + w, y + 0.2 * lh, y + 0.8 * lh, t, it.name, int(i)});
        }
    }
    std::sort(ink.begin(), ink.end(), [](const InkLine &a, const InkLine &b) { return a.left < b.left; });
    QStringList out;
    for (size_t a = 0; a < ink.size(); ++a) {
        for (size_t b = a + 1; b < ink.size(); ++b) {
            const InkLine &x = ink[a], &y = ink[b];
            if (y.left > x.right + 1.5)
                continue;
            if (x.item == y.item || y.top > x.bottom || x.top > y.bottom)
                continue;
            out << QStringLiteral("„%1“ und „%2“ laufen zusammen: „%3“ „%4“").arg(x.name, y.name, x.text, y.text);
        }
    }
    return out;
}

// What the runs of one menu entry laid out.
struct Outcome
{
    int runs = 0;
    int pages = 0;
    QStringList warnings;
    QStringList errors;
    std::vector<PreparedPage> laidOut; // the pages of the last run

    QStringList texts(const QString &name) const { return kxapptest::ReportTexts(laidOut, name); }
    QStringList allTexts() const { return kxapptest::ReportTexts(laidOut); }
};

} // namespace

class TestPrintMenuLayout : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    Outcome m_out;

    // Runs a menu entry, the dialogs answered with their start values (all pupils).
    void RunEntry(const QString &report, const QString &group, QStringList *shown)
    {
        m_out = Outcome();
        kxtest::DialogScript script;
        kxapptest::AnswerWithStartValues(script, shown);
        PrintReportByName(report, group, true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());

        TQVReportRoutines::SetPreviewHook([this](const QString &, const QString &file, TQVReportSource *rows,
                                                 const QString &res) {
            ++m_out.runs;
            TQVReportRun run(rows);
            QString error;
            if (run.Load(file, res, &error) != TQVReportRun::LoadResult::Loaded || !run.Bind(&error)) {
                m_out.errors << error;
                return;
            }
            std::unique_ptr<PreparedReport> rep = run.Prepare(&error);
            if (!rep) {
                m_out.errors << error;
                return;
            }
            m_out.pages += rep->pageCount();
            m_out.warnings += rep->warnings;
            m_out.laidOut = rep->pages;
            for (const PreparedPage &page : rep->pages) {
                for (const QString &w : TextsRunTogether(page))
                    if (!m_out.warnings.contains(w))
                        m_out.warnings << w;
            }
            const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
            if (!keep.isEmpty()) {
                const QString base = QFileInfo(file.isEmpty() ? res : file).completeBaseName();
                for (int p = 0; p < rep->pageCount() && p < 2; ++p)
                    RenderPageImage(rep->pages[size_t(p)], 150.0 / 25.4)
                        .save(QDir(keep).filePath(QStringLiteral("%1-%2.png").arg(base).arg(p + 1)));
            }
        });
    }

    void cleanupTestCase()
    {
        TQVReportRoutines::SetPreviewHook({});
        SetStockReportPrompts(nullptr);
        m_app.end();
    }

    void init()
    {
        ReportState() = TQVReportState();
        SetStockReportPrompts(std::make_unique<kxapptest::AllStockReportPrompts>());
    }

    void everyReportFitsItsBoxes_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("group");
        TQVPrintMenu menu;
        menu.Build(ProgEnv->TemplateDir());
        int reports = 0;
        for (int i = 0; i < menu.Count(); ++i) {
            const TQVPrintMenuNode &n = menu.Nodes().at(i);
            if (n.kind != TQVPrintMenuKind::Report && n.kind != TQVPrintMenuKind::ReportTemplate)
                continue;
            ++reports;
            const QString group = menu.GroupName(i);
            QTest::newRow(qPrintable(group + QStringLiteral(" / ") + n.text)) << menu.ReportName(i) << group;
        }
        // the fixed reports and the forms folder's templates of a new school
        QVERIFY2(reports >= 60, qPrintable(QString::number(reports)));
    }

    void everyReportFitsItsBoxes()
    {
        QFETCH(QString, report);
        QFETCH(QString, group);
        QStringList shown;
        RunEntry(report, group, &shown);
        QVERIFY2(m_out.errors.isEmpty(), qPrintable(m_out.errors.join(u'\n')));
        QVERIFY2(m_out.runs >= 1 && m_out.pages >= 1, qPrintable(shown.join(u'\n')));
        QVERIFY2(m_out.warnings.isEmpty(), qPrintable(m_out.warnings.join(u'\n')));
    }

    // The pupil labels of the lending menu are the 97 x 42,3 mm labels of their name, 2 x 7 on
    // an A4 sheet (the stock of the copy labels "97x42mm").
    void pupilLabelsAre97By42()
    {
        QStringList shown;
        RunEntry(QStringLiteral("Schüler-Etiketten Ausleihe 97x42mm (DIN A4 Bogen)"), QStringLiteral("Ausleihe"), &shown);
        QVERIFY2(m_out.pages >= 1, qPrintable(shown.join(u'\n')));
        QList<QRectF> labels;
        for (const PreparedItem &it : m_out.laidOut.front().items)
            if (it.name == u"RectEtikett")
                labels << it.rect;
        QCOMPARE(labels.size(), 14);
        for (const QRectF &r : labels) {
            QCOMPARE(qRound(r.width() * 10), 970);
            QCOMPARE(qRound(r.height() * 10), 423);
        }
        QCOMPARE(labels.at(0).topLeft(), QPointF(6.75, 0.35));
        QCOMPARE(labels.at(1).topLeft(), QPointF(6.75 + 97 + 2.5, 0.35));
        QCOMPARE(qRound(labels.at(13).bottom() * 100), qRound((0.35 + 7 * 42.3) * 100));
    }

    // Small things of the account, fee and pre-order reports: a title for one grade prints that
    // grade, a count of one is singular, the footer says "Kontoübersicht", a participant
    // without bookings has a balance of 0,00 €, and a school without a name prints none (no
    // "<Schulname>", no lone separator).
    void reportDetails()
    {
        kx::db::FbConnection &db = dmData->DataBase();
        QStringList shown;
        // the sample school's French book is for grade 6 only; one pre-order is left
        QCOMPARE(db.selectValue(QStringLiteral("SELECT COUNT(*) FROM Titel WHERE Titel = 'Passerelle 1' AND "
                                               "Jahrgang_Von = 6 AND Jahrgang_Bis = 6"))
                     .toInt(),
                 1);
        db.execute(QStringLiteral("DELETE FROM Vorbestellungen WHERE PID <> (SELECT MIN(PID) FROM Vorbestellungen)"));
        RunEntry(QStringLiteral("Vorbestellungen - Übersicht"), QStringLiteral("Ausleihe"), &shown);
        QCOMPARE(m_out.texts(QStringLiteral("Memo2")), QStringList{QStringLiteral("6")});
        RunEntry(QStringLiteral("Vorbestellungen - Liste nach Schülern"), QStringLiteral("Ausleihe"), &shown);
        QCOMPARE(m_out.texts(QStringLiteral("MemoAnzahl")), QStringList{QStringLiteral("1 Vorbestellung")});
        RunEntry(QStringLiteral("Vorbestellungen - Gebührenliste nach Klassen"), QStringLiteral("Ausleihe"), &shown);
        QCOMPARE(m_out.texts(QStringLiteral("MemoAnzahl")), QStringList{QStringLiteral("1 Schülerin bzw. Schüler")});

        RunEntry(QStringLiteral("Kontoübersicht"), QStringLiteral("Lernmittelkonto"), &shown);
        QVERIFY2(m_out.pages >= 1, qPrintable(shown.join(u'\n')));
        QCOMPARE(m_out.texts(QStringLiteral("MemoFussLinks")).value(0), QStringLiteral("Kontoübersicht"));

        // a participant whose account has never been booked
        const int pid = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Benutzer WHERE LMA_Anmeldung = TRUE")).toInt();
        db.execute(QStringLiteral("UPDATE Benutzer SET Kontostand = NULL WHERE ID = :id"), {{QStringLiteral("id"), pid}});
        RunEntry(QStringLiteral("Schülerliste Teilnehmer an Ausleihe"), QStringLiteral("Ausleihe"), &shown);
        const QStringList balances = m_out.texts(QStringLiteral("MemoKontostand"));
        QVERIFY2(!balances.isEmpty() && !balances.contains(QString()), qPrintable(balances.join(u'|')));
        QVERIFY2(balances.contains(QStringLiteral("0,00\u00A0€")), qPrintable(balances.join(u'|')));

        // a school without a name
        const QString name = SchoolData->schulname1;
        SchoolData->schulname1 = QStringLiteral("<Schulname>"); // as read for a school without a name
        QStringList texts;
        for (const auto &[report, group] :
             {std::pair{"Ausleihprotokoll", "Ausleihe"}, std::pair{"Vorbestellungen - Übersicht", "Ausleihe"},
              std::pair{"Lernmittelrechnungen Paketausleihe", "Ausleihe"}}) {
            RunEntry(QString::fromUtf8(report), QString::fromUtf8(group), &shown);
            QVERIFY2(m_out.pages >= 1, report);
            texts += m_out.allTexts();
        }
        SchoolData->schulname1 = name;
        for (const QString &t : texts) {
            QVERIFY2(!t.contains(QStringLiteral("<Schulname>")), qPrintable(t));
            QVERIFY2(!t.endsWith(QStringLiteral(" · ")) && !t.startsWith(QStringLiteral("· ")), qPrintable(t));
        }
        QVERIFY(texts.contains(QStringLiteral("Ausleihprotokoll")));
    }
};

QTEST_MAIN(TestPrintMenuLayout)
#include "tst_printmenulayout.moc"
