/*
 * A dialog that edits one report template, held in m_design, through four views: the canvas, the
 * tree of bands and objects, the tree of fields and variables to insert, and the property table.
 * Every edit goes through m_design, which keeps the undo stack and emits changed or
 * selectionChanged; the constructor's handlers then rebuild the canvas and the tree and refresh or
 * rebuild the inspector. The inspector is built from the property table of designerproperties, and
 * each of its editors reads and writes through that table's functions. Saving and previewing
 * follow the forms folder rules of designpreview. The file dialogs and the preview run through the
 * function members AskImageFile, AskSaveFile and RunPreview, which the constructor sets.
 */
#include "reports/designer/fReportDesigner.h"

#include "base/filewriter.h"
#include "base/leftovers.h"
#include "ui_fReportDesigner.h"

#include "domain/data.h"
#include "domain/qvprog.h"
#include "reports/designer/designcanvas.h"
#include "reports/designer/designerproperties.h"
#include "reports/designer/designpreview.h"
#include "reports/formularprint.h"
#include "reports/qvreportsource.h"
#include "reports/reportvariables.h"
#include "ui/qvmessages.h"
#include "ui/screenfit.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QUndoStack>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QToolButton>

using namespace kxreport;

namespace {

// Serves both as the window title prefix and as the caption of this dialog's messages.
const QString kTitle = QStringLiteral("Formular bearbeiten");

QString ColorText(const QColor &c)
{
    // An invalid colour stands for "no colour" in an optional colour property, so it shows as
    // "keine".
    return c.isValid() ? c.name() : QStringLiteral("keine");
}

// The text of a text object in a dialog of its own (several lines).
bool EditContent(QWidget *owner, const QString &title, QString &text)
{
    QDialog d(owner);
    d.setObjectName(QStringLiteral("dlgTextfeld"));
    d.setWindowTitle(title);
    auto *lay = new QVBoxLayout(&d);
    auto *edit = new QPlainTextEdit(&d);
    edit->setObjectName(QStringLiteral("edText"));
    edit->setPlainText(text);
    lay->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(buttons);
    d.resize(520, 300);
    // When the dialog is cancelled, text stays as it was passed in; it is only overwritten on OK.
    if (d.exec() != QDialog::Accepted)
        return false;
    text = edit->toPlainText();
    return true;
}

} // namespace

TfrmReportDesigner::TfrmReportDesigner(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmReportDesigner)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Without ProgEnv, m_templateDir stays empty. Then no file has a forms subfolder, so the
    // preview gets no rows and save as skips its folder check.
    if (ProgEnv)
        m_templateDir = ProgEnv->TemplateDir();
    // The canvas works on the same design object as this window, so its edits reach the views
    // through the same signals.
    m_canvas = new TQVDesignCanvas(&m_design, ui->pnlCanvas);
    ui->layCanvas->addWidget(m_canvas);
    // Of the three splitter panes, only the middle one (the canvas) takes extra width when the
    // window grows.
    ui->splMain->setStretchFactor(0, 0);
    ui->splMain->setStretchFactor(1, 1);
    ui->splMain->setStretchFactor(2, 0);
    ui->splMain->setSizes({230, 700, 280});
    ui->twEigenschaften->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Builds the toolbars and creates m_snap, m_grid and m_zoom; the zoomChanged handler below
    // still checks m_zoom for null.
    BuildActions();
    ui->pnlToolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // A content change only refreshes the editors' values, so the inspector rows stay in place
    // while the user edits. RefreshInspector rebuilds them itself when the inspected band or
    // object no longer exists.
    connect(&m_design, &TQVReportDesign::changed, this, [this] {
        m_canvas->Rebuild();
        RebuildTree();
        RefreshInspector();
        UpdateTitle();
    });
    // A new selection can need another set of properties, so the inspector is rebuilt and not just
    // refreshed.
    connect(&m_design, &TQVReportDesign::selectionChanged, this, [this] {
        m_canvas->Rebuild();
        SyncTreeSelection();
        RebuildInspector();
        UpdateStatus();
    });
    connect(&m_design, &TQVReportDesign::fileChanged, this, &TfrmReportDesigner::UpdateTitle);
    // Cleaning the undo stack (saving or undoing back to the saved state) adds or drops the " *"
    // in the title.
    connect(m_design.UndoStack(), &QUndoStack::cleanChanged, this, &TfrmReportDesigner::UpdateTitle);
    connect(ui->tvBaender, &QTreeWidget::itemSelectionChanged, this, [this] {
        // RebuildTree and SyncTreeSelection set m_syncing while they change the tree's selection.
        // Without this check, their clearing would be sent back to the model as an empty
        // selection.
        if (m_syncing)
            return;
        QList<TQVDesignRef> refs;
        for (QTreeWidgetItem *i : ui->tvBaender->selectedItems())
            refs << TQVDesignRef{i->data(0, Qt::UserRole).toInt(), i->data(0, Qt::UserRole + 1).toInt()};
        // a band and objects are not selected together: objects win
        QList<TQVDesignRef> objects;
        for (const TQVDesignRef &r : refs)
            if (r.isObject())
                objects << r;
        // Selecting the row of band 0 together with object 2 of band 1 selects only the object;
        // selecting two band rows selects only the first of them.
        m_design.Select(objects.isEmpty() ? refs.mid(0, 1) : objects);
    });
    connect(ui->tvDaten, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString insert = item->data(0, Qt::UserRole).toString();
        // Only leaf rows carry an insert text, so double-clicking a heading such as "Variablen"
        // does nothing.
        if (!insert.isEmpty())
            InsertField(insert);
    });
    m_canvas->objectDoubleClicked = [this](const TQVDesignRef &ref) {
        const ReportObject *o = m_design.ObjectAt(ref);
        if (!o || o->kind != ObjectKind::Text)
            return;
        QString text = o->text;
        if (!EditContent(this, QStringLiteral("Textfeld:  %1").arg(o->name), text))
            return;
        // The content is checked before anything changes, so a rejected text leaves the template
        // and the undo stack as they were.
        const QString err = CheckDesignContent(text);
        if (!err.isEmpty()) {
            ShowError(err);
            return;
        }
        // The change becomes one undo step named "Text ändern".
        m_design.ChangeObjects({ref}, QStringLiteral("Text ändern"), [text](ReportObject &x) { x.text = text; });
    };
    m_canvas->zoomChanged = [this](double z) {
        if (m_zoom) {
            // Blocks the combo box's signals, so showing the canvas zoom does not fire
            // currentTextChanged and set the zoom again.
            const QSignalBlocker block(m_zoom);
            m_zoom->setCurrentText(QStringLiteral("%1 %").arg(qRound(z * 100)));
        }
    };
    AskImageFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Bild laden"), QString(),
                                            QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp *.gif)"));
    };
    AskSaveFile = [this](const QString &folder) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"), folder,
                                            QStringLiteral("Formulare (*.fr3)"));
    };
    RunPreview = [](const QString &file, const QString &folder) {
        std::unique_ptr<TQVReportSource> rows;
        // Only folders with a preview statement open rows; the others preview with a null row
        // source, showing texts and variables only.
        if (const std::optional<TQVPrintStatement> st = DesignPreviewStatement(folder)) {
            QString error;
            rows = OpenPrintStatement(*st, &error);
            // If the rows cannot be opened, the message is shown and no preview is started.
            if (!rows) {
                ShowTaskMessage(nullptr, QStringLiteral("Vorschau"), error.toHtmlEscaped(), QStringLiteral("W"));
                return;
            }
        }
        PreviewReportRows(QStringLiteral("Formular "), file, rows.get(), QString());
    };
    resize(1200, 800);
    // The window is first given 1200×800 and then shrunk to fit the screen.
    FitWindowToScreen(this); // less on a small screen
}

