/*
 * Provides the lending desk dialog. The constructor builds the copy grid, the pupil search grid,
 * the print and row menus, and wires each widget to a step of m_desk. Every step goes through run,
 * which calls RunDeskStep and then sync, copying the desk's state into the widgets; focus and
 * select-all requests are applied once and then cleared. syncRows compares the desk's rows with
 * m_shownRows so that only changed rows are repainted, and it caches text widths per font to
 * decide when a column must grow. execute opens the desk for a pupil (or in search mode for a
 * negative ID), runs modally, then closes the desk.
 */
#include "lending/fAusleihe.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"
#include "domain/dataservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "lending/deskinput.h"
#include "lending/deskwidgets.h"
#include "ui_fAusleihe.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

namespace {
const QStringList kColumns{QStringLiteral("LM-Nr"), QStringLiteral("Kennung"),  QStringLiteral("Titel"),
                           QStringLiteral("AZ"),    QStringLiteral("Ausleihe"), QStringLiteral("Leihdauer")};
// Index of "Ausleihe" in kColumns, the column painted red for overdue rows.
const int kColAusleihe = 4;

// Covers both the main Return key and the keypad Enter key.
bool isEnter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}
} // namespace

TfrmAusleihe::TfrmAusleihe(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmAusleihe>())
{
    ui->setupUi(this);
    // the desk's messages and questions go through the user prompts, shown over this window

    ui->sgDaten->setColumnCount(int(kColumns.size()));
    ui->sgDaten->setHorizontalHeaderLabels(kColumns);
    PaintDeskCellsFromPictures(ui->sgDaten);
    RepaintDeskScrollBarOnlyWhenChanged(ui->sgDaten);
    PaintDeskFieldPanelFromPictures(ui->edBuchNr);
    PaintDeskFieldPanelFromPictures(ui->edBenutzerNr);
    // Column 0 holds the SID as text; the click and Enter handlers read it back with toInt.
    ui->dgBenutzer->setColumnCount(2);
    ui->dgBenutzer->setHorizontalHeaderLabels({QStringLiteral("SID"), QStringLiteral("Schüler")});
    // the pupil's name, first name and class take the grid's width, the number what it needs
    ui->dgBenutzer->verticalHeader()->hide();
    ui->dgBenutzer->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->dgBenutzer->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ui->dgBenutzer->setVisible(false);
    ui->lbOK->setVisible(false);

    // The shortcuts shown here match keyPressEvent's mapping of F9, F8 and F7 to printSlip 0, 1
    // and 2.
    m_print = new QMenu(this);
    m_print->setObjectName(QStringLiteral("pmnuPrint"));
    QAction *slip = m_print->addAction(QStringLiteral("Leihschein"));
    slip->setShortcut(Qt::Key_F9);
    QAction *single = m_print->addAction(QStringLiteral("Leihschein Einzelausleihe"));
    single->setShortcut(Qt::Key_F8);
    QAction *package = m_print->addAction(QStringLiteral("Leihschein Paketausleihe"));
    package->setShortcut(Qt::Key_F7);
    QAction *list = m_print->addAction(QStringLiteral("Lernmittelliste Schüler"));
    connect(slip, &QAction::triggered, this, [this] { printSlip(0); });
    connect(single, &QAction::triggered, this, [this] { printSlip(1); });
    connect(package, &QAction::triggered, this, [this] { printSlip(2); });
    connect(list, &QAction::triggered, this, [this] {
        // The pupil list prints only once a pupil is loaded.
        if (m_desk.pupilID >= 0)
            TQVServices::Reports().PrintLernmittellisteSchueler(QString(), m_desk.pupilID);
    });
    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(QStringLiteral("pmnuLernmittel"));
    QAction *undo = m_rowMenu->addAction(QStringLiteral("Ausleihvorgang rückgängig"));
    undo->setObjectName(QStringLiteral("pmnuAusleiheRueckgaengig"));
    connect(undo, &QAction::triggered, this, &TfrmAusleihe::undoSelected);
    // The request's position is in viewport coordinates, hence the mapping through the viewport.
    connect(ui->sgDaten, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_rowMenu->popup(ui->sgDaten->viewport()->mapToGlobal(pos)); });

    connect(ui->btLeihschein, &QPushButton::clicked, this,
            [this] { m_print->popup(ui->btLeihschein->mapToGlobal(QPoint(ui->btLeihschein->width(), 0))); });
    connect(ui->btAusleihen, &QPushButton::clicked, this, [this] { run([this] { m_desk.BookAusleihe(); }); });
    connect(ui->btAusleiheRueckgaengig, &QPushButton::clicked, this, &TfrmAusleihe::undoSelected);
    connect(ui->btExemplardaten, &QPushButton::clicked, this, [this] {
        // A row whose LM-Nr is not a positive number gives no copy, so nothing opens.
        if (selectedCopy() > 0)
            TQVServices::Data().ShowExemplardaten(selectedCopy(), false);
    });
    connect(ui->sgDaten, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (selectedCopy() > 0)
            TQVServices::Data().ShowExemplardaten(selectedCopy(), false);
    });
    connect(ui->btLeihvertrag, &QPushButton::clicked, this,
            [this] { run([this] { PrintDeskForm(this, m_desk.pupilID, selectedCopy()); }); });
    connect(ui->imLMP, &QToolButton::clicked, this, [this] {
        // Without a package number the button does nothing.
        if (m_desk.lmpNr <= 0)
            return;
        // shown only: the pupil's package, nothing to choose
        auto picker = TQVServices::Lending().CreateLMPaketAuswahl(this);
        picker->setViewOnly(true);
        picker->Execute(m_desk.lmpNr);
    });
    connect(ui->btHelp, &QPushButton::clicked, this, [] {
        TQVServices::Documents().ShowRTFInfo(QStringLiteral("RFT_InfoLMAusleihe"), QStringLiteral(" Hilfe"));
    });
    // Closing accepts the dialog, so execute returns true.
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btToggleNr, &QToolButton::clicked, this,
            [this] { run([this] { m_desk.toggleSerialMode(); }); });
    // The scanner setting is stored first; sync then hides the book button while the scanner is
    // on.
    connect(ui->tgsw, &QCheckBox::toggled, this, [this](bool on) {
        SetDeskScannerOn(on);
        sync();
    });
    connect(ui->dtAusleihdatum, &QDateEdit::dateChanged, this,
            [this](const QDate &d) { m_desk.lendingDate = d; });
    connect(ui->edBenutzerNr, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_desk.edBenutzerNr = t;
        // Picture and package button vanish as soon as the pupil number is edited, until a later
        // sync shows the desk's values again.
        ui->Bild->setVisible(false);
        ui->imLMP->setVisible(false);
    });
    connect(ui->edBuchNr, &QLineEdit::textEdited, this, [this](const QString &t) { m_desk.edBuchNr = t; });
    connect(ui->eGRDatum, &QLineEdit::textEdited, this, [this](const QString &t) { m_desk.eGRDatum = t; });
    connect(ui->edSuchName, &QLineEdit::textEdited, this, &TfrmAusleihe::search);
    connect(ui->dgBenutzer, &QTableWidget::cellClicked, this, [this](int row, int) {
        // The SID is read from the clicked row's column 0.
        const int id = ui->dgBenutzer->item(row, 0)->text().toInt();
        run([this, id] { m_desk.pickSearchHit(id); });
    });

    // a palette or font changed while the desk is open: as a desk opened now
    FollowDeskLookChanges(this, [this] {
        RestyleScannerSwitch(ui->tgsw);
        // Widths are refitted only once a pupil's list has been shown.
        if (m_shownPupil >= 0)
            ui->sgDaten->resizeColumnsToContents(); // as when the pupil's list was shown
    });

    // Clicking the label toggles serial mode; the three fields route their keys through
    // eventFilter.
    ui->lbNrArt->installEventFilter(this);
    ui->edBenutzerNr->installEventFilter(this);
    ui->edBuchNr->installEventFilter(this);
    ui->edSuchName->installEventFilter(this);
}

