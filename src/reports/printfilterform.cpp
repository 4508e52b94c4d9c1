/*
 * Finds a parameter dialog's filter controls by object name, fills its lists from the school
 * database and reads the choices back into the title and copy filters. TQVPrintFilterDialog owns
 * one TQVFilterForm, which InitFilterDialog creates once the dialog's widgets exist; Setup and
 * Execute use that form, so they must come after it. The radio buttons drive UpdateAuswahl, which
 * hides the filter groups and clears the form whenever "all" is chosen.
 */
#include "reports/printfilterform.h"

#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/dbhelpers.h"
#include "reports/reportsources.h"

#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QWidget>

TQVFilterForm::TQVFilterForm(QWidget *dialog, QList<TQVFilterList> lists)
    : m_dialog(dialog), m_lists(std::move(lists))
{
}

void TQVFilterForm::FillLists()
{
    // One wait cursor covers the database reads of every list and is restored once, after the
    // loop.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    kx::db::FbConnection *db = TQVReportSources::Connection();
    for (const TQVFilterList &l : m_lists) {
        auto *box = m_dialog->findChild<QComboBox *>(QString::fromLatin1(l.control));
        // An entry of m_lists whose list the dialog does not have is skipped.
        if (!box)
            continue;
        QStringList values;
        try {
            if (db && db->isConnected())
                FillDistinctValues(*db, QString::fromLatin1(l.table), QString::fromLatin1(l.field), values,
                                   kAlleEintrag, false);
        } catch (const kx::db::FbError &) {
            values.clear();
        }
        // With no database, a read error or no values, the list still holds the no-filter entry,
        // so index 0 below always exists.
        if (values.isEmpty())
            values << kAlleEintrag;
        box->clear();
        box->addItems(values);
        box->setCurrentIndex(0);
    }
    QApplication::restoreOverrideCursor();
}

void TQVFilterForm::Clear()
{
    for (QLineEdit *e : m_dialog->findChildren<QLineEdit *>()) {
        if (e->objectName().startsWith(QLatin1String("eFilter")))
            e->clear();
    }
    for (QComboBox *b : m_dialog->findChildren<QComboBox *>()) {
        if (b->objectName().startsWith(QLatin1String("eFilter")))
            b->setCurrentIndex(-1);
    }
    if (auto *sort = m_dialog->findChild<QCheckBox *>(QStringLiteral("eSortAusleihen")))
        sort->setChecked(false);
}

QString TQVFilterForm::text(const char *control) const
{
    const QString name = QString::fromLatin1(control);
    // The guard keeps a line edit that belongs to a combo box from being read as a plain edit. A
    // list is read by its current text instead.
    if (auto *e = m_dialog->findChild<QLineEdit *>(name); e && !qobject_cast<QComboBox *>(e->parent()))
        return e->text();
    if (auto *b = m_dialog->findChild<QComboBox *>(name))
        return b->currentText();
    return QString();
}

TQVTitelFilter TQVFilterForm::TitelFilter() const
{
    TQVTitelFilter f;
    f.titelID = FilterNumber(text("eFilterTitelID"));
    f.schulform = text("eFilterSchulform");
    const QString jahrgang = text("eFilterJahrgang");
    // A text for which FilterApplies is false gives -1 without being parsed.
    f.jahrgang = FilterApplies(jahrgang) ? FilterNumber(jahrgang) : -1;
    f.beschaffungsart = text("eFilterBeschaffung");
    f.verlagID = text("eFilterVerlagID");
    f.fachbereich = text("eFilterFachbereich");
    // the title catalogue's location is the title's main location; the list of copies has a
    // location of the copies instead (BestandslisteFilter)
    for (const TQVFilterList &l : m_lists) {
        // The table decides, not the control name: the same control name exists in dialogs whose
        // list reads another table, and there f.standort stays empty.
        if (qstrcmp(l.control, "eFilterStandort") == 0 && qstrcmp(l.table, "Titel") == 0)
            f.standort = text("eFilterStandort");
    }
    f.reihe = text("eFilterReihe");
    f.medienart = text("eFilterMedienart");
    f.sprache = text("eFilterSprache");
    return f;
}

TQVBestandslisteFilter TQVFilterForm::BestandslisteFilter() const
{
    TQVBestandslisteFilter f;
    f.titel = TitelFilter();
    f.status = text("eFilterStatus");
    f.auflage = FilterNumber(text("eFilterAuflage"));
    const QString ausleihen = text("eFilterAusleihen");
    f.ausleihen = FilterApplies(ausleihen) ? FilterNumber(ausleihen) : -1;
    // The copies' location is read whatever table its list uses.
    f.standort = text("eFilterStandort");
    if (auto *sort = m_dialog->findChild<QCheckBox *>(QStringLiteral("eSortAusleihen")))
        f.sortAusleihen = sort->isChecked();
    return f;
}

// ---------------------------------------------------------------------------------------------

TQVPrintFilterDialog::TQVPrintFilterDialog(QWidget *parent) : QDialog(parent) {}

TQVPrintFilterDialog::~TQVPrintFilterDialog() = default;

void TQVPrintFilterDialog::InitFilterDialog(QList<TQVFilterList> lists)
{
    // The form is created here rather than in the constructor because the widgets it looks up
    // exist only after setupUi. Setup, Form and the clearing in UpdateAuswahl all rely on it.
    m_form = std::make_unique<TQVFilterForm>(this, std::move(lists));
    for (const char *name : {"rbAlle", "rbAuswahl"}) {
        if (auto *rb = findChild<QRadioButton *>(QString::fromLatin1(name)))
            connect(rb, &QRadioButton::toggled, this, &TQVPrintFilterDialog::UpdateAuswahl);
    }
    if (auto *weiter = findChild<QPushButton *>(QStringLiteral("btWeiter")))
        connect(weiter, &QPushButton::clicked, this, &QDialog::accept);
    // Sets the groups' visibility for the buttons' initial state, since toggled fires only on
    // later changes.
    UpdateAuswahl();
}

void TQVPrintFilterDialog::UpdateAuswahl()
{
    auto *auswahl = findChild<QRadioButton *>(QStringLiteral("rbAuswahl"));
    const bool shown = auswahl && auswahl->isChecked();
    for (const char *name : {"gbTitel", "gbExemplare"}) {
        if (auto *g = findChild<QGroupBox *>(QString::fromLatin1(name)))
            g->setVisible(shown);
    }
    // Clearing on every switch back to "all" keeps hidden filters from carrying values into the
    // routine.
    if (!shown && m_form)
        m_form->Clear();
    // Resizes the dialog to fit the groups that are now shown.
    adjustSize();
}

void TQVPrintFilterDialog::Setup()
{
    m_form->FillLists();
    // Checking rbAlle fires toggled only if its state changes. The explicit call below covers a
    // button that was already checked.
    if (auto *alle = findChild<QRadioButton *>(QStringLiteral("rbAlle")))
        alle->setChecked(true);
    UpdateAuswahl();
}

bool TQVPrintFilterDialog::Execute()
{
    Setup();
    // Closing the window any way other than "Weiter" returns false.
    return exec() == QDialog::Accepted;
}
