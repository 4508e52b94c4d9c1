#pragma once
// Database errors as the user reads them: what could not be done, the German reason by the
// error's kind, and the engine's own text in a small detail line at the end.

#include "firebird/fberror.h"

#include <QtCore/QString>

// The content of the message: `what` (e.g. "Die Buchung Nr. 12 konnte nicht storniert
// werden."; may be empty), the German reason (FbErrorUserText) and the detail line
// (FbErrorDetailText), as rich text for the task dialog.
QString DataErrorContent(const kx::db::FbError &error, const QString &what = QString());

// The same for a read that failed: a reason the engine gives no kind of its own for reads as
// "Die Daten können nicht gelesen werden." instead of a refused change.
QString DataReadErrorContent(const kx::db::FbError &error, const QString &what = QString());

// Shows it as the warning "Datenfehler" (through the user prompts: the content without the
// detail line, which goes as the message's detail).
void ShowDataError(const kx::db::FbError &error, const QString &what = QString());