TfrmAusleihe::~TfrmAusleihe() = default;

template <typename Step> void TfrmAusleihe::run(Step step)
{
    RunDeskStep(step);
    sync();
}

bool TfrmAusleihe::execute(int aBenutzerID)
{
    // Marks that the desk was opened, so lendingDate reports the desk's date rather than an
    // invalid one.
    m_ran = true;
    run([this, aBenutzerID] { m_desk.open(aBenutzerID); });
    {
        // Without the blocker, setting the date would fire dateChanged and write the value back
        // into the desk.
        const QSignalBlocker block(ui->dtAusleihdatum);
        ui->dtAusleihdatum->setDate(m_desk.lendingDate);
    }
    // A negative ID means no pupil is given, so the name search is offered.
    const bool search = aBenutzerID < 0;
    ui->edSuchName->setVisible(search);
    ui->lbSuchName->setVisible(search);
    ApplyScannerSwitch(ui->tgsw, DeskScannerOn());
    sync();
    const bool ok = exec() == QDialog::Accepted;
    // The desk is closed whether the dialog was accepted or not.
    m_desk.close();
    return ok;
}

QDate TfrmAusleihe::lendingDate() const
{
    return m_ran ? m_desk.lendingDate : QDate();
}

void TfrmAusleihe::sync()
{
    const bool scanner = DeskScannerOn();
    ApplyScannerSwitch(ui->tgsw, scanner);
    // QLineEdit::setText resets the cursor and selection, so the field is set only when the desk's
    // text differs, for example after a step cleared it.
    if (ui->edBenutzerNr->text() != m_desk.edBenutzerNr)
        ui->edBenutzerNr->setText(m_desk.edBenutzerNr);
    if (ui->edBuchNr->text() != m_desk.edBuchNr)
        ui->edBuchNr->setText(m_desk.edBuchNr);
    ui->lbBenutzer->setText(m_desk.lbBenutzer);
    ui->lbBezahlt->setText(m_desk.lbBezahlt);
    if (ui->lbTitle->text() != m_desk.lbTitle) {
        // The title is cleared while a number is typed: its row keeps its height then, so the
        // list below does not move up at the first key and back at Enter (a move repaints it).
        ui->lbTitle->setMinimumHeight(
            m_desk.lbTitle.isEmpty() && ui->lbTitle->isVisible() ? ui->lbTitle->height() : 0);
        ui->lbTitle->setText(m_desk.lbTitle);
    }
    ui->lbNrArt->setText(DeskNrArtText(m_desk.serialMode));
    ui->lbSummeAusleihe->setText(m_desk.lbSummeAusleihe);
    // Texts first: a widget shown lays out the window at once, for every text changed before it
    // (a text changed after it would lay it out a second time).
    ui->lbOK->setVisible(m_desk.lbOK);
    ui->pnAusleihe->setVisible(m_desk.pnAusleihe);
    ui->btAusleihen->setEnabled(m_desk.btAusleihenEnabled);
    // With the scanner on, copies are booked as they are entered, so the button is hidden.
    ui->btAusleihen->setVisible(!scanner);
    ui->btAusleiheRueckgaengig->setVisible(m_desk.btAusleiheRueckgaengig);
    ui->imLMP->setVisible(m_desk.imLMP);
    ShowDeskPicture(ui->Bild, m_desk.bild);
    syncRows();
    // Only the pupil and copy fields can receive focus; Field::None leaves focus where it is.
    QLineEdit *field = m_desk.focus == TQVAusleiheDesk::Field::Pupil  ? ui->edBenutzerNr
                       : m_desk.focus == TQVAusleiheDesk::Field::Copy ? ui->edBuchNr
                                                                      : nullptr;
    // focus and selection are moves of one step, not a state: applied once
    if (field && field->isVisibleTo(this)) {
        field->setFocus();
        if (m_desk.selectAll)
            field->selectAll();
    }
    // Cleared even when the field is hidden, so a stale request is not applied by a later sync.
    m_desk.focus = TQVAusleiheDesk::Field::None;
    m_desk.selectAll = false;
}

