/*
 * Provides the maintenance window for the text-block table: a grid of code, text and area for the
 * store's current collection, with buttons and menus to create, edit, copy, delete, mark, print,
 * import and export blocks. Each command works through the global TextBlockStore and then reloads
 * with loadGrid. loadGrid reads the filter combos into the store, queries the rows, sets the
 * enabled state and refills the combos through fillFilters. runGuarded catches database errors
 * from these steps and shows them. FTBID follows the id of the current row. Writing commands check
 * the read-only flag and ask for the admin password. execute calls prepare, which loads the
 * collections and areas before the window is shown.
 */
#include "documents/textblocks/fTBTabelle.h"

#include "base/textblocktext.h"
#include "documents/textblocks/textblockdialogs.h"
#include "documents/textblocks/textblockicons.h"
#include "documents/textblocks/textblockrules.h"
#include "base/qvfile.h"
#include "domain/dataerror.h"
#include "domain/qvprog.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"

#include "ui_fTBTabelle.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyledItemDelegate>

#include <utility>

namespace {

enum Column
{
    ColKZ,
    ColText,
    ColBereich,
};

// Stored in the UserRole of a marked block's area cell; the delegate and cmdMark compare against
// it.
constexpr int kMarked = 99;

// The text cell of a marked block shows the yellow star at its right end.
class StarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The mark is kept on the area cell, so the delegate reads its sibling instead of the text
        // cell it paints.
        if (index.siblingAtColumn(ColBereich).data(Qt::UserRole).toInt() == kMarked) {
            // Static, so the pixmap is built once on the first paint of a marked row and reused
            // afterwards.
            static const QPixmap star = TextBlockStarPixmap(16);
            // The 16-px star is drawn 18 px left of the cell's right edge and 2 px below its top,
            // leaving a 2-px margin.
            painter->drawPixmap(option.rect.right() - 18, option.rect.top() + 2, star);
        }
    }
};

QString areaOf(const QComboBox *box)
{
    // Index 0 is the "all" entry, and -1 means nothing is selected. Both give an empty area, which
    // means no area filter.
    return box->currentIndex() <= 0 ? QString() : box->currentText();
}

} // namespace

