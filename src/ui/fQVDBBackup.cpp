/*
 * Connects the backup dialog's widgets to its actions. Page visibility, message texts and
 * data-folder codes come from TQVDBBackupRules, and archive work goes to TQVZipBackup. A
 * TQVDBBackupState snapshot (open school, read-only flag, folder existence) drives applyPages,
 * fillDatabases and refreshTexts, and most actions end by calling them again. m_filling mutes the
 * tab and list handlers while the code itself changes those widgets. m_running (set by setRunning)
 * locks the buttons and blocks closing while a backup or restore runs, and m_cancel is handed by
 * pointer to the progress monitor. File and folder prompts go through replaceable std::function
 * members, and execute splits into prepare, exec and takeChoices.
 */
#include "ui/fQVDBBackup.h"
#include "ui_fQVDBBackup.h"
#include "ui/fQVPasswordSet.h"
#include "firebird/fbdbcrypt.h"
#include "domain/dbpassword.h"

#include "domain/data.h"
#include "firebird/schema.h"
#include "firebird/enginebackup.h"
#include "ui/fQVDirBackupZIP.h"
#include "domain/progsettings.h"
#include "domain/serverlogin.h"
#include "base/qvfile.h"
#include "ui/qvfiledesktop.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "domain/qvprogmessages.h"
#include "base/version.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTabBar>

namespace {

// Falls back to the compiled-in product name when there is no program environment or its name is
// empty.
QString programName()
{
    return ProgEnv && !ProgEnv->PName.isEmpty() ? ProgEnv->PName : QStringLiteral(KX_PRODUCT_NAME);
}

// Empty without a program environment. Callers append a school name by plain concatenation
// (dataDir() + name), so the folder is taken through IncludeSlash.
QString dataDir()
{
    return ProgEnv ? IncludeSlash(ProgEnv->DataDir()) : QString();
}

} // namespace

