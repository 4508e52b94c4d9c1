/*
 * Runs the pupil record dialog. It binds the Benutzer table's fields to the widgets through the
 * binder of TQVRecordDialog, derives the header, page and button states from the benutzerform
 * helpers, and loads the lending, preorder and account pages from the database only when that page
 * is shown. StatusSet is the hub that every action ends with: it sets m_id from the current row
 * (-1 when there is none or a new row is being inserted) and refreshes the visible page. m_loading
 * is a counter raised while widgets are filled from code, so the combo and tab handlers ignore the
 * signals this causes. Actions that write or open other dialogs first save a pending edit. Every
 * way out of the row checks the typed values first.
 */
#include "pupils/fBenutzer.h"
#include "base/filewriter.h"
#include "ui/fDLGAuswahldatenDBSelect.h"

#include "ui_fBenutzer.h"

#include "domain/data.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "base/qvdate.h"
#include "firebird/dbhelpers.h"
#include "ui/widgethelpers.h"
#include "domain/qveinstellungen.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "ui/fQVVideoCapture.h"
#include "ui/qvmessages.h"
#include "domain/qvprog.h"
#include "base/qvtext.h"
#include "domain/dataservices.h"
#include "ui/services/documentservices.h"
#include "ui/services/lendingservices.h"
#include "ui/services/pupilservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "base/version.h"
#include "pupils/qvschule.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

using namespace kx::db;

namespace {

// A bare box with the product name as title and only an OK button, used for short notes.
void plainMessage(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral(KX_PRODUCT_NAME), text, QMessageBox::Ok, owner);
    box.exec();
}

bool readOnlyDatabase()
{
    return ProgEnv && ProgEnv->ReadOnly;
}

bool feesOff()
{
    return LendingParams && LendingParams->LMAEntgeltverwaltungAUS;
}

QString lmaSchuljahr()
{
    return LendingParams ? LendingParams->LMASchuljahr : QString();
}

// Used for the package field: "12" gives 12, while an empty text or "abc" gives -1, which the
// callers treat as no package.
int numberOrMinus(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : -1;
}

// New items have no owner yet; the table widget takes them over in setItem.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

} // namespace

