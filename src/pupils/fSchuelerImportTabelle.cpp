/*
 * Quick entry of new pupils in an editable grid of TabColumnCount columns. The grid is filled by
 * typing, by pasting tab-separated clipboard text or by reading an Excel sheet, and btnImportClick
 * takes it into the pupil table. CellLeft processes a cell when the cursor leaves it or, for some
 * columns, as soon as it changes. It turns gender and date text into their table form and carries
 * the last typed Schulform, Stufe and Klasse into each row that gets a name. GridRows reads the
 * grid as text rows for copying, saving and the take-over, and m_filling marks every change made
 * by code so the cellChanged handler skips it.
 */
#include "pupils/fSchuelerImportTabelle.h"

#include "base/delimitedtext.h"
#include "base/qvfile.h"
#include "base/spreadsheetreader.h"
#include "base/xlsxsheet.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "pupils/schuelertabelle.h"
#include "ui/qvmessages.h"

#include "ui_fSchuelerImportTabelle.h"

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

namespace {

// Empty rows the grid starts with. Pasting adds rows beyond this count; loading an Excel sheet
// does not.
constexpr int kStartRows = 499;
// A double quote, used to quote button names in the help texts.
const QString Q = QStringLiteral("\"");

} // namespace

TfrmSchuelerImportTabelle::TfrmSchuelerImportTabelle(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmSchuelerImportTabelle)
{
    ui->setupUi(this);
    QTableWidget *g = ui->sg;
    g->setColumnCount(TabColumnCount);
    g->setRowCount(kStartRows);
    g->setHorizontalHeaderLabels(SchuelerTabelleHeaders());
    g->horizontalHeader()->setMinimumHeight(50);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    g->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmGrid"));
    m_menu->addAction(QStringLiteral("Klasse des 1. Schülers für alle eintragen"), this, [this] { KlasseFuerAlle(); });
    m_menu->addAction(QStringLiteral("Daten aus Zwischenablage einfügen"), this, [this] { btImportClipboardClick(); });
    m_menu->addAction(QStringLiteral("Daten in Zwischenablage kopieren"), this, [this] { CopyToClipboard(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Als Excel-Tabelle speichern..."), this, [this] { SaveExcel(); });
    m_menu->addAction(QStringLiteral("Aus Excel-Tabelle einlesen..."), this, [this] { LoadExcel(); });

    // The context menu opens at the mouse position; btTools opens the same menu just below the
    // button.
    connect(g, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_menu->popup(ui->sg->viewport()->mapToGlobal(p)); });
    connect(ui->btTools, &QToolButton::clicked, this,
            [this] { m_menu->popup(ui->btTools->mapToGlobal(QPoint(0, ui->btTools->height()))); });
    // Only the previous cell is handled, i.e. the cell the cursor has just left.
    connect(g, &QTableWidget::currentCellChanged, this,
            [this](int, int, int previousRow, int previousColumn) { CellLeft(previousRow, previousColumn); });
    connect(g, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Edits in the listed columns are processed at once; other columns are handled only when
        // the cursor leaves them. Changes made by code carry m_filling and are skipped.
        if (!m_filling && (column == TabGeschlecht || column == TabGeburtsdatum || column <= TabKlasse || column == TabName))
            CellLeft(row, column);
    });
    connect(ui->btImportClipboard, &QPushButton::clicked, this, [this] { btImportClipboardClick(); });
    connect(ui->btHelp, &QToolButton::clicked, this, [this] { btHelpClick(); });
    connect(ui->btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSchuelerImportTabelle::~TfrmSchuelerImportTabelle()
{
    delete ui;
}

// Runs the dialog modally; the result is always 0.
int TfrmSchuelerImportTabelle::Execute()
{
    exec();
    return 0;
}

void TfrmSchuelerImportTabelle::setCell(int row, int column, const QString &text)
{
    // Items are created only when first needed. The centred alignment is set at creation, so only
    // items made here get it.
    QTableWidgetItem *item = ui->sg->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        if (column <= TabKlasse || column == TabGeschlecht || column == TabStaat || column == TabReligion || column == TabSNR)
            item->setTextAlignment(Qt::AlignCenter);
        ui->sg->setItem(row, column, item);
    }
    item->setText(text);
}

QList<QStringList> TfrmSchuelerImportTabelle::GridRows() const
{
    QList<QStringList> rows;
    // Every grid row is returned, empty ones too, each with exactly TabColumnCount cells; a
    // missing item reads as an empty string.
    for (int r = 0; r < ui->sg->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < TabColumnCount; ++c)
            cells << (ui->sg->item(r, c) ? ui->sg->item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

void TfrmSchuelerImportTabelle::CellLeft(int row, int column)
{
    if (m_filling || row < 0 || column < 0 || row >= ui->sg->rowCount())
        return;
    const QString text = ui->sg->item(row, column) ? ui->sg->item(row, column)->text() : QString();
    // m_filling stays set while setCell writes, so the cellChanged handler does not call back into
    // this method.
    m_filling = true;
    switch (column) {
    case TabSchulform:
        m_schulform = text.trimmed();
        break;
    case TabStufe:
        m_stufe = text.trimmed();
        break;
    case TabKlasse:
        m_klasse = text.trimmed();
        break;
    // Example: Klasse "5a" typed in row 0 is remembered. A name typed in row 1 then writes "5a"
    // into row 1's Klasse, replacing what was there, and the same happens for Schulform and Stufe
    // when they are remembered.
    case TabName:
        // a typed class carries over to the next pupils
        if (!text.trimmed().isEmpty()) {
            if (!m_schulform.isEmpty())
                setCell(row, TabSchulform, m_schulform);
            if (!m_stufe.isEmpty())
                setCell(row, TabStufe, m_stufe);
            if (!m_klasse.isEmpty())
                setCell(row, TabKlasse, m_klasse);
        }
        break;
    case TabGeschlecht:
        // Gender and date cells are rewritten in the form TabelleGender and TabelleDate give;
        // empty cells stay empty.
        if (!text.isEmpty())
            setCell(row, column, TabelleGender(text));
        break;
    case TabGeburtsdatum:
        if (!text.isEmpty())
            setCell(row, column, TabelleDate(text));
        break;
    default:
        break;
    }
    m_filling = false;
}

void TfrmSchuelerImportTabelle::NormalizeAll()
{
    m_filling = true;
    // Normalizes every non-blank gender and date cell of the grid, covering text that came in
    // without passing CellLeft, such as pasted text.
    for (int r = 0; r < ui->sg->rowCount(); ++r) {
        for (int c : {int(TabGeschlecht), int(TabGeburtsdatum)}) {
            QTableWidgetItem *item = ui->sg->item(r, c);
            if (item && !item->text().trimmed().isEmpty())
                item->setText(c == TabGeschlecht ? TabelleGender(item->text()) : TabelleDate(item->text()));
        }
    }
    m_filling = false;
}

void TfrmSchuelerImportTabelle::PasteText(const QString &text)
{
    // Each line of the text is one record and each tab starts a new cell. The block lands at the
    // current cell, or at 0 when there is none (currentRow and currentColumn give -1).
    const QList<QStringList> records = SplitDelimitedText(text, QStringLiteral("\t"));
    const int startRow = qMax(0, ui->sg->currentRow());
    const int startColumn = qMax(0, ui->sg->currentColumn());
    m_filling = true;
    // The grid grows to fit the block, e.g. 10 records pasted at row 495 make 505 rows. Cells past
    // the last column are dropped.
    if (startRow + records.size() > ui->sg->rowCount())
        ui->sg->setRowCount(int(startRow + records.size()));
    for (int i = 0; i < records.size(); ++i) {
        for (int j = 0; j < records.at(i).size() && startColumn + j < TabColumnCount; ++j)
            setCell(startRow + i, startColumn + j, records.at(i).at(j));
    }
    m_filling = false;
    NormalizeAll();
}

void TfrmSchuelerImportTabelle::btImportClipboardClick()
{
    const QString text =
        QStringLiteral("Über diese Funktion lassen sich Schülerdaten, die in Tabellenform vorliegen über die "
                       "Windows-Zwischenablage aus anderen Programmen übernehmen. Dazu müssen Sie die anderen "
                       "Schülerdaten in einem Tabellenkalkulationsprogramm öffnen, dort alle Schülerdaten markieren und "
                       "in die Zwischenablage kopieren. Nach Klick auf ") +
        Q + QStringLiteral("Einfügen") + Q +
        QStringLiteral(" werden sie an dieser Stellen aus der Zwischenablage in diese Tabelle übernommen.<br><br>Die "
                       "Reihenfolge und Anzahl der Tabellenspalten muss in beiden Programmen übereinstimmen.");
    // Only the first button (return value 1) pastes; any other answer leaves the grid unchanged.
    if (AskTaskChoice(this, QStringLiteral("Schülerdaten aus Zwischenablage übernehmen"), text,
                      QStringLiteral("Inhalt aus Zwischenablage übernehmen"), QStringLiteral("Abbrechen")) != 1)
        return;
    PasteText(QGuiApplication::clipboard()->text());
}

void TfrmSchuelerImportTabelle::KlasseFuerAlle()
{
    if (AskTaskChoice(this, QStringLiteral("Schulform, Stufe und Klasse für alle eintragen"),
                      QStringLiteral("Alle Schüler werden der Schulform, Stufe und Klasse zugeordnet, die beim 1. Schüler "
                                     "eingetragen ist."),
                      QStringLiteral("Für alle eintragen"), QStringLiteral("Abbrechen")) != 1)
        return;
    // Reads row 0's Schulform, Stufe and Klasse from a snapshot, then copies them to every later
    // row that has a name. Rows without a name are left untouched.
    const QList<QStringList> rows = GridRows();
    if (rows.isEmpty())
        return;
    m_filling = true;
    for (int r = 1; r < rows.size(); ++r) {
        if (rows.at(r).value(TabName).trimmed().isEmpty())
            continue;
        for (int c = TabSchulform; c <= TabKlasse; ++c)
            setCell(r, c, rows.at(0).value(c));
    }
    m_filling = false;
}

void TfrmSchuelerImportTabelle::CopyToClipboard()
{
    QList<QStringList> rows{SchuelerTabelleHeaders()};
    // Line breaks in the headers become spaces so each row stays one line of tab-separated text.
    // Rows whose cells are all empty are left out.
    for (QString &h : rows.first())
        h.replace(u'\n', u' ');
    for (const QStringList &r : GridRows()) {
        bool empty = true;
        for (const QString &c : r)
            empty = empty && c.isEmpty();
        if (!empty)
            rows << r;
    }
    QGuiApplication::clipboard()->setText(JoinTabSeparated(rows));
}

void TfrmSchuelerImportTabelle::SaveExcel()
{
    QFileDialog dlg(this, QStringLiteral("Speichern unter..."),
                    QDir(GetFileDialogDir()).filePath(CleanFileName(QStringLiteral("Schülertabelle.xlsx"))),
                    QStringLiteral("Excel-Tabelle (*.xlsx)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().constFirst();
    TXlsxSheet sheet;
    QStringList headers = SchuelerTabelleHeaders();
    for (QString &h : headers)
        h.replace(u'\n', u' ');
    // ok turns false on the first failing write, and every write after that is skipped.
    bool ok = sheet.create(file, QStringLiteral("Schüler")) && sheet.writeHeadings(headers);
    const QList<QStringList> rows = GridRows();
    // out starts at 1, the row after the headings. It counts only non-empty grid rows, so the
    // saved rows have no gaps.
    int out = 1;
    for (const QStringList &r : rows) {
        bool empty = true;
        for (const QString &c : r)
            empty = empty && c.isEmpty();
        if (empty)
            continue;
        for (int c = 0; ok && c < r.size(); ++c) {
            // A birth date that parses as dd.MM.yyyy is written as a date cell; anything else in
            // that column is written as text.
            const QDate d = c == TabGeburtsdatum ? QDate::fromString(r.at(c), QStringLiteral("dd.MM.yyyy")) : QDate();
            ok = d.isValid() ? sheet.writeDate(out, c, d) : sheet.writeText(out, c, r.at(c));
        }
        ++out;
    }
    if (!ok || !sheet.finish())
        ShowTaskMessage(this, QStringLiteral("Speichern nicht möglich"), sheet.errorString(), QStringLiteral("E"),
                        QStringLiteral("error"));
}

void TfrmSchuelerImportTabelle::LoadExcel()
{
    QFileDialog dlg(this, QStringLiteral("Excel-Tabelle auswählen..."), GetFileDialogDir(),
                    QStringLiteral("Excel-Tabelle (*.xlsx *.xls)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    m_filling = true;
    // The grid is cleared before the file is read, so a failed read leaves it empty.
    ui->sg->clearContents();
    m_filling = false;
    TQVSpreadsheet sheet;
    QString error;
    if (!ReadSpreadsheet(dlg.selectedFiles().constFirst(), QStringLiteral("Schüler"), sheet, &error)) {
        ShowTaskMessage(this, QStringLiteral("Daten konnten nicht eingelesen werden."), error.toHtmlEscaped(),
                        QStringLiteral("E"), QStringLiteral("error"));
        return;
    }
    m_filling = true;
    // the sheet's first row is the header
    for (int r = 1; r < sheet.rows.size() && r - 1 < ui->sg->rowCount(); ++r) {
        // Sheet rows beyond the grid's row count and columns beyond TabColumnCount are dropped.
        // The values are written as read, without gender or date normalization.
        for (int c = 0; c < sheet.rows.at(r).size() && c < TabColumnCount; ++c)
            setCell(r - 1, c, sheet.rows.at(r).at(c));
    }
    m_filling = false;
}

void TfrmSchuelerImportTabelle::btHelpClick()
{
    ShowTaskMessage(this, QStringLiteral("Schnelleingabe Schülerdaten"),
                    QStringLiteral("In diesem Fenster können Sie neue Schüler direkt in eine leere Tabelle eintragen und "
                                   "damit die Eingabe beschleunigen.<br><br>Nach Betätigen der ENTER-Taste springt der "
                                   "Cursor sofort ins nächste Feld.<br><br>Durch Kopieren und Einfügen über die "
                                   "Windows-Zwischenablage lassen sich Schülerdaten, die in Tabellenform vorliegen aus "
                                   "anderen Programmen übernehmen. (z.B. aus Excel-Tabellen)<br><br>Über die rechte "
                                   "Maustaste lässt sich innerhalb der Tabelle ein Menü mit zusätzlichen Funktionen "
                                   "einblenden.<br><br>Am Ende lassen sich die neuen Schüler durch Klick auf ") +
                        Q + QStringLiteral("Übernehmen") + Q +
                        QStringLiteral(" in die Schuldatenbank übernehmen."));
}

void TfrmSchuelerImportTabelle::btnImportClick()
{
    // Nothing happens without an open database or when it is read-only.
    if (!dmData || !dmData->State().open || dmData->State().readOnly)
        return;
    if (AskTaskChoice(this, QStringLiteral("Schülerdaten übernehmen?"),
                      QStringLiteral("Die in dieser Tabelle eingetragenen Schülerdaten werden in die eigene Datei "
                                     "übernommen.<br><br>Falls Schüler mit gleichem Namen, Vornamen und Geburtsdatum "
                                     "darin bereits vorhanden sind, werden diese aktualisiert. Neue Schüler werden "
                                     "zusätzlich eingefügt."),
                      QStringLiteral("Daten übernehmen"), QStringLiteral("Abbrechen")) != 1)
        return;
    // Gender and date cells reach the take-over in their table form even if CellLeft never ran on
    // them.
    NormalizeAll();
    const QList<TQVImportRow> rows = SchuelerTabelleRows(GridRows());
    const TQVPupilTakeOverResult r = SchuelerTabelleTakeOver(dmData->DataBase(), rows, ProgEnv ? ProgEnv->PCode : QString());
    // Without a commit, only the error and its escaped detail are shown.
    if (!r.committed()) {
        ShowTaskMessage(this, QStringLiteral("Datenübernahme fehlgeschlagen"),
                        QStringLiteral("Die Schüler konnten nicht übernommen werden; die Schülerdaten sind "
                                       "unverändert.<br><br>") +
                            r.error + QStringLiteral("<br><small>") + r.detail.toHtmlEscaped() + QStringLiteral("</small>"),
                        QStringLiteral("E"), QStringLiteral("error"));
        return;
    }
    QString text = QStringLiteral("Schüler eingefügt: ") + QString::number(r.inserted) + QStringLiteral("<br>") +
                   QStringLiteral("Schüler aktualisiert: ") + QString::number(r.updated);
    if (r.refused > 0)
        text += QStringLiteral("<br>Nicht gespeichert: ") + QString::number(r.refused);
    text += TakeOverNotesHtml(r.notes);
    // Any note turns the summary from an information into a warning.
    ShowTaskMessage(this, QStringLiteral("Datenübernahme ausgeführt"), text,
                    r.notes.isEmpty() ? QStringLiteral("I") : QStringLiteral("W"));
}
