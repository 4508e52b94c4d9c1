/*
 * Edits the school record TQVSchule: names, address, head, letter layout, account data, school
 * year and half-year, plus a grid of dated school-year events. execute copies SchoolData into
 * m_record, loads that year's dates from the dates file and shows everything. Werte builds a new
 * record from m_record overwritten with the widget values, and accept hands it to
 * TQVSchuldatenRules::Speichern. Choosing another school year reloads only the date grid. Date
 * cells hold text; a delegate edits them with a calendar, and the Delete key, Backspace or the
 * context menu empty them.
 */
#include "pupils/fSchuldaten.h"

#include "ui_fSchuldaten.h"

#include "base/qvdate.h"
#include "pupils/schuldaten.h"
#include "ui/fDLGAuswahldatenDBSelect.h"
#include "ui/qvmessages.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>

namespace {

// The date picker of the grid's second column.
class TQVDatumDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The view gives the parent and owns the editor it creates for each edit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QDateEdit(parent);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // An unset or unreadable cell opens the calendar at today's date.
        const QDate d = TextToDate(index.data(Qt::EditRole).toString());
        static_cast<QDateEdit *>(editor)->setDate(IsDateSet(d) ? d : QDate::currentDate());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The date is written back as text, which readTermine parses again.
        model->setData(index, DateToText(static_cast<QDateEdit *>(editor)->date()), Qt::EditRole);
    }
};

// findText gives -1 for an unknown value, which clears the selection. An editable combo then still
// shows the text, so the value survives; a non-editable one shows nothing, and Werte would read an
// empty text.
void setCombo(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(combo->findText(text));
    if (combo->isEditable() && combo->currentIndex() < 0)
        combo->setEditText(text);
}

} // namespace

TfrmSchuldaten::TfrmSchuldaten(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmSchuldaten>())
{
    ui->setupUi(this);
    // The lists are filled before showRecord runs, so setCombo can find the stored values.
    ui->cbBundesland->addItems(TQVSchuldatenRules::Bundeslaender());
    ui->cbLeitung->addItems(TQVSchuldatenRules::Anreden());
    ui->cbGruppenbezeichnung->addItems(TQVSchuldatenRules::Gruppenbezeichnungen());
    ui->cbBriefUnterschrift->addItems(TQVSchuldatenRules::Unterschriften());
    ui->eHalbjahr->addItems(TQVSchuldatenRules::Halbjahre());

    QTableWidget *g = ui->sgTermine;
    g->setColumnCount(2);
    g->setHorizontalHeaderLabels({QStringLiteral("Ereignis"), QStringLiteral("Datum")});
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(26);
    // all twelve dates in view
    g->setMinimumHeight(12 * 26 + g->horizontalHeader()->sizeHint().height() + 2 * g->frameWidth() + 2);
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    g->setColumnWidth(1, 130);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is parented to the grid, so it is deleted with it.
    g->setItemDelegateForColumn(1, new TQVDatumDelegate(g));
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter is needed for the Delete and Backspace handling in eventFilter.
    g->installEventFilter(this);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &pos) {
        // The menu lives on the stack; exec blocks until a choice is made, and the menu is
        // destroyed on return.
        QMenu menu(this);
        menu.addAction(QStringLiteral("Datum Löschen"), this, &TfrmSchuldaten::terminDelete);
        menu.exec(g->viewport()->mapToGlobal(pos));
    });

    connect(ui->cbBundesland, &QComboBox::currentTextChanged, this,
            [this](const QString &code) { ui->lbLand->setText(GetBundeslandName(code)); });
    // activated fires only on a user choice, not on the setCurrentIndex call in showRecord, so
    // filling the combo does not reload the dates.
    connect(ui->eSchuljahr, &QComboBox::activated, this, [this](int) { eSchuljahrSelect(); });
    connect(ui->btAuswahlSchulform, &QToolButton::clicked, this, &TfrmSchuldaten::btAuswahlSchulformClick);
    connect(ui->btTerminAdd, &QPushButton::clicked, this, [this] {
        ShowTaskMessage(
            this, QStringLiteral("Termine"),
            QStringLiteral("Das Einfügen von eigenen Terminen ist in dieser Programmversion nicht "
                           "vorgesehen."),
            QStringLiteral("I"));
    });
    connect(ui->btTerminDelete, &QPushButton::clicked, this, &TfrmSchuldaten::terminDelete);
    connect(ui->btOK, &QPushButton::clicked, this, &TfrmSchuldaten::accept);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSchuldaten::~TfrmSchuldaten() = default;

bool TfrmSchuldaten::execute()
{
    // Without SchoolData, m_record keeps its earlier contents.
    if (SchoolData)
        m_record = *SchoolData;
    m_schuljahr = m_record.Schuljahr;
    // the dates of the school year are kept beside the school
    TQVSchuldatenRules::TermineLaden(m_record, m_schuljahr, TQVSchuldatenRules::TermineDatei());
    showRecord(m_record);
    ui->pgcSchuldaten->setCurrentIndex(0);
    // The flag is reset for each run, so only an accept in this run returns true.
    m_saved = false;
    exec();
    return m_saved;
}

