/*
 * Options dialog of the school and lending settings. execute loads TQVOptionsRules values into the
 * widgets with setValues and fills the info page. values reads the widgets back into one
 * TQVOptionsValues, which Speichern hands to m_rules.Save after checking the dates. Shared state
 * is m_pwLeeren, which decides whether an empty password field clears the admin password, and
 * m_schulformenLoaded, the school forms as last loaded.
 */
#include "app/options/fOptions.h"

#include "ui_fOptions.h"

#include "domain/data.h"
#include "base/dateformat.h"
#include "ui/fDLGAuswahldatenDBEdit.h"
#include "ui/fDLGAuswahldatenDBSelect.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"
#include "pupils/qvschule.h"

#include <QtCore/QEvent>
#include <QtGui/QIntValidator>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>

namespace {

// Format of the five dates shown in the lending fields; an invalid date is shown as an empty
// field.
const QString kDateFormat = QStringLiteral("dd.mm.yyyy");

QString dateText(const QDate &d)
{
    return d.isValid() ? FormatDate(kDateFormat, d) : QString();
}

// The editors of the school data grid: digits in the grade rows, a combo box that accepts any
// text in the group row, a plain line elsewhere.
class SchuldatenDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The group row gets an editable combo: Gruppenbezeichnungen are suggestions, but any typed
    // text is kept. The grade rows get the default line editor limited to 0 to 99.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const int row = index.row();
        if (row == TQVOptionsRules::ZeileGruppe) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(TQVOptionsRules::Gruppenbezeichnungen());
            return combo;
        }
        auto *edit = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (edit && (row == TQVOptionsRules::ZeileStufeVon || row == TQVOptionsRules::ZeileStufeBis))
            edit->setValidator(new QIntValidator(0, 99, edit));
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // Shows the cell's text even when it is not one of the suggested items.
            combo->setCurrentText(index.data().toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QString text;
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            text = combo->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            text = edit->text();
        const int row = index.row();
        // Grade rows pass their text through StufeZelle before it is stored.
        if (row == TQVOptionsRules::ZeileStufeVon || row == TQVOptionsRules::ZeileStufeBis)
            text = TQVOptionsRules::StufeZelle(row, text);
        model->setData(index, text);
    }
};

} // namespace

