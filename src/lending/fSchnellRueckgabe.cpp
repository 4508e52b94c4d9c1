/*
 * Returns lent copies in bulk by class, title, pupil or all, chosen with radio buttons that set
 * the rules' mode. Typed title and pupil numbers and the class choices are written into the rules
 * and run the matching check through run(), which is inert until execute has filled the widgets.
 * sync copies the labels back and checks the radio button that matches the rules' mode. Start runs
 * through RunFromStart with the progress bar.
 */
#include "lending/fSchnellRueckgabe.h"

#include "lending/bulkwidgets.h"
#include "lending/deskwidgets.h"
#include "ui_fSchnellRueckgabe.h"

TfrmSchnellRueckgabe::TfrmSchnellRueckgabe(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmSchnellRueckgabe>())
{
    ui->setupUi(this);
    ui->ProgressBar->setVisible(false);
    AcceptDigitsOnly(ui->eTitelID);
    AcceptDigitsOnly(ui->eSchuelerID);
    m_rules.onProgress = ProgressOn(ui->ProgressBar);

    connect(ui->dtDate, &QDateEdit::dateChanged, this, [this](const QDate &d) { m_rules.dtDate = d; });
    // Pairs each radio button with its mode. A button turning on writes its mode; sync applies the
    // reverse mapping.
    const QList<QPair<QRadioButton *, TQVQuickReturnMode>> modes{
        {ui->rbKlasse, TQVQuickReturnMode::Klasse},
        {ui->rbTitel, TQVQuickReturnMode::Titel},
        {ui->rbSchueler, TQVQuickReturnMode::Schueler},
        {ui->rbAlle, TQVQuickReturnMode::Alle}};
    for (const auto &[button, mode] : modes) {
        connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on)
                m_rules.mode = mode;
        });
    }
    // textEdited follows typing only, so filling the field in execute does not run titelChanged.
    connect(ui->eTitelID, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_rules.eTitelID = t;
        run([this] { m_rules.titelChanged(); });
    });
    connect(ui->eSchuelerID, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_rules.eSchuelerID = t;
        run([this] { m_rules.schuelerChanged(); });
    });
    connect(ui->eKlasseTID, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_rules.eKlasseTID = t;
        run([this] { m_rules.klasseTitelChanged(); });
    });
    connect(ui->cbKlassen, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_rules.cbKlassen = t;
        run([this] { m_rules.klasseChosen(); });
    });
    // activated also fires when the same class is chosen again, which currentTextChanged does not,
    // so klasseChosen runs again then.
    connect(ui->cbKlassen, &QComboBox::activated, this, [this] { run([this] { m_rules.klasseChosen(); }); });
    connect(ui->btStart, &QPushButton::clicked, this, [this] {
        RunFromStart(ui->btStart, ui->ProgressBar, [this] { run([this] { m_rules.Start(); }); });
    });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmSchnellRueckgabe::~TfrmSchnellRueckgabe() = default;

template <typename Step> void TfrmSchnellRueckgabe::run(Step step)
{
    if (!m_ran)
        return;
    RunDeskStep(step);
    sync();
}

bool TfrmSchnellRueckgabe::execute()
{
    // RunDeskStep is called directly because run is still inert.
    RunDeskStep([this] { m_rules.open(MainWindowTitleID()); });
    {
        const QSignalBlocker block(ui->dtDate);
        ui->dtDate->setDate(m_rules.dtDate);
    }
    // setText shows the rules' title number without running titelChanged, since textEdited only
    // follows typing.
    ui->eTitelID->setText(m_rules.eTitelID); // textEdited only follows typing
    FillChooser(ui->cbKlassen, m_rules.klassen, m_rules.cbKlassen);
    FillChooser(ui->eKlasseTID, m_rules.tids, m_rules.eKlasseTID);
    // From here on input changes run the rules' steps.
    m_ran = true;
    sync();
    return exec() == QDialog::Accepted;
}

QDate TfrmSchnellRueckgabe::date() const
{
    // Before execute the date is invalid.
    return m_ran ? m_rules.dtDate : QDate();
}

void TfrmSchnellRueckgabe::sync()
{
    ui->lbKlasseTitel->setText(m_rules.lbKlasseTitel);
    ui->lbTitel->setText(m_rules.lbTitel);
    ui->lbSchueler->setText(m_rules.lbSchueler);
    // Klasse is the default. The switch picks the button for any other mode.
    QRadioButton *chosen = ui->rbKlasse;
    switch (m_rules.mode) {
    case TQVQuickReturnMode::Titel:
        chosen = ui->rbTitel;
        break;
    case TQVQuickReturnMode::Schueler:
        chosen = ui->rbSchueler;
        break;
    case TQVQuickReturnMode::Alle:
        chosen = ui->rbAlle;
        break;
    case TQVQuickReturnMode::Klasse:
        break;
    }
    // Checking the button emits toggled(true), which writes the same mode back into the rules.
    if (!chosen->isChecked())
        chosen->setChecked(true);
}
