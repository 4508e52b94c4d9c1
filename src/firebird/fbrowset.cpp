/*
 * Builds the map from upper-case column name to column index, and looks a name up in it, trying
 * the name's ASCII form when the name itself is not found.
 */
#include "firebird/fbrowset.h"

#include "firebird/sqltext.h"

namespace kx::db {

QHash<QString, int> FbColumnIndex(const QList<FbColumn> &columns)
{
    QHash<QString, int> index;
    // Walking backwards lets a lower index overwrite a later column of the same name.
    for (int i = int(columns.size()) - 1; i >= 0; --i) // the first of equal names wins
        index.insert(columns.at(i).name.toUpper(), i);
    return index;
}

int FbFindColumn(const QList<FbColumn> &, const QHash<QString, int> &index, const QString &name)
{
    const QString key = name.toUpper();
    auto it = index.constFind(key);
    if (it != index.constEnd())
        return it.value();
    const QString ascii = AsciiIdentifier(name).toUpper();
    if (ascii != key) {
        it = index.constFind(ascii);
        if (it != index.constEnd())
            return it.value();
    }
    return -1;
}

} // namespace kx::db
