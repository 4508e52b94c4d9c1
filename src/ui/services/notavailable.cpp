/*
 * Shows the not-available notice as a task message of kind "I".
 */
#include "ui/services/notavailable.h"

#include "ui/qvmessages.h"

void ShowNotAvailable(QWidget *owner, const QString &name)
{
    ShowTaskMessage(owner, name, NotAvailableText(), QStringLiteral("I"));
}
