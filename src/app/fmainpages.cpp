// The main window's four data pages: their grids, filters, counts and searches. The rules live
// in app/pages (filters, column tables, queries, search resolution); this file wires them to the
// widgets of the pages.

#include "app/fmain.h"
#include "domain/dataerror.h"

#include "ui_fmain.h"

#include "app/pages/pagedata.h"
#include "app/pages/pagefilters.h"
#include "app/pages/pagegrid.h"
#include "app/qvnavbar.h"
#include "base/qvdate.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "ui/widgethelpers.h"
#include "ui/services/catalogservices.h"
#include "domain/dataservices.h"
#include "ui/services/pupilservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "firebird/fberror.h"
#include "firebird/fbmodel.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "firebird/fbtransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

using kx::db::FbError;
using kx::db::FbTable;

namespace {

IDataModule &Data()
{
    return TQVServices::Data();
}

// The shared tables while a school database is open (null otherwise, e.g. before the data
// module exists).
FbTable *titelTable()
{
    return dmData && dmData->tbTitel && dmData->tbTitel->isActive() ? dmData->tbTitel : nullptr;
}

FbTable *benutzerTable()
{
    return dmData && dmData->tbBenutzer && dmData->tbBenutzer->isActive() ? dmData->tbBenutzer : nullptr;
}

// One read-only transaction around everything a page reads (its lists, the table or query and
// the counts): each transaction start writes the database header, so a page that ran each of
// its statements on its own would pay that several times. Nested scopes join the outer one.
class PageRead
{
public:
    PageRead()
    {
        if (s_depth++ > 0 || !dmData || !dmData->DataBase().isConnected())
            return;
        try {
            m_tx.emplace(dmData->DataBase(), kx::db::FbIsolation::ReadCommittedReadOnly);
        } catch (const FbError &) {
            // Without the transaction every statement runs in its own.
        }
    }
    ~PageRead()
    {
        --s_depth;
        if (m_tx) {
            try {
                m_tx->commit();
            } catch (const FbError &) {
            }
        }
    }
    PageRead(const PageRead &) = delete;
    PageRead &operator=(const PageRead &) = delete;

private:
    static inline int s_depth = 0;
    std::optional<kx::db::FbTransaction> m_tx;
};

// The hourglass while a page reads its rows.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The wait window while a page reads, with the step's text; hidden when the step ends, also
// after a failure. A step inside another one changes the text and hides the window at its end.
// Meanwhile the pages do not paint: the wait window paints at once (it lets the window system
// events through), and the page would otherwise paint as it was before the read and then
// again once the read is done.
class PageWait
{
public:
    PageWait(const QString &text, QWidget *pages)
    {
        if (!s_frozen && pages && pages->updatesEnabled()) {
            s_frozen = pages;
            pages->setUpdatesEnabled(false);
            m_froze = true;
        }
        ShowWaitInfo(text);
    }
    ~PageWait()
    {
        HideWaitInfo();
        if (m_froze)
            thaw();
    }
    PageWait(const PageWait &) = delete;
    PageWait &operator=(const PageWait &) = delete;

    // The pages paint again (before a message is shown over them).
    static void thaw()
    {
        if (s_frozen)
            s_frozen->setUpdatesEnabled(true);
        s_frozen = nullptr;
    }

private:
    static inline QPointer<QWidget> s_frozen;
    bool m_froze = false;
};

// A page's read that failed: a broken server connection closes the school (its own message);
// any other error is shown under the step's heading, and the page stays as far as it got.
void ShowPageError(QWidget *owner, const QString &heading, const FbError &e)
{
    HideWaitInfo();
    PageWait::thaw();
    if (dmData && dmData->HandleConnectionLoss(e))
        return;
    ShowTaskMessage(owner, heading, DataReadErrorContent(e), QStringLiteral("W"));
}

// A page's filter set on its table, which is read again unless the opening read it with this
// filter just now (keysRead); a failure is shown under the step's heading.
void ReadPageTable(QWidget *owner, QWidget *pages, FbTable &table, const TQVPageFilter &filter, bool keysRead,
                   const QString &waitText, const QString &heading)
{
    if (keysRead && HasPageFilter(table, filter))
        return;
    const PageRead read;
    const BusyCursor busy;
    try {
        const PageWait wait(waitText, pages);
        ApplyPageFilter(table, filter);
    } catch (const FbError &e) {
        ShowPageError(owner, heading, e);
    }
}

// Runs the work once the window has painted what waits to be painted. The window's paint is
// posted at a low priority: a zero timer would run before it, and a page would show its rows
// only after the work meant to follow them. Dropped with the context.
class AfterPaint : public QObject
{
public:
    AfterPaint(QObject *context, std::function<void()> work) : QObject(context), m_work(std::move(work))
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority - 1);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        deleteLater();
        if (const auto work = std::exchange(m_work, nullptr))
            work();
        return true;
    }

