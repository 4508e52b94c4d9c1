// Letters of the started program on the sample school "Musterschule": a loan contract and a
// dunning letter, each merged over three pupils through the report and document services,
// shown with their fold marks and letterhead, printed as a serial print into one PDF job of
// three letters without field markers; a merged letter saved in our format reloads as it was.

#include "app/fmain.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "domain/progdatadb.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "documents/fQVWPTReportPrint.h"
#include "documents/fQVWPTReportQY.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wpprint.h"
#include "wp/wpunits.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "reports/usertemplates.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

using namespace kxdoctest;

namespace {

QString FieldTextOf(kxwp::Document &doc, const QString &name)
{
    for (const kxwp::FieldRange &f : kxwp::FindFields(doc.body())) {
        if (f.name == name)
            return kxwp::FieldText(doc.body(), f);
    }
    return QStringLiteral("<kein Feld>");
}

QTextDocumentFragment FieldFragment(kxwp::Document &doc, const QString &name)
{
    for (const kxwp::FieldRange &f : kxwp::FindFields(doc.body())) {
        if (f.name == name) {
            QTextCursor c(doc.body());
            c.setPosition(f.contentStart());
            c.setPosition(f.contentEnd(), QTextCursor::KeepAnchor);
            return c.selection();
        }
    }
    return QTextDocumentFragment();
}

// What one merged letter shows.
struct Letter
{
    QString pupil;            // "Vorname Name"
    QString copyNo;           // loan contract: the copy's number
    QString title;            // loan contract: the copy's title
    QList<QStringList> table; // dunning letter: the overdue copies
    QString header;           // the first page's header
    int pages = 0;
};

// Runs the preview for the three rows; reads every letter, looks at the first page, prints the
// serial print into one PDF job and saves the last letter in our format.
struct PreviewRun
{
    QList<Letter> letters;
    QString allCaption;
    QImage screenPage, paperPage;
    int pdfPages = -1;
    bool backAtFirst = false;
    QString savedDiff;
};

// Runs the letter preview over the statement's rows: hands each merged letter to `look` (the
// preview's run, the row's number) and then, before the preview closes, the window to `last`.
void EachLetter(const QString &templateFile, const QString &sql, const QVariantMap &params,
                const std::function<void(TQVWPTReportRun &, int)> &look,
                const std::function<void(TfrmQVWPTReportQY &)> &last = {})
{
    kxtest::DialogScript script;
    script.then([&](QWidget *w) {
        auto *frm = qobject_cast<TfrmQVWPTReportQY *>(w);
        if (!frm) {
            qobject_cast<QDialog *>(w)->reject();
            return;
        }
        TQVWPTReportRun &run = frm->Run();
        for (int i = 0; i < run.RecordCount(); ++i) {
            look(run, i);
            frm->NextClick(true);
        }
        if (last)
            last(*frm);
        frm->reject();
    });
    TQVServices::Reports().PrintWPTReportQY(templateFile, sql, params, QString());
}

PreviewRun RunPreview(const QString &templateFile, const QString &sql, const QVariantMap &params,
                      const QString &pdf, const QString &tableField, const QString &keepName,
                      const QString &saveAs)
{
    PreviewRun out;
    const auto look = [&](TQVWPTReportRun &run, int i) {
        kxwp::Document &doc = run.Document();
        Letter l;
        l.pupil = FieldTextOf(doc, QStringLiteral("Vorname@schueler")) + u' ' +
                  FieldTextOf(doc, QStringLiteral("Name@schueler"));
        l.copyNo = FieldTextOf(doc, QStringLiteral("LernmittelNr@lernmittel"));
        l.title = FieldTextOf(doc, QStringLiteral("Titel@lernmittel"));
        if (!tableField.isEmpty())
            l.table = TableTexts(FieldFragment(doc, tableField));
        QTextDocument *h = doc.part(kxwp::Part::FirstHeader);
        l.header = h ? h->toPlainText().remove(QChar::ObjectReplacementCharacter) : QString();
        kxwp::PageLayout layout(doc);
        l.pages = layout.pageCount();
        out.letters << l;
        if (i == 0) {
            out.screenPage = kxwp::RenderPageImage(doc, 0, 100, true, run.PageHook());
            out.paperPage = kxwp::RenderPageImage(doc, 0, 100, false, run.PageHook());
            KeepImage(kxwp::RenderPageImage(doc, 0, 150, true, run.PageHook()), keepName);
        }
    };
    const auto last = [&](TfrmQVWPTReportQY &frm) {
        TQVWPTReportRun &run = frm.Run();
        kxwp::Document &doc = run.Document();
        // the serial print into one job
        run.MakePrinter = [&] {
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return p;
        };
        frm.AskPrintRange = [&](TfrmQVWPTReportPrint &d) {
            auto *all = d.findChild<QRadioButton *>(QStringLiteral("rbAll"));
            out.allCaption = all->text();
            all->setChecked(true);
            d.findChild<QCheckBox *>(QStringLiteral("cbPrintjob"))->setChecked(true);
            return true;
        };
        frm.PrintClick();
        out.pdfPages = PdfPageCount(pdf);
        out.backAtFirst = run.RecNo() == 0;
        // a merged letter saved in our format reloads as it was
        QString error;
        if (!kxwp::SaveDocumentFile(doc, saveAs, kxwp::FileFormat::Auto, &error)) {
            out.savedDiff = error;
        } else {
            kxwp::Document again;
            if (!kxwp::LoadDocumentFile(again, saveAs, kxwp::FileFormat::Auto, &error))
                out.savedDiff = error;
            else if (kxwp::SaveNative(again) != kxwp::SaveNative(doc))
                out.savedDiff = QStringLiteral("reloaded differently");
        }
    };
    EachLetter(templateFile, sql, params, look, last);
    return out;
}

// The page a paragraph starting with the text is on, -1 when there is none.
int PageOfParagraph(kxwp::Document &doc, const kxwp::PageLayout &layout, const QString &start)
{
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(start))
            return layout.pageOfPosition(b.position());
    return -1;
}

