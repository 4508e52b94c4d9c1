#pragma once
// The database password prompt "Datenbankkennwort".

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVPasswordGetDB;
}

class TfrmQVPasswordGetDB : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVPasswordGetDB(QWidget *parent = nullptr);
    ~TfrmQVPasswordGetDB() override;

    // Shows the prompt for the named database; the typed text after "Weiter", else empty.
    QString execute(const QString &databaseName);

private:
    Ui::TfrmQVPasswordGetDB *ui;
};
