/*
 * Finds the password for an SQLite file. GetSQLitePassword first probes the file without a
 * password while a TQVSQLiteLockWaitWindow reports lock waits, and shows the prompt dialog only
 * when the file neither opens nor is in use. The probe drives the wait window through its
 * callback. A locked report shows or borrows the wait window and keeps it responsive; an unlocked
 * report hides or restores it. The destructor ends any wait still open.
 */
#include "ui/fQVPasswordGetSQLite.h"

#include "base/version.h"
#include "domain/sqlitefile.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"

#include "ui_fQVPasswordGetSQLite.h"

#include <QtCore/QFileInfo>

TfrmQVPasswordGetSQLite::TfrmQVPasswordGetSQLite(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmQVPasswordGetSQLite)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(KX_PRODUCT_NAME));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TfrmQVPasswordGetSQLite::~TfrmQVPasswordGetSQLite()
{
    delete ui;
}

QString TfrmQVPasswordGetSQLite::execute(const QString &fileName)
{
    ui->lbDatei->setText(QFileInfo(fileName).fileName());
    ui->edKennwort->clear();
    ui->edKennwort->setFocus();
    if (exec() != QDialog::Accepted)
        return SQLitePasswordCancelled();
    return ui->edKennwort->text();
}

QString GetSQLitePassword(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return QString();
    TQVSQLiteProbe probe = TQVSQLiteProbe::Refused;
    {
        // This scope ends the wait before the prompt appears; the destructor hides or restores the
        // window even if the probe returned while still locked.
        TQVSQLiteLockWaitWindow wait(fileName);
        probe = ProbeSQLiteFile(fileName, QString(), wait.callback());
    }
    if (probe == TQVSQLiteProbe::Opens)
        return QString();
    if (probe == TQVSQLiteProbe::InUse)
        return SQLiteFileInUseAnswer();
    TfrmQVPasswordGetSQLite prompt(DialogOwnerWindow(nullptr));
    return prompt.execute(fileName);
}

TQVSQLiteLockWaitWindow::TQVSQLiteLockWaitWindow(const QString &fileName)
    : m_text(QStringLiteral("Die Datei „%1“ wird von einem anderen Programm verwendet. Es wird gewartet, bis "
                            "sie frei ist.")
                 .arg(QFileInfo(fileName).fileName()))
{
}

TQVSQLiteLockWaitWindow::~TQVSQLiteLockWaitWindow()
{
    if (m_waiting)
        step(false);
}

std::function<bool(bool locked)> TQVSQLiteLockWaitWindow::callback()
{
    return [this](bool locked) { return step(locked); };
}

bool TQVSQLiteLockWaitWindow::step(bool locked)
{
    if (!locked) {
        if (!m_waiting)
            return true;
        m_waiting = false;
        if (m_ownWindow)
            HideWaitInfo();
        else
            WaitInfoSetText(m_textBefore);
        m_ownWindow = false;
        return true;
    }
    if (!m_waiting) {
        m_waiting = true;
        // A wait window that is already shown is only given the new text, and its old text is kept
        // to hand back when the wait ends.
        m_ownWindow = !WaitInfoVisible();
        if (m_ownWindow) {
            ShowWaitInfo(m_text, true);
        } else {
            m_textBefore = WaitInfoText();
            WaitInfoSetText(m_text);
        }
    }
    WaitInfoSetProgress(0, 0); // paints the window and lets it answer
    // Returning false tells the prober to stop waiting.
    return !WaitInfoCancelled();
}