TfrmTBTabelle::TfrmTBTabelle(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBTabelle)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The starting folder for the import file dialog; cmdImportFile replaces it with the folder of
    // each chosen file.
    m_openFolder = GetFileDialogDir();

    // the menus
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu"));
    ui->layMain->setMenuBar(m_menuBar);
    QMenu *datei = m_menuBar->addMenu(QStringLiteral("Datei"));
    datei->setObjectName(QStringLiteral("mnuDatei"));
    m_mnuImport = datei->addMenu(QStringLiteral("Textbausteine importieren"));
    m_mnuImport->setObjectName(QStringLiteral("mnuImport"));
    m_mnuImport->addAction(ui->acImportDatei);
    m_mnuImport->addAction(ui->acImportTabelle);
    m_mnuImport->addAction(ui->acImportAndere);
    m_mnuImport->addSeparator();
    m_mnuImport->addAction(ui->acImportMuster);
    datei->addAction(ui->acExport);
    datei->addSeparator();
    datei->addAction(ui->acDrucken);
    datei->addSeparator();
    datei->addAction(ui->acBeenden);
    m_mnuBearbeiten = m_menuBar->addMenu(QStringLiteral("Bearbeiten"));
    m_mnuBearbeiten->setObjectName(QStringLiteral("mnuBearbeiten"));
    m_mnuBearbeiten->addAction(ui->acNeu);
    m_mnuBearbeiten->addAction(ui->acBearbeiten);
    m_mnuBearbeiten->addAction(ui->acKopieren);
    m_mnuBearbeiten->addAction(ui->acLoeschen);
    m_mnuBearbeiten->addSeparator();
    m_mnuBearbeiten->addAction(ui->acBereichUmbenennen);
    m_mnuBearbeiten->addAction(ui->acVerschieben);
    m_mnuLoeschen = m_mnuBearbeiten->addMenu(QStringLiteral("Textbausteine löschen"));
    m_mnuLoeschen->setObjectName(QStringLiteral("mnuLoeschen"));
    m_mnuLoeschen->addAction(ui->acBereichLoeschen);
    m_mnuLoeschen->addAction(ui->acSammlungLoeschen);
    m_mnuLoeschen->addAction(ui->acMarkierteLoeschen);
    QMenu *hilfe = m_menuBar->addMenu(QStringLiteral("Hilfe"));
    hilfe->setObjectName(QStringLiteral("mnuHilfe"));
    hilfe->addAction(ui->acHilfe);
    // Adding the action to the dialog as well makes any shortcut it carries work anywhere in the
    // window, not only through the menu.
    addActions({ui->acLoeschen});

    ui->sgTB->setColumnCount(3);
    ui->sgTB->verticalHeader()->hide();
    ui->sgTB->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    // The grid is the delegate's parent and so owns it.
    ui->sgTB->setItemDelegateForColumn(ColText, new StarDelegate(ui->sgTB));
    ui->sgTB->installEventFilter(this);
    // Ten items 0 to 9, so the index equals the rating; here 0 is an ordinary entry and no "all"
    // item is added.
    for (int i = 0; i <= 9; ++i)
        ui->cbTBWertung->addItem(QString::number(i));
    ui->cbTBWertung->setToolTip(TBRatingHint(true));
    ui->StatusBar->showMessage(QStringLiteral("Textbausteintabelle (Kürzel=Text)"));

    connect(ui->btNeu, &QPushButton::clicked, this, &TfrmTBTabelle::cmdNew);
    connect(ui->acNeu, &QAction::triggered, this, &TfrmTBTabelle::cmdNew);
    connect(ui->btBearbeiten, &QPushButton::clicked, this, &TfrmTBTabelle::cmdEdit);
    connect(ui->acBearbeiten, &QAction::triggered, this, &TfrmTBTabelle::cmdEdit);
    connect(ui->sgTB, &QTableWidget::cellDoubleClicked, this, [this](int, int) { cmdEdit(); });
    connect(ui->btKopieren, &QPushButton::clicked, this, &TfrmTBTabelle::cmdCopy);
    connect(ui->acKopieren, &QAction::triggered, this, &TfrmTBTabelle::cmdCopy);
    connect(ui->acLoeschen, &QAction::triggered, this, [this] { cmdDelete(true); });
    // with the Ctrl key held while the mouse is released over the button, the block goes
    // without a question
    ui->btLoeschen->installEventFilter(this);
    // std::exchange reads the Ctrl flag and resets it in one step. The flag therefore applies only
    // to this click: Ctrl held at release deletes without the question.
    connect(ui->btLoeschen, &QPushButton::clicked, this, [this] { cmdDelete(!std::exchange(m_ctrlRelease, false)); });
    connect(ui->btMarkieren, &QPushButton::clicked, this, &TfrmTBTabelle::cmdMark);
    connect(ui->btDrucken, &QPushButton::clicked, this, &TfrmTBTabelle::cmdPrint);
    connect(ui->acDrucken, &QAction::triggered, this, &TfrmTBTabelle::cmdPrint);
    connect(ui->acImportDatei, &QAction::triggered, this, &TfrmTBTabelle::cmdImportFile);
    connect(ui->acImportTabelle, &QAction::triggered, this, &TfrmTBTabelle::cmdImportTable);
    connect(ui->acImportMuster, &QAction::triggered, this, &TfrmTBTabelle::cmdImportSample);
    connect(ui->acImportAndere, &QAction::triggered, this, [this] {
        ShowTaskMessage(this, QStringLiteral("Textbausteine aus anderen QVS Programmen"), TBOtherProgramsText(),
                        QStringLiteral("I"));
    });
    connect(ui->acExport, &QAction::triggered, this, &TfrmTBTabelle::cmdExport);
    connect(ui->acBereichUmbenennen, &QAction::triggered, this, &TfrmTBTabelle::cmdRenameArea);
    connect(ui->acVerschieben, &QAction::triggered, this, &TfrmTBTabelle::cmdMove);
    connect(ui->acSammlungLoeschen, &QAction::triggered, this, &TfrmTBTabelle::cmdDeleteCollection);
    connect(ui->acBereichLoeschen, &QAction::triggered, this, &TfrmTBTabelle::cmdDeleteArea);
    connect(ui->acMarkierteLoeschen, &QAction::triggered, this, &TfrmTBTabelle::cmdDeleteMarked);
    connect(ui->acHilfe, &QAction::triggered, this,
            [] { TQVServices::Documents().ShowRTFInfo(QStringLiteral("RFT_InfoTextbausteine"), QStringLiteral(" Hilfe")); });
    connect(ui->acBeenden, &QAction::triggered, this, &QDialog::accept);
    connect(m_mnuLoeschen, &QMenu::aboutToShow, this,
            [this] { ui->acBereichLoeschen->setEnabled(ui->cbBereich->currentIndex() > 0); });
    connect(ui->sgTB, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        const QTableWidgetItem *item = row >= 0 ? ui->sgTB->item(row, ColKZ) : nullptr;
        // FTBID becomes -1 when there is no current row or cell.
        FTBID = item ? item->data(Qt::UserRole).toInt() : -1;
    });
    connect(ui->sgTB, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(ui->acNeu);
        menu.addAction(ui->acBearbeiten);
        menu.addAction(ui->acKopieren);
        menu.addAction(ui->acLoeschen);
        menu.exec(ui->sgTB->viewport()->mapToGlobal(pos));
    });
    connect(ui->cbSammlung, &QComboBox::activated, this, [this](int) {
        bool ok = false;
        const int n = ui->cbSammlung->currentText().toInt(&ok);
        // Non-numeric text falls back to collection 1. The areas are then reloaded for that
        // collection before the combos and the grid are rebuilt.
        TextBlockStore->ASammlungID = ok ? n : 1;
        runGuarded([this] {
            TextBlockStore->SetFachbereiche();
            fillFilters();
            loadGrid();
        });
    });
    connect(ui->cbBereich, &QComboBox::activated, this, [this](int) { runGuarded([this] { loadGrid(); }); });
    connect(ui->cbTBWertung, &QComboBox::activated, this, [this](int) { runGuarded([this] { loadGrid(); }); });
    ui->cbBereich->installEventFilter(this);
}

