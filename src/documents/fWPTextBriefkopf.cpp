/*
 * Edits the school's letterhead in a page view and keeps it as native document text in the
 * settings store, under one category and one name. Load fills the document from the store, or once
 * from an old letterhead file, and execute shows the window modally; SaveClick writes the text
 * back and checks it by reading it again. The sample list, the file commands and the clear button
 * each replace the document, and showDocument then hands it to the view again. Each format menu
 * entry works on a copy of the view's cursor and puts it back after a change. TQVBriefkopfDialog
 * builds the window and moves it only when a position was set.
 */
#include "documents/fWPTextBriefkopf.h"

#include "ui_fWPTextBriefkopf.h"

#include "documents/qvwpt.h"
#include "documents/wpeditdialogs.h"
#include "documents/wppicturepopup.h"
#include "domain/dataservices.h"
#include "domain/progdatadb.h"
#include "domain/qveinstellungen.h"
#include "resources/resources.h"
#include "ui/qvmessages.h"
#include "ui/services/services.h"
#include "wp/wpformat.h"
#include "wp/wppageview.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

namespace {

const QString kKategorie = QStringLiteral("BRIEFKOPF-WPT");
const QString kName = QStringLiteral("Standardkopf");
const QString kFilter = QStringLiteral("Briefkopfdatei (*.tbv)");

// Empty both when there is no settings store and when nothing is stored, so Load cannot tell the
// two apart and then looks for the old file.
QString StoredLetterhead()
{
    return OptionsStore ? OptionsStore->ReadDBBLB(kKategorie, kName, QString()) : QString();
}

// Writes the letterhead; true when it reads back as written.
bool StoreLetterhead(const QString &text)
{
    if (!OptionsStore)
        return false;
    OptionsStore->WriteDBBLB(kKategorie, kName, text);
    // Reading the text back is the only check of the write. SaveClick warns when the text differs,
    // and Load's takeover ignores the result.
    return OptionsStore->ReadDBBLB(kKategorie, kName, QString()) == text;
}

// A new letterhead's page: margins of 2 cm left and right, none at the top.
void DefaultPage(kxwp::Document &doc)
{
    doc.page.marginLeft = 1134;
    doc.page.marginRight = 1134;
    doc.page.marginTop = 0;
}

} // namespace

QStringList SampleLetterheadNames()
{
    return {QStringLiteral("Briefkopf_A"), QStringLiteral("Briefkopf_B"), QStringLiteral("Briefkopf_C"),
            QStringLiteral("Briefkopf_D"), QStringLiteral("Briefkopf_NI")};
}

// Returns the first resource whose name before its last extension matches the trimmed entry with
// case ignored. For example, "Briefkopf_A.tbv" answers both "Briefkopf_A" and " briefkopf_a ".
// When nothing matches it returns an empty array, which SampleChosen reports as a sample that
// cannot be loaded.
QByteArray SampleLetterhead(const QString &entry)
{
    QDirIterator it(QStringLiteral(":/templates/letterheads"));
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.completeBaseName().compare(entry.trimmed(), Qt::CaseInsensitive) == 0)
            return ReadResource(fi.filePath());
    }
    return {};
}

