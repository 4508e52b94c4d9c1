/*
 * A pupil selection dialog whose lists are filled from the pupil table through PrintDialogList,
 * each with "<Alle>" as its no-filter entry. Execute calls Setup first, then shows the dialog
 * modally. On OK it reads the widgets into a TQVSchuelerlisteSelection, records the class choice
 * in ReportState and lets BuildSQL append its conditions and order to the caller's statement.
 * BuildSQL and KlassenStartIndex take only values, so they can be checked without widgets.
 */
#include "reports/fSchuelerlisteAuswahl.h"

#include "ui_fSchuelerlisteAuswahl.h"

#include "reports/printdialoglists.h"
#include "reports/reportrunner.h"
#include "reports/reportstate.h"

namespace {
// The text passed to PrintDialogList for every list; Filters treats it as no filter.
const QString kAlle = QStringLiteral("<Alle>");
// The class value of the leavers: BuildSQL selects only them when it is chosen and leaves them out
// when no class is chosen.
const QString kAbgang = QStringLiteral("<AB>");

// A list's text as a filter value: empty or "<Alle>" filters nothing.
bool Filters(const QString &text)
{
    // For example "5a" filters, while "" and "<Alle>" add no condition.
    return !text.isEmpty() && text != kAlle;
}
} // namespace

QString TQVSchuelerlisteAuswahl::KlassenWahl(const TQVSchuelerlisteSelection &s)
{
    // For example byClass with "7b" gives "7b"; any ID selection gives "*SID*", whatever the ID
    // fields hold.
    return s.byClass ? s.klasse : QStringLiteral("*SID*");
}

void TQVSchuelerlisteAuswahl::BuildSQL(const TQVSchuelerlisteSelection &s, TQVPrintStatement &st)
{
    // An always-true opening condition, so that every later line can start with AND.
    st.Add(QStringLiteral("WHERE ID IS NOT NULL"));
    if (!s.byClass) {
        const int von = PrintDialogNumber(s.sidVon);
        const int bis = PrintDialogNumber(s.sidBis);
        st.SetParam(QStringLiteral("SIDVon"), von);
        // With "12" to "20" both bounds are bound; when the to-ID gives a number below zero, only
        // ID=12 matches, and SIDBis is never set.
        if (bis < 0) {
            st.Add(QStringLiteral("AND (ID=:SIDVon)"));
        } else {
            st.Add(QStringLiteral("AND (ID>=:SIDVon) AND (ID<=:SIDBis)"));
            st.SetParam(QStringLiteral("SIDBis"), bis);
        }
    } else if (s.klasse == kAbgang) {
        st.Add(QStringLiteral("AND (Klasse=:KlasseAB)"));
        st.SetParam(QStringLiteral("KlasseAB"), kAbgang);
    } else if (!Filters(s.klasse)) {
        st.Add(QStringLiteral("AND (Klasse IS DISTINCT FROM :KlasseAB)"));
        st.SetParam(QStringLiteral("KlasseAB"), kAbgang);
    } else {
        st.Add(QStringLiteral("AND (Klasse=:Klasse)"));
        st.SetParam(QStringLiteral("Klasse"), s.klasse);
    }
    if (Filters(s.schulform)) {
        st.Add(QStringLiteral("AND (Schulform=:Schulform)"));
        st.SetParam(QStringLiteral("Schulform"), s.schulform);
    }
    // Only a number above zero narrows by grade; the same rule holds for package and payment
    // below.
    if (const int stufe = PrintDialogNumber(s.stufe); stufe > 0) {
        st.Add(QStringLiteral("AND (Stufe=:Stufe)"));
        st.SetParam(QStringLiteral("Stufe"), stufe);
    }
    if (Filters(s.gruppe)) {
        st.Add(QStringLiteral("AND (Lerngruppe=:Lerngruppe)"));
        st.SetParam(QStringLiteral("Lerngruppe"), s.gruppe);
    }
    if (Filters(s.fremdsprache)) {
        st.Add(QStringLiteral("AND (Fremdsprachen=:Fremdsprachen)"));
        st.SetParam(QStringLiteral("Fremdsprachen"), s.fremdsprache);
    }
    if (s.nurTeilnehmer) {
        st.Add(QStringLiteral("AND (LMA_Anmeldung=:Anmeldung)"));
        st.SetParam(QStringLiteral("Anmeldung"), true);
    }
    // IS NOT TRUE also matches NULL, so pupils with no payment recorded count as not paid.
    if (s.nurNichtBezahlt)
        st.Add(QStringLiteral("AND (LMA_Bezahlt IS NOT TRUE)"));
    if (const int paket = PrintDialogNumber(s.lmPaket); paket > 0) {
        st.Add(QStringLiteral("AND (Lernmittelpaket=:LMPaket)"));
        st.SetParam(QStringLiteral("LMPaket"), paket);
    }
    if (const int prozent = PrintDialogNumber(s.zahlbetrag); prozent > 0) {
        st.Add(QStringLiteral("AND (LMA_Zahlbetrag=:Zahlbetrag)"));
        st.SetParam(QStringLiteral("Zahlbetrag"), prozent);
    }
    if (s.nurBankeinzug) {
        st.Add(QStringLiteral("AND (Bankeinzug=:Bankeinzug)"));
        st.SetParam(QStringLiteral("Bankeinzug"), true);
    }
    // one pupil by the ID (no "to" ID): no order
    const bool onePupil = !s.byClass && PrintDialogNumber(s.sidBis) < 0;
    // A single pupil gets no ORDER BY; with mwTrennen the sex follows the class so boys and girls
    // are grouped within each class, and ID last breaks ties between equal names.
    AddPupilOrder(st, onePupil,
                  s.mwTrennen ? QStringLiteral("ORDER BY Klasse, Geschlecht, Name, Vorname, ID")
                              : QStringLiteral("ORDER BY Klasse, Name, Vorname, ID"));
}

