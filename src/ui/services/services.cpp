/*
 * Holds one process-wide registry of eight service slots, built on the first call to registry().
 * Each accessor asks its slot, which makes the stub when nothing is registered, so a caller always
 * gets a usable reference. Each setter replaces the slot's object and destroys the previous one.
 * Passing null, or calling ResetAll, empties the slots, and the next accessor call builds a fresh
 * stub. A reference returned earlier dangles once its slot is set again, so callers must not keep
 * it across a setter call.
 */
#include "ui/services/services.h"

#include "ui/services/catalogservices.h"
#include "ui/services/coredialogs.h"
#include "domain/dataservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/maintenanceservices.h"
#include "ui/services/pupilservices.h"
#include "ui/services/reportservices.h"

namespace {

// One slot per service: the registered implementation, or its stub made on first use.
template <class Interface, class Stub> class Slot
{
public:
    // Lazily fills an empty slot with a new Stub, so a stub is made only for services that are
    // asked for while nothing is registered.
    Interface &get()
    {
        if (!m_service)
            m_service = std::make_unique<Stub>();
        return *m_service;
    }
    // Moving in nullptr empties the slot. The old service is destroyed here, and the next get()
    // makes a new stub.
    void set(std::unique_ptr<Interface> service) { m_service = std::move(service); }

private:
    // Empty until set() or the first get(). It owns whichever object is current.
    std::unique_ptr<Interface> m_service;
};

// Each member pairs an interface with its stub type. Stub must convert to Interface, or get() does
// not compile.
struct Registry
{
    Slot<IDataModule, TQVDataModuleStub> data;
    Slot<ILendingDialogs, TQVLendingDialogsStub> lending;
    Slot<IReportServices, TQVReportServicesStub> reports;
    Slot<IDocumentServices, TQVDocumentServicesStub> documents;
    Slot<ICatalogDialogs, TQVCatalogDialogsStub> catalog;
    Slot<IPupilDialogs, TQVPupilDialogsStub> pupils;
    Slot<ICoreDialogs, TQVCoreDialogsStub> coreDialogs;
    Slot<IMaintenanceCommands, TQVMaintenanceStub> maintenance;
};

Registry &registry()
{
    // This function-local static is built on first use, so no order among static initialisers
    // matters. It is destroyed at program exit together with any service still registered.
    static Registry r;
    return r;
}

} // namespace

IDataModule &TQVServices::Data()
{
    return registry().data.get();
}
ILendingDialogs &TQVServices::Lending()
{
    return registry().lending.get();
}
IReportServices &TQVServices::Reports()
{
    return registry().reports.get();
}
IDocumentServices &TQVServices::Documents()
{
    return registry().documents.get();
}
ICatalogDialogs &TQVServices::Catalog()
{
    return registry().catalog.get();
}
IPupilDialogs &TQVServices::Pupils()
{
    return registry().pupils.get();
}
ICoreDialogs &TQVServices::CoreDialogs()
{
    return registry().coreDialogs.get();
}
IMaintenanceCommands &TQVServices::Maintenance()
{
    return registry().maintenance.get();
}

void TQVServices::SetData(std::unique_ptr<IDataModule> service)
{
    registry().data.set(std::move(service));
}
void TQVServices::SetLending(std::unique_ptr<ILendingDialogs> service)
{
    registry().lending.set(std::move(service));
}
void TQVServices::SetReports(std::unique_ptr<IReportServices> service)
{
    registry().reports.set(std::move(service));
}
void TQVServices::SetDocuments(std::unique_ptr<IDocumentServices> service)
{
    registry().documents.set(std::move(service));
}
void TQVServices::SetCatalog(std::unique_ptr<ICatalogDialogs> service)
{
    registry().catalog.set(std::move(service));
}
void TQVServices::SetPupils(std::unique_ptr<IPupilDialogs> service)
{
    registry().pupils.set(std::move(service));
}
void TQVServices::SetCoreDialogs(std::unique_ptr<ICoreDialogs> service)
{
    registry().coreDialogs.set(std::move(service));
}
void TQVServices::SetMaintenance(std::unique_ptr<IMaintenanceCommands> service)
{
    registry().maintenance.set(std::move(service));
}

// Empties all eight slots. No stubs are built here; each one appears on the next accessor call.
void TQVServices::ResetAll()
{
    Registry &r = registry();
    r.data.set(nullptr);
    r.lending.set(nullptr);
    r.reports.set(nullptr);
    r.documents.set(nullptr);
    r.catalog.set(nullptr);
    r.pupils.set(nullptr);
    r.coreDialogs.set(nullptr);
    r.maintenance.set(nullptr);
}
