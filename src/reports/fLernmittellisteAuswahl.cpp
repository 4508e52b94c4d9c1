/*
 * A dialog for choosing copies: Setup or Execute writes the template name and the numbers into the
 * fields, and Auswahl reads all four fields back, the three numbers through FilterNumber and the
 * single numbers trimmed.
 */
#include "reports/fLernmittellisteAuswahl.h"

#include "ui_fLernmittellisteAuswahl.h"

TfrmLernmittellisteAuswahl::TfrmLernmittellisteAuswahl(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmLernmittellisteAuswahl)
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // single numbers replace the range
    connect(ui->eDruckbereich, &QLineEdit::textEdited, this, [this](const QString &) {
        ui->eIDVon->clear();
        ui->eIDBis->clear();
    });
}

TfrmLernmittellisteAuswahl::~TfrmLernmittellisteAuswahl()
{
    delete ui;
}

void TfrmLernmittellisteAuswahl::SetHeading(const QString &heading)
{
    ui->lbTitel->setText(heading);
}

void TfrmLernmittellisteAuswahl::Setup(const QString &sTitle, int ATitelID, int ALernmittelIDVon,
                                       int ALernmittelIDBis)
{
    QString formular = sTitle;
    // The first ".fr3" is removed wherever it stands and in any case: "Liste.FR3" shows as
    // "Liste".
    const qsizetype ext = formular.indexOf(QLatin1String(".fr3"), 0, Qt::CaseInsensitive);
    if (ext >= 0)
        formular.remove(ext, 4);
    ui->lbFormular->setText(formular);
    // Negative numbers mean no value and leave their field empty.
    const auto number = [](int n) { return n >= 0 ? QString::number(n) : QString(); };
    ui->eTID->setText(number(ATitelID));
    ui->eIDVon->setText(number(ALernmittelIDVon));
    ui->eIDBis->setText(number(ALernmittelIDBis));
    ui->eIDVon->setFocus();
}

bool TfrmLernmittellisteAuswahl::Execute(const QString &sTitle, int ATitelID, int ALernmittelIDVon,
                                         int ALernmittelIDBis)
{
    Setup(sTitle, ATitelID, ALernmittelIDVon, ALernmittelIDBis);
    // Auswahl reads the fields as they are, so it reflects them whether or not OK was pressed.
    return exec() == QDialog::Accepted;
}

TQVExemplarAuswahl TfrmLernmittellisteAuswahl::Auswahl() const
{
    TQVExemplarAuswahl a;
    a.titelID = FilterNumber(ui->eTID->text());
    a.von = FilterNumber(ui->eIDVon->text());
    a.bis = FilterNumber(ui->eIDBis->text());
    a.einzelnummern = ui->eDruckbereich->text().trimmed();
    return a;
}
