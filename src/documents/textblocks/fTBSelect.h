#pragma once
// The choice list "Textbausteine auswählen": the blocks of one collection, filtered by area and
// rating; the user checks blocks in the column "M" (or double-clicks one) and takes them over.
// The filters are the text-block store's; the window keeps its place and size for the run.

#include <QtCore/QRect>
#include <QtWidgets/QDialog>

namespace Ui {
class TfrmTBSelect;
}

class TfrmTBSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBSelect(QWidget *parent = nullptr);
    ~TfrmTBSelect() override;

    // Shows the list modally; true when blocks were taken over (aTBCode then holds their codes).
    bool execute();
    // The checked codes, top to bottom, joined by "+".
    QString aTBCode;

    // Where the window stood when it was closed last in this run (null before).
    static QRect RememberedGeometry();
    static void ForgetGeometry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void loadList();
    void selectLevel(int level);
    void checkRowAndTake(int row);

    Ui::TfrmTBSelect *ui;
};
