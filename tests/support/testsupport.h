#pragma once
// Helpers shared by the tests.

#include <QtCore/QByteArray>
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

// Inverts `count` bytes in the middle of the file (a damaged archive or backup whose
// directory stays readable); false when the file cannot be changed.
bool damageMiddle(const QString &file, int count = 64);

// The contents of one entry of a ZIP file (e.g. "xl/worksheets/sheet1.xml" of an xlsx
// workbook); empty when the file or the entry cannot be read.
QByteArray readZipEntry(const QString &zipFile, const char *entry);

} // namespace kxtest