// ui is created before setupUi. The binder gets the table before any bind call, and its read-only
// mode follows the program state so every bound widget obeys it.
TfrmBenutzer::TfrmBenutzer(QWidget *parent) : TQVRecordDialog(parent), ui(std::make_unique<Ui::TfrmBenutzer>())
{
    ui->setupUi(this);
    // Drops are accepted on the whole dialog; dropEvent then limits them to the data page.
    setAcceptDrops(true);
    binder().setTable(table());
    binder().setReadOnly(readOnlyDatabase());

    // The plain text fields, bound by field name.
    for (auto [edit, field] : std::initializer_list<std::pair<QLineEdit *, const char *>>{
             {ui->edName, "Name"},
             {ui->edVorname, "Vorname"},
             {ui->edSNR, "SNR"},
             {ui->edStrasse, "Strasse"},
             {ui->edPLZ, "PLZ"},
             {ui->edOrt, "Ort"},
             {ui->edTelefon, "Telefon"},
             {ui->edFax, "Fax"},
             {ui->edEMail, "EMail"},
             {ui->edLerngruppe, "Lerngruppe"},
             {ui->edGeburtsort, "Geburtsort"},
             {ui->edStaat, "Staat"},
             {ui->edStaat2, "Staat2"},
             {ui->edFremdsprachen, "Fremdsprachen"},
             {ui->edKlassenlehrer, "Klassenlehrer"},
             {ui->edKontoinhaber, "Kontoinhaber"},
             {ui->edBank, "Bank"},
             {ui->edIBAN, "IBAN"},
             {ui->edBIC, "BIC"},
             {ui->edEB1Name, "EB1Name"},
             {ui->edEB1Vorname, "EB1Vorname"},
             {ui->edEB2Name, "EB2Name"},
             {ui->edEB2Vorname, "EB2Vorname"},
         })
        bindText(edit, QString::fromLatin1(field));
    bindText(ui->edID, QStringLiteral("ID"));
    bindDate(ui->edGeburtsdatum, QStringLiteral("Geburtsdatum"));
    bindInteger(ui->edLernmittelpaket, QStringLiteral("Lernmittelpaket"));
    bindMoney(ui->edEntgelt, QStringLiteral("LMA_Entgelt"));
    for (auto [box, field] : std::initializer_list<std::pair<QComboBox *, const char *>>{
             {ui->cbKlasse, "Klasse"},
             {ui->cbSchulform, "Schulform"},
             {ui->cbGeschlecht, "Geschlecht"},
             {ui->cbReligion, "Religion"},
             {ui->cbRelikurs, "Religionsunterricht"},
             {ui->cbEB1Anrede, "EB1Anrede"},
             {ui->cbEB2Anrede, "EB2Anrede"},
         })
        bindCombo(box, QString::fromLatin1(field));
    // These two combos hold integers, so they go through bindIntegerCombo rather than bindCombo
    // and their text is converted before it reaches the row.
    bindIntegerCombo(ui->cbStufe, QStringLiteral("Stufe"));
    bindIntegerCombo(ui->cbZahlbetrag, QStringLiteral("LMA_Zahlbetrag"));
    for (auto [box, field] : std::initializer_list<std::pair<QCheckBox *, const char *>>{
             {ui->chkNV, "NV"},
             {ui->chkMIK, "MIK"},
             {ui->chkLMAAnmeldung, "LMA_Anmeldung"},
             {ui->chkBankeinzug, "Bankeinzug"},
             {ui->chkBezahlt, "LMA_Bezahlt"},
         })
        bindCheck(box, QString::fromLatin1(field));
    bindMemo(ui->memBemerkung, QStringLiteral("Bemerkung"));
    // text blocks go into the remarks, their variables resolved for the pupil shown
    ui->memBemerkung->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->memBemerkung, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // createStandardContextMenu returns a new menu owned by the caller, and the unique_ptr
        // deletes it when the lambda returns.
        std::unique_ptr<QMenu> menu(ui->memBemerkung->createStandardContextMenu(pos));
        menu->setObjectName(QStringLiteral("pmBemerkung"));
        menu->addSeparator();
        // Text blocks need a stored pupil (m_id > 0), a writable database and an editable memo.
        const bool canInsert = m_id > 0 && !readOnlyDatabase() && !ui->memBemerkung->isReadOnly();
        QAction *list = menu->addAction(QStringLiteral("Textbaustein aus Liste einfügen..."));
        list->setObjectName(QStringLiteral("acTextbausteinListe"));
        QAction *code = menu->addAction(QStringLiteral("Textbaustein nach Kürzel einfügen..."));
        code->setObjectName(QStringLiteral("acTextbausteinKuerzel"));
        list->setEnabled(canInsert);
        code->setEnabled(canInsert);
        QAction *chosen = menu->exec(ui->memBemerkung->mapToGlobal(pos));
        // Any other choice ends here, whether a standard edit action the menu already ran or a
        // closed menu.
        if (chosen != list && chosen != code)
            return;
        // The chosen text has its variables resolved for pupil m_id. An empty result, such as a
        // cancelled choice, inserts nothing.
        const QString text = TQVServices::Documents().ChooseTextBlock(
            this, chosen == list ? TQVTextBlockChoice::List : TQVTextBlockChoice::Code, m_id);
        if (!text.isEmpty()) {
            ui->memBemerkung->setFocus();
            ui->memBemerkung->insertPlainText(text);
        }
    });

    ui->edEntgelt->setAlignment(Qt::AlignRight);
    // The hidden columns keep the preorder ID and the copy's title ID in the grids without showing
    // them.
    ui->grdVorbestellungen->setColumnHidden(0, true);
    ui->grdLeihexemplare->setColumnHidden(4, true);
    ui->grdLeihexemplare->setColumnWidth(1, 360);
    ui->grdVorbestellungen->setColumnWidth(3, 300);
    ui->grdKonto->setColumnWidth(4, 240);
    // Double-clicks and clicks on the picture label are handled in eventFilter.
    ui->imgBild->installEventFilter(this);
    ui->pnlHeader->setFrameShape(QFrame::StyledPanel);
    QFont hf = ui->lbHeader->font();
    // The header font is 30 % larger and bold, and lbHeaderSID shares it.
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    hf.setBold(true);
    ui->lbHeader->setFont(hf);
    ui->lbHeaderSID->setFont(hf);
    ui->lbHeaderSID->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    connect(ui->btPrior, &QPushButton::clicked, this, &TfrmBenutzer::VorherigerSchueler);
    connect(ui->btNext, &QPushButton::clicked, this, &TfrmBenutzer::NaechsterSchueler);
    connect(ui->btInsert, &QPushButton::clicked, this, &TfrmBenutzer::NeuerSchueler);
    connect(ui->btDelete, &QPushButton::clicked, this, &TfrmBenutzer::Loeschen);
    // A lambda is used because Speichern returns a bool that the button cannot take.
    connect(ui->btPost, &QPushButton::clicked, this, [this] { Speichern(); });

    connect(ui->btCancel, &QPushButton::clicked, this, &TfrmBenutzer::Abbrechen);
    connect(ui->btSuchen, &QPushButton::clicked, this, &TfrmBenutzer::Suchen);
    // Close and Choose both accept the dialog; done() checks the typed values first.
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btAuswaehlen, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btDrucken, &QPushButton::clicked, this, [this] { openPrintMenu(ui->btDrucken); });
    connect(ui->btDruckenKonto, &QPushButton::clicked, this, [this] { openPrintMenu(ui->btDruckenKonto); });
    connect(ui->btDruckenBuch, &QPushButton::clicked, this, [this] { openPrintMenu(ui->btDruckenBuch); });
    connect(ui->btDruckenVB, &QPushButton::clicked, this, [this] { openPreorderPrintMenu(ui->btDruckenVB); });
    connect(ui->btZahlung, &QPushButton::clicked, this, &TfrmBenutzer::Zahlung);
    connect(ui->btAusleihe, &QPushButton::clicked, this, &TfrmBenutzer::Ausleihe);
    connect(ui->btRueckgabe, &QPushButton::clicked, this, &TfrmBenutzer::Rueckgabe);
    connect(ui->btRueckgabeAlle, &QPushButton::clicked, this, &TfrmBenutzer::RueckgabeAlle);
    connect(ui->btVorbestellung, &QPushButton::clicked, this, &TfrmBenutzer::Vorbestellung);
    connect(ui->btExemplar, &QPushButton::clicked, this, &TfrmBenutzer::Exemplardaten);
    // Double-clicking a copy row opens its copy data, like btExemplar.
    connect(ui->grdLeihexemplare, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Exemplardaten(); });
    connect(ui->btLMPaket, &QPushButton::clicked, this, &TfrmBenutzer::PaketAuswaehlen);
    connect(ui->btStaat, &QPushButton::clicked, this, &TfrmBenutzer::StaatAuswaehlen);
    connect(ui->btFremdsprachen, &QPushButton::clicked, this, &TfrmBenutzer::FremdsprachenAuswaehlen);
    connect(ui->btElternname, &QPushButton::clicked, this, &TfrmBenutzer::ElternnameUebernehmen);
    // Direct debit changes the colour of the bank fields, so the status is applied at once.
    connect(ui->chkBankeinzug, &QCheckBox::clicked, this, [this] { StatusSet(); });
    connect(ui->btEMail, &QPushButton::clicked, this, &TfrmBenutzer::EMail);
    connect(ui->btBild, &QPushButton::clicked, this, [this] {
        const QString file = ChoosePictureFile(this);
        if (!file.isEmpty())
            BildLaden(file);
    });
    // The short package name follows every keystroke; a non-number or an empty field clears it.
    connect(ui->edLernmittelpaket, &QLineEdit::textChanged, this, [this] {
        const int nr = numberOrMinus(ui->edLernmittelpaket->text());
        ui->lbPaketKurz->setText(PackageList && nr >= 0 ? PackageList->GetKurzbezeichnung(nr) : QString());
    });
    // A tab change loads that page's data. It is ignored before Prepare and while StatusSet itself
    // fills widgets.
    connect(ui->pgcBenutzer, &QTabWidget::currentChanged, this, [this] {
        if (m_prepared && !m_loading)
            StatusSet();
    });

    // The bookings grid's menu.
    ui->grdKonto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->grdKonto, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The row is taken when the menu opens. The actions use the parallel lists filled by
        // ShowBenutzerkonto, whose indexes match the grid rows.
        const int row = ui->grdKonto->currentRow();
        const bool hasRows = !m_buchungIDs.isEmpty();
        QMenu menu(this);
        QAction *storno = menu.addAction(QStringLiteral("Buchung stornieren"));
        QAction *loeschen = menu.addAction(QStringLiteral("Buchung löschen"));
        // Cancelling is offered only for a row whose Art is not "S"; deleting only needs a
        // selected row.
        storno->setEnabled(hasRows && row >= 0 && row < m_buchungArten.size() &&
                           m_buchungArten.at(row) != QLatin1String("S"));
        loeschen->setEnabled(hasRows && row >= 0);
        QAction *chosen = menu.exec(ui->grdKonto->viewport()->mapToGlobal(pos));
        // A closed menu or a row outside the lists does nothing.
        if (!chosen || row < 0 || row >= m_buchungIDs.size())
            return;
        const int id = m_buchungIDs.at(row);
        const bool done = chosen == storno ? TQVServices::Data().StornoBuchung(id)
                                           : TQVServices::Data().DeleteBuchung(id);
        // After a change, the row is refreshed so Kontostand is current, then the grid and the
        // summary are reloaded.
        if (done) {
            binder().refresh();
            ShowBenutzerkonto();
            PlayWaveResource(QStringLiteral("signal"));
        }
    });

    // The file and choice dialogs are held in replaceable function members, set here to the Qt
    // file dialogs and the task choice box.
    ChoosePictureFile = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Bilddatei auswählen"), QString(),
                                            QStringLiteral("JPEG-Grafikdatei (*.jpg *.jpeg);;"
                                                           "Grafikdateien (*.jpg *.jpeg *.png *.bmp *.tif *.tiff)"));
    };
    ChooseSaveFile = [](QWidget *owner, const QString &proposal) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Bilddatei speichern unter"), proposal,
                                            QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
    };
    AskChoice = [](QWidget *owner, const QString &heading, const QString &text, const QString &buttons) {
        return AskTaskMultiChoice(owner, heading, text, buttons);
    };

    // Fills the integer combos from the current row once all bindings exist.
    loadIntegerCombos();
}

TfrmBenutzer::~TfrmBenutzer() = default;

FbTable *TfrmBenutzer::table() const
{
    return dmData ? dmData->tbBenutzer : nullptr;
}

FbConnection *TfrmBenutzer::connection() const
{
    return dmData ? &dmData->DataBase() : nullptr;
}

// binder() is not const, hence the cast. An invalid or NULL field gives an empty text.
QString TfrmBenutzer::text(const QString &field) const
{
    const QVariant v = const_cast<TfrmBenutzer *>(this)->binder().value(field);
    return v.isValid() && !v.isNull() ? FbValue(v).asString() : QString();
}

