/*
 * Runs the order window: the order list (table LMBestellungen via dmData->tbBestellungen), the
 * header fields of the current order and its lines in sgBestelldaten. Header edits go field by
 * field into m_binder. loadHeader() writes the record back into the widgets while m_loading is
 * set, so setField ignores the signals this causes. Before an action that moves the record, adds,
 * prints or closes, postHeader() posts pending edits; if posting fails it cancels them and
 * reloads. ShowBestelldaten() reloads the current order's lines from the database and resets the
 * buttons and closed state; most actions end by calling it.
 */
#include "catalog/fLMBestellung.h"
#include "domain/dataerror.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "catalog/fBestandZugang.h"
#include "catalog/fLieferanten.h"
#include "domain/data.h"
#include "domain/dataservices.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "firebird/fbmodel.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"
#include "ui/qvmessages.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fLMBestellung.h"

#include <QtCore/QIdentityProxyModel>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

using kx::db::FbError;
using kx::db::FbValue;

namespace {

const QString kTitle = QStringLiteral(" Lernmittel");

kx::db::FbConnection &db()
{
    return dmData->DataBase();
}

// A closed order is marked with a picture in its number cell.
class OrdersModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    kx::db::FbTableModel *orders = nullptr;
    // The ME flag is read from the source table by row; its own column is hidden, so this icon is
    // the only sign that an order is closed.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == 0 && orders &&
            orders->value(index.row(), QStringLiteral("ME")).toBool())
            return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
        return QIdentityProxyModel::data(index, role);
    }
};

QString dateText(const QVariant &v)
{
    // A null or invalid date shows as an empty string.
    const QDate d = FbValue(v).asDate();
    return d.isValid() ? DateToText(d, QStringLiteral("dd.mm.yyyy")) : QString();
}

} // namespace

