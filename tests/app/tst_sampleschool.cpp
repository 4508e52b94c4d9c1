// The started program on the sample school "Musterschule": the start-up registers every
// source the reports and records read, the school opens through "Schule auswählen", and the
// loan slip of a class, printed to a PDF file from the preview, carries the school's barcodes
// (school code 12), its return date and one sheet per pupil.

#include "app/fmain.h"
#include "app/maintenancecommands.h"
#include "app/options/coredialogsimpl.h"
#include "base/barcode.h"
#include "documents/documentservicesimpl.h"
#include "documents/qvbrief.h"
#include "domain/data.h"
#include "domain/dmdataservice.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "catalog/catalogdialogs.h"
#include "pupils/pupilservicesimpl.h"
#include "lending/fAusleihe.h"
#include "lending/fLMKontoBuchung.h"
#include "lending/fLMPaketAuswahl.h"
#include "lending/fLMPakete.h"
#include "lending/fLMZuordnung.h"
#include "lending/fVorbestellungen.h"
#include "lending/fSchnellAusleihe.h"
#include "lending/fSchnellRueckgabe.h"
#include "lending/fUebersichtAusleihen.h"
#include "lending/lendingservicesimpl.h"
#include "pupils/qvschule.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reportspool.h"
#include "reports/fQVPreviewFR.h"
#include "reports/formularprint.h"
#include "reports/reportservicesimpl.h"
#include "reports/reportsources.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_barcode.h"
#include "ui/services/services.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace kxreport;

namespace {

// Gathers the text of every Text item on the page whose name equals objectName, ignoring case, in
// page order. The list is empty when nothing matches, so the callers' value(0) then yields an
// empty string rather than failing.
QStringList Texts(const PreparedPage &page, const QString &objectName)
{
    QStringList out;
    for (const PreparedItem &it : page.items) {
        if (it.kind == PreparedItem::Kind::Text && it.name.compare(objectName, Qt::CaseInsensitive) == 0)
            out << it.text;
    }
    return out;
}

// What one page of a loan slip shows.
struct SlipPage
{
    // Filled by ReadSlips from the memo objects of one page. The test compares stempel with the
    // school record's name, hinweis with the return-date sentence, zahlung with the payment line
    // and seite with the "Seite x von y" caption.
    QString stempel, name, klasse, seite, zahlung, hinweis, summe;
    // True when the page has any text item named LabelUnterschrift2; the tests read this as the
    // signature block being printed on that sheet.
    bool signature = false;
    // pupilCodes and copyCodes are read from the barcode objects by ScanBarcodes. copyNumbers are
    // the printed copy numbers, and the test expects them to line up one for one, in order, with
    // the decoded copyCodes.
    QStringList pupilCodes, copyCodes, copyNumbers;
};

// Makes exactly one SlipPage per prepared page, so the result's size is the page count. Single
// fields take the first matching item or an empty string. hinweis joins all of its items with
// spaces, because the test searches it for one whole sentence.
QList<SlipPage> ReadSlips(const PreparedReport &rep)
{
    QList<SlipPage> pages;
    for (const PreparedPage &p : rep.pages) {
        SlipPage s;
        s.stempel = Texts(p, QStringLiteral("MemoSchulstempel")).value(0);
        s.name = Texts(p, QStringLiteral("MemoName")).value(0);
        s.klasse = Texts(p, QStringLiteral("MemoKlasse")).value(0);
        s.seite = Texts(p, QStringLiteral("MemoSeite")).value(0);
        s.zahlung = Texts(p, QStringLiteral("MemoZahlung")).value(0);
        s.hinweis = Texts(p, QStringLiteral("MemoHinweis")).join(u' ');
        s.summe = Texts(p, QStringLiteral("MemoSumme")).value(0);
        s.signature = !Texts(p, QStringLiteral("LabelUnterschrift2")).isEmpty();
        s.pupilCodes = ScanBarcodes(p, QStringLiteral("BarcodeS"));
        s.copyCodes = ScanBarcodes(p, QStringLiteral("BarcodeLM"));
        s.copyNumbers = Texts(p, QStringLiteral("MemoLMNr"));
        pages << s;
    }
    return pages;
}

// Page 1 of a report as a PNG file in $KX_KEEP_REPORT_OUTPUT (to look at it), when that is set.
void KeepPng(const PreparedReport &rep, const QString &name)
{
    // Reads the folder on every call. When the variable is unset or empty, or the report has no
    // pages, nothing is written.
    const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
    // Renders only page 1, at a scale of 150/25.4 (about 5.91), into a file named by the caller
    // inside that folder.
    if (!keep.isEmpty() && rep.pageCount() > 0)
        RenderPageImage(rep.pages[0], 150.0 / 25.4).save(QDir(keep).filePath(name));
}

// Counts pages by searching the raw bytes for the key "/Type /Page" followed by a newline, a
// space, a slash or '>'. Returns -1 when the file can't be opened or lacks the "%PDF-" header.
int PdfPageCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF-"))
        return -1;
    // The four endings keep "/Type /Pages" of the page tree out of the count: there the key is
    // followed by 's', which matches none of them.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

} // namespace