// A name made only of spaces counts as empty.
bool TfrmBenutzer::hasName() const
{
    return !text(QStringLiteral("Name")).trimmed().isEmpty();
}

void TfrmBenutzer::bindIntegerCombo(QComboBox *box, const QString &field)
{
    // Remembered so that loadIntegerCombos can later write the stored value back into the box.
    m_integerCombos.append({box, field});
    auto changed = [this, box, field](const QString &t) {
        // Signals caused by filling the box from code are not written back.
        if (m_loading)
            return;
        bool ok = false;
        const int n = t.trimmed().toInt(&ok);
        // A text that is no number keeps the stored value until saving refuses it.
        if (!t.trimmed().isEmpty() && !ok)
            return;
        // An empty text stores NULL and a number stores the integer. If the binder refuses the
        // value, the box is reset from the stored row and shows the previous text again.
        if (!binder().setFieldValue(field, t.trimmed().isEmpty() ? QVariant() : QVariant(n)))
            loadIntegerCombos();
    };
    // textActivated covers a choice from the list and textEdited covers typing in an editable box;
    // both use the same handler.
    connect(box, &QComboBox::textActivated, this, changed);
    if (box->isEditable() && box->lineEdit())
        connect(box->lineEdit(), &QLineEdit::textEdited, this, changed);
}

// m_loading is raised so the bindIntegerCombo handlers ignore these changes.
void TfrmBenutzer::loadIntegerCombos()
{
    ++m_loading;
    for (const auto &[box, field] : std::as_const(m_integerCombos)) {
        const QString t = text(field);
        // An editable box shows the text even when it is not an item. A fixed box selects the
        // matching item, or none (index -1) when the value is not listed.
        if (box->isEditable())
            box->setEditText(t);
        else
            box->setCurrentIndex(box->findText(t));
    }
    --m_loading;
}

// Checks the typed texts in a fixed order (birth date, fee, Zahlbetrag, package) and stops at the
// first bad one with a warning, the data page shown and that field focused. Empty texts pass,
// since they store NULL. For example, "5a" in the package field is no whole number and blocks the
// save.
bool TfrmBenutzer::checkTypedValues()
{
    if (const QString t = ui->edGeburtsdatum->text().trimmed(); !t.isEmpty() && !TextToDate(t).isValid()) {
        ShowTaskMessage(this, QStringLiteral("Ungültiges Datum"),
                        QStringLiteral("Das Geburtsdatum ") + t.toHtmlEscaped() +
                            QStringLiteral(" ist kein gültiges Datum (TT.MM.JJJJ)."),
                        QStringLiteral("W"));
        ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
        ui->edGeburtsdatum->setFocus();
        return false;
    }
    if (const QString t = ui->edEntgelt->text().trimmed(); !t.isEmpty() && !Money::parse(t)) {
        ShowTaskMessage(this, QStringLiteral("Ungültiger Betrag"),
                        QStringLiteral("Der Entgeltbetrag ") + t.toHtmlEscaped() +
                            QStringLiteral(" ist kein gültiger Betrag."),
                        QStringLiteral("W"));
        ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
        ui->edEntgelt->setFocus();
        return false;
    }
    // Both fields get the same integer test; the ternary picks the text of the line edit or of the
    // combo.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->cbZahlbetrag, ui->edLernmittelpaket}) {
        const QString t = (w == ui->edLernmittelpaket ? ui->edLernmittelpaket->text() : ui->cbZahlbetrag->currentText())
                              .trimmed();
        bool ok = false;
        t.toInt(&ok);
        if (!t.isEmpty() && !ok) {
            ShowTaskMessage(this, QStringLiteral("Ungültige Zahl"),
                            t.toHtmlEscaped() + QStringLiteral(" ist keine ganze Zahl."), QStringLiteral("W"));
            ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
            w->setFocus();
            return false;
        }
    }
    return true;
}

// Returns true when nothing is being edited. The typed values are checked before the binder posts.
// Afterwards the inputs and integer combos are reloaded from the row whatever the outcome. Success
// also requires that the binder has left editing.
bool TfrmBenutzer::Speichern()
{
    if (!binder().isEditing())
        return true;
    if (!checkTypedValues())
        return false;
    // The typed values of these boxes are offered again from now on.
    for (QComboBox *box : {ui->cbSchulform, ui->cbKlasse, ui->cbReligion, ui->cbEB1Anrede, ui->cbEB2Anrede,
                           ui->cbRelikurs, ui->cbZahlbetrag})
        AddComboTextToItems(box);
    // A duplicate new pupil is refused by the table's rule, which drops the new row.
    const bool saved = binder().post();
    loadInputs();
    loadIntegerCombos();
    StatusSet();
    return saved && !binder().isEditing();
}

// The status is refreshed either way, so the Post and Cancel buttons follow the binder's state.
bool TfrmBenutzer::Bearbeiten()
{
    const bool ok = binder().edit();
    StatusSet();
    return ok;
}

// Drops the pending edit and restores the widgets from the stored row; the integer combos are
// reloaded separately.
void TfrmBenutzer::Abbrechen()
{
    binder().cancel();
    loadInputs();
    loadIntegerCombos();
    StatusSet();
}

void TfrmBenutzer::NeuerSchueler()
{
    // A row is inserted only from browsing on a writable table. Otherwise the form only shows the
    // data page with the focus on Name.
    if (binder().isBrowsing() && !binder().isReadOnly())
        binder().insert();
    showNewRecordInput();
}

void TfrmBenutzer::showNewRecordInput()
{
    ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
    StatusSet();
    ui->edName->setFocus();
}

void TfrmBenutzer::searchRequested()
{
    Suchen();
}

// Called when another row is shown. The integer combos are reloaded first, then the status, but
// only after Prepare and not during filling.
void TfrmBenutzer::recordShown()
{
    loadIntegerCombos();
    if (m_prepared && !m_loading)
        StatusSet();
}

void TfrmBenutzer::Loeschen()
{
    if (!binder().hasRecord())
        return;
    // A pending edit is dropped before removing, so remove acts on the stored row.
    binder().cancel();
    binder().remove();
    StatusSet();
}

void TfrmBenutzer::NaechsterSchueler()
{
    // Moving to another row is blocked while a typed value cannot be read.
    if (binder().isEditing() && !checkTypedValues())
        return;
    binder().next();
}

void TfrmBenutzer::VorherigerSchueler()
{
    if (binder().isEditing() && !checkTypedValues())
        return;
    binder().prior();
}

// True when nothing is pending or the pending edit was saved.
bool TfrmBenutzer::saveBeforeAction()
{
    return !binder().isEditing() || Speichern();
}

// Writes several fields as one edit: a pending edit is saved first, then each value is set and the
// row posted. A refused value cancels the whole edit. A refused post cancels if the binder is
// still editing, and reloads the widgets. A read-only database returns false before any change.
bool TfrmBenutzer::setAndSave(const QList<std::pair<QString, QVariant>> &values)
{
    if (readOnlyDatabase() || !saveBeforeAction() || !binder().edit())
        return false;
    for (const auto &[field, value] : values) {
        if (!binder().setFieldValue(field, value)) {
            binder().cancel();
            return false;
        }
    }
    if (!binder().post()) {
        if (binder().isEditing())
            binder().cancel();
        loadInputs();
        StatusSet();
        return false;
    }
    loadInputs();
    StatusSet();
    return true;
}

// ---------------------------------------------------------------------------------------------

