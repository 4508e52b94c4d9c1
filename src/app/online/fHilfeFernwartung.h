#pragma once
// The remote-help window " Hilfe" (TfrmHilfeFernwartung): program and version, the school's
// supporter (saved only when closed with "Schließen" and a school is open), the printed
// overview of the selection lists and settings, the download page and the start of the
// remote-support program. The rules are TQVHilfeFernwartung.

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmHilfeFernwartung;
}

class TfrmHilfeFernwartung : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHilfeFernwartung(QWidget *parent = nullptr);
    ~TfrmHilfeFernwartung() override;

    // Shows the window modally; always an empty text.
    QString execute();

    // How web pages are opened and programs started (tests may replace them).
    std::function<void(const QString &url)> UrlOpener;
    std::function<bool(const QString &program)> ProgramStarter;

    void btPrintEinstellungenClick();
    void btDownloadClick();
    void btStartClick();

private:
    Ui::TfrmHilfeFernwartung *ui;
};
