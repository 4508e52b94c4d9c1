#pragma once
// Messages, questions, sounds, the wait window and the small modal dialogs.
// Every message and question of the program goes through these routines.

#include <QtCore/QDate>
#include <QtCore/QString>

class QWidget;

// A modal message with an OK button. Kind "W" gives the warning icon, "E" the error icon,
// anything else the information icon. Sound "signal"/"error" plays that sound; an empty
// sound gives the default beep. Closes the wait window and resets the cursor first.
// A null owner centres the dialog over the application's main window.
void ShowTaskMessage(QWidget *owner, const QString &instruction, const QString &content,
                     const QString &kind = QStringLiteral("I"), const QString &sound = QString());

// A question with an action button and a cancel button (command links); the cancel button
// is the default; Escape and the close box do nothing. Returns 1 (action) or 2 (cancel).
int AskTaskChoice(QWidget *owner, const QString &instruction, const QString &content,
                  const QString &actionCaption, const QString &cancelCaption,
                  const QString &sound = QString());

// One button per "|"-separated caption, no default button; returns the position (from 1).
int AskTaskMultiChoice(QWidget *owner, const QString &instruction, const QString &content,
                       const QString &buttons, const QString &sound = QString());

// Plays the embedded sound "SIGNAL" or "ERROR" (name compared without case) asynchronously;
// a new sound stops the playing one. Unknown names play nothing.
void PlayWaveResource(const QString &resName, bool loop = false);
// Stops the playing sound, if any.
void StopWaveResource();
// The upper-case name of the sound most recently started by PlayWaveResource and not
// stopped since ("SIGNAL", "ERROR"), empty when none; and whether it was started looping.
QString CurrentWaveResource();
bool CurrentWaveResourceLoops();
// The program-wide sound switch (on after start-up). Switching it off stops the playing sound.
void SetSoundEnabled(bool on);
bool SoundEnabled();

// The wait window "Bitte warten!" with one line of text. ShowWaitInfo paints it at once. With
// cancellable it offers "Abbrechen" (and is modal while it does); WaitInfoCancelled() tells
// whether that was pressed.
void ShowWaitInfo(const QString &text, bool cancellable = false);
void WaitInfoSetText(const QString &text);
// The progress bar of the wait window (shown while total is above 0).
void WaitInfoSetProgress(int done, int total);
bool WaitInfoCancelled();
void HideWaitInfo();
bool WaitInfoVisible();
// The text line of the wait window, empty when it does not exist.
QString WaitInfoText();

// The password prompt "Bitte Kennwort eingeben": returns the typed text, or "" when closed.
QString ShowPasswordPrompt(const QString &title, const QString &text = QString());
// The database password prompt "Datenbankkennwort" for the given database name.
QString ShowDBPasswordPrompt(const QString &databaseName);

// The date-range dialog; true when confirmed, the dates then hold the chosen range.
bool SelectDateRange(QDate &fromDate, QDate &toDate, const QString &title);

// The about box.
void ShowAboutBox(const QString &title);