TfrmLMBestellung::TfrmLMBestellung(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLMBestellung>())
{
    m_ui->setupUi(this);
    Ui::TfrmLMBestellung &u = *m_ui;
    // The hidden field still receives the NR value in loadHeader.
    u.eNR->hide();
    u.cbRabatt->addItems(TQVBestellung::DiscountList());

    m_orders = new kx::db::FbTableModel(this);
    m_orders->setVisibleColumns({QStringLiteral("ID"), QStringLiteral("ME"), QStringLiteral("Bestelldatum"),
                                 QStringLiteral("Lieferant_ID")});
    m_orders->setHeader(QStringLiteral("ID"), QStringLiteral("Nr."));
    m_orders->setHeader(QStringLiteral("Bestelldatum"), QStringLiteral("Datum"));
    m_orders->setHeader(QStringLiteral("Lieferant_ID"), QStringLiteral("Lieferant"));
    auto *proxy = new OrdersModel(this);
    proxy->orders = m_orders;
    proxy->setSourceModel(m_orders);
    u.dbgBestellungen->setModel(proxy);
    u.dbgBestellungen->verticalHeader()->hide();
    // Column 1 is ME in the visible column list above.
    u.dbgBestellungen->setColumnHidden(1, true);

    u.sgBestelldaten->setColumnCount(8);
    u.sgBestelldaten->setHorizontalHeaderLabels({QStringLiteral("TID"), QStringLiteral("Titel"), QStringLiteral("Verlag"),
                                                  QStringLiteral("ISBN"), QStringLiteral("Stck."),
                                                  QStringLiteral("Einzelpreis"), QStringLiteral("Gesamtpreis"),
                                                  QStringLiteral("Zugang")});
    u.sgBestelldaten->verticalHeader()->hide();
    u.sgBestelldaten->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    m_lineMenu = new QMenu(this);
    QAction *change = m_lineMenu->addAction(QStringLiteral("Bestellmenge ändern..."), this, [this] { BestellmengeAendern(); });
    change->setObjectName(QStringLiteral("mnuBestellmenge"));
    QAction *del = m_lineMenu->addAction(QStringLiteral("Titel löschen"), this, [this] { TitelLoeschen(); });
    del->setObjectName(QStringLiteral("mnuTitelLoeschen"));
    QAction *delAll =
        m_lineMenu->addAction(QStringLiteral("Alle Titel der Bestellung löschen"), this, [this] { AlleTitelLoeschen(); });
    delAll->setObjectName(QStringLiteral("mnuAlleTitelLoeschen"));
    m_lineMenu->addAction(QStringLiteral("Komplette Bestellung löschen"), this, [this] { BestellungLoeschen(); })
        ->setObjectName(QStringLiteral("mnuBestellungLoeschen"));
    // The line actions need a selected line; "Komplette Bestellung löschen" is not touched here
    // and stays enabled.
    connect(m_lineMenu, &QMenu::aboutToShow, this, [this, change, del, delAll] {
        const bool selected = selectedLine() != nullptr;
        change->setEnabled(selected);
        del->setEnabled(selected);
        delAll->setEnabled(selected);
    });
    u.btBestelldaten->setMenu(m_lineMenu);
    // The grid's context menu and the button share the same menu, so both follow the aboutToShow
    // rule and showClosedState.
    connect(u.sgBestelldaten, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_lineMenu->exec(m_ui->sgBestelldaten->viewport()->mapToGlobal(pos)); });
    auto *ordersMenu = new QMenu(this);
    ordersMenu->addAction(QStringLiteral("Bestellung löschen"), this, [this] { BestellungLoeschen(); });
    connect(u.dbgBestellungen, &QWidget::customContextMenuRequested, this, [this, ordersMenu](const QPoint &pos) {
        ordersMenu->exec(m_ui->dbgBestellungen->viewport()->mapToGlobal(pos));
    });

    auto *print = new QMenu(this);
    print->addAction(QStringLiteral("Lernmittelbestellschein A"), this,
                     [this] { Drucken(QStringLiteral("Lernmittel-Bestellschein A")); })
        ->setObjectName(QStringLiteral("mnuBestellscheinA"));
    print->addAction(QStringLiteral("Lernmittelbestellschein B"), this,
                     [this] { Drucken(QStringLiteral("Lernmittel-Bestellschein B")); })
        ->setObjectName(QStringLiteral("mnuBestellscheinB"));
    print->addAction(QStringLiteral("Lernmittelbestellschein NI (Niedersachsen)"), this,
                     [this] { Drucken(QStringLiteral("Lernmittel-Bestellschein NI")); })
        ->setObjectName(QStringLiteral("mnuBestellscheinNI"));
    // The header is posted first, so the list is printed from stored data.
    print->addAction(QStringLiteral("Zugangsliste"), this, [this] {
        postHeader();
        TQVServices::Reports().PrintZugangsliste(QDate(), QDate());
    })->setObjectName(QStringLiteral("mnuZugangsliste"));
    u.btDrucken->setMenu(print);

    connect(u.btNeu, &QPushButton::clicked, this, [this] { NeueBestellung(); });
    connect(u.btHinzufuegen, &QPushButton::clicked, this, [this] { Hinzufuegen(); });
    connect(u.btZugang, &QPushButton::clicked, this, [this] { Zugang(); });
    connect(u.btClose, &QPushButton::clicked, this, [this] {
        if (closeWindow())
            accept();
    });
    connect(u.eTID, &QLineEdit::textChanged, this, [this] {
        loadTitlePreview();
        updateAddButton();
    });
    connect(u.eAnzahl, &QLineEdit::textChanged, this, [this] { updateAddButton(); });
    // Return in either field adds the title, but only while the button is enabled, that is, while
    // both values are valid.
    for (QLineEdit *e : {u.eTID, u.eAnzahl})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (m_ui->btHinzufuegen->isEnabled())
                Hinzufuegen();
        });
    connect(u.btLieferant, &QToolButton::clicked, this, [this] {
        TfrmLieferanten f(this);
        // The supplier is written into the record, then loadHeader shows it in the supplier field.
        if (f.execute(true) && !f.LieferantID.isEmpty()) {
            setField(QStringLiteral("Lieferant_ID"), f.LieferantID);
            loadHeader();
        }
    });
    bindInputs();
    // Ignored while loading, for an invalid index, without a table, or for the row already
    // current. The last case catches the setCurrentIndex in loadHeader. If posting fails,
    // postHeader reloads the header and moves the grid back to the record's row.
    connect(u.dbgBestellungen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                kx::db::FbTable *t = m_binder.table();
                if (m_loading || !current.isValid() || !t || current.row() == t->recNo())
                    return;
                if (!postHeader())
                    return;
                t->moveTo(current.row());
                loadHeader();
                ShowBestelldaten();
            });
}

