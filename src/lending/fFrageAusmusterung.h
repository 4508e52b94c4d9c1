#pragma once
// The question when a copy returned in condition "N" or "B" reached the maximum number of
// lendings: return and retire, or return and keep using. Opens with the answer given last in
// this run (keep using when that was 2).

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmFrageAusmusterung;
}

class TfrmFrageAusmusterung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFrageAusmusterung(QWidget *parent = nullptr);
    ~TfrmFrageAusmusterung() override;
    // 1 return and retire, 2 return and keep using, -1 cancelled.
    int execute(const QString &text, int remembered);

private:
    std::unique_ptr<Ui::TfrmFrageAusmusterung> ui;
};
