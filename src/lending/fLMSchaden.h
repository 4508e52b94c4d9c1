#pragma once
// The question after a return in condition "S" or "V": retire, or retire and note the
// replacement claim (chosen each time it opens). F4 and F5 choose and close, Space closes with
// the current choice, Escape cancels.

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMSchaden;
}

class TfrmLMSchaden : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLMSchaden(QWidget *parent = nullptr);
    ~TfrmLMSchaden() override;
    // 1 retire, 2 retire with replacement claim, -1 cancelled.
    int Execute();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closeWithOk();
    std::unique_ptr<Ui::TfrmLMSchaden> ui;
};
