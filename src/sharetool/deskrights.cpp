/*
 * Sets up what the shared server login may do, both on a school database and on the server's
 * security database. GrantDeskRights creates the role if needed and grants it every missing right
 * on each catalogue object in one transaction. A second transaction then swaps RDB$ADMIN for the
 * role on the user, and finally an exception and a connect trigger refuse that user's local
 * attaches. GuardUserList installs an exception and a trigger on PLG$SRP that refuse user-list
 * changes by anyone but SYSDBA. The ensure helpers read the catalogue first and issue DDL only
 * when something differs, so repeated runs change nothing.
 */
#include "sharetool/deskrights.h"

#include "domain/serverlogin.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"
#include "firebird/sqltext.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

using namespace kx::db;

namespace kx::sharetool {

namespace {

// The trigger that keeps the server user to the network, and what it raises.
const char *const kNetworkOnlyTrigger = "KX_ARBEITSPLATZ_ANMELDUNG";
const char *const kNetworkOnlyException = "KX_NUR_UEBER_NETZ";
// The trigger on the Srp plugin's users, and what it raises.
const char *const kUserListTrigger = "KX_BENUTZER_NUR_SYSDBA";
const char *const kUserListException = "KX_NUR_SYSDBA";

// Names checked here are pasted into SQL text, so anything IsPlainIdentifier rejects stops the run
// with an FbError before any statement is built.
void requirePlain(const QString &name)
{
    if (!IsPlainIdentifier(name))
        throw FbError(FbErrorKind::InvalidValue, QStringLiteral("Ungültiger Name: %1").arg(name));
}

// True when sql, bound with :n = name, yields a row; an empty result gives an invalid QVariant.
bool catalogueHas(FbConnection &db, const QString &sql, const QString &name)
{
    return db.selectValue(sql, {{QStringLiteral("n"), name}}).isValid();
}

// The names a catalogue query lists. Only plain identifiers are pasted into SQL text; the
// school's layout has no other names.
QStringList catalogueNames(FbConnection &db, const QString &sql)
{
    FbQuery q(db, sql);
    q.open();
    QStringList names;
    for (; !q.eof(); q.next()) {
        const QString name = q.field(0).asString().trimmed();
        // Catalogue names are blank-padded CHAR values, hence the trim before the check; a name
        // that fails it is skipped, not granted.
        if (IsPlainIdentifier(name))
            names << name;
    }
    return names;
}

// The rights a role has now: "<object>/<privilege letter>".
QSet<QString> rightsOf(FbConnection &db, const QString &role)
{
    // User type 13 keeps only the rows whose grantee is a role, not those granted to users.
    FbQuery q(db,
              QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES "
                             "WHERE RDB$USER = :r AND RDB$USER_TYPE = 13"));
    q.setParam(QStringLiteral("r"), role);
    q.open();
    QSet<QString> rights;
    for (; !q.eof(); q.next())
        rights.insert(q.field(0).asString() + QLatin1Char('/') + q.field(1).asString());
    return rights;
}

// Creates the exception, or gives it this text.
void ensureException(FbConnection &db, const char *name, const QString &text)
{
    const QVariant now =
        db.selectValue(QStringLiteral("SELECT RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = :n"),
                       {{QStringLiteral("n"), QString::fromLatin1(name)}});
    // An exception that already carries exactly this text is left alone, so no DDL runs when
    // nothing changed.
    if (now.isValid() && now.toString() == text)
        return;
    // CREATE OR ALTER covers both a new and an existing exception; single quotes in the text are
    // doubled for the literal, so "it's" becomes 'it''s'.
    db.execute(QStringLiteral("CREATE OR ALTER EXCEPTION %1 '%2'")
                   .arg(QString::fromLatin1(name), QString(text).replace(u'\'', QStringLiteral("''"))));
}

// Creates the trigger, or gives it this header and body (it is switched on).
void ensureTrigger(FbConnection &db, const char *name, const QString &head, const QString &body)
{
    FbQuery q(db,
              QStringLiteral("SELECT RDB$TRIGGER_SOURCE, COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS "
                             "WHERE RDB$TRIGGER_NAME = :n"));
    q.setParam(QStringLiteral("n"), QString::fromLatin1(name));
    q.open();
    // Skipped only when the trigger exists, its stored source equals body after trimming, and it
    // is active; the header is not compared.
    if (!q.eof() && q.field(0).asString().trimmed() == body.trimmed() && q.field(1).asInt() == 0)
        return;
    q.close();
    // Rewriting also makes the trigger active, because the heads the callers pass begin with
    // ACTIVE.
    db.execute(QStringLiteral("CREATE OR ALTER TRIGGER %1 %2 %3").arg(QString::fromLatin1(name), head, body));
}

} // namespace

// Reads the owner from the catalogue row of RDB$DATABASE, trimmed and upper-cased; no row gives an
// empty string.
QString SchoolOwner(FbConnection &school)
{
    return school
        .selectValue(QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS "
                                    "WHERE RDB$RELATION_NAME = 'RDB$DATABASE'"))
        .toString()
        .toUpper();
}

