/*
 * Runs the form editor: a modal dialog with a page view on one kxwp document, menus and a format
 * toolbar built in code, three status panels, and three field windows that are made on demand.
 * Nearly every editing command goes through withCursor, which applies a change to a copy of the
 * cursor and then relayouts, puts the cursor back and refreshes the status bar. File commands
 * share AskSaveChanges and saveTo, and reach the user only through AskSaveFile, AskOpenFile and
 * AskPrinter, which the constructor sets and which can be replaced. Left clicks on choice texts
 * are caught by an event filter and answered with a delayed popup menu.
 */
#include "documents/fQVWPFormularEdit.h"

#include "ui_fQVWPFormularEdit.h"

#include "documents/formpagepainter.h"
#include "documents/qvwpt.h"
#include "documents/wpeditdialogs.h"
#include "documents/wpfielddialogs.h"
#include "documents/wppicturepopup.h"
#include "documents/wpheaderdialogs.h"
#include "documents/wpstyledialogs.h"
#include "domain/progdatadb.h"
#include "domain/qvprog.h"
#include "ui/printsystem.h"
#include "ui/qvmessages.h"
#include "ui/taskdialog.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wppageview.h"
#include "wp/wpprint.h"
#include "wp/wpunits.h"
#include "ui/screenfit.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

using kxwp::PageView;

namespace {

QString ProgName()
{
    // Without a program environment the fixed name is used, both in the print job names and in the
    // save hint text.
    return ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis");
}

const QString kSaveContent = QStringLiteral(
    "Sie können das Formular unter dem alten Dateinamen speichern und damit das vorhandene Formular durch die "
    "geänderte Version ersetzen oder das Formular als neues Formular unter einem anderen Dateinamen "
    "speichern.<BR><BR>(Eigene Formulare sollten Sie grundsätzlich unter eigenen Dateinamen speichern und nicht "
    "die Namen der Musterformulare verwenden.)<BR><BR>Wenn die Formulardatei (Dateiendung *.tbv) im "
    "Formularordner gespeichert wird, erscheint das Formular anschließend automatisch in der Formularsammlung "
    "des Programms.");

// Returns the 1-based position of the chosen command link as given by the task dialog; the callers
// treat any value outside their links as cancel. defaultPos is 1-based in the same way, e.g. 4
// selects the fourth link.
int AskCommandLinks(QWidget *owner, const QString &instruction, const QString &content, const QStringList &links,
                    int defaultPos)
{
    TQVTaskDialog dlg(DialogOwnerWindow(owner));
    dlg.setIconKind(TQVTaskDialog::IconKind::Warning);
    dlg.setInstruction(instruction);
    dlg.setContent(content);
    dlg.setCommandLinks(links, defaultPos);
    return dlg.execute();
}

// The entries of a choice text's list: separated by commas, an entry in double quotes may hold
// blanks and commas; the quotes are dropped, empty entries left out.
QStringList SplitChoices(const QString &list)
{
    // Walks the text once, toggling the quote state on each double quote. Example: Ja, "A, B"
    // ,Nein gives "Ja", "A, B" and "Nein"; ",," gives nothing, and an unclosed quote makes the
    // rest one entry.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (const QChar ch : list) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (ch == u',' && !quoted) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// The run of characters around a position that carries the same link target.
std::pair<int, int> AnchorRange(QTextDocument *doc, int position, const QString &href)
{
    // Looks at the one character that starts at pos and returns its link target, or an empty
    // string when it is not a link.
    auto hrefAt = [doc](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        return f.isAnchor() ? f.anchorHref() : QString();
    };
    int start = position;
    // Moves start back while the character before it carries the same target; end moves forward
    // while the character at end does. The result is half-open: with link characters at 5 to 9 and
    // a click at 7, the range is 5 to 10.
    while (start > 0 && hrefAt(start - 1) == href)
        --start;
    int end = position;
    // characterCount includes the document's final paragraph separator, so the last real position
    // is one less and end never passes it.
    const int last = doc->characterCount() - 1;
    while (end < last && hrefAt(end) == href)
        ++end;
    return {start, end};
}

// A small page dialog: margins in centimetres and the orientation.
bool PageSetupDialog(QWidget *owner, kxwp::PageSetup &page)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("dlgSeiteEinrichten"));
    dlg.setWindowTitle(QStringLiteral("Seite einrichten"));
    // Each box shows a twips value converted to centimetres, with a German locale so the decimal
    // sign is a comma, and is limited to 0 to 10 cm with two decimals.
    auto cm = [&dlg](const char *name, int twips) {
        auto *b = new QDoubleSpinBox(&dlg);
        b->setObjectName(QString::fromLatin1(name));
        b->setLocale(QLocale(QLocale::German, QLocale::Germany));
        b->setDecimals(2);
        b->setRange(0, 10);
        b->setSuffix(QStringLiteral(" cm"));
        b->setValue(kxwp::TwipsToCm(twips));
        return b;
    };
    QDoubleSpinBox *l = cm("eLeft", page.marginLeft), *t = cm("eTop", page.marginTop),
                   *r = cm("eRight", page.marginRight), *b = cm("eBottom", page.marginBottom),
                   *h = cm("eHeader", page.headerMargin), *f = cm("eFooter", page.footerMargin);
    auto *landscape = new QCheckBox(QStringLiteral("Querformat"), &dlg);
    landscape->setObjectName(QStringLiteral("cbLandscape"));
    landscape->setChecked(page.landscape);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Rand links"), l);
    form->addRow(QStringLiteral("Rand oben"), t);
    form->addRow(QStringLiteral("Rand rechts"), r);
    form->addRow(QStringLiteral("Rand unten"), b);
    form->addRow(QStringLiteral("Abstand Kopfzeile"), h);
    form->addRow(QStringLiteral("Abstand Fußzeile"), f);
    form->addRow(QString(), landscape);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto *lay = new QVBoxLayout(&dlg);
    lay->addLayout(form);
    lay->addWidget(box);
    // On cancel the page is left untouched; only after OK are all six margins and the orientation
    // written back.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The values go back through CmToTwips, so a margin that was not edited can come back rounded
    // to what two decimals of a centimetre hold.
    page.marginLeft = kxwp::CmToTwips(l->value());
    page.marginTop = kxwp::CmToTwips(t->value());
    page.marginRight = kxwp::CmToTwips(r->value());
    page.marginBottom = kxwp::CmToTwips(b->value());
    page.headerMargin = kxwp::CmToTwips(h->value());
    page.footerMargin = kxwp::CmToTwips(f->value());
    page.landscape = landscape->isChecked();
    return true;
}

} // namespace

// ---- rules

QString FormularOpenFilter()
{
    // The first entry gathers all native and Zarnet extensions; the open dialog starts with it
    // because no filter is selected there.
    return QStringLiteral("Alle Tilbera-Dokumente (*.tbt *.tbv *.kaz *.kal *.vxl);;Tilbera-Dokument (*.tbt);;"
                          "Tilbera-Dokumentvorlage (*.tbv);;Rich-Text-Format (*.rtf);;Nur Text (*.txt);;"
                          "Webseite (*.htm *.html);;Zarnet-Formular (*.kaz *.kal *.vxl);;Alle Dateien (*)");
}

