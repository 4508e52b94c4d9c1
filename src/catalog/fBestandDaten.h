#pragma once
// The copy data sheet (TfrmBestandDaten): one copy with its title, borrower and lending
// history; editable (the copy's own fields) or view-only (only the return date of a lent copy).
// Another copy is looked up by number, copy barcode or serial number; pending changes are saved
// first. The rules are in TQVExemplarDaten (catalog/copysheet.h).

#include "catalog/copysheet.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmBestandDaten;
}

class TfrmBestandDaten : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBestandDaten(QWidget *parent = nullptr);
    ~TfrmBestandDaten() override;

    // Loads the copy by number or, when aLMID < 0, by serial number; on OK the pending changes
    // are saved. False when the window was not closed with OK.
    bool execute(int aLMID, const QString &aLMSNr1, bool aEditable);

    bool DataChanged() const { return m_dataChanged; }
    void setDataChanged(bool changed);
    int LMNr() const { return m_copy.found ? m_copy.lmNr : -1; }
    const TQVExemplar &copy() const { return m_copy; }

    // The actions (buttons, Enter; tests call them).
    void SuchenExemplar(const QString &text);
    void LoadExemplar();
    bool SaveExemplar();
    bool SaveRueckgabedatum();
    void Ausmustern();
    void Leihvertrag();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void setUpMode();
    void showHistory();
    bool savePending();

    std::unique_ptr<Ui::TfrmBestandDaten> m_ui;
    TQVExemplar m_copy;
    int m_lmNr = -1;
    QString m_serial;
    bool m_editable = true;
    bool m_dataChanged = false;
    bool m_loading = false;
};