void GrantDeskRights(FbConnection &school, const QString &user)
{
    const QString role = NetworkSchoolRole();
    // Upper case matches the catalogue's form of an unquoted name, which the privilege lookups
    // below compare against.
    const QString login = user.toUpper();
    requirePlain(role);
    requirePlain(login);

    // The role is created only when RDB$ROLES lacks it.
    if (!catalogueHas(school, QStringLiteral("SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = :n"), role))
        school.execute(QStringLiteral("CREATE ROLE %1").arg(role));

    // Every object of the school, and what the role needs on it (the letters the catalogue
    // keeps for those rights).
    struct Kind
    {
        const char *names;
        const char *grant;
        const char *letters;
    };
    // Each row pairs a catalogue query for user objects (system flag 0) with the GRANT to issue
    // and the privilege letters that must all be present: S, I, U, D, R for a table or view, X for
    // execute, G for usage.
    static const Kind kinds[] = {
        {"SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         "GRANT ALL ON %1 TO ROLE %2", "SIUDR"},
        {"SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RDB$PACKAGE_NAME IS NULL",
         "GRANT EXECUTE ON PROCEDURE %1 TO ROLE %2", "X"},
        {"SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
         "AND RDB$PACKAGE_NAME IS NULL",
         "GRANT EXECUTE ON FUNCTION %1 TO ROLE %2", "X"},
        {"SELECT RDB$PACKAGE_NAME FROM RDB$PACKAGES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         "GRANT EXECUTE ON PACKAGE %1 TO ROLE %2", "X"},
        // 6: the generators of identity columns (the copy counter is one)
        {"SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) IN (0, 6)",
         "GRANT USAGE ON SEQUENCE %1 TO ROLE %2", "G"},
        {"SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         "GRANT USAGE ON EXCEPTION %1 TO ROLE %2", "G"},
    };
    {
        // All grants of this block run in one transaction, committed only after the last statement
        // has succeeded.
        FbTransaction tx(school);
        // The role's rights are read once, before any grant, so grants made inside this loop are
        // not re-read.
        const QSet<QString> has = rightsOf(school, role);
        // True as soon as one letter is absent: PUPILS with S, I, U and D but no R counts as
        // missing, and GRANT ALL is issued again.
        auto missing = [&has](const QString &object, const char *letters) {
            for (const char *l = letters; *l; ++l) {
                if (!has.contains(object + QLatin1Char('/') + QLatin1Char(*l)))
                    return true;
            }
            return false;
        };
        for (const Kind &k : kinds) {
            for (const QString &object : catalogueNames(school, QString::fromLatin1(k.names))) {
                if (missing(object, k.letters))
                    school.execute(QString::fromLatin1(k.grant).arg(object, role));
            }
        }
        // the copy counter is set with ALTER SEQUENCE (system generators stay refused)
        if (missing(QStringLiteral("SQL$GENERATORS"), "L"))
            school.execute(QStringLiteral("GRANT ALTER ANY SEQUENCE TO ROLE %1").arg(role));
        tx.commit();
    }
    {
        FbTransaction tx(school);
        // True when the user (type 8) already holds granted as a member, which the catalogue
        // records as privilege M.
        auto holds = [&school, &login](const QString &granted) {
            return school
                .selectValue(QStringLiteral(
                                 "SELECT 1 FROM RDB$USER_PRIVILEGES WHERE RDB$USER = :u "
                                 "AND RDB$USER_TYPE = 8 AND RDB$RELATION_NAME = :r AND RDB$PRIVILEGE = 'M'"),
                             {{QStringLiteral("u"), login}, {QStringLiteral("r"), granted}})
                .isValid();
        };
        // The administrator role of the school is taken from the login whenever the catalogue
        // shows it.
        if (holds(QStringLiteral("RDB$ADMIN")))
            school.execute(QStringLiteral("REVOKE RDB$ADMIN FROM USER %1").arg(login));
        // GRANT runs only when the membership is absent, so a second run issues no statement.
        if (!holds(role))
            school.execute(QStringLiteral("GRANT %1 TO USER %2").arg(role, login));
        tx.commit();
    }

    // The exception is ensured before the trigger whose body raises it is created.
    ensureException(school, kNetworkOnlyException,
                    QStringLiteral("Dieser Benutzer meldet sich nur über das Netzwerk an."));
    // The utilities of the service manager attach inside the server, without a network
    // protocol; every desk comes through the network.
    ensureTrigger(
        school, kNetworkOnlyTrigger, QStringLiteral("ACTIVE ON CONNECT POSITION 0"),
        QStringLiteral(
            "AS\n"
            "BEGIN\n"
            "  IF (CURRENT_USER = '%1' AND RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NULL) THEN\n"
            "    EXCEPTION %2;\n"
            "END")
            .arg(login, QString::fromLatin1(kNetworkOnlyException)));
}

// Both helpers leave an unchanged exception or trigger as it is, so calling this at each start
// issues no DDL once it is in place.
void GuardUserList(FbConnection &security)
{
    ensureException(security, kUserListException,
                    QStringLiteral("Die Benutzer dieses Servers ändert nur sein Administrator."));
    // CURRENT_USER is compared with the literal 'SYSDBA', so every other login gets the exception
    // on each insert, update or delete of PLG$SRP.
    ensureTrigger(security, kUserListTrigger,
                  QStringLiteral("FOR PLG$SRP ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0"),
                  QStringLiteral("AS\n"
                                 "BEGIN\n"
                                 "  IF (CURRENT_USER <> 'SYSDBA') THEN\n"
                                 "    EXCEPTION %1;\n"
                                 "END")
                      .arg(QString::fromLatin1(kUserListException)));
}

} // namespace kx::sharetool
