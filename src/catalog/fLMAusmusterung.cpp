/*
 * Runs the retire dialog. The constructor wires the buttons and installs the dialog as event
 * filter on its child widgets. execute() fills the date, the condition list and an optional preset
 * number before the modal loop starts. Abgang() hands the typed number, the chosen condition and
 * the date to TQVAusmusterung::Retire. Return in the number field runs normaliseInput(), which
 * rewrites the text and, with the scanner option on, retires at once. eventFilter asks
 * TQVAusmusterung::KeyEffect whether a key presses Abgang, clears the field or passes on.
 */
#include "catalog/fLMAusmusterung.h"

#include "catalog/stockretirement.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "ui/qvmessages.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "ui_fLMAusmusterung.h"

#include <QtGui/QKeyEvent>

TfrmLMAusmusterung::TfrmLMAusmusterung(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLMAusmusterung>())
{
    m_ui->setupUi(this);
    connect(m_ui->btAbgang, &QPushButton::clicked, this, [this] { Abgang(); });
    connect(m_ui->btClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btAbgangsliste, &QPushButton::clicked, this, [this] {
        const QDate d = m_ui->eDatum->date();
        TQVServices::Reports().PrintAbgangsliste(d, d);
    });
    // Abgang stays enabled only while the number field holds text; eventFilter checks this state
    // before clicking the button.
    connect(m_ui->eLernmittelID, &QLineEdit::textChanged, this, [this] { updateButton(); });
    // Space anywhere in the window presses "Abgang": every input sees the key first
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

TfrmLMAusmusterung::~TfrmLMAusmusterung() = default;

bool TfrmLMAusmusterung::execute(int LernmittelNr)
{
    m_ui->eDatum->setDate(QDate::currentDate());
    // Without lending parameters the condition list stays empty, and PreselectedCondition gets
    // that empty list.
    const QStringList lines = LendingParams ? LendingParams->LMZustaende : QStringList();
    m_ui->cbZustand->clear();
    m_ui->cbZustand->addItems(lines);
    m_ui->cbZustand->setCurrentIndex(TQVAusmusterung::PreselectedCondition(lines));
    m_ui->lbHeader->clear();
    // A negative number leaves the field's previous text in place rather than clearing it.
    if (LernmittelNr >= 0)
        m_ui->eLernmittelID->setText(QString::number(LernmittelNr));
    // setText only emits textChanged when the text differs, so the button state is set here
    // explicitly as well.
    updateButton();
    m_ui->eLernmittelID->setFocus();
    return exec() == QDialog::Accepted;
}

void TfrmLMAusmusterung::updateButton()
{
    m_ui->btAbgang->setEnabled(!m_ui->eLernmittelID->text().isEmpty());
}

void TfrmLMAusmusterung::normaliseInput()
{
    const BarcodeKennung k = LendingParams ? LendingParams->Kennung() : BarcodeKennung();
    m_ui->eLernmittelID->setText(TQVAusmusterung::NormaliseInput(m_ui->eLernmittelID->text(), k));
    // Only with the barcode scanner option does a confirmed input retire at once; otherwise the
    // normalised number waits for the Abgang button.
    if (LendingParams && LendingParams->BarcodescannerVerwenden && !m_ui->eLernmittelID->text().isEmpty())
        Abgang();
}

bool TfrmLMAusmusterung::Abgang()
{
    const QString input = m_ui->eLernmittelID->text();
    if (input.isEmpty())
        return false;
    const int number = TQVAusmusterung::CopyNumber(input);
    const int result = TQVAusmusterung::Retire(number, TQVAusmusterung::ConditionOf(m_ui->cbZustand->currentText()),
                                               m_ui->eDatum->date());
    // Only lmaRetired counts as success; every other result code is turned into the warning text.
    const bool retired = result == TdmData::lmaRetired;
    m_ui->lbHeader->setText(TQVAusmusterung::HeaderText(retired, input));
    if (retired) {
        // Clearing and refocusing readies the field for the next copy; the sound confirms the
        // retirement.
        m_ui->eLernmittelID->clear();
        m_ui->eLernmittelID->setFocus();
        PlayWaveResource(QStringLiteral("signal"));
    } else {
        ShowTaskMessage(this, TQVAusmusterung::WarningHeading(), TQVAusmusterung::WarningText(result, input),
                        QStringLiteral("W"), QStringLiteral("error"));
    }
    return retired;
}

bool TfrmLMAusmusterung::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl and Alt combinations take the default route, so shortcuts keep working.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QDialog::eventFilter(watched, event);
    const bool inInput = watched == m_ui->eLernmittelID;
    // Returning true consumes the key, so Return in the number field only normalises and never
    // reaches the dialog.
    if (inInput && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        normaliseInput();
        return true;
    }
    const TQVAusmusterung::Key effect = TQVAusmusterung::KeyEffect(key->key(), key->text());
    // The key is consumed even when the button is disabled, so it is never typed into an input. On
    // success Abgang has already cleared the field; the clear after it also empties the field
    // after a failure.
    if (effect == TQVAusmusterung::Key::Retire) {
        if (m_ui->btAbgang->isEnabled())
            m_ui->btAbgang->click();
        if (inInput)
            m_ui->eLernmittelID->clear();
        return true;
    }
    // The clear key only acts in the number field; in other widgets it passes on.
    if (inInput && effect == TQVAusmusterung::Key::Clear) {
        m_ui->eLernmittelID->clear();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLMAusmusterung::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape do not press a button of their own here
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