// Each test slot starts the program anew from m_prog, with the home folder redirected to m_home by
// initTestCase. m_out receives the PDF that the preview saves.
class TestSampleSchool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Program folder passed to StartProgram by both tests.
    QTemporaryDir m_prog;
    // Output folder for "Leihschein 5a.pdf"; it is removed together with the test object.
    QTemporaryDir m_out;

    // The sources and hooks that the start-up must register, each with whether it is.
    static QStringList Unregistered()
    {
        // Each pair holds a label and whether that check passed. The service checks dynamic_cast
        // the registered object, so a registered object of another type also counts as missing.
        // The Create... entries build a window only to test its type; the returned owner is a
        // temporary and lets go of it at the end of the expression.
        const QList<QPair<const char *, bool>> checks = {
            {"pupil record of the reports", TQVReportSources::Pupil() != nullptr},
            {"school record of the reports", TQVReportSources::School() != nullptr},
            {"lending parameters of the reports", TQVReportSources::HasLendingValuesProvider()},
            {"loan slip routine", TQVReportRoutines::IsRegistered(QStringLiteral("PrintLeihschein"))},
            {"single lending slip routine", TQVReportRoutines::IsRegistered(QStringLiteral("PrintLeihscheinEinzelausleihe"))},
            {"package lending slip routine", TQVReportRoutines::IsRegistered(QStringLiteral("PrintLeihscheinPaketausleihe"))},
            {"report services", dynamic_cast<TQVReportServices *>(&TQVServices::Reports()) != nullptr},
            {"letter preview", dynamic_cast<TQVDocumentServices *>(&TQVServices::Documents()) != nullptr},
            {"catalogue windows", dynamic_cast<TQVCatalogDialogs *>(&TQVServices::Catalog()) != nullptr},
            {"letter data object", LetterData != nullptr},
            {"data service", dynamic_cast<TQVDataModuleService *>(&TQVServices::Data()) != nullptr},
            {"pupil form and search", dynamic_cast<TQVPupilDialogs *>(&TQVServices::Pupils()) != nullptr},
            {"lending and return desks", dynamic_cast<TQVLendingDialogs *>(&TQVServices::Lending()) != nullptr},
            {"package picker",
             dynamic_cast<TfrmLMPaketAuswahl *>(TQVServices::Lending().CreateLMPaketAuswahl(nullptr).get()) != nullptr},
            {"fee-account windows",
             dynamic_cast<TfrmLMKontoBuchung *>(TQVServices::Lending().CreateLMKontoBuchung(nullptr).get()) != nullptr},
            {"package window", dynamic_cast<TfrmLMPakete *>(TQVServices::Lending().CreateLMPakete(nullptr).get()) != nullptr},
            {"package assignment",
             dynamic_cast<TfrmLMZuordnung *>(TQVServices::Lending().CreateLMZuordnung(nullptr).get()) != nullptr},
            {"pre-orders",
             dynamic_cast<TfrmVorbestellungen *>(TQVServices::Lending().CreateVorbestellungen(nullptr).get()) != nullptr},
            {"quick lending",
             dynamic_cast<TfrmSchnellAusleihe *>(TQVServices::Lending().CreateSchnellAusleihe(nullptr).get()) != nullptr},
            {"quick return",
             dynamic_cast<TfrmSchnellRueckgabe *>(TQVServices::Lending().CreateSchnellRueckgabe(nullptr).get()) != nullptr},
            {"lending overview", dynamic_cast<TfrmUebersichtAusleihen *>(
                                     TQVServices::Lending().CreateUebersichtAusleihen(nullptr).get()) != nullptr},
            {"lending overview list routine", TQVReportRoutines::IsRegistered(QStringLiteral("PrintAusleihenUebersicht"))},
            {"settings print", OptionsStore && bool(OptionsStore->PrintPreview)},
            {"text-block store with its variables and list print",
             TextBlockStore && bool(TextBlockStore->Values) && bool(TextBlockStore->PrintList)},
            {"options dialog", dynamic_cast<TQVCoreDialogs *>(&TQVServices::CoreDialogs()) != nullptr},
            {"maintenance commands",
             dynamic_cast<TQVMaintenanceCommands *>(&TQVServices::Maintenance()) != nullptr},
            {"step Programmeinstellungen laden", dmData && bool(dmData->Hooks.LoadProgDataDB)},
            {"step Schuldaten laden", dmData && bool(dmData->Hooks.LoadSchuldaten)},
            {"step Ausleihdaten laden", dmData && bool(dmData->Hooks.LoadAusleihdaten)},
            {"step Musterformulare erstellen", dmData && bool(dmData->Hooks.InstallFormTemplates)},
            {"school choice", dmData && bool(dmData->Hooks.SelectDialog)},
            {"backup dialog", dmData && bool(dmData->Hooks.BackupDialog)},
            {"calculated title fields", dmData && bool(dmData->Hooks.TitelCalcFields)},
        };
        // Collects the labels of the failed checks only. A failing QCOMPARE against an empty list
        // then prints exactly which registrations are missing.
        QStringList missing;
        for (const auto &c : checks) {
            if (!c.second)
                missing << QString::fromLatin1(c.first);
        }
        return missing;
    }

