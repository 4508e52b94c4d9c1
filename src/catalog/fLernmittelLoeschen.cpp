/*
 * A modal window for one title whose buttons each build a fresh TQVLernmittelLoeschen on m_titelID
 * and run one deletion or retirement. Execute fills the labels, range fields and title choices
 * before exec. The range buttons read the fields again at each click through from, to and title.
 * Only a successful DeleteTitle closes the window as accepted; the other actions leave it open.
 */
#include "catalog/fLernmittelLoeschen.h"

#include "catalog/stockretirement.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "ui_fLernmittelLoeschen.h"

TfrmLernmittelLoeschen::TfrmLernmittelLoeschen(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfrmLernmittelLoeschen>())
{
    m_ui->setupUi(this);
    Ui::TfrmLernmittelLoeschen &u = *m_ui;
    connect(u.btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(u.btTitelLoeschen, &QPushButton::clicked, this, [this] {
        // Only here does the dialog accept, so Execute returns true only when the title itself was
        // removed; every other button keeps the window open.
        if (TQVLernmittelLoeschen(m_titelID).DeleteTitle())
            accept();
    });
    connect(u.btAusgemustertLoeschen, &QPushButton::clicked, this,
            [this] { TQVLernmittelLoeschen(m_titelID).DeleteRetired(); });
    connect(u.btBereichAusmustern, &QPushButton::clicked, this,
            [this] { TQVLernmittelLoeschen(m_titelID).RetireRange(from(), to(), title()); });
    connect(u.btBereichLoeschen, &QPushButton::clicked, this,
            [this] { TQVLernmittelLoeschen(m_titelID).DeleteRange(from(), to(), title()); });
    connect(u.btAlleLoeschen, &QPushButton::clicked, this,
            [this] { TQVLernmittelLoeschen(m_titelID).DeleteAllCopies(); });
    connect(u.btMaxAusmustern, &QPushButton::clicked, this, [this] {
        // An empty field or a negative number falls back to the lending parameter MaxAusleihen, or
        // to 0 when LendingParams is null.
        int m = TQVLernmittelLoeschen::NumberOf(m_ui->eMaxAusleihen->text());
        if (m_ui->eMaxAusleihen->text().trimmed().isEmpty() || m < 0)
            m = LendingParams ? LendingParams->MaxAusleihen : 0;
        TQVLernmittelLoeschen(m_titelID).RetireWornOut(m);
    });
    connect(u.btDatensicherung, &QPushButton::clicked, this, [] {
        if (dmData)
            dmData->DBAutoBackup();
    });
}

TfrmLernmittelLoeschen::~TfrmLernmittelLoeschen() = default;

int TfrmLernmittelLoeschen::from() const
{
    return TQVLernmittelLoeschen::NumberOf(m_ui->eLMNrVon->text());
}

int TfrmLernmittelLoeschen::to() const
{
    return TQVLernmittelLoeschen::NumberOf(m_ui->eLMNrBis->text());
}

int TfrmLernmittelLoeschen::title() const
{
    return TQVLernmittelLoeschen::TitleOf(m_ui->cbAuswahlTID->currentText());
}

bool TfrmLernmittelLoeschen::Execute(int titelID, int exemplarID)
{
    Ui::TfrmLernmittelLoeschen &u = *m_ui;
    m_titelID = titelID;
    setWindowTitle(ProgEnv ? ProgEnv->FAFileName : QString());
    u.lbTitelLoeschen->setText(TQVLernmittelLoeschen::TitleLabel(titelID));
    u.lbAlleExemplare->setText(TQVLernmittelLoeschen::AllCopiesLabel(titelID));
    u.lbAusgemustert->setText(TQVLernmittelLoeschen::RetiredLabel(titelID));
    // A negative exemplarID leaves the start of the range empty.
    u.eLMNrVon->setText(exemplarID >= 0 ? QString::number(exemplarID) : QString());
    u.eLMNrBis->clear();
    u.cbAuswahlTID->clear();
    u.cbAuswahlTID->addItems(TQVLernmittelLoeschen::TitleChoices());
    const int pos = u.cbAuswahlTID->findText(QString::number(titelID));
    // Both index 0 and a miss (-1) select the first entry.
    u.cbAuswahlTID->setCurrentIndex(pos > 0 ? pos : 0);
    u.eMaxAusleihen->setText(QString::number(LendingParams ? LendingParams->MaxAusleihen : 0));
    // Close is the default button and has the focus, so Enter closes the window instead of
    // starting a deletion.
    u.btClose->setDefault(true);
    u.btClose->setFocus();
    return exec() == QDialog::Accepted;
}
