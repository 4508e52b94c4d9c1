#pragma once
// The viewer of the program's information texts (" Hinweis"; the help buttons give it the
// caption program name + " - " + " Hilfe"): one embedded document, read-only, with a print
// button "Hilfethema drucken"; Escape closes it like " Schließen".
// The texts are the files ":/texts/info/<name>.tbv" (names compared without regard to case).

#include "wp/wpdocument.h"

#include <QtWidgets/QDialog>

#include <functional>

class QPrinter;

namespace Ui {
class TfrmQVRTFMessageWPT;
}

// The bytes of an information text by its resource name; empty when there is none.
QByteArray InfoTextResource(const QString &resName);

class TfrmQVRTFMessageWPT : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVRTFMessageWPT(QWidget *parent = nullptr);
    ~TfrmQVRTFMessageWPT() override;

    // Loads the text; false (and a message) when it does not exist or cannot be read: then
    // nothing is shown.
    bool Load(const QString &resName, const QString &title);
    // Load, then show modally; true when closed.
    bool execute(const QString &resName, const QString &title);
    kxwp::Document &Document() { return m_doc; }
    void PrintClick();

    // Replaceable for tests: the printer dialog.
    std::function<bool(QPrinter &printer)> AskPrinter;

    Ui::TfrmQVRTFMessageWPT *ui;

public slots:
    // Escape closes like " Schließen".
    void reject() override { accept(); }

private:
    kxwp::Document m_doc;
};