TfrmOptions::TfrmOptions(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmOptions>())
{
    ui->setupUi(this);
    const QStringList years = TQVOptionsRules::SchuljahrListe();
    ui->eSchuljahr->addItems(years);
    ui->eAusleihperiodeSJ->addItems(years);
    ui->eHalbjahr->addItems(TQVOptionsRules::Halbjahre());
    ui->cbBundesland->addItems(TQVOptionsRules::BundeslandCodes());
    ui->cbBarcodetyp->addItem(QStringLiteral("Code 128"));
    ui->cbBezeichnungLeihpreis->addItems(TQVOptionsRules::LeihpreisBezeichnungen());
    ui->cbBriefUnterschrift->addItems(TQVOptionsRules::Unterschriften());
    // Two digits are valid; a third is taken so that a typed value out of range ("100") becomes
    // 0 as a whole instead of being cut to another valid code ("10").
    ui->eSchulkennung->setValidator(new QIntValidator(0, 999, ui->eSchulkennung));
    // The counter field accepts 0 up to MaxZaehlerstand.
    ui->edLMNrAutoIncValue->setValidator(
        new QIntValidator(0, int(TQVOptionsRules::MaxZaehlerstand), ui->edLMNrAutoIncValue));
    // Hidden until a positive number is typed; see the textEdited handler below.
    ui->btLMNrAutoIncAendern->setVisible(false);
    // Hidden, yet its state is still written by setValues and read back by values.
    ui->cbMJTIDAlleStufen->setVisible(false);

    // Column 0 holds read-only captions and column 1 the values edited through the delegate.
    // values and setValues address the rows by index, so the row order of SchuldatenZeilen is the
    // order of Schuldaten.
    const QStringList zeilen = TQVOptionsRules::SchuldatenZeilen();
    QTableWidget *grid = ui->sgSchuldaten;
    grid->setColumnCount(2);
    grid->setRowCount(int(zeilen.size()));
    grid->setHorizontalHeaderLabels({QStringLiteral("Feld"), QStringLiteral("Wert")});
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setItemDelegateForColumn(1, new SchuldatenDelegate(grid));
    for (int row = 0; row < zeilen.size(); ++row) {
        auto *caption = new QTableWidgetItem(zeilen.at(row));
        caption->setFlags(Qt::ItemIsEnabled);
        grid->setItem(row, 0, caption);
        grid->setItem(row, 1, new QTableWidgetItem());
    }
    grid->resizeColumnToContents(0);

    ui->sgInfo->setColumnCount(2);
    ui->sgInfo->horizontalHeader()->setVisible(false);
    ui->sgInfo->verticalHeader()->setVisible(false);
    ui->sgInfo->horizontalHeader()->setStretchLastSection(true);
    ui->sgInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const QList<TQVOptionsListButton> lists = TQVOptionsRules::ListButtons();
    // Buttons are found by the names btAuswahl1 to btAuswahlN in the order of ListButtons; a
    // missing button is skipped, and editList looks the entry up again by index.
    for (int i = 0; i < lists.size(); ++i) {
        if (auto *bt = findChild<QPushButton *>(QStringLiteral("btAuswahl%1").arg(i + 1)))
            connect(bt, &QPushButton::clicked, this, [this, i] { editList(i); });
    }

    connect(ui->cbBundesland, &QComboBox::currentTextChanged, this,
            [this](const QString &code) { ui->lbBundesland->setText(GetBundeslandName(code)); });
    connect(ui->btSchulformen, &QToolButton::clicked, this, [this] { selectSchulformen(); });
    // Lets a click in the field itself open the selection (see eventFilter).
    ui->edSchulformen->installEventFilter(this);
    connect(ui->eSchulkennung, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Empty text is left alone; a typed value that ClampSchulkennung would change becomes "0".
        if (!text.isEmpty() && TQVOptionsRules::ClampSchulkennung(text.toInt()) != text.toInt())
            ui->eSchulkennung->setText(QStringLiteral("0"));
    });
    connect(ui->edLMNrAutoIncValue, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        ui->btLMNrAutoIncAendern->setVisible(ok && n > 0);
    });
    // Typing a password cancels a pending clear, so values no longer asks for the password to be
    // removed.
    connect(ui->edPWAdmin, &QLineEdit::textEdited, this, [this] { m_pwLeeren = false; });
    connect(ui->eBemerkungen, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = ui->eBemerkungen->toPlainText();
        // Longer text is cut to MaxBemerkung; setPlainText fires textChanged again, but the text
        // then fits, so this does not recurse further.
        if (text.size() > TQVOptionsRules::MaxBemerkung)
            ui->eBemerkungen->setPlainText(text.left(TQVOptionsRules::MaxBemerkung));
    });
    connect(ui->btLMNrAutoIncAendern, &QPushButton::clicked, this, [this] { ZaehlerstandAendern(); });
    connect(ui->btStandardwerte, &QPushButton::clicked, this, [this] { Standardwerte(); });
    // Both account buttons first apply the current settings, so the account routines see the
    // booking period as shown on screen.
    connect(ui->btKontostandNull, &QPushButton::clicked, this, [this] {
        applyForAccounts();
        if (dmData)
            dmData->SKontostandAlleNULL();
    });
    connect(ui->btKontostandBerechnen, &QPushButton::clicked, this, [this] {
        applyForAccounts();
        if (dmData)
            dmData->SKontostandAlleNeuberechnen();
    });
    connect(ui->btBriefkopf, &QPushButton::clicked, this, [this] {
        auto d = TQVServices::Documents().CreateBriefkopf(this);
        d->execute();
    });
    connect(ui->btPWAdminHilfe, &QToolButton::clicked, this, [] {
        TQVServices::Documents().ShowRTFInfo(QStringLiteral("RFT_InfoKennwort"), QStringLiteral(" Hilfe"));
    });
    connect(ui->btPrint, &QPushButton::clicked, this, [] {
        if (OptionsStore)
            OptionsStore->AuswahldatenPrint(QString());
    });
    connect(ui->btOK, &QPushButton::clicked, this, [this] {
        // The dialog closes only when Speichern succeeds; otherwise it stays open with the entries
        // intact.
        if (Speichern())
            accept();
    });
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmOptions::~TfrmOptions() = default;

