/*
 * TQVKlassenSelect holds the dialog's rules without widgets: Start derives the class list, the
 * preselected class, the pupil ID and the choice, and Result turns a choice into the result text.
 * TfrmKlassenSelect applies them: Setup copies a started TQVKlassenSelect into the widgets and
 * checks the matching radio button, each radio button's toggle updates which input is visible, and
 * Execute shows the dialog and reads the choice back through Result.
 */
#include "reports/fKlassenSelect.h"

#include "ui_fKlassenSelect.h"

#include "reports/reportsources.h"

void TQVKlassenSelect::Start(const QStringList &klassen, const QString &sKlasse, int aSID)
{
    Klassen = klassen;
    // With three classes or more the second one is preselected; with two or fewer none is (-1). A
    // given sKlasse overrides this below.
    KlassenIndex = Klassen.size() > 2 ? 1 : -1;
    SchuelerID = aSID >= 0 ? QString::number(aSID) : QString();
    if (!sKlasse.isEmpty()) {
        Auswahl = Choice::Klasse;
        // indexOf gives -1 when sKlasse is not listed, so the combo box then shows no selection
        // while the class choice still stands.
        KlassenIndex = int(Klassen.indexOf(sKlasse));
    } else {
        Auswahl = Choice::Alle;
    }
}

QString TQVKlassenSelect::Result(bool ok, Choice c, const QString &klasse, const QString &schuelerID)
{
    // Any close other than OK gives "-1", whatever was chosen; Alle gives the empty string, and OK
    // on class 5a gives "K=5a".
    if (!ok)
        return QStringLiteral("-1");
    switch (c) {
    case Choice::Klasse:
        return QStringLiteral("K=") + klasse;
    case Choice::SchuelerID:
        return QStringLiteral("S=") + schuelerID;
    case Choice::Markierte:
        return QStringLiteral("M*");
    case Choice::Alle:
        break;
    }
    return QString();
}

TfrmKlassenSelect::TfrmKlassenSelect(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmKlassenSelect)
{
    ui->setupUi(this);
    for (QRadioButton *rb : {ui->rbAlle, ui->rbKlasse, ui->rbSchuelerID, ui->rbMarkierte})
        connect(rb, &QRadioButton::toggled, this, &TfrmKlassenSelect::UpdateVisibility);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmKlassenSelect::~TfrmKlassenSelect()
{
    delete ui;
}

TQVKlassenSelect::Choice TfrmKlassenSelect::Auswahl() const
{
    if (ui->rbKlasse->isChecked())
        return TQVKlassenSelect::Choice::Klasse;
    if (ui->rbSchuelerID->isChecked())
        return TQVKlassenSelect::Choice::SchuelerID;
    if (ui->rbMarkierte->isChecked())
        return TQVKlassenSelect::Choice::Markierte;
    return TQVKlassenSelect::Choice::Alle;
}

void TfrmKlassenSelect::UpdateVisibility()
{
    ui->cbKlassen->setVisible(TQVKlassenSelect::KlassenVisible(Auswahl()));
    ui->eSchuelerID->setVisible(TQVKlassenSelect::SchuelerIDVisible(Auswahl()));
}

void TfrmKlassenSelect::Setup(const QString &sTitle, const QString &sKlasse, int aSID,
                              const QStringList &klassen)
{
    ui->lbTitle->setText(sTitle);
    TQVKlassenSelect s;
    s.Start(klassen, sKlasse, aSID);
    ui->cbKlassen->clear();
    ui->cbKlassen->addItems(s.Klassen);
    ui->cbKlassen->setCurrentIndex(s.KlassenIndex);
    ui->eSchuelerID->setText(s.SchuelerID);
    switch (s.Auswahl) {
    case TQVKlassenSelect::Choice::Klasse:
        ui->rbKlasse->setChecked(true);
        break;
    case TQVKlassenSelect::Choice::SchuelerID:
        ui->rbSchuelerID->setChecked(true);
        break;
    case TQVKlassenSelect::Choice::Markierte:
        ui->rbMarkierte->setChecked(true);
        break;
    case TQVKlassenSelect::Choice::Alle:
        ui->rbAlle->setChecked(true);
        break;
    }
    // setChecked on a button that is already checked emits no toggled signal, so the visibility is
    // also set here for that case.
    UpdateVisibility();
}

QString TfrmKlassenSelect::CurrentResult() const
{
    return TQVKlassenSelect::Result(true, Auswahl(), ui->cbKlassen->currentText(), ui->eSchuelerID->text());
}

QString TfrmKlassenSelect::Execute(const QString &sTitle, const QString &sKlasse, int aSID)
{
    QStringList klassen;
    // If reading the classes throws a std::exception, the dialog still opens, with an empty class
    // list.
    try {
        klassen = TQVReportSources::Data().Klassen();
    } catch (const std::exception &) {
        klassen.clear();
    }
    return Execute(sTitle, sKlasse, aSID, klassen);
}

QString TfrmKlassenSelect::Execute(const QString &sTitle, const QString &sKlasse, int aSID,
                                   const QStringList &klassen)
{
    Setup(sTitle, sKlasse, aSID, klassen);
    const bool ok = exec() == QDialog::Accepted;
    return TQVKlassenSelect::Result(ok, Auswahl(), ui->cbKlassen->currentText(), ui->eSchuelerID->text());
}
