#pragma once
// The lending desk: a pupil by number, card or name, then copy after copy by number, label or
// serial number, booked at once with the scanner switch on, else with the button or Space.
// The rules are in TQVAusleiheDesk; this window wires the widgets to it.

#include "ui/services/lendingservices.h"
#include "lending/ausleihedesk.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <memory>

class QMenu;

namespace Ui {
class TfrmAusleihe;
}

class TfrmAusleihe : public QDialog, public IAusleiheDialog
{
    Q_OBJECT
public:
    explicit TfrmAusleihe(QWidget *owner = nullptr);
    ~TfrmAusleihe() override;

    bool execute(int aBenutzerID) override;
    QDate lendingDate() const override;

    TQVAusleiheDesk &desk() { return m_desk; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Runs one step of the desk; a database error is shown, then the state is shown.
    template <typename Step> void run(Step step);
    void sync();
    // Shows the desk's list: only the rows that changed since it was last shown (a booking adds
    // one); the whole list and its column widths only for another pupil.
    void syncRows();
    void showRow(int row, const TQVLentRow &data);
    void printSlip(int which);
    void undoSelected();
    int selectedCopy() const;
    void search(const QString &text);

    std::unique_ptr<Ui::TfrmAusleihe> ui;
    TQVAusleiheDesk m_desk;
    QMenu *m_print = nullptr;
    QMenu *m_rowMenu = nullptr;
    bool m_ran = false;
    QList<TQVLentRow> m_shownRows; // the rows as sgDaten shows them, of this pupil
    int m_shownPupil = -1;
    QHash<QString, int> m_cellWidths; // the list's cell texts' widths in its font
    QFont m_cellWidthsFont;
};
