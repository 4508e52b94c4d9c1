/*
 * Shows and edits one copy in a dialog. execute sets the mode and the search keys, LoadExemplar
 * reads the copy through TQVExemplarDaten and fills the fields, and SaveExemplar or
 * SaveRueckgabedatum write the inputs back. m_loading silences the change handlers while fields
 * are filled; any later edit sets m_dataChanged, which shows the save button and recolours the
 * header. Searching, retiring, the lending contract and closing with OK or Escape first call
 * savePending and stop when that save fails, so pending inputs are not dropped. Database errors
 * are shown as messages and leave the window open.
 */
#include "catalog/fBestandDaten.h"
#include "domain/dataerror.h"
#include "ui/fDLGAuswahldatenDBSelect.h"

#include "catalog/fLieferanten.h"
#include "domain/data.h"
#include "firebird/fberror.h"
#include "base/qvdate.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "ui/services/catalogservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fBestandDaten.h"

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>

using kx::db::FbError;

namespace {
// An invalid date gives an empty field instead of formatted text.
QString dateText(const QDate &d)
{
    return d.isValid() ? DateToText(d, QStringLiteral("dd.mm.yyyy")) : QString();
}
} // namespace

TfrmBestandDaten::TfrmBestandDaten(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmBestandDaten>())
{
    m_ui->setupUi(this);
    Ui::TfrmBestandDaten &u = *m_ui;
    // The status box holds exactly the three codes that StatusText knows, so findText in
    // LoadExemplar matches them and gives -1 for anything else.
    u.cbStatus->addItems({QStringLiteral("V"), QStringLiteral("L"), QStringLiteral("A")});
    u.sgProtokoll->setColumnCount(5);
    u.sgProtokoll->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("Datum"), QStringLiteral("Vorgang"), QStringLiteral("Schüler"), QStringLiteral("Name")});
    u.sgProtokoll->verticalHeader()->hide();
    u.sgProtokoll->horizontalHeader()->setStretchLastSection(true);

    // Shared by every input. While LoadExemplar fills the fields m_loading is set, so only edits
    // by the user mark the sheet as changed.
    auto changed = [this] {
        if (!m_loading)
            setDataChanged(true);
    };
    for (QLineEdit *e : {u.eAuflage, u.eLieferant, u.eStandort, u.eSNR1, u.eSNR2, u.eZugangsdatum, u.eAbgangsdatum,
                         u.eKaufpreis, u.eAnzAusleihen, u.eGRDatum})
        connect(e, &QLineEdit::textChanged, this, changed);
    connect(u.cbZustand, &QComboBox::currentIndexChanged, this, changed);
    // The status label follows the box at once, before saving, and a status change also counts as
    // an edit.
    connect(u.cbStatus, &QComboBox::currentIndexChanged, this, [this, changed] {
        m_ui->lbStatusText->setText(TQVExemplarDaten::StatusText(m_ui->cbStatus->currentText()));
        changed();
    });
    connect(u.eBemerkung, &QPlainTextEdit::textChanged, this, changed);
    connect(u.eSuche, &QLineEdit::returnPressed, this, [this] { SuchenExemplar(m_ui->eSuche->text()); });
    connect(u.btSuchen, &QPushButton::clicked, this, [this] { SuchenExemplar(m_ui->eSuche->text()); });
    // After a successful save the copy is read back, so the sheet shows what was stored; for
    // example, an unreadable date that was typed in comes back empty.
    connect(u.btSpeichern, &QPushButton::clicked, this, [this] {
        if (SaveExemplar())
            LoadExemplar();
    });
    // Closing goes through accept and so through done, which saves pending changes first.
    connect(u.btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(u.btAusmustern, &QPushButton::clicked, this, &TfrmBestandDaten::Ausmustern);
    connect(u.btLeihvertrag, &QPushButton::clicked, this, &TfrmBestandDaten::Leihvertrag);
    connect(u.btDatenblatt, &QPushButton::clicked, this, [this] {
        if (m_copy.found)
            TQVServices::Reports().PrintDatenblattLMExemplar(m_copy.lmNr);
    });
    connect(u.btLieferant, &QToolButton::clicked, this, [this] {
        TfrmLieferanten f(this);
        if (f.execute(true))
            m_ui->eLieferant->setText(f.LieferantID);
    });
    connect(u.btStandort, &QToolButton::clicked, this, [this] {
        // Nothing happens in read-only mode or without OptionsStore. An empty result or "{EMPTY}"
        // leaves the field as it is.
        if (ProgEnv->ReadOnly || !OptionsStore)
            return;
        const QString s = DLGAuswahldatenToString(QStringLiteral("STANDORT"), m_ui->eStandort->text(), false);
        if (!s.isEmpty() && s != QLatin1String("{EMPTY}"))
            m_ui->eStandort->setText(s);
    });
}

