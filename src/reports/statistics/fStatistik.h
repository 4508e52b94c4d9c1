#pragma once
// The statistics window " Statistik": the counts of the open school database, the registered
// pupils by payment percentage and the account sums per category of a period (rules in
// TQVStatistik, statistik.h). Changing either date refreshes everything.

#include "reports/statistics/statistik.h"

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmStatistik;
}

class TfrmStatistik : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStatistik(QWidget *parent = nullptr);
    ~TfrmStatistik() override;

    // The period from the start of the lending year (the lending parameters' "Anfang") to
    // today, refreshed, shown modally. True when closed with "Schließen".
    bool execute();
    // Sets the period and refreshes without showing the window (tests).
    void Setup(const QDate &from, const QDate &to);
    // Reads everything again for the period of the two date fields. A count that cannot be
    // read keeps its former text; a list that cannot be read shows the error.
    void Refresh();

    Ui::TfrmStatistik *ui;

private:
    bool m_loading = false;
};