// Closes the table if closeWindow has not already detached and closed it.
TfrmLMBestellung::~TfrmLMBestellung()
{
    if (m_binder.table() && m_binder.table()->isActive())
        m_binder.table()->close();
}

void TfrmLMBestellung::bindInputs()
{
    Ui::TfrmLMBestellung &u = *m_ui;
    // Text that does not parse as a date stores null, so a cleared or half-typed field empties the
    // field in the record.
    connect(u.eBestelldatum, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QDate d = ParseDateInput(t);
        setField(QStringLiteral("Bestelldatum"), d.isValid() ? QVariant(d) : QVariant());
    });
    connect(u.eLiefertermin, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QDate d = ParseDateInput(t);
        setField(QStringLiteral("Liefertermin"), d.isValid() ? QVariant(d) : QVariant());
    });
    connect(u.eLieferant, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Blank input stores null instead of an empty string.
        setField(QStringLiteral("Lieferant_ID"), t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed()));
    });
    connect(u.eHaushaltsjahr, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Text that is not a whole number stores null.
        bool ok = false;
        const int y = t.trimmed().toInt(&ok);
        setField(QStringLiteral("Haushaltsjahr"), ok ? QVariant(y) : QVariant());
    });
    connect(u.cbSchuljahr, &QComboBox::textActivated, this,
            [this](const QString &t) { setField(QStringLiteral("Schuljahr"), t.isEmpty() ? QVariant() : QVariant(t)); });
    // setCurrentText in loadHeader emits this signal, hence the m_loading check. The lines are
    // shown again because the sum depends on the discount.
    connect(u.cbRabatt, &QComboBox::currentTextChanged, this, [this](const QString &) {
        if (m_loading)
            return;
        setField(QStringLiteral("Rabatt"), discount());
        ShowBestelldaten();
    });
    // ShowBestelldaten reads the box into m_closed and locks or unlocks the inputs to match.
    connect(u.cbME, &QCheckBox::clicked, this, [this](bool checked) {
        setField(QStringLiteral("ME"), checked);
        ShowBestelldaten();
    });
}

// Writes are ignored while loadHeader fills the widgets; a value the binder rejects only beeps.
void TfrmLMBestellung::setField(const QString &field, const QVariant &value)
{
    if (m_loading)
        return;
    if (!m_binder.setFieldValue(field, value))
        QApplication::beep();
}

double TfrmLMBestellung::discount() const
{
    bool ok = false;
    // A comma is accepted as decimal sign: "12,5" becomes "12.5", that is 12.5. Text that does not
    // parse gives 0.
    const double d = m_ui->cbRabatt->currentText().trimmed().replace(u',', u'.').toDouble(&ok);
    return ok ? d : 0.0;
}

// true when there is nothing to post or the post succeeds. On failure the edits are dropped and
// the widgets show the stored record again; callers then stop their action.
bool TfrmLMBestellung::postHeader()
{
    if (!m_binder.isEditing())
        return true;
    if (m_binder.post())
        return true;
    m_binder.cancel();
    loadHeader();
    return false;
}

void TfrmLMBestellung::loadHeader()
{
    Ui::TfrmLMBestellung &u = *m_ui;
    // Set for the whole fill, so the signals from setText and setCurrentText do not write back
    // into the record.
    m_loading = true;
    const bool has = m_binder.hasRecord();
    u.eBestelldatum->setText(has ? dateText(m_binder.value(QStringLiteral("Bestelldatum"))) : QString());
    u.eLiefertermin->setText(has ? dateText(m_binder.value(QStringLiteral("Liefertermin"))) : QString());
    u.eLieferant->setText(has ? FbValue(m_binder.value(QStringLiteral("Lieferant_ID"))).asString() : QString());
    const FbValue year = FbValue(m_binder.value(QStringLiteral("Haushaltsjahr")));
    u.eHaushaltsjahr->setText(has && !year.isNull() ? QString::number(year.asInt()) : QString());
    const QString schuljahr = has ? FbValue(m_binder.value(QStringLiteral("Schuljahr"))).asString() : QString();
    u.cbSchuljahr->clear();
    u.cbSchuljahr->addItems(TQVBestellung::SchoolYearList(QDate::currentDate(), schuljahr));
    // findText gives -1 when the stored year is not in the list, which leaves the box with no
    // selection.
    u.cbSchuljahr->setCurrentIndex(u.cbSchuljahr->findText(schuljahr));
    const FbValue rabatt = FbValue(m_binder.value(QStringLiteral("Rabatt")));
    // With no record, or no discount stored, the box shows "0".
    u.cbRabatt->setCurrentText(has && !rabatt.isNull() ? QString::number(rabatt.asDouble()) : QStringLiteral("0"));
    u.cbME->setChecked(has && FbValue(m_binder.value(QStringLiteral("ME"))).asBool());
    const FbValue nr = FbValue(m_binder.value(QStringLiteral("NR")));
    u.eNR->setText(nr.isNull() ? QString() : QString::number(nr.asInt()));
    kx::db::FbTable *t = m_binder.table();
    // Keeps the list's current row on the record; the row signal sees m_loading and returns.
    if (t && t->recNo() >= 0)
        u.dbgBestellungen->setCurrentIndex(u.dbgBestellungen->model()->index(t->recNo(), 0));
    m_loading = false;
}

