#pragma once
// The choice " Drucken" of the account reports: the booking period (preset by the caller), the
// account ("<alle>" or an account number in use) and the category ("<alle>" or one in use).

#include <QtCore/QDate>
#include <QtWidgets/QDialog>

namespace Ui {
class TfrmPrintKontoauszug;
}

// The dialog's rules.
class TQVPrintKontoauszug
{
public:
    // The account of a list entry: its number, -1 (all accounts) for "<alle>".
    static int KontoNummer(const QString &entry);
};

class TfrmPrintKontoauszug : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintKontoauszug(QWidget *parent = nullptr);
    ~TfrmPrintKontoauszug() override;

    void SetPeriod(const QDate &from, const QDate &to);
    // Fills the lists from the bookings and shows the dialog; true after OK.
    bool execute();
    // The lists from the bookings and the start state, without showing the dialog (tests).
    void Setup();

    QDate DatumVon() const;
    QDate DatumBis() const;
    int Konto() const; // -1: all accounts
    QString Kategorie() const;

    Ui::TfrmPrintKontoauszug *ui;
};
