#pragma once
// What the desks' login may do on a served school: use the school's data and its objects, and
// nothing of the serving machine.
//
// The workstations log in as the server user in the role NetworkSchoolRole(), a plain role of
// the school (no administrator role: RDB$ADMIN would let the engine's service manager back up,
// restore, shut down and reconfigure the school and write files anywhere its user may). The
// tool gives that role, at every start (the layout may have grown), every right on every object
// of the school: all rights on its tables and views, EXECUTE on its procedures, functions and
// packages, USAGE on its generators and exceptions, and ALTER ANY SEQUENCE for the copy counter.
// What the engine still lets any login do is closed here too:
//   - the server user may attach to the school only through the network: the utilities the
//     service manager runs inside the server (gbak, nbackup, gfix, the properties) attach
//     locally and are refused at their attach (a trigger ON CONNECT of the school). A failing
//     nbackup run of Firebird 3 would otherwise close the server's listening socket, which ends
//     the server for every desk;
//   - nobody but SYSDBA may change a user of the server's user list (a trigger on the Srp
//     plugin's table in the server's security database): the desks cannot change the password
//     they share, by SQL or by the service manager, and lock the others out.
// The tool's own work (its embedded connections, SYSDBA through the port) is not touched.

#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

namespace kx::sharetool {

// The owner of the school database (RDB$OWNER_NAME of RDB$DATABASE), upper case.
QString SchoolOwner(kx::db::FbConnection &school);

// Gives the role NetworkSchoolRole() every right on the school's objects and grants it to
// user, takes the administrator role RDB$ADMIN of the school from user (an older tool granted
// it), and lets user attach only through the network. school: an embedded SYSDBA connection.
// Throws FbError.
void GrantDeskRights(kx::db::FbConnection &school, const QString &user);

// Refuses every change of the server's users (new, changed, deleted) not made by SYSDBA.
// security: an embedded SYSDBA connection to the server's security database, whose users the
// Srp plugin keeps (it has made its table). Throws FbError.
void GuardUserList(kx::db::FbConnection &security);

} // namespace kx::sharetool
