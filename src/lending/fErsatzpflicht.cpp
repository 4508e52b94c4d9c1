/*
 * Shows the pupils with outstanding replacement claims for lent copies and lets the user delete
 * claims, book a payment against them or print a parent letter. All state lives in a
 * TQVErsatzpflicht. The filter combos and the pupil grid call into it, then sync redraws the pupil
 * list and syncClaims redraws the claims of the selected pupil. Paying opens
 * TfrmErsatzpflichtZahlungBuchen, which reads the same rules object by reference to show the pupil
 * and to check the amount. Copies and pupils changed during the session are handed to the main
 * data module once the window closes.
 */
#include "lending/fErsatzpflicht.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "domain/accounts/accountbookings.h"
#include "domain/data.h"
#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/prompts.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "domain/workconnection.h"
#include "pupils/qvschule.h"
#include "ui/qvmessages.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui/widgethelpers.h"
#include "ui_fErsatzpflicht.h"
#include "ui_fErsatzpflichtZahlungBuchen.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

// ---------------------------------------------------------------------------------------------
// Payment dialog

TfrmErsatzpflichtZahlungBuchen::TfrmErsatzpflichtZahlungBuchen(const TQVErsatzpflicht &rules, QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmErsatzpflichtZahlungBuchen>()), m_rules(rules)
{
    ui->setupUi(this);
    // The account names are added in index order, and the combo's index is what payment stores as
    // konto.
    ui->eKonto->addItems(MoneyAccountNames());
    ui->eKategorie->addItem(QStringLiteral("LM-Ersatz"));
    ui->eArt->addItem(QStringLiteral("Einnahme"));
    connect(ui->eBetrag, &QLineEdit::textChanged, this,
            [this](const QString &t) { ui->btBuchen->setEnabled(TQVErsatzpflicht::PaymentAmountValid(t)); });
    connect(ui->btBuchen, &QPushButton::clicked, this, [this] { buchen(); });
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmErsatzpflichtZahlungBuchen::~TfrmErsatzpflichtZahlungBuchen() = default;

bool TfrmErsatzpflichtZahlungBuchen::execute(const TQVErsatzpflicht::Payment &preset)
{
    ui->eDatum->setText(DateToText(preset.datum, QStringLiteral("dd.mm.yyyy")));
    // preset.konto is an index into the account names added in the constructor.
    ui->eKonto->setCurrentIndex(preset.konto);
    ui->eBelegNr->setText(preset.belegNr);
    ui->eBuchungstext->setText(preset.buchungstext);
    ui->eName->setText(m_rules.aBenutzerName);
    ui->eBenutzerID->setText(QString::number(m_rules.aBenutzerID));
    ui->eBetrag->setText(preset.betrag);
    // Set directly because textChanged does not fire when the preset equals the field's current
    // text, e.g. an empty amount put into the empty field.
    ui->btBuchen->setEnabled(TQVErsatzpflicht::PaymentAmountValid(preset.betrag));
    // The amount is focused and selected, so typing replaces the proposed value.
    ui->eBetrag->setFocus();
    ui->eBetrag->selectAll();
    return exec() == QDialog::Accepted;
}

TQVErsatzpflicht::Payment TfrmErsatzpflichtZahlungBuchen::payment() const
{
    TQVErsatzpflicht::Payment p;
    // buchen rejects an unreadable date before accepting, so after execute returns true this date
    // is set.
    p.datum = ParseDateInput(ui->eDatum->text().trimmed());
    p.konto = ui->eKonto->currentIndex();
    p.belegNr = ui->eBelegNr->text().trimmed();
    p.buchungstext = ui->eBuchungstext->text().trimmed();
    // The amount is passed untrimmed, as typed: the same text that PaymentAmountValid accepted.
    p.betrag = ui->eBetrag->text();
    return p;
}

void TfrmErsatzpflichtZahlungBuchen::buchen()
{
    // The amount check is repeated here because this method is the only path to accept.
    if (!TQVErsatzpflicht::PaymentAmountValid(ui->eBetrag->text()))
        return;
    if (!IsDateSet(ParseDateInput(ui->eDatum->text().trimmed()))) {
        ShowTaskMessage(this, QStringLiteral("Daten unvollständig"),
                        QStringLiteral("Bitte geben Sie ein gültiges Buchungsdatum ein."), QStringLiteral("I"));
        ui->eDatum->setFocus();
        return;
    }
    // An amount below the claimed value needs confirmation: an error sound, then a yes/no
    // question. Answering no returns to the amount field with the dialog still open.
    if (m_rules.PaymentBelowValue(ui->eBetrag->text())) {
        PlayWaveResource(QStringLiteral("error"));
        if (!Prompts().AskYesNo(m_rules.PaymentQuestion(ui->eBetrag->text()), TQVBoxIcon::Question,
                                QStringLiteral("Hinweis"))) {
            ui->eBetrag->setFocus();
            return;
        }
    }
    accept();
}

// ---------------------------------------------------------------------------------------------
// Claims window

TfrmErsatzpflicht::TfrmErsatzpflicht(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmErsatzpflicht>())
{
    ui->setupUi(this);
    // Without lending parameters the depreciation rate defaults to 100; the last argument is true
    // only when a program environment exists and runs read-only.
    m_rules = std::make_unique<TQVErsatzpflicht>(WorkConnectionOrNull(),
                                                 LendingParams ? LendingParams->Abschreibungssatz : 100,
                                                 ProgEnv && ProgEnv->ReadOnly);
    // The filter label uses the school's own group name, or Klasse when no school data is loaded.
    ui->lbFilterKlasse->setText((SchoolData ? SchoolData->Gruppenbezeichnung : QStringLiteral("Klasse")) + u' ');
    ui->sgBenutzer->setColumnCount(2);
    ui->sgBenutzer->setHorizontalHeaderLabels({QStringLiteral("SID"), QStringLiteral("Name, Vorname, Klasse")});
    ui->sgBenutzer->verticalHeader()->setVisible(false);
    ui->sgBenutzer->horizontalHeader()->setStretchLastSection(true);
    ui->sgBenutzer->setColumnHidden(0, true); // the pupil's ID: kept in the row, not shown
    ui->sgLernmittel->setColumnCount(6);
    ui->sgLernmittel->setHorizontalHeaderLabels({QStringLiteral("Lernmittel-Nr."), QStringLiteral("Titel"),
                                                 QStringLiteral("Zustand"), QStringLiteral("Kaufpreis"),
                                                 QStringLiteral("Ausleihe"), QStringLiteral("Zeitwert")});
    ui->sgLernmittel->verticalHeader()->setVisible(false);
    ui->sgLernmittel->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column sizes to its content except the title, which takes the remaining width.
    ui->sgLernmittel->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // the pupil list keeps the width of its names; the claims take the rest of the window
    ui->sgBenutzer->setMinimumWidth(260);
    ui->spLists->setChildrenCollapsible(false);
    ui->spLists->setStretchFactor(0, 0);
    ui->spLists->setStretchFactor(1, 1);
    ui->btLMErsatz->setToolTip(QStringLiteral("Elternbrief Ersatzpflicht drucken\n\n(Formular \"Lernmittel-Ersatz.tbv\")"));

    m_letterMenu = new QMenu(this);
    m_letterMenu->setObjectName(QStringLiteral("pmnuPrint"));
    // Four letter forms. Variant 0 has no number in its caption, and variants 1 to 3 append
    // theirs, e.g. variant 2 reads Formular: Lernmittel-Ersatz 2.
    for (int variant = 0; variant <= 3; ++variant) {
        QAction *a = m_letterMenu->addAction(QStringLiteral("Formular: Lernmittel-Ersatz") +
                                             (variant ? u' ' + QString::number(variant) : QString()));
        connect(a, &QAction::triggered, this, [this, variant] { letter(variant); });
    }

    connect(ui->eFilterKlasse, &QComboBox::activated, this, [this] { filterChanged(); });
    connect(ui->eFilterTID, &QComboBox::activated, this, [this] { filterChanged(); });
    // Ignores notifications that do not move to another pupil, including a row the rules already
    // hold as current. A failed SelectPupil is reported, and the claims grid is still redrawn.
    connect(ui->sgBenutzer, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row == previous || row == m_rules->currentPupil)
            return;
        try {
            m_rules->SelectPupil(row);
        } catch (const kx::db::FbError &e) {
            ShowDataError(e);
        }
        syncClaims();
    });
    // Only a positive copy number opens the copy data; currentCopy gives -1 when there is no valid
    // row.
    auto showCopy = [this] {
        const int copy = currentCopy();
        if (copy > 0)
            TQVServices::Data().ShowExemplardaten(copy, false);
    };
    connect(ui->sgLernmittel, &QTableWidget::cellDoubleClicked, this, showCopy);
    connect(ui->btLMDaten, &QPushButton::clicked, this, showCopy);
    connect(ui->btLoeschen, &QPushButton::clicked, this, [this] { deleteClaims(); });
    connect(ui->btZahlung, &QPushButton::clicked, this, [this] { pay(); });
    connect(ui->btLMErsatz, &QPushButton::clicked, this, [this] {
        // The popup's top is placed one menu height above the button's top edge, so the menu opens
        // above the button.
        m_letterMenu->popup(ui->btLMErsatz->mapToGlobal(QPoint(0, -m_letterMenu->sizeHint().height())));
    });
    connect(ui->btListe, &QPushButton::clicked, this, [this] {
        // The list is printed for the class text shown in the filter and for the title filter held
        // in the rules.
        TQVServices::Reports().PrintErsatzansprueche(ui->eFilterKlasse->currentText(), m_rules->fTID);
    });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmErsatzpflicht::~TfrmErsatzpflicht() = default;

