#pragma once
// The windows of the lending and accounts subsystem that the core, the catalogue and the pupils
// open. The caller creates a window through ILendingDialogs (the owner given; the direct-debit
// export belongs to the application), may preset it, runs it modally with execute() and destroys
// it afterwards. What a caller reads after execute() is an accessor here, never a widget.
//
// The lending library registers its windows with TQVServices::SetLending(). Until a window
// exists, TQVLendingDialogsStub hands out a stub that shows the not-available notice and
// returns false (or -1); its dates are invalid, since it ran nothing.

#include <QtCore/QDate>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

class QWidget;

// A window whose execute() takes no arguments and that the caller may place like itself.
class ILendingWindow
{
public:
    virtual ~ILendingWindow();
    // Frame geometry to take before execute() (the main window's own).
    virtual void setPlacement(const QRect &geometry) = 0;
    // True when closed with the OK result.
    virtual bool execute() = 0;
};

// Lending desk (TfrmAusleihe).
class IAusleiheDialog
{
public:
    virtual ~IAusleiheDialog();
    // aBenutzerID >= 0 loads that pupil at once; -1 starts empty with the name search.
    virtual bool execute(int aBenutzerID) = 0;
    // The desk's lending date (today when it opens), valid after execute(); no date (invalid)
    // when the desk did not open, as a function not available in this version: the caller then
    // leaves its lending log as it was.
    virtual QDate lendingDate() const = 0;
};

// Return desk (TfrmRueckgabe).
class IRueckgabeDialog
{
public:
    virtual ~IRueckgabeDialog();
    // aExemplarID >= 0 looks that copy up at once and switches the barcode scanner off for
    // the rest of the run; -1 starts empty.
    virtual bool execute(int aExemplarID) = 0;
    // The desk's return date (today when it opens), valid after execute(); invalid when the
    // desk did not open (as lendingDate()).
    virtual QDate returnDate() const = 0;
};

// Quick lending of the current title to a class (TfrmSchnellAusleihe) and quick return
// (TfrmSchnellRueckgabe). Both switch the filter of the shared title table off.
class ISchnellVorgangDialog
{
public:
    virtual ~ISchnellVorgangDialog();
    virtual bool execute() = 0;
    // The dialog's date (today when it opens), valid after execute(); invalid when the dialog
    // did not open (as IAusleiheDialog::lendingDate()).
    virtual QDate date() const = 0;
};

// Pre-orders (TfrmVorbestellungen).
class IVorbestellungenDialog
{
public:
    virtual ~IVorbestellungenDialog();
    // -1: all pupils; a pupil ID loads that pupil.
    virtual bool execute(int aBenutzerID) = 0;
};

// Package picker (TfrmLMPaketAuswahl).
class ILMPaketAuswahlDialog
{
public:
    virtual ~ILMPaketAuswahlDialog();
    // Only shows the packages (the lending desk shows a pupil's package): "OK" hidden,
    // "Abbrechen" captioned "Schließen". Set before Execute.
    virtual void setViewOnly(bool viewOnly);
    // The chosen package number (vorgabeNr >= 0: the package it starts on); -1 when cancelled
    // or the packages cannot be read.
    virtual int Execute(int vorgabeNr) = 0;
};

// A booking of the lending account (TfrmLMKontoBuchung). The presets are set before execute().
class ILMKontoBuchungDialog
{
public:
    enum class Focus
    {
        Standard,
        Betrag,
        Buchungstext,
        Person,
        BenutzerNr,
    };
    virtual ~ILMKontoBuchungDialog();
    virtual void setArt(const QString &art) = 0; // "Einnahme" (first entry) or "Ausgabe"
    virtual void setKategorie(const QString &kategorie) = 0;
    virtual void setBenutzerNr(const QString &nr) = 0; // the pupil-number field
    virtual void setPerson(const QString &person) = 0;
    virtual void setBuchungstext(const QString &text) = 0;
    virtual void setFocus(Focus field) = 0;
    virtual void setKlassenText(const QString &klasse) = 0; // cleared again when the window closes
    // aBuchungID -1: a new booking, else that booking; aBenutzerID -1: the user chooses the
    // pupil, else the pupil is fixed. True only when closed with OK and a booking was written.
    virtual bool execute(int aBuchungID, int aBenutzerID) = 0;
    // The booking date as typed, "dd.mm.yyyy" (today for a new booking), valid after execute().
    virtual QString bookingDateText() const = 0;
};