TfrmTBTabelle::~TfrmTBTabelle()
{
    delete ui;
}

QTableWidget *TfrmTBTabelle::grid() const
{
    return ui->sgTB;
}

QString TfrmTBTabelle::statusText() const
{
    return ui->StatusBar->currentMessage();
}

void TfrmTBTabelle::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const kx::db::FbError &e) {
        ShowDataError(e);
    }
}

void TfrmTBTabelle::fillFilters()
{
    TQVTextbausteine &store = *TextBlockStore;
    // The blockers keep the programmatic rebuild from signalling.
    const QSignalBlocker b1(ui->cbSammlung), b2(ui->cbBereich), b3(ui->cbTBWertung);
    ui->cbSammlung->clear();
    ui->cbSammlung->addItems(TBCollectionChoices(store.Sammlungen));
    const int s = ui->cbSammlung->findText(QString::number(store.ASammlungID));
    ui->cbSammlung->setCurrentIndex(s >= 0 ? s : 0);
    ui->cbBereich->clear();
    ui->cbBereich->addItem(TBAlle());
    ui->cbBereich->addItems(store.Bereiche);
    if (!store.ABereich.isEmpty()) {
        const int a = ui->cbBereich->findText(store.ABereich);
        // An area missing from store.Bereiche shows as "all" here, but store.ABereich keeps its
        // value until loadGrid reads the combo back.
        ui->cbBereich->setCurrentIndex(a >= 0 ? a : 0);
        ui->lbBereich->setStyleSheet(QStringLiteral("color: red"));
    } else {
        ui->cbBereich->setCurrentIndex(0);
        ui->lbBereich->setStyleSheet(QString());
    }
    ui->cbTBWertung->setCurrentIndex(qBound(0, store.AWertung, 9));
}

