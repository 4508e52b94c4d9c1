/*
 * Adds new copies of one title to the stock in a dialog, in three ways: a count of copies numbered
 * automatically, one copy under a typed or scanned number, or a list of serial numbers entered in
 * TfrmBestandZugangSNR, which adds them through ZugangSNR. prepare fills the shared inputs (date,
 * price, supplier, location, condition, edition, order) from the title and an optional order
 * receipt, and inputs() gathers them for each run of TQVBestandZugang. After an addition the stock
 * and title tables and the counter display are refreshed. The chosen condition index is saved when
 * the dialog closes and restored by the next prepare.
 */
#include "catalog/fBestandZugang.h"
#include "domain/dataerror.h"
#include "domain/prompts.h"
#include "ui/fDLGAuswahldatenDBSelect.h"

#include "catalog/fBestandZugangSNR.h"
#include "catalog/fLieferanten.h"
#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbtable.h"
#include "firebird/fbvalue.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fBestandZugang.h"

#include <QtGui/QIntValidator>
#include <QtGui/QKeyEvent>
#include <QtGui/QRegularExpressionValidator>

using kx::db::FbError;
using kx::db::FbValue;

namespace {
// Option keys under which the last chosen condition index is kept in the database settings.
const QString kCategory = QStringLiteral("LERNMITTEL");
const QString kCondition = QStringLiteral("Zustand Zugang");

// Escapes plain text for the HTML message boxes and turns its line breaks into <br>. For example,
// a two-line title block becomes one escaped line with a break.
QString html(const QString &plain)
{
    return plain.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}
} // namespace

