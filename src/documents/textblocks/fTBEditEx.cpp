/*
 * Edits the text block held in the store's buffer ABaustein. Execute loads the buffer into the
 * widgets and runs the dialog modally. save copies the widgets back into the buffer and has the
 * store write it under the ID given to Execute; only a successful write closes the dialog as
 * saved. The font size lives in a file-level variable shared by every instance of the dialog. The
 * code field is filtered twice, on key press in eventFilter and after edits in the textEdited
 * handler.
 */
#include "documents/textblocks/fTBEditEx.h"

#include "base/textblocktext.h"
#include "documents/textblocks/textblockrules.h"
#include "documents/textblocks/textblockvariables.h"
#include "domain/dataerror.h"
#include "domain/textblocks/textblockstore.h"
#include "firebird/fberror.h"

#include "ui_fTBEditEx.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>

namespace {

// Last font size of the run; 0 means none yet, and Execute passes it to TBEditFontSize to choose
// the starting size.
int s_fontSize = 0;

} // namespace

int TfrmTBEditEx::RememberedFontSize()
{
    return s_fontSize;
}

void TfrmTBEditEx::ForgetFontSize()
{
    s_fontSize = 0;
}

TfrmTBEditEx::TfrmTBEditEx(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmTBEditEx)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Ratings 0 to 9, so a combo index equals the rating it shows.
    for (int i = 0; i <= 9; ++i)
        ui->cbWertung->addItem(QString::number(i));
    ui->cbWertung->setToolTip(TBRatingHint(false));
    ui->edKuerzel->installEventFilter(this);

    m_menu = new QMenu(QStringLiteral("Textvariable einfügen"), this);
    m_menu->setObjectName(QStringLiteral("pmVariablen"));
    for (const TQVTextBlockVariableMenu &sub : TextBlockVariableMenus()) {
        QMenu *menu = m_menu->addMenu(sub.title);
        for (const QString &entry : sub.entries) {
            if (entry.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            // no "&" hot keys: the entry is inserted as it reads
            QAction *a = menu->addAction(QString(entry).replace(u'&', QStringLiteral("&&")));
            connect(a, &QAction::triggered, this, [this, entry] { insertVariable(entry); });
        }
    }
    connect(ui->btVariable, &QPushButton::clicked, this, [this] {
        // Opens the menu 120 pixels left of and 40 pixels above the button's top-left corner.
        const QPoint at = ui->btVariable->mapToGlobal(QPoint(-120, 0)) - QPoint(0, 40);
        m_menu->popup(at);
    });
    // Catches text that arrives without a filtered key press, such as a paste: only characters
    // TextBlockCodeCharAllowed accepts are kept, in their order, and the field is rewritten only
    // when something was dropped.
    connect(ui->edKuerzel, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString kept;
        for (QChar c : text) {
            if (TextBlockCodeCharAllowed(c))
                kept += c;
        }
        if (kept != text)
            ui->edKuerzel->setText(kept);
        updateSave();
    });
    connect(ui->memText, &QPlainTextEdit::textChanged, this, &TfrmTBEditEx::updateSave);
    connect(ui->cbWertung, &QComboBox::currentIndexChanged, this, &TfrmTBEditEx::updateSave);
    // The size is remembered at once, so it survives even when the dialog is cancelled.
    connect(ui->seSchriftgroesse, &QSpinBox::valueChanged, this, [this](int size) {
        QFont f = ui->memText->font();
        f.setPointSize(size);
        ui->memText->setFont(f);
        s_fontSize = size;
    });
    connect(ui->btSpeichern, &QPushButton::clicked, this, &TfrmTBEditEx::save);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTBEditEx::~TfrmTBEditEx()
{
    delete ui;
}

