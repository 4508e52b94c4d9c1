#pragma once
// The common window of the supplier and publisher registers (TfrmLieferanten, TfrmVerlage):
// the list and data pages on the shared table, the record keys, the first-letter jump, the
// picking mode, the XML exchange and emptying the table.

#include "catalog/addressregister.h"
#include "ui/recorddialog.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace kx::db {
class FbTable;
class FbTableModel;
} // namespace kx::db

// The texts that differ between the two registers.
struct TQVAddressRegisterTexts
{
    QString readingWait;   // "Lieferantentabelle lesen"
    QString readingFailed; // "Lieferantentabelle kann nicht gelesen werden"
    QString exportMenu, importMenu;
    QString exportTitle, importTitle;
    QString exportedHeading, exportedText, exportedSound; // text: "%1" = file
    QString progressPrefix; // "Lieferant: "
};

class TQVAddressRegisterForm : public TQVRecordDialog
{
    Q_OBJECT
public:
    // Shows the register modally; with select the user picks an entry (true: its short name
    // is in SelectedID()). The shared table is closed afterwards.
    bool execute(bool select);
    QString SelectedID() const { return m_selectedID; }
    bool tableOpened() const { return m_opened; }

    // The tools, after their file choice (the tests call them directly).
    bool exportTo(const QString &path);
    TQVRegisterImportResult importFrom(const QString &path);
    // Asks the administrator password (when one is set) and the question, then empties the table.
    bool deleteTable();
    bool deleteCurrent(); // navigator: question, then the table's delete

protected:
    struct Widgets
    {
        QTabWidget *pages = nullptr;
        QWidget *listPage = nullptr;
        QWidget *dataPage = nullptr;
        QTableView *list = nullptr;
        QLineEdit *idEdit = nullptr;
        QPushButton *prior = nullptr, *next = nullptr, *insert = nullptr, *remove = nullptr, *post = nullptr;
        QPushButton *tools = nullptr, *pick = nullptr, *close = nullptr;
    };
    TQVAddressRegisterForm(kx::db::FbTable *table, const TQVAddressRegisterKind &kind,
                           TQVAddressRegisterTexts texts, QWidget *parent);
    // Called by the subclass once its widgets exist.
    void setUp(const Widgets &w);

    void showNewRecordInput() override;
    void recordShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncListToTable();
    void listRowChosen(int row);
    void showData();
    void chooseExportFile();
    void chooseImportFile();

    QPointer<kx::db::FbTable> m_table;
    const TQVAddressRegisterKind &m_kind;
    TQVAddressRegisterTexts m_texts;
    Widgets m_w;
    kx::db::FbTableModel *m_model = nullptr;
    bool m_select = false;
    bool m_opened = false;
    bool m_syncing = false;
    QString m_selectedID;
};
