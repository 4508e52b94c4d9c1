/*
 * Lets the user pick a date range. The constructor greys the header, gives both pickers German
 * formatting and a lower bound of 1900-01-01, and builds a popup menu with one action per preset
 * name that calls applyPreset. execute seeds the pickers, runs the dialog modally and writes the
 * pickers back only on OK.
 */
#include "ui/fQVDateSelect.h"

#include "base/daterangepreset.h"
#include "base/version.h"

#include "ui_fQVDateSelect.h"

#include <QtWidgets/QMenu>

TfrmQVDateSelect::TfrmQVDateSelect(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmQVDateSelect)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(KX_PRODUCT_NAME));

    QPalette grey = ui->pnHeader->palette();
    grey.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    ui->pnHeader->setPalette(grey);

    const QLocale german(QLocale::German, QLocale::Germany);
    for (QDateEdit *edit : {ui->dtAnfangsdatum, ui->dtEnddatum}) {
        edit->setLocale(german);
        edit->setMinimumDate(QDate(1900, 1, 1));
    }

    m_presets = new QMenu(this);
    m_presets->setObjectName(QStringLiteral("pmAuswahl"));
    const QStringList names = DateRangePresetNames();
    for (const QString &name : names)
        m_presets->addAction(name, this, [this, name]() { applyPreset(name); });
    // The menu opens just below the tool button: the button's lower left corner is mapped to
    // screen coordinates.
    connect(ui->btAuswahl, &QToolButton::clicked, this,
            [this]() { m_presets->popup(ui->btAuswahl->mapToGlobal(QPoint(0, ui->btAuswahl->height()))); });
}

TfrmQVDateSelect::~TfrmQVDateSelect()
{
    delete ui;
}

void TfrmQVDateSelect::applyPreset(const QString &name)
{
    const auto range = DateRangePreset(name, QDate::currentDate());
    // An invalid first date means the name yielded no range, and the pickers are then left
    // untouched.
    if (!range.first.isValid())
        return;
    ui->dtAnfangsdatum->setDate(range.first);
    ui->dtEnddatum->setDate(range.second);
}

bool TfrmQVDateSelect::execute(QDate &fromDate, QDate &toDate, const QString &title)
{
    const QDate today = QDate::currentDate();
    ui->lbTitel->setText(title);
    ui->dtAnfangsdatum->setDate(fromDate.isValid() ? fromDate : today);
    ui->dtEnddatum->setDate(toDate.isValid() ? toDate : today);
    ui->dtAnfangsdatum->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    fromDate = ui->dtAnfangsdatum->date();
    toDate = ui->dtEnddatum->date();
    return true;
}