TfrmQVDBBackup::TfrmQVDBBackup(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVDBBackup)
{
    // Starts in the idle layout: the progress bars and "Abbrechen" are hidden and the action
    // buttons are enabled.
    ui->setupUi(this);
    setRunning(false);
    setWindowTitle(TQVDBBackupRules::Caption(programName(), ProgEnv && ProgEnv->PPortableVersion));

    // An empty result means the user cancelled; every caller treats an empty file name as "do
    // nothing".
    AskSaveFile = [](QWidget *owner, const QString &title, const QString &startFile, const QString &filter,
                     const QString &suffix) {
        QFileDialog dialog(owner, title, startFile, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(startFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
    AskOpenFile = [](QWidget *owner, const QString &title, const QString &startFolder, const QString &filter) {
        QFileDialog dialog(owner, title, startFolder, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
    AskFolder = [](QWidget *owner, const QString &title) {
        return BrowseForFolder(TQVSpecialFolder::Desktop, title, owner);
    };
    // Opening a folder is delegated to StartProgram with no arguments, so the file manager is
    // whatever handles a folder path.
    OpenFolder = [this](const QString &folder) { StartProgram(folder, {}, this); };

    connect(ui->btSichern, &QPushButton::clicked, this, [this] { ManualBackup(); });
    connect(ui->btWiederherstellen, &QPushButton::clicked, this, [this] { Restore(); });
    connect(ui->btReparieren, &QPushButton::clicked, this, [this] { Repair(); });
    connect(ui->btLoeschen, &QPushButton::clicked, this, [this] { Delete(); });
    connect(ui->btKennwortAendern, &QPushButton::clicked, this, [this] { ChangePassword(); });
    connect(ui->btDataDir, &QToolButton::clicked, this, [this] { ChooseDataDir(); });
    connect(ui->btBackupDir, &QToolButton::clicked, this, [this] { ChooseBackupDir(); });
    connect(ui->btDatenordnerOeffnen, &QPushButton::clicked, this, [this] { OpenDataDir(); });
    connect(ui->btSicherungsordnerOeffnen, &QPushButton::clicked, this, [this] { OpenBackupDir(); });
    // Only raises the flag; the running backup or restore sees it through the pointer given to
    // BackupProgressMonitor and stops there.
    connect(ui->btAbbrechen, &QPushButton::clicked, this, [this] { m_cancel = true; });
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    // Without a program environment the help button shows nothing, since the text needs its
    // folders.
    connect(ui->btHilfe, &QPushButton::clicked, this, [this] {
        if (!ProgEnv)
            return;
        ShowTaskMessage(this, QStringLiteral("Datenordner auswählen"),
                        TQVDBBackupRules::HelpText(ProgEnv->DefaultDataDir(), ProgEnv->ProgDir(),
                                                   GetMyDocumentsDir(), programName()),
                        QStringLiteral("I"));
    });
    // Every tab switch goes through pageChanged, which re-applies the data-folder choice;
    // m_filling suppresses this while the code sets the tab itself.
    connect(ui->pcBackup, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    connect(ui->lbDatabases, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    // "Eintrag löschen" empties the other-folder entry and falls back to the standard data folder,
    // both in the field and in ProgEnv->FDataDirA.
    connect(ui->edDataDirA, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Eintrag löschen"), this, [this] {
            ui->edDataDirA->clear();
            ui->rbStandard->setChecked(true);
            if (ProgEnv)
                ProgEnv->FDataDirA.clear();
        });
        menu.exec(ui->edDataDirA->mapToGlobal(pos));
    });
    // Clearing the backup folder stores an empty one; refreshTexts then shows what BackupDir()
    // yields without it.
    connect(ui->edBackupDir, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Eintrag löschen"), this, [this] {
            if (ProgEnv)
                ProgEnv->SetBackupDir(QString());
            refreshTexts();
        });
        menu.exec(ui->edBackupDir->mapToGlobal(pos));
    });
    // Clicks on these two labels are caught in eventFilter and show the full path in a message
    // box.
    ui->lbDatenbank->installEventFilter(this);
    ui->lbSicherungsordner->installEventFilter(this);
    connect(ui->lbDBOrdner, &QLabel::linkActivated, this, [this](const QString &) { OpenDataDir(); });
}

TfrmQVDBBackup::~TfrmQVDBBackup()
{
    delete ui;
}

// The order of checks matters. No environment refuses. An unreadable school password defers to the
// program gate. An empty stored password lets everyone through. A password equal to the program's
// own uses the program gate so the user is not asked twice. Only a different password is typed and
// verified, and a mismatch shows message 510.
bool CheckSchoolAdmin(const QString &schoolFolder)
{
    if (!ProgEnv)
        return false;
    bool ok = false;
    const QString stored = TQVDBBackupRules::SchoolAdminPassword(schoolFolder, &ok);
    if (!ok)
        return ProgEnv->CheckPWAdmin();
    if (stored.isEmpty())
        return true;
    if (stored == ProgEnv->PWAdmin)
        return ProgEnv->CheckPWAdmin(); // the gate of this run knows it already
    const QString typed = ProgEnv->QVGetKennwort(QStringLiteral("Administratorkennwort"));
    if (TQVProg::VerifyPassword(stored, typed))
        return true;
    ShowProgramMessage(510);
    return false;
}

// The dialog lives on the stack for one run; its result and choices are only taken inside execute.
void RunBackupDialog(QWidget *owner, const QString &dbName)
{
    TfrmQVDBBackup dialog(owner);
    dialog.execute(dbName);
}

// Returns false without running when there is no environment or prepare fails. The choices are
// applied through takeChoices only when the dialog was accepted ("Schließen" is wired to accept);
// Esc or the close box skip them.
bool TfrmQVDBBackup::execute(const QString &dbName)
{
    if (!ProgEnv || !prepare(dbName))
        return false;
    // the data module's connection stays closed while the dialog is shown (DBBackup closed it)
    if (dmData)
        dmData->DBClose();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        takeChoices();
    return ok;
}

// Writes the data-folder radio choice back into ProgEnv and re-checks the folder, then stores the
// automatic-backup switch.
void TfrmQVDBBackup::takeChoices()
{
    if (!ProgEnv)
        return;
    applyDataDirChoice();
    ProgEnv->AutoBackup = ui->cbAutoBackup->isChecked();
}

// Resets the per-run fields so a second prepare on the same dialog does not keep the previous
// school, cancel flag or folder choice.
bool TfrmQVDBBackup::prepare(const QString &dbName)
{
    if (!ProgEnv)
        return false;
    TQVProg &env = *ProgEnv;
    m_cancel = false;
    m_dbName = dbName;
    m_readOnly = env.ReadOnly;
    m_dataDirChosen = false;
    env.CheckDataDir(false);

    // DataDirButton maps the stored code to an index into the four radio buttons, so it must yield
    // 0 to 3.
    const int button = TQVDBBackupRules::DataDirButton(env.DataDirCode);
    QRadioButton *buttons[] = {ui->rbStandard, ui->rbProgramm, ui->rbDokumente, ui->rbAnderer};
    buttons[button]->setChecked(true);
    // The portable version always uses the program folder, so every folder choice and folder field
    // is disabled.
    if (env.PPortableVersion) {
        ui->rbProgramm->setChecked(true);
        for (QWidget *w : {static_cast<QWidget *>(ui->rbStandard), static_cast<QWidget *>(ui->rbDokumente),
                           static_cast<QWidget *>(ui->rbAnderer), static_cast<QWidget *>(ui->btDataDir),
                           static_cast<QWidget *>(ui->btBackupDir), static_cast<QWidget *>(ui->edDataDirA),
                           static_cast<QWidget *>(ui->edBackupDir)})
            w->setEnabled(false);
    } else {
        ui->rbStandard->setText(ui->rbStandard->text() + QStringLiteral("   (empfohlen)"));
    }
    // A documents path shorter than two characters (empty, for example) means no usable documents
    // folder, so that option is disabled.
    if (GetMyDocumentsDir().size() < 2)
        ui->rbDokumente->setEnabled(false);
    ui->cbAutoBackup->setChecked(env.AutoBackup);

    // Order: pages first (turned to the first visible page), then the school list, then the texts,
    // which also call applyPages again without turning the page.
    applyPages(true);
    fillDatabases();
    refreshTexts();
    return true;
}

// ---------------------------------------------------------------------------------------------
// State

TQVDBBackupState TfrmQVDBBackup::state() const
{
    // A snapshot rebuilt on each call, so it follows folder changes. Both existence flags are
    // false when the name they depend on is empty.
    TQVDBBackupState s;
    s.readOnly = m_readOnly;
    s.dbName = m_dbName;
    s.dataDirExists = !dataDir().isEmpty() && QFileInfo(dataDir()).isDir();
    s.dbDirExists = !m_dbName.isEmpty() && QFileInfo(dataDir() + m_dbName).isDir();
    s.dataDirChosen = m_dataDirChosen;
    s.cryptAvailable = kx::db::FbDatabaseCrypt::isAvailable();
    return s;
}

// Tab visibility and index changes emit currentChanged; m_filling keeps pageChanged from applying
// the folder choice and refilling the list in the middle.
void TfrmQVDBBackup::applyPages(bool showFirst)
{
    const TQVDBBackupPages p = TQVDBBackupRules::Pages(state());
    m_filling = true;
    // Five tabs are assumed, matching the five entries of the rules' visible array.
    for (int i = 0; i < 5; ++i)
        ui->pcBackup->setTabVisible(i, p.visible[i]);
    // the page the user chose stays, unless it is no longer shown
    if (showFirst || !p.visible[ui->pcBackup->currentIndex()])
        ui->pcBackup->setCurrentIndex(p.first);
    m_filling = false;
}

bool TfrmQVDBBackup::pageVisible(TQVDBBackupPages::Page page) const
{
    return ui->pcBackup->isTabVisible(page);
}

TQVDBBackupPages::Page TfrmQVDBBackup::currentPage() const
{
    // The page enum values are used directly as tab indices.
    return TQVDBBackupPages::Page(ui->pcBackup->currentIndex());
}

bool TfrmQVDBBackup::buttonEnabled(const QString &objectName) const
{
    // Looked up by object name so tests can ask for any widget; an unknown name counts as
    // disabled.
    const QWidget *w = findChild<QWidget *>(objectName);
    return w && w->isEnabled();
}

void TfrmQVDBBackup::applyDataDirChoice()
{
    if (!ProgEnv)
        return;
    // The checked radio button becomes an index: Standard 0, Programm 1, Dokumente 2, Anderer 3
    // (none checked also gives 0). For example rbDokumente gives 2, and DataDirCode(2) is stored.
    int button = 0;
    if (ui->rbProgramm->isChecked())
        button = 1;
    else if (ui->rbDokumente->isChecked())
        button = 2;
    else if (ui->rbAnderer->isChecked())
        button = 3;
    ProgEnv->DataDirCode = TQVDBBackupRules::DataDirCode(button);
    ProgEnv->ApplyDataDirCode();
    ProgEnv->CheckDataDir(false);
}

// Clearing and adding items emits selection signals; m_filling mutes them, and one explicit
// selectionChanged afterwards leaves "Reparieren" and "Löschen" disabled because nothing is
// selected.
void TfrmQVDBBackup::fillDatabases()
{
    m_filling = true;
    ui->lbDatabases->clear();
    ui->lbDatabases->addItems(TQVDBBackupRules::Databases(dataDir()));
    ui->lbDatabases->clearSelection();
    ui->lbDatabases->setCurrentRow(-1);
    m_filling = false;
    selectionChanged();
}

QStringList TfrmQVDBBackup::listedDatabases() const
{
    QStringList names;
    for (int i = 0; i < ui->lbDatabases->count(); ++i)
        names << ui->lbDatabases->item(i)->text();
    return names;
}

QString TfrmQVDBBackup::selectedDatabase() const
{
    const QList<QListWidgetItem *> items = ui->lbDatabases->selectedItems();
    // An empty string stands for "no selection", which every caller checks before acting.
    return items.isEmpty() ? QString() : items.first()->text();
}

void TfrmQVDBBackup::selectDatabase(const QString &name)
{
    // Exact match only; a name not in the list leaves the selection unchanged.
    const QList<QListWidgetItem *> items = ui->lbDatabases->findItems(name, Qt::MatchExactly);
    if (!items.isEmpty())
        ui->lbDatabases->setCurrentItem(items.first());
}

void TfrmQVDBBackup::selectionChanged()
{
    // Skipped while the list is being filled and during a running backup or restore, when
    // setRunning controls the buttons and calls this again at the end.
    if (m_filling || m_running)
        return;
    const bool selected = !selectedDatabase().isEmpty();
    ui->btReparieren->setEnabled(selected);
    // Deleting also needs the rules' loeschenAllowed for the current state, so a selection alone
    // is not enough.
    ui->btLoeschen->setEnabled(selected && TQVDBBackupRules::Pages(state()).loeschenAllowed);
}

void TfrmQVDBBackup::refreshTexts()
{
    if (!ProgEnv)
        return;
    // Long paths are cut in the middle to fit the field, with at least 100 pixels (a 60-pixel
    // field still elides to 100). The full path goes into the tooltip.
    auto shortened = [this](QLineEdit *ed, const QString &text) {
        const QString native = QDir::toNativeSeparators(text);
        ed->setText(ed->fontMetrics().elidedText(native, Qt::ElideMiddle, std::max(100, ed->width() - 10)));
        ed->setToolTip(native);
    };
    shortened(ui->edDataDirA, ProgEnv->DataDirA());
    shortened(ui->edBackupDir, ProgEnv->BackupDir());
    ui->lbDatenbank->setText(QStringLiteral("Datenbank:  ") + m_dbName);
    // The label is a rich-text link, so the path is HTML-escaped; clicking it calls OpenDataDir.
    ui->lbDBOrdner->setText(QStringLiteral("<a href=\"#\">") +
                            QDir::toNativeSeparators(dataDir() + m_dbName).toHtmlEscaped() + QStringLiteral("</a>"));
    ui->lbKennwortDB->setText(m_dbName);
    // Re-evaluates the pages without turning to the first one, since a folder change can hide the
    // current page.
    applyPages();
}

// Switching pages applies the data-folder radio choice at once. The repair page refills its list
// because the chosen folder may have changed.
void TfrmQVDBBackup::pageChanged(int index)
{
    if (m_filling)
        return;
    applyDataDirChoice();
    if (index == TQVDBBackupPages::Reparieren)
        fillDatabases();
    refreshTexts();
}

void TfrmQVDBBackup::reject()
{
    // Blocks Esc and the close box while an operation runs, so it cannot be left without
    // cancelling.
    if (m_running)
        return; // a running backup or restore ends through "Abbrechen"
    QDialog::reject();
}

void TfrmQVDBBackup::setRunning(bool running)
{
    m_running = running;
    ui->lbFortschritt->setVisible(running);
    ui->pbDatei->setVisible(running);
    ui->pbGesamt->setVisible(running);
    ui->btAbbrechen->setVisible(running);
    // The tab bar is disabled too, so the page cannot change (and re-apply the folder) mid-run.
    for (QWidget *w : {static_cast<QWidget *>(ui->btSichern), static_cast<QWidget *>(ui->btWiederherstellen),
                       static_cast<QWidget *>(ui->btSchliessen), static_cast<QWidget *>(ui->pcBackup->tabBar())})
        w->setEnabled(!running);
    // Each run starts uncancelled with empty progress bars. The wait cursor is pushed once here
    // and restored only if one is set, so an idle call from the constructor leaves the cursor
    // alone.
    if (running) {
        m_cancel = false;
        ui->pbDatei->setValue(0);
        ui->pbGesamt->setValue(0);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        selectionChanged();
    }
}

void TfrmQVDBBackup::showMessage(const TQVDBBackupRules::Message &m)
{
    // Plain messages use a simple information box; the others use the task dialog with heading and
    // kind from the rules.
    if (m.plain)
        QMessageBox::information(this, windowTitle(), m.text);
    else
        ShowTaskMessage(this, m.heading, m.text, m.kind);
}

// ---------------------------------------------------------------------------------------------
// Sichern

void TfrmQVDBBackup::ManualBackup()
{
    // Needs the school that was open; with none the button does nothing.
    if (!ProgEnv || m_dbName.isEmpty())
        return;
    // The default backup folder is created first so the save dialog can start inside it. The
    // proposed name combines the program code, the school and the current time.
    const QString folder = TQVZipBackup::DefaultBackupFolder(ProgEnv->BackupDir(), dataDir());
    MakeDir(folder);
    const QString proposed = IncludeSlash(folder) + TQVZipBackup::ArchiveFileName(ProgEnv->PBackupProgCode, m_dbName,
                                                                                   QDateTime::currentDateTime());
    const QString file = AskSaveFile ? AskSaveFile(this, QStringLiteral("Sicherungsdatei speichern unter"), proposed,
                                                   QStringLiteral("QVS Sicherungsdatei (*.zip)"), QStringLiteral("zip"))
                                     : QString();
    if (file.isEmpty())
        return;
    setRunning(true);
    TQVBackupOutcome outcome;
    // Any exception is turned into a failure with a default outcome and "Unbekannter Fehler", so
    // the busy state is always undone below.
    try {
        TQVBackupMonitor monitor = BackupProgressMonitor(ui->pbDatei, ui->pbGesamt, &m_cancel);
        monitor.testStarts = [] { ShowWaitInfo(QStringLiteral("Sicherungsdatei wird geprüft")); };
        // written beside the chosen file and tested before it takes its name
        outcome = TQVZipBackup::Write(dataDir(), m_dbName, file, TQVZipBackup::ManualExtensions(),
                                      ProgEnv->PBackupCode.toLatin1(), monitor);
    } catch (...) {
        outcome = TQVBackupOutcome();
        outcome.error = QStringLiteral("Unbekannter Fehler");
    }
    // The archive test may have shown a wait info through testStarts, so it is hidden before the
    // busy state ends.
    HideWaitInfo();
    setRunning(false);
    if (outcome.testFailed) {
        // a backup that does not pass its test is no backup: it was removed and is reported as failed
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("Die Sicherungsdatei enthält fehlerhafte Dateien\n\n") + outcome.error);
        outcome.error = QStringLiteral("Die Prüfung der Sicherungsdatei ist fehlgeschlagen: ") + outcome.error;
    }
    // Only a finished backup is remembered as lastBackupFile; any other outcome clears it.
    if (outcome.status == TQVBackupStatus::Done) {
        m_lastFile = file;
        ShowTaskMessage(this, QStringLiteral("Datensicherung durchgeführt"),
                        TQVDBBackupRules::BackupDoneText(file, outcome.fileCount, false), QStringLiteral("I"));
        return;
    }
    m_lastFile.clear();
    showMessage(TQVDBBackupRules::BackupFailure(outcome, false));
    // After a cancel the data folder is opened through OpenDataDir, which asks for the
    // administrator password first.
    if (outcome.status == TQVBackupStatus::Cancelled)
        OpenDataDir();
}

