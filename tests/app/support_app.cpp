/*
 * Drives the started program for the tests. StartProgram builds and starts the application
 * context, and StartProgramForOwnSchools, StartProgramInOwnHome and StartProgramWithOnlySchool
 * each wrap the one before with engine setup, a redirected home or a school choice. Schools open
 * through the main window's button or action while a DialogScript answers the dialogs that come
 * up, or directly through dmData in CreateSchool. The globals dmData, ProgEnv and DBServerLogin
 * are set before the clicks or calls that follow them, and the report helpers answer stock-report
 * questions with fixed values, pick print-menu entries by their tree text and collect prepared
 * texts.
 */
#include "support_app.h"

#include "app/fmain.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "domain/schoolchoice.h"
#include "domain/serverlogin.h"
#include "reports/fKlassenSelect.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_dm.h"
#include "support_fb.h"
#include "ui/fQVDBBackup.h"
#include "ui/qvmessages.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

namespace kxapptest {

std::optional<TQVExemplarAuswahl> AllStockReportPrompts::AskExemplare(const QString &)
{
    TQVExemplarAuswahl a;
    a.von = 1;
    a.bis = 12;
    return a;
}

bool AllStockReportPrompts::AskPeriod(QDate &from, QDate &to, const QString &)
{
    // A single day (from equal to to) is kept as given; any other window is widened, so
    // 2023-08-01..2024-07-31 becomes 2000-01-01..2100-12-31. It always returns true, so the
    // question is never cancelled.
    if (from != to) {
        from = QDate(2000, 1, 1);
        to = QDate(2100, 12, 31);
    }
    return true;
}

QStringList ReportTexts(const std::vector<kxreport::PreparedPage> &pages, const QString &name)
{
    QStringList out;
    for (const kxreport::PreparedPage &p : pages) {
        for (const kxreport::PreparedItem &it : p.items) {
            // An empty name matches every text item; items of other kinds are skipped whatever
            // their name.
            if (it.kind == kxreport::PreparedItem::Kind::Text && (name.isEmpty() || it.name == name))
                out << it.text;
        }
    }
    return out;
}

bool ChooseInPrintMenu(QWidget *menu, const QString &group, const QString &entry)
{
    auto *tree = menu->findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
    QTreeWidgetItem *found = nullptr;
    // A missing tree leaves found null. When several entries match, the last one scanned wins.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = tree->topLevelItem(i);
        for (int j = 0; g->text(0) == group && j < g->childCount(); ++j)
            if (g->child(j)->text(0) == entry)
                found = g->child(j);
    }
    auto *print = menu->findChild<QPushButton *>(QStringLiteral("btPrint"));
    if (!found || !print) {
        // Closing the menu here keeps it from staying open when there is nothing to print.
        qobject_cast<QDialog *>(menu)->reject();
        return false;
    }
    // The entry is made current before the click, so "Drucken" acts on it.
    tree->setCurrentItem(found);
    print->click();
    return true;
}

void AnswerWithStartValues(kxtest::DialogScript &script, QStringList *shown, int steps)
{
    // Adds `steps` identical steps, each deciding by the type of the dialog it is given.
    for (int i = 0; i < steps; ++i) {
        script.then([shown](QWidget *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) {
                shown->append(box->text());
                box->accept();
                return;
            }
            // Tested before the generic branch, so this dialog is rejected rather than confirmed.
            if (qobject_cast<TfrmKlassenSelect *>(d)) {
                qobject_cast<QDialog *>(d)->reject();
                return;
            }
            // A widget that is not a QDialog is recorded but left open.
            shown->append(d->windowTitle() + QStringLiteral(" (bestätigt)"));
            if (auto *dlg = qobject_cast<QDialog *>(d))
                dlg->accept();
        });
    }
}

std::unique_ptr<TQVAppContext> StartProgram(const QString &programDir)
{
    auto ctx = std::make_unique<TQVAppContext>(QStringList{QStringLiteral("kornalis")},
                                               QDir(programDir).filePath(QStringLiteral("kornalis")));
    // The administrator check is replaced by a constant no.
    ctx->AdminCheck = [] { return false; };
    const TQVStartOutcome outcome = ctx->Start();
    // Both are required: a Running outcome without a main window still counts as a failed start.
    if (outcome != TQVStartOutcome::Running || !ctx->MainWindow()) {
        qWarning("The program did not reach its main window (start outcome %d)", int(outcome));
        return nullptr;
    }
    return ctx;
}

std::unique_ptr<TQVAppContext> StartProgramForOwnSchools(const QString &programDir)
{
    // The engine is configured before the program starts; sound and database options are set only
    // once the start succeeded.
    kxfbtest::configureEngine();
    auto ctx = StartProgram(programDir);
    if (ctx) {
        SetSoundEnabled(false);
        dmData->NewDatabaseOptions = kxfbtest::fastCreate();
    }
    return ctx;
}

