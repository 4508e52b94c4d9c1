#pragma once
// The registry through which the main window and the subsystems reach each other's windows and
// routines without depending on each other's libraries. Every service starts as its stub (the
// not-available notice); a subsystem plugs in its implementation at start-up with the setter,
// and a null pointer puts the stub back. Used from the user-interface thread only.

#include <memory>

class IDataModule;
class ILendingDialogs;
class IReportServices;
class IDocumentServices;
class ICatalogDialogs;
class IPupilDialogs;
class ICoreDialogs;
class IMaintenanceCommands;

class TQVServices
{
public:
    static IDataModule &Data();
    static ILendingDialogs &Lending();
    static IReportServices &Reports();
    static IDocumentServices &Documents();
    static ICatalogDialogs &Catalog();
    static IPupilDialogs &Pupils();
    static ICoreDialogs &CoreDialogs();
    static IMaintenanceCommands &Maintenance();

    static void SetData(std::unique_ptr<IDataModule> service);
    static void SetLending(std::unique_ptr<ILendingDialogs> service);
    static void SetReports(std::unique_ptr<IReportServices> service);
    static void SetDocuments(std::unique_ptr<IDocumentServices> service);
    static void SetCatalog(std::unique_ptr<ICatalogDialogs> service);
    static void SetPupils(std::unique_ptr<IPupilDialogs> service);
    static void SetCoreDialogs(std::unique_ptr<ICoreDialogs> service);
    static void SetMaintenance(std::unique_ptr<IMaintenanceCommands> service);

    // Every service back to its stub (end of the program, tests).
    static void ResetAll();
};
