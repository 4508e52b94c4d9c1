#pragma once
// The splash window shown while the program starts: borderless, on top of all others, centred,
// white with a navy frame, the program's title and icon, "Quorvel Software",
// "Programm wird gestartet...." and a yellow band.

#include <QtWidgets/QWidget>

class QLabel;

class TQVSplashFRM : public QWidget
{
    Q_OBJECT
public:
    explicit TQVSplashFRM(QWidget *parent = nullptr);

    // Shows the window centred on the screen and paints it at once (no event loop runs yet).
    void showNow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_image = nullptr;
};