TfrmBestandZugang::TfrmBestandZugang(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmBestandZugang>())
{
    m_ui->setupUi(this);
    Ui::TfrmBestandZugang &u = *m_ui;
    // digits only (and Backspace)
    const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // One validator serves three fields. The pattern also matches empty text, so each field can
    // still be cleared.
    u.eAnzahl->setValidator(digits);
    u.eEigeneLMNummer->setValidator(digits);
    u.eBestellscheinNr->setValidator(digits);

    connect(u.rbAuto, &QRadioButton::clicked, this, &TfrmBestandZugang::chooseAuto);
    connect(u.rbEigene, &QRadioButton::clicked, this, &TfrmBestandZugang::chooseOwn);
    // The Zugang button is enabled only while the quantity is a positive number.
    connect(u.eAnzahl, &QLineEdit::textChanged, this, &TfrmBestandZugang::updateZugangButton);
    connect(u.btZugang, &QPushButton::clicked, this, &TfrmBestandZugang::ZugangAuto);
    connect(u.eEigeneLMNummer, &QLineEdit::returnPressed, this, &TfrmBestandZugang::ZugangEigeneNr);
    connect(u.btSNR, &QPushButton::clicked, this, &TfrmBestandZugang::EingabeNummern);
    connect(u.btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(u.btLieferant, &QToolButton::clicked, this, [this] {
        TfrmLieferanten f(this);
        if (f.execute(true))
            m_ui->eLieferant->setText(f.LieferantID);
    });
    connect(u.btStandort, &QToolButton::clicked, this, [this] {
        // Nothing happens in read-only mode or without OptionsStore. An empty result or "{EMPTY}"
        // leaves the field unchanged.
        if (ProgEnv->ReadOnly || !OptionsStore)
            return;
        const QString s = DLGAuswahldatenToString(QStringLiteral("STANDORT"), m_ui->eStandort->text(), false);
        if (!s.isEmpty() && s != QLatin1String("{EMPTY}"))
            m_ui->eStandort->setText(s);
    });
    connect(u.btZugangsliste, &QPushButton::clicked, this, [this] {
        // The list covers a single day: the date chosen in the dialog is both start and end.
        TQVServices::Reports().PrintZugangsliste(m_ui->eDatum->date(), m_ui->eDatum->date());
    });
    connect(u.btHilfe, &QPushButton::clicked, this, [this] {
        ShowTaskMessage(
            this, QStringLiteral(" Hilfe"),
            QStringLiteral(
                "<b>Lernmittel-Nummern automatisch vergeben (empfohlen)</b><br>Geben Sie die Anzahl der neuen "
                "Exemplare ein und klicken Sie auf \"Zugang\". Jedes Exemplar erhält die nächste freie Nummer nach "
                "dem Zählerstand; anschließend drucken Sie die passenden Etiketten.<br><br>"
                "<b>Lernmittelexemplare mit eigener Nr. aufnehmen</b><br>Geben Sie die Nummer ein oder scannen Sie "
                "das Etikett eines vorhandenen Exemplars und drücken Sie ENTER. Eine Nummer, die schon vergeben ist, "
                "wird nicht aufgenommen.<br><br>"
                "<b>Eingabe Nummern</b><br>Exemplare mit aufgedruckten Serien- oder Gerätenummern: Nummern "
                "eingeben, scannen oder aus einer Textdatei (eine Nummer je Zeile) einlesen.<br><br>"
                "Die Angaben im unteren Teil (Datum, Preis, Lieferant, Standort, Rechnungs-Nr., Zustand, Ausleihen, "
                "Auflage, Bestellung) gelten für alle Exemplare, die in diesem Fenster aufgenommen werden."));
    });
}

TfrmBestandZugang::~TfrmBestandZugang() = default;

// Fills the dialog for one title. The order number and supplier are set only when the receipt
// carries them; otherwise those fields keep their text.
void TfrmBestandZugang::prepare(int titelID, const TQVOrderReceipt &receipt)
{
    Ui::TfrmBestandZugang &u = *m_ui;
    m_titelID = titelID;
    m_lineID = receipt.lineID;
    u.eZustand->clear();
    const QStringList conditions = LendingParams ? LendingParams->LMZustaende : QStringList();
    for (const QString &line : conditions)
        u.eZustand->addItem(line, line.section(u'=', 0, 0).trimmed());
    const int index = OptionsStore ? OptionsStore->ReadDBInteger(kCategory, kCondition, 0) : 0;
    // A stored index outside the list falls back to the first entry, or to -1 when there are no
    // conditions. For example, index 5 with three entries selects entry 0.
    u.eZustand->setCurrentIndex(index >= 0 && index < u.eZustand->count() ? index : (u.eZustand->count() ? 0 : -1));
    u.eDatum->setDate(QDate::currentDate());
    u.eAnzAusleihen->setValue(0);
    u.imgTitel->clear();
    u.lbEigeneNrErgebnis->clear();
    if (receipt.bestellNr > 0)
        u.eBestellscheinNr->setText(QString::number(receipt.bestellNr));
    if (!receipt.lieferant.isEmpty())
        u.eLieferant->setText(receipt.lieferant);

    kx::db::FbConnection &db = dmData->DataBase();
    try {
        kx::db::FbTable t(db, QStringLiteral("Titel"));
        t.setFilter(QStringLiteral("ID = :TID"), {{QStringLiteral("TID"), titelID}});
        t.setLazyBlobs(false);
        t.open();
        // With no such title, the title block, price, edition, location and picture keep their
        // previous contents.
        if (t.recordCount() > 0) {
            m_titleBlock = QStringLiteral("Titel: TID %1  %2\n%3\n%4")
                               .arg(titelID)
                               .arg(t.field(QStringLiteral("Systematikgruppe")).asString(),
                                    t.field(QStringLiteral("Titel")).asString(),
                                    t.field(QStringLiteral("Bestellnummer")).asString());
            const FbValue price = t.field(QStringLiteral("Kaufpreis"));
            // A NULL purchase price or edition leaves its field empty.
            u.ePreis->setText(price.isNull() ? QString() : price.asMoney().toString(2) + QStringLiteral(" €"));
            const FbValue ed = t.field(QStringLiteral("Auflage"));
            u.eAuflage->setText(ed.isNull() ? QString() : QString::number(ed.asInt()));
            u.eStandort->setText(t.field(QStringLiteral("HauptstandortID")).asString());
            QImage img;
            if (img.loadFromData(t.field(QStringLiteral("Bild")).asBytes()))
                u.imgTitel->setPixmap(QPixmap::fromImage(img));
            else
                u.imgTitel->setText(QStringLiteral("Kein Bild"));
        }
    } catch (const FbError &e) {
        ShowTaskMessage(parentWidget(), QStringLiteral("Fehler: Daten lesen"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    u.lbTitel->setText(m_titleBlock);
    showCounter();

    // neither way is chosen; with a preset quantity (receipt of an order) automatic numbering is
    u.rbAuto->setAutoExclusive(false);
    // Auto-exclusive is switched off around the unchecking because an exclusive radio button that
    // is checked cannot be cleared by setChecked(false).
    u.rbAuto->setChecked(false);
    u.rbEigene->setChecked(false);
    u.rbAuto->setAutoExclusive(true);
    u.eAnzahl->setEnabled(true);
    u.eEigeneLMNummer->setEnabled(false);
    u.eAnzahl->setText(receipt.anzahl > 0 ? QString::number(receipt.anzahl) : QString());
    // A receipt with a quantity preselects automatic numbering with that count.
    if (receipt.anzahl > 0) {
        u.rbAuto->setChecked(true);
        chooseAuto();
    }
    updateZugangButton();
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    // In read-only mode the numbering group is disabled.
    u.gbNummern->setEnabled(!readOnly);
}

bool TfrmBestandZugang::execute(int aTitelID, int aBestellscheinNr)
{
    TQVOrderReceipt r;
    r.bestellNr = aBestellscheinNr;
    return execute(aTitelID, r);
}

bool TfrmBestandZugang::execute(int aTitelID, const TQVOrderReceipt &receipt)
{
    prepare(aTitelID, receipt);
    const bool ok = exec() == QDialog::Accepted;
    // The condition index is stored whatever the result, but only while the database is open and
    // the program is writable.
    if (OptionsStore && dmData->State().open && !ProgEnv->ReadOnly)
        OptionsStore->WriteDBInteger(kCategory, kCondition, m_ui->eZustand->currentIndex());
    return ok;
}

void TfrmBestandZugang::chooseAuto()
{
    m_auto = true;
    m_ui->btZugang->setVisible(true);
    m_ui->eAnzahl->setEnabled(true);
    m_ui->eEigeneLMNummer->setEnabled(false);
    m_ui->eAnzahl->setFocus();
    updateZugangButton();
}

void TfrmBestandZugang::chooseOwn()
{
    m_auto = false;
    m_ui->btZugang->setVisible(false);
    m_ui->eAnzahl->setEnabled(false);
    m_ui->eEigeneLMNummer->setEnabled(true);
    m_ui->eEigeneLMNummer->setFocus();
}

void TfrmBestandZugang::updateZugangButton()
{
    // toInt gives 0 for empty text, so an empty quantity keeps the button disabled.
    m_ui->btZugang->setEnabled(m_ui->eAnzahl->text().toInt() > 0);
}

void TfrmBestandZugang::showCounter()
{
    qint64 counter = 0;
    try {
        // A read error leaves the display at 0 instead of interrupting the dialog.
        counter = TQVBestandZugang::Counter(dmData->DataBase());
    } catch (const FbError &) {
    }
    m_ui->lbZaehlerstand->setText(QStringLiteral("Zählerstand: ") + QString::number(counter));
}

TQVZugangInputs TfrmBestandZugang::inputs() const
{
    const Ui::TfrmBestandZugang &u = *m_ui;
    TQVZugangInputs in;
    in.datum = u.eDatum->date();
    in.preis = Money::parse(u.ePreis->text());
    in.lieferant = u.eLieferant->text().trimmed();
    in.standort = u.eStandort->text().trimmed();
    in.rechnungNr = u.eRechnungNr->text().trimmed();
    // The condition is the code kept as item data, not the text shown in the box.
    in.zustand = u.eZustand->currentData().toString();
    in.anzAusleihen = TQVBestandZugang::ClampLendings(u.eAnzAusleihen->value());
    in.auflage = u.eAuflage->text();
    in.bestellNr = u.eBestellscheinNr->text();
    in.bestellLineID = m_lineID;
    return in;
}

void TfrmBestandZugang::afterAddition(const TQVZugangResult &r)
{
    // Refresh errors are ignored; the addition itself is already finished at this point.
    try {
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
    } catch (const FbError &) {
    }
    showCounter();
    // A run that was not committed and carries an error reports that nothing was stored, and skips
    // the signal sound.
    if (!r.committed && !r.error.isEmpty()) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelzugang"),
                        QStringLiteral("Die Exemplare konnten nicht gespeichert werden; der Bestand ist unverändert."
                                       "<br><br>%1")
                            .arg(r.error.toHtmlEscaped()),
                        QStringLiteral("W"), QStringLiteral("error"));
        return;
    }
    // The sound plays only when at least one copy was saved.
    if (r.saved > 0)
        PlayWaveResource(QStringLiteral("signal"));
}

bool TfrmBestandZugang::ZugangAuto()
{
    const int n = m_ui->eAnzahl->text().toInt();
    // Without a quantity or a title, nothing is asked and nothing is added.
    if (n <= 0 || m_titelID < 0)
        return false;
    // Only the trailing sentence is escaped, after which &quot; is turned back into plain quotes;
    // the title block is escaped separately by html().
    const QString text =
        QStringLiteral("<b>") + html(m_titleBlock) + QStringLiteral("</b><br><br>") +
        QStringLiteral("Möchten Sie %1 Exemplare des Titels in den Bestand aufnehmen?<br><br>").arg(n) +
        QStringLiteral("Die Lernmittelnummern werden automatisch vergeben. Unter \"Drucken>Lernmitteletiketten\" "
                       "können Sie anschließend passende Etiketten drucken.")
            .toHtmlEscaped()
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // Any answer other than 1 cancels without adding.
    if (AskTaskChoice(this, QStringLiteral("Lernmittelzugang"), text, QStringLiteral("Lernmittel aufnehmen"),
                      QStringLiteral("Abbrechen"))
        != 1)
        return false;
    TQVBestandZugang z(dmData->DataBase(), *dmData->tbBestand, m_titelID);
    TQVZugangResult r;
    {
        // The wait window lives only inside this block, so it is closed before the result messages
        // below appear.
        TQVWaitWindow wait(QStringLiteral("Lernmittelzugang"), true);
        // Called by the addition with the running count. It returns false once the wait window is
        // cancelled, which lets the run stop and report stopped.
        z.progress = [](int done, int total) {
            Prompts().WaitText(QStringLiteral("Lernmittelzugang: %1 von %2 Exemplaren").arg(done).arg(total));
            Prompts().WaitProgress(done, total);
            return !Prompts().WaitCancelled();
        };
        r = z.AddAutomatic(n, inputs());
    }
    afterAddition(r);
    // A committed but stopped run reports how many of the requested copies were saved. For
    // example, cancelling after 7 of 20 gives "7 von 20".
    if (r.committed && r.stopped) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelzugang"),
                        QStringLiteral("Der Zugang wurde abgebrochen: %1 von %2 Exemplaren wurden in den Bestand "
                                       "aufgenommen.")
                            .arg(r.saved)
                            .arg(n),
                        QStringLiteral("W"));
    } else if (r.committed && r.failed > 0) {
        ShowTaskMessage(this, QStringLiteral("Lernmittelzugang"),
                        QStringLiteral("Von %1 Exemplaren wurden %2 in den Bestand aufgenommen; %3 konnten nicht "
                                       "gespeichert werden.")
                            .arg(n)
                            .arg(r.saved)
                            .arg(r.failed),
                        QStringLiteral("W"));
    }
    // The dialog closes as accepted once any copy was saved, even after a partial run.
    if (r.saved > 0)
        accept();
    return r.saved > 0;
}