private:
    std::function<void()> m_work;
};

void RunAfterPaint(QObject *context, std::function<void()> work)
{
    new AfterPaint(context, std::move(work));
}

QStringList withFirst(QStringList items, const QString &first)
{
    items.prepend(first);
    return items;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

void TfrmMain::CreatePages()
{
    const QIcon tick(QStringLiteral(":/images/grid_haken.svg"));
    m_titelGrid = new TQVGridModel(this);
    m_titelGrid->setColumns(TitelColumns(false));
    m_schuelerGrid = new TQVGridModel(this);
    m_schuelerGrid->setColumns(SchuelerColumns(false));
    m_schuelerGrid->setTickIcon(tick);
    m_kontoGrid = new TQVGridModel(this);
    m_kontoGrid->setColumns(KontoColumns());
    m_ausleiheGrid = new TQVGridModel(this);
    m_ausleiheGrid->setColumns(AusleiheColumns());
    m_ausleiheGrid->setTextRows(AusleiheGridRows({}));

    SetupGrid(ui->dgLernmittel, m_titelGrid);
    SetupGrid(ui->dgSchueler, m_schuelerGrid);
    SetupGrid(ui->dgKonto, m_kontoGrid);
    SetupGrid(ui->sgAusleihen, m_ausleiheGrid);
    ui->dgSchueler->setIconSize(QSize(16, 16));

    // The grids follow the shared tables' current rows, and the other way round.
    if (dmData) {
        m_titelGrid->setTable(dmData->tbTitel);
        m_schuelerGrid->setTable(dmData->tbBenutzer);
        for (auto [table, view] :
             {std::pair{dmData->tbTitel, ui->dgLernmittel}, std::pair{dmData->tbBenutzer, ui->dgSchueler}}) {
            connect(table, &FbTable::currentRowChanged, this,
                    [this, view = view](int row) { FollowTable(view, row); });
            connect(view->model(), &QAbstractItemModel::modelReset, this,
                    [this, table = table, view = view] { FollowTable(view, table->recNo()); });
            connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this, table = table](const QModelIndex &current) {
                        if (m_followingTable || !current.isValid() || !table->isActive())
                            return;
                        if (table->recNo() != current.row() && !table->isEditing())
                            table->moveTo(current.row());
                    });
        }
        connect(ui->dgKonto->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [](const QModelIndex &current) {
                    if (current.isValid() && dmData->tbKonto->isActive())
                        dmData->tbKonto->moveTo(current.row());
                });
        // The opening reads the title and pupil tables with the filters their pages show first,
        // so that the first show of each page reads nothing again.
        dmData->Hooks.PageFilters = [this](FbTable &titel, FbTable &benutzer) { SetOpeningFilters(titel, benutzer); };
        connect(dmData, &TdmData::DBStateChanged, this,
                [this] { m_titelKeysRead = m_schuelerKeysRead = Data().State().open; });
    }

    // Choosers and check boxes (user actions only: the program fills them without signals).
    for (QComboBox *box : {ui->cbTitelSchulform, ui->cbTitelStufe})
        connect(box, &QComboBox::activated, this, &TfrmMain::cbTitelStufeClick);
    for (QCheckBox *box :
         {ui->cbTitelAusleihe, ui->cbTitelKauf, ui->cbTitelZusatz, ui->cbTitelMehrjahrestitel})
        connect(box, &QCheckBox::clicked, this, &TfrmMain::cbTitelStufeClick);
    for (QComboBox *box : {ui->cbBenutzerSchulform, ui->cbBenutzerStufe, ui->cbBenutzerKlasse}) {
        connect(box, &QComboBox::activated, this, &TfrmMain::cbBenutzerKlasseClick);
        box->installEventFilter(this);
    }
    connect(ui->cbTeilnehmer, &QCheckBox::clicked, this, &TfrmMain::cbBenutzerKlasseClick);
    connect(ui->cbKontoAuswahlJahr, &QComboBox::activated, this, &TfrmMain::cbKontoAuswahlJahrClick);
    connect(ui->cbAusleihJahre, &QComboBox::activated, this, &TfrmMain::cbAusleihJahreClick);
    connect(ui->cbAusleihtage, &QComboBox::activated, this, &TfrmMain::cbAusleihtageClick);
    for (QRadioButton *rb : {ui->rbAusleiheProtokollA, ui->rbAusleiheProtokollR}) {
        connect(rb, &QRadioButton::clicked, this, [this] {
            m_ausleihe.ausleihen = ui->rbAusleiheProtokollA->isChecked();
            ShowAusleihen();
        });
    }

    // Grid events.
    ui->dgLernmittel->installEventFilter(this);
    connect(ui->dgLernmittel, &QTableView::doubleClicked, this, [this] {
        if (CommandAvailable(ui->acDatenblatt))
            ui->acDatenblatt->trigger();
    });
    connect(ui->dgSchueler, &QTableView::doubleClicked, this, [this] {
        if (QAction *a = Command(QStringLiteral("acBenutzer")); CommandAvailable(a))
            a->trigger();
    });
    connect(ui->dgKonto, &QTableView::doubleClicked, this, [this] {
        if (QAction *a = Command(QStringLiteral("mnuKontoBuchungsdaten")); CommandAvailable(a))
            a->trigger();
    });
    connect(ui->sgAusleihen, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { sgAusleihenDblClickCell(index.row()); });

    // Buttons of the pages.
    connect(ui->btAusleiheOptions, &QPushButton::clicked, this, [this] {
        if (QAction *a = Command(QStringLiteral("mnuOptionsAusleihe")); CommandAvailable(a))
            a->trigger();
    });
    connect(ui->btPrint, &QPushButton::clicked, this,
            [this] { TQVServices::Reports().PrintAusleihprotokoll(AusleiheDatum()); });
}

