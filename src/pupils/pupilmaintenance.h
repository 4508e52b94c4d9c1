#pragma once
// What the pupil maintenance windows (promotion, deletion, bulk change) share: the read-only
// check, the open school's connection and the button " Datensicherung".

#include <QtCore/QString>

class QPushButton;
class QWidget;

namespace kx::db {
class FbConnection;
}

// Whether the open school can only be read.
bool PupilDataReadOnly();
// The open school's connection, nullptr when none is open.
kx::db::FbConnection *PupilDataConnection();
// The program's name for captions ("QVS Kornalis").
QString PupilDataProgramName();

// Sets up the button " Datensicherung" (its hint; shown only for a local school) and connects
// it: it writes the ZIP backup of the open school through the backup window of the closing
// backup, where the user saves or goes on without saving.
void SetupBackupButton(QPushButton *button, QWidget *owner);
// The backup itself; false when no backup window could be offered (no local school open).
bool RunPupilDataBackup(QWidget *owner);
