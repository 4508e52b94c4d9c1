// The print menu: the fixed groups with the templates of the forms folder appended (sorted
// without regard to case, the built-in names skipped with case, names with dots kept whole so
// that the report name finds the file), the start selection, the report and group names a node
// yields, the "&Drucken" rules, Enter closing without printing, and that every built-in entry
// reaches a routine of the dispatcher. The template picker: folders before files, a folder read
// again on each expansion, the placeholder of an empty folder, OK only on a template, whose full
// path (dots in the name kept) is handed back, and "Fehler 202" for a missing root.

#include "reports/fPrint.h"
#include "reports/fQVFormularAuswahlFR.h"
#include "reports/formularauswahl.h"
#include "reports/formularprint.h"
#include "reports/printmenu.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

QPushButton *Button(QWidget *dlg, const char *name)
{
    return dlg->findChild<QPushButton *>(QString::fromLatin1(name));
}

int Find(const TQVPrintMenu &m, const QString &text, int from = 0)
{
    for (int i = from; i < m.Count(); ++i) {
        if (m.Nodes().at(i).text == text)
            return i;
    }
    return -1;
}

// The entries of a group, in order.
QStringList Entries(const TQVPrintMenu &m, const QString &group)
{
    const int g = Find(m, group);
    QStringList out;
    for (int i = g + 1; i < m.Count() && m.Nodes().at(i).parent == g; ++i)
        out << m.Nodes().at(i).text;
    return out;
}

} // namespace

class TestPrintMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_forms;