// Import of bank bookings (TfrmImportBuchungen).
class IImportBuchungenDialog
{
public:
    virtual ~IImportBuchungenDialog();
    // An empty file name lets the user choose the file.
    virtual bool execute(const QString &aImportFile) = 0;
};

class ILendingDialogs
{
public:
    virtual ~ILendingDialogs();
    virtual std::unique_ptr<IAusleiheDialog> CreateAusleihe(QWidget *owner) = 0;
    virtual std::unique_ptr<IRueckgabeDialog> CreateRueckgabe(QWidget *owner) = 0;
    virtual std::unique_ptr<ISchnellVorgangDialog> CreateSchnellAusleihe(QWidget *owner) = 0;
    virtual std::unique_ptr<ISchnellVorgangDialog> CreateSchnellRueckgabe(QWidget *owner) = 0;
    virtual std::unique_ptr<ILendingWindow> CreateUebersichtAusleihen(QWidget *owner) = 0;
    virtual std::unique_ptr<ILendingWindow> CreateErsatzpflicht(QWidget *owner) = 0;
    // The result of the package administration is not used by its callers.
    virtual std::unique_ptr<ILendingWindow> CreateLMPakete(QWidget *owner) = 0;
    virtual std::unique_ptr<ILendingWindow> CreateLMZuordnung(QWidget *owner) = 0;
    virtual std::unique_ptr<IVorbestellungenDialog> CreateVorbestellungen(QWidget *owner) = 0;
    virtual std::unique_ptr<ILMPaketAuswahlDialog> CreateLMPaketAuswahl(QWidget *owner) = 0;
    virtual std::unique_ptr<ILMKontoBuchungDialog> CreateLMKontoBuchung(QWidget *owner) = 0;
    virtual std::unique_ptr<ILendingWindow> CreateKontoUebersicht(QWidget *owner) = 0;
    virtual std::unique_ptr<IImportBuchungenDialog> CreateImportBuchungen(QWidget *owner) = 0;
    // Owned by the application: no owner.
    virtual std::unique_ptr<ILendingWindow> CreateDTAExport() = 0;
};

// Hands out stubs; derive from it and override the windows that exist.
class TQVLendingDialogsStub : public ILendingDialogs
{
public:
    std::unique_ptr<IAusleiheDialog> CreateAusleihe(QWidget *owner) override;
    std::unique_ptr<IRueckgabeDialog> CreateRueckgabe(QWidget *owner) override;
    std::unique_ptr<ISchnellVorgangDialog> CreateSchnellAusleihe(QWidget *owner) override;
    std::unique_ptr<ISchnellVorgangDialog> CreateSchnellRueckgabe(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateUebersichtAusleihen(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateErsatzpflicht(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateLMPakete(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateLMZuordnung(QWidget *owner) override;
    std::unique_ptr<IVorbestellungenDialog> CreateVorbestellungen(QWidget *owner) override;
    std::unique_ptr<ILMPaketAuswahlDialog> CreateLMPaketAuswahl(QWidget *owner) override;
    std::unique_ptr<ILMKontoBuchungDialog> CreateLMKontoBuchung(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateKontoUebersicht(QWidget *owner) override;
    std::unique_ptr<IImportBuchungenDialog> CreateImportBuchungen(QWidget *owner) override;
    std::unique_ptr<ILendingWindow> CreateDTAExport() override;
};
