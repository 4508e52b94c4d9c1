#pragma once
// The rules of the package picker (TfrmLMPaketAuswahl) without widgets: the packages in number
// order, the package to start on, the titles of the current package, the buttons of the two
// modes and the result. The window copies the state into its widgets; tests drive this class.
//
// Two modes:
// - choosing (the pupil form, the assignment window): "OK" and "Abbrechen"; the result is the
//   package number of the current row when closed with OK, else -1;
// - viewing (the lending desk shows a pupil's package): "OK" hidden, "Abbrechen" captioned
//   "Schließen"; the desk does not use the result.
//
// Statements run on the connection given to Open (the work connection in the program); the
// sound of a failed title list goes through the user prompts (domain/prompts.h).

#include "base/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

// One package of the package grid (dgDaten).
struct TQVPaketRow
{
    int nr = 0;
    QString kz;
    QString beschreibung;
    Money kPreis;
    Money lPreis;
};

// One title of the title grid (dbgTitel).
struct TQVPaketTitelRow
{
    int tid = 0;
    QString titel;
};

class TQVLMPaketAuswahl
{
public:
    // The columns of the package grid; the fourth (the fee) is hidden while fee management is
    // switched off.
    static const QStringList &PaketColumns();
    static constexpr int kFeeColumn = 3;

    TQVLMPaketAuswahl();

    // ---- mode
    void setViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    bool viewOnly() const { return m_viewOnly; }
    bool okVisible() const { return !m_viewOnly; }
    QString cancelCaption() const;

    // ---- state the window shows
    QList<TQVPaketRow> pakete;
    QList<TQVPaketTitelRow> titel; // of the current package
    int current = -1;              // row of the current package, -1 when there is none
    bool feeHidden = false;
    QString error; // why the packages could not be read; empty when they were

    // Reads the packages of the school (none open: nullptr) and starts on the one numbered
    // vorgabeNr (when it is 0 or more and exists), else on the first. False (error set, no rows)
    // when they cannot be read.
    bool Open(kx::db::FbConnection *db, int vorgabeNr, bool feeManagementOff);
    // The current row changed: its titles are read again ("signal" when they cannot be).
    void SetCurrent(int row);
    // The package number of the current row, -1 when there is none.
    int Auswahl() const;
    // What Execute returns for the way the window was closed.
    int Result(bool closedWithOk) const;

private:
    void loadTitel();

    kx::db::FbConnection *m_db = nullptr;
    bool m_viewOnly = false;
};
