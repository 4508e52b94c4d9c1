#pragma once
// The data module as the main window reaches it (TQVServices::Data()): opening, closing,
// choosing and backing up the school database, its state, and the shared tables' sort orders,
// refreshes and current rows, the shared routines of copies and titles, the list fillers, the
// account routines and the exports. What is not overridden here keeps the stub's
// not-available notice.
//
// The start-up registers it once dmData exists:
//     TQVServices::SetData(std::make_unique<TQVDataModuleService>());

#include "domain/dataservices.h"

class TQVDataModuleService : public TQVDataModuleStub
{
public:
    TQVDBState State() const override;
    QString DBType() const override;
    bool DBSelect() override;
    bool DBOpen() override;
    bool DBClose() override;
    bool DBBackup() override;
    void SetTitelIndexName(const QString &indexName) override;
    void SetBenutzerIndexName(const QString &indexName) override;
    void RefreshTitel(const QString &errorHeading = QString()) override;
    void RefreshBenutzer() override;
    void RefreshBestand() override;
    bool CurrentTitel(int *id, QString *titel) const override;
    int CurrentBuchungID() const override;
    // copies and titles
    bool DBAutoBackup() override;
    bool LernmittelbestandGesamtNeuBerechnen(bool mitAbfrage) override;
    void ShowExemplardaten(int exemplarID, bool editable) override;

    // List fillers and account routines (TdmData, dmaccounts.cpp); without an open database
    // the lists are empty and the routines do nothing (false).
    QStringList SetAusleihJahre() override;
    QStringList SetAusleihtage(const QString &jahr) override;
    QStringList SetKontoJahre() override;
    QStringList SetKlassen() override;
    QStringList SetBenutzerSchulformen() override;
    QStringList SetBenutzerStufen() override;
    QStringList SetTitelSchulformen() override;
    QStringList SetTitelStufen() override;
    Money GetKontostand(int konto, const QDate &datum) override;
    bool SKontostandAlleNULL() override;
    bool SKontostandAlleNeuberechnen() override;
    bool DeleteBuchung(int buchungID) override;
    bool StornoBuchung(int buchungID) override;

    // The exports (TdmData::DBExport..., domain/dataexports.h).
    void DBExportSchuelerToXML() override;
    void DBExportSchuelerToDBF() override;
    void DBExportSchuelerToXLS() override;
    void DBExportTitelToXLS() override;
    void DBExportBuchungenToXLS() override;
};