void TfrmAusleihe::showRow(int r, const TQVLentRow &row)
{
    const QStringList cells{row.lmNr, row.kennung, row.titel, row.az, row.ausleihe, row.leihdauer};
    for (int c = 0; c < cells.size(); ++c) {
        QTableWidgetItem *item = ui->sgDaten->item(r, c);
        // Items are created on first use; LM-Nr and the last three columns are centred.
        if (!item) {
            item = new QTableWidgetItem(cells.at(c));
            if (c == 0 || c >= 3)
                item->setTextAlignment(Qt::AlignCenter);
            ui->sgDaten->setItem(r, c, item);
        } else if (item->text() != cells.at(c)) {
            item->setText(cells.at(c));
        }
        if (c == kColAusleihe) {
            const QColor colour = row.overdue ? QColor(Qt::red) : QColor(Qt::black);
            if (item->foreground().color() != colour)
                item->setForeground(colour);
        }
    }
}

void TfrmAusleihe::syncRows()
{
    const QList<TQVLentRow> &rows = m_desk.rows;
    // Same rows and same pupil: nothing to redraw.
    if (rows == m_shownRows && m_desk.pupilID == m_shownPupil)
        return; // a keystroke: the list is as shown
    QTableWidget *grid = ui->sgDaten;
    // Rows only added (a booking) or changed in place (an undo): those rows, and a column wider
    // only where a new text needs it.
    qsizetype same = 0;
    // same is the length of the common prefix and sameEnd of the common suffix, the suffix bounded
    // so the two never overlap. Example: shown [A,B,C] and new [A,B,C,D] give same 3, sameEnd 0,
    // added 1, changedNew 1 and changedOld 0.
    while (same < rows.size() && same < m_shownRows.size() && rows.at(same) == m_shownRows.at(same))
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < rows.size() - same && sameEnd < m_shownRows.size() - same &&
           rows.at(rows.size() - 1 - sameEnd) == m_shownRows.at(m_shownRows.size() - 1 - sameEnd))
        ++sameEnd;
    const qsizetype added = rows.size() - m_shownRows.size();
    const qsizetype changedNew = rows.size() - same - sameEnd;
    const qsizetype changedOld = m_shownRows.size() - same - sameEnd;
    // In place means the same pupil with rows only added, or one row replaced. Undo turning
    // [A,B,C] into [A,B',C] gives same 1, sameEnd 1 and changedNew 1; removing B ([A,C]) gives
    // changedNew 0 and added -1, so the whole list is rebuilt.
    const bool inPlace = m_desk.pupilID == m_shownPupil && !m_shownRows.isEmpty() &&
                         ((added >= 0 && changedOld == 0) || (added == 0 && changedNew == 1));
    if (!inPlace) {
        // another pupil: the whole list with its column widths
        grid->setRowCount(0);
        grid->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            showRow(r, rows.at(r));
        grid->resizeColumnsToContents();
        m_shownRows = rows;
        m_shownPupil = m_desk.pupilID;
        return;
    }
    const QFontMetrics metrics(grid->font());
    // Estimated padding: the focus frame margin plus one pixel on each side, plus one for the grid
    // line.
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) +
                       (grid->showGrid() ? 1 : 0);
    // The cache is dropped when the font changes, so widths measured in the old font are not
    // reused, and when it passes 4096 texts, so it cannot grow without limit.
    if (m_cellWidthsFont != grid->font() || m_cellWidths.size() > 4096) {
        m_cellWidths.clear();
        m_cellWidthsFont = grid->font();
    }
    // Only rows same to same+changedNew-1 are written; a column grows when a cell's text plus
    // margin exceeds it, and it never shrinks here.
    const auto fill = [&] {
        for (qsizetype r = same; r < same + changedNew; ++r) {
            showRow(int(r), rows.at(r));
            // a column grows where a new text needs it (the texts' widths kept: they come back)
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem *item = grid->item(int(r), c);
                if (!item)
                    continue;
                auto width = m_cellWidths.constFind(item->text());
                if (width == m_cellWidths.cend())
                    width = m_cellWidths.insert(item->text(), metrics.horizontalAdvance(item->text()));
                if (*width + margin > grid->columnWidth(c))
                    grid->resizeColumnToContents(c);
            }
        }
    };
    // Rows added: laid out at once (else the view's timer paints the whole list a second time
    // after this paint), and only the rows from the first changed one down are repainted (a
    // scan's row mostly joins at the end); a row changed in place repaints itself.
    if (changedNew != changedOld)
        InsertDeskRows(grid, int(same), int(changedNew - changedOld), fill);
    else
        fill();
    // The pupil is unchanged on this path, so m_shownPupil stays as it is.
    m_shownRows = rows;
}

