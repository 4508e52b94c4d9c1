/*
 * Marks whole classes as leavers as of a chosen date. execute lists the classes from the open
 * database in a two-column grid, each with an unchecked "AB" box, and shows the dialog modally.
 * After a yes/no prompt, btExecuteClick calls MakeLeavers for every checked class and logs one
 * line per class on the result page. A database error while reading the classes ends execute
 * before the dialog appears. An error during the leaver run logs the class, shows the error and
 * stops the run.
 */
#include "pupils/fSchuelerAbgang.h"

#include "domain/data.h"
#include "domain/prompts.h"
#include "domain/pupilleavers.h"
#include "domain/qvprog.h"
#include "firebird/fberror.h"
#include "ui/qvmessages.h"

#include "ui_fSchuelerAbgang.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

// The dialog starts on the start page with today's date. btClose rejects and btClose2 accepts,
// though execute ignores the result.
TfrmSchuelerAbgang::TfrmSchuelerAbgang(QWidget *parent) : QDialog(parent), ui(new Ui::TfrmSchuelerAbgang)
{
    ui->setupUi(this);
    ui->pgcMain->setCurrentWidget(ui->tsStart);
    ui->dtAbgangDatum->setDate(QDate::currentDate());
    ui->sg->setColumnCount(2);
    ui->sg->setHorizontalHeaderLabels({QStringLiteral("Klasse"), QStringLiteral("AB")});
    ui->sg->verticalHeader()->setVisible(false);
    ui->sg->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(ui->btExecute, &QPushButton::clicked, this, [this] { btExecuteClick(); });
    connect(ui->btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btClose2, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmSchuelerAbgang::~TfrmSchuelerAbgang()
{
    delete ui;
}

void TfrmSchuelerAbgang::execute()
{
    QStringList classes;
    if (dmData && dmData->State().open) {
        try {
            classes = LeaverClassChoices(dmData->DataBase());
        } catch (const kx::db::FbError &e) {
            ShowTaskMessage(this, QStringLiteral("Klassen können nicht gelesen werden"), kx::db::FbErrorUserText(e),
                            QStringLiteral("E"), QStringLiteral("error"));
            return;
        }
    }
    // Without an open database the list stays empty and the dialog still opens with zero rows. The
    // class cell has no editable flag, so only the AB box can be changed.
    ui->sg->setRowCount(int(classes.size()));
    for (int r = 0; r < classes.size(); ++r) {
        auto *k = new QTableWidgetItem(classes.at(r));
        k->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        k->setTextAlignment(Qt::AlignCenter);
        ui->sg->setItem(r, 0, k);
        auto *ab = new QTableWidgetItem;
        ab->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        ab->setCheckState(Qt::Unchecked);
        ui->sg->setItem(r, 1, ab);
    }
    exec();
}

void TfrmSchuelerAbgang::btExecuteClick()
{
    QApplication::beep();
    const QString text = QStringLiteral("Möchten Sie den Abgang (AB) jetzt durchführen?\n\nKlicken Sie auf NEIN, wenn Sie "
                                        "abbrechen wollen.\nKlicken Sie nur auf JA, wenn Sie vorher eine Datensicherung "
                                        "durchgeführt haben.");
    if (!Prompts().AskYesNo(text, TQVBoxIcon::Question))
        return;
    ui->pgcMain->setCurrentWidget(ui->tsErgebnis);
    const int rows = ui->sg->rowCount();
    ui->ProgressBar->setRange(0, rows);
    ui->ProgressBar->setVisible(true);
    const QDate date = ui->dtAbgangDatum->date();
    // Runs from the last row up while done counts 1, 2, ... for the progress bar. With 3 rows, row
    // 2 gives value 1 and row 0 gives value 3, the maximum.
    for (int r = rows - 1, done = 1; r >= 0; --r, ++done) {
        if (ui->sg->item(r, 1)->checkState() == Qt::Checked) {
            const QString klasse = ui->sg->item(r, 0)->text();
            try {
                const qint64 n = MakeLeavers(dmData->DataBase(), TQVLeaverGroup::OfChoice(klasse), date);
                ui->MList->addItem(QStringLiteral("Klasse ") + klasse + QStringLiteral("  Abgang am ") +
                                   date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" (") +
                                   QString::number(n) + QStringLiteral(" Schüler)"));
            } catch (const kx::db::FbError &e) {
                ui->MList->addItem(QStringLiteral("Klasse ") + klasse + QStringLiteral(": Fehler"));
                ShowTaskMessage(this, QStringLiteral("Abgang nicht ausgeführt"),
                                QStringLiteral("Die Schüler der Klasse ") + klasse.toHtmlEscaped() +
                                    QStringLiteral(" konnten nicht als Abgänger gekennzeichnet werden.<br><br>") +
                                    kx::db::FbErrorUserText(e),
                                QStringLiteral("E"), QStringLiteral("error"));
                // Classes in the rows above the failing one are not tried, and the progress bar
                // keeps its last value until it is hidden.
                break;
            }
        }
        ui->ProgressBar->setValue(done);
    }
    ui->ProgressBar->setVisible(false);
    QApplication::beep();
}
