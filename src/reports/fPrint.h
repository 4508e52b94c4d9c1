#pragma once
// The print menu " Drucken": one tree of report groups with the built-in reports and the
// templates of the forms folder (rules in TQVPrintMenu, printmenu.h). "&Drucken" closes the
// menu on a report or template; the caller then hands FFormular and FFormularKategorie to
// PrintReportByName. "&Schließen" is the default button, so Enter closes the menu. Choosing a
// group opens it; a double click opens or closes a group once, as in a file tree: the group its
// first click opened stays open.

#include "reports/printmenu.h"

#include <QtWidgets/QDialog>

class QTreeWidgetItem;

namespace Ui {
class TfrmPrint;
}

class TfrmPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget *parent = nullptr);
    ~TfrmPrint() override;

    // Builds the tree from the forms folder and opens the menu on the start group (empty:
    // "Ausleihe"). True when "&Drucken" closed it on a report.
    bool execute(const QString &aNodeText);
    // The steps of execute before the menu is shown (tests).
    void Setup(const QString &aNodeText, const QString &formsDir);

    QString FFormular() const { return m_formular; }
    QString FFormularKategorie() const { return m_kategorie; }
    // The node of the tree (its index in TQVPrintMenu::Nodes()), -1 for none.
    int SelectedNode() const;
    void SelectNode(int node);
    const TQVPrintMenu &Menu() const { return m_menu; }

    void PrintClick();

    Ui::TfrmPrint *ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void NodeChosen(QTreeWidgetItem *item);
    void NodeDoubleClicked(QTreeWidgetItem *item);

    TQVPrintMenu m_menu;
    QList<QTreeWidgetItem *> m_items; // by node index
    QString m_formular;
    QString m_kategorie;
    QString m_formularDir;
    QTreeWidgetItem *m_openedByClick = nullptr; // the group the last click opened by choosing it
};
