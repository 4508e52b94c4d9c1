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

// The password needed to open an SQLite file: "" when it opens without one (or does not
// exist: the caller's own open then reports that), else the answer of the password prompt
// "Dateikennwort", or "***Cancel***" when the user cancelled.
QString GetSQLitePassword(const QString &fileName);
