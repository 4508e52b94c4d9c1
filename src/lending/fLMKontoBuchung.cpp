/*
 * Runs the fee-account booking dialog. The setters only store the caller's presets; execute()
 * builds a fresh TQVKontoBuchung and hands them over. From then on each user edit is written into
 * that rules object and the widgets are redrawn from it. sync() copies all rules fields into the
 * widgets and ends with syncState(), which redraws only the kind buttons, the amount colour, the
 * panel colour and the book button. While either runs, m_syncing makes the edit handlers ignore
 * the signals the widgets emit. An event filter turns Enter into loading a pupil, taking a search
 * hit, or reformatting the date, and after the modal loop the changed pupils are refreshed in the
 * data module.
 */
#include "lending/fLMKontoBuchung.h"

#include "catalog/fLieferanten.h"
#include "domain/accounts/accountbookings.h"
#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/workconnection.h"
#include "ui/qvmessages.h"
#include "ui_fLMKontoBuchung.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>

namespace {

// HTML help text for the date field, shown as a message by the help button next to it.
const QString kHilfe = QStringLiteral(
    "<B>schnelle Datumseingabe (mögliche Eingaben):</B><BR><BR>TT.MM.JJJJ   oder   TT,MM,JJJJ<BR>TT.MM.JJ<BR><BR>"
    "TTMMJJJJ      (Eingaben ohne Punkte möglich)<BR>TTMMJJ<BR>TTMM        (nur Tag und Monat + Jahr wie letzte "
    "Eingabe)<BR>TT        (nur Tag + Monat und Jahr wie letzte Eingabe)<BR><BR>Leertaste   (= gleiches Datum wie "
    "letzte Eingabe)<BR>Plustaste   (= letzte Eingabe plus 1 Tag)<BR><BR>Nach Betätigen der ENTER-Taste wird die "
    "Eingabe in gültiges Datum umgewandelt.");

} // namespace