QString FormularSaveFilter()
{
    // The order of these eight entries is the 1-based index used by FormularSaveFilterIndex and
    // FormularFilterExtension; the three must change together.
    return QStringLiteral("Tilbera-Dokument (*.tbt);;Tilbera-Dokumentvorlage (*.tbv);;Rich-Text-Format (*.rtf);;"
                          "Nur Text (*.txt);;Webseite (*.html);;Zarnet-Zeugnisformular (*.kaz);;"
                          "Zarnet-Zeugnisliste (*.kal);;Zarnet-Klassenliste (*.vxl)");
}

QString FormularInsertFilter()
{
    return QStringLiteral("Tilbera-Dokument (*.tbt);;Tilbera-Dokumentvorlage (*.tbv);;Rich-Text-Format (*.rtf);;"
                          "Nur Text (*.txt);;Webseite (*.htm *.html);;Zarnet-Formular (*.kaz *.kal *.vxl);;"
                          "Alle Dateien (*)");
}

int FormularSaveFilterIndex(const QString &fileName)
{
    // Compares the upper-cased suffix, so "brief.TbV" gives 2. Both "htm" and "html" map to 5,
    // whose extension is "html"; no or an unknown suffix gives 1, the native document.
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == u"TBV")
        return 2;
    if (ext == u"RTF")
        return 3;
    if (ext == u"TXT")
        return 4;
    if (ext == u"HTM" || ext == u"HTML")
        return 5;
    if (ext == u"KAZ")
        return 6;
    if (ext == u"KAL")
        return 7;
    if (ext == u"VXL")
        return 8;
    return 1;
}

QString FormularFilterExtension(int filterIndex)
{
    static const char *const exts[] = {"tbt", "tbv", "rtf", "txt", "html", "kaz", "kal", "vxl"};
    // Indexes outside 1 to 8, such as the 0 from a filter that indexOf did not find, fall back to
    // "tbt".
    if (filterIndex < 1 || filterIndex > 8)
        return QStringLiteral("tbt");
    return QString::fromLatin1(exts[filterIndex - 1]);
}

QString FormularEditCaption(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("Formular bearbeiten [Neu]");
    // Shows only the file name, not the folder; an empty name means an unsaved new form.
    return QStringLiteral("Formular bearbeiten  [") + QFileInfo(fileName).fileName() + u']';
}

const QList<std::pair<QString, QString>> &TextFieldKeywords()
{
    // Pairs of menu caption and the keyword inserted as text object; the Textfeld menu lists them
    // in this order and names each action "mnuTF_" plus the keyword.
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("Seitennummer"), QStringLiteral("PAGE")},
        {QStringLiteral("Seitenzahl"), QStringLiteral("NUMPAGES")},
        {QStringLiteral("Wortzahl"), QStringLiteral("WORTZAHL")},
        {QStringLiteral("Dateiname"), QStringLiteral("DATEINAME")},
        {QStringLiteral("Uhrzeit"), QStringLiteral("ZEIT")},
        {QStringLiteral("Datum kurz"), QStringLiteral("DATUM")},
        {QStringLiteral("Datum lang"), QStringLiteral("DATUM_LANG")},
        {QStringLiteral("Jahr"), QStringLiteral("JAHR")},
        {QStringLiteral("Monat"), QStringLiteral("MONAT")},
        {QStringLiteral("Wochentag"), QStringLiteral("WOCHENTAG")},
        {QStringLiteral("Schuljahr"), QStringLiteral("SCHULJAHR")},
        {QStringLiteral("Halbjahr"), QStringLiteral("HALBJAHR")},
        {QStringLiteral("Halbjahr12"), QStringLiteral("HALBJAHR12")},
    };
    return keys;
}

// ---- the window

TfrmQVWPFormularEdit::TfrmQVWPFormularEdit(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVWPFormularEdit)
{
    ui->setupUi(this);
    // Called right after setupUi so the size fits the screen before the window is shown.
    FitWindowToScreen(this); // a large window on a small screen
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_doc.setShowFieldMarkers(true);
    WPTInstallTextObjects(m_doc);
    ui->wpt1->setDocument(&m_doc);
    ui->wpRuler1->setView(ui->wpt1);
    ui->wpt1->setZoomMode(PageView::ZoomMode::PageWidth);
    // The temporary painter's Hook result is all the view keeps, as the trailing comment says.
    ui->wpt1->pageHook = TQVFormPagePainter().Hook(); // the hook keeps its own painter
    // A left click on a check object is routed to objectClicked; its return value tells the view
    // whether the click was used.
    ui->wpt1->objectClicked = [this](const kxwp::TextObjectInfo &o, Qt::MouseButton b) { return objectClicked(o, b); };
    // The filter on the viewport lets eventFilter see mouse presses before the page view handles
    // them.
    ui->wpt1->viewport()->installEventFilter(this);
    connect(ui->wpt1, &PageView::contentsEdited, this, [this] { edited(); });
    connect(ui->wpt1, &PageView::cursorPositionChanged, this, [this] {
        // Shows the name of the data field under the caret; other field kinds and plain text clear
        // the panel.
        const kxwp::FieldRange f = kxwp::FieldAt(ui->wpt1->editedText(), ui->wpt1->textCursor().position());
        m_panels[2]->setText(f.isValid() && f.kind == kxwp::EditFieldKind()
                                 ? QStringLiteral("Cursor in Datenfeld  ") + f.name
                                 : QString());
        RefreshStatusBar();
    });
    connect(ui->wpt1, &PageView::editedPartChanged, this, [this] {
        const auto part = ui->wpt1->editedPart();
        // While a header or footer part is edited the panel names it and tells how to get back to
        // the body.
        m_panels[2]->setText(part ? HeaderFooterCaption(*part) +
                                        QStringLiteral(" wird bearbeitet (Esc oder Doppelklick in den Text: zurück)")
                                  : QString());
        RefreshStatusBar();
    });
    connect(ui->wpt1, &PageView::resizeOneCellChanged, this, [this](bool on) {
        m_panels[2]->setText(on ? QStringLiteral("Tabellen: nur die einzelne Zelle in der Breite ändern (F6)")
                                : QStringLiteral("Tabellen: ganze Spalte in der Breite ändern (F6)"));
    });
    connect(ui->wpt1, &PageView::fieldHovered, this, [this](const QString &name) {
        m_panels[2]->setText(name.isEmpty() ? QString() : QStringLiteral("Maus über Datenfeld  ") + name);
    });
    // The panels are made after the connects but before buildMenus and RefreshEditorView; every
    // handler and RefreshStatusBar write to m_panels, so no signal may reach them before this loop
    // has run. Panel 2 gets stretch 1 and takes the rest of the bar.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        ui->StatusBar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    connect(ui->btSaveToDB, &QPushButton::clicked, this, &TfrmQVWPFormularEdit::SaveToDBClick);
    connect(ui->btDatenfelder, &QPushButton::clicked, this, &TfrmQVWPFormularEdit::ShowDatenfeld);
    connect(ui->btFormularfelder, &QPushButton::clicked, this, &TfrmQVWPFormularEdit::ShowFormularfeld);
    connect(ui->btHilfe, &QPushButton::clicked, this, &TfrmQVWPFormularEdit::HelpClick);
    connect(ui->btZoom100, &QPushButton::clicked, this, [this] { ui->wpt1->setZoomPercent(100); });
    connect(ui->btZoomSeitenbreite, &QPushButton::clicked, this,
            [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::PageWidth); });
    connect(ui->btZoomSeite, &QPushButton::clicked, this,
            [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::WholePage); });
    // buildMenus uses ui->wpt1 and ui->tbFormat, so it must follow setupUi.
    buildMenus();

    AskSaveFile = [this](const QString &title, const QString &startPath, const QString &filter, int index) {
        QFileDialog dlg(this, title, startPath, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setDefaultSuffix(QStringLiteral("tbt"));
        // The filter string is split into its entries so that a 1-based index picks the entry by
        // position.
        const QStringList filters = filter.split(QStringLiteral(";;"));
        if (index >= 1 && index <= filters.size())
            dlg.selectNameFilter(filters.at(index - 1));
        // Choosing another filter changes the default suffix: the chosen entry's 0-based position
        // plus one is the index, e.g. the third entry gives "rtf".
        connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString &f) {
            dlg.setDefaultSuffix(FormularFilterExtension(int(filters.indexOf(f)) + 1));
        });
        if (index >= 1)
            dlg.setDefaultSuffix(FormularFilterExtension(index));
        // Choosing the filter put the filter's extension on the name ("Brief.TBV" became
        // "Brief.tbv", "Brief.dat" "Brief.tbt"), a second file beside the document on a
        // case-sensitive file system: the document's own name is offered as it is.
        const QFileInfo start(startPath);
        // Only an existing file is preselected; a folder as start path just opens the dialog
        // there.
        if (start.isFile())
            dlg.selectFile(start.fileName());
        // A cancelled dialog returns an empty string, which the callers take as cancel.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return dlg.selectedFiles().constFirst();
    };
    AskOpenFile = [this](const QString &title, const QString &startDir, const QString &filter) {
        QFileDialog dlg(this, title, startDir, filter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return dlg.selectedFiles().constFirst();
    };
    // Kept as a member so a test can answer the printer question without a dialog.
    AskPrinter = [this](QPrinter &printer) { return AskForPrinter(this, printer); };
    // Sets the caption and fills the status panels for the still empty document.
    RefreshEditorView();
}

