/*
 * Lists the blocks of the store's current collection, filtered by area and rating, and lets the
 * user check several in column M or double-click one to take it. The filter state lives in the
 * global TextBlockStore (ASammlungID, ABereich, AWertung). Each combo change writes that state and
 * calls loadList, which rebuilds the area combo and the grid from it and writes the normalised
 * values back. Digit keys choose the rating through an event filter on the window and its
 * children. done() joins the checked codes into aTBCode, adds their texts to the store's recent
 * list and saves the window geometry in a file-static value, so the next instance in the run opens
 * in the same place.
 */
#include "documents/textblocks/fTBSelect.h"

#include "base/qvtext.h"
#include "base/textblocktext.h"
#include "documents/textblocks/textblockrules.h"
#include "domain/dataerror.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"
#include "ui/waitcursor.h"

#include "ui_fTBSelect.h"
#include "ui/screenfit.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>

namespace {

// Shared by every instance for the whole process. It stays invalid until the first close, and that
// is how the constructor recognises a first opening.
QRect s_geometry;

// The order must match the header labels set in the constructor; the M column holds the check box
// and the block id.
enum Column
{
    ColM,
    ColKZ,
    ColText,
    ColBereich,
};

} // namespace

QRect TfrmTBSelect::RememberedGeometry()
{
    return s_geometry;
}

void TfrmTBSelect::ForgetGeometry()
{
    s_geometry = QRect();
}

TfrmTBSelect::TfrmTBSelect(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBSelect)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    TQVTextbausteine &store = *TextBlockStore;

    ui->sgTB->setColumnCount(4);
    ui->sgTB->setHorizontalHeaderLabels(
        {QStringLiteral("M"), QStringLiteral("Kürzel"), QStringLiteral("Text"), store.Gruppenbezeichnung});
    ui->sgTB->verticalHeader()->hide();
    ui->sgTB->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    ui->sgTB->horizontalHeader()->setSectionResizeMode(ColM, QHeaderView::ResizeToContents);
    ui->sgTB->horizontalHeader()->setSectionResizeMode(ColKZ, QHeaderView::ResizeToContents);
    ui->sgTB->horizontalHeader()->setSectionResizeMode(ColBereich, QHeaderView::ResizeToContents);
    ui->lbBereich->setText(store.Gruppenbezeichnung);
    // Index 0 is the "all" entry and items 1 to 9 sit at the index equal to their rating. This
    // lets the index be stored directly as AWertung.
    ui->cbTBWertung->addItem(TBAlle());
    for (int i = 1; i <= 9; ++i)
        ui->cbTBWertung->addItem(QString::number(i));
    ui->cbTBWertung->setToolTip(TBRatingHint(false));

    // the window's place: the first time at the right edge of the screen, later where it was
    if (s_geometry.isValid()) {
        setGeometry(s_geometry);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The height is the available height minus 100, but never below the minimum; for example,
        // 1040 available pixels give a height of 940.
        resize(width(), qMax(minimumHeight(), avail.height() - 100));
        FitWindowToScreen(this);
        // its frame (with the title bar) at the top right of the screen
        PlaceWindowOnScreen(this, QPoint(avail.right() + 1 - 5 - width() - AssumedWindowFrame().left() -
                                              AssumedWindowFrame().right(),
                                          avail.top()));
    }

    ui->cbSammlung->addItems(TBCollectionChoices(store.Sammlungen));
    const int s = ui->cbSammlung->findText(QString::number(store.ASammlungID));
    // When the store's collection is not in the list, the first entry is shown instead.
    ui->cbSammlung->setCurrentIndex(s >= 0 ? s : 0);

    connect(ui->cbSammlung, &QComboBox::activated, this, [this](int) {
        bool ok = false;
        const int n = ui->cbSammlung->currentText().toInt(&ok);
        // Text that is not a number falls back to collection 1.
        TextBlockStore->ASammlungID = ok ? n : 1;
        TextBlockStore->SetFachbereiche();
        // cbBereich still holds the previous collection's areas here. If the chosen area does not
        // exist in the new collection, loadList appends it to the combo so the filter stays
        // visible.
        TextBlockStore->ABereich = ui->cbBereich->currentIndex() <= 0 ? QString() : ui->cbBereich->currentText();
        loadList();
    });
    connect(ui->cbBereich, &QComboBox::activated, this, [this](int) {
        TextBlockStore->ABereich = ui->cbBereich->currentIndex() <= 0 ? QString() : ui->cbBereich->currentText();
        loadList();
    });
    connect(ui->cbTBWertung, &QComboBox::activated, this, [this](int index) { selectLevel(index); });
    // A double-click checks that row and accepts at once, so it is taken together with any rows
    // already checked.
    connect(ui->sgTB, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { checkRowAndTake(row); });
    connect(ui->btUebernehmen, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btHilfe, &QPushButton::clicked, this, [this] {
        ShowTaskMessage(
            this, QStringLiteral("Textbausteine aus Liste auswählen"),
            QStringLiteral("<b>Einzelbaustein einfügen:</b><br><br>Auswahl durch Doppelklick auf den gewünschten "
                           "Textbaustein<br><br><b>Mehrere Bausteine gleichzeitig einfügen:</b><br><br>Gewünschte "
                           "Textbausteine in der Spalte <B>M</B> ankreuzen und auf den Schalter <i>Übernehmen</i> "
                           "klicken<br><br><br>Über die Auswahlfelder <i>Fachbereich</i> und <i>Wertungsstufe</i> "
                           "lässt sich die Liste auf bestimmte Bausteingruppen einschränken.<br><br>(Das "
                           "Textbausteinfenster lässt sich mit der Maus vergrößern und verschieben)"),
            QStringLiteral("I"));
    });

    // the digit keys reach the window before its controls
    installEventFilter(this);
    // Only the children that exist now get the filter; widgets created later would not see the
    // digit keys first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    // A negative collection id is replaced by 1 before the areas are loaded for it.
    if (store.ASammlungID < 0)
        store.ASammlungID = 1;
    store.SetFachbereiche();
    loadList();
}

