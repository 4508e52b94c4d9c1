// The report designer's document without its window: every template the program ships opens
// and saves unchanged; a template of a newer format keeps what this program does not know; a
// broken file names its line and leaves the document as it was; a save on a full disk keeps the
// template on the disk as it was and the document unsaved; and the editing steps (move, align,
// same size, copy and paste, delete) are undone and redone whole.
#include "base/diskfull.h"
#include "reports/designer/designerproperties.h"
#include "reports/designer/reportdesign.h"
#include "reports/engine/reporttemplate.h"
#include "resources/resources.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>

using namespace kxreport;

namespace {

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char *kNewer = R"(<?xml version="1.0" encoding="UTF-8"?>
<KornalisReport version="7" name="Neu" colorProfile="sRGB">
  <Page paper="A4" width="210" height="297" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10"/>
  <Band name="Schueler" type="masterData" height="20">
    <Text name="MemoName" left="0" top="0" width="50" height="5" shadow="2">[Schueler.Name]</Text>
    <Sparkline name="Verlauf" left="60" top="0" width="30" height="5"><Point x="1"/></Sparkline>
    <Line name="Linie" left="0" top="10" width="100" height="0"/>
  </Band>
  <Watermark text="Entwurf"/>
</KornalisReport>
)";

} // namespace

