// The first page of every document the program carries, as a person meets it in the started
// program with the sample school: the letters and loan contracts of the forms folder as the
// form editor shows them, the sample letterheads filled with the school's data as they head a
// letter, the information texts as their viewer shows them. Each page has ink on it and
// nothing on it is too wide or runs off its page; the pictures stay in the build folder's
// artifacts/pages for a person to look at.

#include "documents/fQVRTFMessageWPT.h"
#include "documents/fWPTextBriefkopf.h"
#include "documents/formpagepainter.h"
#include "documents/mergefields.h"
#include "documents/qvwpt.h"
#include "domain/qvprog.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wplayout.h"
#include "wp/wpprint.h"
#include "support/testsupport.h"
#include "support_app.h"
#include "support_documents.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace kxdoctest;

class TestShippedDocuments : public QObject
{
    Q_OBJECT

    kxapptest::ProgramWithOnlySchool m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.start());
    }

    void cleanupTestCase() { m_app.end(); }

    void firstPages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        const QString forms = ProgEnv->TemplateDir();
        // the opening of the school wrote the 11 letters and the 3 loan-contract templates
        for (const auto &[folder, count] : {std::pair(QStringLiteral("Briefe und Drucksachen"), 11),
                                            std::pair(QStringLiteral("Leihverträge"), 3)}) {
            const QStringList files = QDir(forms + folder).entryList({QStringLiteral("*.tbv")}, QDir::Files, QDir::Name);
            QCOMPARE(files.size(), count);
            for (const QString &f : files)
                QTest::newRow(qPrintable(f)) << QStringLiteral("template") << folder + u'/' + f;
        }
        for (const QString &n : SampleLetterheadNames())
            QTest::newRow(qPrintable(n)) << QStringLiteral("letterhead") << n;
        const QStringList infos = QDir(QStringLiteral(":/texts/info")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(infos.size(), 11);
        for (const QString &f : infos)
            QTest::newRow(qPrintable(f)) << QStringLiteral("info") << QFileInfo(f).completeBaseName();
    }

    void firstPages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        kxwp::Document own;
        TfrmQVRTFMessageWPT viewer;
        kxwp::Document *doc = &own;
        kxwp::PageHook hook;
        TQVFormPagePainter painter;
        bool screen = true;
        QString error;
        if (kind == u"template") {
            // as the form editor shows it, with its page marks
            QVERIFY2(kxwp::LoadDocumentFile(own, ProgEnv->TemplateDir() + name, kxwp::FileFormat::Auto, &error),
                     qPrintable(error));
            WPTInstallTextObjects(own, ProgEnv->TemplateDir() + name);
            hook = painter.Hook();
        } else if (kind == u"letterhead") {
            // filled with the school's data, as it heads a letter on paper
            QVERIFY2(kxwp::LoadDocument(own, SampleLetterhead(name), name + QStringLiteral(".tbv"),
                                        kxwp::FileFormat::Native, &error),
                     qPrintable(error));
            WPTInstallTextObjects(own);
            TQVMergeFields fields;
            kxwp::MergeFields(own, fields.Handler());
            QStringList empty;
            for (const kxwp::FieldRange &f : kxwp::FindFields(own.body())) {
                if (kxwp::FieldText(own.body(), f).trimmed().isEmpty())
                    empty << f.name;
            }
            QVERIFY2(empty.isEmpty(), qPrintable(empty.join(u' ')));
            screen = false;
        } else {
            QVERIFY(viewer.Load(name, QStringLiteral(" Hilfe")));
            doc = &viewer.Document();
        }
        const QImage page = kxwp::RenderPageImage(*doc, 0, 100, screen, hook);
        QVERIFY(page.save(ArtifactPath(QStringLiteral("pages/%1/%2.png").arg(kind, QFileInfo(name).completeBaseName()))));
        // ink (black or coloured): a heading and some lines at the least
        const int ink = CountPixels(page, [](QColor c) { return qGray(c.rgb()) < 160; });
        QVERIFY2(ink > 1500, qPrintable(QString::number(ink)));
        const QStringList overflows = Overflows(*doc);
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(u'\n')));
    }
};

QTEST_MAIN(TestShippedDocuments)
#include "tst_shippeddocuments.moc"