TfrmTBSelect::~TfrmTBSelect()
{
    delete ui;
}

void TfrmTBSelect::loadList()
{
    TQVTextbausteine &store = *TextBlockStore;
    if (store.ASammlungID < 0)
        store.ASammlungID = 1;
    ui->sgTB->setRowCount(0);
    {
        // The blockers keep the combos from signalling while they are cleared and refilled.
        const QSignalBlocker b1(ui->cbBereich), b2(ui->cbTBWertung);
        ui->cbBereich->clear();
        ui->cbBereich->addItem(TBAlle());
        ui->cbBereich->addItems(store.Bereiche);
        if (!store.ABereich.isEmpty()) {
            // An area that is not among store.Bereiche is added, so the active filter can still be
            // shown and chosen.
            if (ui->cbBereich->findText(store.ABereich) < 0)
                ui->cbBereich->addItem(store.ABereich);
            ui->cbBereich->setCurrentIndex(ui->cbBereich->findText(store.ABereich));
            // The red label shows that an area filter is active.
            ui->lbBereich->setStyleSheet(QStringLiteral("color: red"));
        } else {
            ui->cbBereich->setCurrentIndex(0);
            ui->lbBereich->setStyleSheet(QString());
        }
        // AWertung is clamped to 0..9 to match the ten combo items.
        ui->cbTBWertung->setCurrentIndex(qBound(0, store.AWertung, 9));
    }
    // The combo values are written back normalised; for example, AWertung 12 becomes 9 and an
    // unknown area stays as the appended entry.
    store.AWertung = ui->cbTBWertung->currentIndex();
    store.ABereich = ui->cbBereich->currentIndex() <= 0 ? QString() : ui->cbBereich->currentText();

    const TQVTextBlockFilter filter = store.CurrentFilter();
    QList<TQVTextBlockRow> rows;
    // On a read error the message is shown and rows stays empty, so the grid is hidden and
    // Übernehmen is disabled below.
    try {
        rows = store.Rows(filter);
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Die Textbausteine konnten nicht gelesen werden."));
    }
    TQVWaitCursor busy;
    ui->sgTB->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TQVTextBlockRow &b = rows.at(r);
        auto *m = new QTableWidgetItem;
        m->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        m->setCheckState(Qt::Unchecked);
        m->setData(Qt::UserRole, b.id);
        m->setTextAlignment(Qt::AlignCenter);
        ui->sgTB->setItem(r, ColM, m);
        auto plain = [](const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            return item;
        };
        ui->sgTB->setItem(r, ColKZ, plain(b.code));
        ui->sgTB->setItem(r, ColText, plain(TextBlockListText(b.code, b.text, b.format)));
        QTableWidgetItem *area =
            plain(b.rating != 0 ? QString(b.area + u'.' + QString::number(b.rating)) : b.area);
        area->setTextAlignment(Qt::AlignCenter);
        ui->sgTB->setItem(r, ColBereich, area);
    }
    ui->sgTB->resizeRowsToContents();
    ui->btUebernehmen->setEnabled(!rows.isEmpty());
    // An empty result hides the grid instead of showing empty headers.
    ui->sgTB->setVisible(!rows.isEmpty());
    setWindowTitle(TBSelectCaption(store.ASammlungID));
}

