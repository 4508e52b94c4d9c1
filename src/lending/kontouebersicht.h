#pragma once
// The rules of the account overview (TfrmKontoUebersicht) without widgets: the years with
// bookings ("<Auswahl>" first), the chosen year's period and the net sum of each category
// (income less expense, over all money accounts; cancelled bookings left out).

#include "base/money.h"
#include "domain/accounts/accountbookings.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

class TQVKontoUebersicht
{
public:
    static QString AuswahlText() { return QStringLiteral("<Auswahl>"); }

    explicit TQVKontoUebersicht(kx::db::FbConnection *db) : m_db(db) {}

    QStringList jahre;        // "<Auswahl>", then the years with bookings, newest first
    int current = 0;          // the chosen entry
    QList<TQVCategorySum> rows;
    bool gridVisible = false;
    QString periodText;       // "01.01.yyyy - 31.12.yyyy", empty for "<Auswahl>"
    // The period of the year shown last (invalid before any), for printing.
    QDate von, bis;

    // Fills the list from the years given (newest first) and chooses the current year, else
    // "<Auswahl>"; then computes the sums.
    void Open(const QStringList &years, const QDate &today);
    // Another entry chosen.
    void Select(int index);

private:
    void compute();
    kx::db::FbConnection *m_db;
};
