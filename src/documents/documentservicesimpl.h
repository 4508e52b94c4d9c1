#pragma once
// The document services of this library, plugged into the service registry at start-up so that
// the main window and the other subsystems reach the letter preview. The windows of this
// interface that are not built yet keep the not-available notice of the stub.

#include "core/services/documentservices.h"

class TQVDocumentServices : public TQVDocumentServicesStub
{
public:
    void ExecuteWPTReportQY(const QString &templateFile, const QString &sql, const QVariantMap &params,
                            const QString &resourceName) override;
};

// Registers TQVDocumentServices; called once at start-up.
void RegisterDocumentServices();
