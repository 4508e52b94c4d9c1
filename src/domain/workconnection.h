#pragma once
// The connection the shared domain objects (lending parameters, package list, copy object) and
// the unit routines run their statements on: the data module's connection to the open school
// database. Tests and tools that have no data module hand in their own connection.

#include <functional>

namespace kx::db {
class FbConnection;
}

// The connection to the open school database. Throws kx::db::FbError (NotConnected) when there
// is none.
kx::db::FbConnection &WorkConnection();
// The same, or nullptr when there is none.
kx::db::FbConnection *WorkConnectionOrNull();

// Replaces the data module's connection (tests); an empty provider restores it.
void SetWorkConnectionProvider(std::function<kx::db::FbConnection *()> provider);
