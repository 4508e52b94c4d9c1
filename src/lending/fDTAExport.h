#pragma once
// The direct-debit export (TfrmDTAExport) and the DTAUS viewer (TfrmDTATest). Rules in
// TQVDTAExport and TQVDTATest (lending/dtaexportrules.h). The accompanying note goes to the
// default printer, the viewer's grid to the printer the user chooses; both through
// DtaPrint, which tests replace.

#include "lending/dtaexportrules.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmDTAExport;
class TfrmDTATest;
} // namespace Ui

// Prints an HTML page: on the default printer, or on one the user chooses (askPrinter).
using TQVDtaPrintHook = std::function<void(QWidget *owner, const QString &title, const QString &html, bool askPrinter)>;
void DtaPrint(QWidget *owner, const QString &title, const QString &html, bool askPrinter);
// Replaces the printing (tests); an empty hook restores the printer.
void SetDtaPrintHook(TQVDtaPrintHook hook);

class TfrmDTATest : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDTATest(QWidget *owner = nullptr);
    ~TfrmDTATest() override;
    // Shows the content of the file; true when closed with "Schließen".
    bool execute(const QString &aFileName);
    const TQVDTATest &rules() const { return m_rules; }

private:
    std::unique_ptr<Ui::TfrmDTATest> ui;
    TQVDTATest m_rules;
};

class TfrmDTAExport : public QDialog, public ILendingWindow
{
    Q_OBJECT
public:
    explicit TfrmDTAExport(QWidget *owner = nullptr);
    ~TfrmDTAExport() override;

    void setPlacement(const QRect &geometry) override;
    bool execute() override;
    const TQVDTAExport &rules() const { return *m_rules; }

private:
    void sync();
    void save();
    void test();
    void markPaid();

    std::unique_ptr<Ui::TfrmDTAExport> ui;
    std::unique_ptr<TQVDTAExport> m_rules;
    QString m_lastFile;
};