void TfrmBenutzer::fillBoxes()
{
    // Raised while the boxes are refilled, so their change signals are ignored.
    ++m_loading;
    // Keeps the typed or chosen text across the refill, even when it is no longer among the items.
    auto refill = [](QComboBox *box, const QStringList &items) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(items);
        box->setCurrentText(text);
    };
    QStringList klassen;
    // Without a connection the class list stays empty; a database error leaves only "<AB>".
    if (FbConnection *db = connection(); db && db->isConnected()) {
        try {
            FillDistinctValues(*db, QStringLiteral("Benutzer"), QStringLiteral("Klasse"), klassen,
                               QStringLiteral("<AB>"), false);
        } catch (const FbError &) {
            klassen = {QStringLiteral("<AB>")};
        }
    }
    refill(ui->cbKlasse, klassen);
    if (OptionsStore) {
        QStringList codes;
        OptionsStore->AuswahldatenSetStringsKZ(codes, QStringLiteral("SCHULFORM"), TQVOptions::KeinLeerstring());
        refill(ui->cbSchulform, codes);
        codes.clear();
        OptionsStore->AuswahldatenSetStringsKZ(codes, QStringLiteral("RELIGION"), TQVOptions::KeinLeerstring());
        refill(ui->cbReligion, codes);
        codes.clear();
        OptionsStore->AuswahldatenSetStringsKZ(codes, QStringLiteral("FACH-RE"), TQVOptions::KeinLeerstring());
        refill(ui->cbRelikurs, codes);
    }
    // "0" always comes first, then the range from the school data without a second 0. The defaults
    // 1 to 13 give "0", "1", ..., "13".
    QStringList stufen{QStringLiteral("0")};
    const int von = SchoolData ? SchoolData->StufeVon : 1;
    const int bis = SchoolData ? SchoolData->StufeBis : 13;
    for (int s = von; s <= bis; ++s)
        if (s != 0)
            stufen << QString::number(s);
    // Stufe is an integer combo, so its value is not kept here; loadIntegerCombos sets it again
    // below.
    ui->cbStufe->clear();
    ui->cbStufe->addItems(stufen);
    ui->lbKlasse->setText(SchoolData && !SchoolData->Gruppenbezeichnung.isEmpty() ? SchoolData->Gruppenbezeichnung
                                                                                  : QStringLiteral("Klasse"));
    --m_loading;
    // Reloaded after m_loading has dropped back, so the widgets show the row's values among the
    // new items.
    loadInputs();
    loadIntegerCombos();
}

// Must run before the dialog is shown. It fills the boxes and sets m_prepared, which lets the tab
// and record handlers call StatusSet.
void TfrmBenutzer::Prepare(bool select)
{
    ui->btAuswaehlen->setVisible(select);
    ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
    fillBoxes();
    m_prepared = true;
    StatusSet();
}

// Returns true only when the dialog is accepted through Close or Choose.
bool TfrmBenutzer::execute(bool select)
{
    Prepare(select);
    return exec() == QDialog::Accepted;
}

void TfrmBenutzer::StatusSet()
{
    FbTable *t = table();
    // A row exists when the table is open and either has records or is editing a new one.
    const bool row = t && t->isActive() && (!t->isEmpty() || t->isEditing());
    // A row being inserted has no ID yet, so m_id is -1 and every action that needs a stored pupil
    // stays off.
    m_id = row && t->state() != FbTable::State::Insert ? t->field(QStringLiteral("ID")).asInt() : -1;
    ui->lbVorbestellungen->setText(VorbestellungenUeberschrift(lmaSchuljahr()));

    const QString name = row ? t->field(QStringLiteral("Name")).asString() : QString();
    const QString vorname = row ? t->field(QStringLiteral("Vorname")).asString() : QString();
    const QString klasse = row ? t->field(QStringLiteral("Klasse")).asString() : QString();
    const QString geschlecht = row ? t->field(QStringLiteral("Geschlecht")).asString() : QString();
    const bool named = !name.trimmed().isEmpty();
    // A blank name is passed as empty, so the header shows the new-pupil text. The SID appears
    // only for a named, stored row.
    ui->lbHeader->setText(BenutzerHeaderLine(named ? name : QString(), vorname, klasse));
    ui->lbHeaderSID->setText(named && m_id >= 0 ? QStringLiteral("SID ") + QString::number(m_id) : QString());
    QPalette pal = ui->pnlHeader->palette();
    pal.setColor(QPalette::Window, BenutzerHeaderColor(geschlecht));
    // White text on the gender colour, for the panel and both labels.
    pal.setColor(QPalette::WindowText, Qt::white);
    ui->pnlHeader->setPalette(pal);
    ui->lbHeader->setPalette(pal);
    ui->lbHeaderSID->setPalette(pal);

    TQVBenutzerStatusInput in;
    in.hasName = named;
    in.readOnly = readOnlyDatabase();
    in.feesOff = feesOff();
    in.kontoCheck = LendingParams && LendingParams->KontoCheck;
    in.bankeinzug = ui->chkBankeinzug->isChecked();
    // An empty package field counts as 0 (typed fee) and a non-number as -1 (computed fee shown).
    in.lernmittelpaket = ui->edLernmittelpaket->text().trimmed().isEmpty() ? 0
                                                                            : numberOrMinus(ui->edLernmittelpaket->text());
    const TQVBenutzerStatus s = BenutzerStatus(in);
    setWindowTitle(s.caption);
    ui->tbsDaten->setEnabled(s.hauptdatenEnabled);
    ui->btZahlung->setVisible(!s.zahlungHidden);
    ui->btAusleihe->setVisible(!s.zahlungHidden);
    ui->btRueckgabe->setVisible(!s.zahlungHidden);
    // The paid mark also needs a writable database.
    ui->chkBezahlt->setEnabled(s.bezahltEnabled && !in.readOnly);
    for (QLineEdit *e : {ui->edKontoinhaber, ui->edBank, ui->edIBAN, ui->edBIC}) {
        QPalette p = e->palette();
        // The bank fields are white only for direct debit; otherwise they take the window colour.
        p.setColor(QPalette::Base, s.bankFieldsWhite ? QColor(Qt::white) : palette().color(QPalette::Window));
        e->setPalette(p);
    }
    ui->pgcBenutzer->setTabVisible(ui->pgcBenutzer->indexOf(ui->tbsZusatz), s.zusatzVisible);
    ui->pgcBenutzer->setTabVisible(ui->pgcBenutzer->indexOf(ui->tbsBuch), s.ausleihenVisible);
    ui->pgcBenutzer->setTabVisible(ui->pgcBenutzer->indexOf(ui->tbsVorbestellungen), s.vorbestellungenVisible);
    ui->pgcBenutzer->setTabVisible(ui->pgcBenutzer->indexOf(ui->tbsKonto), s.zahlungenVisible);

    // Raised while the current page is filled.
    ++m_loading;
    // Only the current page is filled; the other pages load when their tab is chosen.
    QWidget *page = ui->pgcBenutzer->currentWidget();
    if (page == ui->tbsDaten) {
        showPicture();
        for (QWidget *w : std::initializer_list<QWidget *>{ui->lbZahlbetrag, ui->cbZahlbetrag, ui->lbEntgelt,
                                                            ui->lbKontostandT, ui->lbKontostand})
            w->setVisible(s.feeFieldsVisible);
        ui->edEntgelt->setVisible(s.typedFeeVisible);
        ui->lbEntgeltBetrag->setVisible(s.computedFeeVisible);
        // The computed fee is read from the database only for a stored row with fees on. A
        // database error, or any other case, clears the label.
        if (s.feeFieldsVisible && dmData && m_id >= 0) {
            try {
                ui->lbEntgeltBetrag->setText(CurrencyToText(dmData->GetBenutzerEntgeltBetrag(m_id), true, true));
            } catch (const FbError &) {
                ui->lbEntgeltBetrag->clear();
            }
        } else {
            ui->lbEntgeltBetrag->clear();
        }
        ui->lbKontostand->setText(row ? CurrencyToText(t->field(QStringLiteral("Kontostand")).asMoney(), true, true)
                                      : QString());
    } else if (page == ui->tbsBuch) {
        ShowLeihexemplare();
    } else if (page == ui->tbsVorbestellungen) {
        ShowVorbestellungen();
    } else if (page == ui->tbsKonto) {
        ShowBenutzerkonto();
    }
    --m_loading;
    // The short package name is set again after the page is filled, since the field may have been
    // reloaded.
    const int nr = numberOrMinus(ui->edLernmittelpaket->text());
    ui->lbPaketKurz->setText(PackageList && nr >= 0 ? PackageList->GetKurzbezeichnung(nr) : QString());
    setNavigatorForPage();
}