bool TfrmBestandZugang::ZugangEigeneNr()
{
    if (m_titelID < 0 || !LendingParams)
        return false;
    // The text may be a plain number or a copy barcode. Anything LMBarcodeStrToNr cannot read
    // gives a negative number and keeps the focus for another try.
    const int nr = LendingParams->LMBarcodeStrToNr(m_ui->eEigeneLMNummer->text());
    if (nr < 0) {
        m_ui->eEigeneLMNummer->setFocus();
        return false;
    }
    TQVBestandZugang z(dmData->DataBase(), *dmData->tbBestand, m_titelID);
    const TQVZugangResult r = z.AddOwnNumber(nr, inputs());
    // A number above kMaxOwnNumber is refused, and the message says that nothing was added.
    if (r.refused) {
        ShowTaskMessage(this, QStringLiteral("Eigene Lernmittel-Nr."),
                        QStringLiteral("Die Nummer %1 ist zu groß: Lernmittel-Nummern gehen bis %2, damit sie auf "
                                       "ein Etikett gedruckt werden können.<br><br>Das Lernmittel wurde nicht "
                                       "aufgenommen.")
                            .arg(nr)
                            .arg(TQVBestandZugang::kMaxOwnNumber),
                        QStringLiteral("W"));
        m_ui->eEigeneLMNummer->setFocus();
        return false;
    }
    if (r.saved == 0) {
        // A general message is shown unless the run was not committed and carries an error, a case
        // that afterAddition reports itself.
        if (r.committed || r.error.isEmpty())
            ShowTaskMessage(this, QStringLiteral("Fehler3"),
                            QStringLiteral("Das Lernmittel %1 wurde nicht aufgenommen.").arg(nr), QStringLiteral("W"));
        afterAddition(r);
        m_ui->eEigeneLMNummer->setFocus();
        return false;
    }
    afterAddition(r);
    // The field is cleared and keeps the focus, so the next label can be scanned at once.
    m_ui->eEigeneLMNummer->clear();
    m_ui->eEigeneLMNummer->setFocus();
    m_ui->lbEigeneNrErgebnis->setText(QStringLiteral("LM %1\n aufgenommen").arg(nr));
    return true;
}

