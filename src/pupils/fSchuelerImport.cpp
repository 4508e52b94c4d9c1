/*
 * Drives the pupil import from a chosen source into the pupil table. execute restores the
 * remembered format and folder and shows the dialog. ReadSource reads a file, or a DaNiS login,
 * into a fresh TQVPupilStaging; FillFilterCombos and LoadPreview then show its rows in the grid,
 * filtered by the four combo boxes, and CellChanged writes grid edits and ticks back to the
 * staging table. ImportRows hands the marked rows, or the current one, to TakeOverPupils and
 * records what was stored, refused and noted. m_filling keeps grid and combo signals quiet while
 * code fills them, and m_stop ends a running read or take-over at its next progress step.
 */
#include "pupils/fSchuelerImport.h"

#include "base/qvdate.h"
#include "base/qvtext.h"
#include "base/qvfile.h"
#include "domain/data.h"
#include "domain/qveinstellungen.h"
#include "domain/qvprog.h"
#include "pupils/fDanisLogin.h"
#include "pupils/fSchuelerAbgang.h"
#include "pupils/import/danismysql.h"
#include "pupils/import/pupiltakeover.h"
#include "pupils/pupilmaintenance.h"
#include "pupils/qvschule.h"
#include "pupils/schuelerimport.h"
#include "ui/qvmessages.h"

#include "ui_fSchuelerImport.h"

#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>

namespace {

// Grid columns in the order of the header labels set in the constructor. ColCount is their number,
// and ColMImport stays hidden.
enum Column
{
    ColM,
    ColMImport,
    ColName,
    ColGeburtsdatum,
    ColGeschlecht,
    ColKlasse,
    ColCount
};

// The first entry of every filter combo, meaning no restriction on that field.
QString alle()
{
    return QStringLiteral("<Alle>");
}

// Maps "<Alle>" to an empty string, so that filter field is left empty; any other entry is passed
// as shown.
QString choice(const QComboBox *box)
{
    const QString t = box->currentText();
    return t == alle() ? QString() : t;
}

} // namespace

TfrmSchuelerImport::TfrmSchuelerImport(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmSchuelerImport)
{
    ui->setupUi(this);
    for (const TQVImportSource &s : SchuelerImportSources())
        ui->cbDatenformat->addItem(s.entry);
    ui->cbZeichensatzDBF->addItems({QStringLiteral("OEM"), QStringLiteral("ANSI")});
    ui->imgWarnung->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));

    ui->dbgDaten->setColumnCount(ColCount);
    ui->dbgDaten->setHorizontalHeaderLabels({QStringLiteral("M"), QString(), QStringLiteral("Name, Vorname"),
                                             QStringLiteral("Geburtstag"), QStringLiteral("G"), QStringLiteral("Klasse")});
    ui->dbgDaten->verticalHeader()->setVisible(false);
    ui->dbgDaten->setColumnHidden(ColMImport, true); // taken over: the tick beside the name
    ui->dbgDaten->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    ui->dbgDaten->setColumnWidth(ColM, 30);
    ui->dbgDaten->setColumnWidth(ColGeschlecht, 30);
    // the notes of the take-overs: values emptied or cut, rows not taken over and why
    ui->lbMeldungen->setVisible(false);
    ui->lstMeldungen->setVisible(false);

    // A format change only relabels the dialog (hint, button caption, dBase charset choice);
    // nothing is read until the select button is pressed.
    connect(ui->cbDatenformat, &QComboBox::currentIndexChanged, this, [this] { UpdateAnzeige(); });
    connect(ui->btImportFileSelect, &QPushButton::clicked, this, [this] { btImportFileSelectClick(); });
    connect(ui->btAbgang, &QPushButton::clicked, this, [this] { btAbgangClick(); });
    // Every filter change reloads the preview, except while FillFilterCombos refills the boxes,
    // which would otherwise reload once per added item.
    for (QComboBox *box : {ui->cbGeschlecht, ui->cbSchulform, ui->cbStufe, ui->cbKlasse}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                LoadPreview();
        });
    }
    connect(ui->btMarkAll, &QPushButton::clicked, this, [this] { MarkAll(true); });
    connect(ui->btMarkNone, &QPushButton::clicked, this, [this] { MarkAll(false); });
    connect(ui->btImportEinzel, &QPushButton::clicked, this, [this] { ImportRows(false); });
    connect(ui->btImportAlle, &QPushButton::clicked, this, [this] { ImportRows(true); });
    connect(ui->dbgDaten, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
    connect(ui->btClose, &QPushButton::clicked, this, [this] {
        // also the stop of a running read or take-over
        m_stop = true;
        // execute checks this flag to tell this close from others, and only then stores the format
        // and folder.
        m_closedWithButton = true;
        accept();
    });
}

