#pragma once
// The numbered program messages (warnings and hints shown by several parts of the program).

#include <QtCore/QString>

#include <optional>

struct TQVProgramMessage
{
    QString heading;
    QString text; // simple HTML
};

// The values that some messages name. Plain texts: they are HTML-escaped when inserted.
struct TQVProgramMessageValues
{
    QString dataDir;  // the data folder
    QString dataBase; // the open (or chosen) database
    QString progName; // the program name
    QString firstArg; // the first command-line argument
};

// The message with that number, or nothing for a number outside the table.
std::optional<TQVProgramMessage> ProgramMessage(int number, const TQVProgramMessageValues &values);

// The values of the running program (from ProgEnv and the command line).
TQVProgramMessageValues CurrentProgramMessageValues();

// Shows the message (kind "W", default beep) through the user prompts; an unknown number
// shows nothing.
void ShowProgramMessage(int number);
