// The printouts with the longest values the school database holds: in the started program on the
// sample school "Musterschule" every pupil gets names, address and class of the full column
// lengths (a surname of 40 characters, a class of 25) and every title a title and subtitle of 250
// characters. Every entry of the print menu then runs as the office runs it (the print menu, the
// dialogs with their start values, the preview): the preview notes nothing about the form
// ("Hinweis zum Formular"), no text is drawn beyond its box (the pages' pixels), and a text that
// does not fit whole is visibly cut ("…"). In the PDF of the name list the surname stays in its
// column; the letters lay out without a line wider than its place.

#include "app/fmain.h"
#include "app/startup.h"
#include "documents/fQVWPTReportQY.h"
#include "documents/wptreportrun.h"
#include "domain/data.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "reports/catalog_stock.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/engine/reporttext.h"
#include "reports/fKlassenSelect.h"
#include "reports/fQVPreviewFR.h"
#include "reports/printmenu.h"
#include "reports/reportstate.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "wp/wplayout.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolButton>

using namespace kxreport;

namespace {

const QChar kEllipsis(0x2026);

// A text of exactly `length` characters made of the words of `words`, repeated.
QString Longest(const QString &words, int length)
{
    QString s = words;
    while (s.size() < length)
        s += QLatin1Char(' ') + words;
    s = s.left(length);
    if (s.endsWith(QLatin1Char(' ')))
        s.back() = QLatin1Char('.');
    return s;
}

const QString kName = QStringLiteral("Schröder-Wüstenhagen-Von-Der-Heydt-Löwen");    // 40
const QString kVorname = QStringLiteral("Maximiliane-Charlotte Friederike Adelina"); // 40

// What a text item shows: each line inside its box, and either the whole text or a cut one
// that says so ("…"). Empty when it does.
QString ShownWholeOrVisiblyCut(const PreparedItem &it)
{
    QString shown;
    bool marked = false;
    for (const TextLine &l : it.lines) {
        shown += l.text;
        marked = marked || l.text.endsWith(kEllipsis);
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString whole = it.text;
    whole.remove(space);
    shown.remove(space);
    if (shown == whole || marked)
        return QString();
    return QStringLiteral("„%1“ zeigt „%2“ ohne Auslassungszeichen").arg(it.name, shown.left(60));
}

// The words of the pages of a PDF file as a reader finds them (pdftotext -bbox), with their
// boxes in mm.
struct PdfWord
{
    QString text;
    QRectF mm;
};
QList<QList<PdfWord>> PdfWords(const QString &file, int pages)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                          QString::number(pages), file, QStringLiteral("-")});
    p.waitForFinished(120000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    constexpr double mmPerPt = 25.4 / 72;
    QList<QList<PdfWord>> out;
    for (auto m = tag.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        if (w.captured(0).startsWith(QStringLiteral("<page"))) {
            out.append(QList<PdfWord>());
            continue;
        }
        if (out.isEmpty())
            continue;
        const QPointF tl(w.captured(1).toDouble() * mmPerPt, w.captured(2).toDouble() * mmPerPt);
        const QPointF br(w.captured(3).toDouble() * mmPerPt, w.captured(4).toDouble() * mmPerPt);
        QString text = w.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.last().append(PdfWord{text, QRectF(tl, br)});
    }
    return out;
}

// The words of a printed page that lie outside the box of the text they belong to (a text
// running into its neighbour or off its field): each word of the PDF page is looked for in the
// texts of the laid-out page on its line; it must lie inside the box of one of them.
QStringList WordsOutsideTheirBoxes(const PreparedPage &page, const QList<PdfWord> &words)
{
    QStringList out;
    for (const PdfWord &w : words) {
        bool belongs = false, inside = false;
        for (const PreparedItem &it : page.items) {
            if (it.kind != PreparedItem::Kind::Text || inside)
                continue;
            const QRectF r = it.rect.normalized();
            if (w.mm.center().y() < r.top() - 1 || w.mm.center().y() > r.bottom() + 1)
                continue;
            if (std::none_of(it.lines.begin(), it.lines.end(),
                             [&](const TextLine &l) { return l.text.contains(w.text); }))
                continue;
            belongs = true;
            inside = w.mm.left() >= r.left() - 0.4 && w.mm.right() <= r.right() + 0.4 &&
                     w.mm.top() >= r.top() - 0.6 && w.mm.bottom() <= r.bottom() + 0.6;
        }
        if (belongs && !inside)
            out << QStringLiteral("„%1“ liegt bei %2–%3 mm / %4 mm außerhalb seines Feldes")
                       .arg(w.text)
                       .arg(w.mm.left(), 0, 'f', 1)
                       .arg(w.mm.right(), 0, 'f', 1)
                       .arg(w.mm.top(), 0, 'f', 1);
    }
    return out;
}