TfrmSchuelerImport::~TfrmSchuelerImport()
{
    delete ui;
}

bool TfrmSchuelerImport::execute(const QString &importFile)
{
    // A passed file is kept only if it exists; otherwise the select button must supply one.
    m_importFile = QFileInfo::exists(importFile) ? importFile : QString();
    ui->pgcMain->setCurrentWidget(ui->tsStart);
    const int source = OptionsStore ? OptionsStore->ReadDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat_S"), 0) : 0;
    m_startFolder = OptionsStore ? OptionsStore->ReadDBString(QStringLiteral("PROGRAMM"), QStringLiteral("ImportOrdner_S"), QString())
                                 : QString();
    if (m_startFolder.isEmpty() || !QFileInfo(m_startFolder).isDir())
        m_startFolder = GetFileDialogDir();
    // An out-of-range stored index falls back to the first format, e.g. a stored 7 with five
    // entries gives 0.
    ui->cbDatenformat->setCurrentIndex(source >= 0 && source < ui->cbDatenformat->count() ? source : 0);
    ui->lbZaehler->clear();
    UpdateAnzeige();
    exec();
    m_staging.reset(); // the staging file is deleted
    // Closing through the window's close button leaves the flag false, so nothing is stored.
    if (!m_closedWithButton)
        return false;
    // the format and folder are remembered in the school; a read-only school keeps its own
    if (OptionsStore && !PupilDataReadOnly()) {
        OptionsStore->WriteDBInteger(QStringLiteral("PROGRAMM"), QStringLiteral("ImportFormat_S"), ui->cbDatenformat->currentIndex());
        OptionsStore->WriteDBString(QStringLiteral("PROGRAMM"), QStringLiteral("ImportOrdner_S"), m_startFolder);
    }
    return true;
}