int TQVSchuelerlisteAuswahl::KlassenStartIndex(const QStringList &klassen, const QString &sKlasse)
{
    // Empty or "*" proposes the first entry; -1 (no selection) only for an empty list. For example
    // ["<Alle>","5a"] with "5a" gives 1, and with "9z" gives 0.
    if (sKlasse.isEmpty() || sKlasse == QLatin1String("*"))
        return klassen.isEmpty() ? -1 : 0;
    const int i = int(klassen.indexOf(sKlasse));
    return i >= 0 ? i : (klassen.isEmpty() ? -1 : 0);
}

TfrmSchuelerlisteAuswahl::TfrmSchuelerlisteAuswahl(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmSchuelerlisteAuswahl)
{
    ui->setupUi(this);
    // Switching the radio button swaps the class list for the ID fields.
    connect(ui->rbKlasse, &QRadioButton::toggled, this, &TfrmSchuelerlisteAuswahl::UpdateVisibility);
    connect(ui->rbMark, &QRadioButton::clicked, this, [this] { ui->eSIDVon->setFocus(); });
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the widgets in line with the radio buttons' state as set up by the form.
    UpdateVisibility();
}

TfrmSchuelerlisteAuswahl::~TfrmSchuelerlisteAuswahl()
{
    delete ui;
}

void TfrmSchuelerlisteAuswahl::UpdateVisibility()
{
    const bool byClass = ui->rbKlasse->isChecked();
    ui->cbKlassen->setVisible(byClass);
    for (QWidget *w : {static_cast<QWidget *>(ui->eSIDVon), static_cast<QWidget *>(ui->lbBis),
                       static_cast<QWidget *>(ui->eSIDBis)})
        w->setVisible(!byClass);
}

void TfrmSchuelerlisteAuswahl::SetHeading(const QString &heading)
{
    ui->lbTitle->setText(heading);
}

void TfrmSchuelerlisteAuswahl::Setup(const QString &sTitle, const QString &sKlasse)
{
    ui->lbFormular->setText(ReportTemplateName(sTitle));
    const QString benutzer = QStringLiteral("Benutzer");
    // Each list is read from a column of the pupil table; below, each combo box is paired with its
    // column and starts at its first entry.
    const QStringList klassen = PrintDialogList(benutzer, QStringLiteral("Klasse"), kAlle);
    ui->cbKlassen->clear();
    ui->cbKlassen->addItems(klassen);
    ui->cbKlassen->setCurrentIndex(TQVSchuelerlisteAuswahl::KlassenStartIndex(klassen, sKlasse));
    const QList<QPair<QComboBox *, const char *>> lists = {
        {ui->cbSchulform, "Schulform"},   {ui->cbStufe, "Stufe"},         {ui->cbGruppe, "Lerngruppe"},
        {ui->cbFremdsprache, "Fremdsprachen"}, {ui->cbLMPaket, "Lernmittelpaket"}, {ui->cbZahlbetrag, "LMA_Zahlbetrag"}};
    for (const auto &l : lists) {
        l.first->clear();
        l.first->addItems(PrintDialogList(benutzer, QString::fromLatin1(l.second), kAlle));
        l.first->setCurrentIndex(0);
    }
    // The from-ID starts with the current pupil (empty when there is none) and the to-ID empty, so
    // switching to IDs selects that one pupil.
    const int current = CurrentPupilID();
    ui->eSIDVon->setText(current >= 0 ? QString::number(current) : QString());
    ui->eSIDBis->clear();
    ui->rbKlasse->setChecked(true);
    // setChecked emits toggled only on a change, so the visibility is set explicitly for the case
    // where rbKlasse was already checked.
    UpdateVisibility();
}

// Copies the texts as shown; the numbers are parsed only in BuildSQL.
TQVSchuelerlisteSelection TfrmSchuelerlisteAuswahl::Selection() const
{
    TQVSchuelerlisteSelection s;
    s.byClass = ui->rbKlasse->isChecked();
    s.klasse = ui->cbKlassen->currentText();
    s.sidVon = ui->eSIDVon->text();
    s.sidBis = ui->eSIDBis->text();
    s.schulform = ui->cbSchulform->currentText();
    s.stufe = ui->cbStufe->currentText();
    s.gruppe = ui->cbGruppe->currentText();
    s.fremdsprache = ui->cbFremdsprache->currentText();
    s.lmPaket = ui->cbLMPaket->currentText();
    s.zahlbetrag = ui->cbZahlbetrag->currentText();
    s.nurTeilnehmer = ui->cbAusleiheTeilnehmer->isChecked();
    s.nurNichtBezahlt = ui->cbNBezahlt->isChecked();
    s.nurBankeinzug = ui->eBankeinzug->isChecked();
    s.mwTrennen = ui->cbMW->isChecked();
    return s;
}

bool TfrmSchuelerlisteAuswahl::Execute(const QString &sTitle, const QString &sKlasse, TQVPrintStatement &st)
{
    Setup(sTitle, sKlasse);
    // On cancel neither st nor AuswahlKlasse is touched.
    if (exec() != QDialog::Accepted)
        return false;
    const TQVSchuelerlisteSelection s = Selection();
    ReportState().AuswahlKlasse = TQVSchuelerlisteAuswahl::KlassenWahl(s);
    // The conditions are appended, not replacing anything: the caller supplies the SELECT and FROM
    // lines beforehand.
    TQVSchuelerlisteAuswahl::BuildSQL(s, st);
    return true;
}