class TestReportDesign : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // the embedded templates are registered with the first use of the resources
        QVERIFY(ResourceExists(QStringLiteral(":/templates/FR3_Leihschein.fr3")));
    }

    // Every shipped template loads in the designer, and what the designer saves loads back in the
    // engine with every object and property unchanged.
    void everyShippedTemplateRoundTrips()
    {
        int count = 0;
        QDirIterator it(QStringLiteral(":/templates"), {QStringLiteral("*.fr3")});
        while (it.hasNext()) {
            const QString res = it.next();
            const QString file = m_dir.filePath(QStringLiteral("rt_") + it.fileName());
            QVERIFY(WriteFile(file, ReadFile(res)));
            QString err;
            const auto original = LoadReportTemplate(file, &err);
            QVERIFY2(original, qPrintable(err));
            TQVReportDesign design;
            QVERIFY2(design.Load(file, &err), qPrintable(err));
            QVERIFY(!design.IsModified());
            // a change and its undo leave the template as it was
            design.SelectAll();
            design.MoveObjects(design.SelectedObjects(), QPointF(3, 2));
            design.UndoStack()->undo();
            QVERIFY2(design.Save(&err), qPrintable(it.fileName() + u' ' + err));
            const auto saved = LoadReportTemplate(file, &err);
            QVERIFY2(saved, qPrintable(it.fileName() + u' ' + err));
            QVERIFY2(saved->sameContent(*original), qPrintable(it.fileName()));
            ++count;
        }
        QVERIFY(count > 40);
    }

    // A template of a newer format: loaded, changed and saved, it keeps its unknown attributes
    // and elements where they were, and its version.
    void newerFormatKeepsWhatItDoesNotKnow()
    {
        const QString file = m_dir.filePath(QStringLiteral("neu.fr3"));
        QVERIFY(WriteFile(file, kNewer));
        TQVReportDesign design;
        QString err;
        QVERIFY2(design.Load(file, &err), qPrintable(err));
        QCOMPARE(design.Template().bands.at(0).objects.size(), size_t(2));
        design.MoveObjects({{0, 0}}, QPointF(5, 0));
        QVERIFY2(design.Save(&err), qPrintable(err));
        const QByteArray saved = ReadFile(file);
        for (const char *part : {"version=\"7\"", "colorProfile=\"sRGB\"", "shadow=\"2\"", "<Sparkline",
                                 "<Point x=\"1\"/>", "<Watermark text=\"Entwurf\"/>", "left=\"5\""})
            QVERIFY2(saved.contains(part), part);
        // the kept element stays between the objects it stood between
        QVERIFY(saved.indexOf("MemoName") < saved.indexOf("<Sparkline"));
        QVERIFY(saved.indexOf("<Sparkline") < saved.indexOf("name=\"Linie\""));
        const auto back = LoadReportTemplate(file, &err);
        QVERIFY2(back, qPrintable(err));
        QCOMPARE(back->bands.at(0).objects.at(0).rect.left(), 5.0);
    }

    // A file that does not load names the file and the line; the document stays as it was.
    void brokenFileNamesTheLineAndChangesNothing()
    {
        const QString good = m_dir.filePath(QStringLiteral("gut.fr3"));
        QVERIFY(WriteFile(good, kNewer));
        const QString bad = m_dir.filePath(QStringLiteral("kaputt.fr3"));
        QVERIFY(WriteFile(bad, R"(<?xml version="1.0" encoding="UTF-8"?>
<KornalisReport version="1" name="Kaputt">
  <Page paper="A4" width="210" height="297" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10"/>
  <Band name="Schueler" type="masterData" height="20">
    <Text name="MemoName" left="0" top="0" width="50" height="5">[Schueler.Name]</Text>
    <Line name="Linie" left="6O" top="10" width="100" height="0"/>
  </Band>
</KornalisReport>
)"));
        TQVReportDesign design;
        QString err;
        QVERIFY2(design.Load(good, &err), qPrintable(err));
        QVERIFY(!design.Load(bad, &err));
        QVERIFY2(err.contains(QStringLiteral("kaputt.fr3")) && err.contains(QStringLiteral("Zeile 6")), qPrintable(err));
        QCOMPARE(design.File(), good);
        QCOMPARE(design.Template().name, QStringLiteral("Neu"));
    }

    // The designer saves a changed template on a disk without room: the template stays byte for
    // byte, nothing is left beside it, the message names the full disk and the document is still
    // changed; with room again it saves.
    void savingOnAFullDiskKeepsTheTemplate()
    {
        kxtest::SmallDisk disk(2 * 1024 * 1024);
        QVERIFY2(disk.isValid(), qPrintable(disk.error()));
        const QString file = disk.path() + QStringLiteral("/Adressenliste.fr3");
        QVERIFY(WriteFile(file, ReadResource(QStringLiteral("templates/Adressenliste.fr3"))));
        const QByteArray older = kxtest::fileHash(file);
        TQVReportDesign design;
        QString err;
        QVERIFY2(design.Load(file, &err), qPrintable(err));
        design.MoveObjects({{0, 0}}, QPointF(5, 0));
        QVERIFY(design.IsModified());
        QVERIFY(disk.fill());

        QVERIFY(!design.Save(&err));
        QVERIFY2(err.contains(DiskFullText(file)), qPrintable(err));
        QVERIFY(design.IsModified());
        QCOMPARE(kxtest::fileHash(file), older);
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral("fuellung"));
        QCOMPARE(left, QStringList{QStringLiteral("Adressenliste.fr3")});

        disk.empty();
        QVERIFY2(design.Save(&err), qPrintable(err));
        QVERIFY(!design.IsModified());
        QVERIFY(kxtest::fileHash(file) != older);
    }

    // The editing tools, each one undo step.
    void editingStepsUndoWhole()
    {
        TQVReportDesign design;
        design.NewTemplate(QStringLiteral("Schueler"));
        // the defaults of new pages
        QCOMPARE(design.Template().page.paper, QStringLiteral("A4"));
        QVERIFY(!design.Template().page.landscape);
        QCOMPARE(design.Template().page.marginLeftMm, 10.0);
        int band = -1;
        for (size_t i = 0; i < design.Template().bands.size(); ++i)
            if (design.Template().bands[i].name == QLatin1String("Schueler"))
                band = int(i);
        QVERIFY(band >= 0);
        ReportObject a;
        a.rect = QRectF(10, 1, 30, 5);
        ReportObject b;
        b.rect = QRectF(50, 3, 20, 8);
        const TQVDesignRef ra = design.AddObject(band, a);
        const TQVDesignRef rb = design.AddObject(band, b);
        QCOMPARE(design.ObjectAt(ra)->font.family, QStringLiteral("Arial"));
        QCOMPARE(design.ObjectAt(ra)->font.sizePt, 10.0);
        const int steps = design.UndoStack()->count();

        design.Align({ra, rb}, TQVDesignAlign::Top);
        QCOMPARE(design.ObjectAt(rb)->rect.top(), 1.0);
        design.SameSize({ra, rb}, TQVDesignSize::Both);
        QCOMPARE(design.ObjectAt(rb)->rect.size(), QSizeF(30, 5));
        design.UndoStack()->undo();
        design.UndoStack()->undo();
        QCOMPARE(design.ObjectAt(rb)->rect, QRectF(50, 3, 20, 8));
        QCOMPARE(design.UndoStack()->count(), steps + 2);

        // copy and paste: new names, moved off the originals
        design.Select({ra});
        const QByteArray copied = design.CopySelection();
        QString err;
        QVERIFY2(design.Paste(copied, &err), qPrintable(err));
        const QList<TQVDesignRef> pasted = design.SelectedObjects();
        QCOMPARE(pasted.size(), 1);
        const ReportObject *p = design.ObjectAt(pasted.first());
        QVERIFY(p->name != design.ObjectAt(ra)->name);
        QCOMPARE(p->rect.topLeft(), QPointF(15, 6));
        QVERIFY(!design.Paste("kein Formular", &err));
        QVERIFY(!err.isEmpty());

        // deleting and undoing brings the object back under its name
        const QString name = p->name;
        design.DeleteSelection();
        QVERIFY(design.ObjectAt(pasted.first()) == nullptr);
        design.UndoStack()->undo();
        QCOMPARE(design.ObjectAt(pasted.first())->name, name);
    }

    // The inspector's table: a value written through a property reads back; names and
    // expressions are checked before they are set.
    void inspectorPropertiesReadBackWhatTheyWrite()
    {
        for (ObjectKind kind : {ObjectKind::Text, ObjectKind::Picture, ObjectKind::Barcode, ObjectKind::Line,
                                ObjectKind::Rect, ObjectKind::CheckBox}) {
            for (const TQVDesignProperty &p : ObjectProperties(kind)) {
                ReportObject o;
                o.kind = kind;
                QVariant v;
                switch (p.kind) {
                case TQVPropKind::Mm:
                case TQVPropKind::Points:
                    v = 7.25;
                    break;
                case TQVPropKind::Integer:
                case TQVPropKind::Choice:
                    v = 1;
                    break;
                case TQVPropKind::Bool:
                    v = !p.readObject(o).toBool();
                    break;
                case TQVPropKind::Color:
                case TQVPropKind::OptionalColor:
                    v = QColor(Qt::red);
                    break;
                case TQVPropKind::Image:
                    v = QByteArray("png");
                    break;
                default:
                    v = QStringLiteral("Wert_1");
                    break;
                }
                p.writeObject(o, v);
                QVERIFY2(p.readObject(o) == v, qPrintable(ObjectKindName(kind) + u' ' + p.key));
            }
        }
        ReportTemplate t;
        Band b;
        b.name = QStringLiteral("Schueler");
        t.bands.push_back(b);
        QVERIFY(!CheckDesignName(t, QStringLiteral("schueler"), QStringLiteral("MemoX")).isEmpty());
        QVERIFY(!CheckDesignName(t, QStringLiteral("Memo 1"), QString()).isEmpty());
        QVERIFY(CheckDesignName(t, QStringLiteral("MemoNeu"), QString()).isEmpty());
        QVERIFY(!CheckDesignExpression(QStringLiteral("1 +")).isEmpty());
        QVERIFY(CheckDesignExpression(QStringLiteral("<Schueler.Name> <> ''")).isEmpty());
        QVERIFY(!CheckDesignContent(QStringLiteral("[Schueler.Name")).isEmpty());
    }
};

QTEST_MAIN(TestReportDesign)
#include "tst_reportdesign.moc"