std::unique_ptr<TQVAppContext> StartProgramInOwnHome(const QTemporaryDir &home, const QTemporaryDir &prog)
{
    kxdmtest::QuietPlatformWarnings();
    // An invalid folder returns null before the home is redirected.
    if (!home.isValid() || !prog.isValid())
        return nullptr;
    // The redirect comes before the start, so the started program sees the test's home.
    kxtest::redirectHome(home.path());
    return StartProgramForOwnSchools(prog.path());
}

bool ChooseOnlySchool(const TQVAppContext &ctx, QStringList *shown)
{
    kxtest::DialogScript choice;
    // If the choice does not list exactly one school, QVERIFY records the failure and leaves this
    // step without pressing OK.
    choice.then([](QWidget *d) {
        auto *tree = d->findChild<QTreeWidget *>(QStringLiteral("tvLokal"));
        QVERIFY(tree && tree->topLevelItemCount() == 1);
        tree->topLevelItem(0)->setSelected(true);
        d->findChild<QPushButton *>(QStringLiteral("btnOKLokal"))->click();
    });
    // This click opens the school choice that the script's step answers; the texts are read only
    // after the click returns.
    ctx.MainWindow()->findChild<QPushButton *>(QStringLiteral("btAuswahlSchule"))->click();
    if (shown)
        *shown = choice.texts();
    // Success is read from ProgEnv rather than from the dialogs.
    return ProgEnv->DBOpen;
}

std::unique_ptr<TQVAppContext> StartProgramWithOnlySchool(const QString &programDir)
{
    auto ctx = StartProgram(programDir);
    if (!ctx)
        return ctx;
    QStringList shown;
    if (!ChooseOnlySchool(*ctx, &shown)) {
        qWarning("No school was opened; the dialogs showed:\n%s", qPrintable(shown.join(u'\n')));
        return nullptr;
    }
    return ctx;
}

bool ProgramWithOnlySchool::start()
{
    if (!m_home.isValid() || !m_prog.isValid()) {
        // Both folders' error strings are joined, so whichever one failed is named.
        qWarning("The temporary folders could not be made: %s",
                 qPrintable(m_home.errorString() + m_prog.errorString()));
        return false;
    }
    kxtest::redirectHome(m_home.path());
    m_ctx = StartProgramWithOnlySchool(m_prog.path());
    return m_ctx != nullptr;
}

void ChooseClassInPrintScope(QWidget *scope, const QString &klasse)
{
    // The class option is chosen first. If klasse is not listed, findText gives -1 and the list is
    // left without a current class.
    scope->findChild<QRadioButton *>(QStringLiteral("rbKlasse"))->click();
    auto *klassen = scope->findChild<QComboBox *>(QStringLiteral("cbKlassen"));
    klassen->setCurrentIndex(klassen->findText(klasse));
    scope->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
}

kxtest::DialogScript::Step SaveZipBackupStep(QString *archive)
{
    return [archive](QWidget *w) {
        auto *dialog = qobject_cast<TfrmQVDBBackup *>(w);
        if (!dialog) {
            qobject_cast<QDialog *>(w)->reject();
            return;
        }
        // The save prompt is replaced by one that returns the proposed start path unchanged.
        dialog->AskSaveFile = [](QWidget *, const QString &, const QString &start, const QString &,
                                 const QString &) { return start; };
        // The clicks are queued so that they run from the dialog's own event loop after this step
        // returns. The file name is read between "Sichern" and "Schließen".
        QTimer::singleShot(0, dialog, [archive, dialog] {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSichern")), Qt::LeftButton);
            *archive = dialog->lastBackupFile();
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btSchliessen")), Qt::LeftButton);
        });
    };
}

bool CreateSchool(const QString &name)
{
    // File name, database and local session kind must all be set before DBOpen.
    ProgEnv->FAFileName = name;
    ProgEnv->FDataBase = name;
    DBServerLogin.SessionKind = QStringLiteral("L");
    const bool open = dmData->DBOpen();
    // the main window shows the open school as after a school choice (its commands enabled)
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<TfrmMain *>(w))
            main->ShowDBStatus();
    }
    return open;
}

bool OpenSchoolFromMenu(const TQVAppContext &ctx, const QString &name, QStringList *shown)
{
    // This hook takes the place of the selection dialog: it applies the local choice of name in
    // the data folder and reports success.
    dmData->Hooks.SelectDialog = [name](const QString &) {
        ApplySchoolChoice(TQVSchoolChoice::local(ProgEnv->DataDir(), name), DBServerLogin);
        return true;
    };
    kxtest::DialogScript dialogs;
    ctx.MainWindow()->findChild<QAction *>(QStringLiteral("acDBSelect"))->trigger();
    if (shown)
        *shown = dialogs.texts();
    // The result comes from the data module's state, not from the dialogs.
    return dmData->State().open;
}

} // namespace kxapptest
