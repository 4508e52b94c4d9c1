// The lending, account and pupil-form reports in the started program on the sample school
// "Musterschule": the forms folder of the new school holds every template of these families and
// each loads; every report routine runs through the print menu's dispatcher on the school's data
// (dialogs answered as a user would) into a prepared report that exports to PDF and xlsx.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/qvprog.h"
#include "reports/engine/reportprepared.h"
#include "reports/engine/reportrender.h"
#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxlsx.h"
#include "reports/fKlassenSelect.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportrunner.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

using namespace kxreport;

namespace {

// What the preview received and what came of it.
struct Outcome
{
    int calls = 0;
    int rows = 0;
    int pages = 0;
    QString error;
    QString templateUsed;
    QStringList texts;
};

QStringList AllTexts(const PreparedReport &rep)
{
    QStringList out;
    for (const PreparedPage &p : rep.pages) {
        for (const PreparedItem &it : p.items) {
            if (it.kind == PreparedItem::Kind::Text)
                out << it.text;
        }
    }
    return out;
}

} // namespace

class TestLendingReports : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    QTemporaryDir m_out;
    std::unique_ptr<TQVAppContext> m_ctx;
    Outcome m_last;

    // Runs a routine of the dispatcher; each dialog is answered: the print scope is cancelled
    // (all pupils), every other dialog confirmed with its start values; a message box is kept.
    Outcome Run(const QString &routine, const TQVReportCall &call, QStringList *messages)
    {
        m_last = Outcome();
        kxtest::DialogScript script;
        for (int i = 0; i < 4; ++i) {
            script.then([messages](QWidget *d) {
                if (auto *box = qobject_cast<QMessageBox *>(d)) {
                    messages->append(box->text());
                    box->accept();
                    return;
                }
                if (qobject_cast<TfrmKlassenSelect *>(d)) {
                    qobject_cast<QDialog *>(d)->reject();
                    return;
                }
                messages->append(d->windowTitle() + QStringLiteral(" (bestätigt)"));
                if (auto *dlg = qobject_cast<QDialog *>(d))
                    dlg->accept();
            });
        }
        TQVReportCall c = call;
        c.routine = routine;
        TQVReportRoutines::Run(c);
        return m_last;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid() && m_out.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = std::make_unique<TQVAppContext>(QStringList{QStringLiteral("kornalis")},
                                                m_prog.filePath(QStringLiteral("kornalis")));
        m_ctx->AdminCheck = [] { return false; };
        QCOMPARE(m_ctx->Start(), TQVStartOutcome::Running);
        kxtest::DialogScript choice;
        choice.then([](QWidget *d) {
            auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvLokal"));
            QVERIFY(tree && tree->topLevelItemCount() == 1);
            tree->topLevelItem(0)->setSelected(true);
            d->findChild<QPushButton *>(QStringLiteral("btnOKLokal"))->click();
        });
        m_ctx->MainWindow()->findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"))->click();
        QVERIFY(ProgEnv->DBOpen);

        // the preview of every routine: the runner lays the rows out and exports them
        TQVReportRoutines::SetPreviewHook([this](const QString &, const QString &file, TQVReportSource *rows,
                                                 const QString &res) {
            ++m_last.calls;
            m_last.rows = rows ? rows->rowCount() : 0;
            TQVReportRun run(rows);
            QString error;
            if (run.Load(file, res, &error) != TQVReportRun::LoadResult::Loaded) {
                m_last.error = QStringLiteral("Laden: ") + error;
                return;
            }
            m_last.templateUsed = run.TemplateSource() == TQVTemplateChoice::Source::File ? file : res;
            if (!run.Bind(&error)) {
                m_last.error = QStringLiteral("Binden: ") + error;
                return;
            }
            std::unique_ptr<PreparedReport> rep = run.Prepare(&error);
            if (!rep) {
                m_last.error = QStringLiteral("Aufbereiten: ") + error;
                return;
            }
            m_last.pages = rep->pageCount();
            m_last.texts = AllTexts(*rep);
            const QString base = m_out.filePath(QString::number(m_last.calls) + QStringLiteral("-out"));
            if (!ExportPdf(*rep, base + QStringLiteral(".pdf"), rep->title, QStringLiteral("Kornalis"), &error))
                m_last.error = QStringLiteral("PDF: ") + error;
            else if (!ExportXlsx(*rep, base + QStringLiteral(".xlsx"), &error))
                m_last.error = QStringLiteral("xlsx: ") + error;
            else if (QFileInfo(base + QStringLiteral(".pdf")).size() == 0 || QFileInfo(base + QStringLiteral(".xlsx")).size() == 0)
                m_last.error = QStringLiteral("leere Ausgabe");
            const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
            if (!keep.isEmpty() && rep->pageCount() > 0)
                RenderPageImage(rep->pages[0], 150.0 / 25.4)
                    .save(QDir(keep).filePath(QFileInfo(m_last.templateUsed).completeBaseName() + QStringLiteral(".png")));
        });
    }

    void cleanupTestCase()
    {
        TQVReportRoutines::SetPreviewHook({});
        m_ctx.reset();
    }

    // A new school's forms folder holds every template of these families, and each loads.
    void formsFolderHoldsEveryTemplate_data()
    {
        QTest::addColumn<QString>("file");
        const char *files[] = {
            "Leihscheine/Leihschein.fr3", "Leihscheine/Leihschein mit Barcode.fr3",
            "Leihscheine/Leihschein Einzelausleihe.fr3", "Leihscheine/Leihschein Paketausleihe.fr3",
            "Leihscheine/Leihscheinvordruck nach LMPaket.fr3", "Lernmittellisten/Lernmittelliste.fr3",
            "Lernmittellisten/Lernmittelliste Einzelausleihe.fr3", "Lernmittellisten/Lernmittelliste Paketausleihe.fr3",
            "Lernmittellisten/Lernmittelliste Schueler Einzelausleihe.fr3",
            "Lernmittellisten/Lernmittelliste Schueler Paketausleihe.fr3",
            "Lernmittelrechnungen/Gebührenbescheid Paketausleihe.fr3",
            "Lernmittelrechnungen/Lernmittelrechnung nach Vorbestellungen.fr3",
            "Lernmittelrechnungen/Lernmittelrechnung Paketausleihe.fr3",
            "Lernmittelbestellung/Lernmittelbestellschein A.fr3", "Lernmittelbestellung/Lernmittelbestellschein B.fr3",
            "Lernmittelbestellung/Lernmittelbestellschein NI.fr3", "Schueler/Adressenliste.fr3", "Schueler/Checkliste.fr3",
            "Schueler/Klassenbogen Schüler mit Barcode für Ausleihe.fr3", "Schueler/Namensliste Schüler.fr3",
            "Schueler/Organisationsliste.fr3", "Schueler/Organisationsliste quer.fr3",
            "Schueler/Schülerliste mit Schülerfotos.fr3", "Schueler/Telefonliste.fr3",
            "Schueler/Überweisungsformular Lernmittelentgelt.fr3",
            "Schueler/Überweisungsformular SEPA Lernmittelentgelt.fr3",
        };
        for (const char *f : files)
            QTest::newRow(f) << QString::fromUtf8(f);
    }
    void formsFolderHoldsEveryTemplate()
    {
        QFETCH(QString, file);
        const QString path = ProgEnv->TemplateDir() + file;
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QString error;
        QVERIFY2(LoadReportTemplate(path, &error), qPrintable(error));
    }

    // Every routine on the sample school: rows, pages, PDF and xlsx, no error.
    void everyReportRuns_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expect"); // a text the report must show
        const auto row = [](const char *tag, const char *routine, int number, const char *text, const char *expect) {
            QTest::newRow(tag) << QString::fromUtf8(routine) << number << QString::fromUtf8(text) << QString::fromUtf8(expect);
        };
        row("Leihschein mit Barcode", "PrintLeihscheinBarcode", -1, "", "Leihschein für Lernmittel");
        row("Leihschein Einzelausleihe", "PrintLeihscheinEinzelausleihe", -1, "", "Leihschein – Einzelausleihe");
        row("Leihschein Paketausleihe", "PrintLeihscheinPaketausleihe", -1, "", "Leihschein – Paketausleihe");
        row("Leihscheinvordruck", "PrintLeihscheinvordruckLMPaket", -1, "", "Leihschein");
        row("Lernmittelliste Schüler", "PrintLernmittellisteSchueler", -1, "", "Lernmittelliste");
        row("Ausleihen Schüler", "PrintAusleihenSchueler", 0, "", "Ausgeliehene Lernmittel");
        row("Ausleihen Schüler KF", "PrintAusleihenSchuelerKF", 0, "", "Klasse 5a");
        row("Ausleihen Titel", "PrintAusleihenTitel", -1, "", "Exemplare ausgeliehen");
        row("Ausleihprotokoll", "PrintAusleihprotokoll", 0, "", "Buchungen vom");
        row("Ausleihprotokoll Schüler", "PrintAusleihprotokollSchueler", -1, "", "Ausleihprotokoll");
        row("Schüleretiketten", "PrintSchuelerEtikettenAusleihe", 0, "", "Klasse 5a");
        row("Teilnehmerliste", "PrintTeilnehmerliste", 0, "", "Teilnehmer");
        row("Kontoübersicht", "PrintKontouebersicht", 0, "", "Saldo des Zeitraums");
        row("Kontoauszug", "PrintKontoauszug", 0, "", "Anfangsbestand");
        row("Kontoauszug Schüler", "PrintKontoauszugSchueler", -1, "", "Zahlungsübersicht");
        row("Vorbestellungen Übersicht", "PrintVorbestellungenUebersicht", 0, "", "Passerelle 1");
        row("Vorbestellungen Liste", "PrintVorbestellungenListe", 0, "", "Passerelle 1");
        row("Vorbestellungen Klassenliste", "PrintVorbestellungenKlassenliste", 0, "", "Klasse 5b");
        row("Rechnung Vorbestellungen", "PrintLMRechnungVorbestellungen", -2, "", "Rechnungsbetrag:");
        row("Rechnung Paketausleihe", "PrintLMRechnungPaketausleihe", -2, "", "Lernmittelrechnung für das Schuljahr 2026/2027");
        row("Gebührenbescheid", "PrintGebuehrenbescheidPaketausleihe", -2, "", "Gebührenbescheid Lernmittelausleihe 2026/2027");
        row("Adressenliste", "PrintFormularVorlage", 0, "Adressenliste.fr3", "Adressenliste");
        row("Checkliste", "PrintFormularVorlage", 0, "Checkliste.fr3", "Checkliste");
        row("Klassenbogen", "PrintFormularVorlage", 0, "Klassenbogen Schüler mit Barcode für Ausleihe.fr3", "Klassenbogen");
        row("Namensliste", "PrintFormularVorlage", 0, "Namensliste Schüler.fr3", "Namensliste");
        row("Organisationsliste", "PrintFormularVorlage", 0, "Organisationsliste.fr3", "Organisationsliste");
        row("Organisationsliste quer", "PrintFormularVorlage", 0, "Organisationsliste quer.fr3", "Organisationsliste");
        row("Schülerfotos", "PrintFormularVorlage", 0, "Schülerliste mit Schülerfotos.fr3", "Schülerliste mit Fotos");
        row("Telefonliste", "PrintFormularVorlage", 0, "Telefonliste.fr3", "Telefonliste");
        row("Überweisung", "PrintFormularVorlage", 0, "Überweisungsformular Lernmittelentgelt.fr3", "Überweisungsauftrag");
        row("Überweisung SEPA", "PrintFormularVorlage", 0, "Überweisungsformular SEPA Lernmittelentgelt.fr3", "SEPA-Überweisung");
        row("Leihschein Vorlage", "PrintFormularVorlage", 0, "Leihschein Paketausleihe.fr3", "Leihschein – Paketausleihe");
    }
    void everyReportRuns()
    {
        QFETCH(QString, routine);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, expect);
        TQVReportCall call;
        call.number = number;
        call.text = text;
        QStringList messages;
        const Outcome o = Run(routine, call, &messages);
        QVERIFY2(o.calls == 1, qPrintable(messages.join(u'\n')));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY2(o.rows > 0 && o.pages > 0, qPrintable(o.templateUsed));
        QVERIFY2(o.texts.join(u'\n').contains(expect), qPrintable(o.texts.mid(0, 30).join(u'|')));
    }
};

QTEST_MAIN(TestLendingReports)
#include "tst_lendingreports.moc"
