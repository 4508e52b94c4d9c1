/*
 * Shows the letter preview: the constructor builds a TQVWPTReportRun over the given query,
 * attaches its document to the page view and wires the buttons, status panels and a text-format
 * menu. execute runs Prepare (load the template, open the statement, fill the fields), shows the
 * dialog modally and then discards the edited text. The navigation buttons step through the rows,
 * and printing covers either the current letter or a serial print of all rows. A wait notice and
 * wait cursor last from construction until the first show, an error or destruction, and
 * ExecuteWPTReportQY wraps all of this and reports database errors.
 */
#include "documents/fQVWPTReportQY.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fberror.h"
#include "base/qvdate.h"
#include "ui/printsystem.h"
#include "ui/qvmessages.h"
#include "documents/fQVWPTReportPrint.h"
#include "documents/qvbrief.h"
#include "documents/qvwpt.h"
#include "wp/wppageview.h"
#include "documents/wpeditdialogs.h"

#include "ui_fQVWPTReportPrint.h"
#include "ui_fQVWPTReportQY.h"
#include "ui/screenfit.h"

#include <QtGui/QShowEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>

using kxwp::PageView;

namespace {

const QString kCaption = QStringLiteral("Vorschau");

// The main window, owner of the preview.
QWidget *MainWindowOwner()
{
    // Takes the first visible QMainWindow among the top-level widgets; with none the preview and
    // its messages get no parent.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QMainWindow") && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

TfrmQVWPTReportQY::TfrmQVWPTReportQY(QWidget *parent, kx::db::FbQuery *dataSet)
    : QDialog(parent), ui(new Ui::TfrmQVWPTReportQY)
{
    ShowWaitInfo(QStringLiteral("Textverarbeitung wird gestartet"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Marks the wait notice and override cursor as pending, so EndWait undoes them exactly once
    // however many paths reach it.
    m_waiting = true;

    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // A null dataSet falls back to dmData->QYPrint, and to null when dmData itself is missing.
    m_run = std::make_unique<TQVWPTReportRun>(dataSet ? dataSet : (dmData ? dmData->QYPrint : nullptr));
    // the merge-field markers are hidden; the whole text may be edited
    m_run->Document().setShowFieldMarkers(false);
    m_run->FirstPageHeader = TQVWPTReportRun::StoredLetterhead();
    ui->wpt1->setDocument(&m_run->Document());
    ui->wpt1->pageHook = m_run->PageHook();
    ui->wpt1->objectClicked = [this](const kxwp::TextObjectInfo &o, Qt::MouseButton b) {
        return ObjectClicked(o, b);
    };
    ui->pgBar->hide();
    // Panel 0 shows the date and panel 2 is cleared on each refresh; panel 3 gets stretch 1, so it
    // takes the remaining width for status, hover and notice texts.
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("wpStatusPanel%1").arg(i));
        ui->wpStatus->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }

    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btPrint, &QPushButton::clicked, this, &TfrmQVWPTReportQY::PrintClick);
    connect(ui->btNext, &QToolButton::clicked, this, [this] { NextClick(true); });
    connect(ui->btPrior, &QToolButton::clicked, this, [this] { NextClick(false); });
    connect(ui->btShowFelder, &QToolButton::clicked, this, &TfrmQVWPTReportQY::ShowFelderClick);
    connect(ui->btZoom100, &QToolButton::clicked, this, [this] { ui->wpt1->setZoomPercent(100); });
    connect(ui->btZoomWidth, &QToolButton::clicked, this,
            [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::PageWidth); });
    connect(ui->btZoomPage, &QToolButton::clicked, this,
            [this] { ui->wpt1->setZoomMode(PageView::ZoomMode::WholePage); });
    connect(ui->wpt1, &PageView::fieldHovered, this, [this](const QString &name) {
        m_panels[3]->setText(name.isEmpty() ? QString() : QStringLiteral("Maus über Datenfeld  ") + name);
    });
    connect(ui->wpt1, &QWidget::customContextMenuRequested, this, &TfrmQVWPTReportQY::TextFormatMenu);

    mnuTextFormat = new QMenu(this);
    mnuTextFormat->setObjectName(QStringLiteral("mnuTextFormat"));
    // Each menu action runs its dialog on a copy of the view's cursor and writes it back and
    // relays out only when the dialog returns true, so a cancelled dialog leaves the selection and
    // layout untouched.
    auto item = [this](const QString &text, const std::function<bool(QTextCursor &)> &run) {
        mnuTextFormat->addAction(text, this, [this, run] {
            QTextCursor c = ui->wpt1->textCursor();
            if (run(c)) {
                ui->wpt1->setTextCursor(c);
                ui->wpt1->relayout();
            }
        });
    };
    item(QStringLiteral("Zeichen-Format"), [this](QTextCursor &c) { return WPCharFormatDialog(this, c); });
    item(QStringLiteral("Absatz-Format"), [this](QTextCursor &c) { return WPParagraphDialog(this, c); });
    item(QStringLiteral("Rahmen"), [this](QTextCursor &c) { return WPBorderDialog(this, c); });
    item(QStringLiteral("Tabulator"), [this](QTextCursor &c) { return WPTabDialog(this, c); });
    item(QStringLiteral("Symbol einfügen"), [this](QTextCursor &c) { return WPSymbolDialog(this, c); });
    item(QStringLiteral("Bild einfügen"),
         [this](QTextCursor &c) { return WPInsertPictureDialog(this, m_run->Document(), c); });

