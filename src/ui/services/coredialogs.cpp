/*
 * Shows the not-available notice for the core windows: each of the four methods names its window
 * in the notice and returns false.
 */
#include "ui/services/coredialogs.h"

#include "ui/services/notavailable.h"

ICoreDialogs::~ICoreDialogs() = default;

// The requested page is ignored; the notice names the whole dialog.
bool TQVCoreDialogsStub::Options(QWidget *owner, TQVOptionsPage)
{
    ShowNotAvailable(owner, QStringLiteral("Schuldaten und Programmeinstellungen"));
    return false;
}

bool TQVCoreDialogsStub::Updates(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Updates"));
    return false;
}

bool TQVCoreDialogsStub::HilfeFernwartung(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Hilfe per Fernwartung"));
    return false;
}

bool TQVCoreDialogsStub::BilderVeroeffentlichen(QWidget *owner)
{
    ShowNotAvailable(owner, QStringLiteral("Bilder veröffentlichen"));
    return false;
}