QTabWidget *TfrmOptions::pgcOptions() const
{
    return ui->pgcOptions;
}

void TfrmOptions::SelectPage(TQVOptionsPage page)
{
    // Every page other than Lernmittelausleihe opens the school tab.
    ui->pgcOptions->setCurrentWidget(page == TQVOptionsPage::Lernmittelausleihe ? ui->tsAusleihe : ui->tsSchule);
}

bool TfrmOptions::execute()
{
    {
        // The wait cursor covers loading and the info page only, and ends before the dialog is
        // shown.
        TQVWaitCursor wait;
        setValues(m_rules.Load());
        fillInfo();
    }
    return exec() == QDialog::Accepted;
}

TQVOptionsValues TfrmOptions::values() const
{
    TQVOptionsValues v;
    // No selection gives an empty year rather than the text of some entry.
    v.Schuljahr = ui->eSchuljahr->currentIndex() < 0 ? QString() : ui->eSchuljahr->currentText();
    // Index 0 becomes half-year 1 and index 1 half-year 2; setValues maps 1 to index 0 and every
    // other value to index 1.
    v.Halbjahr = ui->eHalbjahr->currentIndex() + 1;
    v.Schulformen = ui->edSchulformen->text();
    v.Bundesland = ui->cbBundesland->currentText();
    for (int row = 0; row < ui->sgSchuldaten->rowCount(); ++row) {
        const QTableWidgetItem *cell = ui->sgSchuldaten->item(row, 1);
        // A missing cell still adds an empty string, so the row positions stay in step.
        v.Schuldaten << (cell ? cell->text() : QString());
    }
    // The typed code is clamped again here, whatever the edit handler left in the field.
    v.Schulkennung = TQVOptionsRules::ClampSchulkennung(ui->eSchulkennung->text().toInt());
    v.BezeichnungLeihpreis = ui->cbBezeichnungLeihpreis->currentText();
    v.LMASchuljahr = ui->eAusleihperiodeSJ->currentIndex() < 0 ? QString() : ui->eAusleihperiodeSJ->currentText();
    v.LMABeginn = TextToDate(ui->eAusleihperiodeA->text());
    v.LMAEnde = TextToDate(ui->eAusleihperiodeE->text());
    v.LMAAnmeldetermin = TextToDate(ui->eAnmeldetermin->text());
    v.LMAZahlungstermin = TextToDate(ui->eZahlungstermin->text());
    v.LMARueckgabetermin = TextToDate(ui->eRueckgabetermin->text());
    v.EntgeltfaktorE = ui->eEntgeldProzentsatzE->value();
    v.EntgeltfaktorM = ui->eEntgeldProzentsatzM->value();
    v.Abschreibungssatz = ui->eAbschreibungssatz->value();
    v.MaxAusleihen = ui->eMaxAusleihen->value();
    v.LMAErsatzZahlungsziel = ui->eLMErsatzZahlungsziel->value();
    v.LMKontoInhaber = ui->eKontoinhaber->text();
    v.LMKontoBank = ui->eBank->text();
    v.LMKontoIBAN = ui->eIBAN->text();
    v.LMKontoBIC = ui->eBIC->text();
    v.BriefkopfZ1 = ui->eBriefkopfZ1->text();
    v.BriefkopfZ2 = ui->eBriefkopfZ2->text();
    v.BriefkopfZ3 = ui->eBriefkopfZ3->text();
    v.BriefPostanschrift = ui->eBriefPostanschrift->toPlainText();
    v.BriefAdresszeile = ui->eBriefAdresszeile->text();
    v.BriefUnterschrift = ui->cbBriefUnterschrift->currentText();
    v.PWAdmin = ui->edPWAdmin->text();
    // The admin password is cleared only when the flag is set and the field is empty; a typed
    // password wins.
    v.PWAdminLeeren = m_pwLeeren && v.PWAdmin.isEmpty();
    v.LMAEntgeltverwaltungAUS = ui->eLMAEntgeltverwaltungAUS->isChecked();
    v.LMKontoAUS = ui->eLMKontoAUS->isChecked();
    v.LMVorbestellungenAUS = ui->eLMAVorbestellungenAUS->isChecked();
    v.KontoCheck = ui->cbKontoCheck->isChecked();
    v.ScannerDirektBuchen = ui->cbScannerAutoBuchenRgb->isChecked();
    v.LMBemerkungImLeihschein = ui->cbBemerkungImLeihschein->isChecked();
    v.LMAusleihdatumImLeihschein = ui->cbAusleihdatumImLeihschein->isChecked();
    v.MJTIDAlleStufen = ui->cbMJTIDAlleStufen->isChecked();
    v.Bemerkungen = ui->eBemerkungen->toPlainText();
    // Text that does not parse gives 0.
    v.Zaehlerstand = ui->edLMNrAutoIncValue->text().toLongLong();
    return v;
}