void TfrmErsatzpflicht::setPlacement(const QRect &geometry)
{
    // An invalid rectangle, such as a default-constructed one, leaves the form's own geometry in
    // place.
    if (geometry.isValid())
        setGeometry(geometry);
}

bool TfrmErsatzpflicht::execute()
{
    try {
        TQVWaitWindow wait(QStringLiteral("Schülerdaten laden"));
        // Open fills the pupil, class and title lists; a database error is shown and the window
        // opens with whatever was loaded.
        m_rules->Open();
    } catch (const kx::db::FbError &e) {
        ShowDataError(e);
    }
    {
        // Signals are blocked so that filling the combo boxes triggers no filter change before
        // sync.
        const QSignalBlocker b1(ui->eFilterKlasse);
        const QSignalBlocker b2(ui->eFilterTID);
        ui->eFilterKlasse->addItems(m_rules->klassen);
        ui->eFilterTID->addItems(m_rules->titel);
    }
    sync();
    const bool ok = exec() == QDialog::Accepted;
    // Runs whether or not the window was accepted, so the main window's rows show the claims
    // cleared or paid in this session.
    if (dmData && (!m_rules->changedCopies.isEmpty() || !m_rules->changedPupils.isEmpty())) {
        TQVChangedRows rows; // the main window's tables show the cleared claims and balances
        rows.copies = m_rules->changedCopies;
        rows.pupils = m_rules->changedPupils;
        dmData->RefreshChangedRows(rows);
    }
    return ok;
}