// What the preview of one entry showed.
struct Outcome
{
    int previews = 0;
    int pages = 0;
    QString notes;        // the status bar's "Hinweis zum Formular"
    QStringList findings; // texts beyond their boxes, cut without a mark
    QString pdf;          // the PDF saved from the preview, when asked for
    QStringList shown;    // dialogs and messages on the way
};

} // namespace

class TestLongestValues : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;
    QTemporaryDir m_out;

    // Runs the entry through the main window's print menu with the dialogs' start values (the
    // print scope: all pupils); the preview's first pages are looked at and saved as a PDF file
    // ("PDF"), whose words are looked for in their boxes.
    Outcome RunEntry(const QString &group, const QString &entry)
    {
        Outcome o;
        const QString pdf = m_out.filePath(QStringLiteral("%1 %2.pdf").arg(group, entry).replace(u'/', u'_'));
        QFile::remove(pdf);
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            if (!kxapptest::ChooseInPrintMenu(d, group, entry))
                o.shown << QStringLiteral("nicht im Druckmenü");
        });
        PreparedReport rep;
        for (int step = 0; step < 4; ++step) {
            script.then([&](QWidget *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    o.shown << box->text();
                    box->accept();
                } else if (qobject_cast<TfrmKlassenSelect *>(d)) {
                    qobject_cast<QDialog *>(d)->reject();
                } else if (auto *preview = qobject_cast<TfrmPreviewFR *>(d)) {
                    ++o.previews;
                    o.notes = preview->findChild<QLabel *>(QStringLiteral("lbStatusHinweise"))->text();
                    rep = preview->Pages()->readAll();
                    o.pages = rep.pageCount();
                    preview->AskSaveFile = [&](const QString &, const QString &, const QString &) {
                        return pdf;
                    };
                    preview->OpenFile = [&](const QString &file) { o.pdf = file; };
                    preview->findChild<QToolButton *>(QStringLiteral("btPDF"))->click();
                } else if (auto *letters = qobject_cast<TfrmQVWPTReportQY *>(d)) {
                    ++o.previews;
                    o.pages = kxwp::PageLayout(letters->Run().Document()).pageCount();
                    o.findings += kxdoctest::Overflows(letters->Run().Document());
                    letters->reject();
                } else {
                    o.shown << d->windowTitle() + QStringLiteral(" (bestätigt)");
                    qobject_cast<QDialog *>(d)->accept();
                }
            });
        }
        m_app->MainWindow()->findChild<QAction *>(QStringLiteral("acPrint"))->trigger();
        if (o.pdf.isEmpty())
            return o;
        constexpr int kPages = 3;
        const QList<QList<PdfWord>> words = PdfWords(o.pdf, kPages);
        if (words.value(0).isEmpty())
            o.findings << QStringLiteral("Die erste Seite der PDF-Datei hat keinen Text.");
        for (int p = 0; p < rep.pageCount() && p < kPages; ++p) {
            for (const PreparedItem &it : rep.pages[size_t(p)].items)
                if (it.kind == PreparedItem::Kind::Text)
                    if (const QString f = ShownWholeOrVisiblyCut(it); !f.isEmpty())
                        o.findings << f;
            for (const QString &f : WordsOutsideTheirBoxes(rep.pages[size_t(p)], words.value(p)))
                if (!o.findings.contains(f))
                    o.findings << QStringLiteral("Seite %1: ").arg(p + 1) + f;
        }
        return o;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        QVERIFY(m_app.start());

        // every pupil and every title at the lengths of their columns
        kx::db::FbConnection &db = dmData->DataBase();
        const QVariantMap pupil = {
            {QStringLiteral("name"), kName},
            {QStringLiteral("vorname"), kVorname},
            {QStringLiteral("strasse"), Longest(QStringLiteral("Hans-Christian-Andersen-Straße 117 a"), 40)},
            {QStringLiteral("ort"), Longest(QStringLiteral("Sankt Peter-Ording-Nordseeküstenstadt"), 40)},
            {QStringLiteral("telefon"), QStringLiteral("+49 (0)5121 98765432")},
            {QStringLiteral("email"), Longest(QStringLiteral("maximiliane.schroeder-wuestenhagen@"), 40)},
            {QStringLiteral("lehrer"), Longest(QStringLiteral("Dr. Friederike Oppenheimer-Grünewald"), 40)},
            {QStringLiteral("inhaber"), Longest(QStringLiteral("Schröder-Wüstenhagen, Friedrich"), 30)},
            {QStringLiteral("bank"), Longest(QStringLiteral("Sparkasse Hildesheim Goslar Peine Nord"), 40)},
            {QStringLiteral("zweig"), QStringLiteral(" Bilingualer Sprachzweig Nordstadt")},
        };
        QCOMPARE(kName.size(), 40);
        QCOMPARE(kVorname.size(), 40);
        db.execute(
            QStringLiteral(
                "UPDATE Benutzer SET Name = :name, Vorname = :vorname, Strasse = :strasse, Ort = :ort, "
                "Geburtsort = :ort, Telefon = :telefon, EMail = :email, Klassenlehrer = :lehrer, "
                "EB1Name = :name, EB1Vorname = :vorname, EB2Name = :name, EB2Vorname = :vorname, "
                "Kontoinhaber = :inhaber, Bank = :bank, "
                "Klasse = IIF(Klasse = '<AB>', Klasse, SUBSTRING(Klasse || :zweig FROM 1 FOR 25))"),
            pupil);
        const QVariantMap title = {
            {QStringLiteral("titel"),
             Longest(QStringLiteral("Mathematik für Gymnasien und Gesamtschulen – Ausgabe Niedersachsen, "
                                    "Arbeitsbuch mit Lösungen"),
                     250)},
            {QStringLiteral("untertitel"),
             Longest(QStringLiteral(
                         "Grundlagen, Übungen und Wiederholungen zur Vorbereitung auf die Abschlussprüfung"),
                     250)},
            {QStringLiteral("systematik"), QStringLiteral("Ma-Arbeitsheft-5")},
            {QStringLiteral("bestellnr"), QStringLiteral("978-3-12-345678-9-AB")},
        };
        db.execute(QStringLiteral("UPDATE Titel SET Titel = :titel, Untertitel = :untertitel, "
                                  "Systematikgruppe = :systematik, Bestellnummer = :bestellnr"),
                   title);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT MAX(CHAR_LENGTH(Klasse)) FROM Benutzer")).toInt(), 25);
        QCOMPARE(db.selectValue(QStringLiteral("SELECT MIN(CHAR_LENGTH(Titel)) FROM Titel")).toInt(), 250);
    }

    void cleanupTestCase()
    {
        SetStockReportPrompts(nullptr);
        m_app.end();
    }

    void init() { SetStockReportPrompts(std::make_unique<kxapptest::AllStockReportPrompts>()); }