void TfrmTBTabelle::loadGrid()
{
    TQVTextbausteine &store = *TextBlockStore;
    ui->sgTB->setRowCount(0);
    // The labels are set on every load because the third heading comes from the store's
    // Gruppenbezeichnung.
    ui->sgTB->setHorizontalHeaderLabels({QStringLiteral("Kürzel"), QStringLiteral("Text"), store.Gruppenbezeichnung});
    bool ok = false;
    const int n = ui->cbSammlung->currentText().toInt(&ok);
    // The combos are the source of the filter: collection (non-numeric text gives 1), rating index
    // and area are copied into the store before the query.
    store.ASammlungID = ok ? n : 1;
    store.AWertung = ui->cbTBWertung->currentIndex();
    store.ABereich = areaOf(ui->cbBereich);
    const TQVTextBlockFilter filter = store.CurrentFilter();
    // A database error here is not caught in this method. Callers wrap it in runGuarded; the grid
    // then stays empty because the row count was already set to 0.
    const QList<TQVTextBlockRow> rows = store.Rows(filter);
    ui->sgTB->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TQVTextBlockRow &b = rows.at(r);
        auto *kz = new QTableWidgetItem(b.code);
        kz->setData(Qt::UserRole, b.id);
        ui->sgTB->setItem(r, ColKZ, kz);
        ui->sgTB->setItem(r, ColText, new QTableWidgetItem(TextBlockListText(b.code, b.text, b.format,
                                                                              QStringLiteral("  "))));
        auto *area = new QTableWidgetItem(b.rating != 0 ? QString(b.area + u'.' + QString::number(b.rating)) : b.area);
        area->setTextAlignment(Qt::AlignCenter);
        if (b.mark)
            area->setData(Qt::UserRole, kMarked);
        ui->sgTB->setItem(r, ColBereich, area);
    }
    const bool any = !rows.isEmpty();
    // With no ProgEnv, writing is allowed; only an explicit ReadOnly blocks it.
    const bool canWrite = !(ProgEnv && ProgEnv->ReadOnly);
    for (QWidget *w : {static_cast<QWidget *>(ui->btBearbeiten), static_cast<QWidget *>(ui->btLoeschen),
                       static_cast<QWidget *>(ui->btKopieren)})
        w->setEnabled(any && canWrite);
    ui->acBearbeiten->setEnabled(any && canWrite);
    ui->acLoeschen->setEnabled(any && canWrite);
    ui->acKopieren->setEnabled(any && canWrite);
    ui->btDrucken->setEnabled(any);
    ui->acDrucken->setEnabled(any);
    ui->btMarkieren->setEnabled(any);
    // Refilling after the store was updated makes the combos show exactly the values the query
    // used.
    fillFilters();
    ui->StatusBar->showMessage(TBTableStatusText(int(rows.size()), store.ASammlungID, ProgEnv ? ProgEnv->PName : QString()));
    {
        TQVWaitCursor busy;
        ui->sgTB->resizeColumnToContents(ColKZ);
        ui->sgTB->resizeColumnToContents(ColBereich);
        ui->sgTB->resizeRowsToContents();
    }
    ui->sgTB->setVisible(any);
    if (any) {
        // Making the first row current fires currentCellChanged, which sets FTBID to that block.
        ui->sgTB->setCurrentCell(0, ColKZ);
        ui->sgTB->setFocus();
    } else {
        // With no rows there is no current block, and the commands that need one return early.
        FTBID = -1;
    }
}

void TfrmTBTabelle::prepare()
{
    TQVTextbausteine &store = *TextBlockStore;
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    setWindowTitle(TBTableCaption(readOnly));
    FMusterbausteindatei = SampleTextBlockFile();
    // the sample collection ships with the program: from the program folder, else the embedded one
    ui->acImportMuster->setVisible(!FMusterbausteindatei.isEmpty() || !SampleTextBlockRows().isEmpty());
    ui->cbBereich->setToolTip(QStringLiteral("Auswahl ") + store.Gruppenbezeichnung);
    ui->acBereichUmbenennen->setText(store.Gruppenbezeichnung + QStringLiteral(" umbenennen..."));
    ui->acBereichLoeschen->setText(store.Gruppenbezeichnung + QStringLiteral(" löschen..."));
    ui->lbBereich->setText(store.Gruppenbezeichnung);
    // Loads the collections and areas, then the grid, once before the window is shown.
    runGuarded([this, &store] {
        store.SetSammlungen();
        store.SetFachbereiche();
        fillFilters();
        loadGrid();
    });
    // Runs after loadGrid, which enables the buttons only from the row count and ReadOnly; this
    // also closes the menus and file import.
    if (readOnly) {
        for (QWidget *w : {static_cast<QWidget *>(ui->btNeu), static_cast<QWidget *>(ui->btBearbeiten),
                           static_cast<QWidget *>(ui->btLoeschen), static_cast<QWidget *>(ui->btKopieren)})
            w->setEnabled(false);
        for (QAction *a : {ui->acNeu, ui->acBearbeiten, ui->acLoeschen, ui->acKopieren, ui->acImportDatei})
            a->setEnabled(false);
        m_mnuLoeschen->setEnabled(false);
        m_mnuImport->setEnabled(false);
        m_mnuBearbeiten->setEnabled(false);
    }
}