    // Replaceable hooks for the range and printer dialogs; the defaults show the real dialogs.
    AskPrintRange = [](TfrmQVWPTReportPrint &dlg) { return dlg.execute(); };
    AskPrinter = [this](QPrinter &printer) { return AskForPrinter(this, printer); };
    resize(1000, 800);
    FitWindowToScreen(this); // less on a small screen
}

TfrmQVWPTReportQY::~TfrmQVWPTReportQY()
{
    // Covers a preview that was never shown, so the override cursor is still restored.
    EndWait();
    // the report query is closed after every preview
    if (m_run)
        m_run->Close();
    // The page view is a child widget and is destroyed by the QDialog base only after m_run, so it
    // is detached from the run's document here.
    ui->wpt1->setDocument(nullptr);
    delete ui;
}

void TfrmQVWPTReportQY::EndWait()
{
    // Repeated calls from showEvent, ShowError, print failures and the destructor return here
    // after the first.
    if (!m_waiting)
        return;
    m_waiting = false;
    HideWaitInfo();
    QApplication::restoreOverrideCursor();
}

void TfrmQVWPTReportQY::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    EndWait();
    ui->wpt1->setFocus();
}

void TfrmQVWPTReportQY::ShowError(const QString &text)
{
    EndWait();
    // The text is HTML-escaped before being handed to the message.
    ShowTaskMessage(this, kCaption, text.toHtmlEscaped(), QStringLiteral("W"), QStringLiteral("error"));
}

bool TfrmQVWPTReportQY::Prepare(const QString &aFormular, const QString &sql, const QVariantMap &params,
                                const QString &aFormularRes)
{
    // the letter is dated the day it is printed
    if (LetterData)
        LetterData->Datum = QDate::currentDate();
    QString error;
    // When LoadTemplate fails, its error is shown and false makes execute skip the modal run.
    if (!m_run->LoadTemplate(aFormular, aFormularRes, &error)) {
        ShowError(error);
        return false;
    }
    setWindowTitle(m_run->Caption() == u"Vorschau" ? kCaption : m_run->Caption());
    m_run->OpenStatement(sql, params);
    // With an open query the current row fills the fields; without one the data fields are updated
    // with no row.
    if (m_run->IsOpen())
        m_run->RowChanged();
    else
        m_run->UpdateDataFields();
    ui->wpt1->setTextCursor(QTextCursor(m_run->Document().body()));
    ui->wpt1->relayout();
    UpdateView();
    const QString notice = m_run->UnsupportedPictureNotice();
    // A picture notice overrides the status text that UpdateView just put into panel 3.
    if (!notice.isEmpty())
        m_panels[3]->setText(notice);
    return true;
}

void TfrmQVWPTReportQY::execute(const QString &aFormular, const QString &sql, const QVariantMap &params,
                                const QString &aFormularRes)
{
    if (!Prepare(aFormular, sql, params, aFormularRes))
        return;
    exec();
    // edits are never saved
    m_run->Document().clear();
}

void TfrmQVWPTReportQY::UpdateView()
{
    const bool nav = m_run->NavigationVisible();
    ui->lbName->setVisible(nav);
    ui->btPrior->setVisible(m_run->PriorVisible());
    ui->btNext->setVisible(m_run->NextVisible());
    ui->lbName->setText(m_run->NameLabel());
    m_panels[0]->setText(DateToText(QDate::currentDate(), QStringLiteral("d.m.yyyy")));
    m_panels[2]->clear();
    // Without an open query panel 3 keeps its previous text, such as a picture notice.
    if (m_run->IsOpen())
        m_panels[3]->setText(m_run->StatusText());
    ui->btShowFelder->setChecked(m_run->Document().showFieldMarkers());
}

QString TfrmQVWPTReportQY::StatusMessage() const
{
    return m_panels[3]->text();
}

void TfrmQVWPTReportQY::NextClick(bool forward)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The view is relaid out only when the row actually changed, but the buttons are refreshed
    // either way.
    const bool moved = forward ? m_run->Next() : m_run->Prior();
    QApplication::restoreOverrideCursor();
    if (moved)
        ui->wpt1->relayout();
    UpdateView();
}