private:
    // The entries of the print menu in two halves (every other entry), which CTest runs side by
    // side (tests/CMakeLists.txt): under the sanitizers on a busy machine all of them in one run
    // took nearly the time limit. Asked for its rows only (Qt Test's "-datatags", without
    // initTestCase) the test has no program started and lists the functions alone.
    void addPrintoutRows(int half)
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("entry");
        if (!ProgEnv)
            return;
        TQVPrintMenu menu;
        menu.Build(ProgEnv->TemplateDir());
        int entries = 0;
        for (int i = 0; i < menu.Count(); ++i) {
            const TQVPrintMenuNode &n = menu.Nodes().at(i);
            if (n.kind == TQVPrintMenuKind::Group || entries++ % 2 != half)
                continue;
            const QString group = menu.GroupName(i);
            QTest::newRow(qPrintable(group + QStringLiteral(" / ") + n.text)) << group << n.text;
        }
    }

    void checkPrintout()
    {
        QFETCH(QString, group);
        QFETCH(QString, entry);
        const Outcome o = RunEntry(group, entry);
        QVERIFY2(o.previews == 1 && o.pages > 0, qPrintable(o.shown.join(u'|')));
        QVERIFY2(o.notes.isEmpty(), qPrintable(o.notes));
        QVERIFY2(o.findings.isEmpty(), qPrintable(o.findings.join(u'\n')));
    }

