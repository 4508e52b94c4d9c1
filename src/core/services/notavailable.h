#pragma once
// The notice of a function whose window or routine is not part of this version yet. Every stub
// of the service interfaces shows it, headed by the name of the function.

#include <QtCore/QString>

class QWidget;

// "Diese Funktion steht in dieser Version noch nicht zur Verfügung."
QString NotAvailableText();

// The task message (kind "I") headed by `name` with the text above.
void ShowNotAvailable(QWidget *owner, const QString &name);
