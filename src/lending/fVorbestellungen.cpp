/*
 * Runs the pre-order window, where m_desk (TQVVorbestellungenDesk) holds all state and rules, and
 * the window forwards typed text and keys to it and copies its fields back in sync(). Actions go
 * through run(), which calls RunDeskStep and then sync(). An event filter on the pupil number,
 * title number and name search fields handles Space, Enter, '+', Delete and refused characters
 * before the edits see them. sync() also moves the focus to the field that m_desk.focus names,
 * then clears that request. Print entries that apply to one pupil do nothing while m_desk.FPID is
 * negative.
 */
#include "lending/fVorbestellungen.h"

#include "ui/services/documentservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "lending/deskwidgets.h"
#include "ui_fVorbestellungen.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

namespace {

// The order matches the cells that sync() builds from each row: id, tid, kennung, titel,
// leihgebuehr. Column 0 is hidden.
const QStringList kColumns{QStringLiteral("ID"), QStringLiteral("TID"), QStringLiteral("Kennung"),
                           QStringLiteral("Titel "), QStringLiteral("Leihgebühr")};

// Covers both the main Return key and the keypad Enter key.
bool isEnter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

TfrmVorbestellungen::TfrmVorbestellungen(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmVorbestellungen>())
{
    ui->setupUi(this);
    ui->sgDaten->setColumnCount(int(kColumns.size()));
    ui->sgDaten->setHorizontalHeaderLabels(kColumns);
    ui->sgDaten->setColumnHidden(0, true);
    ui->sgDaten->verticalHeader()->hide();
    // No column stretches; sync() sizes every column to its contents after each fill.
    ui->sgDaten->horizontalHeader()->setStretchLastSection(false);
    ui->dgBenutzer->setColumnCount(2);
    ui->dgBenutzer->setHorizontalHeaderLabels({QStringLiteral("SID"), QStringLiteral("Schüler")});
    ui->dgBenutzer->verticalHeader()->hide();
    ui->dgBenutzer->horizontalHeader()->setStretchLastSection(true);
    // The hit grid starts hidden, and pickCurrentHit ignores it while it is not visible.
    ui->dgBenutzer->setVisible(false);
    ui->lbOK->setVisible(false);

    m_print = new QMenu(this);
    m_print->setObjectName(QStringLiteral("pmnuPrint"));
    // Adds a named entry to the print menu, connects its routine and returns the action, so that a
    // caller can add a shortcut.
    const auto item = [this](const QString &caption, const QString &name, std::function<void()> routine) {
        QAction *a = m_print->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, std::move(routine));
        return a;
    };
    // F9 is also handled in keyPressEvent, which calls the same printInvoice.
    item(QStringLiteral("Lernmittelrechnung nach Vorbestellung (Einzelschüler)"), QStringLiteral("mnuRechnungSchueler"),
         [this] { printInvoice(); })
        ->setShortcut(Qt::Key_F9);
    // The entries captioned for all pupils pass -1 instead of a pupil ID.
    item(QStringLiteral("Lernmittelrechnungen nach Vorbestellungen (Alle Schüler)"), QStringLiteral("mnuRechnungAlle"),
         [] { TQVServices::Reports().PrintLMRechnungVorbestellungen(-1); });
    item(QStringLiteral("Lernmittelrechnung Paketausleihe (Einzelschüler)"), QStringLiteral("mnuPaketRechnungSchueler"),
         [this] {
             // While no pupil is loaded (FPID < 0), this entry prints nothing.
             if (m_desk.FPID >= 0)
                 TQVServices::Reports().PrintLMRechnungPaketausleihe(m_desk.FPID);
         });
    item(QStringLiteral("Lernmittelrechnung Paketausleihe (Alle Schüler)"), QStringLiteral("mnuPaketRechnungAlle"),
         [] { TQVServices::Reports().PrintLMRechnungPaketausleihe(-1); });
    item(QStringLiteral("Vorbestellungen Übersicht"), QStringLiteral("mnuUebersicht"),
         [] { TQVServices::Reports().PrintVorbestellungenUebersicht(); });
    item(QStringLiteral("Vorbestellungen Liste nach Schülern"), QStringLiteral("mnuListe"),
         [] { TQVServices::Reports().PrintVorbestellungenListe(); });
    item(QStringLiteral("Vorbestellungen - Gebührenliste nach Klassen"), QStringLiteral("mnuKlassenliste"),
         [] { TQVServices::Reports().PrintVorbestellungenKlassenliste(); });