void TfrmErsatzpflicht::filterChanged()
{
    try {
        TQVWaitWindow wait(QStringLiteral("Schülerdaten laden"));
        // Both filters are applied together from the combos' current texts, whichever one changed.
        m_rules->SetFilter(ui->eFilterKlasse->currentText(), ui->eFilterTID->currentText());
    } catch (const kx::db::FbError &e) {
        ShowDataError(e);
    }
    sync();
}

void TfrmErsatzpflicht::sync()
{
    {
        // Blocked so that rebuilding rows and restoring the current cell never reach the
        // currentCellChanged handler and select a pupil again.
        const QSignalBlocker block(ui->sgBenutzer);
        ui->sgBenutzer->setRowCount(int(m_rules->pupils.size()));
        for (int i = 0; i < m_rules->pupils.size(); ++i) {
            ui->sgBenutzer->setItem(i, 0, NewGridCell(QString::number(m_rules->pupils.at(i).id), Qt::AlignCenter));
            ui->sgBenutzer->setItem(i, 1, NewGridCell(m_rules->pupils.at(i).text));
        }
        // Column 1 is used because column 0 is hidden; a negative currentPupil leaves no
        // selection.
        if (m_rules->currentPupil >= 0)
            ui->sgBenutzer->setCurrentCell(m_rules->currentPupil, 1);
    }
    ui->btListe->setVisible(m_rules->listeVisible());
    syncClaims();
}

