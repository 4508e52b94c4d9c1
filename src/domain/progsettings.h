#pragma once
// The program settings of the workstation and user: data-folder choice, last database, backup
// folder, sort orders, closing backup and the copy field of the desks. They live in the user
// settings; a portable installation keeps part of them in the program ini file instead.

#include <QtCore/QString>

class TQVProg;

// Reads the settings into env (defaults for missing values) and sets the data folder. False, with
// a reason in *error, when the user settings could not be read; the defaults then stay in force.
bool LoadProgSettings(TQVProg &env, QString *error = nullptr);
// Writes those that changed since this run read or wrote them (another run may have changed the
// others meanwhile). In a portable installation errors of the program ini file are ignored;
// otherwise false, with a reason in *error, when the user settings could not be written.
// A damaged settings file is written anew (what could be read stays; the user is told once).
bool SaveProgSettings(TQVProg &env, QString *error = nullptr);

// The same on ProgEnv.
bool LoadProgSettings(QString *error = nullptr);
bool SaveProgSettings(QString *error = nullptr);