void TfrmMain::SetupGrid(QTableView *view, TQVGridModel *model)
{
    view->setModel(model);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setEnabled(false);
    view->viewport()->installEventFilter(this);
    ApplyColumnWidths(view);
}

void TfrmMain::ApplyColumnWidths(QTableView *view)
{
    auto *model = static_cast<TQVGridModel *>(view->model());
    QHeaderView *header = view->horizontalHeader();
    const QList<TQVGridColumn> &columns = model->gridColumns();
    // The stretched column takes the free width, but keeps a readable minimum: a narrow window
    // scrolls instead of squeezing it.
    // A fixed column is never narrower than its heading needs with the window's font.
    constexpr int minStretched = 160;
    QList<int> widths;
    int fixed = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const int width = columns.at(i).width;
        widths << (width > 0 ? qMax(width, HeadingWidth(header, i)) : width);
        fixed += qMax(0, widths.last());
    }
    const int stretched = qMax(minStretched, view->viewport()->width() - fixed);
    for (int i = 0; i < columns.size(); ++i) {
        const int width = widths.at(i);
        header->setSectionHidden(i, width == 0);
        header->setSectionResizeMode(i, QHeaderView::Fixed);
        if (width == TQVGridColumn::Stretched)
            header->resizeSection(i, stretched);
        else if (width > 0)
            header->resizeSection(i, width);
    }
}

void TfrmMain::FillChooser(QComboBox *box, const QStringList &items, const QString &selected)
{
    ++m_fillingChoosers;
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(int(items.indexOf(selected)));
    --m_fillingChoosers;
}

void TfrmMain::FollowTable(QTableView *view, int row)
{
    if (m_followingTable)
        return;
    m_followingTable = true;
    if (row >= 0 && row < view->model()->rowCount()) {
        const QModelIndex index = view->model()->index(row, 0);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        view->scrollTo(index);
    } else {
        view->selectionModel()->clearSelection();
    }
    m_followingTable = false;
}

TQVTitelAuswahl TfrmMain::TitelAuswahl() const
{
    TQVTitelAuswahl a;
    a.ausleihe = ui->cbTitelAusleihe->isChecked();
    a.kauf = ui->cbTitelKauf->isChecked();
    a.zusatz = ui->cbTitelZusatz->isChecked();
    a.mehrjahrestitel = ui->cbTitelMehrjahrestitel->isChecked();
    return a;
}

