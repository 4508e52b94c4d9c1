#pragma once
// Where an imported file goes: the collection (empty: the file's own numbers), the area
// ("<Angaben aus Datei übernehmen>": the file's) and whether the own blocks are deleted first.

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmDLGTBImport;
}

class TfrmDLGTBImport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDLGTBImport(QWidget *parent = nullptr);
    ~TfrmDLGTBImport() override;

    // displayName: the file's name as shown (by default the name of the file).
    bool execute(const QString &file, const QString &displayName = QString());
    // After "Weiter": the collection (0 when empty or not a number), the area (empty for the
    // file's own) and the delete box.
    int collection() const;
    QString area() const;
    bool deleteFirst() const;

private:
    Ui::TfrmDLGTBImport *ui;
};