TfrmReportDesigner::~TfrmReportDesigner()
{
    delete ui;
}

QAction *TfrmReportDesigner::Action(const QString &objectName) const
{
    // Finds an action by its object name, such as "actSpeichern", among this dialog's children;
    // the result is null when no action has that name.
    return findChild<QAction *>(objectName);
}

void TfrmReportDesigner::BuildActions()
{
    // Two rows, so that every command shows on a common school screen: the file and edit
    // commands, then the objects and the layout; "Schließen" is the button of the bottom line.
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    ui->layToolbar->addLayout(rows);
    // Each call adds one more toolbar row below the others in the stacked layout.
    auto newBar = [this, rows](const char *name) {
        auto *b = new QToolBar(ui->pnlToolbar);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        rows->addWidget(b);
        return b;
    };
    QToolBar *bar = newBar("tbDesigner");
    // bar is captured by reference, so once bar is reassigned to the second row, every later add()
    // places its action there.
    auto add = [this, &bar](const char *name, const QString &text, const QKeySequence &key, auto slot,
                            const QString &hint = QString()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // With WindowShortcut, a key works wherever the focus is inside this window.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setToolTip(hint.isEmpty() ? text : hint);
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        // The action is also added to the dialog itself, not only to the toolbar.
        addAction(a);
        return a;
    };
    add("actNeu", QStringLiteral("Neues Formular"), QKeySequence::New, [this] { NewClick(); },
        QStringLiteral("Ein leeres Formular beginnen (Strg+N)"));
    add("actSpeichern", QStringLiteral("Speichern"), QKeySequence::Save, [this] { SaveClick(); });
    add("actSpeichernUnter", QStringLiteral("Speichern unter..."), QKeySequence(), [this] { SaveAsClick(); },
        QStringLiteral("Als neues Formular im Formularordner speichern"));
    add("actVorschau", QStringLiteral("Vorschau"), QKeySequence(Qt::Key_F5), [this] { PreviewClick(); },
        QStringLiteral("Vorschau mit den Daten der Schule (F5)"));
    bar->addSeparator();
    // The stack's own undo and redo actions enable themselves only when there is something to undo
    // or redo. They get object names so that Action() can find them.
    QAction *undo = m_design.UndoStack()->createUndoAction(this, QStringLiteral("Rückgängig"));
    undo->setObjectName(QStringLiteral("actRueckgaengig"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_design.UndoStack()->createRedoAction(this, QStringLiteral("Wiederholen"));
    redo->setObjectName(QStringLiteral("actWiederholen"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
    addAction(undo);
    addAction(redo);
    add("actKopieren", QStringLiteral("Kopieren"), QKeySequence::Copy, [this] {
        const QByteArray data = m_design.CopySelection();
        // When nothing is selected to copy, the clipboard is left as it is.
        if (data.isEmpty())
            return;
        auto *mime = new QMimeData;
        mime->setData(TQVReportDesign::ClipboardMimeType(), data);
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
    });
    add("actEinfuegen", QStringLiteral("Einfügen"), QKeySequence::Paste, [this] {
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        // Clipboard contents without the designer's own format are ignored, such as plain text
        // from another program.
        if (!mime || !mime->hasFormat(TQVReportDesign::ClipboardMimeType()))
            return;
        QString err;
        // Errors from pasting are shown, and the design is not changed.
        if (!m_design.Paste(mime->data(TQVReportDesign::ClipboardMimeType()), &err))
            ShowError(err);
    });
    add("actLoeschen", QStringLiteral("Löschen"), QKeySequence(), [this] { m_design.DeleteSelection(); });
    bar = newBar("tbDesignerObjekte");
    add("actText", QStringLiteral("Text"), QKeySequence(), [this] { InsertObject(ObjectKind::Text); },
        QStringLiteral("Textfeld einfügen"));
    add("actBild", QStringLiteral("Bild"), QKeySequence(), [this] { InsertPicture(); },
        QStringLiteral("Bild aus einer Datei einfügen (z. B. das Logo der Schule)"));
    add("actLinie", QStringLiteral("Linie"), QKeySequence(), [this] { InsertObject(ObjectKind::Line); });
    add("actRechteck", QStringLiteral("Rechteck"), QKeySequence(), [this] { InsertObject(ObjectKind::Rect); });
    add("actBarcode", QStringLiteral("Barcode"), QKeySequence(), [this] { InsertObject(ObjectKind::Barcode); });
    add("actKontrollkaestchen", QStringLiteral("Kontrollkästchen"), QKeySequence(),
        [this] { InsertObject(ObjectKind::CheckBox); });

    // Like add(), this captures bar by reference, so the band and alignment buttons land on the
    // second row.
    auto menuButton = [this, &bar](const char *name, const QString &text) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setPopupMode(QToolButton::InstantPopup);
        auto *m = new QMenu(b);
        b->setMenu(m);
        bar->addWidget(b);
        return m;
    };
    QMenu *bands = menuButton("btBand", QStringLiteral("Band"));
    // The band menu lists the band types in this order, roughly from the top of a page to its
    // bottom.
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::ColumnHeader, BandType::DataHeader,
                       BandType::GroupHeader, BandType::MasterData, BandType::DetailData, BandType::Child,
                       BandType::DataFooter, BandType::GroupFooter, BandType::ReportSummary,
                       BandType::ColumnFooter, BandType::PageFooter})
        bands->addAction(TQVReportDesign::BandTypeText(t), this, [this, t] { m_design.AddBand(t); });
    bar->addSeparator();
    QMenu *align = menuButton("btAusrichten", QStringLiteral("Ausrichten"));
    const std::pair<const char *, TQVDesignAlign> aligns[] = {
        {"Linke Kanten", TQVDesignAlign::Left},   {"Horizontal zentriert", TQVDesignAlign::HCenter},
        {"Rechte Kanten", TQVDesignAlign::Right}, {"Obere Kanten", TQVDesignAlign::Top},
        {"Vertikal zentriert", TQVDesignAlign::VCenter}, {"Untere Kanten", TQVDesignAlign::Bottom}};
    for (const auto &[text, how] : aligns)
        align->addAction(QString::fromUtf8(text), this, [this, how] { m_design.Align(m_design.SelectedObjects(), how); });
    align->addSeparator();
    const std::pair<const char *, TQVDesignSize> sizes[] = {{"Gleiche Breite", TQVDesignSize::Width},
                                                            {"Gleiche Höhe", TQVDesignSize::Height},
                                                            {"Gleiche Größe", TQVDesignSize::Both}};
    for (const auto &[text, what] : sizes)
        align->addAction(QString::fromUtf8(text), this,
                         [this, what] { m_design.SameSize(m_design.SelectedObjects(), what); });
    add("actSeite", QStringLiteral("Seite..."), QKeySequence(), [this] { PageSettingsClick(); },
        QStringLiteral("Papier, Ausrichtung und Ränder"));
    bar->addSeparator();

    m_snap = new QCheckBox(QStringLiteral("Raster"), bar);
    m_snap->setObjectName(QStringLiteral("cbRaster"));
    // The snap switch and the grid width start from the model's settings and write straight back
    // to it.
    m_snap->setChecked(m_design.SnapToGrid());
    m_snap->setToolTip(QStringLiteral("Objekte am Raster ausrichten"));
    connect(m_snap, &QCheckBox::toggled, this, [this](bool on) { m_design.SetSnapToGrid(on); });
    bar->addWidget(m_snap);
    m_grid = new QDoubleSpinBox(bar);
    m_grid->setObjectName(QStringLiteral("edRaster"));
    // The grid width can be set from 0.1 mm to 50 mm, to one decimal.
    m_grid->setRange(0.1, 50);
    m_grid->setDecimals(1);
    m_grid->setSuffix(QStringLiteral(" mm"));
    m_grid->setValue(m_design.GridMm());
    connect(m_grid, &QDoubleSpinBox::valueChanged, this, [this](double v) { m_design.SetGridMm(v); });
    bar->addWidget(m_grid);
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("cbZoom"));
    m_zoom->setEditable(true);
    for (int z : {50, 75, 100, 150, 200, 300})
        m_zoom->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // Index 2 is the "100 %" item.
    m_zoom->setCurrentIndex(2);
    connect(m_zoom, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        QString digits = t;
        digits.remove(QLatin1Char('%'));
        bool ok = false;
        const double v = digits.trimmed().toDouble(&ok);
        // Typing "120" or "120 %" gives 120 and a zoom of 1.2. Values outside 25 to 800, such as
        // "10 %", or text that is not a number, leave the zoom unchanged.
        if (ok && v >= 25 && v <= 800)
            m_canvas->SetZoom(v / 100);
    });
    bar->addWidget(m_zoom);

    auto *close = new QAction(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("actSchliessen"));
    // Closing a QDialog goes through reject(), so this button and the window's close box both
    // reach AskSaveChanges.
    connect(close, &QAction::triggered, this, [this] { this->close(); });
    addAction(close);
    auto *closeButton = new QPushButton(close->text(), this);
    closeButton->setObjectName(QStringLiteral("btSchliessen"));
    // Without autoDefault, pressing Enter in an editor of the dialog does not press the close
    // button.
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, close, &QAction::trigger);
    ui->layStatus->addWidget(closeButton);
}