void TfrmMain::ShowCount()
{
    if (!Data().State().open)
        return;
    if (ui->pgc->currentWidget() == ui->tbsLernmittel) {
        if (FbTable *t = titelTable())
            ui->lbTitelAnzahl->setText(TitelAnzahlText(t->recordCount()));
    } else if (ui->pgc->currentWidget() == ui->tbsSchueler) {
        if (FbTable *t = benutzerTable())
            ui->lbSchuelerAnzahl->setText(SchuelerAnzahlText(t->recordCount()));
    }
}

void TfrmMain::ResetPageChoices()
{
    FLernmittelSchulform.clear();
    FLernmittelStufe = -1;
    FSchuelerSchulform.clear();
    FSchuelerStufe = -1;
    FSchuelerKlasse.clear();
}

void TfrmMain::SetOpeningFilters(FbTable &titel, FbTable &benutzer)
{
    if (m_choosingSchool)
        ResetPageChoices();
    // as ShowLernmittel and ShowSchueler will set them from the remembered choices (a choice the
    // new school's lists lack shows "<alle>": the page then reads its table again)
    const TQVPageFilter t = TitelFilter(FLernmittelSchulform.isEmpty() ? AlleText() : FLernmittelSchulform,
                                        FLernmittelStufe, TitelAuswahl());
    const TQVPageFilter b =
        SchuelerFilter(FSchuelerSchulform, std::max(0, FSchuelerStufe), ui->cbTeilnehmer->isChecked(),
                       FSchuelerKlasse.isEmpty() ? AlleText() : FSchuelerKlasse);
    titel.setFilter(t.where, t.params);
    benutzer.setFilter(b.where, b.params);
}

void TfrmMain::ReloadPage()
{
    // after a command: the tables are read again
    m_titelKeysRead = m_schuelerKeysRead = false;
    QWidget *page = ui->pgc->currentWidget();
    if (page == ui->tbsLernmittel)
        ShowLernmittel();
    else if (page == ui->tbsSchueler)
        ShowSchueler();
    else if (page == ui->tbsKonto)
        ShowKonto();
    else if (page == ui->tbsAusleihe)
        ShowAusleihen();
    ShowDBStatus();
}

// ---------------------------------------------------------------------------------------------
// Titles

void TfrmMain::ShowLernmittel()
{
    ui->pgc->setCurrentWidget(ui->tbsLernmittel);
    SetPageMenuVisible(ui->mnuMainLernmittel, true);
    ui->mnuViewLernmittel->setChecked(true);
    m_titelGrid->setColumns(TitelColumns(Data().State().entgeltverwaltungAus));
    ApplyColumnWidths(ui->dgLernmittel);
    const bool keysRead = std::exchange(m_titelKeysRead, false);
    ++m_titelListsShown; // a list still to come is not needed any more
    if (!Data().State().open)
        return;
    ui->dgLernmittel->setEnabled(true);
    if (keysRead) {
        // Right after the opening read the table with this page's filter: the rows first, the
        // choosers' lists once the window has painted them (meanwhile they show the remembered
        // choices).
        FillTitelChoosers({}, {});
        SetTitelFilter(ui->cbTitelSchulform->currentText(), StufeFromText(ui->cbTitelStufe->currentText(), -1),
                       true);
        RunAfterPaint(this, [this, shown = m_titelListsShown] {
            if (shown != m_titelListsShown || !Data().State().open)
                return;
            const QString schulform = ui->cbTitelSchulform->currentText();
            const QString stufe = ui->cbTitelStufe->currentText();
            {
                const PageRead read;
                FillTitelChoosers(Data().SetTitelSchulformen(), Data().SetTitelStufen());
            }
            // a remembered choice the lists lack: the page shows all, as the choosers say
            if (ui->cbTitelSchulform->currentText() != schulform || ui->cbTitelStufe->currentText() != stufe)
                cbTitelStufeClick();
        });
        return;
    }
    const PageRead read;
    FillTitelChoosers(Data().SetTitelSchulformen(), Data().SetTitelStufen());
    // The filter rereads the table.
    SetTitelFilter(ui->cbTitelSchulform->currentText(), StufeFromText(ui->cbTitelStufe->currentText(), -1));
}

