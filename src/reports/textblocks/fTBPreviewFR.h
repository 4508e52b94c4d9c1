#pragma once
// The preview of the text-block list, " Textbausteinliste Druckvorschau": the blocks of one
// collection filtered by area and rating, with printing, PDF export, three zoom buttons and the
// deletion of the current page. The filters are the text-block store's and stay there.

#include "reports/textblocks/textblockprint.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;

namespace kxreport {
class ReportPreviewWidget;
}

namespace Ui {
class TfrmTBPreviewFR;
}

class TfrmTBPreviewFR : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBPreviewFR(QWidget *parent = nullptr);
    ~TfrmTBPreviewFR() override;

    // Fills the filters from the store, lays the list out and shows it modally. Always 0.
    int execute();
    // Fills the filters and lays the list out, without opening the dialog.
    void prepare();

    kxreport::PreparedReport *report() const { return m_report.get(); }
    kxreport::ReportPreviewWidget *preview() const { return m_preview; }
    QString statusText() const;
    int rowCount() const { return m_rows; }

    // "aktuelle Seite löschen" (only with more than one page).
    bool deleteCurrentPage();
    // "PDF": writes the file (proposed "Textbausteine.pdf") and opens it. The file dialog and the
    // opening are replaceable for tests; an empty name cancels.
    bool exportPdf();
    std::function<QString(const QString &proposed)> PdfFileDialog;
    std::function<void(const QString &file)> OpenFile;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFilters();
    void runList();
    void updateState();

    Ui::TfrmTBPreviewFR *ui;
    kxreport::ReportPreviewWidget *m_preview = nullptr;
    QLabel *m_panel0 = nullptr;
    QLabel *m_panel1 = nullptr;
    std::unique_ptr<kxreport::PreparedReport> m_report;
    int m_rows = 0;
    bool m_filling = false;
};

// The store's list print (TextBlockStore->PrintList).
void ShowTextBlockListPreview();
