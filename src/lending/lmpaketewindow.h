#pragma once
// The rules of the package window (TfrmLMPakete) and its data dialog (TfrmLMPaketDaten) without
// widgets: the packages' table in number order, which both windows edit; the flag that the
// title index (LMP_TID) must be rebuilt; the standard packages 1 to 13, the rebuild, the
// take-over of the old package file, the prices from the titles, deleting a package and the
// rebuild on closing and before printing. The package routines themselves are TQVLMPakete's
// (domain/qvlmpakete.h). Messages and questions go through the user prompts.

#include "base/money.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

namespace kx::db {
class FbTable;
}

class TQVLMPaketeWindow
{
public:
    TQVLMPaketeWindow();
    ~TQVLMPaketeWindow();
    TQVLMPaketeWindow(const TQVLMPaketeWindow &) = delete;
    TQVLMPaketeWindow &operator=(const TQVLMPaketeWindow &) = delete;

    // The columns of the package grid: physical column and header.
    static QList<QPair<QString, QString>> Columns();
    // The price columns show money with two decimals, like every other money column, also for
    // a price stored with four (typed so, or summed from such title fees).
    static bool IsMoneyColumn(const QString &column);
    static QString MoneyCellText(const QString &column, const QVariant &value);
    // "Lernmittelausleihe", with " (schreibgeschützt)" for a read-only school.
    QString Caption() const;

    // Opens the packages of the open school in number order. When they cannot be read,
    // "Fehler beim Öffnen der Lernmittelpakete" is shown and the window opens empty (false).
    bool Open(bool readOnly);
    // The packages' table (nullptr when it could not be opened). Writing a row sets
    // DataChanged; a duplicate, missing or too small package number is refused with a message.
    kx::db::FbTable *Table() const;
    bool ReadOnly() const { return m_readOnly; }
    // The number of the current package, -1 when there is none.
    int CurrentNr() const;

    // Set after a package was written or deleted; cleared by each rebuild from the window.
    bool DataChanged() const { return m_dataChanged; }

    // " P 1-13": asks, then builds the standard packages of the grades 1 to 13 (a grade without
    // titles keeps its package) and rebuilds the title index, all in one transaction. True when
    // built.
    bool StandardPakete();
    // "LM-Pakete aktualisieren": the title index rebuilt, the default beep.
    bool Aktualisieren();
    // Whether the older program version's "Lernmittelpakete.dat" lies in the school's folder.
    static bool AltdateiVorhanden();
    // "LM-Pakete aus alter Programmversion übernehmen": asks, then takes the file over.
    bool AlteUebernehmen();
    // Before every print: the title index rebuilt when a package changed.
    void VorDemDrucken();
    // The two price buttons of the data dialog: a pending edit is saved, the title index
    // rebuilt, and the sum of the titles' purchase prices (or lending fees) written into the
    // package when it is above 0,01. True when the price was written.
    enum class Preis
    {
        Kaufpreis,
        Leihgebuehr
    };
    bool PreisAusTiteln(Preis preis);
    // Deletes the current package after a question that names the pupils still assigned to it.
    bool Loeschen();
    // Closing: with "Schließen" (ok) and a changed package, the wait window "Daten der
    // Lernmittelpakete aktualisieren" and the rebuild. Returns ok. The table is closed.
    bool Schliessen(bool ok);

private:
    bool rebuild();
    void refresh();

    std::unique_ptr<kx::db::FbTable> m_table;
    bool m_readOnly = false;
    bool m_dataChanged = false;
};