void TfrmMain::FillTitelChoosers(const QStringList &schulformen, const QStringList &stufen)
{
    // without lists: "<alle>" and the remembered choice
    const QString stufe = FLernmittelStufe > 0 ? QString::number(FLernmittelStufe) : QString();
    FillChooser(ui->cbTitelSchulform,
                withFirst(schulformen.isEmpty() && !FLernmittelSchulform.isEmpty() ? QStringList{FLernmittelSchulform}
                                                                                  : schulformen,
                          AlleText()),
                FLernmittelSchulform);
    if (ui->cbTitelSchulform->currentIndex() < 0)
        ui->cbTitelSchulform->setCurrentIndex(0);
    FillChooser(ui->cbTitelStufe,
                withFirst(stufen.isEmpty() && !stufe.isEmpty() ? QStringList{stufe} : stufen, AlleText()),
                QString::number(FLernmittelStufe));
    if (ui->cbTitelStufe->currentIndex() < 0)
        ui->cbTitelStufe->setCurrentIndex(0);
}

void TfrmMain::SetTitelFilter(const QString &schulform, int stufe, bool keysRead)
{
    if (!Data().State().open)
        return;
    if (FbTable *t = titelTable()) {
        ReadPageTable(this, ui->pgc, *t, TitelFilter(schulform, stufe, TitelAuswahl()), keysRead,
                      QStringLiteral("Lernmitteldaten lesen"), QStringLiteral("Fehler STSF 1"));
        if (dmData)
            dmData->SetDBFilter(t->filter());
    }
    FLernmittelSchulform = IsAlle(schulform) ? QString() : schulform;
    FLernmittelStufe = stufe;
    if (ui->dgLernmittel->isVisible())
        ui->dgLernmittel->setFocus();
    ShowDBStatus();
}

void TfrmMain::cbTitelStufeClick()
{
    if (m_fillingChoosers)
        return;
    SetTitelFilter(ui->cbTitelSchulform->currentText(), StufeFromText(ui->cbTitelStufe->currentText(), -1));
}

// ---------------------------------------------------------------------------------------------
// Pupils

void TfrmMain::ShowSchueler()
{
    ui->pgc->setCurrentWidget(ui->tbsSchueler);
    SetPageMenuVisible(ui->mnuMainSchueler, true);
    m_schuelerGrid->setColumns(SchuelerColumns(Data().State().entgeltverwaltungAus));
    ApplyColumnWidths(ui->dgSchueler);
    ui->mnuViewSchueler->setChecked(true);
    bool keysRead = std::exchange(m_schuelerKeysRead, false);
    ++m_schuelerListsShown; // a list still to come is not needed any more
    // A pupil table that was closed while the school stayed open is opened again.
    if (dmData && dmData->DataBase().isConnected() && dmData->tbBenutzer && !dmData->tbBenutzer->isActive()) {
        keysRead = false;
        try {
            const PageWait wait(QStringLiteral("Schülerdaten öffnen"), ui->pgc);
            dmData->tbBenutzer->open();
        } catch (const FbError &e) {
            ShowPageError(this, QStringLiteral("Fehler beim Lesen der Schülerdaten"), e);
            return;
        }
    }
    if (!Data().State().open)
        return;
    ui->dgSchueler->setEnabled(true);
    const auto filter = [this](bool keysRead) {
        SetSchuelerFilter(ui->cbBenutzerSchulform->currentText(),
                          StufeFromText(ui->cbBenutzerStufe->currentText(), 0), ui->cbTeilnehmer->isChecked(),
                          ui->cbBenutzerKlasse->currentText(), keysRead);
    };
    if (keysRead) {
        // Right after the opening read the table with this page's filter: the rows first, the
        // choosers' lists once the window has painted them (meanwhile they show the remembered
        // choices).
        FillSchuelerChoosers({}, {}, {});
        filter(true);
        RunAfterPaint(this, [this, filter, shown = m_schuelerListsShown] {
            if (shown != m_schuelerListsShown || !Data().State().open)
                return;
            const QStringList before{ui->cbBenutzerSchulform->currentText(), ui->cbBenutzerStufe->currentText(),
                                     ui->cbBenutzerKlasse->currentText()};
            {
                const PageRead read;
                const QStringList schulformen = Data().SetBenutzerSchulformen();
                const QStringList stufen = Data().SetBenutzerStufen();
                m_klassen = Data().SetKlassen();
                FillSchuelerChoosers(schulformen, stufen, m_klassen);
            }
            // a remembered choice the lists lack: the page shows all, as the choosers say
            if (before != QStringList{ui->cbBenutzerSchulform->currentText(), ui->cbBenutzerStufe->currentText(),
                                      ui->cbBenutzerKlasse->currentText()})
                filter(false);
        });
        return;
    }
    const PageRead read;
    const BusyCursor busy;
    const PageWait wait(QStringLiteral("Schülerdaten laden"), ui->pgc);
    const QStringList schulformen = Data().SetBenutzerSchulformen();
    const QStringList stufen = Data().SetBenutzerStufen();
    m_klassen = Data().SetKlassen();
    FillSchuelerChoosers(schulformen, stufen, m_klassen);
    filter(false);
}