private slots:
    void printoutsOfTheFirstHalfKeepTheLongestValuesInTheirFields_data() { addPrintoutRows(0); }
    void printoutsOfTheFirstHalfKeepTheLongestValuesInTheirFields() { checkPrintout(); }
    void printoutsOfTheSecondHalfKeepTheLongestValuesInTheirFields_data() { addPrintoutRows(1); }
    void printoutsOfTheSecondHalfKeepTheLongestValuesInTheirFields() { checkPrintout(); }

    // The loan contracts and the return slip that the desks and the copy data sheet print for a
    // pupil and a lent copy: the letter preview lays them out with the longest names and title
    // without a word cut in two or a line wider than its place.
    void loanContractsKeepTheLongestValuesOnTheirLines_data()
    {
        QTest::addColumn<QString>("file");
        if (!ProgEnv)
            return; // asked for its rows only (see addPrintoutRows)
        const QStringList files = QDir(ProgEnv->TemplateDir() + QStringLiteral("Leihverträge"))
                                      .entryList({QStringLiteral("*.tbv")}, QDir::Files);
        QVERIFY(files.size() == 3);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }

    void loanContractsKeepTheLongestValuesOnTheirLines()
    {
        QFETCH(QString, file);
        kx::db::FbConnection &db = dmData->DataBase();
        const int copy =
            db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE Status = 'L'")).toInt();
        const int pupil = db.selectValue(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID = :id"),
                                         {{QStringLiteral("id"), copy}})
                              .toInt();
        QVERIFY(CurrentCopy && CurrentCopy->LoadData(copy));
        Outcome o;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            auto *letters = qobject_cast<TfrmQVWPTReportQY *>(d);
            if (!letters) {
                o.shown << d->windowTitle();
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            ++o.previews;
            const QString body = letters->Run().Document().body()->toPlainText();
            if (!body.contains(kName) && !body.contains(kVorname))
                o.findings << QStringLiteral("Der Name des Schülers fehlt.");
            o.findings += kxdoctest::Overflows(letters->Run().Document());
            letters->reject();
        });
        TQVServices::Reports().PrintWPTReportQY(ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/") +
                                                    file,
                                                QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                                                {{QStringLiteral("ID"), pupil}}, QString());
        QVERIFY2(o.previews == 1, qPrintable(o.shown.join(u'|')));
        QVERIFY2(o.findings.isEmpty(), qPrintable(o.findings.join(u'\n')));
    }

    // The name list of the office's report: the surname of 40 characters ends before the first
    // name's column begins (60 mm at 8,5 pt), in the PDF file saved from the preview.
    void surnameStaysInItsColumnInThePdf()
    {
        const Outcome o = RunEntry(QStringLiteral("Schülerformulare - Listen und Etiketten"),
                                   QStringLiteral("Namensliste Schüler"));
        QVERIFY2(!o.pdf.isEmpty(), qPrintable(o.shown.join(u'|')));
        // the columns: page margin 18 mm, "Name" from 10 mm, "Vorname" from 70 mm
        const double vornameLeft = 18 + 70;
        int surnames = 0, firstNames = 0;
        for (const PdfWord &w : PdfWords(o.pdf, 1).value(0)) {
            if (w.text.startsWith(QStringLiteral("Schröder"))) {
                ++surnames;
                QVERIFY2(w.mm.right() <= vornameLeft,
                         qPrintable(QStringLiteral("%1 endet bei %2 mm").arg(w.text).arg(w.mm.right())));
            } else if (w.text.startsWith(QStringLiteral("Maximiliane"))) {
                ++firstNames;
                QVERIFY2(w.mm.left() >= vornameLeft,
                         qPrintable(QStringLiteral("%1 beginnt bei %2 mm").arg(w.text).arg(w.mm.left())));
            }
        }
        QVERIFY2(surnames > 5 && firstNames == surnames,
                 qPrintable(QStringLiteral("%1 / %2").arg(surnames).arg(firstNames)));
    }
};

QTEST_MAIN(TestLongestValues)
#include "tst_longestvalues.moc"
