/*
 * A record dialog for one row of dmData->tbTitel: the constructor binds the widgets to title
 * fields through binder(), fills fixed lists and wires buttons and menus to the catalog, lending,
 * report and data services. ShowDatenblatt is the central redraw. It runs when a record is shown,
 * when the tab changes and when Titel or Beschaffungsart change; it sets the header, caption and
 * read-only state, then fills only the current tab. Every child window or bulk action ends in
 * afterChildWindow, which reloads the record and returns to the copy that was selected. Picture
 * changes post at once and cancel the edit on any failure.
 */
#include "catalog/fDatenblatt.h"
#include "base/filewriter.h"
#include "domain/dataerror.h"
#include "ui/fDLGAuswahldatenDBSelect.h"

#include "catalog/fBestandZugang.h"
#include "catalog/titletools.h"
#include "domain/prompts.h"
#include "catalog/fVerlage.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "firebird/fberror.h"
#include "firebird/fbmodel.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "ui/fQVVideoCapture.h"
#include "ui/qvmessages.h"
#include "ui/widgethelpers.h"
#include "domain/qvprog.h"
#include "ui/services/catalogservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/notavailable.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fDatenblatt.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>

using kx::db::FbError;
using kx::db::FbValue;

namespace {
// One field name used for binding, for the change check and for the search by title prefix.
const QString kTitel = QStringLiteral("Titel");
} // namespace

