#include "documents/documentservicesimpl.h"

#include "core/services/services.h"
#include "documents/fQVWPTReportQY.h"

void TQVDocumentServices::ExecuteWPTReportQY(const QString &templateFile, const QString &sql,
                                             const QVariantMap &params, const QString &resourceName)
{
    ::ExecuteWPTReportQY(templateFile, sql, params, resourceName);
}

void RegisterDocumentServices()
{
    TQVServices::SetDocuments(std::make_unique<TQVDocumentServices>());
}