// ---------------------------------------------------------------------------------------------
// Wiederherstellen

void TfrmQVDBBackup::Restore()
{
    if (!ProgEnv)
        return;
    const QString start = TQVDBBackupRules::RestoreStartFolder(ProgEnv->BackupDir(), dataDir());
    const QString file =
        AskOpenFile ? AskOpenFile(this, QStringLiteral("QVS Sicherungsdatei auswählen"), start,
                                  QStringLiteral("QVS Sicherungsdatei (*.qvz *.zip *.bkp);;QVS Sicherungsdatei (*.zip);;"
                                                 "QVS Sicherungsdatei (*.qvz);;QVS Sicherungsdatei (*.bkp)"))
                    : QString();
    // A cancelled dialog or a path that is no existing file ends without a message.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;

    // Engine backups (.bkp) take the separate data-module path. When the info cannot be read, the
    // target stays empty and the restore counts as a new school.
    if (file.endsWith(QLatin1String(".bkp"), Qt::CaseInsensitive)) {
        // the engine backup: the target is the school its description names
        TQVEngineBackupInfo info;
        QString target;
        if (TQVEngineBackupFile::ReadInfo(file, info))
            target = TdmData::RestoreTargetName(info.description);
        const bool replaces = !target.isEmpty() && QFileInfo(dataDir() + target).isDir();
        // Replacing an existing school folder needs that school's own administrator password; a
        // new school needs the program's.
        if (replaces ? !CheckSchoolAdmin(dataDir() + target) : !ProgEnv->CheckPWAdmin())
            return;
        if (dmData && dmData->DataBaseRestore(file))
            ShowTaskMessage(this, QStringLiteral("Wiederherstellung ausgeführt"),
                            TQVDBBackupRules::RestoreDoneText(dataDir()), QStringLiteral("I"));
        // The list is refilled whether or not the restore succeeded.
        fillDatabases();
        return;
    }

    const TQVZipBackupInfo info = TQVZipBackup::Inspect(file);
    // A file that is no archive or names no school is reported with the rules' NoData text.
    if (!info.isArchive || info.schoolName.isEmpty()) {
        TQVRestoreOutcome none;
        none.status = TQVRestoreStatus::NoData;
        showMessage(TQVDBBackupRules::RestoreFailure(none));
        return;
    }
    const QString target = dataDir() + info.schoolName;
    const bool replaces = QFileInfo(target).isDir();
    if (replaces ? !CheckSchoolAdmin(target) : !ProgEnv->CheckPWAdmin())
        return;
    // AskTaskChoice returns 1 for the first button ("Datenbank wiederherstellen"); anything else
    // aborts.
    if (AskTaskChoice(this, QStringLiteral("Datenbank aus Sicherungsdatei wiederherstellen?"),
                      TQVDBBackupRules::RestoreQuestionText(file, info.schoolName, dataDir()),
                      QStringLiteral("Datenbank wiederherstellen"), QStringLiteral("Abbrechen")) != 1)
        return;

    setRunning(true);
    TQVRestoreOutcome outcome;
    try {
        outcome = TQVZipBackup::Restore(file, dataDir(), ProgEnv->PBackupCode.toLatin1(),
                                        BackupProgressMonitor(ui->pbDatei, ui->pbGesamt, &m_cancel));
    } catch (...) {
        outcome = TQVRestoreOutcome();
        outcome.error = QStringLiteral("Unbekannter Fehler");
    }
    setRunning(false);
    if (outcome.status == TQVRestoreStatus::Done)
        ShowTaskMessage(this, QStringLiteral("Wiederherstellung ausgeführt"), TQVDBBackupRules::RestoreDoneText(dataDir()),
                        QStringLiteral("I"));
    else
        showMessage(TQVDBBackupRules::RestoreFailure(outcome));
    // Refilling shows a newly restored school in the repair list.
    fillDatabases();
}

