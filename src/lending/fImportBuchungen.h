#pragma once
// The booking import (TfrmImportBuchungen): a start page to choose the format, the money
// account and the file, and a preview page on which the bookings are given their pupil and
// taken over. Rules in TQVImportBuchungen (lending/importbuchungen.h). Reading and taking over
// show the wait window with "Abbrechen".

#include "lending/importbuchungen.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmImportBuchungen;
}

class TfrmImportBuchungen : public QDialog, public IImportBuchungenDialog
{
    Q_OBJECT
public:
    explicit TfrmImportBuchungen(QWidget *owner = nullptr);
    ~TfrmImportBuchungen() override;

    bool execute(const QString &aImportFile) override;

    const TQVImportBuchungen &rules() const { return *m_rules; }

private:
    void chooseFile();
    void readFile(const QString &fileName);
    void sync();
    void syncGrid();
    void syncCurrent();
    void show(const QList<TQVImportBuchungen::Message> &messages);
    void takeCurrent();
    void takeMarked();

    std::unique_ptr<Ui::TfrmImportBuchungen> ui;
    std::unique_ptr<TQVImportBuchungen> m_rules;
    bool m_syncing = false;
};
