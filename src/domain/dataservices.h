#pragma once
// What the main window and the commands need of the data module dmData: the state of the open
// school database, opening, closing and backing it up, the shared tables' current rows and
// refreshes, the list fillers and the shared data routines that the menus call.
//
// The data module registers its implementation with TQVServices::SetData(); until then the stub
// below reports "no database" and shows the not-available notice for every routine. Messages
// and questions go through the user prompts (domain/prompts.h), so no routine takes a window.

#include "base/money.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

// "Diese Funktion steht in dieser Version noch nicht zur Verfügung.": the notice of a function
// whose window or routine is not part of this version yet.
QString NotAvailableText();

// The state of the school database as the window shows it.
struct TQVDBState
{
    bool open = false;          // connected, and the shared title and pupil tables are active
    bool readOnly = false;      // the database was opened read-only
    bool network = false;       // a network database (session kind "R"); false: local ("L")
    QString name;               // name of the school database (ProgEnv->FAFileName)
    QString folder;             // folder of the database files, as the data module opened it
    QString gruppenbezeichnung; // the school record's name for a pupil group ("Klasse", ...)
    // Lending parameters that shape the window (read with the database).
    bool kontoAus = false;             // LMKontoAUS: no lending account
    bool vorbestellungenAus = false;   // LMVorbestellungenAUS: no pre-orders
    bool entgeltverwaltungAus = false; // LMAEntgeltverwaltungAUS: no fee management
};

class IDataModule
{
public:
    virtual ~IDataModule();

    virtual TQVDBState State() const = 0;
    // The kind of database the program manages, as its commands name it ("Schule").
    virtual QString DBType() const = 0;

    // --- opening and closing ---
    // The school choice: the user picks a database; the open one is closed and the chosen one
    // opened. False when no database name was chosen.
    virtual bool DBSelect() = 0;
    // Opens the database named by ProgEnv again; true when the main tables are open.
    virtual bool DBOpen() = 0;
    // Closes the database; true when the engine could be stopped. Nothing to do when none is open.
    virtual bool DBClose() = 0;
    // The backup dialog (also without an open database).
    virtual bool DBBackup() = 0;
    // The closing backup: true when the program may go on closing.
    virtual bool DBAutoBackup() = 0;

    // --- shared tables ---
    // The sort orders of the title and pupil tables by index name ("" = by ID).
    virtual void SetTitelIndexName(const QString &indexName) = 0;
    virtual void SetBenutzerIndexName(const QString &indexName) = 0;
    // A failure is shown under errorHeading (kind "W"); empty: the shared tables' "Datenbankfehler".
    virtual void RefreshTitel(const QString &errorHeading = QString()) = 0;
    virtual void RefreshBenutzer() = 0;
    virtual void RefreshBestand() = 0;
    // The current row of the shared title table: its ID and title; false when there is none.
    virtual bool CurrentTitel(int *id, QString *titel) const = 0;
    // ID of the current row of the bookings query; -1 when there is none.
    virtual int CurrentBuchungID() const = 0;

    // --- list fillers ---
    virtual QStringList SetAusleihJahre() = 0;                   // lending years, newest first
    virtual QStringList SetAusleihtage(const QString &jahr) = 0; // "dd.mm." of that year, newest first
    virtual QStringList SetKontoJahre() = 0;                     // years with bookings, newest first
    virtual QStringList SetKlassen() = 0;                        // classes without "<AB>"
    virtual QStringList SetBenutzerSchulformen() = 0;            // the pupils' school forms
    virtual QStringList SetBenutzerStufen() = 0;                 // the pupils' grades above 0
    virtual QStringList SetTitelSchulformen() = 0;               // the titles' school forms
    virtual QStringList SetTitelStufen() = 0;                    // the titles' first grades above 0
    // Balance (income - expense) of a money account (-1: all accounts) up to and including a day.
    virtual Money GetKontostand(int konto, const QDate &datum) = 0;

    // --- shared routines (each asks its own question where it has one) ---
    virtual bool LernmittelbestandGesamtNeuBerechnen(bool mitAbfrage) = 0;
    virtual bool SKontostandAlleNULL() = 0;
    virtual bool SKontostandAlleNeuberechnen() = 0;
    virtual bool DeleteBuchung(int buchungID) = 0;
    virtual bool StornoBuchung(int buchungID) = 0;
    virtual void ShowExemplardaten(int exemplarID, bool editable) = 0;

    // --- exports ---
    virtual void DBExportSchuelerToXML() = 0;
    virtual void DBExportSchuelerToDBF() = 0;
    virtual void DBExportSchuelerToXLS() = 0;
    virtual void DBExportTitelToXLS() = 0;
    virtual void DBExportBuchungenToXLS() = 0;
};

// No database: State() is closed; closing and the closing backup succeed silently; the lists
// are empty; the choice, the backup and every routine show the not-available notice. Derive
// from it to replace single functions.
class TQVDataModuleStub : public IDataModule
{
public:
    TQVDBState State() const override { return {}; }
    QString DBType() const override { return QStringLiteral("Schule"); }
    bool DBSelect() override;
    bool DBOpen() override;
    bool DBClose() override { return true; }
    bool DBBackup() override;
    bool DBAutoBackup() override { return true; }
    void SetTitelIndexName(const QString &) override {}
    void SetBenutzerIndexName(const QString &) override {}
    void RefreshTitel(const QString & = QString()) override {}
    void RefreshBenutzer() override {}
    void RefreshBestand() override {}
    bool CurrentTitel(int *id, QString *titel) const override;
    int CurrentBuchungID() const override { return -1; }
    QStringList SetAusleihJahre() override { return {}; }
    QStringList SetAusleihtage(const QString &) override { return {}; }
    QStringList SetKontoJahre() override { return {}; }
    QStringList SetKlassen() override { return {}; }
    QStringList SetBenutzerSchulformen() override { return {}; }
    QStringList SetBenutzerStufen() override { return {}; }
    QStringList SetTitelSchulformen() override { return {}; }
    QStringList SetTitelStufen() override { return {}; }
    Money GetKontostand(int, const QDate &) override { return Money(); }
    bool LernmittelbestandGesamtNeuBerechnen(bool mitAbfrage) override;
    bool SKontostandAlleNULL() override;
    bool SKontostandAlleNeuberechnen() override;
    bool DeleteBuchung(int buchungID) override;
    bool StornoBuchung(int buchungID) override;
    void ShowExemplardaten(int exemplarID, bool editable) override;
    void DBExportSchuelerToXML() override;
    void DBExportSchuelerToDBF() override;
    void DBExportSchuelerToXLS() override;
    void DBExportTitelToXLS() override;
    void DBExportBuchungenToXLS() override;
};