bool TfrmReportDesigner::Open(const QString &file)
{
    QString err;
    if (!m_design.Load(file, &err)) {
        // The message is given to the parent, since this dialog may not be shown yet when a file
        // is opened.
        ShowTaskMessage(parentWidget(), QStringLiteral("Formular kann nicht geöffnet werden"), err.toHtmlEscaped(),
                        QStringLiteral("W"));
        return false;
    }
    // The file's folder becomes the start folder for save as and the folder used for
    // FormsSubfolder while the template has no file.
    m_folder = QFileInfo(file).absolutePath();
    ShowNewDocument();
    return true;
}

// Every view of the window after another template came into it.
void TfrmReportDesigner::ShowNewDocument()
{
    // The data tree comes first, because its fields depend on the new template's data band and
    // folder.
    FillDataTree();
    m_canvas->Rebuild();
    RebuildTree();
    RebuildInspector();
    UpdateTitle();
    UpdateStatus();
}

QString TfrmReportDesigner::ShownName() const
{
    // A template that has no file yet is shown by its template name.
    return m_design.File().isEmpty() ? m_design.Template().name : QFileInfo(m_design.File()).fileName();
}

void TfrmReportDesigner::UpdateTitle()
{
    // For example, "Formular bearbeiten - Liste.fr3 *" while there are unsaved changes.
    setWindowTitle(QStringLiteral("%1 - %2%3").arg(kTitle, ShownName(), m_design.IsModified() ? QStringLiteral(" *") : QString()));
    ui->lbDatei->setText(m_design.File().isEmpty()
                             ? QStringLiteral("Formular:  noch nicht gespeichert")
                             : QStringLiteral("Formular:  %1").arg(QDir::toNativeSeparators(m_design.File())));
}