// Insert, Delete, Post and Cancel appear on the data page only. Insert and Delete need a writable
// database and no pending edit, and Delete also needs a stored row. Post and Cancel are enabled
// only while editing.
void TfrmBenutzer::setNavigatorForPage()
{
    const bool daten = ui->pgcBenutzer->currentWidget() == ui->tbsDaten;
    const bool writable = !readOnlyDatabase();
    const bool editing = table() && table()->isEditing();
    ui->btInsert->setVisible(daten);
    ui->btDelete->setVisible(daten);
    ui->btPost->setVisible(daten);
    ui->btCancel->setVisible(daten);
    ui->btInsert->setEnabled(writable && !editing);
    ui->btDelete->setEnabled(writable && !editing && m_id >= 0);
    ui->btPost->setEnabled(editing);
    ui->btCancel->setEnabled(editing);
}

// The picture comes from the Bild field of the current row; a NULL field or unreadable bytes clear
// the label.
void TfrmBenutzer::showPicture()
{
    FbTable *t = table();
    QImage img;
    if (t && t->isActive() && (!t->isEmpty() || t->isEditing())) {
        const FbValue v = t->field(QStringLiteral("Bild"));
        if (!v.isNull())
            img.loadFromData(v.variant().toByteArray());
    }
    // The picture is scaled to the label minus 2 pixels each way, keeping its aspect ratio.
    if (img.isNull())
        ui->imgBild->setPixmap(QPixmap());
    else
        ui->imgBild->setPixmap(QPixmap::fromImage(
            img.scaled(ui->imgBild->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Clears the grid and m_leihNr together, since m_leihNr maps grid rows to copy numbers for
// Rueckgabe and Exemplardaten. A read error shows a warning and leaves the list empty.
void TfrmBenutzer::ShowLeihexemplare()
{
    QTableWidget *g = ui->grdLeihexemplare;
    g->setRowCount(0);
    m_leihNr.clear();
    QList<TQVLeihexemplar> list;
    FbConnection *db = connection();
    if (db && db->isConnected() && m_id >= 0) {
        try {
            list = LoadLeihexemplare(*db, m_id);
        } catch (const FbError &e) {
            ShowTaskMessage(this, QStringLiteral("Fehler beim Lesen der Ausleihdaten"), FbErrorUserText(e),
                            QStringLiteral("W"));
        }
    }
    const QDate today = QDate::currentDate();
    // The grid has at least one row, so an empty list shows one blank row.
    g->setRowCount(qMax(1, int(list.size())));
    const Qt::Alignment center = Qt::AlignCenter;
    for (int i = 0; i < list.size(); ++i) {
        const TQVLeihexemplarZeile z = LeihexemplarZeile(list.at(i), today);
        g->setItem(i, 0, cell(z.lmNr, center));
        g->setItem(i, 1, cell(z.titel));
        g->setItem(i, 2, cell(z.leihdatum, center));
        QTableWidgetItem *dauer = cell(z.leihdauer, center);
        // Copies that LeihexemplarZeile marks as due get a red lending period.
        dauer->setForeground(z.faellig ? QColor(Qt::red) : QColor(Qt::black));
        g->setItem(i, 3, dauer);
        g->setItem(i, 4, cell(z.tid));
        m_leihNr << list.at(i).lmNr;
    }
    // Without a table the sums use 100 %, so no percentage note is added.
    const int zahlbetrag = table() ? table()->field(QStringLiteral("LMA_Zahlbetrag")).asInt() : 100;
    // The time value per copy comes from the lending parameters. Without them the purchase price
    // itself counts, so the time-value sum equals the purchase sum.
    ui->lbLeihSumme->setText(LeihexemplareSummenZeile(list, zahlbetrag, [](int n, Money k) {
        return LendingParams ? LendingParams->GetZeitwert(n, k) : k;
    }));
    // The copy-data button is hidden when there are no copies. Otherwise the first row is
    // selected, so Rueckgabe preselects that copy.
    ui->btExemplar->setVisible(!list.isEmpty());
    if (!list.isEmpty())
        g->setCurrentCell(0, 0);
}

void TfrmBenutzer::ShowVorbestellungen()
{
    QTableWidget *g = ui->grdVorbestellungen;
    g->setRowCount(0);
    QList<TQVVorbestellung> list;
    FbConnection *db = connection();
    if (db && db->isConnected() && m_id >= 0) {
        try {
            // The school year number comes from the first four characters of the lending year.
            list = LoadVorbestellungen(*db, m_id, VorbestellungSchuljahrNr(lmaSchuljahr()));
        } catch (const FbError &e) {
            ShowTaskMessage(this, QStringLiteral("Fehler beim Lesen der Vorbestellungen"), FbErrorUserText(e),
                            QStringLiteral("W"));
        }
    }
    // Unlike the lending grid, an empty preorder list gives no rows at all.
    g->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const TQVVorbestellung &v = list.at(i);
        g->setItem(i, 0, cell(QString::number(v.id)));
        g->setItem(i, 1, cell(QString::number(v.tid), Qt::AlignCenter));
        g->setItem(i, 2, cell(v.systematik, Qt::AlignCenter));
        g->setItem(i, 3, cell(v.titel));
        g->setItem(i, 4, cell(VorbestellungLeihgebuehr(v.leihpreis), Qt::AlignRight | Qt::AlignVCenter));
    }
    const int zahlbetrag = table() ? table()->field(QStringLiteral("LMA_Zahlbetrag")).asInt() : 100;
    ui->lbVorbestellungenSumme->setText(VorbestellungenSummenZeile(list, zahlbetrag, lmaSchuljahr()));
}

// Reloads the bookings and the summary, keeping IDs and types in lists parallel to the grid rows
// for the context menu. Without a connection, a table or a stored row, it returns right after
// clearing the grid and the lists.
void TfrmBenutzer::ShowBenutzerkonto()
{
    QTableWidget *g = ui->grdKonto;
    g->setRowCount(0);
    m_buchungIDs.clear();
    m_buchungArten.clear();
    FbConnection *db = connection();
    FbTable *t = table();
    if (!db || !db->isConnected() || !t || m_id < 0)
        return;
    try {
        FbQuery q(*db);
        q.addSql(QStringLiteral("SELECT ID, BenutzerID, Datum, Konto, Kategorie, Buchungstext, Art, Betrag"));
        q.addSql(QStringLiteral("FROM Konto WHERE BenutzerID=:BenutzerID"));
        // Newest bookings come first, so row 0 is the latest.
        q.addSql(QStringLiteral("ORDER BY Datum DESC"));
        q.setParam(QStringLiteral("BenutzerID"), m_id);
        q.open();
        int row = 0;
        while (!q.eof()) {
            // The row count grows with each record, since the number of records is not known
            // before reading.
            g->setRowCount(row + 1);
            g->setItem(row, 0, cell(q.field(QStringLiteral("Datum")).asDate().toString(QStringLiteral("dd.MM.yyyy"))));
            g->setItem(row, 1, cell(q.field(QStringLiteral("ID")).asString()));
            g->setItem(row, 2, cell(q.field(QStringLiteral("Konto")).asString()));
            g->setItem(row, 3, cell(q.field(QStringLiteral("Kategorie")).asString()));
            g->setItem(row, 4, cell(q.field(QStringLiteral("Buchungstext")).asString()));
            g->setItem(row, 5, cell(q.field(QStringLiteral("Art")).asString(), Qt::AlignCenter));
            g->setItem(row, 6, cell(CurrencyToText(q.field(QStringLiteral("Betrag")).asMoney(), true),
                                    Qt::AlignRight | Qt::AlignVCenter));
            m_buchungIDs << q.field(QStringLiteral("ID")).asInt();
            m_buchungArten << q.field(QStringLiteral("Art")).asString();
            ++row;
            q.next();
        }
    } catch (const FbError &) {
        // the grid stays empty
    }
    // When the fee cannot be read it stays zero, so the remainder becomes minus the balance.
    Money entgelt;
    try {
        entgelt = dmData ? dmData->GetBenutzerEntgeltBetrag(m_id) : Money();
    } catch (const FbError &) {
    }
    const TQVKontoZusammenfassung z = KontoZusammenfassung(
        t->field(QStringLiteral("Lernmittelpaket")).asInt(), t->field(QStringLiteral("LMA_Anmeldung")).asBool(),
        t->field(QStringLiteral("LMA_Zahlbetrag")).asInt(), entgelt, t->field(QStringLiteral("Kontostand")).asMoney(),
        lmaSchuljahr(), LendingParams ? LendingParams->LMABeginn : QDate(),
        LendingParams ? LendingParams->LMAEnde : QDate());
    ui->lbKPaket->setText(z.paket);
    ui->lbKProzent->setText(z.prozent);
    ui->lbKEntgelt->setText(z.entgelt);
    ui->lbKKontostand->setText(z.kontostand);
    ui->lbKRestbetrag->setText(z.restbetrag);
    ui->lbKZeitraum->setText(z.zeitraum);
}

// ---------------------------------------------------------------------------------------------
// Actions

void TfrmBenutzer::Suchen()
{
    // A pending edit is saved first. The search dialog returns -1 when nothing is chosen.
    if (!saveBeforeAction())
        return;
    const int id = TQVServices::Pupils().SuchenBenutzer(this);
    FbTable *t = table();
    if (id < 0 || !t || !t->isActive())
        return;
    bool found = false;
    try {
        // The search lists every pupil: a filter of the main window's page is cleared.
        if (!t->filter().isEmpty()) {
            t->clearFilter();
            if (dmData)
                dmData->SetDBFilter(QString());
        }
        // locateKey moves the table to the pupil. When the pupil is not found, an info message is
        // shown, yet the data page and the status are still refreshed.
        found = t->locateKey(id);
    } catch (const FbError &e) {
        ShowTaskMessage(this, QStringLiteral("Fehler beim Lesen der Schülerdaten"), FbErrorUserText(e),
                        QStringLiteral("W"));
        return;
    }
    if (!found)
        ShowTaskMessage(this, QStringLiteral("Schüler suchen"),
                        QStringLiteral("Schüler SID \"") + QString::number(id) + QStringLiteral("\" nicht gefunden"),
                        QStringLiteral("I"));
    ui->pgcBenutzer->setCurrentWidget(ui->tbsDaten);
    loadInputs();
    StatusSet();
}

// Needs a named, stored pupil, and saves a pending edit first. The answer index follows
// RueckgabeAlleButtons: 1 returns, 2 retires, and anything else cancels.
void TfrmBenutzer::RueckgabeAlle()
{
    if (!hasName() || m_id < 0 || !saveBeforeAction())
        return;
    const int answer =
        AskChoice(this, RueckgabeAlleHeading(), RueckgabeAlleText(ui->lbHeader->text()), RueckgabeAlleButtons());
    if (answer != 1 && answer != 2)
        return;
    FbConnection *db = connection();
    if (!db)
        return;
    try {
        BenutzerRueckgabeAlle(*db, m_id,
                              answer == 2 ? TQVRueckgabeArt::Ausmustern : TQVRueckgabeArt::Zuruecknehmen,
                              QDate::currentDate());
    } catch (const FbError &e) {
        // The helper runs in one transaction, so the message can state that nothing was changed.
        ShowTaskMessage(this, RueckgabeAlleHeading(),
                        QStringLiteral("Die Lernmittel konnten nicht zurückgenommen werden; es wurde nichts "
                                       "geändert.<br><br>") +
                            FbErrorUserText(e).toHtmlEscaped(),
                        QStringLiteral("E"), QStringLiteral("error"));
        StatusSet();
        return;
    }
    PlayWaveResource(QStringLiteral("signal"));
    // The stock table, if open, is refreshed so other views see the copies' new status; a refresh
    // error is ignored.
    if (dmData && dmData->tbBestand && dmData->tbBestand->isActive()) {
        try {
            dmData->tbBestand->refresh();
        } catch (const FbError &) {
        }
    }
    StatusSet();
}

// Sets both guardians to the pupil's surname, with "Herr" and "Frau", in one saved edit.
void TfrmBenutzer::ElternnameUebernehmen()
{
    const QString name = text(QStringLiteral("Name"));
    setAndSave({{QStringLiteral("EB1Anrede"), QStringLiteral("Herr")},
                {QStringLiteral("EB1Name"), name},
                {QStringLiteral("EB2Anrede"), QStringLiteral("Frau")},
                {QStringLiteral("EB2Name"), name}});
}

void TfrmBenutzer::StaatAuswaehlen()
{
    if (!OptionsStore)
        return;
    // Both codes go to the picker joined by a comma, such as "D,A", and StaatAusAuswahl splits the
    // result back.
    const QString current = ui->edStaat->text() + u',' + ui->edStaat2->text();
    const QString result = DLGAuswahldatenToString(QStringLiteral("STAAT"), current, true);
    // An unchanged result, the picker's "{EMPTY}" answer or a read-only database stores nothing.
    // An empty code is stored as NULL.
    if (result == current || result == QLatin1String("{EMPTY}") || readOnlyDatabase())
        return;
    const auto [staat, staat2] = StaatAusAuswahl(result);
    setAndSave({{QStringLiteral("Staat"), staat.isEmpty() ? QVariant() : QVariant(staat)},
                {QStringLiteral("Staat2"), staat2.isEmpty() ? QVariant() : QVariant(staat2)}});
}

void TfrmBenutzer::FremdsprachenAuswaehlen()
{
    if (!OptionsStore)
        return;
    // The same pattern as the nationality, for a single field.
    const QString current = ui->edFremdsprachen->text();
    const QString result = DLGAuswahldatenToString(QStringLiteral("FACH-FS"), current, true);
    if (result == current || result == QLatin1String("{EMPTY}") || readOnlyDatabase())
        return;
    setAndSave({{QStringLiteral("Fremdsprachen"), result.isEmpty() ? QVariant() : QVariant(result)}});
}

// The picker starts at the current package (-1 when the field is empty or not a number). Only a
// positive choice is applied, and it is set in the row without posting.
void TfrmBenutzer::PaketAuswaehlen()
{
    auto dlg = TQVServices::Lending().CreateLMPaketAuswahl(this);
    const int nr = dlg->Execute(numberOrMinus(ui->edLernmittelpaket->text()));
    // The dialog is released before the row and the status are updated.
    dlg.reset();
    if (nr > 0 && binder().setFieldValue(QStringLiteral("Lernmittelpaket"), nr)) {
        loadInputs();
        StatusSet();
    }
}

// Opens an income booking prefilled for this pupil, with the lending fee's name as category and
// text and the focus on the amount. Afterwards the row is refreshed so the new balance shows.
void TfrmBenutzer::Zahlung()
{
    if (!saveBeforeAction() || m_id < 0)
        return;
    FbTable *t = table();
    auto dlg = TQVServices::Lending().CreateLMKontoBuchung(this);
    const QString kategorie = LendingParams ? LendingParams->BezeichnungLeihpreis : QString();
    dlg->setArt(QStringLiteral("Einnahme"));
    dlg->setKategorie(kategorie);
    dlg->setBenutzerNr(QString::number(m_id));
    dlg->setPerson(ZahlungPersonText(t->field(QStringLiteral("Name")).asString(),
                                     t->field(QStringLiteral("Vorname")).asString(),
                                     t->field(QStringLiteral("Klasse")).asString(), m_id));
    dlg->setBuchungstext(kategorie);
    dlg->setKlassenText(t->field(QStringLiteral("Klasse")).asString());
    dlg->setFocus(ILMKontoBuchungDialog::Focus::Betrag);
    dlg->execute(-1, m_id);
    dlg.reset();
    binder().refresh();
    StatusSet();
}

// Lending, return and preordering all need a named, saved pupil.
void TfrmBenutzer::Ausleihe()
{
    if (!hasName() || !saveBeforeAction() || m_id < 0)
        return;
    auto dlg = TQVServices::Lending().CreateAusleihe(this);
    dlg->execute(m_id);
    dlg.reset();
    StatusSet();
}

void TfrmBenutzer::Rueckgabe()
{
    if (!hasName() || !saveBeforeAction() || m_id < 0)
        return;
    // The return starts with the copy of the selected grid row, or with -1 when no copy row is
    // selected.
    const int row = ui->grdLeihexemplare->currentRow();
    const int nr = row >= 0 && row < m_leihNr.size() ? m_leihNr.at(row) : -1;
    auto dlg = TQVServices::Lending().CreateRueckgabe(this);
    dlg->execute(nr);
    dlg.reset();
    StatusSet();
}

void TfrmBenutzer::Vorbestellung()
{
    if (!hasName() || !saveBeforeAction() || m_id < 0)
        return;
    auto dlg = TQVServices::Lending().CreateVorbestellungen(this);
    dlg->execute(m_id);
    dlg.reset();
    StatusSet();
}

// Opens the copy data for the selected lending row, and does nothing when no copy row is selected.
void TfrmBenutzer::Exemplardaten()
{
    const int row = ui->grdLeihexemplare->currentRow();
    if (row < 0 || row >= m_leihNr.size())
        return;
    TQVServices::Data().ShowExemplardaten(m_leihNr.at(row), false);
}

// The stored address is read after saving, so an address just typed counts. Without one, the form
// beeps and shows a note.
void TfrmBenutzer::EMail()
{
    if (!saveBeforeAction())
        return;
    FbTable *t = table();
    const QString mail = t ? t->field(QStringLiteral("EMail")).asString().trimmed() : QString();
    if (mail.isEmpty()) {
        QApplication::beep();
        plainMessage(this, QStringLiteral("Keine E-Mailadresse angegeben"));
        return;
    }
    TQVServices::Documents().SendMAPIMail(MailSubject(),
                                          MailBody(t->field(QStringLiteral("Vorname")).asString(),
                                                   t->field(QStringLiteral("Name")).asString(),
                                                   t->field(QStringLiteral("Klasse")).asString()),
                                          QString(), true, mail, QString(), QString(), QString());
}

// The template is looked up in "Briefe und Drucksachen" below the program's template folder. A
// missing file produces a message on where to create or download forms. The report reads the pupil
// row by m_id.
void TfrmBenutzer::Brief(const QString &file)
{
    const QString path = (ProgEnv ? ProgEnv->TemplateDir() : QString()) + QStringLiteral("Briefe und Drucksachen/") + file;
    if (!QFileInfo(path).isFile()) {
        ShowTaskMessage(this, QStringLiteral("Formular nicht vorhanden"), FormularNichtVorhandenText(path),
                        QStringLiteral("I"), QStringLiteral("none"));
        return;
    }
    TQVServices::Reports().PrintWPTReportQY(path, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                                            {{QStringLiteral("ID"), m_id}}, QString());
}

// id is copied when the menu opens. The actions run inside menu.exec, while r and id are still in
// scope.
void TfrmBenutzer::openPrintMenu(QWidget *anchor)
{
    // The reports read the stored row: a pending edit is saved first, or dropped when that
    // fails.
    if (binder().isEditing() && !(checkTypedValues() && binder().post())) {
        // When saving fails, the edit is dropped, the binder's last error is shown, and no menu
        // opens.
        if (binder().isEditing())
            binder().cancel();
        ShowTaskMessage(this, QStringLiteral("Daten können nicht gespeichert werden"), binder().lastError(),
                        QStringLiteral("W"));
        loadInputs();
        StatusSet();
        return;
    }
    const int id = m_id;
    IReportServices &r = TQVServices::Reports();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Leihschein Schüler"), this, [&r, id] { r.PrintLeihschein(id, QString()); });
    menu.addAction(QStringLiteral("Lernmittelliste Schüler"), this,
                   [&r, id] { r.PrintLernmittellisteSchueler(QString(), id); });
    menu.addAction(QStringLiteral("Ausleihprotokoll Schüler"), this, [&r, id] { r.PrintAusleihprotokollSchueler(id); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Lernmittelrechnung nach Vorbestellungen"), this,
                   [&r, id] { r.PrintLMRechnungVorbestellungen(id); });
    menu.addAction(QStringLiteral("Lernmittelrechnung Paketausleihe"), this,
                   [&r, id] { r.PrintLMRechnungPaketausleihe(id); });
    menu.addAction(QStringLiteral("Gebührenbescheid Paketausleihe"), this,
                   [&r, id] { r.PrintGebuehrenbescheidPaketausleihe(id); });
    menu.addAction(QStringLiteral("Leihscheinvordruck nach LM-Paket"), this,
                   [&r, id] { r.PrintLeihscheinvordruckLMPaket(id); });
    menu.addSeparator();
    // The letter entries come from BenutzerBriefe, and each captures its own file name.
    for (const TQVBriefEintrag &b : BenutzerBriefe()) {
        const QString file = b.file;
        menu.addAction(b.caption, this, [this, file] { Brief(file); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Kontoauszug Schüler"), this, [&r, id] { r.PrintKontoauszugSchueler(id); });
    menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
    StatusSet();
}

// Unlike openPrintMenu, no pending edit is saved first. The "Alle Schüler" entries pass -1 instead
// of an ID.
void TfrmBenutzer::openPreorderPrintMenu(QWidget *anchor)
{
    const int id = m_id;
    IReportServices &r = TQVServices::Reports();
    QMenu menu(this);
    menu.addAction(QStringLiteral("Lernmittelrechnung nach Vorbestellung (Einzelschüler)"), this,
                   [&r, id] { r.PrintLMRechnungVorbestellungen(id); });
    menu.addAction(QStringLiteral("Lernmittelrechnungen nach Vorbestellungen (Alle Schüler)"), this,
                   [&r] { r.PrintLMRechnungVorbestellungen(-1); });
    menu.addAction(QStringLiteral("Lernmittelrechnung Paketausleihe (Einzelschüler)"), this,
                   [&r, id] { r.PrintLMRechnungPaketausleihe(id); });
    menu.addAction(QStringLiteral("Lernmittelrechnung Paketausleihe (Alle Schüler)"), this,
                   [&r] { r.PrintLMRechnungPaketausleihe(-1); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Vorbestellungen Übersicht"), this, [&r] { r.PrintVorbestellungenUebersicht(); });
    menu.addAction(QStringLiteral("Vorbestellungen Liste nach Schülern"), this,
                   [&r] { r.PrintVorbestellungenListe(); });
    menu.addAction(QStringLiteral("Vorbestellungen - Gebührenliste nach Klassen"), this,
                   [&r] { r.PrintVorbestellungenKlassenliste(); });
    menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// ---------------------------------------------------------------------------------------------
// Picture

bool TfrmBenutzer::storePicture(const QImage &image)
{
    // A null image stores NULL, which removes the picture. An image that cannot be encoded returns
    // false before the row is touched.
    const QByteArray jpeg = image.isNull() ? QByteArray() : BenutzerBildJpeg(image);
    if (!image.isNull() && jpeg.isEmpty())
        return false;
    const bool saved = setAndSave({{QStringLiteral("Bild"), jpeg.isEmpty() ? QVariant() : QVariant(jpeg)}});
    // The label is redrawn from the row whether or not saving worked.
    showPicture();
    return saved;
}

bool TfrmBenutzer::BildLaden(const QString &file)
{
    if (readOnlyDatabase())
        return false;
    QImageReader reader(file);
    // setAutoTransform applies the file's orientation metadata before the picture is normalised.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull()) {
        plainMessage(this, QStringLiteral("Keine gültige Grafikdatei"));
        return false;
    }
    // Every loaded picture is normalised to 413 x 531 before it is stored.
    return storePicture(NormalizeBenutzerBild(img));
}

void TfrmBenutzer::BildVonWebcam()
{
    // Needs a writable database and a stored pupil. Without a camera, an info message suggests a
    // picture file instead.
    if (readOnlyDatabase() || m_id < 0)
        return;
    if (!VideoCaptureAvailable()) {
        ShowTaskMessage(this, QStringLiteral("Bild von Webcam aufnehmen"),
                        QStringLiteral("An diesem Rechner ist keine Kamera angeschlossen.<br><br>Schließen Sie eine "
                                       "Webcam an und wählen Sie den Menüpunkt dann noch einmal, oder fügen Sie ein "
                                       "Foto aus einer Bilddatei ein."),
                        QStringLiteral("I"));
        return;
    }
    TfrmQVVideoCapture capture(this);
    if (!capture.execute())
        return;
    // stored like a picture file: 413 x 531 pixels, JPEG
    storePicture(NormalizeBenutzerBild(capture.image()));
}

void TfrmBenutzer::BildLoeschen()
{
    if (readOnlyDatabase())
        return;
    // Storing a null image writes NULL into Bild.
    storePicture(QImage());
    StatusSet();
}

// Saving works in a read-only database too. The stored bytes are decoded and re-encoded as JPEG at
// quality 75 before writing, so the file is a JPEG even when the stored data is not. Any failing
// step shows one warning, with the reason when it is known.
void TfrmBenutzer::BildSpeichernUnter()
{
    FbTable *t = table();
    const FbValue v = t ? t->field(QStringLiteral("Bild")) : FbValue();
    const QByteArray bytes = v.isNull() ? QByteArray() : v.variant().toByteArray();
    if (bytes.isEmpty()) {
        plainMessage(this, QStringLiteral("Kein Bild vorhanden"));
        return;
    }
    // The proposed name is built from the surname, first name and birth date.
    const QString proposal = BenutzerBildDateiname(t->field(QStringLiteral("Name")).asString(),
                                                   t->field(QStringLiteral("Vorname")).asString(),
                                                   t->field(QStringLiteral("Geburtsdatum")).asDate());
    const QString file = ChooseSaveFile(this, proposal);
    if (file.isEmpty())
        return;
    QImage img;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QString why;
    if (!img.loadFromData(bytes) || !img.save(&buffer, "jpeg", 75) || !WriteFileWhole(file, jpeg, &why))
        ShowTaskMessage(this, QStringLiteral("Bild speichern unter"),
                        QStringLiteral("Die Datei ") + file.toHtmlEscaped() +
                            QStringLiteral(" konnte nicht geschrieben werden.") +
                            (why.isEmpty() ? QString() : QStringLiteral("<br><br>") + why.toHtmlEscaped()),
                        QStringLiteral("W"));
}

// Inserting, deleting and capturing need a writable database and a stored pupil; saving is always
// offered. The last entry is a disabled hint.
void TfrmBenutzer::openPictureMenu(const QPoint &globalPos)
{
    QMenu menu(this);
    const bool writable = !readOnlyDatabase() && m_id >= 0;
    menu.addAction(QStringLiteral("Bild einfügen"), this, [this] {
                        const QString file = ChoosePictureFile(this);
                        if (!file.isEmpty())
                            BildLaden(file);
                    })
        ->setEnabled(writable);
    menu.addAction(QStringLiteral("Bild löschen"), this, &TfrmBenutzer::BildLoeschen)->setEnabled(writable);
    menu.addAction(QStringLiteral("Bild speichern unter..."), this, &TfrmBenutzer::BildSpeichernUnter);
    menu.addAction(QStringLiteral("Bild von Webcam aufnehmen..."), this, &TfrmBenutzer::BildVonWebcam)
        ->setEnabled(writable);
    menu.addSeparator();
    menu.addAction(QStringLiteral("-->  Grafikdatei per Drag and Drop in das Bildfeld ziehen"))->setEnabled(false);
    menu.exec(globalPos);
}

// Any drag carrying URLs is accepted here; the check for a real file happens on drop.
void TfrmBenutzer::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmBenutzer::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Drops are ignored in a read-only database or away from the data page, and only the first URL
    // is used.
    if (urls.isEmpty() || readOnlyDatabase() || ui->pgcBenutzer->currentWidget() != ui->tbsDaten)
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    // A non-local URL gives an empty path.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        plainMessage(this, QStringLiteral("Keine gültige Grafikdatei"));
        return;
    }
    BildLaden(path);
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

bool TfrmBenutzer::eventFilter(QObject *watched, QEvent *event)
{
    // On the picture label, a double-click asks for a file and a mouse release opens the picture
    // menu; both events are consumed.
    if (watched == ui->imgBild) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (!readOnlyDatabase() && m_id >= 0) {
                const QString file = ChoosePictureFile(this);
                if (!file.isEmpty())
                    BildLaden(file);
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            openPictureMenu(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return true;
        }
    }
    // Keys that save the row (F9, the next or previous pupil) first check the typed values.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this && binder().isEditing()) {
        // Only key presses in this dialog's window while editing reach here. PageDown and PageUp
        // pass on to the base class once the check succeeds, while F9 saves here.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_F9 || key == Qt::Key_PageDown || key == Qt::Key_PageUp) && !checkTypedValues())
            return true;
        if (key == Qt::Key_F9) {
            Speichern();
            return true;
        }
    }
    // All other events go to the record dialog's own handling.
    return TQVRecordDialog::eventFilter(watched, event);
}

void TfrmBenutzer::done(int result)
{
    // An unreadable typed value is never saved as empty: the form stays open to correct it.
    if (binder().isEditing() && !checkTypedValues())
        return;
    TQVRecordDialog::done(result);
}

// Closing through the window frame follows the same rule as done(): an unreadable value keeps the
// dialog open.
void TfrmBenutzer::closeEvent(QCloseEvent *event)
{
    if (binder().isEditing() && !checkTypedValues()) {
        event->ignore();
        return;
    }
    TQVRecordDialog::closeEvent(event);
}
