#pragma once
// The date-range dialog: two date pickers and a menu of presets ("Heute" ... "Alle").

#include <QtCore/QDate>
#include <QtWidgets/QDialog>

class QMenu;

namespace Ui {
class TfrmQVDateSelect;
}

class TfrmQVDateSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQVDateSelect(QWidget *parent = nullptr);
    ~TfrmQVDateSelect() override;

    // Shows the dialog with the given dates (an invalid date shows today). True after OK,
    // the dates then hold the chosen range; false and no change otherwise.
    bool execute(QDate &fromDate, QDate &toDate, const QString &title);

    // Sets both pickers to the named preset, taking today's date from the clock.
    void applyPreset(const QString &name);
    QMenu *presetMenu() const { return m_presets; }

private:
    Ui::TfrmQVDateSelect *ui;
    QMenu *m_presets = nullptr;
};
