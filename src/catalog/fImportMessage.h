#pragma once
// The result of an import with its protocol, "Hinweis" (TfrmImportMessage): a message line
// and the protocol lines; "OK" closes it.

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmImportMessage;
}

class TfrmImportMessage : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportMessage(QWidget *parent = nullptr);
    ~TfrmImportMessage() override;

    // The message line (line breaks "\r" shown as such) and the protocol.
    void setMessage(const QString &text);
    void setProtocol(const QStringList &lines);
    bool execute();
    Ui::TfrmImportMessage *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TfrmImportMessage> m_ui;
};
