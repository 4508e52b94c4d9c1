#pragma once
// The administrator and program password prompt "Bitte Kennwort eingeben".

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmQVGetKennwort;
}

class TfrmQVGetKennwort : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVGetKennwort(QWidget *parent = nullptr);
    ~TfrmQVGetKennwort() override;

    // The text shown when the caller passes none.
    static QString defaultText();

    // Shows the prompt modally; the typed text after OK, an empty text otherwise.
    QString execute(const QString &title, const QString &text);

private:
    Ui::TfrmQVGetKennwort *ui;
};
