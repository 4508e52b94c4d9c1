#pragma once
// The program core's own windows for the main window: the options dialog (app/options), the
// update window, the remote-help window and the picture upload (app/online).

#include "ui/services/coredialogs.h"

class TQVCoreDialogs : public TQVCoreDialogsStub
{
public:
    bool Options(QWidget *owner, TQVOptionsPage page = TQVOptionsPage::Schule) override;
    // A downloaded update that the user wants applied now closes the owner's window (the
    // program ends; the updater starts after the event loop).
    bool Updates(QWidget *owner) override;
    bool HilfeFernwartung(QWidget *owner) override;
    bool BilderVeroeffentlichen(QWidget *owner) override;
};

// Registers them with TQVServices (the start-up calls it).
void RegisterCoreDialogs();
