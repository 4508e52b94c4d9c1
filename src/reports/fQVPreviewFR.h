#pragma once
// The report runner's window: runs one report template over a data set and shows the prepared
// pages, from which the user prints, saves a PDF file, exports an Excel workbook (.xlsx),
// deletes pages, ticks check boxes and changes texts. The rules live in TQVReportRun
// (reportrunner.h); this window wires them.
//
//     TfrmPreviewFR frm(owner);
//     frm.execute(QStringLiteral("Formular "), templateFile, &rows, QStringLiteral("FR3_Leihschein"));
//
// Errors while loading or preparing the template show a German task message and return to
// the caller; the program keeps running.

#include "reports/reportrunner.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QPrinter;
class QMenu;

namespace kxreport {
class ReportDataSource;
class PageSpool;
} // namespace kxreport

namespace Ui {
class TfrmPreviewFR;
}

class TfrmPreviewFR : public QDialog
{
    Q_OBJECT
public:
    // Shows the wait window "Formular wird geladen" until the preview is shown or the run ends.
    explicit TfrmPreviewFR(QWidget *parent = nullptr);
    ~TfrmPreviewFR() override;

    // Runs the template over the data set and shows the preview modally until the user closes
    // it. Title is not shown (the caption is always "Druckvorschau"). aFileName: the template
    // file; when it does not exist, the embedded template AResName; with neither nothing
    // happens. ADataSet may be null (no rows). Always returns false.
    bool execute(const QString &Title, const QString &aFileName, kxreport::ReportDataSource *ADataSet,
                 const QString &AResName);
    // The steps of execute before the window is shown: true when the prepared pages are ready.
    // Failures have shown their message when this returns false.
    bool PrepareRun(const QString &Title, const QString &aFileName, kxreport::ReportDataSource *ADataSet,
                    const QString &AResName);

    // Opens the template file for editing; nothing happens when it does not exist.
    void executeEdit(const QString &aFileName);

    TFormularArt FormularArt() const { return m_art; }
    // The name proposed for the PDF file of the report shown (PdfProposedFileName).
    QString ProposedFileName() const;
    QString FFormular() const { return m_file; }
    // The prepared pages (kept in a file, read back as they are shown).
    kxreport::PageSpool *Pages() const { return m_report.get(); }

    // The commands of the window (also called by the tests).
    void PrintClick();
    void PdfClick();
    void ExportClick();
    void DeleteCurrentPage();
    void TextEditToggled(bool down);
    void ItemClicked(int page, int item, Qt::KeyboardModifiers modifiers);
    void UpdateStatus();

    // Replaceable dialogs and the opening of exported files (tests).
    std::function<bool(QPrinter &printer)> AskPrinter;
    std::function<QString(const QString &caption, const QString &suggested, const QString &filter)>
        AskSaveFile;
    std::function<void(const QString &file)> OpenFile;
    std::function<bool(const QString &title, QString &text)> EditMemo;

    Ui::TfrmPreviewFR *ui;

protected:
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void ShowError(const QString &text);
    void EndWait();
    void PageContextMenu(int page, const QPoint &globalPos);

    QString m_file;
    TFormularArt m_art = TFormularArt::faFormular;
    std::unique_ptr<TQVReportRun> m_run;
    std::unique_ptr<kxreport::PageSpool> m_report;
    QMenu *pmnuVorschau = nullptr;
    bool m_waiting = false;
};
