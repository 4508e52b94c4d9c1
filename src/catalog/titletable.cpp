/*
 * Converts the 13-column title grid to and from clipboard text, turns its rows into staging rows
 * for the title import, and supplies the import options and the German texts of the grid's
 * dialogs. ParseClipboard splits tab-separated text into rows of cells and honours quoted cells,
 * and ToClipboard writes text that ParseClipboard reads back into the same cells. Rows passes each
 * grid row and its index to RowOf, which maps the columns by position onto database field names
 * and skips rows without a title. RowsLeftOut and its two texts cover pastes that would grow the
 * grid beyond kMaxRows. Every member is static and no state is shared.
 */
#include "catalog/titletable.h"

#include "base/money.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace {

// The double-quote character, used both as the clipboard quoting character and around button
// captions in the dialog texts.
const QChar kQ = u'"';

// Trimmed integer value of a cell; empty or unreadable text gives 0, which RowOf treats as not
// given.
int wholeOf(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// When the trimmed text does not parse, this gives Money(), so the callers' test against Money()
// leaves the field out.
Money amountOf(const QString &text)
{
    return Money::parse(text.trimmed()).value_or(Money());
}

// Blank cells give a null QVariant instead of an empty string.
QVariant textValue(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

QStringList TQVTitleTable::Headers()
{
    return {QStringLiteral("Titel"),          QStringLiteral("Titelzusatz"),  QStringLiteral("Verfasser"),
            QStringLiteral("Verlag"),         QStringLiteral("ISBN"),         QStringLiteral("Auflage"),
            QStringLiteral("Preis"),          QStringLiteral("Schulform"),    QStringLiteral("Jahrgangsstufe"),
            QStringLiteral("Ausleihdauer"),   QStringLiteral("BArt"),         QStringLiteral("Systematik"),
            QStringLiteral("Leihgebühr")};
}

bool TQVTitleTable::Centred(int column)
{
    return column == 5 || column == 7 || column == 8 || column == 9 || column == 10;
}

QList<QStringList> TQVTitleTable::ParseClipboard(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // Set once the cell has an opening quote or any character, so an empty quoted cell still
    // counts as content when the input ends.
    bool cellStarted = false;
    const qsizetype n = text.size();
    auto endCell = [&] {
        row << cell;
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        rows << row;
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == kQ) {
                // Inside quotes, a doubled quote is one literal quote: "a""b" gives a"b. A single
                // quote ends quoting, and any characters after it still go into the same cell.
                if (i + 1 < n && text.at(i + 1) == kQ) {
                    cell += kQ;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        // A quote opens quoted mode only as the first character of a cell; in ab"c the quote is
        // kept as text.
        if (c == kQ && !cellStarted && cell.isEmpty()) {
            quoted = true;
            cellStarted = true;
        } else if (c == u'\t') {
            endCell();
        } else if (c == u'\r') {
            // CR LF counts as a single row break, and a lone CR or LF also ends a row.
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endRow();
        } else if (c == u'\n') {
            endRow();
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // After a closing line break, cell and row are empty, so no extra row is added. "a\tb" without
    // a break still gives its row, and "a\t" gives ["a", ""]. Empty input gives no rows.
    if (cellStarted || !cell.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

QString TQVTitleTable::ToClipboard(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &c : row) {
            // Quotes inside the cell are doubled so that ParseClipboard reads the same cell back:
            // a"b is written as "a""b".
            if (c.contains(u'\t') || c.contains(u'\n') || c.contains(u'\r') || c.contains(kQ))
                cells << kQ + QString(c).replace(kQ, QStringLiteral("\"\"")) + kQ;
            else
                cells << c;
        }
        lines << cells.join(u'\t');
    }
    // Every row, the last one included, ends with a line break, which ParseClipboard ignores; no
    // rows give an empty string.
    return lines.join(u'\n') + (lines.isEmpty() ? QString() : QStringLiteral("\n"));
}

std::optional<TQVTitleStagingRow> TQVTitleTable::RowOf(const QStringList &cells, int source)
{
    // QStringList::value returns an empty string past the end, so a short row reads as blank
    // cells.
    const auto at = [&cells](int c) { return cells.value(c); };
    const QString titel = at(0).trimmed();
    if (titel.isEmpty())
        return std::nullopt;
    TQVTitleStagingRow row;
    // The grid row index passed in by Rows.
    row.source = source;
    QVariantMap &v = row.values;
    v.insert(QStringLiteral("Titel"), titel);
    v.insert(QStringLiteral("Untertitel"), textValue(at(1)));
    v.insert(QStringLiteral("Verfasser"), textValue(at(2)));
    // The columns map by position: "Verlag" fills VerlagID and "ISBN" fills Bestellnummer.
    v.insert(QStringLiteral("VerlagID"), textValue(at(3)));
    v.insert(QStringLiteral("Bestellnummer"), textValue(at(4)));
    const int auflage = wholeOf(at(5));
    if (auflage > 0)
        v.insert(QStringLiteral("Auflage"), auflage);
    const Money preis = amountOf(at(6));
    if (preis > Money())
        v.insert(QStringLiteral("Kaufpreis"), QVariant::fromValue(preis));
    v.insert(QStringLiteral("Schulform"), textValue(at(7)));
    // Example: grade 5 and duration 3 give Jahrgang_Von 5, Leihdauer 3, Jahrgang_Bis 7. Duration 0
    // or an unreadable one gives Leihdauer 1 and Jahrgang_Bis 5. Grade 14 becomes 0, so no year
    // fields are set and the duration is ignored.
    int grade = wholeOf(at(8));
    if (grade < 0 || grade > 13)
        grade = 0;
    if (grade > 0) {
        const int duration = wholeOf(at(9));
        const int leihdauer = duration >= 2 ? duration : 1;
        v.insert(QStringLiteral("Jahrgang_Von"), grade);
        v.insert(QStringLiteral("Leihdauer"), leihdauer);
        v.insert(QStringLiteral("Jahrgang_Bis"), grade + leihdauer - 1);
    }
    const QString bart = at(10).trimmed();
    // Compared after trimming and case-sensitive, so "a" or any other value leaves Beschaffungsart
    // out.
    if (bart == QLatin1String("A") || bart == QLatin1String("K") || bart == QLatin1String("Z"))
        v.insert(QStringLiteral("Beschaffungsart"), bart);
    v.insert(QStringLiteral("Systematikgruppe"), textValue(at(11)));
    const Money gebuehr = amountOf(at(12));
    if (gebuehr > Money())
        v.insert(QStringLiteral("Verleihpreis"), QVariant::fromValue(gebuehr));
    return row;
}

QList<TQVTitleStagingRow> TQVTitleTable::Rows(const QList<QStringList> &grid)
{
    QList<TQVTitleStagingRow> out;
    for (int r = 0; r < grid.size(); ++r) {
        // Skipped rows leave gaps in source: if grid rows 0 and 2 have titles and row 1 has none,
        // the result has sources 0 and 2.
        if (const std::optional<TQVTitleStagingRow> row = RowOf(grid.at(r), r))
            out << *row;
    }
    return out;
}

TQVTitleImportOptions TQVTitleTable::ImportOptions()
{
    TQVTitleImportOptions o;
    o.match = TQVTitleMatch::ByTitleIsbnEdition;
    o.onInsert = {{QStringLiteral("ANZ_Bestand"), 0},
                  {QStringLiteral("ANZ_Ausleihe"), 0},
                  {QStringLiteral("ANZ_Bestellungen"), 0}};
    o.countUntitled = false;
    o.protocol = true;
    return o;
}

QString TQVTitleTable::MessageText(const TQVTitleImportResult &result)
{
    // Lines are separated by CR. With 3 inserted and 1 updated, the text ends "Titel eingefügt:
    // 3\rTitel aktualisiert: 1". The unusable line appears only when the count is above 0.
    QString s = QStringLiteral("Datenübernahme aufgeführt.\r\rTitel eingefügt: %1\rTitel aktualisiert: %2")
                    .arg(result.inserted)
                    .arg(result.updated);
    if (result.unusable > 0)
        s += QStringLiteral("\rNicht gespeichert: %1").arg(result.unusable);
    if (result.stopped)
        s += QStringLiteral("\rDie Übernahme wurde abgebrochen; die übrigen Zeilen wurden nicht übernommen.");
    return s;
}

QString TQVTitleTable::PasteQuestionText()
{
    return QStringLiteral("Über diese Funktion lassen sich Titeldaten, die in Tabellenform vorliegen über die "
                          "Windows-Zwischenablage aus anderen Programmen übernehmen. Dazu müssen Sie die anderen "
                          "Titeldaten in einem Tabellenkalkulationsprogramm öffnen, dort alle Titel markieren und in "
                          "die Zwischenablage kopieren. Nach Klick auf ") +
           kQ + QStringLiteral("Einfügen") + kQ +
           QStringLiteral(" werden sie an dieser Stelle aus der Zwischenablage in diese Tabelle übernommen.<br><br>Die "
                          "Reihenfolge und Anzahl der Tabellenspalten muss in beiden Programmen übereinstimmen.");
}

int TQVTitleTable::RowsLeftOut(int startRow, int rows)
{
    // A negative startRow counts as 0. Example: startRow 19990 with 25 rows gives 19990 + 25 −
    // 20000 = 15 rows left out; a paste within the limit gives 0.
    return std::max(0, std::max(0, startRow) + rows - kMaxRows);
}

QString TQVTitleTable::RowsLeftOutHeading()
{
    return QStringLiteral("Nicht alle Zeilen eingefügt");
}

QString TQVTitleTable::RowsLeftOutText(int rows, int leftOut)
{
    // The German locale groups digits, so 20000 is shown as "20.000".
    const QLocale de(QLocale::German, QLocale::Germany);
    return QStringLiteral("Die Tabelle fasst höchstens %1 Zeilen. Von den %2 Zeilen aus der Zwischenablage wurden "
                          "%3 nicht eingefügt; sie fehlen in der Tabelle und werden nicht übernommen.<br><br>"
                          "Fügen Sie die übrigen Zeilen nach der Übernahme in einem zweiten Durchgang ein.")
        .arg(de.toString(kMaxRows), de.toString(rows), de.toString(leftOut));
}

QString TQVTitleTable::HelpText()
{
    return QStringLiteral("In diesem Fenster können Sie neue Titel direkt in eine leere Tabelle eintragen und damit die "
                          "Eingabe beschleunigen.<br><br>Nach Betätigen der ENTER-Taste springt der Cursor sofort ins "
                          "nächste Feld.<br><br>Durch Kopieren und Einfügen über die Windows-Zwischenablage lassen sich "
                          "Titeldaten, die in Tabellenform vorliegen aus anderen Programmen übernehmen. (z.B. aus "
                          "Excel-Tabellen)<br><br>Über die rechte Maustaste lässt sich innerhalb der Tabelle ein Menü "
                          "mit zusätzlichen Funktionen einblenden.<br><br>Am Ende lassen sich die neuen Titel durch "
                          "Klick auf ") +
           kQ + QStringLiteral("Übernehmen") + kQ + QStringLiteral(" in die Schuldatenbank übernehmen.");
}

QString TQVTitleTable::ImportQuestionText()
{
    return QStringLiteral("Die in dieser Tabelle eingetragenen Titeldaten werden in die eigene Schuldatenbank "
                          "übernommen.<br><br>Falls Titel mit gleichen Angaben zu Titel, ISBN und Auflage darin bereits "
                          "vorhanden sind, werden diese aktualisiert. Neue Titel werden zusätzlich eingefügt.");
}