    m_rowMenu = new QMenu(this);
    QAction *del = m_rowMenu->addAction(QStringLiteral("Vorbestellung löschen"));
    del->setObjectName(QStringLiteral("pmnuVorbestellungLoeschen"));
    connect(del, &QAction::triggered, this, &TfrmVorbestellungen::deleteSelected);
    // pos is in viewport coordinates, so it is mapped from the viewport and not from the table.
    connect(ui->sgDaten, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_rowMenu->popup(ui->sgDaten->viewport()->mapToGlobal(pos)); });

    connect(ui->btBuchen, &QPushButton::clicked, this, [this] { run([this] { m_desk.BookTitle(); }); });
    connect(ui->btLMPaket, &QPushButton::clicked, this, [this] { run([this] { m_desk.BookPaket(); }); });
    connect(ui->btDeleteEintrag, &QPushButton::clicked, this, &TfrmVorbestellungen::deleteSelected);
    // The menu opens at the top-right corner of the button.
    connect(ui->btLeihschein, &QPushButton::clicked, this,
            [this] { m_print->popup(ui->btLeihschein->mapToGlobal(QPoint(ui->btLeihschein->width(), 0))); });
    connect(ui->btHelp, &QPushButton::clicked, this, [] {
        TQVServices::Documents().ShowRTFInfo(QStringLiteral("RFT_InfoLMVorbestellungen"), QStringLiteral(" Hilfe"));
    });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    // textEdited fires only on user edits, so the setText calls in sync() do not echo back into
    // the desk.
    connect(ui->edBenutzerNr, &QLineEdit::textEdited, this, [this](const QString &t) { m_desk.edBenutzerNr = t; });
    connect(ui->edBuchNr, &QLineEdit::textEdited, this, [this](const QString &t) { m_desk.edBuchNr = t; });
    connect(ui->eLMPaketNr, &QLineEdit::textEdited, this, [this](const QString &t) { m_desk.eLMPaketNr = t; });
    connect(ui->edSuchName, &QLineEdit::textEdited, this, &TfrmVorbestellungen::search);
    connect(ui->dgBenutzer, &QTableWidget::cellClicked, this, [this](int, int) { pickCurrentHit(); });

    // These three edits pass their focus and key events through eventFilter first.
    for (QWidget *w : {static_cast<QWidget *>(ui->edBenutzerNr), static_cast<QWidget *>(ui->edBuchNr),
                       static_cast<QWidget *>(ui->edSuchName)})
        w->installEventFilter(this);
}

TfrmVorbestellungen::~TfrmVorbestellungen() = default;

// Unlike the overview window, there is no open guard: each step runs and is followed by a redraw.
template <typename Step> void TfrmVorbestellungen::run(Step step)
{
    RunDeskStep(step);
    sync();
}

bool TfrmVorbestellungen::execute(int aBenutzerID)
{
    // run() already redraws once; a second sync follows after the title and the search fields'
    // visibility are set.
    run([this, aBenutzerID] { m_desk.open(aBenutzerID); });
    ui->lbTitel->setText(m_desk.lbTitel);
    // A negative ID shows the name search.
    const bool search = aBenutzerID < 0;
    ui->lbSuchName->setVisible(search);
    ui->edSuchName->setVisible(search);
    sync();
    return exec() == QDialog::Accepted;
}

void TfrmVorbestellungen::sync()
{
    // setText is called only when the text differs, so the cursor and selection in a field being
    // typed into are not reset.
    if (ui->edBenutzerNr->text() != m_desk.edBenutzerNr)
        ui->edBenutzerNr->setText(m_desk.edBenutzerNr);
    if (ui->edBuchNr->text() != m_desk.edBuchNr)
        ui->edBuchNr->setText(m_desk.edBuchNr);
    if (ui->eLMPaketNr->text() != m_desk.eLMPaketNr)
        ui->eLMPaketNr->setText(m_desk.eLMPaketNr);
    ui->lbBenutzer->setText(m_desk.lbBenutzer);
    ui->lbBenutzer->setVisible(!m_desk.lbBenutzer.isEmpty());
    ui->lbTitle->setText(m_desk.lbTitle);
    ui->lbTitle->setVisible(!m_desk.lbTitle.isEmpty());
    ui->lbOK->setVisible(m_desk.lbOK);
    ui->pnAusleihe->setVisible(m_desk.pnAusleihe);
    ui->eLMPaketNr->setVisible(m_desk.paketVisible);
    ui->btLMPaket->setVisible(m_desk.paketVisible);
    ui->btBuchen->setEnabled(m_desk.btBuchenEnabled);
    ui->lbSummeAusleihe->setText(m_desk.lbSummeAusleihe);
    // The delete button is hidden while there are no pre-orders.
    ui->btDeleteEintrag->setVisible(!m_desk.rows.isEmpty());

    // setItem replaces and deletes any previous item in a cell, so rows are rewritten in place.
    ui->sgDaten->setRowCount(int(m_desk.rows.size()));
    for (int r = 0; r < m_desk.rows.size(); ++r) {
        const TQVVorbestellungRow &row = m_desk.rows.at(r);
        const QStringList cells{QString::number(row.id), QString::number(row.tid), row.kennung, row.titel,
                                row.leihgebuehr};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells.at(c));
            if (c == 1)
                it->setTextAlignment(Qt::AlignCenter);
            else if (c == 4)
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->sgDaten->setItem(r, c, it);
        }
    }
    ui->sgDaten->resizeColumnsToContents();

    // Pupil maps to the number field and Title to the title field; any other value moves no focus.
    QLineEdit *field = m_desk.focus == TQVVorbestellungenDesk::Field::Pupil   ? ui->edBenutzerNr
                       : m_desk.focus == TQVVorbestellungenDesk::Field::Title ? ui->edBuchNr
                                                                              : nullptr;
    // A field that is hidden within this window is not focused.
    if (field && field->isVisibleTo(this)) {
        field->setFocus();
        if (m_desk.selectAll)
            field->selectAll();
    }
    // The request is cleared so that a later sync does not move the focus again.
    m_desk.focus = TQVVorbestellungenDesk::Field::None;
    m_desk.selectAll = false;
}

