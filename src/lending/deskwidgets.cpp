#include "lending/deskwidgets.h"

#include "domain/data.h"
#include "domain/dataerror.h"
#include "firebird/fberror.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "ui/services/documentservices.h"
#include "ui/services/reportservices.h"
#include "ui/services/services.h"
#include "lending/deskinput.h"
#include "pupils/qvschueler.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>

void ApplyScannerSwitch(QCheckBox *tgsw, bool on)
{
    // applied after every key: only what changed (a new style sheet restyles the widget)
    const QSignalBlocker block(tgsw);
    tgsw->setChecked(on);
    tgsw->setText(ScannerSwitchCaption(on));
    if (tgsw->toolTip().isEmpty())
        tgsw->setToolTip(ScannerSwitchHint());
    const QString sheet = on ? QStringLiteral("QCheckBox::indicator { background-color: rgb(0,160,0); }")
                             : QStringLiteral("QCheckBox::indicator { background-color: rgb(255,128,0); }");
    if (tgsw->styleSheet() != sheet)
        tgsw->setStyleSheet(sheet);
}

void ShowDeskPicture(QLabel *label, const QByteArray &jpeg)
{
    // applied after every key: the picture is decoded only when it is another one
    static const char *const kShown = "kxDeskPicture";
    const QVariant shown = label->property(kShown);
    if (shown.isValid() && shown.toByteArray() == jpeg) {
        label->setVisible(!label->pixmap().isNull());
        return;
    }
    label->setProperty(kShown, jpeg);
    QPixmap pixmap;
    if (jpeg.isEmpty() || !pixmap.loadFromData(jpeg)) {
        label->clear();
        label->setVisible(false);
        return;
    }
    label->setPixmap(pixmap.scaled(label->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setVisible(true);
}

QString PickLoanContractForm(QWidget *owner)
{
    auto picker = TQVServices::Documents().CreateFormularsammlung(owner);
    picker->setDirectory(ProgEnv->TemplateDir() + QStringLiteral("Leihverträge/"));
    picker->setFileExtension(QStringLiteral("tbv"));
    picker->setFormularkopfVisible(false);
    if (!picker->execute())
        return QString();
    const QString file = picker->fileName();
    return !file.isEmpty() && QFileInfo::exists(file) ? file : QString();
}

void PrintDeskForm(QWidget *owner, int pupilID, int copyID)
{
    if (pupilID < 0)
        return;
    LoadSchuelerByID(pupilID);
    if (CurrentCopy && copyID > 0)
        CurrentCopy->LoadData(copyID);
    const QString file = PickLoanContractForm(owner);
    if (file.isEmpty())
        return;
    TQVServices::Reports().PrintWPTReportQY(file, QStringLiteral("SELECT * FROM Benutzer WHERE ID=:ID"),
                                            {{QStringLiteral("ID"), pupilID}}, QString());
}

void ShowDeskPupilHits(QTableWidget *grid, const QList<DeskPupilHit> &hits)
{
    grid->setRowCount(int(hits.size()));
    for (int r = 0; r < hits.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(hits.at(r).id)));
        grid->setItem(r, 1, new QTableWidgetItem(hits.at(r).auswahl));
    }
    if (!hits.isEmpty())
        grid->setCurrentCell(0, 0);
    grid->setVisible(!hits.isEmpty());
}

void RunDeskStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (const kx::db::FbError &e) {
        if (!dmData || !dmData->HandleConnectionLoss(e))
            ShowDataError(e);
    }
}
