/*
 * Small screen helpers for the bulk-run windows: the main window's current title, digit-only
 * fields, choosers filled without signals, and a progress bar shown around a run.
 */
#include "lending/bulkwidgets.h"

#include "domain/dataservices.h"
#include "ui/services/services.h"

#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

int MainWindowTitleID()
{
    int id = -1;
    return TQVServices::Data().CurrentTitel(&id, nullptr) ? id : -1;
}

void AcceptDigitsOnly(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
}

void FillChooser(QComboBox *combo, const QStringList &items, const QString &current)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // A missing `current` gives -1 from indexOf, which max lifts to the first item.
    combo->setCurrentIndex(std::max(0, int(items.indexOf(current))));
}

std::function<void(int done, int total)> ProgressOn(QProgressBar *bar)
{
    return [bar](int done, int total) {
        // A total of 0 still gives a maximum of 1, so the bar's range is never empty.
        bar->setMaximum(std::max(1, total));
        bar->setValue(done);
    };
}

void RunFromStart(QPushButton *start, QProgressBar *bar, const std::function<void()> &run)
{
    start->setEnabled(false);
    bar->setValue(0);
    bar->setVisible(true);
    run();
    bar->setVisible(false);
    start->setEnabled(true);
}
