// The letter and loan-contract templates the program carries: each is read without error, uses
// only field names that the merge answers (a misspelt name would print nothing), carries the
// fields its purpose needs, and fits its pages.

#include "domain/progdatadb.h"
#include "documents/formpagepainter.h"
#include "documents/qvbrief.h"
#include "documents/qvwpt.h"
#include "documents/wp/wpfields.h"
#include "documents/wp/wpformat.h"
#include "documents/wp/wplayout.h"
#include "documents/wp/wpprint.h"
#include "pupils/qvschueler.h"
#include "pupils/qvschule.h"
#include "resources/resources.h"
#include "support_documents.h"

#include <QtCore/QFileInfo>
#include <QtTest/QTest>

using namespace kxwp;

namespace {

// The names of the two exact-name categories.
const QStringList kLernmittel = {QStringLiteral("LernmittelNr"),
                                 QStringLiteral("TID"),
                                 QStringLiteral("Titel"),
                                 QStringLiteral("Reihe"),
                                 QStringLiteral("SerienNr"),
                                 QStringLiteral("Kaufpreis"),
                                 QStringLiteral("Leihpreis"),
                                 QStringLiteral("Ausleihdatum"),
                                 QStringLiteral("Rueckgabe"),
                                 QStringLiteral("BemerkungTitel"),
                                 QStringLiteral("BemerkungExemplar"),
                                 QStringLiteral("Bemerkung")};
// Names answered for the "kornalis" category. A field counts as known only when its part before
// '@' matches one of these exactly, since QStringList::contains compares case-sensitively by
// default.
const QStringList kKornalis = {QStringLiteral("LMKontoInhaber"),
                               QStringLiteral("LMKontoNr"),
                               QStringLiteral("LMKontoBLZ"),
                               QStringLiteral("LMKontoBank"),
                               QStringLiteral("LMKontoIBAN"),
                               QStringLiteral("LMKontoBIC"),
                               QStringLiteral("LMAAnmeldetermin"),
                               QStringLiteral("LMAZahlungstermin"),
                               QStringLiteral("LMARueckgabetermin"),
                               QStringLiteral("LMABeginn"),
                               QStringLiteral("LMAEnde"),
                               QStringLiteral("LMAHaushaltsjahr"),
                               QStringLiteral("LMASchuljahr"),
                               QStringLiteral("LMABuecherlisteMahnung"),
                               QStringLiteral("LMABuecherlisteErsatzpflicht"),
                               QStringLiteral("LMAErsatzBuecherliste"),
                               QStringLiteral("LMAErsatzBetrag"),
                               QStringLiteral("LMAErsatzZahlungstermin"),
                               QStringLiteral("LMABetragEntgelt"),
                               QStringLiteral("LMABetragEntgelt100"),
                               QStringLiteral("LMABetragEntgelt80"),
                               QStringLiteral("LMABetragEntgelt50"),
                               QStringLiteral("LMARestbetrag"),
                               QStringLiteral("LMPaket"),
                               QStringLiteral("LMPaketZahlbetrag"),
                               QStringLiteral("LMPaketEntgelt"),
                               QStringLiteral("LernmittellisteSE"),
                               QStringLiteral("LernmittellisteSP"),
                               QStringLiteral("LernmittellisteSK"),
                               QStringLiteral("LernmittellisteLMP"),
                               QStringLiteral("LMListeMahnung"),
                               QStringLiteral("LMListeErsatzpflicht"),
                               QStringLiteral("LMListeErsatzpflichtNI")};

// The resource of a template row.
QByteArray TemplateBytes(const QString &resource)
{
    // Builds the Qt resource path from the row name, so "TBV_Leihvertrag" reads
    // ":/templates/TBV_Leihvertrag.tbv". The callers treat an empty result as a missing template.
    return ReadResource(QStringLiteral(":/templates/") + resource + QStringLiteral(".tbv"));
}

// Lists the resource names of archive templates whose file ends in ".tbv". Other entries are
// skipped, so the count checked in templates_data covers only these.
QStringList TemplateResources()
{
    QStringList out;
    for (const TQVSingleTemplate &t : FormArchiveTemplates()) {
        // endsWith compares case-sensitively here, so a file ending in ".TBV" would not be listed.
        if (t.file.endsWith(QStringLiteral(".tbv")))
            out << t.resource;
    }
    return out;
}

} // namespace

