/*
 * Helpers shared by the lending tests. db, value and ids reach the connection of the data module's
 * open school. SampleSchools creates the sample school once, then hands each case a fresh copy
 * opened by the data module. prepare must run before openFresh, because openFresh copies from the
 * folder that prepare remembered.
 */
#include "support_sample.h"

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/schoolcreate.h"
#include "support_dm.h"
#include "support_prompts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace kxlendtest {

kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

QVariant value(const QString &sql, const QVariantMap &params)
{
    return db().selectValue(sql, params);
}

// Collects column 0 of every row as an int, in the order the statement returns them; a statement
// with no rows gives an empty list.
QList<int> ids(const QString &sql, const QVariantMap &params)
{
    kx::db::FbQuery q(db(), sql);
    q.setParams(params);
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << q.field(0).asInt();
    return out;
}

bool SampleSchools::prepare(const QString &dataDir, QString *error)
{
    m_dataDir = dataDir;
    const TQVCreateSchoolResult r = CreateSampleSchool(dataDir);
    if (!r.ok()) {
        *error = QStringLiteral("sample school: ") + r.message;
        return false;
    }
    // Forced writes are switched off on the created database file, before any copy of the sample
    // folder is taken.
    SetForcedWrites(r.databaseFile, false);
    m_sample = r.folder;
    return true;
}

// Closes whatever school is open first, so the previous copy is released before the next one is
// opened.
bool SampleSchools::openFresh(QString *error)
{
    if (dmData)
        dmData->DBClose();
    // The counter keeps every copy's folder name unique within a run: the first call opens
    // "Muster1", the second "Muster2".
    const QString name = QStringLiteral("Muster%1").arg(++m_copies);
    const QDir from(m_sample);
    // The target path is built by plain concatenation, so dataDir must already end with a
    // separator.
    const QString to = m_dataDir + name;
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("no folder ") + to;
        return false;
    }
    // Only the plain files at the top of the sample folder are copied. QFile::copy does not
    // overwrite, so an existing file of the same name makes the copy fail.
    for (const QString &file : from.entryList(QDir::Files)) {
        if (!QFile::copy(from.filePath(file), QDir(to).filePath(file))) {
            *error = QStringLiteral("cannot copy ") + file;
            return false;
        }
    }
    // The prompts shown while the copy opens are recorded rather than shown, and their text
    // becomes the error if the open fails.
    kxtest::RecordingPrompts opening; // whatever the opening of a copied school has to say
    if (!kxdmtest::Globals::openLocal(name)) {
        *error = QStringLiteral("DBOpen failed: ") + opening.dump();
        return false;
    }
    return true;
}

} // namespace kxlendtest
