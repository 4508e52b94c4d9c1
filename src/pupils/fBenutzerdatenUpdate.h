#pragma once
// The bulk change of one pupil field (TfrmBenutzerdatenUpdate): a class (or "<alle>"), one of
// the fixed fields and the new value; " Ausführen" asks and writes it into every pupil of the
// class (rules in benutzerdatenupdate.h).

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmBenutzerdatenUpdate;
}

class TfrmBenutzerdatenUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBenutzerdatenUpdate(QWidget *parent = nullptr);
    ~TfrmBenutzerdatenUpdate() override;

    // Fills the class box from the open school and shows the dialog modally; true when a
    // change was written.
    bool Execute();

private:
    void btAusfuehrenClick();
    void plainMessage(const QString &text);

    std::unique_ptr<Ui::TfrmBenutzerdatenUpdate> ui;
    bool m_changed = false;
};
