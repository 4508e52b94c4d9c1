/*
 * Resolves the connection that work code runs on. A provider set through SetWorkConnectionProvider
 * takes precedence over the data module's database. Either result counts only while it is
 * connected, and WorkConnection turns its absence into an FbError.
 */
#include "domain/workconnection.h"

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"

using kx::db::FbConnection;

namespace {
std::function<FbConnection *()> &provider()
{
    // A function-local static is built on first use, so setting a provider does not depend on the
    // order in which statics are initialized.
    static std::function<FbConnection *()> p;
    return p;
}
} // namespace

void SetWorkConnectionProvider(std::function<FbConnection *()> p)
{
    provider() = std::move(p);
}

FbConnection *WorkConnectionOrNull()
{
    // An empty std::function tests false, so clearing the provider falls back to dmData, or to
    // nullptr when there is no data module.
    FbConnection *c = provider() ? provider()() : (dmData ? &dmData->DataBase() : nullptr);
    return c && c->isConnected() ? c : nullptr;
}

FbConnection &WorkConnection()
{
    FbConnection *c = WorkConnectionOrNull();
    if (!c)
        throw kx::db::FbError(kx::db::FbErrorKind::NotConnected,
                              QStringLiteral("Keine Verbindung zur Datenbank"));
    return *c;
}
