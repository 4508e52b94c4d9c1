#pragma once
// The dialog in which a new database password is typed twice. "&OK" is enabled exactly when
// both fields hold the same text; two empty fields count as equal (an empty password removes
// the database password).

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVPasswordSet;
}

class TfrmQVPasswordSet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVPasswordSet(QWidget *parent = nullptr);
    ~TfrmQVPasswordSet() override;

    // Empties both fields, shows ATitel above them and runs the dialog. True when closed with
    // "&OK"; FPassword then holds the password typed.
    bool execute(const QString &ATitel);

    QString FPassword;

    // The rule of "&OK".
    static bool PasswordsMatch(const QString &first, const QString &second) { return first == second; }

private:
    void updateOk();

    Ui::TfrmQVPasswordSet *ui;
};
