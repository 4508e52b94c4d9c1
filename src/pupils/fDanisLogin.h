#pragma once
// The login "Anmeldung" of the DaNiS database: server, port, database, user and password, typed
// for each read and kept nowhere.

#include "pupils/import/danismysql.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmDanisLogin;
}

class TfrmDanisLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDanisLogin(QWidget *parent = nullptr);
    ~TfrmDanisLogin() override;
    // True after "OK" with the typed values.
    bool execute(TQVDanisLogin &login);

private:
    Ui::TfrmDanisLogin *ui;
};