// Ink of the short fold mark at y centimetres (1.0 to 1.3 cm from the left edge; the thin line
// may be smoothed over two pixel rows).
int FoldMarkInk(const QImage &img, double y)
{
    const int py = kxwp::CmToPixels(y, 100);
    return CountPixelsIn(
        img, QRect(QPoint(kxwp::CmToPixels(1.0, 100), py - 1), QPoint(kxwp::CmToPixels(1.3, 100), py + 1)),
        [](QColor c) { return qGray(c.rgb()) < 200; });
}

// What the serial print of a letter over the rows of its statement gave: per letter its pupil
// ("Vorname Name"), its pages and what reads wrong in it (empty fields, overflowing text), and
// the text of every page of the PDF file.
struct SerialPrint
{
    QStringList pupils;
    QList<int> pages;
    QStringList faults;
    QStringList pdfPages;
    int rows = 0;
};

// The fields of a merged letter that stayed empty, but those that may be empty for the row.
QStringList EmptyFields(kxwp::Document &doc, const QStringList &mayBeEmpty)
{
    QStringList out;
    for (QTextDocument *t : doc.textDocuments()) {
        for (const kxwp::FieldRange &f : kxwp::FindFields(t)) {
            if (kxwp::FieldText(t, f).trimmed().isEmpty() && !mayBeEmpty.contains(f.name))
                out << f.name;
        }
    }
    return out;
}

// Prints the letter over the statement's rows through the preview's serial print into one PDF
// file (and the first letter's first page as a picture beside it).
SerialPrint PrintSerial(const QString &templateFile, const QString &sql, const QVariantMap &params,
                        const QString &pdf, const QStringList &mayBeEmpty)
{
    SerialPrint out;
    const auto look = [&](TQVWPTReportRun &run, int i) {
        kxwp::Document &doc = run.Document();
        out.rows = run.RecordCount();
        const QString pupil = CurrentPupil->Vorname + u' ' + CurrentPupil->Name;
        out.pupils << pupil;
        const kxwp::PageLayout layout(doc);
        out.pages << layout.pageCount();
        for (const QString &f : EmptyFields(doc, mayBeEmpty))
            out.faults << pupil + QStringLiteral(": leeres Feld ") + f;
        for (const QString &o : Overflows(doc))
            out.faults << pupil + QStringLiteral(": ") + o;
        if (i == 0)
            kxwp::RenderPageImage(doc, 0, 100, false, run.PageHook())
                .save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png")));
    };
    const auto last = [&](TfrmQVWPTReportQY &frm) {
        frm.Run().MakePrinter = [&] {
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return p;
        };
        frm.AskPrintRange = [&](TfrmQVWPTReportPrint &d) {
            d.findChild<QRadioButton *>(QStringLiteral("rbAll"))->setChecked(true);
            d.findChild<QCheckBox *>(QStringLiteral("cbPrintjob"))->setChecked(true);
            return true;
        };
        frm.AskPrinter = [](QPrinter &) { return true; }; // a single letter prints at once
        QFile::remove(pdf);
        frm.PrintClick();
        out.pdfPages = PdfPageTexts(pdf);
    };
    EachLetter(templateFile, sql, params, look, last);
    return out;
}

