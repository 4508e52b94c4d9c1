#pragma once
// The letter preview with mail merge ("Vorschau"): a letter or form template merged with the
// rows of a statement, row by row, with its page marks and the school's own letterhead; the
// user steps through the rows, edits the letter on the screen and prints the current letter or
// a serial print of all rows. Edits are never saved. The rules live in TQVWPTReportRun
// (wptreportrun.h); this window wires them.
//
//     ExecuteWPTReportQY(templateFile, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
//                        {{QStringLiteral("ID"), pupilID}}, QString());

#include "documents/wptreportrun.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QMenu;
class QLabel;
class QPrinter;
class TfrmQVWPTReportPrint;

namespace Ui {
class TfrmQVWPTReportQY;
}

class TfrmQVWPTReportQY : public QDialog
{
    Q_OBJECT
public:
    // dataSet: the query merged (default: the data module's report query). Shows the wait
    // window "Textverarbeitung wird gestartet" until the preview is shown.
    explicit TfrmQVWPTReportQY(QWidget *parent = nullptr, kx::db::FbQuery *dataSet = nullptr);
    ~TfrmQVWPTReportQY() override;

    // Loads the template (a resource name wins over the file), runs the statement (an empty one,
    // or one containing "LMPaket=", leaves the query as it is), merges the first row and shows
    // the window modally. A template that cannot be read shows why and ends; an SQL error
    // reaches the caller (kx::db::FbError) before the window is shown.
    void execute(const QString &aFormular, const QString &sql, const QVariantMap &params,
                 const QString &aFormularRes);
    // The steps of execute before the window is shown; false when the template could not be
    // read (the reason was shown).
    bool Prepare(const QString &aFormular, const QString &sql, const QVariantMap &params,
                 const QString &aFormularRes);

    TQVWPTReportRun &Run() { return *m_run; }

    // The commands (also called by the tests).
    void NextClick(bool forward);
    void PrintClick();
    void ShowFelderClick();
    void UpdateView();
    // The status bar's message panel.
    QString StatusMessage() const;

    // Replaceable dialogs (tests): the print range, the printer of the current letter.
    std::function<bool(TfrmQVWPTReportPrint &dialog)> AskPrintRange;
    std::function<bool(QPrinter &printer)> AskPrinter;

    Ui::TfrmQVWPTReportQY *ui;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EndWait();
    void PrintCurrentLetter();
    void ShowError(const QString &text);
    void TextFormatMenu(const QPoint &pos);
    bool ObjectClicked(const kxwp::TextObjectInfo &object, Qt::MouseButton button);

    std::unique_ptr<TQVWPTReportRun> m_run;
    QLabel *m_panels[4] = {};
    QMenu *mnuTextFormat = nullptr;
    bool m_waiting = false;
};

// Runs the preview with the main window as owner and frees it afterwards, also after an error;
// an SQL error is shown ("Vorschau") instead of the preview.
void ExecuteWPTReportQY(const QString &aFormular, const QString &sql, const QVariantMap &params,
                        const QString &aFormularRes);