void TfrmReportDesigner::UpdateStatus()
{
    const QList<TQVDesignRef> sel = m_design.Selection();
    QString text;
    if (sel.size() == 1) {
        text = m_design.Describe(sel.first());
        // A selected band has no object, so the status shows only its description. An object also
        // shows its place and size in mm with a German decimal comma, such as "Links 12,5 mm".
        if (const ReportObject *o = m_design.ObjectAt(sel.first()))
            text += QStringLiteral("   Links %1 mm, Oben %2 mm, Breite %3 mm, Höhe %4 mm")
                        .arg(QLocale(QLocale::German).toString(o->rect.left(), 'f', 1),
                             QLocale(QLocale::German).toString(o->rect.top(), 'f', 1),
                             QLocale(QLocale::German).toString(o->rect.width(), 'f', 1),
                             QLocale(QLocale::German).toString(o->rect.height(), 'f', 1));
    } else if (sel.size() > 1) {
        // With several items selected, the status only counts them.
        text = QStringLiteral("%1 Objekte ausgewählt").arg(sel.size());
    }
    ui->lbStatus->setText(text);
}

void TfrmReportDesigner::ShowError(const QString &text)
{
    // The error shows both in the inspector's error line and in a message box.
    ui->lbFehler->setText(text);
    ShowTaskMessage(this, kTitle, text.toHtmlEscaped(), QStringLiteral("W"));
}

// --- tree of bands and objects ------------------------------------------------------------------

void TfrmReportDesigner::RebuildTree()
{
    // Set so that clearing and refilling the tree does not send selections back to the model.
    m_syncing = true;
    ui->tvBaender->clear();
    const ReportTemplate &t = m_design.Template();
    for (size_t i = 0; i < t.bands.size(); ++i) {
        // The ref {i, -1} describes band i itself; {i, j} describes object j of band i.
        auto *bi = new QTreeWidgetItem(ui->tvBaender, {m_design.Describe({int(i), -1})});
        bi->setData(0, Qt::UserRole, int(i));
        bi->setData(0, Qt::UserRole + 1, -1);
        for (size_t j = 0; j < t.bands[i].objects.size(); ++j) {
            auto *oi = new QTreeWidgetItem(bi, {m_design.Describe({int(i), int(j)})});
            oi->setData(0, Qt::UserRole, int(i));
            oi->setData(0, Qt::UserRole + 1, int(j));
        }
    }
    ui->tvBaender->expandAll();
    m_syncing = false;
    // The tree is refilled unselected, so the model's selection is shown again afterwards.
    SyncTreeSelection();
}

void TfrmReportDesigner::SyncTreeSelection()
{
    m_syncing = true;
    const QList<TQVDesignRef> sel = m_design.Selection();
    ui->tvBaender->clearSelection();
    for (int i = 0; i < ui->tvBaender->topLevelItemCount(); ++i) {
        QTreeWidgetItem *b = ui->tvBaender->topLevelItem(i);
        // A band row is only selected when the band itself is selected, not when only one of its
        // objects is.
        b->setSelected(sel.contains(TQVDesignRef{i, -1}));
        for (int j = 0; j < b->childCount(); ++j)
            if (sel.contains(TQVDesignRef{i, j})) {
                b->child(j)->setSelected(true);
                // Scrolls to each selected object in turn, so the last one stays in view.
                ui->tvBaender->scrollToItem(b->child(j));
            }
    }
    m_syncing = false;
}

// --- data fields and variables ------------------------------------------------------------------

void TfrmReportDesigner::FillDataTree()
{
    ui->tvDaten->clear();
    const QString folder = FormsSubfolder();
    QString band;
    // Fields are offered only when the template has a MasterData band, and only under the name of
    // the first such band.
    for (const Band &b : m_design.Template().bands)
        if (b.type == BandType::MasterData) {
            band = b.name;
            break;
        }
    if (!band.isEmpty()) {
        auto *fields = new QTreeWidgetItem(ui->tvDaten, {QStringLiteral("Datenfelder (%1)").arg(band)});
        // Field names come from opening the folder's preview statement, and only when dmData is
        // set. If that fails, the heading stays without fields.
        if (const std::optional<TQVPrintStatement> st = DesignPreviewStatement(folder); st && dmData) {
            QString err;
            if (const std::unique_ptr<TQVReportSource> rows = OpenPrintStatement(*st, &err)) {
                QStringList names = rows->fieldNames();
                // A name that the row source gives twice is listed once.
                names.removeDuplicates();
                for (const QString &f : names) {
                    auto *fi = new QTreeWidgetItem(fields, {f});
                    // The insert text names the band and the field, so band "Schueler" and field
                    // "Name" give "[<Schueler.Name>]".
                    fi->setData(0, Qt::UserRole, QStringLiteral("[<%1.%2>]").arg(band, f));
                }
            }
        }
        fields->setExpanded(true);
    }
    auto *vars = new QTreeWidgetItem(ui->tvDaten, {QStringLiteral("Variablen")});
    for (const QString &cat : TQVReportVariables::Categories()) {
        auto *ci = new QTreeWidgetItem(vars, {cat});
        for (const QString &n : TQVReportVariables::Names(cat)) {
            auto *ni = new QTreeWidgetItem(ci, {n});
            // Variables are inserted as "[category.name]"; variables without a category go under
            // "Allgemein" as "[name]".
            ni->setData(0, Qt::UserRole, QStringLiteral("[%1.%2]").arg(cat, n));
        }
    }
    const QStringList bare = TQVReportVariables::BareNames();
    if (!bare.isEmpty()) {
        auto *ci = new QTreeWidgetItem(vars, {QStringLiteral("Allgemein")});
        for (const QString &n : bare) {
            auto *ni = new QTreeWidgetItem(ci, {n});
            ni->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(n));
        }
    }
    auto *sys = new QTreeWidgetItem(ui->tvDaten, {QStringLiteral("Systemwerte")});
    // System values are inserted in brackets without a category, such as "[Page]".
    for (const char *n : {"Page", "TotalPages", "Date", "Time", "Line#"}) {
        auto *ni = new QTreeWidgetItem(sys, {QLatin1String(n)});
        ni->setData(0, Qt::UserRole, QStringLiteral("[%1]").arg(QLatin1String(n)));
    }
    vars->setExpanded(true);
}

