#pragma once
// Renames an area of the current collection: the old name chosen from the store's areas, the
// new one typed. "Ausführen" only while the old name is not "<alle>", the new one is not empty
// and the two differ.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmBereichRename;
}

class TfrmBereichRename : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBereichRename(QWidget *parent = nullptr);
    ~TfrmBereichRename() override;

    // True after "Ausführen"; the names are then BezeichnungAlt and BezeichnungNeu.
    bool execute(const QString &oldName);
    QString BezeichnungAlt;
    QString BezeichnungNeu;

private:
    void updateButton();

    Ui::TfrmBereichRename *ui;
};
