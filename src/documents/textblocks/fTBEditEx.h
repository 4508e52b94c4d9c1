#pragma once
// The edit dialog of one text block: a new block, a copy (its code empty) or a change of the
// block in the text-block store's buffer, with the menu of the variables the store resolves.
// The font size of the text is kept for the run (11 to 29; otherwise the next edit starts at 10).

#include <QtWidgets/QDialog>

class QMenu;

namespace Ui {
class TfrmTBEditEx;
}

class TfrmTBEditEx : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTBEditEx(QWidget *parent = nullptr);
    ~TfrmTBEditEx() override;

    // id: the block's ID, -1 for a new block, -99 for a copy (code emptied). onlyTextChange:
    // only the text may be changed. True when the block was saved.
    bool Execute(int id, bool onlyTextChange);

    // The variable menu (for tests: the entries it inserts).
    QMenu *variableMenu() const { return m_menu; }
    static int RememberedFontSize();
    static void ForgetFontSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSave();
    void save();
    void insertVariable(const QString &text);

    Ui::TfrmTBEditEx *ui;
    QMenu *m_menu = nullptr;
    int m_id = -1;
    bool m_saved = false;
};
