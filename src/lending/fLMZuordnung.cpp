/*
 * Assigns packages or fees to pupils chosen by filters. execute opens the rules, fills the five
 * choosers from the rules' lists, starts the package field at "0" and copies the rules' display
 * state back through syncPaket. Every package change, whether typed or set from the picker, passes
 * through PaketChanged and then syncPaket. Ausfuehren hands the rules the chooser indexes, the
 * foreign language text, the MIK check, the package text and the fee text. The rules are closed
 * after the modal loop whatever the result.
 */
#include "lending/fLMZuordnung.h"

#include "ui/services/services.h"
#include "ui_fLMZuordnung.h"
#include "ui/screenfit.h"

#include <QtWidgets/QMenu>

TfrmLMZuordnung::TfrmLMZuordnung(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLMZuordnung>())
{
    ui->setupUi(this);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmnuZusatz"));
    QAction *loeschen = menu->addAction(QStringLiteral(" Alle LM-Paket-Zuordnungen löschen"));
    loeschen->setObjectName(QStringLiteral("mnuZuordnungenLoeschen"));
    QAction *null = menu->addAction(QStringLiteral(" Alle Schülerkontostände auf 0 setzen"));
    null->setObjectName(QStringLiteral("mnuKontostaendeNull"));
    QAction *vorbestellungen = menu->addAction(QStringLiteral("Vorbestellungen erzeugen"));
    vorbestellungen->setObjectName(QStringLiteral("mnuVorbestellungenErzeugen"));
    vorbestellungen->setToolTip(QStringLiteral("Vorbestellungen nach Lernmittelpaketen erzeugen\n"
                                               "Die Vorbestellungen enthalten alle Titel des LM-Pakets."));
    menu->setToolTipsVisible(true);
    ui->btZusatz->setMenu(menu);
    connect(loeschen, &QAction::triggered, this, [this] { m_rules.ZuordnungenLoeschen(); });
    connect(null, &QAction::triggered, this, [this] { m_rules.KontostaendeNull(); });
    connect(vorbestellungen, &QAction::triggered, this, [this] { m_rules.VorbestellungenErzeugen(); });

    // textChanged also fires for setText, so the picker's choice and execute's reset reach the
    // rules as well.
    connect(ui->eLMPaket, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_rules.PaketChanged(text);
        syncPaket();
    });
    // textEdited fires only for typing, so writing the normalised text back does not re-enter this
    // handler. The cursor position is kept so normalising does not jump the cursor to the end.
    connect(ui->eEntgeltbetrag, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString shown = TQVLMZuordnung::EntgeltbetragText(text);
        if (shown != text) {
            const int pos = ui->eEntgeltbetrag->cursorPosition();
            ui->eEntgeltbetrag->setText(shown);
            ui->eEntgeltbetrag->setCursorPosition(pos);
        }
    });
    connect(ui->imLMPaket, &QToolButton::clicked, this, &TfrmLMZuordnung::choosePaket);
    connect(ui->btAusfuehren, &QPushButton::clicked, this, &TfrmLMZuordnung::ausfuehren);
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmLMZuordnung::~TfrmLMZuordnung() = default;

void TfrmLMZuordnung::setPlacement(const QRect &geometry)
{
    CentreWindowOnScreen(this, geometry);
}

bool TfrmLMZuordnung::execute()
{
    m_rules.Open();
    // Each chooser starts on its first entry.
    const auto fill = [](QComboBox *box, const QStringList &items) {
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(0);
    };
    fill(ui->cbSchulform, m_rules.schulformen);
    fill(ui->cbStufe, m_rules.stufen);
    fill(ui->cbKlasse, m_rules.klassen);
    fill(ui->cbGruppe, m_rules.gruppen);
    fill(ui->cbReligionsunterricht, m_rules.relikurse);
    // setText emits textChanged only when the text differs. The explicit PaketChanged below makes
    // sure the rules see "0" even when the field already held it.
    ui->eLMPaket->setText(QStringLiteral("0"));
    m_rules.PaketChanged(ui->eLMPaket->text());
    syncPaket();
    const bool ok = exec() == QDialog::Accepted;
    // btClose rejects, so closing with it yields false.
    m_rules.Close();
    return ok;
}

void TfrmLMZuordnung::syncPaket()
{
    ui->eEntgeltbetrag->setVisible(m_rules.eEntgeltbetragVisible);
    ui->lbBetrag->setVisible(!m_rules.eEntgeltbetragVisible);
    ui->lbBetrag->setText(m_rules.lbBetrag);
    ui->lbLMPaketKurzbezeichnung->setText(m_rules.lbLMPaketKurzbezeichnung);
}

void TfrmLMZuordnung::choosePaket()
{
    auto picker = TQVServices::Lending().CreateLMPaketAuswahl(this);
    // The field's text is converted by PaketNr into the picker's preselection.
    const int nr = picker->Execute(TQVLMZuordnung::PaketNr(ui->eLMPaket->text()));
    // The picker is released before the field is set, so the PaketChanged triggered by setText
    // runs with the picker gone.
    picker.reset();
    // Only a number above 0 is taken; otherwise the field keeps its text.
    if (nr > 0)
        ui->eLMPaket->setText(QString::number(nr));
}

void TfrmLMZuordnung::ausfuehren()
{
    // The rules receive chooser positions, not texts, and map them to their own lists.
    const TQVZuordnungFilter filter =
        m_rules.Filter(ui->cbSchulform->currentIndex(), ui->cbStufe->currentIndex(), ui->cbKlasse->currentIndex(),
                       ui->cbGruppe->currentIndex(), ui->cbReligionsunterricht->currentIndex(),
                       ui->eFremdsprache->text(), ui->cbMIK->isChecked());
    m_rules.Ausfuehren(filter, ui->eLMPaket->text(), ui->eEntgeltbetrag->text());
}