// ---------------------------------------------------------------------------------------------
// Reparieren

void TfrmQVDBBackup::Repair()
{
    const QString name = selectedDatabase();
    if (name.isEmpty() || !dmData)
        return;
    if (AskTaskChoice(this, QStringLiteral("Datenbank reparieren"), TQVDBBackupRules::RepairQuestionText(name),
                      QStringLiteral("Reparaturfunktion starten"), QStringLiteral("Abbrechen")) != 1)
        return;
    // Repair has no cancel, so it disables the buttons directly instead of using setRunning.
    ui->btReparieren->setEnabled(false);
    ui->btLoeschen->setEnabled(false);
    ui->btSchliessen->setEnabled(false);
    const QString folder = dataDir() + name;
    // the list holds local schools: a network school chosen before must not be the one repaired
    const QString kind = DBServerLogin.SessionKind;
    // The session kind is switched to local for the repair and restored afterwards, because the
    // list only holds schools of the local data folder.
    DBServerLogin.SessionKind = QStringLiteral("L");
    const TQVDBBackupRules::RepairOutcome outcome = TQVDBBackupRules::RunRepair([&](int step) {
        ShowWaitInfo(QStringLiteral("Datenbankreparatur: Schritt %1 von 3").arg(step));
        // Step numbers below 3 repair the school folder and step 3 optimizes it; the wait info
        // shows the step out of three.
        return step < 3 ? dmData->DBRepair(folder) : dmData->DBOptimize(folder);
    });
    DBServerLogin.SessionKind = kind;
    HideWaitInfo();
    ui->btSchliessen->setEnabled(true);
    // Re-enables "Reparieren" and "Löschen" according to the current selection.
    selectionChanged();
    const TQVDBBackupRules::Message m = TQVDBBackupRules::RepairDoneMessage(name, outcome);
    // The extra argument is "signal" when the repair went through and empty otherwise.
    ShowTaskMessage(this, m.heading, m.text, m.kind, outcome.ok() ? QStringLiteral("signal") : QString());
}