// What a printed page must never show: field brackets and markers, names of merge fields, the
// automatic objects' markers.
QStringList LeftOvers(const QString &page)
{
    static const QRegularExpression marks(
        QStringLiteral("[\\[\\]{}«»]|<<|>>|@(schueler|schule|brief|lernmittel|kornalis)\\b|\\bLMA?[A-Z][A-Za-z]+\\b"));
    QStringList out;
    QRegularExpressionMatchIterator it = marks.globalMatch(page);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out << page.mid(qMax(0, int(m.capturedStart()) - 30), 60).simplified();
    }
    return out;
}

// Checks a serial print: `rows` letters of one or more pages each, the PDF holding exactly their
// pages, each letter's pages naming its pupil and showing nothing left over of the template.
void CheckSerialPrint(const SerialPrint &s, int rows)
{
    QVERIFY2(s.faults.isEmpty(), qPrintable(s.faults.join(u'\n')));
    QCOMPARE(s.rows, rows);
    QCOMPARE(s.pupils.size(), rows);
    QCOMPARE(s.pupils.size(), s.pages.size());
    int total = 0;
    for (int p : s.pages) {
        QVERIFY(p >= 1);
        total += p;
    }
    QCOMPARE(s.pdfPages.size(), total);
    int first = 0;
    for (int i = 0; i < rows; ++i) {
        const QString text = s.pdfPages.mid(first, s.pages.at(i)).join(u'\n');
        first += s.pages.at(i);
        const QStringList name = s.pupils.at(i).split(u' ');
        for (const QString &part : name)
            QVERIFY2(text.contains(part), qPrintable(s.pupils.at(i) + QStringLiteral(" fehlt in\n") + text));
        const QStringList left = LeftOvers(text);
        QVERIFY2(left.isEmpty(), qPrintable(s.pupils.at(i) + QStringLiteral(": ") + left.join(QStringLiteral(" | "))));
    }
}

// Starts the program in the folder and opens its only school, the sample school.
void OpenSampleSchool(const QString &programDir, std::unique_ptr<TQVAppContext> &ctx)
{
    ctx = kxapptest::StartProgram(programDir);
    QVERIFY(ctx);
    QStringList choice;
    QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
}

} // namespace