void TfrmTBSelect::selectLevel(int level)
{
    {
        // The blocker stops the programmatic index change from signalling; loadList then reads the
        // level back from the store.
        const QSignalBlocker block(ui->cbTBWertung);
        ui->cbTBWertung->setCurrentIndex(level);
    }
    TextBlockStore->AWertung = level;
    loadList();
}

void TfrmTBSelect::checkRowAndTake(int row)
{
    if (row < 0 || row >= ui->sgTB->rowCount())
        return;
    ui->sgTB->item(row, ColM)->setCheckState(Qt::Checked);
    accept();
}

bool TfrmTBSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the digits with no modifier except the keypad flag count. Key 0 selects the "all"
        // entry. The key is consumed, so it never reaches an edit field or a combo.
        if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            selectLevel(key->key() - Qt::Key_0);
            return true;
        }
        // Enter in the grid takes the current row; checkRowAndTake ignores -1 when no row is
        // current.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (watched == ui->sgTB || watched == ui->sgTB->viewport())) {
            checkRowAndTake(ui->sgTB->currentRow());
            return true;
        }
        // Enter in the area combo applies the area typed or chosen there without waiting for
        // activation.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched == ui->cbBereich) {
            TextBlockStore->ABereich = ui->cbBereich->currentIndex() <= 0 ? QString() : ui->cbBereich->currentText();
            loadList();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTBSelect::done(int result)
{
    // The geometry is saved on every close, whether accepted or rejected.
    s_geometry = geometry();
    if (result == QDialog::Accepted) {
        QString codes;
        // Rows are walked top to bottom, so the codes are joined in grid order with "+" between
        // them.
        for (int r = 0; r < ui->sgTB->rowCount(); ++r) {
            if (ui->sgTB->item(r, ColM)->checkState() != Qt::Checked)
                continue;
            codes = JoinTexts(codes, ui->sgTB->item(r, ColKZ)->text(), QStringLiteral("+"));
            // The recent list receives the displayed list text, not the code.
            TextBlockStore->ListeLetzteBausteineAdd(ui->sgTB->item(r, ColText)->text());
        }
        aTBCode = codes;
    }
    QDialog::done(result);
}

bool TfrmTBSelect::execute()
{
    // The result is cleared first, so a rejection or an accept with no checked rows returns false.
    aTBCode.clear();
    exec();
    return !aTBCode.isEmpty();
}