void TfrmTBTabelle::execute()
{
    prepare();
    exec();
}

bool TfrmTBTabelle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->btLoeschen && event->type() == QEvent::MouseButtonRelease)
        m_ctrlRelease = (static_cast<QMouseEvent *>(event)->modifiers() & Qt::ControlModifier) != 0;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == ui->sgTB) {
            // Unlike the choice list, digits select the rating only while the grid has focus.
            if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                selectLevel(key->key() - Qt::Key_0);
                return true;
            }
            // any other character key edits the block
            const QString text = key->text();
            // A printable key other than space, with no modifier except Shift, opens the editor
            // for the current block; the key itself is consumed.
            if (!text.isEmpty() && text.at(0).isPrint() && text.at(0) != u' ' &&
                (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
                cmdEdit();
                return true;
            }
        } else if (watched == ui->cbBereich && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            runGuarded([this] { loadGrid(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTBTabelle::selectLevel(int level)
{
    {
        const QSignalBlocker block(ui->cbTBWertung);
        // The blocker stops the index change from signalling; loadGrid then reads the level from
        // the combo.
        ui->cbTBWertung->setCurrentIndex(level);
    }
    runGuarded([this] { loadGrid(); });
}

bool TfrmTBTabelle::takeSelected()
{
    const int row = ui->sgTB->currentRow();
    const QTableWidgetItem *item = row >= 0 ? ui->sgTB->item(row, ColKZ) : nullptr;
    // FTBID is recomputed from the current row instead of relying on the value last set by the
    // signal.
    FTBID = item ? item->data(Qt::UserRole).toInt() : -1;
    return FTBID >= 0;
}

bool TfrmTBTabelle::writable(bool askPassword)
{
    if (ProgEnv && ProgEnv->ReadOnly)
        return false;
    // When askPassword is set and ProgEnv exists, the admin password decides. Without ProgEnv the
    // check passes.
    return !askPassword || !ProgEnv || ProgEnv->CheckPWAdmin();
}

void TfrmTBTabelle::afterEdit(bool saved)
{
    if (!saved)
        return;
    TQVTextbausteine &store = *TextBlockStore;
    runGuarded([this, &store] {
        // A block saved into a collection not yet listed makes the collection list and combos
        // reload before the grid.
        if (!store.Sammlungen.contains(QString::number(store.ABaustein.SammlungID))) {
            store.SetSammlungen();
            fillFilters();
        }
        loadGrid();
    });
}

void TfrmTBTabelle::cmdNew()
{
    if (!writable(true))
        return;
    TQVTextbausteine &store = *TextBlockStore;
    takeSelected();
    bool saved = false;
    runGuarded([&] {
        // The current block, or -1 when none is selected, is loaded as a template. Code and text
        // are cleared so the new block starts empty apart from whatever else the load filled in.
        // -1 tells the editor this is a new block.
        store.ABausteinLoadID(FTBID);
        store.ABaustein.Code.clear();
        store.ABaustein.Text.clear();
        saved = DLGTBEdit(-1, false, this);
    });
    if (!saved)
        return;
    runGuarded([this, &store] {
        // After saving, the window switches to the new block's collection and reloads collections
        // and areas, since both may be new.
        store.ASammlungID = store.ABaustein.SammlungID;
        store.SetSammlungen();
        store.SetFachbereiche();
        fillFilters();
        loadGrid();
    });
}

void TfrmTBTabelle::cmdEdit()
{
    if (!takeSelected() || !writable(true))
        return;
    bool saved = false;
    runGuarded([&] {
        TextBlockStore->ABausteinLoadID(FTBID);
        saved = DLGTBEdit(FTBID, false, this);
    });
    afterEdit(saved);
}

void TfrmTBTabelle::cmdCopy()
{
    if (!takeSelected() || !writable(true))
        return;
    bool saved = false;
    runGuarded([&] {
        TextBlockStore->ABausteinLoadID(FTBID);
        // -99 tells the editor to make a copy of the loaded block.
        saved = DLGTBEdit(-99, false, this);
    });
    afterEdit(saved);
}

void TfrmTBTabelle::cmdDelete(bool ask)
{
    if (!takeSelected() || !writable(true))
        return;
    TQVTextbausteine &store = *TextBlockStore;
    // The current row is valid here because takeSelected succeeded.
    const QString code = ui->sgTB->item(ui->sgTB->currentRow(), ColKZ)->text();
    // AskTaskChoice returns 1 for the first button; any other answer cancels.
    if (ask && AskTaskChoice(this, QStringLiteral("Textbaustein löschen"), TBDeleteBlockText(code, store.ASammlungID),
                             QStringLiteral("Textbaustein löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    runGuarded([this, &store] {
        store.DeleteBaustein(FTBID);
        loadGrid();
    });
}

void TfrmTBTabelle::cmdMark()
{
    const int row = ui->sgTB->currentRow();
    if (row < 0 || !takeSelected())
        return;
    QTableWidgetItem *area = ui->sgTB->item(row, ColBereich);
    const bool marked = area->data(Qt::UserRole).toInt() == kMarked;
    runGuarded([&] {
        // The store is updated first; if it throws, the cell keeps its old mark. The viewport is
        // repainted afterwards so the delegate redraws the star.
        TextBlockStore->BausteinMarkID(FTBID, !marked);
        area->setData(Qt::UserRole, marked ? 0 : kMarked);
    });
    ui->sgTB->viewport()->update();
}

void TfrmTBTabelle::cmdImportFile()
{
    // Needs a ProgEnv and the admin password; without ProgEnv nothing happens.
    if (!ProgEnv || !ProgEnv->CheckPWAdmin())
        return;
    QFileDialog dlg(this, QStringLiteral("Textbausteindatei importieren"), m_openFolder, TBImportFileFilter());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString file = dlg.selectedFiles().constFirst();
    // The folder is remembered even when the file then turns out not to exist.
    m_openFolder = QFileInfo(file).absolutePath();
    if (QFileInfo::exists(file))
        TextBlockImportFile(file, this);
    // The grid is reloaded in every case after a file was chosen.
    runGuarded([this] {
        fillFilters();
        loadGrid();
    });
}

void TfrmTBTabelle::cmdImportTable()
{
    if (!ProgEnv || !ProgEnv->CheckPWAdmin())
        return;
    DLGImportTabelle(this);
    runGuarded([this] {
        // The import may add areas, so they are reloaded before the grid, and loadGrid refills the
        // combos.
        TextBlockStore->SetFachbereiche();
        loadGrid();
    });
}

void TfrmTBTabelle::cmdImportSample()
{
    // A sample file is preferred. Otherwise the embedded rows are passed with a file name and no
    // path.
    if (!FMusterbausteindatei.isEmpty()) {
        TextBlockImportFile(FMusterbausteindatei, this);
    } else {
        const QList<TQVImportRow> rows = SampleTextBlockRows();
        TextBlockImportFile(QString(), this, QStringLiteral("Mustertextbausteine.qvtbs"), &rows);
    }
    runGuarded([this] {
        fillFilters();
        loadGrid();
    });
}

void TfrmTBTabelle::cmdExport()
{
    TextBlockExportFile(this);
    // Only the combos are refreshed; the grid stays as it is.
    runGuarded([this] { fillFilters(); });
}

void TfrmTBTabelle::cmdRenameArea()
{
    if (!writable(true))
        return;
    runGuarded([this] {
        // The combo's current text is passed even when it is the "all" entry.
        DLGBereichRename(ui->cbBereich->currentText(), QString(), this);
        loadGrid();
    });
}

void TfrmTBTabelle::cmdMove()
{
    if (!writable(true))
        return;
    if (AskTaskChoice(this, QStringLiteral("Textbausteine in anderen Fachbereich verschieben"), TBMoveMarkedText(),
                      QStringLiteral("Markierte Textbausteine verschieben"), QStringLiteral("Abbrechen")) != 1)
        return;
    bool ok = false;
    // The new area is trimmed; cancelling or an empty entry stops the move.
    const QString area = QInputDialog::getText(this, QStringLiteral("Textbausteine in anderen Fachbereich verschieben"),
                                               QStringLiteral("Neuer Fachbereich (Kürzel)"), QLineEdit::Normal,
                                               QString(), &ok)
                             .trimmed();
    if (!ok || area.isEmpty())
        return;
    runGuarded([this, &area] {
        TextBlockStore->BausteinMoveFachbereichMark(area);
        loadGrid();
    });
}

void TfrmTBTabelle::cmdDeleteCollection()
{
    if (!writable(true))
        return;
    TQVTextbausteine &store = *TextBlockStore;
    if (AskTaskChoice(this, QStringLiteral("Alle Textbausteine löschen"), TBDeleteCollectionText(store.ASammlungID),
                      QStringLiteral("Alle Textbausteine löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    runGuarded([this, &store] {
        // After the delete, the areas and combos are rebuilt and the collection id is read back
        // from the rebuilt combo, falling back to 1.
        store.DeleteAll(store.ASammlungID);
        store.SetFachbereiche();
        fillFilters();
        bool ok = false;
        const int n = ui->cbSammlung->currentText().toInt(&ok);
        store.ASammlungID = ok ? n : 1;
        loadGrid();
    });
}

void TfrmTBTabelle::cmdDeleteArea()
{
    if (!writable(true))
        return;
    TQVTextbausteine &store = *TextBlockStore;
    const QString area = ui->cbBereich->currentText();
    // A specific area deletes only that area's blocks. The "all" entry, checked both by index and
    // case-insensitively by text, leads to deleting the whole collection after its own question.
    if (ui->cbBereich->currentIndex() > 0 && area.compare(TBAlle(), Qt::CaseInsensitive) != 0) {
        if (AskTaskChoice(this, QStringLiteral("Textbausteingruppe löschen"), TBDeleteAreaText(area),
                          QStringLiteral("Textbausteine löschen"), QStringLiteral("Abbrechen")) != 1)
            return;
        runGuarded([this, &store, &area] {
            store.DeleteBausteinFachbereich(store.ASammlungID, area);
            // The area filter is reset to "all" because the deleted area no longer exists.
            store.ABereich.clear();
            fillFilters();
            loadGrid();
        });
        return;
    }
    if (AskTaskChoice(this, QStringLiteral("Alle Textbausteine löschen"), TBDeleteAllText(),
                      QStringLiteral("Alle Textbausteine löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    runGuarded([this, &store] {
        store.DeleteAll(store.ASammlungID);
        loadGrid();
    });
}

void TfrmTBTabelle::cmdDeleteMarked()
{
    if (!writable(true))
        return;
    if (AskTaskChoice(this, QStringLiteral("Markierte Textbausteine löschen"), TBDeleteMarkedText(),
                      QStringLiteral("Textbausteine löschen"), QStringLiteral("Abbrechen")) != 1)
        return;
    runGuarded([this] {
        // The grid is reloaded only when at least one block was deleted.
        if (TextBlockStore->DeleteBausteinAllMark() > 0)
            loadGrid();
    });
}

void TfrmTBTabelle::cmdPrint()
{
    // An empty grid prints nothing.
    if (ui->sgTB->rowCount() == 0)
        return;
    // The store's area is set from the combo, so the printed list follows the area filter shown.
    TextBlockStore->ABereich = areaOf(ui->cbBereich);
    TextBlockStore->PrintTBListe();
    runGuarded([this] {
        fillFilters();
        loadGrid();
    });
}
