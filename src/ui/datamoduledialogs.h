#pragma once
// The windows the data module reaches through its hooks: the school choice, the backup and
// restore dialog, the closing backup and the copy's data sheet (through the catalogue's window service). The application
// context connects them once the data module is created.

class TdmData;

void ConnectDataModuleDialogs(TdmData &dm);
