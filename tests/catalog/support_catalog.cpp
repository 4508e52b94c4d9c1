/*
 * Opens and closes the school of a catalogue test and offers short look-ups through the global
 * data module's connection.
 */
#include "support_catalog.h"

#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "support_dm.h"

namespace kxcattest {

School::School() = default;

// Returns early when open() never ran; otherwise it closes the database before deleting the global
// objects and setting them to null.
School::~School()
{
    if (!m_globals)
        return;
    if (dmData)
        dmData->DBClose();
    delete PackageList;
    PackageList = nullptr;
    delete LendingParams;
    LendingParams = nullptr;
    m_globals.reset();
}

// why must point to a string; it receives the reason on failure.
bool School::open(const QString &name, QString *why)
{
    kxdmtest::QuietPlatformWarnings();
    m_globals = std::make_unique<kxdmtest::Globals>();
    if (!m_globals->isValid()) {
        *why = QStringLiteral("no temporary folders");
        return false;
    }
    return kxdmtest::Globals::openLocalSilently(name, why);
}

kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

QVariant value(const QString &sql, const QVariantMap &params)
{
    return db().selectValue(sql, params);
}

QString counters(int tid)
{
    const QVariantMap p{{QStringLiteral("t"), tid}};
    // Runs two queries and joins them with "/". A NULL counter reads −1, and an unknown title
    // gives two empty parts, so "/".
    return value(QStringLiteral("SELECT COALESCE(ANZ_Bestand, -1) FROM Titel WHERE ID=:t"), p).toString() + u'/' +
           value(QStringLiteral("SELECT COALESCE(ANZ_Ausleihe, -1) FROM Titel WHERE ID=:t"), p).toString();
}

} // namespace kxcattest