TfrmQVWPFormularEdit::~TfrmQVWPFormularEdit()
{
    freeFieldWindows();
    ui->wpt1->setDocument(nullptr);
    delete ui;
}

QAction *TfrmQVWPFormularEdit::addAction(QMenu *menu, const char *name, const QString &caption,
                                         const std::function<void()> &run, const QKeySequence &key)
{
    // Every action gets an object name so it can be found by name; an empty key sequence leaves it
    // without a shortcut.
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
}

void TfrmQVWPFormularEdit::buildMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    layout()->setMenuBar(menuBar);
    auto menu = [this](const char *name, const QString &title) {
        QMenu *m = menuBar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto key = [this](QKeySequence::StandardKey k) {
        // Sends a synthetic key press of the first key combination the platform binds to the
        // standard key, so cut, copy, paste and select all run the view's own handling.
        return [this, k] {
            // the page view knows the standard editing keys itself
            const QKeySequence seq(k);
            if (seq.isEmpty())
                return;
            const QKeyCombination comb = seq[0];
            QKeyEvent press(QEvent::KeyPress, comb.key(), comb.keyboardModifiers());
            QApplication::sendEvent(ui->wpt1, &press);
        };
    };

    QMenu *datei = menu("mnuDatei", QStringLiteral("&Datei"));
    addAction(datei, "mnuNew", QStringLiteral("&Neues Formular"), [this] { NewClick(); }, QKeySequence(QStringLiteral("Ctrl+N")));
    addAction(datei, "mnuOpen", QStringLiteral("Formular öf&fnen..."), [this] { OpenClick(); },
              QKeySequence(QStringLiteral("Ctrl+O")));
    addAction(datei, "mnuSave", QStringLiteral("Formular &speichern"), [this] { SaveClick(); },
              QKeySequence(QStringLiteral("Ctrl+S")));
    addAction(datei, "mnuSaveAs", QStringLiteral("Formular speichern &unter..."), [this] { SaveAsClick(); });
    datei->addSeparator();
    addAction(datei, "mnuPrint", QStringLiteral("&Drucken..."), [this] { PrintClick(); },
              QKeySequence(QStringLiteral("Ctrl+P")));
    datei->addSeparator();
    addAction(datei, "mnuClose", QStringLiteral("&Beenden"), [this] { close(); });

    QMenu *bearb = menu("mnuBearbeiten", QStringLiteral("&Bearbeiten"));
    // Undo acts on the text being edited, which is the body or the header or footer part; relayout
    // is needed because the view does not do it for this call.
    addAction(bearb, "mnuUndo", QStringLiteral("&Rückgängig\tStrg+Z"), [this] {
        ui->wpt1->editedText()->undo();
        ui->wpt1->relayout();
        edited();
    });
    bearb->addSeparator();
    addAction(bearb, "mnuCut", QStringLiteral("&Ausschneiden\tStrg+X"), key(QKeySequence::Cut));
    addAction(bearb, "mnuCopy", QStringLiteral("&Kopieren\tStrg+C"), key(QKeySequence::Copy));
    addAction(bearb, "mnuPaste", QStringLiteral("&Einfügen\tStrg+V"), key(QKeySequence::Paste));
    bearb->addSeparator();
    addAction(bearb, "mnuFind", QStringLiteral("&Suchen..."), [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Suchen"), QStringLiteral("Suchen nach"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok || text.isEmpty())
            return;
        // Searches forward from the caret, then once more from the start, so a match before the
        // caret is found too.
        QTextCursor found = ui->wpt1->editedText()->find(text, ui->wpt1->textCursor());
        if (found.isNull())
            found = ui->wpt1->editedText()->find(text, 0);
        if (found.isNull())
            ShowTaskMessage(this, QStringLiteral("Suchen"), QStringLiteral("Der Text wurde nicht gefunden."));
        else
            ui->wpt1->setTextCursor(found);
    }, QKeySequence(QStringLiteral("Ctrl+F")));
    addAction(bearb, "mnuReplace", QStringLiteral("Ersetzen..."), [this] {
        bool ok = false;
        const QString what = QInputDialog::getText(this, QStringLiteral("Ersetzen"), QStringLiteral("Suchen nach"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok || what.isEmpty())
            return;
        const QString with = QInputDialog::getText(this, QStringLiteral("Ersetzen"), QStringLiteral("Ersetzen durch"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        QTextCursor edit(ui->wpt1->editedText());
        // One edit block around all replacements lets a single undo revert them.
        edit.beginEditBlock();
        int n = 0;
        // Each search starts at the end of the text just inserted, so a replacement that contains
        // the search text is not found again and the loop ends. An empty replacement deletes every
        // match.
        for (QTextCursor c = ui->wpt1->editedText()->find(what, 0); !c.isNull(); c = ui->wpt1->editedText()->find(what, c)) {
            c.insertText(with);
            ++n;
        }
        edit.endEditBlock();
        ui->wpt1->relayout();
        edited();
        // The count is reported even when it is zero.
        ShowTaskMessage(this, QStringLiteral("Ersetzen"), QString::number(n) + QStringLiteral(" Stelle(n) ersetzt."));
    }, QKeySequence(QStringLiteral("Ctrl+H")));
    bearb->addSeparator();
    addAction(bearb, "mnuSelectAll", QStringLiteral("Alles &markieren\tStrg+A"), key(QKeySequence::SelectAll));

    QMenu *ansicht = menu("mnuAnsicht", QStringLiteral("&Ansicht"));
    addAction(ansicht, "mnuKopfFusszeile", QStringLiteral("Kopfzeile/Fußzeile"), [this] {
        TfrmWPKopfFusszeile dlg(m_doc, ui->wpt1->editedPart(), this);
        // The dialog can add or remove parts while it is open; relayout keeps the view in step
        // each time.
        dlg.partsChanged = [this] { ui->wpt1->relayout(); };
        const auto part = dlg.execute();
        // When the dialog returns a part, the view switches to editing it.
        if (part)
            ui->wpt1->setEditedPart(part);
        ui->wpt1->relayout();
        ui->wpt1->setFocus();
        if (dlg.changed())
            edited();
    });
    ansicht->addSeparator();
    addAction(ansicht, "mnuZoomPageWidth", QStringLiteral("Seitenbreite"),
              [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::PageWidth); });
    addAction(ansicht, "mnuZoomWholePage", QStringLiteral("ganze Seite"),
              [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::WholePage); });
    addAction(ansicht, "mnuZoom75", QStringLiteral("75 %"), [this] { ui->wpt1->setZoomPercent(75); });
    addAction(ansicht, "mnuZoom100", QStringLiteral("100 %"), [this] { ui->wpt1->setZoomPercent(100); });
    addAction(ansicht, "mnuZoom200", QStringLiteral("200 %"), [this] { ui->wpt1->setZoomPercent(200); });

    QMenu *einf = menu("mnuEinfuegen", QStringLiteral("&Einfügen"));
    addAction(einf, "mnuPageBreak", QStringLiteral("Seitenwechsel"), [this] {
        withCursor([](QTextCursor &c) {
            QTextBlockFormat f = c.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            // The new paragraph starts with a page break before it and keeps the other block
            // format of the current paragraph.
            c.insertBlock(f);
            return true;
        });
    });
    QMenu *textfeld = einf->addMenu(QStringLiteral("&Textfeld"));
    textfeld->setObjectName(QStringLiteral("mnuTextfeld"));
    for (const auto &[caption, keyword] : TextFieldKeywords()) {
        // The keyword is copied so each action's lambda holds its own value.
        const QString kw = keyword;
        QAction *a = addAction(textfeld, "", caption, [this, kw] { insertTextObject(kw); });
        a->setObjectName(QStringLiteral("mnuTF_") + kw);
    }
    textfeld->addSeparator();
    addAction(textfeld, "mnuTFFeld", QStringLiteral("Feld..."), [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Textfeld einfügen"),
                                                   QStringLiteral("Feldname"), QLineEdit::Normal, QString(), &ok);
        // Blank names are ignored; the name is inserted trimmed.
        if (ok && !name.trimmed().isEmpty())
            insertTextObject(name.trimmed());
    });
    einf->addSeparator();
    addAction(einf, "mnuDatenfeld", QStringLiteral("Datenfeld..."), [this] { ShowDatenfeld(); });
    addAction(einf, "mnuFormularfeld", QStringLiteral("Formularfeld..."), [this] { ShowFormularfeld(); });
    addAction(einf, "mnuAuswahltext", QStringLiteral("Auswahltext..."), [this] {
        TfrmQVWPTHyperlink dlg(this);
        if (!dlg.execute())
            return;
        // withCursor relayouts only when WPTInsertAuswahltext returns true.
        withCursor([&dlg](QTextCursor &c) { return WPTInsertAuswahltext(c, dlg.LinkText(), dlg.LinkURL()); });
    });
    addAction(einf, "mnuDokumentvariable", QStringLiteral("Dokumentvariable..."), [this] {
        TfrmQVWPRTFVariableSet dlg(this);
        // An empty variable name cancels the command like the Cancel button.
        if (!dlg.execute() || dlg.edName->text().trimmed().isEmpty())
            return;
        WPTSetRTFVariable(m_doc, dlg.edName->text().trimmed(), dlg.edWert->text());
        ui->wpt1->relayout();
        RefreshEditorView();
    });
    QAction *kopf = addAction(einf, "mnuBriefkopf", QStringLiteral("Briefkopf..."), [this] {
        // The letterhead file is read as text and parsed as a native document into a temporary
        // document.
        const QString text = WPTLoadFileAsText(ProgDataDB().FormularkopfDatei);
        kxwp::Document head;
        QString why;
        QTextDocument *first = m_doc.ensurePart(kxwp::Part::FirstHeader);
        // The first-page header is cleared before the load, so an empty or unreadable file leaves
        // it empty, and the document is marked modified either way.
        first->clear();
        if (!text.isEmpty() && kxwp::LoadDocument(head, text.toUtf8(), QString(), kxwp::FileFormat::Native, &why)) {
            // Pictures are copied before the fragment is inserted so the images it uses are
            // present in this document.
            m_doc.copyImagesFrom(head);
            QTextCursor(first).insertFragment(QTextDocumentFragment(head.body()));
        }
        m_doc.setModified(true);
        ui->wpt1->relayout();
        RefreshEditorView();
    });
    // The action exists and keeps its name but is not shown in the menu.
    kopf->setVisible(false);
    addAction(einf, "mnuInsertFile", QStringLiteral("Datei..."), [this] { InsertFileClick(); });
    QMenu *bild = einf->addMenu(QStringLiteral("&Bild..."));
    bild->setObjectName(QStringLiteral("mnuPicture"));
    auto *pictures = new TWPPicturePopup(this, ui->wpt1);
    pictures->AskOpenFile = [this](const QString &title, const QString &filter) {
        // Picture files are looked for in the forms folder given to execute.
        return AskOpenFile(title, m_templateDir, filter);
    };
    connect(pictures, &TWPPicturePopup::changed, this, [this] { edited(); });
    addAction(bild, "mnuPictureInline", QStringLiteral("an Cursorposition in Text..."),
              [this] { withCursor([this](QTextCursor &c) { return WPInsertPictureDialog(this, m_doc, c); }); });
    addAction(bild, "mnuPictureFree", QStringLiteral("frei verschiebbar auf Seite..."),
              [pictures] { pictures->InsertFreePicture(); });
    addAction(bild, "mnuPicturePosition", QStringLiteral("Bildposition und Textumbruch ändern"),
              [pictures] { pictures->ShowForSelection(QCursor::pos()); });
    addAction(bild, "mnuPictureWatermark", QStringLiteral("Hintergrundbild (Wasserzeichen)  / Rahmen..."), [this] {
        TfrmQVWPTWatermark dlg(this);
        // the pictures of the forms folder are offered beside those of the document's folder
        if (dlg.Execute(m_doc, m_templateDir)) {
            ui->wpt1->relayout();
            RefreshEditorView();
        }
    });
    addAction(einf, "mnuSymbol", QStringLiteral("Symb&ol..."),
              [this] { withCursor([this](QTextCursor &c) { return WPSymbolDialog(this, c); }); });
    addAction(einf, "mnuAnkreuzfelder", QStringLiteral("Ankreuzfelder..."), [this] { ShowAnkreuzfeld(); });
    addAction(einf, "mnuLinie", QStringLiteral("&Linie"), [this] { LineClick(); }, QKeySequence(QStringLiteral("Ctrl+L")));

    QMenu *format = menu("mnuFormat", QStringLiteral("Forma&t"));
    addAction(format, "mnuZeichen", QStringLiteral("&Zeichen..."),
              [this] { withCursor([this](QTextCursor &c) { return WPCharFormatDialog(this, c); }); });
    addAction(format, "mnuAbsatz", QStringLiteral("&Absatz..."),
              [this] { withCursor([this](QTextCursor &c) { return WPParagraphDialog(this, c); }); });
    addAction(format, "mnuNummerierung", QStringLiteral("Nummerierung und Aufzählung..."), [this] {
        const QStringList kinds{QStringLiteral("keine"), QStringLiteral("Aufzählung"), QStringLiteral("Nummerierung")};
        bool ok = false;
        const QString kind = QInputDialog::getItem(this, QStringLiteral("Nummerierung und Aufzählung"),
                                                   QStringLiteral("Art"), kinds, 1, false, &ok);
        if (!ok)
            return;
        withCursor([&](QTextCursor &c) {
            // "keine" takes the paragraph out of its list and sets its indent to 0; the other two
            // choices make a new bullet or decimal list from the selected paragraphs.
            if (kind == kinds.at(0)) {
                if (QTextList *l = c.currentList())
                    l->remove(c.block());
                QTextBlockFormat f = c.blockFormat();
                f.setIndent(0);
                c.setBlockFormat(f);
                return true;
            }
            QTextListFormat lf;
            lf.setStyle(kind == kinds.at(1) ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            c.createList(lf);
            return true;
        });
    });
    addAction(format, "mnuRahmen", QStringLiteral("&Rahmen und Schattierung..."),
              [this] { withCursor([this](QTextCursor &c) { return WPBorderDialog(this, c); }); });
    addAction(format, "mnuTabulator", QStringLiteral("Ta&bulator..."),
              [this] { withCursor([this](QTextCursor &c) { return WPTabDialog(this, c); }); });
    addAction(format, "mnuAbsatzkontrolle", QStringLiteral("Zeilen- und Seitenumbruch..."), [this] {
        TfrmQVWPTAbsatzkontrolle dlg(this);
        withCursor([&](QTextCursor &c) { return dlg.execute(m_doc, c); });
    });
    addAction(format, "mnuFormularhintergrund", QStringLiteral("Formularhintergrund..."), [this] {
        TfrmQVWPTWatermark dlg(this);
        if (dlg.Execute(m_doc, m_templateDir)) {
            ui->wpt1->relayout();
            ui->wpt1->viewport()->update();
            RefreshEditorView();
        }
    });
    QAction *styles = addAction(format, "mnuStilvorlagen", QStringLiteral("Stilvorlagen..."), [this] {
        TfrmWPStilvorlagen dlg(m_doc, ui->wpt1->textCursor(), this);
        const std::optional<kxwp::Style> style = dlg.execute();
        if (style)
            withCursor([&style](QTextCursor &c) {
                kxwp::ApplyStyle(c, *style);
                return true;
            });
        else if (dlg.changed())
            edited();
        ui->wpt1->setFocus();
    });
    // The button triggers the same action as the menu entry.
    connect(ui->btSchriftarten, &QPushButton::clicked, styles, &QAction::trigger);
    format->addSeparator();
    addAction(format, "mnuSeiteEinrichten", QStringLiteral("&Seite einrichten..."), [this] {
        if (PageSetupDialog(this, m_doc.page)) {
            // The page setup is not a text change, so the document is marked modified by hand.
            m_doc.setModified(true);
            ui->wpt1->relayout();
            RefreshEditorView();
        }
    });

    QMenu *tab = menu("mnuTabellen", QStringLiteral("&Tabellen"));
    addAction(tab, "mnuTableInsert", QStringLiteral("Tabelle einfügen..."), [this] {
        QDialog dlg(this);
        dlg.setObjectName(QStringLiteral("dlgTabelleEinfuegen"));
        dlg.setWindowTitle(QStringLiteral("Tabelle einfügen"));
        auto *cols = new QSpinBox(&dlg);
        cols->setObjectName(QStringLiteral("eSpalten"));
        cols->setRange(1, 50);
        cols->setValue(2);
        auto *rows = new QSpinBox(&dlg);
        rows->setObjectName(QStringLiteral("eZeilen"));
        rows->setRange(1, 500);
        rows->setValue(2);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("Spalten"), cols);
        form->addRow(QStringLiteral("Zeilen"), rows);
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        auto *lay = new QVBoxLayout(&dlg);
        lay->addLayout(form);
        lay->addWidget(box);
        if (dlg.exec() != QDialog::Accepted)
            return;
        withCursor([&](QTextCursor &c) {
            QTextTableFormat tf;
            // The width of 100 percent makes the table span the text width whatever the page size.
            tf.setBorder(kxwp::TwipsToLayout(15)); // 0.75 pt
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            tf.setBorderCollapse(true);
            tf.setCellPadding(kxwp::TwipsToLayout(60)); // about 1 mm
            tf.setCellSpacing(0);
            tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            c.insertTable(rows->value(), cols->value(), tf);
            return true;
        });
    });
    // Wraps a table operation: outside a table withCursor gets false and nothing is relaid out or
    // marked edited.
    auto tableOp = [this](const std::function<void(QTextTable *, QTextCursor &)> &op) {
        return [this, op] {
            withCursor([&](QTextCursor &c) {
                QTextTable *t = c.currentTable();
                if (!t)
                    return false;
                op(t, c);
                return true;
            });
        };
    };
    auto selectedCells = [](QTextCursor &c, QTextTable *t, int &r, int &n, int &col, int &m) {
        if (c.hasComplexSelection()) {
            // With a cell selection this gives the first row, row count, first column and column
            // count; otherwise the cell under the caret with a count of one each.
            c.selectedTableCells(&r, &n, &col, &m);
        } else {
            const QTextTableCell cell = t->cellAt(c);
            r = cell.row();
            col = cell.column();
            n = m = 1;
        }
    };
    addAction(tab, "mnuRowsDelete", QStringLiteral("Zeilen löschen"), tableOp([selectedCells](QTextTable *t, QTextCursor &c) {
        int r, n, col, m;
        selectedCells(c, t, r, n, col, m);
        // When the selection covers every row, all rows are removed, which takes the whole table
        // away.
        if (n >= t->rows())
            t->removeRows(0, t->rows());
        else
            t->removeRows(r, n);
    }));
    addAction(tab, "mnuColsDelete", QStringLiteral("Spalten löschen"), tableOp([selectedCells](QTextTable *t, QTextCursor &c) {
        int r, n, col, m;
        selectedCells(c, t, r, n, col, m);
        // When the selection covers every column the whole table is removed by deleting all its
        // rows.
        if (m >= t->columns())
            t->removeRows(0, t->rows());
        else
            t->removeColumns(col, m);
    }));
    addAction(tab, "mnuCellsSplit", QStringLiteral("Zellen teilen"), tableOp([](QTextTable *t, QTextCursor &c) {
        const QTextTableCell cell = t->cellAt(c);
        // Splits only the cell under the caret back to one row and one column; a cell that was not
        // merged stays as it is.
        t->splitCell(cell.row(), cell.column(), 1, 1);
    }));
    addAction(tab, "mnuCellsMerge", QStringLiteral("Zellen verbinden"),
              tableOp([](QTextTable *t, QTextCursor &c) { t->mergeCells(c); }));
    tab->addSeparator();
    // The triggered handler does nothing; the check state starts on and the toggled signal
    // switches the view's grid lines.
    QAction *grid = addAction(tab, "mnuGridlines", QStringLiteral("&Gitterlinien anzeigen"), [] {});
    grid->setCheckable(true);
    grid->setChecked(true);
    connect(grid, &QAction::toggled, this, [this](bool on) { ui->wpt1->setShowGridLines(on); });
    addAction(tab, "mnuTableProperties", QStringLiteral("Tabelleneigenschaften..."), [this] {
        TfrmQVWPTTabelleneigenschaften dlg(this);
        dlg.resizeOneCell = ui->wpt1->resizeOneCell();
        // The change counts only when the caret is in a table and the dialog returns true.
        withCursor([&](QTextCursor &c) { return c.currentTable() && dlg.execute(c); });
    });

    // the format toolbar
    ui->tbFormat->setObjectName(QStringLiteral("tbFormat"));
    auto tool = [this](const char *name, const QString &text, const QKeySequence &k, const std::function<void()> &run) {
        QAction *a = ui->tbFormat->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!k.isEmpty()) {
            a->setShortcut(k);
            // Window context lets the shortcuts work while the focus is in the page view.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    tool("acBold", QStringLiteral("F"), QKeySequence(QStringLiteral("Ctrl+B")), [this] { toggleCharFormat(0); })
        ->setToolTip(QStringLiteral("Fett (Strg+B)"));
    tool("acItalic", QStringLiteral("K"), QKeySequence(QStringLiteral("Ctrl+I")), [this] { toggleCharFormat(1); })
        ->setToolTip(QStringLiteral("Kursiv (Strg+I)"));
    tool("acUnderline", QStringLiteral("U"), QKeySequence(QStringLiteral("Ctrl+U")), [this] { toggleCharFormat(2); })
        ->setToolTip(QStringLiteral("Unterstrichen (Strg+U)"));
    ui->tbFormat->addSeparator();
    const std::pair<const char *, Qt::Alignment> aligns[] = {
        {"acAlignLeft", Qt::AlignLeft}, {"acAlignCenter", Qt::AlignHCenter},
        {"acAlignRight", Qt::AlignRight}, {"acAlignJustify", Qt::AlignJustify}};
    const QStringList alignTexts{QStringLiteral("Links"), QStringLiteral("Zentriert"), QStringLiteral("Rechts"),
                                 QStringLiteral("Blocksatz")};
    for (int i = 0; i < 4; ++i) {
        const Qt::Alignment al = aligns[i].second;
        // Only the alignment is merged, so the other paragraph properties stay as they are.
        tool(aligns[i].first, alignTexts.at(i), QKeySequence(), [this, al] {
            withCursor([al](QTextCursor &c) {
                QTextBlockFormat f;
                f.setAlignment(al);
                c.mergeBlockFormat(f);
                return true;
            });
        });
    }
}

void TfrmQVWPFormularEdit::withCursor(const std::function<bool(QTextCursor &)> &change)
{
    // In read-only mode no change is made at all.
    if (ui->wpt1->isReadOnly())
        return;
    // The change works on a copy of the view's cursor; when it returns false nothing is relaid out
    // and the edit is not reported.
    QTextCursor c = ui->wpt1->textCursor();
    if (!change(c))
        return;
    ui->wpt1->relayout();
    // The possibly moved copy is given back to the view after relayout, so the caret follows
    // inserted content.
    ui->wpt1->setTextCursor(c);
    ui->wpt1->setFocus();
    edited();
}

void TfrmQVWPFormularEdit::toggleCharFormat(int which)
{
    // which is 0 for bold, 1 for italic and any other value for underline. The new state comes
    // from the format at the cursor: a weight of Bold or more becomes Normal, anything less
    // becomes Bold.
    withCursor([which](QTextCursor &c) {
        const QTextCharFormat now = c.charFormat();
        QTextCharFormat f;
        if (which == 0)
            f.setFontWeight(now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        else if (which == 1)
            f.setFontItalic(!now.fontItalic());
        else
            f.setFontUnderline(!now.fontUnderline());
        // Only the toggled property is merged, so font and size stay.
        c.mergeCharFormat(f);
        return true;
    });
}

void TfrmQVWPFormularEdit::insertTextObject(const QString &keyword)
{
    withCursor([keyword](QTextCursor &c) {
        kxwp::InsertTextObject(c, keyword);
        return true;
    });
}

void TfrmQVWPFormularEdit::edited()
{
    // Only the status bar is refreshed here; word and page counts depend on the text.
    RefreshStatusBar();
}

bool TfrmQVWPFormularEdit::objectClicked(const kxwp::TextObjectInfo &object, Qt::MouseButton button)
{
    // Only a left click may toggle a check object; returning false leaves the click to the view.
    if (button != Qt::LeftButton)
        return false; // a right click never toggles
    // Only check objects in the body can be toggled; any other object returns false.
    if (!WPTToggleCheckObject(m_doc.body(), object))
        return false;
    ui->wpt1->relayout();
    edited();
    return true;
}

bool TfrmQVWPFormularEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->wpt1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Every press clears a pending choice popup; showChoicePopup then sees -1 and does
        // nothing.
        m_choicePos = -1;
        // Presses in header or footer parts and other buttons go on to the view.
        if (me->button() != Qt::LeftButton || ui->wpt1->editedPart())
            return false;
        const int pos = ui->wpt1->positionAt(me->position().toPoint());
        if (pos < 0)
            return false;
        QTextCursor c(m_doc.body());
        c.setPosition(pos);
        // The character starting at the press position decides whether a choice text was hit.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        if (!f.isAnchor() || f.anchorHref().isEmpty())
            return false;
        m_choicePos = pos;
        m_choicePoint = me->globalPosition().toPoint();
        // The popup opens 100 ms later, outside the press handling, at the remembered screen
        // point.
        QTimer::singleShot(100, this, [this] { showChoicePopup(); });
        return true; // the press neither moves the caret nor follows the link
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmQVWPFormularEdit::showChoicePopup()
{
    if (m_choicePos < 0)
        return;
    const int pos = m_choicePos;
    // Cleared first so a second timer for the same press does nothing.
    m_choicePos = -1;
    QTextCursor probe(m_doc.body());
    probe.setPosition(pos);
    probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = probe.charFormat();
    const QString href = format.anchorHref();
    // The link target holds the choices, e.g. Ja,Nein gives a menu with "Ja" and "Nein"; a target
    // without entries shows no menu.
    const QStringList choices = SplitChoices(href);
    if (choices.isEmpty())
        return;
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("HyperPopup"));
    for (const QString &choice : choices)
        popup.addAction(choice);
    // The menu opens 16 pixels below the clicked point; closing it without a choice leaves the
    // text unchanged.
    const QAction *chosen = popup.exec(m_choicePoint + QPoint(0, 16));
    if (!chosen)
        return;
    const auto [start, end] = AnchorRange(m_doc.body(), pos, href);
    QTextCursor c(m_doc.body());
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    // The whole run with this target is replaced by the chosen text in the same format, so it
    // stays a link with the same choices and can be changed again.
    c.insertText(chosen->text(), format);
    ui->wpt1->relayout();
    edited();
}

void TfrmQVWPFormularEdit::keyPressEvent(QKeyEvent *event)
{
    // Return must not close the editor, nor Escape without the save question
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TfrmQVWPFormularEdit::reject()
{
    // Escape and any other reject go through close, so closeEvent asks the save question.
    close();
}

void TfrmQVWPFormularEdit::closeEvent(QCloseEvent *event)
{
    // The field windows are closed first, also when closing is then cancelled.
    freeFieldWindows();
    if (!AskSaveChanges()) {
        event->ignore();
        return;
    }
    // The document is cleared and marked unmodified only after the question allowed closing.
    m_doc.clear();
    m_doc.setModified(false);
    ui->wpt1->relayout();
    event->accept();
    // Ends the modal loop with Rejected, so execute returns false after a close.
    QDialog::done(QDialog::Rejected);
}

void TfrmQVWPFormularEdit::freeFieldWindows()
{
    // Each pointer becomes null when its window is deleted, so the Show functions make a new one
    // next time; deleting a null pointer does nothing.
    delete m_datenfeld.data();
    delete m_formularfeld.data();
    delete m_ankreuzfeld.data();
}

QString TfrmQVWPFormularEdit::StatusText(int panel) const
{
    // Panel 0 shows the page, 1 the word and line counts, 2 the hints; other numbers give an empty
    // string.
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

// ---- loading and the view

bool TfrmQVWPFormularEdit::LoadFormular(const QString &file)
{
    // The document is cleared before loading, and again after a failed load, so a broken file
    // leaves an empty form.
    m_doc.clear();
    bool ok = true;
    if (QFileInfo::exists(file)) {
        QString error;
        if (!kxwp::LoadDocumentFile(m_doc, file, kxwp::FileFormat::Auto, &error)) {
            m_doc.clear();
            ShowTaskMessage(this, QStringLiteral("Formular kann nicht geladen werden"), error.toHtmlEscaped(),
                            QStringLiteral("W"));
            ok = false;
        }
    } else {
        ShowTaskMessage(this, QStringLiteral("Formular nicht vorhanden"),
                        QStringLiteral("Das ausgewählte Formular <br><br><b>") + file.toHtmlEscaped() +
                            QStringLiteral("</b> <br><br>wurde in der Vorlagensammlung nicht gefunden."),
                        QStringLiteral("W"));
        ok = false;
    }
    // Runs whether the load worked or not, with the document's file name, and the result is never
    // marked modified.
    WPTInstallTextObjects(m_doc, m_doc.fileName);
    m_doc.setModified(false);
    ui->wpt1->setDocument(&m_doc);
    RefreshEditorView();
    return ok;
}

void TfrmQVWPFormularEdit::RefreshEditorView()
{
    setWindowTitle(FormularEditCaption(m_doc.fileName));
    m_doc.setShowFieldMarkers(true);
    RefreshStatusBar();
}

void TfrmQVWPFormularEdit::RefreshStatusBar()
{
    kxwp::PageLayout *layout = ui->wpt1->pageLayout();
    // A missing layout or zero pages still shows one page; pageOfPosition is 0-based and clamped
    // at 0, so with three pages and the caret on the second the panel reads " Seite 2 von 3".
    // While a header or footer is edited it shows page 1.
    const int pages = layout ? qMax(1, layout->pageCount()) : 1;
    const int page = layout && !ui->wpt1->editedPart()
                         ? qMax(0, layout->pageOfPosition(ui->wpt1->textCursor().position()))
                         : 0;
    m_panels[0]->setText(QStringLiteral(" Seite ") + QString::number(page + 1) + QStringLiteral(" von ") +
                         QString::number(pages));
    // Lines are the body's paragraphs, not wrapped lines.
    m_panels[1]->setText(QStringLiteral(" Wörter: ") + QString::number(WPTWordCount(m_doc.body()->toPlainText())) +
                         QStringLiteral("    ") + QStringLiteral(" Zeilen: ") +
                         QString::number(m_doc.body()->blockCount()));
}

bool TfrmQVWPFormularEdit::execute(const QString &aFile, const QString &aTemplateDir)
{
    m_templateDir = aTemplateDir;
    // An empty name or "Neu" starts an empty form without a file name.
    if (aFile.isEmpty() || aFile == u"Neu") {
        m_doc.clear();
        m_doc.setModified(false);
        ui->wpt1->setDocument(&m_doc);
        RefreshEditorView();
    } else {
        // A failed load still opens the editor, on the cleared document.
        LoadFormular(aFile);
    }
    ui->wpt1->setFocus();
    return exec() == QDialog::Accepted;
}

// ---- file commands

bool TfrmQVWPFormularEdit::AskSaveChanges()
{
    // An unmodified document needs no question.
    if (!m_doc.isModified())
        return true;
    const int choice = AskCommandLinks(
        this, QStringLiteral("Änderungen an der Formulardatei speichern?"), kSaveContent,
        {QStringLiteral("Als neues Formular speichern"), QStringLiteral("Vorhandenes Formular ersetzen"),
         QStringLiteral("Nicht speichern"), QStringLiteral("Abbrechen")},
        4);
    // 1 saves under a new name, 2 replaces the file, 3 discards, and Abbrechen or closing the
    // dialog cancels.
    switch (choice) {
    case 1:
        return SaveAsClick(); // cancelled: the document stays open
    case 2:
        // With no file name, or a file that no longer exists, SaveClick asks for a name as well.
        return SaveClick();
    case 3:
        return true;
    default:
        return false;
    }
}

void TfrmQVWPFormularEdit::NewClick()
{
    if (!AskSaveChanges())
        return;
    m_doc.clear();
    m_doc.fileName.clear();
    WPTInstallTextObjects(m_doc);
    m_doc.setModified(false);
    ui->wpt1->setDocument(&m_doc);
    RefreshEditorView();
}

void TfrmQVWPFormularEdit::OpenClick()
{
    if (!AskSaveChanges())
        return;
    // The dialog starts in the current file's folder, or in the forms folder for a new form.
    const QString start = m_doc.fileName.isEmpty() ? m_templateDir : QFileInfo(m_doc.fileName).absolutePath();
    const QString file = AskOpenFile ? AskOpenFile(QStringLiteral("Öffnen"), start, FormularOpenFilter()) : QString();
    if (!file.isEmpty())
        LoadFormular(file);
}

bool TfrmQVWPFormularEdit::saveTo(const QString &path)
{
    const bool modified = m_doc.isModified();
    const QString before = m_doc.fileName;
    // The new name is set before saving; after a failure the old name and the old modified state
    // come back, so the document looks as before.
    m_doc.fileName = path;
    QString error;
    if (!kxwp::SaveDocumentFile(m_doc, path, kxwp::FileFormat::Auto, &error)) {
        m_doc.fileName = before;
        m_doc.setModified(modified);
        ShowTaskMessage(this, QStringLiteral("Formular nicht gespeichert"), error.toHtmlEscaped(), QStringLiteral("E"));
        return false;
    }
    m_doc.setModified(false);
    // Text objects are installed again with the new path and the caption is updated.
    WPTInstallTextObjects(m_doc, path);
    RefreshEditorView();
    return true;
}

bool TfrmQVWPFormularEdit::SaveClick()
{
    if (m_doc.fileName.isEmpty() || !QFileInfo::exists(m_doc.fileName))
        return SaveAsClick();
    return saveTo(m_doc.fileName);
}

bool TfrmQVWPFormularEdit::SaveAsClick()
{
    const bool exists = !m_doc.fileName.isEmpty() && QFileInfo::exists(m_doc.fileName);
    const QString start = exists ? m_doc.fileName : m_templateDir;
    // Without an existing file the dialog starts in the forms folder with the first filter, the
    // native document.
    const int index = exists ? FormularSaveFilterIndex(m_doc.fileName) : 1;
    QString file = AskSaveFile ? AskSaveFile(QStringLiteral("Formulardatei speichern unter"), start,
                                             FormularSaveFilter(), index)
                               : QString();
    if (file.isEmpty())
        return false;
    // A name without suffix gets ".tbt", also when an AskSaveFile without default suffix is used.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".tbt");
    return saveTo(file);
}

void TfrmQVWPFormularEdit::SaveToDBClick()
{
    // Without an existing file there is nothing to replace, so only Save As is offered.
    if (m_doc.fileName.isEmpty() || !QFileInfo::exists(m_doc.fileName)) {
        SaveAsClick();
        return;
    }
    const QString content =
        QStringLiteral("Sie können das Formular unter dem alten Dateinamen speichern und damit das vorhandene "
                       "Formular durch die geänderte Version ersetzen oder das Formular als neues Formular unter "
                       "einem eigenen Dateinamen speichern (empfohlen).<BR><BR>Wenn die Formulardatei (Dateiendung "
                       "*.tbv) im Formularordner gespeichert wird, erscheint das Formular anschließend automatisch "
                       "in der Formularsammlung des Programms.<br><br><b>Änderungen im Programm- und "
                       "Formularordner können für normale Benutzer gesperrt sein. Zum Bearbeiten der Formulare muss "
                       "") +
        ProgName().toHtmlEscaped() +
        QStringLiteral(" von einem Benutzer mit Schreibrechten im Formularordner gestartet werden.</b>");
    const int choice = AskCommandLinks(this, QStringLiteral("Änderungen an der Formulardatei speichern?"), content,
                                       {QStringLiteral("Als neues Formular speichern"),
                                        QStringLiteral("Vorhandenes Formular ersetzen"), QStringLiteral("Abbrechen")},
                                       3);
    // 1 saves under a new name and 2 overwrites the current file; anything else does nothing.
    if (choice == 1)
        SaveAsClick();
    else if (choice == 2)
        saveTo(m_doc.fileName);
}

void TfrmQVWPFormularEdit::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ProgName());
    if (!AskPrinter || !AskPrinter(printer))
        return;
    // Field markers are hidden while printing and restored afterwards; the relayout brings the
    // view back to the restored marker state.
    const bool markers = m_doc.showFieldMarkers();
    m_doc.setShowFieldMarkers(false);
    const QString what = QStringLiteral("Das Dokument");
    TQVPrintSystemJob system(printer);
    kxwp::PrintJob job(printer, ProgName());
    QString error;
    TQVFormPagePainter painter;
    // fromPage is 0 when no range was chosen and is raised to 1; toPage is passed on as it is. The
    // steps stop at the first failure, and the forms painter's hook is used on the printed pages.
    const bool ok = system.ready(what, &error) &&
                    job.add(m_doc, painter.Hook(), &error, qMax(1, printer.fromPage()), printer.toPage()) &&
                    job.finish(&error) && system.submit(what, &error);
    m_doc.setShowFieldMarkers(markers);
    ui->wpt1->relayout();
    if (!ok)
        ShowPrintFailure(this, QStringLiteral("Drucken"), error);
}

void TfrmQVWPFormularEdit::InsertFileClick()
{
    const QString start = m_doc.fileName.isEmpty() ? m_templateDir : QFileInfo(m_doc.fileName).absolutePath();
    const QString file = AskOpenFile ? AskOpenFile(QStringLiteral("Dokument einfügen"), start, FormularInsertFilter())
                                     : QString();
    if (file.isEmpty())
        return;
    kxwp::Document other;
    QString error;
    // A file that cannot be loaded leaves the document unchanged.
    if (!kxwp::LoadDocumentFile(other, file, kxwp::FileFormat::Auto, &error)) {
        ShowTaskMessage(this, QStringLiteral("Dokument einfügen"), error.toHtmlEscaped(), QStringLiteral("W"));
        RefreshEditorView();
        return;
    }
    // appended as a new section on a page of its own; the document keeps its own file name
    m_doc.copyImagesFrom(other);
    QTextCursor c(m_doc.body());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat brk;
    brk.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // The inserted content starts on a new page after the end of the body.
    c.insertBlock(brk);
    c.insertFragment(QTextDocumentFragment(other.body()));
    m_doc.setModified(true);
    ui->wpt1->relayout();
    RefreshEditorView();
}

void TfrmQVWPFormularEdit::LineClick()
{
    // the paragraph's text makes room for a line over the text width: a one-cell table whose
    // cell has only a bottom border, then an empty paragraph to write on
    withCursor([](QTextCursor &c) {
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // The current paragraph's text is removed, then the table goes in its place.
        c.removeSelectedText();
        QTextTableFormat tf;
        tf.setBorder(0);
        tf.setBorderCollapse(true);
        tf.setCellPadding(0);
        tf.setCellSpacing(0);
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable *table = c.insertTable(1, 1, tf);
        QTextTableCell cell = table->cellAt(0, 0);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setBottomBorder(15);
        cf.setBottomBorderBrush(QColor(Qt::black));
        cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cell.setFormat(cf);
        QTextCharFormat tiny;
        // The 2 point font on the cell's paragraph keeps the row low, so mainly the bottom border
        // shows.
        tiny.setFontPointSize(2);
        QTextCursor inCell = cell.firstCursorPosition();
        inCell.setBlockCharFormat(tiny);
        // lastPosition of a table is its last inner position; one more is the paragraph after it,
        // where typing goes on.
        c.setPosition(table->lastPosition() + 1);
        return true;
    });
}

void TfrmQVWPFormularEdit::HelpClick()
{
    ShowTaskMessage(
        this, QStringLiteral("Kurzanleitung: Formulare bearbeiten"),
        QStringLiteral(
            "Bei der Neuerstellung und Bearbeitung von Formularen können Sie zunächst die üblichen "
            "Textverarbeitungsfunktionen nutzen. An allen Stellen, an denen später vom Programm Daten eingefügt "
            "werden sollen, müssen \"Datenfelder\" und \"Formularfelder\" eingefügt werden. Diese sind erkennbar an "
            "den roten Klammern [ ].<br><br>Datenfelder werden automatisch vom Programm ausgefüllt.<br><br>"
            "Formularfelder können vom Anwender am Bildschirm ausgefüllt werden, falls diese Möglichkeit im "
            "jeweiligen Programm vorgesehen ist.<br><br>Beim Einfügen der Felder müssen Sie einen Feldnamen "
            "angeben. Dieser im Formular verwendete Name muss exakt mit dem im Programm verwendeten Feldnamen "
            "übereinstimmen, um die richtige Verbindung zwischen Daten und Formular herzustellen."));
}

// ---- the field windows

void TfrmQVWPFormularEdit::ShowDatenfeld()
{
    // The window is made once and reused while it exists; show, raise and activate bring it to the
    // front each time.
    if (!m_datenfeld)
        m_datenfeld = new TfrmWPDatenfeld(this, ui->wpt1);
    m_datenfeld->show();
    m_datenfeld->raise();
    m_datenfeld->activateWindow();
}

void TfrmQVWPFormularEdit::ShowFormularfeld()
{
    // Field markers are switched on because the form fields are placed by them.
    m_doc.setShowFieldMarkers(true);
    if (!m_formularfeld)
        m_formularfeld = new TfrmWPFormularfeld(this, ui->wpt1);
    m_formularfeld->show();
    m_formularfeld->raise();
    m_formularfeld->activateWindow();
}

void TfrmQVWPFormularEdit::ShowAnkreuzfeld()
{
    if (!m_ankreuzfeld)
        m_ankreuzfeld = new TfrmWPAnkreuzfeld(this, ui->wpt1);
    m_ankreuzfeld->show();
    m_ankreuzfeld->raise();
    m_ankreuzfeld->activateWindow();
}

bool TQVFormularEditDialog::execute(const QString &aFile, const QString &aTemplateDir)
{
    // The wait note covers the construction of the editor, which builds its menus; it is hidden
    // before the modal loop starts.
    ShowWaitInfo(QStringLiteral("Formulareditor wird gestartet"));
    TfrmQVWPFormularEdit editor(m_owner);
    HideWaitInfo();
    return editor.execute(aFile, aTemplateDir);
}
