/*
 * Runs the shared register window on an FbTable. The constructor opens or refreshes the table;
 * setUp, called by the subclass once its widgets exist, ties the list model, record binder,
 * buttons and tools menu to that table; and execute shows the dialog modally and closes the table
 * afterwards. The list and the binder share the table's cursor: list clicks move the table through
 * listRowChosen, recordShown puts the list back on the table's row through syncListToTable, and
 * m_syncing stops that echo. Export, import and emptying the table each finish a pending edit or
 * check rights first, then report to the user through task messages.
 */
#include "catalog/addressregisterform.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fbmodel.h"
#include "firebird/fbtable.h"
#include "base/qvfile.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/waitcursor.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

using kx::db::FbError;
using kx::db::FbTable;
using kx::db::FbTableModel;

TQVAddressRegisterForm::TQVAddressRegisterForm(FbTable *table, const TQVAddressRegisterKind &kind,
                                               TQVAddressRegisterTexts texts, QWidget *parent)
    : TQVRecordDialog(parent), m_table(table), m_kind(kind), m_texts(std::move(texts))
{
    setCloseQuestion(CloseQuestion::MessageBox);
    // A closed table is opened and an open one refreshed, under a wait message. m_opened stays
    // false when there is no table or reading fails; setUp then leaves the model empty, and
    // execute returns false at once.
    ShowWaitInfo(m_texts.readingWait);
    try {
        if (m_table && !m_table->isActive())
            m_table->open();
        else if (m_table)
            m_table->refresh();
        m_opened = m_table && m_table->isActive();
        HideWaitInfo();
    } catch (const FbError &e) {
        HideWaitInfo();
        // The error is shown over the parent window, since this dialog is still being constructed.
        ShowTaskMessage(parent, m_texts.readingFailed, DataReadErrorContent(e), QStringLiteral("W"));
    }
}

void TQVAddressRegisterForm::setUp(const Widgets &w)
{
    m_w = w;
    // Without ProgEnv the window is editable. Read-only mode hides the insert, remove and post
    // buttons and disables import and emptying, while export stays available.
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    binder().setReadOnly(readOnly);

    m_model = new FbTableModel(this);
    m_model->setTable(m_opened ? m_table.data() : nullptr);
    // The list shows only the ID column, and each list row stands for one table record, so its row
    // number is the record number.
    m_model->setVisibleColumns({QStringLiteral("ID")});
    m_model->setHeader(QStringLiteral("ID"), QStringLiteral("Kurzbezeichnung"));
    m_w.list->setModel(m_model);
    m_w.list->horizontalHeader()->setStretchLastSection(true);
    m_w.list->verticalHeader()->hide();
    // The filter gives the list the Enter key and the first-letter jump; see eventFilter.
    m_w.list->installEventFilter(this);
    if (m_opened)
        binder().setTable(m_table);
    // m_syncing ignores the row changes syncListToTable makes itself, so only the user's choice
    // moves the table.
    connect(m_w.list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                if (!m_syncing && cur.isValid())
                    listRowChosen(cur.row());
            });
    // In picking mode a double click takes the entry and closes the dialog; otherwise it opens the
    // data page.
    connect(m_w.list, &QTableView::doubleClicked, this, [this] {
        if (m_select)
            accept();
        else
            showData();
    });

    connect(m_w.prior, &QPushButton::clicked, this, [this] { binder().prior(); });
    connect(m_w.next, &QPushButton::clicked, this, [this] { binder().next(); });
    // The data page opens only when the binder actually started a new record.
    connect(m_w.insert, &QPushButton::clicked, this, [this] {
        if (binder().insert())
            showNewRecordInput();
    });
    connect(m_w.remove, &QPushButton::clicked, this, [this] { deleteCurrent(); });
    connect(m_w.post, &QPushButton::clicked, this, [this] { binder().post(); });
    connect(m_w.pick, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_w.close, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton *b : {m_w.insert, m_w.remove, m_w.post})
        b->setVisible(!readOnly);

    auto *menu = new QMenu(this);
    menu->addAction(m_texts.exportMenu, this, &TQVAddressRegisterForm::chooseExportFile);
    QAction *imp = menu->addAction(m_texts.importMenu, this, &TQVAddressRegisterForm::chooseImportFile);
    QAction *del = menu->addAction(QStringLiteral("Tabelle löschen"), this, [this] { deleteTable(); });
    imp->setEnabled(!readOnly);
    del->setEnabled(!readOnly);
    m_w.tools->setMenu(menu);
    m_w.pages->setCurrentWidget(m_w.listPage);
    // Both calls put the list on the table's current row and set the buttons before the dialog is
    // shown.
    syncListToTable();
    recordShown();
}

