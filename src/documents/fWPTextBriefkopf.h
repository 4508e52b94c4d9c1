#pragma once
// The letterhead editor ("Briefkopf [school]"): the school's own letterhead, which the letter
// preview puts into the header of the first page when "Eigenen Briefkopf verwenden" is on. It is
// stored in the school's settings ("BRIEFKOPF-WPT" / "Standardkopf"), may start from one of five
// sample letterheads (":/templates/letterheads/Briefkopf_<X>.tbv") and can be saved to and
// loaded from ".tbv" files. An old "Formularkopf.tbv" beside the school database is taken over
// once when nothing is stored, and only when it could be read.

#include "ui/services/documentservices.h"
#include "wp/wpdocument.h"

#include <QtWidgets/QDialog>

#include <functional>

class QMenu;

namespace Ui {
class TfrmWPTextBriefkopf;
}

// The sample letterhead by its list entry (case ignored); empty when there is none.
QByteArray SampleLetterhead(const QString &entry);
// The names of the samples in the order of the list.
QStringList SampleLetterheadNames();

class TfrmWPTextBriefkopf : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWPTextBriefkopf(QWidget *parent = nullptr);
    ~TfrmWPTextBriefkopf() override;

    // Loads the stored letterhead (or takes over the old file) and shows the window modally;
    // true when it closed through " Speichern" or "Abbrechen".
    bool execute();
    void Load();
    void SaveClick();
    void CancelClick();
    void ClearClick();
    void SampleChosen(int index);
    void SaveFileClick();
    void LoadFileClick();

    kxwp::Document &Document() { return m_doc; }

    // Replaceable file dialogs (tests): the chosen file, empty when cancelled.
    std::function<QString(const QString &startPath)> AskSaveFile;
    std::function<QString(const QString &startDir)> AskOpenFile;

    Ui::TfrmWPTextBriefkopf *ui;

private:
    void showDocument();
    QString documentText() const;
    void formatMenu(const QPoint &globalPos);

    kxwp::Document m_doc;
    QString m_lastFolder;
    QMenu *m_formatMenu = nullptr;
};

class TQVBriefkopfDialog : public IBriefkopfDialog
{
public:
    explicit TQVBriefkopfDialog(QWidget *owner) : m_owner(owner) {}
    void setTopLeft(const QPoint &topLeft) override { m_topLeft = topLeft; m_placed = true; }
    bool execute() override;

private:
    QWidget *m_owner;
    QPoint m_topLeft;
    bool m_placed = false;
};