void TfrmSchuelerImport::keyPressEvent(QKeyEvent *event)
{
    // Routed to btClose, so Escape both stops running work and counts as a close with the button,
    // instead of QDialog's default reject.
    if (event->key() == Qt::Key_Escape) {
        ui->btClose->click(); // "Schließen" is the dialog's cancel button
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSchuelerImport::closeEvent(QCloseEvent *event)
{
    // A running read or take-over sees m_stop in Step or in the waiting callback and ends;
    // m_closedWithButton stays unchanged.
    m_stop = true;
    QDialog::closeEvent(event);
}

void TfrmSchuelerImport::UpdateAnzeige()
{
    setWindowTitle(u' ' + (ProgEnv ? ProgEnv->PName : QStringLiteral("QVS Kornalis")));
    ui->lbDatei->setText(QFileInfo::exists(m_importFile) ? QFileInfo(m_importFile).fileName() : QString());
    QString bottom;
    // Builds the bottom line from both counters. For example, 12 and 3 give "Übernommen: 12
    // Datensätze, nicht übernommen: 3", 0 and 2 give only the refused part, and 0 and 0 hide the
    // label.
    if (m_ok > 0)
        bottom = QStringLiteral("Übernommen: ") + QString::number(m_ok) + QStringLiteral(" Datensätze");
    if (m_refused > 0)
        bottom += (bottom.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("nicht übernommen: ") +
                  QString::number(m_refused);
    ui->lbUebernommen->setText(bottom);
    ui->lbUebernommen->setVisible(!bottom.isEmpty());
    const int source = ui->cbDatenformat->currentIndex();
    // value() yields a default-constructed TQVImportSource when the index is -1 or past the end.
    const TQVImportSource s = SchuelerImportSources().value(source);
    ui->lbHinweis->setText(s.hint);
    ui->btImportFileSelect->setText(SchuelerImportActionCaption(source));
    // The charset choice (OEM or ANSI) applies only to dBase files and is hidden for every other
    // format.
    ui->lbZeichensatz->setVisible(source == kSchuelerImportDBase);
    ui->cbZeichensatzDBF->setVisible(source == kSchuelerImportDBase);
    const bool start = ui->pgcMain->currentWidget() == ui->tsStart;
    ui->lbWarnung->setVisible(start);
    ui->imgWarnung->setVisible(start);
    ui->lbRecordCount->setText(m_staging && m_staging->IsOpen() ? QString::number(m_staging->RowCount()) : QString());
}

void TfrmSchuelerImport::btAbgangClick()
{
    TfrmSchuelerAbgang dlg(this);
    dlg.execute();
}

void TfrmSchuelerImport::btImportFileSelectClick()
{
    const int source = ui->cbDatenformat->currentIndex();
    // DaNiS is read through a login rather than a file, so no file dialog is shown.
    if (source == kSchuelerImportDaNiS) {
        ReadSource(QString());
        return;
    }
    QFileDialog dlg(this, QStringLiteral("Datendatei auswählen"), m_startFolder, SchuelerImportFileFilters().join(QStringLiteral(";;")));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.selectNameFilter(SchuelerImportFileFilter(source));
    // A cancelled file dialog keeps the previous m_importFile, so the last chosen file, or the one
    // passed to execute, is read again if it still exists.
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        m_importFile = dlg.selectedFiles().constFirst();
        m_startFolder = QFileInfo(m_importFile).absolutePath();
    }
    if (!QFileInfo::exists(m_importFile))
        return;
    ReadSource(m_importFile);
}

bool TfrmSchuelerImport::Step(qint64 done, qint64 total)
{
    // Progress is passed on only when the total fits an int. Unknown or huge totals just keep the
    // event loop running so the dialog stays responsive.
    if (total > 0 && total < INT_MAX)
        WaitInfoSetProgress(int(done), int(total));
    else
        QCoreApplication::processEvents();
    if (done >= 2)
        ui->lbZaehler->setText(QString::number(done));
    // Returning false tells the reader or take-over to stop. This happens when m_stop was set by
    // the close button or by closing, or when the wait box was cancelled.
    return !m_stop && !WaitInfoCancelled();
}

void TfrmSchuelerImport::SetBusy(bool busy)
{
    // While busy the close button reads "Abbrechen"; its click sets m_stop, which Step then
    // reports.
    ui->btClose->setText(busy ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"));
    for (QWidget *w : {static_cast<QWidget *>(ui->tsStart), static_cast<QWidget *>(ui->btImportFileSelect),
                       static_cast<QWidget *>(ui->btAbgang), static_cast<QWidget *>(ui->cbDatenformat),
                       static_cast<QWidget *>(ui->cbZeichensatzDBF)})
        w->setEnabled(!busy);
    ui->lbWarnung->setVisible(!busy && ui->pgcMain->currentWidget() == ui->tsStart);
}

void TfrmSchuelerImport::ReadSource(const QString &fileName)
{
    const int source = ui->cbDatenformat->currentIndex();
    // The flag is true when the first charset entry, OEM, is chosen.
    const TQVPupilImportContext context = CurrentPupilImportContext(ui->cbZeichensatzDBF->currentIndex() == 0);
    // danis owns a DaNiS reader and readers holds the file readers, so reader stays valid to the
    // end of this method.
    std::unique_ptr<IImportReader> danis;
    TQVImportReaders readers;
    IImportReader *reader = nullptr;
    if (source == kSchuelerImportDaNiS) {
        TfrmDanisLogin login(this);
        TQVDanisLogin data;
        if (!login.execute(data))
            return;
        danis = std::make_unique<TQVDanisMySqlReader>(context, data);
        reader = danis.get();
    } else {
        readers = SchuelerImportReaders(context);
        reader = ImportReaderForFile(readers, fileName); // by the extension, not by the chosen source
        if (!reader)
            return;
    }
    // Counters, stop flag and counter label start over for each read, so the bottom line counts
    // only since the last read.
    m_ok = 0;
    m_refused = 0;
    m_stop = false;
    ui->lbZaehler->clear();
    // every read starts with an empty staging table of its own
    auto staging = std::make_unique<TQVPupilStaging>();
    // When the new staging table cannot open, the previous one and its preview stay as they were.
    if (!staging->Open()) {
        ShowTaskMessage(this, QStringLiteral("Datenimport nicht möglich"), staging->errorString(), QStringLiteral("E"),
                        QStringLiteral("error"));
        return;
    }
    // Assigning destroys the previous staging table. m_lines and the grid are cleared with it, so
    // no row refers to an old id.
    m_staging = std::move(staging);
    m_lines.clear();
    ui->dbgDaten->setRowCount(0);
    ui->lstMeldungen->clear();
    ui->lbMeldungen->setVisible(false);
    ui->lstMeldungen->setVisible(false);
    UpdateAnzeige();
    SetBusy(true);
    TQVImportRun run;
    run.progress = [this](qint64 done, qint64 total) { return Step(done, total); };
    {
        ShowWaitInfo(QStringLiteral("Schülerdaten einlesen"), true);
        // Rows are appended between BeginAppend and EndAppend, with the wait box shown for that
        // span only.
        m_staging->BeginAppend();
        reader->Read(fileName, *m_staging, run);
        m_staging->EndAppend();
        HideWaitInfo();
    }
    SetBusy(false);
    // Reader messages are shown only after SetBusy(false). An empty heading falls back to
    // "Datenimport".
    for (const TQVImportMessage &m : run.messages) {
        if (m.heading.isEmpty())
            ShowTaskMessage(this, QStringLiteral("Datenimport"), m.text, m.kind);
        else
            ShowTaskMessage(this, m.heading, m.text, m.kind);
    }
    // With nothing staged, the dialog stays on the start page. A cancelled read that staged rows
    // still shows them and says how many.
    if (m_staging->RowCount() > 0) {
        if (run.cancelled)
            ShowTaskMessage(this, QStringLiteral("Einlesen abgebrochen"),
                            QStringLiteral("Es wurden nur die ersten ") + QString::number(run.staged) +
                                QStringLiteral(" Schüler eingelesen."),
                            QStringLiteral("W"));
        FillFilterCombos();
        ui->pgcMain->setCurrentWidget(ui->tsVorschau);
        LoadPreview();
        // An empty filter counts marked rows across the whole staging table, so "import all" is
        // enabled only if some row came in marked.
        ui->btImportAlle->setEnabled(!m_staging->MarkedIds({}).isEmpty());
        QApplication::beep();
    }
    UpdateAnzeige();
}

void TfrmSchuelerImport::FillFilterCombos()
{
    // m_filling stops the combo handlers from reloading the preview while items are added.
    m_filling = true;
    const QList<QPair<QComboBox *, QString>> boxes{{ui->cbSchulform, QStringLiteral("Schulform")},
                                                   {ui->cbStufe, QStringLiteral("Stufe")},
                                                   {ui->cbKlasse, QStringLiteral("Klasse")},
                                                   {ui->cbGeschlecht, QStringLiteral("Geschlecht")}};
    for (const auto &b : boxes) {
        b.first->clear();
        b.first->addItem(alle());
        QStringList values = m_staging->DistinctValues(b.second);
        // Stufe values sort by number, e.g. 5, 10, 11 instead of the text order 10, 11, 5. Text
        // that is not a number counts as 0.
        if (b.second == QLatin1String("Stufe"))
            std::sort(values.begin(), values.end(), [](const QString &x, const QString &y) { return x.toInt() < y.toInt(); });
        b.first->addItems(values);
        b.first->setCurrentIndex(0);
    }
    m_filling = false;
}

TQVStagingFilter TfrmSchuelerImport::CurrentFilter() const
{
    TQVStagingFilter f;
    f.geschlecht = choice(ui->cbGeschlecht);
    f.schulform = choice(ui->cbSchulform);
    f.stufe = choice(ui->cbStufe);
    f.klasse = choice(ui->cbKlasse);
    return f;
}

void TfrmSchuelerImport::LoadPreview()
{
    if (!m_staging || !m_staging->IsOpen())
        return;
    // Remembers the staging id of the current row so the same pupil is selected again after the
    // reload. If that pupil is filtered out, row 0 is selected.
    const qint64 current = ui->dbgDaten->currentRow() >= 0 && ui->dbgDaten->currentRow() < m_lines.size()
                               ? m_lines.at(ui->dbgDaten->currentRow()).id
                               : -1;
    m_lines = m_staging->Lines(CurrentFilter());
    // setItem fires cellChanged for every cell; m_filling makes CellChanged ignore these.
    m_filling = true;
    QTableWidget *g = ui->dbgDaten;
    g->setRowCount(int(m_lines.size()));
    const QIcon tick = style()->standardIcon(QStyle::SP_DialogApplyButton);
    int select = 0;
    for (int r = 0; r < m_lines.size(); ++r) {
        const TQVStagingLine &l = m_lines.at(r);
        auto *m = new QTableWidgetItem;
        m->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        m->setCheckState(l.mark ? Qt::Checked : Qt::Unchecked);
        g->setItem(r, ColM, m);
        // The hidden ColMImport cell holds "1" for a taken-over row, shown as a tick icon beside
        // the name.
        g->setItem(r, ColMImport, new QTableWidgetItem(l.imported ? QStringLiteral("1") : QString()));
        auto *name = new QTableWidgetItem(l.name + QStringLiteral(", ") + l.vorname);
        if (l.imported)
            name->setIcon(tick);
        g->setItem(r, ColName, name);
        g->setItem(r, ColGeburtsdatum, new QTableWidgetItem(l.geburtsdatum.toString(QStringLiteral("dd.MM.yyyy"))));
        g->setItem(r, ColGeschlecht, new QTableWidgetItem(l.geschlecht));
        g->setItem(r, ColKlasse, new QTableWidgetItem(l.klasse));
        if (l.id == current)
            select = r;
    }
    m_filling = false;
    if (!m_lines.isEmpty())
        g->setCurrentCell(select, ColName);
    UpdateAnzeige();
}

void TfrmSchuelerImport::CellChanged(int row, int column)
{
    // Only user edits reach the staging table; the grid row gives the staging id through m_lines.
    if (m_filling || !m_staging || row < 0 || row >= m_lines.size())
        return;
    const qint64 id = m_lines.at(row).id;
    const QString text = ui->dbgDaten->item(row, column)->text().trimmed();
    switch (column) {
    case ColM:
        m_staging->SetMark(id, ui->dbgDaten->item(row, column)->checkState() == Qt::Checked);
        ui->btImportAlle->setEnabled(true);
        break;
    case ColName:
        // The name cell splits at its first comma, e.g. "Müller, Anna" gives Name "Müller" and
        // Vorname "Anna". Without a comma Vorname becomes empty, and any further commas stay in
        // Vorname.
        m_staging->SetValue(id, QStringLiteral("Name"), text.section(u',', 0, 0).trimmed());
        m_staging->SetValue(id, QStringLiteral("Vorname"), text.section(u',', 1).trimmed());
        break;
    case ColGeburtsdatum:
        m_staging->SetValue(id, QStringLiteral("Geburtsdatum"), TextToDate(text));
        break;
    case ColGeschlecht: {
        // a gender word as its code; another text stays as typed (the take-over empties it and
        // says so), never cut to its first letter
        const QString code = GenderCodeOf(text);
        m_staging->SetValue(id, QStringLiteral("Geschlecht"), code.isEmpty() ? text : code);
        break;
    }
    case ColKlasse:
        m_staging->SetValue(id, QStringLiteral("Klasse"), text);
        break;
    default:
        break;
    }
}

void TfrmSchuelerImport::MarkAll(bool mark)
{
    if (!m_staging)
        return;
    // SetMarks changes only the rows that match the current filter; the preview is then reloaded
    // to show the new ticks.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_staging->SetMarks(CurrentFilter(), mark);
    QApplication::restoreOverrideCursor();
    LoadPreview();
    ui->btImportAlle->setEnabled(mark);
    QApplication::beep();
}

void TfrmSchuelerImport::ImportRows(bool allMarked)
{
    if (!m_staging || !m_staging->IsOpen() || !dmData || !dmData->State().open)
        return;
    QList<qint64> ids;
    // Import all takes the marked rows within the current filter, so marked rows hidden by a
    // filter stay behind.
    if (allMarked) {
        ids = m_staging->MarkedIds(CurrentFilter());
    } else {
        const int row = ui->dbgDaten->currentRow();
        if (row < 0 || row >= m_lines.size())
            return;
        ids << m_lines.at(row).id;
        // Moving to the next row lets repeated clicks take over the list one pupil at a time.
        if (row + 1 < m_lines.size())
            ui->dbgDaten->setCurrentCell(row + 1, ColName);
    }
    // rows already taken over are refused
    QList<qint64> open;
    QStringList notes;
    for (qint64 id : std::as_const(ids)) {
        const TQVImportRow row = m_staging->Row(id);
        // A row whose MImport value reads as true is counted in m_refused with a note and not sent
        // again.
        if (SQLiteBoolValue(row.value(QStringLiteral("MImport"))).toBool()) {
            ++m_refused;
            notes << row.value(QStringLiteral("Name")).toString() + QStringLiteral(", ") +
                         row.value(QStringLiteral("Vorname")).toString() +
                         QStringLiteral(": nicht übernommen, der Schüler wurde bereits übernommen.");
        } else {
            open << id;
        }
    }
    if (!open.isEmpty()) {
        TQVPupilTakeOverOptions options;
        options.columns = PupilImportColumns();
        options.schulformen = SchoolData ? SchoolData->schulformen : QString();
        options.programCode = ProgEnv ? ProgEnv->PCode : QString();
        // another desk's take-over holds the pupil table: wait for it, "Abbrechen" ends the wait
        options.waiting = [this] {
            if (!WaitInfoVisible())
                ShowWaitInfo(QStringLiteral("Schülerdaten übernehmen"), true);
            WaitInfoSetText(QStringLiteral("Eine andere Übernahme von Schülerdaten läuft gerade. Bitte warten..."));
            QCoreApplication::processEvents();
            return !m_stop && !WaitInfoCancelled();
        };
        m_stop = false;
        ui->tsVorschau->setEnabled(false);
        SetBusy(true);
        if (allMarked)
            ShowWaitInfo(QStringLiteral("Schülerdaten übernehmen"), true);
        // The row callback reads staging rows by their index in open. Progress and cancel are
        // checked only when importing all marked rows; a single row always continues.
        const TQVPupilTakeOverResult r = TakeOverPupils(
            dmData->DataBase(), options, int(open.size()), [&](int i) { return m_staging->Row(open.at(i), PupilStagingTakeOverColumns()); },
            [&](int done, int total) { return !allMarked || Step(done, total); });
        HideWaitInfo();
        SetBusy(false);
        ui->tsVorschau->setEnabled(true);
        // r.stored holds indexes into open, e.g. stored {0, 2} with open {41, 57, 63} marks ids 41
        // and 63 as imported.
        if (r.committed()) {
            QList<qint64> stored;
            for (int i : r.stored)
                stored << open.at(i);
            m_staging->SetImported(stored);
            m_ok += r.inserted + r.updated;
            m_refused += r.refused;
            notes << r.notes;
        } else if (r.cancelled) {
            ShowTaskMessage(this, QStringLiteral("Datenübernahme abgebrochen"),
                            QStringLiteral("Die Datenübernahme wurde abgebrochen. Es wurden keine Schüler übernommen; die "
                                           "Schülerdaten sind unverändert."),
                            QStringLiteral("W"));
        } else {
            ShowTaskMessage(this, QStringLiteral("Datenübernahme fehlgeschlagen"),
                            QStringLiteral("Die Schüler konnten nicht übernommen werden; die Schülerdaten sind "
                                           "unverändert.<br><br>") +
                                r.error + QStringLiteral("<br><small>") + r.detail.toHtmlEscaped() + QStringLiteral("</small>"),
                            QStringLiteral("E"), QStringLiteral("error"));
        }
    }
    // Refusal notes collected before the take-over are listed even when the take-over failed.
    AddNotes(notes);
    LoadPreview();
    UpdateAnzeige();
}

void TfrmSchuelerImport::AddNotes(const QStringList &notes)
{
    // The notes list and its label appear only once there is a note; new notes are appended and
    // scrolled into view.
    if (notes.isEmpty())
        return;
    ui->lstMeldungen->addItems(notes);
    ui->lstMeldungen->scrollToBottom();
    ui->lbMeldungen->setVisible(true);
    ui->lstMeldungen->setVisible(true);
}