int TfrmAusleihe::selectedCopy() const
{
    const int row = ui->sgDaten->currentRow();
    // No current row, or a row beyond the desk's list, gives -1.
    if (row < 0 || row >= m_desk.rows.size())
        return -1;
    bool ok = false;
    const int nr = m_desk.rows.at(row).lmNr.toInt(&ok);
    return ok ? nr : -1;
}

void TfrmAusleihe::undoSelected()
{
    // A row of -1 (nothing selected) is passed to the desk unchanged.
    const int row = ui->sgDaten->currentRow();
    run([this, row] { m_desk.UndoAusleihe(row); });
}

void TfrmAusleihe::printSlip(int which)
{
    // The names are HTML-escaped because the message is built with <BR> markup. This check comes
    // before the pupil check, so the message can appear with no pupil loaded.
    if (m_desk.rows.isEmpty()) {
        ShowTaskMessage(this, QStringLiteral("Leihschein"),
                        QStringLiteral("Es kann kein Leihschein für ") + m_desk.pupilVorname.toHtmlEscaped() +
                            u' ' + m_desk.pupilName.toHtmlEscaped() + QStringLiteral(" gedruckt werden, ") +
                            QStringLiteral("da zur Zeit keine Lernmittel ausgeliehen sind.<BR><BR>") +
                            QStringLiteral("Bitte zunächst Ausleihe durchführen."),
                        QStringLiteral("I"), QStringLiteral("error"));
        return;
    }
    if (m_desk.pupilID < 0)
        return;
    IReportServices &reports = TQVServices::Reports();
    if (which == 0)
        reports.PrintLeihschein(m_desk.pupilID, QString());
    else if (which == 1)
        reports.PrintLeihscheinEinzelausleihe(m_desk.pupilID);
    else
        reports.PrintLeihscheinPaketausleihe(m_desk.pupilID);
}