void TfrmMain::FillSchuelerChoosers(const QStringList &schulformen, const QStringList &stufen,
                                    const QStringList &klassen)
{
    // without lists: "<alle>" and the remembered choice
    const auto items = [](const QStringList &list, const QString &chosen) {
        return list.isEmpty() && !chosen.isEmpty() && !IsAlle(chosen) ? QStringList{chosen} : list;
    };
    FillChooser(ui->cbBenutzerSchulform, withFirst(items(schulformen, FSchuelerSchulform), AlleText()),
                FSchuelerSchulform);
    if (ui->cbBenutzerSchulform->currentIndex() < 0)
        ui->cbBenutzerSchulform->setCurrentIndex(0);
    const QString stufe = FSchuelerStufe > 0 ? QString::number(FSchuelerStufe) : QString();
    FillChooser(ui->cbBenutzerStufe, withFirst(items(stufen, stufe), AlleText()), QString::number(FSchuelerStufe));
    if (ui->cbBenutzerStufe->currentIndex() < 0)
        ui->cbBenutzerStufe->setCurrentIndex(0);
    QStringList choices = FSchuelerKlasse == QStringLiteral("<AB>") ? klassen : items(klassen, FSchuelerKlasse);
    choices.prepend(QStringLiteral("<AB>"));
    choices.prepend(AlleText());
    FillChooser(ui->cbBenutzerKlasse, choices, FSchuelerKlasse);
    if (ui->cbBenutzerKlasse->currentIndex() < 0)
        ui->cbBenutzerKlasse->setCurrentIndex(0);
}

void TfrmMain::SetSchuelerFilter(const QString &schulform, int stufe, bool nurTeilnehmer,
                                 const QString &klasse, bool keysRead)
{
    if (!Data().State().open)
        return;
    const QString sf = IsAlle(schulform) ? QString() : schulform;
    if (FbTable *t = benutzerTable()) {
        ReadPageTable(this, ui->pgc, *t, SchuelerFilter(sf, stufe, nurTeilnehmer, klasse), keysRead,
                      QStringLiteral("Schülerdaten lesen"), QStringLiteral("Fehler SBKF 1"));
        if (dmData)
            dmData->SetDBFilter(t->filter());
    }
    FSchuelerSchulform = sf;
    FSchuelerStufe = stufe;
    FSchuelerKlasse = klasse;
    if (ui->dgSchueler->isVisible())
        ui->dgSchueler->setFocus();
    ShowDBStatus();
}

void TfrmMain::cbBenutzerKlasseClick()
{
    if (m_fillingChoosers)
        return;
    SetSchuelerFilter(ui->cbBenutzerSchulform->currentText(),
                      StufeFromText(ui->cbBenutzerStufe->currentText(), 0), ui->cbTeilnehmer->isChecked(),
                      ui->cbBenutzerKlasse->currentText());
}

// ---------------------------------------------------------------------------------------------
// Bookings

