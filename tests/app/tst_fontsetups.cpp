// Letters and reports lay out the same whatever fonts a machine offers for the families the
// templates name. The test runs itself again under fontconfig setups that put another font in
// the place of Arial, Helvetica, Times New Roman and Courier New (a serif face, a sans face of
// other widths), the way installing a font package (the URW fonts) changes a machine, and
// compares what each run laid out: the pages and lines of every letter the program carries and
// the lines of report texts. Fontconfig reads its setup once per process, hence the child
// processes.

#include "documents/wp/wpformat.h"
#include "documents/wp/wplayout.h"
#include "domain/progdatadb.h"
#include "reports/engine/reporttext.h"
#include "resources/resources.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace {

// Set in a child run: where it writes what it laid out.
constexpr char kOutEnv[] = "KX_FONT_SETUP_OUT";

const char *const kFamilies[] = {"Arial", "Helvetica", "Times New Roman", "Courier New"};

// What fontconfig itself gives for the office families (not what the program draws with).
QString MachineFamilies()
{
    QStringList out;
    for (const char *f : kFamilies) {
        QFont font(QString::fromLatin1(f));
        out << QString::fromLatin1(f) + QStringLiteral(" -> ") + QFontInfo(font).family();
    }
    return out.join(QStringLiteral("; "));
}

// The layout of every letter and loan contract the program carries (pages, the lines of each
// paragraph of the body) and of report texts in the template families (lines, heights).
QStringList Layouts()
{
    QStringList out;
    QList<TQVSingleTemplate> all = FormArchiveTemplates();
    all += SingleFormTemplates();
    QStringList done;
    for (const TQVSingleTemplate &t : all) {
        if (!t.file.endsWith(QStringLiteral(".tbv")) || done.contains(t.resource))
            continue;
        done << t.resource;
        const QByteArray bytes = ReadResource(QStringLiteral(":/templates/") + t.resource + QStringLiteral(".tbv"));
        kxwp::Document doc;
        QString error;
        if (!kxwp::LoadDocument(doc, bytes, t.resource, kxwp::FileFormat::Native, &error)) {
            out << t.resource + QStringLiteral(": ") + error;
            continue;
        }
        kxwp::PageLayout layout(doc);
        QStringList lines;
        for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
            lines << QString::number(b.layout() ? b.layout()->lineCount() : 0);
        out << QStringLiteral("%1: %2 Seiten, Zeilen %3, Höhe %4")
                   .arg(t.resource)
                   .arg(layout.pageCount())
                   .arg(lines.join(u','))
                   .arg(qRound(doc.body()->size().height()));
    }
    const QString text = QStringLiteral("Die Lernmittel sind pfleglich zu behandeln und am Ende des Schuljahres "
                                        "vollständig zurückzugeben; Verluste werden zum Zeitwert ersetzt.");
    for (const char *f : kFamilies) {
        for (double size : {8.0, 10.0, 12.0}) {
            kxreport::FontSpec spec;
            spec.family = QString::fromLatin1(f);
            spec.sizePt = size;
            QStringList lines;
            for (const kxreport::TextLine &l : kxreport::WrapReportText(text, spec, 60, true))
                lines << l.text;
            out << QStringLiteral("%1 %2 pt: %3 | %4 mm")
                       .arg(spec.family)
                       .arg(size)
                       .arg(lines.join(QStringLiteral(" / ")))
                       .arg(qRound(kxreport::ReportLineHeightMm(spec) * 100));
        }
    }
    return out;
}

// A fontconfig setup: the machine's own, with every office family replaced by `face`.
QString WriteSetup(const QString &dir, const QString &face)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                 "<fontconfig>\n  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n");
    for (const char *f : kFamilies)
        xml += QStringLiteral("  <match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>%1</string></test>"
                              "<edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>%2</string></edit>"
                              "</match>\n")
                   .arg(QString::fromLatin1(f), face);
    xml += QStringLiteral("</fontconfig>\n");
    const QString file = dir + u'/' + QString(face).remove(u' ') + QStringLiteral(".conf");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml.toUtf8()) < 0)
        return QString();
    return file;
}

} // namespace

class TestFontSetups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Runs this program under the setup; what the child laid out, and the families fontconfig
    // gave it.
    QStringList RunChild(const QString &setup, QString *machine)
    {
        const QString out = m_dir.filePath(QFileInfo(setup).completeBaseName() + QStringLiteral(".txt"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), setup);
        env.insert(QString::fromLatin1(kOutEnv), out);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            return {QStringLiteral("Kindprozess: ") + p.errorString()};
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("keine Ausgabe")};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        *machine = lines.takeFirst();
        return lines;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void lettersAndReportsLayOutAlikeUnderEveryFontSetup_data()
    {
        QTest::addColumn<QString>("face");
        QTest::newRow("a serif face in place of the office fonts") << "DejaVu Serif";
        QTest::newRow("a wider sans face in place of the office fonts") << "DejaVu Sans";
    }

    void lettersAndReportsLayOutAlikeUnderEveryFontSetup()
    {
        QFETCH(QString, face);
        const QString setup = WriteSetup(m_dir.path(), face);
        QVERIFY(!setup.isEmpty());
        QString machine;
        const QStringList child = RunChild(setup, &machine);
        // the setup is in force: fontconfig puts the face in the place of Arial
        QVERIFY2(machine.startsWith(QStringLiteral("Arial -> ") + face), qPrintable(machine));
        const QStringList here = Layouts();
        QVERIFY(here.size() > 14);
        QCOMPARE(child.size(), here.size());
        for (qsizetype i = 0; i < here.size(); ++i)
            QCOMPARE(child.at(i), here.at(i));
        // the loan contract keeps its place, date and signatures on its one page
        QVERIFY2(here.filter(QStringLiteral("TBV_Leihvertrag: 1 Seiten")).size() == 1, qPrintable(here.join(u'|')));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = qEnvironmentVariable(kOutEnv);
    if (!out.isEmpty()) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write((QStringList{MachineFamilies()} + Layouts()).join(u'\n').toUtf8());
        return 0;
    }
    TestFontSetups tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_fontsetups.moc"
