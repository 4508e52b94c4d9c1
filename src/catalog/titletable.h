#pragma once
// The title table import without widgets: the 13 columns of its grid, the tab-separated text
// that spreadsheet programs put on the clipboard (quoted cells may hold tabs, line breaks and
// doubled quotes), and the staging rows the grid's rows give.

#include "catalog/titleimport.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

class TQVTitleTable
{
public:
    static constexpr int kColumns = 13;
    static constexpr int kStartRows = 1000;
    // Rows a paste may grow the grid to, at most.
    static constexpr int kMaxRows = 20000;

    static QStringList Headers();
    // Columns shown centred: "Auflage", "Schulform", "Jahrgangsstufe", "Ausleihdauer", "BArt".
    static bool Centred(int column);

    // The clipboard's text as rows of cells; a closing line break ends no extra row.
    static QList<QStringList> ParseClipboard(const QString &text);
    // The rows as clipboard text: cells separated by tabs, rows by line breaks; a cell holding
    // a tab, a line break or a quote is quoted.
    static QString ToClipboard(const QList<QStringList> &rows);

    // The staging row of a grid row (its 13 cells); a row without a title gives none.
    // Grade g above 0 (below 0 or above 13 counts as 0): Jahrgang_Von g, Leihdauer the
    // duration when 2 or more, else 1, Jahrgang_Bis g + Leihdauer - 1. "BArt" only "A", "K",
    // "Z". Edition, price and fee only when above 0.
    static std::optional<TQVTitleStagingRow> RowOf(const QStringList &cells, int source);
    static QList<TQVTitleStagingRow> Rows(const QList<QStringList> &grid);

    // The table import's writing: match by title, ISBN field and edition; new titles get the
    // counters 0; a protocol line per row.
    static TQVTitleImportOptions ImportOptions();
    // "Datenübernahme aufgeführt.\r\rTitel eingefügt: " ... (the message line of the protocol).
    static QString MessageText(const TQVTitleImportResult &result);
    static QString PasteQuestionText();
    // Rows of a paste of `rows` rows at `startRow` that the grid cannot take (beyond kMaxRows).
    static int RowsLeftOut(int startRow, int rows);
    // The message saying so: how many of the pasted rows were left out, and why.
    static QString RowsLeftOutHeading();
    static QString RowsLeftOutText(int rows, int leftOut);
    static QString HelpText();
    static QString ImportQuestionText();
};
