#pragma once
// The memo editor: changes the text of one text object of a prepared report in the preview.
// The change lives only in the prepared pages (the following print or export); the template
// is not touched. Line breaks are kept.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmFREditTextfeld;
}

class TfrmFREditTextfeld : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFREditTextfeld(QWidget *parent = nullptr);
    ~TfrmFREditTextfeld() override;

    void setTitle(const QString &title);
    void setText(const QString &text);
    // The edited text, line breaks as "\n".
    QString text() const;

    // Shows the dialog modally with the caret after the last character; true only for OK
    // (Escape and "Abbrechen" give false, also after the text was changed).
    bool execute();

    Ui::TfrmFREditTextfeld *ui;
};
