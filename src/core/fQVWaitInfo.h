#pragma once
// The wait window "Bitte warten!": borderless, on top, one line of text below the heading.

#include <QtWidgets/QWidget>

namespace Ui {
class TfrmQVWaitInfo;
}

class TfrmQVWaitInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmQVWaitInfo(QWidget *parent = nullptr);
    ~TfrmQVWaitInfo() override;

    void setText(const QString &text);
    QString text() const;
    // Centres the window on the given widget's window, or on the screen without one.
    void centreOn(QWidget *over);

private:
    Ui::TfrmQVWaitInfo *ui;
};