void TfrmMain::ShowKonto(bool balance)
{
    ui->pgc->setCurrentWidget(ui->tbsKonto);
    SetPageMenuVisible(ui->mnuMainKonto, true);
    ui->mnuViewKonto->setChecked(true);
    if (LendingParams) {
        ui->lbAusleihperiode->setText(DateToText(LendingParams->LMABeginn) + QStringLiteral("  -  ") +
                                      DateToText(LendingParams->LMAEnde));
        ui->lbAusleiheAnmeldetermin->setText(DateToText(LendingParams->LMAAnmeldetermin));
        ui->lbAusleiheZahlungstermin->setText(DateToText(LendingParams->LMAZahlungstermin));
    }
    // the years, the balance and the bookings in one transaction
    const PageRead read;
    if (m_kontoJahre.isEmpty()) {
        m_kontoJahre = Data().SetKontoJahre();
        m_kontoJahre.prepend(QStringLiteral("<Auswählen>"));
        m_kontoJahr = m_kontoJahre.first();
    }
    FillChooser(ui->cbKontoAuswahlJahr, m_kontoJahre, m_kontoJahr);
    if (!Data().State().open)
        return;
    const BusyCursor busy;
    const PageWait wait(QStringLiteral("Kontodaten lesen"), ui->pgc);
    ui->dgKonto->setEnabled(true);
    // The balance sums every booking up to today: once when the page is shown, not again for
    // each year chosen on it.
    if (balance || ui->lbKontostand->text().isEmpty()) {
        const QDate today = QDate::currentDate();
        ui->lbKontostand->setText(KontostandText(today, Data().GetKontostand(-1, today)));
    }
    if (!dmData || !dmData->tbKonto || !titelTable())
        return;
    try {
        const int count = OpenBuchungen(*dmData->tbKonto, ::KontoJahr(m_kontoJahr));
        m_kontoGrid->setTable(dmData->tbKonto);
        ui->lbKontoAnzahl->setText(BuchungenAnzahlText(count));
        if (count > 0) {
            const QModelIndex last = m_kontoGrid->index(count - 1, 0);
            ui->dgKonto->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
            ui->dgKonto->scrollTo(last);
        }
    } catch (const FbError &e) {
        m_kontoGrid->clear();
        ShowPageError(this, QStringLiteral("Fehler beim Lesen der Kontodaten"), e);
    }
    HideWaitInfo();
    if (ui->dgKonto->isVisible())
        ui->dgKonto->setFocus();
}

void TfrmMain::SelectKontoBuchung(int id)
{
    if (dmData && dmData->tbKonto && dmData->tbKonto->isActive() && dmData->tbKonto->locateKey(id))
        ui->dgKonto->selectRow(dmData->tbKonto->recNo());
}

void TfrmMain::cbKontoAuswahlJahrClick()
{
    if (m_fillingChoosers)
        return;
    m_kontoJahr = ui->cbKontoAuswahlJahr->currentText();
    ShowKonto(false);
}

// ---------------------------------------------------------------------------------------------
// Lending log

QDate TfrmMain::AusleiheDatum() const
{
    return ::AusleihDatum(m_ausleihe.tag, m_ausleihe.jahr, QDate::currentDate());
}

void TfrmMain::ShowAusleihen()
{
    ui->pgc->setCurrentWidget(ui->tbsAusleihe);
    SetPageMenuVisible(ui->mnuMainAusleihe, true);
    ui->mnuViewAusleihe->setChecked(true);
    const PageRead read;
    if (m_ausleihe.jahre.isEmpty()) {
        m_ausleihe.jahre = Data().SetAusleihJahre();
        m_ausleihe.jahr.clear();
        m_ausleihe.tag.clear();
    }
    FillChooser(ui->cbAusleihJahre, m_ausleihe.jahre, m_ausleihe.jahr);
    FillChooser(ui->cbAusleihtage, m_ausleihe.tage, m_ausleihe.tag);
    (m_ausleihe.ausleihen ? ui->rbAusleiheProtokollA : ui->rbAusleiheProtokollR)->setChecked(true);

    const QDate datum = AusleiheDatum();
    ui->lbAusleiheDatum->setText(datum.toString(QStringLiteral("dd.MM.yyyy")));
    QList<QStringList> rows;
    if (dmData && dmData->Qy && titelTable()) {
        const BusyCursor busy;
        try {
            const PageWait wait(QStringLiteral("Ausleihvorgänge laden"), ui->pgc);
            rows = LoadAusleihprotokoll(*dmData->Qy, datum,
                                        m_ausleihe.ausleihen ? QStringLiteral("A") : QStringLiteral("R"));
        } catch (const FbError &e) {
            ShowPageError(this, QStringLiteral("Fehler Ausleihtabelle anzeigen"), e);
        }
    }
    m_ausleiheGrid->setTextRows(AusleiheGridRows(rows));
    ApplyColumnWidths(ui->sgAusleihen);
    ui->sgAusleihen->setEnabled(true);
    if (ui->sgAusleihen->isVisible())
        ui->sgAusleihen->setFocus();
}

void TfrmMain::cbAusleihJahreClick()
{
    if (m_fillingChoosers)
        return;
    const PageRead read;
    m_ausleihe.jahr = ui->cbAusleihJahre->currentText();
    if (!m_ausleihe.jahr.isEmpty()) {
        m_ausleihe.tage = Data().SetAusleihtage(m_ausleihe.jahr);
        m_ausleihe.tag = m_ausleihe.tage.isEmpty() ? QString() : m_ausleihe.tage.first();
    }
    ShowAusleihen();
}

