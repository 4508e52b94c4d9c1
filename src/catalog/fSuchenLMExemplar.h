#pragma once
// The copy search (TfrmSuchenLMExemplar): one of three search texts, copy number or barcode,
// serial or device number, or title; typing into one empties the other two.

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmSuchenLMExemplar;
}

class TfrmSuchenLMExemplar : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSuchenLMExemplar(QWidget *parent = nullptr);
    ~TfrmSuchenLMExemplar() override;

    bool execute();
    QString SuchLMNr;
    QString SuchSerienNr;
    QString SuchLMTitel;
    Ui::TfrmSuchenLMExemplar *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TfrmSuchenLMExemplar> m_ui;
};