void TfrmAusleihe::search(const QString &text)
{
    QList<TQVAusleiheDesk::SearchHit> hits;
    // The step fills hits through the captured reference; the grid is then shown with whatever it
    // holds.
    run([&] { hits = m_desk.SearchSchueler(text); });
    ShowDeskPupilHits(ui->dgBenutzer, hits);
}

bool TfrmAusleihe::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the number-kind label toggles serial mode, like the toggle button.
    if (watched == ui->lbNrArt && event->type() == QEvent::MouseButtonRelease) {
        run([this] { m_desk.toggleSerialMode(); });
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);

    // the form sees Space before the fields (key preview): it books what is loaded
    if ((watched == ui->edBenutzerNr || watched == ui->edBuchNr) && k->key() == Qt::Key_Space) {
        run([this] { m_desk.space(); });
        return true;
    }
    if (watched == ui->edBenutzerNr) {
        // The filter runs before the field applies this key, so the desk sees the text as it was
        // before the key. Returning false lets the field insert the character, and textEdited then
        // updates the desk.
        m_desk.edBenutzerNr = ui->edBenutzerNr->text();
        run([this] { m_desk.pupilKey(); });
        if (isEnter(k)) {
            run([this] { m_desk.pupilEnter(); });
            return true;
        }
        // Printable characters the desk refuses are swallowed, so they never reach the field.
        if (!c.isNull() && c.isPrint() && !DeskNumberKeyAccepted(c))
            return true; // only digits, backspace and "-"
        return false;
    }
    if (watched == ui->edBuchNr) {
        m_desk.edBuchNr = ui->edBuchNr->text();
        run([this] { m_desk.copyKey(); });
        if (isEnter(k)) {
            run([this] { m_desk.copyEnter(); });
            return true;
        }
        // Plus is handled by the desk and never typed into the field.
        if (c == u'+') {
            run([this] { m_desk.plusKey(); });
            return true;
        }
        // Delete runs the desk's step and is still passed on to the field to delete.
        if (k->key() == Qt::Key_Delete)
            run([this] { m_desk.copyDelete(); });
        // In serial mode every character reaches the field; otherwise a refused character triggers
        // the desk's refusal step.
        if (!m_desk.serialMode && !c.isNull() && c.isPrint() && !DeskNumberKeyAccepted(c)) {
            run([this] { m_desk.copyRefusedChar(); });
            return true;
        }
        return false;
    }
    if (watched == ui->edSuchName && isEnter(k)) {
        // Enter picks the selected hit only when the search text is non-empty and the hit grid is
        // visible with a current row; Enter never reaches the field.
        if (!ui->edSuchName->text().trimmed().isEmpty() && ui->dgBenutzer->isVisible() &&
            ui->dgBenutzer->currentRow() >= 0) {
            const int id = ui->dgBenutzer->item(ui->dgBenutzer->currentRow(), 0)->text().toInt();
            run([this, id] { m_desk.pickSearchHit(id); });
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAusleihe::keyPressEvent(QKeyEvent *event)
{
    // Only keys the event filter did not consume reach this handler.
    switch (event->key()) {
    case Qt::Key_Space:
        run([this] { m_desk.space(); });
        return;
    case Qt::Key_F9:
        printSlip(0);
        return;
    case Qt::Key_F8:
        printSlip(1);
        return;
    case Qt::Key_F7:
        printSlip(2);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowing Return and Enter keeps QDialog's default handling from closing the desk.
        return; // never closes the desk
    default:
        QDialog::keyPressEvent(event);
    }
}
