/*
 * Holds the widget-free rules of two dialogs for the choice lists kept in Einstellungen. The edit
 * rules keep code/label rows with a modified flag. After load, the row count never falls below
 * one, and saving trims the rows, drops those without a code and numbers positions by row. The
 * save replaces a category's rows in one transaction. The select rules tick entries named by a
 * comma-separated preset and return the ticked codes joined by commas. In single mode ticking
 * clears the other ticks and only the first ticked code is returned.
 */
#include "domain/auswahldatenrules.h"

#include "domain/qveinstellungen.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>

#include <algorithm>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbQuery;
using kx::db::FbTransaction;

// ---------------------------------------------------------------------------------------------
// Edit dialog

void TQVAuswahldatenEditRules::load(const QList<ListEntry> &entries)
{
    m_rows.clear();
    for (const ListEntry &e : entries)
        m_rows.append({e.code, e.label});
    // An empty list still gets one blank row to type into; loading is not an edit, so modified is
    // cleared.
    if (m_rows.isEmpty())
        m_rows.append(AuswahlEditRow());
    m_modified = false;
}

void TQVAuswahldatenEditRules::setCell(int row, int column, const QString &text)
{
    // Negative rows and columns other than code and label are ignored.
    if (row < 0 || (column != ColCode && column != ColLabel))
        return;
    // Writing past the end appends blank rows up to it: row 5 of a 3-row table adds rows 3, 4 and
    // 5.
    while (row >= rowCount())
        m_rows.append(AuswahlEditRow());
    QString &cell = column == ColCode ? m_rows[row].code : m_rows[row].label;
    // Only a real change marks the list modified.
    if (cell != text) {
        cell = text;
        m_modified = true;
    }
}

void TQVAuswahldatenEditRules::appendRow()
{
    m_rows.append(AuswahlEditRow());
    m_modified = true;
}

void TQVAuswahldatenEditRules::insertBelow(int row)
{
    // An invalid row such as -1 inserts at the end.
    const int at = row >= 0 && row < rowCount() ? row + 1 : rowCount();
    m_rows.insert(at, AuswahlEditRow());
    m_modified = true;
}

void TQVAuswahldatenEditRules::removeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The last remaining row is blanked instead of removed.
    if (rowCount() < 2)
        m_rows[row] = AuswahlEditRow();
    else
        m_rows.removeAt(row);
    m_modified = true;
}

void TQVAuswahldatenEditRules::moveRow(int from, int to)
{
    // Out-of-range or equal positions change nothing, not even the modified flag.
    if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to)
        return;
    m_rows.move(from, to);
    m_modified = true;
}

void TQVAuswahldatenEditRules::sortBy(bool byLabel)
{
    // German, case-insensitive collation; stable_sort keeps rows with equal keys in their current
    // order. Modified is set even when the order did not change.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const AuswahlEditRow &a, const AuswahlEditRow &b) {
        return collator.compare(byLabel ? a.label : a.code, byLabel ? b.label : b.code) < 0;
    });
    m_modified = true;
}

void TQVAuswahldatenEditRules::sortByCode()
{
    sortBy(false);
}

void TQVAuswahldatenEditRules::sortByLabel()
{
    sortBy(true);
}

void TQVAuswahldatenEditRules::clearAll()
{
    m_rows = {AuswahlEditRow()};
    m_modified = true;
}

QList<ListEntry> TQVAuswahldatenEditRules::entriesToSave() const
{
    QList<ListEntry> entries;
    for (int i = 0; i < rowCount(); ++i) {
        ListEntry e;
        e.code = m_rows.at(i).code.trimmed();
        e.label = m_rows.at(i).label.trimmed();
        // Positions come from the row index before empty codes are dropped, so rows "A", "", "B"
        // save positions 1 and 3; a row with a label but no code is dropped.
        e.pos = i + 1;
        if (!e.code.isEmpty())
            entries.append(e);
    }
    return entries;
}