// Called from TfrmBestandZugangSNR with the collected serials. The shared inputs are read at the
// time of each call.
TQVZugangResult TfrmBestandZugang::ZugangSNR(const QStringList &serials)
{
    TQVBestandZugang z(dmData->DataBase(), *dmData->tbBestand, m_titelID);
    const TQVZugangResult r = z.AddSerials(serials, inputs());
    // Failed copies inside a committed run are reported here; a run that was not committed is left
    // to the caller through the returned result.
    if (r.committed && r.failed > 0)
        ShowTaskMessage(this, QStringLiteral("Fehler3"),
                        QStringLiteral("%1 von %2 Exemplaren konnten nicht aufgenommen werden.")
                            .arg(r.failed)
                            .arg(serials.size()),
                        QStringLiteral("W"));
    return r;
}

void TfrmBestandZugang::EingabeNummern()
{
    // The serial window adds through this dialog's ZugangSNR; the tables and the counter are
    // refreshed afterwards.
    TfrmBestandZugangSNR f(*this, this);
    f.Execute(m_titelID, m_titleBlock);
    try {
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
    } catch (const FbError &) {
    }
    PlayWaveResource(QStringLiteral("signal"));
    showCounter();
}

void TfrmBestandZugang::keyPressEvent(QKeyEvent *event)
{
    // Enter belongs to the inputs (own number), never to a default button
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Other keys, Escape included, keep the default handling, so Escape still rejects the dialog.
    QDialog::keyPressEvent(event);
}