TfrmBestandDaten::~TfrmBestandDaten() = default;

// Besides setting the flag, this shows the save button only while something is pending and picks
// the header colour: one for pending changes, otherwise one for editable and another for
// view-only.
void TfrmBestandDaten::setDataChanged(bool changed)
{
    m_dataChanged = changed;
    m_ui->btSpeichern->setVisible(changed);
    const QString colour = changed ? QStringLiteral("rgb(255,128,0)")
                                   : (m_editable ? QStringLiteral("rgb(0,96,160)") : QStringLiteral("rgb(128,128,128)"));
    m_ui->pnTop->setStyleSheet(QStringLiteral("#pnTop { background-color: %1; } #pnTop QLabel { color: white; font-size: 14pt; font-weight: bold; }").arg(colour));
}

void TfrmBestandDaten::setUpMode()
{
    // A null ProgEnv is treated as writable here.
    const bool readOnly = ProgEnv && ProgEnv->ReadOnly;
    QString caption = m_editable ? QStringLiteral(" Datenblatt Lernmittelexemplar")
                                 : QStringLiteral(" Daten Lernmittelexemplar  (Nur Anzeige)");
    if (readOnly)
        caption += QStringLiteral(" (schreibgeschützt)");
    setWindowTitle(caption);
    // The data page is disabled in view-only and read-only modes, while the return date stays
    // editable unless the program is read-only, which matches the view-only save path.
    m_ui->tsDaten->setEnabled(m_editable && !readOnly);
    m_ui->btAusmustern->setEnabled(!readOnly);
    m_ui->eGRDatum->setReadOnly(readOnly);
}

bool TfrmBestandDaten::execute(int aLMID, const QString &aLMSNr1, bool aEditable)
{
    m_editable = aEditable;
    m_lmNr = aLMID;
    // A serial is kept only for a search by serial number. With a copy number it is cleared, so
    // Load does not mix the two keys.
    m_serial = aLMID < 0 ? aLMSNr1.trimmed() : QString();
    // setDataChanged reads m_editable for the header colour, so the mode is set before it.
    setDataChanged(false);
    setUpMode();
    m_ui->cbZustand->clear();
    // Each condition entry is cut at its first '=' and only the trimmed left part becomes the
    // item, since that part is compared with the copy's Zustand. For example, an entry "X = text"
    // gives "X".
    const QStringList conditions = LendingParams ? LendingParams->LMZustaende : QStringList();
    for (const QString &line : conditions)
        m_ui->cbZustand->addItem(line.section(u'=', 0, 0).trimmed());
    LoadExemplar();
    return exec() == QDialog::Accepted;
}

void TfrmBestandDaten::done(int result)
{
    // OK saves what is pending; a failed save keeps the window open with the inputs
    if (result == QDialog::Accepted && m_dataChanged && !savePending())
        return;
    // Any other result, such as closing the window through its frame, closes without saving.
    QDialog::done(result);
}

bool TfrmBestandDaten::savePending()
{
    // Nothing pending, or no copy shown, counts as success so callers go on. Otherwise the mode
    // picks the full save or the return-date-only save.
    if (!m_dataChanged || !m_copy.found)
        return true;
    return m_editable ? SaveExemplar() : SaveRueckgabedatum();
}

void TfrmBestandDaten::SuchenExemplar(const QString &text)
{
    if (!savePending())
        return;
    // Without LendingParams the text is never read as a number, so every search goes by serial
    // number.
    const int nr = LendingParams ? LendingParams->LMBarcodeStrToNr(text) : -1;
    TQVExemplarDaten::ResolveSearch(text, nr, &m_lmNr, &m_serial);
    LoadExemplar();
}