bool TfrmTBEditEx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edKuerzel && event->type() == QEvent::KeyPress) {
        // only the characters of a code; backspace, Enter and keys without text pass
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys whose text starts below a blank (control characters) pass; a printable key with any
        // disallowed character is swallowed by returning true.
        if (!text.isEmpty() && text.at(0) >= u' ') {
            for (QChar c : text) {
                if (!TextBlockCodeCharAllowed(c))
                    return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTBEditEx::updateSave()
{
    // Saving needs a code and a text; area and rating may be left empty.
    ui->btSpeichern->setEnabled(!ui->edKuerzel->text().isEmpty() && !ui->memText->toPlainText().isEmpty());
}

void TfrmTBEditEx::insertVariable(const QString &text)
{
    ui->memText->insertPlainText(text);
    ui->memText->document()->setModified(true);
    ui->memText->setFocus();
    updateSave();
}

void TfrmTBEditEx::save()
{
    TQVTextbausteine &store = *TextBlockStore;
    TQVTextbaustein &b = store.ABaustein;
    bool ok = false;
    const int collection = ui->edSammlung->text().trimmed().toInt(&ok);
    // A blank or non-numeric collection field saves the block into collection 1.
    b.SammlungID = ok ? collection : 1;
    b.Code = ui->edKuerzel->text();
    b.Text = ui->memText->toPlainText();
    b.Bereich = ui->cbBereich->currentText().trimmed();
    b.Wertung = ui->cbWertung->currentIndex();
    // Format becomes RTF when the text contains the RTF header anywhere; otherwise it is empty.
    b.Format = b.Text.contains(QLatin1String("{\\rtf1")) ? QStringLiteral("RTF") : QString();
    try {
        // If ABausteinSaveID returns false or throws FbError, the dialog stays open; on an error
        // the message is shown and the user can correct or cancel.
        if (store.ABausteinSaveID(m_id)) {
            m_saved = true;
            accept();
        }
    } catch (const kx::db::FbError &e) {
        ShowDataError(e, QStringLiteral("Der Textbaustein konnte nicht gespeichert werden."));
    }
}

bool TfrmTBEditEx::Execute(int id, bool onlyTextChange)
{
    TQVTextbausteine &store = *TextBlockStore;
    m_id = id;
    m_saved = false;
    setWindowTitle(TBEditCaption(id, store.ASammlungID));
    ui->lbBereich->setText(store.Gruppenbezeichnung);
    ui->edKuerzel->setReadOnly(onlyTextChange);
    ui->cbBereich->setVisible(!onlyTextChange);
    ui->lbBereich->setVisible(!onlyTextChange);
    ui->cbWertung->setVisible(!onlyTextChange);
    ui->lbWertung->setVisible(!onlyTextChange);
    const int size = TBEditFontSize(s_fontSize);
    ui->seSchriftgroesse->setValue(size);
    QFont f = ui->memText->font();
    f.setPointSize(size);
    ui->memText->setFont(f);

    TQVTextbaustein &b = store.ABaustein;
    // -99 marks a copy: the buffer keeps the copied block but its code is cleared, so a new code
    // must be typed before saving is enabled.
    if (id == -99)
        b.Code.clear();
    ui->edSammlung->setText(QString::number(b.SammlungID));
    ui->cbBereich->clear();
    ui->cbBereich->addItems(store.Bereiche);
    ui->edKuerzel->setText(b.Code);
    ui->memText->setPlainText(b.Text);
    // Negative IDs (new block or copy) take the store's current area and rating instead of the
    // buffer's.
    const QString area = id < 0 ? store.ABereich : b.Bereich;
    const int rating = id < 0 ? store.AWertung : b.Wertung;
    const int listed = ui->cbBereich->findText(area);
    // An area that is not among the store's areas gives index -1 (nothing selected) and is written
    // into the edit text instead.
    ui->cbBereich->setCurrentIndex(listed);
    if (listed < 0)
        ui->cbBereich->setEditText(area);
    // Ratings outside 0..9 are clamped; e.g. 12 shows as 9.
    ui->cbWertung->setCurrentIndex(qBound(0, rating, 9));
    updateSave();
    ui->memText->setFocus();
    exec();
    // Whatever the spin box shows when the dialog closes is remembered, after a save or a cancel
    // alike.
    s_fontSize = ui->seSchriftgroesse->value();
    // An empty code or text field at close returns false even if m_saved is set.
    if (ui->edKuerzel->text().isEmpty() || ui->memText->toPlainText().isEmpty())
        return false;
    return m_saved;
}
