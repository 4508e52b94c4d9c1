#pragma once
// The print-range dialog of the letter preview: the current letter or a serial print of all
// rows, optionally in one print job. The preview re-captions the two choices.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVWPTReportPrint;
}

class TfrmQVWPTReportPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVWPTReportPrint(QWidget *parent = nullptr);
    ~TfrmQVWPTReportPrint() override;

    // The caption is the program's name; true when closed with " Drucken".
    bool execute();

    bool allRecords() const;
    bool oneJob() const;

    Ui::TfrmQVWPTReportPrint *ui;

private:
    void updateJobBox();
};
