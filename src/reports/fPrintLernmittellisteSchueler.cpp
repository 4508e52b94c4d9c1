/*
 * Chooses all classes, one class or one pupil, plus the lending kind; Start works out the start
 * state, Setup copies it into the widgets, and after OK Execute stores the encoded scope in Klasse
 * and the lending kind in AusleihArt.
 */
#include "reports/fPrintLernmittellisteSchueler.h"

#include "ui_fPrintLernmittellisteSchueler.h"

#include "domain/qvkornalis.h"
#include "reports/printdialoglists.h"
#include "reports/reportsources.h"

void TQVPrintLernmittellisteSchueler::Start(const QStringList &klassen, const QString &sKlasse)
{
    Klassen = klassen;
    // With {"5a","5b","6a"} the index is 1 ("5b"); with two or fewer entries it is -1, which
    // leaves the combo box without a selection.
    KlassenIndex = Klassen.size() > 2 ? 1 : -1;
    Auswahl = Choice::Alle;
    if (!sKlasse.isEmpty()) {
        Auswahl = Choice::Klasse;
        // indexOf gives -1 for a class not in the list, so Klasse is chosen with nothing selected.
        KlassenIndex = int(Klassen.indexOf(sKlasse));
    }
}

// Klasse "5a" gives "K=5a", pupil ID "123" gives "S=123", and Alle gives an empty string.
QString TQVPrintLernmittellisteSchueler::Result(Choice c, const QString &klasse, const QString &schuelerID)
{
    switch (c) {
    case Choice::Klasse:
        return QStringLiteral("K=") + klasse;
    case Choice::SchuelerID:
        return QStringLiteral("S=") + schuelerID;
    case Choice::Alle:
        break;
    }
    return QString();
}

TfrmPrintLernmittellisteSchueler::TfrmPrintLernmittellisteSchueler(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmPrintLernmittellisteSchueler)
{
    ui->setupUi(this);
    // All three buttons trigger the update, so the inputs follow whichever button becomes checked.
    for (QRadioButton *rb : {ui->rbAlle, ui->rbKlasse, ui->rbSchuelerID})
        connect(rb, &QRadioButton::toggled, this, &TfrmPrintLernmittellisteSchueler::UpdateVisibility);
    // Only OK is connected; closing the window is the way to cancel.
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    UpdateVisibility();
}

TfrmPrintLernmittellisteSchueler::~TfrmPrintLernmittellisteSchueler()
{
    delete ui;
}

TQVPrintLernmittellisteSchueler::Choice TfrmPrintLernmittellisteSchueler::Auswahl() const
{
    if (ui->rbKlasse->isChecked())
        return TQVPrintLernmittellisteSchueler::Choice::Klasse;
    if (ui->rbSchuelerID->isChecked())
        return TQVPrintLernmittellisteSchueler::Choice::SchuelerID;
    return TQVPrintLernmittellisteSchueler::Choice::Alle;
}

void TfrmPrintLernmittellisteSchueler::UpdateVisibility()
{
    ui->cbKlassen->setVisible(ui->rbKlasse->isChecked());
    ui->eSchuelerID->setVisible(ui->rbSchuelerID->isChecked());
}

void TfrmPrintLernmittellisteSchueler::Setup(const QString &sKlasse, const QStringList &klassen, int ausleihArt)
{
    TQVPrintLernmittellisteSchueler s;
    s.Start(klassen, sKlasse);
    ui->cbKlassen->clear();
    ui->cbKlassen->addItems(s.Klassen);
    ui->cbKlassen->setCurrentIndex(s.KlassenIndex);
    (s.Auswahl == TQVPrintLernmittellisteSchueler::Choice::Klasse ? ui->rbKlasse : ui->rbAlle)->setChecked(true);
    // Any lending kind other than 1 shows as single lending (index 0).
    ui->cbAusleihArt->setCurrentIndex(ausleihArt == 1 ? 1 : 0);
    UpdateVisibility();
}

bool TfrmPrintLernmittellisteSchueler::Execute(const QString &sTitle, const QString &sKlasse)
{
    Q_UNUSED(sTitle);
    Setup(sKlasse, PrintDialogList(QStringLiteral("Benutzer"), QStringLiteral("Klasse"), QStringLiteral("<AB>")),
          TQVReportSources::LendingValues().AusleihArt);
    // On cancel, Klasse and AusleihArt keep their earlier values and nothing is saved.
    if (exec() != QDialog::Accepted)
        return false;
    Klasse = TQVPrintLernmittellisteSchueler::Result(Auswahl(), ui->cbKlassen->currentText(),
                                                     ui->eSchuelerID->text());
    AusleihArt = ui->cbAusleihArt->currentIndex() == 1 ? 1 : 0;
    // the chosen lending kind stays for the next start of the program
    if (LendingParams) {
        LendingParams->AusleihArt = AusleihArt;
        LendingParams->SaveData();
    }
    return true;
}