AuswahlSaveResult SaveAuswahldaten(FbConnection &db, const QString &kategorie,
                                   const QList<ListEntry> &entries)
{
    // The same cut category is used for the delete and every insert.
    const QString kat = TQVOptions::CutText(kategorie, TQVOptions::KategorieWidth);
    try {
        FbTransaction tx(db);
        // Delete and inserts share one transaction; commit is reached only after every insert
        // succeeded.
        db.execute(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :Kategorie"),
                   {{QStringLiteral("Kategorie"), kat}});
        FbQuery q(db, QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, VS, POS, TYP, Aktiv)"
                                     " VALUES (:Kategorie, :Name, :VS, :Pos, :Typ, :Aktiv)"));
        for (const ListEntry &e : entries) {
            q.setParam(QStringLiteral("Kategorie"), kat);
            q.setParam(QStringLiteral("Name"), e.code);
            q.setParam(QStringLiteral("VS"), e.label);
            q.setParam(QStringLiteral("Pos"), e.pos);
            // Every saved entry is typed as string and active.
            q.setParam(QStringLiteral("Typ"), int(TQVOptions::TypString));
            q.setParam(QStringLiteral("Aktiv"), true);
            q.exec();
        }
        tx.commit();
    } catch (const FbError &e) {
        return {false, e.message()};
    }
    return {};
}

QString AuswahlSaveFailedText(const QString &kategorie, const QString &error)
{
    // Both texts are HTML-escaped because the message is rich text with line breaks.
    return QStringLiteral("Die Liste „%1“ konnte nicht gespeichert werden; sie bleibt, wie sie vorher "
                          "war.<br><br>%2")
        .arg(kategorie.toHtmlEscaped(), error.toHtmlEscaped());
}

// ---------------------------------------------------------------------------------------------
// Select dialog

void TQVAuswahldatenSelectRules::load(const QList<ListEntry> &entries, const QString &preset, bool multiple)
{
    m_entries = entries;
    m_preset = preset;
    m_multiple = multiple;
    QStringList codes;
    // "A, B" gives the codes "A" and "B"; empty codes never tick, so an empty preset ticks
    // nothing.
    for (const QString &part : preset.split(u','))
        codes.append(part.trimmed());
    m_ticked.clear();
    for (const ListEntry &e : m_entries)
        m_ticked.append(!e.code.isEmpty() && codes.contains(e.code));
}

void TQVAuswahldatenSelectRules::setTicked(int row, bool ticked)
{
    if (row < 0 || row >= count())
        return;
    // In single mode ticking clears every other tick first; unticking leaves the others alone.
    if (ticked && !m_multiple)
        m_ticked.fill(false);
    m_ticked[row] = ticked;
}

void TQVAuswahldatenSelectRules::toggle(int row)
{
    setTicked(row, !isTicked(row));
}

void TQVAuswahldatenSelectRules::doubleClick(int row)
{
    setTicked(row, true);
}

void TQVAuswahldatenSelectRules::tickAll()
{
    // Ticks every entry even in single mode; resultOnOk then returns only the first.
    m_ticked.fill(true);
}

void TQVAuswahldatenSelectRules::tickNone()
{
    m_ticked.fill(false);
}

QString TQVAuswahldatenSelectRules::resultOnOk() const
{
    if (m_entries.isEmpty())
        return EmptyListResult();
    QStringList codes;
    for (int i = 0; i < count(); ++i) {
        if (!m_ticked.at(i))
            continue;
        codes.append(m_entries.at(i).code);
        // Single mode returns only the first ticked code, which matters when load ticked several.
        if (!m_multiple)
            break;
    }
    return codes.join(u',');
}

QPoint AuswahlSelectPosition(const QRect &activeWindow, const QSize &dialog)
{
    // Centred horizontally on the active window and 40 pixels below its top; a dialog wider than
    // the window starts left of it.
    return {activeWindow.x() + (activeWindow.width() - dialog.width()) / 2, activeWindow.y() + 40};
}
