#pragma once
// The about box: program name, version, copyright and the maker's web site.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVPInfoFRM;
}

// The maker's web site named in the about box.
inline constexpr const char *KX_WEB_ADDRESS = "https://www.quorvel-software.de";

class TfrmQVPInfoFRM : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVPInfoFRM(QWidget *parent = nullptr);
    ~TfrmQVPInfoFRM() override;

    // Shows the box modally; an empty title shows the program name.
    void execute(const QString &title);

private:
    Ui::TfrmQVPInfoFRM *ui;
};