void TfrmErsatzpflicht::syncClaims()
{
    const QList<TQVClaim> &claims = m_rules->claims;
    ui->sgLernmittel->setRowCount(int(claims.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < claims.size(); ++i) {
        const TQVClaim &c = claims.at(i);
        ui->sgLernmittel->setItem(i, 0, NewGridCell(QString::number(c.copyID), Qt::AlignCenter));
        ui->sgLernmittel->setItem(i, 1, NewGridCell(c.titel));
        ui->sgLernmittel->setItem(i, 2, NewGridCell(c.zustand, Qt::AlignCenter));
        ui->sgLernmittel->setItem(i, 3, NewGridCell(CurrencyToText(c.kaufpreis, true, true), right));
        // The lending count is shown as an ordinal, e.g. 3 is shown as 3 followed by a period.
        ui->sgLernmittel->setItem(i, 4, NewGridCell(QString::number(c.ausleihen) + u'.', Qt::AlignCenter));
        ui->sgLernmittel->setItem(i, 5, NewGridCell(CurrencyToText(c.zeitwert, true, true), right));
    }
    // The first claim is selected so that copy data and delete have a copy to act on.
    if (!claims.isEmpty())
        ui->sgLernmittel->setCurrentCell(0, 0);
    ui->lbName->setText(m_rules->lbName);
    ui->lbSUMPreis->setText(m_rules->lbSUMPreis);
    // claimsShown decides whether the grid is usable and whether the bottom panel and the copy
    // button are visible.
    ui->sgLernmittel->setEnabled(m_rules->claimsShown);
    ui->pnBottom->setVisible(m_rules->claimsShown);
    ui->btLMDaten->setVisible(m_rules->claimsShown);
    // Delete and payment both follow the rules' changeEnabled.
    ui->btLoeschen->setEnabled(m_rules->changeEnabled());
    ui->btZahlung->setEnabled(m_rules->changeEnabled());
}

int TfrmErsatzpflicht::currentCopy() const
{
    const int row = ui->sgLernmittel->currentRow();
    // Returns -1 when there is no current row or the row lies past the claims list; callers treat
    // that as no copy.
    return row >= 0 && row < m_rules->claims.size() ? m_rules->claims.at(row).copyID : -1;
}

void TfrmErsatzpflicht::deleteClaims()
{
    const int copy = currentCopy();
    // Needs both a selected claim and a current pupil.
    if (copy < 0 || m_rules->aBenutzerID < 0)
        return;
    QString name = m_rules->aBenutzerName;
    // Angle brackets are removed from the name before escaping, so they do not appear in the
    // question at all.
    name.remove(u'<').remove(u'>');
    const int choice = AskTaskMultiChoice(
        this, QStringLiteral("Ersatzansprüche löschen"),
        QStringLiteral("<B>Möchten Sie Ersatzansprüche an \"") + name.toHtmlEscaped() +
            QStringLiteral("\" löschen, ohne eine Zahlung zu verbuchen?"),
        QStringLiteral("Lernmittel-Nr. ") + QString::number(copy) +
            QStringLiteral(" löschen|Alle Ersatzansprüche löschen|Abbrechen"));
    // The options are split at the bar character. Choice 1 deletes only the current copy's claim
    // and choice 2 all claims of the pupil; any other answer returns.
    if (choice != 1 && choice != 2)
        return;
    QString error;
    const bool ok = choice == 1 ? m_rules->Delete(copy, &error) : m_rules->DeleteAll(&error);
    // A failure without error text stays silent; sync runs in every case so the grids follow the
    // rules.
    if (!ok && !error.isEmpty())
        ShowTaskMessage(this, QStringLiteral("Fehler"), error, QStringLiteral("W"));
    sync();
}

void TfrmErsatzpflicht::pay()
{
    if (m_rules->aBenutzerID < 0 || m_rules->claims.isEmpty())
        return;
    TQVErsatzpflicht::Payment p;
    {
        // The dialog lives in its own block, so it is destroyed after payment has been read and
        // before Pay runs.
        TfrmErsatzpflichtZahlungBuchen dlg(*m_rules, this);
        if (!dlg.execute(m_rules->PaymentDefaults()))
            return;
        p = dlg.payment();
    }
    QString heading;
    QString error;
    // Without lending parameters, Pay gets a null lending start date.
    const QDate beginn = LendingParams ? LendingParams->LMABeginn : QDate();
    // On failure the rules supply both heading and text, and sync runs as well so the grids match
    // the rules after the attempt.
    if (!m_rules->Pay(p, beginn, &heading, &error)) {
        ShowTaskMessage(this, heading, error, QStringLiteral("W"));
        sync();
        return;
    }
    sync();
    PlayWaveResource(QStringLiteral("signal"));
}

void TfrmErsatzpflicht::letter(int variant)
{
    if (m_rules->aBenutzerID < 0)
        return;
    bool missing = false;
    QString text;
    // The template folder is empty when no program environment exists.
    const QString forms = ProgEnv ? ProgEnv->TemplateDir() : QString();
    const QString file = TQVErsatzpflicht::LetterFile(forms, variant, &missing, &text);
    // A warning about the form does not stop the print; it is skipped only when the returned path
    // does not exist.
    if (missing)
        ShowTaskMessage(this, QStringLiteral("Formular nicht vorhanden"), text, QStringLiteral("W"));
    if (!QFileInfo::exists(file))
        return;
    // The letter's query receives the current pupil as parameter ID.
    TQVServices::Reports().PrintWPTReportQY(file, ClaimLetterSql(), {{QStringLiteral("ID"), m_rules->aBenutzerID}},
                                            QString());
}
