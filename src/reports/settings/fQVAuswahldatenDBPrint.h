#pragma once
// The preview of the settings print, " Druckvorschau": the prepared report with printing, PDF
// export, three zoom buttons and the deletion of the current page.

#include "reports/settings/einstellungenprint.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;

namespace kxreport {
class ReportPreviewWidget;
}

namespace Ui {
class TfrmQVAuswahldatenDBPrint;
}

class TfrmQVAuswahldatenDBPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVAuswahldatenDBPrint(QWidget *parent = nullptr);
    ~TfrmQVAuswahldatenDBPrint() override;

    // Prepares the rows and shows them (maximized). False when the report could not be laid
    // out (the reason is shown).
    bool execute(const QList<TQVEinstellungRow> &rows);
    // Lays the rows out and shows them in the preview, without opening the dialog.
    bool prepare(const QList<TQVEinstellungRow> &rows, const TQVEinstellungenPrintInfo &info, QString *error);

    kxreport::PreparedReport *report() const { return m_report.get(); }
    kxreport::ReportPreviewWidget *preview() const { return m_preview; }
    QString statusText() const;

    // "aktuelle Seite löschen" (only with more than one page).
    bool deleteCurrentPage();
    // "PDF": writes the file (proposed "Einstellungen.pdf") and opens it. The file dialog is
    // replaceable for tests; an empty name cancels.
    bool exportPdf();
    std::function<QString(const QString &proposed)> PdfFileDialog;
    std::function<void(const QString &file)> OpenFile;

private:
    void updateState();

    Ui::TfrmQVAuswahldatenDBPrint *ui;
    kxreport::ReportPreviewWidget *m_preview = nullptr;
    QLabel *m_pages = nullptr;
    QLabel *m_count = nullptr;
    std::unique_ptr<kxreport::PreparedReport> m_report;
    int m_rows = 0;
};

// Opens the preview for the rows (the settings store's PrintPreview).
void ShowEinstellungenPreview(const QList<TQVEinstellungRow> &rows);