TfrmDatenblatt::TfrmDatenblatt(QWidget *parent) : TQVRecordDialog(parent), m_ui(std::make_unique<Ui::TfrmDatenblatt>())
{
    // Widgets and fixed lists are set up once here; school forms, media types and grades come from
    // the options store and are reloaded on each execute.
    m_ui->setupUi(this);
    Ui::TfrmDatenblatt &u = *m_ui;
    setAcceptDrops(true);
    setCloseQuestion(CloseQuestion::Task);

    // Fixed procurement codes. "A" is the code that showHauptdaten treats as lending, which shows
    // the fee fields.
    u.dbBeschaffung->addItems({QStringLiteral("-"), QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("Z")});
    // "<alle>" sits at index 0, so the reset in execute means no status filter.
    u.cbFilterStatus->addItems({QStringLiteral("<alle>"), QStringLiteral("V"), QStringLiteral("L"), QStringLiteral("A")});
    u.cbFilterAusleihen->addItems(TQVTitleSheet::LendingsFilters());
    // Three columns, filled by showBestand in this order: edition, status, count.
    u.sgBestand->setColumnCount(3);
    u.sgBestand->setHorizontalHeaderLabels({QStringLiteral("Auflage"), QStringLiteral("Status"), QStringLiteral("Anzahl")});
    u.sgBestand->verticalHeader()->hide();
    // The model is owned by the dialog as its Qt parent; showExemplare reloads it from SQL each
    // time.
    m_copies = new kx::db::FbTableModel(this);
    u.dbgExemplare->setModel(m_copies);
    u.dbgExemplare->verticalHeader()->hide();

    // Without a data module the binder gets no table.
    binder().setTable(dmData ? dmData->tbTitel : nullptr);
    bindText(u.dbTitel, kTitel);
    bindText(u.dbUntertitel, QStringLiteral("Untertitel"));
    bindText(u.dbVerfasser, QStringLiteral("Verfasser"));
    bindText(u.dbVerlag, QStringLiteral("VerlagID"));
    bindMoney(u.dbPreis, QStringLiteral("Kaufpreis"));
    bindInteger(u.dbAuflage, QStringLiteral("Auflage"));
    bindText(u.dbBestellNr, QStringLiteral("Bestellnummer"));
    bindText(u.dbSystematik, QStringLiteral("Systematikgruppe"));
    bindCheck(u.dbWahltitel, QStringLiteral("Wahltitel"));
    bindMoney(u.dbAusleihpreis, QStringLiteral("Verleihpreis"));
    bindInteger(u.dbLeihdauer, QStringLiteral("Leihdauer"));
    bindText(u.dbFachbereich, QStringLiteral("Fachbereich"));
    bindText(u.dbSprache, QStringLiteral("Sprache"));
    bindInteger(u.dbAltersgruppeVON, QStringLiteral("Alter_Von"));
    bindInteger(u.dbAltersgruppeBIS, QStringLiteral("Alter_Bis"));
    bindText(u.dbStandort, QStringLiteral("HauptstandortID"));
    bindInteger(u.dbErscheinungsjahr, QStringLiteral("Erscheinungsjahr"));
    bindText(u.dbReihe, QStringLiteral("Reihe"));
    bindMemo(u.dbBemerkung, QStringLiteral("Bemerkung"));
    bindCombo(u.dbBeschaffung, QStringLiteral("Beschaffungsart"));
    bindCombo(u.dbSchulform, QStringLiteral("Schulform"));
    bindCombo(u.dbMedienart, QStringLiteral("Medienart"));
    // the grade list holds numbers
    bindCombo(u.dbJahrgangsstufeVon, QStringLiteral("Jahrgang_Von"));

    connect(&binder(), &TQVRecordBinder::fieldChanged, this, [this](const QString &field) {
        // Only these two fields change what ShowDatenblatt draws: the title sets header and
        // caption, and the procurement code sets the fee fields and the procurement text. Other
        // edits cause no redraw.
        if (field == QLatin1String("Beschaffungsart") || field == kTitel)
            ShowDatenblatt();
    });
    // A tab change needs a redraw, because only the current page is filled.
    connect(u.pcSeiten, &QTabWidget::currentChanged, this, [this] { ShowDatenblatt(); });
    // a media type typed in is offered in the box from then on
    connect(&binder(), &TQVRecordBinder::saved, this, [this] {
        const QString medienart = FbValue(binder().value(QStringLiteral("Medienart"))).asString();
        // The exact match keeps the box from collecting the same media type twice.
        if (!medienart.isEmpty() && m_ui->dbMedienart->findText(medienart, Qt::MatchExactly) < 0)
            m_ui->dbMedienart->addItem(medienart);
    });

    connect(u.btPrior, &QPushButton::clicked, this, [this] { binder().prior(); });
    connect(u.btNext, &QPushButton::clicked, this, [this] { binder().next(); });
    connect(u.btInsert, &QPushButton::clicked, this, [this] {
        // A new record opens on the main page with focus in the first input.
        if (binder().insert())
            showNewRecordInput();
    });
    connect(u.btDelete, &QPushButton::clicked, this, [this] { binder().remove(); });
    connect(u.btPost, &QPushButton::clicked, this, [this] { binder().post(); });
    connect(u.btCancel, &QPushButton::clicked, this, [this] { binder().cancel(); });
    connect(u.btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(u.btSuchen, &QPushButton::clicked, this, &TfrmDatenblatt::searchRequested);
    connect(u.btProzentE, &QPushButton::clicked, this, [this] { SetFeeFromPrice(false); });
    connect(u.btProzentM, &QPushButton::clicked, this, [this] { SetFeeFromPrice(true); });

    connect(u.btVerlag, &QToolButton::clicked, this, [this] {
        TfrmVerlage f(this);
        // VerlagID is read only when the register closed with a choice.
        if (f.execute(true))
            binder().setFieldValue(QStringLiteral("VerlagID"), f.VerlagID);
        // the register closed the publisher table; the title row is still ours
        ShowDatenblatt();
    });
    connect(u.btFachbereich, &QToolButton::clicked, this, [this] { pickList(QStringLiteral("FACHBEREICH"), QStringLiteral("Fachbereich")); });
    connect(u.btStandort, &QToolButton::clicked, this, [this] { pickList(QStringLiteral("STANDORT"), QStringLiteral("HauptstandortID")); });

    connect(u.btZugang, &QPushButton::clicked, this, [this] {
        // Pending edits must be finished first, and a title without an ID (a new, unsaved row
        // gives -1) cannot receive copies.
        if (!binder().finishEditing(true) || titelID() < 0)
            return;
        TfrmBestandZugang f(this);
        // 0 as order number: an addition without an order.
        f.execute(titelID(), 0);
        afterChildWindow();
    });
    connect(u.btAbgang, &QPushButton::clicked, this, [this] {
        // SelectedCopy gives -1 when no copy row is current, and that value is passed as is.
        TQVServices::Catalog().LMAusmusterung(this, SelectedCopy());
        afterChildWindow();
    });
    // Shared by the button and a double-click in the grid; nothing happens without a selected
    // copy.
    auto copySheet = [this] {
        if (SelectedCopy() < 0)
            return;
        dmData->ShowExemplardaten(SelectedCopy(), true);
        afterChildWindow();
    };
    connect(u.btLMDaten, &QPushButton::clicked, this, copySheet);
    connect(u.dbgExemplare, &QTableView::doubleClicked, this, copySheet);
    connect(u.btRueckgabe, &QPushButton::clicked, this, [this] {
        if (SelectedCopy() < 0)
            return;
        // The lending service may return no dialog; afterChildWindow runs in either case.
        if (std::unique_ptr<IRueckgabeDialog> d = TQVServices::Lending().CreateRueckgabe(this))
            d->execute(SelectedCopy());
        afterChildWindow();
    });
    connect(u.btBestellung, &QPushButton::clicked, this, [this] {
        if (!binder().finishEditing(true))
            return;
        TQVServices::Catalog().LMBestellung(this, geometry());
        afterChildWindow();
    });
    connect(u.btAlle, &QPushButton::clicked, this, [this] { AlleZuruecknehmen(); });
    // Each filter change re-runs the copies query; the edition filter does so on every edit.
    connect(u.cbFilterStatus, &QComboBox::activated, this, [this] { showExemplare(); });
    connect(u.cbFilterAusleihen, &QComboBox::activated, this, [this] { showExemplare(); });
    connect(u.eFilterAuflage, &QLineEdit::textEdited, this, [this] { showExemplare(); });

    // Both menus have the dialog as parent and live as long as it does.
    auto *print = new QMenu(this);
    print->addAction(QStringLiteral("Datenblatt Titel"), this, [this] {
        // Printing only goes on when askSaveIfEditing allows it and the title has an ID.
        if (askSaveIfEditing() && titelID() >= 0)
            TQVServices::Reports().PrintDatenblattTitel(titelID());
    });
    print->addAction(QStringLiteral("Ausgeliehene Exemplare"), this, [this] {
        if (askSaveIfEditing() && titelID() >= 0)
            TQVServices::Reports().PrintAusleihenTitel(titelID());
    });
    print->addAction(QStringLiteral("Etiketten"), this, [this] {
        // Labels take the selected copy (-1 if none) and ask no save question.
        TQVServices::Reports().PrintEtikettenTitel(titelID(), SelectedCopy());
        afterChildWindow();
    })->setObjectName(QStringLiteral("mnuEtiketten"));
    u.btDrucken->setMenu(print);
    auto *extra = new QMenu(this);
    extra->addAction(QStringLiteral("Titel kopieren"), this, [this] { TitelKopieren(); })
        ->setObjectName(QStringLiteral("mnuTitelKopieren"));
    extra->addAction(QStringLiteral("Doppelt vorhandene Titel zusammenfügen..."), this, [this] { TitelZusammenfuegen(); })
        ->setObjectName(QStringLiteral("mnuTitelZusammenfuegen"));
    extra->addAction(QStringLiteral("Lernmittel löschen / ausmustern..."), this, [this] {
        // The admin password is checked only when a program environment exists.
        if (ProgEnv && !ProgEnv->CheckPWAdmin())
            return;
        // an edited title is saved first; a failed save ends it
        if (binder().isEditing() && !binder().post())
            return;
        // afterChildWindow refreshes whatever the service did, deleted or not.
        const bool deleted = TQVServices::Catalog().LernmittelLoeschen(this, titelID(), SelectedCopy());
        Q_UNUSED(deleted);
        afterChildWindow();
    })->setObjectName(QStringLiteral("mnuLernmittelLoeschen"));
    extra->addAction(QStringLiteral("Lernmittelbestand neu berechnen"), this, [this] {
        // Without a saved title this only redraws.
        if (titelID() >= 0)
            dmData->LermittelBestandTitelNeuBerechnen(titelID());
        ShowDatenblatt();
    });
    u.btZusatz->setMenu(extra);

    connect(u.dbBild, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { CreatePictureMenu()->exec(m_ui->dbBild->mapToGlobal(pos)); });
    // The filter catches double-clicks on the picture; see eventFilter.
    u.dbBild->installEventFilter(this);
}

TfrmDatenblatt::~TfrmDatenblatt() = default;

int TfrmDatenblatt::titelID() const
{
    // binder() is not const, hence the cast. A missing or NULL ID, as on an inserted but unsaved
    // row, gives -1, which every caller checks before using the ID.
    const QVariant v = const_cast<TfrmDatenblatt *>(this)->binder().value(QStringLiteral("ID"));
    return v.isValid() && !v.isNull() ? v.toInt() : -1;
}

bool TfrmDatenblatt::readOnly() const
{
    // Without a program environment the dialog is writable.
    return ProgEnv && ProgEnv->ReadOnly;
}

bool TfrmDatenblatt::execute()
{
    Ui::TfrmDatenblatt &u = *m_ui;
    // Each run starts with all copy filters reset.
    u.cbFilterStatus->setCurrentIndex(0);
    u.cbFilterAusleihen->setCurrentIndex(0);
    u.eFilterAuflage->clear();
    QStringList forms;
    QStringList media;
    if (OptionsStore) {
        // A database error while reading the lists is swallowed, and the boxes stay empty instead
        // of the dialog failing.
        try {
            OptionsStore->AuswahldatenSetStringsKZ(forms, QStringLiteral("SCHULFORM"), TQVOptions::KeinLeerstring());
            OptionsStore->AuswahldatenSetStringsKZ(media, QStringLiteral("MEDIENART"), TQVOptions::KeinLeerstring());
        } catch (const FbError &) {
        }
    }
    u.dbSchulform->clear();
    u.dbSchulform->addItems(forms);
    u.dbMedienart->clear();
    u.dbMedienart->addItems(media);
    // SchoolGradeRange is a callable that may be unset; then grades 1 to 13 are offered.
    const std::pair<int, int> grades = TQVTitleSheet::SchoolGradeRange ? TQVTitleSheet::SchoolGradeRange()
                                                                        : std::pair<int, int>{1, 13};
    u.dbJahrgangsstufeVon->clear();
    u.dbJahrgangsstufeVon->addItems(TQVTitleSheet::GradeList(grades.first, grades.second));
    // Order matters: read-only state first, then reloading the record, then the inputs, and only
    // then the first redraw, so everything drawn reflects the current row.
    binder().setReadOnly(readOnly());
    binder().refresh();
    loadInputs();
    ShowDatenblatt();
    return exec() == QDialog::Accepted;
}

void TfrmDatenblatt::recordShown()
{
    ShowDatenblatt();
}

void TfrmDatenblatt::ShowDatenblatt()
{
    // Setting widgets here can emit signals that lead back to ShowDatenblatt, for example a tab
    // becoming hidden changes the current tab. m_showing stops that recursion, and the null check
    // covers calls once m_ui is gone.
    if (m_showing || !m_ui)
        return;
    m_showing = true;
    Ui::TfrmDatenblatt &u = *m_ui;
    const QString titel = FbValue(binder().value(kTitel)).asString();
    const bool hasTitle = !titel.isEmpty();
    const int tid = titelID();
    QString caption = hasTitle ? QStringLiteral(" Datenblatt Lernmitteltitel") : QStringLiteral("Kein Titel vorhanden");
    u.lbHeader->setText(hasTitle ? titel : QStringLiteral("Neuer Titel"));
    // The TID is shown only when the row has both a title and an ID.
    u.lbTID->setText(hasTitle && tid >= 0 ? QStringLiteral("TID %1").arg(tid) : QString());
    u.btZugang->setEnabled(hasTitle);
    u.btAbgang->setEnabled(hasTitle);
    u.btLMDaten->setEnabled(hasTitle);
    // In read-only mode the main page is disabled and the addition and retirement buttons are
    // hidden; nothing in the shown code shows them again.
    if (readOnly()) {
        caption += QStringLiteral(" (schreibgeschützt)");
        u.tsHauptdaten->setEnabled(false);
        u.btZugang->hide();
        u.btAbgang->hide();
    }
    setWindowTitle(caption);
    for (QWidget *page : {u.tsBestand, u.tsExemplare, u.tsZusatzdaten})
        u.pcSeiten->setTabVisible(u.pcSeiten->indexOf(page), hasTitle);
    const bool editing = binder().isEditing();
    // Post and Cancel are enabled only while editing, and in read-only mode all four record
    // buttons are hidden.
    u.btPost->setEnabled(editing);
    u.btCancel->setEnabled(editing);
    for (QPushButton *b : {u.btInsert, u.btDelete, u.btPost, u.btCancel})
        b->setVisible(!readOnly());
    // Only the current page is filled; the others are filled when they become current through
    // currentChanged.
    QWidget *page = u.pcSeiten->currentWidget();
    if (page == u.tsHauptdaten)
        showHauptdaten();
    else if (page == u.tsBestand)
        showBestand();
    else if (page == u.tsExemplare)
        showExemplare();
    // The procurement text is updated on every pass, whichever page is current.
    u.lbBeschaffungText->setText(TQVTitleSheet::ProcurementText(FbValue(binder().value(QStringLiteral("Beschaffungsart"))).asString()));
    m_showing = false;
}

void TfrmDatenblatt::showHauptdaten()
{
    Ui::TfrmDatenblatt &u = *m_ui;
    // Without lending parameters the factors are 33 and 40, the same defaults SetFeeFromPrice
    // uses.
    const int e = LendingParams ? LendingParams->EntgeltfaktorE : 33;
    const int m = LendingParams ? LendingParams->EntgeltfaktorM : 40;
    u.btProzentE->setText(QStringLiteral("%1%").arg(e));
    u.btProzentM->setText(QStringLiteral("%1%").arg(m));
    const bool lending = FbValue(binder().value(QStringLiteral("Beschaffungsart"))).asString() == QLatin1String("A");
    const bool feeOff = LendingParams && LendingParams->LMAEntgeltverwaltungAUS;
    // The fee shows only for code "A" while fee management is on; for example "K" hides the fee
    // field, its label and both percent buttons.
    const bool showFee = lending && !feeOff;
    u.dbAusleihpreis->setVisible(showFee);
    u.lbAusleihpreis->setVisible(showFee);
    u.btProzentE->setVisible(showFee && !readOnly());
    u.btProzentM->setVisible(showFee && !readOnly());
    u.btVerlag->setVisible(!readOnly());
    u.DBText4->setText(titelID() >= 0 ? QString::number(titelID()) : QString());
    const QDate d = FbValue(binder().value(QStringLiteral("Einfuehrungsdatum"))).asDate();
    // The format string is passed to DateToText as it stands.
    u.dbEinfuehrungsdatum->setText(d.isValid() ? DateToText(d, QStringLiteral("dd.mm.yyyy")) : QString());
    showPicture();
}

void TfrmDatenblatt::showPicture()
{
    QImage img;
    // An empty or non-image value fails to load and shows the text instead. A loaded image is
    // scaled to the label's size, keeping its aspect ratio.
    if (img.loadFromData(FbValue(binder().value(QStringLiteral("Bild"))).asBytes()))
        m_ui->dbBild->setPixmap(QPixmap::fromImage(img).scaled(m_ui->dbBild->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_ui->dbBild->setText(QStringLiteral("Kein Bild"));
}

void TfrmDatenblatt::showBestand()
{
    Ui::TfrmDatenblatt &u = *m_ui;
    TQVStockOverview o;
    try {
        // On a database error the message is shown and o keeps its default value, which is what
        // the table and labels then display.
        o = TQVTitleSheet::StockOverview(dmData->DataBase(), titelID());
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler beim Lesen der Daten"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    u.sgBestand->clearContents();
    u.sgBestand->setRowCount(int(o.rows.size()));
    for (int r = 0; r < o.rows.size(); ++r) {
        const TQVStockRow &row = o.rows.at(r);
        // An edition of 0 or less shows as an empty cell.
        const QStringList cells{row.auflage > 0 ? QString::number(row.auflage) : QString(), row.status, QString::number(row.anzahl)};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            u.sgBestand->setItem(r, c, item);
        }
    }
    u.lbGesamtbestand->setText(QString::number(o.total()));
    u.lbAusgeliehen->setText(QString::number(o.lent));
    u.lbVerfuegbar->setText(QString::number(o.available));
    u.lbAusgemustert->setText(QString::number(o.retired));
    const int need = dmData->GetTitelBedarf(-1);
    // The order quantity comes from the overview together with the demand value.
    u.lbBestellmenge->setText(QString::number(o.orderQuantity(need)));
    // Pre-orders are shown unless switched off. Without lending parameters they are shown with an
    // empty school year.
    const bool preOrders = !(LendingParams && LendingParams->LMVorbestellungenAUS);
    u.lbVorbestellungenL->setVisible(preOrders);
    u.lbVorbestellungen->setVisible(preOrders);
    if (preOrders) {
        u.lbVorbestellungenL->setText(QStringLiteral("Vorbestellungen für ") + (LendingParams ? LendingParams->LMASchuljahr : QString()));
        u.lbVorbestellungen->setText(QString::number(dmData->AnzLMTitelVorbestellungen(titelID(), 0)));
    }
}

void TfrmDatenblatt::showExemplare()
{
    Ui::TfrmDatenblatt &u = *m_ui;
    // The map is passed by pointer so CopiesSql can add parameters for the filters it builds in.
    QVariantMap params{{QStringLiteral("TID"), titelID()}};
    const QString sql = TQVTitleSheet::CopiesSql(u.eFilterAuflage->text(), u.cbFilterStatus->currentText(),
                                                 u.cbFilterAusleihen->currentText(), &params);
    try {
        m_copies->load(dmData->DataBase(), sql, params);
        m_copiesShown = m_copies->rowCount();
    } catch (const FbError &) {
        m_copies->clear();
        m_copiesShown = 0;
    }
    const QList<QPair<QString, QString>> headers{{QStringLiteral("ID"), QStringLiteral("Lernmittel-Nr")},
                                                 {QStringLiteral("Auflage"), QStringLiteral("Aufl.")},
                                                 {QStringLiteral("Zugangsdatum"), QStringLiteral("Zugang")},
                                                 {QStringLiteral("Abgangsdatum"), QStringLiteral("Abgang")},
                                                 {QStringLiteral("Zustand"), QStringLiteral("Zustand")},
                                                 {QStringLiteral("ANZ_Ausleihen"), QStringLiteral("Ausleihen")},
                                                 {QStringLiteral("Ausleihdatum"), QStringLiteral("Ausgeliehen am")},
                                                 {QStringLiteral("BenutzerID"), QStringLiteral("Schüler")},
                                                 {QStringLiteral("StandortID"), QStringLiteral("Standort")},
                                                 {QStringLiteral("Status"), QStringLiteral("Status")}};
    // Headings are set by column name after every load.
    for (const auto &[col, text] : headers)
        m_copies->setHeader(col, text);
    WidenColumnsToHeadings(u.dbgExemplare->horizontalHeader());
    u.lbAnzahlExemplare->setText(QStringLiteral("%1 Exemplare").arg(m_copiesShown));
    const bool rows = m_copiesShown > 0;
    // Copy sheet and return need a row to act on.
    u.btLMDaten->setVisible(rows);
    u.btRueckgabe->setVisible(rows);
    // ShowDatenblatt enables these buttons for any title before calling this, so read-only mode
    // disables them again here.
    if (readOnly()) {
        u.btZugang->setEnabled(false);
        u.btAbgang->setEnabled(false);
    }
    // The first row is made current when none is, so SelectedCopy has a copy to return.
    if (rows && !u.dbgExemplare->currentIndex().isValid())
        u.dbgExemplare->setCurrentIndex(m_copies->index(0, 0));
}

int TfrmDatenblatt::SelectedCopy() const
{
    const QModelIndex i = m_ui->dbgExemplare->currentIndex();
    // -1 when no row is current or the last load gave no rows; otherwise the ID column of the
    // current row.
    if (!i.isValid() || m_copiesShown == 0)
        return -1;
    return m_copies->value(i.row(), QStringLiteral("ID")).toInt();
}

void TfrmDatenblatt::afterChildWindow()
{
    // The ID is taken before the refresh, because reloading the copies resets the current row.
    const int copy = SelectedCopy();
    binder().refresh();
    ShowDatenblatt();
    // back on the copy that was selected
    for (int r = 0; r < m_copies->rowCount(); ++r) {
        if (m_copies->value(r, QStringLiteral("ID")).toInt() == copy) {
            m_ui->dbgExemplare->setCurrentIndex(m_copies->index(r, 0));
            break;
        }
    }
}

void TfrmDatenblatt::showNewRecordInput()
{
    m_ui->pcSeiten->setCurrentWidget(m_ui->tsHauptdaten);
    // Focus goes to the classification field on a new title.
    m_ui->dbSystematik->setFocus();
}

void TfrmDatenblatt::searchRequested()
{
    QString nr, serial, title;
    // Unsaved edits must be resolved and the search must return a choice before anything moves.
    if (!askSaveIfEditing() || !TQVServices::Catalog().SuchenLMExemplar(this, &nr, &serial, &title))
        return;
    if (!title.isEmpty()) {
        // A title search moves the title table to the first prefix match.
        dmData->tbTitel->locatePrefix(kTitel, title);
    } else if (!nr.isEmpty() || !serial.isEmpty()) {
        // Without lending parameters the number becomes -1. The serial number is passed only when
        // no copy number resulted, so a number found wins over the serial.
        const int n = LendingParams ? LendingParams->LMBarcodeStrToNr(nr) : -1;
        TQVServices::Catalog().BestandDaten(this, n, n < 0 ? serial : QString(), true);
    }
    afterChildWindow();
}

bool TfrmDatenblatt::SetFeeFromPrice(bool multiYear)
{
    // The fee is written and posted at once. Read-only mode or a failed edit stops before any
    // change.
    if (readOnly() || !binder().edit())
        return false;
    // E (one year, default 33) and M (multi-year, default 40) choose the factor applied to the
    // purchase price.
    const int factor = LendingParams ? (multiYear ? LendingParams->EntgeltfaktorM : LendingParams->EntgeltfaktorE)
                                     : (multiYear ? 40 : 33);
    const Money price = FbValue(binder().value(QStringLiteral("Kaufpreis"))).asMoney();
    binder().setFieldValue(QStringLiteral("Verleihpreis"), QVariant::fromValue(TQVTitleSheet::FeeFromPrice(price, factor)));
    if (!binder().post()) {
        // A failed save is cancelled, so the record is not left in edit mode.
        binder().cancel();
        return false;
    }
    return true;
}

bool TfrmDatenblatt::TitelKopieren()
{
    const int tid = titelID();
    // Copying needs a writable dialog, a saved title and no pending edits.
    if (readOnly() || tid < 0 || !askSaveIfEditing())
        return false;
    if (AskTaskChoice(this, QStringLiteral("Titel kopieren"), TQVTitleTools::CopyQuestionText(tid),
                      QStringLiteral("Titel kopieren"), QStringLiteral("Abbrechen")) != 1)
        return false;
    // Values must be read before insert, because afterwards the binder shows the new, empty row.
    QVariantMap current;
    for (const QString &f : TQVTitleTools::CopiedFields())
        current.insert(f, binder().value(f));
    if (!binder().insert())
        return false;
    // CopiedValues turns the old row's values into those of the new row; they are set on the
    // insert and not posted, so the user can still cancel.
    const QVariantMap values = TQVTitleTools::CopiedValues(current);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        binder().setFieldValue(it.key(), it.value());
    loadInputs();
    m_ui->pcSeiten->setCurrentWidget(m_ui->tsHauptdaten);
    ShowDatenblatt();
    // Focus goes to the edition field of the copy.
    m_ui->dbAuflage->setFocus();
    return true;
}

bool TfrmDatenblatt::TitelZusammenfuegen()
{
    // Steps in order: writable dialog with a saved title and no pending edits, admin password, a
    // parsed target, not the title itself, target exists, confirmation, then the merge.
    const int oldTid = titelID();
    if (readOnly() || oldTid < 0 || !askSaveIfEditing())
        return false;
    if (ProgEnv && !ProgEnv->CheckPWAdmin())
        return false;
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral("Doppelte vorhandene Titel zusammenfügen"),
                                                TQVTitleTools::MergePrompt(oldTid), QLineEdit::Normal, QString(), &ok);
    // Cancelling the input or text that MergeTarget rejects gives -1 and ends quietly.
    const int target = ok ? TQVTitleTools::MergeTarget(typed) : -1;
    if (target < 0)
        return false;
    if (target == oldTid) {
        ShowTaskMessage(this, QStringLiteral("Titel zusammenfügen"),
                        QStringLiteral("Ein Titel kann nicht mit sich selbst zusammengefügt werden."), QStringLiteral("W"));
        return false;
    }
    if (!TitleIDExists(target)) {
        ShowTaskMessage(this, QStringLiteral("Titel nicht vorhanden"),
                        QStringLiteral("Einen Titel mit der TID %1 existiert nicht.").arg(target), QStringLiteral("I"));
        return false;
    }
    if (AskTaskChoice(this, QStringLiteral("Doppelte Titel zusammenfügen"), TQVTitleTools::MergeQuestionText(oldTid, target),
                      QStringLiteral("Titel zusammenfügen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    TQVMergeResult r;
    {
        // The wait window lives only for the merge call and is closed before any message box
        // appears.
        TQVWaitWindow wait(QStringLiteral("Titel zusammenfügen"));
        r = TQVTitleTools::Merge(dmData->DataBase(), oldTid, target);
    }
    // The merge can still find the target missing, even after the earlier existence check.
    if (r.outcome == TQVMergeResult::NoSuchTitle) {
        ShowTaskMessage(this, QStringLiteral("Titel nicht vorhanden"),
                        QStringLiteral("Einen Titel mit der TID %1 existiert nicht.").arg(target), QStringLiteral("I"));
        return false;
    }
    if (r.outcome != TQVMergeResult::Merged) {
        ShowTaskMessage(this, QStringLiteral("Fehler"),
                        QStringLiteral("Die Titel wurden nicht zusammengefügt; es wurde nichts verändert.<br><br>") +
                            (r.error ? r.error->message().toHtmlEscaped() : QString()),
                        QStringLiteral("W"));
        return false;
    }
    // Title and stock data are refreshed before moving to the target, so the target row is found
    // in current data.
    TQVServices::Data().RefreshTitel();
    TQVServices::Data().RefreshBestand();
    dmData->tbTitel->locateKey(target);
    afterChildWindow();
    ShowTaskMessage(this, QStringLiteral("Titel zusammengefügt"), TQVTitleTools::MergeDoneText(oldTid, target),
                    QStringLiteral("I"));
    return true;
}

bool TfrmDatenblatt::AlleZuruecknehmen()
{
    const int tid = titelID();
    // Returning all copies needs a writable dialog, a saved title and no pending edits.
    if (readOnly() || tid < 0 || !askSaveIfEditing())
        return false;
    const int choice = AskTaskMultiChoice(this, QStringLiteral("Lernmittelrückgabe"),
                                          TQVTitleTools::ReturnAllQuestionText(tid), TQVTitleTools::ReturnAllButtons());
    // Only the first two answers proceed; the second is passed as the flag to ReturnAllLent.
    if (choice != 1 && choice != 2)
        return false;
    const TQVReturnAllResult r = TQVTitleTools::ReturnAllLent(dmData->DataBase(), tid, choice == 2);
    if (!r.ok) {
        ShowTaskMessage(this, QStringLiteral("Fehler"),
                        QStringLiteral("Die Exemplare wurden nicht zurückgenommen; es wurde nichts verändert.<br><br>") +
                            (r.error ? r.error->message().toHtmlEscaped() : QString()),
                        QStringLiteral("W"));
        return false;
    }
    TQVServices::Data().RefreshBestand();
    // The sound marks a successful return of all copies.
    PlayWaveResource(QStringLiteral("signal"));
    afterChildWindow();
    return true;
}

bool TfrmDatenblatt::LoadPicture(const QString &path, bool deleteAfterwards)
{
    QByteArray jpeg;
    // The file is removed when asked, even if reading failed. A failed read passes an empty array,
    // which storePicture reports as an invalid file.
    const bool loaded = TQVTitleSheet::LoadPictureFile(path, &jpeg);
    if (deleteAfterwards)
        QFile::remove(path);
    return storePicture(loaded ? jpeg : QByteArray());
}

bool TfrmDatenblatt::LoadPictureImage(const QImage &image)
{
    // An empty normalised result counts as a failure in storePicture.
    return storePicture(TQVTitleSheet::NormalisePicture(image));
}

bool TfrmDatenblatt::CapturePicture()
{
    // Capturing is refused in read-only mode; a cancelled capture changes nothing.
    if (readOnly())
        return false;
    TfrmQVVideoCapture capture(this);
    if (!capture.execute())
        return false;
    return LoadPictureImage(capture.image());
}

// Stores the normalised picture (empty: it could not be read) in the title and saves it; a
// failure changes nothing and says so.
bool TfrmDatenblatt::storePicture(const QByteArray &jpeg)
{
    // Any failure (no data, read-only, field not set, save failed) ends with cancel, so the title
    // is never left in edit mode.
    if (jpeg.isEmpty() || readOnly() || !binder().setFieldValue(QStringLiteral("Bild"), jpeg) || !binder().post()) {
        // nothing half-done: the title keeps its picture
        binder().cancel();
        ShowTaskMessage(this, QStringLiteral("Bild einfügen"), QStringLiteral("Keine gültige Grafikdatei"), QStringLiteral("W"));
        // Redrawing from the binder after cancel brings back the picture the title still holds.
        showPicture();
        return false;
    }
    showPicture();
    return true;
}

bool TfrmDatenblatt::ClearPicture()
{
    // The picture is set to NULL and saved at once; any failure cancels without a message.
    if (readOnly() || !binder().setFieldValue(QStringLiteral("Bild"), QVariant()) || !binder().post()) {
        binder().cancel();
        return false;
    }
    showPicture();
    return true;
}

bool TfrmDatenblatt::SavePictureAs(const QString &path)
{
    // The stored bytes are written unchanged, without re-encoding.
    const QByteArray bytes = FbValue(binder().value(QStringLiteral("Bild"))).asBytes();
    if (bytes.isEmpty()) {
        ShowTaskMessage(this, QStringLiteral("Bild speichern"), QStringLiteral("Kein Bild vorhanden"), QStringLiteral("I"));
        return false;
    }
    QString why;
    // WriteFileWhole's reason is escaped because the message is rich text.
    if (!WriteFileWhole(path, bytes, &why)) {
        ShowTaskMessage(this, QStringLiteral("Bild speichern"),
                        QStringLiteral("Die Datei konnte nicht geschrieben werden.<br><br>%1").arg(why.toHtmlEscaped()),
                        QStringLiteral("W"));
        return false;
    }
    return true;
}

std::unique_ptr<QMenu> TfrmDatenblatt::CreatePictureMenu()
{
    // The caller owns the menu; its actions capture this, so it must not outlive the dialog.
    auto owned = std::make_unique<QMenu>(this);
    QMenu &menu = *owned;
    QAction *insert = menu.addAction(QStringLiteral("Bild einfügen"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Bilddatei auswählen"), QString(),
                                                          QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
        if (!path.isEmpty())
            LoadPicture(path);
    });
    insert->setObjectName(QStringLiteral("mnuBildEinfuegen"));
    QAction *webcam = nullptr;
    // The webcam entry exists only when video capture is available.
    if (VideoCaptureAvailable()) {
        webcam = menu.addAction(QStringLiteral("Bild von Webcam aufnehmen..."), this, [this] { CapturePicture(); });
        webcam->setObjectName(QStringLiteral("mnuBildWebcam"));
    }
    QAction *clear = menu.addAction(QStringLiteral("Bild löschen"), this, [this] { ClearPicture(); });
    menu.addAction(QStringLiteral("Bild speichern unter..."), this, [this] {
        if (FbValue(binder().value(QStringLiteral("Bild"))).asBytes().isEmpty()) {
            ShowTaskMessage(this, QStringLiteral("Bild speichern"), QStringLiteral("Kein Bild vorhanden"), QStringLiteral("I"));
            return;
        }
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Bilddatei speichern unter"),
                                                          TQVTitleSheet::PictureFileName(titelID()),
                                                          QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
        if (!path.isEmpty())
            SavePictureAs(path);
    });
    menu.addSeparator();
    // A disabled entry that serves only as a hint about drag and drop.
    menu.addAction(QStringLiteral("-->  Grafikdatei per Drag and Drop in das Bildfeld ziehen"))->setEnabled(false);
    // Read-only mode disables the changing entries; saving the picture stays available.
    insert->setEnabled(!readOnly());
    if (webcam)
        webcam->setEnabled(!readOnly());
    clear->setEnabled(!readOnly());
    return owned;
}

bool TfrmDatenblatt::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click in read-only mode, or anywhere else, goes to the base filter. Returning true
    // consumes the double-click even when no file was chosen.
    if (watched == m_ui->dbBild && event->type() == QEvent::MouseButtonDblClick && !readOnly()) {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Bilddatei auswählen"), QString(),
                                                          QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
        if (!path.isEmpty())
            LoadPicture(path);
        return true;
    }
    return TQVRecordDialog::eventFilter(watched, event);
}

void TfrmDatenblatt::dragEnterEvent(QDragEnterEvent *event)
{
    // Without accepting here the drop never arrives, so drops are limited to file URLs, writable
    // mode and the main page.
    if (event->mimeData()->hasUrls() && !readOnly() && m_ui->pcSeiten->currentWidget() == m_ui->tsHauptdaten)
        event->acceptProposedAction();
}

void TfrmDatenblatt::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || readOnly() || m_ui->pcSeiten->currentWidget() != m_ui->tsHauptdaten)
        return;
    // only the first dropped file counts
    event->acceptProposedAction();
    LoadPicture(urls.first().toLocalFile());
}

void TfrmDatenblatt::pickList(const QString &list, const QString &field)
{
    if (!OptionsStore || readOnly())
        return;
    const QString current = FbValue(binder().value(field)).asString();
    // The pick-list dialog starts at the current value of the field.
    const QString s = DLGAuswahldatenToString(list, current, false);
    // "{EMPTY}" means the choice was abandoned and nothing changes; an empty string clears the
    // field to NULL.
    if (s == QLatin1String("{EMPTY}"))
        return;
    // A value that cannot be set cancels the edit, so no half-changed row remains.
    if (!binder().setFieldValue(field, s.isEmpty() ? QVariant() : QVariant(s)))
        binder().cancel();
}
