/*
 * Builds the fixed German notice text and shows it as an information task message headed by the
 * function's name.
 */
#include "core/services/notavailable.h"

#include "core/qvmessages.h"

QString NotAvailableText()
{
    return QStringLiteral("Diese Funktion steht in dieser Version noch nicht zur Verfügung.");
}

void ShowNotAvailable(QWidget *owner, const QString &name)
{
    ShowTaskMessage(owner, name, NotAvailableText(), QStringLiteral("I"));
}
