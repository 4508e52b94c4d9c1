#pragma once
// Helpers shared by the tests.

#include <QtCore/QString>

namespace kxtest {

// The folder of the calling test's sources (for fixture files), from KX_TEST_SOURCE_DIR.
QString sourceDir();

// Press the button with the given text (or object name) of the next modal
// dialog that opens, from a timer: drives message boxes headless.
void pressButtonInNextDialog(const QString &textOrName, int delayMs = 0);

// Points HOME and the XDG config and data folders into `home` and switches Qt's standard paths
// to test mode, so a test never touches the real user's settings or folders.
void redirectHome(const QString &home);

} // namespace kxtest
