/*
 * Window over TQVRueckgabeDesk. Widget edits write the desk's fields directly, and each desk step
 * runs through run(), which calls RunDeskStep and then sync to copy the desk's output back to the
 * widgets. An event filter on the copy field turns keys into desk steps. The damage and
 * maximum-lendings questions reach the desk as callbacks that open modal dialogs over this window.
 * execute opens the desk for a copy, fills date and conditions without feedback, runs modally and
 * closes the desk with whether it was accepted.
 */
#include "lending/fRueckgabe.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"
#include "ui/services/documentservices.h"
#include "ui/services/services.h"
#include "lending/deskinput.h"
#include "lending/deskwidgets.h"
#include "lending/fFrageAusmusterung.h"
#include "lending/fLMSchaden.h"
#include "ui_fRueckgabe.h"

#include <QtGui/QKeyEvent>

namespace {
bool isEnter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}
} // namespace

TfrmRueckgabe::TfrmRueckgabe(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmRueckgabe>())
{
    ui->setupUi(this);
    PaintDeskFieldPanelFromPictures(ui->edBuchNr);
    // the desk's messages go through the user prompts, shown over this window
    m_desk.askDamage = [this] {
        TfrmLMSchaden dlg(this);
        return dlg.Execute();
    };
    m_desk.askMaxLendings = [this](const QString &text, int remembered) {
        TfrmFrageAusmusterung dlg(this);
        return dlg.execute(text, remembered);
    };
    ui->btLeihvertrag->setVisible(false);

    connect(ui->btRueckgabe, &QPushButton::clicked, this,
            [this] { run([this] { m_desk.BookRueckgabe(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btHelp, &QPushButton::clicked, this, [] {
        TQVServices::Documents().ShowRTFInfo(QStringLiteral("RFT_InfoLMRueckgabe"), QStringLiteral(" Hilfe"));
    });
    connect(ui->btLeihvertrag, &QPushButton::clicked, this,
            [this] { run([this] { PrintDeskForm(this, m_desk.borrowerID, m_desk.copyID); }); });
    connect(ui->btToggleNr, &QToolButton::clicked, this,
            [this] { run([this] { m_desk.toggleSerialMode(); }); });
    connect(ui->tgsw, &QCheckBox::toggled, this, [this](bool on) {
        SetDeskScannerOn(on);
        sync();
    });
    connect(ui->dtDate, &QDateEdit::dateChanged, this, [this](const QDate &d) { m_desk.returnDate = d; });
    // Typing invalidates what was shown: the title goes back to the prompt and the picture is
    // hidden until a desk step fills them again.
    connect(ui->edBuchNr, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_desk.edBuchNr = t;
        m_desk.lbTitle = TQVRueckgabeDesk::Prompt();
        ui->lbTitle->setText(m_desk.lbTitle);
        ui->Bild->setVisible(false);
    });
    // Index and text are kept together. Typed text that is not in the list sets the index to -1 in
    // the handler that follows.
    connect(ui->eZustand, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_desk.zustandIndex = index;
        m_desk.eZustand = ui->eZustand->currentText();
    });
    connect(ui->eZustand, &QComboBox::editTextChanged, this, [this](const QString &t) {
        m_desk.eZustand = t;
        if (ui->eZustand->findText(t) < 0)
            m_desk.zustandIndex = -1;
    });
    // a palette or font changed while the desk is open: as a desk opened now
    FollowDeskLookChanges(this, [this] { RestyleScannerSwitch(ui->tgsw); });

    ui->lbNrArt->installEventFilter(this);
    ui->edBuchNr->installEventFilter(this);
}

TfrmRueckgabe::~TfrmRueckgabe() = default;

template <typename Step> void TfrmRueckgabe::run(Step step)
{
    RunDeskStep(step);
    sync();
}

bool TfrmRueckgabe::execute(int aExemplarID)
{
    // From here on returnDate reports the desk's date; before any execute it returns an invalid
    // date.
    m_ran = true;
    run([this, aExemplarID] { m_desk.open(aExemplarID); });
    {
        // The blockers keep filling the date and conditions from the desk from writing back into
        // the desk. They end with this block.
        const QSignalBlocker block(ui->dtDate);
        ui->dtDate->setDate(m_desk.returnDate);
        const QSignalBlocker blockCombo(ui->eZustand);
        ui->eZustand->clear();
        ui->eZustand->addItems(m_desk.zustaende);
        ui->eZustand->setCurrentIndex(m_desk.zustandIndex);
    }
    sync();
    const int result = exec();
    // btnClose accepts, so Escape or the window's close button reaches the desk as not accepted.
    m_desk.close(result == QDialog::Accepted);
    return result == QDialog::Accepted;
}

QDate TfrmRueckgabe::returnDate() const
{
    return m_ran ? m_desk.returnDate : QDate();
}

void TfrmRueckgabe::sync()
{
    const bool scanner = DeskScannerOn();
    ApplyScannerSwitch(ui->tgsw, scanner);
    // The text is set only when it differs, so typing is not disturbed by resetting the cursor.
    if (ui->edBuchNr->text() != m_desk.edBuchNr)
        ui->edBuchNr->setText(m_desk.edBuchNr);
    ui->lbTitle->setText(m_desk.lbTitle);
    ui->lbHinweis->setText(m_desk.lbHinweis);
    ui->btRueckgabe->setEnabled(m_desk.btRueckgabeEnabled);
    // With the scanner on the return is booked at once, so the button is hidden.
    ui->btRueckgabe->setVisible(!scanner);
    ui->btLeihvertrag->setVisible(m_desk.btLeihvertrag);
    ui->lbNrArt->setText(DeskNrArtText(m_desk.serialMode));
    ShowDeskPicture(ui->Bild, m_desk.bild);
    // focus and selection are moves of one step, not a state: applied once
    if (m_desk.focusCopy) {
        ui->edBuchNr->setFocus();
        ui->edBuchNr->selectAll();
        m_desk.focusCopy = false;
    }
}

bool TfrmRueckgabe::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the number kind label toggles the serial mode and is consumed.
    if (watched == ui->lbNrArt && event->type() == QEvent::MouseButtonRelease) {
        run([this] { m_desk.toggleSerialMode(); });
        return true;
    }
    if (watched != ui->edBuchNr || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    // The desk takes the field's text as it was before this key changes it.
    m_desk.edBuchNr = ui->edBuchNr->text();
    // Space in the field is the booking key, not a character, and never reaches the field.
    if (k->key() == Qt::Key_Space) {
        run([this] { m_desk.space(); });
        return true;
    }
    // copyKey runs for every key other than Space, before Enter, Delete or refusal are handled.
    run([this] { m_desk.copyKey(); });
    // Enter is consumed so it neither edits the field nor reaches the dialog.
    if (isEnter(k)) {
        run([this] { m_desk.copyEnter(); });
        return true;
    }
    // After copyDelete, Delete still reaches the field, since it is not printable and ends in the
    // final return false.
    if (k->key() == Qt::Key_Delete)
        run([this] { m_desk.copyDelete(); });
    // Outside serial mode a printable character that DeskNumberKeyAccepted refuses is swallowed.
    // In serial mode every character reaches the field.
    if (!m_desk.serialMode && !c.isNull() && c.isPrint() && !DeskNumberKeyAccepted(c)) {
        run([this] { m_desk.copyRefusedChar(); });
        return true;
    }
    return false;
}

void TfrmRueckgabe::keyPressEvent(QKeyEvent *event)
{
    // Space outside the copy field books as well.
    switch (event->key()) {
    case Qt::Key_Space:
        run([this] { m_desk.space(); });
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // never closes the desk
    default:
        QDialog::keyPressEvent(event);
    }
}