// templates_data makes one row per carried template, holding the fields that template must
// contain; templates runs every check on each row.
class TestLetterTemplates : public QObject
{
    Q_OBJECT

private slots:
    void templates_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QStringList>("needed");
        const QStringList all = TemplateResources();
        // Pinning the count to 14 makes any added or removed template fail here until the needs
        // table below is brought in line.
        QCOMPARE(all.size(), 14);
        // Fields are written name@category, the same form in which FindFields reports them. A
        // template missing from this map gets an empty list from value(), so only the general
        // checks apply to it.
        const QMap<QString, QStringList> needs = {
            {QStringLiteral("TBV_Leihvertrag"),
             {"LernmittelNr@lernmittel", "SerienNr@lernmittel", "EB@schueler"}},
            {QStringLiteral("TBV_LeihvertragVL"), {"Rueckgabe@lernmittel", "Titel@lernmittel"}},
            {QStringLiteral("TBV_Rueckgabebeleg"), {"LernmittelNr@lernmittel", "Klasse@schueler"}},
            {QStringLiteral("Lernmittel-Rückgabe Mahnung"),
             {"LMListeMahnung@kornalis", "PostanschriftEB@schueler"}},
            {QStringLiteral("Lernmittel-Ersatz"),
             {"LMListeErsatzpflicht@kornalis", "LMAErsatzBetrag@kornalis", "LMAErsatzZahlungstermin@kornalis",
              "LMKontoIBAN@kornalis"}},
            {QStringLiteral("Lernmittel-Ersatz 1"),
             {"LMListeErsatzpflichtNI@kornalis", "LMAErsatzBetrag@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Anmeldung"),
             {"LernmittellisteSE@kornalis", "LMAAnmeldetermin@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Gebührenbescheid"),
             {"LernmittellisteSE@kornalis", "LMPaketEntgelt@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Info-Blatt"), {"LernmittellisteSK@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Lernmittelrechnung"), {"LMARestbetrag@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Mahnung"), {"LMARestbetrag@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Nachforderung"), {"LMARestbetrag@kornalis"}},
            {QStringLiteral("Lernmittelausleihe Zahlungserinnerung"), {"LMAZahlungstermin@kornalis"}},
            {QStringLiteral("Allgemeiner Elternbrief"), {"AnredeEB@schueler", "Datum@brief"}},
        };
        // The resource name doubles as the row name, so a failing row names its template.
        for (const QString &r : all)
            QTest::newRow(qPrintable(r)) << r << needs.value(r);
        // every single loan-contract template is carried too
        for (const TQVSingleTemplate &t : SingleFormTemplates()) {
            // Single-form templates get no row of their own; only their presence, as non-empty
            // bytes, is checked, and a failure names the resource.
            if (t.file.endsWith(QStringLiteral(".tbv")))
                QVERIFY2(!TemplateBytes(t.resource).isEmpty(), qPrintable(t.resource));
        }
    }

    void templates()
    {
        QFETCH(QString, resource);
        QFETCH(QStringList, needed);
        const QByteArray bytes = TemplateBytes(resource);
        // An empty byte array means the resource path did not resolve, so the template name is
        // printed.
        QVERIFY2(!bytes.isEmpty(), qPrintable(resource));
        Document doc;
        QString error;
        // The file name passed is the resource plus ".tbv", and the error text the loader fills is
        // shown on failure.
        QVERIFY2(LoadDocument(doc, bytes, resource + QStringLiteral(".tbv"), FileFormat::Native, &error),
                 qPrintable(error));
        // the template is written exactly as our writer writes it back (nothing is lost)
        Document again;
        QVERIFY(LoadDocument(again, SaveNative(doc), QString(), FileFormat::Native, &error));
        // Compares the second save with the first, not with the original bytes. This checks that
        // one load-and-save pass already reaches a stable form.
        QCOMPARE(SaveNative(again), SaveNative(doc));

        TQVSchueler pupil;
        pupil.SetMusterdaten();
        TQVSchule school;
        TQVBrief letter;
        // Passed as the fallback to each GetFieldText call. A field counts as known only when the
        // returned text differs from it, so a real value, even an empty one, cannot be mistaken
        // for the fallback.
        const QString old = QStringLiteral("\u0001");
        // Collects every field name from all of the document's text parts, so a needed field may
        // sit in any of them.
        QStringList names;
        for (QTextDocument *t : doc.textDocuments()) {
            for (const FieldRange &f : FindFields(t)) {
                names << f.name;
                // section splits at '@': "LMARestbetrag@kornalis" gives the name "LMARestbetrag"
                // and the category "kornalis". A name without '@' gets an empty category, matches
                // no branch and fails.
                const QString name = f.name.section(u'@', 0, 0);
                const QString category = f.name.section(u'@', 1, 1);
                // Stays false for any category not listed below, so an unknown category fails like
                // an unknown name.
                bool known = false;
                if (category == u"schueler")
                    known = pupil.GetFieldText(name, old, QStringLiteral("\n")) != old;
                else if (category == u"schule")
                    known = school.GetFieldText(name, old, QStringLiteral("\n")) != old;
                else if (category == u"brief")
                    known = letter.GetFieldText(name, old) != old;
                else if (category == u"lernmittel")
                    known = kLernmittel.contains(name);
                else if (category == u"kornalis")
                    known = kKornalis.contains(name);
                // The message pairs the template with the whole field, e.g. "TBV_Leihvertrag:
                // Foo@schueler".
                QVERIFY2(known, qPrintable(resource + QStringLiteral(": ") + f.name));
            }
        }
        // Runs after all fields are gathered. Each listed field must occur at least once, and a
        // miss reads "<resource> lacks <field>".
        for (const QString &n : needed)
            QVERIFY2(names.contains(n), qPrintable(resource + QStringLiteral(" lacks ") + n));
        // the automatic objects are answered
        TQVTextObjectContext now;
        // The context carries the current time. WPTTextObjectText must return a value for every
        // text object under it; an empty optional fails with the object's name.
        now.now = QDateTime::currentDateTime();
        for (QTextDocument *t : doc.textDocuments()) {
            for (const TextObjectInfo &o : TextObjects(t))
                QVERIFY2(WPTTextObjectText(o, now).has_value(), qPrintable(o.name));
        }
        // one page before merging (tables and address blocks add their lines)
        PageLayout layout(doc);
        // The page count is taken on the unmerged template, straight from its layout.
        QCOMPARE(layout.pageCount(), 1);
        TQVFormPagePainter painter;
        // Renders page index 0 through the form painter's hook and keeps the image under the name
        // "<resource>.png".
        kxdoctest::KeepImage(RenderPageImage(doc, 0, 100, true, painter.Hook()),
                             resource + QStringLiteral(".png"));
        // Each template must also define the variable FLZMK with a non-empty value.
        QVERIFY(!doc.variable(QStringLiteral("FLZMK")).isEmpty());
    }
};

// QTEST_MAIN supplies main and runs the private slots. The moc include is needed because Q_OBJECT
// is declared in this .cpp file.
QTEST_MAIN(TestLetterTemplates)
#include "tst_lettertemplates.moc"