void TfrmMain::cbAusleihtageClick()
{
    if (m_fillingChoosers)
        return;
    m_ausleihe.tag = ui->cbAusleihtage->currentText();
    ShowAusleihen();
}

void TfrmMain::sgAusleihenDblClickCell(int row)
{
    if (row < 0)
        return;
    const int nr = AusleiheExemplarNr(m_ausleiheGrid->text(row, 1));
    Data().ShowExemplardaten(nr, false);
}

// ---------------------------------------------------------------------------------------------
// Searching

void TfrmMain::SuchenAktuell()
{
    if (ui->pgc->currentWidget() == ui->tbsSchueler)
        SuchenSchueler(this);
    else if (ui->pgc->currentWidget() == ui->tbsLernmittel)
        SuchenLernmittel(this);
}

void TfrmMain::SuchenSchueler(QWidget *owner)
{
    const int id = TQVServices::Pupils().SuchenBenutzer(owner);
    if (id < 0)
        return;
    // The search lists every pupil: the filter and its choosers are cleared.
    ++m_fillingChoosers;
    ui->cbBenutzerSchulform->setCurrentIndex(ui->cbBenutzerSchulform->count() > 0 ? 0 : -1);
    ui->cbBenutzerStufe->setCurrentIndex(ui->cbBenutzerStufe->count() > 0 ? 0 : -1);
    ui->cbBenutzerKlasse->setCurrentIndex(-1);
    --m_fillingChoosers;
    ui->lbSchuelerAnzahl->clear();
    FSchuelerSchulform.clear();
    FSchuelerStufe = -1;
    FSchuelerKlasse.clear();

    FbTable *t = benutzerTable();
    bool found = false;
    try {
        found = t && SucheSchueler(*t, id);
    } catch (const FbError &e) {
        ShowPageError(owner, QStringLiteral("Fehler beim Lesen der Schülerdaten"), e);
        ShowDBStatus();
        return;
    }
    if (t)
        dmData->SetDBFilter(QString());
    if (found) {
        // Started from the pupil form, that form shows the found row itself.
        if (owner == this)
            TQVServices::Pupils().Benutzer(this, false);
    } else {
        ShowTaskMessage(owner, QStringLiteral("Schüler suchen"), SchuelerNichtGefundenText(id),
                        QStringLiteral("I"));
    }
    ShowDBStatus();
}

void TfrmMain::SuchenLernmittel(QWidget *owner)
{
    QString lmNr, serienNr, titel;
    if (!TQVServices::Catalog().SuchenLMExemplar(owner, &lmNr, &serienNr, &titel))
        return;
    const TQVLernmittelSuche suche =
        LernmittelSuche(lmNr, serienNr, titel, LendingParams ? LendingParams->Kennung() : BarcodeKennung());
    if (suche.art == TQVLernmittelSuche::Art::Keine)
        return;
    // Only the check boxes still filter the titles.
    ++m_fillingChoosers;
    ui->cbTitelSchulform->setCurrentIndex(ui->cbTitelSchulform->count() > 0 ? 0 : -1);
    ui->cbTitelStufe->setCurrentIndex(ui->cbTitelStufe->count() > 0 ? 0 : -1);
    --m_fillingChoosers;
    SetTitelFilter(AlleText(), -1);

    switch (suche.art) {
    case TQVLernmittelSuche::Art::Exemplar:
        TQVServices::Catalog().BestandDaten(this, suche.exemplarID, QString(), true);
        break;
    case TQVLernmittelSuche::Art::Seriennummer:
        TQVServices::Catalog().BestandDaten(this, -1, suche.text, true);
        break;
    case TQVLernmittelSuche::Art::Titel: {
        FbTable *t = titelTable();
        try {
            if (!t || !SucheTitel(*t, suche.text, TitelAuswahl()))
                ShowTaskMessage(owner, QStringLiteral("Lernmittel suchen"), TitelNichtGefundenText(suche.text),
                                QStringLiteral("I"));
        } catch (const FbError &e) {
            ShowPageError(owner, QStringLiteral("Fehler STSF 1"), e);
        }
        break;
    }
    case TQVLernmittelSuche::Art::Keine:
        break;
    }
}