void TfrmQVWPTReportQY::ShowFelderClick()
{
    kxwp::Document &doc = m_run->Document();
    // The tool button's checked state is synced back by UpdateView rather than trusted.
    doc.setShowFieldMarkers(!doc.showFieldMarkers());
    ui->wpt1->relayout();
    UpdateView();
}

bool TfrmQVWPTReportQY::ObjectClicked(const kxwp::TextObjectInfo &object, Qt::MouseButton button)
{
    // Right and middle clicks return false without touching the document.
    if (button != Qt::LeftButton)
        return false;
    return WPTToggleCheckObject(m_run->Document().body(), object);
}

void TfrmQVWPTReportQY::TextFormatMenu(const QPoint &pos)
{
    mnuTextFormat->popup(ui->wpt1->mapToGlobal(pos));
}

void TfrmQVWPTReportQY::PrintCurrentLetter()
{
    std::unique_ptr<QPrinter> printer = m_run->MakePrinter();
    printer->setDocName(QStringLiteral("QVS Dokument"));
    // No range is preset, so after the dialog a fromPage of 0 becomes page 1 through qMax(1, ...),
    // and toPage 0 is passed on unchanged.
    printer->setFromTo(0, 0);
    // A missing hook or a cancelled printer dialog ends printing silently.
    if (!AskPrinter || !AskPrinter(*printer))
        return;
    QString error;
    if (!m_run->PrintCurrent(*printer, &error, qMax(1, printer->fromPage()), printer->toPage())) {
        EndWait();
        ShowPrintFailure(this, QStringLiteral("Drucken"), error);
    }
}

void TfrmQVWPTReportQY::PrintClick()
{
    kxwp::Document &doc = m_run->Document();
    // The marker setting is saved and markers are hidden for printing; navigation is hidden and
    // the print button and view disabled so nothing changes during the print, and all of it is
    // restored at the end.
    const bool markers = doc.showFieldMarkers();
    doc.setShowFieldMarkers(false);
    ui->lbName->hide();
    ui->btPrior->hide();
    ui->btNext->hide();
    ui->btPrint->setEnabled(false);
    ui->wpt1->setEnabled(false);

    // The range dialog appears only for an open query with more than one row, e.g. 25 rows give
    // "Seriendruck für alle 25 Schüler"; otherwise the current letter goes straight to the printer
    // dialog.
    if (m_run->IsOpen() && m_run->RecordCount() > 1) {
        TfrmQVWPTReportPrint dlg(this);
        dlg.ui->rbAktuell->setText(QStringLiteral("Aktuelles Dokument"));
        dlg.ui->rbAll->setText(QStringLiteral("Seriendruck für alle ") +
                               QString::number(m_run->RecordCount()) + QStringLiteral(" Schüler"));
        dlg.ui->rbAktuell->setChecked(true);
        dlg.ui->cbPrintjob->setChecked(true);
        // A cancelled range dialog falls through to the restore steps without printing.
        if (AskPrintRange && AskPrintRange(dlg)) {
            if (!dlg.allRecords()) {
                PrintCurrentLetter();
            } else {
                ui->pgBar->show();
                QString error;
                const bool ok = m_run->PrintSerial(
                    dlg.oneJob(),
                    [this](int position, int maximum) {
                        ui->pgBar->setMaximum(maximum);
                        ui->pgBar->setValue(position);
                        // Repainting the top panel lets the bar advance while the serial print
                        // runs synchronously.
                        ui->pnTop->repaint();
                    },
                    &error);
                if (!ok) {
                    EndWait();
                    ShowPrintFailure(this, QStringLiteral("Drucken"),
                                     error.isEmpty() ? QStringLiteral("Der Seriendruck wurde abgebrochen.") : error);
                }
            }
        }
    } else {
        PrintCurrentLetter();
    }
    // Runs after every branch, including cancellation and failure.
    ui->pgBar->hide();
    ui->btPrint->setEnabled(true);
    ui->wpt1->setEnabled(true);
    doc.setShowFieldMarkers(markers);
    ui->wpt1->relayout();
    UpdateView();
}

void ExecuteWPTReportQY(const QString &aFormular, const QString &sql, const QVariantMap &params,
                        const QString &aFormularRes)
{
    // The form lives until the function ends, so its destructor, which closes the run, also runs
    // after a caught error.
    TfrmQVWPTReportQY frm(MainWindowOwner());
    try {
        frm.execute(aFormular, sql, params, aFormularRes);
    } catch (const kx::db::FbError &e) {
        // Only FbError is caught here; any other exception propagates to the caller.
        ShowTaskMessage(
            MainWindowOwner(), kCaption,
            DataErrorContent(e, QStringLiteral("Die Daten für das Formular konnten nicht gelesen werden.")),
            QStringLiteral("W"), QStringLiteral("error"));
    }
}
