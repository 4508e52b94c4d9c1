/*
 * Shows the promotion grid and runs it. execute reads the school-form list and the school form of
 * each class, Fill turns the classes into proposal rows through TQVVersetzungRules::Vorschlaege,
 * and showRows writes them into the table. The "VS" and "AB" check boxes are cell widgets, and
 * each row's proposed school form is stored under kVorschlagRole. The delegate supplies a
 * per-column editor that reads m_schulformen, so that list must outlive the grid. Zeilen reads the
 * edited grid back into rows, and btAusfuehrenClick passes them to TQVVersetzungRules::Ausfuehren,
 * switching the dialog from the grid to a progress bar and then the result list.
 */
#include "pupils/fVSVersetzung.h"

#include "ui_fVSVersetzung.h"

#include "domain/dataerror.h"
#include "domain/dataservices.h"
#include "domain/qveinstellungen.h"
#include "domain/tablerules.h"
#include "pupils/pupilmaintenance.h"
#include "ui/qvmessages.h"
#include "ui/services/services.h"
#include "ui/waitcursor.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyledItemDelegate>

namespace {

// The school form cell keeps the proposal: a cell the user did not change writes nothing.
constexpr int kVorschlagRole = Qt::UserRole + 1;

// Column indexes in display order. ColVS is 5 and ColAB is 6, as CheckBox's callers use them, and
// ColCount is the number of columns, so a new column goes before it.
enum Column
{
    ColKlasse,
    ColNeueKlasse,
    ColStufe,
    ColSchulform,
    ColLehrer,
    ColVS,
    ColAB,
    ColCount
};

// The editors of the grid's columns: text with the column's width, the grade 0 to 13, the
// school forms of the selection list.
class TQVVersetzungDelegate : public QStyledItemDelegate
{
public:
    // schulformen points to the dialog's m_schulformen and is read each time an editor opens, so a
    // list set by a later Fill reaches every editor opened after it.
    TQVVersetzungDelegate(QObject *parent, const QStringList *schulformen)
        : QStyledItemDelegate(parent), m_schulformen(schulformen)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        switch (index.column()) {
        case ColStufe: {
            auto *spin = new QSpinBox(parent);
            // Grades run from 0 to 13 in steps of one.
            spin->setRange(0, 13);
            spin->setSingleStep(1);
            spin->setAlignment(Qt::AlignCenter);
            return spin;
        }
        case ColSchulform: {
            auto *combo = new QComboBox(parent);
            combo->addItems(*m_schulformen);
            return combo;
        }
        case ColNeueKlasse:
        case ColLehrer: {
            auto *edit = new QLineEdit(parent);
            // The new class takes at most 25 characters and the class teacher at most 40.
            edit->setMaxLength(index.column() == ColNeueKlasse ? 25 : 40);
            edit->setAlignment(Qt::AlignCenter);
            return edit;
        }
        // The other columns hold items without the editable flag, so the default editor here does
        // not open on them.
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The model holds text. The spin box reads it with toInt, so an empty or non-numeric grade
        // opens as 0.
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
            spin->setValue(text.toInt());
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            int i = combo->findText(text);
            // Example: the pupils of a class have school form "XY", which the list lacks. "XY" is
            // inserted at the top and selected, so opening and closing the editor keeps it. An
            // empty text that the list does not contain leaves the index at -1, so no entry is
            // chosen.
            if (i < 0 && !text.isEmpty()) {
                // a school form the pupils have but the list lacks stays as it is
                combo->insertItem(0, text);
                i = 0;
            }
            combo->setCurrentIndex(i);
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Both editors write text back, for example grade 7 as "7", so the grid holds only
        // strings, which is what Zeilen reads.
        if (auto *spin = qobject_cast<QSpinBox *>(editor))
            model->setData(index, QString::number(spin->value()), Qt::EditRole);
        else if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    const QStringList *m_schulformen;
};

// A non-editable cell loses Qt::ItemIsEditable, so the grid never opens the delegate's editor on
// it.
QTableWidgetItem *cell(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The check box sits in a zero-margin layout centred in a plain widget, because a cell widget
// fills the whole cell. CheckBox finds the box again with findChild, and the object name tells the
// "VS" box from the "AB" box.
QWidget *checkCell(bool checked, const QString &name)
{
    auto *w = new QWidget;
    auto *lay = new QHBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setAlignment(Qt::AlignCenter);
    auto *box = new QCheckBox(w);
    box->setObjectName(name);
    box->setChecked(checked);
    lay->addWidget(box);
    return w;
}

} // namespace

TfrmVSVersetzung::TfrmVSVersetzung(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmVSVersetzung>())
{
    ui->setupUi(this);
    ui->lbHinweis->setText(TQVVersetzungRules::HinweisText());
    QTableWidget *g = ui->sgVersetzung;
    g->setColumnCount(ColCount);
    g->setHorizontalHeaderLabels({QStringLiteral("aktuelle Klasse"), QStringLiteral("neue Klasse"),
                                  QStringLiteral("Jahrgangsstufe"), QStringLiteral("Schulform"),
                                  QStringLiteral("Klassenlehrer"), QStringLiteral("VS"),
                                  QStringLiteral("AB")});
    g->verticalHeader()->setVisible(false);
    // The grid owns the delegate as its parent. The delegate keeps a pointer to this dialog's
    // m_schulformen, which lives as long as the grid inside the dialog.
    g->setItemDelegate(new TQVVersetzungDelegate(g, &m_schulformen));
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->setColumnWidth(ColKlasse, 110);
    g->setColumnWidth(ColNeueKlasse, 110);
    g->setColumnWidth(ColStufe, 100);
    g->setColumnWidth(ColSchulform, 90);
    g->setColumnWidth(ColLehrer, 150);
    g->setColumnWidth(ColVS, 40);
    g->setColumnWidth(ColAB, 40);
    g->horizontalHeader()->setStretchLastSection(false);
    // The leaving date defaults to today; Fill sets it again each time the grid is filled.
    ui->dtAbgangsdatum->setDate(QDate::currentDate());
    SetupBackupButton(ui->btDatensicherung, this);
    connect(ui->btAusfuehren, &QPushButton::clicked, this, &TfrmVSVersetzung::btAusfuehrenClick);
    connect(ui->btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmVSVersetzung::~TfrmVSVersetzung() = default;

bool TfrmVSVersetzung::execute()
{
    QStringList schulformen;
    // Without an options store the list stays empty, and the school-form editor then offers only
    // the value already in the cell.
    if (OptionsStore)
        OptionsStore->AuswahldatenSetStringsKZ(schulformen, QStringLiteral("SCHULFORM"),
                                               TQVOptions::KeinLeerstring());
    QHash<QString, QString> schulformenDerKlassen;
    // Without a pupil data connection the map stays empty and the proposals are made without the
    // classes' school forms. A read error shows a message and returns false before the dialog
    // opens.
    if (kx::db::FbConnection *db = PupilDataConnection()) {
        try {
            schulformenDerKlassen = TQVVersetzungRules::SchulformenDerKlassen(*db);
        } catch (const kx::db::FbError &e) {
            ShowDataError(e, QStringLiteral("Die Schulformen der Klassen konnten nicht gelesen werden."));
            return false;
        }
    }
    Fill(TQVServices::Data().SetKlassen(), schulformen, schulformenDerKlassen);
    exec();
    // m_ran becomes true only through a run that produced result lines.
    return m_ran;
}

void TfrmVSVersetzung::Fill(const QStringList &klassen, const QStringList &schulformen,
                            const QHash<QString, QString> &schulformenDerKlassen)
{
    m_schulformen = schulformen;
    // Empty entries are dropped so the school-form editor never offers a blank choice.
    m_schulformen.removeAll(QString());
    ui->dtAbgangsdatum->setDate(QDate::currentDate());
    showRows(TQVVersetzungRules::Vorschlaege(klassen, schulformenDerKlassen));
}

void TfrmVSVersetzung::showRows(const QList<TQVVersetzungZeile> &rows)
{
    QTableWidget *g = ui->sgVersetzung;
    // The rows are rebuilt from scratch, so filling twice does not append to the rows of the first
    // fill.
    g->clearContents();
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TQVVersetzungZeile &z = rows.at(r);
        g->setItem(r, ColKlasse, cell(z.klasse, false));
        g->setItem(r, ColNeueKlasse, cell(z.neueKlasse, true));
        g->setItem(r, ColStufe, cell(z.stufe, true));
        QTableWidgetItem *schulform = cell(z.schulform, true);
        // The proposal is kept next to the shown text, so the rules can tell a school form the
        // user changed from one left as proposed.
        schulform->setData(kVorschlagRole, z.schulformVorschlag);
        g->setItem(r, ColSchulform, schulform);
        g->setItem(r, ColLehrer, cell(z.klassenlehrer, true));
        // The "VS" and "AB" columns always get an empty read-only item. Only rows with mitHaken
        // also get the check boxes; the other rows show empty cells that cannot be ticked.
        g->setItem(r, ColVS, cell(QString(), false));
        g->setItem(r, ColAB, cell(QString(), false));
        if (z.mitHaken) {
            g->setCellWidget(r, ColVS, checkCell(z.vs, QStringLiteral("cbVS")));
            g->setCellWidget(r, ColAB, checkCell(z.ab, QStringLiteral("cbAB")));
        }
    }
}

QCheckBox *TfrmVSVersetzung::CheckBox(int row, int column) const
{
    QWidget *w = ui->sgVersetzung->cellWidget(row, column);
    // A row without check boxes has no cell widget, so this gives nullptr.
    return w ? w->findChild<QCheckBox *>() : nullptr;
}

QList<TQVVersetzungZeile> TfrmVSVersetzung::Zeilen() const
{
    QList<TQVVersetzungZeile> rows;
    const QTableWidget *g = ui->sgVersetzung;
    // A missing item reads as empty text.
    auto text = [g](int r, int c) {
        const QTableWidgetItem *item = g->item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < g->rowCount(); ++r) {
        TQVVersetzungZeile z;
        z.klasse = text(r, ColKlasse);
        z.neueKlasse = text(r, ColNeueKlasse);
        z.stufe = text(r, ColStufe);
        z.schulform = text(r, ColSchulform);
        if (const QTableWidgetItem *item = g->item(r, ColSchulform))
            z.schulformVorschlag = item->data(kVorschlagRole).toString();
        z.klassenlehrer = text(r, ColLehrer);
        const QCheckBox *vs = CheckBox(r, ColVS);
        const QCheckBox *ab = CheckBox(r, ColAB);
        // A row counts as having check boxes only when both exist, and a missing box reads as
        // unchecked.
        z.mitHaken = vs && ab;
        z.vs = vs && vs->isChecked();
        z.ab = ab && ab->isChecked();
        rows << z;
    }
    return rows;
}

void TfrmVSVersetzung::btAusfuehrenClick()
{
    // A read-only pupil database stops the run with a message, before any question is asked.
    if (PupilDataReadOnly()) {
        QMessageBox box(QMessageBox::NoIcon, PupilDataProgramName(), tablerules::ReadOnlyText(),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // an edit still open in the grid counts
    ui->sgVersetzung->setCurrentCell(-1, -1);
    QApplication::beep();
    // Any answer other than choice 1 cancels the run, leaving everything unchanged.
    if (AskTaskChoice(this, TQVVersetzungRules::FrageUeberschrift(), TQVVersetzungRules::FrageText(),
                      QStringLiteral("Ausführen"), QStringLiteral("Abbrechen")) != 1)
        return;
    kx::db::FbConnection *db = PupilDataConnection();
    if (!db)
        return;
    // The rows are read while the grid is still shown and before it is hidden.
    const QList<TQVVersetzungZeile> rows = Zeilen();
    // During the run the grid and " Ausführen" are hidden and "Schließen" is disabled, so the
    // dialog can be neither closed nor started again partway through.
    ui->btAusfuehren->setVisible(false);
    ui->pnGrid->setVisible(false);
    ui->pbFortschritt->setVisible(true);
    ui->lbErgebnis->setVisible(true);
    ui->lbErgebnis->clear();
    ui->btSchliessen->setEnabled(false);
    TQVVersetzungErgebnis result;
    {
        TQVWaitCursor wait;
        // The run executes on this thread. The callback resizes the progress bar on every call and
        // repaints it at once, because no events are processed until Ausfuehren returns.
        result = TQVVersetzungRules::Ausfuehren(*db, rows, ui->dtAbgangsdatum->date(),
                                                [this](int done, int total) {
                                                    ui->pbFortschritt->setMaximum(total);
                                                    ui->pbFortschritt->setValue(done);
                                                    ui->pbFortschritt->repaint();
                                                });
    }
    ui->pbFortschritt->setVisible(false);
    ui->btSchliessen->setEnabled(true);
    // On failure the message states that no pupil was changed. The grid and " Ausführen" come back
    // with the user's edits for another try.
    if (!result.ok) {
        // nothing was changed: the grid comes back for another try
        ui->lbErgebnis->setVisible(false);
        ui->pnGrid->setVisible(true);
        ui->btAusfuehren->setVisible(true);
        ShowDataError(
            *result.error,
            QStringLiteral("Versetzung und Abgang wurden nicht ausgeführt, kein Schüler wurde verändert."));
        return;
    }
    ui->lbErgebnis->addItems(result.zeilen);
    if (result.zeilen.isEmpty())
        ui->lbErgebnis->addItem(QStringLiteral("Keine Klasse angekreuzt: es wurde nichts verändert."));
    // A run with no ticked rows shows a note and leaves m_ran false, so execute reports that
    // nothing ran.
    m_ran = !result.zeilen.isEmpty();
    // The shared pupil data is refreshed after every successful run, including an empty one.
    TQVServices::Data().RefreshBenutzer();
    QApplication::beep();
}