bool TQVAddressRegisterForm::execute(bool select)
{
    m_select = select;
    m_selectedID.clear();
    if (!m_opened)
        return false;
    // The pick button shows only when picking, and the tools only when not picking.
    m_w.pick->setVisible(select);
    m_w.tools->setVisible(!select);
    // An entry counts as picked only when the dialog was accepted on an existing record that is
    // not being edited.
    const bool ok = exec() == QDialog::Accepted && binder().hasRecord() && !binder().isEditing();
    if (ok)
        m_selectedID = binder().value(QStringLiteral("ID")).toString();
    // The binder and the model let go of the table before it is closed, and a pending edit is
    // cancelled, so the table ends closed after every run.
    binder().setTable(nullptr);
    m_model->setTable(nullptr);
    if (m_table) {
        if (m_table->isEditing())
            m_table->cancel();
        m_table->close();
    }
    // An empty short name counts as no pick.
    return ok && !m_selectedID.isEmpty();
}

void TQVAddressRegisterForm::showData()
{
    m_w.pages->setCurrentWidget(m_w.dataPage);
}

void TQVAddressRegisterForm::showNewRecordInput()
{
    showData();
    m_w.idEdit->setFocus();
}

void TQVAddressRegisterForm::syncListToTable()
{
    if (!m_opened || !m_table || !m_w.list || !m_model)
        return;
    m_syncing = true;
    // Relies on the list row being equal to the record number. A number outside the model, such as
    // -1 with no current record, clears the selection instead.
    const int row = m_table->recNo();
    if (row >= 0 && row < m_model->rowCount())
        m_w.list->setCurrentIndex(m_model->index(row, 0));
    else
        m_w.list->clearSelection();
    m_syncing = false;
}

void TQVAddressRegisterForm::listRowChosen(int row)
{
    // Choosing the row the table already stands on does nothing.
    if (!m_table || row == m_table->recNo())
        return;
    // a pending edit is saved first; when that fails the list shows the edited row again
    if (binder().isEditing() && !binder().post()) {
        syncListToTable();
        return;
    }
    m_table->moveTo(row);
}

void TQVAddressRegisterForm::recordShown()
{
    syncListToTable();
    if (!m_w.post)
        return;
    const bool editing = binder().isEditing();
    // The post button is usable only while editing, and remove only when there is a current
    // record.
    m_w.post->setEnabled(editing);
    m_w.prior->setEnabled(m_opened && !binder().isReadOnly() ? true : m_opened);
    m_w.remove->setEnabled(binder().hasRecord());
}

bool TQVAddressRegisterForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.list && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Enter in the list opens the data page and does not reach the view.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            showData();
            return true;
        }
        const QString text = ke->text();
        // One printable, non-space character typed without Ctrl or Alt jumps to the first short
        // name starting with it. A pending edit is saved first, and when that fails there is no
        // jump. The key is consumed either way, so the view never runs its own search.
        if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace()
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (!binder().isEditing() || binder().post())
                TQVAddressRegister::JumpToLetter(*m_table, text.at(0));
            return true;
        }
    }
    return TQVRecordDialog::eventFilter(watched, event);
}

bool TQVAddressRegisterForm::deleteCurrent()
{
    if (!binder().hasRecord() || binder().isReadOnly())
        return false;
    // A record still being inserted is simply discarded, without asking.
    if (binder().state() == TQVRecordBinder::State::Insert) {
        binder().cancel();
        return true;
    }
    const QString id = binder().value(QStringLiteral("ID")).toString();
    // Only the answer 1 lets the delete go on; any other answer returns false and keeps the
    // record.
    if (AskTaskChoice(this, QStringLiteral("Adresse löschen"),
                      QStringLiteral("Möchten Sie die Adresse <b>%1</b> löschen?").arg(id.toHtmlEscaped()),
                      QStringLiteral("Löschen"), QStringLiteral("Abbrechen"))
        != 1)
        return false;
    return binder().remove();
}

