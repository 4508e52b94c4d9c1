#pragma once
// What the windows of the bulk runs (quick lending, quick return) share on the screen: the main
// window's current title to start on, number fields, filled choosers and the progress bar of a
// run.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The ID of the main window's current title, -1 when there is none.
int MainWindowTitleID();
// The field takes digits only.
void AcceptDigitsOnly(QLineEdit *edit);
// The items, with `current` chosen (the first when it is not among them); no signal.
void FillChooser(QComboBox *combo, const QStringList &items, const QString &current);
// The progress display of a run on the bar: done of total.
std::function<void(int done, int total)> ProgressOn(QProgressBar *bar);
// A run from the start button: the button disabled and the bar shown while `run` works.
void RunFromStart(QPushButton *start, QProgressBar *bar, const std::function<void()> &run);