void TfrmBestandDaten::LoadExemplar()
{
    Ui::TfrmBestandDaten &u = *m_ui;
    // Kept set for the whole refill so the change handlers stay silent.
    m_loading = true;
    u.imgBild->clear();
    u.imgBild->hide();
    try {
        m_copy = TQVExemplarDaten::Load(dmData->DataBase(), m_lmNr, m_serial);
    } catch (const FbError &e) {
        // On a read error an empty record is shown instead, which hides the data pages.
        m_copy = TQVExemplar();
        ShowTaskMessage(this, QStringLiteral("Fehler: Daten lesen"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    const TQVExemplar &c = m_copy;
    // Once the copy is found, its number becomes the search key, so a reload after saving finds
    // the same copy even when its serial numbers were changed.
    if (c.found) {
        m_lmNr = c.lmNr;
        m_serial.clear();
    }
    u.lbSID->setText(c.benutzerID >= 1 ? QStringLiteral("SID: %1").arg(c.benutzerID) : QString());
    QString name;
    if (c.benutzerID >= 1) {
        // The borrower's name is optional: a read error is swallowed and leaves the name empty.
        try {
            const QVariantMap p{{QStringLiteral("id"), c.benutzerID}};
            const QString n = dmData->DataBase()
                                  .selectValue(QStringLiteral("SELECT TRIM(COALESCE(Name, '') || ', ' || COALESCE(Vorname, '') "
                                                              "|| '  ' || COALESCE(Klasse, '')) FROM Benutzer WHERE ID = :id"),
                                               p)
                                  .toString();
            name = n;
        } catch (const FbError &) {
        }
    }
    u.lbName->setText(name);
    u.lbTitel->setText(c.found ? TQVExemplarDaten::TitleBlock(c) : QString());
    u.eAuflage->setText(c.auflage > 0 ? QString::number(c.auflage) : QString());
    u.lbLeihdauer->setText(QStringLiteral("Leihdauer (Jahre): ") + (c.leihdauer > 0 ? QString::number(c.leihdauer) : QString()));
    u.eLieferant->setText(c.lieferant);
    u.eStandort->setText(c.standort);
    u.eSNR1->setText(c.snr1);
    u.eSNR2->setText(c.snr2);
    u.eZugangsdatum->setText(dateText(c.zugang));
    u.eAbgangsdatum->setText(dateText(c.abgang));
    u.lbAusleihdatum->setText(c.ausleih.isValid() ? QStringLiteral("Ausleihe: ") + dateText(c.ausleih) : QString());
    u.eGRDatum->setText(dateText(c.grDatum));
    u.lbRueckgabe->setVisible(c.ausleih.isValid());
    u.eGRDatum->setVisible(c.ausleih.isValid());
    // A copy counts as overdue from the return date itself onward. For example, a return date of
    // today already shows in red.
    const bool overdue = c.grDatum.isValid() && QDate::currentDate() >= c.grDatum;
    u.eGRDatum->setStyleSheet(overdue ? QStringLiteral("color: red;") : QString());
    // a plain amount, so that saving reads back what is shown
    u.eKaufpreis->setText(c.preis.isPositive() ? c.preis.toString(2) : QString());
    u.lbLeihpreis->setText(QStringLiteral("Leihpreis: ") + (c.verleihpreis.isPositive() ? c.verleihpreis.toString(2) + QStringLiteral(" €") : QString()));
    u.eAnzAusleihen->setText(c.found ? QString::number(c.anzAusleihen) : QString());
    // A condition or status missing from the box gives index -1, leaving the box empty rather than
    // showing a wrong value.
    u.cbZustand->setCurrentIndex(u.cbZustand->findText(c.zustand));
    u.cbStatus->setCurrentIndex(u.cbStatus->findText(c.status));
    u.lbStatusText->setText(c.found ? TQVExemplarDaten::StatusText(c.status) : QString());
    u.eBemerkung->setPlainText(c.bemerkung);
    // The Zeitwert is computed even when nothing was found, but is only shown for a found copy.
    const Money zeitwert = LendingParams ? LendingParams->GetZeitwert(c.anzAusleihen, c.preis) : Money();
    u.lbZeitwert->setText(QStringLiteral("Zeitwert: ") + (c.found ? zeitwert.toString(2) + QStringLiteral(" €") : QString()));
    QImage img;
    if (c.found && img.loadFromData(c.bild)) {
        u.imgBild->setPixmap(QPixmap::fromImage(img));
        u.imgBild->show();
    }
    // Retiring is offered only in editable mode, for a copy that is neither retired (A) nor lent
    // (L).
    u.btAusmustern->setVisible(c.found && m_editable && c.status != QLatin1String("A") && c.status != QLatin1String("L"));
    u.pcDaten->setVisible(c.found);
    u.pnAusleihe->setVisible(c.found);
    u.btDatenblatt->setVisible(c.found);
    u.btLeihvertrag->setVisible(c.found);
    u.lbHeader->setText(TQVExemplarDaten::Header(c));
    if (c.found)
        showHistory();
    u.eSuche->clear();
    u.eSuche->setFocus();
    u.btLieferant->setVisible(m_editable);
    u.btStandort->setVisible(m_editable);
    m_loading = false;
    // Cleared last, so the change signals fired while filling the fields above leave the sheet
    // unchanged.
    setDataChanged(false);
}

void TfrmBestandDaten::showHistory()
{
    QTableWidget *g = m_ui->sgProtokoll;
    QList<TQVExemplarHistoryRow> rows;
    try {
        rows = TQVExemplarDaten::History(dmData->DataBase(), m_copy.lmNr);
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler: Daten lesen"), DataReadErrorContent(e), QStringLiteral("W"));
    }
    g->clearContents();
    // clearContents drops the items of the previous copy. At least one row is kept, so an empty
    // history still shows one blank line.
    g->setRowCount(std::max<int>(1, int(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        const TQVExemplarHistoryRow &r = rows.at(i);
        const QStringList cells{QStringLiteral("%1.").arg(i + 1), dateText(r.datum), r.vorgang,
                                r.benutzerID >= 0 ? QString::number(r.benutzerID) : QString(), r.name};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Date, Vorgang and pupil number are centred; the running number and the name keep the
            // default alignment.
            if (c >= 1 && c <= 3)
                item->setTextAlignment(Qt::AlignCenter);
            g->setItem(i, c, item);
        }
    }
}

bool TfrmBestandDaten::SaveExemplar()
{
    if (!m_copy.found)
        return true;
    const Ui::TfrmBestandDaten &u = *m_ui;
    TQVExemplarInputs in{u.eAuflage->text(),     u.eLieferant->text(),    u.eStandort->text(), u.eSNR1->text(),
                         u.eSNR2->text(),        u.eZugangsdatum->text(), u.eAbgangsdatum->text(),
                         u.eKaufpreis->text(),   u.eAnzAusleihen->text(), u.cbStatus->currentText(),
                         u.cbZustand->currentText(), u.eBemerkung->toPlainText(), u.eGRDatum->text()};
    try {
        // Save returns 0 when no row matched. The flag then stays set and the result below is
        // false, so the inputs stay in place.
        if (TQVExemplarDaten::Save(dmData->DataBase(), m_copy.lmNr, in) > 0)
            setDataChanged(false);
        // Both tables are refreshed after the statement because a status change can change the
        // title's counters.
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler beim Speichern"), DataErrorContent(e), QStringLiteral("W"));
        return false;
    }
    // True only when the save really changed a row.
    return !m_dataChanged;
}

bool TfrmBestandDaten::SaveRueckgabedatum()
{
    if (!m_copy.found)
        return true;
    try {
        // For a copy that is not lent nothing is written, yet the flag is cleared, since there is
        // no return date to keep.
        if (TQVExemplarDaten::SaveRueckgabedatum(dmData->DataBase(), m_copy.lmNr, m_copy.status, m_ui->eGRDatum->text()) > 0
            || m_copy.status != QLatin1String("L"))
            setDataChanged(false);
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler beim Ändern des Rückgabedatums"), DataErrorContent(e),
                        QStringLiteral("W"));
        return false;
    }
    return true;
}

void TfrmBestandDaten::Ausmustern()
{
    if (!m_copy.found || !savePending())
        return;
    // The result of the retirement dialog is not checked; the copy is reloaded either way.
    TQVServices::Catalog().LMAusmusterung(this, m_copy.lmNr);
    // the retirement changed status and dates: show them, so a later save cannot undo it
    LoadExemplar();
}

void TfrmBestandDaten::Leihvertrag()
{
    if (!m_copy.found || !savePending())
        return;
    // When CurrentCopy is set, it is loaded with this copy before a contract template is chosen.
    if (CurrentCopy)
        CurrentCopy->LoadData(m_copy.lmNr);
    std::unique_ptr<IFormularsammlungDialog> d = TQVServices::Documents().CreateFormularsammlung(this);
    if (!d)
        return;
    d->setDirectory(ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/"));
    d->setFileExtension(QStringLiteral("tbv"));
    d->setFormularkopfVisible(false);
    if (!d->execute())
        return;
    const QString file = d->fileName();
    // Only an existing file is printed. The template runs on the Benutzer row of the copy's
    // benutzerID, which is -1 when the copy has no borrower.
    if (QFileInfo::exists(file))
        TQVServices::Reports().PrintWPTReportQY(file, QStringLiteral("SELECT * FROM Benutzer WHERE ID = :ID"),
                                                {{QStringLiteral("ID"), m_copy.benutzerID}}, QString());
}

void TfrmBestandDaten::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        accept(); // pending changes are saved
        return;
    }
    // Enter moves to the next input instead of closing the dialog; the focus check leaves the
    // search field and the remark box to their own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *f = focusWidget();
        if (f != m_ui->eSuche && f != m_ui->eBemerkung)
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
