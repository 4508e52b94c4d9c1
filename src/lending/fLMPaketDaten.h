#pragma once
// The package data dialog (TfrmLMPaketDaten): edits the current row of the package window's
// table with a navigator (previous, next, new, delete, save, cancel) and fills the prices from
// the titles. The rules are the package window's (TQVLMPaketeWindow).

#include "ui/recorddialog.h"

#include <memory>

class TQVLMPaketeWindow;

namespace Ui {
class TfrmLMPaketDaten;
}

class TfrmLMPaketDaten : public TQVRecordDialog
{
    Q_OBJECT
public:
    TfrmLMPaketDaten(TQVLMPaketeWindow &rules, QWidget *owner = nullptr);
    ~TfrmLMPaketDaten() override;

    // Shows the dialog modally on the current package.
    void Execute();

protected:
    void showNewRecordInput() override;
    void recordShown() override;

private:
    std::unique_ptr<Ui::TfrmLMPaketDaten> ui;
    TQVLMPaketeWindow &m_rules;
};
