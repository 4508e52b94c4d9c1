#pragma once
// Helpers of the tests that run the started program: the application context as "kornalis"
// starts it, and the ways its tests open a school (the sample school through "Schule
// auswählen", a school of the test's own through the menu).

#include "app/startup.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace kxapptest {

// The application context of the program file "kornalis" in programDir, started as the program
// starts it (the check for administrator rights answers no); null when it did not reach its
// main window (the outcome is logged).
std::unique_ptr<TQVAppContext> StartProgram(const QString &programDir);

// The same for a test that creates schools of its own: the engine runs from the tests' root,
// sounds are off and new schools are created with the fast options of test databases.
std::unique_ptr<TQVAppContext> StartProgramForOwnSchools(const QString &programDir);

// "Schule auswählen" of the main window with the data folder's only school picked in the school
// choice (an empty data folder gets the sample school first). Whether a school is open; the
// texts of the dialogs that opened go to shown.
bool ChooseOnlySchool(const TQVAppContext &ctx, QStringList *shown = nullptr);

// Creates the local school `name` of the data folder by opening it (DBOpen), as the first
// opening of a new school does; it stays open. Dialogs on the way are the caller's to answer.
bool CreateSchool(const QString &name);

// Opens the local school `name` of the data folder through the main window's "Datenbank
// auswählen", the school chosen as the user chooses it in the dialog (the choice stays set for
// later openings). Whether it is open; the texts of the dialogs that opened go to shown.
bool OpenSchoolFromMenu(const TQVAppContext &ctx, const QString &name, QStringList *shown = nullptr);

} // namespace kxapptest