void TfrmOptions::setValues(const TQVOptionsValues &v)
{
    // A year not in the list gives findText -1, which leaves no selection; values turns that into
    // an empty year.
    ui->eSchuljahr->setCurrentIndex(ui->eSchuljahr->findText(v.Schuljahr));
    ui->eHalbjahr->setCurrentIndex(v.Halbjahr == 1 ? 0 : 1);
    ui->edSchulformen->setText(v.Schulformen);
    // Kept for the "{EMPTY}" answer in selectSchulformen and restored across Standardwerte.
    m_schulformenLoaded = v.Schulformen;
    ui->cbBundesland->setCurrentIndex(ui->cbBundesland->findText(v.Bundesland));
    ui->lbBundesland->setText(GetBundeslandName(v.Bundesland));
    for (int row = 0; row < ui->sgSchuldaten->rowCount(); ++row)
        ui->sgSchuldaten->item(row, 1)->setText(v.Schuldaten.value(row));
    ui->eSchulkennung->setText(QString::number(v.Schulkennung));
    ui->cbBezeichnungLeihpreis->setCurrentText(v.BezeichnungLeihpreis);
    ui->eAusleihperiodeSJ->setCurrentIndex(ui->eAusleihperiodeSJ->findText(v.LMASchuljahr));
    ui->eAusleihperiodeA->setText(dateText(v.LMABeginn));
    ui->eAusleihperiodeE->setText(dateText(v.LMAEnde));
    ui->eAnmeldetermin->setText(dateText(v.LMAAnmeldetermin));
    ui->eZahlungstermin->setText(dateText(v.LMAZahlungstermin));
    ui->eRueckgabetermin->setText(dateText(v.LMARueckgabetermin));
    ui->eEntgeldProzentsatzE->setValue(v.EntgeltfaktorE);
    ui->eEntgeldProzentsatzM->setValue(v.EntgeltfaktorM);
    ui->eAbschreibungssatz->setValue(v.Abschreibungssatz);
    ui->eMaxAusleihen->setValue(v.MaxAusleihen);
    ui->eLMErsatzZahlungsziel->setValue(v.LMAErsatzZahlungsziel);
    ui->eKontoinhaber->setText(v.LMKontoInhaber);
    ui->eBank->setText(v.LMKontoBank);
    ui->eIBAN->setText(v.LMKontoIBAN);
    ui->eBIC->setText(v.LMKontoBIC);
    ui->eBriefkopfZ1->setText(v.BriefkopfZ1);
    ui->eBriefkopfZ2->setText(v.BriefkopfZ2);
    ui->eBriefkopfZ3->setText(v.BriefkopfZ3);
    ui->eBriefPostanschrift->setPlainText(v.BriefPostanschrift);
    ui->eBriefAdresszeile->setText(v.BriefAdresszeile);
    ui->cbBriefUnterschrift->setCurrentText(v.BriefUnterschrift);
    ui->edPWAdmin->setText(v.PWAdmin);
    m_pwLeeren = v.PWAdminLeeren;
    ui->eLMAEntgeltverwaltungAUS->setChecked(v.LMAEntgeltverwaltungAUS);
    ui->eLMKontoAUS->setChecked(v.LMKontoAUS);
    ui->eLMAVorbestellungenAUS->setChecked(v.LMVorbestellungenAUS);
    ui->cbKontoCheck->setChecked(v.KontoCheck);
    ui->cbScannerAutoBuchenRgb->setChecked(v.ScannerDirektBuchen);
    ui->cbBemerkungImLeihschein->setChecked(v.LMBemerkungImLeihschein);
    ui->cbAusleihdatumImLeihschein->setChecked(v.LMAusleihdatumImLeihschein);
    ui->cbMJTIDAlleStufen->setChecked(v.MJTIDAlleStufen);
    ui->eBemerkungen->setPlainText(v.Bemerkungen);
    ui->edLMNrAutoIncValue->setText(QString::number(v.Zaehlerstand));
    // setText does not emit textEdited, so the change button is hidden again by hand after each
    // load.
    ui->btLMNrAutoIncAendern->setVisible(false);
}