void TfrmReportDesigner::InsertField(const QString &text)
{
    const QList<TQVDesignRef> sel = m_design.SelectedObjects();
    // With exactly one text object selected, the field is added to the end of its text as one undo
    // step.
    if (sel.size() == 1) {
        const ReportObject *o = m_design.ObjectAt(sel.first());
        if (o && o->kind == ObjectKind::Text) {
            m_design.ChangeObjects(sel, QStringLiteral("Feld einfügen"), [text](ReportObject &x) { x.text += text; });
            return;
        }
    }
    // In every other case, a new text object of 50×5 mm holding only the field goes into the
    // target band. With no bands, nothing happens and no message is shown.
    const int band = TargetBand();
    if (band < 0)
        return;
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.rect = QRectF(0, 0, 50, 5);
    o.text = text;
    m_design.AddObject(band, o);
}

int TfrmReportDesigner::TargetBand() const
{
    // The first selected item decides the band, whether it is a band or one of its objects.
    const QList<TQVDesignRef> sel = m_design.Selection();
    if (!sel.isEmpty())
        return sel.first().band;
    const ReportTemplate &t = m_design.Template();
    for (size_t i = 0; i < t.bands.size(); ++i)
        if (t.bands[i].type == BandType::MasterData)
            return int(i);
    // Without a selection, the first MasterData band is used, else band 0; a template without
    // bands gives -1.
    return t.bands.empty() ? -1 : 0;
}

// --- inserting ------------------------------------------------------------------------------------

void TfrmReportDesigner::InsertObject(ObjectKind kind)
{
    const int band = TargetBand();
    if (band < 0) {
        ShowError(QStringLiteral("Das Formular hat kein Band, in das das Objekt eingefügt werden kann."));
        return;
    }
    ReportObject o;
    o.kind = kind;
    // Each kind gets its own default size in mm at the band's top left corner; a line has height
    // 0.
    switch (kind) {
    case ObjectKind::Text:
        o.rect = QRectF(0, 0, 50, 5);
        o.text = QStringLiteral("Text");
        break;
    case ObjectKind::Line:
        o.rect = QRectF(0, 0, 50, 0);
        break;
    case ObjectKind::Rect:
        o.rect = QRectF(0, 0, 40, 10);
        break;
    case ObjectKind::Barcode:
        o.rect = QRectF(0, 0, 50, 13);
        // The barcode starts with a quoted literal expression, so it has something to draw before
        // a field is chosen.
        o.expression = QStringLiteral("'123456'");
        break;
    case ObjectKind::CheckBox:
        o.rect = QRectF(0, 0, 4, 4);
        break;
    case ObjectKind::Picture:
        o.rect = QRectF(0, 0, 40, 30);
        break;
    }
    // The height is capped at the band's height. For example, a 40×10 rectangle in an 8 mm band
    // becomes 40×8; a missing band or a negative height gives 0.
    const double bandHeight = m_design.BandAt(band) ? m_design.BandAt(band)->heightMm : 0;
    o.rect.setHeight(std::min(o.rect.height(), std::max(bandHeight, 0.0)));
    m_design.AddObject(band, o);
    // Gives the canvas the focus, so keyboard commands go to the new object.
    m_canvas->setFocus();
}

void TfrmReportDesigner::InsertPicture()
{
    const int band = TargetBand();
    if (band < 0)
        return;
    const QString file = AskImageFile ? AskImageFile() : QString();
    // An empty file name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QByteArray data;
    QSize pixels;
    QString err;
    // Too large or unreadable files are refused with ReadDesignImage's message, and nothing is
    // inserted.
    if (!ReadDesignImage(file, &data, &pixels, &err)) {
        ShowError(err);
        return;
    }
    ReportObject o;
    o.kind = ObjectKind::Picture;
    o.imageData = data;
    // The picture's size in mm comes from its pixel size, as DesignImageSize computes it.
    o.rect = QRectF(QPointF(0, 0), DesignImageSize(pixels));
    m_design.AddObject(band, o);
    m_canvas->setFocus();
}

void TfrmReportDesigner::SetZoom(double factor)
{
    m_canvas->SetZoom(factor);
}

// --- inspector ------------------------------------------------------------------------------------