class TestSampleLetters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_out;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_out.isValid());
        kxtest::redirectHome(m_home.path());
    }

    void loanContractAndDunningLetterOverThreePupils()
    {
        std::unique_ptr<TQVAppContext> ctx;
        OpenSampleSchool(m_prog.path(), ctx);
        if (QTest::currentTestFailed())
            return;
        // the opening wrote the letters of the forms archive into the forms folder
        const QString contract =
            ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/Leihvertrag mobiles Endgerät.tbv");
        const QString dunning =
            ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/Lernmittel-Rückgabe Mahnung.tbv");
        QVERIFY(QFileInfo::exists(contract));
        QVERIFY(QFileInfo::exists(dunning));
        const QString school = SchoolData->schulname1;
        QVERIFY(!school.isEmpty());

        // ---- the loan contract: one row per copy of title 1 held by pupils 1 to 3
        const PreviewRun c = RunPreview(
            contract,
            QStringLiteral("SELECT b.BenutzerID AS PID, b.ID AS LMNr, b.TitelID, s.Name, s.Vorname "
                           "FROM Bestand b JOIN Benutzer s ON (b.BenutzerID=s.ID) "
                           "WHERE (b.BenutzerID>0) AND (b.TitelID=:TID) AND (s.ID BETWEEN 1 AND 3) "
                           "ORDER BY s.ID, LMNr"),
            {{QStringLiteral("TID"), 1}}, m_out.filePath(QStringLiteral("leihvertraege.pdf")), QString(),
            QStringLiteral("leihvertrag.png"), m_out.filePath(QStringLiteral("leihvertrag.tbt")));
        QCOMPARE(c.letters.size(), 3);
        QStringList pupils;
        for (const Letter &l : c.letters) {
            pupils << l.pupil;
            QCOMPARE(l.title, QStringLiteral("Sprachwerkstatt Deutsch 5"));
            QVERIFY2(l.copyNo.toInt() > 0, qPrintable(l.copyNo));
            QVERIFY2(l.header.startsWith(school), qPrintable(l.header)); // the template's letterhead
            QCOMPARE(l.pages, 1);
        }
        QCOMPARE(pupils, QStringList({QStringLiteral("Sofia Braun"), QStringLiteral("Finn Frank"),
                                      QStringLiteral("Emma Schneider")}));
        QCOMPARE(c.letters.at(0).copyNo, QStringLiteral("1"));
        QCOMPARE(c.allCaption, QStringLiteral("Seriendruck für alle 3 Schüler"));
        QCOMPARE(c.pdfPages, 3);
        QVERIFY(c.backAtFirst);
        QVERIFY2(c.savedDiff.isEmpty(), qPrintable(c.savedDiff));
        // fold marks on screen and paper; field markers on neither (hidden in the preview)
        for (const QImage &img : {c.screenPage, c.paperPage}) {
            QVERIFY(FoldMarkInk(img, 10.5) >= 8);
            QVERIFY(FoldMarkInk(img, 21.0) >= 8);
            QCOMPARE(CountPixels(img, IsRed), 0);
        }
        QVERIFY2(!dmData->QYPrint->isOpen(), "the report query is closed after the preview");

        // ---- the dunning letter, with the school's own letterhead
        kxwp::Document head;
        QTextCursor hc(head.body());
        hc.insertText(QStringLiteral("Musterschule – Eigener Briefkopf"));
        OptionsStore->WriteDBBLB(QStringLiteral("BRIEFKOPF-WPT"), QStringLiteral("Standardkopf"),
                                 QString::fromUtf8(kxwp::SaveNative(head)));
        ProgDataDB().EigenerFormularkopf = true;
        // two copies of each of the three pupils are overdue: lent three years ago
        const QDate lent = QDate::currentDate().addYears(-3);
        kx::db::FbConnection &db = dmData->DataBase();
        db.execute(QStringLiteral("UPDATE Bestand SET Ausleihdatum=:d, GRDatum=NULL WHERE Status='L' AND "
                                  "BenutzerID BETWEEN 1 AND 3 AND TitelID IN (1, 2)"),
                   {{QStringLiteral("d"), lent}});
        const PreviewRun d = RunPreview(
            dunning,
            QStringLiteral(
                "SELECT s.* FROM Benutzer s WHERE EXISTS (SELECT 1 FROM Bestand b WHERE "
                "b.BenutzerID=s.ID AND b.Status='L' AND b.Ausleihdatum<:Stichtag) AND s.Klasse=:Klasse "
                "ORDER BY s.Klasse, s.Name"),
            {{QStringLiteral("Stichtag"), QDate::currentDate().addYears(-1)},
             {QStringLiteral("Klasse"), QStringLiteral("5a")}},
            m_out.filePath(QStringLiteral("mahnungen.pdf")), QStringLiteral("LMListeMahnung@kornalis"),
            QStringLiteral("mahnung.png"), m_out.filePath(QStringLiteral("mahnung.tbt")));
        QCOMPARE(d.letters.size(), 3);
        pupils.clear();
        for (const Letter &l : d.letters) {
            pupils << l.pupil;
            QCOMPARE(l.header, QStringLiteral("Musterschule – Eigener Briefkopf"));
            QCOMPARE(l.table.size(), 3); // the header and the two overdue copies
            QCOMPARE(l.table.at(0).at(1), QStringLiteral("Bezeichnung der überlassenen Lernmittel"));
            QVERIFY2(l.table.at(1).at(1).startsWith(QStringLiteral("Sprachwerkstatt Deutsch 5\n")),
                     qPrintable(l.table.at(1).at(1)));
            QVERIFY2(l.table.at(2).at(1).startsWith(QStringLiteral("Zahlenreise 5\n")),
                     qPrintable(l.table.at(2).at(1)));
            QCOMPARE(l.table.at(1).at(2), DateToText(lent));
            QCOMPARE(l.table.at(1).at(3), QStringLiteral("1 Jahr"));
        }
        QCOMPARE(pupils, QStringList({QStringLiteral("Sofia Braun"), QStringLiteral("Finn Frank"),
                                      QStringLiteral("Emma Schneider")}));
        QCOMPARE(d.pdfPages, 3);
        QVERIFY(d.backAtFirst);
        QVERIFY2(d.savedDiff.isEmpty(), qPrintable(d.savedDiff));
        QVERIFY(FoldMarkInk(d.screenPage, 10.5) >= 8);
        QCOMPARE(CountPixels(d.paperPage, IsRed), 0);
        // the address field is outlined on the screen, not on paper
        QVERIFY(CountPixels(d.screenPage, IsYellow) > 0);
        QCOMPARE(CountPixels(d.paperPage, IsYellow), 0);
    }

    // Every letter of "Briefe und Drucksachen", printed through the preview's serial print over
    // two pupils of the sample school that the letter is meant for (the statement of its print
    // routine): each letter complete on its pages, every field filled, nothing too wide for its
    // line or cell, no field brackets or field names on paper. The PDF files and the first
    // pages stay in the build folder's artifacts/letters for a person to look at.
    void everyLetterOverTwoPupils_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QStringList>("mayBeEmpty");
        const QDate today = QDate::currentDate();
        const auto statement = [&](TQVBriefArt art) {
            TQVPrintStatement st = BriefStatement(art, TQVPrintScope(), today);
            st.Add(QStringLiteral("ROWS 2"));
            return std::make_pair(st.Sql(), st.BoundParams());
        };
        const auto add = [](const char *letter, const std::pair<QString, QVariantMap> &st,
                            const QStringList &mayBeEmpty = {}) {
            QTest::newRow(letter) << QString::fromUtf8(letter) << st.first << st.second << mayBeEmpty;
        };
        const QString withPackage = QStringLiteral(
            "SELECT * FROM Benutzer WHERE Lernmittelpaket > 0 ORDER BY Klasse, Name, Vorname, ID ROWS 2");
        // registered pupils who have not paid everything yet
        const QString unpaid = QStringLiteral(
            "SELECT * FROM Benutzer WHERE LMA_Anmeldung AND NOT LMA_Bezahlt AND LMA_Zahlbetrag > 0 "
            "ORDER BY Klasse, Name, Vorname, ID ROWS 2");
        add("Allgemeiner Elternbrief",
            {QStringLiteral("SELECT * FROM Benutzer WHERE Klasse = :Klasse ORDER BY Name, Vorname, ID ROWS 2"),
             {{QStringLiteral("Klasse"), QStringLiteral("7b")}}});
        add("Lernmittel-Ersatz 1", statement(TQVBriefArt::Ersatz));
        add("Lernmittel-Ersatz", statement(TQVBriefArt::Ersatz));
        add("Lernmittel-Rückgabe Mahnung", statement(TQVBriefArt::Mahnung));
        add("Lernmittelausleihe Anmeldung", {withPackage, {}});
        add("Lernmittelausleihe Gebührenbescheid", statement(TQVBriefArt::Gebuehrenbescheid));
        add("Lernmittelausleihe Info-Blatt", {withPackage, {}});
        add("Lernmittelausleihe Lernmittelrechnung", {unpaid, {}});
        add("Lernmittelausleihe Mahnung", {unpaid, {}});
        add("Lernmittelausleihe Nachforderung", {unpaid, {}});
        add("Lernmittelausleihe Zahlungserinnerung", {unpaid, {}});
    }

    void everyLetterOverTwoPupils()
    {
        QFETCH(QString, letter);
        QFETCH(QString, sql);
        QFETCH(QVariantMap, params);
        QFETCH(QStringList, mayBeEmpty);
        std::unique_ptr<TQVAppContext> ctx;
        OpenSampleSchool(m_prog.path(), ctx);
        if (QTest::currentTestFailed())
            return;
        // two pupils of 5a whose return date has passed, and a second pupil (of 5a) who owes a
        // replacement: a copy of his came back damaged and was retired
        kx::db::FbConnection &db = dmData->DataBase();
        db.execute(QStringLiteral("UPDATE Bestand SET GRDatum = :d WHERE Status = 'L' AND BenutzerID IN "
                                  "(SELECT FIRST 2 s.ID FROM Benutzer s WHERE s.Klasse = '5a' AND EXISTS (SELECT 1 FROM Bestand b "
                                  "WHERE b.BenutzerID = s.ID AND b.Status = 'L') ORDER BY s.Name, s.ID)"),
                   {{QStringLiteral("d"), QDate::currentDate().addDays(-30)}});
        db.execute(QStringLiteral(
            "UPDATE Bestand SET Status = 'A', Zustand = 'S', Abgangsdatum = CURRENT_DATE, Bemerkung = 'Wasserschaden' "
            "WHERE ID = (SELECT FIRST 1 b.ID FROM Bestand b JOIN Benutzer s ON (s.ID = b.BenutzerID) "
            "WHERE b.Status = 'L' AND s.Klasse = '5a' ORDER BY s.Name, s.ID, b.ID) AND NOT EXISTS "
            "(SELECT 1 FROM Bestand a JOIN Benutzer s ON (s.ID = a.BenutzerID) WHERE a.Status = 'A' AND s.Klasse = '5a')"));
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/") + letter +
                             QStringLiteral(".tbv");
        QVERIFY(QFileInfo::exists(file));
        const SerialPrint s =
            PrintSerial(file, sql, params, ArtifactPath(QStringLiteral("letters/") + letter + QStringLiteral(".pdf")),
                        mayBeEmpty);
        CheckSerialPrint(s, 2);
    }

    // The loan contract, its extension and the return receipt over the copies of one pupil (one
    // contract per copy, as the lending overview prints them): each on its one page, with the
    // copy's data, the pupil's name and no field brackets.
    void contractsOverOnePupilWithCopies_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::newRow("Leihvertrag") << QStringLiteral("Leihvertrag mobiles Endgerät");
        QTest::newRow("Verlängerung") << QStringLiteral("Leihvertrag mobiles Endgerät - Verlängerung");
        QTest::newRow("Rückgabebeleg") << QStringLiteral("Rückgabebeleg mobiles Endgerät");
    }

    void contractsOverOnePupilWithCopies()
    {
        QFETCH(QString, contract);
        std::unique_ptr<TQVAppContext> ctx;
        OpenSampleSchool(m_prog.path(), ctx);
        if (QTest::currentTestFailed())
            return;
        const QString file = ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/") + contract + QStringLiteral(".tbv");
        QVERIFY(QFileInfo::exists(file));
        const SerialPrint s = PrintSerial(
            file,
            QStringLiteral("SELECT s.*, b.BenutzerID AS PID, b.ID AS LMNr, b.TitelID FROM Bestand b "
                           "JOIN Benutzer s ON (b.BenutzerID = s.ID) WHERE b.BenutzerID = :ID AND b.Status = 'L' ORDER BY LMNr ROWS 3"),
            {{QStringLiteral("ID"), 1}}, ArtifactPath(QStringLiteral("letters/") + contract + QStringLiteral(".pdf")),
            {QStringLiteral("Bemerkung@lernmittel"), QStringLiteral("SerienNr@lernmittel")});
        CheckSerialPrint(s, 3);
        for (const int pages : s.pages)
            QCOMPARE(pages, 1);
    }

    // The registration letter lists the package with the table that marks the titles to buy
    // ("X" under "Kauf", with headings), and letter and reply slip with its cut line share the
    // one page, for the package of every grade; the replacement letter's table has room for its
    // headings and dates: no word and no date is broken in two.
    void registrationAndReplacementLettersFitTheirPage()
    {
        std::unique_ptr<TQVAppContext> ctx;
        OpenSampleSchool(m_prog.path(), ctx);
        if (QTest::currentTestFailed())
            return;
        kx::db::FbConnection &db = dmData->DataBase();
        const QString folder = ProgEnv->TemplateDir() + QStringLiteral("Briefe und Drucksachen/");
        int letters = 0, mostTitles = 0, boughtTitles = 0;
        QStringList faults;
        EachLetter(
            folder + QStringLiteral("Lernmittelausleihe Anmeldung.tbv"),
            QStringLiteral("SELECT s.* FROM Benutzer s WHERE s.ID IN (SELECT MIN(ID) FROM Benutzer WHERE "
                           "Lernmittelpaket > 0 GROUP BY Lernmittelpaket) ORDER BY s.Lernmittelpaket"),
            {},
            [&](TQVWPTReportRun &run, int) {
                kxwp::Document &doc = run.Document();
                ++letters;
                const kxwp::PageLayout layout(doc);
                const QString paket = FieldTextOf(doc, QStringLiteral("LMPaket@kornalis"));
                const QList<QStringList> table = TableTexts(FieldFragment(doc, QStringLiteral("LernmittellisteSE@kornalis")));
                // "X" under "Kauf" exactly for the titles to buy
                int toBuy = 0, marked = 0;
                for (const QStringList &row : table.mid(1)) {
                    const bool buy = db.selectValue(QStringLiteral("SELECT Beschaffungsart FROM Titel WHERE ID = :id"),
                                                    {{QStringLiteral("id"), row.value(0).toInt()}})
                                         .toString() == u"K";
                    toBuy += buy ? 1 : 0;
                    marked += buy && row.value(4) == u"X" && row.value(5).isEmpty() ? 1 : 0;
                }
                mostTitles = std::max(mostTitles, int(table.size()) - 1);
                const QString what = QStringLiteral("Paket %1: ").arg(paket);
                if (table.value(0) != QStringList({QStringLiteral("Nr."), QStringLiteral("Lernmittel"),
                                                   QStringLiteral("Kaufpreis"), QStringLiteral("Leihpreis"),
                                                   QStringLiteral("Kauf"), QStringLiteral("Ausleihe")}))
                    faults << what + QStringLiteral("Überschriften ") + table.value(0).join(u'|');
                boughtTitles += toBuy;
                if (marked != toBuy)
                    faults << what + QStringLiteral("%1 Titel mit X, %2 zu kaufen").arg(marked).arg(toBuy);
                if (layout.pageCount() != 1)
                    faults << what + QStringLiteral("%1 Seiten").arg(layout.pageCount());
                const int cut = PageOfParagraph(doc, layout, QStringLiteral("✂"));
                const int slip = PageOfParagraph(doc, layout, QStringLiteral("Ort, Datum"));
                if (cut < 0 || cut != slip)
                    faults << what + QStringLiteral("Schnittlinie auf Seite %1, Abschnitt auf Seite %2").arg(cut + 1).arg(slip + 1);
                for (const QString &w : BrokenWords(doc.body()))
                    faults << what + QStringLiteral("getrennt: ") + w;
                KeepImage(kxwp::RenderPageImage(doc, 0, 150, false, {}), QStringLiteral("anmeldung-paket-%1.png").arg(paket));
            });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QCOMPARE(letters, 6); // grades 5 to 10
        QVERIFY(mostTitles >= 9);
        QVERIFY(boughtTitles >= 1);

        int replacements = 0;
        QStringList dates;
        EachLetter(
            folder + QStringLiteral("Lernmittel-Ersatz 1.tbv"),
            QStringLiteral("SELECT s.* FROM Benutzer s WHERE EXISTS (SELECT 1 FROM Bestand b WHERE b.BenutzerID = s.ID "
                           "AND b.Status = 'A') ORDER BY s.Klasse, s.Name"),
            {},
            [&](TQVWPTReportRun &run, int) {
                kxwp::Document &doc = run.Document();
                ++replacements;
                const QList<QStringList> table = TableTexts(FieldFragment(doc, QStringLiteral("LMListeErsatzpflichtNI@kornalis")));
                for (const QStringList &row : table.mid(1))
                    dates << row.value(3);
                for (const QString &w : BrokenWords(doc.body()))
                    faults << QStringLiteral("getrennt: ") + w;
                KeepImage(kxwp::RenderPageImage(doc, 0, 150, false, {}), QStringLiteral("ersatz1.png"));
            });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(replacements >= 1);
        QVERIFY2(!dates.isEmpty() && dates.first().size() == 10, qPrintable(dates.join(u'|')));
    }
};

QTEST_MAIN(TestSampleLetters)
#include "tst_sampleletters.moc"