void TfrmOptions::fillInfo()
{
    ui->lbInfoDatenbank->setText(TQVOptionsRules::InfoDatenbank());
    ui->lbInfoOrt->setText(TQVOptionsRules::InfoOrt());
    ui->lbInfoFormulare->setText(TQVOptionsRules::InfoFormulare());
    // One info row per count, with the label in column 0 and the number in column 1.
    const QList<TQVOptionsCount> counts = TQVOptionsRules::InfoCounts();
    ui->sgInfo->setRowCount(int(counts.size()));
    for (int row = 0; row < counts.size(); ++row) {
        ui->sgInfo->setItem(row, 0, new QTableWidgetItem(counts.at(row).label));
        ui->sgInfo->setItem(row, 1, new QTableWidgetItem(QString::number(counts.at(row).count)));
    }
}

void TfrmOptions::selectSchulformen()
{
    TfrmDLGAuswahldatenDBSelect dialog(this);
    const QString answer = dialog.execute(QStringLiteral("SCHULFORM"), ui->edSchulformen->text(), true);
    // The answer "{EMPTY}" restores the forms as loaded instead of clearing the field; any other
    // answer is taken as it is.
    ui->edSchulformen->setText(answer == QLatin1String("{EMPTY}") ? m_schulformenLoaded : answer);
}

void TfrmOptions::editList(int index)
{
    const QList<TQVOptionsListButton> lists = TQVOptionsRules::ListButtons();
    if (index < 0 || index >= lists.size())
        return;
    const TQVOptionsListButton &b = lists.at(index);
    {
        TfrmDLGAuswahldatenDBEdit dialog(this);
        dialog.execute(b.list, b.heading);
    }
    // After LMZUSTAND has been edited, the lending parameters' list is cleared and refilled from
    // the store, so later readers of LMZustaende see the edited entries.
    if (b.list == QLatin1String("LMZUSTAND") && LendingParams && OptionsStore) {
        LendingParams->LMZustaende.clear();
        OptionsStore->AuswahldatenSetStringsKZName(LendingParams->LMZustaende, b.list, TQVOptions::KeinLeerstring());
    }
}

void TfrmOptions::applyForAccounts()
{
    // The account routines read the booking period; the password is left to OK.
    TQVOptionsValues v = values();
    // The password fields are blanked so that applying here never changes or clears the admin
    // password.
    v.PWAdmin.clear();
    v.PWAdminLeeren = false;
    m_rules.Apply(v);
}

