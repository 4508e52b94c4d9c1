#pragma once
// What to export and where: the collection ("<alle>" for every one), the area, the rating and
// whether only marked blocks; " Speichern" asks for the file.

#include <QtWidgets/QDialog>

#include <functional>

namespace Ui {
class TfrmDLGTBExport;
}

class TfrmDLGTBExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDLGTBExport(QWidget *parent = nullptr);
    ~TfrmDLGTBExport() override;

    // True when a file was chosen; the choices are then in the fields below.
    bool execute(const QString &area);
    int SammlungID = 0; // 0: every collection
    QString Fachbereich;
    QString ExportFile;
    int Wertungsstufe = 0;
    bool NurMarkierte = false;

private:
    void speichern();

    Ui::TfrmDLGTBExport *ui;
};
