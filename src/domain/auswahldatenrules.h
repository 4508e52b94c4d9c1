#pragma once
// The rules of the two selection-list dialogs: editing a list (TfrmDLGAuswahldatenDBEdit) and
// ticking entries of a list (TfrmDLGAuswahldatenDBSelect). The widgets only mirror these.

#include "base/defaultlists.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

namespace kx::db {
class FbConnection;
}

// ---------------------------------------------------------------------------------------------
// Edit dialog

struct AuswahlEditRow
{
    QString code;  // "Kürzel"
    QString label; // "Bezeichnung"

    bool operator==(const AuswahlEditRow &) const = default;
};

class TQVAuswahldatenEditRules
{
public:
    enum Column
    {
        ColCode = 1,
        ColLabel = 2,
    };

    // The list's entries in list order; at least one empty row. Not modified afterwards.
    void load(const QList<ListEntry> &entries);

    const QList<AuswahlEditRow> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // A cell typed into (column ColCode or ColLabel); a row past the end is appended.
    void setCell(int row, int column, const QString &text);
    // Enter in the last row: a new empty row at the end.
    void appendRow();
    // "+": an empty row below the current one (at the end when row is out of range).
    void insertBelow(int row);
    // "-": removes the row, or only empties it while the list has fewer than two rows.
    void removeRow(int row);
    // A row dragged to another place.
    void moveRow(int from, int to);
    // Ascending by code or by label (German order, ignoring case; equal rows keep their order).
    void sortByCode();
    void sortByLabel();
    // "Komplette Liste löschen": one empty row is left.
    void clearAll();

    // The entries a save writes: every row with a code (code and label trimmed), POS = the
    // row's number counted from 1 (rows without a code are dropped and leave their number).
    QList<ListEntry> entriesToSave() const;

private:
    void sortBy(bool byLabel);
    QList<AuswahlEditRow> m_rows{AuswahlEditRow()};
    bool m_modified = false;
};

// The save of the edit dialog, in one transaction: the list's rows are deleted and the entries
// inserted with TYP 0 and Aktiv true, then committed. Any failure rolls everything back, so the
// list keeps its former entries; the result then names the problem.
struct AuswahlSaveResult
{
    bool ok = true;
    QString error; // the engine's message when not ok
};
AuswahlSaveResult SaveAuswahldaten(kx::db::FbConnection &db, const QString &kategorie,
                                   const QList<ListEntry> &entries);

// The warning after a failed save.
QString AuswahlSaveFailedText(const QString &kategorie, const QString &error);

// ---------------------------------------------------------------------------------------------
// Select dialog

class TQVAuswahldatenSelectRules
{
public:
    // The result of OK on a list without entries.
    static QString EmptyListResult() { return QStringLiteral("{EMPTY}"); }

    // The entries, the preset codes (","-separated; each code that equals an entry's code ticks
    // that entry, also several in single choice) and the choice mode.
    void load(const QList<ListEntry> &entries, const QString &preset, bool multiple);

    int count() const { return int(m_entries.size()); }
    const ListEntry &entry(int row) const { return m_entries.at(row); }
    bool isTicked(int row) const { return m_ticked.value(row); }
    bool multiple() const { return m_multiple; }
    QString preset() const { return m_preset; }

    // Ticking a row in single choice unticks all others.
    void setTicked(int row, bool ticked);
    void toggle(int row);
    // A double click: single choice unticks all and ticks the row, multiple choice ticks it;
    // the dialog then closes with OK.
    void doubleClick(int row);
    void tickAll();
    void tickNone();

    // "alle" is enabled for multiple choice only; "alle" and "kein" are shown only when the list
    // has entries; so is "Liste drucken".
    bool allButtonEnabled() const { return m_multiple; }
    bool allNoneVisible() const { return count() > 0; }
    bool printEnabled() const { return count() > 0; }

    // OK: the ticked codes in list order joined by "," (single choice: the first of them only);
    // "{EMPTY}" when the list has no entries. Cancel: the preset unchanged.
    QString resultOnOk() const;
    QString resultOnCancel() const { return m_preset; }

private:
    QList<ListEntry> m_entries;
    QList<bool> m_ticked;
    QString m_preset;
    bool m_multiple = false;
};

// The select dialog's place: horizontally centred on the active window, 40 pixels below its
// top edge.
QPoint AuswahlSelectPosition(const QRect &activeWindow, const QSize &dialog);