private slots:
    void initTestCase()
    {
        QVERIFY(m_forms.isValid());
        const QString d = m_forms.path() + QLatin1Char('/');
        for (const char *f : {"Leihscheine/Leihschein.fr3", "Leihscheine/leihschein.fr3",
                              "Leihscheine/Rückgabebeleg.fr3", "Leihscheine/Notiz.txt",
                              "Lernmittellisten/Lernmittelliste.fr3", "Lernmittellisten/Meine Liste.FR3",
                              "Lernmittel/Etiketten 45.7x21.2mm.fr3", "Lernmittel/Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3",
                              "Lernmittel/alpha.fr3", "Lernmittel/Beta.fr3",
                              "Briefe und Drucksachen/Elternbrief.tbv", "Briefe und Drucksachen/Elternbrief.fr3"})
            Touch(d + QString::fromUtf8(f));
    }

    void treeFromTheFormsFolder()
    {
        TQVPrintMenu m;
        m.Build(m_forms.path());
        // the eight groups in their order, at the top level
        QStringList groups;
        for (const TQVPrintMenuNode &n : m.Nodes()) {
            if (n.parent < 0)
                groups << n.text;
        }
        QCOMPARE(groups, QStringList({"Lernmittelbestand", "Lernmittellisten", "Lernmitteletiketten",
                                      "Lernmittelbestellung", "Ausleihe", "Lernmittelkonto",
                                      "Schülerformulare - Listen und Etiketten", "Briefe und Drucksachen"}));
        // the built-in "Leihschein" hides its file, not the lower-case one; other files follow the
        // fixed entries; a file of another extension is no entry
        const QStringList ausleihe = Entries(m, QStringLiteral("Ausleihe"));
        QCOMPARE(ausleihe.count(QStringLiteral("Leihschein")), 1);
        QCOMPARE(ausleihe.mid(ausleihe.size() - 2), QStringList({"leihschein", "Rückgabebeleg"}));
        QCOMPARE(Entries(m, QStringLiteral("Lernmittellisten")),
                 QStringList({"Lernmittelliste", "Lernmittelliste Einzelausleihe", "Lernmittelliste Paketausleihe",
                              "Lernmittelliste Schüler", "Meine Liste"}));
        // sorted without regard to case; a name with dots keeps them
        QCOMPARE(Entries(m, QStringLiteral("Lernmitteletiketten")),
                 QStringList({"alpha", "Beta", "Etiketten 45.7x21.2mm", "Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)"}));
        QCOMPARE(Entries(m, QStringLiteral("Briefe und Drucksachen")), QStringList({"Elternbrief"}));
        QCOMPARE(Entries(m, QStringLiteral("Lernmittelbestellung")), QStringList());

        // names: a template's report name is its file's name, so the dispatcher finds the file
        const int dots = Find(m, QStringLiteral("Etiketten 45.7x21.2mm"));
        QCOMPARE(m.ReportName(dots), QStringLiteral("Etiketten 45.7x21.2mm.fr3"));
        QVERIFY(QFileInfo::exists(m_forms.filePath(QStringLiteral("Lernmittel/") + m.ReportName(dots))));
        QCOMPARE(m.GroupName(dots), QStringLiteral("Lernmitteletiketten"));
        QCOMPARE(m.ReportName(Find(m, QStringLiteral("Meine Liste"))), QStringLiteral("Meine Liste.FR3"));
        QCOMPARE(m.ReportName(Find(m, QStringLiteral("Elternbrief"))), QStringLiteral("Elternbrief.tbv"));
        const int bestand = Find(m, QStringLiteral("Lernmittelbestand"));
        QCOMPARE(m.GroupName(bestand), QStringLiteral("Lernmittelbestand"));
        QVERIFY(!m.PrintCloses(bestand));
        const int konto = Find(m, QStringLiteral("Kontoauszug"));
        QCOMPARE(m.GroupName(konto), QStringLiteral("Lernmittelkonto"));
        QVERIFY(m.PrintCloses(konto));
        const int leer = Find(m, QStringLiteral("Lernmittelbestellung"));
        QVERIFY(m.PrintCloses(leer));
        QCOMPARE(m.GroupName(leer), QStringLiteral("Lernmittelbestellung"));

        // a missing forms folder: the fixed tree only
        TQVPrintMenu none;
        none.Build(m_forms.filePath(QStringLiteral("fehlt")));
        QCOMPARE(Entries(none, QStringLiteral("Lernmitteletiketten")), QStringList());
        QCOMPARE(Entries(none, QStringLiteral("Ausleihe")).size(), 21);
    }

    void startSelection_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("selected");
        QTest::newRow("none means Ausleihe") << "" << "Schülerliste Teilnehmer an Ausleihe";
        QTest::newRow("title lists") << "Lernmittellisten" << "Lernmittelliste";
        // "Lernmittelpakete" stands in two groups: the node after the last one
        QTest::newRow("a report in two groups") << "Lernmittelpakete" << "Vorbestellungen - Übersicht";
        QTest::newRow("no node of that text") << "Gibt es nicht" << "";
        QTest::newRow("with case") << "ausleihe" << "";
    }

    void startSelection()
    {
        QFETCH(QString, group);
        QFETCH(QString, selected);
        TfrmPrint dlg;
        dlg.Setup(group, m_forms.path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral(" Drucken"));
        const int node = dlg.SelectedNode();
        QCOMPARE(node < 0 ? QString() : dlg.Menu().Nodes().at(node).text, selected);
        QCOMPARE(Button(&dlg, "btPrint")->isEnabled(), !selected.isEmpty());
        QCOMPARE(dlg.FFormular(), selected);
    }

    void printButtonAndEnter()
    {
        TfrmPrint dlg;
        dlg.Setup(QStringLiteral("Lernmittellisten"), m_forms.path());
        QVERIFY(Button(&dlg, "btnClose")->isDefault());
        QVERIFY(!Button(&dlg, "btPrint")->isDefault());

        // a group with entries: "&Drucken" does nothing
        dlg.SelectNode(Find(dlg.Menu(), QStringLiteral("Lernmittelbestand")));
        QCOMPARE(dlg.FFormular(), QStringLiteral("Lernmittelbestand"));
        dlg.show();
        dlg.PrintClick();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));

        // a template: closes with its report and group name
        dlg.SelectNode(Find(dlg.Menu(), QStringLiteral("Etiketten 45.7x21.2mm")));
        dlg.PrintClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.FFormular(), QStringLiteral("Etiketten 45.7x21.2mm.fr3"));
        QCOMPARE(dlg.FFormularKategorie(), QStringLiteral("Lernmitteletiketten"));

        // Enter closes without printing
        TfrmPrint enter;
        enter.Setup(QString(), m_forms.path());
        enter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&enter));
        QTest::keyClick(&enter, Qt::Key_Return);
        QCOMPARE(enter.result(), int(QDialog::Rejected));
        QVERIFY(!enter.isVisible());
    }

    // Every built-in entry of the menu is a name the dispatcher routes to a routine.
    void everyBuiltInEntryHasARoutine()
    {
        for (const auto &g : TQVPrintMenu::FixedGroups()) {
            for (const QString &r : g.second) {
                const TQVReportCall c = RouteReportName(r, g.first);
                QVERIFY2(!c.routine.isEmpty(), qPrintable(g.first + QStringLiteral(" / ") + r));
            }
        }
        // the group of the order forms passes the file's name
        const TQVReportCall order =
            RouteReportName(QStringLiteral("Lernmittelbestellschein A.fr3"), QStringLiteral("Lernmittelbestellung"));
        QCOMPARE(order.routine, QStringLiteral("PrintBestellschein"));
        QCOMPARE(order.text, QStringLiteral("Lernmittelbestellschein A.fr3"));
        QCOMPARE(order.number, -1);
    }

    void templatePicker()
    {
        const QString root = m_forms.path();
        const QList<TQVFormularEntry> top = TQVFormularAuswahl::List(root);
        QStringList texts;
        for (const TQVFormularEntry &e : top)
            texts << e.text;
        QCOMPARE(texts, QStringList({"Briefe und Drucksachen", "Leihscheine", "Lernmittel", "Lernmittellisten"}));
        QVERIFY(std::all_of(top.begin(), top.end(),
                            [](const TQVFormularEntry &e) { return e.kind == TQVFormularEntry::Kind::Folder; }));

        TfrmQVFormularAuswahlFR dlg;
        dlg.RootDir = root;
        dlg.Setup(QString());
        QTreeWidget *tree = dlg.findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
        QCOMPARE(tree->topLevelItemCount(), 4);
        QVERIFY(!Button(&dlg, "btOK")->isEnabled());
        QTreeWidgetItem *lernmittel = tree->topLevelItem(2);
        QCOMPARE(lernmittel->text(0), QStringLiteral("Lernmittel"));
        lernmittel->setExpanded(true);
        QStringList files;
        for (int i = 0; i < lernmittel->childCount(); ++i)
            files << lernmittel->child(i)->text(0);
        QCOMPARE(files, QStringList({"alpha", "Beta", "Etiketten 45.7x21.2mm", "Lernmittel-Etiketten 97x42mm (DIN A4-Bogen)"}));
        tree->setCurrentItem(lernmittel);
        QVERIFY(!Button(&dlg, "btOK")->isEnabled());
        tree->setCurrentItem(lernmittel->child(2));
        QVERIFY(Button(&dlg, "btOK")->isEnabled());
        QCOMPARE(dlg.FileName, m_forms.filePath(QStringLiteral("Lernmittel/Etiketten 45.7x21.2mm.fr3")));
        QVERIFY(QFileInfo::exists(dlg.FileName));

        // a file added meanwhile shows on the next expansion; an empty folder gets the placeholder
        Touch(m_forms.filePath(QStringLiteral("Lernmittel/Gamma.fr3")));
        QDir().mkpath(m_forms.filePath(QStringLiteral("Leer")));
        lernmittel->setExpanded(false);
        lernmittel->setExpanded(true);
        QCOMPARE(lernmittel->childCount(), 5);
        QCOMPARE(TQVFormularAuswahl::Children(m_forms.filePath(QStringLiteral("Leer"))).size(), 1);
        QCOMPARE(TQVFormularAuswahl::Children(m_forms.filePath(QStringLiteral("Leer"))).at(0).text,
                 QStringLiteral("kein Formular installiert"));
        QFile::remove(m_forms.filePath(QStringLiteral("Lernmittel/Gamma.fr3")));
        QDir(m_forms.filePath(QStringLiteral("Leer"))).removeRecursively();

        // a missing root: the warning and an empty tree
        TfrmQVFormularAuswahlFR missing;
        missing.RootDir = m_forms.filePath(QStringLiteral("fehlt"));
        kxtest::DialogScript warning;
        warning.press(QStringLiteral("OK"));
        missing.Setup(QString());
        QCOMPARE(missing.findChild<QTreeWidget *>(QStringLiteral("tvFormu"))->topLevelItemCount(), 0);
        QCOMPARE(warning.count(), 1);
        QVERIFY2(warning.text(0).contains(QStringLiteral("Fehler 202")), qPrintable(warning.text(0)));
    }
};

QTEST_MAIN(TestPrintMenu)
#include "tst_printmenu.moc"
