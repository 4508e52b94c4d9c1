#pragma once
// The windows of the catalogue and stock that the main window opens. Each call creates the
// window (owned by `owner`), runs it modally and destroys it; the result is true when it was
// closed with OK. The catalogue library registers its implementation with
// TQVServices::SetCatalog(); until then TQVCatalogDialogsStub shows the not-available notice.

#include <QtCore/QRect>
#include <QtCore/QString>

class QWidget;

class ICatalogDialogs
{
public:
    virtual ~ICatalogDialogs();
    // Title data sheet on the current row of the shared title table (TfrmDatenblatt).
    virtual bool Datenblatt(QWidget *owner) = 0;
    // Retiring and deleting copies and titles (TfrmLernmittelLoeschen).
    virtual bool LernmittelLoeschen(QWidget *owner, int titelID, int exemplarID) = 0;
    // Needs of the coming school year (TfrmLMBedarf).
    virtual bool LMBedarf(QWidget *owner) = 0;
    // Orders and receipts (TfrmLMBestellung), placed at `placement` first.
    virtual bool LMBestellung(QWidget *owner, const QRect &placement) = 0;
    // Stock addition for a title (TfrmBestandZugang).
    virtual bool BestandZugang(QWidget *owner, int titelID, int anzahl) = 0;
    // Retiring copies (TfrmLMAusmusterung); -1: no copy preset.
    virtual bool LMAusmusterung(QWidget *owner, int exemplarID) = 0;
    // The data sheet of one copy (TfrmBestandDaten) by copy number, or by serial number when
    // that is given; read-only unless editable.
    virtual bool BestandDaten(QWidget *owner, int exemplarID, const QString &serienNr, bool editable) = 0;
    // Title import from a dBase file and from a pasted table, title export to a dBase file.
    virtual bool ImportTitelDBase(QWidget *owner) = 0;
    virtual bool ImportTitelTabelle(QWidget *owner) = 0;
    virtual bool ExportTitelDBase(QWidget *owner) = 0;
    // The registers of publishers and suppliers; pick: in picking mode.
    virtual bool Verlage(QWidget *owner, bool pick) = 0;
    virtual bool Lieferanten(QWidget *owner, bool pick) = 0;
    // The copy search (TfrmSuchenLMExemplar) with its three fields empty: on OK true and the
    // copy number or barcode, the serial number and the title text the user typed.
    virtual bool SuchenLMExemplar(QWidget *owner, QString *lmNr, QString *serienNr, QString *titel) = 0;
};

class TQVCatalogDialogsStub : public ICatalogDialogs
{
public:
    bool Datenblatt(QWidget *owner) override;
    bool LernmittelLoeschen(QWidget *owner, int titelID, int exemplarID) override;
    bool LMBedarf(QWidget *owner) override;
    bool LMBestellung(QWidget *owner, const QRect &placement) override;
    bool BestandZugang(QWidget *owner, int titelID, int anzahl) override;
    bool LMAusmusterung(QWidget *owner, int exemplarID) override;
    bool BestandDaten(QWidget *owner, int exemplarID, const QString &serienNr, bool editable) override;
    bool ImportTitelDBase(QWidget *owner) override;
    bool ImportTitelTabelle(QWidget *owner) override;
    bool ExportTitelDBase(QWidget *owner) override;
    bool Verlage(QWidget *owner, bool pick) override;
    bool Lieferanten(QWidget *owner, bool pick) override;
    bool SuchenLMExemplar(QWidget *owner, QString *lmNr, QString *serienNr, QString *titel) override;
};