void TfrmReportDesigner::RebuildInspector()
{
    QTableWidget *tw = ui->twEigenschaften;
    // Every row and every refresher of the previous selection is dropped before the new ones are
    // built.
    tw->setRowCount(0);
    m_refreshers.clear();
    ui->lbFehler->clear();
    // The selection is kept as a snapshot, which RefreshInspector uses to notice when inspected
    // items have gone.
    m_inspected = m_design.Selection();
    if (m_inspected.isEmpty())
        return;
    // The first item decides whether band properties or object properties are shown. For a band,
    // only the first selected band counts.
    const bool isBand = m_inspected.first().isBand();
    QList<TQVDesignProperty> props;
    if (isBand) {
        const Band *b = m_design.BandAt(m_inspected.first().band);
        if (!b)
            return;
        props = BandProperties(b->type);
    } else {
        QList<ObjectKind> kinds;
        for (const TQVDesignRef &r : m_inspected)
            if (const ReportObject *o = m_design.ObjectAt(r))
                kinds << o->kind;
        // For several objects, only the properties that all of their kinds share are offered.
        props = SharedObjectProperties(kinds);
    }
    QString section;
    for (const TQVDesignProperty &p : props) {
        // A heading row spanning both columns is added whenever the section changes. A section
        // that comes back later in the list gets a second heading.
        if (p.section != section) {
            section = p.section;
            const int row = tw->rowCount();
            tw->insertRow(row);
            auto *head = new QTableWidgetItem(section);
            QFont f = head->font();
            f.setBold(true);
            head->setFont(f);
            head->setBackground(QColor(230, 232, 238));
            tw->setItem(row, 0, head);
            tw->setSpan(row, 0, 1, 2);
        }
        const int row = tw->rowCount();
        tw->insertRow(row);
        auto *label = new QTableWidgetItem(p.label);
        label->setToolTip(p.hint);
        label->setFlags(Qt::ItemIsEnabled);
        tw->setItem(row, 0, label);

        // Each editor keeps its own copy of the refs it was built for, so it keeps acting on them
        // even if m_inspected changes.
        const QList<TQVDesignRef> refs = m_inspected;
        // With several objects selected, the editors show the values of the first one.
        auto read = [this, p, refs]() -> QVariant {
            if (refs.first().isBand()) {
                const Band *b = m_design.BandAt(refs.first().band);
                return b ? p.readBand(*b) : QVariant();
            }
            const ReportObject *o = m_design.ObjectAt(refs.first());
            return o ? p.readObject(*o) : QVariant();
        };
        auto write = [this, p, refs](const QVariant &v) {
            QString err;
            if (p.kind == TQVPropKind::Name) {
                // The current name is passed so that CheckDesignName can tell the item being
                // renamed from the other bands and objects.
                const QString current = ReadName(refs);
                err = CheckDesignName(m_design.Template(), v.toString(), current);
            } else if (p.kind == TQVPropKind::Expression) {
                err = CheckDesignExpression(v.toString());
            } else if (p.kind == TQVPropKind::Content) {
                err = CheckDesignContent(v.toString());
            }
            // A rejected value is shown in the error line, and the editors are reset to the
            // model's values, so the bad input does not stay visible.
            if (!err.isEmpty()) {
                ui->lbFehler->setText(err);
                RefreshInspector();
                return;
            }
            ui->lbFehler->clear();
            // Each accepted change is one undo step named after its label, such as "Links ändern".
            // For objects it applies to every selected object.
            const QString text = QStringLiteral("%1 ändern").arg(p.label);
            if (refs.first().isBand())
                m_design.ChangeBand(refs.first().band, text, [p, v](Band &b) { p.writeBand(b, v); });
            else
                m_design.ChangeObjects(refs, text, [p, v](ReportObject &o) { p.writeObject(o, v); });
        };

        QWidget *editor = nullptr;
        const QString editorName = QStringLiteral("prop_") + p.key;
        switch (p.kind) {
        case TQVPropKind::Mm:
        case TQVPropKind::Points: {
            auto *e = new QDoubleSpinBox;
            e->setRange(p.min, p.max);
            e->setDecimals(p.kind == TQVPropKind::Mm ? 2 : 1);
            e->setSingleStep(p.kind == TQVPropKind::Mm ? 0.5 : 1);
            // Without keyboard tracking, a value is written only on Enter, on focus loss or with
            // the arrows, so typing "12" does not first write 1.
            e->setKeyboardTracking(false);
            // The German locale makes the box show and accept a decimal comma.
            e->setLocale(QLocale(QLocale::German));
            connect(e, &QDoubleSpinBox::valueChanged, this, [write](double v) { write(v); });
            m_refreshers.push_back([e, read] {
                // Refreshers set values with signals blocked, so showing the model's value never
                // writes it back as a new change.
                const QSignalBlocker b(e);
                e->setValue(read().toDouble());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Integer: {
            auto *e = new QSpinBox;
            e->setRange(int(p.min), int(p.max));
            e->setKeyboardTracking(false);
            connect(e, &QSpinBox::valueChanged, this, [write](int v) { write(v); });
            m_refreshers.push_back([e, read] {
                const QSignalBlocker b(e);
                e->setValue(read().toInt());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Bool: {
            auto *e = new QCheckBox;
            connect(e, &QCheckBox::toggled, this, [write](bool v) { write(v); });
            m_refreshers.push_back([e, read] {
                const QSignalBlocker b(e);
                e->setChecked(read().toBool());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Text:
        case TQVPropKind::Name:
        case TQVPropKind::Expression: {
            auto *e = new QLineEdit;
            // editingFinished fires on Enter and on focus loss. The comparison keeps an unchanged
            // text from adding an undo step.
            connect(e, &QLineEdit::editingFinished, this, [e, write, read] {
                if (e->text() != read().toString())
                    write(e->text());
            });
            m_refreshers.push_back([e, read] {
                const QSignalBlocker b(e);
                e->setText(read().toString());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Content: {
            auto *e = new QPushButton;
            connect(e, &QPushButton::clicked, this, [this, e, write, read] {
                QString text = read().toString();
                // The text is written only when the dialog is confirmed and the text differs from
                // the stored one.
                if (EditContent(this, QStringLiteral("Text"), text) && text != read().toString())
                    write(text);
                Q_UNUSED(e);
            });
            m_refreshers.push_back([e, read] {
                QString t = read().toString();
                // The button shows line breaks as " ¶ " and only the first 40 characters; the full
                // text is in the tool tip.
                t.replace(QLatin1Char('\n'), QStringLiteral(" ¶ "));
                e->setText(t.left(40));
                e->setToolTip(read().toString());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Choice:
        case TQVPropKind::FontFamily:
        case TQVPropKind::BandName: {
            auto *e = new QComboBox;
            if (p.kind == TQVPropKind::Choice) {
                e->addItems(p.choices);
                // A choice is written as the position of its item. activated fires only on the
                // user's choice, not when a refresher sets the index.
                connect(e, &QComboBox::activated, this, [write](int i) { write(i); });
            } else {
                // Font families can be typed as well as chosen, while band names can only be
                // chosen from the list.
                e->setEditable(p.kind == TQVPropKind::FontFamily);
                QStringList items;
                if (p.kind == TQVPropKind::FontFamily) {
                    items = DesignFontFamilies();
                } else {
                    // The empty first item lets the user choose no band. The other items are the
                    // bands of the allowed types, or every band when bandTypes is empty.
                    items << QString();
                    for (const Band &b : m_design.Template().bands)
                        if (p.bandTypes.isEmpty() || p.bandTypes.contains(b.type))
                            items << b.name;
                }
                e->addItems(items);
                connect(e, &QComboBox::textActivated, this, [write](const QString &t) { write(t); });
            }
            const TQVPropKind kind = p.kind;
            m_refreshers.push_back([e, read, kind] {
                const QSignalBlocker b(e);
                const QVariant v = read();
                if (kind == TQVPropKind::Choice) {
                    e->setCurrentIndex(v.toInt());
                } else {
                    // A value not in the list, such as a font missing from DesignFontFamilies, is
                    // added so that the box can show it.
                    if (e->findText(v.toString()) < 0)
                        e->addItem(v.toString());
                    e->setCurrentIndex(e->findText(v.toString()));
                }
            });
            editor = e;
            break;
        }
        case TQVPropKind::Color:
        case TQVPropKind::OptionalColor: {
            auto *e = new QPushButton;
            const bool optional = p.kind == TQVPropKind::OptionalColor;
            connect(e, &QPushButton::clicked, this, [this, write, read, optional] {
                // The colour dialog starts at the current colour, or at white when there is none.
                QColorDialog d(read().value<QColor>().isValid() ? read().value<QColor>() : QColor(Qt::white), this);
                d.setWindowTitle(QStringLiteral("Farbe wählen"));
                if (d.exec() == QDialog::Accepted)
                    write(d.selectedColor());
                Q_UNUSED(optional);
            });
            // Only optional colours get the "Keine Farbe" entry in the context menu, which writes
            // an invalid colour.
            if (optional) {
                e->setContextMenuPolicy(Qt::ActionsContextMenu);
                auto *none = new QAction(QStringLiteral("Keine Farbe"), e);
                connect(none, &QAction::triggered, this, [write] { write(QColor()); });
                e->addAction(none);
            }
            m_refreshers.push_back([e, read] {
                const QColor c = read().value<QColor>();
                e->setText(ColorText(c));
                // The button's background shows the colour; with no colour it keeps its default
                // look.
                e->setStyleSheet(c.isValid() ? QStringLiteral("background: %1").arg(c.name()) : QString());
            });
            editor = e;
            break;
        }
        case TQVPropKind::Image: {
            auto *e = new QPushButton;
            connect(e, &QPushButton::clicked, this, [this, write] {
                const QString file = AskImageFile ? AskImageFile() : QString();
                if (file.isEmpty())
                    return;
                QByteArray data;
                QSize px;
                QString err;
                if (!ReadDesignImage(file, &data, &px, &err)) {
                    ShowError(err);
                    return;
                }
                // Only the image bytes are written; the picture keeps its present size in mm.
                write(data);
            });
            m_refreshers.push_back([e, read] {
                e->setText(read().toByteArray().isEmpty() ? QStringLiteral("Bild laden...")
                                                          : QStringLiteral("Anderes Bild laden..."));
            });
            editor = e;
            break;
        }
        }
        // The editor's name is "prop_" followed by the key, such as "prop_left", so each editor
        // can be found by name.
        editor->setObjectName(editorName);
        editor->setToolTip(p.hint);
        tw->setCellWidget(row, 1, editor);
    }
    // Fills every new editor with the model's current values.
    RefreshInspector();
}

QString TfrmReportDesigner::ReadName(const QList<TQVDesignRef> &refs) const
{
    // An empty list or a removed item gives an empty name.
    if (refs.isEmpty())
        return QString();
    if (refs.first().isBand()) {
        const Band *b = m_design.BandAt(refs.first().band);
        return b ? b->name : QString();
    }
    const ReportObject *o = m_design.ObjectAt(refs.first());
    return o ? o->name : QString();
}

void TfrmReportDesigner::RefreshInspector()
{
    // a change may have removed what the inspector shows (undo of an insert)
    for (const TQVDesignRef &r : m_inspected) {
        // An undo or delete can remove an inspected band or object; the editors' refs would then
        // point at nothing, so the inspector is rebuilt for the present selection.
        if ((r.isBand() && !m_design.BandAt(r.band)) || (r.isObject() && !m_design.ObjectAt(r))) {
            RebuildInspector();
            return;
        }
    }
    for (const auto &f : m_refreshers)
        f();
    UpdateStatus();
}

// --- page -----------------------------------------------------------------------------------------

void TfrmReportDesigner::PageSettingsClick()
{
    // The dialog works on a copy of the page; the template changes only on OK with valid values.
    PageSettings page = m_design.Template().page;
    QDialog d(this);
    d.setObjectName(QStringLiteral("dlgSeite"));
    d.setWindowTitle(QStringLiteral("Seite einrichten"));
    auto *form = new QFormLayout(&d);
    auto *paper = new QComboBox(&d);
    paper->setObjectName(QStringLiteral("cbPapier"));
    const struct
    {
        const char *name;
        double w, h;
    } papers[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};
    for (const auto &pp : papers)
        paper->addItem(QLatin1String(pp.name));
    paper->addItem(QStringLiteral("Benutzerdefiniert"));
    // A paper name not in the list, including a custom one, selects "Benutzerdefiniert".
    paper->setCurrentIndex(paper->findText(page.paper) >= 0 ? paper->findText(page.paper) : paper->count() - 1);
    auto spin = [&d](double v, const char *name) {
        auto *s = new QDoubleSpinBox(&d);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 2000);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        s->setLocale(QLocale(QLocale::German));
        s->setValue(v);
        return s;
    };
    auto *w = spin(page.widthMm, "edBreite");
    auto *h = spin(page.heightMm, "edHoehe");
    auto *landscape = new QCheckBox(QStringLiteral("Querformat"), &d);
    landscape->setObjectName(QStringLiteral("cbQuerformat"));
    landscape->setChecked(page.landscape);
    auto *ml = spin(page.marginLeftMm, "edRandLinks");
    auto *mt = spin(page.marginTopMm, "edRandOben");
    auto *mr = spin(page.marginRightMm, "edRandRechts");
    auto *mb = spin(page.marginBottomMm, "edRandUnten");
    // Choosing a listed paper fills in its width and height, while "Benutzerdefiniert" leaves the
    // fields as they are. The lambda captures by reference, which is valid because the dialog runs
    // modally within this method.
    connect(paper, &QComboBox::currentIndexChanged, &d, [&](int i) {
        if (i >= 0 && i < int(std::size(papers))) {
            w->setValue(papers[i].w);
            h->setValue(papers[i].h);
        }
    });
    form->addRow(QStringLiteral("Papier"), paper);
    form->addRow(QStringLiteral("Breite"), w);
    form->addRow(QStringLiteral("Höhe"), h);
    form->addRow(QString(), landscape);
    form->addRow(QStringLiteral("Rand links"), ml);
    form->addRow(QStringLiteral("Rand oben"), mt);
    form->addRow(QStringLiteral("Rand rechts"), mr);
    form->addRow(QStringLiteral("Rand unten"), mb);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    if (d.exec() != QDialog::Accepted)
        return;
    // Any item past the listed papers is stored as "Benutzerdefiniert".
    page.paper = paper->currentIndex() < int(std::size(papers)) ? paper->currentText() : QStringLiteral("Benutzerdefiniert");
    page.widthMm = w->value();
    page.heightMm = h->value();
    page.landscape = landscape->isChecked();
    page.marginLeftMm = ml->value();
    page.marginTopMm = mt->value();
    page.marginRightMm = mr->value();
    page.marginBottomMm = mb->value();
    const QSizeF s = page.sizeMm();
    // Pages under 20 mm, or margins leaving 1 mm or less, are refused. For example, on a page 210
    // mm wide, margins of 100 and 110 mm give 210, which is at least 209.
    if (s.width() < 20 || s.height() < 20 || page.marginLeftMm + page.marginRightMm >= s.width() - 1 ||
        page.marginTopMm + page.marginBottomMm >= s.height() - 1) {
        ShowError(QStringLiteral("Die Seitenränder sind größer als die Seite."));
        return;
    }
    m_design.SetPage(page);
}

// --- file -----------------------------------------------------------------------------------------

QString TfrmReportDesigner::FormsSubfolder() const
{
    // A template without a file yet is placed by a made-up file name in m_folder, so its folder
    // can still be found.
    const QString file = m_design.File().isEmpty() ? QDir(m_folder).filePath(QStringLiteral("x.fr3")) : m_design.File();
    return DesignTemplateFolder(file, m_templateDir);
}

void TfrmReportDesigner::NewClick()
{
    if (!AskSaveChanges())
        return;
    // The new template gets a data band named for its folder, so the report runner binds that
    // folder's rows to it.
    m_design.NewTemplate(DesignMasterBandName(FormsSubfolder()));
    ShowNewDocument();
}

bool TfrmReportDesigner::SaveClick()
{
    // A template without a file asks for one first.
    if (m_design.File().isEmpty())
        return SaveAsClick();
    QString err;
    if (!m_design.Save(&err)) {
        ShowError(err);
        return false;
    }
    // Saving cleans the undo stack, which also updates the title; the file label is refreshed
    // here.
    UpdateTitle();
    return true;
}

bool TfrmReportDesigner::SaveAsClick()
{
    // Save as starts in the current file's folder, or in m_folder for a template without a file.
    const QString folder = m_design.File().isEmpty() ? m_folder : QFileInfo(m_design.File()).absolutePath();
    QString file = AskSaveFile ? AskSaveFile(folder) : QString();
    if (file.isEmpty())
        return false;
    // "Liste" becomes "Liste.fr3", while "Liste.FR3" is kept as it is.
    if (QFileInfo(file).suffix().toLower() != QLatin1String("fr3"))
        file += QStringLiteral(".fr3");
    if (const QString why = DesignSaveNameError(file); !why.isEmpty()) {
        ShowError(why);
        return false;
    }
    // new templates belong in the forms folder, where the print menu finds them
    if (!m_templateDir.isEmpty() && DesignTemplateFolder(file, m_templateDir).isEmpty()) {
        ShowError(QStringLiteral("Formulare werden in einem Unterordner des Formularordners „%1“ gespeichert.")
                      .arg(QDir::toNativeSeparators(m_templateDir)));
        return false;
    }
    QString err;
    if (!m_design.SaveAs(file, &err)) {
        ShowError(err);
        return false;
    }
    // The folder may have changed, which can change the data fields, so the data tree is filled
    // again.
    m_folder = QFileInfo(file).absolutePath();
    FillDataTree();
    UpdateTitle();
    return true;
}

void TfrmReportDesigner::PreviewClick()
{
    QByteArray bytes;
    QString err;
    // The current state is serialized, unsaved changes included, so that the preview shows what
    // the canvas shows.
    if (!m_design.Serialize(&bytes, &err)) {
        ShowError(err);
        return;
    }
    // the preview runs the template as it is shown, saved or not, from a copy of its own
    QTemporaryDir dir(RunTempTemplate(QStringLiteral("vorschau")));
    // The copy keeps the file's name, or "Neues Formular.fr3" for a template without one. The
    // directory and the copy are removed when dir goes out of scope at the end of this method.
    const QString copy = dir.filePath(m_design.File().isEmpty() ? QStringLiteral("Neues Formular.fr3")
                                                                 : QFileInfo(m_design.File()).fileName());
    QString why;
    if (!dir.isValid() || !WriteFileWhole(copy, bytes, &why)) {
        ShowError(QStringLiteral("Die Vorschau kann nicht vorbereitet werden: %1")
                      .arg(dir.isValid() ? why : TQVFileWriter::ReasonText(copy, ENOENT)));
        return;
    }
    if (RunPreview)
        RunPreview(copy, FormsSubfolder());
}

bool TfrmReportDesigner::AskSaveChanges()
{
    if (!m_design.IsModified())
        return true;
    const int answer = AskTaskMultiChoice(this, kTitle,
                                          QStringLiteral("<b>Das Formular „%1“ wurde geändert.</b><br><br>Sollen die "
                                                         "Änderungen gespeichert werden?")
                                              .arg(ShownName().toHtmlEscaped()),
                                          QStringLiteral("Speichern|Verwerfen|Abbrechen"));
    // Answer 1 saves, and a failed or cancelled save keeps the window open. Answer 2 discards the
    // changes, and any other answer cancels.
    if (answer == 1)
        return SaveClick();
    return answer == 2;
}

void TfrmReportDesigner::reject()
{
    // Escape and closing the window both come here, so changes are never dropped without asking.
    if (AskSaveChanges())
        QDialog::reject();
}
