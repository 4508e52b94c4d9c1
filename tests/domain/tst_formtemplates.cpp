// Installing the report and letter templates into a school's forms folder.

#include "domain/progdatadb.h"
#include "support_prompts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Checks InstallFormTemplates, which fills a school's forms folder from a template source. An
// empty folder gets the whole archive plus the single templates. Later runs only restore missing
// single templates and never touch edited files. An old Ausleihe folder is taken over into
// Leihscheine and Lernmittellisten. A failure returns false with one beep. initTestCase writes a
// fake source in which each single template holds "neu:" plus its folder-relative path, plus one
// archive-only file. Other tests use the program's own FormTemplateResourceRoot. newTarget gives
// each test a fresh folder, and init clears the recorded beeps.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Returns true only if every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as "<fehlt>". No expected content equals that, so the
    // QCOMPARE fails and shows the marker.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

} // namespace

class TestFormTemplates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_source; // the embedded templates, as the program carries them
    kxtest::RecordingPrompts m_prompts; // the beep after a failed step
    // This is the counter behind newTarget. Each call yields schule1/Formulare, schule2/Formulare
    // and so on, so no test sees another's folder and each target starts out missing.
    int m_case = 0;

    // Every test installs through this helper and varies only templateDir and resourceRoot; all
    // other settings keep TQVTemplateInstall's defaults.
    TQVTemplateInstall options(const QString &target)
    {
        TQVTemplateInstall o;
        o.templateDir = target;
        o.resourceRoot = m_source;
        return o;
    }
    QString newTarget() { return m_tmp.filePath(QStringLiteral("schule%1/Formulare").arg(++m_case)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_source = m_tmp.filePath(QStringLiteral("quelle"));
        // every single template, and one other template of the archive
        for (const TQVSingleTemplate &t : SingleFormTemplates())
            QVERIFY(writeFile(FormTemplateSource(m_source, t), "neu:" + t.file.toUtf8()));
        // The file lies at the source root and is not one of the single templates, so it can only
        // reach Schueler through the archive.
        QVERIFY(writeFile(m_source + QStringLiteral("/Telefonliste.fr3"), "neu:Telefonliste"));
    }

    // Clearing the beeps makes each test count only its own.
    void init() { m_prompts.clear(); }

    void newFolderGetsTheWholeArchive()
    {
        const QString target = newTarget();
        QVERIFY(InstallFormTemplates(options(target)));
        QCOMPARE(m_prompts.beeps(), 0);
        for (const QString &folder : FormTemplateFolders())
            QVERIFY2(QFileInfo(target + u'/' + folder).isDir(), qPrintable(folder));
        QCOMPARE(readFile(target + QStringLiteral("/Schueler/Telefonliste.fr3")),
                 QByteArray("neu:Telefonliste"));
        // The content "neu:" plus the path shows that the file came from this template's own
        // source.
        QCOMPARE(readFile(target + QStringLiteral("/Leihverträge/Rückgabebeleg mobiles Endgerät.tbv")),
                 QByteArray("neu:Leihverträge/Rückgabebeleg mobiles Endgerät.tbv"));
    }

    void editedTemplateStaysAndDeletedOneComesBack()
    {
        const QString target = newTarget();
        QVERIFY(InstallFormTemplates(options(target)));
        const QString edited = target + QStringLiteral("/Leihscheine/Leihschein.fr3");
        const QString deleted =
            target + QStringLiteral("/Lernmittelbestellung/Lernmittelbestellschein A.fr3");
        const QString other = target + QStringLiteral("/Schueler/Telefonliste.fr3");
        // Between the two runs one single template is edited, one is deleted, and the archive-only
        // file is deleted.
        QVERIFY(writeFile(edited, "bearbeitet"));
        QVERIFY(QFile::remove(deleted));
        QVERIFY(QFile::remove(other));

        QVERIFY(InstallFormTemplates(options(target)));
        QCOMPARE(readFile(edited), QByteArray("bearbeitet"));
        QCOMPARE(readFile(deleted), QByteArray("neu:Lernmittelbestellung/Lernmittelbestellschein A.fr3"));
        // the archive is unpacked only into an empty folder; this one is no single template
        QVERIFY(!QFileInfo::exists(other));
        QCOMPARE(m_prompts.beeps(), 0);
    }

    void oldAusleiheFolderIsTakenOver()
    {
        const QString target = newTarget();
        // Only the old Ausleihe folder exists, so the target is not empty and the archive is
        // skipped.
        QVERIFY(writeFile(target + QStringLiteral("/Ausleihe/Leihschein.fr3"), "alt:Leihschein"));
        QVERIFY(writeFile(target + QStringLiteral("/Ausleihe/Leihschein mit Barcode.fr3"), "alt:Barcode"));
        QVERIFY(
            writeFile(target + QStringLiteral("/Ausleihe/Lernmittelliste Paketausleihe.fr3"), "alt:Paket"));

        QVERIFY(InstallFormTemplates(options(target)));
        QCOMPARE(m_prompts.beeps(), 0);
        QCOMPARE(readFile(target + QStringLiteral("/Leihscheine/Leihschein.fr3")),
                 QByteArray("alt:Leihschein"));
        QCOMPARE(readFile(target + QStringLiteral("/Leihscheine/Leihschein mit Barcode.fr3")),
                 QByteArray("alt:Barcode"));
        QCOMPARE(readFile(target + QStringLiteral("/Lernmittellisten/Lernmittelliste Paketausleihe.fr3")),
                 QByteArray("alt:Paket"));
        // what the old folder lacks comes from the program
        QCOMPARE(readFile(target + QStringLiteral("/Leihscheine/Leihschein Einzelausleihe.fr3")),
                 QByteArray("neu:Leihscheine/Leihschein Einzelausleihe.fr3"));
        QCOMPARE(readFile(target + QStringLiteral("/Lernmittellisten/Lernmittelliste.fr3")),
                 QByteArray("neu:Lernmittellisten/Lernmittelliste.fr3"));
        // the folder was not empty: no archive
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Schueler")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Ausleihe/Leihschein.fr3"))); // left where it was

        // a second opening copies nothing over the now existing folders
        QVERIFY(writeFile(target + QStringLiteral("/Ausleihe/Leihschein.fr3"), "alt:geändert"));
        QVERIFY(InstallFormTemplates(options(target)));
        QCOMPARE(readFile(target + QStringLiteral("/Leihscheine/Leihschein.fr3")),
                 QByteArray("alt:Leihschein"));
    }

    void missingTemplatesOfTheProgramAreNoError()
    {
        TQVTemplateInstall o = options(newTarget());
        // A source folder that does not exist still yields every folder, success and no beep.
        o.resourceRoot = m_tmp.filePath(QStringLiteral("gibt-es-nicht"));
        QVERIFY(InstallFormTemplates(o));
        QCOMPARE(m_prompts.beeps(), 0);
        for (const QString &folder : FormTemplateFolders())
            QVERIFY(QFileInfo(o.templateDir + u'/' + folder).isDir());
    }

    void aFailureBeepsAndNeverThrows()
    {
        // A regular file at the target path makes creating folders there fail: the install returns
        // false and beeps once. An empty target also returns false, but its beeps are not counted.
        const QString blocked = m_tmp.filePath(QStringLiteral("eine-datei"));
        QVERIFY(writeFile(blocked, "kein Ordner"));
        QVERIFY(!InstallFormTemplates(options(blocked)));
        QCOMPARE(m_prompts.beeps(), 1);
        QVERIFY(!InstallFormTemplates(options(QString())));
    }

    void templatesFromTheProgramAreWritable()
    {
        // the embedded resources are read-only files; what is installed must stay editable
        TQVTemplateInstall o = options(newTarget());
        o.resourceRoot = FormTemplateResourceRoot();
        QVERIFY(InstallFormTemplates(o));
        const QFileInfo copied(o.templateDir + QStringLiteral("/Leihscheine/Leihschein.fr3"));
        QVERIFY(copied.isFile());
        QVERIFY(copied.permissions() & QFile::WriteOwner);
    }

    void everyTemplateTheProgramCarriesIsInstalledFromItsResource()
    {
        // the tables name the resources; whatever the program carries of them reaches a new
        // forms folder with the bytes of its resource
        TQVTemplateInstall o = options(newTarget());
        o.resourceRoot = FormTemplateResourceRoot();
        QVERIFY(InstallFormTemplates(o));
        QCOMPARE(m_prompts.beeps(), 0);
        int carried = 0;
        // Each row of both tables is checked. A resource that cannot be opened must leave no
        // installed file, and one that opens must arrive byte for byte. A file named in both
        // tables is compared twice against the same resource.
        for (const TQVSingleTemplate &t : FormArchiveTemplates() + SingleFormTemplates()) {
            QFile resource(FormTemplateSource(o.resourceRoot, t));
            const QString installed = o.templateDir + u'/' + t.file;
            if (!resource.open(QIODevice::ReadOnly)) {
                QVERIFY2(!QFileInfo::exists(installed), qPrintable(t.file));
                continue;
            }
            ++carried;
            QCOMPARE(readFile(installed), resource.readAll());
        }
        QVERIFY(carried >= 2); // the loan slip and the copy-label sheet at least
        QVERIFY(QFileInfo::exists(o.templateDir + QStringLiteral("/Leihscheine/Leihschein.fr3")));
        QVERIFY(QFileInfo::exists(
            o.templateDir + QStringLiteral("/Lernmittel/Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3")));
    }

    void theTablesNameEveryFileOnce_data()
    {
        QTest::addColumn<int>("table");
        QTest::newRow("archive") << 0;
        QTest::newRow("single templates") << 1;
    }
    void theTablesNameEveryFileOnce()
    {
        QFETCH(int, table);
        // Table 0 is the archive and table 1 the single templates.
        const QList<TQVSingleTemplate> rows = table == 0 ? FormArchiveTemplates() : SingleFormTemplates();
        QSet<QString> files, resources;
        for (const TQVSingleTemplate &t : rows) {
            QVERIFY2(!files.contains(t.file), qPrintable(t.file));
            QVERIFY2(!resources.contains(t.resource), qPrintable(t.resource));
            // section(u'/', 0, 0) is the text before the first slash, for example "Leihscheine"
            // for "Leihscheine/Leihschein.fr3", and it must be one of FormTemplateFolders.
            QVERIFY2(FormTemplateFolders().contains(t.file.section(u'/', 0, 0)), qPrintable(t.file));
            files.insert(t.file);
            resources.insert(t.resource);
        }
        // a single template that the archive holds as well comes from the same resource
        for (const TQVSingleTemplate &s : SingleFormTemplates()) {
            for (const TQVSingleTemplate &a : FormArchiveTemplates()) {
                if (a.file == s.file)
                    QCOMPARE(a.resource, s.resource);
            }
        }
    }
};

// Builds a main around a QCoreApplication, with no GUI, that runs the test object.
QTEST_GUILESS_MAIN(TestFormTemplates)
#include "tst_formtemplates.moc"