bool TfrmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edSchulformen && event->type() == QEvent::MouseButtonRelease) {
        selectSchulformen();
        // The release is consumed, so the line edit does not also handle it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOptions::Standardwerte()
{
    if (AskTaskChoice(this, QStringLiteral("Programmeinstellungen zurücksetzen"),
                      QStringLiteral("Die Einstellungen werden auf die empfohlenen Standardwerte zurückgesetzt"),
                      QStringLiteral("Zurücksetzen"), QStringLiteral("Abbrechen")) != 1)
        return;
    TQVOptionsValues v = values();
    // setValues would overwrite m_schulformenLoaded with the reset value, so it is restored
    // afterwards and "{EMPTY}" still returns the forms from the database.
    const QString schulformen = m_schulformenLoaded;
    TQVOptionsRules::Standardwerte(v);
    setValues(v);
    m_schulformenLoaded = schulformen;
}

void TfrmOptions::ZaehlerstandAendern()
{
    bool ok = false;
    // Non-numbers and negative values end silently; 0 passes here even though the button appears
    // only for positive input.
    const qint64 n = ui->edLMNrAutoIncValue->text().trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return;
    const QString text =
        QStringLiteral("Neuer Zählerstand: ") + QString::number(n) + QStringLiteral("<br><br>") +
        QStringLiteral("Normalerweise werden die Lernmittelexemplare beim Zugang automatisch fortlaufend nummeriert "
                       "und erhalten damit eine eigene Lernmittel-Nr.") +
        QStringLiteral(", über die sie sich eindeutig identifizieren lassen.<br><br>") +
        QStringLiteral("Diesen Zählerstand sollten Sie nur in Ausnahmefällen ändern.<br><br>") +
        QStringLiteral("Es dürfen <b>niemals</b> LM-Nummern doppelt vergeben werden.<br><br>") +
        QStringLiteral("<b>Dieser Vorgang kann nicht rückgängig gemacht werden. Legen Sie zur Sicherheit vorher eine "
                       "aktuelle Datensicherung an</b>");
    if (AskTaskChoice(this, QStringLiteral("Zählerstand Lernmittelnummern ändern"), text,
                      QStringLiteral("Zählerstand ändern"), QStringLiteral("Abbrechen")) != 1)
        return;
    QString error;
    const TQVOptionsRules::CounterResult result = TQVOptionsRules::SetZaehlerstand(n, &error);
    // The counter is re-read even after a failure; a database error while reading leaves -1, and
    // the field then keeps the typed value.
    qint64 now = -1;
    try {
        now = TQVOptionsRules::Zaehlerstand();
    } catch (const kx::db::FbError &) {
    }
    if (now >= 0)
        ui->edLMNrAutoIncValue->setText(QString::number(now));
    ui->btLMNrAutoIncAendern->setVisible(false);
    switch (result) {
    case TQVOptionsRules::CounterResult::Changed:
        ShowTaskMessage(this, QStringLiteral("Zählerstand geändert"),
                        QStringLiteral("Das nächste neue Exemplar erhält die LM-Nr. ") + QString::number(n + 1),
                        QStringLiteral("I"));
        break;
    case TQVOptionsRules::CounterResult::Refused:
        // A refusal's text is shown as given, while a failure's text below is escaped.
        ShowTaskMessage(this, QStringLiteral("Zählerstand nicht geändert"),
                        error, QStringLiteral("W"));
        break;
    case TQVOptionsRules::CounterResult::Failed:
        ShowTaskMessage(this, QStringLiteral("Fehler"),
                        QStringLiteral("Zählerstand konnte nicht geändert werden.<br><br>") + error.toHtmlEscaped(),
                        QStringLiteral("W"));
        break;
    }
}

bool TfrmOptions::Speichern()
{
    const QList<QLineEdit *> dates{ui->eAusleihperiodeA, ui->eAusleihperiodeE, ui->eAnmeldetermin,
                                   ui->eZahlungstermin, ui->eRueckgabetermin};
    for (QLineEdit *edit : dates) {
        // Empty dates are allowed; the first non-empty invalid date switches to the lending tab,
        // takes the focus and stops the save before anything is written.
        if (!edit->text().trimmed().isEmpty() && !TextToDate(edit->text()).isValid()) {
            ui->pgcOptions->setCurrentWidget(ui->tsAusleihe);
            edit->setFocus();
            ShowTaskMessage(this, QStringLiteral("ungültiges Datum"),
                            QStringLiteral("<b>") + edit->text().toHtmlEscaped() +
                                QStringLiteral("</b> ist kein gültiges Datum. Bitte geben Sie das Datum als "
                                               "TT.MM.JJJJ ein oder lassen Sie das Feld leer."),
                            QStringLiteral("W"));
            return false;
        }
    }
    QString error;
    bool saved = false;
    {
        TQVWaitCursor wait;
        // Save receives the values as shown; on failure it fills error, which is shown escaped.
        saved = m_rules.Save(values(), &error);
    }
    if (!saved) {
        ShowTaskMessage(this, QStringLiteral("Fehler"),
                        QStringLiteral("Fehler beim Speichern der Daten.<br><br>") + error.toHtmlEscaped(),
                        QStringLiteral("W"));
        return false;
    }
    // After a successful save the clear flag is reset and the password field emptied, so the
    // entered password does not stay in the dialog.
    m_pwLeeren = false;
    ui->edPWAdmin->clear();
    return true;
}
