#include "lending/fSchnellAusleihe.h"

#include "lending/deskwidgets.h"
#include "domain/dataservices.h"
#include "ui/services/services.h"
#include "ui_fSchnellAusleihe.h"

#include <QtGui/QRegularExpressionValidator>

namespace {

// Digits only (and backspace, which a validator lets through anyway).
void digitsOnly(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
}

void fillCombo(QComboBox *combo, const QStringList &items, const QString &current)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(std::max(0, int(items.indexOf(current))));
}

} // namespace

TfrmSchnellAusleihe::TfrmSchnellAusleihe(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmSchnellAusleihe>())
{
    ui->setupUi(this);
    ui->ProgressBar->setVisible(false);
    digitsOnly(ui->eTitelID);
    digitsOnly(ui->eAuflage);
    m_rules.onProgress = [this](int done, int total) {
        ui->ProgressBar->setMaximum(std::max(1, total));
        ui->ProgressBar->setValue(done);
    };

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
        ui->btStart->setEnabled(false);
        ui->ProgressBar->setValue(0);
        ui->ProgressBar->setVisible(true);
        run([this] { m_rules.Start(); });
        ui->ProgressBar->setVisible(false);
        sync();
    });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmSchnellAusleihe::~TfrmSchnellAusleihe() = default;

template <typename Step> void TfrmSchnellAusleihe::run(Step step)
{
    if (!m_ran)
        return; // filling the widgets at the opening
    RunDeskStep(step);
    sync();
}

bool TfrmSchnellAusleihe::execute()
{
    int titelID = -1;
    if (!TQVServices::Data().CurrentTitel(&titelID, nullptr))
        titelID = -1;
    RunDeskStep([this, titelID] { m_rules.open(titelID); });
    {
        const QSignalBlocker b1(ui->dtDate), b2(ui->eTitelID), b3(ui->cbTeilnehmer), b4(ui->cbBezahlt);
        ui->dtDate->setDate(m_rules.dtDate);
        ui->eTitelID->setText(m_rules.eTitelID);
        ui->cbTeilnehmer->setChecked(m_rules.cbTeilnehmer);
        ui->cbBezahlt->setChecked(m_rules.cbBezahlt);
    }
    fillCombo(ui->cbKlassen, m_rules.klassen, m_rules.cbKlassen);
    fillCombo(ui->cbKlasseReligionsunterricht, m_rules.religionen, m_rules.cbKlasseReligionsunterricht);
    m_ran = true;
    sync();
    return exec() == QDialog::Accepted;
}

QDate TfrmSchnellAusleihe::date() const
{
    return m_ran ? m_rules.dtDate : QDate();
}

void TfrmSchnellAusleihe::sync()
{
    ui->lbTitel->setText(m_rules.lbTitel);
    ui->lbVB->setText(m_rules.lbVB);
    ui->btStart->setEnabled(m_rules.btStartEnabled);
    ShowDeskPicture(ui->Bild, m_rules.bild);
}
