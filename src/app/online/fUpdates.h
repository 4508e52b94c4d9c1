#pragma once
// The window "Softwareupdates" (TfrmUpdates): program update, forms download and the news page.
// The rules are TQVOnlineUpdates; the window only wires them.

#include "app/online/onlineupdates.h"

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmUpdates;
}

class TfrmUpdates : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUpdates(QWidget *parent = nullptr);
    ~TfrmUpdates() override;

    // Shows the window modally; true when it was closed with " Schließen" (or to end the
    // program for the update).
    bool execute();
    // True when the user chose to end the program now for a downloaded update.
    bool quitRequested() const { return m_quit; }

    // How web pages are opened (tests may replace it).
    std::function<void(const QString &url)> UrlOpener;

    void btProgrammUpdateClick();
    void btFormulardownloadClick();
    void btNeuerungenClick();
    void btCloseClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setBusy(bool busy);

    Ui::TfrmUpdates *ui;
    TQVOnlineUpdates m_rules;
    bool m_busy = false;
    bool m_quit = false;
};