private slots:
    void initTestCase()
    {
        // Stops the whole case when any of the three temporary folders could not be created.
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_out.isValid());
        // Points home at m_home before any program starts, so neither test reads or writes the
        // real user's settings.
        kxtest::redirectHome(m_home.path());
    }

    void loanSlipOfAClassInTheStartedProgram()
    {
        // ctx holds the started program; QVERIFY leaves the test at once when start-up failed.
        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        // Checked before and after the school opens: the registrations must come from start-up
        // itself, and opening the school must not remove any of them.
        QCOMPARE(Unregistered(), QStringList());

        // "Schule auswählen": the empty data folder gets the sample school, which the user picks
        // (one script at a time: a script closes every dialog it has no step for)
        {
            QStringList choice;
            // choice collects the texts of the dialogs the chooser met and is shown on failure.
            // The count check below requires that exactly one school was offered.
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
            QCOMPARE(ProgEnv->FAFileName, QStringLiteral("Musterschule"));
            QCOMPARE(choice.count(), 1);
        }
        QCOMPARE(Unregistered(), QStringList());

        // the reports read the open school's lending parameters
        const TQVReportLendingValues lending = TQVReportSources::LendingValues();
        // These are the sample school's lending values. The return date 2027-07-09 comes back
        // below as "09.07.2027" in every slip's note, and 12 comes back as the school digits in
        // every barcode.
        QCOMPARE(lending.KennungSchule, 12);
        QCOMPARE(lending.LMASchuljahr, QStringLiteral("2026/2027"));
        QCOMPARE(lending.LMARueckgabetermin, QDate(2027, 7, 9));
        QCOMPARE(lending.LMKontoInhaber, QStringLiteral("Musterschule Lernmittelausleihe"));
        QCOMPARE(lending.Abschreibungssatz, 25);
        // the forms folder holds the loan slip, which the print uses
        QVERIFY(QFileInfo(ProgEnv->TemplateDir() + QStringLiteral("Leihscheine/Leihschein.fr3")).isFile());

        // the print menu's "Leihschein" for class 5a, saved as a PDF file from the preview
        const QString pdf = m_out.filePath(QStringLiteral("Leihschein 5a.pdf"));
        QList<SlipPage> slips;
        {
            // The script answers the dialogs in the order they open. Step one picks class 5a in
            // the print-scope dialog, and step two handles the preview. A second dialog that is
            // not the preview is rejected, so the print ends instead of waiting.
            kxtest::DialogScript print;
            print
                .then([](QWidget *d) {
                    kxapptest::ChooseClassInPrintScope(d, QStringLiteral("5a"));
                })
                .then([&](QWidget *d) {
                    auto *preview = qobject_cast<TfrmPreviewFR *>(d);
                    if (!preview) {
                        qobject_cast<QDialog *>(d)->reject();
                        return;
                    }
                    // The pages are read before PdfClick, so slips hold what the preview showed
                    // even if saving fails.
                    slips = ReadSlips(preview->Pages()->readAll());
                    KeepPng(preview->Pages()->readAll(), QStringLiteral("leihschein6.png"));
                    // Replacing AskSaveFile and OpenFile lets PdfClick write straight to pdf, with
                    // no file dialog and without opening the result.
                    preview->AskSaveFile = [&](const QString &, const QString &, const QString &) {
                        return pdf;
                    };
                    preview->OpenFile = [](const QString &) {};
                    preview->PdfClick();
                });
            // Returns only after both scripted dialogs have closed, so the counts and slips below
            // are complete.
            PrintReportByName(QStringLiteral("Leihschein"), QStringLiteral("Ausleihe"), true);
            // Two steps prove that the class choice and the preview both opened. text(0) confirms
            // that the first dialog was the class choice.
            QCOMPARE(print.count(), 2);
            QVERIFY2(print.text(0).contains(QStringLiteral("Klasse auswählen")), qPrintable(print.text(0)));
        }

        // 14 pupils with their packages of six copies: one sheet each
        QCOMPARE(slips.size(), 14);
        // The saved PDF must have as many pages as the preview, one per slip.
        QCOMPARE(PdfPageCount(pdf), 14);
        // The school's code settings are used to decode the copy barcodes by the same rule the
        // lending desk applies.
        const BarcodeKennung school = LendingParams->Kennung();
        QSet<int> pupils;
        int copies = 0;
        for (const SlipPage &s : slips) {
            QVERIFY2(!s.name.isEmpty(), qPrintable(s.name));
            QCOMPARE(s.klasse, QStringLiteral("5a"));
            QCOMPARE(s.seite, QStringLiteral("Seite 1 von 1"));
            QVERIFY2(s.signature && !s.summe.isEmpty(), qPrintable(s.name));
            QVERIFY2(s.hinweis.contains(QStringLiteral("spätestens am 09.07.2027 zurückzugeben")),
                     qPrintable(s.hinweis));
            QVERIFY2(!s.zahlung.contains(QStringLiteral("Z: 0%")), qPrintable(s.zahlung));
            // the pupil's code: kind 3, school 12, the pupil ID
            QCOMPARE(s.pupilCodes.size(), 1);
            // After the leading '*', "3" is the code kind and "12" the school, so "*312..." marks
            // a pupil card of this school. The code is then trimmed and decoded to a pupil number.
            QVERIFY2(s.pupilCodes.at(0).startsWith(QStringLiteral("*312")), qPrintable(s.pupilCodes.at(0)));
            // Collected in a set: the comparison with 1 to 14 below fails on a duplicate or a
            // missing pupil.
            pupils.insert(SchuelerBarcodeStrToNr(TrimBarcodeStr(s.pupilCodes.at(0))));
            // each copy's code: kind 4, school 12, read back by the desk's rule of this school
            QCOMPARE(s.copyCodes.size(), 6);
            QStringList decoded;
            for (const QString &code : s.copyCodes) {
                // "*412" marks a copy code (kind 4) of school 12.
                QVERIFY2(code.startsWith(QStringLiteral("*412")), qPrintable(code));
                decoded << QString::number(LMBarcodeStrToNr(TrimBarcodeStr(code), school));
            }
            // The decoded numbers must equal the printed numbers in the same order, so the barcode
            // and the number beside it agree.
            QCOMPARE(decoded, s.copyNumbers);
            copies += int(decoded.size());
        }
        // 14 pupils times 6 copies each gives 84.
        QCOMPARE(copies, 84);
        QCOMPARE(pupils, QSet<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        // Finn Frank pays nothing
        const auto frank = std::find_if(slips.begin(), slips.end(),
                                        [](const SlipPage &s) { return s.name == u"Frank, Finn"; });
        // The slip must exist; otherwise dereferencing frank below would be invalid.
        QVERIFY(frank != slips.end());
        QVERIFY2(frank->zahlung.startsWith(QStringLiteral("Vom Ausleihentgelt befreit")),
                 qPrintable(frank->zahlung));
        // the school's own stamp from its school record
        QVERIFY(!SchoolData->schulname1.isEmpty());
        // The stamp has several lines separated by '\r'; only its first line must equal
        // schulname1.
        QCOMPARE(slips.first().stempel.section(u'\r', 0, 0), SchoolData->schulname1);

        // twelve copies still make one sheet with the sums and the signature
        kx::db::FbConnection &db = dmData->DataBase();
        // Picks up to six available copies (Status 'V'), the lowest ID of each title, from titles
        // that pupil 1 does not already hold. Each added copy is therefore a different title from
        // pupil 1's six.
        kx::db::FbQuery free(
            db, QStringLiteral("SELECT FIRST 6 MIN(b.ID) AS ID FROM Bestand b WHERE b.Status = 'V'"
                               " AND b.TitelID NOT IN (SELECT TitelID FROM Bestand WHERE"
                               " BenutzerID = 1) GROUP BY b.TitelID ORDER BY 1"));
        free.open();
        QList<int> more;
        for (; !free.eof(); free.next())
            more << free.field(0).asInt();
        free.close();
        // Exactly six are needed, so pupil 1 reaches 6 + 6 = 12 copies.
        QCOMPARE(more.size(), 6);
        // Lends each copy to pupil 1 directly in the table, with the sample year's lending date
        // and the return date 2027-07-09.
        for (int id : more)
            db.execute(QStringLiteral("UPDATE Bestand SET Status = 'L', BenutzerID = 1, Ausleihdatum = DATE "
                                      "'2026-08-17', GRDatum = DATE '2027-07-09' WHERE ID = :id"),
                       {{QStringLiteral("id"), id}});
        QList<SlipPage> twelve;
        {
            // Only the preview is expected. It is read and then rejected, so nothing is saved for
            // this print.
            kxtest::DialogScript single;
            single.then([&](QWidget *d) {
                auto *preview = qobject_cast<TfrmPreviewFR *>(d);
                if (!preview) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                twelve = ReadSlips(preview->Pages()->readAll());
                KeepPng(preview->Pages()->readAll(), QStringLiteral("leihschein12.png"));
                preview->reject();
            });
            // Prints pupil 1's slip through the report services directly, so no class-choice
            // dialog opens.
            TQVServices::Reports().PrintLeihschein(1, QString());
            QCOMPARE(single.count(), 1);
        }
        QCOMPARE(twelve.size(), 1);
        // Twelve copies must still fit on one page, with the sum and the signature on it.
        QCOMPARE(twelve.at(0).copyNumbers.size(), 12);
        QCOMPARE(twelve.at(0).copyCodes.size(), 12);
        QCOMPARE(twelve.at(0).seite, QStringLiteral("Seite 1 von 1"));
        QVERIFY(twelve.at(0).signature && !twelve.at(0).summe.isEmpty());

        // The open school's connection reuses its statements within a unit of work: the
        // recompute of all balances prepares its reads once, not once per pupil, and leaves no
        // statement prepared afterwards.
        const int pupilsOfSchool =
            db.selectValue(
                  QStringLiteral("SELECT COUNT(*) FROM Benutzer WHERE Klasse IS DISTINCT FROM '<AB>'"))
                .toInt();
        QVERIFY(pupilsOfSchool > 10);
        // Baseline of the prepare counter. With more than 10 pupils, an increase below 10 shows
        // that the reads were not prepared again for each pupil.
        const qint64 prepared = db.statementCacheStats().prepares;
        const TQVKontostandResult recomputed = dmData->KontostaendeNeuBerechnen(LendingParams->KontoCheck);
        QCOMPARE(recomputed.outcome, TQVKontostandResult::Done);
        QCOMPARE(recomputed.pupils, pupilsOfSchool);
        QVERIFY2(db.statementCacheStats().prepares - prepared < 10,
                 qPrintable(QString::number(db.statementCacheStats().prepares - prepared)));
        // A cache size of 0 after the recompute means no prepared statement was left behind.
        QCOMPARE(db.statementCacheStats().size, 0);
    }

    // Starts the program again, opens the school, and books the lowest available copy to pupil 2
    // by typing barcodes into the lending desk, then checks the stock row and the booking row.
    void lendingDeskOfTheStartedProgramReadsTheSchoolsCodes()
    {
        const auto ctx = kxapptest::StartProgram(m_prog.path());
        QVERIFY(ctx);
        {
            QStringList choice;
            QVERIFY2(kxapptest::ChooseOnlySchool(*ctx, &choice), qPrintable(choice.join(u'\n')));
        }
        // the school's own code (12) on the pupil card and the copy label, booked at once by
        // the scanner setting of the school
        QCOMPARE(LendingParams->KennungSchule, 12);
        QVERIFY(LendingParams->BarcodescannerVerwenden);
        kx::db::FbConnection &db = dmData->DataBase();
        // Lowest ID of an available copy; the QVERIFY below requires that one exists.
        const int copy =
            db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Bestand WHERE Status = 'V'")).toInt();
        QVERIFY(copy > 0);
        kxtest::DialogScript desk;
        desk.then([&](QWidget *d) {
            // Any other dialog, for example a message, is rejected; since the test expects exactly
            // one dialog, its text then appears in the failure output.
            if (!qobject_cast<TfrmAusleihe *>(d)) {
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            auto *pupil = d->findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"));
            auto *number = d->findChild<QLineEdit *>(QStringLiteral("edBuchNr"));
            auto *close = d->findChild<QPushButton *>(QStringLiteral("btClose"));
            // typed from the desk's own loop: a message it shows reaches the script
            QTimer::singleShot(0, d, [=] {
                // Both codes are built by the school's own parameters, so the desk must decode
                // codes carrying school 12. Return books each one at once, as set by
                // BarcodescannerVerwenden.
                QTest::keyClicks(pupil, LendingParams->SchuelerIDToBarcodeStr(2));
                QTest::keyClick(pupil, Qt::Key_Return);
                QTest::keyClicks(number, LendingParams->LMIDToBarcodeStr(copy));
                QTest::keyClick(number, Qt::Key_Return);
                // Clicking close ends the desk, which lets trigger() below return.
                close->click();
            });
        });
        // The menu action opens the desk and returns only after it closes.
        ctx->MainWindow()->findChild<QAction *>(QStringLiteral("acAusleihe"))->trigger();
        QVERIFY2(desk.count() == 1, qPrintable(desk.texts().join(u'\n')));
        // Bound as :id in all three checks below.
        const QVariantMap id{{QStringLiteral("id"), copy}};
        QCOMPARE(db.selectValue(QStringLiteral("SELECT Status FROM Bestand WHERE ID = :id"), id).toString(),
                 QStringLiteral("L"));
        QCOMPARE(db.selectValue(QStringLiteral("SELECT BenutzerID FROM Bestand WHERE ID = :id"), id).toInt(),
                 2);
        // Exactly one lending row ('A') for this copy and pupil 2, dated today.
        QCOMPARE(db.selectValue(
                       QStringLiteral("SELECT COUNT(*) FROM Ausleihe WHERE ExemplarID = :id AND Vorgang = 'A'"
                                      " AND BenutzerID = 2 AND Datum = CURRENT_DATE"),
                       id)
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestSampleSchool)
#include "tst_sampleschool.moc"
