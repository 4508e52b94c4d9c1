#pragma once
// The password prompt "Dateikennwort" for an encrypted SQLite file.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVPasswordGetSQLite;
}

class TfrmQVPasswordGetSQLite : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVPasswordGetSQLite(QWidget *parent = nullptr);
    ~TfrmQVPasswordGetSQLite() override;

    // Shows the prompt for the file (its name without the folder); the typed text after
    // "Weiter", else "***Cancel***".
    QString execute(const QString &fileName);

private:
    Ui::TfrmQVPasswordGetSQLite *ui;
};
