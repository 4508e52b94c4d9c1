/*
 * Lends one title to a class. Each input writes its value into a field of the rules and then runs
 * the title check or CheckAuswahl through run(), which calls RunDeskStep and then sync. run does
 * nothing until execute has filled the widgets, so the signals raised while filling only store
 * values. Start runs through RunFromStart with the progress bar, fed by the rules' progress
 * callback.
 */
#include "lending/fSchnellAusleihe.h"

#include "lending/bulkwidgets.h"
#include "lending/deskwidgets.h"
#include "ui_fSchnellAusleihe.h"

TfrmSchnellAusleihe::TfrmSchnellAusleihe(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmSchnellAusleihe>())
{
    ui->setupUi(this);
    ui->ProgressBar->setVisible(false);
    AcceptDigitsOnly(ui->eTitelID);
    AcceptDigitsOnly(ui->eAuflage);
    // The rules report progress through this callback, which drives the bar.
    m_rules.onProgress = ProgressOn(ui->ProgressBar);

    connect(ui->dtDate, &QDateEdit::dateChanged, this, [this](const QDate &d) { m_rules.dtDate = d; });
    connect(ui->eGRDatum, &QLineEdit::textChanged, this, [this](const QString &t) { m_rules.eGRDatum = t; });
    connect(ui->eTitelID, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_rules.eTitelID = t;
        run([this] { m_rules.titleChanged(); });
    });
    connect(ui->eAuflage, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_rules.eAuflage = t;
        run([this] { m_rules.titleChanged(); });
    });
    connect(ui->cbKlassen, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_rules.cbKlassen = t;
        run([this] { m_rules.CheckAuswahl(); });
    });
    connect(ui->cbKlasseReligionsunterricht, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_rules.cbKlasseReligionsunterricht = t;
        run([this] { m_rules.CheckAuswahl(); });
    });
    connect(ui->eKlasseFS, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_rules.eKlasseFS = t;
        run([this] { m_rules.CheckAuswahl(); });
    });
    connect(ui->cbTeilnehmer, &QCheckBox::toggled, this, [this](bool on) {
        m_rules.cbTeilnehmer = on;
        run([this] { m_rules.CheckAuswahl(); });
    });
    connect(ui->cbBezahlt, &QCheckBox::toggled, this, [this](bool on) {
        m_rules.cbBezahlt = on;
        run([this] { m_rules.CheckAuswahl(); });
    });
    connect(ui->btStart, &QPushButton::clicked, this, [this] {
        RunFromStart(ui->btStart, ui->ProgressBar, [this] { run([this] { m_rules.Start(); }); });
        // A second sync after RunFromStart has finished.
        sync(); // the start button follows what is left to lend
    });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmSchnellAusleihe::~TfrmSchnellAusleihe() = default;

template <typename Step> void TfrmSchnellAusleihe::run(Step step)
{
    // Before execute sets m_ran, the handlers still store their field in the rules; only the step
    // and the sync are skipped.
    if (!m_ran)
        return; // filling the widgets at the opening
    RunDeskStep(step);
    sync();
}

bool TfrmSchnellAusleihe::execute()
{
    // RunDeskStep is called directly here because run would skip it while m_ran is false.
    RunDeskStep([this] { m_rules.open(MainWindowTitleID()); });
    {
        // These widgets take their values from the rules with signals blocked, so nothing is
        // written back.
        const QSignalBlocker b1(ui->dtDate), b2(ui->eTitelID), b3(ui->cbTeilnehmer), b4(ui->cbBezahlt);
        ui->dtDate->setDate(m_rules.dtDate);
        ui->eTitelID->setText(m_rules.eTitelID);
        ui->cbTeilnehmer->setChecked(m_rules.cbTeilnehmer);
        ui->cbBezahlt->setChecked(m_rules.cbBezahlt);
    }
    // FillChooser is not blocked; any currentTextChanged it causes only stores the text, since
    // m_ran is still false.
    FillChooser(ui->cbKlassen, m_rules.klassen, m_rules.cbKlassen);
    FillChooser(ui->cbKlasseReligionsunterricht, m_rules.religionen, m_rules.cbKlasseReligionsunterricht);
    // From here on input changes run the rules' steps.
    m_ran = true;
    sync();
    return exec() == QDialog::Accepted;
}

QDate TfrmSchnellAusleihe::date() const
{
    // Before execute the date is invalid.
    return m_ran ? m_rules.dtDate : QDate();
}

void TfrmSchnellAusleihe::sync()
{
    ui->lbTitel->setText(m_rules.lbTitel);
    ui->lbVB->setText(m_rules.lbVB);
    ui->btStart->setEnabled(m_rules.btStartEnabled);
    ShowDeskPicture(ui->Bild, m_rules.bild);
}
