#pragma once
// The wait window "Bitte warten!": borderless, on top, one line of text below the heading; on
// request a progress bar and the button "Abbrechen".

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
    // The progress bar, shown while total is above 0.
    void setProgress(int done, int total);
    // The button "Abbrechen", shown while cancellable; cancelled() tells whether it was pressed.
    void setCancellable(bool cancellable);
    bool cancelled() const { return m_cancelled; }
    // Centres the window on the given widget's window, or on the screen without one.
    void centreOn(QWidget *over);

private:
    void fitSize();

    Ui::TfrmQVWaitInfo *ui;
    bool m_cancelled = false;
};
