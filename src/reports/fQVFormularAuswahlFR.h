#pragma once
// The template picker "Formular auswählen": the subfolders and report templates below RootDir
// as a tree (rules in TQVFormularAuswahl, formularauswahl.h). A folder is read again each time
// it is expanded; an empty one shows "kein Formular installiert". OK is enabled on a template
// only and hands back its full path in FileName.

#include "reports/formularauswahl.h"

#include <QtWidgets/QDialog>

class QTreeWidgetItem;

namespace Ui {
class TfrmQVFormularAuswahlFR;
}

class TfrmQVFormularAuswahlFR : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVFormularAuswahlFR(QWidget *parent = nullptr);
    ~TfrmQVFormularAuswahlFR() override;

    QString RootDir;  // set by the caller before Execute
    QString FileName; // the chosen template after OK; empty after a cancel

    // aNodeText: the text of nodes to select (and expand) at start; aKlasse is not used. A
    // missing RootDir shows "Fehler 202" and an empty tree. True after OK.
    bool Execute(const QString &aNodeText, const QString &aKlasse);
    // The steps of Execute before the dialog is shown (tests).
    void Setup(const QString &aNodeText);

    Ui::TfrmQVFormularAuswahlFR *ui;

private:
    void Fill(QTreeWidgetItem *parent, const QList<TQVFormularEntry> &entries);
    void Expanded(QTreeWidgetItem *item);
    void NodeChosen(QTreeWidgetItem *item);
};
