#pragma once
// The sample school "Musterschule" for the lending tests: made once in the data folder of the
// test's globals (forced writes off), and a fresh copy of it opened by the data module for every
// case that books, so that each case starts from the sample's own rows.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kx::db {
class FbConnection;
}

namespace kxlendtest {

// The open school's connection, one value of a statement, the first column of its rows.
kx::db::FbConnection &db();
QVariant value(const QString &sql, const QVariantMap &params = {});
QList<int> ids(const QString &sql, const QVariantMap &params = {});

class SampleSchools
{
public:
    // Creates the sample school in the data folder; false with the reason.
    bool prepare(const QString &dataDir, QString *error);
    // Closes the open school, copies the sample into a folder of its own and opens that copy
    // with DBOpen; false with the reason.
    bool openFresh(QString *error);

private:
    QString m_dataDir;
    QString m_sample;
    int m_copies = 0;
};

} // namespace kxlendtest