bool TfrmLMBestellung::execute()
{
    kx::db::FbTable *t = dmData ? dmData->tbBestellungen : nullptr;
    if (!t)
        return false;
    // The table is closed and reopened on every opening. If that fails, a message is shown and the
    // dialog is not shown at all.
    try {
        t->close();
        t->setTableName(QStringLiteral("LMBestellungen"));
        t->open();
    } catch (const FbError &) {
        ShowTaskMessage(this, QStringLiteral("Datenbankfehler"), QStringLiteral("Tabelle Bestellungen kann nicht gelesen werden."),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return false;
    }
    m_binder.setTable(t);
    // Read-only mode hides creating, adding and receipt, and makes the binder refuse writes.
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    m_binder.setReadOnly(readOnly);
    setWindowTitle(readOnly ? kTitle + QStringLiteral(" (schreibgeschützt)") : kTitle);
    if (readOnly) {
        m_ui->btNeu->hide();
        m_ui->pnHinzufuegen->hide();
        m_ui->btZugang->hide();
    }
    m_orders->setTable(t);
    // Hidden again now that the model has a table and so has its columns.
    m_ui->dbgBestellungen->setColumnHidden(1, true);
    // A record change from the binder reloads the header, except during loadHeader itself.
    connect(&m_binder, &TQVRecordBinder::recordChanged, this, [this] {
        if (!m_loading)
            loadHeader();
    });
    // The window starts on the last order of the table.
    if (!t->isEmpty())
        t->last();
    loadHeader();
    ShowBestelldaten();
    return exec() == QDialog::Accepted;
}

// A line counts only when the current row is also selected. The pointer points into m_lines and is
// invalid after the next ShowBestelldaten, which clears that list; callers copy the line before
// calls that reload.
const TQVOrderLine *TfrmLMBestellung::selectedLine() const
{
    const int row = m_ui->sgBestelldaten->currentRow();
    if (row < 0 || row >= m_lines.size() || !m_ui->sgBestelldaten->selectionModel()->isRowSelected(row, QModelIndex()))
        return nullptr;
    return &m_lines.at(row);
}

void TfrmLMBestellung::ShowBestelldaten()
{
    Ui::TfrmLMBestellung &u = *m_ui;
    u.eTID->clear();
    u.eAnzahl->clear();
    u.lbTitelVorschau->clear();
    // The discount on screen becomes the stored default on every reload.
    if (LendingParams)
        LendingParams->BestellungRabatt = discount();
    // The check box is the source of the closed state used by every later guard.
    m_closed = u.cbME->isChecked();
    kx::db::FbTable *t = m_binder.table();
    // Without an active, non-empty table there is no current order: the panel is hidden and the ID
    // becomes -1.
    const bool hasOrders = t && t->isActive() && !t->isEmpty();
    u.pnBestellung->setVisible(hasOrders);
    u.btDrucken->setVisible(hasOrders);
    m_bestellungID = hasOrders ? FbValue(m_binder.value(QStringLiteral("ID"))).asInt() : -1;
    u.lbHeader->setText(TQVBestellung::HeadingText(m_bestellungID, m_closed));
    // The current row is taken before the grid is emptied, so it can be selected again after the
    // reload.
    const int keepRow = u.sgBestelldaten->currentRow();
    u.sgBestelldaten->setRowCount(0);
    m_lines.clear();
    if (!hasOrders) {
        QApplication::beep();
        u.btZugang->setEnabled(false);
        return;
    }
    // After a read error m_lines stays empty, as it was cleared above, so the grid shows no rows.
    try {
        m_lines = TQVBestellung::Lines(db(), m_bestellungID);
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Datenbankfehler"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    u.sgBestelldaten->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const TQVOrderLine &l = m_lines.at(r);
        const QStringList cells{QString::number(l.tid),
                                l.titel,
                                l.verlag,
                                l.bestellnummer,
                                QString::number(l.anzahl),
                                CurrencyToText(l.einzelpreis, true, true),
                                CurrencyToText(l.gesamtpreis, true, true),
                                l.eingang ? QString::number(*l.eingang) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Columns TID, Stck. and Zugang are centred; the two price columns are right-aligned.
            if (c == 0 || c == 4 || c == 7)
                item->setTextAlignment(Qt::AlignCenter);
            else if (c == 5 || c == 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            u.sgBestelldaten->setItem(r, c, item);
        }
        // Only the receipt column is coloured, by how the received amount compares in
        // TQVBestellung::ColourOf.
        switch (TQVBestellung::ColourOf(l)) {
        case TQVBestellung::ReceiptColour::Missing:
            u.sgBestelldaten->item(r, 7)->setBackground(QColor(Qt::red));
            break;
        case TQVBestellung::ReceiptColour::Complete:
            u.sgBestelldaten->item(r, 7)->setBackground(QColor(0x90, 0xEE, 0x90));
            break;
        case TQVBestellung::ReceiptColour::Surplus:
            u.sgBestelldaten->item(r, 7)->setBackground(QColor(Qt::yellow));
            break;
        case TQVBestellung::ReceiptColour::None:
            break;
        }
    }
    // The old row is selected again only if it still exists after the reload.
    if (keepRow >= 0 && keepRow < m_lines.size())
        u.sgBestelldaten->selectRow(keepRow);
    u.lbSumme->setText(TQVBestellung::SumText(m_lines, discount()));
    const bool lines = !m_lines.isEmpty();
    // This overrides the earlier print visibility: printing needs at least one line, not just an
    // order.
    u.btDrucken->setVisible(lines);
    u.btBestelldaten->setVisible(lines);
    u.btZugang->setEnabled(lines);
    showClosedState();
    updateAddButton();
}

void TfrmLMBestellung::showClosedState()
{
    Ui::TfrmLMBestellung &u = *m_ui;
    // An order is editable only when it is not closed and the program is not read-only.
    const bool open = !m_closed && !(ProgEnv && ProgEnv->ReadOnly);
    u.pnHinzufuegen->setVisible(open);
    u.btBestelldaten->setVisible(open && !m_lines.isEmpty());
    u.btZugang->setVisible(open);
    u.btLieferant->setVisible(open);
    for (QLineEdit *e : {u.eBestelldatum, u.eLieferant, u.eHaushaltsjahr, u.eLiefertermin})
        e->setReadOnly(!open);
    u.cbRabatt->setEnabled(open);
    u.cbSchuljahr->setEnabled(open);
    // On a closed order only "Bestellmenge ändern" and "Komplette Bestellung löschen" stay in the
    // menu.
    for (QAction *a : m_lineMenu->actions()) {
        if (a->objectName() == QLatin1String("mnuTitelLoeschen") || a->objectName() == QLatin1String("mnuAlleTitelLoeschen"))
            a->setVisible(open);
    }
}

// Runs on every keystroke in the TID field. m_titel is reset first, so a failed or empty lookup
// leaves found false. Hinzufuegen relies on that value.
void TfrmLMBestellung::loadTitlePreview()
{
    bool ok = false;
    const int tid = m_ui->eTID->text().trimmed().toInt(&ok);
    m_titel = TQVOrderTitle();
    if (ok && tid > 0) {
        try {
            m_titel = TQVBestellung::LoadTitle(db(), tid);
        } catch (const FbError &e) {
            ShowTaskMessage(this, QStringLiteral("Fehler: Titeldaten laden"), DataReadErrorContent(e), QStringLiteral("W"));
        }
    }
    m_ui->lbTitelVorschau->setText(m_titel.found ? m_titel.titel : QString());
}

void TfrmLMBestellung::updateAddButton()
{
    // Both fields must parse as whole numbers above zero; "0" or "3a" keeps the button disabled.
    bool a = false, b = false;
    const int tid = m_ui->eTID->text().trimmed().toInt(&a);
    const int n = m_ui->eAnzahl->text().trimmed().toInt(&b);
    m_ui->btHinzufuegen->setEnabled(a && b && tid > 0 && n > 0);
}

bool TfrmLMBestellung::NeueBestellung()
{
    if (!postHeader())
        return false;
    if (AskTaskChoice(this, QStringLiteral("Neue Bestellung anlegen"), TQVBestellung::NewOrderQuestion(),
                      QStringLiteral("Bestellung anlegen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    // 12.0 is the discount when no lending parameters are loaded.
    const double rabatt = LendingParams ? LendingParams->BestellungRabatt : 12.0;
    const TQVOrderResult r = TQVBestellung::NewOrder(db(), QDate::currentDate(), rabatt);
    if (!r.ok) {
        ShowTaskMessage(this, QStringLiteral("Fehler: Bestellung anlegen"),
                        r.error ? r.error->message().toHtmlEscaped() : QString(), QStringLiteral("W"),
                        QStringLiteral("signal"));
    }
    kx::db::FbTable *t = m_binder.table();
    // After a success the new order becomes current; after a failure the last order does. Refresh
    // errors are dropped so the window still reloads.
    try {
        t->refresh();
        if (r.ok)
            t->locateKey(r.orderID);
        else if (!t->isEmpty())
            t->last();
    } catch (const FbError &) {
    }
    loadHeader();
    ShowBestelldaten();
    if (r.ok)
        ShowTaskMessage(this, QStringLiteral("Bestellung angelegt"), TQVBestellung::NewOrderDoneText(r.orderID));
    return r.ok;
}

bool TfrmLMBestellung::Hinzufuegen()
{
    // Lines are only added to an existing order that is still open.
    if (m_bestellungID < 0 || m_closed)
        return false;
    bool ok = false;
    const int tid = m_ui->eTID->text().trimmed().toInt(&ok);
    const int n = m_ui->eAnzahl->text().trimmed().toInt();
    if (!ok || tid <= 0 || n <= 0)
        return false;
    // m_titel comes from the preview lookup; it must have found the title and match the TID now
    // typed.
    if (!m_titel.found || m_titel.tid != tid) {
        ShowTaskMessage(this, QStringLiteral("Titel hinzufügen"), QStringLiteral("Titel TID %1 existiert nicht").arg(tid),
                        QStringLiteral("W"));
        m_ui->eTID->setFocus();
        return false;
    }
    if (!postHeader())
        return false;
    const TQVOrderResult r = TQVBestellung::AddLine(db(), m_bestellungID, m_titel, n);
    if (!r.ok)
        ShowTaskMessage(this, QStringLiteral("Fehler: Titel hinzufügen"),
                        r.error ? r.error->message().toHtmlEscaped() : QString(), QStringLiteral("W"));
    ShowBestelldaten();
    m_ui->eTID->setFocus();
    return r.ok;
}

bool TfrmLMBestellung::BestellmengeAendern()
{
    const TQVOrderLine *l = selectedLine();
    if (!l)
        return false;
    // Copied because the line pointer must not be relied on while the input dialog runs or after
    // the lines reload.
    const TQVOrderLine line = *l;
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral(" TID %1 Bestellmenge ändern").arg(line.tid),
                                                QStringLiteral("Anzahl"), QLineEdit::Normal,
                                                QString::number(line.anzahl), &ok);
    if (!ok)
        return false;
    bool number = false;
    const int n = typed.trimmed().toInt(&number);
    // ChangeQuantity gets both the old and the new amount.
    const bool changed = number && TQVBestellung::ChangeQuantity(db(), line.id, line.anzahl, n);
    // The sound only marks a failed real change. With 5 ordered, typing 5 or 0 or text that is not
    // a number makes no sound, whatever ChangeQuantity returned.
    if (number && n > 0 && n != line.anzahl && !changed)
        PlayWaveResource(QStringLiteral("signal"));
    ShowBestelldaten();
    return changed;
}

bool TfrmLMBestellung::TitelLoeschen()
{
    const TQVOrderLine *l = selectedLine();
    // Lines of a closed order are not deleted, even when this is called directly.
    if (!l || m_closed)
        return false;
    const bool ok = TQVBestellung::DeleteLine(db(), l->id);
    if (!ok)
        PlayWaveResource(QStringLiteral("signal"));
    m_ui->sgBestelldaten->clearSelection();
    ShowBestelldaten();
    return ok;
}

bool TfrmLMBestellung::AlleTitelLoeschen()
{
    if (m_bestellungID < 0 || m_closed)
        return false;
    if (AskTaskChoice(this, QStringLiteral("Alle Titel löschen"), TQVBestellung::DeleteAllQuestion(m_bestellungID),
                      QStringLiteral("Titel löschen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    const bool ok = TQVBestellung::DeleteAllLines(db(), m_bestellungID);
    if (!ok)
        PlayWaveResource(QStringLiteral("signal"));
    ShowBestelldaten();
    return ok;
}

bool TfrmLMBestellung::BestellungLoeschen()
{
    if (m_bestellungID < 0)
        return false;
    if (AskTaskChoice(this, QStringLiteral("Bestellung löschen"), TQVBestellung::DeleteOrderQuestion(m_bestellungID),
                      QStringLiteral("Bestellung löschen"), QStringLiteral("Abbrechen")) != 1)
        return false;
    // Pending header edits are dropped, as the record they belong to is about to be deleted.
    m_binder.cancel();
    const bool ok = TQVBestellung::DeleteOrder(db(), m_bestellungID);
    if (!ok)
        PlayWaveResource(QStringLiteral("signal"));
    // The view moves to the last remaining order; refresh errors are dropped so the window still
    // reloads.
    try {
        m_binder.table()->refresh();
        if (!m_binder.table()->isEmpty())
            m_binder.table()->last();
    } catch (const FbError &) {
    }
    loadHeader();
    ShowBestelldaten();
    return ok;
}

bool TfrmLMBestellung::Zugang()
{
    if (!postHeader())
        return false;
    const TQVOrderLine *l = selectedLine();
    if (!l) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelzugang"), QStringLiteral("Kein Titel ausgewählt"), QStringLiteral("I"));
        return false;
    }
    const TQVOrderLine line = *l;
    // The receipt dialog is pre-filled with the order number, the line, the quantity still open
    // and the order's supplier.
    TQVOrderReceipt receipt;
    receipt.bestellNr = m_bestellungID;
    receipt.lineID = line.id;
    receipt.anzahl = TQVBestellung::OpenQuantity(line);
    receipt.lieferant = FbValue(m_binder.value(QStringLiteral("Lieferant_ID"))).asString();
    const int row = m_ui->sgBestelldaten->currentRow();
    TfrmBestandZugang f(this);
    const bool added = f.execute(line.tid, receipt);
    // Stock and title data are refreshed whatever the receipt dialog returned.
    TQVServices::Data().RefreshBestand();
    TQVServices::Data().RefreshTitel();
    ShowBestelldaten();
    // The same row is selected again after the reload, so the next receipt can follow on the same
    // line.
    if (row >= 0 && row < m_lines.size())
        m_ui->sgBestelldaten->selectRow(row);
    return added;
}

void TfrmLMBestellung::Drucken(const QString &formName)
{
    // A print needs a posted header and a current order.
    if (!postHeader() || m_bestellungID < 0)
        return;
    TQVServices::Reports().PrintBestellschein(m_bestellungID, formName);
}

// Returns false only when posting fails; that keeps the window open. Otherwise the binder and the
// list model are detached before the table is closed, so neither still points at a closed table. A
// close error only beeps, and the lending parameters are saved.
bool TfrmLMBestellung::closeWindow()
{
    if (!postHeader())
        return false;
    if (LendingParams)
        LendingParams->BestellungRabatt = discount();
    kx::db::FbTable *t = m_binder.table();
    m_binder.setTable(nullptr);
    m_orders->setTable(nullptr);
    try {
        if (t)
            t->close();
    } catch (const FbError &) {
        QApplication::beep();
    }
    if (LendingParams)
        LendingParams->SaveData();
    return true;
}

void TfrmLMBestellung::closeEvent(QCloseEvent *event)
{
    // After closeWindow the binder has no table, so a second close skips the work. A failed post
    // keeps the window open.
    if (m_binder.table() && !closeWindow()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmLMBestellung::reject()
{
    // Escape goes through here; it is blocked the same way when the header cannot be posted.
    if (m_binder.table() && !closeWindow())
        return;
    QDialog::reject();
}
