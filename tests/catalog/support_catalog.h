#pragma once
// The school of a catalogue test that works on the data module: the program's globals in a
// temporary home and a local school opened as a window test opens it (lending parameters and
// package list made, nothing shown or asked), closed again at the end. Plus the short look-ups
// the tests read their results with.

#include "domain/data.h"
#include "firebird/fbconnection.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

namespace kxdmtest {
class Globals;
}

namespace kxcattest {

class School
{
public:
    School();
    ~School(); // closes the school and frees what open() made
    School(const School &) = delete;
    School &operator=(const School &) = delete;

    // False with what went wrong in *why.
    bool open(const QString &name, QString *why);

private:
    std::unique_ptr<kxdmtest::Globals> m_globals;
};

// The open school's connection.
kx::db::FbConnection &db();
// The first column of the first row (an invalid QVariant when there is none).
QVariant value(const QString &sql, const QVariantMap &params = {});
// "ANZ_Bestand/ANZ_Ausleihe" of the title, -1 for a counter that is NULL.
QString counters(int tid);

} // namespace kxcattest
