#pragma once
// Access to the program's embedded resources (":/sounds/...", ":/sql/...").

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The bytes of an embedded resource, or an empty array when it does not exist.
// A path without a leading ':' is taken relative to ":/".
QByteArray ReadResource(const QString &path);
bool ResourceExists(const QString &path);
