#pragma once
// The dBase import of titles " Datenimport" (TfrmImportTitelDBase): choose a dBase IV file and
// the character set, read it in. The rules are in TQVTitleDbfImport (catalog/titledbase.h).

#include "catalog/titledbase.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmImportTitelDBase;
}

class TfrmImportTitelDBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportTitelDBase(QWidget *parent = nullptr);
    ~TfrmImportTitelDBase() override;

    bool execute();
    // "dBase-Datei auswählen": the file dialog (replaceable for tests; empty = cancelled).
    void DateiAuswahl();
    std::function<QString(const QString &startFolder)> FileDialog;
    // "Daten einlesen"; the result of the last run.
    void DatenEinlesen();
    const TQVTitleDbfImportResult &lastResult() const { return m_last; }

    QString fileName() const { return m_file; }
    void setFileName(const QString &file);
    Ui::TfrmImportTitelDBase *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TfrmImportTitelDBase> m_ui;
    QString m_file;
    TQVTitleDbfImportResult m_last;
};