void TfrmSchuldaten::showRecord(const TQVSchule &s)
{
    ui->edName1->setText(s.schulname1);
    ui->edname2->setText(s.schulname2);
    ui->edName3->setText(s.schulname3);
    ui->edstrasse->setText(s.strasse);
    ui->edPLZ->setText(s.plz);
    ui->edOrt->setText(s.ort);
    ui->edOrtsteil->setText(s.ortsteil);
    ui->edTelefon->setText(s.Telefon);
    ui->edFAx->setText(s.fax);
    ui->edEMail->setText(s.email);
    ui->edInternet->setText(s.internet);
    ui->edSchulNummer->setText(s.schulnummer);
    ui->edSchulformen->setText(s.schulformen);
    ui->edStufeVon->setText(QString::number(s.StufeVon));
    ui->edStufeBis->setText(QString::number(s.StufeBis));
    setCombo(ui->cbGruppenbezeichnung, s.Gruppenbezeichnung);
    QString anrede, name;
    TQVSchuldatenRules::LeitungTeilen(s.LeitungName, &anrede, &name);
    setCombo(ui->cbLeitung, anrede);
    ui->edLeitungName->setText(name);
    ui->edSchultraeger->setText(s.schultraeger);
    ui->edLandkreis->setText(s.Landkreis);
    ui->edBezReg->setText(s.bezirksregierung);
    ui->edUnfallverband->setText(s.Unfallverband);
    ui->edUnfallverbandMitgliedsNr->setText(s.UnfallverbandMitgliedsNr);
    ui->eKontoinhaber->setText(s.KontoInhaber);
    ui->eKontoNr->setText(s.KontoNr);
    ui->eBLZ->setText(s.KontoBLZ);
    ui->eBank->setText(s.KontoBank);
    ui->eIBAN->setText(s.KontoIBAN);
    ui->eBIC->setText(s.KontoBIC);
    ui->edBriefkopfZ1->setText(s.BriefkopfZ1);
    ui->edBriefkopfZ2->setText(s.BriefkopfZ2);
    ui->edBriefkopfZ3->setText(s.BriefkopfZ3);
    ui->edAdresszeile->setText(s.BriefAdresszeile);
    ui->edPostanschrift->setPlainText(
        QString(s.BriefPostanschrift).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    setCombo(ui->cbBriefUnterschrift, s.BriefUnterschrift);
    ui->cbBundesland->setCurrentIndex(ui->cbBundesland->findText(s.bundesland));
    // The label is set directly because currentTextChanged does not fire when the index stays the
    // same.
    ui->lbLand->setText(GetBundeslandName(s.bundesland));
    ui->eSchuljahr->clear();
    ui->eSchuljahr->addItems(TQVSchuldatenRules::Schuljahre(s.Schuljahr));
    ui->eSchuljahr->setCurrentIndex(ui->eSchuljahr->findText(s.Schuljahr));
    // Half-year 2 maps to index 1 and any other value to 0; readTermine adds 1 again.
    ui->eHalbjahr->setCurrentIndex(s.Halbjahr == 2 ? 1 : 0);
    fillTermine(s);
}

void TfrmSchuldaten::fillTermine(const TQVSchule &s)
{
    const QList<TQVSchuldatenTermin> termine = TQVSchuldatenRules::Termine();
    QTableWidget *g = ui->sgTermine;
    // The rows come from the rules. Each entry's datum is a pointer to the TQVSchule date field
    // shown in that row.
    g->setRowCount(int(termine.size()));
    for (int r = 0; r < termine.size(); ++r) {
        auto *caption = new QTableWidgetItem(termine.at(r).ereignis);
        // Only the date column stays editable.
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        g->setItem(r, 0, caption);
        auto *date = new QTableWidgetItem(DateToText(s.*(termine.at(r).datum)));
        date->setTextAlignment(Qt::AlignCenter);
        g->setItem(r, 1, date);
    }
}

void TfrmSchuldaten::readTermine(TQVSchule &s) const
{
    s.Schuljahr = ui->eSchuljahr->currentText();
    // An empty school-year text falls back to the loaded record's year.
    if (s.Schuljahr.isEmpty())
        s.Schuljahr = m_record.Schuljahr;
    s.Halbjahr = ui->eHalbjahr->currentIndex() + 1;
    const QList<TQVSchuldatenTermin> termine = TQVSchuldatenRules::Termine();
    for (int r = 0; r < termine.size(); ++r) {
        const QTableWidgetItem *item = ui->sgTermine->item(r, 1);
        // A missing cell or unreadable text becomes an invalid date, and any unset date is stored
        // as a null QDate.
        const QDate d = item ? TextToDate(item->text().trimmed()) : QDate();
        s.*(termine.at(r).datum) = IsDateSet(d) ? d : QDate();
    }
    // This runs last, on a record whose school year, half-year and every date are already set.
    TQVSchuldatenRules::HalbjahrDaten(s);
}

TQVSchule TfrmSchuldaten::Werte() const
{
    // Starting from m_record keeps the values of fields that have no widget on the form.
    TQVSchule s = m_record;
    s.schulname1 = ui->edName1->text();
    s.schulname2 = ui->edname2->text();
    s.schulname3 = ui->edName3->text();
    s.strasse = ui->edstrasse->text();
    s.plz = ui->edPLZ->text();
    s.ort = ui->edOrt->text();
    s.ortsteil = ui->edOrtsteil->text();
    s.Telefon = ui->edTelefon->text();
    s.fax = ui->edFAx->text();
    s.email = ui->edEMail->text();
    s.internet = ui->edInternet->text();
    s.schulnummer = ui->edSchulNummer->text();
    s.schulformen = ui->edSchulformen->text();
    s.bundesland = ui->cbBundesland->currentText();
    s.StufeVon = TQVSchuldatenRules::Stufe(ui->edStufeVon->text(), 1);
    s.StufeBis = TQVSchuldatenRules::Stufe(ui->edStufeBis->text(), 13);
    s.Gruppenbezeichnung = ui->cbGruppenbezeichnung->currentText();
    s.LeitungName =
        TQVSchuldatenRules::LeitungVerbinden(ui->cbLeitung->currentText(), ui->edLeitungName->text());
    s.schultraeger = ui->edSchultraeger->text();
    s.Landkreis = ui->edLandkreis->text();
    s.bezirksregierung = ui->edBezReg->text();
    s.Unfallverband = ui->edUnfallverband->text();
    s.UnfallverbandMitgliedsNr = ui->edUnfallverbandMitgliedsNr->text();
    s.BriefkopfZ1 = ui->edBriefkopfZ1->text();
    s.BriefkopfZ2 = ui->edBriefkopfZ2->text();
    s.BriefkopfZ3 = ui->edBriefkopfZ3->text();
    s.BriefAdresszeile = ui->edAdresszeile->text();
    // The LF line ends from the editor go back to the stored CRLF form.
    s.BriefPostanschrift = ui->edPostanschrift->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    s.BriefUnterschrift = ui->cbBriefUnterschrift->currentText();
    s.KontoInhaber = ui->eKontoinhaber->text();
    s.KontoNr = ui->eKontoNr->text();
    s.KontoBLZ = ui->eBLZ->text();
    s.KontoBank = ui->eBank->text();
    s.KontoIBAN = ui->eIBAN->text();
    s.KontoBIC = ui->eBIC->text();
    readTermine(s);
    return s;
}

void TfrmSchuldaten::accept()
{
    // an open date editor counts
    ui->sgTermine->setCurrentCell(-1, -1);
    QString error, warning;
    // On failure the dialog stays open and m_saved is unchanged. A warning only informs; the save
    // still counts.
    if (!TQVSchuldatenRules::Speichern(Werte(), &error, &warning)) {
        ShowTaskMessage(this, QStringLiteral("Fehler"),
                        QStringLiteral("Fehler beim Speichern der Daten.<br><br>") + error.toHtmlEscaped(),
                        QStringLiteral("W"));
        return;
    }
    if (!warning.isEmpty())
        ShowTaskMessage(this, QStringLiteral("Termine nicht gespeichert"), warning.toHtmlEscaped(),
                        QStringLiteral("W"));
    m_saved = true;
    QDialog::accept();
}

void TfrmSchuldaten::eSchuljahrSelect()
{
    m_schuljahr = ui->eSchuljahr->currentText();
    // The dates are loaded into a copy, so m_record keeps the dates of its own year. Werte reads
    // the grid anyway.
    TQVSchule dates = m_record;
    TQVSchuldatenRules::TermineLaden(dates, m_schuljahr, TQVSchuldatenRules::TermineDatei());
    fillTermine(dates);
}

void TfrmSchuldaten::btAuswahlSchulformClick()
{
    TfrmDLGAuswahldatenDBSelect dialog(this);
    const QString answer = dialog.execute(QStringLiteral("SCHULFORM"), m_record.schulformen, false);
    // The "{EMPTY}" answer restores the school forms of m_record, not the text currently being
    // edited.
    ui->edSchulformen->setText(answer == QLatin1String("{EMPTY}") ? m_record.schulformen : answer);
}

void TfrmSchuldaten::terminDelete()
{
    // -1 means no row is current, so there is nothing to empty.
    const int row = ui->sgTermine->currentRow();
    if (row < 0)
        return;
    if (QTableWidgetItem *item = ui->sgTermine->item(row, 1))
        item->setText(QString());
}

bool TfrmSchuldaten::eventFilter(QObject *watched, QEvent *event)
{
    // Delete and Backspace empty the date of the current row (an open date editor has the keys
    // itself)
    if (watched == ui->sgTermine && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            terminDelete();
            // Returning true consumes the key, so the grid does not handle it as well.
            return true;
        }
    }
    // All other events take the normal path.
    return QDialog::eventFilter(watched, event);
}
