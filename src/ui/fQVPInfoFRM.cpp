/*
 * Shows the about box. The constructor fills the labels from the build constants, using the
 * application icon or, when none is set, the style's information icon, and renders the web address
 * as a clickable link whose text and target are the same. execute sets the window title, falling
 * back to the product name, and runs the box modally.
 */
#include "ui/fQVPInfoFRM.h"

#include "base/version.h"

#include "ui_fQVPInfoFRM.h"

#include <QtWidgets/QStyle>

TfrmQVPInfoFRM::TfrmQVPInfoFRM(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVPInfoFRM)
{
    ui->setupUi(this);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    ui->lbIcon->setPixmap(icon.pixmap(48, 48));
    ui->lbProgramm->setText(QStringLiteral(KX_PRODUCT_NAME));
    ui->lbVersion->setText(QStringLiteral("Version ") + QStringLiteral(KX_VERSION_TEXT));
    ui->lbCopyright->setText(QStringLiteral(KX_COPYRIGHT));
    const QString web = QString::fromLatin1(KX_WEB_ADDRESS);
    ui->lbWeb->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(web));
}

TfrmQVPInfoFRM::~TfrmQVPInfoFRM()
{
    delete ui;
}

void TfrmQVPInfoFRM::execute(const QString &title)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral(KX_PRODUCT_NAME) : title);
    exec();
}