void TQVAddressRegisterForm::chooseExportFile()
{
    QString path = QFileDialog::getSaveFileName(this, m_texts.exportTitle,
                                                QDir(GetFileDialogDir()).filePath(m_kind.fileName),
                                                QStringLiteral("XML-Datendatei (*.xml)"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets .XML, so Lieferanten becomes Lieferanten.XML, while a chosen
    // suffix such as .txt is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".XML");
    exportTo(path);
}

bool TQVAddressRegisterForm::exportTo(const QString &path)
{
    // A pending edit is finished first; when that fails, nothing is written.
    if (!binder().finishEditing(true))
        return false;
    // Without ProgEnv the program, version and school headers are written empty; the date is
    // always today's.
    const TQVRegisterFileHeader header{ProgEnv ? ProgEnv->PName : QString(), ProgEnv ? ProgEnv->PVersion : QString(),
                                       ProgEnv ? ProgEnv->FAFileName : QString(), QDate::currentDate()};
    QString error;
    if (!TQVAddressRegister::ExportXml(*m_table, m_kind, path, header, &error)) {
        ShowTaskMessage(this, QStringLiteral("Daten exportieren"),
                        QStringLiteral("Die Datei <b>%1</b> konnte nicht geschrieben werden.<br><br>%2")
                            .arg(QDir::toNativeSeparators(path).toHtmlEscaped(), error.toHtmlEscaped()),
                        QStringLiteral("W"));
        return false;
    }
    ShowTaskMessage(this, m_texts.exportedHeading,
                    m_texts.exportedText.arg(QDir::toNativeSeparators(path).toHtmlEscaped()), QStringLiteral("I"),
                    m_texts.exportedSound);
    return true;
}

void TQVAddressRegisterForm::chooseImportFile()
{
    const QString path = QFileDialog::getOpenFileName(this, m_texts.importTitle,
                                                      QDir(GetFileDialogDir()).filePath(QStringLiteral("*.xml")),
                                                      QStringLiteral("XML-Datendatei (*.xml)"));
    if (!path.isEmpty())
        importFrom(path);
}

TQVRegisterImportResult TQVAddressRegisterForm::importFrom(const QString &path)
{
    // When the pending edit cannot be finished, the result is WriteError with no message and zero
    // counts, and no message box is shown.
    if (!binder().finishEditing(true))
        return {TQVRegisterImportStatus::WriteError, 0, 0, 0, QString()};
    TQVRegisterImportResult r;
    {
        // The wait cursor and wait text end before any message box below. The progress callback
        // shows the prefix followed by each entry's short name.
        TQVWaitCursor cursor;
        ShowWaitInfo(m_texts.progressPrefix);
        r = TQVAddressRegister::ImportXml(dmData->DataBase(), *m_table, m_kind, path,
                                          [this](const QString &id) { WaitInfoSetText(m_texts.progressPrefix + id); });
        HideWaitInfo();
    }
    // Done shows no message here; the counts and any row error stay in the returned result.
    switch (r.status) {
    case TQVRegisterImportStatus::Done:
        break;
    case TQVRegisterImportStatus::WrongKind:
        ShowTaskMessage(this, QStringLiteral("Daten importieren"),
                        QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Daten."), QStringLiteral("I"));
        break;
    case TQVRegisterImportStatus::ReadError:
        ShowTaskMessage(this, QStringLiteral("Daten importieren"),
                        QStringLiteral("Die Datei konnte nicht gelesen werden.<br><br>%1").arg(r.error.toHtmlEscaped()),
                        QStringLiteral("W"));
        break;
    case TQVRegisterImportStatus::WriteError:
        ShowTaskMessage(this, QStringLiteral("Daten importieren"),
                        QStringLiteral("Die Daten konnten nicht gespeichert werden; die Tabelle ist unverändert."
                                       "<br><br>%1")
                            .arg(r.error.toHtmlEscaped()),
                        QStringLiteral("W"));
        break;
    }
    // The table is put on its first row after every import, whether it failed or not.
    m_table->first();
    return r;
}

bool TQVAddressRegisterForm::deleteTable()
{
    // A writable register and the administrator check are both needed before the question is
    // asked.
    if (binder().isReadOnly() || !ProgEnv->CheckPWAdmin())
        return false;
    if (AskTaskChoice(this, QStringLiteral("Daten löschen"),
                      QStringLiteral("Alle Einträge in der Tabelle werden komplett gelöscht.<br><br><b>Achtung:<br>"
                                     "Dieser Vorgang kann nicht rückgängig gemacht werden. Alle eingegebenen Daten "
                                     "sind anschließend gelöscht.</b>"),
                      QStringLiteral("Löschen"), QStringLiteral("Abbrechen"))
        != 1)
        return false;
    try {
        TQVAddressRegister::DeleteAll(dmData->DataBase(), *m_table, m_kind);
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler"), DataErrorContent(e), QStringLiteral("E"));
        // After a failed delete the table is read again so it shows what is stored; an error of
        // that read is dropped.
        try {
            m_table->refresh();
        } catch (const FbError &) {
        }
        return false;
    }
    return true;
}