// Runs on every edit of the name field and refills only the hit grid, without a full sync.
void TfrmVorbestellungen::search(const QString &text)
{
    QList<DeskPupilHit> hits;
    RunDeskStep([&] { hits = m_desk.SearchSchueler(text); });
    ShowDeskPupilHits(ui->dgBenutzer, hits);
}

// Column 0 of the hit grid holds the pupil ID. A hidden grid, no current row or an empty cell
// stops the pick.
void TfrmVorbestellungen::pickCurrentHit()
{
    const int row = ui->dgBenutzer->currentRow();
    if (!ui->dgBenutzer->isVisible() || row < 0 || !ui->dgBenutzer->item(row, 0))
        return;
    const int id = ui->dgBenutzer->item(row, 0)->text().toInt();
    run([this, id] { m_desk.pickSearchHit(id); });
}

// The current row, which may be -1, is passed to the desk as it is.
void TfrmVorbestellungen::deleteSelected()
{
    const int row = ui->sgDaten->currentRow();
    run([this, row] { m_desk.Delete(row); });
}

void TfrmVorbestellungen::printInvoice()
{
    if (m_desk.FPID >= 0)
        TQVServices::Reports().PrintLMRechnungVorbestellungen(m_desk.FPID);
}

bool TfrmVorbestellungen::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the pupil field notifies the desk and hides the package inputs. For the number
    // fields, select-all is deferred to the event loop so that it applies after the edit has
    // finished its own focus handling.
    if (event->type() == QEvent::FocusIn) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (watched == ui->edBenutzerNr) {
            m_desk.pupilFieldEntered();
            ui->eLMPaketNr->setVisible(false);
            ui->btLMPaket->setVisible(false);
        }
        if (edit && watched != ui->edSuchName)
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    // c is the first character that the key produces, or a null QChar for keys without text, such
    // as arrows.
    auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);

    // Space is consumed in both number fields, so it is never typed into them.
    if ((watched == ui->edBenutzerNr || watched == ui->edBuchNr) && k->key() == Qt::Key_Space) {
        run([this] { m_desk.space(); });
        return true;
    }
    if (watched == ui->edBenutzerNr) {
        // The edit has not yet applied this key, so the desk sees the text as it was before the
        // key press.
        m_desk.edBenutzerNr = ui->edBenutzerNr->text();
        if (isEnter(k)) {
            run([this] { m_desk.pupilEnter(); });
            return true;
        }
        // A printable character that the desk refuses is swallowed silently; non-printing keys
        // such as Backspace pass to the edit.
        return !c.isNull() && c.isPrint() && !TQVVorbestellungenDesk::PupilKeyAccepted(c);
    }
    if (watched == ui->edBuchNr) {
        m_desk.edBuchNr = ui->edBuchNr->text();
        if (isEnter(k)) {
            run([this] { m_desk.titleEnter(); });
            return true;
        }
        if (c == u'+') {
            run([this] { m_desk.plusKey(); });
            return true;
        }
        // The desk is told and the booking button is disabled here without a sync, and false lets
        // the edit still delete the character.
        if (k->key() == Qt::Key_Delete) {
            m_desk.titleDelete();
            ui->btBuchen->setEnabled(false);
            return false;
        }
        // Unlike the pupil field, a refused character here also runs a desk step, and the step's
        // result is drawn.
        if (!c.isNull() && c.isPrint() && !TQVVorbestellungenDesk::TitleKeyAccepted(c)) {
            run([this] { m_desk.titleRefusedChar(); });
            return true;
        }
        return false;
    }
    // Enter in the search field is always consumed. It picks the highlighted hit only when the
    // field holds more than blanks.
    if (watched == ui->edSuchName && isEnter(k)) {
        if (!ui->edSuchName->text().trimmed().isEmpty())
            pickCurrentHit();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Only keys that no event filter consumed arrive here.
void TfrmVorbestellungen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        run([this] { m_desk.space(); });
        return;
    case Qt::Key_F9:
        printInvoice();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // never closes the window
    default:
        QDialog::keyPressEvent(event);
    }
}