void TfrmQVDBBackup::ChangePassword()
{
    // Only for the school that was open, with the data module present and the password page
    // allowed by the rules for the current state.
    if (m_dbName.isEmpty() || !dmData || !ProgEnv || !TQVDBBackupRules::Pages(state()).visible[TQVDBBackupPages::Kennwort])
        return;
    if (!ProgEnv->CheckPWAdmin())
        return;
    TfrmQVPasswordSet ask(this);
    if (!ask.execute(QStringLiteral("Passwort ändern")))
        return;
    // The buttons stay disabled while DBSetPassword runs, so it cannot be started twice or the
    // dialog closed.
    ui->btKennwortAendern->setEnabled(false);
    ui->btSchliessen->setEnabled(false);
    // the page belongs to the local school that was open (a folder of the data folder)
    DBSetPassword(ask.FPassword, dataDir() + m_dbName);
    ui->btKennwortAendern->setEnabled(true);
    ui->btSchliessen->setEnabled(true);
}

void TfrmQVDBBackup::Delete()
{
    const QString name = selectedDatabase();
    if (name.isEmpty() || !ProgEnv || !TQVDBBackupRules::Pages(state()).loeschenAllowed)
        return;
    const QString folder = dataDir() + name;
    // Deletion needs the deleted school's own administrator password, not the program's.
    if (!CheckSchoolAdmin(folder))
        return;
    if (AskTaskChoice(this, QStringLiteral("Datenbank löschen"), TQVDBBackupRules::DeleteQuestionText(name),
                      QStringLiteral("Datenbank löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    // the remembered school is forgotten only when it is the one deleted
    if (name == ProgEnv->FAFileName || name == ProgEnv->FDataBase) {
        ProgEnv->FAFileName.clear();
        ProgEnv->FDataBase.clear();
    }
    // If the open school itself is deleted, the dialog forgets it so the pages and texts no longer
    // refer to it.
    if (name == m_dbName)
        m_dbName.clear();
    // The data module's connection is closed before the folder is removed, since files in use
    // cannot be deleted.
    if (dmData)
        dmData->DBClose();
    QString error;
    if (TQVDBBackupRules::DeleteSchool(dataDir(), name, &error)) {
        // Success is signalled only by a beep; the refilled list shows the school gone.
        QApplication::beep();
    } else {
        ShowTaskMessage(this, QStringLiteral("Datenbank konnte nicht gelöscht werden"),
                        QStringLiteral("Die Datenbank <b>") + name.toHtmlEscaped() +
                            QStringLiteral("</b> konnte nicht vollständig gelöscht werden,") +
                            QStringLiteral("da sie gerade verwendet wird oder keine Berechtigung zum Löschen von "
                                           "Dateien vorhanden sind.<br><br>") +
                            error.toHtmlEscaped(),
                        QStringLiteral("W"), QStringLiteral("signal"));
    }
    fillDatabases();
    refreshTexts();
}

// ---------------------------------------------------------------------------------------------
// Speichern

void TfrmQVDBBackup::ChooseDataDir()
{
    if (!ProgEnv || !AskFolder)
        return;
    const QString folder = AskFolder(this, QStringLiteral("Datenordner auswählen"));
    if (folder.isEmpty())
        return;
    ui->rbAnderer->setChecked(true);
    // A browsed folder always becomes the "Anderer" choice: code "A" with the folder stored with a
    // trailing separator.
    ProgEnv->DataDirCode = QStringLiteral("A");
    ProgEnv->FDataDirA = IncludeSlash(folder);
    // Recorded in the state, which the rules use to choose the pages.
    m_dataDirChosen = true;
    applyDataDirChoice();
    fillDatabases();
    refreshTexts();
    // The settings are saved and reloaded at once, and the texts refreshed again so they show the
    // reloaded values.
    SaveProgSettings();
    LoadProgSettings();
    refreshTexts();
}

void TfrmQVDBBackup::ChooseBackupDir()
{
    if (!ProgEnv || !AskFolder)
        return;
    const QString folder = AskFolder(this, QStringLiteral("Standard-Sicherungsordner festlegen"));
    if (folder.isEmpty())
        return;
    // Stored with a trailing separator; refreshTexts shows it shortened in the field.
    ProgEnv->SetBackupDir(IncludeSlash(folder));
    refreshTexts();
}

void TfrmQVDBBackup::OpenDataDir()
{
    // Both folder-opening actions sit behind the program's administrator password.
    if (!ProgEnv || !ProgEnv->CheckPWAdmin())
        return;
    // Applies the radio choice first so the folder opened is the one currently selected.
    applyDataDirChoice();
    if (OpenFolder)
        OpenFolder(dataDir());
}

void TfrmQVDBBackup::OpenBackupDir()
{
    if (!ProgEnv || !ProgEnv->CheckPWAdmin())
        return;
    QString folder = ProgEnv->BackupDir();
    // Without a usable backup folder, the "Backup" subfolder of the data folder is opened instead.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = dataDir() + QStringLiteral("Backup/");
    if (OpenFolder)
        OpenFolder(folder);
}

bool TfrmQVDBBackup::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on either label shows its full path and is consumed. The backup-folder label
    // shows the temporary folder, not BackupDir().
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->lbDatenbank) {
            QMessageBox::information(this, windowTitle(), QDir::toNativeSeparators(dataDir() + m_dbName));
            return true;
        }
        if (watched == ui->lbSicherungsordner) {
            QMessageBox::information(this, windowTitle(), QDir::toNativeSeparators(GetTempDir()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
