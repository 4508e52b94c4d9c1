#pragma once
// The program core's own windows for the main window: the options dialog. The update and
// remote-help windows stay the stubs' until they come.

#include "ui/services/coredialogs.h"

class TQVCoreDialogs : public TQVCoreDialogsStub
{
public:
    bool Options(QWidget *owner, TQVOptionsPage page = TQVOptionsPage::Schule) override;
};

// Registers them with TQVServices (the start-up calls it).
void RegisterCoreDialogs();