TfrmWPTextBriefkopf::TfrmWPTextBriefkopf(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmWPTextBriefkopf)
{
    ui->setupUi(this);
    // Item 0 is the prompt, so the sample names start at index 1, and SampleChosen ignores index
    // 0.
    ui->cbMusterkopf->addItem(QStringLiteral("<Briefkopf auswählen>"));
    ui->cbMusterkopf->addItems(SampleLetterheadNames());
    m_doc.setShowFieldMarkers(true);
    WPTInstallTextObjects(m_doc);
    ui->wpt->setDocument(&m_doc);
    ui->wpt->setZoomMode(kxwp::PageView::ZoomMode::PageWidth);
    connect(ui->btSpeichern, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::SaveClick);
    connect(ui->btAbbrechen, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::CancelClick);
    connect(ui->btClear, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::ClearClick);
    connect(ui->btSaveFile, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::SaveFileClick);
    connect(ui->btLoadFile, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::LoadFileClick);
    connect(ui->cbMusterkopf, &QComboBox::activated, this, &TfrmWPTextBriefkopf::SampleChosen);
    connect(ui->btFormat, &QPushButton::clicked, this,
            [this] { formatMenu(frameGeometry().topLeft() + QPoint(20, 200)); });
    connect(ui->wpt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { formatMenu(ui->wpt->mapToGlobal(pos)); });

    m_formatMenu = new QMenu(this);
    m_formatMenu->setObjectName(QStringLiteral("pmnuFormat"));
    // Each entry runs its dialog on a copy of the view's cursor. Only when the dialog reports a
    // change is the page laid out again and the cursor set back into the view.
    auto item = [this](const QString &caption, const std::function<bool(QTextCursor &)> &run) {
        m_formatMenu->addAction(caption, this, [this, run] {
            QTextCursor c = ui->wpt->textCursor();
            if (run(c)) {
                ui->wpt->relayout();
                ui->wpt->setTextCursor(c);
            }
        });
    };
    item(QStringLiteral("Zeichen-Format"), [this](QTextCursor &c) { return WPCharFormatDialog(this, c); });
    item(QStringLiteral("Absatz-Format"), [this](QTextCursor &c) { return WPParagraphDialog(this, c); });
    item(QStringLiteral("Rahmen"), [this](QTextCursor &c) { return WPBorderDialog(this, c); });
    item(QStringLiteral("Tabulator"), [this](QTextCursor &c) { return WPTabDialog(this, c); });
    item(QStringLiteral("Symbol einfügen"), [this](QTextCursor &c) { return WPSymbolDialog(this, c); });
    QMenu *bild = m_formatMenu->addMenu(QStringLiteral("Bild einfügen"));
    bild->setObjectName(QStringLiteral("pmnuBildEinfuegen"));
    bild->addAction(QStringLiteral("an aktueller Cursorposition"), this, [this] {
        QTextCursor c = ui->wpt->textCursor();
        if (WPInsertPictureDialog(this, m_doc, c)) {
            ui->wpt->relayout();
            ui->wpt->setTextCursor(c);
        }
    });
    // a right click on a picture selects it and opens the picture menu
    auto *pictures = new TWPPicturePopup(this, ui->wpt);
    bild->addAction(QStringLiteral("frei verschiebbar auf Seite"), pictures, [pictures] { pictures->InsertFreePicture(); });
    bild->addAction(QStringLiteral("Bildposition und Textumbruch ändern"), pictures,
                    [pictures] { pictures->ShowForSelection(QCursor::pos()); });

    // Both file dialogs return the first chosen path, or an empty string on cancel, which the file
    // commands take as nothing to do.
    AskSaveFile = [this](const QString &start) {
        QFileDialog dlg(this, QStringLiteral("Briefkopfdatei speichern unter"), start, kFilter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setDefaultSuffix(QStringLiteral("tbv"));
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().constFirst()
                                                                                 : QString();
    };
    AskOpenFile = [this](const QString &start) {
        QFileDialog dlg(this, QStringLiteral("Briefkopfdatei öffnen"), start, kFilter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().constFirst()
                                                                                 : QString();
    };
}

TfrmWPTextBriefkopf::~TfrmWPTextBriefkopf()
{
    // The view still points at m_doc. m_doc is destroyed right after this body, while the view, a
    // child widget, lives on until the QDialog base is destroyed. Detaching the document first
    // keeps the view from reaching a destroyed document.
    ui->wpt->setDocument(nullptr);
    delete ui;
}

void TfrmWPTextBriefkopf::showDocument()
{
    // This is called after each replacement of the document. The text objects are installed again
    // and the document is set again, so that the view lays out the new content.
    WPTInstallTextObjects(m_doc);
    ui->wpt->setDocument(&m_doc);
    ui->wpt->setFocus();
}

QString TfrmWPTextBriefkopf::documentText() const
{
    // Native format as UTF-8. This is the text the store keeps and Load reads back.
    return QString::fromUtf8(kxwp::SaveNative(m_doc));
}

void TfrmWPTextBriefkopf::Load()
{
    const TQVDBState state = TQVServices::Data().State();
    // For example, a database state named "Schule" gives the title "Briefkopf [Schule]".
    setWindowTitle(QStringLiteral("Briefkopf [") + state.name + u']');
    ui->cbEigenerFormularkopf->setChecked(ProgDataDB().EigenerFormularkopf);
    m_doc.clear();
    DefaultPage(m_doc);
    const QString stored = StoredLetterhead();
    QString error;
    if (!stored.isEmpty()) {
        // When the stored text cannot be read, the document is cleared and the default margins are
        // set again, so the editor opens on an empty page, and the warning names the reason.
        if (!kxwp::LoadDocument(m_doc, stored.toUtf8(), QString(), kxwp::FileFormat::Native, &error)) {
            m_doc.clear();
            DefaultPage(m_doc);
            ShowTaskMessage(this, QStringLiteral("Briefkopf"),
                            QStringLiteral("Der gespeicherte Briefkopf kann nicht gelesen werden: ") +
                                error.toHtmlEscaped(),
                            QStringLiteral("W"));
        }
    } else {
        // the old letterhead file is taken over once, and only when it could be read
        const QString old = ProgDataDB().FormularkopfDatei;
        if (!old.isEmpty() && QFileInfo::exists(old)) {
            kxwp::Document taken;
            // The old file counts only when it loads and holds visible text. It is read in any
            // format, turned into native text, loaded into the editor and stored, so once the
            // store keeps it, later loads take the stored text instead.
            if (kxwp::LoadDocumentFile(taken, old, kxwp::FileFormat::Auto, &error) &&
                !taken.body()->toPlainText().trimmed().isEmpty()) {
                const QByteArray text = kxwp::SaveNative(taken);
                kxwp::LoadDocument(m_doc, text, QString(), kxwp::FileFormat::Native, &error);
                StoreLetterhead(QString::fromUtf8(text));
            }
        }
    }
    // Whatever was loaded counts as the unedited state.
    m_doc.setModified(false);
    showDocument();
}

bool TfrmWPTextBriefkopf::execute()
{
    // The wait window covers only the loading; exec then blocks until the window closes.
    ShowWaitInfo(QStringLiteral("Briefkopf wird geladen"));
    Load();
    HideWaitInfo();
    const bool ok = exec() == QDialog::Accepted;
    // CancelClick also accepts, so the checkbox state is stored after "Abbrechen" as well. Only
    // closing the window another way returns false and leaves the setting as it was.
    if (ok)
        ProgDataDB().EigenerFormularkopf = ui->cbEigenerFormularkopf->isChecked();
    return ok;
}

void TfrmWPTextBriefkopf::SaveClick()
{
    ProgDataDB().EigenerFormularkopf = ui->cbEigenerFormularkopf->isChecked();
    // The window closes even when the letterhead could not be stored; the checkbox was already
    // written.
    if (!StoreLetterhead(documentText()))
        ShowTaskMessage(this, QStringLiteral("Briefkopf"), QStringLiteral("Kopf konnte nicht gespeichert werden."),
                        QStringLiteral("W"));
    accept();
}

void TfrmWPTextBriefkopf::CancelClick()
{
    accept();
}

void TfrmWPTextBriefkopf::ClearClick()
{
    // The page setup survives the clear, and the text becomes the single word "Briefkopf".
    const kxwp::PageSetup page = m_doc.page;
    m_doc.clear();
    m_doc.page = page;
    QTextCursor(m_doc.body()).insertText(QStringLiteral("Briefkopf"));
    showDocument();
    // typing goes on after the word
    QTextCursor end(m_doc.body());
    end.movePosition(QTextCursor::End);
    ui->wpt->setTextCursor(end);
}

void TfrmWPTextBriefkopf::SampleChosen(int index)
{
    if (index <= 0)
        return;
    const QByteArray bytes = SampleLetterhead(ui->cbMusterkopf->itemText(index));
    QString error;
    // An empty array means no resource matched; the message then carries an empty reason.
    if (bytes.isEmpty() || !kxwp::LoadDocument(m_doc, bytes, QString(), kxwp::FileFormat::Native, &error)) {
        ShowTaskMessage(this, QStringLiteral("Briefkopf"),
                        QStringLiteral("Das Muster kann nicht geladen werden. ") + error.toHtmlEscaped(),
                        QStringLiteral("W"));
        return;
    }
    m_doc.setModified(false);
    showDocument();
}

void TfrmWPTextBriefkopf::SaveFileClick()
{
    // For example, after saving to "C:/Daten/kopf.tbv" the next suggestion is
    // "C:/Daten/Briefkopf.tbv". Before any successful save it is the bare file name.
    const QString start = (m_lastFolder.isEmpty() ? QString() : m_lastFolder + u'/') + QStringLiteral("Briefkopf.tbv");
    QString file = AskSaveFile ? AskSaveFile(start) : QString();
    if (file.isEmpty())
        return;
    // A name without a suffix gets ".tbv", so "kopf" becomes "kopf.tbv", while "kopf.txt" is kept
    // as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".tbv");
    QString error;
    if (!kxwp::SaveDocumentFile(m_doc, file, kxwp::FileFormat::Native, &error)) {
        ShowTaskMessage(this, QStringLiteral("Briefkopf"), error.toHtmlEscaped(), QStringLiteral("E"));
        return;
    }
    // The folder is remembered only after a successful write.
    m_lastFolder = QFileInfo(file).absolutePath();
}

void TfrmWPTextBriefkopf::LoadFileClick()
{
    const QString file = AskOpenFile ? AskOpenFile(m_lastFolder) : QString();
    if (file.isEmpty())
        return;
    kxwp::Document loaded;
    QString error;
    // The file may be in any format the loader recognises. It is read into its own document, so a
    // failing file leaves the editor unchanged; only then is it passed through native text into
    // m_doc.
    if (!kxwp::LoadDocumentFile(loaded, file, kxwp::FileFormat::Auto, &error)) {
        ShowTaskMessage(this, QStringLiteral("Briefkopf"), error.toHtmlEscaped(), QStringLiteral("W"));
        return;
    }
    kxwp::LoadDocument(m_doc, kxwp::SaveNative(loaded), QString(), kxwp::FileFormat::Native, &error);
    m_lastFolder = QFileInfo(file).absolutePath();
    showDocument();
}

void TfrmWPTextBriefkopf::formatMenu(const QPoint &globalPos)
{
    m_formatMenu->popup(globalPos);
}

bool TQVBriefkopfDialog::execute()
{
    ShowWaitInfo(QStringLiteral("Formulareditor wird gestartet"));
    // The wait window covers building the editor; the editor's execute shows its own while
    // loading.
    TfrmWPTextBriefkopf frm(m_owner);
    HideWaitInfo();
    // Without setTopLeft, the window keeps the position Qt gives it.
    if (m_placed)
        frm.move(m_topLeft);
    return frm.execute();
}