TfrmLMKontoBuchung::TfrmLMKontoBuchung(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmLMKontoBuchung>())
{
    ui->setupUi(this);
    ui->eKonto->addItems(MoneyAccountNames());
    // Index -1 leaves no account selected until sync applies the rules' konto.
    ui->eKonto->setCurrentIndex(-1);
    QStringList kategorien;
    // Categories come from the options store's "KT-KATEGORIE" list; without a store the list stays
    // empty and only typed categories are possible.
    if (OptionsStore)
        OptionsStore->AuswahldatenSetStringsName(kategorien, QStringLiteral("KT-KATEGORIE"));
    ui->eKategorie->addItems(kategorien);
    ui->eKategorie->setCurrentIndex(-1);
    // A typed category is cut at 20 characters.
    ui->eKategorie->lineEdit()->setMaxLength(20);
    ui->dgBenutzer->setColumnCount(1);
    ui->dgBenutzer->setHorizontalHeaderLabels({QStringLiteral("Auswahl")});
    ui->dgBenutzer->verticalHeader()->setVisible(false);
    ui->dgBenutzer->horizontalHeader()->setStretchLastSection(true);
    // The hit grid stays hidden until a search has hits and non-blank text, as refreshSearch
    // decides.
    ui->dgBenutzer->setVisible(false);
    // Each input gets the filter so Enter reaches eventFilter. The category combo's line edit
    // needs its own filter because key presses go to it and not to the combo box.
    for (QWidget *w : {static_cast<QWidget *>(ui->eDatum), static_cast<QWidget *>(ui->eBelegNr),
                       static_cast<QWidget *>(ui->eBuchungstext), static_cast<QWidget *>(ui->ePerson),
                       static_cast<QWidget *>(ui->eBenutzerID), static_cast<QWidget *>(ui->eBetrag),
                       static_cast<QWidget *>(ui->edSuchName), static_cast<QWidget *>(ui->eKonto),
                       static_cast<QWidget *>(ui->eKategorie), static_cast<QWidget *>(ui->rbEinnahme),
                       static_cast<QWidget *>(ui->rbAusgabe)})
        w->installEventFilter(this);
    ui->eKategorie->lineEdit()->installEventFilter(this);

    // For a pointer to a QString member of the rules, this builds a handler that writes the text
    // there, marks the rules edited and redraws only the state part. For example, typing in
    // eBelegNr sets m_rules->belegNr. Signals that arrive during sync or before execute() created
    // the rules are ignored.
    auto edited = [this](QString TQVKontoBuchung::*field) {
        return [this, field](const QString &text) {
            if (m_syncing || !m_rules)
                return;
            (*m_rules).*field = text;
            m_rules->Edited();
            syncState();
        };
    };
    connect(ui->eDatum, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::datum));
    connect(ui->eBelegNr, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::belegNr));
    connect(ui->eBuchungstext, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::buchungstext));
    connect(ui->ePerson, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::person));
    connect(ui->eBenutzerID, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::benutzerNr));
    connect(ui->eBetrag, &QLineEdit::textEdited, this, edited(&TQVKontoBuchung::betrag));
    // When the amount field is left, a parsable amount is rewritten in Money's own text form in
    // both the rules and the field; an unparsable text stays as typed.
    connect(ui->eBetrag, &QLineEdit::editingFinished, this, [this] {
        if (m_syncing || !m_rules)
            return;
        if (const std::optional<Money> m = Money::parse(m_rules->betrag)) {
            m_rules->betrag = m->toString();
            const QSignalBlocker block(ui->eBetrag);
            ui->eBetrag->setText(m_rules->betrag);
        }
    });
    // currentIndexChanged also fires when sync sets the index, so the m_syncing guard keeps that
    // from counting as an edit.
    connect(ui->eKonto, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_syncing || !m_rules)
            return;
        m_rules->konto = index;
        m_rules->Edited();
        syncState();
    });
    // Unlike the other fields, a category change is followed by a full sync, and focus moves to
    // the field the rules name in focus.
    connect(ui->eKategorie, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (m_syncing || !m_rules)
            return;
        m_rules->SetKategorie(text);
        sync();
        focusField(m_rules->focus);
    });
    // The buttons set the kind to "E" or "A" in the rules, and syncState redraws the buttons from
    // it.
    connect(ui->rbEinnahme, &QRadioButton::clicked, this, [this] {
        if (!m_syncing && m_rules) {
            m_rules->SetArt(QStringLiteral("E"));
            syncState();
        }
    });
    connect(ui->rbAusgabe, &QRadioButton::clicked, this, [this] {
        if (!m_syncing && m_rules) {
            m_rules->SetArt(QStringLiteral("A"));
            syncState();
        }
    });
    connect(ui->edSuchName, &QLineEdit::textEdited, this, [this] { refreshSearch(); });
    connect(ui->dgBenutzer, &QTableWidget::cellClicked, this, [this](int row, int) { pickSearchHit(row); });
    connect(ui->btBuchen, &QPushButton::clicked, this, [this] { buchen(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btLieferant, &QToolButton::clicked, this, [this] { pickLieferant(); });
    connect(ui->btDatumHilfe, &QToolButton::clicked, this,
            [this] { ShowTaskMessage(this, QStringLiteral("Hinweis"), kHilfe, QStringLiteral("I")); });
}

TfrmLMKontoBuchung::~TfrmLMKontoBuchung() = default;

// The preset setters only store their values; they take effect in the next execute(), which passes
// them to Preset before Open.
void TfrmLMKontoBuchung::setArt(const QString &art)
{
    m_presetArt = art;
}

void TfrmLMKontoBuchung::setKategorie(const QString &kategorie)
{
    m_presetKategorie = kategorie;
}

void TfrmLMKontoBuchung::setBenutzerNr(const QString &nr)
{
    m_presetNr = nr;
}

void TfrmLMKontoBuchung::setPerson(const QString &person)
{
    m_presetPerson = person;
}

void TfrmLMKontoBuchung::setBuchungstext(const QString &text)
{
    m_presetText = text;
}

void TfrmLMKontoBuchung::setFocus(Focus field)
{
    m_presetFocus = field;
}

void TfrmLMKontoBuchung::setKlassenText(const QString &klasse)
{
    // Stored here and cleared again when execute() returns.
    m_klassenText = klasse;
}

bool TfrmLMKontoBuchung::execute(int aBuchungID, int aBenutzerID)
{
    const QString bz = LendingParams ? LendingParams->BezeichnungLeihpreis : QString();
    const QDate beginn = LendingParams ? LendingParams->LMABeginn : QDate();
    // Each execute() builds a new rules object, so only the stored presets carry over from an
    // earlier run. Without LendingParams, the fee label is empty and the start date is null.
    m_rules = std::make_unique<TQVKontoBuchung>(WorkConnectionOrNull(), bz, beginn);
    m_rules->Preset(m_presetArt, m_presetKategorie, m_presetNr, m_presetPerson, m_presetText);
    QList<TQVKontoBuchung::Message> messages;
    m_rules->Open(aBuchungID, aBenutzerID, &messages);
    // When the dialog is opened for a known pupil (ID >= 0), the focus that Open put on the
    // receipt number moves to the amount.
    if (aBenutzerID >= 0 && m_rules->focus == TQVKontoBuchung::Field::BelegNr)
        m_rules->focus = TQVKontoBuchung::Field::Betrag;
    // A preset focus from the caller then overrides that; Person and Standard keep what Open
    // chose.
    switch (m_presetFocus) {
    case Focus::Betrag:
        m_rules->focus = TQVKontoBuchung::Field::Betrag;
        break;
    case Focus::Buchungstext:
        m_rules->focus = TQVKontoBuchung::Field::Buchungstext;
        break;
    case Focus::BenutzerNr:
        m_rules->focus = TQVKontoBuchung::Field::BenutzerNr;
        break;
    case Focus::Person:
    case Focus::Standard:
        break;
    }
    const bool search = m_rules->searchPanelVisible();
    ui->pnBenutzerSuchen->setVisible(search);
    // Without the search panel, the dialog is narrowed to 550 pixels and keeps its height.
    if (!search)
        resize(550, height());
    ui->btLieferant->setEnabled(m_rules->pupilFieldsEnabled());
    ui->eBenutzerID->setEnabled(m_rules->pupilFieldsEnabled());
    ui->lbNrHinweis->setVisible(m_rules->pupilFieldsEnabled());
    sync();
    show(messages);
    // Focus is set through a zero-delay timer, so it happens once exec's event loop runs and the
    // dialog is visible.
    QTimer::singleShot(0, this, [this] { focusField(m_rules->focus); });
    const bool ok = exec() == QDialog::Accepted;
    m_klassenText.clear();
    // Only when the data module exists and the rules recorded changed pupils are those rows
    // refreshed.
    if (dmData && !m_rules->changedPupils.isEmpty()) {
        TQVChangedRows rows; // the main window's pupil rows show the new balances
        rows.pupils = m_rules->changedPupils;
        dmData->RefreshChangedRows(rows);
    }
    // True only when the dialog was accepted and the rules report a database change. btnClose
    // accepts, while Escape rejects and so returns false even after saved bookings.
    return ok && m_rules->dataBaseChanged;
}

QString TfrmLMKontoBuchung::bookingDateText() const
{
    // Empty before the first execute().
    return m_rules ? m_rules->datum : QString();
}

void TfrmLMKontoBuchung::sync()
{
    if (!m_rules)
        return;
    m_syncing = true;
    const TQVKontoBuchung &r = *m_rules;
    // Text is set only when it differs, so the cursor and selection of an unchanged field are
    // kept.
    auto setText = [](QLineEdit *e, const QString &t) {
        if (e->text() != t)
            e->setText(t);
    };
    setText(ui->eDatum, r.datum);
    setText(ui->eBelegNr, r.belegNr);
    setText(ui->eBuchungstext, r.buchungstext);
    setText(ui->ePerson, r.person);
    setText(ui->eBenutzerID, r.benutzerNr);
    setText(ui->eBetrag, r.betrag);
    ui->eKonto->setCurrentIndex(r.konto);
    // The category is matched by text. If it is not in the list, the index becomes -1 and the text
    // goes into the editable field.
    if (ui->eKategorie->currentText() != r.kategorie) {
        const int i = ui->eKategorie->findText(r.kategorie);
        ui->eKategorie->setCurrentIndex(i);
        if (i < 0)
            ui->eKategorie->setEditText(r.kategorie);
    }
    // The caption is escaped because the label shows rich text.
    ui->lbTitel->setText(QStringLiteral("<b>") + r.caption.toHtmlEscaped() + QStringLiteral("</b>"));
    ui->lbKontostand->setText(r.kontostandText);
    ui->lbSchuelerName->setText(r.schuelerName);
    // For a fee category, the text and person fields are tinted with the window colour.
    const QString tint = r.feeCategory ? QStringLiteral("QLineEdit { background: palette(window); }") : QString();
    ui->eBuchungstext->setStyleSheet(tint);
    ui->ePerson->setStyleSheet(tint);
    // m_syncing is dropped before syncState, which sets and clears it on its own.
    m_syncing = false;
    syncState();
}

void TfrmLMKontoBuchung::syncState()
{
    if (!m_rules)
        return;
    const TQVKontoBuchung &r = *m_rules;
    m_syncing = true;
    // Auto-exclusive is switched off so both buttons can be unchecked when the kind is neither "E"
    // nor "A". With it on, Qt would not let setChecked(false) uncheck the checked button.
    ui->rbEinnahme->setAutoExclusive(false);
    ui->rbAusgabe->setAutoExclusive(false);
    ui->rbEinnahme->setChecked(r.art == QLatin1String("E"));
    ui->rbAusgabe->setChecked(r.art == QLatin1String("A"));
    ui->rbEinnahme->setAutoExclusive(true);
    ui->rbAusgabe->setAutoExclusive(true);
    m_syncing = false;
    ui->lbBuchung->setText(QStringLiteral("<b>") + r.artText() + QStringLiteral("</b>"));
    // Amounts of expenses ("A") are shown in red.
    ui->eBetrag->setStyleSheet(r.art == QLatin1String("A") ? QStringLiteral("QLineEdit { color: red; }")
                                                           : QStringLiteral("QLineEdit { color: black; }"));
    // The panel is orange while the rules report changed entries, blue otherwise.
    ui->pnTop->setStyleSheet(r.changed ? QStringLiteral("QFrame#pnTop { background: #F5A623; }")
                                       : QStringLiteral("QFrame#pnTop { background: #9CC3E6; }"));
    ui->btBuchen->setEnabled(r.buchenEnabled());
}

void TfrmLMKontoBuchung::focusField(TQVKontoBuchung::Field field)
{
    QWidget *w = nullptr;
    switch (field) {
    case TQVKontoBuchung::Field::Datum:
        w = ui->eDatum;
        break;
    case TQVKontoBuchung::Field::BelegNr:
        w = ui->eBelegNr;
        break;
    case TQVKontoBuchung::Field::Buchungstext:
        w = ui->eBuchungstext;
        break;
    case TQVKontoBuchung::Field::Kategorie:
        w = ui->eKategorie;
        break;
    case TQVKontoBuchung::Field::Konto:
        w = ui->eKonto;
        break;
    case TQVKontoBuchung::Field::BenutzerNr:
        // When the pupil-number field is disabled, focus falls back to the amount.
        w = ui->eBenutzerID->isEnabled() ? static_cast<QWidget *>(ui->eBenutzerID) : ui->eBetrag;
        break;
    case TQVKontoBuchung::Field::Betrag:
        w = ui->eBetrag;
        break;
    case TQVKontoBuchung::Field::None:
        break;
    }
    if (w) {
        w->setFocus();
        // Line edits get their text selected so that typing replaces it; combo boxes only receive
        // focus.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    }
}

void TfrmLMKontoBuchung::show(const QList<TQVKontoBuchung::Message> &messages)
{
    for (const TQVKontoBuchung::Message &m : messages)
        Prompts().Message(m.heading, m.text, m.kind, QString(), m.detail);
}

void TfrmLMKontoBuchung::refreshSearch()
{
    if (!m_rules)
        return;
    QList<TQVKontoBuchung::Message> messages;
    const QString text = ui->edSuchName->text();
    // The hits are kept in m_hits so that a row can be mapped to its id. The first row is made
    // current so Enter in the search field takes it.
    m_hits = m_rules->Search(text, &messages);
    ui->dgBenutzer->setRowCount(int(m_hits.size()));
    for (int i = 0; i < m_hits.size(); ++i)
        ui->dgBenutzer->setItem(i, 0, new QTableWidgetItem(m_hits.at(i).auswahl));
    if (!m_hits.isEmpty())
        ui->dgBenutzer->setCurrentCell(0, 0);
    // The grid is shown only with hits and non-blank text; messages from the search are shown
    // afterwards.
    ui->dgBenutzer->setVisible(!m_hits.isEmpty() && !text.trimmed().isEmpty());
    show(messages);
}

void TfrmLMKontoBuchung::pickSearchHit(int row)
{
    // Rows outside m_hits are ignored.
    if (!m_rules || row < 0 || row >= m_hits.size())
        return;
    QList<TQVKontoBuchung::Message> messages;
    m_rules->LoadPupil(m_hits.at(row).id, &messages);
    sync();
    show(messages);
    focusField(m_rules->focus);
}

void TfrmLMKontoBuchung::pickLieferant()
{
    if (!m_rules)
        return;
    TfrmLieferanten f(this);
    // The supplier picker runs with execute(true). On a chosen supplier, LoadPupil(-1) clears the
    // pupil and the supplier's ID goes into person. Focus goes to the amount in every case.
    if (f.execute(true) && !f.LieferantID.isEmpty()) {
        m_rules->LoadPupil(-1, nullptr);
        m_rules->person = f.LieferantID;
        sync();
    }
    focusField(TQVKontoBuchung::Field::Betrag);
}

void TfrmLMKontoBuchung::buchen()
{
    // Booking goes ahead only while the button is enabled, as syncState set it from buchenEnabled.
    if (!m_rules || !ui->btBuchen->isEnabled())
        return;
    QList<TQVKontoBuchung::Message> messages;
    const bool saved = m_rules->Save(&messages);
    sync();
    show(messages);
    // After a successful save, the search is cleared and refreshSearch empties and hides the hit
    // grid. A signal sound plays, and the dialog stays open for the next booking.
    if (saved) {
        ui->edSuchName->clear();
        refreshSearch();
        PlayWaveResource(QStringLiteral("signal"));
    }
    focusField(m_rules->focus);
}

bool TfrmLMKontoBuchung::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return and Enter key presses are handled here; everything else goes on to QDialog.
    if (event->type() != QEvent::KeyPress || !m_rules)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    if (watched == ui->eBenutzerID) {
        QList<TQVKontoBuchung::Message> messages;
        // The field's current text is taken into the rules before the pupil is loaded from it.
        m_rules->benutzerNr = ui->eBenutzerID->text();
        m_rules->LoadPupilFromField(&messages);
        sync();
        show(messages);
        focusField(m_rules->focus);
        return true;
    }
    if (watched == ui->edSuchName) {
        if (!ui->edSuchName->text().trimmed().isEmpty())
            pickSearchHit(ui->dgBenutzer->currentRow() >= 0 ? ui->dgBenutzer->currentRow() : 0);
        return true;
    }
    // Enter: the date as a date, then the next input
    m_rules->ReformatDatum();
    // This applies to every other filtered widget, not only the date. Returning true swallows the
    // Enter, so the dialog's default button does not fire.
    sync();
    focusNextChild();
    return true;
}
