#pragma once
// The rules of the replacement-claims window (TfrmErsatzpflicht) and its payment dialog
// (TfrmErsatzpflichtZahlungBuchen) without widgets: the filters, the pupils with claims, the
// claims of the chosen pupil with purchase price and current value, clearing claims, the
// payment (its booking and the clearing of the listed claims in one transaction) and the
// parents' letter. The windows copy the state into their widgets; tests drive this class.

#include "base/money.h"
#include "domain/accounts/claims.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kx::db {
class FbConnection;
}

class TQVErsatzpflicht
{
public:
    static QString AlleText() { return QStringLiteral("<alle>"); }
    // The letter and its variants " 1" to " 3" in the forms folder.
    static QString LetterBaseName() { return QStringLiteral("Lernmittel-Ersatz"); }

    TQVErsatzpflicht(kx::db::FbConnection *db, int abschreibungssatz, bool readOnly);

    // ---- filters
    QStringList klassen; // "<alle>", "<AB>" (unless a class has that name), the classes
    QStringList titel;   // "<alle>" and the title IDs
    int fTID = -1;       // the title filter, -1 for all
    QString aKlasse;     // the class filter, empty for all

    // ---- lists
    QList<TQVClaimPupil> pupils;
    int currentPupil = -1;
    QList<TQVClaim> claims;
    int aBenutzerID = -1;
    QString aBenutzerName;
    Money sumZeitwert, sumKaufpreis;

    // ---- what the window shows
    QString lbName;
    QString lbSUMPreis;
    bool claimsShown = false; // grid enabled, bottom panel and "LM-Daten" shown
    bool listeVisible() const { return !pupils.isEmpty(); }
    bool changeEnabled() const { return !m_readOnly; } // "Löschen", "Zahlung"
    // The copies and pupils the window changed (for the main window's tables).
    QList<int> changedCopies, changedPupils;

    // Fills the filters (errors reach the caller) and loads the pupils.
    void Open();
    // A filter changed: the texts of both filters.
    void SetFilter(const QString &klasseText, const QString &titelText);
    void LoadPupils();
    void SelectPupil(int row);

    // Deleting: the copy of a claim row, or every claim of the pupil; false with the error.
    bool Delete(int copyID, QString *error);
    bool DeleteAll(QString *error);

    // ---- payment
    struct Payment
    {
        QDate datum;
        int konto = 1; // "Bankkonto"
        QString belegNr;
        QString buchungstext = QStringLiteral("Zahlung Lernmittelersatz");
        QString betrag; // as typed
    };
    Payment PaymentDefaults() const;
    // Whether "Buchen" is enabled for the amount typed.
    static bool PaymentAmountValid(const QString &betrag);
    // The amount lies more than 0.005 below the value of the listed claims.
    bool PaymentBelowValue(const QString &betrag) const;
    // The question's text for such an amount.
    QString PaymentQuestion(const QString &betrag) const;
    // Books the payment and clears the listed claims; false with a message (heading, text).
    bool Pay(const Payment &p, const QDate &periodStart, QString *heading, QString *error);

    // ---- letter
    // The file of the variant (0 the standard letter, 1 to 3 the variants) below the forms
    // folder; a missing variant sets missing and gives the standard letter.
    static QString LetterFile(const QString &formsFolder, int variant, bool *missingVariant, QString *missingText);

private:
    void loadClaims();

    kx::db::FbConnection *m_db;
    int m_abschreibungssatz;
    bool m_readOnly;
};
