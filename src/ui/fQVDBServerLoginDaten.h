#pragma once
// The server login dialog "Zugangsdaten zur Netzwerkdatenbank". Its rules are in
// TQVDBServerLoginRules (domain/serverlogin.h).

#include <QtWidgets/QDialog>

struct TDBServerLogin;

namespace Ui {
class TfrmQVDBServerLoginDaten;
}

class TfrmQVDBServerLoginDaten : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVDBServerLoginDaten(QWidget *parent = nullptr);
    ~TfrmQVDBServerLoginDaten() override;

    // Shows the dialog filled from login; after "Speichern" login holds the typed values
    // (kind "R") and the result is true; otherwise login is unchanged and the result false.
    bool execute(TDBServerLogin &login);

private:
    void engineChanged(int index);

    Ui::TfrmQVDBServerLoginDaten *ui;
};

// Shows the server login dialog for DBServerLogin; true when confirmed with "Speichern"
// (the record then holds the typed values; the caller saves them).
bool EditDBServerLogin(QWidget *owner = nullptr);
